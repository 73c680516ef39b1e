// The form designer's dialogs: aligning and shifting elements, copying bands from another
// form, and the element dialogs driven through their controls (offscreen).
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "BTRVIParams.h"
#include "DataFileCatalogue.h"
#include "DesignerDialogs.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "FormDesOpt.h"
#include "FormText.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRDesignDial.h"
#include "ZRDesignDialC.h"

// googletest finds PrintTo by argument-dependent lookup, so the function has to sit in the
// namespace of QString. The Qt macros open that namespace when Qt was built with one and expand to
// nothing otherwise. Failed comparisons then print quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace report;

namespace {

// A host form from form text: `bands` holds the report's band objects.
std::unique_ptr<TZRHostForm> MakeForm(const QString& bands) {
  // Runs on each call, so a test can build forms without relying on another test having run before
  // it.
  RegisterPrintFormClasses();
  // The two closing "end" lines belong to the report and the form. Each band in %1 has to bring
  // its own "end" and a final line break, as Band does.
  const QString text =
      QStringLiteral("object F: TZRHostForm\n object R: TZRQuickRep\n%1 end\nend\n").arg(bands);
  QByteArray bytes;
  QString error;
  // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function.
  // After a failure the test is marked failed, but a form is still handed back to the caller.
  EXPECT_TRUE(TFormText::FromText(text, &bytes, &error)) << error.toStdString();
  auto form = std::make_unique<TZRHostForm>();
  EXPECT_TRUE(TFormStream::Read(bytes, form.get(), &error)) << error.toStdString();
  return form;
}
// A null hint leaves the Hint line out altogether, which gives a band without identifier; an empty
// but non-null string would write Hint = ''. The placeholders %3 and %4 follow each other
// directly, so both texts must be empty or end with a line break. The four-argument arg() replaces
// in one pass, so a percent sign inside the elements is not taken for a placeholder.
QString Band(const QString& name, const QString& hint, const QString& elements, const char* type = "rbDetail") {
  const QString hintLine = hint.isNull() ? QString() : QStringLiteral("  Hint = '%1'\n").arg(hint);
  return QStringLiteral("  object %1: TQRBand\n   Height = 100\n   Width = 700\n   BandType = %2\n%3%4  end\n")
      .arg(name, QLatin1String(type), hintLine, elements);
}
// Takes a position and a size, not two corners: 40, 10, 20, 15 is later read back by ElementBounds
// as 40, 10, 60, 25. The extra properties must be complete lines with their own line breaks. They
// are filled in last, so a percent sign in them is not replaced by a later arg().
QString Element(const char* cls, const QString& name, int left, int top, int width, int height,
                const QString& props = QString()) {
  return QStringLiteral("   object %1: %2\n    Left = %3\n    Top = %4\n    Width = %5\n    Height = %6\n%7   end\n")
      .arg(name, QLatin1String(cls))
      .arg(left)
      .arg(top)
      .arg(width)
      .arg(height)
      .arg(props);
}
// The Signed property is the mark that the mode TMode::Marked goes by. The line is indented and
// ended like the other property lines, so it can be passed to Element as it is.
const QString kMarked = QStringLiteral("    Signed = True\n");

// Gives null both when the name is missing and when the component has another class. The default
// type serves for elements whose common properties or bounds are wanted; name the exact class to
// reach its own accessors, such as Caption or VarName.
template <class T = TQRPrintable>
T* Find(TZRHostForm* form, const QString& name) {
  return qobject_cast<T*>(form->FindComponent(name));
}
// The results follow the order of the names passed in, not the order on the form, so they can be
// compared with a literal vector. The bounds are read afresh on each call and show the state after
// the last move.
std::vector<int> Lefts(TZRHostForm* form, const QStringList& names) {
  std::vector<int> out;
  for (const QString& n : names) out.push_back(ElementBounds(Find(form, n)).Left);
  return out;
}
std::vector<int> Rights(TZRHostForm* form, const QStringList& names) {
  std::vector<int> out;
  for (const QString& n : names) out.push_back(ElementBounds(Find(form, n)).Right);
  return out;
}
// The width is derived from the two edges, for example 130 - 100 = 30, so it also reveals a move
// that shifted one edge without the other.
std::vector<int> Widths(TZRHostForm* form, const QStringList& names) {
  std::vector<int> out;
  for (const QString& n : names) {
    const TElementRect r = ElementBounds(Find(form, n));
    out.push_back(r.Right - r.Left);
  }
  return out;
}

// Catches every message box.
struct TMessageCatcher {
  // The hook captures this, so the catcher must stay where it was created while it is in use. It
  // answers each message with mrOk, which lets the code under test carry on while the record is
  // kept for checking.
  TMessageCatcher() {
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown.push_back(m);
      return int(mrOk);
    });
  }
  // Without the empty hook, a message raised after the catcher's end would be written into a
  // destroyed vector.
  ~TMessageCatcher() { Messages::SetHook({}); }
  std::vector<TMessageRecord> Shown;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Form options

class TFormOptions : public ::testing::Test {
 protected:
  // Three marked labels with lefts 40, 60, 100 and widths 50, 20, 30, one unmarked label and
  // a barcode, on a detail band; the address band holds one label.
  void SetUp() override {
    // Resulting edges on the detail band: M1 from 40 to 90, M2 from 60 to 80, M3 from 100 to 130.
    // The smallest left and the largest right therefore come from different elements. The marked
    // ones are of three different classes, so a mode that took only plain labels would fail.
    Form = MakeForm(Band(QStringLiteral("Addr"), QStringLiteral("PageHeader"),
                         Element("TZRLabel", QStringLiteral("A1"), 10, 10, 40, 15)) +
                    Band(QStringLiteral("Det"), QStringLiteral("DetailBand"),
                         Element("TZRLabel", QStringLiteral("M1"), 40, 10, 50, 15, kMarked) +
                             Element("TZRDBLabel", QStringLiteral("M2"), 60, 30, 20, 15, kMarked) +
                             Element("TZRShape", QStringLiteral("M3"), 100, 50, 30, 15, kMarked) +
                             Element("TZRLabel", QStringLiteral("U"), 200, 10, 30, 15) +
                             Element("TZRBarcode", QStringLiteral("B"), 300, 10, 80, 30)));
    Logic = std::make_unique<TFormDesOptLogic>(Form->Reports().front(), Form.get());
    // The tests that build their own logic keep the same order: construct, Reset, then SetMode.
    Logic->Reset();
  }
  const QStringList Marked = {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")};
  // Declared before Logic, so that Logic, which holds pointers to this form and its report, is
  // destroyed first.
  std::unique_ptr<TZRHostForm> Form;
  std::unique_ptr<TFormDesOptLogic> Logic;
};

TEST_F(TFormOptions, AlignsTheMarkedElements) {
  using A = TFormDesOptLogic::TAlignment;
  // The marked elements span 40 to 130, a width of 90. Right alignment keeps the widths: 130 - 50
  // = 80, 130 - 20 = 110, 130 - 30 = 100. With the width ticked, each element is stretched over
  // the whole span. Centring adds half of the remaining span to each element's own left: 40 + (90
  // - 50) / 2 = 60, 60 + (90 - 20) / 2 = 95 and 100 + (90 - 30) / 2 = 130.
  struct TCase {
    const char* Name;
    A Alignment;
    bool Width;
    std::vector<int> Lefts, Rights;
  } cases[] = {
      {"links", A::Left, false, {40, 40, 40}, {90, 60, 70}},
      {"links mit Breite", A::Left, true, {40, 40, 40}, {130, 130, 130}},
      {"rechts", A::Right, false, {80, 110, 100}, {130, 130, 130}},
      {"zentriert", A::Center, false, {60, 95, 130}, {110, 115, 160}},
  };
  for (const TCase& c : cases) {
    // An alignment changes the form, so each case needs a fresh form and logic. Otherwise the
    // second case would start from lefts that are already equal.
    SetUp();
    Logic->SetMode(TFormDesOptLogic::TMode::Marked);
    EXPECT_EQ(Logic->SmallestLeft(), 40) << c.Name;
    EXPECT_EQ(Logic->LargestRight(), 130) << c.Name;
    EXPECT_EQ(Logic->mL, 50) << c.Name;
    Logic->WidthTicked = c.Width;
    Logic->Align(c.Alignment);
    EXPECT_EQ(Lefts(Form.get(), Marked), c.Lefts) << c.Name;
    EXPECT_EQ(Rights(Form.get(), Marked), c.Rights) << c.Name;
    // U carries no mark and must keep its place, whatever alignment is chosen.
    EXPECT_EQ(ElementBounds(Find(Form.get(), QStringLiteral("U"))).Left, 200) << c.Name;
    EXPECT_TRUE(Logic->Changed()) << c.Name;
  }
}

TEST_F(TFormOptions, TopAlignmentGrowsTheLowerElement) {
  // Leaves M1, with top 10, and M2, with top 30, as the marked elements.
  Find(Form.get(), QStringLiteral("M3"))->SetBoolProp("Signed", false);
  Logic->SetMode(TFormDesOptLogic::TMode::Marked);
  EXPECT_EQ(Logic->SmallestTop(), 10);
  Logic->Align(TFormDesOptLogic::TAlignment::Top);
  const TElementRect second = ElementBounds(Find(Form.get(), QStringLiteral("M2")));
  EXPECT_EQ(second.Top, 10);
  // M2 moves up by 30 - 10 = 20 and gains the same 20 in height, so its lower edge stays at 10 +
  // 35 = 45, where it was before.
  EXPECT_EQ(second.Bottom - second.Top, 35);  // 15 + 20
}

// Z lies at 0, 0 and is marked, yet it takes no part in finding the smallest left and top, and
// centring does not move it. The span therefore runs from 40 to 100, which gives 40 + (60 - 20) /
// 2 = 60 for L and 60 + (60 - 40) / 2 = 70 for RL.
TEST_F(TFormOptions, ZeroLeftCountsAsUnset) {
  auto form = MakeForm(Band(QStringLiteral("Det"), QStringLiteral("DetailBand"),
                            Element("TZRLabel", QStringLiteral("Z"), 0, 0, 20, 15, kMarked) +
                                Element("TZRLabel", QStringLiteral("L"), 40, 10, 20, 15, kMarked) +
                                Element("TZRLabel", QStringLiteral("RL"), 60, 30, 40, 15, kMarked)));
  TFormDesOptLogic logic(form->Reports().front(), form.get());
  logic.Reset();
  logic.SetMode(TFormDesOptLogic::TMode::Marked);
  EXPECT_EQ(logic.SmallestLeft(), 40);
  EXPECT_EQ(logic.SmallestTop(), 10);
  logic.Align(TFormDesOptLogic::TAlignment::Center);
  EXPECT_EQ(Lefts(form.get(), {QStringLiteral("Z"), QStringLiteral("L"), QStringLiteral("RL")}),
            (std::vector<int>{0, 60, 70}));
}

// The bars rest at 25, and the shift is the distance from there, multiplied by ten when
// SetTimesTen is on. Position 30 means (30 - 25) * 10 = 50, so A1 goes from 10 to 60. Each call
// counts from the stored places, not from the current ones, so a return to 25 restores the
// original lefts exactly.
TEST_F(TFormOptions, TrackBarsApplyToTheSnapshot) {
  // All elements move, bands and barcodes stay; positions never add up.
  Logic->SetMode(TFormDesOptLogic::TMode::All);
  Logic->SetTimesTen(true);
  Logic->TrackLR(30);
  EXPECT_EQ(Lefts(Form.get(), {QStringLiteral("A1"), QStringLiteral("M1"), QStringLiteral("U")}),
            (std::vector<int>{60, 90, 250}));
  // A move carries the right edge along with the left one, so the widths remain 50, 20 and 30.
  EXPECT_EQ(Widths(Form.get(), Marked), (std::vector<int>{50, 20, 30}));
  EXPECT_EQ(ElementBounds(Find(Form.get(), QStringLiteral("B"))).Left, 300);
  Logic->TrackOU(40);  // no vertical shift in this mode
  EXPECT_EQ(ElementBounds(Find(Form.get(), QStringLiteral("M2"))).Top, 30);
  Logic->TrackLR(25);
  EXPECT_EQ(Lefts(Form.get(), {QStringLiteral("A1"), QStringLiteral("M1"), QStringLiteral("U")}),
            (std::vector<int>{10, 40, 200}));

  // The address band moves alone, in both directions.
  Logic->SetTimesTen(false);
  Logic->SetMode(TFormDesOptLogic::TMode::Address);
  // With the factor off again, 28 shifts by 3 and 20 by -5: A1 goes from 10 to 13 and its top from
  // 10 to 5. The second call keeps the shift made by the first, so the two directions hold
  // together.
  Logic->TrackLR(28);
  Logic->TrackOU(20);
  const TElementRect a = ElementBounds(Find(Form.get(), QStringLiteral("A1")));
  EXPECT_EQ(a.Left, 13);
  EXPECT_EQ(a.Top, 5);
  // M1 is on the detail band and must not follow the address band.
  EXPECT_EQ(ElementBounds(Find(Form.get(), QStringLiteral("M1"))).Left, 40);
}

// The address mode works on the band whose Hint is PageHeader. With no such band, both track bars
// have nothing to move, and the form must not count as changed merely because a bar was used.
TEST_F(TFormOptions, AddressWithoutPageHeaderMovesNothing) {
  auto form = MakeForm(Band(QStringLiteral("Det"), QStringLiteral("DetailBand"),
                            Element("TZRLabel", QStringLiteral("L"), 40, 10, 20, 15)));
  TFormDesOptLogic logic(form->Reports().front(), form.get());
  logic.Reset();
  logic.SetMode(TFormDesOptLogic::TMode::Address);
  logic.TrackLR(40);
  logic.TrackOU(10);
  EXPECT_EQ(ElementBounds(Find(form.get(), QStringLiteral("L"))), (TElementRect{40, 10, 60, 25}));
  EXPECT_FALSE(logic.Changed());
}

// Shows which actions renew the snapshot. SizeChanged writes 70 into the three widths but leaves
// the stored sizes alone, so a track move to 27 brings back 50, 20 and 30 while shifting the lefts
// by 2.
TEST_F(TFormOptions, SizeEntriesAndTheNextTrackMove) {
  Logic->SetMode(TFormDesOptLogic::TMode::Marked);
  Logic->WidthTicked = true;
  Logic->mL = 70;
  Logic->SizeChanged();
  EXPECT_EQ(Widths(Form.get(), Marked), (std::vector<int>{70, 70, 70}));
  // Not an alignment: the snapshot stays, so the track bar gives back the old sizes.
  Logic->TrackLR(27);
  EXPECT_EQ(Widths(Form.get(), Marked), (std::vector<int>{50, 20, 30}));
  EXPECT_EQ(Lefts(Form.get(), Marked), (std::vector<int>{42, 62, 102}));
  // After an alignment the next move starts from the aligned places.
  Logic->TrackLR(25);
  // The preceding move to 25 has put the elements back at 40, 60 and 100. Aligning sets the lefts
  // to 40 and renews the snapshot, so position 26 yields 41 for all three; from the old snapshot
  // it would yield 41, 61 and 101.
  Logic->Align(TFormDesOptLogic::TAlignment::Left);
  Logic->TrackLR(26);
  EXPECT_EQ(Lefts(Form.get(), Marked), (std::vector<int>{41, 41, 41}));
  Logic->UnmarkAll();
  // The mark is read from the elements again, because it is stored on the form and not only in the
  // logic.
  for (const QString& n : Marked) EXPECT_FALSE(Find(Form.get(), n)->BoolProp("Signed"));
}

TEST_F(TFormOptions, ManyElementsAreAllTaken) {
  QString elements;
  // Left 5 and top 1 are deliberately not zero, since a zero position counts as unset.
  for (int i = 0; i < 1200; ++i) elements += Element("TZRLabel", QStringLiteral("E%1").arg(i), 5, 1, 10, 10);
  auto form = MakeForm(Band(QStringLiteral("Det"), QStringLiteral("DetailBand"), elements));
  TFormDesOptLogic logic(form->Reports().front(), form.get());
  logic.Reset();
  logic.SetMode(TFormDesOptLogic::TMode::All);
  logic.TrackLR(30);
  // The last element is the one to look at: a limit on the number of elements taken would leave it
  // at 5 instead of 5 + (30 - 25) = 10.
  EXPECT_EQ(ElementBounds(Find(form.get(), QStringLiteral("E1199"))).Left, 10);
}

TEST_F(TFormOptions, WindowDrivesTheLogic) {
  QTemporaryDir userData;
  // The dialog writes its ini file into this directory, so it is pointed at a temporary one before
  // the dialog is built. The variable is global and is cleared again at the end, because the
  // folder vanishes with the test.
  BTRVI::UserDataDir = userData.path() + QLatin1Char('/');
  // The dialog works on the fixture's form without using the fixture's Logic.
  TZRFormDesOpt dialog(nullptr, Form->Reports().front(), Form.get());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Formular Optionen"));
  // isVisible is true only for widgets whose window is shown, so the checks below need the dialog
  // on screen, even an offscreen one.
  dialog.show();
  EXPECT_FALSE(dialog.TrackBarLR->isVisible());
  // Switches to the marked elements, which brings up the alignment group and fills mLeft with
  // their smallest left, 40.
  dialog.RGButtons->button(2)->click();
  EXPECT_TRUE(dialog.RGAusrichtung->isVisible());
  EXPECT_EQ(dialog.mLeft->value(), 40);
  dialog.RGAusrichtungButtons->button(1)->click();  // "rechts"
  EXPECT_EQ(Rights(Form.get(), Marked), (std::vector<int>{130, 130, 130}));
  // The alignment buttons act as commands: none stays checked, so the same alignment can be
  // clicked again.
  EXPECT_EQ(dialog.RGAusrichtungButtons->checkedButton(), nullptr);
  // One click removes the marks, closes the dialog and leaves the ini file behind.
  dialog.SpeedButton2->click();
  EXPECT_FALSE(Find(Form.get(), QStringLiteral("M1"))->BoolProp("Signed"));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(QFile::exists(userData.filePath(QStringLiteral("_Orvilan.ini"))));
  BTRVI::UserDataDir.clear();
}

// ---------------------------------------------------------------------------------------------
// Band copy

class TBandCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so no test works on an
    // incomplete folder.
    ASSERT_TRUE(Dir.isValid());
    // The source form: a project band with two labels and a barcode, a band without
    // identifier, one with an identifier outside the vocabulary.
    auto source = MakeForm(
        Band(QStringLiteral("P"), QStringLiteral("Projekt"),
             Element("TZRLabel", QStringLiteral("L1"), 10, 5, 80, 17,
                     QStringLiteral("    AutoSize = True\n    Caption = 'Projekt:'\n    Alignment = taRightJustify\n"
                                    "    Font.Name = 'Courier New'\n    Font.Height = -16\n    ParentFont = False\n")) +
                 Element("TZRDBLabel", QStringLiteral("L2"), 100, 5, 120, 17,
                         QStringLiteral("    VarName = 'proj'\n    VAFieldName = 'Projekt'\n    BaseName = 'Projekte'\n"
                                        "    Datatype = pftString\n")) +
                 Element("TZRBarcode", QStringLiteral("BC"), 300, 5, 100, 30, QStringLiteral("    Text = '123'\n"))) +
        Band(QStringLiteral("G"), QString(), QString(), "rbGroupHeader") +
        Band(QStringLiteral("X"), QStringLiteral("Eigenes"), QString()));
    QString error;
    ASSERT_TRUE(TFormStream::WriteFile(Dir.filePath(QStringLiteral("Quelle.WRL")), source.get(), &error));
    // The same form under two more extensions. The window test expects the WDC file in its list
    // and the FR1 file to be left out.
    for (const char* other : {"Auch.WDC", "Kunden.FR1"})
      ASSERT_TRUE(TFormStream::WriteFile(Dir.filePath(QString::fromLatin1(other)), source.get(), &error));
    // Has a listed extension but is no form, so it can be chosen and then fails on reading. The
    // text reaches the disk when the QFile is destroyed at the end of SetUp, before a test opens
    // the file.
    QFile bad(Dir.filePath(QStringLiteral("Kaputt.WRL")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("kein Formular");
  }
  // Neither band has the identifier Projekt, so the first copy of that band finds its place free.
  // The second band exists only to occupy the place of a band without identifier.
  std::unique_ptr<TZRHostForm> Target(bool bandWithoutId) {
    return MakeForm(Band(QStringLiteral("T1"), QStringLiteral("PageHeader"), QString()) +
                    (bandWithoutId ? Band(QStringLiteral("T2"), QString(), QString(), "rbTitle") : QString()));
  }
  QTemporaryDir Dir;
};

TEST_F(TBandCopy, CopiesABandWithItsElements) {
  auto target = Target(false);
  TZRQuickRep* report = target->Reports().front();
  TBandCopier copier(report, target.get());
  QString error;
  ASSERT_TRUE(copier.ReadFile(Dir.filePath(QStringLiteral("Quelle.WRL")), &error)) << error.toStdString();
  // The lines follow the band order of the file, and the same index is passed to CopyBand. A known
  // identifier is shown by its wording, a missing one by a fixed notice and an unknown one as it
  // stands.
  EXPECT_EQ(copier.BandLines(), (QStringList{QStringLiteral("Wartungsprojekt"),
                                             QStringLiteral("(Bandname kann nicht angezeigt werden)"),
                                             QStringLiteral("Eigenes")}));
  TQRCustomBand* band = nullptr;
  ASSERT_EQ(copier.CopyBand(0, &band), TBandCopier::TResult::Copied);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->Hint(), QStringLiteral("Projekt"));
  EXPECT_EQ(band->BandType(), rbDetail);
  // A copied band goes to the end of the report's band list.
  EXPECT_EQ(report->Bands().back(), band);
  ASSERT_EQ(band->Children().size(), 3u);

  auto* label = qobject_cast<TZRLabel*>(band->Children()[0]);
  ASSERT_TRUE(label);
  // The source label has AutoSize on; the copy has it off, while caption, alignment and font come
  // across unchanged.
  EXPECT_FALSE(label->BoolProp("AutoSize", true));
  EXPECT_EQ(label->Caption(), QStringLiteral("Projekt:"));
  EXPECT_EQ(label->IdentProp("Alignment"), QByteArray("taRightJustify"));
  EXPECT_EQ(label->StringProp("Font.Name"), QStringLiteral("Courier New"));
  EXPECT_EQ(ElementBounds(label), (TElementRect{10, 5, 90, 22}));
  auto* field = qobject_cast<TZRDBLabel*>(band->Children()[1]);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->VAFieldName(), QStringLiteral("Projekt"));
  EXPECT_EQ(field->BaseName(), QStringLiteral("Projekte"));
  EXPECT_EQ(field->VarName(), QStringLiteral("proj"));

  // The barcode was moved: it left the source band and belongs to the edited form.
  auto* barcode = qobject_cast<TZRBarcode*>(band->Children()[2]);
  ASSERT_TRUE(barcode);
  EXPECT_EQ(barcode->parent(), target.get());
  // The two labels were copied and remain in the source, so only the barcode is missing there: 3 -
  // 1 = 2.
  EXPECT_EQ(copier.SourceReport()->FindBand(QStringLiteral("Projekt"))->Children().size(), 2u);
  // New names do not clash in the edited form.
  QStringList names;
  for (TStreamComponent* c : target->Descendants()) names << c->Name();
  // removeDuplicates returns how many entries it removed, so 0 means that the component names are
  // unique across the whole form.
  EXPECT_EQ(names.removeDuplicates(), 0) << names.join(QLatin1Char(',')).toStdString();

  // A second copy of the same band is refused; the copy survives the next file read and
  // is written with the edited form.
  EXPECT_EQ(copier.CopyBand(0), TBandCopier::TResult::Present);
  // Reading again replaces the source the barcode came from. Its text can still be read afterwards
  // only because the barcode now belongs to the edited form.
  ASSERT_TRUE(copier.ReadFile(Dir.filePath(QStringLiteral("Quelle.WRL")), &error));
  EXPECT_EQ(barcode->Text(), QStringLiteral("123"));
  auto reread = std::make_unique<TZRHostForm>();
  ASSERT_TRUE(TFormStream::Read(TFormStream::Write(target.get()), reread.get(), &error)) << error.toStdString();
  // Writing the form and reading it back counts three elements, which shows that the moved barcode
  // is streamed as part of its new band.
  EXPECT_EQ(reread->Reports().front()->FindBand(QStringLiteral("Projekt"))->Children().size(), 3u);
}

// A missing identifier is treated like any other: one such band in the target blocks a second one.
// Index 1 is the source band without Hint.
TEST_F(TBandCopy, BandsWithoutIdentifier) {
  struct TCase {
    bool TargetHasOne;
    TBandCopier::TResult Result;
  } cases[] = {{true, TBandCopier::TResult::Present}, {false, TBandCopier::TResult::Copied}};
  for (const TCase& c : cases) {
    auto target = Target(c.TargetHasOne);
    TBandCopier copier(target->Reports().front(), target.get());
    QString error;
    ASSERT_TRUE(copier.ReadFile(Dir.filePath(QStringLiteral("Quelle.WRL")), &error));
    EXPECT_EQ(copier.BandAbsent(QString()), !c.TargetHasOne);
    EXPECT_EQ(copier.CopyBand(1), c.Result);
    // The source has three bands, so 7 lies past the end. The index -1 is what a QListWidget
    // reports as its current row when nothing is selected. Both must be turned down without
    // touching the target.
    EXPECT_EQ(copier.CopyBand(7), TBandCopier::TResult::NoBand);
    EXPECT_EQ(copier.CopyBand(-1), TBandCopier::TResult::NoBand);
  }
}

TEST_F(TBandCopy, Window) {
  // Declared before the dialog, so it is destroyed after it and also catches messages raised while
  // the dialog closes.
  TMessageCatcher messages;
  auto target = Target(false);
  TZRCopyForm dialog(nullptr, target->Reports().front(), target.get());
  // Has to be set before FormShow, which fills the file list from this directory.
  dialog.Directory = Dir.path();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bänder kopieren"));
  dialog.FormShow();
  QStringList files;
  for (int i = 0; i < dialog.FileListBox1->count(); ++i) files << dialog.FileListBox1->item(i)->text();
  // The order matters for the rows used below: 1 is the broken file and 2 the readable one.
  EXPECT_EQ(files, (QStringList{QStringLiteral("Auch.WDC"), QStringLiteral("Kaputt.WRL"), QStringLiteral("Quelle.WRL")}));

  // An unreadable file: the reader's error, no bands.
  dialog.FileListBox1->setCurrentRow(1);
  dialog.FileListBox1DblClick();
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_TRUE(messages.Shown[0].Text.startsWith(QStringLiteral("Ungültige Formulardatei"))) << messages.Shown[0].Text.toStdString();
  EXPECT_EQ(dialog.BandBox->count(), 0);

  dialog.FileListBox1->setCurrentRow(2);
  dialog.FileListBox1DblClick();
  ASSERT_EQ(dialog.BandBox->count(), 3);
  // No line selected: nothing happens.
  dialog.BandBoxDblClick();
  EXPECT_FALSE(dialog.Copied());
  dialog.BandBox->setCurrentRow(0);
  dialog.BandBoxDblClick();
  EXPECT_TRUE(dialog.Copied());
  // The same line again: the band is now in the target, so a warning appears instead of a second
  // copy. Copied stays a matter of the first double click.
  dialog.BandBoxDblClick();
  ASSERT_EQ(messages.Shown.size(), 2u);
  EXPECT_EQ(messages.Shown[1].Text, QStringLiteral("Dieses Formularband ist schon vorhanden!!\rBitte zuerst löschen!"));
  EXPECT_EQ(messages.Shown[1].Type, TMsgDlgType::mtWarning);
  // The PageHeader band of the target plus the one copy; the refused attempt added nothing.
  EXPECT_EQ(target->Reports().front()->Bands().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Element dialogs

namespace {
using namespace servalo::dictionary;
// The two tables share no field name, so the content of a field list tells which table it was
// filled from. The offsets and lengths have to fit the record length given in the table
// definition: 10 + 20 = 30 here, and 10 for the other table.
constexpr TFieldDef kDialogFields[] = {{"Kunde", dtString, 0, 10}, {"Projekt", dtString, 10, 20}};
constexpr TSegmentDef kDialogKey[] = {{"Kunde", kfDuplicates}};
constexpr TIndexDef kDialogIndexes[] = {{0, "", kDialogKey}};
constexpr TTableDef kDialogTable{"DLG_Table", "KZ_DLG_1.DAT", 30, kDialogFields, kDialogIndexes};
constexpr TFieldDef kOtherFields[] = {{"Konto", dtString, 0, 10}};
constexpr TSegmentDef kOtherKey[] = {{"Konto", kfDuplicates}};
constexpr TIndexDef kOtherIndexes[] = {{0, "", kOtherKey}};
constexpr TTableDef kOtherTable{"OTH_Table", "KZ_OTH_1.DAT", 10, kOtherFields, kOtherIndexes};
}  // namespace

class TElementDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    // The dictionary files must be in place before Open, which looks for the table names in this
    // directory.
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), std::vector<const TTableDef*>{&kDialogTable, &kOtherTable}, &error)) << error;
    Projects = Open("DLG_Table", "KZ_DLG_1.DAT");
    Category = Open("OTH_Table", "KZ_OTH_1.DAT");
  }
  // Creates an empty data file and opens it. Controls keeps the ownership and the caller gets a
  // plain pointer, which stays valid when the vector grows, because only the unique_ptr is moved.
  TVAccess* Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.filePath(QString::fromLatin1(file)));
    a->SetPageSize(4096);
    EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
    EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
    Controls.push_back(std::move(a));
    return Controls.back().get();
  }
  static QStringList Items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  }
  // Declared before Controls, so the tables are destroyed before their folder is deleted.
  QTemporaryDir Dir;
  std::vector<std::unique_ptr<TVAccess>> Controls;
  TVAccess* Projects = nullptr;
  TVAccess* Category = nullptr;
};

TEST_F(TElementDialogs, TextFields) {
  auto form = MakeForm(Band(QStringLiteral("D"), QStringLiteral("DetailBand"),
                            Element("TZRLabel", QStringLiteral("C"), 0, 0, 100, 17,
                                    QStringLiteral("    Alignment = taCenter\n    Caption = 'Mitte'\n")) +
                                Element("TZRLabel", QStringLiteral("N"), 0, 20, 100, 17,
                                        QStringLiteral("    Caption = '42'\n    Format = '9999999999'\n"
                                                       "    Datatype = pftLongInt\n"))));
  {
    // A centred label shows neither alignment button down and is written back left.
    TQRTextDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("DB/Text-Feld"));
    d.SetElement(Find(form.get(), QStringLiteral("C")));
    d.FormShow();
    EXPECT_EQ(d.height(), 165);
    EXPECT_FALSE(d.TButtonLeft->isChecked());
    EXPECT_FALSE(d.TButtonRight->isChecked());
    // isHidden asks for the widget's own state, whereas isVisible would also be false for a dialog
    // that is not on screen.
    EXPECT_TRUE(d.Designation->isHidden());
    EXPECT_EQ(d.Fieldformat->currentText(), QString(40, QLatin1Char('X')));
    // A font name not in the list is taken as typed.
    d.FontName->setEditText(QStringLiteral("Eine Schrift"));
    d.TButtonGetDataClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    auto* c = Find<TZRLabel>(form.get(), QStringLiteral("C"));
    EXPECT_EQ(c->IdentProp("Alignment"), QByteArray("taLeftJustify"));
    EXPECT_EQ(c->StringProp("Font.Name"), QStringLiteral("Eine Schrift"));
    EXPECT_EQ(c->Caption(), QStringLiteral("Mitte"));
  }
  {
    // Opening and accepting without an edit must give back caption, data type and format as they
    // were.
    TQRTextDialog d;
    d.SetElement(Find(form.get(), QStringLiteral("N")));
    d.FormShow();
    EXPECT_EQ(d.Value->text(), QStringLiteral("42"));
    EXPECT_EQ(d.Value->width(), 80);
    d.TButtonGetDataClick();
    auto* n = Find<TZRLabel>(form.get(), QStringLiteral("N"));
    EXPECT_EQ(n->Caption(), QStringLiteral("42"));
    EXPECT_EQ(n->Datatype(), pftLongInt);
    EXPECT_EQ(n->Format(), QStringLiteral("9999999999"));
  }
  {
    // Choosing a format sets its data type; "Be&enden" writes nothing.
    TQRTextDialog d;
    d.SetElement(Find(form.get(), QStringLiteral("N")));
    d.FormShow();
    d.Fieldformat->setCurrentIndex(2);
    EXPECT_EQ(d.ChosenDatatype(), pftDouble);
    d.TButtonEscClick();
    // The element still has the type the previous block wrote, although the dialog had already
    // switched to pftDouble.
    EXPECT_EQ(Find<TZRLabel>(form.get(), QStringLiteral("N"))->Datatype(), pftLongInt);
  }
}

TEST_F(TElementDialogs, DatabaseFields) {
  TMessageCatcher messages;
  auto form = MakeForm(Band(QStringLiteral("D"), QStringLiteral("DetailBand"),
                            Element("TZRDBLabel", QStringLiteral("F"), 0, 0, 100, 17,
                                    QStringLiteral("    VAFieldName = 'Konto'\n    Format = '#######.##'\n"
                                                   "    Datatype = pftDouble\n    VarName = 'summe'\n")) +
                                Element("TZRDBLabel", QStringLiteral("S"), 0, 20, 100, 17,
                                        QStringLiteral("    VarName = 'text'\n    Datatype = pftString\n"))));
  auto* f = Find<TZRDBLabel>(form.get(), QStringLiteral("F"));
  // The streamed bytes serve as a fingerprint of the form: comparing them later covers all written
  // properties at once.
  const QByteArray before = TFormStream::Write(form.get());
  TQRTextDialog d;
  d.SetElement(f);
  d.SetReport(form.get());
  // The tables and the category are handed over before FormShow, which fills the lists from them.
  // Category supplies the fields for MasterDB, Projects those for "Projekte".
  d.SetTableControl(Category);
  d.SetCategory(QStringLiteral("Kunden"));
  d.SetNamedTable(QStringLiteral("Projekte"), Projects);
  d.FormShow();
  EXPECT_EQ(d.height(), 240);
  EXPECT_EQ(d.DBName->text(), QStringLiteral("Kunden"));
  // The form also has a string field named text, which is not offered here.
  EXPECT_EQ(Items(d.FieldBox1), QStringList{QStringLiteral("summe")});
  EXPECT_EQ(Items(d.DBField), QStringList{QStringLiteral("Konto")});
  EXPECT_EQ(Items(d.DetailBase), (QStringList{"MasterDB", "Projekte", "Standorte", "Anlagen", "Verträge",
                                              "Wartungsplanung", "Störplanung", "Anlagenartikel"}));
  // "Projekte" then "MasterDB" keeps listing the project fields.
  d.DetailBase->setCurrentIndex(1);
  EXPECT_EQ(Items(d.DBField), (QStringList{QStringLiteral("Kunde"), QStringLiteral("Projekt")}));
  d.DetailBase->setCurrentIndex(0);
  EXPECT_EQ(Items(d.DBField), (QStringList{QStringLiteral("Kunde"), QStringLiteral("Projekt")}));
  d.DBField->setCurrentIndex(1);
  EXPECT_EQ(d.Value->text(), QStringLiteral("Projekt"));

  // Without designation nothing is written, not even when the dialog is then left.
  d.Designation->clear();
  d.TButtonRightClick();
  d.AutoStretch->setChecked(true);
  d.TButtonGetDataClick();
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text, QStringLiteral("Die Feldbezeichnung muß bei einem Datenbankfeld ausgefüllt sein!"));
  EXPECT_EQ(messages.Shown[0].Caption, QStringLiteral("Hinweis"));
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(TFormStream::Write(form.get()), before);

  d.Designation->setText(QStringLiteral("projekt"));
  // The second attempt also writes what was set before the refusal, right alignment and
  // AutoStretch, since the dialog kept its state. BaseName follows the selected entry, MasterDB,
  // even though the listed fields came from the project table.
  d.TButtonGetDataClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(f->VarName(), QStringLiteral("projekt"));
  EXPECT_EQ(f->VAFieldName(), QStringLiteral("Projekt"));
  EXPECT_EQ(f->BaseName(), QStringLiteral("MasterDB"));
  EXPECT_EQ(f->Caption(), QStringLiteral("Projekt"));
  EXPECT_EQ(f->IdentProp("Alignment"), QByteArray("taRightJustify"));
  EXPECT_TRUE(f->BoolProp("AutoStretch"));
}

TEST_F(TElementDialogs, ShapesAndSystemData) {
  auto form = MakeForm(Band(QStringLiteral("D"), QStringLiteral("DetailBand"),
                            Element("TZRShape", QStringLiteral("S"), 0, 0, 100, 17,
                                    QStringLiteral("    Shape = qrsTopAndBottom\n    Pen.Style = psDot\n"
                                                   "    Brush.Style = bsCross\n")) +
                                Element("TZRSysData", QStringLiteral("Y"), 0, 20, 100, 17,
                                        QStringLiteral("    Data = qrsReportTitle\n"))));
  {
    TZRShapeDialog d;
    d.SetElement(Find(form.get(), QStringLiteral("S")));
    d.FormShow();
    // qrsTopAndBottom has no button of its own and is shown as a rectangle. Accepting writes the
    // pressed button back, so the shape turns into qrsRectangle even though only the pen was
    // changed.
    EXPECT_EQ(d.DownButton(), ElementDialogLogic::sbRectangle);
    EXPECT_EQ(d.PenStyle->currentText(), QStringLiteral("gepunktet"));
    EXPECT_EQ(d.BrushStyle->currentText(), QStringLiteral("Karo"));
    d.PenStyle->setCurrentText(QStringLiteral("kein Strich"));
    d.TButtonGetDataClick();
    auto* s = Find(form.get(), QStringLiteral("S"));
    EXPECT_EQ(s->IdentProp("Shape"), QByteArray("qrsRectangle"));
    EXPECT_EQ(s->IdentProp("Pen.Style"), QByteArray("psClear"));
    EXPECT_EQ(s->IdentProp("Brush.Style"), QByteArray("bsCross"));
  }
  {
    TZRSysDataDialog d;
    d.SetElement(Find(form.get(), QStringLiteral("Y")));
    d.FormShow();
    // The report title is not among the kinds shown, so the dialog falls back to kind 0, the date,
    // and accepting stores qrsDate.
    EXPECT_EQ(d.DownKind(), 0);
    EXPECT_EQ(d.Sample->text(), QStringLiteral("TT.MM.CCJJ"));
    d.TButtonGetDataClick();
    EXPECT_EQ(Find<TZRSysData>(form.get(), QStringLiteral("Y"))->Data(), QByteArray("qrsDate"));
  }
}

TEST_F(TElementDialogs, CalculatedFieldsAndTextBoxes) {
  auto form = MakeForm(Band(QStringLiteral("D"), QStringLiteral("DetailBand"),
                            Element("TZRDBLabel", QStringLiteral("F"), 0, 0, 100, 17,
                                    QStringLiteral("    VarName = 'menge'\n    Datatype = pftLongInt\n")) +
                                Element("TZRExpr", QStringLiteral("E"), 0, 20, 100, 17,
                                        QStringLiteral("    VarName = 'summe'\n    Formel = '@menge'\n")) +
                                Element("TZRRichText", QStringLiteral("RT"), 0, 40, 100, 17,
                                        QStringLiteral("    DocBaseName = 'Los-Text'\n"))));
  {
    TZRExprDialog d;
    d.SetElement(Find(form.get(), QStringLiteral("E")));
    d.SetReport(form.get());
    d.SetTableControl(Category);
    d.SetCategory(QStringLiteral("Positionen"));
    d.SetPositionTable(Projects);
    d.FormShow();
    EXPECT_EQ(d.DBName->currentText(), QStringLiteral("Dokument"));
    // Fatal, because item(0) is dereferenced next and is null in an empty list.
    ASSERT_EQ(d.DataFieldBox->count(), 2);
    EXPECT_EQ(d.DataFieldBox->item(0)->text(), QStringLiteral("menge"));
    d.DBName->setCurrentText(QStringLiteral("Position"));
    ASSERT_EQ(d.DBField->count(), 2);
    d.DBField->setCurrentRow(0);
    d.DBFieldDblClick();
    d.DBName->setCurrentText(QStringLiteral("Dokument"));
    ASSERT_EQ(d.DBField->count(), 1);  // the category's table again
    d.DBField->setCurrentRow(0);
    d.DBFieldDblClick();
    // Each double click appends a line to the formula already there. The prefix records the table:
    // DB2_ for a field picked under "Position", DB_ for one picked under "Dokument".
    EXPECT_EQ(d.Formula->toPlainText(), QStringLiteral("@menge\nDB2_Kunde\nDB_Konto"));
    d.Fieldformat->setCurrentIndex(1);
    d.TButtonGetDataClick();
    auto* e = Find<TZRExpr>(form.get(), QStringLiteral("E"));
    // The editor separates lines with a line feed alone; the element stores carriage return and
    // line feed. The caption is taken from the designation, not from the formula.
    EXPECT_EQ(e->Formel(), QStringLiteral("@menge\r\nDB2_Kunde\r\nDB_Konto"));
    EXPECT_EQ(e->Datatype(), pftLongInt);
    EXPECT_EQ(e->BaseName(), QStringLiteral("Dokument"));
    EXPECT_EQ(e->Caption(), QStringLiteral("summe"));
  }
  {
    TZRRTDialog d;
    d.SetElement(Find(form.get(), QStringLiteral("RT")));
    d.SetCategory(QStringLiteral("Dokumente"));
    d.SetKindTable(QStringLiteral("Los-Text"), Projects);
    d.FormShow();
    EXPECT_TRUE(d.DocumentMode());
    // The kind is preselected from the element's DocBaseName, and the field list then comes from
    // the table registered under that kind.
    EXPECT_EQ(d.TextKind->currentText(), QStringLiteral("Los-Text"));
    EXPECT_EQ(Items(d.FieldBox), (QStringList{QStringLiteral("Kunde"), QStringLiteral("Projekt")}));
    d.FieldBox->setCurrentIndex(1);
    d.Designation->setEditText(QStringLiteral("lostext"));
    d.TButtonGetDataClick();
    auto* r = Find<TZRRichText>(form.get(), QStringLiteral("RT"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->VAFieldName(), QStringLiteral("Projekt"));
    EXPECT_EQ(r->VarName(), QStringLiteral("lostext"));
    EXPECT_EQ(r->DocBaseName(), QStringLiteral("Los-Text"));
  }
}

TEST_F(TElementDialogs, TablesOpenQuietly) {
  // Layouts the dictionary does not hold yet list no fields and show no message.
  TMessageCatcher messages;
  QTemporaryDir root;
  // The BTRVI paths are global, so they are reset before the test sets its own and again at the
  // end, to keep later tests from using the deleted folder.
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/DATA/BASE")));
  std::string error;
  ASSERT_TRUE(WriteDictionaryFiles((root.path() + QStringLiteral("/DATA/BASE/")).toStdString(), AllTableDefinitions(),
                                   &error))
      << error;
  // The working directory belongs to the whole process. It is restored before the temporary folder
  // is removed.
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(root.path());
  TForm_Controll controll;
  // A global pointer to a local object: it must be cleared before controll goes out of scope. The
  // inner block makes sure the dialogs are gone before that.
  FormControll = &controll;
  {
    TQRTextDialog d;
    for (const ElementDialogLogic::TTableItem& item : ElementDialogLogic::TableItems()) {
      // Entries with file number 0 are passed over, since the catalogue lookup below goes by that
      // number.
      if (item.FileNumber == 0) continue;
      TVAccess* t = d.NamedTable(QString::fromUtf8(item.Item));
      ASSERT_TRUE(t) << item.Item;
      const bool known = FindTableDefinition(DataFileCatalogue::Find(item.FileNumber)->TableDefinition) != nullptr;
      EXPECT_EQ(t->IsOpen(), known) << item.Item;
      // The maintenance lists' tables are all in the dictionary and list their fields.
      EXPECT_TRUE(known) << item.Item;
      if (known) {
        EXPECT_GT(t->FieldCount(), 0) << item.Item;
      } else {
        EXPECT_EQ(t->FieldCount(), 0) << item.Item;
      }
    }
    // Building the other two dialogs is the whole check; a message they raise is caught and
    // reported as a failure further down.
    TZRExprDialog e;
    TZRRTDialog r;
  }
  QDir::setCurrent(oldCurrent);
  FormControll = nullptr;
  for (const TMessageRecord& m : messages.Shown) ADD_FAILURE() << m.Text.toStdString();
  BTRVI::ResetToInitialValues();
}

TEST(DesignerDialogs, EntryPoints) {
  auto form = MakeForm(Band(QStringLiteral("D"), QStringLiteral("DetailBand"),
                            Element("TZRImage", QStringLiteral("I"), 0, 0, 10, 10) +
                                Element("TZRBarcode", QStringLiteral("B"), 0, 0, 10, 10) +
                                Element("TZRDBLabel", QStringLiteral("L"), 0, 0, 10, 10)));
  using K = DesignerDialogs::TElementDialogKind;
  // Being a design element and having a dialog are separate matters: the image is a design
  // element, yet its dialog kind is None.
  EXPECT_EQ(DesignerDialogs::ElementDialogKind(Find(form.get(), QStringLiteral("I"))), K::None);
  EXPECT_EQ(DesignerDialogs::ElementDialogKind(Find(form.get(), QStringLiteral("L"))), K::Text);
  EXPECT_TRUE(DesignerDialogs::IsDesignElement(Find(form.get(), QStringLiteral("I"))));
  EXPECT_FALSE(DesignerDialogs::IsDesignElement(Find(form.get(), QStringLiteral("B"))));
  EXPECT_FALSE(DesignerDialogs::IsDesignElement(form->Reports().front()));
  // For the barcode, which is no design element, EditElement must return false, so the missing
  // parent window and table control do not matter here.
  EXPECT_FALSE(DesignerDialogs::EditElement(nullptr, Find(form.get(), QStringLiteral("B")), form.get(), nullptr, {}));
}
