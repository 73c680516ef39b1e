/*
 * Builds the rows of the contract overview as lists of texts whose positions are fixed by
 * FieldNames. Load opens five tables and a device-form module, walks the contracts and adds the
 * device, site, technician and project found by number, filling each row through the copy tables
 * below. A lookup that finds nothing leaves its columns empty, while a failed project read or an
 * exception ends the walk, and then the rows are dropped and only messages remain. MaskValues
 * turns a device's form and its stored data into column texts. The static text functions touch no
 * table.
 */
#include "ContractOverviewLogic.h"

#include "BTRVTables.h"
#include "DMGeraet.h"
#include "DatenModulBtrieve.h"
#include "TableDesign.h"
#include "WartTables.h"

#include <QHash>
#include <QLocale>

#include <memory>

namespace {

constexpr unsigned kOvProjects = 75, kOvSites = 76, kOvDevices = 77, kOvContracts = 78, kOvStaff = 5;

// The overview table's fields before the mask columns.
constexpr const char* kBaseFields[] = {
    "idx",          "Konto",          "StOrtNr",         "AnlNr",           "VertragNr",        "Ver_Bezeichnung",
    "Ver_Termin",   "Ver_Intervall",  "Ver_IntervallArt", "Ver_WartEnde",   "Ver_WartBegin",    "Ver_Status",
    "Ver_Preis",    "VFormular",      "Anl_Bez1",        "Anl_Bez2",        "Anl_Type",         "Anl_Lizenz",
    "Anl_Schluessel", "ANL_Kostenstelle", "Sto_Bez1",    "Sto_Bez2",        "Sto_Strasse",      "Sto_Ort",
    "Sto_Ansprechpartner", "Sto_TelAnsprechpartner", "Sto_MonteurNr", "Sto_MonteurName", "BetreiberNr",
    "BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse", "BetreiberOrt",
    "RechKonto",    "RechName1",      "RechName2",       "RechName3",       "RechName4",        "RechStrasse",
    "RechOrt",      "Wartungsschluessel", "GeraeteMaskeFormular", "MessMaskeFormular"};

// Which record field fills an overview field.
struct TCopy {
  // Must be spelled exactly as in kBaseFields, case included: the lookup gives -1 for an unknown
  // name, and Load uses the result directly as a row position.
  const char* Target;
  const char* Source;
};
constexpr TCopy kContractCopies[] = {
    {"Konto", "Konto"},           {"StOrtNr", "StOrtNr"},       {"AnlNr", "AnlNr"},
    {"VertragNr", "VertragNr"},   {"Ver_Bezeichnung", "Bezeichn"}, {"Ver_Termin", "Termin"},
    {"Ver_Intervall", "Intervall"}, {"Ver_IntervallArt", "IntervallArt"}, {"Ver_WartEnde", "WartEnde"},
    {"Ver_WartBegin", "WartBegin"}, {"Ver_Status", "Status"},    {"Ver_Preis", "Preis"},
    {"VFormular", "VFormular"}};
constexpr TCopy kDeviceCopies[] = {{"Anl_Bez1", "Bez1"},         {"Anl_Bez2", "Bez2"},
                                   {"Anl_Type", "AnlagenType"},  {"Anl_Lizenz", "Leistung"},
                                   {"Anl_Schluessel", "Vertragsschluessel"}, {"ANL_Kostenstelle", "Kostenstelle"},
                                   {"GeraeteMaskeFormular", "GFormular"}, {"MessMaskeFormular", "MFormular"}};
constexpr TCopy kSiteCopies[] = {{"Sto_Bez1", "Bez1"},        {"Sto_Bez2", "Bez2"},
                                 {"Sto_Strasse", "Strasse"},  {"Sto_Ort", "Ort"},
                                 {"Sto_Ansprechpartner", "Ansprech"}, {"Sto_TelAnsprechpartner", "Telefon"},
                                 {"Sto_MonteurNr", "Monteur"}};
constexpr TCopy kProjectCopies[] = {
    {"BetreiberNr", "BetreiberNr"},         {"BetreiberName1", "BetreiberName1"}, {"BetreiberName2", "BetreiberName2"},
    {"BetreiberName3", "BetreiberName3"},   {"BetreiberName4", "BetreiberName4"}, {"BetreiberStrasse", "BetreiberStrasse"},
    {"BetreiberOrt", "BetreiberORT"},       {"RechKonto", "RechKonto"},           {"RechName1", "RechName1"},
    {"RechName2", "RechName2"},             {"RechName3", "RechName3"},           {"RechName4", "RechName4"},
    {"RechStrasse", "RechStrasse"},         {"RechOrt", "RechORT"}};

// Trimmed, so that a field of blanks counts as empty in the tests of Load.
QString OverviewText(btrv::TBTRVTable& t, const char* field) {
  return t.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// Swallows exceptions, so that a table that fails to close neither keeps the others from closing
// nor Load from returning its result. A table that is not open is skipped, which lets Load call
// this after a half-finished opening.
void OverviewClose(btrv::TBTRVTable& t) {
  try {
    if (t.Active()) t.Close();
  } catch (const std::exception&) {
  }
}

}  // namespace

TContractOverviewLogic::TContractOverviewLogic(btrv::TDM_Btrieve& module) : FModule(module) {}

// Built once, on the first call. The 45 base fields take positions 0 to 44, the GerMsk columns
// start at 45 and the MessMsk columns follow directly. Load relies on both groups being unbroken
// and on idx coming first.
const QStringList& TContractOverviewLogic::FieldNames() {
  static const QStringList names = [] {
    QStringList out;
    for (const char* f : kBaseFields) out << QString::fromLatin1(f);
    for (const char* kind : {"GerMsk", "MessMsk"})
      for (int i = 1; i <= TDMGeraet::kSlotCount; ++i)
        out << QString::fromLatin1(kind) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
  }();
  return names;
}

// Uses a hash made once from FieldNames. The lookup is case-sensitive and gives -1 for an unknown
// name; BetreiberNr gives 28.
int TContractOverviewLogic::FieldIndex(const QString& field) {
  static const QHash<QString, int> index = [] {
    QHash<QString, int> out;
    const QStringList& names = FieldNames();
    for (int i = 0; i < names.size(); ++i) out.insert(names[i], i);
    return out;
  }();
  return index.value(field, -1);
}

// The number picks the name by position. Text that is no number or lies outside 0 to 3 keeps its
// value and gets the unknown mark: "7" becomes "Status: 7 - (unbekannt)".
QString TContractOverviewLogic::StatusText(const QString& value) {
  const QString v = value.trimmed();
  static const QStringList names{QStringLiteral("Pauschal"), QStringLiteral("Festbetr. + Aufwand"),
                                 QStringLiteral("Aufwand"), QStringLiteral("Vertrag")};
  bool ok = false;
  const int n = v.toInt(&ok);
  const QString name = ok && n >= 0 && n < names.size() ? names[n] : QStringLiteral("(unbekannt)");
  return QStringLiteral("Status: ") + v + QStringLiteral(" - ") + name;
}

QString TContractOverviewLogic::IntervalText(const QString& value) {
  return QStringLiteral("Intervall Zeit: ") + value.trimmed();
}

// Compares text, not numbers: "0" and "1" have names, while "01" or an empty value gives
// "(unbekannt)".
QString TContractOverviewLogic::IntervalKindText(const QString& value) {
  const QString v = value.trimmed();
  const QString name = v == QLatin1String("0")   ? QStringLiteral("Monate")
                       : v == QLatin1String("1") ? QStringLiteral("Wochen")
                                                 : QStringLiteral("(unbekannt)");
  return QStringLiteral("Intervallart: ") + name;
}

QString TContractOverviewLogic::OpenErrorText() {
  return QStringLiteral(
      "Es ist ein Fehler beim Öffnen der Daten aufgetreten.\r\nEine Reorganisation der Daten könnte das Problem "
      "beheben.\r\n\r\nWenn der Fehler weiterhin auftritt, wenden Sie sich bitte an den Support.");
}

QString TContractOverviewLogic::ProjectLockedText(const QString& project, int status) {
  return QStringLiteral("Wartungsprojekt im Zugriff.\r\n\r\nProjekt: ") + project + QStringLiteral("\r\nCode: ") +
         QString::number(status);
}

QString TContractOverviewLogic::AbortedText() {
  return QStringLiteral(
      "Es wurde festgestellt, dass mindestens ein Projekt\r\nim Zugriff ist. Daher können keine Daten angezeigt "
      "werden.\r\nVersuchen Sie es erneut, indem sie auf \"Aktualisieren\" klicken.");
}

// Loads the form, then the device's stored data, and turns the usable fields into texts. The
// values may be read only after both loads have succeeded; an empty form name, a form that does
// not load or a device without data gives an empty list.
QStringList TContractOverviewLogic::MaskValues(TDMGeraet& forms, const QString& formFile, const QString& kind,
                                               const QString& konto, const QString& stOrtNr, const QString& anlNr) {
  QStringList out;
  if (formFile.trimmed().isEmpty()) return out;
  try {
    if (!forms.LoadDeviceForm(false, formFile.trimmed())) return out;
  } catch (const std::exception&) {
    return out;  // a damaged form shows no values, as a missing one
  }
  if (!forms.ReadDeviceData(kind, konto, stOrtNr, anlNr)) return out;
  const QLocale german(QLocale::German, QLocale::Germany);
  const auto& fields = forms.Fields();
  // The limit counts values taken, not fields passed. It keeps the caller inside its columns: a
  // 71st GerMsk value would land in MessMsk01, and a 71st MessMsk value behind the end of the row.
  for (int i = 0; i < int(fields.size()) && out.size() < TDMGeraet::kSlotCount; ++i) {
    const TDeviceFormField& f = fields[size_t(i)];
    if (f.Width <= 0) continue;
    const char16_t type = f.FieldType.unicode();
    QString text;
    switch (type) {
      case u'B': {
        const QChar c = forms.Char(i);
        // A QString made from a null character would have length 1 and not count as empty.
        text = c.isNull() ? QString() : QString(c);
        break;
      }
      case u'I':
        text = QString::number(forms.Integer(i));
        break;
      case u'R': {
        QLocale plain = german;
        // No thousands separator and five decimals: 1234.5 becomes "1234,50000".
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        text = plain.toString(forms.Real(i), 'f', 5);
        break;
      }
      case u'S':
        text = forms.Text(i);
        break;
      default:
        continue;
    }
    out << text;
  }
  return out;
}

// Returns Loaded with the rows, or another result with no rows and at least one message. The
// tables are local and closed after success and failure alike, so none stays open between two
// calls.
TContractOverviewLogic::TLoadResult TContractOverviewLogic::Load(const std::function<void(int, int)>& progress) {
  FRows.clear();
  FMessages.clear();
  btrv::TBTRVTable projects, sites, devices, contracts, staff;
  projects.SetName(QStringLiteral("WPJOverview"));
  sites.SetName(QStringLiteral("WSOOverview"));
  devices.SetName(QStringLiteral("WANOverview"));
  contracts.SetName(QStringLiteral("WVEOverview"));
  staff.SetName(QStringLiteral("PEROverview"));
  auto closeAll = [&] {
    for (auto* t : {&projects, &sites, &devices, &contracts, &staff}) OverviewClose(*t);
  };
  std::unique_ptr<TDMGeraet> forms;
  try {
    OpenWartTable(FModule, kOvProjects, projects);
    OpenWartTable(FModule, kOvSites, sites);
    OpenWartTable(FModule, kOvDevices, devices);
    OpenWartTable(FModule, kOvContracts, contracts);
    MasterDataTables::DesignFromDefinition(staff, "PER_Table");
    staff.SetDatabase(&FModule.BTRVDatabase1);
    FModule.OpenTableByNumber(kOvStaff, staff);
    // These four are read without a lock; only projects gets one below. Each uses index 0, whose
    // key parts the GetEqual calls must give in the right order.
    for (auto* t : {&sites, &devices, &contracts, &staff}) {
      t->SetLockFlags({});
      t->SetIndexName(t->IndexDefs().IndexNameByNumber(0));
    }
    projects.SetIndexName(projects.IndexDefs().IndexNameByNumber(0));
    projects.SetLockFlags({btrv::tfSingleLock});
    forms = std::make_unique<TDMGeraet>();
  } catch (const std::exception&) {
    // Walking on would list contracts without their projects as if they had none.
    closeAll();
    FMessages << OpenErrorText();
    return TLoadResult::OpenFailed;
  }

  const QStringList& names = FieldNames();
  const int gerAt = FieldIndex(QStringLiteral("GerMsk01")), messAt = FieldIndex(QStringLiteral("MessMsk01"));
  auto at = [](const char* f) { return FieldIndex(QString::fromLatin1(f)); };
  TLoadResult result = TLoadResult::Loaded;
  try {
    const int count = int(contracts.RecordCount());
    int number = 0;
    for (contracts.First(); !contracts.Eof(); contracts.Next()) {
      // Counts skipped contracts too, so that progress runs up to count, while idx numbers only
      // the rows kept.
      ++number;
      if (progress) progress(number, count);
      const QString site = OverviewText(contracts, "StOrtNr"), device = OverviewText(contracts, "AnlNr");
      // Both numbers are parts of the device key, so a contract that lacks one gets no row.
      if (site.isEmpty() || device.isEmpty()) continue;
      QStringList row(names.size());
      row[0] = QString::number(FRows.size() + 1);
      for (const TCopy& c : kContractCopies) row[at(c.Target)] = OverviewText(contracts, c.Source);
      const int konto = contracts.FieldByName(QStringLiteral("Konto")).AsInteger();
      const QString kontoText = QString::number(konto);
      // A contract whose device record is missing still gets its row, with the device and mask
      // columns empty.
      if (devices.GetEqual({konto, site, device})) {
        for (const TCopy& c : kDeviceCopies) row[at(c.Target)] = OverviewText(devices, c.Source);
        auto mask = [&](const char* field, const char* ext, const char* kind) {
          const QString name = row[at(field)];
          // The name is tested before the extension is added, since ".MSK" alone would pass the
          // empty test in MaskValues.
          return name.isEmpty() ? QStringList()
                                : MaskValues(*forms, name + QString::fromLatin1(ext), QString::fromLatin1(kind),
                                             kontoText, site, device);
        };
        const QStringList ger = mask("GeraeteMaskeFormular", ".MSK", "G");
        const QStringList mess = mask("MessMaskeFormular", ".MES", "M");
        for (int i = 0; i < ger.size(); ++i) row[gerAt + i] = ger[i];
        for (int i = 0; i < mess.size(); ++i) row[messAt + i] = mess[i];
      }
      if (sites.GetEqual({konto, site})) {
        for (const TCopy& c : kSiteCopies) row[at(c.Target)] = OverviewText(sites, c.Source);
        const QString monteur = row[at("Sto_MonteurNr")];
        if (!monteur.isEmpty() && staff.GetEqual({QStringLiteral("P"), monteur, 0})) {
          QString name;
          const QString anrede = OverviewText(staff, "Anrede"), bezeichn = OverviewText(staff, "Bezeichn");
          if (!anrede.isEmpty()) name += anrede + QLatin1Char(' ');
          if (!bezeichn.isEmpty()) name += bezeichn + QLatin1Char(' ');
          row[at("Sto_MonteurName")] = name.trimmed();
        }
      }
      bool found = false;
      // The inner handler keeps a failed project read apart from other errors: it ends as
      // ProjectLocked with the table's last status, while a std::exception elsewhere in the loop
      // ends as OpenFailed with its own text.
      try {
        found = projects.GetEqual({konto});
      } catch (const btrv::EBTRVException&) {
        FMessages << ProjectLockedText(kontoText, projects.LastStatus()) << AbortedText();
        result = TLoadResult::ProjectLocked;
        break;
      }
      if (found)
        for (const TCopy& c : kProjectCopies) row[at(c.Target)] = OverviewText(projects, c.Source);
      // Account, site, device and contract number joined by dots and cut to 20 characters: 10000,
      // 0001, 0002 and 000345 give "10000.0001.0002.0003". The contract copies must have run
      // before, as VertragNr is taken from the row.
      row[at("Wartungsschluessel")] =
          QStringList{kontoText, site, device, row[at("VertragNr")]}.join(QLatin1Char('.')).left(20);
      FRows.push_back(row);
    }
  } catch (const std::exception& e) {
    FMessages << QString::fromUtf8(e.what());
    result = TLoadResult::OpenFailed;
  }
  forms.reset();
  closeAll();  // releases the last project's lock
  // A walk broken off halfway has already collected rows; a partial list must not pass for the
  // whole one.
  if (result != TLoadResult::Loaded) FRows.clear();
  return result;
}
