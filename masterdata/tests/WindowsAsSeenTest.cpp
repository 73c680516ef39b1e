// The master-data windows as a user meets them: opened by the window opener into an MDI area
// over a data root of their own, shown, their commands found by the text on screen and clicked
// where they are drawn. What counts is what isVisible() says after the events have run, and
// whether a command lies inside the window at the window's smallest size.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DatenModulBtrieve.h"
#include "FIRDrFoAnlage.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Kostenstellen.h"
#include "KostenstellenDatei.h"
#include "Lager.h"
#include "LiefPreis.h"
#include "MasterDataWindows.h"
#include "Messages.h"
#include "Pflege.h"
#include "TFakePrinterBackend.h"
#include "TRegistry.h"
#include "TVAccess.h"
#include "TestDataRoot.h"
#include "VAccessCompanyStore.h"
#include "WindowOpener.h"

// Readable failures.
#include "../../core/tests/TestPrint.h"

namespace {

// Handling one event can post further ones, such as a layout after a show, so a single pass may
// stop half way. Deferred deletions are not left to this function; the places that need a window
// really gone send them explicitly.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

// A command's name on screen: its text, or its hint where the button shows no words ("…").
QString Label(const QAbstractButton* b, const QStringList& byHint) {
  // A tooltip counts only when it is listed in byHint; a button with some other hint still goes by
  // its text. The text keeps its ampersand, so "Be&enden" and "B&eenden" are different names.
  return byHint.contains(b->toolTip()) ? b->toolTip() : b->text();
}

// The commands out of `universe` that a user sees in the window, sorted; a text shown twice
// counts twice.
QStringList Seen(const QWidget* window, const QStringList& universe, const QStringList& byHint = {}) {
  // The search goes through nested children too, and isVisible() is false as soon as a parent is
  // hidden, so buttons on a hidden panel drop out. Buttons whose name is not in the universe go
  // unnoticed: a new command must be added to the list before these tests can judge it.
  QStringList seen;
  for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->isVisible() && universe.contains(Label(b, byHint))) seen << Label(b, byHint);
  seen.sort();
  return seen;
}

// Brings an expected list into the order Seen returns, so that the tests can write commands in any
// order.
QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

// The shown command with that name; nullptr when none is shown.
QAbstractButton* Command(const QWidget* window, const QString& label, const QStringList& byHint = {}) {
  // Hidden buttons of the same name are passed over, so the same label can lead to a different
  // button once the layout has changed. Look the command up again after each switch instead of
  // keeping the pointer.
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->isVisible() && Label(b, byHint) == label) return b;
  return nullptr;
}

// Takes the result of Command directly, including nullptr. A failed ASSERT leaves only this
// helper, and the calling test goes on. The press is sent as a mouse event, so it takes the way
// through the widget's own mouse handling.
void Click(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  Settle();
}

// A click at a point of the window, on whatever is drawn there.
void ClickAt(QWidget* window, QPoint at) {
  // childAt passes over hidden children and returns null where the window has no child; the click
  // then goes to the window itself. The point has to be translated, since mouseClick expects the
  // target's own coordinates.
  QWidget* target = window->childAt(at);
  if (!target) target = window;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
  Settle();
}

// A key as the user presses it: to the widget of the window that has the focus.
void Key(QWidget* window, Qt::Key key) {
  // Focus in another window does not count. The fallback is the first button found, shown or not,
  // and after that the window itself.
  QWidget* target = QApplication::focusWidget();
  if (!target || !window->isAncestorOf(target)) target = window->findChild<QAbstractButton*>();
  QTest::keyClick(target ? target : window, key);
  Settle();
}

QPoint CentreIn(const QWidget* window, const QWidget* w) { return w->mapTo(window, w->rect().center()); }

// Every shown command of `universe` lies wholly inside the window.
void ExpectInside(const QWidget* window, const QStringList& universe, const QStringList& byHint, const char* mode) {
  // A button beyond the window's edge still reports isVisible(), so its place has to be checked as
  // well. The rectangle is taken in window coordinates and must be contained completely; a
  // negative position fails too. EXPECT lets one run report each button that sticks out.
  for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || !universe.contains(Label(b, byHint))) continue;
    const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
    EXPECT_TRUE(window->rect().contains(r)) << mode << ": " << Label(b, byHint).toStdString() << " at "
                                            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                                            << " in " << window->width() << "x" << window->height();
  }
}

// A label's text can be read whole: on one line it fits the width, wrapped it fits the height.
bool TextFits(const QLabel* l) {
  if (l->wordWrap()) return l->heightForWidth(l->width()) <= l->height();
  // The room inside frame and margins is what counts here, not the label's outer size.
  const QRect r = l->contentsRect();
  return l->fontMetrics().horizontalAdvance(l->text()) <= r.width() && l->fontMetrics().height() <= r.height();
}

// Where a grid's column head `text` is drawn, in window coordinates: a section of a shown
// header, or the words inside a shown label above the grid; empty when nowhere.
QRect HeadRect(const QWidget* window, const QTableView* grid, int column, const QString& text) {
  // Headers are matched by the model they share with the grid, so a header view standing apart
  // from the grid is found as well. The section position already takes horizontal scrolling into
  // account.
  for (const QHeaderView* h : window->findChildren<QHeaderView*>())
    if (h->isVisible() && h->orientation() == Qt::Horizontal && h->model() == grid->model() &&
        h->model()->headerData(column, Qt::Horizontal).toString() == text)
      return {h->mapTo(window, QPoint(h->sectionViewportPosition(column), 0)), QSize(h->sectionSize(column), h->height())};
  for (const QLabel* l : window->findChildren<QLabel*>()) {
    // One label may hold several heads in a row. The width of the text before the match gives the
    // offset: in a label "Nr  Suchbegriff" the second head starts where "Nr  " ends. The first
    // match in the text is taken, and the column number plays no part in this branch.
    const int at = int(l->text().indexOf(text));
    if (!l->isVisible() || at < 0) continue;
    const QPoint origin = l->mapTo(window, l->contentsRect().topLeft());
    return {origin + QPoint(l->fontMetrics().horizontalAdvance(l->text().left(at)), 0),
            QSize(l->fontMetrics().horizontalAdvance(text), l->fontMetrics().height())};
  }
  return {};
}

// The windows reach their data through program-wide pointers and values, which SetUp fills and
// TearDown clears for each test. The pointers own nothing: the objects behind them are members
// here and must live until the windows are destroyed.
class WindowsAsSeen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Has to come before the other BTRVI values are set, because it resets them to their initial
    // state. Comparing the returned text with "" puts the reason into the failure output.
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    BTRVI::UserDataDir = Root() + QStringLiteral("user/");
    BTRVI::UserName = QStringLiteral("Demo");
    ASSERT_TRUE(QDir().mkpath(BTRVI::UserDataDir));
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, Root());
    // Messages are recorded and answered with FAnswer, so a test can check their text afterwards.
    // The hook holds this fixture's pointer, which is why TearDown takes it out again.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
    TFakePrinterBackend::Install()->AddStandardPrinters();
    FFc = std::make_unique<TForm_Controll>();
    FormControll = FFc.get();
    // Built on *FFc, and FPara in turn on the store, so TearDown releases them in the opposite
    // order.
    FStore = std::make_shared<TVAccessCompanyStore>(*FFc);
    FPara = std::make_unique<TGetFir_Para>(FStore);
    GetFir_Para = FPara.get();
    FPara->FormCreate();
    ASSERT_TRUE(FPara->ReadCompanyParameters());
    // The data not yet converted to euro: the address window offers the other currency.
    BTRVI::EuroKonv = false;
    // With this start the address window offers the change to DM first; the last step of the
    // layout test relies on it.
    BTRVI::EuroMode = true;
    FSettings.DataDir = Root() + QStringLiteral("DATA/BASE/");
    // Entries from 1 on all lead to the one data directory that holds the dictionary; entry 0
    // keeps its initial value.
    for (size_t i = 1; i < FSettings.Pfad.size(); ++i) FSettings.Pfad[i] = FSettings.DataDir;
    FModule.SetSettingsSource([this] { return FSettings; });
    btrv::DM_Btrieve = &FModule;
    RegisterMasterDataWindows(&FOpener);
    FArea.resize(1500, 1000);
    FArea.show();
    // Messages from the set-up are dropped, so that a test sees only its own.
    FMessages.clear();
  }
  void TearDown() override {
    // Windows go first, while the pointers they may use are still set. Closing may only schedule
    // their deletion, and running the event loop by hand does not carry that out, so the deferred
    // deletions are sent before anything is cleared.
    FArea.closeAllSubWindows();
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    btrv::DM_Btrieve = nullptr;
    GetFir_Para = nullptr;
    FPara.reset();
    FStore.reset();
    FormControll = nullptr;
    FFc.reset();
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }
  QString Root() const { return FDir.path() + QLatin1Char('/'); }

  QWidget* Open(int kind, const QString& caption) {
    QWidget* w = FOpener.OpenChildWindow(kind, caption);
    // Without an active window QApplication::focusWidget() returns null, and Key would fall back
    // to a button instead of the focused field.
    QApplication::setActiveWindow(&FArea);
    Settle();
    return w;
  }
  // The window at its smallest size (the frame around it keeps its own size).
  void ToMinimumSize(QWidget* w) {
    // The inner window takes its size from the frame, so the frame is resized, with its border
    // added. If the window is 600x400 in a frame of 608x430, the border is 8x30, and a minimum of
    // 500x300 needs a frame of 508x330. The last check makes sure the window really arrived there.
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    const QSize around = frame->size() - w->size();
    frame->resize(w->minimumSize() + around);
    Settle();
    ASSERT_EQ(w->size(), w->minimumSize());
  }
  void AddRow(int file, std::initializer_list<std::pair<const char*, QString>> fields) {
    TVAccess a;
    ASSERT_TRUE(FFc->OpenTable(file, &a));
    // Starts from an empty record, so fields not named by the test hold no leftovers. Values are
    // given as text, including amounts, and a result of 0 from Insert means the row was stored.
    a.ClearBuffer();
    for (const auto& f : fields) ASSERT_TRUE(a.SetFieldValue(QString::fromLatin1(f.first), f.second)) << f.first;
    ASSERT_EQ(a.Insert(), 0);
  }
  // Reads the table afresh through an access of its own, so the answer comes from the stored data
  // and not from what the window shows. A table that cannot be opened counts as "not there", which
  // makes the tests' EXPECT_TRUE fail.
  bool CustomerExists(const QString& konto) {
    TVAccess a;
    if (!FFc->OpenTable(3, &a)) return false;
    a.ClearBuffer();
    a.SetIndexNumber(0);
    a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    a.SetFieldValue(QStringLiteral("Konto"), konto);
    a.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    return a.GetEqual(0) == 0;
  }

  QTemporaryDir FDir;
  QStringList FMessages;
  int FAnswer = mrOk;
  std::unique_ptr<TForm_Controll> FFc;
  std::shared_ptr<TVAccessCompanyStore> FStore;
  std::unique_ptr<TGetFir_Para> FPara;
  btrv::TDMBtrieveSettings FSettings;
  btrv::TDM_Btrieve FModule;
  QMdiArea FArea;
  // Points to FArea and so stands after it: it is created later and destroyed earlier.
  TWindowOpener FOpener{&FArea};
};

// ---- the address window ----

const QStringList kAddressCommands = {
    QStringLiteral("&Suchen"),        QStringLiteral("&Bearbeiten"),    QStringLiteral("&Neu"),
    QStringLiteral("&Ausgabe"),       QStringLiteral("Er&weitert"),     QStringLiteral("&Speichern"),
    QStringLiteral("&Nicht speichern"), QStringLiteral("&Löschen"),     QStringLiteral("&Nicht löschen"),
    QStringLiteral("S&uchen Ende"),   QStringLiteral("&Rechnungsanschrift"), QStringLiteral("Be&enden"),
    QStringLiteral("Daten eines anderen Kunden übernehmen."), QStringLiteral("Daten aus der Zwischenablage übernehmen."),
    QStringLiteral("Wert in DM anzeigen!"), QStringLiteral("Werte in EURO anzeigen!")};
// These names are in the list above as well: there they count as commands, here they tell Label to
// go by the tooltip. A hint left out here would make its button go by its text, and Seen would
// miss it.
const QStringList kAddressHints = {
    QStringLiteral("Daten eines anderen Kunden übernehmen."), QStringLiteral("Daten aus der Zwischenablage übernehmen."),
    QStringLiteral("Wert in DM anzeigen!"), QStringLiteral("Werte in EURO anzeigen!")};

TEST_F(WindowsAsSeen, AddressWindowShowsTheCommandsOfEachLayoutOnly) {
  for (const char* k : {"10001", "10002"})
    AddRow(3, {{"KZ", QStringLiteral("D")}, {"Konto", QString::fromLatin1(k)}, {"Key", QStringLiteral("Kunde")}});
  QWidget* w = Open(1, QStringLiteral("Adressen"));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  Key(w, Qt::Key_Home);  // the first customer
  const QString dm = QStringLiteral("Wert in DM anzeigen!");
  // The lists are exact, so a command too many fails just like one that is missing. The currency
  // button belongs to each of the four layouts.
  const QStringList browse = {"&Suchen", "&Bearbeiten", "&Neu", "&Ausgabe", "Er&weitert", "Be&enden", dm};
  const QStringList edit = {"&Speichern", "&Nicht speichern", "&Löschen", "Er&weitert", "&Rechnungsanschrift",
                            "Daten eines anderen Kunden übernehmen.", "Daten aus der Zwischenablage übernehmen.",
                            "Be&enden", dm};
  const QStringList confirm = {"&Nicht löschen", "&Löschen", "Be&enden", dm};
  const QStringList search = {"S&uchen Ende", "Be&enden", dm};

  EXPECT_EQ(Seen(w, kAddressCommands, kAddressHints), Sorted(browse)) << "layout 1";
  Click(Command(w, QStringLiteral("&Bearbeiten")));
  EXPECT_EQ(Seen(w, kAddressCommands, kAddressHints), Sorted(edit)) << "layout 2";
  Click(Command(w, QStringLiteral("&Löschen")));
  EXPECT_EQ(Seen(w, kAddressCommands, kAddressHints), Sorted(confirm)) << "layout 3";
  QAbstractButton* confirmButton = Command(w, QStringLiteral("&Löschen"));
  ASSERT_NE(confirmButton, nullptr);
  // The position has to be taken now: after the next click the confirming button is no longer
  // shown and Command cannot find it.
  const QPoint confirmAt = CentreIn(w, confirmButton);
  Click(Command(w, QStringLiteral("&Nicht löschen")));
  EXPECT_EQ(Seen(w, kAddressCommands, kAddressHints), Sorted(browse)) << "layout 1 again";
  // Where the confirming button stood there is no deletion while browsing.
  ClickAt(w, confirmAt);
  // Both customers are looked up, so the check does not depend on which record the window was
  // showing.
  EXPECT_TRUE(CustomerExists(QStringLiteral("10001")));
  EXPECT_TRUE(CustomerExists(QStringLiteral("10002")));
  if (QAbstractButton* b = Command(w, QStringLiteral("&Nicht speichern"))) Click(b);  // it may have hit "Bearbeiten"
  Click(Command(w, QStringLiteral("&Suchen")));
  EXPECT_EQ(Seen(w, kAddressCommands, kAddressHints), Sorted(search)) << "layout 4";
  Click(Command(w, QStringLiteral("S&uchen Ende")));

  // The currency buttons take turns.
  Click(Command(w, dm, kAddressHints));
  // Exactly one of the pair may be shown; both at once, or none, would give a different list.
  EXPECT_EQ(Seen(w, {dm, QStringLiteral("Werte in EURO anzeigen!")}, kAddressHints),
            QStringList{QStringLiteral("Werte in EURO anzeigen!")});
}

TEST_F(WindowsAsSeen, AddressCommandsLieInsideTheWindowAtItsSmallestSize) {
  AddRow(3, {{"KZ", QStringLiteral("D")}, {"Konto", QStringLiteral("10001")}, {"Key", QStringLiteral("Kunde")}});
  QWidget* w = Open(1, QStringLiteral("Adressen"));
  ASSERT_NE(w, nullptr);
  // The window is shrunk before the first switch, so each layout has to arrange itself at the
  // smallest size and is not merely squeezed afterwards.
  ToMinimumSize(w);
  Key(w, Qt::Key_Home);
  ExpectInside(w, kAddressCommands, kAddressHints, "browse");
  Click(Command(w, QStringLiteral("&Bearbeiten")));
  ExpectInside(w, kAddressCommands, kAddressHints, "edit");
  Click(Command(w, QStringLiteral("&Löschen")));
  ExpectInside(w, kAddressCommands, kAddressHints, "delete confirmation");
  Click(Command(w, QStringLiteral("&Nicht löschen")));
  Click(Command(w, QStringLiteral("&Suchen")));
  ExpectInside(w, kAddressCommands, kAddressHints, "search");
}

// ---- cost centres ----

const QStringList kCostCentreCommands = {QStringLiteral("&Neu"),      QStringLiteral("&Ändern"),
                                         QStringLiteral("S&uchen"),   QStringLiteral("&Löschen"),
                                         QStringLiteral("&Abbruch"),  QStringLiteral("&Speichern"),
                                         QStringLiteral("&Ausgabe"),  QStringLiteral("Be&enden")};

TEST_F(WindowsAsSeen, CostCentresShowTheCommandsOfTheirModeOnlyAndAllFit) {
  {
    // Written before the window opens, and in a block of its own so that the file is closed, and
    // its content flushed, by then.
    QFile f(TKostenstellenDatei::Location());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TKostenstellenDatei::EncodeRecord({"100", "Werkstatt", "", ""}) +
            TKostenstellenDatei::EncodeRecord({"200", "Lager", "", ""}));
  }
  auto* w = qobject_cast<TKostenstellen*>(Open(28, QStringLiteral("Kostenstellen")));
  // Catches two failures at once: no window opened, or a window of another class.
  ASSERT_NE(w, nullptr);
  ToMinimumSize(w);
  // "&Ausgabe" is among the names looked for but in none of the expected lists, so showing it in
  // any of these modes fails the test.
  const QStringList browse = {"&Neu", "&Ändern", "S&uchen", "&Löschen", "Be&enden"};
  EXPECT_EQ(Seen(w, kCostCentreCommands), Sorted(browse)) << "browse";
  ExpectInside(w, kCostCentreCommands, {}, "browse");

  Click(Command(w, QStringLiteral("&Löschen")));
  // The same label now confirms the deletion, with "&Abbruch" as the way out.
  EXPECT_EQ(Seen(w, kCostCentreCommands), Sorted({"&Löschen", "&Abbruch", "Be&enden"})) << "delete";
  ExpectInside(w, kCostCentreCommands, {}, "delete");
  const QPoint confirmAt = CentreIn(w, Command(w, QStringLiteral("&Löschen")));
  Click(Command(w, QStringLiteral("&Abbruch")));
  EXPECT_EQ(Seen(w, kCostCentreCommands), Sorted(browse)) << "browse again";
  ClickAt(w, confirmAt);
  // Both records written at the start must still be there after a click where the confirming
  // button stood.
  EXPECT_EQ(w->Datei().Count(), 2);
  if (QAbstractButton* b = Command(w, QStringLiteral("&Abbruch"))) Click(b);  // it may have hit "Ändern"

  Click(Command(w, QStringLiteral("&Neu")));
  EXPECT_EQ(Seen(w, kCostCentreCommands), Sorted({"&Speichern", "&Abbruch", "Be&enden"})) << "edit";
  ExpectInside(w, kCostCentreCommands, {}, "edit");
  Click(Command(w, QStringLiteral("&Abbruch")));
}

TEST_F(WindowsAsSeen, CostCentreHeadsStandOverTheirColumns) {
  {
    QFile f(TKostenstellenDatei::Location());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TKostenstellenDatei::EncodeRecord({"100", "Werkstatt", "Kundendienst", ""}));
  }
  auto* w = qobject_cast<TKostenstellen*>(Open(28, QStringLiteral("Kostenstellen")));
  ASSERT_NE(w, nullptr);
  // First the size at which the window opens, then the smallest; the order matters, because
  // nothing enlarges the window again.
  for (const bool smallest : {false, true}) {
    if (smallest) ToMinimumSize(w);
    const QStringList heads = {QStringLiteral("Nr"), QStringLiteral("Suchbegriff"), QStringLiteral("Bezeichnung")};
    for (int c = 0; c < heads.size(); ++c) {
      const QRect head = HeadRect(w, w->Grid, c, heads[c]);
      ASSERT_FALSE(head.isEmpty()) << heads[c].toStdString();
      const int left = w->Grid->viewport()->mapTo(w, QPoint(w->Grid->columnViewportPosition(c), 0)).x();
      // The last pixel inside the column. With left 20 and width 100 that is 119, so a head may
      // start from 19 to 28, and one starting at 24 has room for a text 95 wide.
      const int right = left + w->Grid->columnWidth(c) - 1;
      EXPECT_GE(head.left(), left - 1) << heads[c].toStdString() << (smallest ? " (smallest)" : "");
      EXPECT_LE(head.left(), left + 8) << heads[c].toStdString() << (smallest ? " (smallest)" : "");
      EXPECT_LE(w->fontMetrics().horizontalAdvance(heads[c]), right - head.left()) << heads[c].toStdString();
    }
  }
}

// ---- price upkeep ----

const QStringList kUpkeepCommands = {QStringLiteral("Be&enden"), QStringLiteral("&Abbruch"),
                                     QStringLiteral("&Datenpflege starten")};

TEST_F(WindowsAsSeen, PriceUpkeepCanBeStartedAndShowsOnlyAbortWhileRunning) {
  AddRow(6, {{"M_Konto", QStringLiteral("M1")}, {"Einkauf", QStringLiteral("10")}, {"Verkauf", QStringLiteral("15")}});
  // Three lines refer to the article M1, so the run still has work left when the first one is
  // reported.
  for (int i = 0; i < 3; ++i)
    AddRow(85, {{"KZ", QStringLiteral("M")}, {"Konto", QStringLiteral("M1")}, {"Menge", QStringLiteral("1")},
                {"Faktor", QStringLiteral("1")}});
  auto* w = qobject_cast<TPreispflege*>(Open(50, QStringLiteral("Preispflege Anlagenartikel")));
  ASSERT_NE(w, nullptr);
  ToMinimumSize(w);
  EXPECT_EQ(Seen(w, kUpkeepCommands), Sorted({"Be&enden", "&Datenpflege starten"})) << "idle";
  ExpectInside(w, kUpkeepCommands, {}, "idle");
  QStringList seenRunning;
  w->OnLineDone = [&](int done) {
    // Looks once, in the middle of the run, when two lines are still to come. After Click returns
    // the run is over and the window idle again.
    if (done != 1) return;
    seenRunning = Seen(w, kUpkeepCommands);
    ExpectInside(w, kUpkeepCommands, {}, "running");
  };
  Click(Command(w, QStringLiteral("&Datenpflege starten")));
  // Also proves that the run reached a line: had the callback never come with 1, the list would
  // still be empty.
  EXPECT_EQ(seenRunning, QStringList{QStringLiteral("&Abbruch")}) << "running";
  EXPECT_TRUE(FMessages.contains(QStringLiteral("Preispflege beendet."))) << FMessages.join('|').toStdString();
  EXPECT_EQ(Seen(w, kUpkeepCommands), Sorted({"Be&enden", "&Datenpflege starten"})) << "idle again";
}

// ---- cut texts and empty buttons ----

TEST_F(WindowsAsSeen, FormKindDialogShowsItsWholeHeading) {
  TFIRDrFoAnlage d;
  // show() returns at once, where exec() would wait for a user and hold up the test.
  d.show();
  Settle();
  const QLabel* heading = nullptr;
  for (const QLabel* l : d.findChildren<QLabel*>())
    if (l->text() == QStringLiteral("Wählen Sie ein oder mehrere  Formulare.")) heading = l;
  ASSERT_NE(heading, nullptr);
  EXPECT_TRUE(heading->isVisible());
  EXPECT_TRUE(TextFits(heading));
  const auto* list = d.findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  // geometry() is relative to the parent, so this comparison and the next one expect heading and
  // list to lie directly in the dialog.
  EXPECT_LT(heading->geometry().bottom(), list->geometry().top());
  EXPECT_TRUE(d.rect().contains(list->geometry()));
}

TEST_F(WindowsAsSeen, SupplierPriceHeadsAreReadableInBothViews) {
  // The view is chosen by key: 0 is given the text "4711", 1 is given "L1", and the other text
  // stays empty.
  for (const int key : {0, 1}) {
    TLief_Preis w;
    int result = 0;
    w.Prepare(nullptr, result, QString(), QString(), key ? QStringLiteral("L1") : QString(),
              key ? QString() : QStringLiteral("4711"), 1, false, key);
    w.show();
    Settle();
    QHeaderView* heads = w.Grid()->horizontalHeader();
    ASSERT_TRUE(heads->isVisible());
    // Starts at 1, so the first column's head is not measured. The size hint is the width the
    // header itself asks for to show its text.
    for (int c = 1; c < w.Model()->columnCount(); ++c) {
      const QString text = w.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      EXPECT_GE(heads->sectionSize(c), heads->sectionSizeHint(c)) << text.toStdString();
    }
  }
}

// The buttons of a window that show neither text nor picture but are drawn as buttons.
QStringList EmptyButtons(const QWidget* w) {
  QStringList found;
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
    // A grid's corner button is part of the grid, not a command.
    if (!b->isVisible() || !b->text().trimmed().isEmpty() || !b->icon().isNull() ||
        qobject_cast<QAbstractItemView*>(b->parentWidget()))
      continue;
    // The button is judged by its picture: if each pixel equals the top left one, it is a plain
    // area that nobody takes for a button. The loops end at the first pixel that differs.
    const QImage drawn = b->grab().toImage();
    bool plain = true;
    for (int y = 0; y < drawn.height() && plain; ++y)
      for (int x = 0; x < drawn.width() && plain; ++x) plain = drawn.pixel(x, y) == drawn.pixel(0, 0);
    // Reported by object name, or by class name where it has none, so that a failure tells which
    // button to look for.
    if (!plain) found << (b->objectName().isEmpty() ? QString::fromLatin1(b->metaObject()->className()) : b->objectName());
  }
  return found;
}

TEST_F(WindowsAsSeen, NoEmptyButtonsInTheServicesAndCompanyWindows) {
  QWidget* w = Open(4, QStringLiteral("Leistungen"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(EmptyButtons(w), QStringList()) << "services, browse";
  Click(Command(w, QStringLiteral("&Neu anlegen")));
  // Makes sure the window really changed to entering a new record; otherwise the next check would
  // only repeat the one before.
  ASSERT_NE(Command(w, QStringLiteral("&Speichern")), nullptr);
  EXPECT_EQ(EmptyButtons(w), QStringList()) << "services, new";
  Click(Command(w, QStringLiteral("&Nicht speichern")));
  QWidget* firm = Open(3, QStringLiteral("Betriebsparameter"));
  ASSERT_NE(firm, nullptr);
  EXPECT_EQ(EmptyButtons(firm), QStringList()) << "company";
}

TEST_F(WindowsAsSeen, StockListKeepsSeveralLinesAtTheSmallestSize) {
  for (const char* store : {"1", "2"})
    AddRow(8, {{"L_KONTO", QStringLiteral("1000")}, {"LAGERNR", QString::fromLatin1(store)},
               {"LAGERKEY", QString::fromLatin1(store).leftJustified(10) + QStringLiteral("1000")},
               {"LAGERNAME", QStringLiteral("Lager ") + QString::fromLatin1(store)}});
  // Created directly and not inside the MDI area, so it can be resized without a frame. The call
  // type and the article are set before it is shown.
  TLager w;
  w.Aufrufart = QLatin1Char('M');
  w.ArtikelNr = QStringLiteral("1000");
  w.show();
  Settle();
  w.resize(w.minimumSize());
  Settle();
  const QRect list(w.BTR_ListBox1->mapTo(&w, QPoint(0, 0)), w.BTR_ListBox1->size());
  EXPECT_TRUE(w.BTR_ListBox1->isVisible());
  // At a line spacing of 15 pixels the list needs a height of at least 45.
  EXPECT_GE(list.height(), 3 * w.BTR_ListBox1->fontMetrics().lineSpacing()) << w.width() << "x" << w.height();
  EXPECT_TRUE(w.rect().contains(list)) << list.y() << "+" << list.height() << " in " << w.height();
}

// The material search list shows the articles as soon as "Suchen" is clicked, before anything
// is typed: the list gets its room only after the search panel has replaced the record area, and
// what it read while it had none must not stay its page.
TEST_F(WindowsAsSeen, MaterialSearchListShowsArticlesBeforeTyping) {
  for (const char* nr : {"1000", "1010", "2000"})
    AddRow(6, {{"M_Konto", QString::fromLatin1(nr)}, {"Key", QStringLiteral("ART") + QString::fromLatin1(nr)},
               {"Bezeichn", QStringLiteral("Artikel ") + QString::fromLatin1(nr)}, {"KalkFaktor", QStringLiteral("1")}});
  QWidget* w = Open(2, QStringLiteral("Material"));
  ASSERT_NE(w, nullptr);
  Click(Command(w, QStringLiteral("&Suchen")));
  Settle();
  auto* list = w->findChild<TBTR_ListBox*>(QStringLiteral("MATListe"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  // Measures the inner list's viewport, the area where lines are really drawn, without the frame
  // around it.
  EXPECT_GE(list->InnerList()->viewport()->height(), 3 * list->fontMetrics().lineSpacing());
  const QStringList lines = list->LinesShown();
  // Must stop the test on failure, because lines[0] and lines[2] are read next and would reach
  // past the end of a shorter list.
  ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("1000"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[2].contains(QStringLiteral("2000"))) << lines[2].toStdString();
}

// ---- closing ----

TEST_F(WindowsAsSeen, BeendenLeavesNoFrameBehind) {
  const struct {
    int Kind;
    const char* Caption;
    // Kept for each window because the ampersand stands in different places, and Command compares
    // it too.
    const char* Beenden;
  } cases[] = {
      {1, "Adressen", "Be&enden"},        {2, "Material", "B&eenden"},   {3, "Betriebsparameter", "B&eenden"},
      {4, "Leistungen", "B&eenden"},      {28, "Kostenstellen", "Be&enden"},
      {50, "Preispflege Anlagenartikel", "Be&enden"},
  };
  for (const auto& c : cases) {
    QWidget* w = Open(c.Kind, QString::fromUtf8(c.Caption));
    ASSERT_NE(w, nullptr) << c.Caption;
    // Exactly one frame also shows that the round before left none behind.
    ASSERT_EQ(FArea.subWindowList().size(), 1) << c.Caption;
    Click(Command(w, QString::fromUtf8(c.Beenden)));
    // A closed window may only be marked for deletion; its frame leaves the list once the deferred
    // deletion has run, so it is sent before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    EXPECT_TRUE(FArea.subWindowList().isEmpty()) << c.Caption;
    // Clears away a frame that did stay, so that one failing window does not spoil the count for
    // the next.
    FArea.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
