// The print of the scheduling list: pages, their header and footer, the columns and group rows.
#include "QuickRep.h"
#include "TimeListPrint.h"

#include <gtest/gtest.h>

using kalendor::TTimeList;
using kalendor::TTimeListLine;
using kalendor::TTimeListPrint;

namespace {

// Pages count from 0. An empty band name takes the texts of all bands, and the order is that of
// the page's items.
QStringList Texts(const report::TPageStore& pages, int page, const QString& band = QString()) {
  QStringList texts;
  for (const report::TPageItem& item : pages.Page(page).Items)
    if (item.Kind == report::TPageItemKind::Text && (band.isEmpty() || item.Band == band)) texts << item.Text;
  return texts;
}

TTimeList List(int lines, bool grouped) {
  TTimeList list;
  list.Captions = {QStringLiteral("Monteur-Nr."), QStringLiteral("Monteurname"), QStringLiteral("Termin"), QStringLiteral("Typ")};
  list.Widths = {80, 100, 112, 64};
  for (int i = 0; i < lines; ++i) {
    if (grouped && i % 10 == 0) list.Lines << TTimeListLine{true, {QStringLiteral("Monteur-Nr. : %1").arg(1000 + i / 10)}};
    list.Lines << TTimeListLine{false, {QString::number(1000 + i / 10), QStringLiteral("Name %1").arg(i),
                                        QStringLiteral("03.03.26  08:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                                        QStringLiteral("Störung")}};
  }
  return list;
}

TEST(TimeListPrintTest, PagesNameTheirTotalTheDateAndTheColumnsInOrder) {
  const QDateTime now(QDate(2026, 3, 3), QTime(14, 5));
  TTimeListPrint print(List(80, false), now);
  // Prepare returns the number of pages, and the page total in the header is checked against the
  // same 2.
  ASSERT_EQ(print.Prepare(), 2);
  const report::TPageStore& pages = print.Report().PageStore();
  for (int p = 0; p < 2; ++p) {
    const QString all = Texts(pages, p).join(QLatin1Char('|'));
    // The store counts pages from 0, the printed number from 1.
    EXPECT_TRUE(all.contains(QStringLiteral("Seite %1 von 2").arg(p + 1))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("03.03.26  14:05"))) << p;
    EXPECT_TRUE(all.contains(QStringLiteral("Orvilan® Zeitplanung"))) << p;
    EXPECT_TRUE(all.contains(QStringLiteral("Tessavon Software GmbH"))) << p;
  }
  EXPECT_TRUE(Texts(pages, 0).contains(QStringLiteral("Zeitenliste")));
  EXPECT_EQ(Texts(pages, 0, QStringLiteral("ColumnHeader")),
            (QStringList{QStringLiteral("Monteur-Nr."), QStringLiteral("Monteurname"), QStringLiteral("Termin"), QStringLiteral("Typ")}));
  const QStringList first = Texts(pages, 0, QStringLiteral("Detail"));
  ASSERT_GE(first.size(), 4);
  EXPECT_EQ(first.mid(0, 4), (QStringList{QStringLiteral("1000"), QStringLiteral("Name 0"), QStringLiteral("03.03.26  08:00"),
                                          QStringLiteral("Störung")}));
  // Every line is printed once over the two pages.
  EXPECT_EQ(first.count(QStringLiteral("Störung")) + Texts(pages, 1, QStringLiteral("Detail")).count(QStringLiteral("Störung")), 80);
  // The two leading line feeds and the blank at the end are part of the text.
  EXPECT_EQ(TTimeListPrint::HeaderText(1, 2, now), QStringLiteral("\n\nSeite 1 von 2\n03.03.26  14:05 "));
}

TEST(TimeListPrintTest, AGroupedListPrintsItsGroupRows) {
  TTimeListPrint print(List(20, true));
  ASSERT_EQ(print.Prepare(), 1);
  const QStringList detail = Texts(print.Report().PageStore(), 0, QStringLiteral("Detail"));
  EXPECT_TRUE(detail.contains(QStringLiteral("Monteur-Nr. : 1000")));
  EXPECT_TRUE(detail.contains(QStringLiteral("Monteur-Nr. : 1001")));
  // "Name 10" is the first line of the second group, so that group's row must come before it. The
  // checks above matter here: a missing row would have index -1 and pass this comparison.
  EXPECT_EQ(detail.indexOf(QStringLiteral("Monteur-Nr. : 1001")) < detail.indexOf(QStringLiteral("Name 10")), true);
}

}  // namespace
