#include "ContractBillingLogic.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "GetFirPara.h"
#include "WartTables.h"
#include "ZRConvertDate.h"

namespace {

constexpr unsigned kBillProjects = 75, kBillSites = 76, kBillDevices = 77, kBillContracts = 78;

constexpr const char *kFields[] = {"idx",
                                   "Konto",
                                   "StOrtNr",
                                   "AnlNr",
                                   "VertragNr",
                                   "Ver_Bezeichnung",
                                   "Ver_Termin",
                                   "Ver_Intervall",
                                   "Ver_IntervallArt",
                                   "Ver_WartEnde",
                                   "Ver_WartBegin",
                                   "Ver_Status",
                                   "Ver_Preis",
                                   "VFormular",
                                   "Anl_Bez1",
                                   "Anl_Bez2",
                                   "Anl_Type",
                                   "Sto_Bez1",
                                   "Sto_Bez2",
                                   "Sto_Strasse",
                                   "Sto_Ort",
                                   "Sto_PLZ",
                                   "BetreiberNr",
                                   "BetreiberName1",
                                   "BetreiberName2",
                                   "BetreiberName3",
                                   "BetreiberName4",
                                   "BetreiberStrasse",
                                   "BetreiberOrt",
                                   "RechKonto",
                                   "RechName1",
                                   "RechName2",
                                   "RechName3",
                                   "RechName4",
                                   "RechStrasse",
                                   "RechOrt"};

// A column's place in the row, found when compiling: the checks of every row need no look-up.
constexpr int Col(std::string_view name) {
  for (int i = 0; i < int(std::size(kFields)); ++i)
    if (name == kFields[i]) return i;
  return -1;
}
constexpr int kColKonto = Col("Konto"), kColSite = Col("StOrtNr"), kColDevice = Col("AnlNr"),
              kColNumber = Col("VertragNr"), kColTermin = Col("Ver_Termin"), kColEnd = Col("Ver_WartEnde"),
              kColStatus = Col("Ver_Status"), kColOperator = Col("BetreiberNr"), kColRecipient = Col("RechKonto");
static_assert(kColKonto > 0 && kColSite > 0 && kColDevice > 0 && kColNumber > 0 && kColTermin > 0 && kColEnd > 0 &&
              kColStatus > 0 && kColOperator > 0 && kColRecipient > 0);

struct TCopy {
  const char *Target;
  const char *Source;
};
constexpr TCopy kContractCopies[] = {{"Konto", "Konto"},
                                     {"StOrtNr", "StOrtNr"},
                                     {"AnlNr", "AnlNr"},
                                     {"VertragNr", "VertragNr"},
                                     {"Ver_Bezeichnung", "Bezeichn"},
                                     {"Ver_Termin", "Termin"},
                                     {"Ver_Intervall", "Intervall"},
                                     {"Ver_IntervallArt", "IntervallArt"},
                                     {"Ver_WartEnde", "WartEnde"},
                                     {"Ver_WartBegin", "WartBegin"},
                                     {"Ver_Status", "Status"},
                                     {"Ver_Preis", "Preis"},
                                     {"VFormular", "VFormular"}};
constexpr TCopy kDeviceCopies[] = {{"Anl_Bez1", "Bez1"}, {"Anl_Bez2", "Bez2"}, {"Anl_Type", "AnlagenType"}};
constexpr TCopy kSiteCopies[] = {
    {"Sto_Bez1", "Bez1"}, {"Sto_Bez2", "Bez2"}, {"Sto_Strasse", "Strasse"}, {"Sto_Ort", "Ort"}};
constexpr TCopy kProjectCopies[] = {{"BetreiberNr", "BetreiberNr"},       {"BetreiberName1", "BetreiberName1"},
                                    {"BetreiberName2", "BetreiberName2"}, {"BetreiberName3", "BetreiberName3"},
                                    {"BetreiberName4", "BetreiberName4"}, {"BetreiberStrasse", "BetreiberStrasse"},
                                    {"BetreiberOrt", "BetreiberORT"},     {"RechKonto", "RechKonto"},
                                    {"RechName1", "RechName1"},           {"RechName2", "RechName2"},
                                    {"RechName3", "RechName3"},           {"RechName4", "RechName4"},
                                    {"RechStrasse", "RechStrasse"},       {"RechOrt", "RechORT"}};

// The fields of a copy list resolved once (a name look-up per record and field is most of a
// walk's time otherwise): the row's index and the table's field.
struct TBillCopy {
  int Target;
  btrv::TField *Field;
  // A text field's bytes in the record: only zero bytes read as no text, which the row holds
  // already, without the field's read.
  int Offset = 0, Size = 0;
};
template <size_t N>
std::vector<TBillCopy> BillCopies(btrv::TBTRVTable &t, const TCopy (&copies)[N]) {
  std::vector<TBillCopy> out;
  for (const TCopy &c : copies) {
    TBillCopy copy{TContractBillingLogic::FieldIndex(QString::fromLatin1(c.Target)),
                   &t.FieldByName(QString::fromLatin1(c.Source))};
    const btrv::TBTRVField &f = t.BTRVFieldOf(copy.Field);
    const btrv::TBTRVDataType type = f.DataType();
    if (copy.Field->DataType() == btrv::ftString && !t.OnConvertCP &&
        (type == btrv::btString || type == btrv::btZString || type == btrv::btLString) && f.Size() > 1 &&
        f.Offset() + f.Size() <= t.RecordSize()) {
      copy.Offset = f.Offset();
      copy.Size = f.Size();
    }
    out.push_back(copy);
  }
  return out;
}
// The field's text, trimmed; a null QString for a text field of only zero bytes.
QString BillText(btrv::TBTRVTable &t, const TBillCopy &c) {
  if (c.Size > 0) {
    const uint8_t *p = t.BlobRecordBuffer() + c.Offset;
    if (p[0] == 0 && std::memcmp(p, p + 1, size_t(c.Size - 1)) == 0) return QString();
  }
  return c.Field->AsString().trimmed();
}
void BillFill(btrv::TBTRVTable &t, QStringList &row, const std::vector<TBillCopy> &copies) {
  for (const TBillCopy &c : copies) row[c.Target] = BillText(t, c);
}

// How a look-up file's key 0 is made from a contract: its leading segments are the contract's
// Konto, site and device (the project's key takes the first, the site's two, the device's all
// three); the segments behind them stay empty.
struct TBillKeyPlan {
  int Segments = 0;
  int Length = 0;  // of the key in bytes
  // Each segment has the type and size of the contract's field: the key is the contract's bytes
  // themselves wherever they are what the values would lay out.
  bool Raw = false;
};
TBillKeyPlan BillKeyPlan(btrv::TBTRVTable &t, const btrv::TBTRVField *const (&source)[3], int segments) {
  TBillKeyPlan plan;
  plan.Segments = std::min(t.IndexFieldCount(), segments);
  plan.Raw = t.ConvertStrings() != btrv::csConvertSVN;
  for (int i = 0; i < plan.Segments; ++i) {
    const btrv::TBTRVField &f = t.IndexField(i);
    plan.Length += f.Size();
    plan.Raw = plan.Raw && f.DataType() == source[i]->DataType() && f.Size() == source[i]->Size() && !f.TrueNull() &&
               !source[i]->TrueNull() && f.DataType() == (i == 0 ? btrv::btInteger : btrv::btString);
  }
  return plan;
}

// A contract's Konto, site and device laid out as key 0 of the look-up files stores them: the
// number as it is, the texts as the table reads them (up to a zero byte, blanks and control bytes
// cut at the end, blanks at the start) and padded with blanks. False where a text holds more than
// printable ASCII, whose key only its own conversion lays out.
struct TBillKey {
  std::array<uint8_t, 64> Bytes{};
  bool Raw = false;
};
bool BillRawKey(const uint8_t *record, const btrv::TBTRVField *const (&source)[3], TBillKey &key) {
  int at = 0;
  for (const btrv::TBTRVField *f : source) {
    const uint8_t *p = record + f->Offset();
    const int size = f->Size();
    if (at + size > int(key.Bytes.size())) return false;
    if (f->DataType() == btrv::btInteger) {
      std::memcpy(key.Bytes.data() + at, p, size_t(size));
    } else {
      int n = size;
      if (const void *nul = std::memchr(p, 0, size_t(n))) n = int(static_cast<const uint8_t *>(nul) - p);
      while (n > 0 && p[n - 1] <= 32) --n;
      int from = 0;
      while (from < n && p[from] == ' ') ++from;
      for (int i = from; i < n; ++i)
        if (p[i] < 0x20 || p[i] >= 0x7F) return false;
      std::memset(key.Bytes.data() + at, ' ', size_t(size));
      std::memcpy(key.Bytes.data() + at, p + from, size_t(n - from));
    }
    at += size;
  }
  return true;
}

// The last record looked up for the rows: the rows come in the order of key 0, so the
// contracts of one device, site or project follow each other and share one read. The row that
// took its values first holds them for the rows that follow.
struct TBillLookup {
  bool Valid = false, Found = false;
  std::array<uint8_t, btrv::TBTRVTable::KeyBufferSize> Key{};
  int Row = -1;
};
void BillLookup(btrv::TBTRVTable &t, const TBillKeyPlan &plan, const TBillKey &contractKey, int konto,
                const QString &site, const QString &device, const std::vector<TBillCopy> &copies, TBillLookup &last,
                const QVector<QStringList> &rows, QStringList &row) {
  std::array<uint8_t, btrv::TBTRVTable::KeyBufferSize> key{};
  int length = plan.Length;
  if (plan.Raw && contractKey.Raw) {
    std::memcpy(key.data(), contractKey.Bytes.data(), size_t(length));
  } else {
    // The values go through the file's own conversion.
    QVariantList values{konto, site, device};
    length = t.FillKeyBuffer(key.data(), values.mid(0, plan.Segments), btrv::bGetEqual, plan.Segments - 1);
  }
  if (!last.Valid || last.Key != key) {
    last.Valid = true;
    last.Key = key;
    last.Found = t.GetByKeyBuffer(btrv::bGetEqual, key.data(), length);
    last.Row = int(rows.size());  // the row being made
    if (last.Found)
      for (const TBillCopy &c : copies) row[c.Target] = BillText(t, c);
    return;
  }
  if (!last.Found) return;
  const QStringList &first = rows[last.Row];
  for (const TBillCopy &c : copies) row[c.Target] = first[c.Target];
}

void BillClose(btrv::TBTRVTable &t) {
  try {
    if (t.Active()) t.Close();
  } catch (const std::exception &) {
  }
}

// A "d.m.yyyy" text as day, month and year; false when it is no date of the
// calendar.
bool BillDate(const QString &text, int &d, int &mo, int &y) {
  // Read by hand, not by a regular expression: the search reads the date of every contract it
  // walks. Blanks around the date are allowed, nothing else.
  const QStringView t = QStringView(text).trimmed();
  qsizetype at = 0;
  auto number = [&](int minDigits, int maxDigits, int &out) {
    int digits = 0;
    out = 0;
    while (at < t.size() && digits < maxDigits && t[at] >= u'0' && t[at] <= u'9') {
      out = out * 10 + (t[at].unicode() - u'0');
      ++at;
      ++digits;
    }
    return digits >= minDigits;
  };
  auto dot = [&] { return at < t.size() && t[at++] == u'.'; };
  if (!number(1, 2, d) || !dot() || !number(1, 2, mo) || !dot() || !number(4, 4, y) || at != t.size()) return false;
  return y >= 1 && mo >= 1 && mo <= 12 && d >= 1 && d <= TZRConvertDate::DaysInMonth(y, mo);
}

// Day number of a date text, for comparing dates as values (0: no valid date).
int BillDay(const QString &text) {
  int d = 0, mo = 0, y = 0;
  return BillDate(text, d, mo, y) ? (y * 13 + mo) * 32 + d : 0;
}

// Day number of a date as the record stores it (day, month, year in two bytes), the same
// value BillDay gives its text (0: no date, or none the text would show).
int BillStoredDay(const uint8_t *p) {
  const int d = p[0], mo = p[1], y = p[2] | (p[3] << 8);
  if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > TZRConvertDate::DaysInMonth(y, mo)) return 0;
  return (y * 13 + mo) * 32 + d;
}

// The maintenance end's part of the keep rule on day numbers: due before the end, unless the
// end is not watched or there is none.
bool BillBeforeEnd(int terminDay, int endDay, bool watchBeginEnd) {
  return !watchBeginEnd || endDay == 0 || terminDay < endDay;
}

// The date text as the filter's constant, "dd.mm.yyyy" ("" for no date).
QString BillDateLiteral(const QString &text) {
  int d = 0, mo = 0, y = 0;
  return BillDate(text, d, mo, y) ? QString::asprintf("%02d.%02d.%04d", d, mo, y) : QString();
}

}  // namespace

TContractBillingLogic::TContractBillingLogic(btrv::TDM_Btrieve &module) : FModule(module) {}

const QStringList &TContractBillingLogic::FieldNames() {
  static const QStringList names = [] {
    QStringList out;
    for (const char *f : kFields) out << QString::fromLatin1(f);
    return out;
  }();
  return names;
}

int TContractBillingLogic::FieldIndex(const QString &field) {
  static const QHash<QString, int> index = [] {
    QHash<QString, int> out;
    const QStringList &names = FieldNames();
    for (int i = 0; i < names.size(); ++i) out.insert(names[i], i);
    return out;
  }();
  return index.value(field, -1);
}

QString TContractBillingLogic::Cell(const QStringList &row, const char *field) {
  return row.value(FieldIndex(QString::fromLatin1(field)));
}

QString TContractBillingLogic::NoDataText() {
  return QStringLiteral("Keine Daten gefunden, die zu den Auswahlkriterien passen.");
}

QString TContractBillingLogic::BadPeriodText() {
  return QStringLiteral(
      "Bitte geben Sie den Abrechnungszeitraum mit zwei "
      "gültigen Daten (TT.MM.JJJJ) an.");
}

QString TContractBillingLogic::SkippedText(const QString &key) {
  return QStringLiteral("Nicht abgerechnet (kein Betreiber oder Rechnungsempfänger): ") + key;
}

QString TContractBillingLogic::CheckProblemQuestion() {
  return QStringLiteral(
      "Problem in der fortlaufenden Nummerierung Projekte "
      "erkannt.\r\nTrotzdem fortfahren?");
}

QString TContractBillingLogic::ContractKey(const QStringList &row) {
  const QLatin1Char dot('.');
  return row.value(kColKonto) + dot + row.value(kColSite) + dot + row.value(kColDevice) + dot + row.value(kColNumber);
}

bool TContractBillingLogic::Keep(const QStringList &row, bool watchBeginEnd) {
  return row.value(kColStatus).trimmed() == QLatin1String("3") &&
         BillBeforeEnd(BillDay(row.value(kColTermin)), BillDay(row.value(kColEnd)), watchBeginEnd);
}

bool TContractBillingLogic::Billable(const QStringList &row) {
  return !row.value(kColOperator).trimmed().isEmpty() && !row.value(kColRecipient).trimmed().isEmpty();
}

bool TContractBillingLogic::SameGroup(const QStringList &a, const QStringList &b) {
  return a.value(kColOperator).trimmed() == b.value(kColOperator).trimmed() &&
         a.value(kColRecipient).trimmed() == b.value(kColRecipient).trimmed();
}

QString TContractBillingLogic::NextProjectNumber(const QString &counter, bool *changed) {
  return TGetFir_Para::AdvanceCounter(counter, changed, QStringLiteral("00/0000"), QStringLiteral("00/0000"));
}

TContractBillingLogic::TSearchResult TContractBillingLogic::Search(const TSearch &search,
                                                                   const std::function<void(int)> &progress) {
  FRows.clear();
  FSkipped.clear();
  FMessages.clear();
  FPositions = FInvoices = 0;
  const int fromDay = BillDay(search.From), toDay = BillDay(search.To);
  if (fromDay == 0 || toDay == 0) {
    FMessages << BadPeriodText();
    return TSearchResult::BadPeriod;
  }
  if (fromDay > toDay) {
    // An empty period: nothing can be due in it.
    FMessages << NoDataText();
    return TSearchResult::NoData;
  }
  btrv::TBTRVTable projects, sites, devices, contracts;
  projects.SetName(QStringLiteral("WPJBilling"));
  sites.SetName(QStringLiteral("WSOBilling"));
  devices.SetName(QStringLiteral("WANBilling"));
  contracts.SetName(QStringLiteral("WVEBilling"));
  auto closeAll = [&] {
    for (auto *t : {&projects, &sites, &devices, &contracts}) BillClose(*t);
  };
  try {
    OpenWartTable(FModule, kBillProjects, projects);
    OpenWartTable(FModule, kBillSites, sites);
    OpenWartTable(FModule, kBillDevices, devices);
    OpenWartTable(FModule, kBillContracts, contracts);
    for (auto *t : {&projects, &sites, &devices, &contracts}) {
      t->SetLockFlags({});
      t->SetIndexName(t->IndexDefs().IndexNameByNumber(0));
    }
  } catch (const std::exception &) {
    closeAll();
    FMessages << QStringLiteral(
        "Es ist ein Fehler beim Öffnen der Daten aufgetreten.\r\nEine "
        "Reorganisation der Daten könnte das Problem "
        "beheben.\r\n\r\nWenn der Fehler weiterhin auftritt, wenden Sie sich "
        "bitte an den Support.");
    return TSearchResult::OpenFailed;
  }

  const QStringList &names = FieldNames();
  TSearchResult result = TSearchResult::Found;
  // The contracts of the period, in the order of key 0, each as its row's contract part.
  std::vector<TBillCopy> contractCopies, deviceCopies, siteCopies, projectCopies;
  btrv::TField *kontoField = nullptr, *statusField = nullptr;
  const btrv::TBTRVField *keyFields[3] = {}, *terminField = nullptr, *numberField = nullptr, *endField = nullptr;
  TBillKeyPlan devicePlan, sitePlan, projectPlan;
  try {
    contractCopies = BillCopies(contracts, kContractCopies);
    deviceCopies = BillCopies(devices, kDeviceCopies);
    siteCopies = BillCopies(sites, kSiteCopies);
    projectCopies = BillCopies(projects, kProjectCopies);
    kontoField = &contracts.FieldByName(QStringLiteral("Konto"));
    statusField = &contracts.FieldByName(QStringLiteral("Status"));
    keyFields[0] = &contracts.BTRVFieldOf(kontoField);
    keyFields[1] = &contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("StOrtNr")));
    keyFields[2] = &contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("AnlNr")));
    numberField = &contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("VertragNr")));
    terminField = &contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("Termin")));
    endField = &contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("WartEnde")));
    devicePlan = BillKeyPlan(devices, keyFields, 3);
    sitePlan = BillKeyPlan(sites, keyFields, 2);
    projectPlan = BillKeyPlan(projects, keyFields, 1);
  } catch (const std::exception &e) {
    closeAll();
    FMessages << QString::fromUtf8(e.what());
    return TSearchResult::OpenFailed;
  }
  struct TDue {
    QStringList Row;
    int Konto = 0;
    int TerminDay = 0, EndDay = 0;  // for the keep rule, as BillDay gives them
    TBillKey Key;
  };
  // A date field's day number from its bytes where it has the stored date form, else from its
  // text in the row.
  auto dayOf = [&contracts](const btrv::TBTRVField *f, const QString &text) {
    return f->DataType() == btrv::btDate && f->Size() == 4 ? BillStoredDay(contracts.BlobRecordBuffer() + f->Offset())
                                                           : BillDay(text);
  };
  std::vector<TDue> due;
  // Only contracts billed by contract (kind 3) can be kept: the others are not decoded at all.
  // A one-byte kind other than 3 is no 3 however it reads: such a contract is passed over
  // without its value.
  const btrv::TBTRVField &status = contracts.BTRVFieldOf(statusField);
  const bool statusByte = btrv::IsIntegerType(status.DataType()) && status.Size() == 1;
  auto billedByContract = [&]() {
    if (statusByte && contracts.BlobRecordBuffer()[status.Offset()] != 3) return false;
    return statusField->AsInteger() == 3;
  };
  auto take = [&](int konto) {
    TDue d;
    d.Row = QStringList(names.size());
    BillFill(contracts, d.Row, contractCopies);
    d.Konto = konto;
    d.TerminDay = dayOf(terminField, d.Row[kColTermin]);
    d.EndDay = dayOf(endField, d.Row[kColEnd]);
    d.Key.Raw = BillRawKey(contracts.BlobRecordBuffer(), keyFields, d.Key);
    due.push_back(std::move(d));
  };
  const QString from = BillDateLiteral(search.From), to = BillDateLiteral(search.To);
  try {
    // The due-date key (3) holds the period together: the walk starts at its first day and
    // stops behind its last, instead of testing every contract of the file. Its hits are then
    // put into the order of key 0, which the rows and their grouping follow.
    bool walked = false;
    const int key3 = contracts.IndexDefs().IndexNameByNumber(3).isEmpty() ? -1 : 3;
    if (key3 >= 0 && terminField->DataType() == btrv::btDate && terminField->Size() == 4) {
      struct THit {
        int Konto;
        QByteArray Rest;  // the key's string segments as stored, compared byte by byte like the key
        int Index;
      };
      std::vector<THit> hits;
      contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(key3));
      for (bool on = contracts.GetGreaterOrEqual({from}); on && !contracts.Eof(); contracts.Next()) {
        const uint8_t *record = contracts.BlobRecordBuffer();
        // The date straight from its bytes: every contract of the period is tested.
        const int day = BillStoredDay(record + terminField->Offset());
        if (day > toDay) break;
        if (day < fromDay || !billedByContract()) continue;
        THit h;
        h.Konto = kontoField->AsInteger();
        take(h.Konto);
        for (const btrv::TBTRVField *f : {keyFields[1], keyFields[2], numberField})
          h.Rest.append(reinterpret_cast<const char *>(record + f->Offset()), f->Size());
        h.Index = int(due.size()) - 1;
        hits.push_back(h);
      }
      std::stable_sort(hits.begin(), hits.end(), [](const THit &a, const THit &b) {
        return a.Konto != b.Konto ? a.Konto < b.Konto : a.Rest < b.Rest;
      });
      // Key 0 keeps equal keys in the order they were written there, which the due-date key
      // does not tell: with such a pair the period is walked on key 0 itself.
      bool equalKeys = false;
      for (size_t i = 1; i < hits.size() && !equalKeys; ++i)
        equalKeys = hits[i].Konto == hits[i - 1].Konto && hits[i].Rest == hits[i - 1].Rest;
      if (!equalKeys) {
        std::vector<TDue> ordered;
        ordered.reserve(due.size());
        for (const THit &h : hits) ordered.push_back(std::move(due[size_t(h.Index)]));
        due.swap(ordered);
        walked = true;
      } else {
        due.clear();
      }
      contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(0));
    }
    if (!walked) {
      // The filter compares the date field as dates, with the checked texts as its constants.
      contracts.SetFilterText(QStringLiteral("TERMIN >= \"%1\" AND TERMIN <= \"%2\"").arg(from, to));
      contracts.SetFiltered(true);
      for (contracts.First(); !contracts.Eof(); contracts.Next())
        if (billedByContract()) take(kontoField->AsInteger());
    }
    int read = 0;
    int previous = -1;  // the last billable row
    TBillLookup lastDevice, lastSite, lastProject;
    FRows.reserve(qsizetype(due.size()));
    for (TDue &d : due) {
      if (progress) progress(++read);
      const QString site = d.Row[kColSite], device = d.Row[kColDevice];
      if (site.isEmpty() || device.isEmpty()) continue;
      // The kind was tested in the walk; the end is tested on the day numbers read there.
      if (d.Row[kColStatus] != QLatin1String("3") || !BillBeforeEnd(d.TerminDay, d.EndDay, search.WatchBeginEnd))
        continue;
      QStringList row = std::move(d.Row);
      const int konto = d.Konto;
      BillLookup(devices, devicePlan, d.Key, konto, site, device, deviceCopies, lastDevice, FRows, row);
      BillLookup(sites, sitePlan, d.Key, konto, site, device, siteCopies, lastSite, FRows, row);
      BillLookup(projects, projectPlan, d.Key, konto, site, device, projectCopies, lastProject, FRows, row);
      row[0] = QString::number(FRows.size() + 1);
      FRows.push_back(row);
      if (!Billable(row)) {
        FSkipped << SkippedText(ContractKey(row));
        continue;
      }
      ++FPositions;
      if (previous < 0 || !SameGroup(FRows[previous], row)) ++FInvoices;
      previous = int(FRows.size()) - 1;
    }
  } catch (const std::exception &e) {
    FMessages << QString::fromUtf8(e.what());
    result = TSearchResult::OpenFailed;
  }
  try {
    contracts.SetFiltered(false);
    contracts.SetFilterText(QString());
  } catch (const std::exception &) {
  }
  closeAll();
  if (result == TSearchResult::Found && FRows.isEmpty()) {
    FMessages << NoDataText();
    result = TSearchResult::NoData;
  }
  return result;
}
