/*
 * Turns a typed position into a new material: price rules and the record write sit in a logic
 * class without a display, and a modal window collects the values. The position band first fills
 * the window through LoadPosition and the Set methods. While the user moves between the price
 * edits, focus events start the recalculation of purchase price, sales price or wage price. The
 * save button copies the edits into a plain data structure and hands it to the logic, whose insert
 * runs as one step of the shared store transaction. The window then shows the result and message.
 */
#include "PosInMaterial.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "EditorControl.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "MaterialPrices.h"
#include "Messages.h"
#include "RtfWriter.h"
#include "TVAccess.h"
#include "StoreAsEdits.h"
#include "ZRBandEdits.h"
#include "ZRBoundControls.h"
#include "btrapi.h"

// ---- the logic ----

bool TPosInMaterialLogic::DiscountGuard(const TPosInMaterialPrices& p) { return p.R1 == 0 && p.EK != 0 && p.VK != 0; }

// Overwrites just the target price; the other price and both discounts remain as input. Any
// direction other than 'E' calculates the sales price.
void TPosInMaterialLogic::CalcPrices(QChar direction, TPosInMaterialPrices& p) {
  if (direction == QLatin1Char('E'))
    p.EK = TMaterialPrices::PurchaseFromList(p.VK, p.R1, p.R2);
  else
    p.VK = TMaterialPrices::ListFromPurchase(p.EK, p.R1, p.R2);
}

// For example 10 minutes at a calculation wage of 50 give 500 / 60, rounded to 8.33.
double TPosInMaterialLogic::WagePrice(double zeit, double calcLohn) {
  return calcLohn == 0 ? 0 : TForm_Controll::Round2(zeit * calcLohn / 60);
}

QString TPosInMaterialLogic::StoredMessage(const QString& matNr) {
  return QStringLiteral("Das Material wurde gespeichert.\r\nMaterialnr.: ") + matNr.trimmed() + QStringLiteral("\r\n") +
         QStringLiteral("\r\n") + QStringLiteral("Hinweis: Um Veränderungen der Preise vorzunehmen,") +
         QStringLiteral("\r\n") + QStringLiteral("rufen Sie das Material direkt in der Materialverwaltung auf.");
}

QString TPosInMaterialLogic::NumberUsedMessage() {
  return QStringLiteral(
      "Das Material konnte nicht gespeichert werden.\r\nEs existiert bereits eine Material mit dieser Nummer.");
}

// Starts from a cleared buffer so that nothing of a record read earlier gets into the new one.
// Numbers are handed over as German text with 2 decimals, which also limits the stored discounts
// and the time to 2 places. The engine status of the insert goes back to the transaction, which
// decides on it.
int TPosInMaterialLogic::InsertMaterial(const TPosInMaterialData& d, const QString& today) {
  auto number = [](double v) { return GermanFormat::FormatFixed(v, 2); };
  FMat.ClearBuffer();
  FMat.SetFieldValue(QStringLiteral("M_Konto"), d.MatNr.trimmed());
  FMat.SetFieldValue(QStringLiteral("Key"), d.MatSuch);
  FMat.SetFieldValue(QStringLiteral("Bezeichn"), d.Bez1);
  FMat.SetFieldValue(QStringLiteral("Bez2"), d.Bez2);
  FMat.SetFieldValue(QStringLiteral("Einheit"), d.Einheit);
  FMat.SetFieldValue(QStringLiteral("Mwst"), d.MwSt);
  FMat.SetFieldValue(QStringLiteral("Gruppe"), d.Gruppe);
  FMat.SetFieldValue(QStringLiteral("Zeit"), number(d.Zeit));
  FMat.SetFieldValue(QStringLiteral("PreisZeit"), number(d.Lohn));
  FMat.SetFieldValue(QStringLiteral("Einkauf"), number(d.Prices.EK));
  FMat.SetFieldValue(QStringLiteral("Rabatt1"), number(d.Prices.R1));
  FMat.SetFieldValue(QStringLiteral("Rabatt2"), number(d.Prices.R2));
  FMat.SetFieldValue(QStringLiteral("Verkauf"), number(d.Prices.VK));
  // Fixed at 1, because the prices taken from the position apply to one unit and
  // TPosInMaterialData carries no price unit.
  FMat.SetFieldValue(QStringLiteral("PreisEinheit"), QStringLiteral("1"));
  // The date is written just where the table's layout has the field.
  if (FMat.FindField(QStringLiteral("AltDatum"))) FMat.SetFieldValue(QStringLiteral("AltDatum"), today);
  FMat.SetFieldValue(QStringLiteral("KalkFaktor"), QStringLiteral("1"));
  return FMat.Insert();
}

// The lambda refers to d and today instead of copying them, so the insert has to run before this
// call returns. The kind 'M' marks the long text as that of a material.
TPosInMaterialLogic::TResult TPosInMaterialLogic::Store(const TPosInMaterialData& d, const QString& today) {
  return StoreInTransaction({FMat, "M_Konto", QLatin1Char('M'), QStringLiteral("Das Material"),
                             [&] { return InsertMaterial(d, today); }, {}, NumberUsedMessage(), StoredMessage(d.MatNr)},
                            d.Rtf, d.Paragraphs);
}

// ---- the window ----

TPosInMaterial::TPosInMaterial(QWidget* parent)
    : TStoreAsDialog(parent, QStringLiteral("PosInMat"), QStringLiteral("Material speichern"), 510, 392) {
  auto* layout = new QVBoxLayout(this);
  const storeas::TKeyEdits keys = AddKeyRows(layout, QStringLiteral("Materialnr.:"), "MatNr", "MatSuch");
  MatNr = keys.Number;
  MatSuch = keys.Search;

  auto* middle = new QHBoxLayout;
  auto* left = new QGridLayout;
  int row = 0;
  // Places caption and edit in the next grid row and counts row up, so the order of the calls
  // below is the order on the screen.
  auto add = [&](const char* caption, QWidget* w) {
    left->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    left->addWidget(w, row++, 1);
  };
  Gruppe = new TZRComboBox(this);
  Gruppe->setObjectName(QStringLiteral("Gruppe"));
  Gruppe->setEditable(true);
  ZRNumericEdit3 = StoreAsPriceEdit(this, "ZRNumericEdit3", "#######");
  ZRNumericEdit3->SetDataType(ZRNumber::pftInteger);
  ZRNumericEdit3->SetAsFloat(1);
  EinheitBox = new TZRComboBox(this);
  EinheitBox->setObjectName(QStringLiteral("EinheitBox"));
  EinheitBox->setEditable(true);
  NE_VK = StoreAsPriceEdit(this, "NE_VK", "#######.##");
  NE_Rab1 = StoreAsPriceEdit(this, "NE_Rab1", "#######.##");
  NE_Rab2 = StoreAsPriceEdit(this, "NE_Rab2", "#######.##");
  NE_EK = StoreAsPriceEdit(this, "NE_EK", "#######.##");
  NE_Zeit = StoreAsPriceEdit(this, "NE_Zeit", "#######.##");
  NE_Zeit->setToolTip(QStringLiteral("Zeit (z.B. der Verlegung)"));
  NE_Lohn = StoreAsPriceEdit(this, "NE_Lohn", "#######.##");
  NE_Lohn->setToolTip(QStringLiteral("Lohnpreis für den  Zeitbedarf!"));
  MwSt = StoreAsTextEdit(this, "MwSt", 1);
  add("Gruppe:", Gruppe);
  add("Preiseinh.:", ZRNumericEdit3);
  add("Einheit:", EinheitBox);
  add("Verkauf:", NE_VK);
  add("Rabatt 1:", NE_Rab1);
  add("Rabatt 2:", NE_Rab2);
  add("Einkauf:", NE_EK);
  add("Zeit:", NE_Zeit);
  add("Lohn:", NE_Lohn);
  add("MwSt - KZ:", MwSt);
  // row now stands one past the last edit; the stretch there takes the spare height and keeps the
  // edits together at the top.
  left->setRowStretch(row, 1);
  middle->addLayout(left);
  auto* textSide = new QVBoxLayout;
  textSide->addWidget(new QLabel(QStringLiteral("Langtext:"), this));
  EditorControl1 = new TEditorControl(this);
  EditorControl1->setObjectName(QStringLiteral("EditorControl1"));
  textSide->addWidget(EditorControl1, 1);
  // Works unseen as a loader: it can read both stored forms of a long text, and LoadPosition
  // passes its plain text on to the visible editor.
  HiddenRich = new TZRRichEdit(this);
  HiddenRich->hide();
  HiddenRich->setFont(QFont(QStringLiteral("Arial"), 8));
  middle->addLayout(textSide, 1);
  layout->addLayout(middle, 1);

  AddStoreToolBar(layout);
  connect(T_Button_Speichern, &QPushButton::clicked, this, &TPosInMaterial::T_Button_SpeichernClick);
  // These five edits start a calculation when they lose focus; the filter also needs the purchase
  // price edit's focus-in to note its starting value. The wage edit is a result and an input, but
  // starts nothing.
  for (QWidget* w : std::initializer_list<QWidget*>{NE_VK, NE_EK, NE_Rab1, NE_Rab2, NE_Zeit}) w->installEventFilter(this);

  storeas::FillUnits(EinheitBox);
  // A file may fail to open without stopping the window; the save button tests the three it writes
  // to. The group file merely feeds the list below.
  storeas::OpenFiles({{&FMat, 6}, {&FLtx, 10}, {&FLxn, 11}, {&FGrp, 56}});
  FMat->setObjectName(QStringLiteral("Mat_Stam"));
  FLtx->setObjectName(QStringLiteral("LTX_Stam"));
  FLxn->setObjectName(QStringLiteral("LTN_Stam"));
  FGrp->setObjectName(QStringLiteral("MAT_GRP"));
  // Reads on until the engine returns a status other than 0, which includes the end of the file.
  if (FGrp->IsOpen())
    for (int s = FGrp->GetFirst(); s == 0; s = FGrp->GetNext())
      Gruppe->addItem(FGrp->FieldValue(QStringLiteral("Konto")).trimmed());
  resize(minimumSize());
}

// Defined here because the header only forward-declares TVAccess, and the unique_ptr members need
// the complete type to delete it.
TPosInMaterial::~TPosInMaterial() = default;

// Runs the matching calculation and then passes the event on to the base class, so the edits still
// handle their own focus change.
bool TPosInMaterial::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn && watched == NE_EK) NE_EKEnter();
  if (e->type() == QEvent::FocusOut) {
    if (watched == NE_VK) NE_VKExit();
    if (watched == NE_EK) NE_EKExit();
    if (watched == NE_Rab1 || watched == NE_Rab2) NE_RabExit();
    if (watched == NE_Zeit) NE_ZeitExit();
  }
  return TStoreAsDialog::eventFilter(watched, e);
}

void TPosInMaterial::SetZeit(double value) { NE_Zeit->SetAsFloat(value); }
// Each of the two setters ends in RechneGesamt, so whichever runs last, the sales price equals the
// purchase price shown at that moment.
void TPosInMaterial::SetLohn(double value) { NE_Lohn->SetAsFloat(value); RechneGesamt(); }
void TPosInMaterial::SetEinkauf(double value) { NE_EK->SetAsFloat(value); RechneGesamt(); }

// The rich text table has priority; the line table is read when there is no rich text table or
// loading from it fails. Just the plain text reaches the visible editor, so bold type, colours and
// the like of the position are dropped here.
void TPosInMaterial::LoadPosition(TVAccess* rtfTable, TVAccess* lineTable, const QString& projectKey,
                                  const QString& posNr, const QString& titleNr, const QString& lotNr, QChar kind) {
  const QChar k = kind.isNull() ? QLatin1Char(' ') : kind;
  if (!(rtfTable && HiddenRich->LoadFromRTFTable(rtfTable, k, projectKey, posNr, titleNr, lotNr)) && lineTable)
    HiddenRich->LoadFromLineTable(lineTable, k, projectKey, posNr, titleNr, lotNr);
  QTextEdit* text = EditorControl1->Langtext;
  text->setPlainText(HiddenRich->toPlainText());
  // The whole text gets one uniform font, and the cursor then goes to the start so that the editor
  // shows the beginning.
  QTextCursor all(text->document());
  all.select(QTextCursor::Document);
  QTextCharFormat f;
  f.setFont(QFont(QStringLiteral("Arial"), 8));
  all.mergeCharFormat(f);
  QTextCursor start(text->document());
  text->setTextCursor(start);
}

// Despite its name it adds nothing up: the purchase price becomes the sales price, the starting
// point while no discount is entered.
void TPosInMaterial::RechneGesamt() { NE_VK->SetAsFloat(NE_EK->AsFloat()); }

TPosInMaterialPrices TPosInMaterial::Prices() const {
  // The order must follow the fields of TPosInMaterialPrices: EK, VK, R1, R2.
  return {NE_EK->AsFloat(), NE_VK->AsFloat(), NE_Rab1->AsFloat(), NE_Rab2->AsFloat()};
}

void TPosInMaterial::ShowPrices(const TPosInMaterialPrices& p) {
  NE_EK->SetAsFloat(p.EK);
  NE_VK->SetAsFloat(p.VK);
}

// With EK 80, VK 100 and no discount 1 both prices stay as typed. With EK still 0 the guard does
// not hold, and the purchase price is calculated from the sales price.
void TPosInMaterial::NE_VKExit() {
  TPosInMaterialPrices p = Prices();
  if (TPosInMaterialLogic::DiscountGuard(p)) return;
  TPosInMaterialLogic::CalcPrices(QLatin1Char('E'), p);
  ShowPrices(p);
}

void TPosInMaterial::NE_EKEnter() { FEkOnEnter = NE_EK->AsFloat(); }

void TPosInMaterial::NE_EKExit() {
  TPosInMaterialPrices p = Prices();
  // Passing through the edit without a change must not recalculate the sales price, hence the
  // comparison with the value noted on entry.
  if (p.EK == FEkOnEnter || TPosInMaterialLogic::DiscountGuard(p)) return;
  TPosInMaterialLogic::CalcPrices(QLatin1Char('V'), p);
  ShowPrices(p);
}

// Works without the guard: after discount 1 is set back to 0 the guard would hold and leave a
// purchase price that still contains the old discount.
void TPosInMaterial::NE_RabExit() {
  TPosInMaterialPrices p = Prices();
  TPosInMaterialLogic::CalcPrices(QLatin1Char('E'), p);
  ShowPrices(p);
}

void TPosInMaterial::NE_ZeitExit() {
  // Without company parameters the calculation wage counts as 0, and so the wage price becomes 0
  // as well.
  NE_Lohn->SetAsFloat(TPosInMaterialLogic::WagePrice(NE_Zeit->AsFloat(), GetFir_Para ? GetFir_Para->CalcBMLohn() : 0));
}

void TPosInMaterial::T_Button_SpeichernClick() {
  if (!KeysFilled()) return;
  TPosInMaterialData d;
  d.MatNr = MatNr->text();
  d.MatSuch = MatSuch->text();
  d.Bez1 = TXTZeile1->text();
  d.Bez2 = TXTZeile2->text();
  d.Einheit = EinheitBox->currentText();
  d.MwSt = MwSt->text();
  d.Gruppe = Gruppe->currentText();
  d.Zeit = NE_Zeit->AsFloat();
  d.Lohn = NE_Lohn->AsFloat();
  d.Prices = Prices();
  QTextEdit* text = EditorControl1->Langtext;
  // An empty editor leaves both forms of the text empty. Without this test the split would still
  // deliver one empty paragraph, and the rich text would not be empty either.
  if (!text->document()->isEmpty()) {
    d.Rtf = richtext::DocumentToRtf(text->document());
    d.Paragraphs = text->toPlainText().split(QLatin1Char('\n'));
  }
  // Must come before the logic is built, which takes the three tables by reference and writes to
  // them at once.
  if (!FMat->IsOpen() || !FLtx->IsOpen() || !FLxn->IsOpen()) {
    Messages::ShowError(QStringLiteral("Das Material konnte nicht gespeichert werden: der Materialstamm ist nicht geöffnet."));
    return;
  }
  TPosInMaterialLogic logic(*FMat, *FLtx, *FLxn);
  const TPosInMaterialLogic::TResult result = logic.Store(d, QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
  ShowStoreResult(result, logic.Message());
}
