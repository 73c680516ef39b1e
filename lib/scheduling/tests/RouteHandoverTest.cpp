// The hand-over of the visits to route planning, headless against the bytes of its files.
#include "LockHolderProcess.h"
#include "RouteHandover.h"
#include "SchedulingFixture.h"

using kalendor::TPlanningEntries;
using kalendor::TRouteHandover;

namespace {

// Works on real files below the test root: the helpers fill the customer and site tables, Run
// makes the hand-over, and File and Lines read back the bytes it wrote.
class RouteHandoverTest : public SchedulingFixture {
 protected:
  // The base class must run first, because it sets BTRVI::DataDir, from which the folder is
  // derived. The folder itself is not created here; a test that needs files in it beforehand makes
  // it.
  void SetUp() override {
    SchedulingFixture::SetUp();
    FFolder = kalendor::HandOverFolder(BTRVI::DataDir);
  }
  void AddCustomer(const char* konto, const char* name, const char* ort) {
    FDM->DEB.Append();
    FDM->DEB.FieldByName(QStringLiteral("KZ")).SetAsString(QStringLiteral("D"));
    FDM->DEB.FieldByName(QStringLiteral("Konto")).SetAsString(QString::fromUtf8(konto));
    FDM->DEB.FieldByName(QStringLiteral("Anrede")).SetAsString(QStringLiteral("Herrn"));
    FDM->DEB.FieldByName(QStringLiteral("Bezeichn")).SetAsString(QString::fromUtf8(name));
    FDM->DEB.FieldByName(QStringLiteral("Strasse")).SetAsString(QStringLiteral("Hauptstraße 1"));
    FDM->DEB.FieldByName(QStringLiteral("Ort")).SetAsString(QString::fromUtf8(ort));
    FDM->DEB.Post();
  }
  // A visit finds its site through two values: its ProjNr equals the site's Konto and its StOrtNr
  // the site's StOrtNr.
  void AddSite(int konto, const char* nr, const char* bez1, const char* ort) {
    FDM->WSTo.Append();
    FDM->WSTo.FieldByName(QStringLiteral("Konto")).SetAsInteger(konto);
    FDM->WSTo.FieldByName(QStringLiteral("StOrtNr")).SetAsString(QString::fromLatin1(nr));
    FDM->WSTo.FieldByName(QStringLiteral("Bez1")).SetAsString(QString::fromUtf8(bez1));
    FDM->WSTo.FieldByName(QStringLiteral("Strasse")).SetAsString(QStringLiteral("Marienplatz 8"));
    FDM->WSTo.FieldByName(QStringLiteral("Ort")).SetAsString(QString::fromUtf8(ort));
    FDM->WSTo.Post();
  }
  // Rebuilds the planning list before the hand-over, so that sources added or changed since the
  // last call are taken into account.
  TRouteHandover::TResult Run(const QStringList& labels) {
    TPlanningEntries(*FDM).ReloadPlanningList();
    return TRouteHandover(*FDM).Run(labels, FFolder);
  }
  QByteArray File(const QString& name) {
    QFile f(FFolder + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }
  // Splits at the line feed only, so each line keeps its carriage return and the tests can check
  // the line ends. The empty piece after the last line feed is dropped: "a\r\nb\r\n" gives two
  // lines, not three.
  QList<QByteArray> Lines(const QString& name) {
    QList<QByteArray> lines = File(name).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  QString FFolder;
  const QDate FDay{2026, 3, 3};
};

TEST_F(RouteHandoverTest, OneFilePerTechnicianWithSiteOrCustomerAddress) {
  AddCustomer("10001", "Max Müller", "Augsburg");
  AddCustomer("10002", "Frau Lang", "Frankfurt am Main");
  AddSite(7, "001", "Praxis Dr. Huber", "80331 München");
  AddSource('S', {.Counter = 1, .Termin = FDay, .Zeit = QTime(8, 30), .Vorgabe = 90, .Monteur = "12", .ProjNr = 7,
                  .Kunde = "10001"});
  SetSource('S', 1, QStringLiteral("StOrtNr"), QStringLiteral("001"));
  // Holds a semicolon and a line break, the two things that would break a row of the file apart.
  // The expected row has a comma for the one and two blanks for the other.
  SetSource('S', 1, QStringLiteral("Arbeiten"), QStringLiteral("Brenner prüfen; Düse tauschen\r\nDichtung"));
  // ProjNr 0 has no site, so the customer's address is expected. The fraction in 12.5 shows that
  // the value is written with a decimal comma.
  AddSource('P', {.Counter = 2, .Termin = FDay, .Zeit = QTime(10, 0), .Vorgabe = 12.5, .Monteur = "12", .ProjNr = 0,
                  .Kunde = "10001"});
  AddSource('P', {.Counter = 3, .Termin = FDay, .Zeit = QTime(9, 0), .Vorgabe = 30, .Monteur = "13", .ProjNr = 9,
                  .Kunde = "10002"});  // site 9.001 not found: the customer's address
  // No visit belongs to the label "?3". It must neither fail the run nor add a file, hence two
  // files for three labels.
  const TRouteHandover::TResult r = Run({QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("?3")});
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_EQ(r.Files.size(), 2);
  const QList<QByteArray> lines = Lines(QStringLiteral("12.CSV"));
  ASSERT_EQ(lines.size(), 3);
  for (const QByteArray& l : lines) EXPECT_TRUE(l.endsWith('\r')) << l.constData();
  EXPECT_EQ(lines[0], QByteArray(kalendor::kHandOverHeader) + "\r");
  // With a site, its name stands in the second column and the three after it stay empty. The town
  // is split into postal code and place, and the umlauts are single Latin-1 bytes.
  EXPECT_EQ(lines[1], QByteArray("10001 /1;Praxis Dr. Huber;;;;Marienplatz 8;80331;M\xFC" "nchen;Brenner pr\xFC" "fen, D\xFC"
                                 "se tauschen  Dichtung;Termin: 03.03.2026;Zeit: 08:30:00;Vorgabezeit: 90\r"));
  // The literals are broken after an escape because a hex escape takes in every hex digit that
  // follows: "\xDFe" would be read as one character. The town has no postal code, so that column
  // is empty.
  EXPECT_EQ(lines[2], QByteArray("10001 /2;Herrn;Max M\xFCller;;;Hauptstra\xDF" "e 1;;Augsburg;;Termin: 03.03.2026;"
                                 "Zeit: 10:00:00;Vorgabezeit: 12,5\r"));
  const QList<QByteArray> other = Lines(QStringLiteral("13.CSV"));
  ASSERT_EQ(other.size(), 2);
  // The number after the slash counts the rows of one file and is not the visit's Counter: the
  // visit with Counter 3 is "/1" here.
  EXPECT_TRUE(other[1].startsWith("10002 /1;Herrn;Frau Lang;;;Hauptstra\xDF" "e 1;;Frankfurt am Main;;")) << other[1].constData();
}

TEST_F(RouteHandoverTest, OldFilesGoUsersFilesStayAndNamesStayInTheFolder) {
  AddCustomer("10001", "Max Müller", "86150 Augsburg");
  AddSource('S', {.Counter = 1, .Termin = FDay, .Zeit = QTime(8, 30), .Vorgabe = 90, .Monteur = "../x", .Kunde = "10001"});
  AddSource('S', {.Counter = 2, .Termin = FDay, .Zeit = QTime(9, 30), .Vorgabe = 90, .Monteur = "7", .Kunde = "10001"});
  ASSERT_TRUE(QDir().mkpath(FFolder));
  // ASSERT_TRUE in the lambda leaves only the lambda; the failure is recorded, but the test itself
  // goes on.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(FFolder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(QStringLiteral("99.CSV"), QByteArray(kalendor::kHandOverHeader) + "\r\nalt\r\n");  // an earlier hand-over
  write(QStringLiteral("touren.csv"), "Tour;Fahrer\r\n1;Keller\r\n");                        // the user's own
  // No label names technician 99, so his file can only disappear through the clearing of the
  // folder, not by being overwritten.
  const TRouteHandover::TResult r = Run({QStringLiteral("../x"), QStringLiteral("7"), QStringLiteral("7")});
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_FALSE(QFile::exists(FFolder + QStringLiteral("99.CSV")));
  EXPECT_TRUE(QFile::exists(FFolder + QStringLiteral("touren.csv")));
  // A repeated label writes the same file again.
  EXPECT_EQ(r.Files.size(), 3);
  // The header and one visit: the second writing replaces the file and does not append to it.
  EXPECT_EQ(Lines(QStringLiteral("7.CSV")).size(), 2);
  for (const QString& f : r.Files) EXPECT_EQ(QFileInfo(f).absolutePath() + QLatin1Char('/'), QDir(FFolder).absolutePath() + QLatin1Char('/'));
  // FFolder ends in a slash, so absolutePath gives the folder itself and the checked path is x.CSV
  // in the directory above it, where an unchanged label would have led.
  EXPECT_FALSE(QFile::exists(QFileInfo(FFolder).absolutePath() + QStringLiteral("/../x.CSV")));

  // The folder's name taken by a file: the reason, nothing written.
  QDir(FFolder).removeRecursively();
  // Without its trailing slash the path names a plain file, which then stands where the directory
  // would have to be created.
  QFile blocker(FFolder.chopped(1));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const TRouteHandover::TResult blocked = Run({QStringLiteral("7")});
  EXPECT_FALSE(blocked.Ok);
  EXPECT_TRUE(blocked.FolderFailed);
  EXPECT_TRUE(blocked.Error.startsWith(QStringLiteral("Kann Verzeichnis: "))) << blocked.Error.toStdString();
  EXPECT_TRUE(blocked.Error.endsWith(QStringLiteral(" nicht erstellen!")));
}

// Without "Pro Monteur eine Zeile" every visit has a row of its own, labelled with its
// technician: his file is written once per row, and holds all of his visits each time.
TEST_F(RouteHandoverTest, OneRowPerVisitStillWritesOneFileOfAllHisVisits) {
  AddCustomer("10001", "Max Müller", "86150 Augsburg");
  // The second visit is a plan entry and the other two are fault orders, so the file has to bring
  // both tables together.
  for (int i = 1; i <= 3; ++i)
    AddSource(i == 2 ? 'P' : 'S', {.Counter = i, .Termin = FDay, .Zeit = QTime(7 + i, 0), .Vorgabe = 30, .Monteur = "7",
                                   .Kunde = "10001"});
  const TRouteHandover::TResult r = Run({QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("7")});
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  // The result lists a path for each label; the set reduces the three equal paths to one.
  EXPECT_EQ(QSet<QString>(r.Files.begin(), r.Files.end()).size(), 1);
  const QList<QByteArray> lines = Lines(QStringLiteral("7.CSV"));
  ASSERT_EQ(lines.size(), 4);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(lines[i].startsWith("10001 /" + QByteArray::number(i))) << lines[i].constData();
  EXPECT_EQ(QDir(FFolder).entryList(QDir::Files), QStringList{QStringLiteral("7.CSV")});
}

TEST_F(RouteHandoverTest, ALongProjectNumberFindsItsOwnSite) {
  AddCustomer("10001", "Max Müller", "86150 Augsburg");
  // Both sites have the number 001 and differ only in the project. A search with 12345 cut to four
  // digits would end at this one.
  AddSite(1234, "001", "Falsches Projekt", "70000 Irgendwo");
  AddSite(12345, "001", "Richtiges Projekt", "80331 München");
  AddSource('S', {.Counter = 1, .Termin = FDay, .Zeit = QTime(8, 30), .Vorgabe = 90, .Monteur = "12", .ProjNr = 12345,
                  .Kunde = "10001"});
  const TRouteHandover::TResult r = Run({QStringLiteral("12")});
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  const QList<QByteArray> lines = Lines(QStringLiteral("12.CSV"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith("10001 /1;Richtiges Projekt;")) << lines[1].constData();
}

TEST_F(RouteHandoverTest, ASiteFileHeldExclusivelyElsewhereEndsTheRunWithItsReason) {
  AddCustomer("10001", "Max Müller", "86150 Augsburg");
  AddSource('S', {.Counter = 1, .Termin = FDay, .Zeit = QTime(8, 30), .Vorgabe = 90, .Monteur = "12", .Kunde = "10001"});
  // Done here and not through Run, because it needs the tables open and the site file is out of
  // reach later on.
  TPlanningEntries(*FDM).ReloadPlanningList();
  const QString sites = FDM->WSTo.TableName();
  FDM.reset();  // no open file across the fork
  TLockHolderProcess holder;
  // The function opens the site file in the other process. The returned pointer keeps the table
  // open there, and a null pointer reports that it could not be opened.
  ASSERT_TRUE(holder.Start([&]() -> std::shared_ptr<void> {
    auto v = std::make_shared<TVAccess>();
    v->SetRefreshLocations(false);
    v->SetDdfPath(FRoot + QStringLiteral("DATA/BASE/"));
    v->SetTableName(QStringLiteral("WN_STO"));
    v->SetLocation(sites);
    v->SetOpenMode(omExclusive);
    return v->Open() == 0 ? v : nullptr;
  }));
  FDM = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Scheduling);
  // The site table, number 76 in the fixture, is left out because its file is held by the other
  // process. The run therefore meets the lock itself.
  for (auto [n, t] : {std::pair{3u, &FDM->DEB}, {81u, &FDM->WST}, {80u, &FDM->WPL}, {84u, &FDM->WPN}})
    FDM->OpenTableByNumber(n, *t);
  const TRouteHandover::TResult r = TRouteHandover(*FDM).Run({QStringLiteral("12")}, FFolder);
  EXPECT_FALSE(r.Ok);
  // Tells this failure from the one in which the folder could not be created.
  EXPECT_FALSE(r.FolderFailed);
  EXPECT_FALSE(r.Error.isEmpty());
  EXPECT_FALSE(QFile::exists(FFolder + QStringLiteral("12.CSV")));
}

// A first word with digits is split off as the postal code, even with a country prefix as in
// "D-123". "1234567" is not accepted as one, and the text then stays whole in the place.
TEST_F(RouteHandoverTest, TownTextsAndValues) {
  struct TCase {
    const char *Town, *Plz, *Ort;
  };
  for (const TCase& c : {TCase{"80331 München", "80331", "München"}, {"Augsburg", "", "Augsburg"},
                         {"Frankfurt am Main", "", "Frankfurt am Main"}, {"D-123 Ulm", "D-123", "Ulm"},
                         {"1234567 X", "", "1234567 X"}, {"", "", ""}}) {
    QString plz, ort;
    kalendor::SplitTown(QString::fromUtf8(c.Town), plz, ort);
    EXPECT_EQ(plz, QString::fromUtf8(c.Plz)) << c.Town;
    EXPECT_EQ(ort, QString::fromUtf8(c.Ort)) << c.Town;
  }
  // Each character is replaced by itself, so a carriage return and line feed become two blanks.
  EXPECT_EQ(kalendor::HandOverValue(QStringLiteral("a;b\r\nc")), QStringLiteral("a,b  c"));
  EXPECT_EQ(kalendor::HandOverFolder(QStringLiteral("/x/DATA/BASE/")), QStringLiteral("/x/DATA/MapPoint/"));
}

}  // namespace
