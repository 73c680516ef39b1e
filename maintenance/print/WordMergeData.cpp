/*
 * Turns up to seven record positions and two form names into a one-row in-memory data set for a
 * mail merge. Build drives it: Position moves the tables to their records, BuildColumns lays out
 * the columns, and the Fill and Copy methods then write the row from the records the tables stand
 * on. Table values are addressed by column name but form values by column number, so FCounter must
 * follow the layout exactly while it is built. One TDMGeraet object serves both forms and is
 * loaded again whenever a form is needed.
 */
#include "WordMergeData.h"

#include "BTRVTables.h"
#include "DMGeraet.h"
#include "DatenModulBtrieve.h"
#include "TableDesign.h"
#include "WartTables.h"

#include <QCoreApplication>
#include <QDateTime>

#include <stdexcept>

namespace {

// These two are file numbers for OpenTableByNumber, whereas the constants below are slots in
// FTables.
constexpr unsigned kWmdStaff = 5, kWmdCustomers = 3;
constexpr int kWmdPer = 6, kWmdDeb = 7;
// Slots 0 to 5 follow the order of RecordTables, and Build pairs tables, field lists and positions
// by the same index. Reordering one of them alone would look up one table's fields in another
// table.
constexpr int kWmdPro = 0, kWmdSto = 1, kWmdAnl = 2, kWmdVer = 3, kWmdWpl = 4, kWmdWst = 5;

QStringList WmdList(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* n : names) list << QString::fromLatin1(n);
  return list;
}

// The size stays 0 for everything but text. A type without a case of its own becomes a text column
// of 40, so an unexpected field type does not stop the layout.
TMemFieldType WmdColumnType(const btrv::TField& f, int& size) {
  size = 0;
  switch (f.DataType()) {
    case btrv::ftString: size = f.Size() + 1; return TMemFieldType::String;
    case btrv::ftSmallint:
    case btrv::ftInteger:
    case btrv::ftWord:
    case btrv::ftAutoInc: return TMemFieldType::Integer;
    case btrv::ftFloat:
    case btrv::ftCurrency: return TMemFieldType::Float;
    case btrv::ftDate: return TMemFieldType::Date;
    case btrv::ftTime: return TMemFieldType::Time;
    case btrv::ftBoolean: return TMemFieldType::Boolean;
    case btrv::ftMemo: return TMemFieldType::Memo;
    case btrv::ftBlob: return TMemFieldType::Blob;
    default: size = 40; return TMemFieldType::String;
  }
}

// Delivers the value in the type WmdColumnType chose for the column. A null field and a blob give
// an invalid QVariant; memos and types without a case come as text through the default branch.
QVariant WmdValue(const btrv::TField& f) {
  if (f.IsNull()) return QVariant();
  switch (f.DataType()) {
    case btrv::ftSmallint:
    case btrv::ftInteger:
    case btrv::ftWord:
    case btrv::ftAutoInc: return f.AsInteger();
    case btrv::ftFloat:
    case btrv::ftCurrency: return f.AsFloat();
    case btrv::ftDate: return f.AsDateTime().date();
    case btrv::ftTime: return f.AsDateTime().time();
    case btrv::ftBoolean: return f.AsBoolean();
    case btrv::ftBlob: return QVariant();
    default: return f.AsString();
  }
}

// AddMaskFields and FillMaskValues both count columns with this test. If they filtered
// differently, form values would slide into neighbouring columns.
bool WmdIsDataEntry(const TDeviceFormField& f) {
  return f.Width > 0 &&
         (f.FieldType == QLatin1Char('I') || f.FieldType == QLatin1Char('R') || f.FieldType == QLatin1Char('S'));
}

// A missing or null field gives an empty string, so the callers can build search keys without
// checking first.
QString WmdText(const btrv::TBTRVTable& t, const char* field) {
  const btrv::TField* f = t.FindField(QString::fromLatin1(field));
  return f && !f->IsNull() ? f->AsString() : QString();
}

}  // namespace

// These lists, not the table definitions, decide which columns the record has and in what order. A
// name the opened table does not know still gets its column, see AddTableFields.
const std::array<TWordMergeData::TRecordTable, 6>& TWordMergeData::RecordTables() {
  static const std::array<TRecordTable, 6> tables{{
      {"PRO", 75,
       WmdList({"Konto", "Key", "Bez1", "Bez2", "Bez3", "Ansprech", "BetreiberNr", "BetreiberKEY", "BetreiberName1",
                "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse", "BetreiberORT", "RechKonto",
                "RechKEY", "RechName1", "RechName2", "RechName3", "RechName4", "RechStrasse", "RechORT", "Anlage",
                "filler"})},
      {"STO", 76,
       WmdList({"Konto", "Key", "Bez1", "Bez2", "Strasse", "Plz", "Ort", "Gebauede", "Raum", "DebKonto", "StOrtNr", "KZ",
                "Ansprech", "Telefon", "Monteur", "PlanQuaX", "PlanQuaY", "Wohnflaeche", "Info", "InfoTechn", "Hinweis",
                "Rec_Nr", "WohnungsNr", "Etage", "filler"})},
      {"ANL", 77,
       WmdList({"Konto", "Key", "Bez1", "Bez2", "DebKonto", "StOrtNr", "AnlNr", "AnlagenType", "Baujahr", "BerArt",
                "VertragWert", "Vertragsart", "Vertragsschluessel", "GFormular", "MFormular", "berechnet", "MessJahr",
                "Kostenstelle", "filler"})},
      {"VER", 78,
       WmdList({"Konto", "Key", "Bezeichn", "DebKonto", "StOrtNr", "AnlNr", "VertragNr", "Preis", "WartBegin", "WartEnde",
                "letzteWart", "Termin", "Intervall", "IntervallArt", "Durchgef", "Vertrag", "Status", "P_Art", "Betrag",
                "Wartbericht", "RecFormular", "VFormular", "Vorgabezeit", "Uebernommen", "Terminerhoeht", "filler"})},
      {"WPL", 80,
       WmdList({"Termin", "Kunde", "ProjNr", "StOrtNr", "AnlNr", "VertragNR", "MonteurNr", "MonteurName",
                "TerminAuftrag", "vereinbarteZeit", "AuftragsNr", "Rechnungnr", "Berechnungsart", "WartStatus",
                "PlanQuaX", "PlanQuaY", "Kostenstelle", "Auftragsstatus", "Rechnungsstatus", "Telefon", "ExtNr",
                "Baustelle", "Prioritaet", "Anmerkung", "Satzzaehler", "FKTProjektNr", "VorgabeZeit", "Suchbegriff",
                "Vertrag", "Filler"})},
      {"WST", 81,
       WmdList({"FKTProjektNr", "Termin", "Kunde", "ProjNr", "StOrtNr", "AnlNr", "VertragNR", "MonteurNr",
                "MonteurName", "letzteWart", "TerminAuftrag", "vereinbarteZeit", "VorgabeZeit", "AuftragsNr",
                "Rechnungnr", "Berechnungsart", "Status", "PlanQuaX", "PlanQuaY", "Kostenstelle", "Auftragsstatus",
                "Rechnungsstatus", "Anrufer", "Telefon", "ExtNr", "Baustelle", "Prioritaet", "AnnahmeDatum",
                "AnnahmeZeit", "AnnahmeUZ", "Arbeiten", "Anmerkung", "SatzZaehler", "Suchbegriff"})},
  }};
  return tables;
}

// BuildColumns assigns types by position in this list, and FillCustomerFields writes by name.
// "DebStrassse" with three s therefore has to stay the same in both places.
const QStringList& TWordMergeData::FixedColumns() {
  static const QStringList columns = WmdList(
      {"RecId", "Nr", "DebKonto", "DebName1", "DebName2", "DebName3", "DebName4", "DebStrassse", "DebOrt"});
  return columns;
}

// Cuts the first bracketed part, spells out umlauts and drops what is neither letter nor digit:
// "Länge [mm]" becomes "Laenge". The bracket must not open the caption, so "[mm]" keeps its
// content and gives "mm". Names grows by the result, so captions that must differ need the same
// list.
QString TWordMergeData::MakeFieldName(const QString& caption, int entryNumber, QStringList& names) {
  QString text = caption;
  const qsizetype open = text.indexOf(QLatin1Char('['));
  const qsizetype close = text.indexOf(QLatin1Char(']'));
  if (open > 0 && close > open) text.remove(open, close - open + 1);
  QString name;
  for (QChar c : text) {
    switch (c.unicode()) {
      case u'Ä': name += QStringLiteral("Ae"); continue;
      case u'Ö': name += QStringLiteral("Oe"); continue;
      case u'Ü': name += QStringLiteral("Ue"); continue;
      case u'ä': name += QStringLiteral("ae"); continue;
      case u'ö': name += QStringLiteral("oe"); continue;
      case u'ü': name += QStringLiteral("ue"); continue;
      case u'ß': name += QStringLiteral("ss"); continue;
      default: break;
    }
    const char16_t u = c.unicode();
    // Only what a column name may hold stays: a degree sign, an apostrophe or any other
    // character would stop the whole record.
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) name += c;
  }
  if (name.isEmpty()) name = QString::number(entryNumber);
  // The comparison ignores case: with "Druck" already in the list, "DRUCK" becomes "DRUCK1".
  QString candidate = name;
  int n = 0;
  while (names.contains(candidate, Qt::CaseInsensitive)) candidate += QString::number(++n);
  names << candidate;
  return candidate;
}

// The module is kept as a plain pointer and the tables refer to its database, so it has to outlive
// this object. Without a module and without the program's one the constructor throws before any
// table is opened.
TWordMergeData::TWordMergeData(btrv::TDM_Btrieve* module) : FModule(module ? module : btrv::DM_Btrieve) {
  if (!FModule) throw std::runtime_error("Das Datenmodul ist nicht geöffnet.");
  FSource.DataSet = &FData;
  FGeraet = std::make_unique<TDMGeraet>();
  // Named in slot order, which is why PER and DEB come last here although PER is opened before WPL
  // below.
  const char* names[] = {"PRO", "STO", "ANL", "VER", "WPL", "WST", "PER", "DEB"};
  for (size_t i = 0; i < FTables.size(); ++i) {
    FTables[i] = std::make_unique<btrv::TBTRVTable>();
    FTables[i]->SetName(QString::fromLatin1(names[i]));
  }
  // In the window's order: PRO, STO, ANL, VER, PER, WPL, WST, DEB.
  for (int i : {kWmdPro, kWmdSto, kWmdAnl, kWmdVer}) OpenWartTable(*FModule, RecordTables()[size_t(i)].FileNumber, Table(i));
  // PER and DEB have no entry in RecordTables, so their design and database are set here, before
  // the open by number.
  MasterDataTables::DesignFromDefinition(Table(kWmdPer), "PER_Table");
  Table(kWmdPer).SetDatabase(&FModule->BTRVDatabase1);
  FModule->OpenTableByNumber(kWmdStaff, Table(kWmdPer));
  for (int i : {kWmdWpl, kWmdWst}) OpenWartTable(*FModule, RecordTables()[size_t(i)].FileNumber, Table(i));
  MasterDataTables::DesignFromDefinition(Table(kWmdDeb), "DEB_Table");
  Table(kWmdDeb).SetDatabase(&FModule->BTRVDatabase1);
  FModule->OpenTableByNumber(kWmdCustomers, Table(kWmdDeb));
  for (auto& t : FTables) {
    t->SetLockFlags({});
    // The customer search in FillCustomerFields relies on index 0 being selected here.
    t->SetIndexName(t->IndexDefs().IndexNameByNumber(0));
  }
}

TWordMergeData::~TWordMergeData() {
  for (auto& t : FTables) {
    // The try sits inside the loop so that one failing Close does not keep the other tables open.
    // An exception leaving a destructor would end the program.
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// A negative position is skipped and leaves its table on whatever record it had, so Build tests
// the positions again before copying. PER is positioned too, although no column is filled from it;
// a staff position that cannot be found still fails the build.
void TWordMergeData::Position() {
  const std::pair<int32_t, int> order[] = {{Monteur, kWmdPer}, {Vertrag, kWmdVer}, {Anlage, kWmdAnl},
                                           {Standort, kWmdSto}, {Projekt, kWmdPro}, {Plan, kWmdWpl},
                                           {Stoerung, kWmdWst}};
  for (const auto& [position, table] : order) {
    if (position < 0) continue;
    if (!Table(table).GotoPosition(uint32_t(position)))
      throw std::runtime_error(QStringLiteral("Der Datensatz der Tabelle %1 an Position %2 wurde nicht gefunden.")
                                   .arg(Table(table).Name())
                                   .arg(position)
                                   .toStdString());
  }
}

// A field the table lacks still gets a text column of size 1, so the set of columns does not
// depend on the table's definition and a letter can name it.
void TWordMergeData::AddTableFields(const TRecordTable& table, btrv::TBTRVTable& t) {
  for (const QString& field : table.Fields) {
    const btrv::TField* f = t.FindField(field);
    int size = 1;
    const TMemFieldType type = f ? WmdColumnType(*f, size) : TMemFieldType::String;
    FData.AddField(QString::fromLatin1(table.Name) + field, type, size);
    // FCounter holds the number of the last column added. It starts at 8 after the fixed columns,
    // so the 24 PRO fields take columns 9 to 32 and leave it at 32.
    ++FCounter;
  }
}

// Both forms enter their names into FNames, so a measurement caption that repeats a device caption
// gets a number although the prefixes differ.
void TWordMergeData::AddMaskFields(QChar kind, const QString& fileName) {
  FGeraet->LoadDeviceFormLines({});
  FGeraet->LoadDeviceForm(true, fileName);
  const auto& fields = FGeraet->Fields();
  for (size_t e = 0; e < fields.size(); ++e) {
    const TDeviceFormField& f = fields[e];
    if (!WmdIsDataEntry(f)) continue;
    ++FCounter;
    const TMemFieldType type = f.FieldType == QLatin1Char('I')   ? TMemFieldType::Integer
                               : f.FieldType == QLatin1Char('R') ? TMemFieldType::Float
                                                                 : TMemFieldType::String;
    // The entry number counts every entry of the form, not just the data entries: a third entry
    // without a usable caption becomes "G_3" even when the first two got no column.
    FData.AddField(QString(kind) + QLatin1Char('_') + MakeFieldName(f.Caption, int(e) + 1, FNames), type, f.Width);
  }
}

// Can run again on the same object: counters, names and all columns but the first are reset before
// the layout is built.
void TWordMergeData::BuildColumns() {
  FCounter = 0;
  FDeviceAfter = FMeasureAfter = 0;
  FNames.clear();
  FData.Close();
  // Column 0, "RecId", survives this call, so it is added below only while the data set has no
  // columns at all.
  FData.RemoveFieldsFrom(1);
  if (FData.FieldCount() == 0) FData.AddField(QStringLiteral("RecId"), TMemFieldType::Integer);
  const QStringList& fixed = FixedColumns();
  FData.AddField(fixed[1], TMemFieldType::Integer);
  FData.AddField(fixed[2], TMemFieldType::String, 10);
  for (int i = 3; i < fixed.size(); ++i) FData.AddField(fixed[i], TMemFieldType::String, 30);
  // The number of the last fixed column, counted from 0. It has to change together with
  // FixedColumns, or the form values land in the wrong columns.
  FCounter = 8;
  for (size_t i = 0; i < RecordTables().size(); ++i) AddTableFields(RecordTables()[i], Table(int(i)));
  if (!GFormular.isEmpty()) {
    FDeviceAfter = FCounter;
    AddMaskFields(QLatin1Char('G'), GFormular + QStringLiteral(".MSK"));
  }
  if (!MFormular.isEmpty()) {
    FMeasureAfter = FCounter;
    AddMaskFields(QLatin1Char('M'), MFormular + QStringLiteral(".MES"));
  }
}

// Finds the customer through the current device record, so ANL must be positioned first. An empty
// account leaves all customer columns empty; an account without a customer record still fills
// "DebKonto".
void TWordMergeData::FillCustomerFields(int row) {
  const QString account = WmdText(Table(kWmdAnl), "DebKonto").trimmed();
  if (account.isEmpty()) return;
  btrv::TBTRVTable& deb = Table(kWmdDeb);
  const bool found = deb.GetEqual({QStringLiteral("D"), account});
  FData.SetValue(row, QStringLiteral("DebKonto"), account);
  if (!found) return;
  // The column names do not tell the source: "DebName1" takes the salutation field and "DebName4"
  // the post box field.
  const std::pair<const char*, const char*> map[] = {{"DebName1", "Anrede"},  {"DebName2", "Bezeichn"},
                                                     {"DebName3", "Branche"}, {"DebName4", "Postfach"},
                                                     {"DebStrassse", "Strasse"}, {"DebOrt", "Ort"}};
  for (const auto& [column, field] : map) {
    const btrv::TField* f = deb.FindField(QString::fromLatin1(field));
    if (f && !f->IsNull()) FData.SetValue(row, QString::fromLatin1(column), f->AsString());
  }
}

void TWordMergeData::CopyTableValues(int row, const TRecordTable& table, btrv::TBTRVTable& t) {
  for (const QString& field : table.Fields)
    if (const btrv::TField* f = t.FindField(field)) FData.SetValue(row, QString::fromLatin1(table.Name) + field, WmdValue(*f));
}

// BuildColumns may have loaded the measurement form last, so the form is loaded again here before
// its entries are walked. When ReadDeviceData finds nothing, the columns stay empty and the build
// goes on.
void TWordMergeData::FillMaskValues(int row, QChar kind, int firstColumn, const QString& fileName) {
  FGeraet->LoadDeviceFormLines({});
  FGeraet->LoadDeviceForm(false, fileName);
  btrv::TBTRVTable& anl = Table(kWmdAnl);
  if (!FGeraet->ReadDeviceData(QString(kind), WmdText(anl, "Konto").trimmed(), WmdText(anl, "StOrtNr"),
                               WmdText(anl, "AnlNr")))
    return;
  int column = firstColumn;
  const auto& fields = FGeraet->Fields();
  for (size_t e = 0; e < fields.size(); ++e) {
    const TDeviceFormField& f = fields[e];
    if (!WmdIsDataEntry(f)) continue;
    // Counted before the slot test, because an entry without a slot has a column as well. With
    // firstColumn 166, three data entries take 167, 168 and 169 even if the second has no slot.
    ++column;
    if (FGeraet->SlotOf(int(e)) == 0) continue;
    if (f.FieldType == QLatin1Char('I')) {
      FData.SetValue(row, column, int(FGeraet->Integer(int(e))));
    } else if (f.FieldType == QLatin1Char('R')) {
      FData.SetValue(row, column, FGeraet->Real(int(e)));
    } else {
      QString text = FGeraet->Text(int(e));
      const qsizetype quote = text.indexOf(QLatin1Char('"'));
      if (quote >= 0) text.replace(quote, 1, QStringLiteral("\u00B4\u00B4"));
      FData.SetValue(row, column, text);
    }
  }
}

// The order matters: the column types come from the opened tables, the data set is opened once its
// layout is complete, and values are written after the row exists.
bool TWordMergeData::Build() {
  FErrorText.clear();
  bool columnsDone = false;
  try {
    Position();
    // Pending events are handled here, after positioning and before the data set is changed, so
    // event handlers run inside this call.
    QCoreApplication::processEvents();
    BuildColumns();
    FData.Open();
    columnsDone = true;
    const int row = FData.Append();
    FData.SetValue(row, 0, 1);
    FData.SetValue(row, 1, 1);
    if (Anlage >= 0) FillCustomerFields(row);
    // Same order as RecordTables, since the loop below uses one index for both.
    const int32_t positions[] = {Projekt, Standort, Anlage, Vertrag, Plan, Stoerung};
    for (size_t i = 0; i < RecordTables().size(); ++i)
      if (positions[i] >= 0) CopyTableValues(row, RecordTables()[i], Table(int(i)));
    if (Anlage >= 0 && !GFormular.isEmpty()) FillMaskValues(row, QLatin1Char('G'), FDeviceAfter, GFormular + QStringLiteral(".MSK"));
    if (Anlage >= 0 && !MFormular.isEmpty())
      FillMaskValues(row, QLatin1Char('M'), FMeasureAfter, MFormular + QStringLiteral(".MES"));
    return true;
  } catch (const EMemDataSetError& e) {
    FErrorText = e.Message();
  } catch (const btrv::EBTRVException& e) {
    FErrorText = e.Message();
  } catch (const std::exception& e) {
    // Position builds its message with toStdString, which writes UTF-8, so the umlauts of a
    // table's name survive this way back.
    FErrorText = QString::fromUtf8(e.what());
  }
  // Keeps the promise that a false result comes with a text, even when the exception carried an
  // empty message.
  if (FErrorText.isEmpty()) FErrorText = QStringLiteral("Unbekannter Fehler.");
  if (!columnsDone) FData.Close();
  return false;
}
