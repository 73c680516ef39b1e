// The fragment search module against real data files: building, loading and searching a pair,
// its texts and events, damaged and unwritable pairs, and a second workstation.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include "BTRVIParams.h"
#include "FragSearchDM.h"
#include "Messages.h"
#include "SearchFixture.h"

namespace {

// What the module reported, in order.
struct TRecorder {
  QStringList Status;
  QVector<int> Proz, Found, Anz;
  bool MakeEnded = false;
  // The handlers hold this recorder's address, so it has to outlive the search module or the
  // module has to go first.
  void Attach(TFragSearch& f) {
    f.OnStatus = [this](QObject*, const QString& s) { Status << s; };
    f.OnRecProz = [this](QObject*, int p) { Proz << p; };
    f.OnRecFound = [this](QObject*, int n) { Found << n; };
    f.OnRecAnz = [this](QObject*, int n) { Anz << n; };
    f.OnMakeEnd = [this](QObject*) { MakeEnded = true; };
  }
};

// A file that cannot be opened gives an empty array, the same as an empty file; tests that care
// about the difference ask QFile::exists.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on. The file is flushed and closed by the destructor at the end.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class FragSearchTest : public SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    // Building asks first; the hook answers Yes to every message so that no dialog waits for a
    // user.
    Messages::SetHook([](const TMessageRecord&) { return int(mrYes); });
    Adr = Open(QStringLiteral("ADR_Test"), QStringLiteral("KZ_ADR_1.DAT"));
    Frag = std::make_unique<TFragSearch>();
    Rec.Attach(*Frag);
    List = std::make_unique<TFragResultList>();
    Frag->ResultList = List.get();
  }
  void TearDown() override {
    // The module goes first because it points to List and Rec. Both are declared after Frag, so
    // the automatic destruction would remove them while the module still exists.
    Frag.reset();
    Messages::SetHook({});
    SearchFixture::TearDown();
  }
  void Build(QChar kz = QLatin1Char('A')) {
    Frag->Access = Adr.get();
    Frag->KZ = kz;
    // Reset before the start, or a second build in the same test would be taken as finished by the
    // report of the first.
    Rec.MakeEnded = false;
    Frag->MakeFragFile();
    // This wait also ends when the thread has stopped without a report so far; the next one then
    // insists on the end report itself.
    ASSERT_TRUE(WaitFor([&] { return Rec.MakeEnded || Frag->MakeThreadState != tsRun; }));
    ASSERT_TRUE(WaitFor([&] { return Rec.MakeEnded; }));
  }
  void Load() {
    // A test may load several times, so the wait looks for a new count report beyond those already
    // recorded, not just for any.
    const int before = int(Rec.Anz.size());
    Frag->LoadFragFile();
    ASSERT_TRUE(WaitFor([&] { return Frag->LoadThreadState != tsRun && Rec.Anz.size() > before; }));
  }
  // Runs one search to its end; the hits' texts.
  QStringList Search(const QString& word, bool grossKlein = false, QChar adrkz = QChar(0)) {
    Frag->SuchWort = word;
    Frag->GrossKlein = grossKlein;
    Frag->ADRKZ = adrkz;
    // The records are emptied before the start, so that the wait below cannot be satisfied by an
    // earlier search and the tests see the reports of this search alone.
    Rec.Status.clear();
    Rec.Found.clear();
    Rec.Proz.clear();
    Frag->StartSearch();
    // EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function that returns a value; after a
    // timeout the texts collected so far are still returned.
    EXPECT_TRUE(WaitFor([&] { return !Rec.Found.isEmpty() && Frag->SearchThreadState == tsStop; }));
    QStringList texts;
    for (int i = 0; i < List->Count(); ++i) texts << List->ItemText(i);
    return texts;
  }
  // Two addresses of kind D, one K and one P. The double blank in the second name is there for the
  // check that blank runs are reduced.
  void Fill() {
    P10001 = AddAddress(*Adr, "D", "10001", "MEYER", "Meyer GmbH", "Hauptstr. 1", "12345 Berlin");
    AddAddress(*Adr, "D", "10002", "MÜLLER", "Müller  und Söhne", "Ring 2", "80331 München");
    AddAddress(*Adr, "K", "70001", "MEYERBAU", "Meyerbau KG", "Weg 3", "50667 Köln");
    AddAddress(*Adr, "P", "1", "SCHMIDT", "Schmidt Anna", "Gasse 4", "10115 Berlin");
  }

  std::unique_ptr<TVAccess> Adr;
  std::unique_ptr<TFragSearch> Frag;
  std::unique_ptr<TFragResultList> List;
  TRecorder Rec;
  int32_t P10001 = 0;
};

}  // namespace

TEST_F(FragSearchTest, BuildsTheAddressPairAndFindsItsLines) {
  Fill();
  Build();
  EXPECT_TRUE(Rec.Status.contains(QStringLiteral("Fragmentdatei erstellt!")));
  EXPECT_EQ(Frag->DatFileName, Dir() + "FragADR1.DAT");
  const QByteArray dat = ReadFile(Dir() + "FragADR1.DAT");
  // Kind letter, number, the texts; blank runs reduced to one; CR LF; code page 1252.
  EXPECT_TRUE(dat.startsWith("D 10001 MEYER Meyer GmbH Hauptstr. 1 12345 Berlin\r\n")) << dat.constData();
  EXPECT_TRUE(dat.contains("D 10002 M\xDCLLER M\xFCller und S\xF6hne Ring 2 80331 M\xFCnchen\r\n"));
  EXPECT_EQ(dat.count("\r\n"), 4);
  const QByteArray dnt = ReadFile(Dir() + "FragADR1.DNT");
  // The position file has one line for each text line in the same order; a hit gets its record
  // position only through this pairing.
  EXPECT_TRUE(dnt.startsWith(QByteArray::number(P10001) + "\r\n"));

  Load();
  EXPECT_TRUE(Frag->Loaded);
  EXPECT_EQ(Frag->RecAnz, 4);
  EXPECT_TRUE(Rec.Status.contains(QStringLiteral("geladen")));
  const QStringList hits = Search(QStringLiteral("Meyer"));
  EXPECT_EQ(hits, (QStringList{"D 10001 MEYER Meyer GmbH Hauptstr. 1 12345 Berlin", "K 70001 MEYERBAU Meyerbau KG Weg 3 50667 K\u00f6ln"}));
  EXPECT_EQ(List->ItemPosition(0), P10001);
  EXPECT_EQ(Rec.Found, QVector<int>{2});
  EXPECT_EQ(Rec.Status.last(), QStringLiteral("Suche beendet!"));
  EXPECT_EQ(Rec.Proz.last(), 0);  // the end of the search resets the meter
  EXPECT_TRUE(Rec.Proz.contains(100));
}

TEST_F(FragSearchTest, SearchTextsThatSearchNothing) {
  Fill();
  Build();
  Load();
  for (const QString& word : {QString(), QStringLiteral("   "), QStringLiteral("*")}) {
    // No words means no hits, not all lines; the search still runs to its normal end with one
    // report of 0.
    EXPECT_TRUE(Search(word).isEmpty()) << word.toStdString();
    EXPECT_EQ(Rec.Found, QVector<int>{0});
    EXPECT_EQ(Rec.Status.last(), QStringLiteral("Suche beendet!"));
  }
  // Anchored words and empty words between two blanks.
  EXPECT_EQ(Search(QStringLiteral("D*")).size(), 2);
  // A word with its own star is anchored at the start of the line, where the kind letter stands,
  // so the beginning of a number finds nothing.
  EXPECT_EQ(Search(QStringLiteral("1000*")).size(), 0);
  // Becomes "*Mey*", "**" and "*er*", which all have to match; both Meyer lines contain the two
  // parts.
  EXPECT_EQ(Search(QStringLiteral("Mey  er")).size(), 2);
}

TEST_F(FragSearchTest, AddressKindFilterAndUpperCasing) {
  Fill();
  Build();
  Load();
  const QStringList k = Search(QStringLiteral("Meyer"), false, QLatin1Char('K'));
  EXPECT_EQ(k.size(), 1);
  EXPECT_TRUE(k[0].startsWith("K 70001"));
  // Only the one K line of four was examined: the meter ends below 100.
  int top = 0;
  // The highest value is taken because the last report is always the reset to 0. One examined line
  // of four gives 25.
  for (int p : Rec.Proz) top = std::max(top, p);
  EXPECT_EQ(top, 25);
  // Case counts by default: the line holds the name in capitals and with a capital first letter,
  // but not in small letters throughout.
  EXPECT_TRUE(Search(QStringLiteral("müller")).isEmpty());
  EXPECT_EQ(Search(QStringLiteral("müller"), true).size(), 1);
  EXPECT_EQ(Search(QStringLiteral("MEYER")).size(), 2);  // the search terms
  EXPECT_EQ(Search(QStringLiteral("gmbh")).size(), 0);
  EXPECT_EQ(Search(QStringLiteral("gmbh"), true).size(), 1);
}

TEST_F(FragSearchTest, ANewSearchEndsTheOldOneWithoutStaleHits) {
  // Many lines, fuzzily searched with the lowest threshold, keep the first search busy.
  QByteArray dat, dnt;
  for (int i = 1; i <= 300000; ++i) {
    dat += "D " + QByteArray::number(i) + " Meyer Mayer Maier Strasse Hausnummer Ortsteil\r\n";
    dnt += QByteArray::number(i) + "\r\n";
  }
  // The only hit of the second search stands at the very end, so that search has to pass all the
  // lines.
  dat += "K 9 Oberholzner\r\n";
  dnt += "9\r\n";
  WriteFile(Dir() + "FragADR1.DAT", dat);
  WriteFile(Dir() + "FragADR1.DNT", dnt);
  Frag->KZ = QLatin1Char('A');
  Load();
  Frag->Unscharf = true;
  Frag->genau = 1;
  Frag->SuchWort = QStringLiteral("Maier Strasse");
  Frag->StartSearch();
  // Waits until the first search has reported its start; otherwise the second might begin with
  // nothing to interrupt.
  ASSERT_TRUE(WaitFor([&] { return Rec.Status.contains(QStringLiteral("Suche")); }));
  Frag->Unscharf = false;
  Frag->genau = 100;
  Search(QStringLiteral("Oberholzner"));
  EXPECT_TRUE(Rec.Status.contains(QStringLiteral("neue Suche!")));
  EXPECT_EQ(Rec.Found, QVector<int>{1});  // no end report of the old search
  // The first search matches the other lines, so a count of one shows that none of its hits was
  // left in or added to the list.
  ASSERT_EQ(List->Count(), 1);
  EXPECT_EQ(List->ItemText(0), QStringLiteral("K 9 Oberholzner"));
}

// The line is built through a field callback, so a hash stands in for the record and no data file
// is needed. CleanLine reduces blank runs for W but not for P, and keeps the tabs, which separate
// the columns.
TEST_F(FragSearchTest, ProjectLinesKeepDoubleBlanksMaintenanceLinesNot) {
  const QHash<QString, QString> head{{"Key", "4711"},        {"Bezeichn", "Meyer  GmbH"}, {"Anrede", "Firma"},
                                     {"Strasse", "Weg 1"},   {"KennZ", "w"},              {"RechnNr", ""},
                                     {"Datum", "01.02.2026"}, {"Konto", "10001"},         {"Ort", "Berlin"}};
  auto field = [&](const QString& f) { return head.value(f); };
  const QString w = TFragSearch::BuildProjektLine(field, 0);
  EXPECT_TRUE(w.startsWith(QStringLiteral("4711 \tMeyer  GmbH \tWeg 1 \tW.-01.02.2026 \t10001 Meyer  GmbH Firma"))) << w.toStdString();
  // With 1 as the second argument the salutation gets a column of its own; with 0 it follows the
  // name, as above.
  EXPECT_TRUE(TFragSearch::BuildProjektLine(field, 1).contains(QStringLiteral("\tFirma \t")));
  EXPECT_TRUE(TFragSearch::CleanLine(QLatin1Char('P'), w).contains(QStringLiteral("Meyer  GmbH")));
  EXPECT_FALSE(TFragSearch::CleanLine(QLatin1Char('W'), w).contains(QStringLiteral("  ")));
  EXPECT_TRUE(TFragSearch::CleanLine(QLatin1Char('W'), w).contains(QLatin1Char('\t')));
  // Works on a copy because the field callback refers to head itself.
  auto head2 = head;
  head2["KennZ"] = "r";
  head2["RechnNr"] = "R1";
  EXPECT_TRUE(TFragSearch::BuildProjektLine([&](const QString& f) { return head2.value(f); }, 0)
                  .contains(QStringLiteral("\tRep.-Rechn.\t")));
}

TEST_F(FragSearchTest, MaterialPairOfCompanyOne) {
  auto mat = Open(QStringLiteral("MAT_Test"), QStringLiteral("KZ_MAT_1.DAT"));
  mat->ClearBuffer();
  mat->SetFieldValue("M_Konto", "4711");
  mat->SetFieldValue("Key", "ROHR");
  mat->SetFieldValue("Bezeichn", "Kupferrohr   15 mm");
  // The line break inside the field must become one blank. Left as it is, it would split the
  // record into two lines and shift every later line against its position.
  mat->SetFieldValue("Bez2", "Ring\r\n50 m");
  ASSERT_EQ(mat->Insert(), 0);
  Frag->Access = mat.get();
  Frag->KZ = QLatin1Char('M');
  Frag->MakeFragFile();
  ASSERT_TRUE(WaitFor([&] { return Rec.MakeEnded; }));
  EXPECT_TRUE(QFile::exists(Dir() + "FragMAT1.DAT"));
  EXPECT_TRUE(QFile::exists(Dir() + "FragMAT1.DNT"));
  EXPECT_EQ(ReadFile(Dir() + "FragMAT1.DAT"), QByteArray("4711 ROHR Kupferrohr 15 mm Ring 50 m\r\n"));
  // With several clients the pair lives in the data directory.
  BTRVI::MultiMandant = true;
  BTRVI::DataDir = Dir() + "mandant/";
  // The call also works out the file names anew from the current settings, which the next check
  // relies on. The pair built above lies in the other folder and must not be found.
  EXPECT_FALSE(Frag->FragFileExists());
  EXPECT_EQ(Frag->DatFileName, Dir() + "mandant/FragMAT1.DAT");
  // The flag is global state shared by the tests of this process, so it is switched back.
  BTRVI::MultiMandant = false;
}

// Three lines meet two entries: 5 is valid, "abc" is not a number and the third line has no entry.
// Two lines are dropped and reported, and the rest stays searchable.
TEST_F(FragSearchTest, ShortPositionFileDropsTheLinesWithoutPosition) {
  WriteFile(Dir() + "FragADR1.DAT", "D 1 Meyer\r\nD 2 Meyer\r\nD 3 Meyer\r\n");
  WriteFile(Dir() + "FragADR1.DNT", "5\r\nabc\r\n");
  Frag->KZ = QLatin1Char('A');
  Load();
  EXPECT_TRUE(Rec.Status.contains(QStringLiteral("Fragmentdatei fehlerhaft: 2 Zeilen ohne Position übergangen")));
  EXPECT_EQ(Frag->RecAnz, 1);
  EXPECT_EQ(Search(QStringLiteral("Meyer")), QStringList{"D 1 Meyer"});
}

TEST_F(FragSearchTest, MissingPairIsReportedAndSearchesNothing) {
  Frag->KZ = QLatin1Char('G');
  // Called directly and not through Load: the missing pair is reported before the call returns, so
  // there is nothing to wait for.
  Frag->LoadFragFile();
  EXPECT_TRUE(Rec.Status.contains(QStringLiteral("nicht gefunden")));
  EXPECT_FALSE(Frag->Loaded);
  // Searching with nothing loaded is allowed and ends with a report of 0 hits.
  EXPECT_TRUE(Search(QStringLiteral("x")).isEmpty());
  EXPECT_EQ(Rec.Found, QVector<int>{0});
}

TEST_F(FragSearchTest, UnwritableFolderKeepsTheOldPair) {
  Fill();
  Build();
  const QByteArray oldDat = ReadFile(Dir() + "FragADR1.DAT");
  // The extra address makes the data differ from the old file, so an overwritten file would be
  // noticed at the end.
  AddAddress(*Adr, "D", "10003", "NEU", "Neu");
  const bool root = ::geteuid() == 0;
  if (root) {
    // Permissions do not stop root: a folder in place of the position file does.
    ASSERT_TRUE(QFile::remove(Dir() + "FragADR1.DNT"));
    // A folder cannot be replaced by a file, so only the position file fails. The text file must
    // then stay old too, since a new one would no longer fit its positions.
    ASSERT_TRUE(QDir(Dir()).mkdir("FragADR1.DNT"));
  } else {
    QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  }
  Rec.Status.clear();
  Build();
  // The rights come back before the first assertion that can leave the test; otherwise the
  // temporary folder could not be cleared. A failed assertion inside Build does not skip this
  // line.
  if (!root) QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_FALSE(Rec.Status.isEmpty());
  EXPECT_TRUE(Rec.Status.last().startsWith(QStringLiteral("Fragmentdatei nicht erstellt: "))) << Rec.Status.last().toStdString();
  EXPECT_FALSE(Rec.Status.contains(QStringLiteral("Fragmentdatei erstellt!")));
  EXPECT_EQ(ReadFile(Dir() + "FragADR1.DAT"), oldDat);
}

TEST_F(FragSearchTest, AskedBuildCanBeDeclined) {
  // Replaces the fixture's hook, which answers Yes; TearDown removes it again.
  Messages::SetHook([](const TMessageRecord& m) {
    EXPECT_TRUE(m.Text.contains(QStringLiteral(" nicht angelegt!\rSoll die Datei erstellt werden?")));
    return int(mrNo);
  });
  Frag->Access = Adr.get();
  Frag->KZ = QLatin1Char('A');
  Frag->MakeFragFile();
  // The refusal is the only report and is there as soon as the call returns, because no build has
  // been started.
  EXPECT_EQ(Rec.Status, QStringList{"Erstellung abgebrochen!"});
  EXPECT_FALSE(QFile::exists(Dir() + "FragADR1.DAT"));
}

TEST_F(FragSearchTest, SecondWorkstationHoldsTheBuildLock) {
  Fill();
  QProcess other;
  // The test program starts itself in another role, so that the lock is held by a separate process
  // as it would be by another workstation.
  other.start(QCoreApplication::applicationFilePath(), {"--hold-lock", Dir() + "FragADR1.LCK", "4000"});
  // The build may be tried only after the other process has said that it holds the lock; otherwise
  // the two would race for it.
  ASSERT_TRUE(other.waitForReadyRead(10000));
  EXPECT_EQ(other.readLine().trimmed(), "locked");
  Frag->Access = Adr.get();
  Frag->KZ = QLatin1Char('A');
  Frag->MakeFragFile();
  EXPECT_EQ(Rec.Status.last(), QStringLiteral("Erstellung Fragmentdatei läuft schon!\rBitte warten und erneut anwählen!"));
  EXPECT_FALSE(QFile::exists(Dir() + "FragADR1.DAT"));
  other.kill();
  // Waits for the killed process to be gone before its QProcess object is destroyed.
  other.waitForFinished();
}

TEST_F(FragSearchTest, RebuildOnAnotherWorkstationWhileLoaded) {
  Fill();
  Build();
  Load();
  AddAddress(*Adr, "D", "10004", "OBERHOLZNER", "Oberholzner");
  QProcess other;
  other.start(QCoreApplication::applicationFilePath(), {"--build", Dir(), "ADR_Test", "A"});
  // The other process must be finished before the search and the second load; the old result below
  // would prove nothing if the new pair did not exist yet.
  ASSERT_TRUE(other.waitForFinished(30000));
  EXPECT_EQ(other.readAllStandardOutput().trimmed(), "Fragmentdatei erstellt!");
  // The loaded lines stay as they were until the next load.
  EXPECT_TRUE(Search(QStringLiteral("Oberholzner")).isEmpty());
  Load();
  EXPECT_EQ(Frag->RecAnz, 5);
  EXPECT_EQ(Search(QStringLiteral("Oberholzner")).size(), 1);
}
