// Bound controls: they show their field, write the user's changes into the buffer only, and
// follow the control's current record.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>
#include <vector>

#include "TVABoundControls.h"
#include "VAccessFixture.h"

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "vaccess_BoundControlsTest";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace

class BoundControls : public TVAccessFixture {
 protected:
  void SetUp() override {
    App();
    TVAccessFixture::SetUp();
    A = OpenControl(QStringLiteral("TST"));
    for (auto [nr, name, aktiv, kurz] : {std::tuple{1, "Eins", "True", "A"}, std::tuple{2, "Zwei", "False", "B"}}) {
      A->ClearBuffer();
      A->SetFieldValue(QStringLiteral("Nr"), QString::number(nr));
      A->SetFieldValue(QStringLiteral("Name"), QString::fromLatin1(name));
      A->SetFieldValue(QStringLiteral("Aktiv"), QString::fromLatin1(aktiv));
      A->SetFieldValue(QStringLiteral("Kurz"), QString::fromLatin1(kurz));
      ASSERT_EQ(A->Insert(), 0);
    }
    ASSERT_EQ(A->GetFirst(0), 0);
  }
  std::unique_ptr<TVAccess> A;
};

TEST_F(BoundControls, TextShowsWritesAndFollowsTheRecord) {
  QWidget window;
  TVAText text(&window);
  text.SetAccessName(QStringLiteral("tst"));  // found by name
  text.SetDataField(QStringLiteral("Name"));
  EXPECT_EQ(text.text(), QStringLiteral("Eins"));  // without the padding blanks
  text.setFocus();
  text.selectAll();
  QTest::keyClicks(&text, QStringLiteral("Neu"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Neu"));
  ASSERT_EQ(A->GetNext(0), 0);
  EXPECT_EQ(text.text(), QStringLiteral("Zwei"));
  ASSERT_EQ(A->GetFirst(0), 0);
  EXPECT_EQ(text.text(), QStringLiteral("Eins"));  // nothing was posted
  text.setText(QStringLiteral("Programm"));      // shown only; the buffer is the user's
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Eins"));
}

// The binding keeps the field's number from one read to the next: a control that takes
// another layout, where the name stands elsewhere, must show and write that layout's field.
TEST_F(BoundControls, TextFollowsItsFieldIntoAnotherLayout) {
  QWidget window;
  TVAText text(&window);
  text.SetVAccess(A.get());
  text.SetDataField(QStringLiteral("Name"));
  EXPECT_EQ(text.text(), QStringLiteral("Eins"));
  A->Close();
  A->SetTableName(QStringLiteral("TS2_Table"));
  A->SetLocation(Dir() + QStringLiteral("TEST2.DAT"));
  A->SetPageSize(1024);
  ASSERT_EQ(A->Create(0), 0) << A->ErrorText().toStdString();
  ASSERT_EQ(A->Open(), 0) << A->ErrorText().toStdString();
  A->ClearBuffer();
  A->SetFieldValue(QStringLiteral("Nr"), QStringLiteral("7"));
  A->SetFieldValue(QStringLiteral("Name"), QStringLiteral("Sieben"));
  A->SetFieldValue(QStringLiteral("Kurz"), QStringLiteral("S"));
  ASSERT_EQ(A->Insert(), 0);
  ASSERT_EQ(A->GetFirst(0), 0);
  EXPECT_EQ(text.text(), QStringLiteral("Sieben"));
  text.setFocus();
  text.end(false);
  QTest::keyClicks(&text, QStringLiteral("x"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Siebenx"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Kurz")).trimmed(), QStringLiteral("S"));
}

// A text the user typed is replaced by the record's own on every record change, even where
// it reads as the shown one; an unchanged text stays as it is.
TEST_F(BoundControls, TextTypedIsReplacedOnTheNextRecord) {
  QWidget window;
  TVAText text(&window);
  text.SetVAccess(A.get());
  text.SetDataField(QStringLiteral("Kurz"));
  EXPECT_EQ(text.text(), QStringLiteral("A"));
  text.setFocus();
  text.selectAll();
  QTest::keyClicks(&text, QStringLiteral("B"));
  EXPECT_TRUE(text.isModified());
  ASSERT_EQ(A->GetNext(0), 0);  // the second record's Kurz is "B" as well
  EXPECT_EQ(text.text(), QStringLiteral("B"));
  EXPECT_FALSE(text.isModified());
  ASSERT_EQ(A->GetFirst(0), 0);
  EXPECT_EQ(text.text(), QStringLiteral("A"));
}

// A text is converted again only where its field's bytes changed since it was shown; whatever
// else decides what those bytes read as, or what the control shows, must still show anew.
TEST_F(BoundControls, TextShowsTheFieldWhateverChangedSinceItWasShown) {
  const QByteArray umlaut("M\x81ller", 6);  // "Müller" in the OEM page
  struct TCase {
    const char* What;
    std::function<void(TVAccess&, TVAText&)> Change;
    QString Shown;
  };
  const std::vector<TCase> cases = {
      {"the bytes, put straight into the buffer",
       [](TVAccess& a, TVAText&) {
         a.CopyToBuffer("Drei", 4, 4);
         emit a.OnReposition();
       },
       QStringLiteral("Drei")},
      {"the next record", [](TVAccess& a, TVAText&) { ASSERT_EQ(a.GetNext(0), 0); }, QStringLiteral("Zwei")},
      {"the code page the same bytes are read in",
       [&](TVAccess& a, TVAText& t) {
         a.CopyToBuffer(umlaut.constData(), int(umlaut.size()), 4);
         emit a.OnReposition();
         ASSERT_EQ(t.text(), QString::fromUtf8("Müller"));
         a.SetDataCodePage(cpUnconverted);
         emit a.OnReposition();
       },
       QStringLiteral("M\u0081ller")},
      {"the shown text, set by a program",
       [](TVAccess& a, TVAText& t) {
         t.setText(QStringLiteral("Programm"));
         emit a.OnReposition();
       },
       QStringLiteral("Eins")},
      {"the text, typed over the same bytes",
       [](TVAccess& a, TVAText& t) {
         t.setFocus();
         t.selectAll();
         QTest::keyClicks(&t, QStringLiteral("Eins"));  // written back: the bytes stay
         ASSERT_TRUE(t.isModified());
         emit a.OnReposition();
         EXPECT_FALSE(t.isModified());
       },
       QStringLiteral("Eins")},
      {"the field", [](TVAccess&, TVAText& t) { t.SetDataField(QStringLiteral("Kurz")); }, QStringLiteral("A")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    A->SetDataCodePage(cpOem);
    ASSERT_EQ(A->GetFirst(0), 0);
    QWidget window;
    TVAText text(&window);
    text.SetVAccess(A.get());
    text.SetDataField(QStringLiteral("Name"));
    ASSERT_EQ(text.text(), QStringLiteral("Eins"));
    emit A->OnReposition();  // the same bytes once more
    ASSERT_EQ(text.text(), QStringLiteral("Eins"));
    c.Change(*A, text);
    EXPECT_EQ(text.text(), c.Shown);
  }
}

TEST_F(BoundControls, CheckWritesTrueAndFalse) {
  TVACheck check;
  check.SetVAccess(A.get());
  check.SetDataField(QStringLiteral("Aktiv"));
  EXPECT_TRUE(check.isChecked());
  check.click();  // as the user clicks it
  EXPECT_EQ(A->FieldValue(QStringLiteral("Aktiv")), QStringLiteral("False"));
  ASSERT_EQ(A->GetNext(0), 0);
  EXPECT_FALSE(check.isChecked());
}

TEST_F(BoundControls, OptionsOfOneFieldShowItsValue) {
  QWidget group;
  TVAOption a(&group), b(&group);
  for (auto [o, v] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
    o->SetVAccess(A.get());
    o->SetDataField(QStringLiteral("Kurz"));
    o->SetValue(QString::fromLatin1(v));
  }
  EXPECT_TRUE(a.isChecked());
  EXPECT_FALSE(b.isChecked());
  b.click();
  EXPECT_EQ(A->FieldValue(QStringLiteral("Kurz")).trimmed(), QStringLiteral("B"));
  EXPECT_FALSE(a.isChecked());
  EXPECT_TRUE(b.isChecked());
}

TEST_F(BoundControls, ListShowsAndWritesItsText) {
  TVAList list;
  list.addItems({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")});
  list.SetVAccess(A.get());
  list.SetDataField(QStringLiteral("Name"));
  EXPECT_EQ(list.currentText(), QStringLiteral("Eins"));
  list.setCurrentIndex(2);
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Drei"));
  ASSERT_EQ(A->GetNext(0), 0);
  EXPECT_EQ(list.currentText(), QStringLiteral("Zwei"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Zwei"));  // refresh wrote nothing
}

TEST_F(BoundControls, AControlGoneLeavesTheBindingHarmless) {
  TVAText text;
  {
    auto b = OpenControl(QStringLiteral("Weg"));
    text.SetVAccess(b.get());
    text.SetDataField(QStringLiteral("Name"));
  }
  EXPECT_FALSE(text.Binding().IsBound());
  EXPECT_FALSE(text.Binding().Write(QStringLiteral("x")));
  QTest::keyClicks(&text, QStringLiteral("x"));
}
