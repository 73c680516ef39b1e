// The merge fields of maintenance letters: 500 letters of two pages with 40 merge fields each
// (30 of the plan entry, project, site, device and contract, 10 from the device data of a
// 20-entry device form), filled by TDataModuleRich::MergeRecord, against the same reads of the
// table layer (plan entry, customer address, project, site, device, contract, device-data
// record) followed by plain QTextDocument::find / QTextCursor::insertText of the 40 names.
// Target: at most 1.3x.
//
//   bench_mergefields [letters]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DMGeraet.h"
#include "DatenModulBtrieve.h"
#include "DatenModulRich.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WartTables.h"

namespace {

// One letter is made per site, so 500 letters need 250 projects.
constexpr int kSitesPerProject = 2;

// Pads to three digits, 1 giving "001". Fill stores the site, device and contract numbers in this
// form and both timed runs look them up with it, so a change here has to reach all three. A number
// above 999 is not cut, it just gets longer.
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

// The key of one letter's records. Device and contract number are not kept, because Fill numbers
// both 001 under every site.
struct TObject {
  int Project, Site;
  // The Satzzaehler of the plan entry, known only after its Post.
  int Entry = 0;
};

// The record names of the letter and, for the plain run, where their values come from.
struct TName {
  const char* Name;
  // Also the position in the tables array of Plain, so the two orders must stay the same. 5 has no
  // table there and sends the read to the device form.
  int Table;  // 0 plan, 1 project, 2 site, 3 device, 4 contract, 5 device data
  // Null for the device-data names, whose values are found by position instead of by field name.
  const char* Field;
};
// The rows with table 5 must stay in the order of the form's entries: Plain hands them out by
// counting, so G1 gets entry 0 and G10 entry 9. Two names may share a field, as VerPreis and
// Betrag do.
const TName kNames[] = {
    {"ProBez1", 1, "Bez1"}, {"ProBez2", 1, "Bez2"}, {"ProKonto", 1, "Konto"}, {"Betreibername1", 1, "BetreiberName1"},
    {"Betreibername2", 1, "BetreiberName2"}, {"Betreiberstrasse", 1, "BetreiberStrasse"},
    {"Betreiberort", 1, "BetreiberORT"}, {"Rechname1", 1, "RechName1"}, {"Rechname2", 1, "RechName2"},
    {"Rechstrasse", 1, "RechStrasse"}, {"Rechort", 1, "RechORT"}, {"ProAnsprech", 1, "Ansprech"},
    {"StoBez1", 2, "Bez1"}, {"StoStrasse", 2, "Strasse"}, {"StoOrt", 2, "Ort"}, {"StoTelefon", 2, "Telefon"},
    {"AnlBez1", 3, "Bez1"}, {"AnlAnlagenType", 3, "AnlagenType"}, {"AnlBaujahr", 3, "Baujahr"},
    {"AnlKey", 3, "Key"}, {"VerBezeichn", 4, "Bezeichn"}, {"VerPreis", 4, "Preis"}, {"Betrag", 4, "Preis"},
    {"VerWartEnde", 4, "WartEnde"}, {"Vertrag", 4, "Vertrag"}, {"Termin", 0, "Termin"},
    {"vereinbarteZeit", 0, "vereinbarteZeit"}, {"MonteurName", 0, "MonteurName"}, {"WplMonteurNr", 0, "MonteurNr"},
    {"WplAnmerkung", 0, "Anmerkung"}, {"G1", 5, nullptr}, {"G2", 5, nullptr}, {"G3", 5, nullptr}, {"G4", 5, nullptr},
    {"G5", 5, nullptr}, {"G6", 5, nullptr}, {"G7", 5, nullptr}, {"G8", 5, nullptr}, {"G9", 5, nullptr},
    {"G10", 5, nullptr}};
// Letter stops at a literal 40, so a longer list would leave names out of the text without notice.
static_assert(std::size(kNames) == 40);

// Writes what both runs read, and collects one TObject per letter. The form file BENCH.MSK and
// FormControll must be in place before the call.
void Fill(btrv::TDM_Btrieve& module, int letters, std::vector<TObject>& objects) {
  btrv::TBTRVTable wpj, wso, wan, wve, wpl;
  OpenWartTable(module, 75, wpj);
  OpenWartTable(module, 76, wso);
  OpenWartTable(module, 77, wan);
  OpenWartTable(module, 78, wve);
  OpenWartTable(module, 80, wpl);
  for (auto* t : {&wpj, &wso, &wan, &wve, &wpl}) t->SetLockFlags({});
  TVAccess adr;
  FormControll->OpenTable(3, &adr);
  TDMGeraet devices;
  devices.LoadDeviceForm(false, QStringLiteral("BENCH.MSK"));
  btrv::TBTRVDatabase& db = module.BTRVDatabase1;
  // One transaction spans the whole fill, which spares a commit per record.
  db.StartTransaction();
  // Rounds up, so that an odd count still gets its last project: 5 letters give (5 + 1) / 2 = 3
  // projects.
  const int projects = (letters + kSitesPerProject - 1) / kSitesPerProject;
  for (int p = 1; p <= projects; ++p) {
    adr.ClearBuffer();
    adr.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    // The plan entry carries the same number in Kunde, 10001 for project 1, and by it Plain finds
    // this address again.
    adr.SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + p));
    adr.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    adr.SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kunde %1").arg(p));
    adr.Insert();
    wpj.Insert();
    wpj.FieldByName("Konto").SetAsInteger(p);
    wpj.FieldByName("Key").SetAsString(QStringLiteral("PROJEKT %1").arg(p));
    wpj.FieldByName("Bez1").SetAsString(QStringLiteral("Wartung Wohnanlage %1").arg(p));
    wpj.FieldByName("Bez2").SetAsString(QStringLiteral("Bauabschnitt %1").arg(p % 7));
    wpj.FieldByName("Ansprech").SetAsString(QStringLiteral("Frau Muster"));
    wpj.FieldByName("BetreiberName1").SetAsString(QStringLiteral("Herrn"));
    wpj.FieldByName("BetreiberName2").SetAsString(QStringLiteral("Max Muster %1").arg(p));
    wpj.FieldByName("BetreiberStrasse").SetAsString(QStringLiteral("Lindenstraße %1").arg(p));
    wpj.FieldByName("BetreiberORT").SetAsString(QStringLiteral("70173 Stuttgart"));
    wpj.FieldByName("RechName1").SetAsString(QStringLiteral("Firma"));
    wpj.FieldByName("RechName2").SetAsString(QStringLiteral("Wohnbau %1 GmbH").arg(p));
    wpj.FieldByName("RechStrasse").SetAsString(QStringLiteral("Am Markt 2"));
    wpj.FieldByName("RechORT").SetAsString(QStringLiteral("71032 Böblingen"));
    wpj.Post();
    // The second condition ends an odd count in mid-project: with 5 letters, project 3 gets site 1
    // and no site 2.
    for (int s = 1; s <= kSitesPerProject && int(objects.size()) < letters; ++s) {
      wso.Insert();
      wso.FieldByName("Konto").SetAsInteger(p);
      wso.FieldByName("StOrtNr").SetAsString(Nr(s));
      wso.FieldByName("Bez1").SetAsString(QStringLiteral("Haus %1").arg(s));
      wso.FieldByName("Strasse").SetAsString(QStringLiteral("Gartenweg %1").arg(s));
      wso.FieldByName("Ort").SetAsString(QStringLiteral("70565 Stuttgart"));
      wso.FieldByName("Telefon").SetAsString(QStringLiteral("0711 123456"));
      wso.Post();
      wan.Insert();
      wan.FieldByName("Konto").SetAsInteger(p);
      wan.FieldByName("StOrtNr").SetAsString(Nr(s));
      wan.FieldByName("AnlNr").SetAsString(Nr(1));
      wan.FieldByName("Key").SetAsString(QStringLiteral("KESSEL"));
      wan.FieldByName("Bez1").SetAsString(QStringLiteral("Gas-Brennwertkessel 24 kW"));
      wan.FieldByName("AnlagenType").SetAsString(QStringLiteral("Wandgerät"));
      wan.FieldByName("Baujahr").SetAsString(QStringLiteral("01.06.2020"));
      wan.FieldByName("GFormular").SetAsString(QStringLiteral("BENCH"));
      wan.Post();
      wve.Insert();
      wve.FieldByName("Konto").SetAsInteger(p);
      wve.FieldByName("StOrtNr").SetAsString(Nr(s));
      wve.FieldByName("AnlNr").SetAsString(Nr(1));
      wve.FieldByName("VertragNr").SetAsString(Nr(1));
      wve.FieldByName("Bezeichn").SetAsString(QStringLiteral("Jahreswartung Gasheizung"));
      // Unique while a project has fewer than ten sites: project 12, site 1 gives 121.
      wve.FieldByName("Vertrag").SetAsString(QString::number(p * 10 + s));
      wve.FieldByName("Preis").SetAsFloat(180.5 + p);
      wve.FieldByName("WartEnde").SetAsString(QStringLiteral("31.12.2030"));
      wve.Post();
      wpl.Insert();
      wpl.FieldByName("Termin").SetAsString(QStringLiteral("15.03.2027"));
      wpl.FieldByName("Kunde").SetAsString(QString::number(10000 + p));
      wpl.FieldByName("ProjNr").SetAsInteger(p);
      wpl.FieldByName("StOrtNr").SetAsString(Nr(s));
      wpl.FieldByName("AnlNr").SetAsString(Nr(1));
      wpl.FieldByName("VertragNR").SetAsString(Nr(1));
      wpl.FieldByName("MonteurNr").SetAsString(QStringLiteral("1001"));
      wpl.FieldByName("MonteurName").SetAsString(QStringLiteral("Keller"));
      wpl.FieldByName("vereinbarteZeit").SetAsString(QStringLiteral("08:30:00"));
      wpl.FieldByName("Anmerkung").SetAsString(QStringLiteral("Schlüssel beim Hausmeister"));
      wpl.Post();
      TObject o{p, s};
      // The counter is not set above, so it is read back from the posted record. Both runs find
      // the plan entry by this value.
      o.Entry = wpl.FieldByName("Satzzaehler").AsInteger();
      objects.push_back(o);
      // The one form object serves all devices, so the block is emptied before the next device's
      // values go in.
      devices.ClearBlock();
      // Text entries (type S) name project and entry, as "Wert 3-4" for project 3, entry 4. The
      // other types get a plain number: entry 12 at site 2 holds 14.
      for (int e = 0; e < devices.EntryCount(); ++e)
        devices.SetValueText(e, devices.Fields()[size_t(e)].FieldType == QLatin1Char('S')
                                    ? QStringLiteral("Wert %1-%2").arg(p).arg(e)
                                    : QString::number(e + s));
      // Set anew for each device, as none of them has a device-data record yet.
      bool isNew = true;
      // Plain reads the record back with the same four key parts: the project unpadded, site and
      // device with three digits.
      devices.WriteDeviceData(isNew, QStringLiteral("G"), QString::number(p), Nr(s), Nr(1));
    }
  }
  db.EndTransaction();
}

// Two pages of text with the 40 names spread over them.
QString Letter() {
  QString text;
  int n = 0;
  // The names go into the even lines from 0 to 78, one in each, and the lines from 80 on are
  // filler.
  for (int line = 0; line < 110; ++line) {
    text += QStringLiteral("Zeile %1 des Wartungsberichts mit etwas Text, damit die Seite sich füllt. ").arg(line);
    // The opening mark is the character 0xAB that both runs count after filling. The filler has
    // none, so any mark still found belongs to a name that was not replaced.
    if (line % 2 == 0 && n < 40) text += QStringLiteral("«%1» ").arg(QLatin1String(kNames[n++].Name));
    text += QLatin1Char('\n');
  }
  return text;
}

// Returns milliseconds. The marks left over in all letters are summed in left, and that count is
// part of the timed work here as in Plain.
double Ours(btrv::TDM_Btrieve& module, const QTextDocument& letter, const std::vector<TObject>& objects, int* left) {
  // Built before the clock starts, as Plain opens its tables before its own.
  TDataModuleRich rich(&module);
  QElapsedTimer t;
  t.start();
  *left = 0;
  for (const TObject& o : objects) {
    // Filling replaces the names in the document itself, so each letter works on a clone and the
    // template keeps its names for the next. The clone is timed on both sides.
    std::unique_ptr<QTextDocument> doc(letter.clone());
    if (rich.MergeRecord(o.Entry, -1, QString::number(o.Project), Nr(o.Site), Nr(1), Nr(1), doc.get()) !=
        TDataModuleRich::TMergeResult::Ok) {
      // A letter that fails ends the program, since a time over fewer merged letters could not be
      // compared.
      std::fprintf(stderr, "merge: %s\n", qPrintable(rich.ErrorText()));
      std::exit(1);
    }
    *left += int(doc->toRawText().count(QChar(0xAB)));
  }
  return double(t.nsecsElapsed()) / 1e6;
}

// The yardstick: the same records read one by one through the table layer, then a search through
// the document for each name. Opening the tables and loading the form stay outside the measured
// time.
double Plain(btrv::TDM_Btrieve& module, const QTextDocument& letter, const std::vector<TObject>& objects, int* left) {
  btrv::TBTRVTable tables[5];
  // In the order of TName::Table: plan, project, site, device, contract.
  const unsigned numbers[] = {80, 75, 76, 77, 78};
  for (int i = 0; i < 5; ++i) {
    OpenWartTable(module, numbers[i], tables[i]);
    tables[i].SetLockFlags({});
    // The plan entry is looked up by its counter through index 8, the other four by their number
    // keys through index 0. The index must be chosen before the first GetEqual.
    tables[i].SetIndexName(tables[i].IndexDefs().IndexNameByNumber(i == 0 ? 8 : 0));
  }
  TVAccess adr;
  FormControll->OpenTable(3, &adr);
  TDMGeraet devices;
  devices.LoadDeviceForm(false, QStringLiteral("BENCH.MSK"));
  QElapsedTimer t;
  t.start();
  *left = 0;
  for (const TObject& o : objects) {
    std::unique_ptr<QTextDocument> doc(letter.clone());
    // Must come before the address read, which takes the customer number from this record.
    tables[0].GetEqual({o.Entry});
    adr.ClearBuffer();
    adr.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    adr.SetFieldValue(QStringLiteral("Konto"), tables[0].FieldByName("Kunde").AsString().trimmed());
    // Extension is left empty, so the key is incomplete and the read takes the first address at or
    // after it. No name gets a value from this record; it is read for its cost alone.
    adr.GetGreaterOrEqual();
    tables[1].GetEqual({o.Project});
    // The key grows by one part per level: project and site here, then the device, then the
    // contract.
    tables[2].GetEqual({o.Project, Nr(o.Site)});
    tables[3].GetEqual({o.Project, Nr(o.Site), Nr(1)});
    tables[4].GetEqual({o.Project, Nr(o.Site), Nr(1), Nr(1)});
    devices.ReadDeviceData(QStringLiteral("G"), QString::number(o.Project), Nr(o.Site), Nr(1));
    // Counts the device-data names of this letter and starts again at 0 for the next.
    int g = 0;
    for (const TName& n : kNames) {
      const QString value = n.Table == 5 ? devices.ValueText(g++) : tables[n.Table].FieldByName(n.Field).AsString();
      const QString name = QStringLiteral("«%1»").arg(QLatin1String(n.Name));
      QTextCursor from(doc.get());
      for (;;) {
        // Searches on from the last replacement, and a null cursor means that the name does not
        // occur again.
        QTextCursor hit = doc->find(name, from);
        if (hit.isNull()) break;
        // The found name is the cursor's selection, so inserting replaces it.
        hit.insertText(value);
        // The cursor now stands behind the inserted value. Going on from there keeps a value that
        // contains the name itself from being found and replaced without end.
        from = hit;
      }
    }
    *left += int(doc->toRawText().count(QChar(0xAB)));
  }
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

// The order matters: dictionary files and paths before a table is opened, the form file before
// Fill loads it, and the fill before the runs.
int main(int argc, char** argv) {
  // Must be set before QApplication is built, which picks its platform then. A value given by the
  // caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // Text that is no number reads as 0 and so becomes the minimum of 2.
  const int letters = argc > 1 ? std::max(2, std::atoi(argv[1])) : 500;
  // Declared before the module, so the directory is removed after the module is gone.
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  QDir().mkpath(root + QStringLiteral("SYSTEM/FORM"));
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::RootPath = root;
  BTRVI::DataDir = dir;
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = dir;
  // Has to follow the loop, which would overwrite it with the data directory.
  BTRVI::Pfad[9] = root + QStringLiteral("SYSTEM/FORM/");
  TForm_Controll fc;
  // Fill and Plain open the address table through this global. It points to a local object and is
  // therefore reset before main returns.
  FormControll = &fc;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // The lambda holds a reference to settings, which must therefore outlive the module and is
  // declared before it.
  module.SetSettingsSource([&] { return settings; });
  // The device form: 20 entries, the texts first (10 of them fill «G1» … «G10»).
  {
    // The block closes the file at its end, so its content is on disk before TDMGeraet loads it.
    QFile form(root + QStringLiteral("SYSTEM/FORM/BENCH.MSK"));
    if (!form.open(QIODevice::WriteOnly)) return 1;
    for (int e = 0; e < 20; ++e) {
      const char type = e < 10 ? 'S' : (e % 2 ? 'I' : 'R');
      // Entry 0 gives "01 01 S Feld 1|10 01", entry 11 gives "01 12 I Feld 12|10 01".
      form.write(QStringLiteral("%1 %2 %3 Feld %4|10 01\r\n").arg(1, 2, 10, QLatin1Char('0')).arg(e + 1, 2, 10, QLatin1Char('0'))
                     .arg(QLatin1Char(type)).arg(e + 1).toLatin1());
    }
  }

  std::printf("filling %d letters' records...\n", letters);
  std::vector<TObject> objects;
  Fill(module, letters, objects);
  QTextDocument letter;
  letter.setPlainText(Letter());

  int leftOurs = 0, leftPlain = 0;
  Plain(module, letter, objects, &leftPlain);  // warms the engine's caches for both
  const double ours = Ours(module, letter, objects, &leftOurs);
  const double plain = Plain(module, letter, objects, &leftPlain);
  // A mark left on either side means that the two did not do the same work, so no ratio is
  // printed.
  if (leftOurs != 0 || leftPlain != 0) {
    std::fprintf(stderr, "fields left: ours %d, plain %d\n", leftOurs, leftPlain);
    return 1;
  }
  std::printf("merge of %d letters (40 fields, 10 from device data): %.1f ms, plain find/insert %.1f ms, ratio %.2f "
              "(target <= 1.3)\n",
              int(objects.size()), ours, plain, ours / plain);
  FormControll = nullptr;
  return 0;
}
