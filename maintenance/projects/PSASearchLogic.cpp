/*
 * Supplies the data side of the maintenance search: it keeps a user's column layouts in an INI
 * file, turns row texts into a pick and its labels, and reads projects, sites and devices from
 * three database tables. A sort choice passes through PSAKeyOfSort to one number that names both
 * the table key for SelectKey and the stored layout. SelectKey must run before ReadAll, which
 * follows the selected key. A second set of table objects serves the customer list, the related
 * records and the position lookup, so those reads leave the main listing's key and current record
 * alone. Database failures end as false, zero or the rows read so far, not as exceptions.
 */
#include "PSASearchLogic.h"

#include <algorithm>
#include <map>

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "WartTables.h"

namespace {

struct TDefaultColumn {
  const char* Field;
  int Width;  // 0: none written
};
// Number is the key number from PSAKeyOfSort, not the place in the sort box. For sites the fifth
// choice, index 4, therefore has its columns under 5, and there are no site layouts 4 or 6.
struct TDefaultLayout {
  int Listing, Number;
  std::initializer_list<TDefaultColumn> Columns;
};

// The layouts a new user starts with.
const TDefaultLayout kDefaults[] = {
    {0, 0, {{"Konto", 36}, {"Bez2", 117}, {"BetreiberNr", 116}, {"RechKonto", 70}}},
    {0, 1, {{"Key", 44}, {"Bez2", 122}, {"BetreiberNr", 70}, {"RechKonto", 70}, {"Konto", 0}}},
    {0, 2, {{"BetreiberNr", 70}, {"BetreiberName1", 91}, {"BetreiberName2", 143}, {"BetreiberStrasse", 137},
            {"BetreiberORT", 120}, {"Konto", 38}, {"Bez2", 124}}},
    {0, 3, {{"BetreiberKEY", 168}, {"BetreiberName2", 143}, {"BetreiberStrasse", 141}, {"BetreiberORT", 129},
            {"Konto", 42}, {"Bez2", 131}}},
    {0, 4, {{"RechKonto", 70}, {"RechName2", 142}, {"RechStrasse", 134}, {"RechORT", 111}, {"Konto", 42}, {"Bez2", 133}}},
    {0, 5, {{"RechKEY", 166}, {"RechName2", 146}, {"RechStrasse", 143}, {"RechORT", 105}, {"Konto", 38}, {"Bez2", 134}}},
    {0, 6, {{"Ansprech", 134}, {"Konto", 45}, {"Bez2", 165}}},
    {1, 0, {{"StOrtNr", 47}, {"Konto", 41}, {"Bez1", 129}, {"Strasse", 131}, {"Ort", 124}, {"Etage", 0}, {"Wohnungsnr", 0}}},
    {1, 1, {{"Key", 104}, {"StOrtNr", 49}, {"Bez1", 133}, {"Strasse", 128}, {"Ort", 125}, {"Etage", 0}, {"Wohnungsnr", 0},
            {"Konto", 0}}},
    {1, 2, {{"Strasse", 119}, {"StOrtNr", 48}, {"Bez1", 131}, {"Ort", 127}, {"Konto", 42}, {"Etage", 0}, {"Wohnungsnr", 0}}},
    {1, 3, {{"Ort", 132}, {"Bez1", 120}, {"Konto", 47}, {"Etage", 0}, {"Wohnungsnr", 0}, {"StOrtNr", 0}}},
    {1, 5, {{"Monteur", 56}, {"Konto", 44}, {"Bez1", 131}, {"Strasse", 126}, {"Ort", 118}, {"Etage", 0}, {"Wohnungsnr", 0},
            {"StOrtNr", 0}}},
    {1, 7, {{"Wohnungsnr", 0}, {"Monteur", 0}, {"Konto", 0}, {"Bez1", 0}, {"Strasse", 0}, {"Ort", 0}, {"Etage", 0},
            {"StOrtNr", 0}}},
    {1, 8, {{"Etage", 0}, {"Monteur", 0}, {"Konto", 0}, {"Bez1", 0}, {"Strasse", 0}, {"Ort", 0}, {"Wohnungsnr", 0},
            {"StOrtNr", 0}}},
    {2, 0, {{"AnlNr", 21}, {"Bez1", 135}, {"StOrtNr", 46}, {"Konto", 46}, {"AnlagenType", 210}}},
    {2, 1, {{"Key", 81}, {"AnlNr", 37}, {"Bez1", 137}, {"AnlagenType", 138}, {"StOrtNr", 0}, {"Konto", 0}}},
    {2, 2, {{"Bez1", 129}, {"AnlNr", 38}, {"AnlagenType", 123}, {"Baujahr", 50}, {"StOrtNr", 0}, {"Konto", 0}}},
};

// Layout returns a reference, so an out-of-range request needs an object that outlives the call.
// This empty one serves for all of them.
const TPSALayout kNoLayout;

}  // namespace

QStringList PSAListingNames() { return {QStringLiteral("Projekte"), QStringLiteral("Standorte"), QStringLiteral("Anlagen")}; }

// The place of a text in its list is the sort index that PSAKeyOfSort translates. Inserting or
// reordering a text shifts the indexes behind it, so the mapping there and the numbers in
// kDefaults have to be changed with it.
QStringList PSASortChoices(int listing) {
  switch (listing) {
    case psaProjects:
      return {QStringLiteral("Projektnummer"),      QStringLiteral("Suchbegriff"),        QStringLiteral("Nr. Betreiber"),
              QStringLiteral("Suchbegr. Betreiber"), QStringLiteral("Nr. Rechnungsempf."), QStringLiteral("Suchbegr. Rechnungsempf"),
              QStringLiteral("Ansprechpartner")};
    case psaSites:
      return {QStringLiteral("Standortnummer"), QStringLiteral("Suchbegriff"), QStringLiteral("Strasse"),
              QStringLiteral("PLZ / Ort"),      QStringLiteral("Monteur"),     QStringLiteral("Wohnungsnr."),
              QStringLiteral("Etage")};
    case psaDevices:
      return {QStringLiteral("Anlagennummer"), QStringLiteral("Suchbegriff"), QStringLiteral("Bezeichnung")};
    default:
      return {};
  }
}

// For projects and devices the sort index is the key number. Site choices from index 4 on skip
// unused keys: "Monteur" 4 gives 5, "Wohnungsnr." 5 gives 7 and "Etage" 6 gives 8. Index 7 is past
// the seven site choices and gives -1, which SelectKey refuses.
int PSAKeyOfSort(int listing, int sort) {
  if (sort < 0 || sort >= PSASortChoices(listing).size()) return -1;
  if (listing == psaSites && sort >= 4) return sort == 4 ? 5 : sort == 5 ? 7 : 8;
  return sort;
}

QString PSAKindText(int listing) {
  static const char* const kTexts[3] = {"Projekte  ", "Standorte  ", "Anlagen  "};
  return listing >= 0 && listing < 3 ? QString::fromLatin1(kTexts[listing]) : QString();
}

// A listing outside 0 to 2 gives the null QChar, the same value that stands for no pick.
QChar PSAPickLetter(int listing) {
  static const char kLetters[3] = {'P', 'S', 'A'};
  return listing >= 0 && listing < 3 ? QChar::fromLatin1(kLetters[listing]) : QChar();
}

unsigned PSAFileNumber(int listing) { return 75u + unsigned(listing); }

// ---- layouts ---------------------------------------------------------------------------------

TPSALayouts::TPSALayouts(const QString& iniFile, const QString& userName) : FIni(iniFile), FUser(userName) {}

// Collects the default layouts in one batch and writes the file once. Keys are listing, layout and
// column run together: for listing 1, layout 5, column 2 the name key is "152" with "Bez1", its
// width under the same key is 131, and "Anzahl 15" is 7.
void TPSALayouts::WriteDefaults() {
  const QString tree = Section(" Tree"), col = Section(" COL");
  TIniBatch batch;
  for (const TDefaultLayout& d : kDefaults) {
    const QString id = Id(d.Listing, d.Number);
    // The stored number is the highest column index, one less than the number of columns. Load
    // counts up to and including it.
    batch.WriteInteger(tree, QStringLiteral("Anzahl ") + id, int(d.Columns.size()) - 1);
    int c = 0;
    for (const TDefaultColumn& column : d.Columns) {
      batch.WriteString(tree, id + QString::number(c), QString::fromLatin1(column.Field));
      // A column without a default width must have no width entry at all, because Load then uses
      // 25. Deleting the key also removes a width left from before.
      if (column.Width > 0) batch.WriteInteger(col, id + QString::number(c), column.Width);
      else batch.DeleteKey(col, id + QString::number(c));
      ++c;
    }
  }
  FIni.Write(batch);
}

void TPSALayouts::Load() {
  // Layouts absent from the file must end up empty, so whatever an earlier Load held is dropped
  // first.
  for (auto& listing : FLayouts)
    for (auto& layout : listing) layout.clear();
  const QString tree = Section(" Tree"), col = Section(" COL"), panel = Section(" PSASuche");
  SplittersRead = false;
  // The entry for listing 0, layout 0 decides whether the user is new. WriteDefaults creates it,
  // so the defaults are written once and later changes by the user are not overwritten at the next
  // Load.
  if (!FIni.ValueExists(tree, QStringLiteral("Anzahl 00"))) {
    WriteDefaults();
  } else {
    Splitter1 = FIni.ReadInteger(panel, QStringLiteral("Splitter1Position"), 380);
    Splitter2 = FIni.ReadInteger(panel, QStringLiteral("Splitter2Position"), 200);
    SplittersRead = true;
  }
  for (int l = 0; l < 3; ++l)
    for (int n = 0; n < 10; ++n) {
      const QString id = Id(l, n);
      const QString count = QStringLiteral("Anzahl ") + id;
      if (!FIni.ValueExists(tree, count)) continue;
      const int highest = FIni.ReadInteger(tree, count, 0);
      // "Anzahl 0" is a layout of one column, kept when that column is there.
      if (highest < 0) continue;
      TPSALayout layout;
      // Both limits apply: the stored highest index, and index 24 as the last of the 25 columns. A
      // larger stored number cannot make the layout longer.
      for (int c = 0; c <= highest && c < kPSAMaxColumns; ++c) {
        const QString name = FIni.ReadString(tree, id + QString::number(c), QString()).left(kPSAMaxFieldName);
        // The first missing name ends the layout. With names at 0, 1 and 3 only the first two
        // columns are taken, since column places must be without gaps.
        if (name.isEmpty()) break;
        layout.push_back({name, FIni.ReadInteger(col, id + QString::number(c), 25)});
      }
      FLayouts[l][n] = layout;
    }
}

// The reference points into the held array, so a later Load, Save or SaveWidths changes what the
// caller sees through it. Copy the layout if it must stay as it was.
const TPSALayout& TPSALayouts::Layout(int listing, int number) const {
  if (listing < 0 || listing > 2 || number < 0 || number > 9) return kNoLayout;
  return FLayouts[listing][number];
}

void TPSALayouts::Save(int listing, int number, const TPSALayout& columns) {
  if (listing < 0 || listing > 2 || number < 0 || number > 9) return;
  // The layout and the splitters in one rewrite of the file: a sort change saves the layout
  // shown before it.
  TIniBatch batch;
  // An empty column list leaves the stored and the held layout untouched. The splitter positions
  // are still written below.
  if (!columns.isEmpty()) {
    const QString tree = Section(" Tree"), col = Section(" COL"), id = Id(listing, number);
    // When the new layout is shorter than the old one, the surplus name and width entries stay in
    // the file. This number keeps Load from reading them.
    batch.WriteInteger(tree, QStringLiteral("Anzahl ") + id, int(columns.size()) - 1);
    for (int c = 0; c < columns.size(); ++c) {
      batch.WriteString(tree, id + QString::number(c), columns[c].Field);
      batch.WriteInteger(col, id + QString::number(c), columns[c].Width);
    }
    FLayouts[listing][number] = columns;
  }
  AddSplitters(batch);
  FIni.Write(batch);
}

// Compares the grid's widths with the held ones and touches the file only on a difference. Held
// 36, 117 against 36, 120 writes both widths and returns true; equal widths return false. Where
// the lists differ in length, only the columns present in both count.
bool TPSALayouts::SaveWidths(int listing, int number, const QVector<int>& widths) {
  if (listing < 0 || listing > 2 || number < 0 || number > 9) return false;
  TPSALayout& held = FLayouts[listing][number];
  bool differs = false;
  for (int c = 0; c < held.size() && c < widths.size(); ++c) differs = differs || held[c].Width != widths[c];
  if (!differs) return false;
  const QString col = Section(" COL"), id = Id(listing, number);
  TIniBatch batch;
  for (int c = 0; c < held.size() && c < widths.size(); ++c) {
    // The held copy must follow the file, otherwise the next call would find the same difference
    // and write again.
    held[c].Width = widths[c];
    batch.WriteInteger(col, id + QString::number(c), widths[c]);
  }
  FIni.Write(batch);
  return true;
}

// Only adds to the caller's batch, so that Save can write splitters and layout in a single pass.
// The caller does the writing.
void TPSALayouts::AddSplitters(TIniBatch& batch) const {
  const QString panel = Section(" PSASuche");
  batch.WriteInteger(panel, QStringLiteral("Splitter1Position"), Splitter1);
  batch.WriteInteger(panel, QStringLiteral("Splitter2Position"), Splitter2);
}

void TPSALayouts::SaveSplitters() {
  TIniBatch batch;
  AddSplitters(batch);
  FIni.Write(batch);
}

// ---- the pick --------------------------------------------------------------------------------

TPSAPick PSAPickOf(const QString& project, const QString& site, const QString& device) {
  // A colon in one of the three texts is enough to reject the whole row, because such a text
  // belongs to a group row and not to a record.
  for (const QString* t : {&project, &site, &device})
    if (t->contains(QLatin1Char(':'))) return {};
  // One text that is not blank is enough for a pick. A row with a site but no project number thus
  // gives a pick whose Empty() is true.
  if (project.trimmed().isEmpty() && site.trimmed().isEmpty() && device.trimmed().isEmpty()) return {};
  return {project.trimmed(), site.trimmed(), device.trimmed()};
}

// Builds the key from left to right and stops at the first gap. "1", "001", "002" gives
// "1.001.002"; with no site the device is left out and only "1" remains. A blank project gives the
// text for no selection, even when a site is set.
QString PSAPickKeyText(const TPSAPick& pick) {
  if (pick.Project.trimmed().isEmpty()) return QStringLiteral("Nichts ausgewählt.");
  QString text = pick.Project.trimmed();
  if (!pick.Site.isEmpty()) text += QLatin1Char('.') + pick.Site;
  if (!pick.Site.isEmpty() && !pick.Device.isEmpty()) text += QLatin1Char('.') + pick.Device;
  return text;
}

QString PSAPickLabel(const TPSAPick& pick) {
  if (!pick.Project.isEmpty() && !pick.Site.isEmpty() && !pick.Device.isEmpty()) return QStringLiteral("-> Gewählte Anlage:");
  if (!pick.Project.isEmpty() && !pick.Site.isEmpty()) return QStringLiteral("-> Gewählter Standort:");
  return QStringLiteral("-> Gewähltes Projekt:");
}

// The whole trimmed text must be a number: " 007 " gives 7, while "12a" and an empty text give -1.
int PSAProjectNumber(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : -1;
}

// ---- the files -------------------------------------------------------------------------------

TPSAData::TPSAData(btrv::TDM_Btrieve& module) {
  static const char* const kNames[3] = {"PRO_Such", "STO_Such", "ANL_Such"};
  try {
    for (int l = 0; l < 3; ++l) {
      // Two table objects are opened on each file. One carries the key and record of the main
      // listing, the other is free for related reads, and both start on key 0.
      for (auto* slot : {&FTables[l], &FRelatives[l]}) {
        *slot = std::make_unique<btrv::TBTRVTable>();
        (*slot)->SetName(QString::fromLatin1(kNames[l]));
        OpenWartTable(module, PSAFileNumber(l), **slot);
        (*slot)->SetLockFlags({});
        (*slot)->SetIndexName((*slot)->IndexDefs().IndexNameByNumber(0));
      }
    }
    FOpen = true;
  } catch (const std::exception&) {
    // An exception can leave some of the table slots unopened or empty. FOpen stays false for the
    // whole object then, and the reading methods test it before they use a table.
    FOpen = false;
  }
}

TPSAData::~TPSAData() = default;

// A listing outside 0 to 2 is taken as the nearest valid one. The object must be open, as the slot
// is dereferenced without a test.
btrv::TBTRVTable& TPSAData::Table(int listing) const { return *FTables[std::clamp(listing, 0, 2)]; }

bool TPSAData::HasField(int listing, const QString& field) const {
  return FOpen && Table(listing).FindField(field) != nullptr;
}

TPSAColumnKind TPSAData::ColumnKindForField(int listing, const QString& field) const {
  const btrv::TField* f = FOpen ? Table(listing).FindField(field) : nullptr;
  if (!f) return pckText;
  // The lookup test comes before the data type, so that a lookup field holding a date or a boolean
  // is still shown as a lookup.
  if (f->FieldKind() == btrv::fkLookup) return pckLookup;
  switch (f->DataType()) {
    case btrv::ftBoolean: return pckCheck;
    case btrv::ftDate:
    case btrv::ftDateTime: return pckDate;
    case btrv::ftBlob:
    case btrv::ftMemo: return pckBlob;
    default: return pckText;
  }
}

// Looks for the key number among the table's index definitions before selecting it. A negative
// number, an unknown key or a failed selection returns false.
bool TPSAData::SelectKey(int listing, int key) {
  if (!FOpen || key < 0) return false;
  btrv::TBTRVTable& t = Table(listing);
  bool known = false;
  for (int i = 0; i < t.IndexDefs().Count(); ++i) known = known || t.IndexDefs()[i].Number() == key;
  if (!known) return false;
  try {
    t.SetIndexName(t.IndexDefs().IndexNameByNumber(key));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

QStringList TPSAData::RowTexts(int listing, const QStringList& fields) const {
  QStringList out;
  out.reserve(fields.size());
  btrv::TBTRVTable& t = Table(listing);
  for (const QString& f : fields) {
    const btrv::TField* field = t.FindField(f);
    out << (field ? field->AsString().trimmed() : QString());
  }
  return out;
}

namespace {
// The fields looked up once for a read, not per row.
std::vector<btrv::TField*> FieldsOf(btrv::TBTRVTable& t, const QStringList& names) {
  std::vector<btrv::TField*> out;
  out.reserve(size_t(names.size()));
  // A name the table does not have gives a null entry instead of being left out, so positions in
  // the result still match the requested names.
  for (const QString& n : names) out.push_back(t.FindField(n));
  return out;
}
// A text whose ends are printable ASCII has nothing to trim: trimmed() would give it back as
// it is, so it is not asked (a grid's texts are mostly such).
QString Trimmed(QString text) {
  // The range is 0x21 to 0x7E. A text ending in an umlaut falls outside it and simply takes the
  // slower way through trimmed().
  auto plain = [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; };
  if (text.isEmpty() || (plain(text.front()) && plain(text.back()))) return text;
  return std::move(text).trimmed();
}
QStringList Texts(const std::vector<btrv::TField*>& fields) {
  QStringList out;
  // One more for the row number the panel appends. The texts are moved into their places, not
  // appended one by one (each append asks the list for room again).
  out.reserve(qsizetype(fields.size()) + 1);
  out.resize(qsizetype(fields.size()));
  QString* place = out.data();
  for (btrv::TField* f : fields) {
    // A null field leaves its place as an empty string, which keeps the later texts under their
    // own columns.
    if (f) *place = Trimmed(f->AsString());
    ++place;
  }
  return out;
}
}  // namespace

// Walks the listing's main table from first to last in the order of the key chosen by SelectKey.
// If a read throws midway, the rows gathered up to then are returned.
QVector<QStringList> TPSAData::ReadAll(int listing, const QStringList& fields) {
  QVector<QStringList> rows;
  if (!FOpen) return rows;
  btrv::TBTRVTable& t = Table(listing);
  try {
    const auto f = FieldsOf(t, fields);
    for (t.First(); !t.Eof(); t.Next()) rows.push_back(Texts(f));
  } catch (const std::exception&) {
  }
  return rows;
}

QVector<QStringList> TPSAData::ReadCustomerProjects(const QString& account, const QStringList& fields) {
  QVector<QStringList> rows;
  const QString a = account.trimmed();
  if (!FOpen || a.isEmpty()) return rows;
  btrv::TBTRVTable& t = *FRelatives[psaProjects];
  // The map does two jobs: it sorts by project number and keeps one row per project. If account
  // 100 is both operator and billing recipient of project 12, the first scan enters it and the
  // second emplace changes nothing.
  std::map<int, QStringList> byNumber;
  try {
    const auto f = FieldsOf(t, fields);
    btrv::TField& konto = t.FieldByName(QStringLiteral("Konto"));
    for (const auto& [key, field] : {std::pair{2, "BetreiberNr"}, std::pair{4, "RechKonto"}}) {
      t.SetIndexName(t.IndexDefs().IndexNameByNumber(key));
      btrv::TField& accountField = t.FieldByName(QString::fromLatin1(field));
      // The search lands on the first entry at or above the account. Equal accounts lie together
      // in the key, so the loop may stop at the first different one.
      if (!t.GetGreaterOrEqual({a})) continue;
      for (; !t.Eof() && accountField.AsString().trimmed() == a; t.Next())
        byNumber.emplace(konto.AsInteger(), Texts(f));
    }
    // ReadRelatives and PositionOf use this same table object and search it by key 0 without
    // selecting a key themselves, so key 0 is put back after the two scans.
    t.SetIndexName(t.IndexDefs().IndexNameByNumber(0));
  } catch (const std::exception&) {
  }
  for (auto& [n, row] : byNumber) rows.push_back(std::move(row));
  return rows;
}

QVector<QStringList> TPSAData::ReadRelatives(int listing, int project, const QString& site, const QStringList& fields) {
  QVector<QStringList> rows;
  if (!FOpen) return rows;
  btrv::TBTRVTable& t = *FRelatives[std::clamp(listing, 0, 2)];
  const QString s = site.trimmed();
  // A site narrows the read only for sites and devices. For projects, or with a blank site, the
  // project number alone is the search key.
  const bool bySite = listing != psaProjects && !s.isEmpty();
  try {
    // A small grid asks for the same fields on every focus change: they are looked up once.
    TFieldCache& cache = FRelativeFields[std::clamp(listing, 0, 2)];
    // The cached field pointers hold only for the name list they were looked up with. Another list
    // of columns, such as after a layout change, makes a new lookup necessary.
    if (!cache.Konto || cache.Names != fields) {
      cache.Names = fields;
      cache.Fields = FieldsOf(t, fields);
      cache.Konto = &t.FieldByName(QStringLiteral("Konto"));
      cache.Site = listing != psaProjects ? &t.FieldByName(QStringLiteral("StOrtNr")) : nullptr;
    }
    const auto& f = cache.Fields;
    btrv::TField& konto = *cache.Konto;
    btrv::TField* siteField = bySite ? cache.Site : nullptr;
    // The search uses the leading parts of key 0: the project alone, or project and site. For
    // project 12 and site "3" it starts at the first record not below that pair, and the loop then
    // checks that it really belongs to it.
    const bool found = bySite ? t.GetGreaterOrEqual({project, s}) : t.GetGreaterOrEqual({project});
    if (!found) return rows;
    for (; !t.Eof() && konto.AsInteger() == project; t.Next()) {
      // Within a project the records are ordered by site, so the first other site ends the range.
      if (siteField && siteField->AsString().trimmed() != s) break;
      rows.push_back(Texts(f));
      // Key 0 of the project file is the project number, so one record is the complete answer.
      if (listing == psaProjects) break;
    }
  } catch (const std::exception&) {
  }
  return rows;
}

// Builds the full key 0 for the listing: project for projects, project and site for sites, all
// three numbers for devices. The match must be exact; no record, a closed file and an exception
// all give 0.
uint32_t TPSAData::PositionOf(int listing, int project, const QString& site, const QString& device) {
  if (!FOpen) return 0;
  btrv::TBTRVTable& t = *FRelatives[std::clamp(listing, 0, 2)];
  try {
    QVariantList key{project};
    if (listing >= psaSites) key << site.trimmed();
    if (listing >= psaDevices) key << device.trimmed();
    if (!t.GetEqual(key)) return 0;
    return t.GetPosition();
  } catch (const std::exception&) {
    return 0;
  }
}
