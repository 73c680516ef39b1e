// The engine settings check: its steps against registry stores in a temporary folder with a
// memory of our choosing, and its window as a user sees it.
#include "REGEintragCheck.h"

#include "Messages.h"
#include "TRegistry.h"
#include "ZRFunctions.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace RegCheck;

namespace {

// Each test runs against its own temporary registry store, with message boxes answered by a hook
// instead of a user. The store outlives the single TRegCheckLogic, so a second logic object inside
// one test acts as the next program start and sees what the first one wrote.
class RegCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    TRegistry::SetStoreFolders(FDir.path() + "/user/", FDir.path() + "/root/");
    ZRFunctions::SetLogoffHandler([] {});  // a Yes to the log-off question must not end the session
    // The hook stands in for the user: it records the text, then replies with the button result
    // the test has prepared, so no box waits for a click.
    Messages::SetHook([this](const TMessageRecord& m) {
      Texts << m.Text;
      // Answers are matched by the beginning of the text, in the map's sorted order. If two
      // prefixes fit the same text, the shorter one sorts first and wins.
      for (const auto& [start, answer] : Answers)
        if (m.Text.startsWith(start)) return answer;
      // Without a prepared answer the most cautious button offered is taken: No before Cancel
      // before Ok. A question the test did not foresee is therefore declined and, where it has a
      // No or Cancel, never confirmed by accident.
      return (m.Buttons & mbNo) ? int(mrNo) : (m.Buttons & mbCancel) ? int(mrCancel) : int(mrOk);
    });
  }
  // The hook holds this fixture's address, so it has to go before the fixture is destroyed.
  void TearDown() override { Messages::SetHook({}); }

  // Creates the key if needed. The type of the variant decides how the value is stored: 120
  // becomes an integer, "6" becomes text. Pass the type the engine setting uses, since the two are
  // read differently.
  static void Put(HKEY root, const char* key, const QString& name, const QVariant& value) {
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey(QString::fromUtf8(key), true));
    if (value.typeId() == QMetaType::Int)
      reg.WriteInteger(name, value.toInt());
    else if (value.typeId() == QMetaType::Bool)
      reg.WriteBool(name, value.toBool());
    else
      reg.WriteString(name, value.toString());
  }
  // Returns integers and text alike as a string, so expectations need not know how a value is
  // stored. A missing key and a missing value both give "<fehlt>", which keeps them apart from an
  // empty text.
  static QString Text(HKEY root, const char* key, const QString& name) {
    TRegistry reg(root);
    if (!reg.OpenKeyReadOnly(QString::fromUtf8(key)) || !reg.ValueExists(name)) return QStringLiteral("<fehlt>");
    if (reg.GetDataType(name) == TRegDataType::rdInteger) return QString::number(reg.ReadInteger(name));
    return reg.ReadString(name);
  }
  // Every engine setting as the program needs it, in the 6.15 engine's keys.
  static void PutCorrectSettings() {
    for (const TSetting& s : Settings()) {
      // Table entries with an empty value name have nothing to store in the registry.
      if (!*s.Value) continue;
      const char* key = s.Interface ? InterfaceSettingsKey : BtrieveSettingsKey;
      // Required is a number in the table even where the registry holds text, so it is written
      // there as decimal digits.
      if (s.Text)
        Put(HKEY_LOCAL_MACHINE, key, QString::fromUtf8(s.Value), QString::number(s.Required));
      else
        Put(HKEY_LOCAL_MACHINE, key, QString::fromUtf8(s.Value), s.Required);
    }
    // Files and log in format 6: nothing to ask about the file format either.
    Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Logging Fmt"), QStringLiteral("6"));
    // These two writes follow the loop so that they win if the table has put something else under
    // the same names.
    Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Create 5x Files"), QStringLiteral("0"));
  }
  // The engine and the memory are set by hand, which makes the result independent of the machine.
  // The default of 512 MB lies far above the 60,000,000 bytes below which the check warns.
  TRegCheckLogic Btrieve(uint64_t available = 512ull << 20) {
    TRegCheckLogic l;
    l.EngineMajor = 6;
    l.EngineVersion = QStringLiteral("6.15");
    l.Engine615 = true;
    l.AvailableMemory = [available] { return available; };
    // 48 << 20 is 50,331,648 bytes, or 49152 KB, the figure the memory warning shows in
    // LowMemoryWarnsUntilIgnored.
    l.TotalMemory = [] { return uint64_t(48) << 20; };
    return l;
  }
  TRegCheckLogic Pervasive() {
    // Starts from the Btrieve logic to keep its memory functions; the three engine fields below
    // must change together.
    TRegCheckLogic l = Btrieve();
    l.EngineMajor = 10;
    l.EngineVersion = QStringLiteral("10.0 L");
    l.Engine615 = false;
    return l;
  }
  // Counts the recorded messages that begin with the given text, since the start of the test or
  // the last Texts.clear().
  int Asked(const QString& start) const {
    int n = 0;
    for (const QString& t : Texts) n += t.startsWith(start);
    return n;
  }

  QTemporaryDir FDir;
  // Every message shown, in order; Texts.last() is the most recent one.
  QStringList Texts;
  // Beginning of a message text, mapped to the button result the hook returns for it.
  std::map<QString, int> Answers;
};

// Beginnings of the three questions, long enough to tell them apart. They serve both as keys of
// Answers and as arguments of Asked().
const QString kDeviation = QStringLiteral("Die Überprüfung hat Abweichungen von\r");
const QString kPervasiveQuestion = QStringLiteral("- Pervasive Workstation Engine -");
const QString kBtrieveQuestion = QStringLiteral("- Btrieve Client -");

TEST_F(RegCheckTest, FirstStartWithCorrectSettingsIsShownOnceAndFindsNoDeviation) {
  PutCorrectSettings();
  TRegCheckLogic first = Btrieve();
  first.Create();
  EXPECT_TRUE(first.FirstStart);
  EXPECT_TRUE(first.MustShow());
  first.CheckSettings();
  EXPECT_EQ(first.Memo, (QStringList{"Keine Abweichungen von den benötigten Einstellungen!", "Datenbankeinstellungen in Ordnung!"}));
  EXPECT_FALSE(first.MemoAlert);
  EXPECT_EQ(first.FileFormatText, "6.15");
  EXPECT_EQ(first.FileFormatLevel, 6);
  EXPECT_EQ(Asked(kDeviation), 0);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, UserKey, "Orvilan"), "true");
  first.Finish();
  EXPECT_FALSE(first.StopRequested);

  // The new object finds the mark that the first run left under the user key, so it no longer
  // counts as a first start.
  TRegCheckLogic next = Btrieve();
  next.Create();
  EXPECT_FALSE(next.FirstStart);
  EXPECT_FALSE(next.MustShow());
}

TEST_F(RegCheckTest, WithoutTheSettingsKeyTheMarkIsFalseAndNothingIsCompared) {
  TRegCheckLogic l = Pervasive();
  l.Create();
  EXPECT_TRUE(l.FirstStart);
  l.CheckSettings();
  EXPECT_FALSE(l.SettingsFound);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, UserKey, "Orvilan"), "false");
  EXPECT_EQ(l.Memo, (QStringList{"Einstellungen der Datenbankparameter", "über das Pervasive Control Center möglich!"}));
  EXPECT_TRUE(Texts.isEmpty());
  // The mark is "false" and Finish() was not called, yet the window need not show again: that a
  // mark exists matters here, not its value.
  TRegCheckLogic next = Pervasive();
  next.Create();
  EXPECT_FALSE(next.MustShow());

  // The 6.15 engine without its settings says once that not all are available.
  TRegCheckLogic old = Btrieve();
  old.Create();
  old.CheckSettings();
  // The second run on the same object must not repeat the message, hence the count of 1 below.
  old.CheckSettings();
  EXPECT_EQ(Asked("Datenbankinformationen werden gelesen...\r\nEventuell sind nicht alle Einstellungen verfügbar!"), 1);
}

// One setting below what the program needs: the question is asked, Yes corrects it.
TEST_F(RegCheckTest, EachSettingBelowItsNeedIsCorrected) {
  for (const TSetting& s : Settings()) {
    if (!*s.Value) continue;
    SCOPED_TRACE(s.Caption);
    // The count of questions further down is meant for this setting alone.
    Texts.clear();
    // Restores all values first, so that exactly one setting deviates in each round.
    PutCorrectSettings();
    const char* key = s.Interface ? InterfaceSettingsKey : BtrieveSettingsKey;
    const QString name = QString::fromUtf8(s.Value);
    // Integers are set just one below the need to test the boundary; text settings get "0".
    if (s.Text)
      Put(HKEY_LOCAL_MACHINE, key, name, QStringLiteral("0"));
    else
      Put(HKEY_LOCAL_MACHINE, key, name, s.Required - 1);
    Answers[kDeviation] = mrYes;
    TRegCheckLogic l = Btrieve();
    l.Create();
    l.CheckSettings();
    EXPECT_TRUE(l.MemoAlert);
    // Stops here if the memo is too short, because the next line reads its fourth entry.
    ASSERT_GE(l.Memo.size(), 4);
    EXPECT_EQ(l.Memo[3], "werden, wenn Sie als \"Administrator angemeldet sind");
    EXPECT_EQ(Asked(kDeviation), 1);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, key, name), QString::number(s.Required));
    EXPECT_TRUE(l.SettingsChanged);
  }
}

TEST_F(RegCheckTest, CorrectionsFollowTheirRules) {
  PutCorrectSettings();
  // "10" is below "5" as text but not as a number: asked, not corrected.
  Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Logging Fmt", QStringLiteral("10"));
  // This value comes back as 5 although only Max Files is meant to be too low: one Yes rewrites it
  // whatever it held before.
  Put(HKEY_LOCAL_MACHINE, InterfaceSettingsKey, "Load Retries", 9);
  Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Max Files", 120);
  Answers[kDeviation] = mrYes;
  TRegCheckLogic l = Btrieve();
  l.Create();
  l.CheckSettings();
  // One question covers all deviations together, not one per setting.
  EXPECT_EQ(Asked(kDeviation), 1);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Logging Fmt"), "10");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Max Files"), "200");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, InterfaceSettingsKey, "Load Retries"), "5");  // written on every correction
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Max Locks"), "100");     // holds: untouched

  // No: nothing written, nothing changed.
  Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Max Files", 120);
  Answers[kDeviation] = mrNo;
  // A fresh object is needed, as the first one has already noted a change in SettingsChanged.
  TRegCheckLogic no = Btrieve();
  no.Create();
  no.CheckSettings();
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Max Files"), "120");
  EXPECT_FALSE(no.SettingsChanged);
}

// The interface key is missing: its two values cannot be written, which is said; the
// corrections of the settings key land all the same.
TEST_F(RegCheckTest, AFailedCorrectionIsReported) {
  {
    // A single value is enough to make the settings key exist, so the comparison runs and finds
    // the other values missing. The interface key is deliberately not created.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QString::fromUtf8(BtrieveSettingsKey), true));
    reg.WriteInteger("Compression Buffer Size", 4096);
  }
  Answers[kDeviation] = mrYes;
  TRegCheckLogic l = Btrieve();
  l.Create();
  l.CheckSettings();
  EXPECT_EQ(l.Existing[10], "0");
  // Both interface values fail, but the user is told once.
  EXPECT_EQ(Asked("Änderung konnte nicht gespeichert werden!"), 1);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, InterfaceSettingsKey, "Load Retries"), "<fehlt>");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Max Files"), "200");
  // A partly failed correction still counts as a change, because values such as Max Files were
  // written.
  EXPECT_TRUE(l.SettingsChanged);
}

TEST_F(RegCheckTest, PervasiveFileVersionDecidesTheFormat) {
  struct Case {
    const char* Version;
    int Level;
    bool Asked;
  };
  // The first two digits decide: "05" gives level 5 and the question, "07" and "09" both give
  // level 6. The unreadable "xx00" falls back to level 5 but raises no question.
  for (const Case& c : {Case{"0510", 5, true}, Case{"0700", 6, false}, Case{"0900", 6, false}, Case{"xx00", 5, false}}) {
    SCOPED_TRACE(c.Version);
    Texts.clear();
    Put(HKEY_LOCAL_MACHINE, PervasiveKey, "File Version", QString::fromLatin1(c.Version));
    TRegCheckLogic l = Pervasive();
    l.Create();
    EXPECT_EQ(l.FileFormatLevel, c.Level);
    EXPECT_EQ(Asked(kPervasiveQuestion), c.Asked ? 1 : 0);
    EXPECT_EQ(l.Unsuitable == TUnsuitable::Pervasive, c.Asked);
  }
}

TEST_F(RegCheckTest, PervasiveQuestionIsAskedEachStartUntilIgnoredOrAnswered) {
  Put(HKEY_LOCAL_MACHINE, PervasiveKey, "File Version", QStringLiteral("0510"));
  // Each pass is one program start. The hook declines, nothing is remembered, and so the question
  // comes twice.
  for (int start = 0; start < 2; ++start) {
    TRegCheckLogic l = Pervasive();
    l.Create();
    l.CheckSettings();
    EXPECT_TRUE(l.PervasiveButtonVisible);
    // The first two memo lines are the general Control Center text; the hint follows after an
    // empty line.
    EXPECT_EQ(l.Memo.mid(2), (QStringList{"", "Hinweis: Die Pervasive-Einstellungen sind nicht geeignet",
                                          "für die Verwendung neuerer Module in Orvilan® Wartung."}));
  }
  EXPECT_EQ(Asked(kPervasiveQuestion), 2);

  // Ignoring can be saved here because CheckSettings() in the loop has already created the user
  // key. IgnoreWithoutTheUserKeyCannotBeSaved covers the opposite case.
  Answers[kPervasiveQuestion] = mrIgnore;
  TRegCheckLogic ignored = Pervasive();
  ignored.Create();
  EXPECT_EQ(Text(HKEY_CURRENT_USER, UserKey, "NoDlgAutoChangeDBConfig66"), "1");
  Texts.clear();
  TRegCheckLogic silent = Pervasive();
  silent.Create();
  EXPECT_TRUE(Texts.isEmpty());
  // The mark silences the question only; the format is still recorded as unsuitable.
  EXPECT_EQ(silent.Unsuitable, TUnsuitable::Pervasive);

  // The button asks anyway; Yes sets format 6 and the program ends after "Beenden".
  Answers[kPervasiveQuestion] = mrYes;
  // Passing true asks in spite of the saved mark, as a click on the button must.
  silent.AskPervasiveFileFormat(true);
  EXPECT_EQ(Asked(kPervasiveQuestion), 1);
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, PervasiveKey, "File Version"), "0600");
  EXPECT_EQ(silent.Unsuitable, TUnsuitable::None);
  // No prepared answer fits the log-off question, so it gets the hook's default reply; the stop is
  // requested all the same.
  silent.Finish();
  EXPECT_TRUE(silent.StopRequested);
  EXPECT_EQ(Asked("Damit die Datenbankänderungen wirksam werden"), 1);
}

TEST_F(RegCheckTest, IgnoreWithoutTheUserKeyCannotBeSaved) {
  // The user's key does not exist yet: the mark cannot be written into it.
  Put(HKEY_LOCAL_MACHINE, PervasiveKey, "File Version", QStringLiteral("0510"));
  Answers[kPervasiveQuestion] = mrIgnore;
  TRegCheckLogic l = Pervasive();
  l.Create();
  EXPECT_EQ(Asked("Einstellung konnte nicht gespeichert werden!"), 1);
}

TEST_F(RegCheckTest, BtrieveFormatFiveIsOfferedFormatSix) {
  PutCorrectSettings();
  Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Create 5x Files", QStringLiteral("1"));
  Answers[kBtrieveQuestion] = mrYes;
  TRegCheckLogic l = Btrieve();
  l.Create();
  EXPECT_EQ(Asked(kBtrieveQuestion), 1);
  // The logging format is already 6, so it is "Create 5x Files" alone that brings up the question.
  EXPECT_TRUE(Texts.first().contains("Logging Format Version: 6"));
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Create 5x Files"), "0");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Logging Fmt"), "6");
  EXPECT_TRUE(l.SettingsChanged);

  TRegCheckLogic six = Btrieve();
  six.Create();
  EXPECT_EQ(six.FileFormatLevel, 6);
  EXPECT_EQ(six.Unsuitable, TUnsuitable::None);
}

TEST_F(RegCheckTest, LowMemoryWarnsUntilIgnored) {
  PutCorrectSettings();
  // Exactly 60,000,000 bytes available is enough; one byte less, as below, warns.
  TRegCheckLogic enough = Btrieve(60000000);
  enough.Create();
  EXPECT_FALSE(enough.MemoryWarning);

  TRegCheckLogic low = Btrieve(59999999);
  low.Create();
  EXPECT_TRUE(low.MemoryWarning);
  low.Finish();  // Cancel: warned again next time
  // The text names the total memory, while the decision to warn rests on the available memory.
  EXPECT_EQ(Asked("Ihr Rechner hat 49152 KB Arbeitsspeicher\r\rZur korrekten Funktion werden 65536 KB = 64 MB benötigt!"), 1);
  TRegCheckLogic again = Btrieve(59999999);
  again.Create();
  EXPECT_TRUE(again.MustShow());

  Answers["Ihr Rechner hat"] = mrIgnore;
  again.Finish();
  // "false" here means that the warning is no longer wanted, and the next start with the same low
  // memory stays silent.
  EXPECT_EQ(Text(HKEY_CURRENT_USER, UserKey, "Orvilan_noMem"), "false");
  TRegCheckLogic later = Btrieve(59999999);
  later.Create();
  EXPECT_FALSE(later.MemoryWarning);
}

TEST_F(RegCheckTest, FormatResetGoesBackToSixFifteenAndEnds) {
  PutCorrectSettings();
  Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Create 5x Files", QStringLiteral("1"));
  Put(HKEY_LOCAL_MACHINE, BtrieveKey, "Orvilan_BTR5", QStringLiteral("1"));
  Answers["ACHTUNG!!! BTRIEVE - Dateiformat\r\rHiermit"] = mrYes;
  TRegCheckLogic l = Btrieve();
  // Works straight on the registry, without Create() or Finish(), and requests the program's end
  // itself.
  EXPECT_TRUE(l.ResetFileFormat());
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Create 5x Files"), "0");
  // The value is deleted, not set to "0".
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, BtrieveKey, "Orvilan_BTR5"), "<fehlt>");
  EXPECT_TRUE(l.StopRequested);

  TRegCheckLogic p = Pervasive();
  // With this engine nothing is reset; the user just gets an explanation that names the installed
  // version.
  EXPECT_FALSE(p.ResetFileFormat());
  EXPECT_EQ(Texts.last(), "ACHTUNG!!! BTRIEVE - Dateiformat\r\rDie Datenbankversion 10.0 L ist installiert!\r"
                          "Die Umstellung des Datenbankformates ist nur über das\rControl Center möglich!");
}

// ---- the window -------------------------------------------------------------------------------

QPushButton* ButtonByText(QWidget* w, const QString& text) {
  // Finds hidden buttons too, so a hit says nothing about visibility; the tests check that
  // separately.
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Hidden tabs keep their index and are found as well; -1 means there is no such tab.
int TabByText(QTabWidget* tabs, const QString& text) {
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == text) return i;
  return -1;
}

TEST_F(RegCheckTest, WindowShowsTheSixFifteenEngineWithDeviations) {
  PutCorrectSettings();
  Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Max Handles", 50);
  Put(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, "Create 5x Files", QStringLiteral("1"));
  auto* logic = new TRegCheckLogic(Btrieve());
  TREGCheckForm form(nullptr, logic);
  EXPECT_EQ(Asked(kBtrieveQuestion), 1);  // asked at creation, before the window shows
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), "Datenbanküberprüfung");
  QTabWidget* tabs = form.Tabs;
  for (const char* t : {"Standardeinstellung", "Netzwerkeinstellung", "Pervasive", "Hilfeeinstellung"})
    EXPECT_GE(TabByText(tabs, QString::fromUtf8(t)), 0) << t;
  // The tab was found by its text above, so this shows that it is hidden and not missing.
  EXPECT_FALSE(tabs->isTabVisible(TabByText(tabs, "Pervasive")));
  EXPECT_EQ(tabs->currentIndex(), TabByText(tabs, "Standardeinstellung"));
  // The low value survives because the hook declined the correction; slot 6 is the one for Max
  // Handles.
  EXPECT_EQ(form.ExistingLabels[6]->text(), "50");
  EXPECT_EQ(form.RequiredLabels[6]->text(), "200");
  EXPECT_EQ(form.ExistingLabels[12]->text(), "0");  // "Requester"
  EXPECT_EQ(form.FileFormatLabel->text(), "5.x ");
  EXPECT_TRUE(form.Memo->toPlainText().startsWith("Die Überprüfung hat Abweichungen von den benötigten\nEinstellungen ergeben!"));
  EXPECT_TRUE(form.Memo->toPlainText().contains("Hinweis: Die Btrieve-Einstellungen sind nicht geeignet"));
  QPushButton* change = ButtonByText(&form, "Ändern");
  ASSERT_TRUE(change);
  EXPECT_TRUE(change->isVisible());
  EXPECT_FALSE(ButtonByText(&form, "Einstellungen für Orvilan® Wartung optimieren")->isVisible());

  // "Ändern" asks again, even after "Ignorieren" was chosen at start.
  Answers[kBtrieveQuestion] = mrYes;
  QTest::mouseClick(change, Qt::LeftButton);
  EXPECT_EQ(Asked(kBtrieveQuestion), 2);
  EXPECT_FALSE(change->isVisible());
  EXPECT_EQ(form.FileFormatLabel->text(), "6.15");

  QPushButton* end = ButtonByText(&form, "Beenden");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->toolTip(), "Datenbanküberprüfung beenden!");
  QTest::mouseClick(end, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  // Closing hides the window but does not destroy it, so its logic can still be read.
  EXPECT_TRUE(form.Logic().StopRequested);
}

TEST_F(RegCheckTest, WindowShowsThePervasiveEngine) {
  Put(HKEY_LOCAL_MACHINE, PervasiveKey, "File Version", QStringLiteral("0510"));
  auto* logic = new TRegCheckLogic(Pervasive());
  TREGCheckForm form(nullptr, logic);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTabWidget* tabs = form.Tabs;
  EXPECT_TRUE(tabs->isTabVisible(TabByText(tabs, "Pervasive")));
  EXPECT_EQ(tabs->currentIndex(), TabByText(tabs, "Pervasive"));
  EXPECT_EQ(form.EngineLabel->text(), "Pervasive 10.0 L aktiv.");
  EXPECT_TRUE(form.Memo->toPlainText().startsWith("Einstellungen der Datenbankparameter\nüber das Pervasive Control Center möglich!"));
  QPushButton* optimise = ButtonByText(&form, "Einstellungen für Orvilan® Wartung optimieren");
  ASSERT_TRUE(optimise);
  EXPECT_TRUE(optimise->isVisible());
  EXPECT_FALSE(ButtonByText(&form, "Ändern")->isVisible());

  // The help button becomes visible only once its tab is in front, and the click needs it visible.
  tabs->setCurrentIndex(TabByText(tabs, "Hilfeeinstellung"));
  QPushButton* help = ButtonByText(&form, "Hilfe - Eintrag in die Registrierung setzen");
  ASSERT_TRUE(help);
  ASSERT_TRUE(help->isVisible());
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_EQ(Texts.last(), "Die Hilfe benötigt keinen Eintrag in der Registrierung.");

  // The double-click on the title explains that the format is the engine's own.
  QTest::mouseDClick(form.Label1, Qt::LeftButton);
  EXPECT_TRUE(Texts.last().startsWith("ACHTUNG!!! BTRIEVE - Dateiformat\r\rDie Datenbankversion 10.0 L ist installiert!"));
  EXPECT_TRUE(form.isVisible());
}

// Return, Escape and the close box end the check as "Beenden" does: the memory warning is
// answered and a changed setting ends the program, once per window; the window keeps its size.
TEST_F(RegCheckTest, EveryWayOfClosingEndsTheCheck) {
  struct {
    const char* way;
    std::function<void(TREGCheckForm&)> close;
  } cases[] = {
      {"Return", [](TREGCheckForm& f) { QTest::keyClick(&f, Qt::Key_Return); }},
      {"Escape", [](TREGCheckForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
      {"close box", [](TREGCheckForm& f) { f.close(); }},
      {"Beenden", [](TREGCheckForm& f) { QTest::mouseClick(ButtonByText(&f, "Beenden"), Qt::LeftButton); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.way);
    Texts.clear();
    // With 59,999,999 bytes the end of the check has to ask the memory question, which makes it a
    // counter for how often that end ran. The default reply is not Ignore, so every round warns
    // anew.
    auto* logic = new TRegCheckLogic(Btrieve(59999999));
    TREGCheckForm form(nullptr, logic);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), QSize(560, 520));
    form.activateWindow();
    c.close(form);
    EXPECT_FALSE(form.isVisible());
    // Exactly one: zero would mean that this way out skips the end of the check, two that it runs
    // twice.
    EXPECT_EQ(Asked("Ihr Rechner hat"), 1);
  }
}

}  // namespace
