#include "ContractBillingLogic.h"

#include <QHash>

#include <algorithm>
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
};
template <size_t N>
std::vector<TBillCopy> BillCopies(btrv::TBTRVTable &t, const TCopy (&copies)[N]) {
  std::vector<TBillCopy> out;
  for (const TCopy &c : copies)
    out.push_back({TContractBillingLogic::FieldIndex(QString::fromLatin1(c.Target)),
                   &t.FieldByName(QString::fromLatin1(c.Source))});
  return out;
}
void BillFill(QStringList &row, const std::vector<TBillCopy> &copies) {
  for (const TBillCopy &c : copies) row[c.Target] = c.Field->AsString().trimmed();
}

// The last record looked up for the rows: the rows come in the order of key 0, so the
// contracts of one device, site or project follow each other and share one read.
struct TBillLookup {
  bool Valid = false, Found = false;
  int Konto = 0;
  QString Site, Device;  // empty where the file's key has no such part
  QStringList Values;
};
void BillLookup(btrv::TBTRVTable &t, int konto, const QString &site, const QString &device,
                const std::vector<TBillCopy> &copies, TBillLookup &last, QStringList &row) {
  if (!last.Valid || last.Konto != konto || last.Site != site || last.Device != device) {
    last.Valid = true;
    last.Konto = konto;
    last.Site = site;
    last.Device = device;
    QVariantList key{konto};
    if (!site.isEmpty()) key << site;
    if (!device.isEmpty()) key << device;
    last.Found = t.GetEqual(key);
    last.Values.clear();
    if (last.Found)
      for (const TBillCopy &c : copies) last.Values << c.Field->AsString().trimmed();
  }
  if (!last.Found) return;
  for (size_t i = 0; i < copies.size(); ++i) row[copies[i].Target] = last.Values[qsizetype(i)];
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
  return QStringList{Cell(row, "Konto"), Cell(row, "StOrtNr"), Cell(row, "AnlNr"), Cell(row, "VertragNr")}.join(
      QLatin1Char('.'));
}

bool TContractBillingLogic::Keep(const QStringList &row, bool watchBeginEnd) {
  if (Cell(row, "Ver_Status").trimmed() != QLatin1String("3")) return false;
  if (!watchBeginEnd) return true;
  const int end = BillDay(Cell(row, "Ver_WartEnde"));
  if (end == 0) return true;  // no end date
  return BillDay(Cell(row, "Ver_Termin")) < end;
}

bool TContractBillingLogic::Billable(const QStringList &row) {
  return !Cell(row, "BetreiberNr").trimmed().isEmpty() && !Cell(row, "RechKonto").trimmed().isEmpty();
}

bool TContractBillingLogic::SameGroup(const QStringList &a, const QStringList &b) {
  return Cell(a, "BetreiberNr").trimmed() == Cell(b, "BetreiberNr").trimmed() &&
         Cell(a, "RechKonto").trimmed() == Cell(b, "RechKonto").trimmed();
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
  btrv::TField *kontoField = nullptr, *siteField = nullptr, *deviceField = nullptr, *terminField = nullptr,
              *statusField = nullptr;
  try {
    contractCopies = BillCopies(contracts, kContractCopies);
    deviceCopies = BillCopies(devices, kDeviceCopies);
    siteCopies = BillCopies(sites, kSiteCopies);
    projectCopies = BillCopies(projects, kProjectCopies);
    kontoField = &contracts.FieldByName(QStringLiteral("Konto"));
    siteField = &contracts.FieldByName(QStringLiteral("StOrtNr"));
    deviceField = &contracts.FieldByName(QStringLiteral("AnlNr"));
    terminField = &contracts.FieldByName(QStringLiteral("Termin"));
    statusField = &contracts.FieldByName(QStringLiteral("Status"));
  } catch (const std::exception &e) {
    closeAll();
    FMessages << QString::fromUtf8(e.what());
    return TSearchResult::OpenFailed;
  }
  struct TDue {
    QStringList Row;
    int Konto = 0;
    QString Site, Device;
  };
  std::vector<TDue> due;
  // Only contracts billed by contract (kind 3) can be kept: the others are not decoded at all.
  auto billedByContract = [&]() { return statusField->AsInteger() == 3; };
  auto take = [&]() {
    TDue d;
    d.Site = siteField->AsString().trimmed();
    d.Device = deviceField->AsString().trimmed();
    d.Row = QStringList(names.size());
    BillFill(d.Row, contractCopies);
    d.Konto = kontoField->AsInteger();
    due.push_back(std::move(d));
  };
  const QString from = BillDateLiteral(search.From), to = BillDateLiteral(search.To);
  try {
    // The due-date key (3) holds the period together: the walk starts at its first day and
    // stops behind its last, instead of testing every contract of the file. Its hits are then
    // put into the order of key 0, which the rows and their grouping follow.
    bool walked = false;
    const int key3 = contracts.IndexDefs().IndexNameByNumber(3).isEmpty() ? -1 : 3;
    if (key3 >= 0) {
      struct THit {
        int Konto;
        QByteArray Rest;  // the key's string segments as stored, compared byte by byte like the key
        int Index;
      };
      std::vector<THit> hits;
      const btrv::TBTRVField &site = contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("StOrtNr")));
      const btrv::TBTRVField &device = contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("AnlNr")));
      const btrv::TBTRVField &number = contracts.BTRVFieldOf(&contracts.FieldByName(QStringLiteral("VertragNr")));
      contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(key3));
      for (bool on = contracts.GetGreaterOrEqual({from}); on && !contracts.Eof(); contracts.Next()) {
        const int day = BillDay(terminField->AsString());
        if (day > toDay) break;
        if (day < fromDay || !billedByContract()) continue;
        const uint8_t *record = contracts.BlobRecordBuffer();
        THit h;
        h.Konto = kontoField->AsInteger();
        for (const btrv::TBTRVField *f : {&site, &device, &number})
          h.Rest.append(reinterpret_cast<const char *>(record + f->Offset()), f->Size());
        h.Index = int(due.size());
        hits.push_back(h);
        take();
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
        if (billedByContract()) take();
    }
    int read = 0;
    int previous = -1;  // the last billable row
    TBillLookup lastDevice, lastSite, lastProject;
    for (TDue &d : due) {
      if (progress) progress(++read);
      if (d.Site.isEmpty() || d.Device.isEmpty()) continue;
      QStringList row = std::move(d.Row);
      if (!Keep(row, search.WatchBeginEnd)) continue;
      const int konto = d.Konto;
      BillLookup(devices, konto, d.Site, d.Device, deviceCopies, lastDevice, row);
      BillLookup(sites, konto, d.Site, QString(), siteCopies, lastSite, row);
      BillLookup(projects, konto, QString(), QString(), projectCopies, lastProject, row);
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
