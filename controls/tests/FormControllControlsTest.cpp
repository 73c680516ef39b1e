// The program-wide services that work on a window's controls: currency display of the
// record-access text controls, fonts from the per-user INI file, proportional scaling, and the
// flushing of pending keyboard input. They live in the core and meet the controls library's
// entry controls only through the meta-object system; these tests put real ones in front of
// them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <memory>

#include "BTRVIParams.h"
#include "ControlsFixture.h"
#include "ConvertError.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TVABoundControls.h"
#include "ZRBoundControls.h"
#include "ZRDateEdit.h"
#include "ZRFormSize.h"
#include "ZRFunctions.h"

namespace {

// Keeps the program-wide values the services read and restores them afterwards.
struct TParamsGuard {
  // The initializers copy the current values when the guard is constructed, so it has to exist
  // before a test changes them. The destructor runs after a failed assertion too, so no setting
  // leaks into the next test.
  bool EuroMode = BTRVI::EuroMode;
  double EuroKurs = BTRVI::EuroKurs;
  bool UseCustomFonts = BTRVI::UseCustomFonts;
  QString UserDataDir = BTRVI::UserDataDir;
  ~TParamsGuard() {
    BTRVI::EuroMode = EuroMode;
    BTRVI::EuroKurs = EuroKurs;
    BTRVI::UseCustomFonts = UseCustomFonts;
    BTRVI::UserDataDir = UserDataDir;
  }
};

class CurrencyControlsTest : public ControlsFixture {
 protected:
  void SetUp() override {
    // The base class writes the dictionary files first; the Open below needs them.
    ControlsFixture::SetUp();
    BTRVI::EuroMode = false;
    // The fixed official rate of 1.95583 DM to the euro; the expected amounts in the tests below
    // are worked out with it.
    BTRVI::EuroKurs = 1.95583;
    FAccess = Open(QStringLiteral("ZRT_Table"), QStringLiteral("ZRT.DAT"), QStringLiteral("ZrtAccess"));
    FAccess->ClearBuffer();
  }
  // A "Fixed" text control of that name on the field.
  std::unique_ptr<TVAText> Text(const QString& name, const QString& field, int digits = 0, TVAccess* access = nullptr) {
    auto t = std::make_unique<TVAText>();
    t->setObjectName(name);
    t->SetFormat(QStringLiteral("Fixed"));
    t->SetDigits(digits);
    // Without an access of its own the control is bound to the fixture's, so only tests with two
    // accesses have to pass one.
    t->SetVAccess(access ? access : FAccess.get());
    t->SetDataField(field);
    return t;
  }
  // Trimmed because the field's text may carry blanks as padding, which the comparisons shouldn't
  // depend on.
  QString Field(const QString& name) const { return FAccess->FieldValue(name).trimmed(); }

  // Declared before the access, so it is destroyed after it and the program-wide values change
  // back only once the access is gone.
  TParamsGuard FGuard;
  std::unique_ptr<TVAccess> FAccess;
};

// Letters and blanks are skipped, dots are dropped as thousands separators, and a minus counts
// before or after the number. Text without digits, such as the format name Fixed or a lone minus,
// is 0. A second comma can't be dropped in this way and raises EConvertError.
TEST(CurrencyTextValue, DigitsCommaAndSign) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},           {"Fixed", 0},       {"-", 0},           {"abc", 0},          {"12,50", 12.5},
      {"1.234,56", 1234.56}, {"12,50-", -12.5}, {"-12,5", -12.5}, {"  7 EUR", 7},     {"0,005", 0.005},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(TForm_Controll::CurrencyTextValue(QString::fromUtf8(c.text)), c.value) << c.text;
  EXPECT_THROW(TForm_Controll::CurrencyTextValue(QStringLiteral("1,2,3")), EConvertError);
}

// The first letter of the object name selects the format: P shows two decimals, W does so after
// dividing by the rate if conversion is on, and Z adds thousands separators. The digits value acts
// as a minimum width, so with 10 the text 12,50 gets five leading blanks. The amount 2,675 has to
// become 2,68, although the nearest double lies slightly below it and would round to 2,67.
TEST_F(CurrencyControlsTest, FormatFieldControlByFirstLetter) {
  const struct {
    const char* name;
    int digits;
    bool convert;
    double rate;
    const char* field;  // text put into the string field
    const char* shown;
  } cases[] = {
      {"PPreis", 0, false, 1.95583, "1234,5", "1234,50"},
      {"PPreis", 10, false, 1.95583, "12,5", "     12,50"},
      {"PPreis", 0, false, 1.95583, "-12,5", "-12,50"},
      {"PPreis", 0, false, 1.95583, "2,675", "2,68"},
      {"PPreis", 0, false, 1.95583, "", "0,00"},
      {"WPreis", 0, true, 1.95583, "195,583", "100,00"},
      {"WPreis", 0, true, 1.95583, "-19,5583", "-10,00"},
      {"WPreis", 0, false, 1.95583, "195,583", "195,58"},
      {"WPreis", 0, true, 0, "195,583", "195,58"},  // no rate: nothing to convert by
      {"ZPreis", 0, false, 1.95583, "1234567,891", "1.234.567,89"},
      {"ZPreis", 0, false, 1.95583, "-1234,5", "-1.234,50"},
      {"XPreis", 0, true, 1.95583, "1234,5", "1234,5"},  // other letters: the field as it stands
  };
  for (const auto& c : cases) {
    // Set for each case, because one row runs with a rate of 0 and the rows after it need the real
    // one again.
    BTRVI::EuroKurs = c.rate;
    ASSERT_TRUE(FAccess->SetFieldValue(QStringLiteral("Name"), QString::fromUtf8(c.field)));
    auto t = Text(QString::fromUtf8(c.name), QStringLiteral("Name"), c.digits);
    EXPECT_TRUE(TForm_Controll::FormatFieldControl(FAccess.get(), c.convert, t.get())) << c.name << " " << c.field;
    EXPECT_EQ(t->text(), QString::fromUtf8(c.shown)) << c.name << " " << c.field;
    // Display only: the record keeps its value.
    EXPECT_EQ(Field(QStringLiteral("Name")), QString::fromUtf8(c.field));
  }
}

TEST_F(CurrencyControlsTest, FormatFieldControlOnRealFieldAndNonParticipants) {
  ASSERT_TRUE(FAccess->SetFieldValue(QStringLiteral("Betrag"), QStringLiteral("195,583")));
  auto w = Text(QStringLiteral("WBetrag"), QStringLiteral("Betrag"));
  // With no access given, the control's own one supplies the field value: 195,583 / 1.95583 = 100.
  EXPECT_TRUE(TForm_Controll::FormatFieldControl(nullptr, true, w.get()));  // its own control
  EXPECT_EQ(w->text(), QStringLiteral("100,00"));

  auto plain = Text(QStringLiteral("PBetrag"), QStringLiteral("Betrag"));
  // Without a format the control takes no part, even though its name starts with P; the call
  // returns false and leaves the text alone.
  plain->SetFormat(QString());
  plain->setText(QStringLiteral("unverändert"));
  EXPECT_FALSE(TForm_Controll::FormatFieldControl(FAccess.get(), false, plain.get()));
  EXPECT_EQ(plain->text(), QStringLiteral("unverändert"));
  QLineEdit edit;
  edit.setObjectName(QStringLiteral("PEdit"));
  // A plain line edit is refused despite its P name, and a null control returns false instead of
  // being dereferenced.
  EXPECT_FALSE(TForm_Controll::FormatFieldControl(FAccess.get(), false, &edit));
  EXPECT_FALSE(TForm_Controll::FormatFieldControl(FAccess.get(), false, nullptr));
}

TEST_F(CurrencyControlsTest, FormatCurrencyControlsOfOneAccess) {
  // A second access on the same file has its own record buffer, so the two can hold different
  // amounts in the same field.
  auto other = Open(QStringLiteral("ZRT_Table"), QStringLiteral("ZRT.DAT"), QStringLiteral("Andere"));
  other->ClearBuffer();
  ASSERT_TRUE(FAccess->SetFieldValue(QStringLiteral("Name"), QStringLiteral("195,583")));
  ASSERT_TRUE(other->SetFieldValue(QStringLiteral("Name"), QStringLiteral("391,166")));

  // Declared after both accesses, so the form and the controls it owns are destroyed before the
  // accesses they are bound to.
  QWidget form;
  // The raw pointer from release has no owner until setParent below gives it to the form.
  auto* p = Text(QStringLiteral("PNetto"), QStringLiteral("Name")).release();
  auto* w = Text(QStringLiteral("WNetto"), QStringLiteral("Name")).release();
  // Has a W name but belongs to the other access, so a pass over FAccess must leave it alone.
  auto* foreign = Text(QStringLiteral("WFremd"), QStringLiteral("Name"), 0, other.get()).release();
  auto* notKind = Text(QStringLiteral("Netto"), QStringLiteral("Name")).release();
  for (QWidget* c : {static_cast<QWidget*>(p), static_cast<QWidget*>(w), static_cast<QWidget*>(foreign),
                     static_cast<QWidget*>(notKind)})
    c->setParent(&form);
  foreign->setText(QStringLiteral("fremd"));
  notKind->setText(QStringLiteral("frei"));
  // A plain label whose name starts with W shows the currency of the W amounts and has to change
  // to EUR; the P label next to it stays at DM.
  auto* wLabel = new QLabel(QStringLiteral("DM"), &form);
  wLabel->setObjectName(QStringLiteral("WLabel"));
  auto* pLabel = new QLabel(QStringLiteral("DM"), &form);
  pLabel->setObjectName(QStringLiteral("PLabel"));
  // The attached label manages its currency itself, so the pass leaves it at DM although its name
  // starts with W.
  auto* attached = new TZRAttachLabel(&form);
  attached->setObjectName(QStringLiteral("WAttached"));
  attached->SetText(QStringLiteral("Preis"));
  attached->SetCurrency(curDM);

  // Convert off, but the euro mode converts all the same.
  BTRVI::EuroMode = true;
  TForm_Controll::FormatCurrencyControls(FAccess.get(), false, TForm_Controll::FormControls(&form));
  EXPECT_EQ(p->text(), QStringLiteral("195,58"));
  EXPECT_EQ(w->text(), QStringLiteral("100,00"));
  EXPECT_EQ(foreign->text(), QStringLiteral("fremd"));
  EXPECT_EQ(notKind->text(), QStringLiteral("frei"));
  EXPECT_EQ(wLabel->text(), QStringLiteral("EUR"));
  EXPECT_EQ(pLabel->text(), QStringLiteral("DM"));
  EXPECT_EQ(attached->text(), QStringLiteral("Preis DM"));

  BTRVI::EuroMode = false;
  // The record was never converted, so switching the mode off brings the original amount back
  // without any reverse calculation.
  TForm_Controll::FormatCurrencyControls(FAccess.get(), false, TForm_Controll::FormControls(&form));
  EXPECT_EQ(w->text(), QStringLiteral("195,58"));
}

// For W the typed text is the source: with conversion 100,00 * 1.95583 = 195.583 is stored as
// 195,58, and the control then shows 195,58 / 1.95583 = 99.998 as 100,00. P and Z ignore the typed
// text and write the field's own value back rounded, so a typed 99 has no effect on 12,345, which
// becomes 12,35.
TEST_F(CurrencyControlsTest, PostCurrencyControlWritesTheField) {
  const struct {
    const char* name;
    bool convert;
    const char* before;  // field text
    const char* typed;   // control text ("P" and "Z" show the field first)
    const char* field;   // field text afterwards
    const char* shown;
  } cases[] = {
      {"WPreis", true, "", "100,00", "195,58", "100,00"},
      {"WPreis", true, "", "1", "1,96", "1,00"},
      {"WPreis", true, "", "-10,00", "-19,56", "-10,00"},
      {"WPreis", true, "", "10,00-", "-19,56", "-10,00"},
      {"WPreis", true, "", "1.000,00", "1955,83", "1000,00"},
      {"WPreis", false, "", "100", "100,00", "100,00"},
      {"WPreis", true, "", "", "0,00", "0,00"},
      {"PPreis", true, "12,345", "99", "12,35", "12,35"},
      {"PPreis", false, "-2,675", "", "-2,68", "-2,68"},
      {"ZPreis", true, "1234,5", "1.234,50", "1234,50", "1234,50"},
  };
  for (const auto& c : cases) {
    // Each case sets the starting text anew, because the call before it wrote to the same field.
    ASSERT_TRUE(FAccess->SetFieldValue(QStringLiteral("Name"), QString::fromUtf8(c.before)));
    auto t = Text(QString::fromUtf8(c.name), QStringLiteral("Name"));
    t->setText(QString::fromUtf8(c.typed));
    EXPECT_TRUE(TForm_Controll::PostCurrencyControl(FAccess.get(), c.convert, t.get())) << c.name << " " << c.typed;
    EXPECT_EQ(Field(QStringLiteral("Name")), QString::fromUtf8(c.field)) << c.name << " " << c.typed;
    // The control is refreshed from the posted amount and without thousands separators, so
    // 1.000,00 comes back as 1000,00.
    EXPECT_EQ(t->text(), QString::fromUtf8(c.shown)) << c.name << " " << c.typed;
  }
}

TEST_F(CurrencyControlsTest, PostCurrencyControlRefusals) {
  ASSERT_TRUE(FAccess->SetFieldValue(QStringLiteral("Name"), QStringLiteral("alt")));
  auto noKind = Text(QStringLiteral("Netto"), QStringLiteral("Name"));
  noKind->setText(QStringLiteral("5"));
  // The name starts with N, which is none of the letters P, W and Z, so nothing is posted.
  EXPECT_FALSE(TForm_Controll::PostCurrencyControl(FAccess.get(), true, noKind.get()));
  // A W control without a data field has nowhere to write and is refused as well.
  auto noField = Text(QStringLiteral("WPreis"), QString());
  noField->setText(QStringLiteral("5"));
  EXPECT_FALSE(TForm_Controll::PostCurrencyControl(FAccess.get(), true, noField.get()));
  // A text that is no number raises, and the field keeps its value.
  auto bad = Text(QStringLiteral("WPreis"), QStringLiteral("Name"));
  bad->setText(QStringLiteral("1,2,3"));
  // The conversion has to raise before anything is written; otherwise the field would lose its old
  // text.
  EXPECT_THROW(TForm_Controll::PostCurrencyControl(FAccess.get(), true, bad.get()), EConvertError);
  EXPECT_EQ(Field(QStringLiteral("Name")), QStringLiteral("alt"));
  // Into a real field the amount arrives as a number.
  auto real = Text(QStringLiteral("WBetrag"), QStringLiteral("Betrag"));
  real->setText(QStringLiteral("-100"));
  EXPECT_TRUE(TForm_Controll::PostCurrencyControl(nullptr, true, real.get()));
  // 100 * 1.95583 = 195.583 is rounded to two decimals before it is stored. The tolerance allows
  // for the six-byte real, which doesn't hold 195.58 exactly.
  EXPECT_NEAR(GermanFormat::StrToFloat(Field(QStringLiteral("Betrag"))), -195.58, 1e-9);
}

// ---- fonts ------------------------------------------------------------------------------------

class FormFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Directs the per-user files into the temporary directory. It must be set before the first
    // SaveFont, or the test would write into the folder that was set before.
    BTRVI::UserDataDir = FDir.path() + QLatin1Char('/');
    TFontData bes;
    bes.Name = QStringLiteral("Beschriftung");
    bes.Size = 13;
    bes.Bold = true;
    bes.Color = 0x0000FF;  // red, stored as 0x00BBGGRR
    TFontData ein;
    ein.Name = QStringLiteral("Eingabe");
    ein.Size = 11;
    ein.Italic = true;
    ein.Color = 0xFF0000;  // blue
    // The two saved fonts differ in name, size, style and colour, so a control that gets the wrong
    // one fails on more than one check. _BES is the description font, _EIN the entry font.
    ASSERT_TRUE(FControll.SaveFont(QStringLiteral("_BES"), bes));
    ASSERT_TRUE(FControll.SaveFont(QStringLiteral("_EIN"), ein));
  }
  TParamsGuard FGuard;
  QTemporaryDir FDir;
  TForm_Controll FControll;
};

TEST_F(FormFontsTest, DescriptionAndEntryFontsByControlKind) {
  QWidget form;
  // Parents the widget to the form, which then owns it, and names it; the name matters because a
  // leading underscore excludes a tool button from the fonts.
  auto add = [&form](QWidget* w, const char* name) {
    w->setParent(&form);
    w->setObjectName(QString::fromUtf8(name));
    return w;
  };
  enum Expect { None, Bes, Ein };
  const struct {
    QWidget* widget;
    Expect expect;
    // The palette role in which the control paints its text; the font colour is checked there,
    // since a label, a button and an edit each use another one.
    QPalette::ColorRole role;
  } cases[] = {
      {add(new QLabel, "Label1"), Bes, QPalette::WindowText},
      {add(new TVACheck, "Check1"), Bes, QPalette::WindowText},
      {add(new TVAOption, "Option1"), Bes, QPalette::WindowText},
      {add(new QToolButton, "SpeedButton1"), Bes, QPalette::ButtonText},
      {add(new QToolButton, "_Intern"), None, QPalette::ButtonText},
      {add(new TVAText, "Text1"), Ein, QPalette::Text},
      {add(new TVAList, "List1"), Ein, QPalette::Text},
      {add(new TZRStringEdit, "Edit1"), Ein, QPalette::Text},
      {add(new TZRNumericEdit, "Num1"), Ein, QPalette::Text},
      {add(new TZRMaskEdit, "Mask1"), Ein, QPalette::Text},
      {add(new TZRSpinEdit, "Spin1"), Ein, QPalette::Text},
      {add(new TZRComboBox, "Combo1"), Ein, QPalette::Text},
      {add(new TZRDateEdit, "Date1"), Ein, QPalette::Text},
      {add(new QLineEdit, "PlainEdit"), None, QPalette::Text},
      {add(new QCheckBox, "PlainCheck"), None, QPalette::WindowText},
      {add(new QPushButton, "Button1"), None, QPalette::ButtonText},
  };
  auto* tabs = new QTabWidget(&form);
  auto* page = new QWidget;
  tabs->addTab(page, QStringLiteral("Seite"));

  // The parts of a compound control are not the window's controls.
  const QList<QWidget*> controls = TForm_Controll::FormControls(&form);
  // Climbs from each listed control to the form. Finding a spin edit, date edit or combo box on
  // the way would mean that an inner part was listed as a control of its own and would be given a
  // font separately.
  for (QWidget* w : controls)
    for (QWidget* p = w->parentWidget(); p && p != &form; p = p->parentWidget())
      EXPECT_FALSE(p->inherits("TZRSpinEdit") || p->inherits("TZRDateEdit") || p->inherits("QComboBox"))
          << w->metaObject()->className();
  EXPECT_TRUE(controls.contains(page));

  // Without the switch nothing changes.
  BTRVI::UseCustomFonts = false;
  FControll.ApplyFormFonts(TForm_Controll::FormControls(&form));
  for (const auto& c : cases) EXPECT_NE(c.widget->font().family(), QStringLiteral("Beschriftung"));

  BTRVI::UseCustomFonts = true;
  FControll.ApplyFormFonts(TForm_Controll::FormControls(&form));
  for (const auto& c : cases) {
    const QString name = c.widget->objectName();
    const QFont f = c.widget->font();
    switch (c.expect) {
      case Bes:
        EXPECT_EQ(f.family(), QStringLiteral("Beschriftung")) << name.toStdString();
        EXPECT_EQ(f.pointSize(), 13) << name.toStdString();
        EXPECT_TRUE(f.bold()) << name.toStdString();
        EXPECT_EQ(c.widget->palette().color(c.role), QColor(255, 0, 0)) << name.toStdString();
        break;
      case Ein:
        EXPECT_EQ(f.family(), QStringLiteral("Eingabe")) << name.toStdString();
        EXPECT_EQ(f.pointSize(), 11) << name.toStdString();
        EXPECT_TRUE(f.italic()) << name.toStdString();
        // The description font is bold and the entry font isn't, so this catches a mix of the two.
        EXPECT_FALSE(f.bold()) << name.toStdString();
        EXPECT_EQ(c.widget->palette().color(c.role), QColor(0, 0, 255)) << name.toStdString();
        break;
      case None:
        // Controls of other kinds must not pick up either font, not even through inheritance from
        // the form.
        EXPECT_NE(f.family(), QStringLiteral("Beschriftung")) << name.toStdString();
        EXPECT_NE(f.family(), QStringLiteral("Eingabe")) << name.toStdString();
        break;
    }
  }
  // A tab page counts as a control of the window and takes the description font.
  EXPECT_EQ(page->font().family(), QStringLiteral("Beschriftung"));
  // Index 5 is the row of Text1, so rows inserted above it would shift this check. The control
  // must report the colour through its own property as well as through the palette.
  EXPECT_EQ(qobject_cast<TVAText*>(cases[5].widget)->ForeColor(), QColor(0, 0, 255));
}

// ---- scaling ----------------------------------------------------------------------------------

TEST(MulDiv, RoundsHalfAwayFromZero) {
  const struct {
    int n, num, den, result;
  } cases[] = {
      {5, 3, 2, 8}, {-5, 3, 2, -8}, {10, 1, 3, 3}, {20, 1, 3, 7}, {0, 7, 3, 0},
      {1, 1, 0, -1}, {INT_MAX, 2, 1, -1}, {INT_MAX, 3, 3, INT_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TForm_Controll::MulDiv(c.n, c.num, c.den), c.result) << c.n << "*" << c.num << "/" << c.den;
}

TEST(ScaleFormControls, BoundsFontsSplitterAndRowHeight) {
  QWidget form;
  form.resize(400, 300);
  auto* label = new QLabel(QStringLiteral("Preis"), &form);
  label->setGeometry(15, 21, 101, 31);
  auto* plain = new QLineEdit(&form);
  plain->setGeometry(120, 20, 100, 20);
  // Taken before scaling, to prove later that plain edits don't take the new font.
  const QFont plainFont = plain->font();
  auto* text = new TVAText(&form);
  text->setGeometry(0, 0, 50, 20);
  auto* table = new QTableView(&form);
  table->setGeometry(0, 100, 400, 100);
  auto* splitter = new QSplitter(Qt::Horizontal, &form);
  splitter->addWidget(new QWidget);
  splitter->addWidget(new QWidget);
  splitter->setGeometry(0, 200, 400, 100);
  form.show();
  // Set after show, when the splitter has its real size to divide; 100 is also the position handed
  // to the scaling below.
  splitter->setSizes({100, 300});

  // All five are passed by reference: the call reads the old values and replaces them with the
  // scaled ones, ready for the next resize.
  int oldHeight = 300, oldWidth = 400, fontSize = 8, splitterPos = 100, rowHeight = 20;
  // Both directions grow by 1.5, from 300 to 450 and from 400 to 600, so the font goes from 8 to
  // 12 and the row height from 20 to 30.
  TForm_Controll::ScaleFormControls(TForm_Controll::FormControls(&form), 450, oldHeight, 600, oldWidth, fontSize,
                                    splitterPos, rowHeight);
  EXPECT_EQ(oldHeight, 450);
  EXPECT_EQ(oldWidth, 600);
  // Edges scaled: left 15 -> 22.5 -> 23, right 116 -> 174, top 21 -> 31.5 -> 32, bottom 52 -> 78.
  EXPECT_EQ(label->geometry(), QRect(23, 32, 174 - 23, 78 - 32));
  EXPECT_EQ(plain->geometry(), QRect(180, 30, 150, 30));
  EXPECT_EQ(fontSize, 12);
  EXPECT_EQ(label->font().pointSize(), 12);
  EXPECT_EQ(text->font().pointSize(), 12);
  EXPECT_EQ(table->font().pointSize(), 12);
  EXPECT_EQ(plain->font(), plainFont);  // plain edits keep their font
  EXPECT_EQ(rowHeight, 30);
  EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 30);
  // 100 * 600 / 400 = 150.
  EXPECT_EQ(splitterPos, 150);  // a side-by-side splitter moves with the widths
  EXPECT_EQ(splitter->sizes().value(0), 150);

  // Back to the first size: the bounds return (edges scaled independently do not drift here).
  TForm_Controll::ScaleFormControls(TForm_Controll::FormControls(&form), 300, oldHeight, 400, oldWidth, fontSize,
                                    splitterPos, rowHeight);
  EXPECT_EQ(plain->geometry(), QRect(120, 20, 100, 20));
  EXPECT_EQ(fontSize, 8);
  EXPECT_EQ(splitterPos, 100);
}

TEST(ScaleFormControls, LaidOutControlsKeepTheLayoutsBounds) {
  QWidget form;
  form.resize(400, 300);
  auto* layout = new QVBoxLayout(&form);
  auto* label = new QLabel(QStringLiteral("Name"));
  auto* free = new QWidget;
  layout->addWidget(label);
  // Sits in the form's layout but has no layout of its own, so its child keeps the bounds set by
  // hand and has to be scaled.
  layout->addWidget(free);
  auto* onFree = new QLabel(QStringLiteral("frei"), free);
  onFree->setGeometry(10, 10, 40, 20);
  // Showing the form runs the layout; before that the label's geometry would be a default and the
  // comparison below would prove nothing.
  form.show();
  const QRect laidOut = label->geometry();
  int oldHeight = 300, oldWidth = 400, fontSize = 8, splitterPos = 0, rowHeight = 0;
  TForm_Controll::ScaleFormControls(TForm_Controll::FormControls(&form), 600, oldHeight, 800, oldWidth, fontSize,
                                    splitterPos, rowHeight);
  // The layout's control keeps its place until the layout moves it, but takes the font.
  EXPECT_EQ(label->geometry(), laidOut);
  // The font follows the height: 8 * 600 / 300 = 16.
  EXPECT_EQ(label->font().pointSize(), 16);
  // A control placed by hand on a container without a layout is scaled.
  EXPECT_EQ(onFree->geometry(), QRect(20, 20, 80, 40));
}

// Covers a form that has no recorded height yet. MulDiv returns -1 for a zero divisor, so the
// scaling must leave heights alone in that case, while the widths still double from 100 to 200.
TEST(ScaleFormControls, ZeroOldSizeAndZeroRowHeight) {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  edit->setGeometry(10, 20, 30, 40);
  auto* splitter = new QSplitter(Qt::Vertical, &form);
  splitter->setGeometry(0, 0, 10, 10);
  int oldHeight = 0, oldWidth = 100, fontSize = 8, splitterPos = 50, rowHeight = 0;
  TForm_Controll::ScaleFormControls({edit, splitter}, 200, oldHeight, 200, oldWidth, fontSize, splitterPos,
                                    rowHeight);
  // No old height: the heights stay, the widths are scaled; nothing lands at -1.
  EXPECT_EQ(edit->geometry(), QRect(20, 20, 60, 40));
  // The font goes by the height, so without an old height it keeps its size.
  EXPECT_EQ(fontSize, 8);
  EXPECT_EQ(splitterPos, 50);  // a vertical splitter goes by the heights
  EXPECT_EQ(rowHeight, 0);
  // The new sizes are stored even though the heights couldn't be scaled, which gives the next call
  // a usable old height.
  EXPECT_EQ(oldHeight, 200);
  EXPECT_EQ(oldWidth, 200);

  // With an old height the vertical splitter follows the heights; a row height of 0 stays 0.
  TForm_Controll::ScaleFormControls({splitter}, 300, oldHeight, 200, oldWidth, fontSize, splitterPos, rowHeight);
  // The height goes from the stored 200 to 300, so 50 * 300 / 200 = 75; the unchanged width plays
  // no part.
  EXPECT_EQ(splitterPos, 75);
  EXPECT_EQ(rowHeight, 0);
}

// ---- pending keyboard input -------------------------------------------------------------------

class TEventCounter : public QObject {
 public:
  int Keys = 0;
  int Others = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
      ++Keys;
    else if (e->type() == QEvent::User)
      ++Others;
    return QObject::event(e);
  }
};

TEST(FlushKeyboardMessages, RemovesPendingKeysKeepsOtherEvents) {
  QLineEdit edit;
  edit.show();
  edit.setFocus();
  TEventCounter counter;
  // postEvent only queues the event and takes ownership of it, so all four are still pending when
  // the flush runs. Two receivers are used because keys must be removed for the whole program, not
  // for one control.
  QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  QCoreApplication::postEvent(&counter, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")));
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  ZRFunctions::FlushKeyboardMessages();
  // Delivers what the flush left in the queue; without this the checks would pass even if the keys
  // were still waiting.
  QCoreApplication::processEvents();
  EXPECT_EQ(edit.text(), QString());
  EXPECT_EQ(counter.Keys, 0);
  // The user event was queued last, behind the keys, and must still arrive exactly once.
  EXPECT_EQ(counter.Others, 1);

  // Keys that come afterwards are typed as usual.
  QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c")));
  QCoreApplication::processEvents();
  EXPECT_EQ(edit.text(), QStringLiteral("c"));
}

}  // namespace
