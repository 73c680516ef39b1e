// The tips dialog, the notice window, the tray icon's click handling and the button strip.
#include "TipsDialog.h"
#include "ZRInfo.h"
#include "ZRSmallControls.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSysInfo>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

// Tip numbers start at 1. A number outside 1 to Count becomes 1, so tip 4 of 3 shows tip 1 and is
// followed by 2, while tip 3 of 3 wraps to 1. An empty list still yields 1 for both.
TEST(TipsTest, TipNumbersAndLists) {
  struct {
    int Tip, Count, Normal, Next;
  } const cases[] = {{0, 3, 1, 2}, {4, 3, 1, 2}, {3, 3, 3, 1}, {1, 1, 1, 1}, {-2, 0, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(TipsLogic::NormalizeTip(c.Tip, c.Count), c.Normal) << c.Tip << "/" << c.Count;
    EXPECT_EQ(TipsLogic::NextTip(TipsLogic::NormalizeTip(c.Tip, c.Count), c.Count), c.Next) << c.Tip << "/" << c.Count;
  }
  EXPECT_EQ(TipsLogic::ShownTips({}), QStringList{QStringLiteral("...")});
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("KZWartung.TXT")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The byte e4 alone is not valid UTF-8, so the file has to be read in a single-byte encoding to
  // give "ä". The empty line between the tips is dropped.
  f.write("Erster Tipp\r\n\r\nZweiter \xe4 Tipp\r\n");
  f.close();
  EXPECT_EQ(TipsLogic::LoadTipFile(f.fileName()), (QStringList{QStringLiteral("Erster Tipp"), QStringLiteral("Zweiter ä Tipp")}));
}

TEST(TipsTest, ExecuteShowsTheNextTipAndDispatchesTheFreeButton) {
  TTipsDialog tips;
  tips.Tips = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  tips.CurrentTip = 3;
  tips.ShowAtStart = true;
  tips.Btn1Caption = QStringLiteral("Neui&gkeiten");
  tips.Btn2Visible = tips.Btn3Visible = false;
  int btn1 = 0;
  tips.OnBtn1Click = [&](QObject*) { ++btn1; };
  QString shown;
  // ExecBox takes the place of the modal loop: it gets the finished box, and its return value is
  // treated as the dialog's result.
  tips.ExecBox = [&](TTipsBox* box) {
    shown = box->TipText->text();  // the tip after the current one, wrapping to the first
    EXPECT_TRUE(box->BtnNext->isEnabled());
    box->NextClick();
    box->ShowAtStartBox->setChecked(false);
    return 101;  // the first free button
  };
  EXPECT_FALSE(tips.Execute());
  EXPECT_EQ(shown, QStringLiteral("a"));
  // Execute opened on tip 1, as 3 wraps, and NextClick moved on to 2. The tip reached last and the
  // check box state are both written back to the component.
  EXPECT_EQ(tips.CurrentTip, 2);
  EXPECT_FALSE(tips.ShowAtStart);
  EXPECT_EQ(btn1, 1);
  // One tip: "Nächster" is disabled; closing with "Beenden" is OK and fires no event.
  tips.Tips = {QStringLiteral("nur")};
  tips.ExecBox = [&](TTipsBox* box) {
    EXPECT_FALSE(box->BtnNext->isEnabled());
    box->BtnClose->click();
    return box->result();
  };
  EXPECT_TRUE(tips.Execute());
  EXPECT_EQ(btn1, 1);
}

TEST(SmallControlsTest, NoticeWindowSpacerAndMinimumSize) {
  TInfo info;
  EXPECT_EQ(info.windowTitle(), QStringLiteral("Hinweis"));
  // 25 pixels are held back besides the buttons: 450 - 200 - 25 = 225. In the next check 226 - 200
  // - 25 leaves 1, which is treated as no spacer at all.
  EXPECT_EQ(TInfo::SpacerWidth(450, 200), 225);
  EXPECT_EQ(TInfo::SpacerWidth(226, 200), 0);  // 1 is not more than 1
  // The spacer follows the window's width, so "&Beenden" stays at the right edge.
  info.show();
  const int buttons = info.BtnDrucken->width() + info.BtnZwischenablage->width() + info.BtnBeenden->width();
  info.resize(700, 200);
  // Lets pending resize and layout events run, so that the spacer is measured at its new width.
  QCoreApplication::processEvents();
  EXPECT_EQ(info.BtnSpacer->width(), TInfo::SpacerWidth(700, buttons));
  info.resize(900, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(info.BtnSpacer->width(), TInfo::SpacerWidth(900, buttons));
  // Too small a window never shrinks below its minimum.
  info.resize(10, 10);
  EXPECT_GE(info.width(), 320);
  EXPECT_GE(info.height(), 100);
  info.InfoBox->clear();
  info.AddLine(QStringLiteral("Zeile 1"));
  info.AddLine(QStringLiteral("Zeile 2"));
  EXPECT_EQ(info.InfoBox->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
}

TEST(SmallControlsTest, TrayIconDefaultActions) {
  TZRTrayIcon tray;
  QMenu menu;
  menu.addAction(QStringLiteral("Beenden"));
  tray.PopupMenu = &menu;
  int popups = 0;
  tray.ShowPopup = [&](QMenu*) { ++popups; };
  bool keepDefault = true;
  // The handler gets the flag by reference. Leaving it true lets the icon carry out its default
  // action, and setting it to false suppresses that action.
  tray.OnClick = [&](QObject*, Qt::MouseButton, bool& def) { def = keepDefault; };
  tray.ButtonUp(Qt::RightButton);
  EXPECT_EQ(popups, 1);
  keepDefault = false;  // the handler takes the click: no menu
  tray.ButtonUp(Qt::RightButton);
  EXPECT_EQ(popups, 1);
  tray.ButtonUp(Qt::LeftButton);
  EXPECT_EQ(popups, 1);

  // This state is static and so shared by all tray icons. A double-click brings the application
  // back only if the handler leaves the default on, which the two calls below try in turn.
  TZRTrayIcon::SetShowApplication(false);
  tray.OnDoubleClick = [&](QObject*, Qt::MouseButton, bool& def) { def = keepDefault; };
  tray.DoubleClick(Qt::LeftButton);
  EXPECT_FALSE(TZRTrayIcon::ShowApplication());
  keepDefault = true;
  tray.DoubleClick(Qt::LeftButton);
  EXPECT_TRUE(TZRTrayIcon::ShowApplication());
  tray.SetHint(QString(80, QLatin1Char('x')));
  // Longer hints are cut: of 80 characters 63 are shown.
  EXPECT_EQ(tray.ShownHint().size(), 63);
}

TEST(SmallControlsTest, ButtonStripKeysAndLock) {
  QWidget window;
  TZRNCMenue strip(&window);
  strip.ButtonsName = {QStringLiteral("Speichern"), QStringLiteral("Löschen")};
  // Requests above the limit are lowered to 9 rather than refused.
  strip.SetButtonsNum(12);
  EXPECT_EQ(strip.ButtonsNum(), 9);
  strip.SetButtonsNum(2);
  ASSERT_EQ(strip.ButtonsNum(), 2);
  EXPECT_EQ(strip.Buttons()[1]->text(), QStringLiteral("Löschen"));
  // The buttons stand side by side right of the switch, in the order of their names.
  EXPECT_GE(strip.Buttons()[0]->x(), 52);
  EXPECT_GT(strip.Buttons()[1]->x(), strip.Buttons()[0]->geometry().right());
  QStringList verbs;
  strip.OnButtonClick = [&](QObject*, const QString& verb) { verbs << verb; };
  window.show();
  strip.Activate();
  // ActiveIndex counts from 1, with 0 for no active button, while Buttons() counts from 0. Index 2
  // below is therefore Buttons()[1].
  EXPECT_EQ(strip.ActiveIndex(), 1);
  // The arrow keys stop at both ends instead of wrapping: Left stays on 1, and the second Right
  // stays on 2.
  strip.KeyPressed(Qt::Key_Left);
  EXPECT_EQ(strip.ActiveIndex(), 1);
  strip.KeyPressed(Qt::Key_Right);
  strip.KeyPressed(Qt::Key_Right);
  EXPECT_EQ(strip.ActiveIndex(), 2);
  EXPECT_TRUE(strip.Buttons()[1]->font().underline());
  strip.KeyPressed(Qt::Key_Up);  // leaves the strip; it cannot take the focus back at once
  EXPECT_EQ(strip.ActiveIndex(), 0);
  EXPECT_TRUE(strip.Locked());
  // ButtonClicked takes the position from 0 and passes the button's name on as the verb, even
  // while the strip is locked.
  strip.ButtonClicked(0);
  EXPECT_EQ(verbs, QStringList{QStringLiteral("Speichern")});
}

// Each check builds a new TZRMessenger, so the names are read after the environment was changed.
// Names are limited to 255 characters, which cuts the 300 letters set below.
TEST(SmallControlsTest, MessengerNamesComeFromTheMachineAndAreCut) {
  const QByteArray oldUser = qgetenv("USER");
  qputenv("USER", QByteArray("monteur"));
  EXPECT_EQ(TZRMessenger().User(), QStringLiteral("monteur"));
  EXPECT_EQ(TZRMessenger().Computer(), QSysInfo::machineHostName().left(255));
  qputenv("USER", QByteArray(300, 'u'));
  EXPECT_EQ(TZRMessenger().User(), QString(255, QLatin1Char('u')));
  qunsetenv("USER");
  const QByteArray oldLogname = qgetenv("LOGNAME");
  qputenv("LOGNAME", QByteArray("buero"));
  EXPECT_EQ(TZRMessenger().User(), QStringLiteral("buero"));  // the fallback when USER is unset
  qputenv("LOGNAME", oldLogname);
  qputenv("USER", oldUser);
}
