// The formula library window as a user drives it: a new formula saved, found again, picked and
// taken over.

#include "Formel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "DictionarySetup.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRMemo.h"
#include "btrapi.h"

namespace {

class FormelWindow : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    std::vector<const servalo::dictionary::TTableDef*> tables;
    for (auto* t : servalo::dictionary::TakeoffTables()) tables.push_back(t);
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrYes);
    });
  }
  void TearDown() override { Messages::SetHook({}); }
  void Bind(TVAccess* a) {
    a->SetRefreshLocations(false);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QStringLiteral("FOR_Table"));
    a->SetLocation(Dir.path() + QStringLiteral("/KZ_WRS_1.DAT"));
    if (a->Open() == B_FILE_NOT_FOUND) {
      ASSERT_EQ(a->Create(0), 0);
      ASSERT_EQ(a->Open(), 0);
    }
  }
  std::unique_ptr<TFormelForm> Window(bool pick) {
    auto w = std::make_unique<TFormelForm>();
    Bind(w->FORMELAccess);
    Bind(w->UFOR);
    w->PickMode = pick;
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  static QToolButton* Button(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  static QStringList Visible(QWidget* w) {
    QStringList out;
    for (auto* b : w->findChildren<QToolButton*>())
      if (b->isVisible()) out << b->text();
    return out;
  }
  // Double-clicks list line Row where it is on screen.
  static void DClick(QListWidget* list, int row) {
    QApplication::processEvents();
    ASSERT_GT(list->count(), row);
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  static void Type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  }

  QTemporaryDir Dir;
  QStringList Shown;
};

TEST_F(FormelWindow, NewSaveSearchPickAndDelete) {
  {
    auto w = Window(false);
    EXPECT_EQ(Visible(w.get()), (QStringList{"&Neuanlegen", "&Suchen", "B&eenden"}));
    QTest::mouseClick(Button(w.get(), "&Neuanlegen"), Qt::LeftButton);
    EXPECT_EQ(Visible(w.get()), (QStringList{"&Speichern", "B&eenden"}));
    EXPECT_EQ(w->SuchNrEdit->text(), "1");
    Type(w->SuchKeyEdit, "FLAECHE");
    w->Edit_Bez->setText("Fläche");  // key clicks carry ASCII only
    Type(w->Edit_Formel, "A*2");
    QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
    EXPECT_EQ(w->Mode, 1);
    // A second formula, the sub-formula of the first.
    QTest::mouseClick(Button(w.get(), "&Neuanlegen"), Qt::LeftButton);
    EXPECT_EQ(w->SuchNrEdit->text(), "2");
    Type(w->Edit_Formel, "3+4");
    QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
    // Back to the first: bind A to formula 2, as text.
    QTest::mouseClick(Button(w.get(), "&Suchen"), Qt::LeftButton);
    EXPECT_EQ(Visible(w.get()), QStringList{"B&eenden"});
    ASSERT_EQ(w->FORListe->count(), 2);
    Type(w->SuchKeyEdit, "FL");
    ASSERT_GE(w->FORListe->count(), 1);
    DClick(w->FORListe, 0);
    EXPECT_EQ(w->Mode, 2);
    EXPECT_EQ(w->Edit_Formel->text(), "A*2");
    // Its own number, then a sub-formula without its letter.
    Type(w->Edit_F[0], "1");
    QTest::keyClick(w->Edit_F[0], Qt::Key_Tab);
    Type(w->Edit_F[0], "2");
    QTest::keyClick(w->Edit_F[0], Qt::Key_Tab);
    EXPECT_EQ(Shown, (QStringList{"Hauptformel kann nicht zugewiesen werden!!!", "Variable eintragen!!!"}));
    EXPECT_EQ(w->Edit_UF[0]->text(), "3+4");
    Shown.clear();
    Type(w->Edit_V[0], "A");
    w->B_OK->setChecked(true);
    QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join('|').toStdString();
  }
  {
    auto w = Window(true);
    EXPECT_EQ(w->Mode, 3);
    EXPECT_TRUE(w->FORListe->isVisible());
    DClick(w->FORListe, 0);
    EXPECT_EQ(w->Mode, 6);
    EXPECT_EQ(Visible(w.get()), (QStringList{"&Übernehmen", "B&eenden"}));
    EXPECT_EQ(w->Memo1->toPlainText(), "3+4*2");
    QTest::mouseClick(Button(w.get(), "&Übernehmen"), Qt::LeftButton);
    EXPECT_EQ(w->TakeOverText, "3+4*2");
    EXPECT_DOUBLE_EQ(w->TakeOverValue, 11);
  }
  {
    auto w = Window(false);
    QTest::mouseClick(Button(w.get(), "&Suchen"), Qt::LeftButton);
    DClick(w->FORListe, 1);
    EXPECT_EQ(w->SuchNrEdit->text(), "2");
    QTest::mouseClick(Button(w.get(), "&Löschen"), Qt::LeftButton);
    EXPECT_EQ(Shown, QStringList{"Formel löschen!?"});
    EXPECT_FALSE(TFormelLogic::NumberTaken(*w->FORMELAccess, "F", "2"));
    EXPECT_TRUE(TFormelLogic::NumberTaken(*w->FORMELAccess, "F", "1"));
  }
}

}  // namespace
