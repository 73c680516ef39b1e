// The window "Datenimport" as a user works it, shown offscreen on a data root of its own: the
// opener's kind 40 behind "Verwalten > Datenimport", the controls that each data kind, a source,
// a mask, a modified mapping and a running import enable or show, building mappings with the
// buttons (constants, order), presets saved and loaded, and an import through "&Importieren".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Import.h"
#include "ImportWindows.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WindowOpener.h"
#include "ZRBoundControls.h"

using namespace DatenImp;

namespace {

// Fixture that gives each test a window on a data root in a temporary folder and stands in for the
// user at message boxes and file dialogs. The hooks record what was shown in Shown and Dialogs and
// answer from YesAnswer, OpenAnswer and SaveAnswer. A test therefore sets its answers before the
// click that raises the question, and reads the two lists afterwards.
class DatenImpWindowTest : public ::testing::Test {
 protected:
  // The order matters: paths, folders, dictionary files, FormControll and both hooks are in place
  // before the window is constructed. A failed ASSERT here makes GoogleTest skip the test body but
  // still run TearDown, which copes because Window starts as null.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Reset first, since it would otherwise overwrite the paths set next.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QLatin1Char('/');
    BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = BTRVI::RootPath;
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/BASE")));
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/AUSTAUSCH")));
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/system/form")));
    BTRVI::Pfad[10] = QStringLiteral("AUSTAUSCH\\");
    // The dictionary of all tables goes to the folder that DataDir names, so the tests can open
    // tables from it.
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                              servalo::dictionary::AllTableDefinitions().end());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((FDir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                          tables, &error))
        << error;
    FormControll = &FC;
    // The text is recorded before OnMessage runs, so a callback already finds it in Shown. A box
    // with a Yes button gets YesAnswer, any other is acknowledged with mrOk.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      if (OnMessage) OnMessage(m);
      if (m.Buttons & mbYes) return int(YesAnswer);
      return int(mrOk);
    });
    // No dialog opens: the title is noted and the prepared path returned. An answer left unset is
    // an empty string.
    TDatenImp::SetFileDialogHook([this](bool save, const QString& title, const QString&, const QString&) {
      Dialogs << title;
      return save ? SaveAnswer : OpenAnswer;
    });
    Window = new TDatenImp;
    Window->resize(800, 560);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
  }
  // The window goes first, while the hooks and FormControll still stand. The hooks capture this
  // fixture and FormControll points at its member FC, so both must be detached before the fixture
  // is destroyed. A test whose window is already gone has set Window to null, which makes the
  // delete a no-op.
  void TearDown() override {
    delete Window;
    TDatenImp::SetFileDialogHook({});
    Messages::SetHook(nullptr);
    FormControll = nullptr;
    BTRVI::ResetToInitialValues();
  }
  // Stores the text in the ANSI code page and returns the full path. A subfolder in the name must
  // already exist. The file is closed when f leaves scope, so the caller can hand the path to the
  // window at once.
  QString Write(const QString& name, const QString& text) {
    const QString path = FDir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TCodePages::FromUnicode(text, TCodePages::cpAnsi));
    return path;
  }
  // A click on a hidden or disabled button would have no effect and go unnoticed, hence the checks
  // first. A failing ASSERT leaves only this helper; the calling test runs on.
  void Click(QPushButton* b) {
    ASSERT_TRUE(b->isVisible());
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Clicks the button that the toolbar made for the action instead of triggering the action, so
  // visibility and enabling are tested as well. The lookup gives null for an action that is not on
  // the toolbar.
  void ClickAction(QAction* a) {
    QWidget* w = Window->ToolBar->widgetForAction(a);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(w->isEnabled()) << a->text().toStdString();
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // A toolbar button is shown and hidden through its action.
  bool ActionShown(QAction* a) { return a->isVisible() && Window->ToolBar->widgetForAction(a); }
  // Selects the item of that text in a list, as a click on it does.
  void Pick(QListWidget* list, const QString& text, bool add = false) {
    // Exactly one match is required, so a duplicate entry fails too. Scrolling comes before the
    // rectangle is taken, because that is in viewport coordinates and an item out of view could
    // not be hit. With add, Ctrl extends the selection instead of replacing it.
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->scrollToItem(found[0]);
    const QRect r = list->visualItemRect(found[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, add ? Qt::ControlModifier : Qt::NoModifier, r.center());
  }
  QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  bool DataViewShown() { return Window->PageControl->isTabVisible(Window->PageControl->indexOf(Window->TabDatenansicht)); }

  QTemporaryDir FDir;
  TForm_Controll FC;
  // Owned by the fixture. A test in which the window is deleted must set this to null, or TearDown
  // deletes it again.
  TDatenImp* Window = nullptr;
  QStringList Shown, Dialogs;
  QString OpenAnswer, SaveAnswer;
  // Questions are declined unless a test says otherwise.
  int YesAnswer = mrNo;
  std::function<void(const TMessageRecord&)> OnMessage;
};

TEST_F(DatenImpWindowTest, TheOpenerMakesTheWindowOfKind40) {
  // An open "DatenImp" would only be brought to the front.
  delete Window;
  // Keeps TearDown from deleting the window a second time.
  Window = nullptr;
  // Declared before the opener, which holds its address, and so destroyed after it.
  QMdiArea area;
  TWindowOpener opener(&area);
  EXPECT_FALSE(opener.IsAvailable(40));  // the menu entry stays disabled without it
  RegisterImportWindows(&opener);
  EXPECT_TRUE(opener.IsAvailable(40));
  area.resize(900, 700);
  area.show();
  QWidget* w = opener.OpenChildWindow(40, QStringLiteral("Datenimport"));
  // The opener may return the MDI frame; the form is then the widget inside it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) w = sub->widget();
  ASSERT_NE(qobject_cast<TDatenImp*>(w), nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Datenimport"));
  EXPECT_EQ(w->property("HelpContext").toInt(), 8400);
  EXPECT_EQ(w->minimumSize(), QSize(608, 460));
  EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(opener.OpenChildWindow(40, QStringLiteral("Datenimport")), nullptr);  // activated, not a second one
  EXPECT_EQ(area.subWindowList().size(), 1);
}

// Takes one window through its states in sequence: freshly opened, each kind before device data, a
// source that exists and one that does not, then device data with a mask. Later steps build on the
// state left by earlier ones.
TEST_F(DatenImpWindowTest, ControlsFollowTheKindTheSourceAndTheMask) {
  EXPECT_EQ(Window->CBAccess->count(), 13);
  EXPECT_EQ(Window->CBTrennzeichen->currentText(), QStringLiteral(";"));
  EXPECT_FALSE(ActionShown(Window->ZRTBBAbbruch));
  EXPECT_FALSE(Window->ZRTBB_Speichern->isEnabled());
  EXPECT_FALSE(Window->SBShowMask->isVisible());
  EXPECT_FALSE(DataViewShown());
  EXPECT_FALSE(Window->PanelKzuw->isVisible());
  EXPECT_FALSE(Window->SBZuweisen->isEnabled());
  // Stops short of device data, because choosing that kind opens the mask dialog, for which no
  // answer is prepared yet.
  for (int kind = 0; kind < dkGeraetedaten; ++kind) {
    Window->CBAccess->setCurrentIndex(kind);
    SCOPED_TRACE(Window->CBAccess->currentText().toStdString());
    EXPECT_EQ(Window->CBLohn->isEnabled(), kind == dkMaterial || kind == dkLeistungen);
    EXPECT_EQ(Window->CBPflege->isVisible(), kind == dkMaterial || kind == dkLieferantenpreise);
    EXPECT_FALSE(Window->CBPflege->isChecked());
    // Ticked on purpose: the check above then proves on the next pass that a change of kind clears
    // the box.
    if (Window->CBPflege->isVisible()) QTest::mouseClick(Window->CBPflege, Qt::LeftButton);
    // The field list shows the target's fields.
    EXPECT_GT(Window->FieldsDialog->ListBox1->count(), 3);
  }
  Window->CBAccess->setCurrentIndex(dkMaterial);
  EXPECT_TRUE(Window->FieldsDialog->ListBox1->findItems(QStringLiteral("M_Konto"), Qt::MatchExactly).size() == 1);

  // A source that exists shows the data view and its columns.
  Window->Datenquelle->setText(Write(QStringLiteral("m.csv"), QStringLiteral("Nr;Bez\n3000;Rohr\n")));
  EXPECT_TRUE(DataViewShown());
  // Entry 00 stands for a constant and is put in front; the columns count from 01 in the order of
  // the header line.
  EXPECT_EQ(Items(Window->VonListBox), QStringList({"00 | KONSTANTE", "01 | Nr", "02 | Bez"}));
  EXPECT_EQ(Window->Memo1->toPlainText(), QStringLiteral("Nr;Bez\n3000;Rohr"));
  Window->Datenquelle->setText(FDir.filePath(QStringLiteral("none.csv")));
  EXPECT_FALSE(DataViewShown());

  // Device data asks for the mask; with one loaded its fields are targets and the mask button shows.
  QFile mask(FDir.path() + QStringLiteral("/system/form/IMPGER.MSK"));
  ASSERT_TRUE(mask.open(QIODevice::WriteOnly));
  // The first line later appears among the targets as "01 S 20 Hersteller": letter and name come
  // from before the bar, the 20 from behind it.
  mask.write("01 01 S Hersteller|20 01\r\n01 02 I Baujahr|04 01\r\n");
  mask.close();
  // Must be set before the kind changes, since that change itself asks for the mask file.
  OpenAnswer = mask.fileName();
  Window->CBAccess->setCurrentIndex(dkGeraetedaten);
  EXPECT_TRUE(Dialogs.contains(QStringLiteral("Gerätemaske laden")));
  EXPECT_TRUE(Window->SBShowMask->isVisible());
  EXPECT_EQ(Window->FieldsDialog->ListBox1->findItems(QStringLiteral("01 S 20 Hersteller"), Qt::MatchExactly).size(), 1);
  EXPECT_TRUE(Window->FieldsDialog->ListBox1->findItems(QStringLiteral("Daten"), Qt::MatchExactly).isEmpty());
  // "Gerätemaske anzeigen" hands the loaded mask to the device-data window.
  std::vector<std::pair<QString, QString>> shownMasks;
  SetWFormGERWindow([&](QWidget*, TWFormGERCall& call) {
    shownMasks.emplace_back(call.KZ, call.FormFile);
    return true;
  });
  QTest::mouseClick(Window->SBShowMask, Qt::LeftButton);
  SetWFormGERWindow({});
  ASSERT_EQ(shownMasks.size(), 1u);
  EXPECT_EQ(shownMasks[0].first, QStringLiteral("G"));
  EXPECT_TRUE(shownMasks[0].second.endsWith(QStringLiteral("IMPGER.MSK"), Qt::CaseInsensitive))
      << shownMasks[0].second.toStdString();
  // The list stays so when the user comes back from the data view.
  Window->Datenquelle->setText(Write(QStringLiteral("g.csv"), QStringLiteral("Kunde;Hersteller\n")));
  Window->PageControl->setCurrentWidget(Window->TabDatenansicht);
  Window->PageControl->setCurrentWidget(Window->TabUebernahme);
  // Lets events that the tab change has queued run before the list is checked.
  QTest::qWait(20);
  EXPECT_EQ(Window->FieldsDialog->ListBox1->findItems(QStringLiteral("01 S 20 Hersteller"), Qt::MatchExactly).size(), 1);
  EXPECT_TRUE(Window->FieldsDialog->ListBox1->findItems(QStringLiteral("TLen"), Qt::MatchExactly).isEmpty());
  Window->CBAccess->setCurrentIndex(dkMaterial);
  EXPECT_FALSE(Window->SBShowMask->isVisible());
}

TEST_F(DatenImpWindowTest, MappingsAreBuiltSavedLoadedAndImported) {
  Window->CBAccess->setCurrentIndex(dkMaterial);
  Window->Datenquelle->setText(Write(QStringLiteral("AUSTAUSCH/MATERIAL.CSV"),
                                     QStringLiteral("Nr;Text1;Text2;EK\n3000;Kupfer;Rohr;60\n3001;Stahl;Bogen;5\n")));
  // A column to a field.
  Pick(Window->VonListBox, QStringLiteral("01 | Nr"));
  // An assignment needs a selection on both sides, source column and target field, before the
  // button is pressed.
  Pick(Window->FieldsDialog->ListBox1, QStringLiteral("M_Konto"));
  Click(Window->SBZuweisen);
  // Two columns joined, then their order turned.
  Pick(Window->VonListBox, QStringLiteral("02 | Text1"));
  // Ctrl keeps Text1 selected, so the assignment becomes one line with both columns: "02 | Text1 &
  // 03 | Text2 > Bezeichn".
  Pick(Window->VonListBox, QStringLiteral("03 | Text2"), true);
  Pick(Window->FieldsDialog->ListBox1, QStringLiteral("Bezeichn"));
  Click(Window->SBZuweisen);
  ASSERT_EQ(Window->WriteList->count(), 2);
  Window->WriteList->setCurrentRow(1);
  EXPECT_TRUE(Window->SBReihenfolge->isEnabled());
  Click(Window->SBReihenfolge);
  EXPECT_EQ(Window->WriteList->item(1)->text(), QStringLiteral("03 | Text2 & 02 | Text1 > Bezeichn"));
  // A second press restores the original order; the import below relies on it to give "Kupfer
  // Rohr" and not "Rohr Kupfer".
  Click(Window->SBReihenfolge);
  // A constant through the constant panel.
  Pick(Window->VonListBox, QStringLiteral("00 | KONSTANTE"));
  Pick(Window->FieldsDialog->ListBox1, QStringLiteral("Einheit"));
  // With the constant selected, this opens the panel for its value; the mapping line is added when
  // the panel is confirmed.
  Click(Window->SBZuweisen);
  ASSERT_TRUE(Window->PanelKzuw->isVisible());
  EXPECT_EQ(Window->KonstanteHint->text(), QStringLiteral("Welchen Wert wollen Sie der \"Konstante\" zuweisen?"));
  // The typed value takes the place of the name in the mapping, giving "00 | Stk > Einheit".
  QTest::keyClicks(Window->Konstante, QStringLiteral("Stk"));
  Click(Window->SBUebernahme);
  EXPECT_FALSE(Window->PanelKzuw->isVisible());
  Pick(Window->VonListBox, QStringLiteral("04 | EK"));
  Pick(Window->FieldsDialog->ListBox1, QStringLiteral("Einkauf"));
  Click(Window->SBZuweisen);
  EXPECT_EQ(Items(Window->WriteList), QStringList({"01 | Nr > M_Konto", "02 | Text1 & 03 | Text2 > Bezeichn",
                                                   "00 | Stk > Einheit", "04 | EK > Einkauf"}));
  // "<Löschen" takes the selected line.
  Window->WriteList->setCurrentRow(3);
  Click(Window->SBLoeschen);
  EXPECT_EQ(Window->WriteList->count(), 3);

  // Saving: "&Speichern" only while modified.
  EXPECT_TRUE(Window->ZRTBB_Speichern->isEnabled());
  // Given without extension; the preset is expected under the same name with ".IMP" appended.
  SaveAnswer = FDir.filePath(QStringLiteral("AUSTAUSCH/MATERIAL"));
  ClickAction(Window->ZRTBB_Speichern);
  EXPECT_TRUE(Dialogs.contains(QStringLiteral("Voreinstellungen speichern!")));
  EXPECT_FALSE(Window->ZRTBB_Speichern->isEnabled());
  TPreset saved;
  QString error;
  // Read back from disk, so the check does not depend on what the window still holds.
  ASSERT_TRUE(ReadPreset(SaveAnswer + QStringLiteral(".IMP"), &saved, &error));
  EXPECT_EQ(saved.Kind, QStringLiteral("Material"));
  EXPECT_EQ(saved.Mappings.size(), 3);

  // Loading into a fresh state.
  Window->CBAccess->setCurrentIndex(dkKunden);
  // Changing the kind drops the mappings, so the lines found after loading can come only from the
  // preset.
  EXPECT_EQ(Window->WriteList->count(), 0);
  OpenAnswer = SaveAnswer + QStringLiteral(".IMP");
  Click(Window->SBVoreinstellung);
  EXPECT_EQ(Window->CBAccess->currentText(), QStringLiteral("Material"));
  EXPECT_EQ(Items(Window->WriteList), saved.Mappings);
  // Loading does not count as a modification.
  EXPECT_FALSE(Window->ZRTBB_Speichern->isEnabled());

  // The import: the warning first, "&Abbruch" shown while it runs.
  bool abortShown = false;
  // Sampled inside the closing message, the moment when the import has not yet returned and the
  // abort button must still show. After the click has returned it must be hidden again.
  OnMessage = [&](const TMessageRecord& m) {
    if (m.Text.startsWith(QStringLiteral("Datenimport beendet!"))) abortShown = ActionShown(Window->ZRTBBAbbruch);
  };
  Shown.clear();
  ClickAction(Window->ZRTBB_Import);
  ASSERT_GE(Shown.size(), 2);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Bitte beachten sie, dass durch falsche Datenzuweisung")));
  // The source has three lines; the header is not counted, which leaves 3000 and 3001.
  EXPECT_EQ(Shown.last(), QStringLiteral("Datenimport beendet!\r2 Datensätze übernommen, 0 schon vorhanden."));
  EXPECT_TRUE(abortShown);
  EXPECT_FALSE(ActionShown(Window->ZRTBBAbbruch));
  // Opens the table anew through FC and reads the first record in index 0. GetFirst returns 0 on
  // success.
  auto mat = std::make_unique<TVAccess>();
  ASSERT_TRUE(FC.OpenTable(6, mat.get()));
  mat->SetIndexNumber(0);
  ASSERT_EQ(mat->GetFirst(), 0);
  EXPECT_EQ(mat->FieldValue(QStringLiteral("Bezeichn")).trimmed(), QStringLiteral("Kupfer Rohr"));
  EXPECT_EQ(mat->FieldValue(QStringLiteral("Einheit")).trimmed(), QStringLiteral("Stk"));
}

// "&Abbruch" pressed, or the window closed, while the import runs: nothing of the file stays.
TEST_F(DatenImpWindowTest, CancellingOrClosingDuringTheImportWritesNothing) {
  QString text;
  // 20000 records, numbered 100000 to 119999, keep the import busy long enough for the timer to
  // strike in the middle of it.
  for (int i = 0; i < 20000; ++i) text += QStringLiteral("%1;Teil %1\n").arg(100000 + i);
  // Closing comes last because it destroys the window that the other pass still needs.
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closing" : "Abbruch");
    // Becomes null by itself when the window is deleted, which the timer and the final check rely
    // on.
    QPointer<TDatenImp> w = Window;
    Window->CBAccess->setCurrentIndex(dkMaterial);
    Window->CB1Zeile->setChecked(true);
    Window->Datenquelle->setText(Write(QStringLiteral("viele.csv"), text));
    // On the second pass the kind is already Material, so setting it again changes nothing and the
    // list could still hold the lines of the first.
    Window->WriteList->clear();
    Window->WriteList->addItems({QStringLiteral("01 | Nr > M_Konto"), QStringLiteral("02 | T > Bezeichn")});
    QTimer press;
    bool pressed = false;
    // Ticks are ignored until the import is running. The flag is set before acting, so a tick
    // arriving during the click or close does not act twice.
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (pressed || !w || !w->Importing()) return;
      pressed = true;
      if (closing) {
        w->close();
      } else {
        QWidget* b = w->ToolBar->widgetForAction(w->ZRTBBAbbruch);
        EXPECT_TRUE(w->ZRTBBAbbruch->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
      }
    });
    // Started before the click, because the click returns only after the import has ended; the
    // ticks arrive while the import processes events.
    press.start(5);
    Shown.clear();
    ClickAction(Window->ZRTBB_Import);
    EXPECT_TRUE(pressed);
    ASSERT_FALSE(Shown.isEmpty());
    // The text is compared only up to the line number, which depends on when the timer struck.
    EXPECT_TRUE(Shown.last().startsWith(QStringLiteral("Der Datenimport wurde abgebrochen (Zeile "))) << Shown.last().toStdString();
    EXPECT_TRUE(Shown.last().endsWith(NothingTakenText()));
    auto mat = std::make_unique<TVAccess>();
    ASSERT_TRUE(FC.OpenTable(6, mat.get()));
    EXPECT_EQ(mat->GetFirst(), 9);  // end of file: no record
    if (closing) {
      // The window is deleted from the event loop after closing, so that loop has to run before
      // the pointer is checked.
      QTest::qWait(20);
      EXPECT_TRUE(w.isNull());
      Window = nullptr;
    } else {
      EXPECT_FALSE(Window->ZRTBBAbbruch->isVisible());
      EXPECT_FALSE(Window->Importing());
    }
  }
}

// Choosing a kind already counts as a modification, without a single mapping. Leaving then asks to
// save, and on Yes the file dialog supplies the name.
TEST_F(DatenImpWindowTest, BeendenAsksToSaveAModifiedPreset) {
  Window->CBAccess->setCurrentIndex(dkMaterial);
  ASSERT_TRUE(Window->ZRTBB_Speichern->isEnabled());
  YesAnswer = mrYes;
  // This name already has its extension, and the file must appear under exactly this path.
  SaveAnswer = FDir.filePath(QStringLiteral("AUSTAUSCH/NEU.IMP"));
  QPointer<TDatenImp> w = Window;
  ClickAction(Window->ZRTBB_Beenden);
  EXPECT_TRUE(Shown.contains(QStringLiteral("Daten wurden geändert!\rVoreinstellung speichern?")));
  EXPECT_TRUE(QFile::exists(SaveAnswer));
  QTest::qWait(20);
  // Both outcomes are accepted, deleted or merely hidden. In the second case Window stays set and
  // TearDown deletes it.
  EXPECT_TRUE(w.isNull() || !w->isVisible());
  if (w.isNull()) Window = nullptr;
}

}  // namespace
