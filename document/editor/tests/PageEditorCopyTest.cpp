// The page editor's copy and paste of marked positions between two open editors, the refusal
// under manual numbering and the numbering-mode button, on the demo root in real windows.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "BTRVIParams.h"
#include "BandCalls.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PositionsClipboard.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "ZRLabel.h"
#include "ZRPages.h"
#include "ZRPosBand.h"

namespace {

// Runs copy and paste in shown page editors and checks the result in the stored position chain.
// Open brings up an editor and loads a project through its button, with the dialogs answered by
// hooks. ClipboardAction or a band's OnClipBoard then runs with mode 0 to copy marked bands, 1 to
// paste and 2 to copy from a chosen project. The tests compare ChainLength before and after, and
// read the messages gathered in Shown. Hooks, command slots and FormControll are global, so
// TearDown puts them back for the next test.
class PageEditorCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString root;
    // A fatal failure inside the helper returns only from the helper; the macro makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    // Questions get the answer in Confirm, other messages get OK. Every text is kept in Shown, so
    // that a test can check what the user was told.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return m.Type == TMsgDlgType::mtConfirmation ? Confirm : int(mrOk);
    });
    // Answers the project selection with Project; an empty Project counts as a cancelled
    // selection.
    SetSearchFktHook([this](QWidget*, TSearchFktCall& call) {
      call.KommNr = Project;
      return !Project.isEmpty();
    });
    SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
      call.DocType = dtAngebot;
      call.TeilRecNr = 0;
      call.Cancelled = false;
      return true;
    });
    RegisterPageEditorCopy();
    // Set after the registration, so that this handler is the one left in the slot when the copy
    // button is used.
    TPageEditor::Slots().Copy = [](TPageEditor& e) { e.TButtonCopyClick(); };
  }
  // The editors go first, while the hooks and the table access they were opened with still exist.
  // An editor already gone leaves a null QPointer, and deleting null does nothing.
  void TearDown() override {
    for (auto& e : Editors) delete e.data();
    TPageEditor::Slots().Copy = nullptr;
    TPageEditor::CopyPositionsHook() = nullptr;
    BandCalls::SetProjectSearchHook({});
    TPageEditor::Slots().Renumber = nullptr;
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }
  // Project must be set before the click, because the selection hook reads it during the click.
  // Afterwards the last-page button is awaited for up to 400 turns of 25 ms, about ten seconds; it
  // becomes enabled when the pages have been worked through.
  TPageEditor* Open(const QString& project) {
    auto* e = new TPageEditor;
    Editors << e;
    e->resize(900, 700);
    e->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(e));
    Project = project;
    QTest::mouseClick(e->TButtonBearbeiten, Qt::LeftButton);
    EXPECT_TRUE(e->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    for (int i = 0; i < 400 && !e->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    return e;
  }
  // Takes the visible position bands of the shown page in the page's own order; without a page the
  // list is empty.
  static QList<TZRPosBand*> PositionBands(TPageEditor* e) {
    QList<TZRPosBand*> out;
    if (!e->CurrentPage()) return out;
    for (TZRCustomBand* b : e->CurrentPage()->Bands)
      if (auto* p = qobject_cast<TZRPosBand*>(b); p && p->isVisible()) out << p;
    return out;
  }
  // Finds a point of the band that no child widget covers, since a click on a child would go to
  // the child and not mark the band. The search starts at x = 1. A null point means that there is
  // no free spot.
  static QPoint FreeSpot(QWidget* band) {
    for (int x = 1; x < band->width(); ++x)
      if (!band->childAt(x, 2)) return QPoint(x, 2);
    return QPoint();
  }
  // Counts the elements along the links from the head's first one and also expects CheckChain to
  // report nothing. A paste that adds the right number but damages the links therefore fails here
  // too.
  int ChainLength(const QString& project) {
    TVAccess head, pos;
    EXPECT_TRUE(FC->OpenTable(17, &head));
    EXPECT_TRUE(FC->OpenTable(20, &pos));
    int n = 0;
    for (TChainWalker w(pos, FindFirstElement(head, pos, project)); w.Next();) ++n;
    EXPECT_EQ(CheckChain(head, pos, project), QStringList());
    return n;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  QList<QPointer<TPageEditor>> Editors;
  QStringList Shown;
  QString Project;
  // A test that needs another answer sets it before the action; it then holds until it is set
  // again.
  int Confirm = int(mrOk);  // the answer to questions
};

// A band reaches the project selection through the hook the editor sets: in its position-copy
// mode, not its bill-of-materials copy.
TEST_F(PageEditorCopyTest, BandsOpenTheProjectSelectionInItsPositionCopyMode) {
  ASSERT_TRUE(BandCalls::ProjectSearchHook());
  TSearchFktCall seen;
  // Keeps a copy of the call for the checks below and returns false, which ends the selection as
  // cancelled.
  SetSearchFktHook([&](QWidget*, TSearchFktCall& call) {
    seen = call;
    return false;
  });
  BandCalls::ProjectSearchHook()(nullptr, nullptr);
  EXPECT_TRUE(seen.PositionsKopie);
  EXPECT_FALSE(seen.StuecklistenKopie);
}

// Copies in one editor and pastes in a second one opened on another project, so the positions
// travel through the system clipboard and not through the state of an editor.
TEST_F(PageEditorCopyTest, ThreeMarkedPositionsGoToAnotherEditor) {
  TPageEditor* a = Open(QStringLiteral("1001"));
  ASSERT_TRUE(a->DocumentOpen());
  QList<TZRPosBand*> bands = PositionBands(a);
  ASSERT_GE(bands.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QPoint spot = FreeSpot(bands[i]);
    ASSERT_FALSE(spot.isNull());
    // A click with Ctrl marks a band and leaves the earlier marks standing, so three clicks give
    // three marked bands.
    QTest::mouseClick(bands[i], Qt::LeftButton, Qt::ControlModifier, spot);
    EXPECT_TRUE(bands[i]->Marked());
  }
  // The band menu's "Kopieren" raises the clipboard event with mode 0.
  ASSERT_TRUE(bands[0]->OnClipBoard);
  bands[0]->OnClipBoard(bands[0], 0);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // The positions lie under a format of their own, so the test looks for that format and not for
  // plain text.
  ASSERT_TRUE(data && data->hasFormat(QString::fromLatin1(kPositionsClipboardFormat)));
  const QStringList lines =
      PositionsClipboard::LinesOfOwnBlock(data->data(QString::fromLatin1(kPositionsClipboardFormat)));
  ASSERT_EQ(lines.size(), 3);
  for (const QString& l : lines) EXPECT_TRUE(l.startsWith(QStringLiteral("KZP;")));
  // A copy takes the marks away; otherwise the next copy from this editor would bring the same
  // positions again.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(bands[i]->Marked());

  TPageEditor* b = Open(QStringLiteral("1100"));
  ASSERT_TRUE(b->DocumentOpen());
  // Counted before the paste, because the demo project already holds positions and only the
  // difference of three matters.
  const int before = ChainLength(QStringLiteral("1100"));
  QList<TZRPosBand*> target = PositionBands(b);
  ASSERT_FALSE(target.isEmpty());
  target.first()->setFocus();
  // Lets the focus change be handled before the paste is raised on the band.
  QTest::qWait(20);
  target.first()->OnClipBoard(target.first(), 1);
  EXPECT_EQ(ChainLength(QStringLiteral("1100")), before + 3) << Shown.join(QStringLiteral(" | ")).toStdString();
  // The paste consumed the clipboard: a second one finds nothing.
  Shown.clear();
  // The bands are fetched again, so that this second paste does not rest on pointers taken before
  // the first one.
  if (!PositionBands(b).isEmpty()) PositionBands(b).first()->OnClipBoard(PositionBands(b).first(), 1);
  EXPECT_EQ(Shown, QStringList{PositionsClipboard::NothingToPasteMessage()});
}

// One click switches to manual numbering, where a paste is refused with a message; a second click
// switches back. The caption, the page size controller and the editor must agree after the first
// click.
TEST_F(PageEditorCopyTest, TheNumberingButtonTogglesItsCaptionAndRefusesAPaste) {
  TPageEditor* a = Open(QStringLiteral("1001"));
  ASSERT_TRUE(a->DocumentOpen());
  ASSERT_TRUE(a->TButtonRenumber->isVisible());
  ASSERT_TRUE(a->TButtonRenumber->isEnabled());
  EXPECT_EQ(a->TButtonRenumber->text(), QStringLiteral("Nr. autom."));
  QTest::mouseClick(a->TButtonRenumber, Qt::LeftButton);
  EXPECT_EQ(a->TButtonRenumber->text(), QStringLiteral("Nr. manuell"));
  ASSERT_NE(a->PageSizeController(), nullptr);
  EXPECT_FALSE(a->PageSizeController()->AutoRenumber);
  EXPECT_FALSE(a->AutoNumbering());
  // For a look at the window: SERVALO_LOOK_DIR names a folder for a picture of it.
  if (const QByteArray look = qgetenv("SERVALO_LOOK_DIR"); !look.isEmpty())
    a->grab().save(QString::fromLocal8Bit(look) + QStringLiteral("/page-editor-manual.png"));
  Shown.clear();
  a->ClipboardAction(a, 1);
  EXPECT_EQ(Shown, QStringList{PositionsClipboard::ManualNumberingMessage()});
  QTest::mouseClick(a->TButtonRenumber, Qt::LeftButton);
  EXPECT_EQ(a->TButtonRenumber->text(), QStringLiteral("Nr. autom."));
  EXPECT_TRUE(a->PageSizeController()->AutoRenumber);
  // Nothing marked: the hint, and the clipboard keeps what it had.
  QApplication::clipboard()->setText(QStringLiteral("bleibt"));
  Shown.clear();
  a->ClipboardAction(a, 0);
  EXPECT_EQ(Shown, QStringList{PositionsClipboard::NothingMarkedMessage()});
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bleibt"));
}

TEST_F(PageEditorCopyTest, TheCopyCommandTakesTheDemoOffersElements) {
  // The offer's elements by kind and number, in chain order.
  TVAccess head, pos;
  ASSERT_TRUE(FC->OpenTable(17, &head));
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  QStringList kinds;
  // Record positions found during the walk. They stay 0 when the demo offer lacks the element,
  // which the checks after the loop catch.
  int32_t service = 0, alternative = 0;
  for (TChainWalker w(pos, FindFirstElement(head, pos, QStringLiteral("1200"))); w.Next();) {
    const QString kz = pos.FieldValue(QStringLiteral("KZ")).trimmed();
    kinds << kz;
    if (kz == QLatin1String("P") && pos.FieldValue(QStringLiteral("POSNR")).trimmed() == QLatin1String("01.1.0010"))
      service = w.Position();
    if (kz == QLatin1String("T") && pos.FieldValue(QStringLiteral("TITELNR")).trimmed() == QLatin1String("2"))
      alternative = w.Position();
  }
  EXPECT_EQ(kinds, (QStringList{"L", "T", "P", "P", "T", "P", "T", "P"}));
  ASSERT_NE(service, 0);
  ASSERT_NE(alternative, 0);

  TPageEditor* a = Open(QStringLiteral("1001"));
  ASSERT_TRUE(a->DocumentOpen());
  ASSERT_TRUE(a->TButtonCopy->isEnabled());
  const int before = ChainLength(QStringLiteral("1001"));
  Project = QStringLiteral("1200");
  // The selection hook answers with a project only, so the chosen elements and the source project
  // are set by hand here. An entry is the kind, a semicolon and the record position.
  FC->CopyList = QStringList{QStringLiteral("P;") + QString::number(service)};
  BTRVI::LetzteKopieKommNr = QStringLiteral("1200");
  BTRVI::MitAufmass = true;
  a->ClipboardAction(a, 2);
  // The list is used up by the copy, so a later copy cannot bring the same elements again.
  EXPECT_TRUE(FC->CopyList.isEmpty());
  EXPECT_EQ(ChainLength(QStringLiteral("1001")), before + 1) << Shown.join(QStringLiteral(" | ")).toStdString();
  // Saving and closing must be possible again after the copy.
  EXPECT_TRUE(a->TButtonSpeichern->isEnabled());
  EXPECT_TRUE(a->TButtonBeenden->isEnabled());
}

// Three lines are offered and one is taken: the first position goes in, the lot "01" already
// exists and ends the paste, and the position after it is not reached. The chain therefore grows
// by one, not by two.
TEST_F(PageEditorCopyTest, APasteFromAnotherRootTakesOnlyTheLineAndADuplicateLotEndsIt) {
  TPageEditor* a = Open(QStringLiteral("1001"));
  ASSERT_TRUE(a->DocumentOpen());
  QList<TZRPosBand*> bands = PositionBands(a);
  ASSERT_GE(bands.size(), 1);
  // A record that really exists here. If the paste looked it up in spite of the foreign root, it
  // would find a valid but wrong position.
  const int32_t real = bands.first()->RecordPosition();
  ASSERT_NE(real, 0);
  const int before = ChainLength(QStringLiteral("1001"));
  // A copy made in another data root: its record position names some record of this one.
  const QStringList lines{QStringLiteral("KZP;%1;9;2;15,5;Stk;Fremde Position;;").arg(real),
                          QStringLiteral("KZL;0;01;0;0;;Heizung;;"),
                          QStringLiteral("KZP;%1;10;1;1;Stk;Nicht mehr;;").arg(real)};
  // The folder differs from this data root; that marks the record positions in the lines as
  // foreign.
  PositionsClipboard::Put(QApplication::clipboard(), lines,
                          TClipboardSource{QStringLiteral("/anderswo/DATA/BASE/"), BTRVI::Firma, QStringLiteral("1001"), true});
  bands.first()->setFocus();
  QTest::qWait(20);
  Shown.clear();
  a->ClipboardAction(a, 1);
  EXPECT_EQ(ChainLength(QStringLiteral("1001")), before + 1);
  EXPECT_TRUE(Shown.contains(QStringLiteral("Die Losnummer \"01\" ist bereits vorhanden."))) << Shown.join(" | ").toStdString();
  // The count is 1 because the second position line was never reached.
  EXPECT_TRUE(Shown.contains(PositionsClipboard::SourceNotFoundMessage(1))) << Shown.join(" | ").toStdString();
  // The pasted position carries the line's text, not the record's of that position.
  TVAccess head, pos;
  ASSERT_TRUE(FC->OpenTable(17, &head));
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  // Counts the elements with the line's text: 0 would mean the text came from the local record, 2
  // that the paste went on after the lot.
  int foreign = 0;
  for (TChainWalker w(pos, FindFirstElement(head, pos, QStringLiteral("1001"))); w.Next();)
    if (pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed() == QLatin1String("Fremde Position")) ++foreign;
  EXPECT_EQ(foreign, 1);
}

TEST_F(PageEditorCopyTest, AnExistingTitleComesInWithAQuestionMarkAndAPastedPositionDropsItsMarks) {
  // A position of the document is written out and measured on the mobile device.
  TVAccess head, pos;
  ASSERT_TRUE(FC->OpenTable(17, &head));
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  int32_t source = 0;
  for (TChainWalker w(pos, FindFirstElement(head, pos, QStringLiteral("1001"))); w.Next();) {
    const QString kz = pos.FieldValue(QStringLiteral("KZ")).trimmed();
    // Takes the first position that is not a subtotal, which is what KENNUNG "Z" marks.
    if (kz == QLatin1String("P") && !source && pos.FieldValue(QStringLiteral("KENNUNG")).trimmed() != QLatin1String("Z"))
      source = w.Position();
  }
  ASSERT_NE(source, 0);
  pos.SetPosition(source);
  ASSERT_EQ(pos.GetDirect(), 0);
  ASSERT_TRUE(pos.SetFieldValue(QStringLiteral("Ausgeschrieben"), QStringLiteral("1")));
  ASSERT_TRUE(pos.SetFieldValue(QStringLiteral("AufmassMobil"), QStringLiteral("1")));
  ASSERT_EQ(pos.Update(), 0);
  // Read again after the update, so the check below sees the stored mark and not just the buffer.
  ASSERT_EQ(pos.GetDirect(), 0);
  ASSERT_EQ(pos.FieldValue(QStringLiteral("Ausgeschrieben")).trimmed(), QStringLiteral("1"));
  const QString number = pos.FieldValue(QStringLiteral("POSNR")).trimmed();
  const QString text = pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed();
  const int before = ChainLength(QStringLiteral("1001"));
  // The record positions from before the paste; what is not among them later was added by it.
  QSet<int32_t> old;
  for (TChainWalker w(pos, FindFirstElement(head, pos, QStringLiteral("1001"))); w.Next();) old.insert(w.Position());
  // The project holds a title "77" without lot (the demo's titles all stand in lots, and only a
  // title without lot counts for a pasted one); it stands outside the chain while pasting.
  const QString title = QStringLiteral("77");
  // Cleared first, so that no field of the source position read above gets into the new title.
  pos.ClearBuffer();
  SetChainKey(pos, QStringLiteral("1001"), QString(), title, QString());
  pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("T"));
  pos.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  ASSERT_EQ(pos.Insert(), 0);
  // Kept for the delete at the end: the title is not linked, so a walk along the chain would not
  // find it.
  const int32_t existing = pos.Position();

  TPageEditor* a = Open(QStringLiteral("1001"));
  ASSERT_TRUE(a->DocumentOpen());
  const QStringList lines{QStringLiteral("KZT;0;%1;0;0;;Kopierter Titel;;").arg(title),
                          QStringLiteral("KZP;%1;%2;2;15,5;Stk;Kopierte Position;;").arg(source).arg(number)};
  // Fills the clipboard anew for each run, since a paste uses it up, and fetches the bands again.
  // The answer must be in Confirm before the paste is raised, because the question comes up during
  // it.
  auto paste = [&](int answer) {
    // The source is given as this data root, so the record named in the line is looked up and
    // copied, unlike with a foreign root.
    PositionsClipboard::Put(QApplication::clipboard(), lines, TClipboardSource::Current(a->ProjectKey));
    const QList<TZRPosBand*> bands = PositionBands(a);
    ASSERT_FALSE(bands.isEmpty());
    bands.last()->setFocus();
    QTest::qWait(20);
    Shown.clear();
    Confirm = answer;
    bands.last()->OnClipBoard(bands.last(), 1);
    EXPECT_TRUE(Shown.contains(PositionsClipboard::TitleExistsQuestion(title))) << Shown.join(" | ").toStdString();
  };
  // No: the title is not pasted and the paste ends there.
  ASSERT_NO_FATAL_FAILURE(paste(int(mrNo)));
  ASSERT_NO_FATAL_FAILURE(paste(int(mrYes)));
  // The title carries the project's key but hangs on no link. It is removed before ChainLength,
  // which checks the chain as a whole.
  pos.SetPosition(existing);
  ASSERT_EQ(pos.GetDirect(), 0);
  ASSERT_EQ(pos.Delete(), 0);
  // The run answered with No adds nothing; the one answered with Yes adds the title and the
  // position.
  EXPECT_EQ(ChainLength(QStringLiteral("1001")), before + 2) << Shown.join(" | ").toStdString();
  int marked = 0, pasted = 0;
  for (TChainWalker w(pos, FindFirstElement(head, pos, QStringLiteral("1001"))); w.Next();) {
    if (old.contains(w.Position())) continue;
    const QString kz = pos.FieldValue(QStringLiteral("KZ")).trimmed();
    // The number 77 is taken, so the pasted title gets "77?" and stays recognisable as one to be
    // changed.
    if (kz == QLatin1String("T") && pos.FieldValue(QStringLiteral("TITELNR")).trimmed() == title + QLatin1Char('?'))
      ++marked;
    if (kz == QLatin1String("P")) {
      ++pasted;
      // The source's record came along (its text), its marks did not.
      EXPECT_EQ(pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed(), text);
      EXPECT_EQ(pos.FieldValue(QStringLiteral("Ausgeschrieben")).trimmed(), QStringLiteral("0"));
      EXPECT_EQ(pos.FieldValue(QStringLiteral("AufmassMobil")).trimmed(), QStringLiteral("0"));
    }
  }
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(pasted, 1);
}

}  // namespace
