// The device list for serial letters against plain SQLite: 20 000 devices, 5 000 of them with
// the mask "KESSEL" (a sheet of 20 data fields and a customer address each), the others with
// another mask. Ours: TGERFormLogic builds the columns and fills the list with the addresses
// (the devices read in pages, the sheet and the address read by key per listed device). Plain
// SQLite: the same scan of the devices in key order with the same mask comparison, 5 000 keyed
// reads of the sheet's blob with the same decoding (255 -> 0, 16-bit integers, 6-byte reals,
// texts of code page 437 as German value texts) and 5 000 keyed address reads, into the same
// rows of texts.
// Target: at most 2.5x.
//
//   bench_devicelist [devices]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "BTRVValues.h"
#include "DMGeraet.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "GERFormLogic.h"
#include "GermanFormat.h"
#include "LongTextStore.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

// Device 0 is the first with the mask. Both fills and the expected row count use this constant, so
// the two databases stay alike when it changes.
constexpr int kEvery = 4;  // every fourth device uses the mask

// Runs one or more statements whose rows don't matter and ends the program on the first failure,
// so callers go on without checking a result.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Joins dir and file as they are, so dir must end in a slash. The call in the fill creates the
// file; the later call for the timed part finds it and opens it with its records.
std::unique_ptr<TVAccess> View(const QString& dir, const char* table, const char* file) {
  auto v = std::make_unique<TVAccess>();
  v->SetRefreshLocations(false);
  v->SetDdfPath(dir);
  v->SetTableName(QString::fromLatin1(table));
  v->SetLocation(dir + QString::fromLatin1(file));
  if (!QFile::exists(dir + QString::fromLatin1(file))) v->Create(0);
  if (v->Open() != 0) {
    std::fprintf(stderr, "open %s: %d\n", file, v->Status());
    std::exit(1);
  }
  return v;
}

// Clears the record first, so that a field left out of the list can't keep its value from the
// insert before. A failed insert ends the program.
void Put(TVAccess& v, std::initializer_list<std::pair<const char*, QString>> fields) {
  v.ClearBuffer();
  for (const auto& [name, value] : fields) v.SetFieldValue(QString::fromLatin1(name), value);
  if (v.Insert() != 0) {
    std::fprintf(stderr, "insert: %d\n", v.Status());
    std::exit(1);
  }
}

// Pads to three digits, 7 to "007", so that numbers held as text sort in numeric order up to 999.
// A longer number isn't cut.
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

// The mask: 8 texts, 6 integers, 6 reals, in turn, and a frame and a label that take no slot.
QStringList MaskLines() {
  QStringList lines{QStringLiteral("01|01|b||60|22|"), QStringLiteral("02|01|A|Kesseldaten|00|00")};
  // The types go round S, I, R: i = 0, 3 ... 18 gives seven texts, i = 1, 4 ... 19 seven integers
  // and i = 2, 5 ... 17 six reals.
  for (int i = 0; i < 20; ++i) {
    const char type = i % 3 == 0 ? 'S' : i % 3 == 1 ? 'I' : 'R';
    const int width = type == 'S' ? 20 : 8;
    // The second number starts at 02 because the label above has 01. For i = 0 the line is
    // "02|02|S|Wert 1|20|00", for i = 1 it is "02|03|I|Wert 2|08|00".
    lines << QStringLiteral("02|%1|%2|Wert %3|%4|00").arg(i + 2, 2, 10, QLatin1Char('0')).arg(QChar::fromLatin1(type)).arg(i + 1).arg(width, 2, 10, QLatin1Char('0'));
  }
  return lines;
}

// Device d's project, site and device numbers.
struct TDeviceNo {
  int Konto, Site, Device;
};
// Five devices per site and four sites per project: d = 27 gives project 2, site 2, device 3. Each
// d has its own triple and the triples rise with d, so key order equals the order of filling,
// whichever database is read.
TDeviceNo DeviceNo(int d) { return {1 + d / 20, 1 + d / 5 % 4, 1 + d % 5}; }

// Value texts per value, in the same form the module gives them.
QString RealText(double v) { return GermanFormat::Locale().toString(v, 'g', 12).remove(QLatin1Char('.')); }

}  // namespace

int main(int argc, char** argv) {
  // Lets the program run without a display unless the caller has chosen a platform. Qt reads the
  // variable when the QApplication is built, so it must be set before.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // Text that isn't a number gives 0 and so the minimum of 20, which is one full project with five
  // listed devices (0, 4, 8, 12, 16).
  const int devices = argc > 1 ? std::max(20, std::atoi(argv[1])) : 20000;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  const QString forms = tmp.path() + QStringLiteral("/FORM/");
  QDir().mkpath(dir);
  QDir().mkpath(forms);
  std::string error;
  // Must come before the first View, which names this directory as the place of the dictionary
  // files.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::RootPath = tmp.path() + QStringLiteral("/");
  BTRVI::DataDir = dir;
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = dir;
  // Has to follow the loop, which would otherwise set this entry back to the data directory. The
  // mask file is written to the forms directory below.
  BTRVI::Pfad[9] = forms;
  TForm_Controll controll;
  // The global points at a local of main, so it is valid only while main runs; it is cleared at
  // the end.
  FormControll = &controll;
  {
    // The braces destroy the file object, which flushes and closes it, before the timed part loads
    // the mask from disk.
    QFile mask(forms + QStringLiteral("KESSEL.MSK"));
    mask.open(QIODevice::WriteOnly);
    mask.write(TCodePages::FromUnicode(MaskLines().join(QStringLiteral("\r\n")), TCodePages::cpAnsi));
  }

  std::printf("filling %d devices...\n", devices);
  {
    auto anl = View(dir, "WN_ANL", "KZ_WAN_1.DAT");
    auto adr = View(dir, "DEB_Table", "KZ_ADR_1.DAT");
    TDMGeraet writer;
    // Takes the layout straight from the lines, while the timed part loads the same lines from the
    // file, so the fields written match the fields read.
    writer.LoadDeviceFormLines(MaskLines());
    // One transaction spans the whole fill and ends before the timed part opens its own views.
    TLongTextStore::BeginTransaction();
    for (int d = 0; d < devices; ++d) {
      const TDeviceNo n = DeviceNo(d);
      const bool listed = d % kEvery == 0;
      const QString deb = QString::number(10000 + d);
      // Devices without the mask get another one and no account, so the list has to read them and
      // pass over them.
      Put(*anl, {{"Konto", QString::number(n.Konto)},
                 {"StOrtNr", Nr(n.Site)},
                 {"AnlNr", Nr(n.Device)},
                 {"DebKonto", listed ? deb : QString()},
                 {"GFormular", listed ? QStringLiteral("KESSEL") : QStringLiteral("THERME")}});
      if (!listed) continue;
      Put(*adr, {{"KZ", "D"}, {"Konto", deb}, {"Extension", "0"}, {"Anrede", "Firma"},
                 {"Bezeichn", QStringLiteral("Kunde %1").arg(d)}, {"Branche", "Heizung"}, {"Postfach", ""},
                 {"Strasse", QStringLiteral("Hauptstraße %1").arg(d % 200)}, {"Ort", "70173 Stuttgart"}});
      writer.ClearBlock();
      // The values follow from d and e alone: for d = 4, entry 0 is "Öl-Typ 4", entry 1 is 1995
      // and entry 2 is 30.5. The plain fill below repeats these formulas, and a change in just one
      // of them makes the final comparison fail.
      for (int e = 0; e < writer.EntryCount(); ++e) {
        const QChar t = writer.Fields()[size_t(e)].FieldType;
        if (t == QLatin1Char('S')) writer.SetText(e, QStringLiteral("Öl-Typ %1").arg(d + e));
        else if (t == QLatin1Char('I')) writer.SetInteger(e, int16_t(1990 + (d + e) % 30));
        else if (t == QLatin1Char('R')) writer.SetReal(e, 24.5 + (d + e) % 50);
      }
      bool isNew = true;
      // The sheet's key is "G", project, site and device, the same four parts as the unique index
      // wge0 on the plain side.
      if (writer.WriteDeviceData(isNew, "G", QString::number(n.Konto), Nr(n.Site), Nr(n.Device)) != 0) {
        std::fprintf(stderr, "sheet: %d\n", writer.Access().Status());
        return 1;
      }
    }
    TLongTextStore::EndTransaction();
  }

  // Ours.
  auto anl = View(dir, "WN_ANL", "KZ_WAN_1.DAT");
  auto adr = View(dir, "DEB_Table", "KZ_ADR_1.DAT");
  TDMGeraet dm;
  QElapsedTimer t;
  // The time takes in loading the mask and building the columns as well as filling the list.
  // Opening the two tables is left out.
  t.start();
  dm.LoadDeviceForm(false, QStringLiteral("KESSEL.MSK"));
  // The list gets bare pointers to the two views, so anl and adr must live as long as it is used.
  TGERFormLogic list(dm, anl.get(), adr.get());
  list.BuildColumns(true);
  const bool missing = list.FillList(QStringLiteral("KESSEL.MSK"));
  const double ours = double(t.nsecsElapsed()) / 1e6;
  // Rounds up because device 0 counts: 21 devices give (21 + 3) / 4 = 6, namely 0, 4, 8, 12, 16
  // and 20.
  const int expected = (devices + kEvery - 1) / kEvery;
  if (missing || list.Rows().size() != expected) {
    std::fprintf(stderr, "list: %d rows (expected %d)%s\n", int(list.Rows().size()), expected, missing ? ", address missing" : "");
    return 1;
  }

  // Plain SQLite.
  sqlite3* db = nullptr;
  const std::string base = tmp.path().toStdString() + "/plain";
  sqlite3_open((base + "wan.db").c_str(), &db);
  // Each table gets a file of its own, joined through ATTACH so that one connection serves all
  // three.
  Exec(db, "ATTACH DATABASE '" + base + "wge.db' AS wge; ATTACH DATABASE '" + base + "adr.db' AS adr;");
  Exec(db, "CREATE TABLE main.wan(konto INTEGER, stortnr TEXT, anlnr TEXT, debkonto TEXT, gformular TEXT);"
           "CREATE INDEX main.wan0 ON wan(konto, stortnr, anlnr);"
           "CREATE TABLE wge.wge(kz TEXT, konto INTEGER, stortnr TEXT, anlnr TEXT, daten BLOB);"
           "CREATE UNIQUE INDEX wge.wge0 ON wge(kz, konto, stortnr, anlnr);"
           "CREATE TABLE adr.adr(kz TEXT, konto TEXT, ext INTEGER, anrede TEXT, bezeichn TEXT, branche TEXT,"
           " postfach TEXT, strasse TEXT, ort TEXT);"
           "CREATE UNIQUE INDEX adr.adr0 ON adr(kz, konto, ext);");
  {
    TDMGeraet writer;
    writer.LoadDeviceFormLines(MaskLines());
    sqlite3_stmt *iw, *ig, *ia;
    sqlite3_prepare_v2(db, "INSERT INTO wan VALUES(?,?,?,?,?)", -1, &iw, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO wge VALUES('G',?,?,?,?)", -1, &ig, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO adr VALUES('D',?,0,'Firma',?,'Heizung','',?,'70173 Stuttgart')", -1, &ia, nullptr);
    Exec(db, "BEGIN");
    for (int d = 0; d < devices; ++d) {
      const TDeviceNo n = DeviceNo(d);
      const bool listed = d % kEvery == 0;
      const std::string deb = std::to_string(10000 + d), site = Nr(n.Site).toStdString(), dev = Nr(n.Device).toStdString();
      sqlite3_bind_int(iw, 1, n.Konto);
      // The strings end with this pass of the loop, so SQLite has to copy them. The mask names
      // below are literals that outlive the statement and need no copy.
      sqlite3_bind_text(iw, 2, site.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(iw, 3, dev.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(iw, 4, listed ? deb.c_str() : "", -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(iw, 5, listed ? "KESSEL" : "THERME", -1, SQLITE_STATIC);
      sqlite3_step(iw);
      sqlite3_reset(iw);
      if (!listed) continue;
      writer.ClearBlock();
      for (int e = 0; e < writer.EntryCount(); ++e) {
        const QChar t = writer.Fields()[size_t(e)].FieldType;
        if (t == QLatin1Char('S')) writer.SetText(e, QStringLiteral("Öl-Typ %1").arg(d + e));
        else if (t == QLatin1Char('I')) writer.SetInteger(e, int16_t(1990 + (d + e) % 30));
        else if (t == QLatin1Char('R')) writer.SetReal(e, 24.5 + (d + e) % 50);
      }
      // Stores the block in the form that FromStoredBytes takes apart again in the timed loop, so
      // the decoding there has real work to do.
      const QByteArray stored = TDMGeraet::StoredBytes(writer.Block());
      sqlite3_bind_int(ig, 1, n.Konto);
      sqlite3_bind_text(ig, 2, site.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ig, 3, dev.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(ig, 4, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
      sqlite3_step(ig);
      sqlite3_reset(ig);
      const std::string name = ("Kunde " + std::to_string(d)), street = QStringLiteral("Hauptstraße %1").arg(d % 200).toStdString();
      sqlite3_bind_text(ia, 1, deb.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ia, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ia, 3, street.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ia);
      sqlite3_reset(ia);
    }
    Exec(db, "COMMIT");
    for (sqlite3_stmt* s : {iw, ig, ia}) sqlite3_finalize(s);
  }

  sqlite3_stmt *scan, *sheet, *address;
  // The three statements are prepared before the timer restarts, so the plain time holds just the
  // reading and the building of rows.
  sqlite3_prepare_v2(db, "SELECT konto, stortnr, anlnr, debkonto, gformular FROM wan ORDER BY konto, stortnr, anlnr", -1, &scan, nullptr);
  sqlite3_prepare_v2(db, "SELECT daten FROM wge WHERE kz='G' AND konto=? AND stortnr=? AND anlnr=?", -1, &sheet, nullptr);
  sqlite3_prepare_v2(db, "SELECT anrede, bezeichn, branche, postfach, strasse, ort FROM adr WHERE kz='D' AND konto=? AND ext=0", -1,
                     &address, nullptr);
  std::vector<char> types;
  // Columns with a negative Entry come from the row number or the address and have no slot. The
  // k-th type kept here is used for slot k below, so the data columns must stand in slot order.
  for (const TGERColumn& c : list.Columns())
    if (c.Entry >= 0) types.push_back(char(c.Type.unicode()));
  auto text = [](sqlite3_stmt* s, int i) {
    const unsigned char* v = sqlite3_column_text(s, i);
    return v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
  };
  t.restart();
  QVector<QStringList> rows;
  const QString mask = QStringLiteral("KESSEL");
  while (sqlite3_step(scan) == SQLITE_ROW) {
    // The mask is compared here and not in the SQL, so the scan hands over each device, with or
    // without the mask. Blanks at the ends and upper or lower case make no difference.
    if (text(scan, 4).trimmed().compare(mask, Qt::CaseInsensitive) != 0) continue;
    sqlite3_bind_int(sheet, 1, sqlite3_column_int(scan, 0));
    sqlite3_bind_text(sheet, 2, reinterpret_cast<const char*>(sqlite3_column_text(scan, 1)), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sheet, 3, reinterpret_cast<const char*>(sqlite3_column_text(scan, 2)), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(sheet) != SQLITE_ROW) {
      sqlite3_reset(sheet);
      continue;
    }
    TDMGeraet::TDeviceData block;
    // The blob's pointer ends with the reset below, so the bytes are copied and decoded before it.
    TDMGeraet::FromStoredBytes(QByteArray(static_cast<const char*>(sqlite3_column_blob(sheet, 0)), sqlite3_column_bytes(sheet, 0)),
                               block);
    sqlite3_reset(sheet);
    QStringList row;
    // Numbers start at 1 and fill the first two columns, to match the rows of the list.
    const QString number = QString::number(rows.size() + 1);
    row << number << number;
    const QString deb = text(scan, 3).trimmed();
    row << deb;
    sqlite3_bind_text(address, 1, reinterpret_cast<const char*>(sqlite3_column_text(scan, 3)), -1, SQLITE_TRANSIENT);
    // Address texts are cut to 30 characters, or a longer one would differ from the list's row.
    if (sqlite3_step(address) == SQLITE_ROW)
      for (int i = 0; i < 6; ++i) row << text(address, i).left(30);
    sqlite3_reset(address);
    for (size_t k = 0; k < types.size(); ++k) {
      // A slot takes 21 bytes whatever its type, so slot 3 starts at byte 63. A text has its
      // length in the first byte and up to 20 characters after it; the min keeps a larger length
      // from running into the next slot.
      const uint8_t* p = block.data() + 21 * k;
      // The low byte comes first: 1995 is stored as CB 07 and put together as 0x07CB. The cast to
      // int16_t brings back negative values.
      if (types[k] == 'I') row << QString::number(int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8));
      else if (types[k] == 'R') row << RealText(btrv::DecodeReal48(p));
      else
        row << TCodePages::ToUnicode(QByteArray(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], 20)), TCodePages::cpOem)
                   .replace(QLatin1Char('"'), QStringLiteral("´´"));
    }
    rows << row;
  }
  const double plain = double(t.nsecsElapsed()) / 1e6;
  // Statements must be finalized first, since sqlite3_close refuses to close a connection that
  // still has some.
  for (sqlite3_stmt* s : {scan, sheet, address}) sqlite3_finalize(s);
  sqlite3_close(db);
  // Compares each text of each row, so a ratio is printed only when both sides built the same
  // list.
  if (rows != list.Rows()) {
    std::fprintf(stderr, "the rows differ (%d plain, %d ours)\n", int(rows.size()), int(list.Rows().size()));
    if (!rows.isEmpty() && !list.Rows().isEmpty())
      std::fprintf(stderr, "  plain: %s\n  ours:  %s\n", qPrintable(rows[0].join('|')), qPrintable(list.Rows()[0].join('|')));
    return 1;
  }
  FormControll = nullptr;

  // The target is printed for the reader and not enforced: a ratio above it still ends with 0.
  const double ratio = plain > 0 ? ours / plain : 0;
  std::printf("device list of %d devices, %d listed: ours %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2.5)\n",
              devices, int(rows.size()), ours, plain, ratio);
  return 0;
}
