// The company parameters window offscreen on a real data root: locking, costs, euro, save
// with the re-read parameters and the changed-elsewhere case, payment placeholders, the
// printer tab's rows and the text export; the window's headless rules.

#include "Firm_MDIChild.h"

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DrFoPanel.h"
#include "FIRDrFoAnlage.h"
#include "FirmLogic.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "GetFormularPrinter.h"
#include "Messages.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "TRegistry.h"
#include "TVABoundControls.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessCompanyStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The six numbers are W, Pd, Pa, Dd, Da and B in that order. In the last row the amounts give the
// percentages: 10 / 20 is 50 %, 5 / 20 is 25 %, and B is 20 + 10 + 5 = 35.
TEST(FirmLogicTest, Costs) {
  const struct {
    char Mode;
    FirmLogic::TCosts In, Out;
  } cases[] = {
      // W 20, Pd 100 %, Pa 10 %: Dd 20, Da 2, B 42.
      {'P', {20, 100, 10, 0, 0, 0}, {20, 100, 10, 20, 2, 42}},
      {'G', {20, 100, 10, 0, 0, 0}, {20, 100, 10, 20, 2, 42}},
      // No general percentage but an amount: the percentage follows.
      {'P', {20, 50, 0, 0, 4, 0}, {20, 50, 20, 10, 4, 34}},
      // Mode W with W 0: no percentage changes.
      {'W', {0, 100, 10, 5, 3, 0}, {0, 100, 10, 5, 3, 8}},
      {'W', {20, 0, 0, 10, 5, 0}, {20, 50, 25, 10, 5, 35}},
  };
  for (const auto& c : cases) {
    // CalcCosts() works in place, so it gets a copy and the table row stays available for the
    // comparison.
    FirmLogic::TCosts v = c.In;
    FirmLogic::CalcCosts(v, c.Mode);
    EXPECT_DOUBLE_EQ(v.Pd, c.Out.Pd) << c.Mode;
    EXPECT_DOUBLE_EQ(v.Pa, c.Out.Pa) << c.Mode;
    EXPECT_DOUBLE_EQ(v.Dd, c.Out.Dd) << c.Mode;
    EXPECT_DOUBLE_EQ(v.Da, c.Out.Da) << c.Mode;
    EXPECT_DOUBLE_EQ(v.B, c.Out.B) << c.Mode;
  }
}

TEST(FirmLogicTest, PlaceholdersStepTimeUnitDirectories) {
  EXPECT_EQ(FirmLogic::PaymentPlaceholders().size(), 22);
  EXPECT_EQ(FirmLogic::PlaceholderCode("#1 - Tage"), "#1");
  EXPECT_EQ(FirmLogic::PlaceholderCode("#LN - Gesamt Lohn Netto"), "#LN");
  // Starts at a value no insertion can return, so the 3 below must have been written by
  // InsertPlaceholder().
  int at = -1;
  EXPECT_EQ(FirmLogic::InsertPlaceholder("Zahlbar", 3, "#1", &at), "Zah#1lbar");
  // The reported position is where the inserted code starts, not where it ends.
  EXPECT_EQ(at, 3);
  EXPECT_EQ(FirmLogic::InsertPlaceholder("Zahlbar", 0, "#1", &at), "#1Zahlbar");
  // A position past the seven characters means the end of the text. The position pointer may be
  // left out.
  EXPECT_EQ(FirmLogic::InsertPlaceholder("Zahlbar", 99, "#1"), "Zahlbar#1");
  // Both limits belong to the valid range: 0 and 51 are the nearest wrong values, 1 and 50 the
  // outermost right ones.
  for (int step : {0, 51, -1}) EXPECT_FALSE(FirmLogic::ValidPositionStep(step)) << step;
  for (int step : {1, 50}) EXPECT_TRUE(FirmLogic::ValidPositionStep(step)) << step;
  EXPECT_EQ(FirmLogic::TimeUnitText(2), "Kalkulation in Tage");
  EXPECT_EQ(FirmLogic::TimeUnitText(4), "Kalkulation in Industriestunden");
  EXPECT_TRUE(FirmLogic::TimeUnitText(5).isEmpty());
  // The result is lower case, and the separators come out mixed because the appended parts use
  // backslashes while the given paths keep their slashes.
  EXPECT_EQ(FirmLogic::DefaultDirectories("/R/DATA/BASE/", "/R/", true),
            (QStringList{"/r/data/base/", "/r/data/base/", "/r/data/base/", "/r/data/base/", "/r/data/base/",
                         "/r/data\\doc\\", "/r/data\\", "/r/data\\pic\\", "/r/system\\form\\", "/r/system\\sound\\"}));
  // With false, entries 5 to 7 are the data directory itself instead of the doc, data root and pic
  // folders expected above.
  EXPECT_EQ(FirmLogic::DefaultDirectories("D/", "/r/", false).mid(5, 3), (QStringList{"d/", "d/", "d/"}));
  // Euro: shown stored ÷ rate, stored rate × shown, so a visit changes nothing.
  const double stored = 39.1166;
  // With these numbers 39.1166 / 1.95583 is shown as 20, and 20 × 1.95583 gives 39.1166 again.
  EXPECT_NEAR(FirmLogic::StoredAmount(FirmLogic::ShownAmount(stored, true, 1.95583), true, 1.95583), stored, 1e-9);
  EXPECT_DOUBLE_EQ(FirmLogic::ShownAmount(stored, false, 1.95583), stored);
}

TEST(FirmLogicTest, ExportLayout) {
  // The form name has blanks at both ends on purpose: it must be trimmed before it is padded, or
  // the printer column would not line up with its heading.
  const QStringList lines = FirmLogic::ExportLines(
      "PC: x / Login: Demo / Mandant: Standard / Firma: 1",
      {{" Rechnung ", "Laser", "A4 210 x 297 mm", "Automatisch", "Fach 1", "2"}},
      QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), "Orvilan® Wartung 9.3");
  const QString rule(72, '-');
  EXPECT_EQ(lines, (QStringList{"Firmenstamm Formularzuordnungen, Orvilan® Wartung 9.3", "Datum: 04.03.26  05:06:07",
                                "Konfiguration: PC: x / Login: Demo / Mandant: Standard / Firma: 1", rule,
                                "Formular             Drucker (Papiergröße, 1.Seite, Folgeseiten, Kopien)", rule,
                                "Rechnung             Laser (A4 210 x 297 mm, Automatisch, Fach 1, 2)", rule}));
}

// Gives each test a data root of its own in a temporary folder, with freshly written tables, fake
// printers and recorded messages. The program-wide pointers refer to objects owned here, so a test
// prepares its records first and then calls Open().
class FirmWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // The program-wide values outlive a test, so they are put back before this test's paths and
    // login are set.
    BTRVI::ResetToInitialValues();
    FRoot = FDir.path() + QStringLiteral("/");
    BTRVI::RootPath = FRoot;
    BTRVI::DataDir = FRoot + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = FRoot + QStringLiteral("user/");
    BTRVI::UserName = QStringLiteral("Demo");
    ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("DATA/BASE")));
    ASSERT_TRUE(QDir().mkpath(BTRVI::UserDataDir));
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, FRoot);
    std::string error;
    // The table definitions must be on disk before the company parameters are read further down,
    // since that read opens the tables.
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((FRoot + QStringLiteral("DATA/BASE/")).toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    // Takes the place of the message boxes, which would wait for a click. The answer is looked up
    // at the time of the message, so a test can change FAnswer between two steps.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
    Fake = TFakePrinterBackend::Install();
    Fake->AddStandardPrinters();
    FFormControll = std::make_unique<TForm_Controll>();
    FormControll = FFormControll.get();
    FStore = std::make_shared<TVAccessCompanyStore>(*FFormControll);
    FPara = std::make_unique<TGetFir_Para>(FStore);
    GetFir_Para = FPara.get();
    FPara->FormCreate();
    ASSERT_TRUE(FPara->ReadCompanyParameters());
    // Drops whatever the setup reported, so that tests can compare the whole list with the
    // messages they expect.
    FMessages.clear();
  }
  void TearDown() override {
    // The window goes first because it works with the objects released below. The global pointers
    // are cleared before their objects are destroyed, and the store goes before the TForm_Controll
    // it was built with.
    FWindow.reset();
    GetFir_Para = nullptr;
    FPara.reset();
    FStore.reset();
    FormControll = nullptr;
    FFormControll.reset();
    // The hook holds a pointer to this fixture and must be gone before the fixture is.
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }

  // Opening a second window needs FWindow.reset() first: the new window is built before the
  // assignment destroys the old one, so the old one could still hold the record lock.
  TFirm_MDIChild& Open() {
    FWindow = std::make_unique<TFirm_MDIChild>();
    FWindow->resize(900, 650);
    FWindow->show();
    // Qt gives keyboard focus to widgets of the active window, and several tests depend on a field
    // or row really having it.
    QApplication::setActiveWindow(FWindow.get());
    return *FWindow;
  }
  // Another workstation's view of the company file.
  std::unique_ptr<TVAccess> Other(int fileNumber, int record) {
    // A separate cursor with its own position and locks. It comes back with the key set but no
    // record read, so the caller chooses the kind of read with GetEqual().
    auto c = std::make_unique<TVAccess>();
    EXPECT_TRUE(FFormControll->OpenTable(fileNumber, c.get()));
    c->SetIndexNumber(0);
    c->SetFieldValue(QStringLiteral("FirNr"), QString::number(record));
    return c;
  }
  // setText() alone does not emit textEdited, the signal of real typing, so it is emitted by hand.
  // The focus does not move, which is why the tests call the exit methods themselves.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->textEdited(text);
  }

  // Declared first and so destroyed last, after the members that may have files open in the
  // folder.
  QTemporaryDir FDir;
  QString FRoot;
  QStringList FMessages;
  int FAnswer = mrOk;
  TFakePrinterBackend* Fake = nullptr;
  std::unique_ptr<TForm_Controll> FFormControll;
  std::shared_ptr<TVAccessCompanyStore> FStore;
  std::unique_ptr<TGetFir_Para> FPara;
  std::unique_ptr<TFirm_MDIChild> FWindow;
};

TEST_F(FirmWindowTest, SecondWorkstationOnlyReads) {
  auto other = Other(0, 1);
  // Reading with 200 also locks the record. This has to happen before Open(), because the window
  // must find the record taken.
  ASSERT_EQ(other->GetEqual(200), 0);
  TFirm_MDIChild& w = Open();
  EXPECT_TRUE(w.Locked());
  EXPECT_TRUE(w.MarqueeText().trimmed() == "Firmendaten werden schon bearbeitet!");
  // The message is padded to a width of 100, hence the trimming in the comparison before.
  EXPECT_EQ(w.MarqueeText().size(), 100);
  EXPECT_EQ(w.Hint(), "Datensatz wird bearbeitet!! nur lesen möglich!");
  EXPECT_FALSE(w.SpeichernButton()->isEnabled());
  EXPECT_FALSE(w.BearbeitenButton()->isEnabled());
  EXPECT_FALSE(w.PrinterPage()->isEnabled());
  // Changing to the directories tab must not bring the edit button back while the record is locked
  // elsewhere.
  w.DirectoriesTabShown();
  EXPECT_FALSE(w.BearbeitenButton()->isEnabled());
  EXPECT_EQ(w.Field("Name1")->text(), "Orvilan Software");  // the values are shown all the same
  other->Unlock(0);

  // Without the other workstation, the window holds the lock itself.
  FWindow.reset();
  TFirm_MDIChild& again = Open();
  EXPECT_FALSE(again.Locked());
  EXPECT_TRUE(again.SpeichernButton()->isEnabled());
  auto third = Other(0, 1);
  // Status 84 means the record is in use: the window holds a real lock in the file, not just a
  // flag of its own.
  EXPECT_EQ(third->GetEqual(200), 84);
}

TEST_F(FirmWindowTest, CostsStepAndEuroLabels) {
  // The cost fields are numbered like the values of the calculation: 0 wage, 1 and 2 percentages,
  // 3 and 4 amounts, 5 the sum. Here 20 + 20 + 2 = 42.
  TFirm_MDIChild& w = Open();
  Type(w.CostField(0), "20");
  Type(w.CostField(1), "100");
  Type(w.CostField(2), "10");
  w.CostsExit('P');
  EXPECT_EQ(w.CostField(3)->text(), "20,00");
  EXPECT_EQ(w.CostField(4)->text(), "2,00");
  EXPECT_EQ(w.CostField(5)->text(), "42,00");
  // The sum must also reach the record, which holds it as text with a decimal comma, so the comma
  // is replaced before the conversion.
  EXPECT_DOUBLE_EQ(w.Fir()->FieldValue("BM_Lohn").trimmed().replace(',', '.').toDouble(), 42);

  // Mode W with no wage: the percentages stay.
  Type(w.CostField(0), "0");
  // With a wage of 0 the amount 7 has no percentage, as that would be 7 / 0. The old 100 and 10
  // must survive.
  Type(w.CostField(4), "7");
  w.CostsExit('W');
  EXPECT_EQ(w.CostField(1)->text(), "100,00");
  EXPECT_EQ(w.CostField(2)->text(), "10,00");

  // The first wrong value on either side of the range. Each must give one message and leave a
  // valid 1 in the field, so the list is cleared per round.
  for (const char* step : {"0", "51"}) {
    FMessages.clear();
    Type(w.StepField(), step);
    EXPECT_FALSE(w.StepExit());
    EXPECT_EQ(FMessages, QStringList{"Schrittabstand der Positionen muss zwischen 1 und 50 liegen!"});
    EXPECT_EQ(w.StepField()->text(), "1");
  }

  // The default company has converted to euro already.
  ASSERT_TRUE(BTRVI::EuroKonv);
  // isHidden() asks whether the box itself was hidden. isVisible() would also be false for a box
  // that merely sits on a tab page not in front.
  EXPECT_TRUE(w.EuroBox()->isHidden());
  EXPECT_EQ(w.RateLabel()->text(), "EURO - Umstellung durchgeführt!");
  EXPECT_EQ(w.CurrencyLabels().size(), 9);
  for (QLabel* l : w.CurrencyLabels()) EXPECT_EQ(l->text(), "EUR");
}

TEST_F(FirmWindowTest, EuroCalculationShowsStoredDividedByRate) {
  // A company still calculating in the old currency.
  auto other = Other(0, 1);
  // Read with 0, without a lock, so that the window can take its own lock later.
  ASSERT_EQ(other->GetEqual(0), 0);
  other->SetFieldValue("EUROKonv", "False");
  other->SetFieldValue("Euro", "True");
  other->SetFieldValue("Mittellohn", "39,1166");
  ASSERT_EQ(other->Update(), 0);
  other->Close();
  BTRVI::LastFirRecord = 0;
  // SetUp() has read the company as already converted, so it is read once more after the change.
  // The assertion below makes sure that the new state arrived.
  ASSERT_TRUE(FPara->ReadCompanyParameters());
  ASSERT_FALSE(BTRVI::EuroKonv);
  TFirm_MDIChild& w = Open();
  ASSERT_TRUE(w.EuroCalc());
  EXPECT_EQ(w.CostField(0)->text(), "20,00");
  EXPECT_TRUE(w.EuroBox()->isChecked());
  // Leaving the fields repeatedly must not convert twice or add up rounding: a value stored
  // without the factor would be 20 after the first visit instead of 39.1166.
  for (int visit = 0; visit < 3; ++visit) w.CostsExit('P');
  double stored = 0;
  ASSERT_TRUE(TVAFieldCodec::ParseNumber(w.Fir()->FieldValue("Mittellohn").trimmed(), stored));
  EXPECT_NEAR(stored, 39.1166, 0.001);
  EXPECT_EQ(w.CostField(0)->text(), "20,00");
  Type(w.OperatingCostField(0), "1");
  w.OperatingCostExit(0);
  ASSERT_TRUE(TVAFieldCodec::ParseNumber(w.Fir()->FieldValue("Elektro").trimmed(), stored));
  // The 1 typed in euro is stored as 1 × 1.95583.
  EXPECT_NEAR(stored, 1.95583, 0.0001);
}

TEST_F(FirmWindowTest, SaveRereadsParametersAndKeepsValuesOnConflict) {
  TFirm_MDIChild& w = Open();
  Type(w.Field("MwStS1"), "21");
  Type(w.Field("MwStS2"), "5");
  w.SpeichernClick();
  EXPECT_EQ(FMessages, QStringList{"Die Firmenstammdaten wurden gespeichert."});
  EXPECT_EQ(w.Hint(), "Daten wurden gespeichert.");
  // Saving also renews the program-wide values, so the new tax rates hold without a restart. Index
  // 1 belongs to MwStS1 and index 2 to MwStS2.
  EXPECT_DOUBLE_EQ(BTRVI::MwStSaetze[1], 21);
  EXPECT_DOUBLE_EQ(BTRVI::MwStSaetze[2], 5);

  // Another workstation changes record 2 meanwhile.
  auto other = Other(2, 2);
  // Read and updated through a second cursor after the window's save, which makes the window's
  // copy of record 2 out of date.
  ASSERT_EQ(other->GetEqual(0), 0);
  other->SetFieldValue("Pfad7", "anderswo");
  ASSERT_EQ(other->Update(), 0);
  FMessages.clear();
  w.DirectoriesTabShown();
  w.BearbeitenClick();
  Type(w.Field("Pfad1"), "c:\\meins\\");
  w.SpeichernClick();
  ASSERT_EQ(FMessages.size(), 1);
  // Status 80 is the conflict status: the record was changed since this cursor read it, so the
  // update is refused.
  EXPECT_EQ(FMessages[0], "Die Firmenstammdaten konnten nicht korrekt gespeichert werden.\r\n\r\nStatus: 80");
  EXPECT_EQ(w.Hint(), "Daten nicht gespeichert.");
  // What the user typed must still be there after the failed save, since the next attempt writes
  // it.
  EXPECT_EQ(w.Field("Pfad1")->text(), "c:\\meins\\");

  // The next save writes the window's values over the renewed record.
  FMessages.clear();
  w.SpeichernClick();
  EXPECT_EQ(FMessages, QStringList{"Die Firmenstammdaten wurden gespeichert."});
  EXPECT_EQ(w.Field("Pfad1")->text(), "c:\\meins\\");
  // Read back through the other cursor to check the file itself and not the window's buffer.
  ASSERT_EQ(other->GetEqual(0), 0);
  EXPECT_EQ(other->FieldValue("Pfad1").trimmed(), "c:\\meins\\");
  EXPECT_EQ(BTRVI::Pfad[1].trimmed(), "c:\\meins\\");
}

TEST_F(FirmWindowTest, PlaceholderGoesToTheCaret) {
  TFirm_MDIChild& w = Open();
  // The page is brought to the front so that its field can take the focus.
  w.ShowPage("Zahlungs-/Texte");
  TVAText* text = w.PaymentText(0);
  Type(text, "Zahlbar");
  text->setFocus();
  // PlaceholderChosen() works on the focused payment field, so without the focus the checks below
  // would say nothing about the insertion.
  ASSERT_EQ(QApplication::focusWidget(), text);
  text->setCursorPosition(3);
  w.PlaceholderChosen(0);
  EXPECT_EQ(text->text(), "Zah#1lbar");
  // The inserted code stays selected, so typing on would replace it.
  EXPECT_EQ(text->selectedText(), "#1");
  Type(text, "Zahlbar");
  text->setCursorPosition(0);
  w.PlaceholderChosen(0);
  EXPECT_EQ(text->text(), "#1Zahlbar");
  // The insertion must reach the record as well, as typing does, or it would be lost on saving.
  EXPECT_EQ(w.FirTx()->FieldValue("F_Text1").trimmed(), "#1Zahlbar");
  // No payment field focused: nothing happens.
  w.StepField()->setFocus();
  w.PlaceholderChosen(1);
  EXPECT_EQ(text->text(), "#1Zahlbar");
}

// A wrong step typed into the focused field and then the window closed or destroyed: the
// field's exit check does not run any more (it would show its message from ~QWidget, after the
// window's members are gone).
TEST_F(FirmWindowTest, ClosingWithAWrongStepInTheFocusedFieldRunsNoExitCheck) {
  for (const bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst ? "closed, then destroyed" : "destroyed");
    TFirm_MDIChild& w = Open();
    w.ShowPage(QStringLiteral("System"));
    QLineEdit* step = w.StepField();
    step->setFocus();
    // The focus may arrive with a later event, so the test waits up to two seconds. Without it
    // there would be no exit check to suppress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return step->hasFocus(); }, 2000));
    step->selectAll();
    // Real key events, unlike Type(). The selection made before lets the 0 replace the old value
    // instead of being added to it, and 0 is below the smallest valid step.
    QTest::keyClicks(step, QStringLiteral("0"));
    ASSERT_EQ(step->text(), QStringLiteral("0"));
    FMessages.clear();
    if (closeFirst) {
      EXPECT_TRUE(w.close());
      // Lets pending focus events run while the window still exists, so closing and destroying are
      // tested apart.
      QApplication::processEvents();
      EXPECT_FALSE(w.isVisible());
    }
    FWindow.reset();
    QApplication::processEvents();
    // An exit check on the 0 would have shown the step message, so an empty list proves that none
    // ran.
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  }
}

TEST_F(FirmWindowTest, PrinterRows) {
  TFirm_MDIChild& w = Open();
  // Stands in for the selection dialog: it fills in the chosen forms and the focused one, and true
  // means the choice was confirmed.
  w.ChooseForms = [](QStringList& selected, QString& focused) {
    selected << "Rechnung";
    focused = "Rechnung";
    return true;
  };
  w.ShowPage("Drucker");
  w.NeuClick();
  // Rows are counted from 1.
  TDrFoPanel* row = w.Row(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FormName(), "Rechnung");
  EXPECT_EQ(row->Printers(), "Laser");  // the current printer
  EXPECT_EQ(row->PaperBox()->count(), 3);  // A4, A5, Letter; the odd size has no name
  EXPECT_EQ(row->PaperSize(), 9);
  EXPECT_EQ(row->Bin1Box()->count(), 3);
  EXPECT_EQ(row->Duplicates(), 1);
  // The same form is chosen again, which must give the message and no second row.
  w.NeuClick();
  EXPECT_EQ(FMessages, QStringList{"Drucker-Formularzuordnung: Rechnung schon angelegt!"});
  EXPECT_EQ(w.Row(2), nullptr);

  // The row reaches the settings when it loses the focus.
  row->PrinterBox()->setFocus();
  ASSERT_TRUE(row->HasFocus());
  // The values are set while the row has the focus, because losing it is what passes them on to
  // the settings.
  row->SetBin2(257);
  row->SetDuplicates(2);
  w.StepField()->setFocus();
  EXPECT_FALSE(row->HasFocus());
  TFormularPrinterRec r;
  w.Settings()->GetFormularRecord("Rechnung", r);
  EXPECT_EQ(r.PrinterName(), "Laser");
  EXPECT_EQ(r.PaperSize(), 9);
  EXPECT_EQ(r.Tray1(), 7);
  EXPECT_EQ(r.Tray2(), 257);
  EXPECT_EQ(r.Copies(), 2);

  // "Löschen" with no focused row does nothing.
  FMessages.clear();
  w.LoeschenClick();
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_NE(w.Row(1), nullptr);

  // Export as text.
  const QString file = FRoot + "export.txt";
  ASSERT_TRUE(w.ExportText(file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(f.readAll()).split("\r\n");
  // Six lines come before the first entry: title, date, configuration, rule, headings, rule. Paper
  // 9, tray 7 and tray 257 appear here under their names.
  EXPECT_EQ(lines.value(6), "Rechnung             Laser (A4 210 x 297 mm, Automatisch, Fach 1, 2)");
  EXPECT_EQ(lines.value(7), QString(72, '-'));

  // Deleting the focused row after the confirmation.
  row->PrinterBox()->setFocus();
  // From here the hook answers the confirmation with yes. The default mrOk would not be that
  // answer.
  FAnswer = mrYes;
  w.LoeschenClick();
  EXPECT_EQ(w.Row(1), nullptr);
  EXPECT_EQ(w.Settings()->Count(), 0);
  EXPECT_EQ(FMessages.last(), "Soll die Druckerzuordnung gelöscht werden?\r\nFormular: Rechnung");
}

TEST_F(FirmWindowTest, PrinterTabReadsBackAndMarksMissingPrinters) {
  {
    // Uses the client, company and login set in SetUp(), so Save() writes the very file the window
    // loads afterwards.
    TGetFormularPrinter settings;
    settings.AddFormular("Rechnung", "laser", 1, 11, 0, 4, 3);
    settings.AddFormular("Lieferschein", "Verschwunden", -1, 9, 0, 0, 1);
    // Fills the table to its 25 records: one on "laser", one on the missing printer and 23 more on
    // Laser.
    for (int i = 3; i <= 25; ++i) settings.AddFormular(QStringLiteral("Formular%1").arg(i), "Laser", 1, 9, 7, 7, 1);
    ASSERT_TRUE(settings.Save());
  }
  TFirm_MDIChild& w = Open();
  // Taken after opening and before the page is shown, so that the difference counts what filling
  // the rows costs.
  const int describes = Fake->DescribeCalls;
  w.ShowPage("Drucker");
  ASSERT_NE(w.Row(1), nullptr);
  ASSERT_NE(w.Row(2), nullptr);
  EXPECT_EQ(w.Row(1)->Printers(), "Laser");
  EXPECT_EQ(w.Row(1)->PaperSize(), 11);
  EXPECT_EQ(w.Row(1)->Bin1(), 7);  // tray 0 is bin 1, which Laser lacks: the first bin stays
  EXPECT_EQ(w.Row(1)->Bin1Box()->currentIndex(), 0);
  EXPECT_EQ(w.Row(1)->Bin2(), 4);
  EXPECT_EQ(w.Row(1)->Duplicates(), 3);
  EXPECT_EQ(w.Row(2)->PrinterIndex(), -1);
  // The name of the missing printer stays readable in the row, although no index belongs to it.
  EXPECT_EQ(w.Row(2)->PrinterBox()->currentText(), "Verschwunden");
  // One message for the whole page with the number of problems, not one per row.
  EXPECT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].endsWith("Anzahl der Probleme: 1"));
  ASSERT_NE(w.Row(25), nullptr);
  EXPECT_EQ(Fake->DescribeCalls - describes, 1);  // 24 rows on one printer: asked once
}

TEST_F(FirmWindowTest, StoredTrayZeroSelectsBinOne) {
  TPrinterDescription upper;
  upper.Known = true;
  upper.DeviceName = "Oben";
  upper.Media = {"iso_a4_210x297mm"};
  upper.Sources = {"auto", "top"};
  Fake->AddPrinter(upper);
  // The printer list is kept between calls, so the added printer has to be read in before the row
  // fills its box.
  TPrinters::RefreshPrinters();
  TDrFoPanel row(nullptr);
  row.FillPrinters(false);
  row.SetPrinters("oben");
  ASSERT_EQ(row.Printers(), "Oben");
  // The codes follow the order of the printer's sources: "auto" is 7 and "top" is 1.
  EXPECT_EQ(row.BinCodes(), (QVector<int>{7, 1}));
  EXPECT_EQ(row.Bin1(), 7);
  row.SetBin1(0);
  EXPECT_EQ(row.Bin1(), 1);
  row.SetBin2(999);  // not offered: the selection stays
  EXPECT_EQ(row.Bin2(), 7);
  EXPECT_EQ(TDrFoPanel::IndexOfItem("LASER", {"Etiketten", "Laser"}), 1);
  // Case is ignored, but the whole name must match: a beginning such as "Las" finds nothing.
  EXPECT_EQ(TDrFoPanel::IndexOfItem("Las", {"Etiketten", "Laser"}), -1);
}

TEST_F(FirmWindowTest, ImportOfAnotherUsersSettings) {
  // Named for another login in the same folder, so it is not the file the window itself uses.
  TGetFormularPrinter other(FRoot + "user/Druck_Standard_1_Meier.DAT", "x");
  other.AddFormular("Angebot", "Etiketten", 0, 9, 0, 0, 1);
  ASSERT_TRUE(other.Save());
  TFirm_MDIChild& w = Open();
  w.ImportSettings(other.FileName());
  EXPECT_EQ(FMessages, QStringList{"Importvorgang abgeschlossen."});
  ASSERT_NE(w.Row(1), nullptr);
  EXPECT_EQ(w.Row(1)->FormName(), "Angebot");
  EXPECT_EQ(w.Row(1)->Printers(), "Etiketten");
  EXPECT_EQ(w.Settings()->Count(), 1);
}

TEST(FIRDrFoAnlageTest, ChoosesKinds) {
  QStringList selected;
  // The dialog writes its choice into the caller's list, which must live as long as the dialog.
  TFIRDrFoAnlage dialog(nullptr, &selected);
  EXPECT_EQ(dialog.size(), QSize(250, 293));
  EXPECT_EQ(dialog.List()->count(), 16);
  EXPECT_EQ(dialog.List()->item(0)->text(), "AbschlRech");  // sorted
  EXPECT_FALSE(dialog.AnlegenButton()->isEnabled());
  for (int i = 0; i < dialog.List()->count(); ++i)
    if (dialog.List()->item(i)->text() == "Mahnung" || dialog.List()->item(i)->text() == "Rechnung")
      dialog.List()->item(i)->setSelected(true);
  // The Select flag adds the item to the selection, so "Mahnung" stays selected while "Rechnung"
  // becomes the current item.
  dialog.List()->setCurrentItem(dialog.List()->findItems("Rechnung", Qt::MatchExactly).value(0),
                                QItemSelectionModel::Select);
  dialog.AnlegenClick();
  EXPECT_TRUE(dialog.Accepted());
  EXPECT_EQ(dialog.FocusedItem(), "Rechnung");
  // The result follows the sorted order of the list, whereas the focused item is reported
  // separately.
  EXPECT_EQ(selected, (QStringList{"Mahnung", "Rechnung"}));
}

}  // namespace
