// The scheduling library through the program's main window and its exports.
#include "LibraryFixture.h"

#include "DateTimeUtil.h"

#include <QTest>

#include <cmath>

namespace {

// These tests call the library's two exported functions, one that creates or reshows the
// scheduling window and one that tears it down, and check the window through its Qt properties.
// Create encodes its texts as the export takes them and runs the call under Watch, which returns
// the boxes that appeared. AddEntry writes source records, which the window counts the next time
// it is created or refreshed. The window outlives a single call, so cases that need a new one must
// call Destroy in between.
class KalendorTest : public LibraryFixture {
 protected:
  TSeen Create(THauptform& hf, const QString& firma, const QString& key, const QString& mandant, double date,
               const QString& version) {
    auto create = reinterpret_cast<RuntimeLibraries::TCreateKalendorForm>(
        hf.KalendorLib.Symbol(QStringLiteral("CreateKalendorForm")));
    // Google Test's ASSERT macros return void and cannot be used in this function, so a failed
    // EXPECT is followed by an explicit return of an empty TSeen.
    EXPECT_NE(create, nullptr);
    if (!create) return {};
    // The byte arrays made by S are temporaries that live until the end of the create call, so the
    // pointers from P hold during the call only.
    return Watch([&] {
      create(reinterpret_cast<void*>(hf.winId()), reinterpret_cast<void*>(hf.winId()), P(S(firma)), P(S(key)),
             P(S(mandant)), P(S(QString())), date, P(S(version)));
    });
  }
  void Destroy(THauptform& hf) {
    auto destroy = reinterpret_cast<RuntimeLibraries::TDestroyKalendorForm>(
        hf.KalendorLib.Symbol(QStringLiteral("DestroyKalendorForm")));
    ASSERT_NE(destroy, nullptr);
    destroy();
  }
  // A fault order in repair with its date and time, as the fault service writes it: the
  // window's refresh makes a scheduling entry of it.
  void AddEntry(const QString& monteur, double start) {
    BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
    libcommon::TDM_Global dm(libcommon::TLibraryVariant::Scheduling);
    dm.OpenTableByNumber(81, dm.WST);
    dm.WST.Append();
    // The counter rises before use, so the records of one test are numbered 1, 2, 3. Each test has
    // its own fixture object and starts at 1 again.
    dm.WST.FieldByName(QStringLiteral("SatzZaehler")).SetAsInteger(++FCounter);
    dm.WST.FieldByName(QStringLiteral("Status")).SetAsInteger(1);
    dm.WST.FieldByName(QStringLiteral("MonteurNr")).SetAsString(monteur);
    dm.WST.FieldByName(QStringLiteral("Termin")).SetValue(DateTimeUtil::ToQDate(start));
    // The fraction of the day becomes whole seconds: 46000.3 gives 0.3 * 86400 = 25920 s, which is
    // 07:12:00. Rounding matters because 46000.3 has no exact binary form and truncation could
    // lose a second.
    dm.WST.FieldByName(QStringLiteral("vereinbarteZeit"))
        .SetValue(QTime::fromMSecsSinceStartOfDay(int(std::lround((start - std::floor(start)) * 86400.0)) * 1000));
    dm.WST.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(60);
    dm.WST.Post();
  }
  int FCounter = 0;
};

// Compared character by character after Shown has run. Its "\r\r\n" becomes two line breaks there,
// so the line ends must stay exactly as written.
const QString kEmptyPlanning = QStringLiteral(
    "Hinweis: Es sind keine Einträge vorhanden.\r\n\r\n"
    "Damit ein Termin in der Zeitplanung erscheint, müssen folgende Bedingungen erfüllt sein:\r\n"
    "- Wartungsplanung: Status muss auf \"Warten\" eingestellt sein.\r\n"
    "- Störplanung: Status muss auf \"Reparatur\" eingestellt sein.,\r\r\n"
    "- Die Daten für \"Termin\" und \"vereinbarte Zeit\" müssen hinterlegt sein.\r\n\r\n"
    "Wechseln Sie bitte zur Stör- bzw. Wartungsplanung, um Termine zu vereinbaren.");
const QString kKalendorVersionError =
    QStringLiteral("Diese Version der Zeitplanung ist nicht mit der aufrufenden Wartungsversion kompatibel.");

TEST_F(KalendorTest, VersionCodes) {
  THauptform hf({});
  ASSERT_TRUE(hf.KalendorLib.Loaded());
  struct TCase {
    const char* Version;
    bool Opens;
  };
  // Only the first element names TCase; the braced pairs after it take their type from it.
  for (const TCase& c : {TCase{"Q77", true}, {"Q75", true}, {"Q7", true}, {"Q75;Q77", true}, {"", false},
                         {"Q93", false}}) {
    const TSeen seen = Create(hf, QStringLiteral("1"), QString(), QString(), 0, QLatin1String(c.Version));
    QWidget* w = SchedulingWindow();
    EXPECT_EQ(w != nullptr, c.Opens) << c.Version;
    // An empty planning says so (the information box of the rebuild).
    EXPECT_EQ(seen.Boxes, c.Opens ? QStringList{Shown(kEmptyPlanning)} : QStringList{Shown(kKalendorVersionError)})
        << c.Version;
    if (w) {
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(w->windowTitle(), QStringLiteral("Zeitplanung"));
      EXPECT_EQ(w->parentWidget(), &hf);
      const QStringList open = w->property("OpenFiles").toStringList();
      ASSERT_EQ(open.size(), 6);
      for (const QString& f : open) EXPECT_FALSE(f.isEmpty()) << c.Version;
    }
    // Also runs after a refused version, when there is no window. Without it the next case would
    // meet the window of the previous one.
    Destroy(hf);
    EXPECT_EQ(SchedulingWindow(), nullptr);
  }
}

TEST_F(KalendorTest, TheWindowIsKeptHiddenShownAgainRefreshedAndPositioned) {
  THauptform hf({});
  // Torn down before any call: nothing happens.
  Destroy(hf);
  AddEntry(QStringLiteral("1001"), 46000.3);
  AddEntry(QStringLiteral("1002"), 46001.5);
  // Called outside Watch, so nobody would answer a box here. The two entries written above keep
  // the empty-planning notice away.
  hf.OpenScheduling();  // the side bar's call: no technician chosen, no date
  // A QPointer turns null when its window is deleted, which lets the checks below tell a hidden
  // window from a destroyed one.
  QPointer<QWidget> w = SchedulingWindow();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->property("PlanningEntries").toInt(), 2);
  const QString firstMonteur = w->property("CurrentMonteur").toString();
  w->close();  // hides
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->isVisible());

  // Written while the window is hidden, so the count of 3 below proves that showing it again reads
  // the sources anew.
  AddEntry(QStringLiteral("1002"), 46002.5);
  // Date 0 or an empty key: shown and refreshed, not positioned; another company changes nothing.
  const QStringList files = w->property("OpenFiles").toStringList();
  for (const auto& [key, date] : {std::pair{QStringLiteral("1002"), 0.0}, std::pair{QString(), 46002.6}}) {
    Create(hf, QStringLiteral("2"), key, QStringLiteral("Nord"), date, QStringLiteral("Q77"));
    EXPECT_EQ(SchedulingWindow(), w.data());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->property("PlanningEntries").toInt(), 3);
    EXPECT_EQ(w->property("CurrentMonteur").toString(), firstMonteur);
    EXPECT_EQ(w->property("OpenFiles").toStringList(), files);
  }
  // A technician and a date: the last entry at or before it.
  Create(hf, QStringLiteral("1"), QStringLiteral("1002"), QString(), 46002.0, QStringLiteral("Q77"));
  // Technician 1002 has entries at 46001.5 and 46002.5. The second lies after the requested
  // 46002.0, so the first is chosen.
  EXPECT_EQ(w->property("CurrentMonteur").toString(), QStringLiteral("1002"));
  EXPECT_DOUBLE_EQ(w->property("CurrentStart").toDouble(), 46001.5);

  // Torn down, a new call builds a new window.
  Destroy(hf);
  EXPECT_FALSE(w);
  Create(hf, QStringLiteral("1"), QString(), QString(), 0, QStringLiteral("Q77"));
  ASSERT_NE(SchedulingWindow(), nullptr);
  // The program's close tears the library down and unloads it.
  hf.close();
  EXPECT_TRUE(hf.ShutdownLog.contains(QStringLiteral("Zeitplanung entladen")));
  EXPECT_FALSE(hf.KalendorLib.Loaded());
  EXPECT_EQ(SchedulingWindow(), nullptr);
}

TEST_F(KalendorTest, TenantsAndTheSessionErrorBox) {
  THauptform hf({});
  QDir().mkpath(FRoot + QStringLiteral("NORD"));
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR_Nordwest1234"), QStringLiteral("NORD\\\r\nORVILAN\r\n"));
  // Differs from the tenant "Standard" by case only: "Standard" stays in DATA/BASE, while
  // "standard" follows this file to NORD.
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR_standard"), QStringLiteral("NORD\\\r\nORVILAN\r\n"));
  const QString session = QStringLiteral("ZEITPLANUNG: Dateisystem-/Verzeichnis-/Datenbankfehler!");
  struct TCase {
    const char* Tenant;
    const char* Folder;  // of the scheduling entries; nullptr: the session box, no file open
  };
  for (const TCase& c : {TCase{"", "DATA/BASE"}, {"Standard", "DATA/BASE"}, {"Nordwest1234", "NORD"},
                         {"standard", "NORD"}, {"Sued", nullptr}, {"../x", nullptr}}) {
    const TSeen seen = Create(hf, QStringLiteral("1"), QString(), QLatin1String(c.Tenant), 0, QStringLiteral("Q77"));
    QWidget* w = SchedulingWindow();
    ASSERT_NE(w, nullptr) << c.Tenant;  // the window opens anyway
    const QStringList open = w->property("OpenFiles").toStringList();
    if (c.Folder) {
      EXPECT_EQ(seen.Boxes, QStringList{Shown(kEmptyPlanning)}) << c.Tenant;
      // Dropping the last path section leaves the folder of the sixth file. value(5) yields an
      // empty text instead of failing when the list is shorter.
      EXPECT_EQ(Path(open.value(5)).section(QLatin1Char('/'), 0, -2), Path(FRoot + QLatin1String(c.Folder)))
          << c.Tenant;
    } else {
      ASSERT_EQ(seen.Boxes.size(), 1) << c.Tenant;
      EXPECT_TRUE(seen.Boxes[0].startsWith(session)) << c.Tenant;
      for (const QString& f : open) EXPECT_TRUE(f.isEmpty()) << c.Tenant;
    }
    // A kept window holds on to its open files, so each tenant needs a new one.
    Destroy(hf);
  }
  // Asking for an unknown tenant must not create its directory file.
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("SYSTEM/DDF_DIR_Sued")));
}

}  // namespace
