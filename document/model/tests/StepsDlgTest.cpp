// The renumbering dialog as a user meets it: its captions, its default, and each way out.

#include <QApplication>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "StepsDlg.h"

namespace {

// Shows the dialog, lets Act work on it once it is up, and answers its result.
int ShowAndChoose(const std::function<void(TStepsDlg&)>& act) {
  TStepsDlg dlg;
  // The timer can fire only once an event loop runs, which Choose below provides, so act meets a
  // dialog that is already open. With dlg as context the callback is dropped if the dialog goes
  // first.
  QTimer::singleShot(0, &dlg, [&] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    act(dlg);
  });
  return dlg.Choose();
}

TEST(StepsDlg, CaptionsSizeAndDefault) {
  TStepsDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Umnummerieren"));
  EXPECT_EQ(dlg.size(), QSize(221, 134));
  EXPECT_TRUE(dlg.windowFlags() & Qt::Tool);
  // The centre of the frame, title bar included, is compared with that of the usable screen area;
  // the two pixels allow for halves lost in integer coordinates.
  const QPoint off = dlg.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2);
  for (auto* b : {dlg.OnesButton(), dlg.OnesFromButton(), dlg.TensButton()}) EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(dlg.OnesButton()->text(), QStringLiteral("Einerschritte +"));
  EXPECT_EQ(dlg.OnesFromButton()->text(), QStringLiteral("Einerschritte ab Nr."));
  EXPECT_EQ(dlg.TensButton()->text(), QStringLiteral("Zehnerschritte 10+"));
  EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("&OK"));
  EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("&Abbrechen"));
  EXPECT_TRUE(dlg.OnesButton()->isChecked());
  EXPECT_EQ(dlg.Result(), 1);
}

// The result is the step of the checked button on acceptance (1, 99 or 10) and 0 on leaving by
// Escape or Cancel.
TEST(StepsDlg, EachWayOut) {
  auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
  EXPECT_EQ(ShowAndChoose([&](TStepsDlg& d) { click(d.OkButton()); }), 1);
  EXPECT_EQ(ShowAndChoose([&](TStepsDlg& d) {
              click(d.TensButton());
              click(d.OkButton());
            }),
            10);
  EXPECT_EQ(ShowAndChoose([&](TStepsDlg& d) {
              click(d.OnesFromButton());
              // Return goes to the dialog itself, not to a button, and must accept the choice just
              // as a click on OK does.
              QTest::keyClick(&d, Qt::Key_Return);
            }),
            99);
  // Tens is chosen first so that 0 proves the choice is discarded, not merely unset.
  EXPECT_EQ(ShowAndChoose([&](TStepsDlg& d) {
              click(d.TensButton());
              QTest::keyClick(&d, Qt::Key_Escape);
            }),
            0);
  EXPECT_EQ(ShowAndChoose([&](TStepsDlg& d) { click(d.CancelButton()); }), 0);
}

}  // namespace
