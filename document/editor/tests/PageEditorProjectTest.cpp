// The page editor's project windows on the demo invoice R-1100: the explorer ("Pro&jekt"), the
// project's documents, the notice with the identifiers on Panel4's corner, the address marks of
// Panel4 and the hidden outside import.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "DocZuOrdCall.h"
#include "DocumentRecords.h"
#include "EditorWindowFixture.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "ProjectHeadCalls.h"
#include "TVAccess.h"
#include "ZRGSumBand.h"
#include "ZRInfo.h"
#include "ZRPages.h"

namespace {

// Drives the page editor's project commands on an opened demo invoice and checks what they pass on
// and what they change on screen. Where a command would open a window, the test puts a lambda in
// its place (SetDocExplorerHook, DocumentsHook) that records the arguments. Message texts are read
// from the inherited Shown list, and notices through NoticeDuring. SetUp adds the project commands
// once the base fixture stands, and TearDown removes the explorer hook before the base is taken
// down.
class PageEditorProjectTest : public TEditorWindowFixture {
 protected:
  void SetUp() override {
    TEditorWindowFixture::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be queried here
    // before going on.
    if (HasFatalFailure()) return;
    TPageEditor::InstallProjectCommands();
  }
  void TearDown() override {
    // The hook's lambda refers to locals of the test body, which no longer exist at this point, so
    // it must not stay installed for the next test.
    SetDocExplorerHook({});
    TEditorWindowFixture::TearDown();
  }
  // An extended address of the kind for the account.
  void InsertAddress(const char* kz, const QString& konto, int index) {
    TVAccess a;
    ASSERT_TRUE(FC->OpenTable(92, &a));
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    a.SetFieldValue(QStringLiteral("Konto"), konto);
    a.SetFieldValue(QStringLiteral("Index"), QString::number(index));
    a.SetFieldValue(QStringLiteral("Name1"), QStringLiteral("Rechnungsempfänger"));
    // A failure here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(a.Insert(), 0);
  }
};

TEST_F(PageEditorProjectTest, Panel4MarksTheProjectAddressAndTheInvoiceRecipient) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  QLabel* panel = Editor->AddressMarks();
  EXPECT_EQ(panel->size(), QSize(25, 25));
  // The state before any address is inserted: without this check the green mark at the end could
  // have been there from the start.
  EXPECT_FALSE(Editor->ProjectAddressFound);
  EXPECT_NE(panel->palette().color(QPalette::Window), QColor(0, 255, 0));
  ASSERT_NO_FATAL_FAILURE(InsertAddress("R", QStringLiteral("10001"), 2));
  struct TCase {
    const char* RecAnsch;
    const char* Caption;
  };
  // Addresses of kind R exist for the customer, but only a number in the head names one.
  const TCase cases[] = {{"0", ""}, {"x", ""}, {"", ""}, {"3", "(R)"}, {"2", "R"}};
  // RecAnsch is changed in the head's buffer only, so one open document serves all cases. With "3"
  // the head names a number other than the inserted index 2: the caption is "(R)" and the flag
  // stays false. With "2" the caption is "R" and the flag is set.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.RecAnsch);
    Editor->FKT_Erf->SetFieldValue(QStringLiteral("RecAnsch"), QString::fromLatin1(c.RecAnsch));
    Editor->CheckInvoiceRecipient();
    EXPECT_EQ(panel->text(), QString::fromLatin1(c.Caption));
    // The QByteArray makes this a comparison of text; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(Editor->InvoiceRecipientFound, QByteArray(c.Caption) == "R");
  }
  // Read after the loop, so it is the colour of the last case, the recipient that was found.
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  // The project address of the company's accounting client.
  BTRVI::FibuMandant = 4;
  // Index 3 differs from FibuMandant 4, so this address must not count; the one with index 4 below
  // does.
  ASSERT_NO_FATAL_FAILURE(InsertAddress("P", QStringLiteral("1100"), 3));
  Editor->CheckProjectAddress();
  EXPECT_FALSE(Editor->ProjectAddressFound);
  ASSERT_NO_FATAL_FAILURE(InsertAddress("P", QStringLiteral("1100"), 4));
  Editor->CheckProjectAddress();
  EXPECT_TRUE(Editor->ProjectAddressFound);
  EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0, 255, 0));
}

// Covers the refusal for an unsaved head first, then the explorer's return with a changed
// discount, which has to show in the total band without a new layout.
TEST_F(PageEditorProjectTest, TheExplorerRefusesAnUnsavedHeadAndShowsItsDiscountWithoutRelayout) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  std::vector<TDocExplorerCall> calls;
  SetDocExplorerHook([&](QWidget*, TDocExplorerCall& call) {
    calls.push_back(call);
    // The explorer saves a discount of 10 % into the head.
    TVAccess& head = *call.Head;
    // The order matters: 10 is stored by Update, then 55 is put into the buffer alone. The editor
    // can only arrive at 10 below by reading the stored head again.
    head.SetFieldValue(QStringLiteral("GRRABATT1"), QStringLiteral("10"));
    EXPECT_EQ(head.Update(), 0);
    head.SetFieldValue(QStringLiteral("GRRABATT1"), QStringLiteral("55"));  // a stale buffer
    call.Saved = true;
  });
  QToolButton* projekt = Editor->TButtonProjekt;
  ASSERT_TRUE(projekt->isVisible());
  ASSERT_TRUE(projekt->isEnabled());
  EXPECT_EQ(projekt->text(), QStringLiteral("Pro&jekt"));
  EXPECT_EQ(projekt->toolTip(), QStringLiteral("Projekteigenschaften und -vorgaben bearbeiten"));
  // Makes the stored invoice pass for an unsaved one; the click must end in the message without
  // reaching the hook.
  Editor->NewDocument = true;
  QTest::mouseClick(projekt, Qt::LeftButton);
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Die Projektübersicht kann noch nicht aufgerufen werden!\rDas Projekt ist noch "
                                     "nicht gespeichert!"));
  Editor->NewDocument = false;
  // The last page holds the grand total.
  QTest::mouseClick(Editor->TButtonLastPage, Qt::LeftButton);
  TZRGSumBand* total = nullptr;
  // The assignment in the condition leaves total null when no band matches, which the assertion
  // after the loop catches.
  for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
    if ((total = qobject_cast<TZRGSumBand*>(b))) break;
  ASSERT_NE(total, nullptr);
  // Taken before the discount, as the figures of the same band are compared afterwards.
  const double gross = total->Figures().TotalGross;
  ASSERT_GT(gross, 0);
  const int32_t headPosition = Editor->FKT_Erf->Position();
  QTest::mouseClick(projekt, Qt::LeftButton);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].HeadPosition, headPosition);
  EXPECT_EQ(calls[0].DocType, dtRechnung);
  EXPECT_TRUE(Editor->TButtonLastPage->isEnabled());  // no re-layout
  EXPECT_DOUBLE_EQ(total->DiscountPercent, 10);
  // Ten percent off: a gross of 1000 would become 900. The tolerance of 0.02 leaves room for
  // rounding.
  EXPECT_NEAR(total->Figures().TotalGross, gross * 0.9, 0.02);
  // Reading the head again must leave the editor on the same record.
  EXPECT_EQ(Editor->FKT_Erf->Position(), headPosition);
}

TEST_F(PageEditorProjectTest, DocumentsNoticeAndOutsideImport) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  std::vector<TDocOwner> owners;
  Editor->DocumentsHook = [&](const TDocOwner& owner) { owners.push_back(owner); };
  ASSERT_TRUE(Editor->TButtonDoc->isVisible());
  EXPECT_EQ(Editor->TButtonDoc->toolTip(), QStringLiteral("Projektbezogene Dokumente (Bauakte)"));
  QTest::mouseClick(Editor->TButtonDoc, Qt::LeftButton);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].Kind, QStringLiteral("F"));
  EXPECT_EQ(owners[0].KommNr.trimmed(), QStringLiteral("1100"));
  EXPECT_EQ(owners[0].Konto.trimmed(), QStringLiteral("10001"));
  EXPECT_EQ(owners[0].Key.trimmed(), QStringLiteral("MUSTERMANN"));
  EXPECT_EQ(owners[0].Names.value(1).trimmed(), QStringLiteral("Max Mustermann"));
  EXPECT_EQ(owners[0].Baustelle.trimmed(), QStringLiteral("Lindenstraße 12"));
  ASSERT_EQ(owners[0].Betreff.size(), 5);
  EXPECT_EQ(owners[0].Betreff[0].trimmed(), QStringLiteral("Jahreswartung Heizung und Sanitär"));

  // The notice: right button inside Panel4's top-left 10 x 10 only.
  QLabel* panel = Editor->AddressMarks();
  // Only the press belongs to the notice; the release follows once NoticeDuring has returned, so
  // that no button stays down for the next step.
  EXPECT_TRUE(NoticeDuring([&] { QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(4, 4)); }).isEmpty());
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(4, 4));
  // x = 15 lies outside the 10 x 10 corner but still on the 25 x 25 panel.
  EXPECT_TRUE(NoticeDuring([&] { QTest::mousePress(panel, Qt::RightButton, {}, QPoint(15, 4)); }).isEmpty());
  QTest::mouseRelease(panel, Qt::RightButton, {}, QPoint(15, 4));
  const QStringList lines = NoticeDuring([&] { QTest::mousePress(panel, Qt::RightButton, {}, QPoint(4, 4)); });
  QTest::mouseRelease(panel, Qt::RightButton, {}, QPoint(4, 4));
  // Fatal, because the lines are indexed from here on.
  ASSERT_EQ(lines.size(), 5) << lines.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("KommNr: 1100")));
  EXPECT_EQ(lines[1].trimmed(), QStringLiteral("Kunde: 10001"));
  EXPECT_EQ(lines[2].trimmed(), QStringLiteral("Kennz.: w"));
  EXPECT_EQ(lines[3].trimmed(), QStringLiteral("TRechnr.: 1"));
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Gaeb-OZ: ")));

  // The outside import stays hidden and loads nothing.
  ASSERT_NE(Editor->TButtonBrosk, nullptr);
  EXPECT_FALSE(Editor->TButtonBrosk->isVisible());
  EXPECT_EQ(Editor->TButtonBrosk->toolTip(), QStringLiteral("Projekte aus Cursor übernehmen"));
  Shown.clear();
  // Called directly, since a hidden button cannot be clicked.
  Editor->TButtonBroskClick();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Die Brosk-Schnittstelle konnte nicht gefunden "
                                              "werden.\r\nDateiname: Tolvane.dll")});
}

}  // namespace
