// The proportional resizer and the attached label.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QFile>

#include "ZRFormSize.h"

// Sizes are worked out from the bounds recorded by Prepare, so the controls must have their design
// geometry before that call.
TEST(FormSize, ScalesAndReturnsToExactDesignBounds) {
  QWidget form;
  form.resize(300, 200);
  auto* label = new QLabel(QStringLiteral("Name"), &form);
  label->setGeometry(10, 10, 50, 20);
  auto* edit = new QLineEdit(&form);
  edit->setGeometry(70, 10, 101, 21);
  auto* gone = new QLineEdit(&form);
  gone->setGeometry(5, 50, 30, 20);
  TZRFormSize sizer(&form);
  sizer.Prepare();
  delete gone;  // a control freed after Prepare is skipped
  int posts = 0;
  sizer.OnPostResize = [&](QObject*, QWidget*, double, double) { ++posts; };
  // Odd sizes in a row would let rounding errors pile up if each step started from the result of
  // the one before.
  for (QSize s : {QSize(451, 277), QSize(333, 199), QSize(610, 403)}) {
    form.resize(s);
    sizer.ResizeControls();
  }
  // Only the last size counts: 101 * 610 / 300 = 205.4 gives a width of 205, and 70 * 610 / 300 =
  // 142.3 gives x = 142.
  EXPECT_EQ(edit->width(), int(std::lround(101 * 610.0 / 300)));
  EXPECT_EQ(edit->x(), int(std::lround(70 * 610.0 / 300)));
  EXPECT_EQ(label->width(), 50);  // labels keep their width
  EXPECT_GT(posts, 0);
  form.resize(300, 200);
  sizer.ResizeControls();
  EXPECT_EQ(edit->geometry(), QRect(70, 10, 101, 21));
  EXPECT_EQ(label->geometry(), QRect(10, 10, 50, 20));
  // With NutzeMinSize the form does not get smaller than designed.
  sizer.NutzeMinSize = true;
  form.resize(100, 100);
  sizer.ResizeControls();
  EXPECT_EQ(form.size(), QSize(300, 200));
}

// An owner that is null or not a widget is refused in the constructor. The second half shows that
// input fields take their style from FONT_EIN and labels theirs from FONT_BES.
TEST(FormSize, OwnerChecksAndFonts) {
  EXPECT_THROW(TZRFormSize(nullptr), EResizerException);
  QObject notAWidget;
  try {
    TZRFormSize s(&notAWidget);
    FAIL();
  } catch (const EResizerException& e) {
    EXPECT_EQ(e.Text, QStringLiteral("TZRFormSize \"Owner\" muß ein Panel oder Form sein!"));
  }
  QTemporaryDir dir;
  QFile ini(dir.path() + QStringLiteral("/_Orvilan.INI"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[FONT_EIN]\nFontName=Courier\nFontSize=10\nFontStyle=[fsBold]\n[FONT_BES]\nFontSize=8\nFontStyle=[fsItalic][fsUnderline]\n");
  // Closing flushes the text to disk, so that the sizer can read it through its own handle.
  ini.close();
  QWidget form;
  form.resize(200, 100);
  auto* label = new QLabel(QStringLiteral("x"), &form);
  auto* edit = new QLineEdit(&form);
  label->setFont(QFont(QStringLiteral("Sans"), 9));
  edit->setFont(QFont(QStringLiteral("Sans"), 9));
  TZRFormSize sizer(&form);
  sizer.RootDir = dir.path() + QLatin1Char('/');
  sizer.FontChange = true;
  sizer.Prepare();
  EXPECT_TRUE(sizer.EntryFont().bold());
  EXPECT_TRUE(sizer.DescriptionFont().italic());
  // Only the height doubles here, so the font size checked below follows the height and not the
  // unchanged width.
  form.resize(200, 200);
  sizer.ResizeControls();
  sizer.ApplyFonts();
  // The size grows from the control's own 9 points, not from the FontSize=10 in the file, which
  // would have given 20.
  EXPECT_EQ(edit->font().pointSize(), 18);  // design size 9 doubled
  EXPECT_TRUE(edit->font().bold());
  EXPECT_TRUE(label->font().underline());
}

TEST(AttachLabel, FollowsItsControlAndShowsTheCurrency) {
  QWidget form;
  form.resize(300, 200);
  auto* edit = new QLineEdit(&form);
  edit->setGeometry(100, 50, 80, 20);
  form.show();
  TZRAttachLabel label(&form);
  label.SetText(QStringLiteral("Preis"));
  label.SetAttachedControl(edit);
  EXPECT_EQ(label.text(), QStringLiteral("Preis "));
  label.SetCurrency(curEuro);
  EXPECT_EQ(label.text(), QStringLiteral("Preis EUR"));
  label.SetCurrency(curPount);  // no suffix of its own
  EXPECT_EQ(label.text(), QStringLiteral("Preis EUR"));
  // QRect::right() is x + width - 1, so 1 is added to get the edge from which the separation is
  // measured.
  EXPECT_EQ(label.geometry().right() + 1 + label.Separation(), 100);  // left of the control
  label.SetPosition(cupBottom);
  // One pixel below the control: 50 + 20 + 1 = 71. The label also takes over the control's width
  // of 80.
  EXPECT_EQ(label.y(), 71);
  EXPECT_EQ(label.width(), 80);
  // No call on the label is needed: it follows the move by itself, to y = 10 + 20 + 1 = 31.
  edit->move(10, 10);
  EXPECT_EQ(label.geometry().topLeft(), QPoint(10, 31));
  EXPECT_EQ(TZRAttachLabel::LabelOf(edit), &label);
  TZRAttachLabel second(&form);
  // A control can carry one label at a time, so attaching a second one throws.
  EXPECT_THROW(second.SetAttachedControl(edit), EResizerException);
  delete edit;
  // The label lets go of a deleted control instead of keeping a dangling pointer.
  EXPECT_EQ(label.AttachedControl(), nullptr);
}
