// The chart's periods, label formats, rows, colours and the list's overlap test; the chart
// drawn for a print at a printer's resolution.
#include "DateTimeUtil.h"
#include "GanttChart.h"
#include "PeriodRange.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace pr = kalendor::PeriodRange;
using kalendor::TPlanningEntry;

namespace {

double At(int y, int mo, int d, int h = 0, int mi = 0) {
  return DateTimeUtil::FromQDate(QDate(y, mo, d)) + (h * 60 + mi) / 1440.0;
}
QString Shown(double v) { return pr::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), v); }

TEST(PeriodRangeTest, ItemsAndCodes) {
  ASSERT_EQ(pr::Items().size(), 13);
  EXPECT_EQ(pr::Items()[4], QStringLiteral("1 Tag"));
  const int expected[] = {12, 13, 14, 15, 16, 19, 20, 21, 22, 23, 24, 25, 26};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(pr::CodeOfIndex(i), expected[i]) << i;
  EXPECT_EQ(pr::CodeOfIndex(-1), 27);
  EXPECT_EQ(pr::CodeOfIndex(13), 27);
}

TEST(PeriodRangeTest, PeriodEndsAreCalendarArithmetic) {
  struct TCase {
    double Start;
    int Code;
    const char* End;
  };
  const TCase cases[] = {
      {At(2026, 5, 4, 7, 0), 12, "04.05.2026 08:00"},
      {At(2026, 5, 4, 20, 0), 14, "05.05.2026 02:00"},  // 6 hours from 20:00
      {At(2026, 5, 4, 7, 0), 16, "05.05.2026 07:00"},
      {At(2026, 5, 4, 7, 0), 17, "06.05.2026 07:00"},
      {At(2026, 12, 28, 7, 0), 19, "04.01.2027 07:00"},  // one week over the new year
      {At(2026, 12, 31, 23, 0), 16, "01.01.2027 23:00"},
      {At(2026, 2, 1, 7, 0), 20, "15.02.2026 07:00"},  // 28 days: 14
      {At(2028, 2, 1, 7, 0), 20, "15.02.2028 07:00"},  // 29 days: 14.5 → 14
      {At(2026, 4, 1, 7, 0), 20, "16.04.2026 07:00"},  // 30 days: 15
      {At(2026, 1, 1, 7, 0), 20, "17.01.2026 07:00"},  // 31 days: 15.5 → 16
      {At(2026, 1, 31, 7, 0), 21, "03.03.2026 07:00"},  // a day beyond February carried
      {At(2028, 1, 31, 7, 0), 21, "02.03.2028 07:00"},
      {At(2026, 12, 15, 7, 0), 21, "15.01.2027 07:00"},
      {At(2026, 11, 30, 7, 0), 23, "02.03.2027 07:00"},
      {At(2026, 8, 31, 7, 0), 25, "03.03.2027 07:00"},
      {At(2028, 2, 29, 7, 0), 26, "01.03.2029 07:00"},
      {At(2026, 5, 4, 7, 0), 27, "04.05.2026 07:00"},  // no item: start to start
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Shown(pr::PeriodEnd(c.Start, c.Code)), QLatin1String(c.End)) << Shown(c.Start).toStdString() << " " << c.Code;
}

TEST(PeriodRangeTest, AxisStepsAndFormats) {
  EXPECT_NEAR(pr::AxisStep(12), 5 / 1440.0, 1e-12);
  EXPECT_NEAR(pr::AxisStep(16), 15 / 1440.0, 1e-12);
  EXPECT_NEAR(pr::AxisStep(19), 1 / 24.0, 1e-12);
  EXPECT_EQ(pr::AxisStep(25), 182);
  EXPECT_EQ(pr::AxisStep(27), 0);
  EXPECT_EQ(pr::AxisFormat(16, false, {}), QStringLiteral("hh:nn"));
  EXPECT_EQ(pr::AxisFormat(12, true, {}), QStringLiteral("ddd hh:nn"));
  EXPECT_EQ(pr::AxisFormat(19, true, {}), QStringLiteral("dd.mm hh:nn"));
  EXPECT_EQ(pr::AxisFormat(21, false, {}), QStringLiteral("dd-mmm"));
  EXPECT_EQ(pr::AxisFormat(26, false, {}), QStringLiteral("ddd-mmm-yyyy"));
  EXPECT_EQ(pr::AxisFormat(27, true, QStringLiteral("dd-mmm")), QStringLiteral("dd-mmm"));
  const double v = At(2026, 3, 3, 8, 5);  // a Tuesday
  EXPECT_EQ(pr::FormatDateTime(QStringLiteral("ddd hh:nn"), v), QStringLiteral("Di 08:05"));
  EXPECT_EQ(pr::FormatDateTime(QStringLiteral("dd-mmm"), v), QStringLiteral("03-Mrz"));
  EXPECT_EQ(pr::FormatDateTime(QStringLiteral("ddd-mmm-yyyy"), At(2026, 12, 20)), QStringLiteral("So-Dez-2026"));
  EXPECT_EQ(pr::FormatDateTime(QStringLiteral("dd.mm.yy  hh:nn"), v), QStringLiteral("03.03.26  08:05"));
  // A value a hair below a minute shows that minute.
  EXPECT_EQ(pr::FormatDateTime(QStringLiteral("hh:nn"), At(2026, 3, 3, 10, 0) - 1e-9), QStringLiteral("10:00"));
}

TPlanningEntry E(const char* monteur, double von, double bis, QChar kind = 'S') {
  TPlanningEntry e;
  e.MonteurNr = QString::fromLatin1(monteur);
  e.MonteurName = QStringLiteral("Name ") + e.MonteurNr;
  e.Kind = kind;
  e.HasVon = von != 0;
  e.Von = von;
  e.HasBis = bis != 0;
  e.Bis = bis;
  return e;
}

TEST(PeriodRangeTest, RowsPerTechnicianOrPerEntry) {
  const double d = At(2026, 3, 3, 8, 0);
  const QVector<TPlanningEntry> entries = {E("", d, d + 0.1), E("7", d, d + 0.1, 'P'), E("7", d + 0.2, d + 0.3),
                                           E("9", d, d + 0.1, 'X'), E("9", 0, 0)};
  const pr::TChartRows per = pr::FillRows(entries, true, pr::TColouring::ByKind);
  EXPECT_EQ(per.RowLabels, (QStringList{QStringLiteral("?1"), QStringLiteral("7"), QStringLiteral("9")}));
  ASSERT_EQ(per.Bars.size(), 4);  // the entry without start draws nothing
  EXPECT_EQ(per.Bars[2].Row, 2);
  EXPECT_EQ(per.Bars[0].Color, QColor(255, 128, 0));
  EXPECT_EQ(per.Bars[1].Color, QColor(128, 0, 0));
  EXPECT_EQ(per.Bars[3].Color, QColor(0, 0, 0));
  EXPECT_EQ(per.Bars[1].Label, QStringLiteral("Name 7"));
  const pr::TChartRows each = pr::FillRows(entries, false, pr::TColouring::ByKind);
  EXPECT_EQ(each.RowLabels,
            (QStringList{QStringLiteral("?1"), QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("9")}));
  // "7", "7", "9" and one without technician, as the list orders them last.
  const QVector<TPlanningEntry> tail = {E("7", d, d + 0.1), E("7", d + 0.2, d + 0.3), E("9", d, d + 0.1), E("", d, d)};
  EXPECT_EQ(pr::FillRows(tail, true, pr::TColouring::ByKind).RowLabels,
            (QStringList{QStringLiteral("7"), QStringLiteral("9"), QStringLiteral("?3")}));
  EXPECT_EQ(pr::FillRows(tail, false, pr::TColouring::ByKind).RowLabels.size(), 4);
  // Colour per technician: the index grows with each new technician, not after an empty one.
  const QVector<TPlanningEntry> colours = {E("7", d, d), E("7", d, d), E("", d, d), E("8", d, d), E("9", d, d)};
  const pr::TChartRows c = pr::FillRows(colours, true, pr::TColouring::ByTechnician);
  const QVector<QColor>& p = pr::Palette();
  EXPECT_EQ(c.Bars[0].Color, p[1]);
  EXPECT_EQ(c.Bars[1].Color, p[1]);
  EXPECT_EQ(c.Bars[2].Color, p[2]);
  EXPECT_EQ(c.Bars[3].Color, p[2]);
  EXPECT_EQ(c.Bars[4].Color, p[3]);
  const pr::TChartRows r = pr::FillRows(colours, true, pr::TColouring::Random);
  EXPECT_NE(r.Bars[0].Color, r.Bars[1].Color);
}

TEST(PeriodRangeTest, OverlapOfTheSameTechnician) {
  const double d = At(2026, 3, 3, 0, 0);
  const double h = 1 / 24.0;
  const QVector<TPlanningEntry> entries = {E("7", d + 8 * h, d + 10 * h), E("7", d + 9 * h, d + 11 * h),
                                           E("8", d + 9 * h, d + 9.5 * h), E("7", d + 11 * h, d + 12 * h),
                                           E("7", d + 9.5 * h, 0)};
  EXPECT_FALSE(pr::EntryOverlaps(entries, 0));  // its start lies in no other range
  EXPECT_TRUE(pr::EntryOverlaps(entries, 1));
  EXPECT_FALSE(pr::EntryOverlaps(entries, 2));  // another technician
  EXPECT_TRUE(pr::EntryOverlaps(entries, 3));   // the end is included
  EXPECT_FALSE(pr::EntryOverlaps(entries, 4));  // no end
}

// The print and the PDF export scale the painter from the chart's own pixels to the device: the
// texts must scale with it, not be sized a second time for the device's resolution.
TEST(PeriodRangeTest, TheChartsTextsKeepTheirSizeAtAPrintersResolution) {
  kalendor::TGanttChart chart;
  chart.resize(600, 300);
  const double d = At(2026, 3, 3, 7, 0);
  pr::TBar bar;
  bar.Start = d + 1 / 24.0;
  bar.End = d + 3 / 24.0;
  bar.Label = QStringLiteral("Keller");
  bar.Color = QColor(255, 128, 0);
  chart.SetBars({bar}, {QStringLiteral("1001")});
  chart.SetTimeRange(d, d + 1);
  chart.SetTimeStep(1 / 24.0);
  chart.SetRowRange(-2, 3);
  // The width of the navy title in device pixels, at screen and at four times its resolution.
  auto titleWidth = [&](int factor) {
    QImage image(600 * factor, 300 * factor, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(96 * factor / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      p.scale(factor, factor);
      chart.Render(p, QRect(0, 0, 600, 300));
    }
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height() / 6; ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() - c.red() > 40) left = std::min(left, x), right = std::max(right, x);
      }
    return right - left;
  };
  const int screen = titleWidth(1);
  ASSERT_GT(screen, 20);
  EXPECT_NEAR(titleWidth(4) / 4.0, screen, screen * 0.2);
}

}  // namespace

