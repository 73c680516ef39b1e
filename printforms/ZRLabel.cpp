/*
 * Supplies what the print forms and their users share: registration of the report elements for
 * streaming, band captions, file masks and number formatting. RegisterPrintFormClasses has to run
 * before a form file is read, since it tells the registry how to create each class and in which
 * order its properties are stored. Bands and categories are looked up in static tables by exact
 * name, with a fallback when nothing fits. The mask functions turn category, selector letter and
 * document name into a wildcard, which MatchingForms applies to a directory. The formatting
 * functions work on their arguments alone.
 */
#include "ZRLabel.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>

#include <mutex>

#include "BTRVIParams.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TPathHelper.h"

using namespace report;

TZRHostForm::TZRHostForm(QObject* owner) : TStreamComponent(owner) { SetClassName("TZRHostForm"); }

// The reports come in the order Descendants delivers them, and callers rely on it by taking the
// front or the back. The form keeps ownership, so the pointers are good only as long as it lives.
std::vector<TZRQuickRep*> TZRHostForm::Reports() const {
  std::vector<TZRQuickRep*> out;
  for (TStreamComponent* c : Descendants())
    if (auto* r = qobject_cast<TZRQuickRep*>(c)) out.push_back(r);
  return out;
}

// The position in kNames is cast straight to TPictureDataType, so the names must stay in the order
// of that enum: "pftDouble" at index 11 has to be the value 11. A missing property and an unknown
// name both end as pftString.
static TPictureDataType DatatypeOf(const TStreamComponent* c) {
  static const char* kNames[] = {"pftString", "pftChar", "pftBoolean", "pftYesNo", "pftLongInt", "pftWord",
                                 "pftInteger", "pftByte", "pftShortInt", "pftReal", "pftExtended", "pftDouble",
                                 "pftSingle", "pftComp", "pftDate", "pftTime"};
  const QByteArray t = c->IdentProp("Datatype", "pftString");
  // The bound has to grow with kNames, or a name added at the end is never found and its fields
  // count as strings.
  for (int i = 0; i < 16; ++i)
    if (t == kNames[i]) return TPictureDataType(i);
  return pftString;
}

TPictureDataType TZRLabel::Datatype() const { return DatatypeOf(this); }
TPictureDataType TZRExpr::Datatype() const { return DatatypeOf(this); }

// ---------------------------------------------------------------------------------------------

TZRBandShape::TZRBandShape(QWidget* parent) : QWidget(parent) { resize(65, 65); }

// Values 0 to 5 have a drawing in paintEvent; any other value is accepted but leaves the widget
// without a figure.
void TZRBandShape::SetShape(int shape) {
  if (shape == FShape) return;
  FShape = shape;
  update();
}

void TZRBandShape::SetPen(const QPen& pen) {
  FPen = pen;
  update();
}

void TZRBandShape::SetBrush(const QBrush& brush) {
  FBrush = brush;
  update();
}

void TZRBandShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(FPen);
  p.setBrush(FBrush);
  const int w = width(), h = height();
  switch (FShape) {
    // An outline drawn with a thin pen covers one pixel more than the size given, so w - 1 and h -
    // 1 keep it inside. At the default 65 by 65 the rectangle is 64 wide and its right edge falls
    // on column 64, the last one.
    case 0: p.drawRect(0, 0, w - 1, h - 1); break;
    case 1: p.drawEllipse(0, 0, w - 1, h - 1); break;
    // Integer division puts the line on the middle column, 65 / 2 = 32 for the default width.
    case 2: p.drawLine(w / 2, 0, w / 2, h); break;
    case 3: p.drawLine(0, h / 2, w, h / 2); break;
    // Two horizontal lines at the top and bottom edge; the lower one sits on h - 1 because row h
    // is already outside the widget.
    case 4:
      p.drawLine(0, 0, w, 0);
      p.drawLine(0, h - 1, w, h - 1);
      break;
    // The same pair turned upright, along the left and right edge.
    case 5:
      p.drawLine(0, 0, 0, h);
      p.drawLine(w - 1, 0, w - 1, h);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Registration with the stored order of each class

namespace {
// Joins the shared names and those of one class into a single list, a before b. The sequence is
// the result, and neither duplicates nor misspelt names are noticed here.
std::vector<QByteArray> Order(std::initializer_list<const char*> a, std::initializer_list<const char*> b = {}) {
  std::vector<QByteArray> out;
  for (const char* n : a) out.emplace_back(n);
  for (const char* n : b) out.emplace_back(n);
  return out;
}
// An initializer_list only refers to its array, but at namespace scope that array lives as long as
// the variable, so both lists can be passed to Order at any later time.
const std::initializer_list<const char*> kCommon = {"Name", "Tag", "Left", "Top", "Width", "Height", "Cursor",
                                                    "Hint", "HelpContext", "Signed", "Enabled", "Frame", "Size"};
// Bands do not use kCommon: they have no "Signed", and "Enabled" comes after the event names, so
// the shared part differs in order as well as in content.
const std::initializer_list<const char*> kBand = {"Name", "Tag", "Left", "Top", "Width", "Height", "Cursor", "Hint",
                                                  "HelpContext", "Frame", "BandType", "AfterPrint", "AlignToBottom",
                                                  "BeforePrint", "BeforePrintFF", "Color", "Enabled", "Font",
                                                  "ForceNewColumn", "ForceNewPage", "HasChild", "ParentFont", "Size",
                                                  "Transparent", "NewPageForced"};

// Registers one class under its stream name. The factory captures nothing and builds T by its
// default constructor, so every registered class needs one that can be called without arguments.
// The wide list names properties to be recorded in WideStrings; it stays empty except for
// TZRDBLabel.
template <class T>
void Reg(const char* name, std::vector<QByteArray> order, std::vector<QByteArray> wide = {}) {
  TClassInfo info;
  info.StoredOrder = std::move(order);
  info.WideStrings = std::move(wide);
  TFormClassRegistry::Register(name, [] { return new T; }, info);
}
}  // namespace

// Each finder calls this from its constructor. The once_flag makes the repeats free of effect and
// lets threads that arrive together wait until the first call has finished.
void RegisterPrintFormClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Lets the report engine show its information texts through the program's own message dialog,
    // without knowing that dialog itself.
    TQuickRep::SetInformationHandler(
        [](const QString& text) { Messages::MessageDlg(text, TMsgDlgType::mtInformation, mbOK); });
    Reg<TZRQuickRep>("TZRQuickRep",
                     Order({"Name", "Tag", "Left", "Top", "Width", "Height", "Cursor", "Hint", "HelpContext", "Frame",
                            "AfterPrint", "AfterPreview", "Bands", "BeforePrint", "DataSet", "Description", "Font",
                            "OnEndPage", "OnNeedData", "OnPreview", "OnStartPage", "Options", "Page", "PrintIfEmpty",
                            "PrinterSettings", "ReportTitle", "ShowProgress", "SnapToGrid", "Units", "Zoom",
                            "OnReportCreated", "OnProcessEnd", "DBName", "VAccess", "Comment", "OnMouseDown"}));
    // The four band classes start with the same kBand names and differ only in what is appended,
    // so a change to kBand reaches all of them.
    Reg<TQRBand>("TQRBand", Order(kBand));
    Reg<TQRChildBand>("TQRChildBand", Order(kBand, {"ParentBand"}));
    Reg<TQRGroup>("TQRGroup", Order(kBand, {"Expression", "FooterBand", "Master"}));
    Reg<TQRSubDetail>("TQRSubDetail", Order(kBand, {"Master", "Bands", "DataSet", "FooterBand", "HeaderBand"}));
    Reg<TZRLabel>("TZRLabel", Order(kCommon, {"Alignment", "AlignToBand", "AutoSize", "AutoStretch", "Caption", "Color",
                                              "Font", "OnPrint", "ParentFont", "Transparent", "WordWrap", "VarName",
                                              "Format", "Datatype", "Visible", "EuroFaktor"}));
    // Not interchangeable with the list of TZRLabel: there "Visible" stands before "EuroFaktor",
    // here after it. Merging the two lists would change the stored order of one of the classes.
    Reg<TZRDBLabel>("TZRDBLabel",
                    Order(kCommon, {"Alignment", "AlignToBand", "AutoSize", "AutoStretch", "Caption", "Color", "Font",
                                    "OnPrint", "ParentFont", "Transparent", "WordWrap", "OnDblClick", "VarName",
                                    "VAccess", "VAFieldName", "BaseName", "Format", "Datatype", "EuroFaktor", "Visible"}),
                    {"VAFieldName"});
    Reg<TZRExpr>("TZRExpr", Order(kCommon, {"Alignment", "AlignToBand", "AutoSize", "AutoStretch", "Font", "Color",
                                            "Master", "OnPrint", "ParentFont", "ResetAfterPrint", "Transparent",
                                            "WordWrap", "Expression", "Mask", "Format", "Datatype", "VarName",
                                            "EuroFaktor", "Formel", "VAccess", "BaseName"}));
    Reg<TZRRichText>("TZRRichText",
                     Order(kCommon, {"PrintFinished", "Alignment", "AutoStretch", "Color", "Font", "VarName", "VAccess",
                                     "TXTAccess", "RTFAccess", "DTXAccess", "VAFieldName", "BaseName", "DocBaseName",
                                     "KurzText", "LangText", "Aufloesen", "ZahlungstextParameterErsetzen",
                                     "Platzhaltersetzen", "Lines", "ParentRichEdit", "Text", "Visible",
                                     "ONFillStkLangtext", "OnErsetzeZahlungstextParameter", "OnPlatzhalter"}));
    Reg<TZRImage>("TZRImage", Order(kCommon, {"AutoSize", "Center", "Picture", "Stretch", "OnDblClick", "VarName", "Color"}));
    Reg<TZRBarcode>("TZRBarcode",
                    Order(kCommon, {"AutoSize", "Center", "Picture", "Stretch", "Angle", "BarcodeHeight", "BarcodeWidth",
                                    "Checksum", "CheckSumMethod", "Color", "ColorBar", "Modul", "Ratio", "ShowText",
                                    "ShowTextFont", "ShowTextPosition", "Text", "Typ", "OnDblClick", "VAccess",
                                    "VarName", "BaseName"}));
    Reg<TZRShape>("TZRShape", Order(kCommon, {"Brush", "Color", "Pen", "Shape"}));
    Reg<TZRSysData>("TZRSysData", Order(kCommon, {"Alignment", "AlignToBand", "AutoSize", "Color", "Data", "Font",
                                                  "OnPrint", "ParentFont", "Text", "Transparent"}));
  });
}

// ---------------------------------------------------------------------------------------------
// Band identifiers

const std::vector<TBandIdentifier>& BandIdentifiers() {
  // The identifiers are what a band carries in its Hint, so changing one here cuts off forms
  // already saved with it. Captions may be null, and each lookup function then has its own
  // fallback. The literals hold umlauts and are decoded as UTF-8 where they are read.
  static const std::vector<TBandIdentifier> kIds = {
      // Page, body and text bands
      {"PageHeader", "Kopf 1. Seite", "Seitenkopf 1. Seite"},
      {"2.PageHeader", "Kopf 2. Seite", "Seitenkopf 2. Seite"},
      {"PosHeader", "Zeilenkopf", "Positionsüberschrift"},
      {"PageFooter", "Seitenfuss", "Seitenfuss"},
      {"PageUebFooter", "Übertragfuss", nullptr},
      {"Gruppenkopf", "Gruppenkopf", nullptr},
      {"Gruppenfuss", "Gruppenfuss", nullptr},
      {"Los", "Los", nullptr},
      {"Titel", "Titel", nullptr},
      {"Position", "Position", nullptr},
      {"Position2", "Position 2 (nach Langtext)", nullptr},
      {"LMPosition", "Lohn-Mat.Pos", nullptr},
      {"STKPosition", "Stücklistepos", "Stücklistepos"},
      {"LIPPosition", "LIPPreise", "Lieferantenpreise"},
      {"MASPosition", "Massenposition", "Massenberechnungszeilen"},
      {"Picture", "Bild", "Bild/Logo"},
      {"Text", "Text", nullptr},
      {"Vortext", "Einleitungstext", "Einleitungs-/Abschlusstext"},
      {"Endtext", "Endtext", nullptr},
      {"Langtext", "Langtext", nullptr},
      {"ZwSummary", "Zwischensumme", "Zwischensumme"},
      {"TitelLosSummary", "TitelLosSumme", "Titel- Lossumme"},
      {"DocSummary", "Gesamtsumme", "Endsumme (Anzeige)"},
      {"DocSummary7", "Gesamtsumme7", nullptr},
      // Sum block
      {"NettoSummary", "Nettosumme", "SummenBlock: Nettosumme"},
      {"NettoSummary7", "Nettosumme7", nullptr},
      {"DiscountSummary", "Rabattsumme", "SummenBlock: Rabatt"},
      {"DZSummary", "R-Zwischensumme", "SummenBlock: Nettosumme-Rabatt"},
      {"SaveSummary", "Sicherheitssumme", "SummenBlock: Sicherheit"},
      {"SaveText", "Sicherheitstext", nullptr},
      {"SZSummary", "S-Zwischensumme", "SummenBlock: Nettosumme-(Rabatt+Sicherheit)"},
      {"NettoSubstract", "Nettoabzug", "SummenBlock: Nettoabzüge"},
      {"NettoSubstractSummary", "Nettoabzugssumme", "SummenBlock: Nettosumme-(Rabatt+Sicherheit+Nettoabzug)"},
      {"NettoSubstractSummary7", "Nettoabzugssumme7", nullptr},
      {"NettoSummaryTax", "NettosummeMwSt", nullptr},
      {"NettoSummaryTax7", "NettosummeMwSt7", nullptr},
      {"TaxSummary", "MwSt-Summe", "SummenBlock: MwSt"},
      {"TaxSummary7", "MwSt-Summe7", nullptr},
      {"BruttoSummaryTax", "Bruttobetrag", nullptr},
      {"BruttoSummaryTax7", "Bruttobetrag7", nullptr},
      {"BruttoSummary", "Bruttosumme", "SummenBlock: Bruttosumme"},
      {"PartSummary", "Teilre.summe", "SummenBlock: Teilrechnungen"},
      {"BillSummarySichBrutto", "Zahlungssumme Brutto", nullptr},
      {"BillSummary", "Rechnungssumme", "SummenBlock: Rechnungssumme"},
      {"PartTaxSummary", "T-MwSt-Summe", "SummenBlock: MwSt(Teilrechnungen)"},
      {"EndTaxSummary", "Z-MwSt-Summe", "SummenBlock: MwSt(Rechnungssumme)"},
      {"PZSummary", "TR-Zwischensumme", "SummenBlock: Zwischensumme(Teilrechnungen)"},
      {"PZSummaryNetto", "TR-ZwischensummeNetto", nullptr},
      {"MetalSummary", "Wertstoff", "SummenBlock: Werkstoff(Kupfer)"},
      {"LMFGSSumme", "LMFGS-Summe", nullptr},
      {"Skonto", "Skonto", nullptr},
      // Settlement, composition and quantity bands
      {"AbrHead", "Abr. Kopf", "VOBBlock: SeitenKopf"},
      {"AbrBillNetto", "Abr. Netto", nullptr},
      {"AbrBill", "Abr. Rechn.", "VOBBlock: aktuelle Rechnung"},
      {"AbrBillSummary", "Abr. Summe1", "VOBBlock: Teilrechnungen"},
      {"AbrPayment", "Abr. Zahlg.", "VOBBlock: Zahlungen"},
      {"AbrPaySummary", "Abr. Summe2", "VOBBlock: Zahlungen(Summe)"},
      {"AbrSubstract", "Abzugssumme", "VOBBlock: Abzüge"},
      {"AbrEndSummary", "Abr.Endsumme", "VOBBlock: Endsumme"},
      {"ZusHeader", "Kopf Zus.", "Zusammenstellung: SeitenKopf"},
      {"ZusDetail", "Zeile Zus.", "Zusammenstellung: Details"},
      {"MasBand", "Massenzeile", "Massen: Position"},
      {"MasSummary", "Massensumme", "Massen: Summe"},
      {"MasPosSummary", "Positionssumme", "Massen: Positionssumme"},
      {"MasRepSummary", "Zus.Summe", "Massen: Zusammenstellung"},
      // List-print and maintenance bands
      {"DetailBand", nullptr, nullptr},
      {"Stückliste", "Stückliste", nullptr},
      {"OPPosition", "OP Position", nullptr},
      {"OPZwSummary", "OP Zwischensumme", nullptr},
      {"OPPosHeader", "OP Zeilenkopf", nullptr},
      {"OPSummary", "OP Summe", nullptr},
      {"BesPosHeader", "BES Gruppenkopf", nullptr},
      {"NachkalkPos", "Nachkalk Position", nullptr},
      {"NachkalkSumme", "Nachkalk Summe", nullptr},
      {"Projekt", "Projekt", "Wartungsprojekt"},
      {"Standort", "Standort", "Wartungsstandort"},
      {"Anlage", "Anlage", "Wartungsanlage"},
      {"Vertrag", "Vertrag", "Wartungsvertrag"},
      {"Geraet", "Geraet", "Geraet"},
      {"STKKopf", "StücklisteKopf", "StücklisteKopf"},
      {"STKSumme", "StücklisteSumme", "StücklisteSumme"},
      {"DetailWartung", "Detail Wartung", nullptr},
      {"DetailStoerung", "Detail Störung", nullptr},
  };
  return kIds;
}

// The comparison is exact, including case, and the result is null for an unknown identifier. The
// pointer leads into a static table, so it stays valid and must not be deleted.
const TBandIdentifier* FindBandIdentifier(const QString& identifier) {
  for (const TBandIdentifier& id : BandIdentifiers())
    if (identifier == QString::fromUtf8(id.Identifier)) return &id;
  return nullptr;
}

// The names stand in the order of TQRBandType, with rbChild as the last. The range check guards
// the array access, and a value outside it gives an empty string.
QString BandTypeName(TQRBandType type) {
  static const char* kNames[] = {"Titel", "Seitenkopf", "Detail", "Seitenfuß", "Zusammenfassung", "Gruppenkopf",
                                 "Gruppenfuß", "Unterdetail", "Spaltenkopf", "Überlagerung", "Kindband"};
  return type >= 0 && type <= rbChild ? QString::fromUtf8(kNames[type]) : QString();
}

// Here known says whether the identifier is in the table, not whether it has a caption. The hint
// "DetailBand" is listed without one, so it sets known to true and still yields the name of the
// band type. Pass null for known if the answer is not needed.
QString DesignerBandCaption(const QString& hint, TQRBandType type, bool* known) {
  const TBandIdentifier* id = FindBandIdentifier(hint);
  if (known) *known = id != nullptr;
  if (!id || !id->DesignerCaption) return BandTypeName(type);
  return QString::fromUtf8(id->DesignerCaption);
}

// Falls back on the hint instead of the band type: "DetailBand" has no caption and an unknown hint
// has no entry, so both are shown as they are. An empty hint would leave a blank line in a list,
// hence the fixed text.
QString CopyListCaption(const QString& hint) {
  if (hint.isEmpty()) return QStringLiteral("(Bandname kann nicht angezeigt werden)");
  const TBandIdentifier* id = FindBandIdentifier(hint);
  if (id && id->CopyCaption) return QString::fromUtf8(id->CopyCaption);
  return hint;
}

// ---------------------------------------------------------------------------------------------
// Masks

namespace {
// The letter is compared with its case. Under Wartungsliste 'P' gives "WR_P*.WRL" and 'p' gives
// "WL_P*.WRL".
struct TVariant {
  char Select;
  const char* Mask;
};
struct TCategory {
  const char* Name;
  const char* Mask;  // nullptr: unchanged
  std::vector<TVariant> Variants;
};
// A variant may leave the extension of its category: Positionen shows "*.FR9" by default but
// "SollIst*.FRB" for 'V'. Variants of one category are tried in order, so a repeated letter would
// never be reached.
const std::vector<TCategory>& Categories() {
  static const std::vector<TCategory> k = {
      {"Kunden", "*.FR1", {}},
      {"Lieferanten", "*.FR2", {}},
      {"Personal", "*.FR3", {}},
      {"Artikel", "*.FR4", {}},
      {"Leistungen", "*.FR5", {}},
      {"Fremdleistungen", "*.FR6", {}},
      {"Geräte", "*.FR7", {}},
      {"Lohnarten", "*.FR8", {}},
      {"Positionen", "*.FR9", {{'V', "SollIst*.FRB"}, {'Z', "Zeiten*.FRB"}}},
      {"Nachkalk", "*.FRN", {}},
      {"OffenePosten", "*.FRO",
       {{'A', "OP_DEB*.FRO"}, {'E', "OP_KRE*.FRO"}, {'P', "BANK_U*.FRO"}, {'U', "BANK_U*.FRO"}, {'S', "BANK_S*.FRO"},
        {'Z', "BANK_Z*.FRO"}}},
      {"OPHistorie", "*.FRO", {{'A', "OPH_DEB*.FRO"}, {'E', "OPH_KRE*.FRO"}}},
      {"Mahnung", "OP_Mahn*.FRO", {}},
      {"Dokumente", "*.FDC", {}},
      {"Aufmass", "*.FDM", {}},
      {"Statistik", "*.FRS", {}},
      {"Projektübersicht", nullptr, {{'d', "D*.FRP"}, {'l', "P*.FRP"}}},
      {"Kasse", "*.FDK", {}},
      {"Kassenliste", "*.FRK", {}},
      {"Regieauftrag", "*.FDT", {}},
      {"Regieliste", "*.FRT", {}},
      {"Regiearchiv", "*.FRT", {}},
      {"Preisanfrage", "*.FDP", {}},
      {"Wartungsliste", "*.WRL",
       {{'K', "WP_K*.WRL"}, {'N', "WP_N*.WRL"}, {'P', "WR_P*.WRL"}, {'S', "WS_K*.WRL"}, {'V', "WL_V*.WRL"},
        {'f', "WL_F*.WRL"}, {'l', "WL_TER*.WRL"}, {'p', "WL_P*.WRL"}, {'t', "WL_TOU*.WRL"}}},
      {"Bestellung", "*.FRE",
       {{'A', "Anfrage*.FRE"}, {'B', "Best*.FRE"}, {'D', "Dispo*.FRE"}, {'P', "Preis*.FRE"}, {'R', "Rueck*.FRE"},
        {'U', "Ueber*.FRE"}, {'u', "best*.FRE"}}},
      {"ProjektBestellung", "ProjBest*.FRE", {}},
      {"Belege", "*.FRB",
       {{'F', "FRMDispo*.FRB"}, {'I', "Dispo*.FRB"}, {'J', "Jour*.FRB"}, {'M', "MatDispo*.FRB"}, {'O', "Kost*.FRB"},
        {'R', "Proj*.FRB"}, {'V', "Soll-Ist*.FRB"}}},
      {"DTA", "DTA*.FRD", {}},
      {"KalkGRP", "*.FRG", {}},
      {"Lager", "*.FRL", {}},
      {"Metall", "*.FRM", {}},
      {"Vergabe", "*.FVG", {}},
      {"Baustellenlieferschein", "*.FLB", {}},
      {"", "*.BBB", {}},
  };
  return k;
}

const TCategory* FindCategory(const QString& name) {
  for (const TCategory& c : Categories())
    if (name == QString::fromUtf8(c.Name)) return &c;
  return nullptr;
}

// Order of decision: the euro flag for Dokumente, then the variant of the selector letter, then
// the category's own mask, and last the current one. For Positionen 'Z' gives "Zeiten*.FRB" and a
// blank gives "*.FR9". Projektübersicht has no mask of its own, so a letter other than 'd' or 'l'
// leaves the list as it was.
QString SelectedMask(const TCategory& c, QChar select, bool euro, const QString& current, bool documentChange) {
  if (QLatin1String(c.Name) == QLatin1String("Dokumente")) return euro ? QStringLiteral("*EUR.FDC") : QStringLiteral("*.FDC");
  for (const TVariant& v : c.Variants)
    if (select == QLatin1Char(v.Select)) {
      // Once a document is chosen for Bestellung, the letter 'A' no longer narrows the list: the
      // loop ends and the result is "*.FRE" instead of "Anfrage*.FRE".
      if (documentChange && QLatin1String(c.Name) == QLatin1String("Bestellung") && v.Select == 'A') break;
      return QString::fromUtf8(v.Mask);
    }
  return c.Mask ? QString::fromUtf8(c.Mask) : current;
}
}  // namespace

// A name that is not in the table changes nothing, so the caller can assign the result back to its
// mask without checking.
QString CategoryMask(const QString& dbName, QChar select, bool euro, const QString& current) {
  const TCategory* c = FindCategory(dbName);
  return c ? SelectedMask(*c, select, euro, current, false) : current;
}

// Refines the mask of a category by document name. Categories without a branch here return the
// current mask, so for them a change of document does not touch what CategoryMask chose.
QString DocumentMask(const QString& dbName, const QString& docName, QChar select, bool euro, const QString& current) {
  const TCategory* c = FindCategory(dbName);
  if (!c) return current;
  const QString cat = QString::fromUtf8(c->Name);
  if (cat == QLatin1String("Dokumente")) {
    // The prefix goes in front of the euro-dependent part: Angebot with the flag set gives
    // "Ang*EUR.FDC". A document outside the short list uses its full name, so Gutschrift without
    // the flag gives "Gutschrift*.FDC".
    const QString mask = euro ? QStringLiteral("*EUR.FDC") : QStringLiteral("*.FDC");
    static const struct {
      const char* Doc;
      const char* Prefix;
    } kDocs[] = {{"Angebot", "Ang"}, {"Lieferschein", "Lief"}, {"Auftrag", "Auf"}, {"Rechnung", "Rec"}};
    for (const auto& d : kDocs)
      if (docName == QLatin1String(d.Doc)) return QLatin1String(d.Prefix) + mask;
    return docName + mask;
  }
  // The three known lists have shortened prefixes, such as "Aufma*.FDM" for Aufmassliste; another
  // document name is used in full as the prefix.
  if (cat == QLatin1String("Aufmass")) {
    if (docName == QLatin1String("Positionsliste")) return QStringLiteral("Pos*.FDM");
    if (docName == QLatin1String("Aufmassliste")) return QStringLiteral("Aufma*.FDM");
    if (docName == QLatin1String("Zusammenstellung")) return QStringLiteral("Massenzus*.FDM");
    return docName + QStringLiteral("*.FDM");
  }
  if (cat == QLatin1String("Kasse")) {
    if (docName == QLatin1String("KassenBon")) return QStringLiteral("Kas*.FDK");
    if (docName == QLatin1String("Rechnung")) return QStringLiteral("Rec*.FDK");
    return current;
  }
  // The extension changes with the document: the two lists use FRT, as the categories Regieliste
  // and Regiearchiv do, while invoice and delivery note stay with FDT.
  if (cat == QLatin1String("Regieauftrag")) {
    if (docName == QLatin1String("Regieliste")) return QStringLiteral("Regie*.FRT");
    if (docName == QLatin1String("Regiearchiv")) return QStringLiteral("RgAr*.FRT");
    if (docName == QLatin1String("Rechnung")) return QStringLiteral("Regierec*.FDT");
    if (docName == QLatin1String("Lieferschein")) return QStringLiteral("Lief*.FDT");
    return current;
  }
  if (cat == QLatin1String("Preisanfrage")) return QStringLiteral("Lief*.FDP");
  // The document name itself plays no part for Bestellung; the letter is evaluated again, this
  // time as a document change.
  if (cat == QLatin1String("Bestellung")) return SelectedMask(*c, select, euro, current, true);
  return current;
}

// The wildcard has to cover the whole name, not a part of it: "*.FR1" accepts "liste.fr1" but not
// "liste.fr10". Case is ignored, so the masks "Best*.FRE" and "best*.FRE" find the same files.
bool MaskMatches(const QString& mask, const QString& fileName) {
  return QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive).match(fileName).hasMatch();
}

QStringList MatchingForms(const QString& directory, const QString& mask) {
  QStringList out;
  // An empty path would make QDir read the working directory, and files from there would appear as
  // forms.
  if (directory.isEmpty()) return out;
  const QDir dir(directory);
  // Names are filtered by MaskMatches rather than by QDir, so the list follows the same rule
  // everywhere. The result holds bare file names sorted without regard to case; callers put the
  // directory in front again.
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
    if (MaskMatches(mask, name)) out << name;
  return out;
}

// Returns the setting in its stored notation, with backslashes in the default. FormsDirectory
// turns it into a path that can be opened, resolved against RootPath.
QString FormsPathSetting() {
  const QString stored = BTRVI::Pfad[9].trimmed();
  return stored.isEmpty() ? QStringLiteral("system\\form\\") : stored;
}

QString FormsDirectory() { return TPathHelper::NativePath(FormsPathSetting(), BTRVI::RootPath); }

// The index is the document kind from 0 to 8, for example 3 for "Rechnung.FDC"; other values give
// an empty string.
QString DocumentFormName(int kind) {
  static const char* kNames[] = {"Projekt.FDC", "Angebot.FDC", "Auftrag.FDC", "Rechnung.FDC", "Teilrechnung.FDC",
                                 "Direktrechnung.FDC", "AbschlRech.FDC", "SchlussRech.FDC", "Gutschrift.FDC"};
  return kind >= 0 && kind <= 8 ? QString::fromLatin1(kNames[kind]) : QString();
}

// ---------------------------------------------------------------------------------------------
// Number formatting

namespace ZRLabel {

// The mask is read for its length, its point and its commas, not character by character.
// "###,##0.00" is 10 long with the point at place 8, so 10 - 8 = 2 decimals, thousands separators
// on and a field 10 wide. A shorter text is padded on the left, a longer one is never cut. An
// empty mask means two decimals without padding.
QString FormatNumber(const QString& mask, double value) {
  const bool separators = mask.contains(QLatin1Char(','));
  const int width = int(mask.size());
  const int dot = int(mask.indexOf(QLatin1Char('.'))) + 1;  // 1-based, 0 when none
  const int decimals = mask.isEmpty() ? 2 : width - dot;
  const QString text = GermanFormat::FormatFixed(value, decimals, separators);
  return text.size() < width ? text.rightJustified(width, QLatin1Char(' ')) : text;
}

namespace {

// Points are removed first and blanks trimmed afterwards, so blanks next to an outer point go too.
// Blanks inside the number stay, because they hold places that Cut counts: "01. 2" becomes "01 2".
QString Stripped(const QString& text) {
  QString t = text;
  t.remove(QLatin1Char('.'));
  return t.trimmed();
}

// Cuts a text from the left into parts of the given widths (a part may come out empty).
QStringList Cut(const QString& text, std::initializer_list<int> widths) {
  QStringList parts;
  int at = 0;
  for (int w : widths) {
    // A negative length would make mid return the whole rest of the text, so it counts as zero.
    // Text beyond the sum of the widths is dropped.
    const int n = std::max(0, w);
    parts << text.mid(at, n);
    at += n;
  }
  return parts;
}

}  // namespace

// Builds a dotted number either from one combined text or from lot, title and position; the
// combined one wins if it holds anything besides points and outer blanks. The first five widths
// are lot, three title parts and position when the numbers come separately.
QString FormatPosNumber(const QString& combined, const QString& lot, const QString& title, const QString& position,
                        const std::array<int, 6>& w) {
  const QString c = Stripped(combined);
  if (!c.isEmpty()) {
    // With widths 2, 2 and 4, "01020003" becomes "01.02.0003". A short "0102" leaves the third
    // part empty, and removing it avoids a trailing point.
    QStringList parts = Cut(c, {w[0], w[1], w[2]});
    parts.removeAll(QString());
    return parts.join(QLatin1Char('.'));
  }
  QString l = Stripped(lot);
  QString t = Stripped(title);
  QString p = Stripped(position);
  // A position number repeats its title's number, a title number its lot's.
  if (!t.isEmpty()) p = p.mid(t.size());
  else if (!l.isEmpty()) p = p.mid(l.size());
  // This must follow the cut of the position, which needs the title at full length. Lot "01",
  // title "0102" and position "0102005" leave "005" and then "02". Only lengths count; whether the
  // prefixes really agree is not compared.
  if (!l.isEmpty()) t = t.mid(l.size());

  QString result;
  // With a first width of 3 and no lot, the title is spread over all four widths and starts
  // without a point: widths 3, 2, 2, 2 turn "00102" into "001.02".
  if (l.isEmpty() && w[0] == 3) {
    const QStringList parts = Cut(t, {w[0], w[1], w[2], w[3]});
    result = parts[0];
    for (int i = 1; i < parts.size(); ++i)
      if (!parts[i].isEmpty()) result += QLatin1Char('.') + parts[i];
  } else {
    // Without a lot number the title stands in the lot's place, so the result starts with ".".
    result = l.isEmpty() ? QString() : l.rightJustified(std::max(0, w[0]), QLatin1Char(' '));
    // The padding keeps a short title flush right in its first part. Title "5" with 2 for both
    // w[0] and w[1] becomes " 5" and the result begins ". 5".
    const QString padded = l.isEmpty() ? t.rightJustified(std::max(0, w[0]), QLatin1Char(' ')) : t;
    for (const QString& part : Cut(padded, {w[1], w[2], w[3]}))
      if (!part.isEmpty()) result += QLatin1Char('.') + part;
  }
  int dummy = 0;
  // Only the yes or no matters here; the converted number is not used.
  const bool whole = GermanFormat::TryStrToInt(p, dummy);
  // A position that is not a whole number gets one more place, so a letter suffix sticks out to
  // the right and the digits stay in line. With w[4] = 3, "5" becomes "  5" and "5a" becomes "
  // 5a". Longer positions are kept whole.
  const QString pos = p.rightJustified(std::max(0, w[4]) + (whole ? 0 : 1), QLatin1Char(' '));
  // An empty position has been padded to blanks by now, so the test trims it first; otherwise a
  // number of lot and title alone would end in a point and blanks.
  if (!pos.trimmed().isEmpty()) result += QLatin1Char('.') + pos;
  return result;
}

}  // namespace ZRLabel
