// The demo root's offer: written by mkdataroot, a sound chain in document order.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "TVAccess.h"

namespace {

std::unique_ptr<TVAccess> OpenView(const QString& dataDir, const char* table, const char* file) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(dataDir);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(dataDir + QString::fromLatin1(file));
  EXPECT_EQ(a->Open(), 0) << table;
  return a;
}

}  // namespace

TEST(DemoOffer, MkDataRootWritesASoundOffer) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  for (int run = 0; run < 2; ++run) {  // the second run keeps the offer as it is
    QProcess p;
    p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  const QString data = root + QStringLiteral("/DATA/BASE/");
  auto head = OpenView(data, "FKT_Table", "KZ_FKT_1.DAT");
  auto pos = OpenView(data, "POS_Table", "KZ_LTP_1.DAT");
  EXPECT_EQ(CheckChain(*head, *pos, QStringLiteral("1001")), QStringList());
  EXPECT_EQ(head->FieldValue(QStringLiteral("ANGEBOTSNR")).trimmed(), QStringLiteral("A-1001"));
  EXPECT_EQ(head->FieldValue(QStringLiteral("KENNZ")), QStringLiteral("A"));
  EXPECT_EQ(head->FieldValue(QStringLiteral("KONTO")).trimmed(), QStringLiteral("10001"));
  const int32_t first = FindFirstElement(*head, *pos, QStringLiteral("1001"));
  EXPECT_GE(first, 1000000);
  // Each element read through the positions view: the quantity and price fields only mean
  // something for positions.
  QStringList walked;
  for (TChainWalker w(*pos, first); w.Next();) {
    const QString kz = pos->FieldValue(QStringLiteral("KZ"));
    QString line = kz + QLatin1Char(' ') + pos->FieldValue(QStringLiteral("LOSNR")).trimmed() + QLatin1Char('/') +
                   pos->FieldValue(QStringLiteral("TITELNR")).trimmed() + QLatin1Char('/') +
                   pos->FieldValue(QStringLiteral("POSNR")).trimmed();
    if (kz == QLatin1String("P"))
      line += QLatin1Char(' ') + pos->FieldValue(QStringLiteral("POS_KONTO")).trimmed() + QLatin1Char(' ') +
              pos->FieldValue(QStringLiteral("MENGE01")) + QLatin1Char(' ') + pos->FieldValue(QStringLiteral("EM")).trimmed() +
              QLatin1Char(' ') + pos->FieldValue(QStringLiteral("PREIS1"));
    walked << line;
  }
  EXPECT_EQ(walked.join(QLatin1Char('|')).toStdString(),
            "L 01//|T 01/1/|P 01/1/1 100 1 Stk 46|P 01/1/2 1000 12 m 9,8|P 01/1/3 1010 8 Stk 4,2|"
            "P 01/1/4  3 Std 23|P 01/1/5  2 Stk 15,5|P 01/1/6  5 % 297,2");

  // The positions' long texts, in both files, under their numbers and kind letters.
  auto lines = OpenView(data, "PTX_Table", "KZ_PTX_1.DAT");
  auto rich = OpenView(data, "PTX_Neu_Table", "KZ_PXN_1.DAT");
  TDocumentTexts texts(lines.get(), rich.get());
  QStringList text;
  QByteArray rtf;
  ASSERT_TRUE(texts.LoadLines('S', QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01"), text));
  EXPECT_EQ(text.size(), 3);
  EXPECT_TRUE(text.first().startsWith(QStringLiteral("Jährliche Wartung")));
  ASSERT_TRUE(texts.LoadRich('M', QStringLiteral("1001"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("01"), rtf));
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("\\'fcr Trinkwasser"));
  EXPECT_FALSE(texts.LoadLines('M', QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01"), text));
}
