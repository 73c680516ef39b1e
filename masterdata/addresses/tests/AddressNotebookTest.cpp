// The address window offscreen over a data root of its own: navigation inside a kind, new,
// save with its checks and failures, delete with the extension rows and access data, the
// hand-over by key, and the record lock against a second process.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "AddressListPrint.h"
#include "BTR_ListBox.h"
#include "AdressNotebook.h"
#include "AdressNotebookTurnover.h"
#include "DateTimeUtil.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "Startup.h"
#include "TCodePages.h"
#include "TCopyData.h"
#include "SearchWindows.h"
#include "TShell.h"
#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocZuOrdCall.h"
#include "OPAnzeigen.h"
#include "OpenItemsWindow.h"
#include "OpenItemsCall.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVABoundControls.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

// The address tables, the extension rows, the access data and the open items all name their
// account field this way. The journal does not: its account field is DebKonto, so the journal
// cases below spell that name out.
const QString kKonto = QStringLiteral("Konto");

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory,
// freshly seeded files and a newly built window. Tests may therefore delete or renumber addresses
// without regard to one another. What does outlive a test is global: the BTRVI settings, the hooks
// and the clock. Those have to be put back by hand.
class AddressWindow : public ::testing::Test {
 protected:
  // The order matters: first the paths, then the dictionary files that the table access reads its
  // definitions from, then the seeded records, and the window last so that it finds them. A failed
  // ASSERT ends SetUp early; the test body is then skipped, but TearDown still runs, possibly with
  // W still null.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // BTRVI holds settings for the whole process, so values from an earlier test must go first.
    // Done after the assignments below, the reset would wipe out the paths of this test's
    // directory again.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Root();
    // The program gets its data path with backslashes while DataDir() spells the same directory
    // with slashes. Both must lead to the same files, otherwise the window would not see what
    // Seed() writes through DataDir().
    BTRVI::DataDir = Root() + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = Root() + QStringLiteral("user/");
    QDir().mkpath(BTRVI::UserDataDir);
    ASSERT_TRUE(QDir().mkpath(DataDir()));
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(DataDir().toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    // No message waits for a user here: its text is kept in Shown and the reply comes from Answers
    // first, then from Answer. With Answers = {mrYes, mrNo} the first question gets Yes, the
    // second No, and a third message gets mrOk. The hook captures this fixture, so it has to be
    // removed before the fixture is destroyed.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return Answers.isEmpty() ? Answer : Answers.takeFirst();
    });
    Seed();
    W = std::make_unique<TAdressNotebook>();
    // Navigation reports running into the end of a kind by a beep; counting the calls makes that
    // visible to a test.
    W->Logic.OnBeep = [this] { ++Beeps; };
    W->show();
  }
  void TearDown() override {
    // The window goes first, while its hook, paths and settings are still the ones it worked with.
    // Resetting the settings before it would let its closing run against initial values. After a
    // failed SetUp W may be null, and reset() accepts that.
    W.reset();
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }
  // Ends with a slash, so callers append a file or directory name directly.
  QString Root() const { return Dir.path() + QLatin1Char('/'); }
  QString DataDir() const { return Root() + QStringLiteral("DATA/BASE/"); }

  // Gives the caller an open access of its own to a data file, separate from the window's, so a
  // test checks what the file holds and not what the window has in its buffers. A file that does
  // not exist yet is created on the way and then opened. The result is not null; the caller owns
  // it, and the tests keep it in short scopes.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) const {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(DataDir());
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(DataDir() + QString::fromLatin1(file));
    if (a->Open() == B_FILE_NOT_FOUND) {
      // The address file is always created from the customer view.
      a->SetTableName(QString::fromLatin1(QByteArray(file) == "KZ_ADR_1.DAT" ? "DEB_Table" : table));
      a->SetPageSize(2048);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      // The caller's view is put back before the second open. A caller asking for KRE_Table on a
      // new address file would otherwise go on working with the customer view that was used for
      // the creation.
      a->SetTableName(QString::fromLatin1(table));
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  // Fills the buffer but does not insert, so that the caller can add further fields first, as
  // Seed() does with VIPCode and KredKdNr. Clearing first keeps those extras from passing to the
  // next record: the "-" set for 10002 must not reach 10003. The name line becomes "Name " plus
  // the account, for instance "Name 10001", which lets a test tell records apart.
  void Address(TVAccess& a, const char* kind, const char* konto, const char* key) {
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kind));
    a.SetFieldValue(kKonto, QString::fromLatin1(konto));
    a.SetFieldValue(QStringLiteral("Key"), QString::fromLatin1(key));
    a.SetFieldValue(QStringLiteral("Anrede"), QStringLiteral("Name ") + QString::fromLatin1(konto));
  }
  // Unlike Address() this inserts at once. The ASSERT inside ends just this helper when it fails,
  // not the test that called it, though the test is marked as failed.
  void Row(TVAccess& a, const char* konto, const char* kind, int index) {
    a.ClearBuffer();
    a.SetFieldValue(kKonto, QString::fromLatin1(konto));
    a.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kind));
    a.SetFieldValue(QStringLiteral("Index"), QString::number(index));
    ASSERT_EQ(a.Insert(), 0);
  }
  // Customers, suppliers and staff lie in one file and follow each other in the order D, K, P. The
  // navigation tests build on that: the record after customer 10003 is supplier 70001, and the one
  // before staff member 1001 is a supplier too. Other tests count on exactly these accounts, so an
  // added customer would change the proposed new number 10004 and the last record 10003.
  void Seed() {
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    auto kre = Open("KRE_Table", "KZ_ADR_1.DAT");
    auto per = Open("PER_Table", "KZ_ADR_1.DAT");
    for (const char* k : {"10001", "10002", "10003"}) {
      // The QByteArray makes this a comparison of contents. Two plain character pointers would be
      // compared by address. 10002 and 10003 share the search term "Beta", so a test needs the
      // account or the name line to tell them apart.
      Address(*deb, "D", k, k == QByteArray("10001") ? "Alpha" : "Beta");
      if (k == QByteArray("10002")) deb->SetFieldValue(QStringLiteral("VIPCode"), QStringLiteral("-"));
      ASSERT_EQ(deb->Insert(), 0);
    }
    Address(*kre, "K", "70001", "Lieferant");
    kre->SetFieldValue(QStringLiteral("KredKdNr"), QStringLiteral("4711"));
    ASSERT_EQ(kre->Insert(), 0);
    Address(*kre, "K", "70002", "Lieferant2");
    ASSERT_EQ(kre->Insert(), 0);
    Address(*per, "P", "1001", "Monteur");
    ASSERT_EQ(per->Insert(), 0);
    auto adl = Open("ADR_Table", "KZ_ADL_1.DAT");
    // 10003 gets no extension rows, which gives the mail test an address whose mail row is
    // missing. The two others get four rows apiece: one "A", one "e" and two "R" with the indexes
    // 1 and 2. Two invoice rows are needed to see that a delete goes on after the first one, or
    // stops when that one is held.
    for (const char* k : {"10001", "10002"}) {
      Row(*adl, k, "A", 0);
      Row(*adl, k, "e", 0);
      Row(*adl, k, "R", 1);
      Row(*adl, k, "R", 2);
    }
    auto add = Open("ADD_Table", "KZ_ADD_1.DAT");
    // Both suppliers get access data, so that deleting one can be shown to leave the other's
    // record alone.
    for (const char* k : {"70001", "70002"}) {
      add->ClearBuffer();
      add->SetFieldValue(kKonto, QString::fromLatin1(k));
      ASSERT_EQ(add->Insert(), 0);
    }
  }
  // The mail row ("e", index 0) of an account as the file holds it; null when it has none.
  std::unique_ptr<TVAccess> MailRow(const char* konto) const {
    auto adl = Open("ADR_Table", "KZ_ADL_1.DAT");
    adl->SetFieldValue(kKonto, QString::fromLatin1(konto));
    adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("e"));
    adl->SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
    // The row is found by account, kind and index together, which is why three fields are set
    // before the look-up. On success the returned access stands on the row, so a caller may change
    // a field and call Update() straight away. Callers have to test for null first.
    if (adl->GetEqual(0) != 0) return nullptr;
    return adl;
  }
  // Reads the whole extension file from the first record and counts the matches, stopping at the
  // first status other than 0. It needs no index value, so it also counts rows a test did not
  // expect, and it gives 0 after a delete.
  int Rows(const char* konto, const char* kind) const {
    auto adl = Open("ADR_Table", "KZ_ADL_1.DAT");
    int n = 0;
    for (int s = adl->GetFirst(0); s == 0; s = adl->GetNext(0))
      n += adl->FieldValue(kKonto).trimmed() == QLatin1String(konto) && adl->FieldValue(QStringLiteral("KZ")) == QLatin1String(kind);
    return n;
  }
  // Looks the address up by kind, account and extension 0 in an access opened for this call. With
  // out given, the access is handed over whether or not the record was found, so a test should
  // look at its fields just after a true result.
  bool Exists(const char* table, const char* kind, const char* konto, std::unique_ptr<TVAccess>* out = nullptr) const {
    auto a = Open(table, "KZ_ADR_1.DAT");
    a->SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kind));
    a->SetFieldValue(kKonto, QString::fromLatin1(konto));
    a->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    const bool found = a->GetEqual(0) == 0;
    if (out) *out = std::move(a);
    return found;
  }
  // Takes the account from the active tab's record buffer, not from the input field on the form.
  // An empty text means that the buffer was cleared, as after opening the list print or during a
  // search.
  QString Shown0() const { return W->Logic.View()->FieldValue(kKonto).trimmed(); }
  // Setting the text from code does not move the focus, so the handler for leaving the field is
  // called directly. It works on the active tab, which has to be chosen before.
  void TypeAccount(const QString& text) {
    TVAText* k = W->AccountField(W->Logic.TabIndex);
    k->setText(text);
    W->AccountExit();
  }

  // Declared before the window and therefore destroyed after it: the directory is deleted when
  // nothing of the window is left that could still have files open in it.
  QTemporaryDir Dir;
  std::unique_ptr<TAdressNotebook> W;
  QStringList Shown;
  // Used when Answers has run empty, and unlike Answers it stays in force for any number of
  // messages.
  int Answer = mrOk;
  QList<int> Answers;  // answered in turn before Answer
  int Beeps = 0;
};

// Goes through the borders between the kinds in the shared address file. At a border the window
// has to notice that the neighbouring record belongs to another kind, stay where it was and beep,
// while choosing a tab starts at the first address of that tab's kind.
TEST_F(AddressWindow, NavigationStaysInsideTheKind) {
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Adressen"));
  EXPECT_EQ(W->PageControl()->tabText(0), QStringLiteral("Kunden"));
  EXPECT_EQ(W->PageControl()->tabText(2), QStringLiteral("Personal"));
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);
  EXPECT_EQ(W->ToolbarLayout(), 1);
  EXPECT_GE(W->minimumWidth(), 590);
  W->FormKeyDown(Qt::Key_Home);
  EXPECT_EQ(Shown0(), QStringLiteral("10001"));
  W->FormKeyDown(Qt::Key_End);
  EXPECT_EQ(Shown0(), QStringLiteral("10003"));
  EXPECT_EQ(Beeps, 0);
  W->FormKeyDown(Qt::Key_PageDown);  // the next record is a supplier
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Shown0(), QStringLiteral("10003"));
  W->FormKeyDown(Qt::Key_PageUp);
  EXPECT_EQ(Shown0(), QStringLiteral("10002"));
  W->SelectTab(1);
  EXPECT_EQ(Shown0(), QStringLiteral("70001"));
  W->FormKeyDown(Qt::Key_End);
  EXPECT_EQ(Shown0(), QStringLiteral("70002"));
  W->FormKeyDown(Qt::Key_Home);
  EXPECT_EQ(Shown0(), QStringLiteral("70001"));
  W->SelectTab(2);
  EXPECT_EQ(Shown0(), QStringLiteral("1001"));
  W->FormKeyDown(Qt::Key_PageUp);  // a customer before the first staff member
  EXPECT_EQ(Shown0(), QStringLiteral("1001"));
  // The second pane of the splitter has width 0, that is, the search list stays closed while
  // browsing.
  EXPECT_EQ(W->Splitter(2)->sizes().value(1), 0);
}

// After every move the bound fields show the record the move ended on, also when it stepped
// into another kind and went back, and when the record is locked for this workstation.
TEST_F(AddressWindow, FieldsShowTheRecordEachMoveEndsOn) {
  struct TStep {
    int Key;
    const char* Konto;
    const char* SearchKey;
  };
  // The fourth step runs past the last customer and the eighth before the first; both must leave
  // the record and the fields as they were. Since 10002 and 10003 have the same search term, the
  // account and the name line decide whether the right record is shown.
  const TStep steps[] = {{Qt::Key_Home, "10001", "Alpha"},   {Qt::Key_PageDown, "10002", "Beta"},
                         {Qt::Key_PageDown, "10003", "Beta"},  {Qt::Key_PageDown, "10003", "Beta"},
                         {Qt::Key_PageUp, "10002", "Beta"},    {Qt::Key_End, "10003", "Beta"},
                         {Qt::Key_Home, "10001", "Alpha"},     {Qt::Key_PageUp, "10001", "Alpha"}};
  for (bool multiUser : {false, true}) {
    BTRVI::MultiUser = multiUser;
    // The setting is switched before the reset, so that the whole round, beginning with its first
    // move, runs in the new mode and nothing is left over from the round before.
    W->Logic.Reset();
    for (const TStep& s : steps) {
      SCOPED_TRACE(testing::Message() << "multi-user " << multiUser << ", key " << s.Key << " to " << s.Konto);
      W->FormKeyDown(s.Key);
      EXPECT_EQ(Shown0(), QLatin1String(s.Konto));
      EXPECT_EQ(W->AccountField(0)->text(), QLatin1String(s.Konto));
      EXPECT_EQ(W->Field(0, QStringLiteral("Key"))->text(), QLatin1String(s.SearchKey));
      EXPECT_EQ(W->Field(0, QStringLiteral("Anrede"))->text(), QStringLiteral("Name ") + QLatin1String(s.Konto));
      // In multi-user mode the shown record is locked while browsing, in single-user mode no lock
      // is taken. Moving has to end on the same record in both, although the locked read is a
      // different step.
      EXPECT_EQ(W->Logic.LockHeld[0], multiUser);
    }
  }
}

// The amount fields get their formatted text at each move only (not the raw one first), those
// of the closed turnover panel when it opens, and the mail row's fields hear of its look-up
// once: each move must still end on the new record's amounts and e-mail address, the panel
// must open on the amounts of the record shown, and a move that stays on its record (past
// the end) keeps them.
TEST_F(AddressWindow, AmountsAndTheMailRowShowTheRecordEachMoveEndsOn) {
  {
    // 10001's mail row holds an address, 10002's none, 10003 has no row until it is shown.
    auto adl = MailRow("10001");
    ASSERT_TRUE(adl);
    adl->SetFieldValue(QStringLiteral("Email"), QStringLiteral("a@alpha.de"));
    ASSERT_EQ(adl->Update(), 0);
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    // The values are chosen so that stored and shown text differ: 12,5 must appear as "12,50" and
    // 33,333 as "33,33". A field that was given the raw value without formatting would be noticed
    // at once.
    const struct {
      const char* Konto;
      const char* Wage;
      const char* Year;
    } values[] = {{"10001", "12,5", "1000"}, {"10002", "0", "0"}, {"10003", "47,11", "33,333"}};
    for (const auto& v : values) {
      deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      deb->SetFieldValue(kKonto, QString::fromLatin1(v.Konto));
      deb->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
      ASSERT_EQ(deb->GetEqual(0), 0) << v.Konto;
      deb->SetFieldValue(QStringLiteral("KundenStdLohn"), QString::fromLatin1(v.Wage));
      deb->SetFieldValue(QStringLiteral("Umsatz"), QString::fromLatin1(v.Year));
      ASSERT_EQ(deb->Update(), 0) << v.Konto;
    }
  }
  struct TStep {
    int Key;
    bool Panel;
    const char* Konto;
    const char* Wage;
    // Null while the turnover panel is closed: its amounts are then not compared, because they get
    // their text when the panel opens.
    const char* Year;
  };
  // Key 0 moves nothing: the panel opens or closes on the record shown.
  const TStep steps[] = {{Qt::Key_Home, false, "10001", "12,50", nullptr},
                         {Qt::Key_PageDown, false, "10002", "0,00", nullptr},
                         {Qt::Key_PageDown, false, "10003", "47,11", nullptr},
                         {0, true, "10003", "47,11", "33,33"},
                         {Qt::Key_PageDown, true, "10003", "47,11", "33,33"},
                         {Qt::Key_PageUp, true, "10002", "0,00", "0,00"},
                         {Qt::Key_Home, true, "10001", "12,50", "1000,00"},
                         {0, false, "10001", "12,50", nullptr},
                         {Qt::Key_End, false, "10003", "47,11", nullptr},
                         {0, true, "10003", "47,11", "33,33"}};
  TVAText* wage = W->Field(0, QStringLiteral("KundenStdLohn"));
  TVAText* year = W->Field(0, QStringLiteral("Umsatz"));
  TVAText* mail = W->Field(0, QStringLiteral("Email"));
  ASSERT_TRUE(wage && year && mail);
  for (const TStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.Key << " to " << s.Konto);
    // The click toggles the panel, so it is done just when the wanted state differs from the
    // present one. It comes before the key, which means that a move with an open panel is checked
    // with the panel already open.
    if (s.Panel != W->TurnoverPanelVisible()) W->KundenumsatzClick();
    if (s.Key) W->FormKeyDown(s.Key);
    ASSERT_EQ(Shown0(), QLatin1String(s.Konto));
    EXPECT_EQ(wage->text().trimmed(), QLatin1String(s.Wage));
    // 10002 has a mail row without an address and 10003 starts without a row. Both must show an
    // empty field; the address of 10001 left standing would mean that the look-up of the new
    // record did not reach the field.
    EXPECT_EQ(mail->text(), s.Konto == QByteArray("10001") ? QStringLiteral("a@alpha.de") : QString());
    if (s.Year) {
      EXPECT_EQ(year->text().trimmed(), QString::fromUtf8(s.Year));
    }
  }
}

// Two customers with the same wage: the move between them keeps the amount's stored bytes, yet
// a text changed meanwhile is formatted anew from the record.
TEST_F(AddressWindow, AnAmountOverTheSameStoredValueIsFormattedAgainWhereItsTextChanged) {
  {
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    for (const char* konto : {"10001", "10002"}) {
      deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      deb->SetFieldValue(kKonto, QString::fromLatin1(konto));
      deb->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
      ASSERT_EQ(deb->GetEqual(0), 0) << konto;
      deb->SetFieldValue(QStringLiteral("KundenStdLohn"), QStringLiteral("12,5"));
      ASSERT_EQ(deb->Update(), 0) << konto;
    }
  }
  TVAText* wage = W->Field(0, QStringLiteral("KundenStdLohn"));
  ASSERT_TRUE(wage);
  W->FormKeyDown(Qt::Key_Home);
  ASSERT_EQ(Shown0(), QLatin1String("10001"));
  EXPECT_EQ(wage->text().trimmed(), QLatin1String("12,50"));
  // First down to 10002, then back up to 10001. Both records hold 12,5, so comparing stored values
  // alone would find nothing to do and leave the "7" in the field. The text itself has to be
  // compared as well, and "12,50" must come back each time.
  for (int key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
    wage->setText(QStringLiteral("7"));
    W->FormKeyDown(key);
    EXPECT_EQ(Shown0(), QLatin1String(key == Qt::Key_PageDown ? "10002" : "10001"));
    EXPECT_EQ(wage->text().trimmed(), QLatin1String("12,50"));
  }
}

// Each tab's mail field shows the mail row of the address its own tab shows, whichever tab
// moved before.
TEST_F(AddressWindow, EachTabsMailFieldShowsItsOwnAddresssMailRow) {
  {
    // The fixture gives suppliers no mail row, so 70001 gets one here. 70002 stays without and
    // serves as the supplier whose mail field has to be empty.
    auto adl = Open("ADR_Table", "KZ_ADL_1.DAT");
    Row(*adl, "70001", "e", 0);
  }
  for (auto [konto, mail] : {std::pair{"10001", "a@alpha.de"}, std::pair{"70001", "l@liefer.de"}}) {
    auto adl = MailRow(konto);
    ASSERT_TRUE(adl) << konto;
    adl->SetFieldValue(QStringLiteral("Email"), QString::fromLatin1(mail));
    ASSERT_EQ(adl->Update(), 0) << konto;
  }
  struct TStep {
    int Tab;
    int Key;  // 0: the tab is chosen
    const char* Konto;
    const char* Mail;
  };
  // The steps change tabs between moves because both tabs use the same extension file. Choosing a
  // tab goes back to the first address of its kind: the sixth step shows 70001 although that tab
  // was left on 70002, and the last shows 10001 although the customer tab was left on 10002.
  const TStep steps[] = {{0, Qt::Key_Home, "10001", "a@alpha.de"}, {1, 0, "70001", "l@liefer.de"},
                         {1, Qt::Key_PageDown, "70002", ""},      {0, 0, "10001", "a@alpha.de"},
                         {0, Qt::Key_PageDown, "10002", ""},      {1, 0, "70001", "l@liefer.de"},
                         {1, Qt::Key_End, "70002", ""},           {0, 0, "10001", "a@alpha.de"}};
  for (const TStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "tab " << s.Tab << " key " << s.Key << " to " << s.Konto);
    // A key goes to the tab that is active. A step with a key must therefore name the tab chosen
    // by the steps before it, as the Tab value is not used for the move itself.
    if (s.Key) W->FormKeyDown(s.Key);
    else W->SelectTab(s.Tab);
    ASSERT_EQ(Shown0(), QLatin1String(s.Konto));
    TVAText* field = W->Field(s.Tab, QStringLiteral("Email"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QLatin1String(s.Mail));
  }
}

TEST_F(AddressWindow, OutputOpensTheListPrintOfTheShownTab) {
  std::vector<std::pair<QWidget*, TAddressListKind>> opened;
  // The hook takes the place of the print window and notes who asked for which list. It holds a
  // reference to the local vector, so it is taken back before the test ends.
  SetAddressListPrintHook([&](QWidget* owner, TAddressListKind kind) { opened.emplace_back(owner, kind); });
  for (int tab : {0, 1, 2}) {
    W->SelectTab(tab);
    ASSERT_TRUE(W->Button(QStringLiteral("B_Ausgabe"))->isEnabled());
    W->Button(QStringLiteral("B_Ausgabe"))->click();
  }
  SetAddressListPrintHook({});
  // Checked with ASSERT, since the lines below read the entries 0 to 2 and would reach past the
  // end if one were absent.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].first, W.get());
  EXPECT_EQ(opened[0].second, TAddressListKind::Customers);
  EXPECT_EQ(opened[1].second, TAddressListKind::Suppliers);
  EXPECT_EQ(opened[2].second, TAddressListKind::Staff);
  // The shown record was released and its buffer cleared before the list print opened.
  EXPECT_TRUE(Shown0().isEmpty());
}

// Follows a new customer from the proposed number to the stored record. The number is proposed,
// then typed over, then the search term and the e-mail address are put into the window's own
// buffers. Until the save nothing may be in the file; after it the address and its mail row must
// both be there, with the defaults filled in.
TEST_F(AddressWindow, NewCustomerIsSavedWithItsDefaultsAndMailRow) {
  W->FormKeyDown(Qt::Key_Home);
  BTRVI::MultiUser = false;  // single user: the proposed number is written by the save
  W->B_NeuanlegenClick();
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emNew);  // nothing inserted yet
  // The highest customer in the file is 10003, so the next number, 10004, is proposed.
  EXPECT_EQ(W->AccountField(0)->text(), QStringLiteral("10004"));
  EXPECT_FALSE(Exists("DEB_Table", "D", "10004"));
  EXPECT_EQ(W->ToolbarLayout(), 2);
  // The account field is open for typing while an address is new, so the proposed number can be
  // replaced by another one in the range.
  EXPECT_FALSE(W->AccountField(0)->Locked());
  TypeAccount(QStringLiteral("10005"));
  EXPECT_FALSE(Exists("DEB_Table", "D", "10005"));
  W->DEB.SetFieldValue(QStringLiteral("Key"), QStringLiteral("Neukunde"));
  // The mail address lives in a row of its own in the extension file, so it goes through ADRE and
  // not through the customer's buffer. The save has to give that row the account typed last,
  // 10005.
  W->ADRE.SetFieldValue(QStringLiteral("Email"), QStringLiteral("info@neukunde.de"));
  W->B_SpeichernClick();
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);
  std::unique_ptr<TVAccess> a;
  ASSERT_TRUE(Exists("DEB_Table", "D", "10005", &a)) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(a->FieldValue(QStringLiteral("Mwst")).trimmed(), QStringLiteral("1"));
  EXPECT_EQ(a->FieldValue(QStringLiteral("Anlage")).trimmed(), TAdressNotebookLogic::TodayText());
  EXPECT_EQ(TAdressNotebookLogic::TodayText().size(), 8);
  EXPECT_EQ(a->FieldValue(QStringLiteral("ADRWaehrung")).trimmed(), QStringLiteral("1"));
  EXPECT_EQ(a->FieldValue(QStringLiteral("EuroKonv")).trimmed(), QStringLiteral("1"));
  // Exactly one mail row: a second insert, or a row left under the proposed number instead, would
  // show here.
  EXPECT_EQ(Rows("10005", "e"), 1);
  auto adl = MailRow("10005");
  ASSERT_TRUE(adl);
  EXPECT_EQ(adl->FieldValue(QStringLiteral("Email")).trimmed(), QStringLiteral("info@neukunde.de"));
}

TEST_F(AddressWindow, CopyFromAnotherCustomerKeepsItsOwnNumbers) {
  {
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    deb->SetFieldValue(kKonto, QStringLiteral("10001"));
    deb->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    ASSERT_EQ(deb->GetEqual(0), 0);
    // These values stand for both sides of the copy. The ILN number and the turnover belong to the
    // customer 10001 and must not go along; the town and the e-mail address are to be taken over.
    deb->SetFieldValue(QStringLiteral("ILN_Nr"), QStringLiteral("4012345000009"));
    deb->SetFieldValue(QStringLiteral("Umsatz"), QStringLiteral("500,00"));
    deb->SetFieldValue(QStringLiteral("Ort"), QStringLiteral("20095 Hamburg"));
    ASSERT_EQ(deb->Update(), 0);
    auto adl = MailRow("10001");
    ASSERT_TRUE(adl);
    adl->SetFieldValue(QStringLiteral("Email"), QStringLiteral("a@alpha.de"));
    ASSERT_EQ(adl->Update(), 0);
  }
  BTRVI::MultiUser = false;
  W->FormKeyDown(Qt::Key_Home);
  W->B_NeuanlegenClick();
  TypeAccount(QStringLiteral("10005"));
  // Stands in for the search dialog and picks customer 10001. Returning true tells the caller that
  // an address was chosen; the result fields have to be filled before that.
  SetSearchDialogHook([](QWidget*, TSearchDialogCall& call) {
    call.ResultNumber = QStringLiteral("10001");
    call.ResultKey = QStringLiteral("Alpha");
    return true;
  });
  W->CopyFromOtherAddress();
  SetSearchDialogHook({});
  // Read from the input fields before the save, so a copy that fills the buffers but leaves the
  // form showing the old texts fails here.
  EXPECT_EQ(W->Field(0, QStringLiteral("Ort"))->text().trimmed(), QStringLiteral("20095 Hamburg"));
  EXPECT_EQ(W->Field(0, QStringLiteral("Key"))->text().trimmed(), QStringLiteral("Alpha"));
  W->B_SpeichernClick();
  std::unique_ptr<TVAccess> a;
  ASSERT_TRUE(Exists("DEB_Table", "D", "10005", &a)) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(a->FieldValue(QStringLiteral("ILN_Nr")).trimmed(), QString());
  // The new customer starts with turnover 0, not with the 500,00 of the one it was copied from.
  EXPECT_EQ(a->FieldValue(QStringLiteral("Umsatz")).trimmed(), QStringLiteral("0"));
  EXPECT_EQ(a->FieldValue(QStringLiteral("Ort")).trimmed(), QStringLiteral("20095 Hamburg"));
  auto adl = MailRow("10005");
  ASSERT_TRUE(adl);
  EXPECT_EQ(adl->FieldValue(QStringLiteral("Email")).trimmed(), QStringLiteral("a@alpha.de"));
  EXPECT_TRUE(Exists("DEB_Table", "D", "10001"));
}

TEST_F(AddressWindow, DiallingPastingAndDirectoryData) {
  const struct {
    const char* Command;
    const char* Phone;
    const char* Expected;
  } dial[] = {{"callto:", "+49 (040) 123-45", "callto:+4904012345"},
              {"dial \"", "0 40 / 12 34", "dial \"0401234\""},
              {"callto:", "n/a", ""},
              {"", "040 1", ""}};
  for (const auto& c : dial)
    EXPECT_EQ(TAdressNotebookLogic::DialCommandText(QString::fromLatin1(c.Command), QString::fromLatin1(c.Phone)),
              QString::fromLatin1(c.Expected))
        << c.Phone;
  QStringList dialled;
  // Receives the finished command in place of the real start. "keine" holds no digit, so
  // DialNumber returns false before it gets here and the list keeps its single entry.
  W->DialHook = [&](const QString& command) {
    dialled << command;
    return true;
  };
  BTRVI::DialCommand = QStringLiteral("tel:");
  EXPECT_TRUE(W->DialNumber(QStringLiteral("040 / 99")));
  EXPECT_FALSE(W->DialNumber(QStringLiteral("keine")));
  EXPECT_EQ(dialled, QStringList{QStringLiteral("tel:04099")});
  // A command of the form tel: plus number is turned into a URL. An invalid URL comes back for a
  // number part with blanks or other characters and for another scheme such as file:, and that is
  // how a caller tells that the text is not a dial address.
  EXPECT_EQ(TShell::DialAddressUrl(QStringLiteral("tel:04099")).toString(), QStringLiteral("tel:04099"));
  EXPECT_FALSE(TShell::DialAddressUrl(QStringLiteral("tel:0 40; rm")).isValid());
  EXPECT_FALSE(TShell::DialAddressUrl(QStringLiteral("file:/bin/sh")).isValid());

  // Two pasted lines fill name lines 1 and 2 and empty the rest; the search term follows
  // Anschrift12.
  W->FormKeyDown(Qt::Key_Home);
  W->StartEdit();
  QGuiApplication::clipboard()->setText(QStringLiteral("Herrn\r\nKarl Meyer"));
  BTRVI::Anschrift12 = 2;
  W->PasteClick();
  EXPECT_EQ(W->Field(0, QStringLiteral("Anrede"))->text().trimmed(), QStringLiteral("Herrn"));
  EXPECT_EQ(W->Field(0, QStringLiteral("Bezeichn"))->text().trimmed(), QStringLiteral("Karl Meyer"));
  // With Anschrift12 = 2 the second name line, "Karl Meyer", becomes the search term; with 1,
  // further down, the first line, "Herrn". The same clipboard text is pasted both times, so the
  // setting alone makes the difference.
  EXPECT_EQ(W->Field(0, QStringLiteral("Key"))->text().trimmed(), QStringLiteral("Karl Meyer"));
  EXPECT_EQ(W->Field(0, QStringLiteral("Ort"))->text().trimmed(), QString());
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Strasse")).trimmed(), QString());
  BTRVI::Anschrift12 = 1;
  W->PasteClick();
  EXPECT_EQ(W->Field(0, QStringLiteral("Key"))->text().trimmed(), QStringLiteral("Herrn"));

  // Copying puts the lines on the clipboard and hands the address over.
  W->CopyToClipboardClick();
  // Four lines are joined by three line breaks. Street and town are empty after the paste, yet
  // they keep their places, hence the two breaks at the end.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Herrn\nKarl Meyer\n\n"));
  EXPECT_EQ(BTRVI::ADRLong.Source, QStringLiteral("N"));
  EXPECT_EQ(BTRVI::ADRLong.Name2, QStringLiteral("Karl Meyer"));
  EXPECT_TRUE(BTRVI::CopiedAddress.Filled);

  // One name from the directory fills two fields, the search term and the second name line. The
  // other fields come back with an empty value, nine of them here, so that taking over an entry
  // also clears what the address held before.
  const auto fields = TAdressNotebookLogic::DirectoryFields(0, QStringLiteral("Name=Meyer\r\nOrt=20095 Hamburg"));
  QStringList filled, empty;
  for (const auto& [field, value] : fields) (value.isEmpty() ? empty : filled) << field + QLatin1Char('=') + value;
  EXPECT_EQ(filled, (QStringList{QStringLiteral("Key=Meyer"), QStringLiteral("Bezeichn=Meyer"),
                                 QStringLiteral("Ort=20095 Hamburg")}));
  EXPECT_EQ(empty.size(), 9);
}

// The dial command runs as a program with an argument list, never through a shell: a fake
// dialler on PATH records the arguments it was given. Blanks split them, double quotes hold
// one together, and what a shell would read ("$$", ";") reaches the program as written.
TEST_F(AddressWindow, DialCommandStartsTheProgramWithItsArguments) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString record = bin.filePath(QStringLiteral("args.txt"));
  {
    QFile script(bin.filePath(QStringLiteral("servalo-testwahl")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes one argument per line into a temporary file and then renames it. The test
    // waits for the final name to appear; without the rename it could read a file that exists but
    // is still being written.
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                "mv '%1.tmp' '%1'\n")
                     .arg(record)
                     .toUtf8());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  // Puts PATH back when the test is left by any way, including the return of a failed ASSERT.
  // Tests that run later in the same process would otherwise search a directory that no longer
  // exists.
  const struct TPathScope {
    QByteArray Saved = qgetenv("PATH");
    ~TPathScope() { qputenv("PATH", Saved); }
  } path;
  // The fake dialler's directory goes in front and the old path stays behind it, because the
  // script itself still needs to find mv.
  qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path.Saved);
  const struct {
    const char* Command;
    const char* Phone;
    QStringList Arguments;
  } cases[] = {
      {"servalo-testwahl --amt=$$;", "040 / 99", {QStringLiteral("--amt=$$;04099")}},
      {"servalo-testwahl \"Leitung 2\" --nummer=", "+49 711-1", {QStringLiteral("Leitung 2"), QStringLiteral("--nummer=+497111")}},
      {"servalo-testwahl \"", "0 40 / 12", {QStringLiteral("04012")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    // Without removing the record of the round before, the wait below would end at once and
    // compare old arguments.
    QFile::remove(record);
    BTRVI::DialCommand = QString::fromUtf8(c.Command);
    EXPECT_TRUE(W->DialNumber(QString::fromUtf8(c.Phone)));
    // The dialler runs beside the test, and DialNumber may return before it has written anything.
    // The wait ends as soon as the file is there and gives up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.Arguments);
  }
  // A program that is not there starts nothing.
  BTRVI::DialCommand = QStringLiteral("servalo-keinewahl ");
  EXPECT_FALSE(W->DialNumber(QStringLiteral("040 1")));
}

TEST_F(AddressWindow, AccountsOutsideTheRangeAndTakenNumbers) {
  // Each number lies directly beside the permitted range: 9999 just below the customers, 69999
  // just below the suppliers, 10000 just above the staff. A comparison that is off by one at these
  // borders would let one of them through.
  struct Case {
    int Tab;
    const char* Account;
    const char* Message;
  } cases[] = {{0, "9999", "Nummernkreis Debitoren\rvon 10000 bis 69999!"},
               {1, "69999", "Nummernkreis Kreditoren\rvon 70000 bis 99999!"},
               {2, "10000", "Nummernkreis Personal\rvon 0000 bis 9999!"}};
  for (const Case& c : cases) {
    W->SelectTab(c.Tab);
    W->B_NeuanlegenClick();
    Shown.clear();
    TypeAccount(QString::fromLatin1(c.Account));
    EXPECT_EQ(Shown, QStringList{QString::fromUtf8(c.Message)}) << c.Account;
    // A number outside the range does not just bring a message, it also ends the entry: the window
    // is back in browse mode with its browsing toolbar.
    EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);
    EXPECT_EQ(W->ToolbarLayout(), 1);
  }
  // A taken number loads that address; saving inserts nothing and says so.
  W->SelectTab(0);
  W->B_NeuanlegenClick();
  TypeAccount(QStringLiteral("10001"));
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emNew);
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("Alpha"));
  // Changed on purpose, so that the look into the file below can show that saving did not
  // overwrite the existing customer. The search term there must still be "Alpha".
  W->DEB.SetFieldValue(QStringLiteral("Key"), QStringLiteral("Überschrieben"));
  Shown.clear();
  W->B_SpeichernClick();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Nummer schon vergeben!?\rspeichern nicht möglich!")});
  // After the refusal the window stays in the new entry, so the user can choose another number
  // without typing the rest again.
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emNew);
  std::unique_ptr<TVAccess> a;
  ASSERT_TRUE(Exists("DEB_Table", "D", "10001", &a));
  EXPECT_EQ(a->FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("Alpha"));
  // Without a search term nothing is written.
  W->B_N_SpeichernClick();
  W->B_NeuanlegenClick();
  // The account is valid and free, so the missing search term is the one thing left that can stop
  // this save.
  TypeAccount(QStringLiteral("10009"));
  Shown.clear();
  W->B_SpeichernClick();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Geben Sie einen Suchbegriff ein!")});
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emNew);
  EXPECT_FALSE(Exists("DEB_Table", "D", "10009"));
}

TEST_F(AddressWindow, FixedPriceGroupIsChecked) {
  const QString warning =
      QStringLiteral("Der Eintrag \"Festpreis\" enthält einen ungültigen Wert und wird auf \"0\" gesetzt.");
  // "11" is a number above the highest permitted group, "x" is no number at all. Both lead to the
  // same warning, and the save goes on with 0 in place of the entry. The case after the loop shows
  // that 10 is still accepted without a message.
  for (const char* bad : {"11", "x"}) {
    W->FormKeyDown(Qt::Key_Home);
    W->StartEdit();
    ASSERT_EQ(W->Mode(), TAdressNotebookLogic::emEdit);
    W->DEB.SetFieldValue(QStringLiteral("Prgruppe"), QString::fromLatin1(bad));
    // The value is put into the buffer and into the input field, as both hold it after real
    // typing. With just one of them changed, the check could see the old value in the other.
    W->Field(0, QStringLiteral("Prgruppe"))->setText(QString::fromLatin1(bad));  // as typed
    Shown.clear();
    W->B_SpeichernClick();
    EXPECT_EQ(Shown, QStringList{warning}) << bad;
    std::unique_ptr<TVAccess> a;
    ASSERT_TRUE(Exists("DEB_Table", "D", "10001", &a));
    EXPECT_EQ(a->FieldValue(QStringLiteral("Prgruppe")).trimmed(), QStringLiteral("0"));
  }
  W->FormKeyDown(Qt::Key_Home);
  W->StartEdit();
  W->DEB.SetFieldValue(QStringLiteral("Prgruppe"), QStringLiteral("10"));
  W->Field(0, QStringLiteral("Prgruppe"))->setText(QStringLiteral("10"));
  Shown.clear();
  W->B_SpeichernClick();
  EXPECT_TRUE(Shown.isEmpty());
}

// Deleting takes two steps: B_LoeschenClick() asks by switching into a pending mode with red
// fields, and B_LoeschClick() carries it out. For a customer the extension rows go as well, for a
// supplier also the access data. The neighbouring accounts are counted afterwards to show that the
// row search stops at the account's own rows.
TEST_F(AddressWindow, DeleteRemovesOnlyTheAddressesOwnRows) {
  W->FormKeyDown(Qt::Key_Home);
  W->StartEdit();
  W->B_LoeschenClick();
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emDeletePending);
  EXPECT_EQ(W->FieldColor(), QColor(0xFF, 0x88, 0x88));
  W->B_LoeschClick();
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);
  EXPECT_FALSE(Exists("DEB_Table", "D", "10001"));
  // The three counts were 1, 1 and 2 before, so a sum of 0 shows that each kind of row was
  // removed, including the second invoice row.
  EXPECT_EQ(Rows("10001", "A") + Rows("10001", "e") + Rows("10001", "R"), 0);
  EXPECT_EQ(Rows("10002", "A"), 1);
  EXPECT_EQ(Rows("10002", "e"), 1);
  EXPECT_EQ(Rows("10002", "R"), 2);

  W->SelectTab(1);
  W->StartEdit();
  W->B_LoeschenClick();
  W->B_LoeschClick();
  EXPECT_FALSE(Exists("KRE_Table", "K", "70001"));
  auto add = Open("ADD_Table", "KZ_ADD_1.DAT");
  QStringList left;
  // Read from start to end instead of looking up one account: the list then shows both that 70001
  // is gone and that nothing but 70002 is left.
  for (int s = add->GetFirst(0); s == 0; s = add->GetNext(0)) left << add->FieldValue(kKonto).trimmed();
  EXPECT_EQ(left, QStringList{QStringLiteral("70002")});
}

// Another window hands an address over as one letter for the kind followed by the account,
// "D10002" for customer 10002. The key has to be emptied by the opening in any case, found or not,
// so that the same request is not carried out a second time.
TEST_F(AddressWindow, HandOverByWindowKey) {
  BTRVI::WindowKey = QStringLiteral("D10002");
  W->OpenByWindowKey();
  EXPECT_TRUE(BTRVI::WindowKey.isEmpty());
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emEdit);
  EXPECT_EQ(Shown0(), QStringLiteral("10002"));
  W->B_N_SpeichernClick();

  // No kind has the letter X. Such a key is dropped without a message and without starting an
  // edit, in contrast to a known kind with an unknown account, which is reported.
  BTRVI::WindowKey = QStringLiteral("X10001");
  Shown.clear();
  W->OpenByWindowKey();
  EXPECT_TRUE(BTRVI::WindowKey.isEmpty());
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);
  EXPECT_TRUE(Shown.isEmpty());

  BTRVI::WindowKey = QStringLiteral("D55555");
  W->OpenByWindowKey();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Daten nicht gefunden.")});
  // No record is shown after the failed look-up, so there is nothing that could be edited and the
  // button has to be off.
  EXPECT_FALSE(W->Button(QStringLiteral("B_Bearbeiten"))->isEnabled());
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);
}

TEST_F(AddressWindow, OlderCustomerNumberAndLockedNameLines) {
  W->SelectTab(1);  // 70001 with KredKdNr 4711
  W->Logic.CarryOldCustomerNumber();
  std::unique_ptr<TVAccess> a;
  ASSERT_TRUE(Exists("KRE_Table", "K", "70001", &a));
  // Exists() opens the file afresh, so this shows that the number 4711 was written to the record
  // and did not just reach the window's buffer. A KredKdNr of 0, as with 70002, counts as no
  // number and leaves the field empty.
  EXPECT_EQ(a->FieldValue(QStringLiteral("UnsKuNr")).trimmed(), QStringLiteral("4711"));
  W->FormKeyDown(Qt::Key_PageDown);  // 70002, KredKdNr 0
  W->Logic.CarryOldCustomerNumber();
  ASSERT_TRUE(Exists("KRE_Table", "K", "70002", &a));
  EXPECT_TRUE(a->FieldValue(QStringLiteral("UnsKuNr")).trimmed().isEmpty());

  W->SelectTab(0);
  W->FormKeyDown(Qt::Key_PageDown);  // 10002, VIPCode "-"
  ASSERT_EQ(Shown0(), QStringLiteral("10002"));
  W->B_SuchenClick();  // the search panel makes the fields editable
  W->SearchEnter(0, QStringLiteral("10002"));
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emEdit);
  // The "-" in VIPCode locks the name and address lines even though the window is in edit mode.
  // The telephone field shows that the lock covers those lines and not the whole form.
  for (const char* f : {"Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort"})
    EXPECT_TRUE(W->Field(0, QString::fromLatin1(f))->Locked()) << f;
  EXPECT_FALSE(W->Field(0, QStringLiteral("Telefon"))->Locked());
}

TEST_F(AddressWindow, OpenDocumentCustomerNotFoundStaysBrowsing) {
  // A customer handed over by an open document is taken up when the window is created and shown.
  // The fixture's window therefore has to go first, and the account has to be set before the new
  // one is built. An account that exists opens for editing; one that does not leaves the window
  // browsing.
  W.reset();
  BTRVI::OpenDocumentKonto = QStringLiteral("55555");
  W = std::make_unique<TAdressNotebook>();
  W->show();
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);
  W.reset();
  BTRVI::OpenDocumentKonto = QStringLiteral("10003");
  W = std::make_unique<TAdressNotebook>();
  W->show();
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emEdit);
  EXPECT_EQ(Shown0(), QStringLiteral("10003"));
}

TEST(AddressTurnover, ChangeAgainstLastYear) {
  const struct {
    // The change is the difference in percent of the previous year: (1200 - 1000) / 1000 gives
    // 20,00 and (1000 - 1200) / 1200 gives -16,67. With a previous value of 0 there is nothing to
    // divide by, so any turnover then counts as 100,00 and none as 0,00.
    double Current, Previous;
    const char* Text;
  } cases[] = {{1200, 1000, "20,00"}, {0, 500, "-100,00"}, {300, 0, "100,00"}, {0, 0, "0,00"}, {1000, 1200, "-16,67"}};
  for (const auto& c : cases)
    EXPECT_EQ(AdressTurnover::ChangeText(c.Current, c.Previous), QString::fromLatin1(c.Text)) << c.Current << "/" << c.Previous;
}

TEST_F(AddressWindow, TurnoverPanelShowsChangesAndStoresInTheDataCurrency) {
  // The rate is chosen together with the year's turnover below: 195,583 in the data's currency
  // divided by 1.95583 is exactly 100 in euro.
  BTRVI::EuroKurs = 1.95583;
  W->FormKeyDown(Qt::Key_Home);
  W->StartEdit();
  W->DEB.SetFieldValue(QStringLiteral("Umsatzmo1"), QStringLiteral("1200"));
  W->DEB.SetFieldValue(QStringLiteral("UmsatzVjMo1"), QStringLiteral("1000"));
  W->DEB.SetFieldValue(QStringLiteral("UmsatzVJ"), QStringLiteral("500"));
  W->DEB.SetFieldValue(QStringLiteral("Umsatz"), QStringLiteral("195,583"));
  ASSERT_FALSE(W->TurnoverPanelVisible());
  W->KundenumsatzClick();
  ASSERT_TRUE(W->TurnoverPanelVisible());
  EXPECT_EQ(W->ChangeField(1)->text(), QStringLiteral("20,00"));
  EXPECT_EQ(W->ChangeField(2)->text(), QStringLiteral("0,00"));
  // Fields 1 to 12 belong to the months and 13 to the year: (195,583 - 500) / 500 is -60,88
  // percent. Month 2 has no values in either year and shows 0,00.
  EXPECT_EQ(W->ChangeField(13)->text(), QStringLiteral("-60,88"));
  // The data's currency is shown as it stands; the euro display divides by the rate.
  TVAText* year = W->Field(0, QStringLiteral("Umsatz"));
  EXPECT_FALSE(W->EuroShown());
  EXPECT_EQ(year->text().trimmed(), QStringLiteral("195,58"));
  W->Button(QStringLiteral("B_EUR"))->click();
  ASSERT_TRUE(W->EuroShown());
  EXPECT_EQ(year->text().trimmed(), QStringLiteral("100,00"));
  // An amount typed in euro is stored in the data's currency and shows again as typed.
  year->setText(QStringLiteral("10"));
  W->CurrencyFieldExit(year);
  // 10 euro times 1.95583 is 19,5583, stored with two decimals as 19,56. Shown again, 19,56
  // divided by the rate is 10,00 after rounding, so the round trip does not change what the user
  // typed.
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Umsatz")).trimmed(), QStringLiteral("19,56"));
  EXPECT_EQ(year->text().trimmed(), QStringLiteral("10,00"));
  // The yearly change is worked out anew from the stored amount, (19,56 - 500) / 500, and not from
  // the 10 shown in euro, since the previous year is stored in the data's currency as well.
  EXPECT_EQ(W->ChangeField(13)->text(), QStringLiteral("-96,09"));
  // The wage is a plain amount whatever the display; the minimum order value converts.
  TVAText* wage = W->Field(0, QStringLiteral("KundenStdLohn"));
  wage->setText(QStringLiteral("45,5"));
  W->DEB.SetFieldValue(QStringLiteral("KundenStdLohn"), QStringLiteral("45,5"));
  W->CurrencyFieldExit(wage);
  // Euro display is still on at this point. Converted like the turnover, 45,5 would have been
  // stored as 88,99.
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("KundenStdLohn")).trimmed(), QStringLiteral("45,5"));
  EXPECT_EQ(wage->text().trimmed(), QStringLiteral("45,50"));
  W->B_N_SpeichernClick();
  W->SelectTab(1);
  W->StartEdit();
  TVAText* minimum = W->Field(1, QStringLiteral("MindestBw"));
  minimum->setText(QStringLiteral("100"));
  W->CurrencyFieldExit(minimum);
  // The euro display chosen on the customer tab also holds for the supplier tab: 100 euro are
  // stored as 195,58.
  EXPECT_EQ(W->KRE.FieldValue(QStringLiteral("MindestBw")).trimmed(), QStringLiteral("195,58"));
  // A text that is no number is refused with its message; the field shows the stored value.
  Shown.clear();
  minimum->setText(QStringLiteral("1,2,3"));
  // "1,2,3" cannot be read as an amount. The stored 195,58 stays as it is and is formatted again
  // for the field, which gives 100,00 in euro.
  W->CurrencyFieldExit(minimum);
  EXPECT_EQ(Shown.size(), 1);
  EXPECT_EQ(minimum->text().trimmed(), QStringLiteral("100,00"));
  W->KundenumsatzClick();
}

TEST(AddressPicture, BoundsInTheFrame) {
  const struct {
    QSize Picture;
    QRect Bounds;
  } cases[] = {{{404, 304}, {1, 1, 200, 150}},  {{100, 50}, {1, 1, 100, 50}},  {{200, 150}, {1, 1, 200, 150}},
               {{808, 304}, {1, 39, 200, 74}},  {{202, 152}, {1, 1, 200, 150}}, {{0, 0}, {1, 1, 0, 0}}};
  for (const auto& c : cases)
    EXPECT_EQ(TAdressNotebook::PictureBounds(QSize(202, 152), c.Picture), c.Bounds) << c.Picture.width();
}

TEST_F(AddressWindow, StaffPictureAndTotals) {
  // The path has a backslash at its end while the directory is made with slashes, so the picture
  // is found just when the window converts the separators.
  BTRVI::Pfad[8] = QStringLiteral("bilder\\");
  ASSERT_TRUE(QDir().mkpath(Root() + QStringLiteral("bilder")));
  QImage image(404, 304, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(Root() + QStringLiteral("bilder/monteur.jpg"), "JPG"));
  QFile wmf(Root() + QStringLiteral("bilder/logo.wmf"));
  ASSERT_TRUE(wmf.open(QIODevice::WriteOnly));
  // The file exists but its content cannot be shown as a picture. Together with the missing file
  // further down this covers both ways in which loading fails; in each the picture is hidden, and
  // the one shown before must not stay.
  wmf.write("metafile");
  wmf.close();
  W->SelectTab(2);
  for (const char* f : {"Urlaub1", "Urlaub2", "Krank3"}) W->PER.SetFieldValue(QString::fromLatin1(f), QStringLiteral("2,5"));
  W->PER.SetFieldValue(QStringLiteral("PBildDatei"), QStringLiteral("monteur.jpg"));
  W->ShowStaffPicture();
  EXPECT_FALSE(W->StaffPicture()->isHidden());
  EXPECT_EQ(W->StaffPicture()->geometry(), QRect(1, 1, 200, 150));
  // Two holiday entries of 2,5 add up to 5,0; the sickness total has its single entry of 2,5. The
  // two kinds must not run into one sum.
  EXPECT_EQ(W->TotalField(false)->text(), QStringLiteral("5,0"));
  EXPECT_EQ(W->TotalField(true)->text(), QStringLiteral("2,5"));
  for (const char* name : {"logo.wmf", "fehlt.jpg"}) {
    W->PER.SetFieldValue(QStringLiteral("PBildDatei"), QString::fromLatin1(name));
    W->ShowStaffPicture();
    EXPECT_TRUE(W->StaffPicture()->isHidden()) << name;
  }
  // The file field's double click takes the chosen file's name.
  W->StartEdit();
  QString offeredFilter;
  // Takes the place of the file dialog, keeps the filter it was offered and returns a full path.
  // The field has to end up with the bare file name, because the directory comes from the
  // settings.
  W->PictureFileHook = [&](const QString&, const QString& filter) {
    offeredFilter = filter;
    return Root() + QStringLiteral("bilder/monteur.jpg");
  };
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W->Field(2, QStringLiteral("PBildDatei")), &dbl);
  EXPECT_TRUE(offeredFilter.startsWith(QStringLiteral("Alle Dateien (*.bmp;*.ico;*.emf;*.wmf;*.jpg)|")));
  EXPECT_EQ(W->PER.FieldValue(QStringLiteral("PBildDatei")).trimmed(), QStringLiteral("monteur.jpg"));
  EXPECT_FALSE(W->StaffPicture()->isHidden());
}

TEST_F(AddressWindow, DirectoryHandOverFileAndMessage) {
  // The file written below contains date and time. With a fixed clock its bytes can be compared as
  // a whole. The clock is global and is put back at the end of the test.
  DateTimeUtil::SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)); });
  W->FormKeyDown(Qt::Key_Home);
  W->StartEdit();
  QAction* klickTel = W->ExtraAction(QStringLiteral("KlickTel"));
  ASSERT_TRUE(klickTel && klickTel->isEnabled());
  // The directory hand-over needs an address being edited, while the reconciliation is offered
  // when browsing. In edit mode just the first of the two may therefore be enabled.
  EXPECT_FALSE(W->ExtraAction(QStringLiteral("Umsatzabgleich"))->isEnabled());
  klickTel->trigger();
  ASSERT_TRUE(klickTel->isChecked());
  QFile file(TAdressNotebook::DirectoryFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  EXPECT_EQ(bytes, TCodePages::FromUnicode(QStringLiteral("Orvilan® Wartung 9.3\r\n05.03.2024 08:09:10\r\n") +
                                               W->DirectoryReceiver() + QStringLiteral("\r\n"),
                                           TCodePages::cpAnsi));
  EXPECT_TRUE(bytes.contains('\xAE'));  // the title in the Windows code page
  bool ok = false;
  // The receiver is a number in text form. The other program reads it from the third line of the
  // file and sends its answer to it, so a text that is not a number would make the answer go
  // nowhere.
  W->DirectoryReceiver().toLongLong(&ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(TCopyDataServer::Send(W->DirectoryReceiver(), 325, QByteArray("Name=Meyer\r\nOrt=20095 Hamburg")));
  // The message comes in through the event loop, which has to run for it. Up to 200 turns of 10 ms
  // give it about two seconds, and the loop ends as soon as the search term has changed.
  for (int i = 0; i < 200 && W->Field(0, QStringLiteral("Key"))->text().trimmed() != QLatin1String("Meyer"); ++i)
    QTest::qWait(10);
  EXPECT_EQ(W->Field(0, QStringLiteral("Key"))->text().trimmed(), QStringLiteral("Meyer"));
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Bezeichn")).trimmed(), QStringLiteral("Meyer"));
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Ort")).trimmed(), QStringLiteral("20095 Hamburg"));
  // The entry sent has no street. The field is emptied all the same, so that parts of an old
  // address do not mix with the new one.
  EXPECT_TRUE(W->DEB.FieldValue(QStringLiteral("Strasse")).trimmed().isEmpty());
  // The Windows code page arrives as well; another identifier is ignored.
  W->WMCopyData(325, TCodePages::FromUnicode(QStringLiteral("Name=Müller"), TCodePages::cpAnsi));
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("Müller"));
  W->WMCopyData(777, QByteArray("Name=Falsch"));
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("Müller"));
  // Switching the hand-over off removes the file, so that no other program finds a receiver in it.
  // A message that still arrives afterwards must leave the address alone, which the next lines
  // check with a name that would be noticed.
  klickTel->trigger();
  EXPECT_FALSE(QFile::exists(TAdressNotebook::DirectoryFileName()));
  W->WMCopyData(325, QByteArray("Name=Aus"));
  EXPECT_EQ(W->DEB.FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("Müller"));

  // A root that cannot be written keeps the hand-over off.
  BTRVI::RootPath = Root() + QStringLiteral("fehlt/");
  Shown.clear();
  // The directory of the new root does not exist, so the file cannot be created. The action must
  // then not stay checked, otherwise the user would wait for data from a program that was never
  // told where to send it.
  klickTel->trigger();
  EXPECT_FALSE(klickTel->isChecked());
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Die Informationen für Klicktel konnten nicht geschrieben werden!")});
  DateTimeUtil::SetClock({});
}

TEST_F(AddressWindow, DocumentLibraryWithoutTheLibrary) {
  W->FormKeyDown(Qt::Key_Home);
  W->StartEdit();
  Shown.clear();
  // Reports the missing document management with one message and returns; nothing is started.
  W->WordClick();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Die Dokumentenverwaltung steht momentan nicht zur Verfügung!")});
}

TEST_F(AddressWindow, AddressPickerOpensThePickedAddressAndWageGroupIsPicked) {
  std::unique_ptr<TVAccess> supplier, customer;
  // The picker returns a record by its position in the file and not by its account. The two
  // records are looked up here so that their real positions can be given as answers.
  ASSERT_TRUE(Exists("KRE_Table", "K", "70002", &supplier));
  ASSERT_TRUE(Exists("DEB_Table", "D", "10003", &customer));
  QList<TPageSearcherCall> calls;
  TPageSearcherCall answer;
  // Stands in for the picker: it keeps a copy of the call as it came in, before writing the
  // prepared answer into it. Position 0 means that nothing was picked, and the hook then returns
  // false.
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    calls << call;
    call.PickedKZ = answer.PickedKZ;
    call.PickedPosition = answer.PickedPosition;
    call.PickedNumber = answer.PickedNumber;
    return call.PickedPosition != 0;
  });
  struct Case {
    const char* Name;
    QChar Kind;
    int32_t Position;
    int Tab, Mode;
    const char* Shown;
  };
  const Case cases[] = {
      // Another kind: its tab, the address opens for editing.
      {"supplier from the customer tab", QLatin1Char('K'), supplier->Position(), 1, TAdressNotebookLogic::emEdit, "70002"},
      {"customer of the same tab", QLatin1Char('D'), customer->Position(), 0, TAdressNotebookLogic::emEdit, "10003"},
      // Nothing picked: the search goes on.
      {"nothing picked", QChar(), 0, 0, TAdressNotebookLogic::emSearch, ""},
      // A position that holds no address: nothing opens.
      {"record gone", QLatin1Char('D'), 999999, 0, TAdressNotebookLogic::emBrowse, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Leaves the edit or search of the case before. Without it the next case would start in
    // whatever mode and on whatever tab the last one ended.
    W->B_N_SpeichernClick();
    W->SelectTab(0);
    W->B_SuchenClick();
    answer.PickedKZ = c.Kind;
    answer.PickedPosition = c.Position;
    W->SearchDialogButton(0)->click();
    EXPECT_EQ(W->Logic.TabIndex, c.Tab);
    EXPECT_EQ(W->Mode(), c.Mode);
    EXPECT_EQ(Shown0(), QString::fromLatin1(c.Shown));
    if (c.Mode == TAdressNotebookLogic::emEdit) {
      EXPECT_EQ(W->ToolbarLayout(), 2);
      EXPECT_EQ(W->Splitter(c.Tab)->sizes().value(1), 0);
    }
  }
  // One call for each of the four cases. The count goes on from here, so a picker that opens when
  // it should not, or twice, is noticed further down.
  ASSERT_EQ(calls.size(), 4);
  EXPECT_TRUE(calls[0].PickMode);
  // The area letter tells the picker what to list, 'A' for addresses here and 'L' for wage groups
  // below. The second letter carries the kind of the tab it was opened from.
  EXPECT_EQ(calls[0].AreaKZ, QLatin1Char('A'));
  EXPECT_EQ(calls[0].AdrKZ, QLatin1Char('D'));
  // F2 in a search field opens it too.
  W->B_N_SpeichernClick();
  W->SelectTab(2);
  W->B_SuchenClick();
  answer.PickedPosition = 0;
  QTest::keyClick(W->SearchField(2, 0), Qt::Key_F2);
  ASSERT_EQ(calls.size(), 5);
  EXPECT_EQ(calls.last().AdrKZ, QLatin1Char('P'));

  // The wage group: picked by a double click while editing; nothing picked empties it.
  W->B_SuchenEndeClick();
  W->SelectTab(2);
  TVAText* wage = W->Field(2, QStringLiteral("Lohnart"));
  ASSERT_NE(wage, nullptr);
  EXPECT_EQ(wage->toolTip(), QStringLiteral("Lohnart anwählen = Doppelclick!"));
  answer.PickedPosition = 5;
  // The blanks around the number have to be cut off: field and buffer must both hold "12".
  answer.PickedNumber = QStringLiteral(" 12 ");
  QTest::mouseDClick(wage, Qt::LeftButton);
  EXPECT_EQ(calls.size(), 5);  // read-only: no picker
  W->B_BearbeitenClick();
  ASSERT_EQ(W->Mode(), TAdressNotebookLogic::emEdit);
  QTest::mouseDClick(wage, Qt::LeftButton);
  ASSERT_EQ(calls.size(), 6);
  EXPECT_EQ(calls.last().AreaKZ, QLatin1Char('L'));
  EXPECT_EQ(wage->text(), QStringLiteral("12"));
  EXPECT_EQ(W->PER.FieldValue(QStringLiteral("Lohnart")).trimmed(), QStringLiteral("12"));
  answer.PickedPosition = 0;
  QTest::mouseDClick(wage, Qt::LeftButton);
  EXPECT_EQ(wage->text(), QString());
  EXPECT_EQ(W->PER.FieldValue(QStringLiteral("Lohnart")).trimmed(), QString());
  SetPageSearcherHook({});
}

TEST_F(AddressWindow, DocumentsOpenForTheShownAddress) {
  QList<TDocOwner> opened;
  // Takes the place of the documents window and keeps the owner it was called with, that is, the
  // address the documents would be assigned to.
  W->DocumentsHook = [&](const TDocOwner& owner) { opened << owner; };
  for (int tab : {0, 2}) {
    W->SelectTab(tab);
    auto* button = W->findChild<QToolButton*>(QStringLiteral("B_Dokumente%1").arg(tab));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Dokumente, Zeichnungen, Pläne.... dieser Adresse zuweisen!"));
    EXPECT_FALSE(button->isEnabled());  // only while the fields are editable
    W->B_BearbeitenClick();
    ASSERT_TRUE(button->isEnabled());
    // The trade line is empty in the seeded records. Filled in the buffer without a save, it shows
    // that the owner is made from the address as it stands in the window, and that it lands in the
    // third place of the names.
    if (tab == 0) W->DEB.SetFieldValue(QStringLiteral("Branche"), QStringLiteral("Heizung"));
    W->RefreshFields();
    button->click();
    W->B_N_SpeichernClick();
  }
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].Kind, QStringLiteral("D"));
  EXPECT_EQ(opened[0].Konto, QStringLiteral("10001"));
  EXPECT_EQ(opened[0].Key, QStringLiteral("Alpha"));
  EXPECT_EQ(opened[0].Names, (QStringList{QStringLiteral("Name 10001"), QString(), QStringLiteral("Heizung"), QString()}));
  EXPECT_EQ(opened[1].Kind, QStringLiteral("P"));
  EXPECT_EQ(opened[1].Konto, QStringLiteral("1001"));
  EXPECT_EQ(opened[1].Names.value(2), QString());  // staff have no trade or attention line
}

TEST_F(AddressWindow, CustomFontsAndRescaling) {
  W.reset();
  // The window reads its fonts while it is being built. The fixture's window is therefore dropped
  // first, the fonts are saved, and a new window is created after that; saving them under an open
  // window would not test the same thing.
  BTRVI::UseCustomFonts = true;
  TForm_Controll fc;
  TFontData bes, ein;
  bes.Name = QStringLiteral("Beschriftung");
  bes.Size = 10;
  bes.Bold = true;
  ein.Name = QStringLiteral("Eingabe");
  ein.Size = 10;
  ASSERT_TRUE(fc.SaveFont(QStringLiteral("_BES"), bes));
  ASSERT_TRUE(fc.SaveFont(QStringLiteral("_EIN"), ein));
  W = std::make_unique<TAdressNotebook>();
  W->show();
  TVAText* name = W->Field(0, QStringLiteral("Anrede"));
  EXPECT_EQ(name->font().family(), QStringLiteral("Eingabe"));
  QLabel* label = nullptr;
  for (QLabel* l : W->findChildren<QLabel*>())
    if (l->text() == QStringLiteral("Suchbegriff:")) label = l;
  // Checked before use because the loop above leaves the pointer null when no label has this text.
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->font().family(), QStringLiteral("Beschriftung"));
  EXPECT_TRUE(label->font().bold());

  // Taller by half: the fonts grow by half from the size of creation, the splitters close.
  const int design = W->DesignFontSize();
  ASSERT_GT(design, 0);
  // Opens the list pane by hand, so that its width of 0 after the resize is the work of the
  // rescaling and not its state from the start.
  W->Splitter(0)->setSizes({175, 555});
  W->resize(W->width(), W->height() * 3 / 2);
  // The resize reaches the window as an event; the fonts are compared after it has been handled.
  QApplication::processEvents();
  // The new size is worked out from the size at creation, design * 3 / 2, with the rounding of
  // MulDiv. Working from the current size instead would add up rounding errors, and the way back
  // to the first height at the end would miss the first size.
  EXPECT_EQ(W->DesignFontSize(), TForm_Controll::MulDiv(design, 3, 2));
  EXPECT_EQ(label->font().pointSize(), W->DesignFontSize());
  EXPECT_EQ(name->font().pointSize(), W->DesignFontSize());
  EXPECT_EQ(label->font().family(), QStringLiteral("Beschriftung"));
  EXPECT_EQ(W->Splitter(0)->sizes().value(1), 0);
  // Back to the first height: the first font size again.
  W->resize(W->width(), W->height() * 2 / 3);
  QApplication::processEvents();
  EXPECT_EQ(label->font().pointSize(), design);
}

// ---- a second process ----

// Runs in a child: opens the address file, locks the customer (bias 200) or the invoice row,
// reports, and waits for the parent's word before it ends (and so releases the lock).
pid_t LockInChild(const QString& dataDir, const char* table, const char* file, const QString& konto,
                  const char* kind, int toParent[2], int toChild[2]) {
  // The child is a copy of the whole test process, with the window and the test framework in it.
  // It opens the file with an access of its own, since a lock has to come from another process to
  // count as foreign. The parent returns at once with the child's number, or with a negative one
  // when the fork failed.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  TVAccess c;
  c.SetRefreshLocations(false);
  c.SetDdfPath(dataDir);
  c.SetTableName(QString::fromLatin1(table));
  c.SetLocation(dataDir + QString::fromLatin1(file));
  int status = c.Open();
  if (status == 0) {
    c.SetFieldValue(kKonto, konto);
    c.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kind));
    c.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    // Account and kind are needed for both files. Extension completes the key of an address, Index
    // the key of an extension row, where 1 is the first of the two seeded invoice rows.
    c.SetFieldValue(QStringLiteral("Index"), QStringLiteral("1"));
    // Adding 200 to the operation asks for a record lock without waiting. If the record were
    // already held, the call would come back with a status, and the parent would see it in the
    // pipe instead of hanging.
    status = c.GetEqual(200);
  }
  (void)!write(toParent[1], &status, sizeof status);
  // Blocks until the parent writes a byte, and so holds the lock for exactly as long as the test
  // needs it.
  char go = 0;
  (void)!read(toChild[0], &go, 1);
  // Ends the child without running destructors or exit handlers. A normal return would let a
  // second copy of the test go on and close down the window and the temporary directory that
  // belong to the parent.
  _exit(0);
}

// Tells whether another workstation could lock the customer right now: 0 when it could, otherwise
// the engine's status. The question has to be asked from a second process, because the window's
// lock belongs to this one. The lock taken for the trial ends with the child.
int TryLockInChild(const QString& dataDir, const QString& konto) {
  const pid_t pid = fork();
  if (pid == 0) {
    TVAccess c;
    c.SetRefreshLocations(false);
    c.SetDdfPath(dataDir);
    c.SetTableName(QStringLiteral("DEB_Table"));
    c.SetLocation(dataDir + QStringLiteral("KZ_ADR_1.DAT"));
    int status = c.Open();
    if (status == 0) {
      c.SetFieldValue(kKonto, konto);
      c.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      c.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
      status = c.GetEqual(200);
    }
    // The status travels as the exit code, which has room for values from 0 to 255.
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 stands for a child that did not end by itself, so a crash is not taken for a free record.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AddressWindow, RecordLockedByAnotherProcessShowsTheMarquee) {
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t pid = LockInChild(DataDir(), "DEB_Table", "KZ_ADR_1.DAT", QStringLiteral("10002"), "D", toParent, toChild);
  ASSERT_GE(pid, 0);
  int childStatus = -1;
  // Waits until the child has reported. Without this the window could reach the record before the
  // lock is set, and the test would pass or fail by chance. A status other than 0 means that the
  // child holds nothing.
  ASSERT_EQ(read(toParent[0], &childStatus, sizeof childStatus), ssize_t(sizeof childStatus));
  ASSERT_EQ(childStatus, 0);

  W->FormKeyDown(Qt::Key_Home);
  W->FormKeyDown(Qt::Key_PageDown);
  EXPECT_EQ(Shown0(), QStringLiteral("10002"));
  EXPECT_TRUE(W->Logic.LockedElsewhere);
  EXPECT_TRUE(W->MarqueeTimer()->isActive());
  EXPECT_EQ(W->MarqueeTimer()->interval(), 100);
  const QString start = W->windowTitle();
  // The message has 30 characters, so 80 others stand before it. The text starts outside the
  // visible part and runs in from the right as the title is turned.
  EXPECT_EQ(start.size(), 110);
  EXPECT_TRUE(start.endsWith(QStringLiteral("Adresse wird schon bearbeitet!")));
  // The ticks are called directly and no event loop runs in between, so the timer cannot add one
  // of its own. Each tick moves one character from the front to the end; after three the title is
  // its old self from the fourth character on, followed by the first three.
  for (int i = 0; i < 3; ++i) W->MarqueeTick();
  EXPECT_EQ(W->windowTitle(), start.mid(3) + start.left(3));
  EXPECT_EQ(W->FieldColor(), QApplication::palette().color(QPalette::ToolTipBase));
  EXPECT_FALSE(W->Button(QStringLiteral("B_Bearbeiten"))->isEnabled());
  // The button is off, but editing can also be started in other ways. StartEdit() has to refuse by
  // itself as long as the record is held elsewhere.
  W->StartEdit();
  EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse);

  (void)!write(toChild[1], "x", 1);
  int status = 0;
  // Waits for the child to be gone, as the lock is released with its end. The window learns of it
  // when it reads the record again, which is why it moves away and back.
  waitpid(pid, &status, 0);
  W->FormKeyDown(Qt::Key_PageUp);
  W->FormKeyDown(Qt::Key_PageDown);
  EXPECT_FALSE(W->Logic.LockedElsewhere);
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Adressen"));
  EXPECT_FALSE(W->MarqueeTimer()->isActive());
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST_F(AddressWindow, BrowsedRecordIsHeldUntilTheQuestionIsAnswered) {
  W->FormKeyDown(Qt::Key_Home);
  // Browsing alone is enough to hold the record. The lock is tested from outside before and after
  // the question about unsaved data.
  EXPECT_EQ(TryLockInChild(DataDir(), QStringLiteral("10001")), B_RECORD_IN_USE);
  Answer = mrNo;
  EXPECT_TRUE(W->Logic.CheckPendingEdit([] {}));
  EXPECT_EQ(Shown.value(0), QStringLiteral("Datensatz wird noch bearbeitet!\rDaten speichern?!"));
  // The answer No gives the address up without saving, and with it the lock: another process can
  // now have the record.
  EXPECT_EQ(TryLockInChild(DataDir(), QStringLiteral("10001")), 0);
}

TEST_F(AddressWindow, InvoiceRowHeldElsewhereStopsTheDelete) {
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  // Holds the invoice row with index 1, not the customer itself. The window can therefore open the
  // address for editing and start the delete, and runs into the lock just when it removes the
  // rows.
  const pid_t pid = LockInChild(DataDir(), "ADR_Table", "KZ_ADL_1.DAT", QStringLiteral("10001"), "R", toParent, toChild);
  int childStatus = -1;
  ASSERT_EQ(read(toParent[0], &childStatus, sizeof childStatus), ssize_t(sizeof childStatus));
  ASSERT_EQ(childStatus, 0);
  W->FormKeyDown(Qt::Key_Home);
  W->StartEdit();
  W->B_LoeschenClick();
  Shown.clear();
  W->B_LoeschClick();  // returns: no endless retry
  EXPECT_TRUE(Shown.join(QLatin1Char('|')).contains(QStringLiteral("Rechnungsanschrift konnte nicht gelöscht werden")))
      << Shown.join(QLatin1Char('|')).toStdString();
  // Row 2 is free but has to remain as well. Skipping the held row, or asking for the first one
  // again and again, are the two things the loop must not do.
  EXPECT_EQ(Rows("10001", "R"), 2);  // the held row stopped the loop
  (void)!write(toChild[1], "x", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// The journal of the reconciliation case: customer, net amount, print date.
void Journal(TVAccess& jou, const char* konto, const char* amount, int year, int month, int day) {
  // Adds one entry and leaves the access standing on it, so that a caller may still change it with
  // Update().
  jou.ClearBuffer();
  jou.SetFieldValue(QStringLiteral("DebKonto"), QString::fromLatin1(konto));
  jou.SetFieldValue(QStringLiteral("Warenwert"), QString::fromLatin1(amount));
  // Year, month and day are packed into one number, with the day in the lowest byte and the month
  // in the next. 1 March 2024 is 2024 * 65536 + 3 * 256 + 1 = 132645633. Later dates give larger
  // numbers, and a month or day outside the calendar can be written as well, which a later test
  // makes use of.
  const int packed = year * 65536 + month * 256 + day;
  jou.SetFieldValue(QStringLiteral("DruckDatum"), QString::number(packed));
  jou.SetFieldValue(QStringLiteral("DatumKey"), QString::number(packed));
  ASSERT_EQ(jou.Insert(), 0);
}

TEST_F(AddressWindow, ReconciliationWithTheJournal) {
  // The year of the clock decides what counts as this year and last year. With June 2024 the
  // entries of 2024 go to the current months and those of 2023 to last year's, whenever the test
  // is run.
  DateTimeUtil::SetClock([] { return QDateTime(QDate(2024, 6, 15), QTime(12, 0)); });
  auto module = Startup::CreateBtrieveDataModule();
  {
    auto jou = Open("JOU_TableNeu", "KZ_JOU_1.DAT");
    Journal(*jou, "10001", "100", 2024, 3, 1);
    // Two entries at both ends of March must come together in one month: 100 + 50 gives 150.
    // December 2023 goes to last year's twelfth month, and the entry of 2022 belongs to neither
    // year, so its 30 must not turn up in a sum.
    Journal(*jou, "10001", "50", 2024, 3, 31);
    Journal(*jou, "10001", "80", 2023, 12, 24);
    Journal(*jou, "10001", "30", 2022, 5, 5);
    Journal(*jou, "10003", "70", 2024, 1, 2);
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    deb->SetFieldValue(kKonto, QStringLiteral("10002"));
    deb->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    ASSERT_EQ(deb->GetEqual(0), 0);
    // 10002 has a turnover but no invoice in the journal. What happens to it depends on the second
    // question, and the 500 shows which answer was followed.
    deb->SetFieldValue(QStringLiteral("Umsatz"), QStringLiteral("500"));
    ASSERT_EQ(deb->Update(), 0);
  }
  auto field = [&](const char* konto, const char* name) {
    std::unique_ptr<TVAccess> a;
    EXPECT_TRUE(Exists("DEB_Table", "D", konto, &a));
    return a->FieldValue(QString::fromLatin1(name)).trimmed();
  };
  // Lists account and booking mark of the whole journal, for instance "10001=255" for a booked
  // entry and "10003=0" for one still open. A single comparison thus covers the entries that had
  // to be marked and those that had to stay.
  auto marks = [&] {
    QStringList m;
    auto jou = Open("JOU_TableNeu", "KZ_JOU_1.DAT");
    for (int s = jou->GetFirst(0); s == 0; s = jou->GetNext(0))
      m << jou->FieldValue(QStringLiteral("DebKonto")).trimmed() + QLatin1Char('=') +
               jou->FieldValue(QStringLiteral("DMerk")).trimmed();
    return m;
  };

  // 10003 is held by another workstation; the window itself holds the customer it shows.
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t pid = LockInChild(DataDir(), "DEB_Table", "KZ_ADR_1.DAT", QStringLiteral("10003"), "D", toParent, toChild);
  int childStatus = -1;
  ASSERT_EQ(read(toParent[0], &childStatus, sizeof childStatus), ssize_t(sizeof childStatus));
  ASSERT_EQ(childStatus, 0);
  W->FormKeyDown(Qt::Key_Home);
  ASSERT_TRUE(W->ExtraAction(QStringLiteral("Umsatzabgleich"))->isEnabled());

  // "Nein": customers without invoices keep their turnover.
  Answers = {mrYes, mrNo};
  Shown.clear();
  W->ExtraAction(QStringLiteral("Umsatzabgleich"))->trigger();
  // The two questions and the closing message. ASSERT is used because the lines below read the
  // entries by number.
  ASSERT_EQ(Shown.size(), 3);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Hierdurch wird der Kundenumsatz mit dem Rechnungsjournal abgeglichen!\r")));
  EXPECT_TRUE(Shown[1].endsWith(QStringLiteral("Abbrechen = Es erfolgt keine Übernahme.")));
  EXPECT_EQ(Shown[2], QStringLiteral("Abgleich beendet!\rNicht abgeglichen (in Bearbeitung): 10003"));
  EXPECT_EQ(field("10001", "Umsatzmo3"), QStringLiteral("150"));
  EXPECT_EQ(field("10001", "UmSatzVjMo12"), QStringLiteral("80"));
  // The year's total is the sum of its months. The 30 from 2022 is not in it and not in last
  // year's 80 either.
  EXPECT_EQ(field("10001", "Umsatz"), QStringLiteral("150"));
  EXPECT_EQ(field("10001", "UmsatzVJ"), QStringLiteral("80"));
  EXPECT_EQ(field("10002", "Umsatz"), QStringLiteral("500"));
  EXPECT_EQ(field("10003", "Umsatzmo1"), QStringLiteral("0"));
  // The entry of 2022 is marked too, although it went into no sum. 10003 was held by the other
  // process, so neither its turnover nor its mark may have changed; otherwise a later run could
  // not make up for it.
  QStringList expected = {QStringLiteral("10001=255"), QStringLiteral("10001=255"), QStringLiteral("10001=255"),
                          QStringLiteral("10001=255"), QStringLiteral("10003=0")};
  EXPECT_EQ(marks(), expected);
  EXPECT_EQ(W->DEB.FieldValue(kKonto).trimmed(), QStringLiteral("10001"));  // on the first customer again

  // "Ja" overwrites them with 0; the second run books nothing twice.
  Answers = {mrYes, mrYes};
  W->ExtraAction(QStringLiteral("Umsatzabgleich"))->trigger();
  EXPECT_EQ(field("10002", "Umsatz"), QStringLiteral("0"));
  // Still 150 and not 300, although the same entries were read again: a run sets the amounts and
  // does not add to them.
  EXPECT_EQ(field("10001", "Umsatzmo3"), QStringLiteral("150"));
  (void)!write(toChild[1], "x", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);

  // Cancel at the second question and No at the first change nothing.
  for (const QList<int>& a : {QList<int>{mrYes, mrCancel}, QList<int>{mrNo}}) {
    Answers = a;
    Shown.clear();
    W->ExtraAction(QStringLiteral("Umsatzabgleich"))->trigger();
    // One message for each answer, and no closing message behind them. That is the sign that the
    // run was not started.
    EXPECT_EQ(Shown.size(), a.size());
  }
  EXPECT_EQ(field("10003", "Umsatzmo1"), QStringLiteral("0"));
  // Once released, the held customer is reconciled too.
  Answers = {mrYes, mrNo};
  W->ExtraAction(QStringLiteral("Umsatzabgleich"))->trigger();
  // With the lock gone the entry of 70 is booked by a normal run, without any further step for
  // customers that were left out before.
  EXPECT_EQ(field("10003", "Umsatzmo1"), QStringLiteral("70"));
  expected.last() = QStringLiteral("10003=255");
  EXPECT_EQ(marks(), expected);
  Startup::FreeBtrieveDataModule(module);
  DateTimeUtil::SetClock({});
}

// Several customers share a transaction. A customer held by another workstation anywhere in a
// batch (first, inside, last, or a batch of its own) must cost only its own reconciliation: the
// batch is done again customer by customer, the held one is listed, every other one is booked.
TEST_F(AddressWindow, ReconciliationBatchesKeepAHeldCustomerApart) {
  DateTimeUtil::SetClock([] { return QDateTime(QDate(2024, 6, 15), QTime(12, 0)); });
  auto module = Startup::CreateBtrieveDataModule();
  // The window shows a customer and holds its lock. It gives the record up here, so that the
  // customer held by the child is the one obstacle in each run.
  W->Logic.UnlockRecord();
  const int kCustomers = 10;  // 10001..10010, 10001-10003 from the fixture
  {
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    for (int i = 4; i <= kCustomers; ++i) {
      const QByteArray konto = QByteArray::number(10000 + i);
      Address(*deb, "D", konto.constData(), "Gamma");
      ASSERT_EQ(deb->Insert(), 0);
    }
    auto jou = Open("JOU_TableNeu", "KZ_JOU_1.DAT");
    for (int i = 1; i <= kCustomers; ++i) {
      const QByteArray konto = QByteArray::number(10000 + i);
      // Customer i has entries of 10 * i and 1 in March, so its turnover must be 10 * i + 1, for
      // instance 61 for the sixth. The sum differs from customer to customer, and amounts booked
      // to the wrong one are noticed. Both entries also have to be marked.
      Journal(*jou, konto.constData(), QByteArray::number(10 * i).constData(), 2024, 3, 1);
      Journal(*jou, konto.constData(), "1", 2024, 3, 2);
    }
  }
  // Every entry unbooked and every turnover 0 before each run.
  auto reset = [&] {
    // Without this a later case would find the marks and sums of the one before, and a customer
    // that was skipped by mistake would look as if it had been reconciled.
    auto jou = Open("JOU_TableNeu", "KZ_JOU_1.DAT");
    for (int s = jou->GetFirst(0); s == 0; s = jou->GetNext(0)) {
      jou->SetFieldValue(QStringLiteral("DMerk"), QStringLiteral("0"));
      ASSERT_EQ(jou->Update(), 0);
    }
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    // With the kind set and the account empty, the search starts at the first customer. It has to
    // stop at the first record of another kind, as suppliers follow in the same file.
    for (int s = deb->GetGreaterOrEqual(0); s == 0 && deb->FieldValue(QStringLiteral("KZ")) == QLatin1String("D");
         s = deb->GetNext(0)) {
      deb->SetFieldValue(QStringLiteral("Umsatzmo3"), QStringLiteral("0"));
      deb->SetFieldValue(QStringLiteral("Umsatz"), QStringLiteral("0"));
      ASSERT_EQ(deb->Update(), 0);
    }
  };
  auto booked = [&](int customer) {
    auto jou = Open("JOU_TableNeu", "KZ_JOU_1.DAT");
    jou->SetFieldValue(QStringLiteral("DebKonto"), QString::number(10000 + customer));
    int n = 0;
    // Several entries share the account, so the look-up finds the first and the loop goes on until
    // the account changes. The result is 0, 1 or 2 here; 1 would be a customer booked by half.
    for (int s = jou->GetEqual(0); s == 0 && jou->FieldValue(QStringLiteral("DebKonto")).trimmed() ==
                                                 QString::number(10000 + customer);
         s = jou->GetNext(0))
      n += jou->FieldValue(QStringLiteral("DMerk")).trimmed() == QLatin1String("255");
    return n;
  };
  auto turnover = [&](int customer) {
    std::unique_ptr<TVAccess> a;
    EXPECT_TRUE(Exists("DEB_Table", "D", QByteArray::number(10000 + customer).constData(), &a));
    return a->FieldValue(QStringLiteral("Umsatzmo3")).trimmed();
  };

  // With batches of 4 the sixth customer lies inside the second batch (5 to 8), with batches of 3
  // it is the last of the second (4 to 6), and the seventh is the first of the third (7 to 9). A
  // size of 50 puts the ten customers into one batch, with the held one at its start or end. With
  // size 1 the held customer is a batch of its own.
  struct Case {
    int BatchSize;
    int Held;  // customer 1..10 held by the other process
  } const cases[] = {{4, 6}, {3, 6}, {3, 7}, {50, 1}, {50, 10}, {1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "batch " << c.BatchSize << ", held " << c.Held);
    reset();
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = LockInChild(DataDir(), "DEB_Table", "KZ_ADR_1.DAT", QString::number(10000 + c.Held), "D",
                                  toParent, toChild);
    int childStatus = -1;
    ASSERT_EQ(read(toParent[0], &childStatus, sizeof childStatus), ssize_t(sizeof childStatus));
    ASSERT_EQ(childStatus, 0);

    AdressTurnover::TReconciliation run(module.get());
    run.BatchSize = c.BatchSize;
    // The held customer is given up after a few tries rather than after a user's wait.
    run.TryForMs = 300;
    QList<int> progress;
    bool progressInTransaction = false;
    // Called after each customer. It also notes whether a transaction was open at any of the
    // calls, since a progress display that handles events must not keep other workstations waiting
    // on an open transaction.
    run.OnProgress = [&](int done) {
      progress << done;
      progressInTransaction |= module->BTRVDatabase1.InTransaction();
    };
    const AdressTurnover::TReconcileResult r = run.Run(2024, false);
    (void)!write(toChild[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);

    EXPECT_EQ(r.Error, QString());
    EXPECT_EQ(r.Customers, kCustomers);
    EXPECT_EQ(r.Updated, kCustomers - 1);
    // Two entries for each of the nine customers that were free. Marks set in the first attempt of
    // a batch and then rolled back must not be counted a second time.
    EXPECT_EQ(r.Marked, 2 * (kCustomers - 1));
    EXPECT_EQ(r.NotReconciled, QStringList{QString::number(10000 + c.Held)});
    EXPECT_EQ(AdressTurnover::FinishedMessage(r),
              QStringLiteral("Abgleich beendet!\rNicht abgeglichen (in Bearbeitung): ") + QString::number(10000 + c.Held));
    QList<int> expectedProgress;
    // The numbers from 1 to 10, once each and in order, even though the batch with the held
    // customer is done twice.
    for (int i = 1; i <= kCustomers; ++i) expectedProgress << i;
    EXPECT_EQ(progress, expectedProgress);
    EXPECT_FALSE(progressInTransaction);
    EXPECT_FALSE(module->BTRVDatabase1.InTransaction());
    for (int i = 1; i <= kCustomers; ++i) {
      SCOPED_TRACE(testing::Message() << "customer " << i);
      // Both entries or none, and the turnover to match: a customer may not end up with marked
      // entries and an old sum, or the other way round.
      EXPECT_EQ(booked(i), i == c.Held ? 0 : 2);
      EXPECT_EQ(turnover(i), i == c.Held ? QStringLiteral("0") : QString::number(10 * i + 1));
    }
  }
  Startup::FreeBtrieveDataModule(module);
  DateTimeUtil::SetClock({});
}

// The block road reads records straight from the engine and writes them back itself; it must
// leave every stored byte as the road through the table's fields does: entries across several
// read blocks, a customer block boundary, an already booked entry, an account with a trailing
// blank, a longer account that only starts like a customer's, months outside 1..12, an entry
// without a value, and the kinds after the customers.
TEST_F(AddressWindow, ReconciliationBlockReadsWriteWhatTheTableRoadWrites) {
  auto module = Startup::CreateBtrieveDataModule();
  W->Logic.UnlockRecord();
  {
    auto deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    for (const char* k : {"10004", "10005", "10006"}) {
      Address(*deb, "D", k, "Delta");
      deb->SetFieldValue(QStringLiteral("Umsatz"), QStringLiteral("77"));
      ASSERT_EQ(deb->Insert(), 0);
    }
    auto jou = Open("JOU_TableNeu", "KZ_JOU_1.DAT");
    // Covers several things in one loop for customer 10002: the amounts run from 0,37 to 74,37,
    // the years go round 2024, 2023 and 2022, and the months run from 0 to 13, so that 0 and 13
    // lie outside the year.
    for (int e = 0; e < 75; ++e)
      Journal(*jou, "10002", QByteArray::number(e).append(",37").constData(), 2024 - e % 3, e % 14, 1);
    Journal(*jou, "10001", "12,345", 2024, 2, 1);
    // The first of these has a blank behind the account and still belongs to 10001. The second
    // only begins with the same digits and is another account; it must be neither added nor
    // marked.
    Journal(*jou, "10001 ", "5", 2024, 2, 2);
    Journal(*jou, "100010", "999", 2024, 2, 3);
    Journal(*jou, "10004", "", 2024, 4, 4);
    Journal(*jou, "10005", "40", 2023, 7, 1);
    // The access still stands on the entry just inserted, so this marks 10005's entry of 2023 as
    // booked before any run.
    jou->SetFieldValue(QStringLiteral("DMerk"), QStringLiteral("255"));
    ASSERT_EQ(jou->Update(), 0);
    Journal(*jou, "10005", "2,5", 2024, 7, 1);
  }
  using TStored = QList<QPair<int32_t, QByteArray>>;
  // Keeps position and raw bytes of each record. Comparing fields would miss differences in bytes
  // that no field covers or that read as the same value.
  auto stored = [&](const char* table, const char* file) {
    TStored records;
    auto a = Open(table, file);
    for (int s = a->GetFirst(0); s == 0; s = a->GetNext(0))
      records << qMakePair(a->Position(), QByteArray(reinterpret_cast<const char*>(a->Buffer()), a->RecordLength()));
    return records;
  };
  auto restore = [&](const char* table, const char* file, const TStored& records) {
    auto a = Open(table, file);
    for (const auto& [position, bytes] : records) {
      // Each record is found by its position and overwritten with its old bytes. Deleting and
      // inserting would give new positions, and the two results could no longer be compared.
      a->SetPosition(position);
      ASSERT_EQ(a->GetDirect(), 0);
      ASSERT_TRUE(a->CopyToBuffer(bytes.constData(), int(bytes.size()), 0));
      ASSERT_EQ(a->Update(), 0);
    }
  };
  const TStored customers0 = stored("DEB_Table", "KZ_ADR_1.DAT"), journal0 = stored("JOU_TableNeu", "KZ_JOU_1.DAT");

  struct TOutcome {
    AdressTurnover::TReconcileResult Result;
    TStored Customers, Journal;
  };
  // Puts both files back to the starting state before each run, so that the two ways of reading
  // work on the same data. With six customers and a batch size of 2 there are three batches, and
  // so several changes of transaction on the way.
  auto run = [&](bool blockReads, bool overwriteAll) {
    restore("DEB_Table", "KZ_ADR_1.DAT", customers0);
    restore("JOU_TableNeu", "KZ_JOU_1.DAT", journal0);
    AdressTurnover::TReconciliation r(module.get());
    r.BatchSize = 2;
    r.BlockReads = blockReads;
    TOutcome o{r.Run(2024, overwriteAll), {}, {}};
    o.Customers = stored("DEB_Table", "KZ_ADR_1.DAT");
    o.Journal = stored("JOU_TableNeu", "KZ_JOU_1.DAT");
    return o;
  };
  for (bool overwriteAll : {false, true}) {
    SCOPED_TRACE(overwriteAll ? "Ja" : "Nein");
    const TOutcome table = run(false, overwriteAll);
    const TOutcome blocks = run(true, overwriteAll);
    EXPECT_EQ(table.Result.Error, QString());
    EXPECT_EQ(table.Result.Customers, 6);
    // 75 entries of 10002, two of 10001 including the one with the trailing blank, one of 10004
    // without a value and two of 10005, of which one was booked before. The entry of 100010 is
    // missing from the sum on purpose.
    EXPECT_EQ(table.Result.Marked, 75 + 2 + 1 + 2);
    // Four customers have entries. 10003 and 10006 have none and are written just when customers
    // without invoices are to be overwritten too.
    EXPECT_EQ(table.Result.Updated, overwriteAll ? 6 : 4);
    EXPECT_EQ(blocks.Result.Error, table.Result.Error);
    EXPECT_EQ(blocks.Result.Customers, table.Result.Customers);
    EXPECT_EQ(blocks.Result.Marked, table.Result.Marked);
    EXPECT_EQ(blocks.Result.Updated, table.Result.Updated);
    EXPECT_EQ(blocks.Result.NotReconciled, table.Result.NotReconciled);
    // Makes sure that the run changed something. Two runs that both did nothing would agree as
    // well.
    EXPECT_NE(table.Customers, customers0);
    EXPECT_NE(table.Journal, journal0);
    // A plain truth check instead of EXPECT_EQ: on a failure that would print the bytes of every
    // record.
    EXPECT_TRUE(blocks.Customers == table.Customers);
    EXPECT_TRUE(blocks.Journal == table.Journal);
  }
  Startup::FreeBtrieveDataModule(module);
}

}  // namespace

namespace {

// Several buttons can carry the same text, for instance one per tab, and a user can click just the
// visible one. The text has to be given with its "&" for the shortcut. The result is null when no
// such button is visible, and callers check for it.
QToolButton* VisibleCommand(QWidget* w, const QString& text) {
  for (QToolButton* b : w->findChildren<QToolButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

}  // namespace

// A new customer entered as a user does: "Neu", typing into the search-term and both name
// lines, "Speichern". The record holds what was typed and the list's line names the customer
// by the name line the company's address layout makes the main one.
TEST_F(AddressWindow, TypedNewCustomerIsStoredAndListedByItsName) {
  struct TCase {
    bool MultiUser;
    int Anschrift12;
    const char* Listed;
  };
  // Search term, first and second name line get three different texts, so the name shown in the
  // list reveals which field it came from: 2 leads to "Breit" from the second line, 1 to "Firma"
  // from the first.
  const TCase cases[] = {{false, 2, "Breit"}, {false, 1, "Firma"}, {true, 2, "Breit"}, {true, 1, "Firma"}};
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "multi-user " << c.MultiUser << ", Anschrift12 " << c.Anschrift12);
    BTRVI::MultiUser = c.MultiUser;
    BTRVI::Anschrift12 = c.Anschrift12;
    W->Logic.Reset();
    QToolButton* neu = VisibleCommand(W.get(), QStringLiteral("&Neu"));
    ASSERT_TRUE(neu);
    QTest::mouseClick(neu, Qt::LeftButton);
    // Just checks that browsing was left, so that the same line fits both user modes; they differ
    // in when the new number is written to the file.
    ASSERT_NE(W->Mode(), TAdressNotebookLogic::emBrowse);
    // Taken from the field and not written down as a fixed number, since each round adds a
    // customer and the proposal moves on.
    const QString konto = W->AccountField(0)->text().trimmed();
    ASSERT_FALSE(konto.isEmpty());
    for (const auto& [field, text] : {std::pair{"Key", "BREIT"}, std::pair{"Anrede", "Firma"},
                                      std::pair{"Bezeichn", "Breit"}}) {
      TVAText* e = W->Field(0, QString::fromLatin1(field));
      ASSERT_TRUE(e && e->isVisible() && !e->isReadOnly()) << field;
      // The click gives the field the focus as a user would, so the handlers for entering and
      // leaving a field run too. Setting the text directly would pass them by.
      QTest::mouseClick(e, Qt::LeftButton);
      QTest::keyClicks(e, QString::fromLatin1(text));
      EXPECT_EQ(e->text(), QString::fromLatin1(text));
    }
    QToolButton* save = VisibleCommand(W.get(), QStringLiteral("&Speichern"));
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    // Lets work that the save has left in the event queue finish before the window is examined.
    QApplication::processEvents();
    EXPECT_EQ(W->Mode(), TAdressNotebookLogic::emBrowse) << Shown.join(QLatin1Char('|')).toStdString();

    std::unique_ptr<TVAccess> a;
    ASSERT_TRUE(Exists("DEB_Table", "D", konto.toLatin1().constData(), &a)) << Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(a->FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("BREIT"));
    EXPECT_EQ(a->FieldValue(QStringLiteral("Anrede")).trimmed(), QStringLiteral("Firma"));
    EXPECT_EQ(a->FieldValue(QStringLiteral("Bezeichn")).trimmed(), QStringLiteral("Breit"));

    // The list found through the account search shows the new customer's line.
    QToolButton* search = VisibleCommand(W.get(), QStringLiteral("&Suchen"));
    ASSERT_TRUE(search);
    QTest::mouseClick(search, Qt::LeftButton);
    QLineEdit* byAccount = W->SearchField(0, 0);
    ASSERT_TRUE(byAccount && byAccount->isVisible());
    QTest::keyClicks(byAccount, konto);
    QApplication::processEvents();
    const QStringList lines = W->List(0)->LinesShown();
    // The first line is read next, so an empty list has to end the test here.
    ASSERT_FALSE(lines.isEmpty());
    // The cells of a list line are separated by tabs: the account first, then the name.
    const QStringList cells = lines.front().split(QLatin1Char('\t'));
    ASSERT_GE(cells.size(), 2) << lines.front().toStdString();
    EXPECT_EQ(cells[0].trimmed(), konto);
    EXPECT_EQ(cells[1].trimmed(), QLatin1String(c.Listed)) << lines.front().toStdString();
    QToolButton* end = VisibleCommand(W.get(), QStringLiteral("S&uchen Ende"));
    ASSERT_TRUE(end);
    // Ends the search, because the next round looks for a visible "&Neu" button and needs the
    // window back in browse mode.
    QTest::mouseClick(end, Qt::LeftButton);
  }
}

namespace {

TEST_F(AddressWindow, OpenItemsOfTheCustomerAndTheSupplier) {
  // The address window calls the open items through a registration and not directly. Without this
  // call the button would have no window to open.
  RegisterOpenItemsWindow();  // as the program does at its start
  {
    auto op = Open("OP_Table", "KZ_OP_1.DAT");
    op->ClearBuffer();
    op->SetFieldValue(QStringLiteral("EinAus"), QStringLiteral("A"));
    op->SetFieldValue(kKonto, QStringLiteral("10001"));
    op->SetFieldValue(QStringLiteral("BelegNr"), QStringLiteral("R-4711"));
    op->SetFieldValue(QStringLiteral("Brutto1"), QStringLiteral("100"));
    op->SetFieldValue(QStringLiteral("Nochoffen"), QStringLiteral("30"));
    ASSERT_EQ(op->Insert(), 0);
  }
  BTRVI::FibuMandant = 3;
  for (int tab : {0, 1})
    EXPECT_NE(W->findChild<QToolButton*>(QStringLiteral("B_OffenePosten%1").arg(tab)), nullptr) << tab;
  // Staff have no open items, so the button is missing on their tab and is not just disabled.
  EXPECT_EQ(W->findChild<QToolButton*>(QStringLiteral("B_OffenePosten2")), nullptr);
  auto* button = W->findChild<QToolButton*>(QStringLiteral("B_OffenePosten0"));
  EXPECT_EQ(button->text(), QStringLiteral("Offene Posten"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Offene Posten anzeigen!"));
  EXPECT_EQ(button->statusTip(), QStringLiteral("Offene Posten aus der Balvoren anzeigen!"));
  EXPECT_TRUE(button->isVisible());
  W->SelectTab(0);
  EXPECT_FALSE(button->isEnabled());  // browse mode
  W->B_BearbeitenClick();
  ASSERT_TRUE(button->isEnabled());
  // The window is modal: read what it shows and close it as a user does.
  QString title, first, client;
  // The click further down does not return while the modal window is open, so nothing after it
  // could close that window. The timer fires inside the window's own event loop, finds it among
  // the top-level windows, reads it and presses its closing button.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TOPShow*>(top); d && d->isVisible()) {
        // Stopped before the click, so that the timer does not fire again and press the button of
        // a window that is already closing.
        poll.stop();
        title = d->windowTitle();
        first = d->OPTable->model()->index(0, 0).data().toString();
        client = d->Label2->text();
        QTest::mouseClick(d->Button_Beenden, Qt::LeftButton);
      }
  });
  poll.start(20);
  W->RefreshFields();
  QTest::mouseClick(button, Qt::LeftButton);
  // The texts were copied while the window was open. An empty title means that the timer did not
  // find it; the messages shown are then printed with the failure.
  EXPECT_EQ(title, QStringLiteral("Offene Posten")) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(first, QStringLiteral("R-4711"));
  EXPECT_EQ(client, QStringLiteral("3"));
  W->B_N_SpeichernClick();
  EXPECT_FALSE(button->isEnabled());

  // The supplier tab asks for the supplier's items ('K').
  QList<std::tuple<QChar, int, QString>> calls;
  // From here on the hook takes the place of the window and notes kind, client number and account.
  // The client number is the FibuMandant of 3 set above, the same one the real window showed as a
  // label.
  SetOpenItemsHook([&](QWidget*, QChar kind, int c, const QString& account) {
    calls << std::make_tuple(kind, c, account);
    return false;
  });
  W->SelectTab(1);
  W->B_BearbeitenClick();
  auto* supplier = W->findChild<QToolButton*>(QStringLiteral("B_OffenePosten1"));
  ASSERT_TRUE(supplier->isEnabled());
  QTest::mouseClick(supplier, Qt::LeftButton);
  W->B_N_SpeichernClick();
  SetOpenItemsHook({});
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(std::get<0>(calls[0]), QLatin1Char('K'));
  EXPECT_EQ(std::get<1>(calls[0]), 3);
  EXPECT_EQ(std::get<2>(calls[0]), QStringLiteral("70001"));
}

}  // namespace
