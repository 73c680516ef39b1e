// The page view and the commands that bring content in, on the demo root's maintenance invoice
// R-1100 (project 1100) as a user works them: refresh, page jump, wheel, the jump to a record
// position, the position search, the import seam, the master-data search and the read-only
// window.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PosImportWindow.h"
#include "BTRVIParams.h"
#include "BandCalls.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "ProjectHeadCalls.h"
#include "DocumentRecords.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "KalkStueckliste.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PosImportCall.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRCustomBand.h"
#include "ZRGSumBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRTextBands.h"
#include "ZRPositionController.h"
#include "ZRTitelBand.h"

namespace {

class PageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteDemoRootTwice(FDir, &FRoot));
    BTRVI::UserDataDir = BTRVI::RootPath;
    QDir::setCurrent(FRoot);
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      if (m.Buttons & mbYes) return Answers.isEmpty() ? int(mrNo) : Answers.takeFirst();
      return int(mrOk);
    });
    SetSearchFktHook([](QWidget*, TSearchFktCall& call) {
      call.KommNr = QStringLiteral("1100");
      return true;
    });
    SetDocExplorerHook([](QWidget*, TDocExplorerCall&) {});
    if (DownPaymentPart > 0)
      SetDocAuswahlHook([part = DownPaymentPart](QWidget*, TDocAuswahlCall& call) {
        call.DocType = dtAbschlagsrechnung;
        call.TeilRecNr = part;
        call.Cancelled = false;
        return true;
      });
    TPageEditor::RegisterPageViewCommands();
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    Editor->SetWartungMode(DownPaymentPart == 0);
    Editor->resize(1000, 760);
    Editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Editor->TButtonLastPage->isEnabled());
    if (DownPaymentPart == 0) {
      ASSERT_GE(Editor->LastPage(), 3);
    }
  }
  void TearDown() override {
    delete Editor.data();
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    BandCalls::SetProjectSearchHook({});
    SetDocExplorerHook({});
    SetPageSearcherHook({});
    SetPosImportHook({});
    SetPosSearchHook({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }
  void Click(QToolButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The first laid-out position on a page: its record position.
  int32_t PositionOnPage(int page) {
    for (const QString& line : Editor->LayoutThread()->NavigationLines())
      if (line.startsWith(QLatin1Char('P')) && line.mid(13, 4).trimmed().toInt() == page)
        return line.mid(1, 12).trimmed().toInt();
    return 0;
  }
  TZRCustomBand* ActiveBand() { return Editor->GetActiveBand(false); }
  // The invoice-text records of project 1100 with the given title number ("00000" the text, "A"
  // its closing part).
  int InvoiceTexts(const char* titel) {
    TVAccess t;
    EXPECT_TRUE(FC->OpenTable(21, &t));
    int n = 0;
    t.ClearBuffer();
    t.SetIndexNumber(0);
    for (int s = t.GetGreaterOrEqual(); s == 0; s = t.GetNext())
      if (t.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("R") &&
          t.FieldValue(QStringLiteral("KOMMNR")).trimmed() == QLatin1String("1100") &&
          t.FieldValue(QStringLiteral("TITELNR")).trimmed() == QLatin1String(titel))
        ++n;
    return n;
  }
  void WaitForPass() {
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  }
  void Wheel(int delta) {
    QWidget* viewport = Editor->ScrollBox()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
  }

  QTemporaryDir FDir;
  QString FRoot;
  std::unique_ptr<TForm_Controll> FC;
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  QList<int> Answers;
  int DownPaymentPart = 0;  // above 0: the project is opened as that down-payment invoice
};

// Project 1100 opened as its first down-payment invoice, whose page is its invoice-text chain.
class DownPaymentViewTest : public PageViewTest {
 protected:
  DownPaymentViewTest() { DownPaymentPart = 1; }
  TZRFreeTextBand* InvoiceTextBand() {
    for (TZRCustomBand* band : Editor->CurrentPage()->Bands)
      if (auto* text = qobject_cast<TZRFreeTextBand*>(band); text && !text->IsEndtext()) return text;
    return nullptr;
  }
  template <class Band>
  int BandsOnPage() {
    int n = 0;
    for (TZRCustomBand* band : Editor->CurrentPage()->Bands)
      if (qobject_cast<Band*>(band)) ++n;
    return n;
  }
};

TEST_F(PageViewTest, RefreshPageJumpWheelAndGoingToARecordPosition) {
  // "Seite aktualisieren (F5)" rebuilds the shown page at the work size.
  Click(Editor->ZoomWorkSize);
  ASSERT_NE(Editor->CurrentPage(), nullptr);
  EXPECT_FALSE(Editor->ZoomedView);
  EXPECT_EQ(Editor->WorkPage()->Zoom(), 250);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);

  // "Seite:" jumps to a typed page; the shown page, one past the end, 0 or less reset the field.
  Editor->ActPageCount->setValue(3);
  Click(Editor->TButtonPage);
  ASSERT_EQ(Editor->CurrentPage()->PageNumber, 3);
  for (int typed : {3, Editor->LastPage() + 1}) {
    QPointer<TZRCustomPage> shown = Editor->CurrentPage();
    Editor->ActPageCount->setValue(typed);
    Editor->ActPageCount->setFocus();
    QTest::keyClick(Editor->ActPageCount, Qt::Key_Return);
    EXPECT_EQ(Editor->CurrentPage(), shown.data()) << typed;
    EXPECT_EQ(Editor->ActPageCount->value(), 3) << typed;
  }
  Editor->ActPageCount->setValue(2);
  QTest::keyClick(Editor->ActPageCount, Qt::Key_Return);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 2);

  // Three notches within 70 ms make one step; with Shift as the last key state one page.
  QList<int> keys;
  Editor->WheelKeyHook = [&](int key) { keys << key; };
  Wheel(-120);
  Wheel(-120);
  Wheel(-120);
  QTest::qWait(200);
  EXPECT_EQ(keys, QList<int>({int(Qt::Key_Down)}));
  keys.clear();
  Editor->LastShiftState = Qt::ShiftModifier;
  Wheel(-120);
  QTest::qWait(200);
  EXPECT_EQ(keys, QList<int>({int(Qt::Key_PageDown)}));
  Editor->LastShiftState = Qt::NoModifier;
  keys.clear();
  Wheel(120);
  QTest::qWait(200);
  EXPECT_EQ(keys, QList<int>({int(Qt::Key_Up)}));

  // The jump to a record position shows its page with its band active; 0 and unknown ones
  // change nothing.
  const int32_t onThree = PositionOnPage(3);
  ASSERT_NE(onThree, 0);
  EXPECT_FALSE(TPageEditor::Slots().GoToRecord(*Editor, 0));
  EXPECT_FALSE(TPageEditor::Slots().GoToRecord(*Editor, 999999));
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 2);
  ASSERT_TRUE(TPageEditor::Slots().GoToRecord(*Editor, onThree));
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 3);
  QTest::qWait(20);
  ASSERT_NE(ActiveBand(), nullptr);
  EXPECT_EQ(ActiveBand()->RecordPosition(), onThree);

  // The position search (right button on "Position") goes to the found record; none found: nothing.
  Click(Editor->TButtonFirstPage);
  int32_t answer = onThree;
  TPosSearchCall seen;
  SetPosSearchHook([&](TPosSearchCall& call) {
    seen = call;
    call.ResultPosition = answer;
  });
  QTest::mouseClick(Editor->TButtonPosition, Qt::RightButton);
  EXPECT_EQ(seen.SearchKey, QStringLiteral("1100").leftJustified(10));
  EXPECT_NE(seen.StartPosition, 0);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 3);
  answer = 0;
  Click(Editor->TButtonFirstPage);
  QTest::mouseClick(Editor->TButtonPosition, Qt::RightButton);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);
}

TEST_F(PageViewTest, TheImportWindowClosedWithoutATransferChangesNothing) {
  RegisterPosImportWindow();  // as the program does at its start
  const int pages = Editor->LastPage();
  Shown.clear();
  QString caption;
  // The window is modal: it is closed from inside its own event loop, once it is shown.
  std::function<void()> closeIt = [&] {
    auto* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) {
      QTimer::singleShot(20, closeIt);
      return;
    }
    caption = w->windowTitle();
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
      if (b->objectName() == QLatin1String("SBEnde")) QTest::mouseClick(b, Qt::LeftButton);
  };
  QTimer::singleShot(20, closeIt);
  Click(Editor->butPosImport);
  EXPECT_TRUE(caption.startsWith(QStringLiteral("Positionsimport"))) << caption.toStdString();
  EXPECT_EQ(Editor->LastPage(), pages);
  EXPECT_TRUE(Editor->TButtonLastPage->isEnabled());  // no new layout pass was started
}

TEST_F(PageViewTest, SearchOnATitleInsertsEachTransferredArticleAfterItAndShowsTheLast) {
  // A title band active on page 1.
  TZRCustomBand* title = nullptr;
  for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
    if (qobject_cast<TZRTitelBand*>(b)) title = b;
  ASSERT_NE(title, nullptr);
  title->setFocus();
  QTest::qWait(20);
  ASSERT_EQ(ActiveBand(), title);
  const int32_t titleRecord = title->RecordPosition();
  int calls = 0;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    ++calls;
    EXPECT_FALSE(call.PickMode);
    for (const char* nr : {"1000", "1010", "1000"}) {
      call.OnTakeItem(nullptr, QLatin1Char('M'), QLatin1String(nr), QString(), QString(), QString(), 2, 0, 0, 0, false,
                      false);
      ++call.TakenCount;
    }
    return true;
  });
  Click(Editor->TButtonSearch);
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  ASSERT_NE(Editor->LastInsertedPosition, 0);
  // The chain holds three new positions with the material's texts; the last one is active.
  TVAccess pos;
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  pos.SetPosition(Editor->LastInsertedPosition);
  ASSERT_EQ(pos.GetDirect(), 0);
  EXPECT_EQ(pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed(), QStringLiteral("Kupferrohr 15 x 1 mm"));
  EXPECT_EQ(pos.FieldValue(QStringLiteral("KENNUNG")).trimmed(), QStringLiteral("M"));
  EXPECT_EQ(pos.FieldValue(QStringLiteral("MENGE01")).trimmed(), QStringLiteral("2"));
  // They follow the title in the chain, in the order transferred.
  int32_t at = titleRecord;
  QStringList texts;
  for (int i = 0; i < 3; ++i) {
    pos.SetPosition(at);
    ASSERT_EQ(pos.GetDirect(), 0);
    at = pos.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt();
    pos.SetPosition(at);
    ASSERT_EQ(pos.GetDirect(), 0);
    texts << pos.FieldValue(QStringLiteral("POS_KONTO")).trimmed();
  }
  EXPECT_EQ(texts, QStringList({"1000", "1010", "1000"}));
  EXPECT_EQ(at, Editor->LastInsertedPosition);
  ASSERT_NE(ActiveBand(), nullptr);
  EXPECT_EQ(ActiveBand()->RecordPosition(), Editor->LastInsertedPosition);
  EXPECT_EQ(Shown, QStringList());
}

TEST_F(PageViewTest, AReadOnlyUserGetsTheOutputCaptionAndNoWritingCommand) {
  BTRVI::ReadOnlyRights[5] = true;
  Editor->FormActivate();
  EXPECT_EQ(Editor->TButtonBearbeiten->text(), QStringLiteral("&Ausgabe"));
  for (QToolButton* b : {Editor->TButtonNeuanlegen, Editor->TButtonSpeichern, Editor->TButtonNichtSpeichern,
                         Editor->TButtonSearch, Editor->butPosImport, Editor->TButtonCopy})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  int calls = 0;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall&) { return ++calls > 0; });
  TPageEditor::Slots().Search(*Editor);
  TPageEditor::Slots().PosImport(*Editor);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Shown, QStringList());
}

TEST_F(DownPaymentViewTest, OpensOnItsInvoiceTextWithTheTotalBelowIt) {
  EXPECT_EQ(InvoiceTexts("00000"), 1);
  ASSERT_NE(Editor->CurrentPage(), nullptr);
  EXPECT_EQ(Editor->LastPage(), 1);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);
  TZRFreeTextBand* text = InvoiceTextBand();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(BandsOnPage<TZRFreeTextBand>(), 1);
  EXPECT_EQ(BandsOnPage<TZRGSumBand>(), 1);
  // Its body is the invoice-text chain, not the document's positions.
  EXPECT_EQ(BandsOnPage<TZRPosBand>(), 0);
  EXPECT_TRUE(Editor->TButtonSumme->isVisible());
  EXPECT_TRUE(Editor->miRechnungstext->isVisible());
  EXPECT_EQ(Shown, QStringList());
}

TEST_F(DownPaymentViewTest, InvoiceTextFocusesTheExistingOneInsteadOfMakingAnother) {
  ASSERT_EQ(InvoiceTexts("00000"), 1);
  ASSERT_NE(InvoiceTextBand(), nullptr);
  const int32_t stored = InvoiceTextBand()->RecordPosition();
  Editor->ScrollBox()->setFocus();
  Editor->miRechnungstext->trigger();
  WaitForPass();
  EXPECT_EQ(InvoiceTexts("00000"), 1);
  TZRFreeTextBand* text = InvoiceTextBand();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->RecordPosition(), stored);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus == text || text->isAncestorOf(focus));
  EXPECT_EQ(BandsOnPage<TZRFreeTextBand>(), 1);
  EXPECT_EQ(Shown, QStringList());
}

}  // namespace

namespace {

// A position band of the shown page, active.
TZRPosBand* ActivatePosition(TPageEditor* editor) {
  for (TZRCustomBand* b : editor->CurrentPage()->Bands)
    if (auto* pos = qobject_cast<TZRPosBand*>(b)) {
      pos->setFocus();
      QTest::qWait(20);
      return pos;
    }
  return nullptr;
}

TEST_F(PageViewTest, PositionsFromTheCatalogueAndFromImportedElements) {
  ASSERT_NE(ActivatePosition(Editor), nullptr);
  TVAccess pos;
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  auto stored = [&](const char* field) {
    if (TZRCustomBand* active = ActiveBand()) active->Deactivate(Editor);
    pos.SetPosition(Editor->LastInsertedPosition);
    EXPECT_EQ(pos.GetDirect(), 0);
    return pos.FieldValue(QLatin1String(field)).trimmed();
  };
  // A material not in the catalogue: the given account, texts, quantity (0 stays) and time.
  Editor->InsertFoundArticle(nullptr, 0, QString(), QLatin1Char('M'), QStringLiteral("NICHTDA"), QStringLiteral("m"),
                             QStringLiteral("Sonderteil"), QStringLiteral("nach Maß"), QString(), QString(), 0, 0, 0,
                             15, 0, false, false);
  EXPECT_NE(Editor->LastLookupStatus, 0);
  EXPECT_EQ(stored("KENNUNG"), QStringLiteral("M"));
  EXPECT_EQ(stored("POS_KONTO"), QStringLiteral("NICHTDA"));
  EXPECT_EQ(stored("POSBEZ1"), QStringLiteral("Sonderteil"));
  EXPECT_EQ(stored("MENGE01"), QStringLiteral("0"));
  for (const char* f : {"ZEIT11", "ZEIT12", "ZEIT13"}) EXPECT_EQ(stored(f), QStringLiteral("15")) << f;
  // Found with quantity 0: one.
  Editor->InsertFoundArticle(nullptr, 0, QString(), QLatin1Char('M'), QStringLiteral("1000"), QString(), QString(),
                             QString(), QString(), QString(), 0, 0, 0, 0, 0, false, false);
  EXPECT_EQ(Editor->LastLookupStatus, 0);
  EXPECT_EQ(stored("MENGE01"), QStringLiteral("1"));
  EXPECT_EQ(stored("POSBEZ1"), QStringLiteral("Kupferrohr 15 x 1 mm"));
  // A free position splits its text at the carriage return.
  Editor->InsertFoundArticle(nullptr, 0, QString(), QChar(0), QString(), QStringLiteral("%"),
                             QStringLiteral("Kabel\rNYM 3x1,5"), QString(), QString(), QString(), 0, 0, 0, 0, 0, false,
                             false);
  EXPECT_EQ(stored("POSBEZ1"), QStringLiteral("Kabel"));
  EXPECT_EQ(stored("POSBEZ2"), QStringLiteral("NYM 3x1,5"));
  EXPECT_EQ(stored("FESTON1"), QStringLiteral("True"));

  // External work, equipment and wage types that are not found leave the position as it is.
  const int32_t last = Editor->LastInsertedPosition;
  auto* band = qobject_cast<TZRPosBand*>(ActiveBand() ? ActiveBand() : nullptr);
  for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
    if (b->RecordPosition() == last) band = qobject_cast<TZRPosBand*>(b);
  ASSERT_NE(band, nullptr);
  for (QChar kind : {QLatin1Char('F'), QLatin1Char('G'), QLatin1Char('L'), QLatin1Char('X')}) {
    Editor->FillPositionFromMaster(band, kind, QStringLiteral("NICHTDA"), QString(), QString(), QString(), QString(),
                                   QString(), 3, 0, 0, 0, 0, false, false);
    band->Deactivate(Editor);
    EXPECT_EQ(stored("POSBEZ1"), QStringLiteral("Kabel")) << kind.toLatin1();
  }

  // Imported elements: nothing for both empty or an unknown kind; a lot takes the text.
  Editor->RelayoutPending = false;
  const int bands = int(Editor->CurrentPage()->Bands.size());
  Editor->ImportElement(QString(), QString(), QStringLiteral("leer"), 0, 0);
  EXPECT_FALSE(Editor->RelayoutPending);
  Editor->ImportElement(QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("fremd"), 0, 0);
  EXPECT_EQ(int(Editor->CurrentPage()->Bands.size()), bands);
  EXPECT_TRUE(Editor->RelayoutPending);
  Editor->ImportElement(QStringLiteral("L"), QString(), QStringLiteral("Neues Los"), 0, 0);
  TVAccess lot;
  ASSERT_TRUE(FC->OpenTable(18, &lot));
  lot.SetPosition(Editor->LastInsertedPosition);
  ASSERT_EQ(lot.GetDirect(), 0);
  EXPECT_EQ(lot.FieldValue(QStringLiteral("L_BEZ1")).trimmed(), QStringLiteral("Neues Los"));
  EXPECT_EQ(Shown, QStringList());
}

TEST_F(PageViewTest, AServiceBringsItsBillOfMaterialsOnceWithTheWagePriceOfThePosition) {
  // A service of its own with a material line of 30 minutes and a wage line.
  TVAccess lma;
  ASSERT_TRUE(FC->OpenTable(12, &lma));
  for (const char* art : {"M", "L"}) {
    lma.ClearBuffer();
    lma.SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
    lma.SetFieldValue(QStringLiteral("Pos_Konto"), QStringLiteral("TESTLEI"));
    lma.SetFieldValue(QStringLiteral("Naechst"), QString::fromLatin1(*art == 'M' ? "1" : "2"));
    lma.SetFieldValue(QStringLiteral("ST_Art"), QLatin1String(art));
    lma.SetFieldValue(QStringLiteral("Zeit1"), QStringLiteral("30"));
    lma.SetFieldValue(QStringLiteral("Preis1_1"), QStringLiteral("7"));
    lma.SetFieldValue(QStringLiteral("Menge1"), QStringLiteral("1"));
    ASSERT_EQ(lma.Insert(), 0);
  }
  TZRPosBand* band = ActivatePosition(Editor);
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(band->RereadRecord(), 0);
  BTRVI::StlPreisInPos = false;
  Editor->FKT_Erf->SetFieldValue(QStringLiteral("GEMKOSTEN"), QStringLiteral("10"));
  Editor->FKT_Erf->SetFieldValue(QStringLiteral("GEMKOSTENDM"), QStringLiteral("5"));
  Editor->POS_Erf->SetFieldValue(QStringLiteral("STDLOHN1"), QStringLiteral("50"));
  // Whatever lines the position had before go, so that the copy starts on an empty list.
  TKalkStueckliste stk;
  stk.SetTable(Editor->PMA_Erf);
  const QString lot = Editor->POS_Erf->FieldValue(QStringLiteral("LOSNR")).trimmed();
  const QString title = Editor->POS_Erf->FieldValue(QStringLiteral("TITELNR")).trimmed();
  const QString number = Editor->POS_Erf->FieldValue(QStringLiteral("POSNR")).trimmed();
  ASSERT_TRUE(stk.LoadBillOfMaterials(QStringLiteral("1100"), lot, title, number, 1));
  stk.KommNr = QStringLiteral("1100");
  ASSERT_EQ(stk.DeleteBillOfMaterials(), 0);
  ASSERT_EQ(Editor->CopyServiceBom(QLatin1Char('S'), QStringLiteral("TESTLEI")), 0);
  ASSERT_TRUE(stk.LoadBillOfMaterials(QStringLiteral("1100"), lot, title, number, 1));
  ASSERT_EQ(stk.FStkAnzahl, 2);
  EXPECT_DOUBLE_EQ(stk.Zeile(1).Preis[1][1], 30.0);  // 30 × (50 + 5 + 5) / 60
  EXPECT_DOUBLE_EQ(stk.Zeile(2).Preis[1][1], 7.0);   // a wage line keeps its price
  EXPECT_DOUBLE_EQ(stk.Zeile(1).Menge[3], 1.0);
  EXPECT_EQ(Shown, QStringList());
  // A second copy would double the list.
  EXPECT_EQ(Editor->CopyServiceBom(QLatin1Char('S'), QStringLiteral("TESTLEI")), 0);
  EXPECT_EQ(Shown, QStringList({QStringLiteral("Keine Übernahme möglich!\r\nStückliste schon vorhanden!")}));
  ASSERT_TRUE(stk.LoadBillOfMaterials(QStringLiteral("1100"), lot, title, number, 1));
  EXPECT_EQ(stk.FStkAnzahl, 2);
}

}  // namespace

namespace {

TEST_F(PageViewTest, SearchOnAnEmptyPositionFillsItInPlace) {
  ASSERT_NE(ActivatePosition(Editor), nullptr);
  // An empty position: a material not in the catalogue, quantity 0, no price.
  Editor->InsertFoundArticle(nullptr, 0, QString(), QLatin1Char('M'), QStringLiteral("LEER"), QString(),
                             QStringLiteral("leer"), QString(), QString(), QString(), 0, 0, 0, 0, 0, false, false);
  const int32_t empty = Editor->LastInsertedPosition;
  ASSERT_NE(ActiveBand(), nullptr);
  ASSERT_EQ(ActiveBand()->RecordPosition(), empty);
  // Stored and laid out before the search starts on it.
  ActiveBand()->Deactivate(Editor);
  for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  Editor->SetActiveBandOfs(empty);
  QTest::qWait(20);
  ASSERT_NE(ActiveBand(), nullptr);
  ASSERT_EQ(ActiveBand()->RecordPosition(), empty);
  TVAccess mat;
  ASSERT_TRUE(FC->OpenTable(6, &mat));
  mat.ClearBuffer();
  mat.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("1010"));
  ASSERT_EQ(mat.GetEqual(), 0);
  const int32_t material = mat.Position();
  bool pickMode = false;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    pickMode = call.PickMode;
    call.PickedKZ = QLatin1Char('M');
    call.PickedPosition = material;
    return true;
  });
  QPointer<TZRCustomPage> page = Editor->CurrentPage();
  Click(Editor->TButtonSearch);
  EXPECT_TRUE(pickMode);
  // Filled in place: the same page, no new layout pass.
  EXPECT_EQ(Editor->CurrentPage(), page.data());
  EXPECT_TRUE(Editor->TButtonLastPage->isEnabled());
  ASSERT_NE(ActiveBand(), nullptr);
  EXPECT_EQ(ActiveBand()->RecordPosition(), empty);
  ActiveBand()->Deactivate(Editor);
  TVAccess pos;
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  pos.SetPosition(empty);
  ASSERT_EQ(pos.GetDirect(), 0);
  EXPECT_EQ(pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed(), QStringLiteral("Pressfitting Bogen 90°"));
  EXPECT_EQ(pos.FieldValue(QStringLiteral("MENGE01")).trimmed(), QStringLiteral("1"));
}

TEST_F(PageViewTest, InvoiceTextAndClosingPartAreStoredAsTheirOwnTexts) {
  EXPECT_FALSE(Editor->FocusFreeTextBand(false));
  ASSERT_NE(ActivatePosition(Editor), nullptr);
  Editor->miRechnungstext->trigger();
  for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  EXPECT_EQ(InvoiceTexts("00000"), 1);
  EXPECT_EQ(InvoiceTexts("A"), 0);
  // The closing part is made from the last page, after the grand total.
  Click(Editor->TButtonFirstPage);
  Editor->miAbschlusstext->trigger();
  for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  EXPECT_EQ(InvoiceTexts("A"), 1);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, Editor->LastPage());
  EXPECT_EQ(Shown, QStringList());
}

TEST_F(PageViewTest, AServiceLookupFillsTheActivePositionFromTheService) {
  TZRPosBand* band = ActivatePosition(Editor);
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(ActiveBand(), band);
  band->FireLeiSearch(QStringLiteral("300"));
  band->Deactivate(Editor);
  TVAccess pos;
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  pos.SetPosition(band->RecordPosition());
  ASSERT_EQ(pos.GetDirect(), 0);
  EXPECT_EQ(pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed(), QStringLiteral("Anfahrtspauschale"));
  EXPECT_EQ(pos.FieldValue(QStringLiteral("KENNUNG")).trimmed(), QStringLiteral("S"));
}

// "Kopiere&n" on a position whose number holds "?": refused, the project selection stays shut.
TEST_F(PageViewTest, TheCopyIsRefusedOnAPositionNumberWithAQuestionMark) {
  int searches = 0;
  BandCalls::SetProjectSearchHook([&](QWidget*, TZRCustomBand*) { ++searches; });
  TZRPosBand* band = ActivatePosition(Editor);
  ASSERT_NE(band, nullptr);
  ASSERT_NE(band->NumberEdit(), nullptr);
  const QString number = band->NumberEdit()->text();
  band->NumberEdit()->setText(number.trimmed() + QLatin1Char('?'));
  Shown.clear();
  Click(Editor->TButtonCopy);
  QTest::qWait(20);
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Kopiervorgang nicht möglich, bitte die Eingabe prüfen.")});
  EXPECT_EQ(searches, 0);
  // With the number put right the selection opens.
  ASSERT_EQ(ActiveBand(), band);
  band->NumberEdit()->setText(number);
  Shown.clear();
  Click(Editor->TButtonCopy);
  QTest::qWait(20);
  EXPECT_EQ(searches, 1) << Shown.join(QStringLiteral(" | ")).toStdString();
}

// F2 in a position: in the short text it opens the long-text editor (the text's own key), in
// the quantity field and in the long text it runs the master-data search.
TEST_F(PageViewTest, F2InAPositionsShortTextEditsTheLongTextElsewhereItSearches) {
  const TPageEditor::Commands saved = TPageEditor::Slots();
  int searches = 0;
  TPageEditor::Slots().Search = [&](TPageEditor&) { ++searches; };
  TZRPosBand* band = ActivatePosition(Editor);
  ASSERT_NE(band, nullptr);
  ASSERT_TRUE(band->ShortMode());
  QStringList modal;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      modal << QString::fromLatin1(w->metaObject()->className());
      w->close();
    }
  });
  closer.start(50);
  auto f2 = [&](QWidget* field) {
    // The long-text editor's window took the activation with it.
    QApplication::setActiveWindow(Editor);
    field->setFocus();
    QTest::qWait(10);
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_F2);
    QTest::qWait(150);
  };
  ASSERT_NO_FATAL_FAILURE(f2(band->TextEdit()));
  EXPECT_EQ(searches, 0);
  EXPECT_EQ(modal, QStringList{QStringLiteral("TLongTextEditor")});
  modal.clear();
  ASSERT_NO_FATAL_FAILURE(f2(band->QuantityEdit()));
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(modal.isEmpty()) << modal.join(QStringLiteral(", ")).toStdString();
  // The long text shown ("K&urztext" off): the text field leaves F2 to the window.
  Click(Editor->TButtonShortLong);
  QTest::qWait(50);
  band = qobject_cast<TZRPosBand*>(ActiveBand());
  if (!band) band = ActivatePosition(Editor);
  ASSERT_NE(band, nullptr);
  ASSERT_FALSE(band->ShortMode());
  ASSERT_NO_FATAL_FAILURE(f2(band->TextEdit()));
  closer.stop();
  EXPECT_EQ(searches, 2);
  EXPECT_TRUE(modal.isEmpty()) << modal.join(QStringLiteral(", ")).toStdString();
  TPageEditor::Slots() = saved;
}

}  // namespace
