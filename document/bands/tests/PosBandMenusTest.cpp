// The position band's marks, menus and keys, offscreen, as a user works them: right clicks on
// the edits open the band's menus, items are clicked where the menu shows them, keys are typed.
#include <QClipboard>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTimer>

#include "BTRVIParams.h"
#include "PosBandFixture.h"

namespace {

struct TMenuSeen {
  bool Shown = false;
  QStringList Items;
  QPoint Place;
};

// Runs open(); the first popup menu it shows is read and the item named pick clicked at its
// place (an empty pick closes the menu).
TMenuSeen PickFromMenu(const std::function<void()>& open, const QString& pick) {
  TMenuSeen seen;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer.stop();
    seen.Shown = true;
    seen.Place = menu->pos();
    QAction* target = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      seen.Items << a->text();
      if (a->text() == pick) target = a;
    }
    // Chosen by keyboard: a mouse release that reaches a menu just after it popped up can be
    // taken as the release of the opening click on a loaded machine, and nothing is chosen.
    if (target && target->isEnabled()) {
      menu->setActiveAction(target);
      QTest::keyClick(menu, Qt::Key_Return);
    }
    else menu->close();
  });
  timer.start();
  open();
  timer.stop();
  QApplication::processEvents();
  return seen;
}

class PosBandMenusTest : public PosBandTest {
 public:
  void SetUp() override {
    PosBandTest::SetUp();
    SavedUnits = BTRVI::Mengeneinheiten;
    BTRVI::Mengeneinheiten = {QString(), "m", "m2", "m3", "Stk", "kg", "l", "h", "t", "lfm", "Psch"};
  }
  void TearDown() override {
    BTRVI::Mengeneinheiten = SavedUnits;
    PosBandTest::TearDown();
  }
  // A right click in the middle of the edit (global place of the click out).
  TMenuSeen RightClick(QWidget* w, const QString& pick, QPoint* at = nullptr) {
    const QPoint local = w->rect().center();
    if (at) *at = w->mapToGlobal(local);
    // The press gives the edit the focus (and enters the band) as soon as the window is active
    // again after the last menu; waiting for it keeps a loaded machine from clicking ahead.
    EXPECT_TRUE(Focus(w));
    return PickFromMenu([&] { QTest::mouseClick(w, Qt::RightButton, {}, local); }, pick);
  }
  std::array<QString, 11> SavedUnits;
};

}  // namespace

TEST_F(PosBandMenusTest, StatusMenuShowsMarkersAndTellsWhenAlternativeIsLeft) {
  InsertHead();
  const int32_t at = Append('P', QString(), QString(), QStringLiteral("12"),
                            {{"STATDR", "3"}, {"KENNUNG", "X"}, {"MENGE01", "2"}, {"PREIS1", "10"}});
  TZRPosBand* band = MakeBand(at);
  QList<int32_t> fired;
  band->OnPosGehoertZuAlternativTitel = [&fired](int32_t ofs) {
    fired << ofs;
    return true;
  };
  ASSERT_NE(band->StatusLabel(), nullptr);
  EXPECT_EQ(band->StatusLabel()->text(), "alternativ");
  EXPECT_FALSE(band->TotalEdit()->isVisible());
  ASSERT_NE(band->EPLabel(), nullptr);
  EXPECT_EQ(band->EPLabel()->text(), "E.P.");
  EXPECT_GE(band->height(), 32);

  const TMenuSeen seen = RightClick(band->NumberEdit(), QStringLiteral("pauschal"));
  ASSERT_TRUE(seen.Shown);
  EXPECT_EQ(seen.Items, (QStringList{"manuell", "Lieferant: ", "Menge/Einheit", "Lohn/Material getrennt",
                                     "alternativ", "eventual", "pauschal", "rücksetzen", "Nachtrag",
                                     "Nachtrag rücksetzen"}));
  EXPECT_EQ(fired, QList<int32_t>{at});
  EXPECT_EQ(band->StatusLabel()->text(), "pauschal");
  EXPECT_TRUE(band->TotalEdit()->isVisible());
  EXPECT_EQ(band->EPLabel(), nullptr);

  RightClick(band->NumberEdit(), QStringLiteral("alternativ"));
  EXPECT_EQ(fired.size(), 1);  // 5 -> 3 tells nothing
  EXPECT_FALSE(band->TotalEdit()->isVisible());

  RightClick(band->NumberEdit(), QStringLiteral("rücksetzen"));
  EXPECT_EQ(fired.size(), 2);
  EXPECT_EQ(band->StatusLabel(), nullptr);
  EXPECT_TRUE(band->TotalEdit()->isVisible());
  Leave();
  EXPECT_EQ(Text(at, "STATDR"), "0");
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(PosBandMenusTest, SupplementPrefixesNumberAndResetKeepsIt) {
  InsertHead();
  const int32_t at = Append('P', QString(), QString(), QStringLiteral("12"), {{"KENNUNG", "X"}});
  const int32_t longer = Append('P', QString(), QString(), QStringLiteral("1234567890"), {{"KENNUNG", "X"}});
  TZRPosBand* band = MakeBand(at);
  const QColor silver(0xC0, 0xC0, 0xC0);

  RightClick(band->NumberEdit(), QStringLiteral("Nachtrag"));
  EXPECT_EQ(band->NumberEdit()->text(), "N12");
  EXPECT_EQ(band->NumberEdit()->palette().color(QPalette::Base), silver);
  EXPECT_EQ(Text(at, "POSNR"), "N12");  // the number is written at once
  Leave();
  EXPECT_EQ(Text(at, "NACHTRAG"), "True");

  RightClick(band->NumberEdit(), QStringLiteral("Nachtrag rücksetzen"));
  EXPECT_EQ(band->NumberEdit()->text(), "N12");
  EXPECT_NE(band->NumberEdit()->palette().color(QPalette::Base), silver);
  Leave();
  EXPECT_EQ(Text(at, "NACHTRAG"), "False");
  EXPECT_EQ(Text(at, "POSNR"), "N12");

  // Ten characters: warned, no "N", marked all the same.
  TZRPosBand* tooLong = MakeBand(longer);
  RightClick(tooLong->NumberEdit(), QStringLiteral("Nachtrag"));
  EXPECT_EQ(tooLong->NumberEdit()->text(), "1234567890");
  EXPECT_EQ(tooLong->NumberEdit()->palette().color(QPalette::Base), silver);
  EXPECT_EQ(Shown, QStringList{"Die Positionsnummer ist zu lang.\r\nEs wird kein \"N\" vorangestellt."});
}

TEST_F(PosBandMenusTest, UnitGivesQuantityDecimalsAndDigitsNameUnits) {
  InsertHead();
  const int32_t at = Append('P', QString(), QString(), QStringLiteral("12"), {{"KENNUNG", "X"}, {"MENGE01", "2.5"}});
  TZRPosBand* band = MakeBand(at);
  for (const auto& [unit, mask] : std::initializer_list<std::pair<const char*, const char*>>{
           {"g", "#,###,###.###"}, {"m", "#,###,###.##"}, {"Kg", "#,###,###.###"}, {"Stk", "#,###,###.##"}}) {
    SCOPED_TRACE(unit);
    Focus(band->UnitEdit());
    band->UnitEdit()->selectAll();
    QTest::keyClick(band->UnitEdit(), Qt::Key_Delete);
    QTest::keyClicks(band->UnitEdit(), QString::fromLatin1(unit));
    EXPECT_EQ(band->UnitEdit()->text(), unit);
    EXPECT_EQ(band->QuantityEdit()->PictureMask(), mask);
    EXPECT_DOUBLE_EQ(band->QuantityEdit()->AsFloat(), 2.5);
  }
  // A digit at the start names a unit (0 = the tenth); after other characters it is text.
  band->UnitEdit()->clear();
  QTest::keyClicks(band->UnitEdit(), QStringLiteral("0"));
  EXPECT_EQ(band->UnitEdit()->text(), "Psch");
  QTest::keyClick(band->UnitEdit(), Qt::Key_Home);
  QTest::keyClicks(band->UnitEdit(), QStringLiteral("3"));
  EXPECT_EQ(band->UnitEdit()->text(), "m3");
  QTest::keyClicks(band->UnitEdit(), QStringLiteral("5"));
  EXPECT_EQ(band->UnitEdit()->text(), "m35");
  // The unit menu lists the ten units and sets the clicked one.
  const TMenuSeen seen = RightClick(band->UnitEdit(), QStringLiteral("kg"));
  EXPECT_EQ(seen.Items, (QStringList{"m", "m2", "m3", "Stk", "kg", "l", "h", "t", "lfm", "Psch"}));
  EXPECT_EQ(band->UnitEdit()->text(), "kg");
  Leave();
  EXPECT_EQ(Text(at, "EM"), "kg");
}

TEST_F(PosBandMenusTest, QuantityMenuItemsByKindAndUnit) {
  InsertHead();
  const int32_t article = Append('P', QString(), QString(), QStringLiteral("1"),
                                 {{"KENNUNG", "M"}, {"POS_KONTO", "4711"}, {"EM", "m"}, {"LIEFERNR", "70001"}});
  const int32_t manual = Append('P', QString(), QString(), QStringLiteral("2"), {{"KENNUNG", "X"}, {"EM", "m"}});
  const int32_t percent = Append('P', QString(), QString(), QStringLiteral("3"), {{"KENNUNG", "X"}, {"EM", "%"}});
  // Low enough on the screen that the menu need not be moved to fit.
  Box.move(0, 250);
  QApplication::processEvents();
  TZRPosBand* a = MakeBand(article);
  QPoint click;
  const TMenuSeen seen = RightClick(a->QuantityEdit(), QString(), &click);
  ASSERT_TRUE(seen.Shown);
  EXPECT_EQ(seen.Items, (QStringList{"Teilmengen", "Manuelle Kalkulation", "Lieferantenpreise", "Kalk.-Gruppe"}));
  EXPECT_EQ(seen.Place.y(), click.y() - 92);

  // The article item copies the number behind its ":"; the supplier item is only shown.
  const TMenuSeen number = RightClick(a->NumberEdit(), QStringLiteral("Mat.-Nr: 4711"));
  EXPECT_TRUE(number.Items.contains("Lieferant: 70001"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "4711");

  EXPECT_EQ(RightClick(MakeBand(manual)->QuantityEdit(), QString()).Items,
            (QStringList{"Teilmengen", "Manuelle Kalkulation", "Kalk.-Gruppe"}));
  EXPECT_FALSE(RightClick(MakeBand(percent)->QuantityEdit(), QString()).Shown);
}

TEST_F(PosBandMenusTest, BandMenuCtrlClickAndKeys) {
  InsertHead();
  const int32_t at = Append('P', QString(), QString(), QStringLiteral("12"), {{"KENNUNG", "X"}, {"MENGE01", "1"}});
  TZRPosBand* band = MakeBand(at);
  QList<int> modes;
  band->OnClipBoard = [&modes](QObject*, uint16_t mode) { modes << mode; };
  QPoint free;
  for (int x = band->width() - 2; x > 0 && free.isNull(); --x)
    if (!band->childAt(x, 2)) free = QPoint(x, 2);
  ASSERT_FALSE(free.isNull());
  const auto bandClick = [&] { QTest::mouseClick(band, Qt::RightButton, {}, free); };
  EXPECT_EQ(PickFromMenu(bandClick, QStringLiteral("Kopieren")).Items, (QStringList{"Kopieren", "Einfügen"}));
  PickFromMenu(bandClick, QStringLiteral("Einfügen"));
  EXPECT_EQ(modes, (QList<int>{0, 1}));

  // Ctrl+click marks the band and its controls grey; a second one takes the mark away.
  QTest::mouseClick(band, Qt::LeftButton, Qt::ControlModifier, free);
  EXPECT_TRUE(band->Marked());
  EXPECT_EQ(band->palette().color(QPalette::Window), QColor(0xEE, 0xEE, 0xEE));
  EXPECT_EQ(band->QuantityEdit()->palette().color(QPalette::Base), QColor(0xEE, 0xEE, 0xEE));
  QTest::mouseClick(band, Qt::LeftButton, Qt::ControlModifier, free);
  EXPECT_FALSE(band->Marked());
  EXPECT_EQ(band->QuantityEdit()->palette().color(QPalette::Base), QColor(Qt::white));

  // Ctrl+F2 in the number searches the service; Ctrl+B reaches the editor only from the quantity.
  QStringList searched;
  band->OnLeiSearch = [&searched](QObject*, const QString& value) { searched << value; };
  QList<QObject*> ctrlB;
  band->OnBandKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_B && (shift & Qt::ControlModifier)) ctrlB << band->focusWidget();
  };
  Focus(band->NumberEdit());
  QTest::keyClick(band->NumberEdit(), Qt::Key_F2, Qt::ControlModifier);
  EXPECT_EQ(searched, QStringList{"12"});
  QTest::keyClick(band->NumberEdit(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(ctrlB.isEmpty());
  Focus(band->QuantityEdit());
  QTest::keyClick(band->QuantityEdit(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(ctrlB.size(), 1);
  // F9 opens the manual calculation (not yet connected here: its notice).
  Shown.clear();
  QTest::keyClick(band->QuantityEdit(), Qt::Key_F9);
  EXPECT_EQ(Shown, QStringList{"Dieses Kalkulationsfenster ist noch nicht verfügbar."});
}

TEST_F(PosBandMenusTest, ClipboardLinePastesIntoNewBand) {
  InsertHead();
  const int32_t source =
      Append('P', QString(), QString(), QStringLiteral("12"),
             {{"KENNUNG", "X"}, {"MENGE01", "2.5"}, {"EM", "m"}, {"POSBEZ1", "Rohr; verzinkt"}, {"POSBEZ2", "DN 20"}});
  TZRPosBand* band = MakeBand(source);
  const QString line = band->GetClipboardLine();
  EXPECT_TRUE(line.startsWith(QStringLiteral("KZP;%1;12;2,5;").arg(source))) << line.toStdString();
  EXPECT_TRUE(line.endsWith(QStringLiteral(";m;Rohr; verzinkt;DN 20;"))) << line.toStdString();

  // The source reads: its values and its short text, ";" included; the new band's own number.
  TZRPosBand* pasted = MakeBand(0, source);
  const QString ownNumber = pasted->NumberEdit()->text();
  ASSERT_TRUE(pasted->PasteClipboardLine(line)) << Shown.join(QLatin1Char('|')).toStdString();
  const int32_t copy = pasted->RecordPosition();
  ASSERT_NE(copy, 0);
  EXPECT_NE(copy, source);
  EXPECT_EQ(Text(copy, "POSNR"), ownNumber.trimmed());
  EXPECT_EQ(Text(copy, "POSBEZ1"), "Rohr; verzinkt");
  EXPECT_EQ(Text(copy, "POSBEZ2"), "DN 20");
  EXPECT_DOUBLE_EQ(Num(copy, "MENGE01"), 2.5);
  EXPECT_EQ(Text(copy, "EM"), "m");

  // A source that is gone: the line's own values.
  TZRPosBand* fromLine = MakeBand(0, copy);
  ASSERT_TRUE(fromLine->PasteClipboardLine(QStringLiteral("KZP;999999;77;4;3;Stk;Schelle;")));
  const int32_t third = fromLine->RecordPosition();
  ASSERT_NE(third, 0);
  EXPECT_DOUBLE_EQ(Num(third, "MENGE01"), 4);
  EXPECT_EQ(Text(third, "EM"), "Stk");
  EXPECT_EQ(Text(third, "POSBEZ1"), "Schelle");
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

// Keys of the short text: Ctrl+F2 and Ctrl+F3 open the windows storing the position as a service
// or a material, filled from the band; F2 alone opens the long-text editor. In long-text mode
// Ctrl+F3 opens nothing.
TEST_F(PosBandMenusTest, TextKeysOpenTheStoreAsWindowsAndTheLongTextEditor) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("12"),
                            {{"KENNUNG", "X"}, {"MENGE01", "1"}, {"EM", "m"}, {"POSBEZ1", "Rohr verzinkt"}});
  struct Case {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    bool ShortMode;
    QString Class;  // empty: no window
    QString Title;
  } cases[] = {
      {"Ctrl+F2", Qt::Key_F2, Qt::ControlModifier, true, "TPosInLeistung", "Leistung speichern"},
      {"Ctrl+F3", Qt::Key_F3, Qt::ControlModifier, true, "TPosInMaterial", "Material speichern"},
      {"F2", Qt::Key_F2, Qt::NoModifier, true, "TLongTextEditor", QString()},
      {"Ctrl+F3 in the long text", Qt::Key_F3, Qt::ControlModifier, false, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QApplication::setActiveWindow(&Box);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Box));
    TZRPosBand* band = MakeBand(at, 0, c.ShortMode);
    QString seenClass, seenTitle, seenLine;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!window) return;
      timer.stop();
      seenClass = QString::fromLatin1(window->metaObject()->className());
      seenTitle = window->windowTitle();
      if (auto* line = window->findChild<QLineEdit*>(QStringLiteral("TXTZeile1"))) seenLine = line->text();
      window->reject();
    });
    timer.start();
    ASSERT_TRUE(Focus(band->TextEdit()));
    QTest::keyClick(band->TextEdit(), c.Key, c.Mods);
    for (int i = 0; i < 20 && timer.isActive() && !c.Class.isEmpty(); ++i) QTest::qWait(10);
    timer.stop();
    EXPECT_EQ(seenClass, c.Class);
    EXPECT_EQ(seenTitle, c.Title);
    if (!c.Title.isEmpty()) {
      EXPECT_EQ(seenLine, "Rohr verzinkt");
    }
    band->RemoveFromPage();
    delete band;
  }
}

// Alt and the left button on the band start a drag of the band's drag text (plain text, move or
// copy); Escape cancels it and nothing changes. A press without Alt starts no text drag.
TEST_F(PosBandMenusTest, AltDragOffersTheTextOfThePosition) {
  InsertHead();
  const int32_t at = Append('P', QString(), QString(), QStringLiteral("12"),
                            {{"KENNUNG", "X"}, {"MENGE01", "12"}, {"EM", "m"}, {"PREIS1", "2.5"}, {"GESAMT", "30"},
                             {"POSBEZ1", "Zeile 1"}, {"POSBEZ2", "Zeile 2"}});
  TZRPosBand* band = MakeBand(at);
  QPoint free;
  for (int x = band->width() - 2; x > 0 && free.isNull(); --x)
    if (!band->childAt(x, 2)) free = QPoint(x, 2);
  ASSERT_FALSE(free.isNull());
  for (const bool alt : {false, true}) {
    SCOPED_TRACE(alt);
    QString dragged;
    Qt::DropActions actions;
    bool seen = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* drag = band->findChild<QDrag*>();
      if (!drag || seen) return;
      seen = true;
      timer.stop();
      dragged = drag->mimeData()->text();
      actions = drag->supportedActions();
      drag->cancel();
    });
    timer.start();
    QTest::mousePress(band, Qt::LeftButton, alt ? Qt::AltModifier : Qt::KeyboardModifiers(), free);
    // A platform without a drag loop returns at once; the drag is still the band's.
    if (auto* drag = band->findChild<QDrag*>(); drag && !seen) {
      seen = true;
      dragged = drag->mimeData()->text();
      actions = drag->supportedActions();
    }
    timer.stop();
    QTest::mouseRelease(band, Qt::LeftButton, alt ? Qt::AltModifier : Qt::KeyboardModifiers(), free);
    EXPECT_EQ(seen, alt);
    if (!alt) continue;
    EXPECT_EQ(dragged, band->DragText());
    EXPECT_TRUE(dragged.startsWith(QStringLiteral("12")) && dragged.contains(QStringLiteral("\tZeile 1")) &&
                dragged.contains(QStringLiteral("\t\t\tZeile 2")))
        << dragged.toStdString();
    EXPECT_EQ(actions, Qt::MoveAction | Qt::CopyAction);
  }
  EXPECT_FALSE(band->Marked());
  EXPECT_EQ(Text(at, "POSBEZ1"), "Zeile 1");
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// Ctrl+F2 hands the service window the text as the band shows it, wherever the caret stands: the
// demo's first position keeps its one line.
TEST_F(PosBandMenusTest, StoreAsServiceTakesTheLineWhereverTheCaretStands) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("1"),
                            {{"KENNUNG", "S"}, {"POS_KONTO", "100"}, {"MENGE01", "1"}, {"EM", "Stk"},
                             {"POSBEZ1", "Wartung Gas-Brennwertkessel"}});
  QApplication::setActiveWindow(&Box);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Box));
  TZRPosBand* band = MakeBand(at);
  QString line1, line2;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!window) return;
    timer.stop();
    if (auto* line = window->findChild<QLineEdit*>(QStringLiteral("TXTZeile1"))) line1 = line->text();
    if (auto* line = window->findChild<QLineEdit*>(QStringLiteral("TXTZeile2"))) line2 = line->text();
    window->reject();
  });
  timer.start();
  ASSERT_TRUE(Focus(band->TextEdit()));
  QTextCursor caret = band->TextEdit()->textCursor();
  caret.setPosition(13);  // between "Gas-B" and "rennwertkessel"
  band->TextEdit()->setTextCursor(caret);
  QTest::keyClick(band->TextEdit(), Qt::Key_F2, Qt::ControlModifier);
  for (int i = 0; i < 20 && timer.isActive(); ++i) QTest::qWait(10);
  timer.stop();
  EXPECT_EQ(line1, "Wartung Gas-Brennwertkessel");
  EXPECT_EQ(line2, "");
  EXPECT_EQ(band->TextEdit()->toPlainText(), "Wartung Gas-Brennwertkessel");
}
