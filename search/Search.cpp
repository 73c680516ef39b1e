/*
 * Lets the user find a record of one kind in a browse list, shows the highlighted record beside it
 * and hands its values back to the caller. The constructor builds bare widgets; the first show
 * runs FormShow, which dresses them for SuchKZ, opens the kind's file and runs the first search,
 * so SuchKZ and the other inputs must be set before that. Typing and focus changes restart the
 * list on a key, while list events re-read the highlighted line into FControl, which feeds the
 * detail side. Take copies the results out before the dialog closes its controls. FControl stays
 * null when nothing could be opened, and the handlers that need a record return early on that.
 */
#include "Search.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "SearchPanels.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"

TSearchDialog* SearchDialog = nullptr;

namespace {

// D, K and P share three things that depend on this test: the kind letter is passed to the list as
// a filter, the detail is coloured text instead of bound fields, and Take may read through
// ExternAccess.
bool IsAddressKind(QChar k) { return k == QLatin1Char('D') || k == QLatin1Char('K') || k == QLatin1Char('P'); }

// Room for the largest amount the panels show, with the field's frame and margins.
int AmountWidth(const QWidget* w) { return w->fontMetrics().horizontalAdvance(QStringLiteral("9.999.999,99")) + 14; }

}  // namespace

TSearchDialog::TSearchDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("SearchDialog"));
  setWindowFlag(Qt::Tool);
  FFormPosition = SearchPanels::Placement(this, QStringLiteral("SearchDialog"));

  auto* top = new QVBoxLayout(this);
  auto* yellow = SearchPanels::YellowPanel(this);
  auto* fields = new QHBoxLayout(yellow);
  // The index k is also the search key number passed to the list, so the order of the fields must
  // match the order in the kind's layout.
  for (int k = 0; k < 4; ++k) {
    auto* col = new QVBoxLayout;
    FLabels[size_t(k)] = new QLabel(yellow);
    FFields[size_t(k)] = new QLineEdit(yellow);
    FFields[size_t(k)]->installEventFilter(this);
    col->addWidget(FLabels[size_t(k)]);
    col->addWidget(FFields[size_t(k)]);
    fields->addLayout(col);
    // textEdited fires for user input but not for setText or clear, so emptying the fields in
    // FieldEntered and writing the number in ShowDetail start no search through this connection.
    connect(FFields[size_t(k)], &QLineEdit::textEdited, this, [this, k] { FieldChanged(k); });
  }
  fields->addStretch();
  top->addWidget(yellow);

  FSplitter = new QSplitter(Qt::Horizontal, this);
  // Neither side is squeezed below what it shows; the dialog keeps the size both need.
  FSplitter->setChildrenCollapsible(false);
  FList = new TBTR_ListBox(FSplitter);
  FList->setObjectName(QStringLiteral("DEBListe"));
  auto* right = new QWidget(FSplitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  FDetail = new QTextEdit(right);
  FDetail->setReadOnly(true);
  FPanel = new TZRNotifyPanel(right);
  rightLayout->addWidget(FDetail);
  rightLayout->addWidget(FPanel);
  top->addWidget(FSplitter, 1);

  auto* buttons = new QHBoxLayout;
  FTake = new QPushButton(QStringLiteral("&Übernehmen"), this);
  FZoom = new QPushButton(QStringLiteral("&Zoom"), this);
  FClose = new QPushButton(QStringLiteral("&Beenden"), this);
  // QDialog makes its push buttons auto-default, and Enter would then press one of them; Enter in
  // a search field is handled by eventFilter instead.
  FTake->setAutoDefault(false);
  FZoom->setAutoDefault(false);
  FClose->setAutoDefault(false);
  buttons->addWidget(FTake);
  buttons->addWidget(FZoom);
  buttons->addStretch();
  buttons->addWidget(FClose);
  top->addLayout(buttons);
  connect(FTake, &QPushButton::clicked, this, &TSearchDialog::Take);
  connect(FZoom, &QPushButton::clicked, this, &TSearchDialog::ZoomClick);
  connect(FClose, &QPushButton::clicked, this, [this] { reject(); });

  connect(FList, &TBTR_ListBox::OnClick, this, &TSearchDialog::ReadCurrent);
  connect(FList, &TBTR_ListBox::OnDblClick, this, &TSearchDialog::Take);
  // Keys other than Escape and F2 may have moved the highlight, so the record is read again after
  // them.
  connect(FList, &TBTR_ListBox::OnKeyDown, this, [this](int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape)
      reject();
    else if (key == Qt::Key_F2)
      ZoomClick();
    else
      ReadCurrent();
  });
  connect(FList->InnerList(), &QListView::clicked, this, [this] { ReadCurrent(); });
}

// Covers a dialog that is destroyed without going through done().
TSearchDialog::~TSearchDialog() {
  if (FControl) FControl->Close();
  if (FListControl) FListControl->Close();
}

void TSearchDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!FShown) FormShow();
}

// Both accept() and reject() end here. The control objects remain but their files are closed, so
// anything the caller needs must already have been copied into the Result members.
void TSearchDialog::done(int r) {
  FFormPosition->SavePosition();
  if (FControl) FControl->Close();  // closing always closes the kind's control
  if (FListControl) FListControl->Close();
  QDialog::done(r);
}

void TSearchDialog::FormShow() {
  // FShown is not reset on closing, so one dialog object is set up once; a second run would also
  // add a second set of rows to FPanel.
  if (FShown) return;
  FShown = true;
  FFormPosition->RestorePosition();
  // For L the article number and its texts are inputs from the caller, so they must survive the
  // clearing below; for the other kinds old results are dropped so that a cancelled search returns
  // none.
  const bool stockInput = SuchKZ == QLatin1Char('L');
  if (!stockInput) {
    ResultNumber.clear();
    ResultText.fill(QString());
  }
  ResultKey.clear();
  FLayout = SearchLogic::Layout(SuchKZ, NurMonteure);
  setWindowTitle(FLayout.Caption);
  // The list gets 450 pixels and the detail the rest, but at least 100: a width of 1000 asks for
  // 450 and 550, a width of 500 for 450 and 100.
  FSplitter->setSizes({450, std::max(100, width() - 450)});
  for (int k = 0; k < 4; ++k) {
    const bool used = k < FLayout.Fields.size();
    // Kind L has no search fields, so its first two labels are reused to show the given article's
    // number and name.
    FLabels[size_t(k)]->setVisible(used || (stockInput && k < 2));
    FFields[size_t(k)]->setVisible(used);
    if (used) {
      FLabels[size_t(k)]->setText(FLayout.Fields[k].Label);
      FFields[size_t(k)]->setFixedWidth(FLayout.Fields[k].Width);
      FFields[size_t(k)]->setMaxLength(FLayout.Fields[k].MaxLength);
    }
  }
  if (stockInput) {
    FLabels[0]->setText(QStringLiteral("Artikelnr.: ") + ResultNumber);
    FLabels[1]->setText(QStringLiteral("Bezeichnung: ") + ResultText[1]);
  }
  if (!FLayout.Valid) return;  // an unknown kind opens nothing
  FControl = std::make_unique<TVAccess>();
  FControl->setObjectName(FLayout.ControlName);
  // Stands in when there is no global FormControll; it lives until the end of this method, long
  // enough for both OpenTable calls.
  std::unique_ptr<TForm_Controll> local;
  TForm_Controll* fc = FormControll;
  if (!fc) {
    local = std::make_unique<TForm_Controll>();
    fc = local.get();
  }
  if (!fc->OpenTable(FLayout.FileNumber, FControl.get()) || !FControl->IsOpen()) {
    // Dropping the control turns later typing, list events and Take into no-ops, since they test
    // FControl first.
    FControl.reset();
    return;
  }
  // The lists are read when the signal arrives, so connecting before BuildPanel has filled them is
  // fine.
  connect(FControl.get(), &TVAccess::OnReposition, this, [this] {
    for (TZRStringEdit* e : FPanelFields) e->RefreshFromField();
    for (TZRNumericEdit* e : FPanelAmounts) e->RefreshFromField();
  });
  BuildPanel();
  FDetail->setVisible(IsAddressKind(SuchKZ) || SuchKZ == QLatin1Char('F'));
  FPanel->setVisible(!FDetail->isVisible());
  FList->ListKind = FLayout.ListKind;
  FList->TechniciansOnly = SuchKZ == QLatin1Char('P') && NurMonteure;
  FListControl = std::make_unique<TVAccess>();
  // If the second opening fails, the list shares FControl; its own paging then moves the record
  // the panel is bound to.
  if (!fc->OpenTable(FLayout.FileNumber, FListControl.get()) || !FListControl->IsOpen()) FListControl.reset();
  FList->SetBTR_Access(FListControl ? FListControl.get() : FControl.get());
  const QChar filter = IsAddressKind(SuchKZ) ? SuchKZ : QChar(0);
  // Stock starts on key 1 with the given article number; the other kinds start on key 0 with no
  // text and the cursor in the first field.
  if (stockInput) {
    FLastKey = 1;
    SearchPanels::SearchAndHighlight(FList, filter, ResultNumber, 1);
  } else {
    FLastKey = 0;
    SearchPanels::SearchAndHighlight(FList, filter, QString(), 0);
    FFields[0]->setFocus();
  }
  // With false the number field stays empty, so the user can type at once without deleting the
  // first record's number.
  ReadLine(false);
}

// Must run after FControl is open, because fields are looked up in it, and before the first
// ReadLine, because ShowDetail fills labels created here.
void TSearchDialog::BuildPanel() {
  auto* form = new QFormLayout(FPanel);
  auto add = [&](const QString& field, const QString& caption) {
    // A field the opened file does not have gets no row, and PanelAmount then returns null for it.
    if (!FControl->FindField(field)) return;
    auto* e = new TZRStringEdit(FPanel);
    e->setReadOnly(true);
    e->SetVAccess(FControl.get());
    e->SetVAccessField(field);
    e->setObjectName(field);
    FPanelFields << e;
    form->addRow(caption, e);
  };
  // Amounts: kept in DM in the record, shown in the currency the toggle asks for.
  auto amount = [&](const QString& field, const QString& caption) {
    if (!FControl->FindField(field)) return;
    auto* e = new TZRNumericEdit(FPanel);
    e->setReadOnly(true);
    e->SetVAccess(FControl.get());
    e->SetVAccessField(field);
    e->SetCurrencyBase(curDM);
    e->setMinimumWidth(AmountWidth(e));
    e->setObjectName(field);
    FPanelAmounts << e;
    form->addRow(caption, e);
  };
  auto euroButton = [&] {
    FEuro = new QPushButton(QStringLiteral("Anzeige EURO / DM"), FPanel);
    FEuro->setAutoDefault(false);
    connect(FEuro, &QPushButton::clicked, this, &TSearchDialog::EuroClick);
    form->addRow(FEuro);
  };
  // The toggle starts from the program's currency mode, so the first click switches away from that
  // mode.
  FEuroShown = BTRVI::EuroMode;
  switch (SuchKZ.unicode()) {
    case 'M':
      add(QStringLiteral("LiefName"), QStringLiteral("Lieferant:"));
      add(QStringLiteral("Bestell_Nr"), QStringLiteral("Bestellnr.:"));
      amount(QStringLiteral("Verkauf"), QStringLiteral("VK:"));
      // The two VAT-inclusive prices are computed, not stored, so they are plain labels that
      // ShowDetail fills instead of fields bound to the record.
      FVkInkl = new QLabel(FPanel);
      FVkInkl->setMinimumWidth(AmountWidth(FVkInkl));
      form->addRow(QStringLiteral("inkl.MwSt:"), FVkInkl);
      amount(QStringLiteral("Einkauf"), QStringLiteral("EK:"));
      FEkInkl = new QLabel(FPanel);
      FEkInkl->setMinimumWidth(AmountWidth(FEkInkl));
      form->addRow(QStringLiteral("inkl.MwSt:"), FEkInkl);
      add(QStringLiteral("Lagermenge"), QStringLiteral("Bestand:"));
      add(QStringLiteral("Einheit"), QString());
      add(QStringLiteral("Neudatum"), QStringLiteral("letzte Preisänderung:"));
      euroButton();
      break;
    case 'S':
      add(QStringLiteral("Zeit1"), QStringLiteral("Zeit / Min.:"));
      amount(QStringLiteral("Netto1"), QStringLiteral("Lohn:"));
      amount(QStringLiteral("Netto2"), QStringLiteral("Material:"));
      amount(QStringLiteral("Netto3"), QStringLiteral("Fremdlei.:"));
      amount(QStringLiteral("Netto4"), QStringLiteral("Gerät:"));
      amount(QStringLiteral("Netto5"), QStringLiteral("Sonstiges:"));
      amount(QStringLiteral("EP"), QStringLiteral("E.-Preis:"));
      euroButton();
      break;
    case 'G':
      for (const char* f : {"GRUPPE", "Type", "TREIBSTART", "KENNGR", "LEIKW", "GEWICHT", "LEIPS", "EINSATZ"})
        add(QString::fromLatin1(f), QString::fromLatin1(f) + QLatin1Char(':'));
      break;
    case 'L':
      for (const char* f : {"LAGERNAME", "LAGERORT", "ZUGANG", "ABGANG", "MINMENGE", "MAXMENGE", "RESBESTAND",
                            "VERBESTAND", "MELDEBESTAND", "BESTELLDATUM", "BESTELLTEMENGE", "RUECKSTAND"})
        add(QString::fromLatin1(f), QString::fromLatin1(f) + QLatin1Char(':'));
      break;
    default:
      break;
  }
}

bool TSearchDialog::eventFilter(QObject* watched, QEvent* e) {
  for (int k = 0; k < 4; ++k) {
    if (watched != FFields[size_t(k)]) continue;
    if (e->type() == QEvent::FocusIn) {
      FieldEntered(k);
    } else if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Take();
        // Returning true keeps Enter from reaching the line edit and the dialog after the record
        // has been taken.
        return true;
      }
      if (key == Qt::Key_Escape && k == 0) {
        reject();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, e);
}

// Entering a field switches the list to that field's key and starts it without search text; the
// fields are emptied because text typed for another key no longer describes the list.
void TSearchDialog::FieldEntered(int key) {
  if (!FControl || FSettingField) return;
  for (QLineEdit* f : FFields) f->clear();
  FLastKey = key;
  SearchPanels::SearchAndHighlight(FList, IsAddressKind(SuchKZ) ? SuchKZ : QChar(0), QString(), key);
  ReadLine(false);
}

void TSearchDialog::FieldChanged(int key) {
  if (!FControl) return;
  FLastKey = key;
  SearchPanels::SearchAndHighlight(FList, IsAddressKind(SuchKZ) ? SuchKZ : QChar(0), FFields[size_t(key)]->text(), key);
  ReadLine(false);
}

void TSearchDialog::ReadCurrent() { ReadLine(true); }

// Moves FControl to the record under the highlight. Position 0 means there is no highlighted line
// and leaves the detail as it is, while a failed read empties it so that no values of an earlier
// record stay beside the new line.
void TSearchDialog::ReadLine(bool showNumber) {
  if (!FControl) return;
  const int32_t pos = SearchPanels::HighlightedPosition(FList);
  if (pos == 0) return;
  FControl->SetPosition(pos);
  if (FControl->GetDirect() != 0) {
    ClearDetail();
    return;
  }
  ShowDetail(showNumber);
}

void TSearchDialog::ClearDetail() {
  FDetail->clear();
  if (FVkInkl) FVkInkl->clear();
  if (FEkInkl) FEkInkl->clear();
  for (TZRStringEdit* e : FPanelFields) e->clear();
  for (TZRNumericEdit* e : FPanelAmounts) e->clear();
}

// Expects a record just read into FControl, and SuchKZ unchanged since FormShow, because the M
// branch writes to labels that BuildPanel creates for M alone.
void TSearchDialog::ShowDetail(bool showNumber) {
  auto field = [this](const QString& f) { return FControl->FieldValue(f); };
  if (IsAddressKind(SuchKZ)) {
    if (showNumber) {
      // While this is set, FieldEntered returns at once, so showing a number cannot empty the
      // fields or restart the list.
      FSettingField = true;
      FFields[0]->setText(field(QStringLiteral("Konto")).trimmed());  // no new search
      FSettingField = false;
    }
    FDetail->clear();
    for (const auto& l : SearchLogic::AddressDetail(SuchKZ, field)) {
      FDetail->setTextColor(l.Red ? Qt::red : Qt::black);
      FDetail->append(l.Text);
    }
  } else if (SuchKZ == QLatin1Char('F')) {
    FDetail->clear();
    for (const char* n : {"LTEXT01", "LTEXT02", "LTEXT03", "LTEXT04", "LTEXT05"})
      FDetail->append(field(QString::fromLatin1(n)).trimmed());
  } else if (SuchKZ == QLatin1Char('M')) {
    const QString code = field(QStringLiteral("MwSt"));
    double vk = 0, ek = 0;
    TVAFieldCodec::ParseNumber(field(QStringLiteral("Verkauf")), vk);
    TVAFieldCodec::ParseNumber(field(QStringLiteral("Einkauf")), ek);
    // The labels do not follow the currency switch by themselves, so the stored DM prices are
    // converted here; a rate of 0 counts as 1. At a rate of 1.95583, 195.583 DM becomes 100, and
    // with 19 percent VAT the label shows 119,00.
    if (FEuroConverted) {
      const double f = BTRVI::EuroKurs == 0 ? 1.0 : BTRVI::EuroKurs;
      vk /= f;
      ek /= f;
    }
    FVkInkl->setText(GermanFormat::FormatFixed(SearchLogic::WithVat(vk, code), 2));
    FEkInkl->setText(GermanFormat::FormatFixed(SearchLogic::WithVat(ek, code), 2));
  }
  for (TZRStringEdit* e : FPanelFields) e->RefreshFromField();
  for (TZRNumericEdit* e : FPanelAmounts) e->RefreshFromField();
}

// The broadcast converts the bound amount fields; the material panel's two VAT labels are not
// among them and are recomputed through ShowDetail once a record is loaded.
void TSearchDialog::EuroClick() {
  FEuroShown = !FEuroShown;
  FEuroConverted = FEuroShown;
  BroadcastCurrency(FPanel, BTRVI::EuroKurs, curDM, FEuroShown ? curEuro : curDM);
  if (SuchKZ == QLatin1Char('M') && FControl && FControl->Position() != 0) ShowDetail(false);
}

TZRNumericEdit* TSearchDialog::PanelAmount(const QString& field) const {
  for (TZRNumericEdit* e : FPanelAmounts)
    if (e->VAccessField().compare(field, Qt::CaseInsensitive) == 0) return e;
  return nullptr;
}

QString TSearchDialog::VkInklText() const { return FVkInkl ? FVkInkl->text() : QString(); }
QString TSearchDialog::EkInklText() const { return FEkInkl ? FEkInkl->text() : QString(); }

void TSearchDialog::Take() {
  if (!FControl) return;
  const int32_t pos = SearchPanels::HighlightedPosition(FList);
  if (pos == 0) return;
  // The record is read afresh, so the results belong to the line highlighted now, whatever the
  // panel last showed.
  FControl->SetPosition(pos);
  if (FControl->GetDirect() != 0) {
    // Nothing is taken from a record that cannot be read.
    ClearDetail();
    return;
  }
  // The present number and texts go in first because FillResults leaves ResultText alone for L,
  // and the copy back below would otherwise wipe the caller's texts.
  TSearchDialogCall call;
  call.SuchKZ = SuchKZ;
  call.ResultNumber = ResultNumber;
  call.ResultText = ResultText;
  // The caller's own control is moved to the same record and supplies number and key; the texts
  // and payment data are not filled on this path. If that read fails, the key is empty and the
  // dialog is still accepted.
  if (ExternAccess && IsAddressKind(SuchKZ)) {
    ExternAccess->SetPosition(pos);
    if (ExternAccess->GetDirect() == 0)
      SearchLogic::FillExternResults([this](const QString& f) { return ExternAccess->FieldValue(f); }, call);
    else
      call.ResultKey.clear();
  } else {
    SearchLogic::FillResults(SuchKZ, [this](const QString& f) { return FControl->FieldValue(f); }, pos, call);
  }
  ResultNumber = call.ResultNumber;
  ResultKey = call.ResultKey;
  ResultText = call.ResultText;
  ResultPayment = call.ResultPayment;
  ResultDueDays = call.ResultDueDays;
  ResultKennung = call.ResultKennung;
  ResultPosition = call.ResultPosition;
  accept();
}

// Zooming in also restarts the list on the last used key, with the article number for L and no
// text otherwise; zooming out changes the sizes alone. Because the splitter's children cannot
// collapse, a size of 0 leaves the detail side at its minimum width.
void TSearchDialog::ZoomClick() {
  FZoomed = !FZoomed;
  if (FZoomed) {
    FSplitter->setSizes({width(), 0});
    if (FControl)
      FList->SetSearch(IsAddressKind(SuchKZ) ? SuchKZ : QChar(0),
                       SuchKZ == QLatin1Char('L') ? ResultNumber : QString(), FLastKey);
  } else {
    FSplitter->setSizes({450, std::max(100, width() - 450)});
  }
}
