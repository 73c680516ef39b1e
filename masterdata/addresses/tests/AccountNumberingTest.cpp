// Account-number allocation headless over an address file of its own: the range scans of the
// three kinds, the customer counter file with its lock against other processes, and the new
// record that moves on when another workstation took its number.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "AdressNotebookLogic.h"
#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "IniFile.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

// Checks how a free account number is found and reserved. Three views on one address file, one per
// kind, feed the logic: GetNextKonto proposes a number, and StartNewNumbered also stores the new
// record and moves on when the number is taken. Customers get their numbers from the stored
// accounts or, after CustomerMode, from the counter file. The tests judge the returned number, the
// counter's bytes, the captions and the messages. Paths and mode are global, so they are set
// before the views open, and forked children inherit them.
const QString kNotPossible1 = QStringLiteral("1 Automatische Nummernvergabe nicht möglich!");
// The leading digit tells the causes apart: the tests expect 1 when the highest account is not a
// number, and 2 when the range is full or the counter stays locked.
const QString kNotPossible2 = QStringLiteral("2 Automatische Nummernvergabe nicht möglich!");

// The folder must end with a slash, as the file name is appended directly.
std::unique_ptr<TVAccess> OpenView(const QString& dataDir, const char* table) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(dataDir);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(dataDir + QStringLiteral("KZ_ADR_1.DAT"));
  if (a->Open() == B_FILE_NOT_FOUND) {
    // The first caller makes the file, always with the DEB_Table definition, so the layout does
    // not depend on which view comes first. The asked-for name is put back before the second Open.
    a->SetTableName(QStringLiteral("DEB_Table"));
    a->SetPageSize(2048);
    EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
    a->SetTableName(QString::fromLatin1(table));
    EXPECT_EQ(a->Open(), 0);
  }
  return a;
}

// A logic with its three views, as the window wires it.
struct TLogicUnderTest {
  // Logic keeps raw pointers to these views. Members are destroyed in reverse order, so the views,
  // declared first, outlive it.
  std::unique_ptr<TVAccess> Deb, Kre, Per;
  TAdressNotebookLogic Logic;
  QStringList Captions;
  explicit TLogicUnderTest(const QString& dataDir) {
    Deb = OpenView(dataDir, "DEB_Table");
    Kre = OpenView(dataDir, "KRE_Table");
    Per = OpenView(dataDir, "PER_Table");
    Logic.Views = {Deb.get(), Kre.get(), Per.get()};
    Logic.Reset();
    Logic.GetCaption = [] { return QStringLiteral("Adressen"); };
    Logic.SetCaption = [this](const QString& c) { Captions << c; };
  }
};

class AccountNumbering : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Dir.path() + QLatin1Char('/');
    BTRVI::DataDir = DataDir();
    ASSERT_TRUE(QDir().mkpath(DataDir()));
    // The views are pointed at this folder for their dictionary, so its files are written before L
    // opens the views as the last step.
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(DataDir().toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return mrOk;
    });
    L = std::make_unique<TLogicUnderTest>(DataDir());
  }
  void TearDown() override {
    L.reset();
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }
  QString DataDir() const { return Dir.path() + QStringLiteral("/DATA/"); }
  // Stores the accounts from..to, both ends included, leaving out except; the default -1 leaves
  // out none, as the accounts used are positive. Extension is 0 because a number counts as taken
  // only under extension 0.
  void Add(int tab, qlonglong from, qlonglong to, qlonglong except = -1) {
    TVAccess& v = *L->Logic.Views[size_t(tab)];
    for (qlonglong n = from; n <= to; ++n) {
      if (n == except) continue;
      v.ClearBuffer();
      v.SetFieldValue(QStringLiteral("KZ"), QString(TAdressNotebookLogic::KindLetter(tab)));
      v.SetFieldValue(QStringLiteral("Konto"), QString::number(n));
      v.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
      v.SetFieldValue(QStringLiteral("Key"), QStringLiteral("K") + QString::number(n));
      ASSERT_EQ(v.Insert(), 0) << n;
    }
  }
  void AddText(int tab, const QString& konto) {
    TVAccess& v = *L->Logic.Views[size_t(tab)];
    v.ClearBuffer();
    v.SetFieldValue(QStringLiteral("KZ"), QString(TAdressNotebookLogic::KindLetter(tab)));
    v.SetFieldValue(QStringLiteral("Konto"), konto);
    v.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    ASSERT_EQ(v.Insert(), 0);
  }
  QByteArray CounterBytes() const {
    QFile f(TAdressNotebookLogic::CounterFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void WriteCounter(const QByteArray& digits) const {
    QFile f(TAdressNotebookLogic::CounterFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(TForm_Controll::WriteStreamString(&f, digits));
  }
  // A null nextNr leaves the INI as it is. NextNr is written before InitCounterFile, which starts
  // the counter from it: 100000 gives a stored 100001.
  void CustomerMode(const char* nextNr) {
    BTRVI::ApplyFenuroMode(true);
    if (nextNr) TIniFile(TAdressNotebookLogic::CounterIniName()).WriteString("ADR", "NextNr", nextNr);
    ASSERT_TRUE(TAdressNotebookLogic::InitCounterFile());
  }

  QTemporaryDir Dir;
  std::unique_ptr<TLogicUnderTest> L;
  QStringList Shown;
};

TEST_F(AccountNumbering, EmptyRangesGiveTheirFirstNumber) {
  EXPECT_EQ(L->Logic.GetNextKonto(1), QStringLiteral("70000"));
  EXPECT_EQ(L->Logic.GetNextKonto(0), QStringLiteral("10000"));
  EXPECT_EQ(L->Logic.GetNextKonto(2), QStringLiteral("1000"));
  Add(0, 10000, 10004);
  EXPECT_EQ(L->Logic.GetNextKonto(0), QStringLiteral("10005"));
  EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(AccountNumbering, FullRangesScanForTheGapOrGiveUp) {
  // 99999 is stored, so the highest plus one would leave the range and the search starts again
  // from 70000; it passes ten taken numbers and stops at 70010.
  Add(1, 70000, 99999, 70010);
  EXPECT_EQ(L->Logic.GetNextKonto(1), QStringLiteral("70010"));
  // The caption showed the candidates, at most every 50 ms, and came back.
  ASSERT_FALSE(L->Captions.isEmpty());
  EXPECT_TRUE(L->Captions.first().startsWith(QStringLiteral("Adressen (suche freie Lieferantennummer... 700")));
  EXPECT_EQ(L->Captions.last(), QStringLiteral("Adressen"));
  EXPECT_LT(L->Captions.size(), 10);
  EXPECT_TRUE(Shown.isEmpty());

  // All 9000 numbers are taken, so no scan can succeed. StartNewNumbered then returns an empty
  // string but stays in emNew with a blank account.
  Add(2, 1000, 9999);
  L->Logic.TabIndex = 2;
  EXPECT_EQ(L->Logic.StartNewNumbered(), QString());
  EXPECT_EQ(Shown, QStringList{kNotPossible2});
  EXPECT_EQ(L->Logic.Mode, TAdressNotebookLogic::emNew);
  EXPECT_TRUE(L->Per->FieldValue(QStringLiteral("Konto")).trimmed().isEmpty());
}

// The highest stored account one below the range's top: the top itself is the next number, for
// each kind, even with free numbers lower down.
TEST_F(AccountNumbering, TopOfTheRangeFollowsTheHighestAccount) {
  const struct {
    int Tab;
    qlonglong Highest;
    const char* Expected;
  } cases[] = {{0, 69998, "69999"}, {1, 99998, "99999"}, {2, 9998, "9999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tab);
    // Three accounts are enough, for example 69996 to 69998 for customers: the next is 69999
    // although 10000 is free, since the scan begins only when the highest plus one leaves the
    // range.
    Add(c.Tab, c.Highest - 2, c.Highest);
    EXPECT_EQ(L->Logic.GetNextKonto(c.Tab), QString::fromLatin1(c.Expected));
  }
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join('|').toStdString();
}

// The scan walks the stored keys instead of asking for every number; it must find the number a
// keyed read for (kind, number, extension 0) would find free: records of the same account with
// another extension, longer and shorter accounts and letters sorting in between, and the step
// from five to six digits.
TEST_F(AccountNumbering, ScanFindsWhatAKeyedReadFindsFree) {
  struct TStored {
    const char* Konto;
    int Extension;
  };
  // The supplier cases store 99999 so that the highest account sits at the top of the range, which
  // forces the scan.
  struct Case {
    const char* Name;
    int Tab;
    const char* Counter;  // customer counter mode when set
    std::vector<TStored> Stored;
    const char* Expected;
  } const cases[] = {
      {"other extension only", 1, nullptr,
       {{"70000", 0}, {"70001", 0}, {"70002", 0}, {"70003", 1}, {"70004", 0}, {"99999", 0}}, "70003"},
      {"negative extension first", 1, nullptr,
       {{"70000", 0}, {"70001", -1}, {"70001", 0}, {"70002", 0}, {"99999", 0}}, "70003"},
      {"longer, shorter and letters between", 1, nullptr,
       {{"7000", 0}, {"70000", 0}, {"700000", 0}, {"70001", 0}, {"7000a", 0}, {"7000A", 1}, {"70002", 0},
        {"700029", 0}, {"70003", 0}, {"70004x", 0}, {"7001", 0}, {"99999", 0}},
       "70004"},
      {"five to six digits", 0, "99997",
       {{"99998", 0}, {"99999", 0}, {"100000", 0}, {"100001", 0}, {"1000010", 0}}, "100002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The three views share one file, so emptying it through Deb also clears the rows other kinds
    // left from the case before.
    TVAccess& all = *L->Deb;
    all.SetIndexNumber(0);
    while (all.GetFirst(0) == 0) ASSERT_EQ(all.Delete(), 0);
    TVAccess& v = *L->Logic.Views[size_t(c.Tab)];
    for (const TStored& r : c.Stored) {
      v.ClearBuffer();
      v.SetFieldValue(QStringLiteral("KZ"), QString(TAdressNotebookLogic::KindLetter(c.Tab)));
      v.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(r.Konto));
      v.SetFieldValue(QStringLiteral("Extension"), QString::number(r.Extension));
      ASSERT_EQ(v.Insert(), 0) << r.Konto;
    }
    // Customer mode is global and stays on for the rest of the loop, so a customer case without a
    // counter would have to stand before this one.
    if (c.Counter) {
      CustomerMode(nullptr);
      WriteCounter(c.Counter);
    }
    // In the first case 70003 exists with extension 1 only, so it is free. With counter 99997 the
    // walk passes 99998 to 100001 and must cope with the change in length, where text order no
    // longer follows number order: 100000 sorts before 99998.
    EXPECT_EQ(L->Logic.GetNextKonto(c.Tab), QString::fromLatin1(c.Expected));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join('|').toStdString();
  }
}

TEST_F(AccountNumbering, NonNumericTopStopsTheAllocation) {
  Add(0, 10000, 10001);
  AddText(0, QStringLiteral("1000X"));  // sorts above 10001
  // As text, X in the fifth place sorts above 1, so 1000X is the highest account and has no
  // successor. The allocation stops instead of offering the free 10002.
  EXPECT_EQ(L->Logic.GetNextKonto(0), QString());
  EXPECT_EQ(Shown, QStringList{kNotPossible1});
}

TEST_F(AccountNumbering, CustomerCounterStartsAboveTheIniValue) {
  CustomerMode("100000");
  // The file holds a four-byte length, low byte first, then the digits: 6 and 100001 make 10
  // bytes. The size is given because the literal contains zero bytes, and the split keeps the
  // digits out of the hex escape.
  EXPECT_EQ(CounterBytes(), QByteArray("\x06\x00\x00\x00" "100001", 10));
  EXPECT_EQ(L->Logic.GetNextKonto(0), QStringLiteral("100002"));
  EXPECT_EQ(CounterBytes(), QByteArray("\x06\x00\x00\x00" "100002", 10));
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join('|').toStdString();
  // Not written back: the INI keeps its value, a missing one defaults.
  EXPECT_EQ(TIniFile(TAdressNotebookLogic::CounterIniName()).ReadString("ADR", "NextNr", ""), "100000");
}

TEST_F(AccountNumbering, TakenCounterNumberScansUpFromIt) {
  CustomerMode(nullptr);
  WriteCounter("100005");
  // Counter 100005 proposes 100006, which is stored already; the scan goes up to 100007, and the
  // counter is written with the number found, not the one first tried.
  Add(0, 100006, 100006);
  EXPECT_EQ(L->Logic.GetNextKonto(0), QStringLiteral("100007"));
  EXPECT_EQ(CounterBytes(), QByteArray("\x06\x00\x00\x00" "100007", 10));
  // A counter above the range is refused with its message; the allocation says nothing more.
  WriteCounter("99999999");
  Shown.clear();
  L->Logic.TabIndex = 0;
  // A refusal by the counter returns -1 and leaves the mode at emBrowse, unlike a full range,
  // which returns an empty string in emNew.
  EXPECT_EQ(L->Logic.StartNewNumbered(), QStringLiteral("-1"));
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Größte mögliche Kundennummer = 99999999\rBitte die INI-Datei ändern")});
  EXPECT_EQ(L->Logic.Mode, TAdressNotebookLogic::emBrowse);
}

TEST_F(AccountNumbering, CounterHeldByAnotherProcessGivesUp) {
  CustomerMode("100000");
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(QFile::encodeName(TAdressNotebookLogic::CounterFileName()).constData(), O_RDWR);
    // Zeroed fields matter: l_len 0 locks to the end of the file, and l_pid must be 0 for
    // F_OFD_SETLK. The lock belongs to the child's own open, so the parent does not share it.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : 0;
    (void)!write(toParent[1], &ok, 1);
    char go = 0;
    (void)!read(toChild[0], &go, 1);
    // Ends the child here, before it could run the rest of the test and the fixture's cleanup; its
    // end also drops the lock.
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(toParent[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  L->Logic.CounterLockTimeoutMs = 400;
  EXPECT_EQ(L->Logic.GetNextKonto(0), QString());
  EXPECT_TRUE(L->Captions.contains(QStringLiteral("Nummernvergabe gelockt!")));
  EXPECT_GE(L->Captions.count(QStringLiteral("Nummernvergabe gelockt!")), 3);  // retried every 100 ms
  EXPECT_EQ(L->Captions.last(), QStringLiteral("Adressen"));
  EXPECT_EQ(Shown, QStringList{kNotPossible2});
  EXPECT_EQ(CounterBytes(), QByteArray("\x06\x00\x00\x00" "100001", 10));  // untouched
  (void)!write(toChild[1], "x", 1);
  waitpid(pid, nullptr, 0);
  Shown.clear();
  EXPECT_EQ(L->Logic.GetNextKonto(0), QStringLiteral("100002"));
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST_F(AccountNumbering, TakenNumberOnInsertMovesOnToTheNext) {
  Add(0, 10000, 10002);
  L->Logic.TabIndex = 0;
  // Another workstation inserts the proposed number between the allocation and the insert.
  auto other = OpenView(DataDir(), "DEB_Table");
  // GetCaption is used as a way into the middle of StartNewNumbered. The flag limits the insert to
  // the first call, as a second 10003 would be refused as a duplicate.
  L->Logic.GetCaption = [&] {
    static bool once = false;
    if (!once) {
      once = true;
      other->ClearBuffer();
      other->SetFieldValue("KZ", "D");
      other->SetFieldValue("Konto", "10003");
      other->SetFieldValue("Extension", "0");
      EXPECT_EQ(other->Insert(), 0);
    }
    return QStringLiteral("Adressen");
  };
  EXPECT_EQ(L->Logic.StartNewNumbered(), QStringLiteral("10004"));
  EXPECT_EQ(L->Logic.Mode, TAdressNotebookLogic::emNewStored);
  EXPECT_EQ(L->Logic.ReservedKonto, QStringLiteral("10004"));
  EXPECT_TRUE(Shown.isEmpty());
}

// Each child allocates and inserts 100 customers; the numbers go through the pipe.
pid_t AllocateInChild(const QString& dataDir, int out) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int failures = 0;
  {
    // The views are opened after the fork, so the children share none. The inner block destroys
    // them before _exit, which runs no destructors.
    TLogicUnderTest t(dataDir);
    t.Logic.TabIndex = 0;
    for (int i = 0; i < 100; ++i) {
      const QString n = t.Logic.StartNewNumbered();
      if (t.Logic.Mode != TAdressNotebookLogic::emNewStored) ++failures;
      t.Logic.UnlockRecord();
      // An empty string becomes 0 here. Each number goes out as one 8-byte write, which a pipe
      // keeps whole, so values from the two children cannot mix.
      const qint64 value = n.toLongLong();
      (void)!write(out, &value, sizeof value);
    }
  }
  _exit(failures);
}

TEST_F(AccountNumbering, TwoProcessesNeverShareANumber) {
  CustomerMode("100000");
  // The parent's views are destroyed before the fork, so that no child inherits them.
  L.reset();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const pid_t a = AllocateInChild(DataDir(), p[1]);
  const pid_t b = AllocateInChild(DataDir(), p[1]);
  // The parent must give up its own write end, or read would never report the end of the pipe
  // after both children finish.
  close(p[1]);
  std::set<qint64> numbers;
  qint64 value = 0;
  int count = 0;
  while (read(p[0], &value, sizeof value) == ssize_t(sizeof value)) {
    numbers.insert(value);
    ++count;
  }
  close(p[0]);
  for (pid_t pid : {a, b}) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(count, 200);
  EXPECT_EQ(numbers.size(), 200u);
  // The counter starts at 100001 and is raised before a number is given out, so the smallest is
  // 100002.
  EXPECT_EQ(*numbers.begin(), 100002);
  auto deb = OpenView(DataDir(), "DEB_Table");
  int stored = 0;
  for (int s = deb->GetFirst(0); s == 0; s = deb->GetNext(0)) ++stored;
  EXPECT_EQ(stored, 200);
}

}  // namespace
