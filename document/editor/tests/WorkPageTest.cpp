// The work page (its outline and shadow, its zoom over the page panels lying on it) and the text
// tool window (its font list, its one event per change, its silence while detached).
#include "ZRWorkPage.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(WorkPage, ItStartsAsAWhiteLetterPageAtNormalZoomInArial) {
  TZRWorkPage page;
  EXPECT_EQ(page.geometry(), QRect(20, 0, 540, 699));
  EXPECT_EQ(page.Zoom(), 250);
  EXPECT_EQ(page.BaseZoom(), 250);
  EXPECT_EQ(page.PageNumber(), 1);
  EXPECT_EQ(page.GetPageFormat(), zpLetter);
  EXPECT_EQ(page.font().family(), QStringLiteral("Arial"));
  EXPECT_EQ(page.font().pointSize(), 10);
  EXPECT_EQ(page.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(page.frameShape(), QFrame::NoFrame);
  page.SetPageFormat(zpA4);
  EXPECT_EQ(page.GetPageFormat(), zpA4);
  // The texts are indexed by the page format, so the list must stay as long as the number of
  // formats and in the same order.
  EXPECT_EQ(PaperSizeTexts().size(), kPaperSizeCount);
  EXPECT_EQ(PaperSizeTexts().at(zpA4), QStringLiteral("A4"));
}

TEST(WorkPage, ZoomScalesThePagePanelsAndTheirBandsAndIgnoresValuesOutOfRange) {
  TZRWorkPage page;
  page.resize(568, 830);
  auto* panel = new QFrame(&page);
  panel->setGeometry(1, 1, 536, 696);
  // The band is a child of the panel, not of the page, so it only follows the zoom if the scaling
  // goes down through all levels. Qt's parent ownership deletes both frames together with the
  // page.
  auto* band = new QFrame(panel);
  band->setGeometry(10, 40, 500, 25);
  QFont small = band->font();
  // The size is set in pixels so that the scaled font can be checked exactly: 12 becomes 24 at
  // double zoom.
  small.setPixelSize(12);
  band->setFont(small);

  // A refused value must leave everything alone, including the page width, which even an unchanged
  // valid zoom would enlarge by 5.
  for (int value : {1, 2001}) {
    page.SetZoom(value);
    EXPECT_EQ(page.Zoom(), 250) << value;
    EXPECT_EQ(page.size(), QSize(568, 830)) << value;
    EXPECT_EQ(panel->geometry(), QRect(1, 1, 536, 696)) << value;
  }
  page.SetZoom(250);  // the same zoom: children stay, the width grows by 5
  EXPECT_EQ(page.size(), QSize(573, 830));
  EXPECT_EQ(band->geometry(), QRect(10, 40, 500, 25));

  // The factor is the new zoom divided by the base, 500 / 250 = 2. The page width first grows by 5
  // and is then scaled, (573 + 5) * 2 = 1156, while the height and the children are only scaled.
  page.SetZoom(500);
  EXPECT_EQ(page.Zoom(), 500);
  // The base has to follow the zoom. If it stayed at 250, going back to 250 would give a factor of
  // 1 and leave the children at double size.
  EXPECT_EQ(page.BaseZoom(), 500);
  EXPECT_EQ(page.size(), QSize(2 * (573 + 5), 1660));
  EXPECT_EQ(panel->geometry(), QRect(2, 2, 1072, 1392));
  EXPECT_EQ(band->geometry(), QRect(20, 80, 1000, 50));
  EXPECT_EQ(band->font().pixelSize(), 24);

  page.SetZoom(250);  // back: scaled from the new base
  // The width does not return to 573: (1156 + 5) / 2 = 580.5, rounded to 581. The children do come
  // back to their exact sizes.
  EXPECT_EQ(page.size(), QSize(581, 830));
  EXPECT_EQ(band->geometry(), QRect(10, 40, 500, 25));
  EXPECT_EQ(band->font().pixelSize(), 12);
}

TEST(WorkPage, ItPaintsABlackOutlineWithAShadowAtTheRightAndBottom) {
  TZRWorkPage page;
  page.resize(200, 100);
  const QImage img = page.grab().toImage();
  // The coordinates below assume one image pixel per widget pixel, so the test stops here if the
  // grabbed image has another size.
  ASSERT_EQ(img.size(), QSize(200, 100));
  const QColor black(Qt::black), white(Qt::white);
  // On a page of 200 x 100 the outline runs from 0 to 197 and from 0 to 97. The last two columns
  // and rows belong to the shadow, which is shifted by 2 and therefore leaves white corners at the
  // top right and bottom left.
  struct {
    int X, Y;
    QColor Color;
    const char* What;
  } rows[] = {
      {0, 0, black, "top left corner"},        {0, 50, black, "left edge"},
      {100, 0, black, "top edge"},             {197, 50, black, "right edge of the outline"},
      {100, 97, black, "bottom edge of the outline"}, {199, 50, black, "right shadow"},
      {198, 99, black, "bottom right of the shadow"}, {100, 99, black, "bottom shadow"},
      {199, 1, white, "the shadow starts 2 below the top"}, {1, 99, white, "and 2 right of the left"},
      {100, 50, white, "inside"},              {198, 1, white, "beside the outline's corner"},
  };
  for (const auto& r : rows) EXPECT_EQ(img.pixelColor(r.X, r.Y), r.Color) << r.What;
}

class TextForm : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TTextForm>(&Owner);
    // The handler is attached after construction, so Events counts only what fires from here on.
    Form->OnFontChanged = [this](TTextForm* sender) {
      EXPECT_EQ(sender, Form.get());
      ++Events;
    };
  }
  QStringList Names(int n) {
    QStringList l;
    // Names(3) gives "Font c", "Font b", "Font a". The letters limit n to 26.
    for (int i = n; i > 0; --i) l << QStringLiteral("Font %1").arg(QChar(QLatin1Char(char('a' + i - 1))));
    return l;  // z..a order: the window sorts
  }
  // Owner is declared before Form so that Form is destroyed first. In the other order Owner would
  // delete its child, and the unique_ptr would delete it a second time.
  QWidget Owner;
  std::unique_ptr<TTextForm> Form;
  int Events = 0;
};

TEST_F(TextForm, ItIsASmallStayOnTopToolWindowWithTheScreensFonts) {
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Schrifttype u. Größe"));
  EXPECT_TRUE(Form->isWindow());
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  // The type has to be masked out and compared as a whole, because Qt::Tool shares its bits with
  // other window types and a plain bit test would accept those too.
  EXPECT_EQ(Form->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(Form->geometry(), QRect(30, 275, 200, 55));
  EXPECT_EQ(Form->FontBox->geometry(), QRect(2, 2, 150, 22));
  EXPECT_EQ(Form->SizeEdit->geometry(), QRect(155, 2, 40, 22));
  EXPECT_EQ(Form->SizeEdit->value(), 10);
  EXPECT_FALSE(Form->FontBox->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(Form->SizeEdit->focusPolicy() & Qt::TabFocus);
  const QStringList families = QFontDatabase::families();
  ASSERT_EQ(Form->FontBox->count(), families.size());
  for (int i = 1; i < Form->FontBox->count(); ++i)
    EXPECT_LE(QString::compare(Form->FontBox->itemText(i - 1), Form->FontBox->itemText(i), Qt::CaseInsensitive), 0);
  // Index 8 is the ninth name. With fewer than nine families the first is selected, and with none
  // the index is -1.
  EXPECT_EQ(Form->FontBox->currentIndex(), families.size() >= 9 ? 8 : families.isEmpty() ? -1 : 0);
  EXPECT_EQ(Events, 0);  // filling is no change of the user's
}

TEST_F(TextForm, TheNinthSortedNameIsSelectedOrTheFirstWhenThereAreFewer) {
  struct {
    // Twelve sorted names run from "Font a" to "Font l", with "Font i" at index 8. The counts 9
    // and 8 test both sides of the limit.
    int Count;
    const char* Selected;
  } rows[] = {{12, "Font i"}, {9, "Font i"}, {8, "Font a"}, {1, "Font a"}, {0, ""}};
  for (const auto& r : rows) {
    Form->FillFontNames(Names(r.Count));
    // Each call replaces the list; names left over from the previous row would make the count too
    // high.
    EXPECT_EQ(Form->FontBox->count(), r.Count);
    EXPECT_EQ(Form->FontBox->currentText(), QString::fromLatin1(r.Selected)) << r.Count;
  }
  EXPECT_EQ(Events, 0);
}

TEST_F(TextForm, EachChangeFiresOnceAndNothingFiresWhileDetached) {
  Form->FillFontNames(Names(12));
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

  // After filling, index 8 is current, so this is a real change. Qt sends no index signal when the
  // same index is set again.
  Form->FontBox->setCurrentIndex(2);
  EXPECT_EQ(Events, 1);
  EXPECT_EQ(Form->FontName, QStringLiteral("Font c"));
  QTest::keyClick(Form->SizeEdit, Qt::Key_Up);
  EXPECT_EQ(Events, 2);
  EXPECT_EQ(Form->FontSize, 11);

  Form->SetEventsDetached(true);
  Form->SetEventsDetached(true);
  Form->FontBox->setCurrentIndex(5);
  Form->SizeEdit->setValue(14);
  // The controls now show "Font f" and 14, but the stored name and size keep their values from
  // before detaching.
  EXPECT_EQ(Events, 2);
  EXPECT_EQ(Form->FontName, QStringLiteral("Font c"));
  EXPECT_EQ(Form->FontSize, 11);
  EXPECT_TRUE(Form->EventsDetached());

  // Attached again (twice, as the editor may): still one event per change.
  Form->SetEventsDetached(false);
  Form->SetEventsDetached(false);
  Form->FontBox->setCurrentIndex(0);
  EXPECT_EQ(Events, 3);
  EXPECT_EQ(Form->FontName, QStringLiteral("Font a"));
  Form->SizeEdit->setValue(9);
  EXPECT_EQ(Events, 4);
  EXPECT_EQ(Form->FontSize, 9);

  // The change must still reach FontSize, so the value is stored whether or not a handler is set,
  // and an empty handler must not be called.
  Form->OnFontChanged = nullptr;  // no handler: a change is only stored
  Form->SizeEdit->setValue(12);
  EXPECT_EQ(Form->FontSize, 12);
}

}  // namespace
