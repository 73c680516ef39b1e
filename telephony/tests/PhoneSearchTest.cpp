// The caller lookup: the numbers of a line, the build from an address file of its own, the
// load of a pair (whole or not at all) and the search on the pair it started with, every event
// on the GUI thread.
#include "PhoneSearchDM.h"
#include "TelephonyFixture.h"

#include "BTRVIParams.h"
#include "Messages.h"
#include "TVAccess.h"

#include "DictionarySetup.h"
#include "TableDefinitions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace telephony_test;

namespace {

// Each case gets a folder, dictionary files and TPhoneSearch of its own. The handlers only append
// to lists or count; a case starts a job, pumps the event loop through WaitUntil or Settle, and
// then compares what was recorded.
class PhoneSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // The settings are process-wide, so they go back to their initial values before this case's
    // own are set; the other way round would wipe them.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Dir();
    BTRVI::MultiMandant = false;
    BTRVI::Firma = QStringLiteral("1");
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(FDir.path().toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    // FAnswer is read when a question comes, not when the hook is set, so a case can still switch
    // it to mrNo after SetUp.
    Messages::SetHook([this](const TMessageRecord& m) {
      FQuestions << m.Text;
      return FAnswer;
    });
    FSearch = std::make_unique<TPhoneSearch>();
    // Runs on whichever thread calls the handler and only sets a flag, which is never cleared
    // within a case; TearDown turns it into a failure.
    const auto gui = [this] {
      if (QThread::currentThread() != qApp->thread()) FOffThread = true;
    };
    FSearch->OnStatus = [this, gui](QObject* s, const QString& t) {
      gui();
      EXPECT_EQ(s, FSearch.get());
      FStatus << t;
    };
    FSearch->OnRecAnz = [this, gui](QObject*, int n) {
      gui();
      FAnz << n;
    };
    FSearch->OnRecProz = [this, gui](QObject*, int p) {
      gui();
      FProz << p;
    };
    // A hit goes into FStatus as well, so that one list shows its order among the status texts.
    FSearch->OnRecFound = [this, gui](QObject*, const QString& key) {
      gui();
      FFound << key;
      FStatus << QStringLiteral("found ") + key;
    };
    FSearch->OnMakeEnde = [this, gui](QObject*) {
      gui();
      ++FMakeEnds;
    };
  }
  // The search goes first: its Access may point at the table in FAddresses, which left to the
  // member order would be destroyed before it. The hook captures this fixture and so must not
  // outlive it.
  void TearDown() override {
    FSearch.reset();
    FAddresses.reset();
    Messages::SetHook({});
    EXPECT_FALSE(FOffThread) << "an event reached its handler off the GUI thread";
    BTRVI::ResetToInitialValues();
  }
  // Ends in a slash, since callers append bare file names.
  QString Dir() const { return FDir.path() + QLatin1Char('/'); }

  // The customer view of the address file (every kind's record lies in it).
  TVAccess& Addresses() {
    // Created on first use, so cases that write the pair by hand never make an address file. The 1
    // in the file name matches the Firma set in SetUp. The checks are EXPECT because ASSERT needs
    // a function returning void.
    if (!FAddresses) {
      FAddresses = std::make_unique<TVAccess>();
      FAddresses->SetRefreshLocations(false);
      FAddresses->SetDdfPath(Dir());
      FAddresses->SetTableName(QStringLiteral("DEB_Table"));
      FAddresses->SetLocation(Dir() + QStringLiteral("KZ_ADR_1.DAT"));
      FAddresses->SetPageSize(1536);
      EXPECT_EQ(FAddresses->Create(0), 0) << FAddresses->ErrorText().toStdString();
      EXPECT_EQ(FAddresses->Open(), 0) << FAddresses->ErrorText().toStdString();
    }
    return *FAddresses;
  }
  void AddAddress(const char* kz, const char* konto, std::initializer_list<std::pair<const char*, const char*>> phones) {
    TVAccess& a = Addresses();
    // Without this, numbers of the record added before could carry over into fields this one does
    // not name.
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    a.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
    a.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    for (const auto& [field, value] : phones) a.SetFieldValue(QString::fromLatin1(field), QString::fromUtf8(value));
    ASSERT_EQ(a.Insert(), 0);
  }
  // Opened without text mode so that "\r\n" lands byte for byte; the QFile closes on return, so
  // the bytes are written out before a load begins.
  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(Dir() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray ReadFile(const QString& name) {
    QFile f(Dir() + name);
    // The marker keeps a missing file apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }
  // Needs FAnswer at mrYes, as the thread must be running right after the call. It waits for both
  // the end event and tsStop, because the event comes while the thread is not yet handed back. The
  // count is taken beforehand, so a second build does not pass on the first one's event.
  void Build() {
    const int ends = FMakeEnds;
    FSearch->Access = &Addresses();
    FSearch->MakeFragmentFile();
    ASSERT_EQ(FSearch->MakeThreadState, tsRun);
    ASSERT_TRUE(WaitUntil([&] { return FMakeEnds == ends + 1 && FSearch->MakeThreadState == tsStop; }));
  }
  void Load() {
    FSearch->LoadFragmentFile();
    ASSERT_TRUE(WaitUntil([&] { return FSearch->LoadThreadState == tsStop; }));
    // Pumps a little longer, so that events still queued when the state turned to tsStop are
    // recorded before the case compares.
    Settle(20);
  }
  void Search(const QString& word) {
    // Only the texts and hits start afresh; FAnz and FProz keep growing over a case.
    FStatus.clear();
    FFound.clear();
    FSearch->SuchWort = word;
    FSearch->StartSearch();
    ASSERT_TRUE(WaitUntil([&] { return FSearch->SearchThreadState == tsStop; }));
    Settle(20);
  }

  // Declared first and so destroyed last: the folder is removed only after the members that use
  // files in it.
  QTemporaryDir FDir;
  std::unique_ptr<TPhoneSearch> FSearch;
  std::unique_ptr<TVAccess> FAddresses;
  QStringList FQuestions, FStatus, FFound;
  QList<int> FAnz, FProz;
  int FMakeEnds = 0;
  int FAnswer = mrYes;
  bool FOffThread = false;
};

TEST(PhoneNumbers, FieldsAreNormalisedIntoALine) {
  // Every field that has digits gives them followed by a semicolon, and a field without digits
  // gives nothing. In the first case "+49 (30) 12 34" becomes "0 (30) 12 34" and then "0301234;",
  // the empty field is skipped, and "030/1235" adds "0301235;".
  const struct {
    std::vector<const char*> Fields;
    const char* Line;
  } cases[] = {
      {{"+49 (30) 12 34", "", "030/1235"}, "0301234;0301235;"},
      {{"+49 30 1234", "030-1234"}, "0301234;0301234;"},
      // Only the first "+49" becomes "0"; the second plus sign goes as any non-digit does.
      {{"+4930+49"}, "03049;"},
      {{"", "   ", "keine", "\t-/-\r\n"}, ""},
      {{"\x01 0711 123456 \x1f", "", "", "", "", "", "12"}, "0711123456;12;"},
      {{"", "", "", "", "", "", "", "0999"}, ""},  // an eighth field is none of the seven
  };
  for (const auto& c : cases) {
    const QString line = TPhoneSearch::BuildLine([&](const QString& name) {
      // The position in PhoneFields picks the value, and names past the end of a short list read
      // as empty. An eighth value has no name leading to it, so it is never asked for.
      const qsizetype i = TPhoneSearch::PhoneFields().indexOf(name);
      return i >= 0 && size_t(i) < c.Fields.size() ? QString::fromLatin1(c.Fields[size_t(i)]) : QString();
    });
    EXPECT_EQ(line, QString::fromLatin1(c.Line)) << c.Fields.at(0);
  }
  EXPECT_EQ(TPhoneSearch::PhoneFields(),
            (QStringList{"Telefon", "Telex", "Telefax", "BTX", "AutoTelefon", "Apparat1", "Apparat2"}));
  // A number is cut at 255 characters, here from 300.
  EXPECT_EQ(TPhoneSearch::NormalizePhoneNumber(QString(300, QLatin1Char('7'))).size(), 255);
  // A leading "0049" stays as it is; only the "+49" becomes "0", giving "0049" and "0".
  EXPECT_EQ(TPhoneSearch::NormalizePhoneNumber(QStringLiteral("0049 +49")), QStringLiteral("00490"));
}

TEST(PhoneNumbers, ANumberMatchesOnlyWhereAStoredNumberEnds) {
  // The word must stand directly before a semicolon, whatever digits precede it: "1234" fits
  // "11234;", while "0301" fails on "0301234;" because a 2 follows. A line without a semicolon
  // matches nothing.
  const struct {
    const char *Line, *Word;
    bool Match;
  } cases[] = {
      {"0301234;", "1234", true},     {"0301234;", "0301234", true},   {"0301234;", "0301", false},
      {"0301;0301234;", "0301", true}, {"0301234;0301235;", "0301235", true}, {"1234", "1234", false},
      {"12;", "123", false},          {"11234;", "1234", true},        {"", "1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TPhoneSearch::LineMatches(c.Line, c.Word), c.Match) << c.Line << " / " << c.Word;
}

TEST_F(PhoneSearchTest, TheBuildWritesOneLinePerRecordWithANumber) {
  AddAddress("D", "10001", {{"Telefon", "+49 (30) 12 34"}, {"Telefax", "030/1235"}});
  // Neither field holds a digit, so this record gets no line in either file.
  AddAddress("K", "70001", {{"Telefon", "keine"}, {"Telex", "  "}});
  AddAddress("P", "1001", {{"BTX", "+49 30 1234"}, {"Apparat2", "12-3"}});
  AddAddress("D", "10002", {{"AutoTelefon", "0171 555"}, {"Apparat1", "12"}});
  Build();
  ASSERT_EQ(FQuestions.size(), 1);
  EXPECT_EQ(FQuestions[0], QStringLiteral("Fragmentdatei: ") + Dir() +
                               QStringLiteral("Telefon_1.DAT nicht angelegt!\rSoll die Datei erstellt werden?"));
  // Key order of the address file: kind, then account.
  EXPECT_EQ(ReadFile(QStringLiteral("Telefon_1.DAT")).toStdString(), "0301234;0301235;\r\n0171555;12;\r\n0301234;123;\r\n");
  // A key is the kind followed by the account. Line n here belongs to line n of the DAT file, so
  // K70001 must be absent from both.
  EXPECT_EQ(ReadFile(QStringLiteral("Telefon_1.DNT")), QByteArray("D10001\r\nD10002\r\nP1001\r\n"));
  // Counts the records read, including the one that yields no line: four, against three lines
  // written.
  EXPECT_EQ(FAnz, QList<int>{4});
  EXPECT_EQ(FProz.last(), 0);
  EXPECT_TRUE(FProz.contains(100));
  EXPECT_EQ(FStatus.last(), QStringLiteral("Fragmentdatei erstellt!"));
  // A second build asks to build anew and replaces the pair.
  AddAddress("D", "10003", {{"Telefon", "07031 98765"}});
  Build();
  ASSERT_EQ(FQuestions.size(), 2);
  EXPECT_TRUE(FQuestions[1].endsWith(QStringLiteral("Telefon_1.DAT besteht schon!\rSoll die Datei neu erstellt werden?")));
  // D10003 was inserted last but stands before P1001, as the build follows the key and not the
  // order of insertion.
  EXPECT_EQ(ReadFile(QStringLiteral("Telefon_1.DNT")), QByteArray("D10001\r\nD10002\r\nD10003\r\nP1001\r\n"));
}

TEST_F(PhoneSearchTest, ABuildAskedAtTheEndOfTheLastOneRuns) {
  AddAddress("D", "10001", {{"Telefon", "0711 123456"}});
  FSearch->Access = &Addresses();
  int ends = 0;
  // Replaces the fixture's handler, so FMakeEnds stays 0 and the case counts for itself. Only the
  // first end starts another build; without that condition each end would start the next.
  FSearch->OnMakeEnde = [&](QObject*) {
    if (++ends == 1) FSearch->StartBuild();  // its thread has not been handed back yet
  };
  FSearch->StartBuild();
  ASSERT_TRUE(WaitUntil([&] { return ends == 2; }));
  // Nothing settles after the wait, so each build's closing text has to arrive no later than its
  // end event.
  EXPECT_EQ(FStatus.filter(QStringLiteral("Fragmentdatei erstellt!")).size(), 2);
}

TEST_F(PhoneSearchTest, NoLeavesThePairUntouched) {
  AddAddress("D", "10001", {{"Telefon", "0711 123456"}});
  WriteFile(QStringLiteral("Telefon_1.DAT"), "0301;\r\n");
  WriteFile(QStringLiteral("Telefon_1.DNT"), "D99\r\n");
  FAnswer = mrNo;
  FSearch->Access = &Addresses();
  FSearch->MakeFragmentFile();
  // With the build refused there is no state to wait for; the pause gives a build started all the
  // same time to show itself.
  Settle(100);
  EXPECT_EQ(FStatus, QStringList{QStringLiteral("Erstellung abgebrochen!")});
  EXPECT_EQ(FSearch->MakeThreadState, tsStop);
  EXPECT_EQ(ReadFile(QStringLiteral("Telefon_1.DAT")), QByteArray("0301;\r\n"));
  EXPECT_EQ(ReadFile(QStringLiteral("Telefon_1.DNT")), QByteArray("D99\r\n"));
  EXPECT_EQ(FMakeEnds, 0);
}

TEST_F(PhoneSearchTest, TheFirstLineWithTheNumberNamesTheCaller) {
  WriteFile(QStringLiteral("Telefon_1.DAT"), "0301234;0301235;\r\n0711123456;\r\n0301;\r\n");
  // The literal is split because a hex escape takes in every hex digit that follows, and "70001"
  // would become part of it. The byte C4 must come back as "Ä", so keys are read as one byte per
  // character.
  WriteFile(QStringLiteral("Telefon_1.DNT"), "D10001\r\nD10002\r\nK\xc4" "70001\r\n");
  Load();
  EXPECT_EQ(FStatus, (QStringList{QStringLiteral("lese Fragmentdatei"), QStringLiteral("geladen")}));
  EXPECT_EQ(FAnz, QList<int>{2}) << "the number of lines less one";
  EXPECT_EQ(FSearch->Timer1->isActive(), false);
  EXPECT_EQ(FSearch->Timer1->interval(), 10);
  // "0301" shows why the semicolon counts: the first line contains it twice, but followed by more
  // digits, so the hit is the third line. "0301235" is found as the second number of the first
  // line.
  const struct {
    const char* Word;
    const char* Key;  // none: no hit
  } cases[] = {{"1234", "D10001"},       {"0301235", "D10001"}, {"0711123456", "D10002"},
               {"0301", "KÄ70001"},      {"030123", nullptr},   {"9", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Word);
    Search(QString::fromLatin1(c.Word));
    if (c.Key) {
      EXPECT_EQ(FFound, QStringList{QString::fromUtf8(c.Key)});
      EXPECT_EQ(FStatus, (QStringList{QStringLiteral("Suche"), QStringLiteral("found ") + QString::fromUtf8(c.Key),
                                      QStringLiteral("Suche beendet!")}));
    } else {
      EXPECT_TRUE(FFound.isEmpty());
      EXPECT_EQ(FStatus, (QStringList{QStringLiteral("Suche"), QStringLiteral("Suche beendet!")}));
    }
  }
  Search(QString());
  EXPECT_EQ(FStatus, QStringList{QStringLiteral("Suche beendet!")}) << "an empty word looks at nothing";
  EXPECT_EQ(FProz.last(), 0);
}

TEST_F(PhoneSearchTest, ANewSearchStopsTheRunningOne) {
  QByteArray dat, dnt;
  // None of these lines contains 555, and the only line ending in 1234 comes after all 400000, so
  // the second search must pass over every one of them.
  for (int i = 0; i < 400000; ++i) {
    dat += "0711000000;\r\n";
    dnt += "D1\r\n";
  }
  dat += "0301234;\r\n";
  dnt += "D10001\r\n";
  WriteFile(QStringLiteral("Telefon_1.DAT"), dat);
  WriteFile(QStringLiteral("Telefon_1.DNT"), dnt);
  Load();
  FStatus.clear();
  FSearch->SuchWort = QStringLiteral("555");
  FSearch->StartSearch();
  // Held at its first look whether to stop, so that it is still running when the next comes.
  FSearch->SearchThread->SetThreadState(tsSuspend);
  // Changing the word before this text has arrived would not prove that a first search was under
  // way.
  ASSERT_TRUE(WaitUntil([&] { return FStatus.contains(QStringLiteral("Suche")); }));
  FSearch->SuchWort = QStringLiteral("1234");
  FSearch->StartSearch();
  ASSERT_TRUE(WaitUntil([&] { return FSearch->SearchThreadState == tsStop; }));
  Settle(20);
  // The stopped search reports "neue Suche!" in place of "Suche beendet!", which therefore appears
  // once, for the second search.
  EXPECT_EQ(FStatus, (QStringList{QStringLiteral("Suche"), QStringLiteral("neue Suche!"), QStringLiteral("Suche"),
                                  QStringLiteral("found D10001"), QStringLiteral("Suche beendet!")}));
}

TEST_F(PhoneSearchTest, APairIsLoadedWholeOrNotAtAll) {
  const struct {
    const char* Name;
    const char *Dat, *Dnt;  // none: no file
  } cases[] = {
      {"no files", nullptr, nullptr},
      {"no key file", "0301234;\r\n", nullptr},
      {"torn pair", "0301234;\r\n0711;\r\n", "D10001\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both files go before each case, so a file left by the one before cannot complete a pair.
    QFile::remove(Dir() + QStringLiteral("Telefon_1.DAT"));
    QFile::remove(Dir() + QStringLiteral("Telefon_1.DNT"));
    if (c.Dat) WriteFile(QStringLiteral("Telefon_1.DAT"), c.Dat);
    if (c.Dnt) WriteFile(QStringLiteral("Telefon_1.DNT"), c.Dnt);
    FStatus.clear();
    Load();
    EXPECT_EQ(FStatus, (QStringList{QStringLiteral("lese Fragmentdatei"), QStringLiteral("nicht gefunden")}));
    // After a failed load there is still a lists object, only an empty one, so the search below
    // runs and finds nothing.
    EXPECT_TRUE(FSearch->Lists()->Lines.empty());
    EXPECT_FALSE(FSearch->Timer1->isActive());
    Search(QStringLiteral("1234"));
    EXPECT_TRUE(FFound.isEmpty());
  }
}

TEST_F(PhoneSearchTest, ASearchAskedDuringALoadRunsOnTheNewPair) {
  WriteFile(QStringLiteral("Telefon_1.DAT"), "0301234;\r\n");
  WriteFile(QStringLiteral("Telefon_1.DNT"), "D10001\r\n");
  Load();
  const std::shared_ptr<const TPhoneLists> old = FSearch->Lists();
  ASSERT_EQ(old->Lines.size(), 1u);
  // The number 1234 now belongs to D10003 on the second line; a search on the old pair would name
  // D10001, so the key found tells which pair was used.
  WriteFile(QStringLiteral("Telefon_1.DAT"), "0711123456;\r\n0301234;\r\n");
  WriteFile(QStringLiteral("Telefon_1.DNT"), "D10002\r\nD10003\r\n");
  FStatus.clear();
  FSearch->LoadFragmentFile();
  // No events are pumped between the load and StartSearch, and the load must still be running, as
  // that is what makes the search wait.
  ASSERT_EQ(FSearch->LoadThreadState, tsRun);
  // The lists a search may still hold stay as they were; the module's own are new.
  EXPECT_NE(FSearch->Lists(), old);
  EXPECT_EQ(old->Keys, QStringList{QStringLiteral("D10001")});
  FSearch->SuchWort = QStringLiteral("1234");
  EXPECT_EQ(FSearch->StartSearch(), tsWait);
  ASSERT_TRUE(WaitUntil([&] { return FFound.size() == 1; }));
  EXPECT_EQ(FFound, QStringList{QStringLiteral("D10003")});
  // Only the first three texts are compared: the wait ended with the hit, and the closing text may
  // not have come yet.
  EXPECT_EQ(FStatus.mid(0, 3), (QStringList{QStringLiteral("lese Fragmentdatei"), QStringLiteral("geladen"),
                                            QStringLiteral("Suche")}));
}

TEST_F(PhoneSearchTest, ThePairLiesInTheDataFolderForSeveralClients) {
  // Set after the search object was built with company 1, so the file names have to follow the
  // settings as they stand at the call.
  BTRVI::Firma = QStringLiteral("2");
  EXPECT_FALSE(FSearch->PhoneFileExists());
  EXPECT_EQ(FSearch->DatFileName, Dir() + QStringLiteral("Telefon_2.DAT"));
  EXPECT_EQ(FSearch->DntFileName, Dir() + QStringLiteral("Telefon_2.DNT"));
  BTRVI::MultiMandant = true;
  BTRVI::DataDir = Dir() + QStringLiteral("data/");
  // WriteFile does not create folders, so opening the file below would fail without this.
  QDir().mkpath(BTRVI::DataDir);
  WriteFile(QStringLiteral("data/Telefon_2.DAT"), "1;\r\n");
  // The DAT file alone is enough here; no DNT file was written.
  EXPECT_TRUE(FSearch->PhoneFileExists());
  EXPECT_EQ(FSearch->DatFileName, Dir() + QStringLiteral("data/Telefon_2.DAT"));
}

}  // namespace
