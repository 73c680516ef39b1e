// The page editor's print hand-off on the demo root: what "Aus&gabe" hands to the print dialog
// (answered by a recording hook), the head read again afterwards and the address band reloaded
// only for the types whose print assigns a number.
#include <QWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocPrintCall.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "SearchWindows.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "ZRAdressBand.h"
#include "ZRBandEdits.h"
#include "ZRGSumBand.h"
#include "ZRPages.h"

namespace {

class PageEditorPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString root;
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return (m.Buttons & mbYes) ? int(mrNo) : int(mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    SetSearchFktHook([this](QWidget*, TSearchFktCall& call) {
      call.KommNr = Project;
      return !Project.isEmpty();
    });
    SetDocAuswahlHook([this](QWidget*, TDocAuswahlCall& call) {
      call.DocType = Choice;
      call.TeilRecNr = 0;
      call.Cancelled = false;
      return true;
    });
    TPageEditor::InstallHandOffCommands();
    // The print run assigns a number: the hook writes it into the head file and leaves a stale
    // buffer and a stale address band behind, as a dialog that read the head on its own would.
    SetDocPrintHook([this](QWidget* owner, TDocPrintCall& call) {
      Calls.push_back(call);
      EXPECT_EQ(owner, Editor.data());
      TVAccess& head = *Editor->FKT_Erf;
      EXPECT_EQ(head.Position(), call.HeadPosition);
      head.SetFieldValue(QStringLiteral("RECHNNR"), Assigned);
      EXPECT_EQ(head.Update(), 0);
      head.SetFieldValue(QStringLiteral("RECHNNR"), QStringLiteral("junk"));
      if (auto* first = qobject_cast<TZRFirstPage*>(Editor->CurrentPage()))
        first->AddressBand->RechnungsNr->setText(QStringLiteral("stale"));
      call.SkontoSelection = 5;
      call.SkontoTexts = {QStringLiteral("2 % Skonto")};
      return true;
    });
  }
  void TearDown() override {
    delete Editor.data();
    Area.reset();
    TPageEditor::Slots().Drucken = nullptr;
    SetDocPrintHook({});
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }

  // In the program the editor is a window of the main window's window area: inMdi puts it there.
  void OpenEditor(const QString& project, bool wartung, TDocType choice = dtAngebot, bool inMdi = false) {
    delete Editor.data();
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    if (wartung) Editor->SetWartungMode(true);
    if (inMdi) {
      Area = std::make_unique<QMdiArea>();
      Area->resize(1000, 800);
      Area->addSubWindow(Editor);
      Area->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Area.get()));
    } else {
      Editor->resize(900, 700);
      Editor->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    Project = project;
    Choice = choice;
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_NE(qobject_cast<TZRFirstPage*>(Editor->CurrentPage()), nullptr);
  }
  void ClickPrint() {
    ASSERT_TRUE(Editor->TButtonDrucken->isVisible());
    ASSERT_TRUE(Editor->TButtonDrucken->isEnabled());
    EXPECT_EQ(Editor->TButtonDrucken->toolTip(), QStringLiteral("Dieses Dokument drucken."));
    QTest::mouseClick(Editor->TButtonDrucken, Qt::LeftButton);
  }
  QString ShownInvoiceNo() {
    return qobject_cast<TZRFirstPage*>(Editor->CurrentPage())->AddressBand->RechnungsNr->text().trimmed();
  }
  QString HeadInvoiceNo() { return Editor->FKT_Erf->FieldValue(QStringLiteral("RECHNNR")).trimmed(); }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  std::unique_ptr<QMdiArea> Area;
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  QString Project, Assigned = QStringLiteral("R-NEU");
  TDocType Choice = dtAngebot;
  std::vector<TDocPrintCall> Calls;
};

TEST_F(PageEditorPrintTest, EachTypeHandsItsTextAndPartNumberAndRereadsTheHead) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor(QStringLiteral("1100"), true));
  struct TCase {
    TDocType Type;
    const char* Text;  // null: the dialog is not called
    int PartNo;
    bool Reload;  // in maintenance mode
  };
  const TCase cases[] = {
      {dtProjekt, "Projekt", 0, false},         {dtAngebot, "Angebot", 0, false},
      {dtAuftrag, "Auftrag", 0, false},         {dtAbschlagsrechnung, "AbschlRech", 3, true},
      {dtTeilRechnung, "TeilRechnung", 3, true}, {dtRechnung, "Rechnung", 0, true},
      {dtSchlussrechnung, "SchlussRech", 3, true}, {dtDirektrechnung, nullptr, 0, false},
      {dtGutschrift, "Gutschrift", 0, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Type));
    Editor->DocType = c.Type;
    Editor->PartNumber = 3;
    Assigned = QStringLiteral("R-P%1").arg(++n);
    const size_t before = Calls.size();
    const QString shownBefore = ShownInvoiceNo();
    ASSERT_NO_FATAL_FAILURE(ClickPrint());
    if (!c.Text) {
      EXPECT_EQ(Calls.size(), before);
      EXPECT_EQ(ShownInvoiceNo(), shownBefore);
      continue;
    }
    ASSERT_EQ(Calls.size(), before + 1);
    const TDocPrintCall& call = Calls.back();
    EXPECT_EQ(call.DocType, QString::fromLatin1(c.Text));
    EXPECT_EQ(call.PartNo, c.PartNo);
    EXPECT_EQ(call.StartPage, 0);
    EXPECT_TRUE(call.Maintenance);
    EXPECT_EQ(call.ProjectKey, QStringLiteral("1100"));
    EXPECT_EQ(call.Copies, Editor->FKT_Erf->FieldValue(QStringLiteral("REC_KOPIE")).trimmed().toInt() + 1);
    // The head is read again: the number the print assigned, not the buffer it left.
    EXPECT_EQ(HeadInvoiceNo(), Assigned);
    EXPECT_EQ(ShownInvoiceNo(), c.Reload ? Assigned : QStringLiteral("stale"));
    if (!c.Reload) {
      // The stale text would be stored by the next print: put the head's number back.
      qobject_cast<TZRFirstPage*>(Editor->CurrentPage())->AddressBand->LoadHead(Editor->FKT_Erf);
    }
  }
  // The payment-term texts come back from the dialog and go to the next print.
  EXPECT_EQ(Editor->SkontoSelection, 5);
  EXPECT_EQ(Calls.back().SkontoSelection, 5);
  EXPECT_EQ(Calls.back().SkontoTexts, QStringList{QStringLiteral("2 % Skonto")});
  EXPECT_EQ(Calls.front().SkontoSelection, 0);
}

TEST_F(PageEditorPrintTest, AnInvoiceOutsideMaintenanceKeepsItsAddressBand) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor(QStringLiteral("1001"), false, dtRechnung));
  ASSERT_EQ(Editor->DocType, dtRechnung);
  ASSERT_NO_FATAL_FAILURE(ClickPrint());
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].DocType, QStringLiteral("Rechnung"));
  EXPECT_FALSE(Calls[0].Maintenance);
  EXPECT_EQ(HeadInvoiceNo(), Assigned);
  EXPECT_EQ(ShownInvoiceNo(), QStringLiteral("stale"));
}

TEST_F(PageEditorPrintTest, WithoutThePrintDialogTheUserIsToldAndTheHeadStaysLocked) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor(QStringLiteral("1001"), false, dtAngebot));
  SetDocPrintHook({});
  const int32_t position = Editor->FKT_Erf->Position();
  ASSERT_NO_FATAL_FAILURE(ClickPrint());
  EXPECT_TRUE(Shown.contains(QStringLiteral("Der Dokumentendruck ist noch nicht verfügbar.")))
      << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Editor->FKT_Erf->Position(), position);
  EXPECT_EQ(Editor->FKT_Erf->FieldValue(QStringLiteral("KEY")).trimmed(), QStringLiteral("1001"));
  // Read again with the editor's lock: another workstation cannot take the head.
  TVAccess other;
  QByteArray id(16, '\0');
  id[12] = 'T';
  id[13] = 'W';
  id[14] = 7;
  other.SetClientId(id);
  ASSERT_TRUE(FC->OpenTable(17, &other));
  other.ClearBuffer();
  other.SetIndexNumber(6);
  other.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  EXPECT_EQ(other.GetEqual(200), 84);
}

// The print run writes numbers and marks into the head through a view of its own, as the real
// dialog does; the editor's lock must not turn that into "another workstation".
TEST_F(PageEditorPrintTest, ThePrintRunWritesTheHeadThroughItsOwnViewAndTheEditorLocksItAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor(QStringLiteral("1001"), false, dtRechnung));
  int lockStatus = -1, updateStatus = -1;
  SetDocPrintHook([&](QWidget*, TDocPrintCall& call) {
    TVAccess run;
    if (!FC->OpenTable(17, &run)) return false;
    run.SetPosition(call.HeadPosition);
    lockStatus = run.GetDirect(200);
    run.SetFieldValue(QStringLiteral("RECHNNR"), QStringLiteral("R-LAUF"));
    updateStatus = run.Update();
    run.Unlock();
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(ClickPrint());
  EXPECT_EQ(lockStatus, 0);
  EXPECT_EQ(updateStatus, 0);
  EXPECT_EQ(HeadInvoiceNo(), QStringLiteral("R-LAUF"));
  EXPECT_FALSE(Shown.contains(QStringLiteral("Der Dokumentkopf wird an einem anderen Arbeitsplatz bearbeitet.")));
  TVAccess other;
  QByteArray id(16, '\0');
  id[12] = 'T';
  id[13] = 'W';
  id[14] = 7;
  other.SetClientId(id);
  ASSERT_TRUE(FC->OpenTable(17, &other));
  other.SetPosition(Editor->FKT_Erf->Position());
  EXPECT_EQ(other.GetDirect(200), 84);
}

// The grand total the user clicked stays the active band when "Aus&gabe" is pressed in the
// program's window area (the press reaches the window as the user's own), and is active again
// after the print with its toolbar: nothing is inserted or deleted after the end of the document.
TEST_F(PageEditorPrintTest, TheActiveGrandTotalKeepsItsToolbarAcrossThePrint) {
  ASSERT_NO_FATAL_FAILURE(OpenEditor(QStringLiteral("1100"), true, dtRechnung, true));
  QTest::mouseClick(Editor->TButtonLastPage, Qt::LeftButton);
  auto grandTotal = [this]() -> TZRGSumBand* {
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
      if (auto* total = qobject_cast<TZRGSumBand*>(b)) return total;
    return nullptr;
  };
  ASSERT_NE(grandTotal(), nullptr);
  QWindow* window = Area->windowHandle();
  auto userClick = [&](QWidget* w, QPoint at) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, w->mapTo(Area.get(), at));
    QTest::qWait(50);
  };
  userClick(grandTotal(), QPoint(20, 10));
  const std::vector<QToolButton*> offOnTheTotal{Editor->TButtonPosition, Editor->TButtonTitel, Editor->TButtonLos,
                                                Editor->TButtonDel, Editor->TButtonCopy};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before the print" : "after the print");
    ASSERT_NE(grandTotal(), nullptr);
    EXPECT_FALSE(grandTotal()->Left());
    for (QToolButton* b : offOnTheTotal) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(Editor->TButtonText->isEnabled());
    if (round == 0) {
      userClick(Editor->TButtonDrucken, Editor->TButtonDrucken->rect().center());
    }
  }
  EXPECT_EQ(Calls.size(), 1u);
}

}  // namespace
