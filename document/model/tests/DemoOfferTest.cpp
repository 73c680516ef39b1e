// The demo root's offer: written by mkdataroot, a sound chain in document order.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "TVAccess.h"

namespace {

// Runs the data root program on a temporary directory, then opens the files it wrote through
// TVAccess views and compares them with the expected offer. The head view and the positions view
// go to CheckChain and FindFirstElement; the position found there starts both walks along the
// chain. The second walk also notes where the opening and closing texts stand, because the text
// lookups at the end use those positions as numbers. Several views share KZ_LTP_1.DAT, each with
// its own table name and current record.
std::unique_ptr<TVAccess> OpenView(const QString& dataDir, const char* table, const char* file) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(dataDir);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(dataDir + QString::fromLatin1(file));
  // gtest allows fatal assertions just in functions returning void, so a failed open is recorded
  // here and the view is returned all the same.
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
  // An empty list means no complaints. The three field checks below do no seek of their own: they
  // rely on this call having left the head view on project 1001.
  EXPECT_EQ(CheckChain(*head, *pos, QStringLiteral("1001")), QStringList());
  EXPECT_EQ(head->FieldValue(QStringLiteral("ANGEBOTSNR")).trimmed(), QStringLiteral("A-1001"));
  EXPECT_EQ(head->FieldValue(QStringLiteral("KENNZ")), QStringLiteral("A"));
  EXPECT_EQ(head->FieldValue(QStringLiteral("KONTO")).trimmed(), QStringLiteral("10001"));
  const int32_t first = FindFirstElement(*head, *pos, QStringLiteral("1001"));
  EXPECT_GE(first, 1000000);
  // Each element read through the positions view: the quantity and price fields only mean
  // something for positions.
  QStringList walked;
  // The walker moves the positions view itself, so FieldValue reads the element the walker has
  // just reached.
  for (TChainWalker w(*pos, first); w.Next();) {
    const QString kz = pos->FieldValue(QStringLiteral("KZ"));
    QString line = kz + QLatin1Char(' ') + pos->FieldValue(QStringLiteral("LOSNR")).trimmed() + QLatin1Char('/') +
                   pos->FieldValue(QStringLiteral("TITELNR")).trimmed() + QLatin1Char('/') +
                   pos->FieldValue(QStringLiteral("POSNR")).trimmed();
    // Texts and pictures carry their own position as number.
    if (pos->FieldValue(QStringLiteral("POSNR")).trimmed() == pos->FieldValue(QStringLiteral("SELBST")).trimmed())
      line = kz + QStringLiteral(" //self");
    // An empty account still leaves its separator, which is why positions 4 to 6 show two blanks
    // after their number, as in "P 01/1/4  3 Std 23".
    if (kz == QLatin1String("P"))
      line += QLatin1Char(' ') + pos->FieldValue(QStringLiteral("POS_KONTO")).trimmed() + QLatin1Char(' ') +
              pos->FieldValue(QStringLiteral("MENGE01")) + QLatin1Char(' ') + pos->FieldValue(QStringLiteral("EM")).trimmed() +
              QLatin1Char(' ') + pos->FieldValue(QStringLiteral("PREIS1"));
    walked << line;
  }
  EXPECT_EQ(walked.join(QLatin1Char('|')).toStdString(),
            "V //self|L 01//|T 01/1/|P 01/1/1 100 1 Stk 46|P 01/1/2 1000 12 m 9,8|P 01/1/3 1010 8 Stk 4,2|"
            "P 01/1/4  3 Std 23|P 01/1/5  2 Stk 15,5|P 01/1/6  5 % 297,2|T 01/2/|T 01/3/|B //self|A //self");

  // The second title's 5 % surcharge, the third one's alternative mark, the picture's file in
  // the root (the picture folder of a new company file) and the two texts.
  auto titles = OpenView(data, "Titel_Table", "KZ_LTP_1.DAT");
  auto elements = OpenView(data, "POS_TXT_Table", "KZ_LTP_1.DAT");
  QStringList marks;
  QString picture;
  int32_t preText = 0, closingText = 0;
  for (TChainWalker w(*titles, first); w.Next();) {
    const QString kz = titles->FieldValue(QStringLiteral("KZ"));
    if (kz == QLatin1String("T"))
      marks << titles->FieldValue(QStringLiteral("TITELNR")).trimmed() + QLatin1Char(' ') +
                   titles->FieldValue(QStringLiteral("T_AUFAB1")) + QLatin1Char(' ') +
                   titles->FieldValue(QStringLiteral("T_AufAbProz1")) + QLatin1Char(' ') +
                   titles->FieldValue(QStringLiteral("T_STATUS"));
    // The walker moves just the titles view. This view has its own current record and must be
    // fetched at the same position before LINE01 is read from it.
    elements->SetPosition(w.Position());
    ASSERT_EQ(elements->GetDirect(), 0);
    if (kz == QLatin1String("B")) picture = elements->FieldValue(QStringLiteral("LINE01")).trimmed();
    if (kz == QLatin1String("V")) preText = w.Position();
    if (kz == QLatin1String("A")) closingText = w.Position();
  }
  EXPECT_EQ(marks.join(QLatin1Char('|')).toStdString(), "1 0 False 0|2 5 True 0|3 0 False 1");
  ASSERT_TRUE(picture.startsWith(QLatin1Char('#')));
  EXPECT_TRUE(picture.endsWith(QStringLiteral(".jpg")));
  // The leading # is cut off and the rest is used as the path. QImage reports width 0 for a
  // picture it could not load.
  EXPECT_TRUE(QImage(picture.mid(1)).width() > 0) << picture.toStdString();

  // The positions' long texts, in both files, under their numbers and kind letters.
  auto lines = OpenView(data, "PTX_Table", "KZ_PTX_1.DAT");
  auto rich = OpenView(data, "PTX_Neu_Table", "KZ_PXN_1.DAT");
  TDocumentTexts texts(lines.get(), rich.get());
  QStringList text;
  QByteArray rtf;
  // The arguments run number, title, lot, the reverse of the walked lines: this is position
  // 01/1/1.
  ASSERT_TRUE(texts.LoadLines('S', QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01"), text));
  EXPECT_EQ(text.size(), 3);
  EXPECT_TRUE(text.first().startsWith(QStringLiteral("Jährliche Wartung")));
  ASSERT_TRUE(texts.LoadRich('M', QStringLiteral("1001"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("01"), rtf));
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  // In RTF \'fc is the escape for the byte FC, the ü of "für".
  EXPECT_TRUE(rtf.contains("\\'fcr Trinkwasser"));
  // Position 1 has its text under S, so asking with M must find nothing: the kind letter is part
  // of the key.
  EXPECT_FALSE(texts.LoadLines('M', QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("01"), text));
  ASSERT_TRUE(texts.LoadLines('T', QStringLiteral("1001"), QString::number(preText), QString(), QString(), text));
  EXPECT_TRUE(text.first().startsWith(QStringLiteral("Sehr geehrter")));
  ASSERT_TRUE(texts.LoadRich('T', QStringLiteral("1001"), QString::number(closingText), QString(), QString(), rtf));
  // The search stops before the umlaut, so it does not depend on how that character is escaped.
  EXPECT_TRUE(rtf.contains("Mit freundlichen Gr"));
}
