// "Erfa&ssen" in the planning window as a user works it on the demo root, with the real page
// editor: the button offered per entry, the entry's invoice opened or a new one started with
// the entry's presets, an open editor brought to the front, and the editor's end (a booked print
// advancing the contract and deleting the entry, an unbooked document's key kept for the next
// capture, also when the user moved on or closed the planning window).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "DemoRoot.h"
#include "DocPrintCall.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "ProjectHeadCalls.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "StoerPlan.h"
#include "WartPlan.h"
#include "WartTables.h"
#include "BTRVTables.h"
#include "WindowOpener.h"

// Drives the planning windows and the page editor with mouse and key events inside one QMdiArea
// and checks the grid and the stored tables. SetUp replaces the global data module and
// FormControll and answers messages, prints and the document head through hooks, which also record
// what they were handed. The capture tests select an entry, click the command, wait for the
// editor's pass and close the editor, with or without a booked print; contract and entry are
// checked after that. TearDown restores the globals and removes the hooks.
class PlanCaptureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QString root;
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FSettings.DataDir = BTRVI::DataDir;
    for (size_t i = 1; i < FSettings.Pfad.size(); ++i) FSettings.Pfad[i] = FSettings.DataDir;
    FModule.SetSettingsSource([this] { return FSettings; });
    FOldModule = btrv::DM_Btrieve;
    btrv::DM_Btrieve = &FModule;
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    // A message with a Yes button is answered No, any other with OK. The texts collect in Shown,
    // which several checks print when they fail.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(m.Buttons & mbYes ? mrNo : mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    // Copied before RegisterEditorWindows runs, so that TearDown can bring back the slots as they
    // were before the test.
    FSaved = TPageEditor::Slots();
    FOpener = std::make_unique<TWindowOpener>(&FArea);
    RegisterEditorWindows(FOpener.get());
    // Answers the print call with the value that Print put into BookNext before its click, and
    // counts the calls.
    SetDocPrintHook([this](QWidget*, TDocPrintCall& call) {
      ++Prints;
      call.Booked = BookNext;
      return true;
    });
    // Answers the head dialog of a new document and copies the presets for the tests. When
    // MaintenanceInvoiceData gives null, the Preset members keep their start values.
    SetDocumentDatenHook([this](QWidget* owner, TDocumentDatenCall& call) {
      if (TMaintenanceInvoiceData* data = MaintenanceInvoiceData(owner)) {
        PresetPrice = data->FlatPrice;
        PresetCounter = data->PlanEntryCounter;
        PresetKind = data->NewAddressKind;
        PresetName2 = data->NewAddress.Name2;
        PresetFault = data->FaultOrderCounter;
        PresetFromFault = data->FromFaultService;
        PresetInvoice = data->InvoiceAccount;
      }
      // Each new document gets the key 7001, which the tests later look for in the plan entry.
      call.Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("7001")));
      call.Head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
      call.Head->SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10002"));
      call.Head->SetFieldValue(QStringLiteral("RechnNr"), QStringLiteral("R-7001"));
      call.Cancelled = false;
      call.DocKind = 3;
      return true;
    });
    FArea.resize(1200, 900);
    FArea.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FArea));
  }
  void TearDown() override {
    // The windows go first, while the hooks, FormControll and the data module are still in place.
    // subWindowList returns a list of its own, so deleting inside the loop does not disturb it.
    for (QMdiSubWindow* sub : FArea.subWindowList()) delete sub;
    TPageEditor::Slots() = FSaved;
    SetDocPrintHook({});
    SetDocumentDatenHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    btrv::DM_Btrieve = FOldModule;
    // Takes back settings such as BetrInRec, which one test switches on and which would otherwise
    // carry over into the next.
    BTRVI::ResetToInitialValues();
  }

  // Stores the window in FWindow, which Command, ClickCommand and ClickEntry work on, so it must
  // be called before them. WA_DeleteOnClose destroys the window on closing, and FWindow then turns
  // null by itself.
  TWartPlan* OpenPlanning() {
    auto* w = new TWartPlan(nullptr, &FModule);
    w->OpenEditor = [this] { return FOpener->OpenChildWindow(9, QStringLiteral("Wartungsrechnungen")); };
    QMdiSubWindow* sub = FArea.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(1000, 700);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    FWindow = w;
    return w;
  }
  QAction* Command(const QString& text) {
    for (QAction* a : FWindow->ToolBar->actions())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no command " << text.toStdString();
    return nullptr;
  }
  // Clicks the real button instead of triggering the action, so a disabled command does not react.
  // An ASSERT in here leaves only this helper, which is why the tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void ClickCommand(const QString& text) {
    QAction* a = Command(text);
    ASSERT_NE(a, nullptr);
    QWidget* button = FWindow->ToolBar->widgetForAction(a);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
  }
  // A click on the row of the entry whose field has this value.
  void ClickEntry(const char* field, const QString& value) {
    QString key;
    // The loop does not stop at a hit: of several matching rows the last is clicked, so the value
    // should be unique to the entry.
    for (int i = 0; i < FWindow->Grid->RowCount(); ++i)
      if (FWindow->Grid->Value(FWindow->Grid->KeyAt(i), QString::fromLatin1(field)) == value) key = FWindow->Grid->KeyAt(i);
    ASSERT_FALSE(key.isEmpty()) << field << "=" << value.toStdString();
    TZRGridView* view = FWindow->Grid->View();
    const QRect r = view->visualRect(FWindow->Grid->IndexOf(key));
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  }
  QList<TPageEditor*> Editors() { return FArea.findChildren<TPageEditor*>(); }
  // Closes the sub window around the editor, or the editor itself when it has none, and waits up
  // to 100 × 20 ms = 2 s for its destruction, which turns the guard null. The caller's pointer
  // must not be used afterwards. Checks on the editor's end belong after this call.
  void CloseEditor(TPageEditor* editor) {
    QPointer<TPageEditor> guard(editor);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget()))
      sub->close();
    else
      editor->close();
    for (int i = 0; i < 100 && guard; ++i) QTest::qWait(20);
    EXPECT_TRUE(guard.isNull());
  }
  // The enabled last-page button is the sign that the pass is done. After 400 × 25 ms = 10 s the
  // wait ends without reporting a failure.
  void WaitForPass(TPageEditor* editor) {
    for (int i = 0; i < 400 && !editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  }
  void Print(TPageEditor* editor, bool booked) {
    BookNext = booked;
    QTest::mouseClick(editor->TButtonDrucken, Qt::LeftButton);
    QTest::qWait(20);
  }
  // A plan entry of the demo's second project: site 002, contract 002 (billed by effort, 60,00).
  void AddEntry(const char* vertrag, int wartStatus, const char* termin) {
    btrv::TBTRVTable plan;
    OpenWartTable(FModule, 80, plan);
    plan.Insert();
    // The first element spells out the pair type so that the list's type can be deduced; the bare
    // braces then convert to it. FKTProjektNr is not set, so the entry starts without a document
    // key.
    for (const auto& [f, v] : {std::pair<const char*, QString>{"Termin", QString::fromLatin1(termin)},
                               {"ProjNr", QStringLiteral("2")},
                               {"StOrtNr", QStringLiteral("002")},
                               {"AnlNr", QStringLiteral("001")},
                               {"VertragNR", QString::fromLatin1(vertrag)},
                               {"Kunde", QStringLiteral("10003")},
                               {"WartStatus", QString::number(wartStatus)}})
      plan.FieldByName(QString::fromLatin1(f)).SetAsString(v);
    plan.Post();
    plan.Close();
  }
  QString ContractTermin(int konto, const char* site, const char* vertrag) {
    btrv::TBTRVTable contracts;
    OpenWartTable(FModule, 78, contracts);
    contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(0));
    const bool found = contracts.GetEqual({konto, QString::fromLatin1(site), QStringLiteral("001"), QString::fromLatin1(vertrag)});
    const QString termin = found ? contracts.FieldByName(QStringLiteral("Termin")).AsString() : QStringLiteral("-");
    contracts.Close();
    return termin;
  }
  // The FKTProjektNr of the entry due on that day; "(gelöscht)" when there is none.
  QString EntryKey(const QString& termin) {
    // From "01.02.2030 2.002.002=7001" the part after the equals sign is 7001. An entry without a
    // key gives an empty string, which stays distinct from "(gelöscht)".
    for (const QString& e : EntryKeys())
      if (e.startsWith(termin + QLatin1Char(' '))) return e.section(QLatin1Char('='), 1);
    return QStringLiteral("(gelöscht)");
  }
  // The plan entries as "Termin P.S.V=key", in counter order.
  QStringList EntryKeys() {
    btrv::TBTRVTable plan;
    OpenWartTable(FModule, 80, plan);
    plan.SetIndexName(plan.IndexDefs().IndexNameByNumber(8));
    QStringList out;
    for (plan.First(); !plan.Eof(); plan.Next())
      out << plan.FieldByName(QStringLiteral("Termin")).AsString().trimmed() + QLatin1Char(' ') +
                 plan.FieldByName(QStringLiteral("ProjNr")).AsString().trimmed() + QLatin1Char('.') +
                 plan.FieldByName(QStringLiteral("StOrtNr")).AsString().trimmed() + QLatin1Char('.') +
                 plan.FieldByName(QStringLiteral("VertragNR")).AsString().trimmed() + QLatin1Char('=') +
                 plan.FieldByName(QStringLiteral("FKTProjektNr")).AsString().trimmed();
    plan.Close();
    return out;
  }
  // The 15th of next month, the due date of the demo's entry with key 1100. On 31.01.2025 the
  // steps are 01.01., 01.02. and 15.02.2025; starting from the first day keeps a short month from
  // shifting the result.
  static QString Due1() {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1).addMonths(1).addDays(14).toString(QStringLiteral("dd.MM.yyyy"));
  }

  // Members are destroyed in reverse order: the opener goes before the area it points to, and the
  // data directory goes last.
  QTemporaryDir FDir;
  btrv::TDMBtrieveSettings FSettings;
  btrv::TDM_Btrieve FModule;
  btrv::TDM_Btrieve* FOldModule = nullptr;
  std::unique_ptr<TForm_Controll> FC;
  QMdiArea FArea;
  std::unique_ptr<TWindowOpener> FOpener;
  TPageEditor::Commands FSaved;
  QPointer<TWartPlan> FWindow;
  QStringList Shown;
  int Prints = 0;
  bool BookNext = false;
  double PresetPrice = -1;
  // -2 means that the head hook has not written here; -1 is a value it can receive, for an invoice
  // without a plan entry.
  int PresetCounter = -2;
  QString PresetKind, PresetName2;
  int PresetFault = -2;
  bool PresetFromFault = false;
  QString PresetInvoice;
};

TEST_F(PlanCaptureWindow, TheDemoEntryOpensInvoice1100AndItsBookedPrintAdvancesTheContract) {
  TWartPlan* w = OpenPlanning();
  QAction* erfassen = Command(QStringLiteral("Erfa&ssen"));
  ASSERT_NE(erfassen, nullptr);
  EXPECT_EQ(erfassen->toolTip(), QStringLiteral("Rechnung nach Aufwand erfassen!"));
  EXPECT_FALSE(erfassen->isEnabled());
  EXPECT_FALSE(w->L_FKTProjektNr->isVisible());
  // The other entry of the contract is still being worked on ("Warten"): not offered.
  ASSERT_NO_FATAL_FAILURE(ClickEntry("Termin", QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
  EXPECT_FALSE(erfassen->isEnabled());
  const int rows = w->Grid->RowCount();
  ASSERT_NO_FATAL_FAILURE(ClickEntry("FKTProjektNr", QStringLiteral("1100")));
  EXPECT_TRUE(erfassen->isEnabled());
  EXPECT_TRUE(w->L_FKTProjektNr->isVisible());
  EXPECT_EQ(w->L_FKTProjektNr->text(), QStringLiteral("Kom.Nr.:"));
  EXPECT_EQ(w->Detail(QStringLiteral("WPL.FKTProjektNr"))->text(), QStringLiteral("1100"));
  EXPECT_EQ(w->CB_EintragLoeschen->toolTip(),
            QStringLiteral("nach Rechnungsdruck mit Verbuchung Termin erhöhen + Eintrag löschen?"));
  // The box decides whether the entry goes at the editor's end. Left unticked, the entry stays
  // although the contract advances.
  QTest::mouseClick(w->CB_EintragLoeschen, Qt::LeftButton);
  ASSERT_TRUE(w->CB_EintragLoeschen->isChecked());

  ASSERT_NO_FATAL_FAILURE(ClickCommand(QStringLiteral("Erfa&ssen")));
  ASSERT_EQ(Editors().size(), 1) << Shown.join(QStringLiteral(" | ")).toStdString();
  TPageEditor* editor = Editors().first();
  EXPECT_TRUE(editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(editor->GetProjectKey(), QStringLiteral("1100"));
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Wartungsrechnungen"));
  EXPECT_TRUE(editor->WartungMode());
  EXPECT_TRUE(editor->FromPlanning);
  EXPECT_FALSE(EditorBookedFlag(editor));
  WaitForPass(editor);

  // A second capture only brings the open editor to the front; the planning stays usable.
  FArea.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
  ASSERT_NO_FATAL_FAILURE(ClickCommand(QStringLiteral("Erfa&ssen")));
  EXPECT_EQ(Editors().size(), 1);
  // The planning was made active just before the click, so it is the command that brought the
  // editor forward.
  EXPECT_EQ(FArea.activeSubWindow(), editor->parentWidget());

  // Booked, then a preview that books nothing: the booked invoice still counts.
  Print(editor, true);
  EXPECT_TRUE(EditorBookedFlag(editor));
  Print(editor, false);
  EXPECT_EQ(Prints, 2);
  EXPECT_TRUE(EditorBookedFlag(editor));
  const QString due = Due1();
  // A booked print has run, yet the contract still has its old date: the advance belongs to the
  // editor's end, not to the print.
  EXPECT_EQ(ContractTermin(1, "001", "001"), due);
  CloseEditor(editor);
  EXPECT_EQ(ContractTermin(1, "001", "001"), QDate::fromString(due, QStringLiteral("dd.MM.yyyy")).addMonths(12).toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(EntryKey(due), QStringLiteral("(gelöscht)")) << EntryKeys().join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(w->Grid->RowCount(), rows - 1);
}

// The work state chosen as a user does, in the status column's editor: "Erfassen" on the entry
// still waiting offers the capture at once and is stored.
TEST_F(PlanCaptureWindow, ChoosingErfassenInTheStatusColumnOffersTheCapture) {
  TWartPlan* w = OpenPlanning();
  QAction* erfassen = Command(QStringLiteral("Erfa&ssen"));
  ASSERT_NE(erfassen, nullptr);
  // The demo's entry of today still waiting ("Warten") on the contract billed by effort.
  QString key;
  // The contract has a second entry, the one with key 1100, so the status is compared as well.
  // VertragNR is compared as a number: 001 becomes 1.
  for (int i = 0; i < w->Grid->RowCount(); ++i) {
    const QString k = w->Grid->KeyAt(i);
    if (w->Grid->Value(k, QStringLiteral("WartStatus")).trimmed() == QLatin1String("1") &&
        w->Grid->Value(k, QStringLiteral("ProjNr")).trimmed() == QLatin1String("1") &&
        w->Grid->Value(k, QStringLiteral("VertragNR")).trimmed().toInt() == 1)
      key = k;
  }
  ASSERT_FALSE(key.isEmpty());
  const QString today = w->Grid->Value(key, QStringLiteral("Termin")).trimmed();
  {
    const QRect row = w->Grid->View()->visualRect(w->Grid->IndexOf(key));
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(w->Grid->View()->viewport(), Qt::LeftButton, {}, row.center());
  }
  EXPECT_FALSE(erfassen->isEnabled());
  ASSERT_EQ(w->Grid->CurrentKey(), key);
  const int column = w->Grid->ColumnOf(QStringLiteral("WartStatus"));
  ASSERT_GE(column, 0);
  TZRGridView* view = w->Grid->View();
  const QRect cell = view->visualRect(w->Grid->IndexOf(key).siblingAtColumn(column));
  ASSERT_TRUE(cell.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QComboBox* box = nullptr;
  // The view creates its cell editor as a child of the viewport, so the combo box found there is
  // the status editor.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = view->viewport()->findChild<QComboBox*>()) != nullptr; }, 2000))
      << "the status editor did not open";
  EXPECT_EQ(box->currentText(), QStringLiteral("Warten"));
  box->setFocus();
  // One step down leads from Warten to Erfassen; Return then commits the choice.
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(box->currentText(), QStringLiteral("Erfassen"));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_TRUE(erfassen->isEnabled());
  EXPECT_TRUE(w->L_FKTProjektNr->isVisible());
  EXPECT_EQ(w->Grid->Value(w->Grid->CurrentKey(), QStringLiteral("WartStatus")).trimmed(), QStringLiteral("2"));
  // The grid could show a value that was not written, so the table itself is read. The date kept
  // in today tells the contract's two entries apart.
  btrv::TBTRVTable plan;
  OpenWartTable(FModule, 80, plan);
  int stored = -1;
  for (plan.First(); !plan.Eof(); plan.Next())
    if (plan.FieldByName(QStringLiteral("Termin")).AsString().trimmed() == today &&
        plan.FieldByName(QStringLiteral("ProjNr")).AsString().trimmed() == QLatin1String("1") &&
        plan.FieldByName(QStringLiteral("VertragNR")).AsString().trimmed().toInt() == 1)
      stored = plan.FieldByName(QStringLiteral("WartStatus")).AsString().trimmed().toInt();
  plan.Close();
  EXPECT_EQ(stored, 2);
}

TEST_F(PlanCaptureWindow, AnUnbookedNewInvoiceKeepsItsKeyInItsOwnEntryForTheNextCapture) {
  ASSERT_NO_FATAL_FAILURE(AddEntry("002", 3, "01.02.2030"));
  ASSERT_NO_FATAL_FAILURE(AddEntry("001", 3, "02.02.2030"));  // billed by contract: not offered
  // Set before the capture, so that the operator's lines go onto the invoice and Name2 below is
  // his.
  BTRVI::BetrInRec = true;
  TWartPlan* w = OpenPlanning();
  QAction* erfassen = Command(QStringLiteral("Erfa&ssen"));
  ASSERT_NO_FATAL_FAILURE(ClickEntry("Termin", QStringLiteral("02.02.2030")));
  EXPECT_FALSE(erfassen->isEnabled());
  EXPECT_FALSE(w->L_FKTProjektNr->isVisible());
  ASSERT_NO_FATAL_FAILURE(ClickEntry("Termin", QStringLiteral("01.02.2030")));
  ASSERT_TRUE(erfassen->isEnabled());
  ASSERT_NO_FATAL_FAILURE(ClickCommand(QStringLiteral("Erfa&ssen")));
  ASSERT_EQ(Editors().size(), 1);
  TPageEditor* editor = Editors().first();
  ASSERT_TRUE(editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  // The contract's price, the entry's counter, and the operator's lines (operator 10003 is not
  // the recipient 10002).
  EXPECT_DOUBLE_EQ(PresetPrice, 60.0);
  EXPECT_GE(PresetCounter, 0);
  EXPECT_EQ(PresetKind, QStringLiteral("CREATE"));
  EXPECT_EQ(PresetName2, QStringLiteral("Ayse Öztürk"));
  WaitForPass(editor);
  // The user moves to another entry (with an empty key) while the editor is open.
  ASSERT_NO_FATAL_FAILURE(ClickEntry("Termin", QStringLiteral("02.02.2030")));
  // Nothing was printed, so this is the unbooked way. The selection is on the other entry by now,
  // but the key must reach the one the capture started from.
  CloseEditor(editor);
  EXPECT_EQ(EntryKey(QStringLiteral("01.02.2030")), QStringLiteral("7001"));
  EXPECT_EQ(EntryKey(QStringLiteral("02.02.2030")), QString());
  EXPECT_EQ(EntryKey(Due1()), QStringLiteral("1100"));
  // The first of next month plus 24 days is the 25th, this contract's date in the demo; without a
  // booking it must not move.
  EXPECT_EQ(ContractTermin(2, "002", "002"), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1)
                                                 .addMonths(1)
                                                 .addDays(24)
                                                 .toString(QStringLiteral("dd.MM.yyyy")));

  // The second capture opens that document instead of starting a new one.
  ASSERT_NO_FATAL_FAILURE(ClickEntry("Termin", QStringLiteral("01.02.2030")));
  // Back to the start value, so that a run of the head hook would show up as a new price.
  PresetPrice = -1;
  ASSERT_NO_FATAL_FAILURE(ClickCommand(QStringLiteral("Erfa&ssen")));
  ASSERT_EQ(Editors().size(), 1);
  editor = Editors().first();
  EXPECT_TRUE(editor->DocumentOpen());
  EXPECT_EQ(editor->GetProjectKey(), QStringLiteral("7001"));
  EXPECT_DOUBLE_EQ(PresetPrice, -1);  // no head dialog
  WaitForPass(editor);
  CloseEditor(editor);
}

TEST_F(PlanCaptureWindow, WithThePlanningWindowClosedABookedInvoiceStillAdvances) {
  TWartPlan* w = OpenPlanning();
  ASSERT_NO_FATAL_FAILURE(ClickEntry("FKTProjektNr", QStringLiteral("1100")));
  ASSERT_NO_FATAL_FAILURE(ClickCommand(QStringLiteral("Erfa&ssen")));
  ASSERT_EQ(Editors().size(), 1);
  TPageEditor* editor = Editors().first();
  ASSERT_TRUE(editor->DocumentOpen());
  WaitForPass(editor);
  // Destroys the planning window while the editor stays open; the loop gives that up to 50 × 20 ms
  // = 1 s before the print.
  w->parentWidget()->close();
  for (int i = 0; i < 50 && FWindow; ++i) QTest::qWait(20);
  ASSERT_TRUE(FWindow.isNull());
  Print(editor, true);
  CloseEditor(editor);
  // The contract advances with no planning window left, so the editor's end must not depend on
  // that window.
  EXPECT_EQ(ContractTermin(1, "001", "001"),
            QDate::fromString(Due1(), QStringLiteral("dd.MM.yyyy")).addMonths(12).toString(QStringLiteral("dd.MM.yyyy")));
  // "Eintrag löschen" was not ticked: the entry stays.
  EXPECT_EQ(EntryKey(Due1()), QStringLiteral("1100"));
}

// The fault planning's "Erfa&ssen" on the demo's order of 10002 (status 2, project 2): a new
// invoice with the project's presets; its booked print removes the order when the editor goes.
TEST_F(PlanCaptureWindow, TheFaultOrderOf10002GetsANewInvoiceAndGoesAfterABookedPrint) {
  // Built by hand, because OpenPlanning creates the maintenance planning. FWindow stays null here,
  // so the helpers that go through it cannot be used.
  auto* w = new TStoerPlan(nullptr, &FModule);
  w->OpenEditor = [this] { return FOpener->OpenChildWindow(9, QStringLiteral("Wartungsrechnungen")); };
  QMdiSubWindow* sub = FArea.addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->resize(1000, 760);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QPointer<TStoerPlan> guard(w);
  QString key;
  for (int i = 0; i < w->Grid->RowCount(); ++i)
    if (w->Grid->Value(w->Grid->KeyAt(i), QStringLiteral("Kunde")) == QLatin1String("10002")) key = w->Grid->KeyAt(i);
  ASSERT_FALSE(key.isEmpty());
  const int rows = w->Grid->RowCount();
  QAction* erfassen = nullptr;
  for (QAction* a : w->ToolBar->actions())
    if (a->text() == QLatin1String("Erfa&ssen")) erfassen = a;
  ASSERT_NE(erfassen, nullptr);
  const QRect r = w->Grid->View()->visualRect(w->Grid->IndexOf(key));
  QTest::mouseClick(w->Grid->View()->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_TRUE(erfassen->isEnabled());
  // Ticked from the start here, so the order's removal needs no extra click.
  ASSERT_TRUE(w->CB_EintragLoeschen->isChecked());
  QTest::mouseClick(w->ToolBar->widgetForAction(erfassen), Qt::LeftButton);
  QTest::qWait(20);
  ASSERT_EQ(Editors().size(), 1) << Shown.join(QStringLiteral(" | ")).toStdString();
  TPageEditor* editor = Editors().first();
  ASSERT_TRUE(editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Wartungsrechnungen"));
  EXPECT_TRUE(editor->WartungMode());
  EXPECT_TRUE(PresetFromFault);
  EXPECT_EQ(QString::number(PresetFault), key);
  // -1 and not the start value -2: the hook has run, and no plan entry stands behind this invoice.
  EXPECT_EQ(PresetCounter, -1);
  EXPECT_EQ(PresetKind, QStringLiteral("CREATE"));
  EXPECT_FALSE(PresetInvoice.isEmpty());
  WaitForPass(editor);
  // A second "Erfa&ssen" only brings the editor to the front.
  QTest::mouseClick(w->ToolBar->widgetForAction(erfassen), Qt::LeftButton);
  EXPECT_EQ(Editors().size(), 1);
  Print(editor, true);
  ASSERT_TRUE(EditorBookedFlag(editor));
  CloseEditor(editor);
  ASSERT_FALSE(guard.isNull());
  EXPECT_EQ(w->Grid->RowCount(), rows - 1);
  // A negative position means that the key has left the grid, so the missing row is this order and
  // not another.
  EXPECT_LT(w->Grid->OrderOf(key), 0);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
}
