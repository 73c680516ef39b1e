// The page editor's hand-offs of the active position on the demo invoice R-1100: the
// calculation (F3) and the bill of materials (F4) reach the calculation window in their modes and
// refresh the page as the window reports, the take-off (F8) and a dropped text reach the take-off
// window, the change callback reaches the band (not a band freed since), the suppliers (F6)
// reach their window; the price alignment walks the document and lists what it could not write.
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "BTRVIParams.h"
#include "CalcCalls.h"
#include "DocumentRecords.h"
#include "EditorWindowFixture.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "PageEdit.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRInfo.h"
#include "ZRPages.h"
#include "ZRPosBand.h"

namespace {

// The take-off window as the editor drives it: it records what it was given and, when stored,
// reports Quantity through the callback (or Error through the error event first).
class TFakeTakeoff : public TTakeoffWindow {
 public:
  struct TLog {
    int RecordPosition = 0, FirstPosition = 0, PartIndex = 0;
    QString Tag, Text;
    bool Loaded = false, LoadOnShow = true, Stored = false, Shown = false, ErrorHooked = false;
  };
  TFakeTakeoff(TLog& log, double quantity, int error, QString stored)
      : FLog(log), FQuantity(quantity), FError(error), FText(std::move(stored)) {}
  void OpenPosition(int recordPosition, int firstPosition, const QString& tag, int partIndex) override {
    FLog.RecordPosition = recordPosition;
    FLog.FirstPosition = firstPosition;
    FLog.Tag = tag;
    FLog.PartIndex = partIndex;
  }
  void SetOnQuantityStored(TQuantityStored event) override { FStored = std::move(event); }
  void SetOnCalcError(std::function<void(int)> event) override {
    FOnError = std::move(event);
    FLog.ErrorHooked = bool(FOnError);
  }
  void LoadMeasurement() override {
    FLog.Loaded = true;
    FShownText = FText;
  }
  void SetLoadOnShow(bool on) override { FLog.LoadOnShow = on; }
  QString Text() const override { return FShownText; }
  void SetText(const QString& text) override { FShownText = text; }
  void SetModified(bool) override {}
  bool SaveAndStore() override {
    FLog.Stored = true;
    FLog.Text = FShownText;
    // The evaluator may report its error twice in one evaluation: the editor asks once.
    if (FError != 0)
      for (int i = 0; i < 2; ++i)
        if (FOnError) FOnError(FError);
    if (FStored) FStored(nullptr, QStringLiteral("MAS"), FQuantity, nullptr);
    return true;
  }
  int ShowModal() override {
    FLog.Shown = true;
    if (FStored && FError == 0) FStored(nullptr, QStringLiteral("MAS"), FQuantity, nullptr);
    return 1;
  }

 private:
  TLog& FLog;
  double FQuantity;
  int FError;
  QString FText, FShownText;
  TQuantityStored FStored;
  std::function<void(int)> FOnError;
};

class PageEditorPositionHandOffTest : public TEditorWindowFixture {
 protected:
  void SetUp() override {
    TEditorWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    TPageEditor::InstallHandOffCommands();
    SetKalkulationHook([this](QWidget* owner, TKalkulationCall& call) {
      EXPECT_EQ(owner, Editor.data());
      Calls.push_back(call);
      if (OnKalk) OnKalk(call);
      return true;
    });
    SetTakeoffWindowHook([this](QWidget*) -> std::unique_ptr<TTakeoffWindow> {
      ++Takeoffs;
      return std::make_unique<TFakeTakeoff>(Log, Quantity, Error, StoredLines);
    });
  }
  void TearDown() override {
    SetKalkulationHook({});
    SetTakeoffWindowHook({});
    TEditorWindowFixture::TearDown();
  }

  // The n-th position band of the shown page whose article kind is the letter.
  TZRPosBand* Position(QChar kind, int n = 0) {
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
      if (auto* p = qobject_cast<TZRPosBand*>(b); p && p->Values().Kennung == kind && n-- == 0) return p;
    return nullptr;
  }
  void Activate(TZRPosBand* band) {
    band->QuantityEdit()->setFocus();
    QTest::qWait(5);
    ASSERT_EQ(Editor->GetActiveBand(false), band);
  }
  void Click(QToolButton* button) {
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // A re-layout was started: the last-page button waits for its end.
  bool Relaid() const { return !Editor->TButtonLastPage->isEnabled(); }
  double Total(TZRPosBand* band) { return band->TotalEdit()->text().isEmpty() ? 0 : Number(band->TotalEdit()->text()); }
  static double Number(const QString& text) {
    double v = 0;
    GermanFormat::TryStrToFloat(QString(text).remove(QLatin1Char('.')), v);
    return v;
  }

  std::vector<TKalkulationCall> Calls;
  std::function<void(TKalkulationCall&)> OnKalk;
  TFakeTakeoff::TLog Log;
  int Takeoffs = 0, Error = 0;
  double Quantity = 0;
  QString StoredLines;
};

TEST_F(PageEditorPositionHandOffTest, CalculationRefreshesThePageAsTheWindowReports) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  TZRPosBand* target = Position(QLatin1Char('S'));
  TZRPosBand* other = Position(QLatin1Char('S'), 1);
  ASSERT_TRUE(target && other);
  EXPECT_EQ(Editor->TButtonKalk->toolTip(), QStringLiteral("Positionskalkulation, Endpreiskalkulation = F3"));
  EXPECT_EQ(Editor->TButtonStkl->toolTip(), QStringLiteral("Positionsstückliste = F4"));
  EXPECT_EQ(Editor->TButtonAufmass->toolTip(), QStringLiteral("Positionsaufmass= F8"));
  struct TCase {
    const char* Name;
    bool HeadWritten, Repriced;
  };
  const TCase cases[] = {{"unchanged", false, false}, {"head written", true, false}, {"repriced", false, true}};
  double quantity = 3;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Activate(target));
    const size_t before = Calls.size();
    // A quantity typed into the other band without its edit event: only the page's
    // recalculation takes it into the total.
    const double price = Number(other->PriceEdit()->text());
    other->QuantityEdit()->SetAsFloat(++quantity);
    OnKalk = [&](TKalkulationCall& call) {
      call.FKopfGeschrieben = c.HeadWritten;
      call.FPositionenNeu = c.Repriced;
    };
    ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonKalk));
    ASSERT_EQ(Calls.size(), before + 1);
    const TKalkulationCall& call = Calls.back();
    EXPECT_EQ(call.Modus, 1);
    EXPECT_FALSE(call.OhneEndpreis);
    EXPECT_EQ(call.PositionRecord, target->RecordPosition());
    EXPECT_EQ(call.ProjektKey, QStringLiteral("1100"));
    EXPECT_EQ(call.ErstePos, Editor->FKT_Erf->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt());
    EXPECT_EQ(Relaid(), c.Repriced);
    EXPECT_EQ(Total(other) == TForm_Controll::Round2(price * quantity), c.HeadWritten) << Total(other);
    // The band is active again, and the callback reaches it.
    EXPECT_EQ(Editor->GetActiveBand(false), target);
    EXPECT_EQ(Editor->TargetBand.data(), target);
    if (Relaid()) {
      ASSERT_NO_FATAL_FAILURE(WaitForPass());
    }
  }
  // A window that fails: the band is active again and the error goes on to the caller.
  ASSERT_NO_FATAL_FAILURE(Activate(target));
  OnKalk = [](TKalkulationCall&) { throw std::runtime_error("Kalkulation"); };
  EXPECT_THROW(Editor->TButtonKalkClick(), std::runtime_error);
  EXPECT_EQ(Editor->GetActiveBand(false), target);
  OnKalk = nullptr;
  // A percentage position is not calculated.
  ASSERT_NO_FATAL_FAILURE(Activate(target));
  target->UnitEdit()->setText(QStringLiteral(" % "));
  const size_t before = Calls.size();
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonKalk));
  EXPECT_EQ(Calls.size(), before);
}

TEST_F(PageEditorPositionHandOffTest, BillOfMaterialsOnlyForServicesAndManualPositionsAndAlwaysRelays) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  TZRPosBand* service = Position(QLatin1Char('S'));
  TZRPosBand* material = Position(QLatin1Char('M'));
  ASSERT_TRUE(service && material);
  ASSERT_NO_FATAL_FAILURE(Activate(service));
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonStkl));
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Modus, 0);
  EXPECT_EQ(Calls[0].PositionRecord, service->RecordPosition());
  EXPECT_TRUE(Relaid());
  ASSERT_NO_FATAL_FAILURE(WaitForPass());
  for (char kind : {'M', 'L', 'F', 'G'}) {
    SCOPED_TRACE(kind);
    ASSERT_NO_FATAL_FAILURE(Activate(material));
    material->Values().Kennung = QLatin1Char(kind);
    ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonStkl));
    EXPECT_EQ(Calls.size(), 1u);
    EXPECT_FALSE(Relaid());
  }
  // A manual position goes; F4 reaches it from the band.
  material->Values().Kennung = QLatin1Char('X');
  material->QuantityEdit()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
  for (int i = 0; i < 40 && Calls.size() < 2; ++i) QTest::qWait(25);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].PositionRecord, material->RecordPosition());
}

TEST_F(PageEditorPositionHandOffTest, AfterAWindowTheClickedBandIsTheOneEveryCommandUses) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  ASSERT_TRUE(Position(QLatin1Char('S')) && Position(QLatin1Char('S'), 2));
  // The user clicks into a band's text where it is on screen.
  auto clickInto = [this](TZRPosBand* band) {
    QWidget* edit = band->QuantityEdit();
    ASSERT_TRUE(edit->isVisible());
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QTest::qWait(5);
  };
  auto framed = [this] {
    int n = 0;
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands) n += b->Focused() || !b->Left() ? 1 : 0;
    return n;
  };
  // The bill of materials on the first service lays the page out anew.
  ASSERT_NO_FATAL_FAILURE(clickInto(Position(QLatin1Char('S'))));
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonStkl));
  ASSERT_EQ(Calls.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(WaitForPass());
  // Then the second service is clicked and calculated, the third measured.
  TZRPosBand* second = Position(QLatin1Char('S'), 1);
  ASSERT_NO_FATAL_FAILURE(clickInto(second));
  EXPECT_EQ(Editor->GetActiveBand(false), second);
  EXPECT_EQ(framed(), 1);
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonKalk));
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].PositionRecord, second->RecordPosition());
  TZRPosBand* third = Position(QLatin1Char('S'), 2);
  ASSERT_NO_FATAL_FAILURE(clickInto(third));
  EXPECT_EQ(Editor->GetActiveBand(false), third);
  EXPECT_EQ(framed(), 1);
  Quantity = 4;
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonAufmass));
  ASSERT_EQ(Takeoffs, 1);
  EXPECT_EQ(Log.RecordPosition, third->RecordPosition());
  EXPECT_DOUBLE_EQ(Number(third->QuantityEdit()->text()), 4);
}

TEST_F(PageEditorPositionHandOffTest, TakeOffQuantityReachesTheBandButNotABandFreedSince) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  TZRPosBand* target = Position(QLatin1Char('S'));
  ASSERT_TRUE(target);
  Editor->PartNumber = 2;
  Quantity = 12.5;
  ASSERT_NO_FATAL_FAILURE(Activate(target));
  const double price = Number(target->PriceEdit()->text());
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonAufmass));
  ASSERT_EQ(Takeoffs, 1);
  EXPECT_EQ(Log.RecordPosition, target->RecordPosition());
  EXPECT_EQ(Log.PartIndex, 3);
  EXPECT_EQ(Log.Tag, QStringLiteral("1100"));
  EXPECT_TRUE(Log.Shown);
  EXPECT_DOUBLE_EQ(Number(target->QuantityEdit()->text()), 12.5);
  EXPECT_DOUBLE_EQ(Total(target), TForm_Controll::Round2(price * 12.5));
  EXPECT_TRUE(target->Modified());
  EXPECT_FALSE(Relaid());
  // A late callback after the page was built anew: the band is gone and nothing happens.
  Editor->MakePage(1, false);
  EXPECT_TRUE(Editor->TargetBand.isNull());
  Editor->PositionChanged(nullptr, QStringLiteral("MAS"), 99, nullptr);
  // F8 reaches the take-off from the band's field.
  TZRPosBand* again = Position(QLatin1Char('S'));
  ASSERT_NO_FATAL_FAILURE(Activate(again));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
  for (int i = 0; i < 40 && Takeoffs < 2; ++i) QTest::qWait(25);
  EXPECT_EQ(Takeoffs, 2);
}

TEST_F(PageEditorPositionHandOffTest, ADroppedTextIsMeasured) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  TZRPosBand* target = Position(QLatin1Char('S'));
  ASSERT_TRUE(target);
  struct TCase {
    const char* Name;
    bool ShowEditor;
    bool Ctrl;
    const char* Item;  // with Ctrl: the item chosen
    int Error;
    const char* Text;  // the lines stored
    bool Loaded, Shown;
    int Questions;
    int Answer;  // to the question
  };
  const int no = int(mrNo), yes = int(mrYes);
  const TCase cases[] = {
      {"append at once", false, false, nullptr, 0, "old\r\nnew", true, false, 0, no},
      {"Ctrl, overwrite, editor shown", true, true, "Überschreiben", 0, "new", false, true, 0, no},
      {"Ctrl, append, editor shown", true, true, "Anhängen", 0, "old\r\nnew", true, true, 0, no},
      {"unfinished term asks once", false, false, nullptr, 3, "old\r\nnew", true, false, 1, no},
      {"the user corrects the lines", false, false, nullptr, 3, "old\r\nnew", true, true, 1, yes},
      {"unknown error asks nothing", false, false, nullptr, 9, "old\r\nnew", true, false, 0, no},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    BTRVI::DragShowMassEdit = c.ShowEditor;
    Answer = c.Answer;
    Error = c.Error;
    Quantity = 7;
    StoredLines = QStringLiteral("old");
    Log = {};
    Shown.clear();
    TZRPosBand* band = Position(QLatin1Char('S'));
    ASSERT_NO_FATAL_FAILURE(Activate(band));
    // The drop as the user makes it, on the band's quantity field.
    QMimeData data;
    data.setText(QStringLiteral("  new  "));
    QWidget* field = band->QuantityEdit();
    const QPoint at = field->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, c.Ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, c.Ctrl ? Qt::ControlModifier : Qt::NoModifier);
    if (c.Item) {
      // The user picks the item from the menu that opened at the drop.
      auto* picker = new QTimer(Editor);
      picker->setInterval(30);
      QObject::connect(picker, &QTimer::timeout, [this, picker, item = QString::fromUtf8(c.Item)] {
        auto* menu = Editor->findChild<QMenu*>(QStringLiteral("PopupDrop"));
        if (!menu || !menu->isVisible()) return;
        QStringList items;
        for (QAction* a : menu->actions()) items << a->text();
        EXPECT_EQ(items, (QStringList{QStringLiteral("Anhängen"), QStringLiteral("Überschreiben")}));
        for (QAction* a : menu->actions())
          if (a->text() == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            break;
          }
        picker->deleteLater();
      });
      picker->start();
    }
    const int before = Takeoffs;
    QApplication::sendEvent(field, &drop);
    EXPECT_EQ(field->property("text").toString().contains(QLatin1String("new")), false);
    for (int i = 0; i < 80 && Takeoffs == before; ++i) QTest::qWait(25);
    ASSERT_EQ(Takeoffs, before + 1);
    EXPECT_TRUE(Log.Stored);
    EXPECT_EQ(Log.Text, QString::fromUtf8(c.Text));
    EXPECT_EQ(Log.Loaded, c.Loaded);
    EXPECT_EQ(Log.Shown, c.Shown);
    EXPECT_EQ(Log.ErrorHooked, !c.ShowEditor && c.Error == 0);  // unhooked once asked
    int questions = 0;
    for (const QString& s : Shown)
      if (s.startsWith(QStringLiteral("In der Massenberechnung ist ein Fehler aufgetreten!"))) {
        ++questions;
        EXPECT_EQ(s, QStringLiteral("In der Massenberechnung ist ein Fehler aufgetreten!\rNicht abgeschlossener "
                                    "Therm.\r\rMassenberechnung korrigieren?"));
      }
    EXPECT_EQ(questions, c.Questions);
    // The document is laid out again; the quantity came through the callback.
    ASSERT_NO_FATAL_FAILURE(WaitForPass());
    if (auto* band = qobject_cast<TZRPosBand*>(Editor->TargetBand.data())) {
      EXPECT_DOUBLE_EQ(Number(band->QuantityEdit()->text()), 7);
    }
  }
}

TEST_F(PageEditorPositionHandOffTest, SuppliersReachTheirWindowForTheActivePosition) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  QStringList calls;
  Editor->SupplierAssignmentHook = [&](const QString& key, const QString& lot, const QString& title,
                                       const QString& pos) {
    calls << key.trimmed() + QLatin1Char('|') + lot + QLatin1Char('|') + title + QLatin1Char('|') + pos;
  };
  TZRPosBand* target = Position(QLatin1Char('M'));
  ASSERT_NO_FATAL_FAILURE(Activate(target));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  for (int i = 0; i < 40 && calls.isEmpty(); ++i) QTest::qWait(25);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0], QStringLiteral("1100|") + target->LotNr() + QLatin1Char('|') + target->TitleNr() +
                          QLatin1Char('|') + target->PosNr());
}

TEST_F(PageEditorPositionHandOffTest, PriceAlignmentListsALockedPositionAndAlignsTheRest) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  EXPECT_EQ(Editor->TButtonKalkAbgleich->toolTip(), QStringLiteral("Abgleich geänderter Preise aus den Stammdaten"));
  // Without a first element nothing is asked.
  const QString erste = Editor->FKT_Erf->FieldValue(QStringLiteral("ERSTEPOS"));
  Editor->FKT_Erf->SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonKalkAbgleich));
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
  Editor->FKT_Erf->SetFieldValue(QStringLiteral("ERSTEPOS"), erste);
  // Cancel ends it.
  Answer = int(mrCancel);
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonKalkAbgleich));
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Achtung: \r\rHierdurch werden alle Preise des Projektes")));
  EXPECT_FALSE(Relaid());

  // A second workstation holds one position.
  TZRPosBand* held = Position(QLatin1Char('M'));
  ASSERT_TRUE(held);
  const QString heldNumber = held->PosNr().trimmed();
  TVAccess other;
  other.SetClientId(SecondWorkstationId(7));
  ASSERT_TRUE(FC->OpenTable(20, &other));
  other.SetPosition(held->RecordPosition());
  ASSERT_EQ(other.GetDirect(200), 0);
  Answer = int(mrYes);
  const QStringList info = NoticeDuring([&] { Click(Editor->TButtonKalkAbgleich); });
  EXPECT_TRUE(info.contains(QStringLiteral("- Kommnr./Pos. 1100/") + heldNumber +
                            QStringLiteral(": wird an einem anderen Arbeitsplatz bearbeitet.")))
      << info.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Editor->AlignmentNotes, info);
  // The controls are back and page 1 is shown.
  EXPECT_FALSE(Editor->ProgressBarAbgleich->isVisible());
  EXPECT_TRUE(Editor->TButtonSpeichern->isEnabled());
  EXPECT_TRUE(Editor->TButtonKalkAbgleich->isEnabled());
  EXPECT_TRUE(Editor->WorkPage()->isEnabled());
  ASSERT_NE(Editor->CurrentPage(), nullptr);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);
  other.Unlock(0);
}

}  // namespace
