// The browse lists of the material, services and stock windows as a user clicks them: the
// window is shown offscreen, commands are pressed where their buttons are, and a click or
// double click lands on the visual rectangle of a list line. The record the window then shows
// and opens must be that line's, whichever line of the page it is.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>

#include <memory>
#include <ostream>

#include "BTR_ListBox.h"
#include "Lager.h"
#include "LeistungLogic.h"
#include "LeistungNotebook.h"
#include "MasterDataFiles.h"
#include "MaterialLogic.h"
#include "MaterialVerwaltung.h"
#include "ZRBoundControls.h"

// Failures name the texts.
#include "../../core/tests/TestPrint.h"

namespace {

// The shown, enabled button whose caption is `text` (with its mnemonic).
QAbstractButton* FindCommand(QWidget* window, const QString& text) {
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible() && b->isEnabled()) return b;
  return nullptr;
}

void PressButton(QWidget* window, const QString& text) {
  QAbstractButton* b = FindCommand(window, text);
  ASSERT_NE(b, nullptr) << text.toStdString();
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  QApplication::processEvents();
}

// Clicks (or double-clicks) line `row` of the list where it is drawn.
void ClickLine(TBTR_ListBox* list, int row, bool twice) {
  QListView* view = list->InnerList();
  ASSERT_TRUE(view->isVisible());
  ASSERT_GT(view->model()->rowCount(), row);
  const QRect r = view->visualRect(view->model()->index(row, 0));
  ASSERT_TRUE(view->viewport()->rect().contains(r.center())) << "line " << row + 1 << " is not on screen";
  // A double click is a click followed by the second press the system reports as double.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
}

QString Shown(QWidget* entry) {
  auto* e = qobject_cast<QLineEdit*>(entry);
  return e ? e->text().trimmed() : QString();
}

class ListLineClick : public TMasterDataFiles {
 protected:
  void SetUp() override {
    TMasterDataFiles::SetUp();
    BTRVI::UserDataDir = FDir.path() + QLatin1Char('/');  // window placements
  }
  void TearDown() override {
    FMaterial.reset();
    FServices.reset();
    TMasterDataFiles::TearDown();
  }
  TMaterialVerwaltung* Material() {
    FMaterial = std::make_unique<TMaterialVerwaltung>();
    FMaterial->resize(900, 720);
    FMaterial->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FMaterial.get()));
    return FMaterial.get();
  }
  TLei_Notebook* Services() {
    FServices = std::make_unique<TLei_Notebook>();
    FServices->resize(900, 720);
    FServices->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FServices.get()));
    return FServices.get();
  }
  std::unique_ptr<TMaterialVerwaltung> FMaterial;
  std::unique_ptr<TLei_Notebook> FServices;
};

TEST_F(ListLineClick, MaterialDoubleClickOpensTheClickedLineAndAClickShowsItsPrices) {
  AddRow(6, {{"M_Konto", "1000"}, {"Key", "KUPFERROHR"}, {"Bezeichn", "Kupferrohr"}, {"Verkauf", "9,8"},
             {"Einkauf", "6,86"}, {"KalkFaktor", "1"}});
  AddRow(6, {{"M_Konto", "1010"}, {"Key", "PRESSFITTING"}, {"Bezeichn", "Pressfitting"}, {"Verkauf", "4,2"},
             {"Einkauf", "3"}, {"KalkFaktor", "1"}});
  AddRow(6, {{"M_Konto", "1020"}, {"Key", "HEIZKESSEL"}, {"Bezeichn", "Heizkessel"}, {"Verkauf", "2400"},
             {"Einkauf", "1800"}, {"KalkFaktor", "1"}});
  TMaterialVerwaltung* w = Material();
  struct Case {
    int line;
    const char *number, *vk, *cost;
  } cases[] = {{1, "1010", "4,20", "3,00"}, {2, "1020", "2.400,00", "1.800,00"}, {0, "1000", "9,80", "6,86"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    PressButton(w, QStringLiteral("&Suchen"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    QApplication::processEvents();
    ASSERT_EQ(w->List()->LinesShown().size(), 3);

    // One click shows the line's record with its prices, the calculated ones included.
    ClickLine(w->List(), c.line, false);
    EXPECT_EQ(w->Logic()->Field(QStringLiteral("M_Konto")), QString::fromLatin1(c.number));
    EXPECT_EQ(Shown(w->Entry(QStringLiteral("Verkauf"))), QString::fromLatin1(c.vk));
    EXPECT_EQ(w->Display(QStringLiteral("Einstandspreis"))->text().trimmed(), QString::fromLatin1(c.cost));

    // A double click opens exactly that record for editing.
    ClickLine(w->List(), c.line, true);
    EXPECT_EQ(w->Logic()->Mode(), emEdit);
    EXPECT_EQ(Shown(w->Entry(QStringLiteral("M_Konto"))), QString::fromLatin1(c.number));
    EXPECT_EQ(Shown(w->Entry(QStringLiteral("Verkauf"))), QString::fromLatin1(c.vk));
    PressButton(w, QStringLiteral("&Nicht speichern"));
  }
}

TEST_F(ListLineClick, ServicesDoubleClickOpensTheClickedLineWithItsUnitPrice) {
  // The stored unit price is older than the cost values: the window shows their sum.
  AddRow(9, {{"L_Konto", "100"}, {"Key", "HEIZUNG"}, {"Bezeichn", "Heizung warten"}, {"Netto1", "46"}, {"EP", "0"}});
  AddRow(9, {{"L_Konto", "200"}, {"Key", "ROHR"}, {"Bezeichn", "Rohr verlegen"}, {"Netto1", "30"}, {"Netto2", "5"},
             {"EP", "0"}});
  AddRow(9, {{"L_Konto", "300"}, {"Key", "KESSEL"}, {"Bezeichn", "Kessel tauschen"}, {"Netto1", "120"},
             {"Netto4", "1,5"}, {"EP", "0"}});
  TLei_Notebook* w = Services();
  struct Case {
    int line;
    const char *number, *ep;
  } cases[] = {{1, "200", "35,00"}, {2, "300", "121,50"}, {0, "100", "46,00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    PressButton(w, QStringLiteral("&Suchen"));
    ASSERT_EQ(w->List()->LinesShown().size(), 3);
    ClickLine(w->List(), c.line, false);
    EXPECT_EQ(w->Logic()->Field(QStringLiteral("L_Konto")), QString::fromLatin1(c.number));
    ClickLine(w->List(), c.line, true);
    EXPECT_EQ(w->Logic()->Mode(), lmEdit);
    EXPECT_EQ(Shown(w->Entry(QStringLiteral("L_Konto"))), QString::fromLatin1(c.number));
    EXPECT_EQ(Shown(w->Entry(QStringLiteral("EP"))), QString::fromLatin1(c.ep));
    PressButton(w, QStringLiteral("&Nicht speichern"));
  }

  // Opening with "&Bearbeiten" locks and reads the record again: the sum stays.
  w->Logic()->DoBtrOp(12);
  QApplication::processEvents();
  ASSERT_EQ(w->Logic()->Field(QStringLiteral("L_Konto")), QStringLiteral("100"));
  PressButton(w, QStringLiteral("&Bearbeiten"));
  EXPECT_EQ(w->Logic()->Mode(), lmEdit);
  EXPECT_EQ(Shown(w->Entry(QStringLiteral("EP"))), QStringLiteral("46,00"));
}

TEST_F(ListLineClick, StockDoubleClickTakesTheClickedRowAsMainStore) {
  for (const char* store : {"1", "2", "3"})
    AddRow(8, {{"LAGERNR", store}, {"L_KONTO", "4711"},
               {"LAGERKEY", QString::fromLatin1(store).leftJustified(10) + QStringLiteral("4711").leftJustified(15)},
               {"LAGERMENGE", "5"}});
  AddRow(55, {{"Konto", "1"}, {"Key", "A"}, {"Name", "Hauptlager"}});
  for (int line : {1, 2}) {
    SCOPED_TRACE(line);
    TLager w;
    w.ArtikelNr = QStringLiteral("4711");
    w.Hauptlager = QStringLiteral("1");
    w.resize(600, 480);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TBTR_ListBox* list = w.findChild<TBTR_ListBox*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->LinesShown().size(), 3);
    const int32_t wanted = list->Positions()[line];
    ClickLine(list, line, true);
    EXPECT_EQ(w.GewaehltePosition, wanted);
    EXPECT_EQ(w.GewaehltesLager.trimmed(), QString::number(line + 1));
  }
}

}  // namespace
