/*
 * Saves a position as a service of its own, with long text and parts list, through a dialog.
 * LoadPosition keeps the position's key, loads the text and fills the grid; the save button
 * gathers the edits into TPosInLeistungData and passes them with the key to
 * TPosInLeistungLogic::Store. Store hands InsertService and CopyPartsList to StoreInTransaction.
 * Grid and copy both walk the parts file FPma, each setting index and start key afresh, and the
 * copy reads the file, not the grid.
 */
#include "PosInLeistung.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "RtfWriter.h"
#include "TVAccess.h"
#include "StoreAsEdits.h"
#include "ZRBandEdits.h"
#include "ZRBoundControls.h"
#include "btrapi.h"

namespace {

QString PosInLeiNumber(double v) { return GermanFormat::FormatFixed(v, 2); }

// The parts-list fields copied as they stand (Algorithm of the bill of materials).
const char* const kPosInLeiLmaCopied[] = {"Bez1", "Bez2", "Einheit", "Preis1_1", "Preis1_2", "Preis1_3", "Preis2_1",
                                  "Preis2_2", "Preis2_3", "Preis3_1", "Preis3_2", "Preis3_3", "Preis4_1",
                                  "Preis4_2", "Preis4_3", "Preis5_1", "Preis5_2", "Preis5_3", "Zeit2",
                                  "Zeit3", "Menge1", "Fakt1", "Akkord_T_Art", "AkkordPreis"};

}  // namespace

// ---- the logic ----

double TPosInLeistungLogic::Gesamt(const std::array<double, 5>& netto) {
  // The shares are added as they stand and rounded once at the end, so rounding differences of the
  // single shares do not add up.
  double sum = 0;
  for (double v : netto) sum += v;
  return TForm_Controll::Round2(sum);
}

QString TPosInLeistungLogic::StoredMessage(const QString& leiNr) {
  return QStringLiteral("Die Leistung wurde gespeichert.\r\nLeistungsnr.: ") + leiNr.trimmed() +
         QStringLiteral("\r\n") + QStringLiteral("\r\n") +
         QStringLiteral("Hinweis: Um Veränderungen der EP-Anteile oder der Stückliste") + QStringLiteral("\r\n") +
         QStringLiteral("vorzunehmen, rufen Sie die Leistung direkt in der Leistungsverwaltung auf.");
}

QString TPosInLeistungLogic::NumberUsedMessage() {
  return QStringLiteral(
      "Die Leistung konnte nicht gespeichert werden.\r\nEs existiert bereits eine Leistung mit dieser Nummer.");
}

// Clearing the buffer first keeps values of an earlier record out of the new one. The number is
// trimmed here as in StoredMessage, so the user is told the number that was written. The returned
// status is that of the insert, 0 meaning success.
int TPosInLeistungLogic::InsertService(const TPosInLeistungData& d) {
  FLei.ClearBuffer();
  FLei.SetFieldValue(QStringLiteral("L_Konto"), d.LeiNr.trimmed());
  FLei.SetFieldValue(QStringLiteral("Key"), d.LeiSuch);
  FLei.SetFieldValue(QStringLiteral("Bezeichn"), d.Bez1);
  FLei.SetFieldValue(QStringLiteral("Bez2"), d.Bez2);
  FLei.SetFieldValue(QStringLiteral("Einheit"), d.Einheit);
  FLei.SetFieldValue(QStringLiteral("Mwst"), d.MwSt);
  FLei.SetFieldValue(QStringLiteral("Gruppe"), d.Gruppe);
  FLei.SetFieldValue(QStringLiteral("Zeit1"), PosInLeiNumber(d.Zeit));
  // The array index decides the field: Netto[0] goes to Netto1, Netto[4] to Netto5. The save
  // handler fills the array in the order wage, material, outside work, equipment, other.
  for (int i = 0; i < 5; ++i) FLei.SetFieldValue(QStringLiteral("Netto%1").arg(i + 1), PosInLeiNumber(d.Netto[size_t(i)]));
  FLei.SetFieldValue(QStringLiteral("VK"), PosInLeiNumber(d.VK));
  // EP is computed from the five shares, not taken from the total shown in the window, so both
  // rest on the same function.
  FLei.SetFieldValue(QStringLiteral("EP"), PosInLeiNumber(Gesamt(d.Netto)));
  return FLei.Insert();
}

// Copies the position's parts lines to the service lKonto. Without an open parts file it returns
// 0, so the service is stored without a list rather than refused. Otherwise the result is 0 or the
// status of the first insert that failed, and lines inserted before it are left to the surrounding
// transaction.
int TPosInLeistungLogic::CopyPartsList(const QString& lKonto, const TPosInKey& p) {
  if (!FPma || !FPma->IsOpen()) return 0;
  TVAccess& pma = *FPma;
  const QString kommNr = p.KommNr.trimmed(), losNr = p.LosNr.trimmed(), titel = p.TitelNr.trimmed(),
                posNr = p.PosNr.trimmed();
  // The position's lines are a range of key 0 (project, lot, title, position, line number);
  // every line is compared by value, so no number text becomes a filter.
  pma.SetIndexNumber(0);
  pma.ClearBuffer();
  pma.SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(kommNr, 10));
  pma.SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(losNr, 2));
  pma.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(titel, 10));
  pma.SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(posNr, 10));
  pma.SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("0"));
  int n = 0;
  // Reading goes through pma and writing through FLma, two separate controls, so the inserts do
  // not disturb the place in the source list.
  for (int s = pma.GetGreaterOrEqual(); s == 0; s = pma.GetNext()) {
    auto value = [&](const char* f) { return pma.FieldValue(QLatin1String(f)); };
    // The search may land on another position's record when this one has no lines. Lines of one
    // position stand together in key order, so the first differing value ends the walk. The stored
    // values are trimmed because the key fields are padded.
    if (value("KommNr").trimmed() != kommNr || value("Losnr").trimmed() != losNr ||
        value("Titel").trimmed() != titel || value("PosNR").trimmed() != posNr)
      break;
    FLma.ClearBuffer();
    FLma.SetFieldValue(QStringLiteral("Naechst"), QString::number(++n));
    // "S" together with the service number in Pos_konto ties the line to its service; Store passes
    // the same letter for the service itself.
    FLma.SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
    FLma.SetFieldValue(QStringLiteral("Pos_konto"), lKonto.trimmed());
    FLma.SetFieldValue(QStringLiteral("Konto"), value("Konto").trimmed());
    FLma.SetFieldValue(QStringLiteral("ST_Art"), value("Art1"));
    for (const char* f : kPosInLeiLmaCopied) FLma.SetFieldValue(QLatin1String(f), value(f));
    // Converted to a whole number first, so a blank or unreadable value is written as "0".
    FLma.SetFieldValue(QStringLiteral("Mwst"), QString::number(GermanFormat::StrToIntDef(value("Mwst"), 0)));
    // A wage line carries its time as its quantity.
    FLma.SetFieldValue(QStringLiteral("Zeit1"),
                       value("Art1").trimmed() == QLatin1String("L") ? value("Menge1") : value("Zeit1"));
    // Blank supplier fields are skipped and keep what ClearBuffer left in them.
    for (const char* f : {"Lief1", "Lief2", "Lief3"})
      if (!value(f).trimmed().isEmpty()) FLma.SetFieldValue(QLatin1String(f), value(f));
    // Menge1 and Fakt1 come from the position through the copied fields; the second and third of
    // each start at "0".
    FLma.SetFieldValue(QStringLiteral("Menge2"), QStringLiteral("0"));
    FLma.SetFieldValue(QStringLiteral("Menge3"), QStringLiteral("0"));
    FLma.SetFieldValue(QStringLiteral("Fakt2"), QStringLiteral("0"));
    FLma.SetFieldValue(QStringLiteral("Fakt3"), QStringLiteral("0"));
    FLma.SetFieldValue(QStringLiteral("Ohne_Kalk"), QStringLiteral("False"));
    if (const int status = FLma.Insert()) return status;
  }
  return 0;
}

// The insert and the parts list go in as callbacks, so StoreInTransaction decides when they run
// and sees their status. When the list fails, the callback also fills "what", which names the part
// that went wrong.
TPosInLeistungLogic::TResult TPosInLeistungLogic::Store(const TPosInLeistungData& data, const TPosInKey& position) {
  auto partsList = [&](const QString& lKonto, QString& what) {
    const int status = CopyPartsList(lKonto, position);
    if (status != 0) what = QStringLiteral("Die Stückliste");
    return status;
  };
  // The braces fill the structure by place, so their order has to follow its declaration.
  return StoreInTransaction({FLei, "L_Konto", QLatin1Char('S'), QStringLiteral("Die Leistung"),
                             [&] { return InsertService(data); }, partsList, NumberUsedMessage(),
                             StoredMessage(data.LeiNr)},
                            data.Rtf, data.Paragraphs);
}

// ---- the window ----

TPosInLeistung::TPosInLeistung(QWidget* parent)
    : TStoreAsDialog(parent, QStringLiteral("PosInLei"), QStringLiteral("Leistung speichern"), 473, 485) {
  // Widgets get the dialog as parent, and Qt deletes them with it. Rows appear from top to bottom
  // in the order in which they are added to this layout.
  auto* layout = new QVBoxLayout(this);
  const storeas::TKeyEdits keys = AddKeyRows(layout, QStringLiteral("Leistungsnr.:"), "LeiNr", "LeiSuch");
  LeiNr = keys.Number;
  LeiSuch = keys.Search;

  layout->addWidget(new QLabel(QStringLiteral("Langtext:"), this));
  RichEdit = new TZRRichEdit(this);
  RichEdit->setObjectName(QStringLiteral("FLTPanel"));
  layout->addWidget(RichEdit, 2);

  auto* props = new QHBoxLayout;
  MwSt = StoreAsTextEdit(this, "MwSt", 1);
  MwSt->setFixedWidth(30);
  EinheitBox = new TZRComboBox(this);
  EinheitBox->setObjectName(QStringLiteral("EinheitBox"));
  // Editable, so a unit missing from the list can be typed; saving takes the current text, not a
  // list entry.
  EinheitBox->setEditable(true);
  Gruppe = new TZRComboBox(this);
  Gruppe->setObjectName(QStringLiteral("Gruppe"));
  Gruppe->setEditable(true);
  props->addWidget(new QLabel(QStringLiteral("MwSt - KZ:"), this));
  props->addWidget(MwSt);
  props->addWidget(new QLabel(QStringLiteral("Einheit:"), this));
  props->addWidget(EinheitBox);
  props->addWidget(new QLabel(QStringLiteral("Gruppe:"), this));
  props->addWidget(Gruppe, 1);
  layout->addLayout(props);

  // The heading's words stand over their fields, so that all seven fit the minimum width.
  auto* prices = new QGridLayout;
  ZeitEdit = StoreAsPriceEdit(this, "ZeitEdit", "#####.##", true);
  LohnEdit = StoreAsPriceEdit(this, "LohnEdit", "######.##", true);
  MaterialEdit = StoreAsPriceEdit(this, "MaterialEdit", "######.##", true);
  FremdlEdit = StoreAsPriceEdit(this, "FremdlEdit", "######.##", true);
  GeraetEdit = StoreAsPriceEdit(this, "GeraetEdit", "######.##", true);
  SonstEdit = StoreAsPriceEdit(this, "SonstEdit", "######.##", true);
  GesamtEdit = StoreAsPriceEdit(this, "GesamtEdit", "#######.##", true);
  // The words are matched to the edits by place, seven to seven. A caption containing a blank
  // would be split in two and shift the captions after it.
  const QStringList heading = QStringLiteral("Zeit Lohn Material Fremdl. Geräte Sonstiges Gesamtpreis").split(QLatin1Char(' '));
  int column = 0;
  for (TZRNumericEdit* e : {ZeitEdit, LohnEdit, MaterialEdit, FremdlEdit, GeraetEdit, SonstEdit, GesamtEdit}) {
    auto* caption = new QLabel(heading.at(column), this);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setAlignment(Qt::AlignHCenter);
    e->setMinimumWidth(40);
    // With the Ignored policy the edits' preferred width no longer counts, so the columns can
    // shrink to 40 pixels each, 280 for the seven plus spacing.
    e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    prices->addWidget(caption, 0, column);
    // The column advances here, after its second use, so that caption and edit share one column.
    prices->addWidget(e, 1, column++);
  }
  layout->addLayout(prices);
  auto* vk = new QHBoxLayout;
  VKEdit = StoreAsPriceEdit(this, "VKEdit", "#######.##", false);
  vk->addStretch(1);
  vk->addWidget(new QLabel(QStringLiteral("Verkauf:"), this));
  vk->addWidget(VKEdit);
  layout->addLayout(vk);

  StkGrid = new QTableView(this);
  StkGrid->setObjectName(QStringLiteral("StkListe"));
  StkModel = new QStandardItemModel(0, 0, this);
  // These 13 labels set the column count and must keep the order in which FillPartsList builds its
  // rows.
  StkModel->setHorizontalHeaderLabels({QStringLiteral("Typ"), QStringLiteral("Konto"), QStringLiteral("Bezeichnung"),
                                       QStringLiteral("Menge"), QStringLiteral("Einheit"), QStringLiteral("Preis1_1"),
                                       QStringLiteral("Preis2_1"), QStringLiteral("Preis3_1"), QStringLiteral("Preis4_1"),
                                       QStringLiteral("Preis5_1"), QStringLiteral("Zeit1"), QStringLiteral("Mwst"),
                                       QStringLiteral("Fakt1")});
  StkGrid->setModel(StkModel);
  // The grid is for viewing: Store copies the parts list from the file, so a change typed here
  // would never reach the service.
  StkGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StkGrid->verticalHeader()->hide();
  layout->addWidget(StkGrid, 1);

  AddStoreToolBar(layout);
  connect(T_Button_Speichern, &QPushButton::clicked, this, &TPosInLeistung::T_Button_SpeichernClick);

  storeas::FillUnits(EinheitBox);
  // Receives the addresses of the file pointers; the lines below use the objects straight away, so
  // the opening has to come before them.
  storeas::OpenFiles({{&FLei, 9}, {&FLma, 12}, {&FLtx, 10}, {&FLxn, 11}, {&FPma, 22}});
  FLei->setObjectName(QStringLiteral("Lei_Stam"));
  FLma->setObjectName(QStringLiteral("LMA_Stam"));
  FLtx->setObjectName(QStringLiteral("LTX_Stam"));
  FLxn->setObjectName(QStringLiteral("LTN_Stam"));
  resize(minimumSize());
}

TPosInLeistung::~TPosInLeistung() = default;

// The time is not part of the price, so this setter leaves the total alone. The five price setters
// recompute it from the edits, and their order of calling does not matter.
void TPosInLeistung::SetZeit(double value) { ZeitEdit->SetAsFloat(value); }
void TPosInLeistung::SetLohn(double value) { LohnEdit->SetAsFloat(value); RechneGesamt(); }
void TPosInLeistung::SetMaterial(double value) { MaterialEdit->SetAsFloat(value); RechneGesamt(); }
void TPosInLeistung::SetFremdleistung(double value) { FremdlEdit->SetAsFloat(value); RechneGesamt(); }
void TPosInLeistung::SetGeraete(double value) { GeraetEdit->SetAsFloat(value); RechneGesamt(); }
void TPosInLeistung::SetSonstiges(double value) { SonstEdit->SetAsFloat(value); RechneGesamt(); }

void TPosInLeistung::LoadPosition(TVAccess* rtfTable, TVAccess* lineTable, const QString& projectKey,
                                  const QString& posNr, const QString& titleNr, const QString& lotNr, QChar kind) {
  // The key is filled in the order project, lot, title, position, while the load calls take the
  // position before title and lot. As they are all strings, the compiler would not notice a
  // mix-up.
  FKey = {projectKey, lotNr, titleNr, posNr};
  FKind = kind.isNull() ? QLatin1Char(' ') : kind;
  // The RTF text has precedence. The line table serves when there is no RTF table or loading from
  // it returned false.
  if (!(rtfTable && RichEdit->LoadFromRTFTable(rtfTable, FKind, projectKey, posNr, titleNr, lotNr)) && lineTable)
    RichEdit->LoadFromLineTable(lineTable, FKind, projectKey, posNr, titleNr, lotNr);
  FillPartsList();
}

void TPosInLeistung::FillPartsList() {
  // Removing the rows keeps the column headings and lets the method run again for another position
  // without doubling lines.
  StkModel->setRowCount(0);
  if (!FPma || !FPma->IsOpen()) return;
  TVAccess& pma = *FPma;
  const QString kommNr = FKey.KommNr.trimmed(), losNr = FKey.LosNr.trimmed(), titel = FKey.TitelNr.trimmed(),
                posNr = FKey.PosNr.trimmed();
  // Same index, start key and end test as in CopyPartsList, so the grid shows the lines that
  // saving will copy. A change to one walk belongs in the other too.
  pma.SetIndexNumber(0);
  pma.ClearBuffer();
  pma.SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(kommNr, 10));
  pma.SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(losNr, 2));
  pma.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(titel, 10));
  pma.SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(posNr, 10));
  pma.SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("0"));
  for (int s = pma.GetGreaterOrEqual(); s == 0; s = pma.GetNext()) {
    auto value = [&](const char* f) { return pma.FieldValue(QLatin1String(f)).trimmed(); };
    if (value("KommNr") != kommNr || value("Losnr") != losNr || value("Titel") != titel || value("PosNR") != posNr) break;
    QList<QStandardItem*> row;
    for (const char* f : {"Art1", "Konto", "Bez1"}) row << new QStandardItem(value(f));
    double menge = 0;
    GermanFormat::TryStrToFloat(pma.FieldValue(QStringLiteral("Menge1")), menge);
    // The quantity is converted to show three decimals; the other columns show the stored text,
    // trimmed.
    row << new QStandardItem(GermanFormat::FormatFixed(menge, 3, true));
    for (const char* f : {"Einheit", "Preis1_1", "Preis2_1", "Preis3_1", "Preis4_1", "Preis5_1", "Zeit1", "Mwst", "Fakt1"})
      row << new QStandardItem(value(f));
    // The model takes ownership of the row's items.
    StkModel->appendRow(row);
  }
}

// Rounds through the same function that InsertService uses for EP, so the total shown and the
// price stored agree. The time stays out of the sum.
void TPosInLeistung::RechneGesamt() {
  GesamtEdit->SetAsFloat(TPosInLeistungLogic::Gesamt(
      {LohnEdit->AsFloat(), MaterialEdit->AsFloat(), FremdlEdit->AsFloat(), GeraetEdit->AsFloat(), SonstEdit->AsFloat()}));
}

// Without filled keys it stops before anything is read or written. What the user has changed in
// the edits is saved, not the values the setters brought in.
void TPosInLeistung::T_Button_SpeichernClick() {
  if (!KeysFilled()) return;
  TPosInLeistungData d;
  d.LeiNr = LeiNr->text();
  d.LeiSuch = LeiSuch->text();
  d.Bez1 = TXTZeile1->text();
  d.Bez2 = TXTZeile2->text();
  d.Einheit = EinheitBox->currentText();
  d.MwSt = MwSt->text();
  d.Gruppe = Gruppe->currentText();
  d.Zeit = ZeitEdit->AsFloat();
  // This order decides which net field each price lands in: wage in Netto1, material in Netto2, up
  // to other costs in Netto5.
  d.Netto = {LohnEdit->AsFloat(), MaterialEdit->AsFloat(), FremdlEdit->AsFloat(), GeraetEdit->AsFloat(), SonstEdit->AsFloat()};
  d.VK = VKEdit->AsFloat();
  // An empty text leaves Rtf and Paragraphs empty. Otherwise both forms come from the same
  // document: three paragraphs give one RTF text and three entries, blank paragraphs included.
  if (!RichEdit->document()->isEmpty()) {
    d.Rtf = richtext::DocumentToRtf(RichEdit->document());
    d.Paragraphs = RichEdit->toPlainText().split(QLatin1Char('\n'));
  }
  // The position's parts file FPma is left out of this test, since CopyPartsList does without it.
  if (!FLei->IsOpen() || !FLma->IsOpen() || !FLtx->IsOpen() || !FLxn->IsOpen()) {
    Messages::ShowError(QStringLiteral("Die Leistung konnte nicht gespeichert werden: der Leistungsstamm ist nicht geöffnet."));
    return;
  }
  // The logic object works on the dialog's files by reference and lives for this one click; the
  // files stay with the dialog. FPma goes in as a pointer because it may be null.
  TPosInLeistungLogic logic(*FLei, *FLma, *FLtx, *FLxn, FPma.get());
  const TPosInLeistungLogic::TResult result = logic.Store(d, FKey);
  // The message is asked for after Store has run and while the logic object still exists.
  ShowStoreResult(result, logic.Message());
}
