// The contract overview's load against plain SQLite: 10 000 contracts on 5 000 devices (two
// each), 2 000 of the devices with a device form of 20 data fields and a filled sheet. Ours:
// TContractOverviewLogic::Load (the contracts in key order, per contract the keyed reads of
// device, site, technician and project, the project under a single-record lock, and the sheet
// of a device with a form decoded into its columns). Plain SQLite: the same scan and the same
// four keyed look-ups per contract, the sheet's blob read by key and decoded the same way
// (255 -> 0, 16-bit integers, 6-byte reals with five decimals, texts of code page 437), into
// rows of the same texts.
// Target: at most 3x.
//
//   bench_contractoverview [contracts]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BTRVIParams.h"
#include "BTRVValues.h"
#include "ContractOverviewLogic.h"
#include "DMGeraet.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

// Runs every statement in the string, separated by semicolons, and ends the process on the first
// failure, so callers need no error path of their own.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Name, location and code page are set before the file is touched. The file is created only if it
// does not exist yet, then opened; a failed open ends the process, so the returned access is an
// open one.
std::unique_ptr<TVAccess> View(const QString& dir, const char* table, const char* file) {
  auto v = std::make_unique<TVAccess>();
  v->SetRefreshLocations(false);
  v->SetDdfPath(dir);
  v->SetTableName(QString::fromLatin1(table));
  v->SetLocation(dir + QString::fromLatin1(file));
  v->SetDataCodePage(437);
  if (!QFile::exists(dir + QString::fromLatin1(file))) v->Create(0);
  if (v->Open() != 0) {
    std::fprintf(stderr, "open %s: %d\n", file, v->Status());
    std::exit(1);
  }
  return v;
}

// The buffer is cleared first, so a field left out of the list does not carry over the previous
// record's value. A failed insert, such as a duplicate key, ends the process.
void Put(TVAccess& v, std::initializer_list<std::pair<const char*, QString>> fields) {
  v.ClearBuffer();
  for (const auto& [name, value] : fields) v.SetFieldValue(QString::fromLatin1(name), value);
  if (v.Insert() != 0) {
    std::fprintf(stderr, "insert: %d\n", v.Status());
    std::exit(1);
  }
}

// Pads to three digits, so Nr(7) is "007". Both stores take their site, device and contract
// numbers from here, which keeps the text keys equal and their text order numeric.
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

// A header line, a caption line and 20 field lines whose types cycle S, I, R: 7 texts, 7 integers
// and 6 reals. For i = 0 the line is "02|02|S|Wert 1|20|00", for i = 1 "02|03|I|Wert 2|08|00". The
// same lines become the mask file and the layout of every TDMGeraet here, so writer and readers
// agree on the fields.
QStringList MaskLines() {
  QStringList lines{QStringLiteral("01|01|b||60|22|"), QStringLiteral("02|01|A|Kesseldaten|00|00")};
  for (int i = 0; i < 20; ++i) {
    const char type = i % 3 == 0 ? 'S' : i % 3 == 1 ? 'I' : 'R';
    const int width = type == 'S' ? 20 : 8;
    lines << QStringLiteral("02|%1|%2|Wert %3|%4|00").arg(i + 2, 2, 10, QLatin1Char('0')).arg(QChar::fromLatin1(type)).arg(i + 1).arg(width, 2, 10, QLatin1Char('0'));
  }
  return lines;
}

// Device d (0-based): project 1 + d / 10, site 1 + d / 5 % 2, device 1 + d % 5.
struct TNo {
  int Konto, Site, Device;
};
// Ten devices share an account, split over two sites of five. For d = 17 this gives account 2,
// site 2, device 3; no two values of d give the same triple.
TNo DeviceNo(int d) { return {1 + d / 10, 1 + d / 5 % 2, 1 + d % 5}; }

}  // namespace

int main(int argc, char** argv) {
  // Has to happen before QApplication is constructed, which picks its platform plugin then. A
  // platform set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Sends the standard paths to Qt's test locations, away from the user's own settings and data.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // An argument that is not a number reads as 0 and is raised to 20, the smallest run.
  const int contracts = argc > 1 ? std::max(20, std::atoi(argv[1])) : 10000;
  // 10 000 contracts give 5 000 devices and 2 000 forms. withForm serves only the final report;
  // both fill loops choose the devices themselves with d % 5 < 2.
  const int devices = contracts / 2, withForm = devices * 2 / 5;
  // Declared before the module and the logic, so it is destroyed after them and the directory is
  // removed last.
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  const QString forms = tmp.path() + QStringLiteral("/FORM/");
  QDir().mkpath(dir);
  QDir().mkpath(forms);
  std::string error;
  // The dictionary must be on disk before the first View call, which points its access at this
  // directory.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::RootPath = tmp.path() + QStringLiteral("/");
  BTRVI::DataDir = dir;
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = dir;
  // Comes after the loop, which would otherwise overwrite it: slot 9 is the one directory that
  // differs, the one holding KESSEL.MSK.
  BTRVI::Pfad[9] = forms;
  TForm_Controll controll;
  // The global points to a local object, so it is cleared again before the normal return.
  FormControll = &controll;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // The lambda holds its own copy of the settings, so they have to be complete at this point;
  // later changes to the local would not reach the module.
  module.SetSettingsSource([settings] { return settings; });
  {
    // The enclosing block closes the file, and so flushes it, before anything reads the mask.
    QFile mask(forms + QStringLiteral("KESSEL.MSK"));
    mask.open(QIODevice::WriteOnly);
    mask.write(TCodePages::FromUnicode(MaskLines().join(QStringLiteral("\r\n")), TCodePages::cpAnsi));
  }

  // The same values go into both stores.
  auto fill = [&](TDMGeraet& writer, int d) {
    writer.ClearBlock();
    for (int e = 0; e < writer.EntryCount(); ++e) {
      const QChar t = writer.Fields()[size_t(e)].FieldType;
      // The umlaut makes the code page matter when the text is decoded, and the text stays well
      // below the 20 characters of a slot.
      if (t == QLatin1Char('S')) writer.SetText(e, QStringLiteral("Öl-Typ %1").arg(d + e));
      else if (t == QLatin1Char('I')) writer.SetInteger(e, int16_t(1990 + (d + e) % 30));
      else if (t == QLatin1Char('R')) writer.SetReal(e, 24.5 + (d + e) % 50);
    }
  };

  std::printf("filling %d contracts on %d devices...\n", contracts, devices);
  {
    auto wpj = View(dir, "WN_PROJ", "KZ_WPJ_1.DAT");
    auto wso = View(dir, "WN_STO", "KZ_WSO_1.DAT");
    auto wan = View(dir, "WN_ANL", "KZ_WAN_1.DAT");
    auto wve = View(dir, "WN_VER", "KZ_WVE_1.DAT");
    auto per = View(dir, "PER_Table", "KZ_ADR_1.DAT");
    TDMGeraet writer;
    // The layout has to be loaded before fill, which walks the writer's entries and their types.
    writer.LoadDeviceFormLines(MaskLines());
    TLongTextStore::BeginTransaction();
    for (int m = 0; m < 10; ++m)
      Put(*per, {{"KZ", "P"}, {"Konto", QString::number(1001 + m)}, {"Extension", "0"}, {"Anrede", "Herr"},
                 {"Bezeichn", QStringLiteral("Monteur %1").arg(m)}});
    for (int d = 0; d < devices; ++d) {
      const TNo n = DeviceNo(d);
      const QString konto = QString::number(n.Konto);
      // The first of an account's ten devices brings the project with it, so there is one project
      // per account.
      if (d % 10 == 0)
        Put(*wpj, {{"Konto", konto}, {"BetreiberNr", "10003"}, {"BetreiberName1", "Frau"}, {"RechKonto", "10002"},
                   {"RechName1", QStringLiteral("Wohnbau %1").arg(n.Konto)}, {"RechORT", "71032 Böblingen"}});
      // The first of a site's five devices brings the site. As d is a multiple of 5 here, d % 10
      // is 0 or 5, and the sites refer to technicians 1001 and 1006 only.
      if (d % 5 == 0)
        Put(*wso, {{"Konto", konto}, {"StOrtNr", Nr(n.Site)}, {"Bez1", QStringLiteral("Haus %1").arg(d)},
                   {"Ort", "70173 Stuttgart"}, {"Monteur", QString::number(1001 + d % 10)}});
      const bool form = d % 5 < 2;  // two devices in five: 2 000 of 5 000
      // An empty GFormular marks a device without a sheet; the loop moves on before writing one.
      Put(*wan, {{"Konto", konto}, {"StOrtNr", Nr(n.Site)}, {"AnlNr", Nr(n.Device)}, {"Bez1", "Gaskessel"},
                 {"GFormular", form ? QStringLiteral("KESSEL") : QString()}});
      for (int c = 1; c <= 2; ++c)
        Put(*wve, {{"Konto", konto}, {"StOrtNr", Nr(n.Site)}, {"AnlNr", Nr(n.Device)}, {"VertragNr", Nr(c)},
                   {"Bezeichn", "Wartung"}, {"Status", "1"}, {"Intervall", "12"}, {"Termin", "15.01.2025"},
                   {"Preis", "180"}});
      if (!form) continue;
      fill(writer, d);
      // Declared inside the loop, so each device starts with a new sheet whatever the call does to
      // the flag.
      bool isNew = true;
      if (writer.WriteDeviceData(isNew, "G", konto, Nr(n.Site), Nr(n.Device)) != 0) {
        std::fprintf(stderr, "sheet: %d\n", writer.Access().Status());
        return 1;
      }
    }
    TLongTextStore::EndTransaction();
  }

  // Ours.
  QElapsedTimer t;
  // Started before the logic is constructed, so its set-up counts towards our time as well.
  t.start();
  TContractOverviewLogic logic(module);
  // Exactly one row per contract is required; a shorter result would make the measured time
  // meaningless.
  if (logic.Load() != TContractOverviewLogic::TLoadResult::Loaded || logic.Rows().size() != contracts) {
    std::fprintf(stderr, "load: %d rows\n", int(logic.Rows().size()));
    return 1;
  }
  const double ours = double(t.nsecsElapsed()) / 1e6;

  // Plain SQLite.
  sqlite3* db = nullptr;
  const std::string base = tmp.path().toStdString() + "/plain.db";
  sqlite3_open(base.c_str(), &db);
  // Each unique index matches one keyed look-up of the timed loop. wve0 has the columns of the
  // scan's ORDER BY, so SQLite can walk it in key order instead of sorting. per.konto is text
  // because it is looked up with the site's technician number, which is text too.
  Exec(db, "CREATE TABLE wve(konto INTEGER, st TEXT, anl TEXT, nr TEXT, bez TEXT, status INTEGER, intervall INTEGER,"
           " termin TEXT, preis REAL); CREATE UNIQUE INDEX wve0 ON wve(konto, st, anl, nr);"
           "CREATE TABLE wan(konto INTEGER, st TEXT, anl TEXT, bez1 TEXT, gform TEXT); CREATE UNIQUE INDEX wan0 ON wan(konto, st, anl);"
           "CREATE TABLE wso(konto INTEGER, st TEXT, bez1 TEXT, ort TEXT, monteur TEXT); CREATE UNIQUE INDEX wso0 ON wso(konto, st);"
           "CREATE TABLE per(kz TEXT, konto TEXT, ext INTEGER, anrede TEXT, bez TEXT); CREATE UNIQUE INDEX per0 ON per(kz, konto, ext);"
           "CREATE TABLE wpj(konto INTEGER PRIMARY KEY, betr TEXT, betrname1 TEXT, rech TEXT, rechname1 TEXT, rechort TEXT);"
           "CREATE TABLE wge(kz TEXT, konto INTEGER, st TEXT, anl TEXT, daten BLOB); CREATE UNIQUE INDEX wge0 ON wge(kz, konto, st, anl);");
  {
    TDMGeraet writer;
    writer.LoadDeviceFormLines(MaskLines());
    // One transaction around all inserts; otherwise SQLite would commit, and sync to disk, after
    // each row.
    Exec(db, "BEGIN");
    sqlite3_stmt *ive, *ian, *iso, *ipj, *ige, *ipe;
    sqlite3_prepare_v2(db, "INSERT INTO wve VALUES(?,?,?,?,'Wartung',1,12,'15.01.2025',180)", -1, &ive, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO wan VALUES(?,?,?,'Gaskessel',?)", -1, &ian, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO wso VALUES(?,?,?,'70173 Stuttgart',?)", -1, &iso, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO wpj VALUES(?,'10003','Frau','10002',?,'71032 Böblingen')", -1, &ipj, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO wge VALUES('G',?,?,?,?)", -1, &ige, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO per VALUES('P',?,0,'Herr',?)", -1, &ipe, nullptr);
    for (int m = 0; m < 10; ++m) {
      const std::string k = std::to_string(1001 + m), b = "Monteur " + std::to_string(m);
      // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the strings end with
      // the loop pass.
      sqlite3_bind_text(ipe, 1, k.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ipe, 2, b.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ipe);
      sqlite3_reset(ipe);
    }
    for (int d = 0; d < devices; ++d) {
      const TNo n = DeviceNo(d);
      const std::string st = Nr(n.Site).toStdString(), anl = Nr(n.Device).toStdString();
      // The conditions and values in this loop repeat those of the first fill. A change to one
      // must be made in the other, or the comparison at the end may fail or the two loads differ
      // in work.
      if (d % 10 == 0) {
        const std::string name = "Wohnbau " + std::to_string(n.Konto);
        sqlite3_bind_int(ipj, 1, n.Konto);
        sqlite3_bind_text(ipj, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ipj);
        sqlite3_reset(ipj);
      }
      if (d % 5 == 0) {
        const std::string bez = "Haus " + std::to_string(d), m = std::to_string(1001 + d % 10);
        sqlite3_bind_int(iso, 1, n.Konto);
        sqlite3_bind_text(iso, 2, st.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(iso, 3, bez.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(iso, 4, m.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(iso);
        sqlite3_reset(iso);
      }
      const bool form = d % 5 < 2;  // two devices in five: 2 000 of 5 000
      sqlite3_bind_int(ian, 1, n.Konto);
      sqlite3_bind_text(ian, 2, st.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ian, 3, anl.c_str(), -1, SQLITE_TRANSIENT);
      // Both alternatives are literals that outlive the statement, so no copy is needed.
      sqlite3_bind_text(ian, 4, form ? "KESSEL" : "", -1, SQLITE_STATIC);
      sqlite3_step(ian);
      sqlite3_reset(ian);
      for (int c = 1; c <= 2; ++c) {
        const std::string nr = Nr(c).toStdString();
        sqlite3_bind_int(ive, 1, n.Konto);
        sqlite3_bind_text(ive, 2, st.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ive, 3, anl.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ive, 4, nr.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ive);
        sqlite3_reset(ive);
      }
      if (!form) continue;
      fill(writer, d);
      // The blob holds the block in its stored form, which the timed loop turns back with
      // FromStoredBytes.
      const QByteArray stored = TDMGeraet::StoredBytes(writer.Block());
      sqlite3_bind_int(ige, 1, n.Konto);
      sqlite3_bind_text(ige, 2, st.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ige, 3, anl.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(ige, 4, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
      sqlite3_step(ige);
      sqlite3_reset(ige);
    }
    Exec(db, "COMMIT");
    for (sqlite3_stmt* s : {ive, ian, iso, ipj, ige, ipe}) sqlite3_finalize(s);
  }

  // Copies the column into a QString, because SQLite's pointer is valid only until the statement
  // is stepped or reset. NULL becomes a null string, and numeric columns arrive as text.
  auto text = [](sqlite3_stmt* s, int i) {
    const unsigned char* v = sqlite3_column_text(s, i);
    return v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
  };
  sqlite3_stmt *scan, *dev, *site, *staff, *proj, *sheet;
  // All statements are prepared before the timer restarts, so the plain figure covers running them
  // but not compiling them.
  sqlite3_prepare_v2(db, "SELECT konto, st, anl, nr, bez, status, intervall, termin, preis FROM wve ORDER BY konto, st, anl, nr", -1, &scan, nullptr);
  sqlite3_prepare_v2(db, "SELECT bez1, gform FROM wan WHERE konto=? AND st=? AND anl=?", -1, &dev, nullptr);
  sqlite3_prepare_v2(db, "SELECT bez1, ort, monteur FROM wso WHERE konto=? AND st=?", -1, &site, nullptr);
  sqlite3_prepare_v2(db, "SELECT anrede, bez FROM per WHERE kz='P' AND konto=? AND ext=0", -1, &staff, nullptr);
  sqlite3_prepare_v2(db, "SELECT betr, betrname1, rech, rechname1, rechort FROM wpj WHERE konto=?", -1, &proj, nullptr);
  sqlite3_prepare_v2(db, "SELECT daten FROM wge WHERE kz='G' AND konto=? AND st=? AND anl=?", -1, &sheet, nullptr);
  // The form's types in order, as the overview reads them.
  TDMGeraet form;
  form.LoadDeviceFormLines(MaskLines());
  QLocale german(QLocale::German, QLocale::Germany);
  // Five decimals with a comma and no thousands dots: 24.5 becomes "24,50000".
  german.setNumberOptions(QLocale::OmitGroupSeparator);
  const int fieldCount = TContractOverviewLogic::FieldNames().size();
  t.restart();
  QVector<QStringList> rows;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    // Rows are as wide as the overview's own. Columns whose look-up finds nothing stay empty.
    QStringList row(fieldCount);
    const int konto = sqlite3_column_int(scan, 0);
    const QString st = text(scan, 1), anl = text(scan, 2);
    row[0] = QString::number(rows.size() + 1);
    // Scan columns 0 to 8 land in row columns 1 to 9, behind the running number.
    for (int i = 0; i < 9; ++i) row[1 + i] = text(scan, i);
    sqlite3_bind_int(dev, 1, konto);
    // The key is passed on straight from the scan's current row, which stays valid until the scan
    // steps again, without a detour through QString.
    sqlite3_bind_text(dev, 2, reinterpret_cast<const char*>(sqlite3_column_text(scan, 1)), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(dev, 3, reinterpret_cast<const char*>(sqlite3_column_text(scan, 2)), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(dev) == SQLITE_ROW) {
      row[14] = text(dev, 0);
      const QString formName = text(dev, 1);
      row[43] = formName;
      if (!formName.isEmpty()) {
        sqlite3_bind_int(sheet, 1, konto);
        sqlite3_bind_text(sheet, 2, reinterpret_cast<const char*>(sqlite3_column_text(scan, 1)), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(sheet, 3, reinterpret_cast<const char*>(sqlite3_column_text(scan, 2)), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(sheet) == SQLITE_ROW) {
          TDMGeraet::TDeviceData block;
          TDMGeraet::FromStoredBytes(QByteArray(static_cast<const char*>(sqlite3_column_blob(sheet, 0)), sqlite3_column_bytes(sheet, 0)), block);
          // Counts data fields only, so the caption line takes up neither a slot in the block nor
          // a column in the row.
          int k = 0;
          for (const TDeviceFormField& f : form.Fields()) {
            if (!f.IsDataField()) continue;
            // Every value has a slot of 21 bytes, enough for a length byte and 20 characters,
            // whatever its type. Slot 3 starts at byte 63.
            const uint8_t* p = block.data() + 21 * k;
            const char type = char(f.FieldType.unicode());
            // Integers are stored low byte first: CE 07 gives 0x07CE = 1998, and the cast to
            // int16_t restores the sign. A text's length byte is capped at 20, so a bad length
            // cannot read into the next slot.
            row[45 + k] = type == 'I'   ? QString::number(int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8))
                          : type == 'R' ? german.toString(btrv::DecodeReal48(p), 'f', 5)
                                        : TCodePages::ToUnicode(QByteArray(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], 20)), TCodePages::cpOem);
            ++k;
          }
        }
        sqlite3_reset(sheet);
      }
    }
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
    // look-up is reset before the next contract.
    sqlite3_reset(dev);
    sqlite3_bind_int(site, 1, konto);
    sqlite3_bind_text(site, 2, reinterpret_cast<const char*>(sqlite3_column_text(scan, 1)), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(site) == SQLITE_ROW) {
      row[20] = text(site, 0);
      row[23] = text(site, 1);
      row[26] = text(site, 2);
      // Nested in the site's branch because the technician's number comes from the site row; that
      // row must not be reset before this bind has copied it.
      sqlite3_bind_text(staff, 1, reinterpret_cast<const char*>(sqlite3_column_text(site, 2)), -1, SQLITE_TRANSIENT);
      // Gives for example "Herr Monteur 0"; trimming removes the blank left over when either part
      // is empty.
      if (sqlite3_step(staff) == SQLITE_ROW) row[27] = (text(staff, 0) + QLatin1Char(' ') + text(staff, 1)).trimmed();
      sqlite3_reset(staff);
    }
    sqlite3_reset(site);
    sqlite3_bind_int(proj, 1, konto);
    if (sqlite3_step(proj) == SQLITE_ROW)
      for (int i = 0; i < 5; ++i) row[28 + i] = text(proj, i);
    sqlite3_reset(proj);
    row[42] = QStringList{QString::number(konto), st, anl, text(scan, 3)}.join(QLatin1Char('.'));
    rows << row;
  }
  // Taken before finalizing and closing, so clean-up does not count.
  const double plain = double(t.nsecsElapsed()) / 1e6;
  // The statements go first, since sqlite3_close refuses to close a connection that still has open
  // ones.
  for (sqlite3_stmt* s : {scan, dev, site, staff, proj, sheet}) sqlite3_finalize(s);
  sqlite3_close(db);
  // The same contracts in the same order with the same device-data values.
  const int gerAt = TContractOverviewLogic::FieldIndex(QStringLiteral("GerMsk01"));
  const int keyAt = TContractOverviewLogic::FieldIndex(QStringLiteral("Wartungsschluessel"));
  // The loop above uses fixed column numbers. If the overview's layout moves, the run stops here
  // instead of comparing the wrong columns.
  if (gerAt != 45 || keyAt != 42 || rows.size() != logic.Rows().size()) {
    std::fprintf(stderr, "layout or row count differs\n");
    return 1;
  }
  // Only the contract key and the 20 sheet columns are compared. The other columns may be
  // formatted differently; SQLite, for one, returns the price as "180.0".
  for (int r = 0; r < rows.size(); ++r)
    if (rows[r][keyAt] != logic.Rows()[r][keyAt] || rows[r].mid(gerAt, 20) != logic.Rows()[r].mid(gerAt, 20)) {
      std::fprintf(stderr, "row %d differs:\n  plain: %s\n  ours:  %s\n", r, qPrintable(rows[r].mid(gerAt, 20).join('|')),
                   qPrintable(logic.Rows()[r].mid(gerAt, 20).join('|')));
      return 1;
    }
  FormControll = nullptr;

  // The ratio is only reported: a value above the target still ends with exit code 0.
  const double ratio = plain > 0 ? ours / plain : 0;
  std::printf("contract overview of %d contracts (%d devices, %d with a form): ours %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 3)\n",
              contracts, devices, withForm, ours, plain, ratio);
  return 0;
}
