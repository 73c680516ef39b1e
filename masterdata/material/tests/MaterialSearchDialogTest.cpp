// "Material suchen" as a user sees it: the dialog shown over real material records. Before
// any click and after one, the panel's prices and the VAT lines beside them belong to the
// highlighted line's article, and at the dialog's smallest size every amount is shown whole.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QApplication>
#include <QLabel>
#include <QListView>

#include <ostream>

#include "BTR_ListBox.h"
#include "GermanFormat.h"
#include "MasterDataFiles.h"
#include "Search.h"
#include "ZRBoundControls.h"

#include "../../../core/tests/TestPrint.h"

namespace {

class MaterialSearchDialog : public TMasterDataFiles {
 protected:
  void SetUp() override {
    TMasterDataFiles::SetUp();
    if (HasFatalFailure()) return;
    BTRVI::UserDataDir = FDir.path() + QLatin1Char('/');
    BTRVI::MwStSaetze[1] = 19;
    for (const auto& [nr, key, vk, ek] : {std::tuple{"1000", "KUPFERROHR", "9,8", "6,86"},
                                          {"1010", "PRESSFITTING", "4,2", "3,15"},
                                          {"2000", "HEIZKESSEL", "3450", "2242"}})
      AddRow(6, {{"M_Konto", nr}, {"Key", key}, {"Bezeichn", key}, {"Verkauf", vk}, {"Einkauf", ek}, {"Mwst", "1"}});
  }
  // The highlighted line's article with the prices and VAT lines the panel shows for it.
  static void ExpectPanelOf(TSearchDialog& d, const char* number, const char* vk, const char* vkInkl,
                            const char* ek, const char* ekInkl) {
    TBTR_ListBox* list = d.DEBListe();
    ASSERT_GE(list->CursorLine(), 0) << "no line highlighted";
    EXPECT_TRUE(list->LinesShown()[list->CursorLine()].startsWith(QString::fromLatin1(number)));
    EXPECT_EQ(d.PanelAmount(QStringLiteral("Verkauf"))->text().trimmed(), QString::fromLatin1(vk));
    EXPECT_EQ(d.VkInklText(), QString::fromLatin1(vkInkl));
    EXPECT_EQ(d.PanelAmount(QStringLiteral("Einkauf"))->text().trimmed(), QString::fromLatin1(ek));
    EXPECT_EQ(d.EkInklText(), QString::fromLatin1(ekInkl));
  }
};

TEST_F(MaterialSearchDialog, PricesAndVatLinesBelongToTheHighlightedArticle) {
  TSearchDialog d;
  d.SuchKZ = QLatin1Char('M');
  d.resize(800, 400);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QApplication::processEvents();
  ASSERT_EQ(d.windowTitle(), QStringLiteral("Material suchen"));
  ASSERT_EQ(d.DEBListe()->LinesShown().size(), 3);
  {
    SCOPED_TRACE("before the first click");
    ExpectPanelOf(d, "1000", "9,80", "11,66", "6,86", "8,16");
  }
  QListView* view = d.DEBListe()->InnerList();
  const QRect third = view->visualRect(view->model()->index(2, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
  QApplication::processEvents();
  {
    SCOPED_TRACE("third line clicked");
    ExpectPanelOf(d, "2000", "3.450,00", "4105,50", "2.242,00", "2667,98");
  }
  // A resize reads the page again; the highlighted line and the panel stay together.
  d.resize(900, 500);
  QApplication::processEvents();
  {
    SCOPED_TRACE("after a resize");
    ExpectPanelOf(d, "2000", "3.450,00", "4105,50", "2.242,00", "2667,98");
  }
}

TEST_F(MaterialSearchDialog, AmountsAreShownWholeAtTheSmallestSize) {
  TSearchDialog d;
  d.SuchKZ = QLatin1Char('M');
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QListView* view = d.DEBListe()->InnerList();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
  d.resize(200, 100);  // as small as the dialog lets itself be made
  QApplication::processEvents();
  for (const char* field : {"Verkauf", "Einkauf"}) {
    SCOPED_TRACE(field);
    TZRNumericEdit* e = d.PanelAmount(QString::fromLatin1(field));
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(e->text().trimmed().isEmpty());
    EXPECT_EQ(e->visibleRegion().boundingRect(), e->rect());
    EXPECT_GE(e->height(), e->minimumSizeHint().height());
    // The text with the frame's and the editor's margins on both sides.
    EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()) + 8, e->width()) << e->text().toStdString();
  }
  for (const QString& inkl : {d.VkInklText(), d.EkInklText()}) {
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->text() == inkl && l->isVisible()) {
        EXPECT_EQ(l->visibleRegion().boundingRect(), l->rect());
        EXPECT_LE(l->fontMetrics().horizontalAdvance(inkl), l->width()) << inkl.toStdString();
      }
  }
}

}  // namespace
