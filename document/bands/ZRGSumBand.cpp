/*
 * Computes the closing totals of a document and shows them in a band built from the print form's
 * summary elements. CalcTotals fetches the two nets, from the stored invoice text on a
 * down-payment invoice and otherwise from the page's stream controller, and hands them to
 * ApplyTotals. ApplyTotals runs the widget-free GSumTotals::Compute, then adjusts the discount
 * lines, the head buffer and the labels. A net typed by the user, or taken over from the
 * percentage dialog, goes through NetEditExit into the same ApplyTotals. LoadTotals must run
 * before CalcTotals, because it supplies the tables, rates and discount percentage.
 */
#include "ZRGSumBand.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <array>

#include "BTRVIParams.h"
#include "DocTotalsMath.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRFrameBands.h"
#include "ZRLabel.h"
#include "ZRPages.h"
#include "ZRStream.h"
#include "ZRSumWalks.h"

namespace {

const QString kGSumBandKey = QStringLiteral("DocSummary");
const QString kGSumAmountMask = QStringLiteral("##,###,###.##");
const QString kGSumRateMask = QStringLiteral("##.##");
constexpr int kGSumAmountWidth = 68;
// ShowAmount adds this offset to the width of the rate labels too, so a change here moves the left
// edge of the amounts and the right edge of the rates together.
constexpr int kGSumAmountOffset = 15;  // the amounts stand this far right of their elements

// A number field of the head (0 when the field is missing or holds no number).
double GSumHeadNumber(const TVAccess& head, const char* name) {
  const TVAField* f = head.FindField(QString::fromLatin1(name));
  if (!f) return 0;
  // A numeric field is decoded straight from the record buffer; any other type is read through its
  // text, and text that does not parse counts as 0.
  if (TVAFieldCodec::IsNumeric(*f)) return TVAFieldCodec::ToDouble(*f, head.Buffer(), head.BufferCapacity());
  double value = 0;
  return GermanFormat::TryStrToFloat(head.FieldValue(f->Name), value) ? value : 0;
}

QString GSumDecimalText(double value) { return TVAFieldCodec::FormatNumber(value, 15); }

// "short|long": the short part as tool tip, the long one in the status line.
void GSumSetHint(QWidget* w, const QString& hint) {
  // A hint that starts with the bar, such as "|Bitte den Nettopreis eingeben", gives an empty tool
  // tip and only a status text. Without a bar, both get the whole hint.
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  w->setToolTip(bar < 0 ? hint : hint.left(bar));
  w->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

}  // namespace

// ---- the figures ----

namespace GSumTotals {

// Works in a fixed order: round the nets to cents, take off the discount, then tax what is left.
// VAT and gross therefore always rest on the discounted nets, while Net and Net7 keep the values
// before the discount.
TFigures Compute(const TInput& in) {
  TFigures f;
  f.Net = TForm_Controll::Round2(in.Net);
  f.Net7 = TForm_Controll::Round2(in.Net7);
  // Without a discount the discounted nets equal the plain ones, so later steps and the display
  // can read them in either case.
  f.NetAfterDiscount = f.Net;
  f.Net7AfterDiscount = f.Net7;
  // A percentage alone is not enough: the form must have the discount lines and at least one net
  // must differ from 0. Otherwise DiscountApplies stays false and the band hides those lines.
  if (in.HasDiscount && in.DiscountPercent != 0 && (f.Net != 0 || f.Net7 != 0)) {
    const DocTotalsMath::TDiscount d = DocTotalsMath::Discount(f.Net, f.Net7, in.DiscountPercent);
    f.DiscountApplies = true;
    f.DiscountAmount = d.Amount();
    f.DiscountNormal = d.Normal;
    f.NetAfterDiscount = d.Net;
    f.Net7AfterDiscount = d.Net7;
  }
  const DocTotalsMath::TTaxAndGross t =
      DocTotalsMath::TaxAndGross(f.NetAfterDiscount, f.Net7AfterDiscount, in.VatRate, in.VatRate7);
  f.Vat = t.Vat;
  f.Vat7 = t.Vat7;
  f.Gross = TForm_Controll::Round2(t.Gross);
  f.Gross7 = TForm_Controll::Round2(t.Gross7);
  f.TotalGross = t.Total;
  // A rate of 0 means no conversion, which also keeps the division below from dividing by 0. With
  // a total of 100 and a rate of 2 the converted total is 50; it is not rounded here.
  f.HasEuro = in.EuroRate != 0;
  f.TotalGrossEur = f.HasEuro ? f.TotalGross / in.EuroRate : 0;
  return f;
}

void WriteHead(TVAccess& head, const TFigures& f, TDocType type) {
  // Written before the order number is checked, so the discount amount reaches the head of a
  // document without an order number as well.
  if (f.DiscountApplies) head.SetFieldValue(QStringLiteral("GRRABATTDM"), GSumDecimalText(f.DiscountAmount));
  // The remaining fields are order values; a blank or missing-looking order number made of spaces
  // leaves them as they are.
  if (head.FieldValue(QStringLiteral("AUFTRAGSNR")).trimmed().isEmpty()) return;
  head.SetFieldValue(QStringLiteral("AUFWBRUTTO"), GSumDecimalText(f.Gross));
  // Other document types leave AUFWNETTO untouched. NetEditMouseDown reads that field as the order
  // value, so overwriting it from a down-payment invoice would replace the base of the percentage.
  if (type == dtAngebot || type == dtAuftrag)
    head.SetFieldValue(QStringLiteral("AUFWNETTO"), GSumDecimalText(f.NetAfterDiscount));
  // Printing reads AufWNetto7 as the reduced-rate net.
  head.SetFieldValue(QStringLiteral("AufWNetto7"), GSumDecimalText(f.Net7AfterDiscount));
  head.SetFieldValue(QStringLiteral("AufWMwSt7"), GSumDecimalText(f.Vat7));
  head.SetFieldValue(QStringLiteral("AufWBrutto7"), GSumDecimalText(f.Gross7));
}

double DownPayment(double orderValue, double percent, double current) {
  // With an order value of 2000 and 15 percent the result is 300.00. An order value of 0 has no
  // share to compute, so the amount already shown is handed back.
  if (orderValue == 0) return current;
  return TForm_Controll::Round2(orderValue * 0.01 * percent);
}

QPoint DialogPlace(const QRect& edit, const QSize& dialog, const QRect& screen) {
  // Right-aligns the dialog with the edit: an edit at x 500, 68 wide, and a dialog 230 wide give
  // 500 + 68 - 230 = 338.
  int left = edit.x() + edit.width() - dialog.width();
  int top = edit.y();
  if (left <= 0) left = 1;
  if (top < 40) top = 40;
  // Checked last, so it overrides the minimum top. On a screen 768 high, a dialog 125 high at top
  // 700 would end at 825 and is moved to 768 - 125 - 30 = 613.
  if (top + dialog.height() > screen.height()) top = screen.height() - dialog.height() - 30;
  return {left, top};
}

}  // namespace GSumTotals

// ---- the down-payment dialog ----

TFormAuftragProz::TFormAuftragProz(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("Abschlag auf Auftragswert"));
  setFixedSize(230, 125);
  setAutoFillBackground(true);
  auto label = [this](const QString& text, int top) {
    auto* l = new QLabel(text, this);
    l->setGeometry(8, top, 150, 17);
    return l;
  };
  // The object names equal the member names, and each field is a double with its own picture mask.
  // Only the percentage field is made editable.
  auto field = [this](const QString& name, const QString& mask, int top, bool readOnly) {
    auto* e = new TZRNumericEdit(this);
    e->setObjectName(name);
    e->SetDataType(ZRNumber::pftDouble);
    e->SetPictureMask(mask);
    e->setReadOnly(readOnly);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setGeometry(160, top, 62, 19);
    return e;
  };
  label(QStringLiteral("Gesamt Auftrag (Angebot):"), 8);
  GESAMTANG = field(QStringLiteral("GESAMTANG"), QStringLiteral("#######.##"), 6, true);
  auto* rule = new QLabel(QString(32, QLatin1Char('=')), this);
  rule->setGeometry(8, 27, 214, 12);
  label(QStringLiteral("Abschlag in % vom Auftragswert:"), 42);
  AbschlagProz = field(QStringLiteral("AbschlagProz"), QStringLiteral("###.##"), 40, false);
  // Six characters are exactly what the mask "###.##" can hold.
  AbschlagProz->setMaxLength(6);
  AbschlagProz->clear();
  label(QStringLiteral("Betrag Abschlagsrechnung:"), 66);
  GESAMTAB = field(QStringLiteral("GESAMTAB"), QStringLiteral("#######.##"), 64, true);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  // The button panel fills the bottom 33 units of the 125 high dialog, so it starts at 92.
  panel->setGeometry(0, 125 - 33, 230, 33);
  SpeedButton2 = new QPushButton(QStringLiteral("&Übernehmen"), panel);
  SpeedButton1 = new QPushButton(QStringLiteral("&Beenden"), panel);
  // Must come after both buttons exist, since it places them without checking the pointers.
  FormCreate();
  // textEdited reports only what the user types, not text set by code, so the amount is
  // recalculated for real input alone.
  connect(AbschlagProz, &QLineEdit::textEdited, this, [this] { AbschlagProzChange(); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

void TFormAuftragProz::FormCreate() {
  // "&Übernehmen" at the panel's left, "&Beenden" at its right.
  const int w = 100, h = 25, margin = 4;
  // Button height and two margins, 25 + 4 + 4, fill the panel's 33 units; the right button starts
  // at 230 - 4 - 100 = 126.
  SpeedButton2->setGeometry(margin, margin, w, h);
  SpeedButton1->setGeometry(230 - margin - w, margin, w, h);
}

void TFormAuftragProz::AbschlagProzChange() {
  double percent = 0;
  // Text that is not a number, as can happen halfway through typing, leaves the last computed
  // amount standing.
  if (!ZRNumber::ParseNumber(AbschlagProz->text(), percent)) return;
  GESAMTAB->SetAsFloat(GSumTotals::DownPayment(GESAMTANG->AsFloat(), percent, GESAMTAB->AsFloat()));
}

void TFormAuftragProz::SpeedButton1Click() { close(); }

void TFormAuftragProz::SpeedButton2Click() {
  // The callback runs before the dialog is accepted, so the receiver reads GESAMTAB from a dialog
  // that is still open.
  if (OnTakeOver) OnTakeOver(this);
  accept();
}

// ---- the band ----

const std::vector<QString>& TZRGSumBand::ResultNames() {
  // These names serve three purposes: the key of the form field, the object name of the control
  // and the lookup key for ResultText. A name changed here must change in all the methods that
  // show or move that result.
  static const std::vector<QString> names = {
      QStringLiteral("SumNettoPreis"),  QStringLiteral("SumMwStProz"),    QStringLiteral("SumMwSt"),
      QStringLiteral("SumBruttoSum"),   QStringLiteral("SumNettoPreis7"), QStringLiteral("SumMwStProz7"),
      QStringLiteral("SumMwSt7"),       QStringLiteral("SumBruttoSum7"),  QStringLiteral("SumBruttoPreis"),
      QStringLiteral("SumBruttoPreisEUR"), QStringLiteral("NachlassProz"), QStringLiteral("NachlassWert"),
      QStringLiteral("SumZwischen1")};
  return names;
}

TZRGSumBand::TZRGSumBand(QWidget* page, TZRPageSizeController* pageSize) : TZRCustomBand(page, nullptr, pageSize) {
  EuroRate = BTRVI::EuroKurs;
  Kind = QLatin1Char('G');
  // ApplyZoom compares the requested top with this same 2000 and then leaves it unscaled; the two
  // values must stay equal.
  SetBandTop(2000);
  TZRFormController* form = PageSize::Form(pageSize);
  const report::TQRCustomBand* formBand = form ? form->DocSummaryBand : nullptr;
  // Without a print form, or without its summary band, the height is 0 and the band takes no room,
  // yet all result controls are still created.
  resize(width(), formBand ? int(formBand->IntProp("Height")) : 0);

  // An edit of size 0 that holds the keyboard focus when the net edit does not, so the band's key
  // handling works on every document type.
  FFocusEdit = new QLineEdit(this);
  FFocusEdit->setObjectName(QStringLiteral("FocusEdit"));
  FFocusEdit->setGeometry(0, 0, 0, 0);
  RouteBandKeys(FFocusEdit);

  if (form)
    for (int n = 1; n <= 500; ++n) {
      // The limit counts the shapes made, not their numbers, so gaps in the numbering are skipped:
      // shapes 1, 2 and 40 land at indexes 0, 1 and 2. ShowDiscount relies on these indexes.
      if (int(Shapes.size()) < kShapes)
        if (TZRBandShape* shape = FrameCopy::CopyShape(*form, kGSumBandKey, n, this)) Shapes.push_back(shape);
      if (int(Texts.size()) < kTexts)
        if (const FieldRecord* record = form->FindLabel(kGSumBandKey, n)) {
          const QString caption = record->Element ? record->Element->StringProp("Caption") : QString();
          QLabel* text = FrameCopy::TextFromRecord(*record, caption, this);
          // ShowDiscount decides by the first two characters of this name whether a text is hidden
          // or moved.
          text->setObjectName(record->VarName);
          Texts.push_back(text);
        }
    }

  for (const QString& name : ResultNames()) {
    // A result without a form field still gets its control, only hidden. The other methods can
    // therefore use FNetEdit and the labels without asking what the form contains.
    FieldRecord* record = form ? form->FindField(kGSumBandKey, name) : nullptr;
    TResult result{name, nullptr, record != nullptr};
    if (name == QLatin1String("SumNettoPreis")) {
      FNetEdit = new TZRNumEdit(this);
      FNetEdit->setObjectName(name);
      FNetEdit->SetDataType(ZRNumber::pftDouble);
      FNetEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      FNetEdit->setFocusPolicy(Qt::StrongFocus);
      if (record) {
        FrameCopy::PlaceText(FNetEdit, *record);
        // PlaceText takes the tab stop away, so the focus policy has to be set again after it.
        FNetEdit->setFocusPolicy(Qt::StrongFocus);
        FNetEdit->move(FNetEdit->x() + 18, FNetEdit->y() + 2);
        if (!record->Format.isEmpty()) FNetEdit->SetPictureMask(record->Format);
      } else {
        FNetEdit->hide();
      }
      // Locked until LoadTotals knows the document type. The black disabled colour keeps the net
      // looking like the other figures while it cannot be edited.
      FNetEdit->setEnabled(false);
      FNetEdit->SetDisabledTextColor(Qt::black);
      GSumSetHint(FNetEdit, QStringLiteral("|Bitte den Nettopreis eingeben"));
      RouteBandKeys(FNetEdit);
      // Lets eventFilter see the edit lose the focus and receive the right mouse button.
      FNetEdit->installEventFilter(this);
    } else {
      auto* text = new QLabel(this);
      text->setObjectName(name);
      text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      text->setFocusPolicy(Qt::NoFocus);
      if (record) {
        FrameCopy::PlaceText(text, *record);
        const int offset =
            name.startsWith(QLatin1String("SumMwStProz")) || name == QLatin1String("NachlassProz") ? 0 : kGSumAmountOffset;
        text->move(text->x() + offset, text->y());
      } else {
        text->hide();
      }
      result.Text = text;
      // A form without the percentage field switches the discount off altogether: Compute then
      // takes nothing off, even if the head holds a percentage.
      if (name == QLatin1String("NachlassProz") && !record) FHasDiscount = false;
    }
    FResults.push_back(result);
  }
  const QLabel* vat = ResultText(QStringLiteral("SumMwSt"));
  const QLabel* discount = ResultText(QStringLiteral("NachlassWert"));
  FieldRecord* vatRecord = form ? form->FindField(kGSumBandKey, QStringLiteral("SumMwSt")) : nullptr;
  FieldRecord* discountRecord = form ? form->FindField(kGSumBandKey, QStringLiteral("NachlassWert")) : nullptr;
  // The distance by which the VAT row closes up when the discount is hidden. With VAT at y 60 and
  // the discount at 40 it is 20. Both fields must be on the form, as an unplaced label has no
  // meaningful position; otherwise nothing moves.
  if (vat && discount && vatRecord && discountRecord) FDiscountShift = vat->y() - discount->y();
}

TZRGSumBand::~TZRGSumBand() = default;

QLabel* TZRGSumBand::ResultText(const QString& name) const {
  for (const TResult& r : FResults)
    if (r.Name == name) return r.Text;
  return nullptr;
}

// Keeps the table pointers without owning them, so the tables must outlive their use by the band.
// DocType has to be set before the call, because it decides here whether the net can be edited.
void TZRGSumBand::LoadTotals(TVAccess* positionTable, TVAccess* textTable, int32_t erstePos, TVAccess* headTable) {
  FPositionTable = positionTable;
  FTextTable = textTable;
  FErstePos = erstePos;
  FHeadTable = headTable;
  if (headTable) {
    VatRate = GSumHeadNumber(*headTable, "MWST");
    VatRate7 = GSumHeadNumber(*headTable, "MwSt7");
    DiscountPercent = GSumHeadNumber(*headTable, "GRRABATT1");
    DiscountAmount = GSumHeadNumber(*headTable, "GRRABATTDM");
  }
  if (TZRCustomPage* page = Page()) page->AddBand(this);
  FNetEdit->setEnabled(DocType == dtAbschlagsrechnung || DocType == dtGutschrift);
  // The discount lines start out visible; ApplyTotals shows them again once a discount applies.
  if (DiscountPercent == 0) ShowDiscount(false);
}

void TZRGSumBand::CalcTotals(QObject*) {
  double net = 0, net7 = 0;
  if (DocType == dtAbschlagsrechnung) {
    net = GetDownPaymentNet();
    // Only the normal-rate net is stored with the invoice text; the reduced-rate net is carried
    // over from the last figures and is 0 before the first calculation.
    net7 = FFigures.Net7;
  } else if (TZRCustomPage* page = Page(); page && page->StreamController) {
    const int level = TOpenDocument::CurrentAufEbene();
    const std::array<double, 2> sums = page->StreamController->SumNettoBoth(level);
    net = sums[0];
    net7 = sums[1];
  }
  ApplyTotals(net, net7);
}

// Expects nets before the discount. Passing FFigures.Net back in, as NetEditExit does, is right,
// while NetAfterDiscount would take the discount off twice.
void TZRGSumBand::ApplyTotals(double net, double net7) {
  GSumTotals::TInput in;
  in.Net = net;
  in.Net7 = net7;
  in.VatRate = VatRate;
  in.VatRate7 = VatRate7;
  in.DiscountPercent = DiscountPercent;
  in.HasDiscount = FHasDiscount;
  in.EuroRate = EuroRate;
  FFigures = GSumTotals::Compute(in);
  if (FHasDiscount) {
    // Becomes 0 when no discount applies, so the member follows the figures and not the value
    // loaded from the head.
    DiscountAmount = FFigures.DiscountAmount;
    ShowDiscount(FFigures.DiscountApplies);
  }
  if (FHeadTable) GSumTotals::WriteHead(*FHeadTable, FFigures, DocType);
  ShowNetFigures();
}

void TZRGSumBand::ShowNetFigures() {
  FNetEdit->SetAsFloat(FFigures.Net);
  // isVisibleTo asks whether the edit itself was hidden, so this also holds while the band is not
  // yet on screen.
  if (FNetEdit->isVisibleTo(this)) FNetEdit->resize(kGSumAmountWidth, FNetEdit->height());
  // The discount line shows only the normal-rate part, so the normal rate reads as net, discount
  // and subtotal, for example 200, 20 and 180. The reduced rate has no such lines and appears with
  // its discount already taken off.
  ShowAmount(QStringLiteral("SumNettoPreis7"), FFigures.Net7AfterDiscount, kGSumAmountMask);
  if (FHasDiscount) {
    ShowAmount(QStringLiteral("NachlassProz"), DiscountPercent, kGSumRateMask);
    ShowAmount(QStringLiteral("NachlassWert"), FFigures.DiscountNormal, kGSumAmountMask);
    ShowAmount(QStringLiteral("SumZwischen1"), FFigures.NetAfterDiscount, kGSumAmountMask);
  }
  ShowAmount(QStringLiteral("SumMwStProz"), VatRate, kGSumRateMask);
  ShowAmount(QStringLiteral("SumMwStProz7"), VatRate7, kGSumRateMask);
  ShowAmount(QStringLiteral("SumMwSt"), FFigures.Vat, kGSumAmountMask);
  ShowAmount(QStringLiteral("SumBruttoSum"), FFigures.Gross, kGSumAmountMask);
  ShowAmount(QStringLiteral("SumMwSt7"), FFigures.Vat7, kGSumAmountMask);
  ShowAmount(QStringLiteral("SumBruttoSum7"), FFigures.Gross7, kGSumAmountMask);
  ShowAmount(QStringLiteral("SumBruttoPreis"), FFigures.TotalGross, kGSumAmountMask);
  if (FFigures.HasEuro) ShowAmount(QStringLiteral("SumBruttoPreisEUR"), FFigures.TotalGrossEur, kGSumAmountMask);
  else Show(QStringLiteral("SumBruttoPreisEUR"), QString());
}

// The mask also selects the width. For an element at x 300, an amount stands at 315 with width 68
// and a rate at 300 with width 83, so both end at 383.
void TZRGSumBand::ShowAmount(const QString& name, double value, const QString& mask) {
  Show(name, ZRLabel::FormatNumber(mask, value).trimmed());
  // A rate keeps its element's left but ends where the amounts of its column end: at the
  // element's width it would stand further right than the figures above and below it.
  if (QLabel* text = ResultText(name))
    text->resize(mask == kGSumAmountMask ? kGSumAmountWidth : kGSumAmountOffset + kGSumAmountWidth, text->height());
}

void TZRGSumBand::Show(const QString& name, const QString& text) {
  if (QLabel* label = ResultText(name)) label->setText(text);
}

void TZRGSumBand::ShowDiscount(bool show) {
  // The moves below are relative, so repeating a state would shift the rows a second time. This
  // check keeps every hide matched by one show.
  if (!FHasDiscount || show == FDiscountShown) return;
  FDiscountShown = show;
  // With a shift of 20, hiding moves the rows up by 20 and showing moves them back down by 20.
  const int shift = show ? FDiscountShift : -FDiscountShift;
  auto moveBy = [shift](QWidget* w) { w->move(w->x(), w->y() + shift); };
  for (QLabel* text : Texts) {
    const QString name = text->objectName();
    // A leading underscore marks a text that belongs to the discount, and an underscore as second
    // character marks one that moves. A name starting with two underscores does both.
    if (name.startsWith(QLatin1Char('_'))) text->setVisible(show);
    if (name.size() > 1 && name[1] == QLatin1Char('_')) moveBy(text);
  }
  for (size_t i = 0; i < Shapes.size(); ++i) {
    // Shapes are chosen by creation order: the first three move with the rows, the fourth is shown
    // and hidden with the discount. Changing the order in which the constructor collects them
    // changes which ones react.
    if (i < 3) moveBy(Shapes[i]);
    if (i == 3) Shapes[i]->setVisible(show);
  }
  for (const TResult& r : FResults) {
    // The net edit has no label in its entry and keeps its place.
    if (!r.Text) continue;
    // Placed is part of the condition below so that a label the form lacks stays hidden when the
    // discount is shown.
    if (r.Name == QLatin1String("NachlassProz") || r.Name == QLatin1String("NachlassWert") ||
        r.Name == QLatin1String("SumZwischen1"))
      r.Text->setVisible(show && r.Placed);
    if (r.Name == QLatin1String("SumMwStProz") || r.Name == QLatin1String("SumMwSt") ||
        r.Name == QLatin1String("SumBruttoPreis"))
      moveBy(r.Text);
  }
}

bool TZRGSumBand::FindInvoiceText() {
  if (!FTextTable || !FHeadTable) return false;
  // Success leaves the text table on the record that was found; GetDownPaymentNet and NetEditExit
  // then read or write "Wert" in that buffer.
  return FindInvoiceTextRecord(*FTextTable, FHeadTable->FieldValue(QStringLiteral("KEY")), TeilRecNr);
}

double TZRGSumBand::GetDownPaymentNet() {
  if (!FindInvoiceText()) return 0;
  double value = 0;
  // A "Wert" that is empty or not a number counts as 0.
  return GermanFormat::TryStrToFloat(FTextTable->FieldValue(QStringLiteral("Wert")), value) ? value : 0;
}

void TZRGSumBand::NetEditExit() {
  double net = FFigures.Net;
  // The record is looked up again right before writing, so the amount goes into this part
  // invoice's text wherever the table stood before. Unlike the head fields, it is stored at once
  // through Update.
  if (FindInvoiceText()) {
    net = FNetEdit->AsFloat();
    FTextTable->SetFieldValue(QStringLiteral("Wert"), GSumDecimalText(net));
    // A failed store is reported only; the totals below are still calculated with the typed net.
    if (FTextTable->Update() != 0) Messages::ShowError(QStringLiteral("Speicherfehler"));
  } else if (FNetEdit->AsFloat() != net) {
    // The amount typed has nowhere to go: say so, and show the amount that stands.
    Messages::ShowInformation(QStringLiteral(
        "Der Betrag kann nicht gespeichert werden: Zu diesem Beleg gibt es keinen Rechnungstext."));
  }
  // Also rewrites the edit through ShowNetFigures, which is what brings the previous amount back
  // when nothing could be stored.
  ApplyTotals(net, FFigures.Net7);
  QPalette pal = FNetEdit->palette();
  pal.setColor(QPalette::Base, Qt::white);
  FNetEdit->setPalette(pal);
}

void TZRGSumBand::NetEditMouseDown(QMouseEvent* event) {
  if (!FMouseHandler || DocType != dtAbschlagsrechnung || !event || event->button() != Qt::RightButton) return;
  TFormAuftragProz dialog(this);
  const QRect edit(FNetEdit->mapToGlobal(QPoint(0, 0)), FNetEdit->size());
  QScreen* screen = FNetEdit->screen() ? FNetEdit->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  dialog.move(GSumTotals::DialogPlace(edit, dialog.size(), area));
  // The order net in the head is preferred; a value of 0 counts as not filled in, and the sum over
  // the chain takes its place.
  double orderValue = FHeadTable ? GSumHeadNumber(*FHeadTable, "AUFWNETTO") : 0;
  if (orderValue == 0) orderValue = SumOrderValue();
  dialog.GESAMTANG->SetAsFloat(orderValue);
  dialog.OnTakeOver = [this](TFormAuftragProz* d) { TakeOverDownPayment(d); };
  // The dialog lives on the stack and exec blocks until it closes, so the pointer is valid only
  // between these two assignments and must be cleared before returning.
  FDialog = &dialog;
  dialog.exec();
  FDialog = nullptr;
}

void TZRGSumBand::TakeOverDownPayment(TFormAuftragProz* dialog) {
  if (!dialog) return;
  // The amount has to be in the edit first, because NetEditExit reads it from there and then
  // stores it like a typed one.
  FNetEdit->SetAsFloat(dialog->GESAMTAB->AsFloat());
  NetEditExit();
}

TVAccess* TZRGSumBand::OwnChainView() {
  // An open view is reused by later calls; one that has closed is replaced.
  if (FOwnChain && FOwnChain->IsOpen()) return FOwnChain.get();
  FOwnChain = std::make_unique<TVAccess>();
  FOwnChain->SetRefreshLocations(false);
  // A known location of the position table is opened directly with the same dictionary path and
  // code page. FormControll is asked only when there is no such location, not when opening it
  // fails.
  if (FPositionTable && !FPositionTable->Location().isEmpty()) {
    FOwnChain->SetRequireOpen(true);
    FOwnChain->SetDdfPath(FPositionTable->DdfPath());
    FOwnChain->SetTableName(QStringLiteral("POS_Table"));
    FOwnChain->SetLocation(FPositionTable->Location());
    FOwnChain->SetDataCodePage(FPositionTable->DataCodePage());
    if (FOwnChain->Open() == 0) return FOwnChain.get();
  } else if (FormControll && FormControll->OpenTable(20, FOwnChain.get()) && FOwnChain->IsOpen()) {
    return FOwnChain.get();
  }
  // Dropping the unopened view makes the next call start afresh.
  FOwnChain.reset();
  return nullptr;
}

double TZRGSumBand::SumOrderValue() {
  TVAccess* view = OwnChainView();
  return view ? SumWalks::OrderValue(*view, FErstePos) : 0;
}

// Scales the band's frame only; ScaleControls is empty here. It works from the current size: at
// 300/250 a width of 500 becomes 600, and a second call would make it 720.
void TZRGSumBand::ApplyZoom() {
  TZRPageSizeController* size = PageSizeController();
  if (!size) return;
  int num = 250, den = 250;
  PageSize::Scale(size, num, den);
  if (den == 0 || num == den) return;
  if (RequestedTop() != 2000) SetBandTop(MulDiv(RequestedTop(), num, den));
  resize(MulDiv(width(), num, den), MulDiv(height(), num, den));
}

void TZRGSumBand::Activate(QObject* sender) {
  TZRCustomBand::Activate(sender);
  if (DocType == dtAbschlagsrechnung) {
    GSumSetHint(FNetEdit, QStringLiteral(
                              "rechte Maustaste = berechnung Prozentwert!|rechte Maustaste = berechnung Prozentwert!"));
    // Allows eventFilter to open the dialog on a right click; on all other document types the
    // switch is off.
    FMouseHandler = true;
    FNetEdit->setFocus();
  } else {
    GSumSetHint(FNetEdit, QStringLiteral("|Bitte den Nettopreis eingeben"));
    FMouseHandler = false;
    FFocusEdit->setFocus();
  }
}

void TZRGSumBand::Deactivate(QObject* sender) {
  // No record of its own: nothing to save, and the page notes that the grand total was left.
  FFocused = false;
  update();
  // The page state is set before OnDeActive runs, so the callback already finds -99 as the current
  // position.
  if (TZRCustomPage* page = Page()) page->CurrentPos = -99;
  BandChanged(height());
  FLeft = true;
  if (OnDeActive) OnDeActive(sender);
}

void TZRGSumBand::mousePressEvent(QMouseEvent* event) {
  TZRCustomBand::mousePressEvent(event);
  if (Left()) Activate(this);
  // Giving the band the focus leads to focusInEvent, which passes it on to one of the two edits.
  setFocus();
}

void TZRGSumBand::focusInEvent(QFocusEvent* event) {
  TZRCustomBand::focusInEvent(event);
  // The hidden edit takes the focus first and keeps it unless the net edit is enabled on a
  // down-payment invoice.
  FFocusEdit->setFocus();
  if (DocType == dtAbschlagsrechnung && FNetEdit->isEnabled()) FNetEdit->setFocus();
}

bool TZRGSumBand::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FNetEdit && event->type() == QEvent::FocusOut) {
    // Leaving the edit takes the amount; a dialog or another window taking the focus does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) NetEditExit();
  }
  if (watched == FNetEdit && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The press is consumed after the dialog closes, so the edit itself never handles it.
    if (FMouseHandler && mouse->button() == Qt::RightButton) {
      NetEditMouseDown(mouse);
      return true;
    }
  }
  return TZRCustomBand::eventFilter(watched, event);
}
