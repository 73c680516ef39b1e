// The demo root, written by mkdataroot, as the print services see it: material statistics on,
// the part-invoiced order 1003 booking its material, and its payment statement taking the paid
// part invoice into the payments file.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DemoRoot.h"
#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "PaymentStatement.h"
#include "QuickRep.h"
#include "SalesStatistics.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"

namespace {

// Takes one demo project through two services in turn: its positions become material statistics
// records, then its payment statement is shown and the payments table is read back. Messages and
// the preview go to hooks that collect text into lists, which are checked after the tables are
// closed. The global FormControll points at the local controller for the length of that block.
// DemoNumber decodes a numeric field from a table's current record and gives 0 when the table has
// no field of that name.
double DemoNumber(const TVAccess& a, const char* name) {
  const TVAField* f = a.FindField(QLatin1String(name));
  return f ? TVAFieldCodec::ToDouble(*f, a.Buffer(), a.DataLength()) : 0;
}

TEST(DemoPrintServices, OrderWithPartInvoicesBooksMaterialAndShowsItsPayments) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_TRUE(MakeDemoRoot(root));
  QStringList shown;
  // Each message is answered with OK and kept, so the run needs no user; the list must still be
  // empty at the end.
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  QStringList previewed;
  // Stands in for the preview window: it generates the pages itself and keeps their texts for the
  // checks below.
  report::TQuickRep::SetPreviewFactory([&](report::TQuickRep*, report::TQRPrinter* printer, const report::TPreviewOptions&) {
    printer->GeneratePages();
    for (int i = 0; i < printer->Pages().PageCount(); ++i) previewed << printer->Pages().Texts(i);
  });
  {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess fir, head, pos;
    ASSERT_TRUE(fc.OpenTable(0, &fir));
    fir.ClearBuffer();
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    ASSERT_EQ(fir.GetEqual(), 0);
    EXPECT_EQ(fir.FieldValue(QStringLiteral("Stat_MAT")), QStringLiteral("True"));
    BTRVI::StatMAT = true;

    // The order's positions printed as its final invoice: material records, the head marked.
    ASSERT_TRUE(fc.OpenTable(17, &head));
    ASSERT_TRUE(fc.OpenTable(20, &pos));
    head.SetIndexNumber(6);
    head.ClearBuffer();
    head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1003")));
    ASSERT_EQ(head.GetEqual(), 0);
    TDocStatistics stats;
    stats.Reset(true, 0);
    pos.ClearBuffer();
    pos.SetIndexNumber(0);
    SetChainKey(pos, QStringLiteral("1003"), QString(), QString(), QString());
    pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    // The key names only the project and KZ "P", so the search starts at the first such position.
    // GetNext would run on into other projects, hence the break.
    for (int s = pos.GetGreaterOrEqual(); s == 0; s = pos.GetNext()) {
      if (pos.FieldValue(QStringLiteral("KOMMNR")).trimmed() != QLatin1String("1003") ||
          pos.FieldValue(QStringLiteral("KZ")) != QLatin1String("P"))
        break;
      stats.CollectStatistics(TStatPosition::FromRecord(pos), DemoNumber(pos, "MENGE01"));
    }
    ASSERT_EQ(stats.Count(), 2);
    int written = 0;
    EXPECT_EQ(stats.WriteNow(TStatHead::FromRecord(head, QStringLiteral("SchlussRech")), &written), 0);
    EXPECT_EQ(written, 2);
    TVAccess sta;
    ASSERT_TRUE(fc.OpenTable(54, &sta));
    EXPECT_EQ(sta.RecordCount(), 2);
    ASSERT_EQ(sta.GetFirst(), 0);
    EXPECT_EQ(sta.FieldValue(QStringLiteral("Art")), QStringLiteral("M"));
    EXPECT_EQ(sta.FieldValue(QStringLiteral("DebKonto")).trimmed(), QStringLiteral("10001"));
    // Fetches the head again by its position, so the mark checked is the stored one and not what
    // the buffer held before WriteNow.
    head.SetPosition(head.Position());
    ASSERT_EQ(head.GetDirect(), 0);
    EXPECT_EQ(head.FieldValue(QStringLiteral("Statistik")), QStringLiteral("True"));

    // Its payment statement.
    ShowPaymentStatement(QStringLiteral("1003"));
    TVAccess zad;
    ASSERT_TRUE(fc.OpenTable(61, &zad));
    ASSERT_EQ(zad.GetFirst(), 0);
    EXPECT_EQ(zad.FieldValue(QStringLiteral("RechnNr")).trimmed(), QStringLiteral("2100011"));
    // The paid amount and the discount add up to the gross amount: 490 + 10 = 500.
    EXPECT_DOUBLE_EQ(DemoNumber(zad, "Gezahlt"), 490);
    EXPECT_DOUBLE_EQ(DemoNumber(zad, "Skonto"), 10);
    EXPECT_DOUBLE_EQ(DemoNumber(zad, "Brutto"), 500);
    // A status other than 0 means there is no second record: only 2100011 was filed, although the
    // preview shows 2100012 as well.
    EXPECT_NE(zad.GetNext(), 0);
    FormControll = nullptr;
  }
  EXPECT_TRUE(previewed.contains(QStringLiteral("2100011")));
  EXPECT_TRUE(previewed.contains(QStringLiteral("2100012")));
  EXPECT_TRUE(previewed.contains(QStringLiteral("490,00")));
  EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
  // Both hooks hold references to this test's local lists, so they must be gone before the test
  // returns.
  report::TQuickRep::SetPreviewFactory({});
  Messages::SetHook({});
  BTRVI::ResetToInitialValues();
}

}  // namespace
