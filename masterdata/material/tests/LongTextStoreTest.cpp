// Long texts in both forms: chunking, line records, loading the old form, deleting by owner,
// copying, DATANORM references and placeholders, and a failing save that keeps the old text.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "LockHolderProcess.h"
#include "DictionarySetup.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

using namespace servalo::dictionary;

namespace {

class LongTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), MaterialTables(), &error)) << error;
    OpenAll();
  }
  void OpenAll() {
    FLtx = Open("LTX_Table", "KZ_LTX_1.DAT");
    FLxn = Open("LTX_Neu_Table", "KZ_LXN_1.DAT");
    FDtx = Open("DTX_Table", "KZ_DTX_1.DAT");
    FStore = std::make_unique<TLongTextStore>(FLtx.get(), FLxn.get(), FDtx.get());
  }
  void CloseAll() {
    FStore.reset();
    FLtx.reset();
    FLxn.reset();
    FDtx.reset();
  }
  // Sub: a directory below the dictionary's for a second set of files.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file, const QString& sub = QString()) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(FDir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir.path() + QLatin1Char('/') + (sub.isEmpty() ? QString() : sub + QLatin1Char('/')) +
                   QString::fromLatin1(file));
    if (a->Open() != 0) {
      a->SetPageSize(4096);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
    }
    return a;
  }
  // (Naechst, count) of every record of the owner's text in the file: T_Len for chunks,
  // GueltigeAnz for line records.
  std::vector<std::pair<int, int>> Records(TVAccess& a, QChar kind, const QString& owner) {
    std::vector<std::pair<int, int>> out;
    const bool chunks = a.FindField(QStringLiteral("T_Len")) != nullptr;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue(QStringLiteral("kennung")) == QString(kind) &&
          a.FieldValue(QStringLiteral("Pos_konto")).trimmed() == owner)
        out.emplace_back(a.FieldValue(QStringLiteral("Naechst")).toInt(),
                         a.FieldValue(chunks ? QStringLiteral("T_Len") : QStringLiteral("GueltigeAnz")).toInt());
    return out;
  }
  static QStringList Numbered(int n) {
    QStringList l;
    for (int i = 1; i <= n; ++i) l << QStringLiteral("Zeile %1").arg(i);
    return l;
  }
  void PutDatanorm(const QString& ref, const QStringList& lines) {
    FDtx->ClearBuffer();
    FDtx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("D"));
    FDtx->SetFieldValue(QStringLiteral("Pos_konto"), ref);
    FDtx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    for (int i = 0; i < lines.size(); ++i) FDtx->SetFieldValue(QStringLiteral("Line%1").arg(i + 1), lines[i]);
    FDtx->SetFieldValue(QStringLiteral("GueltigeAnz"), QString::number(lines.size()));
    ASSERT_EQ(FDtx->Insert(), 0);
  }

  const TLongTextKey M1 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4711"));
  QTemporaryDir FDir;
  std::unique_ptr<TVAccess> FLtx, FLxn, FDtx;
  std::unique_ptr<TLongTextStore> FStore;
};

TEST_F(LongTexts, LinesGoElevenToARecordAndChunksHold3900Bytes) {
  struct {
    int Lines;
    qsizetype Bytes;
    std::vector<std::pair<int, int>> LineRecords, Chunks;
  } cases[] = {
      {12, 200, {{1, 11}, {2, 1}}, {{1, 200}}},
      {11, 3900, {{1, 11}}, {{1, 3900}}},
      {1, 3901, {{1, 1}}, {{1, 3900}, {2, 1}}},
      {1, 3900, {{1, 1}}, {{1, 3900}}},  // shortened again: the second chunk goes
      {23, 7801, {{1, 11}, {2, 11}, {3, 1}}, {{1, 3900}, {2, 3900}, {3, 1}}},
  };
  for (const auto& c : cases) {
    QByteArray stream(c.Bytes, 'x');
    for (qsizetype i = 0; i < stream.size(); ++i) stream[i] = char('a' + i % 26);
    ASSERT_EQ(FStore->Save(M1, stream, Numbered(c.Lines)), 0) << FStore->ErrorText().toStdString();
    EXPECT_EQ(Records(*FLtx, 'M', "4711"), c.LineRecords) << c.Lines;
    EXPECT_EQ(Records(*FLxn, 'M', "4711"), c.Chunks) << c.Bytes;
    QByteArray back;
    ASSERT_TRUE(FStore->LoadRich(M1, back));
    EXPECT_EQ(back, stream);
    QStringList lines;
    ASSERT_TRUE(FStore->LoadLines(M1, lines));
    EXPECT_EQ(lines, Numbered(c.Lines));
  }
}

// What every save did before it learnt to rewrite in place: the chunks updated or inserted by
// number and the surplus deleted from the next number on (an empty stream deletes them all);
// every line record of the text deleted and the lines inserted anew.
void SetChainKey(TVAccess& a, const TLongTextKey& key, int number) {
  a.SetIndexNumber(0);
  for (const auto& f : key.Fields) a.SetFieldValue(f.first, f.second);
  a.SetFieldValue(QStringLiteral("Naechst"), QString::number(number));
}
bool OfText(const TVAccess& a, const TLongTextKey& key) {
  for (const auto& f : key.Fields)
    if (a.FieldValue(f.first).trimmed().compare(f.second.trimmed(), Qt::CaseInsensitive) != 0) return false;
  return true;
}
void DeleteAndInsertSave(TLongTextStore& store, TVAccess& lines, TVAccess& rich, const TLongTextKey& key,
                         const QByteArray& stream, const QStringList& paragraphs) {
  if (stream.isEmpty()) {
    ASSERT_EQ(store.Delete(&rich, key), 0);
  } else {
    int number = 0;
    for (qsizetype at = 0; at < stream.size(); at += TLongTextStore::kChunkSize) {
      const int c = int(std::min<qsizetype>(TLongTextStore::kChunkSize, stream.size() - at));
      rich.ClearBuffer();
      SetChainKey(rich, key, ++number);
      const bool exists = rich.GetEqual() == 0;
      rich.ClearBuffer();
      SetChainKey(rich, key, number);
      rich.SetFieldValue(QStringLiteral("T_Len"), QString::number(c));
      rich.CopyToBuffer(stream.constData() + at, c, TLongTextStore::kTextOffset);
      ASSERT_EQ(exists ? rich.Update() : rich.Insert(), 0);
    }
    for (;;) {
      rich.ClearBuffer();
      SetChainKey(rich, key, number + 1);
      if (rich.GetGreaterOrEqual() != 0 || !OfText(rich, key)) break;
      ASSERT_EQ(rich.Delete(), 0);
    }
  }
  ASSERT_EQ(store.Delete(&lines, key), 0);
  const QStringList split = TLongTextStore::SplitIntoLines(paragraphs);
  for (int r = 0; r * 11 < split.size(); ++r) {
    lines.ClearBuffer();
    SetChainKey(lines, key, r + 1);
    const int n = int(std::min<qsizetype>(11, split.size() - r * 11));
    for (int i = 0; i < n; ++i) lines.SetFieldValue(TLongTextStore::kFirstLineField + i, split[r * 11 + i]);
    lines.SetFieldValue(QStringLiteral("GueltigeAnz"), QString::number(n));
    ASSERT_EQ(lines.Insert(), 0);
  }
}

// Every record of the file in key order, byte for byte.
std::vector<QByteArray> AllRecords(TVAccess& a) {
  std::vector<QByteArray> out;
  a.SetIndexNumber(0);
  for (int s = a.GetFirst(); s == 0; s = a.GetNext())
    out.emplace_back(reinterpret_cast<const char*>(a.Buffer()), a.DataLength());
  return out;
}

// A save rewrites the records in place and leaves only the changed ones written, yet the files
// hold exactly what deleting and inserting gave: over texts that grow, shrink, stay, change in
// one place and are emptied (each read back whole), next to other owners' texts, a text under
// the number with a trailing blank, and a chunk and a line record numbered 0.
TEST_F(LongTexts, RewritingInPlaceStoresWhatDeletingAndInsertingStored) {
  ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("old")));
  auto oldLtx = Open("LTX_Table", "KZ_LTX_1.DAT", QStringLiteral("old"));
  auto oldLxn = Open("LTX_Neu_Table", "KZ_LXN_1.DAT", QStringLiteral("old"));
  TLongTextStore oldStore(oldLtx.get(), oldLxn.get());
  auto stream = [](qsizetype n, char seed) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = char('a' + (i * 7 + seed) % 26);
    return b;
  };
  const TLongTextKey s1 = TLongTextKey::Owner(QLatin1Char('S'), QStringLiteral("4711"));
  const TLongTextKey m2 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4712"));
  const TLongTextKey m0 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("471"));
  const TLongTextKey blank = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4711 "));
  for (auto* files : {&FLtx, &FLxn, &oldLtx, &oldLxn}) {
    TVAccess& a = **files;
    for (const TLongTextKey* k : {&s1, &m2, &m0, &blank}) {
      for (int n : {1, 2}) {
        a.ClearBuffer();
        SetChainKey(a, *k, n);
        a.SetFieldValue(TLongTextStore::kFirstLineField, QStringLiteral("fremd"));
        ASSERT_EQ(a.Insert(), 0);
      }
    }
    a.ClearBuffer();
    SetChainKey(a, M1, 0);
    a.SetFieldValue(QStringLiteral("Art"), QStringLiteral("0"));
    ASSERT_EQ(a.Insert(), 0);
  }
  QByteArray edited = stream(12000, 1);
  edited[5000] = 'Z';
  QStringList editedLines = Numbered(30);
  editedLines[14] = QStringLiteral("geändert");
  // Characters beyond ASCII: in the code page below 256 and from 256 on, missing from it (they
  // read back as "?"), a tab, and a word longer than a line.
  const QStringList special = {QStringLiteral("Gr\u00f6\u00dfe \u00bc Zoll \u00bd"),
                               QStringLiteral("\u03a9-Wert \u2500 Linie"), QStringLiteral("Preis 5 \u20ac"),
                               QStringLiteral("Ende \u00a4"),
                               QStringLiteral("Tab\tgetrennt"), QString(85, QLatin1Char('x'))};
  const QStringList specialLoaded = {QStringLiteral("Gr\u00f6\u00dfe \u00bc Zoll \u00bd"),
                                     QStringLiteral("\u03a9-Wert \u2500 Linie"), QStringLiteral("Preis 5 ?"), QStringLiteral("Ende ?"),
                                     QStringLiteral("Tab\tgetrennt"), QString(80, QLatin1Char('x')),
                                     QString(5, QLatin1Char('x'))};
  struct {
    const char* What;
    QByteArray Stream;
    QStringList Lines;
    QStringList Loaded = {};  // when the lines do not read back as split
  } steps[] = {
      {"first save", stream(5000, 1), Numbered(12)},
      {"growing past several pages of line records", stream(64000, 5), Numbered(800)},
      {"growing", stream(12000, 1), Numbered(30)},
      {"unchanged", stream(12000, 1), Numbered(30)},
      {"one place changed", edited, editedLines},
      {"other text of the same size", stream(12000, 2), Numbered(30).mid(1) << QStringLiteral("neu")},
      {"shrinking", stream(3901, 3), Numbered(5)},
      {"shrinking to one record", stream(3900, 3), Numbered(11)},
      {"emptied", {}, {}},
      {"lines only", {}, Numbered(3)},
      {"chunks only", stream(8000, 4), {}},
      {"emptied again", {}, {}},
      {"characters beyond ASCII", stream(100, 6), special, specialLoaded},
      {"characters beyond ASCII replaced", stream(100, 6), Numbered(5) << special, Numbered(5) << specialLoaded},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.What);
    ASSERT_EQ(FStore->Save(M1, step.Stream, step.Lines), 0) << FStore->ErrorText().toStdString();
    DeleteAndInsertSave(oldStore, *oldLtx, *oldLxn, M1, step.Stream, step.Lines);
    EXPECT_EQ(AllRecords(*FLtx), AllRecords(*oldLtx));
    EXPECT_EQ(AllRecords(*FLxn), AllRecords(*oldLxn));
    QByteArray back;
    FStore->LoadRich(M1, back);
    EXPECT_EQ(back, step.Stream);
    QStringList lines;
    FStore->LoadLines(M1, lines);
    EXPECT_EQ(lines, step.Loaded.isEmpty() ? TLongTextStore::SplitIntoLines(step.Lines) : step.Loaded);
  }
}

TEST_F(LongTexts, EmptyTextClearsBothFiles) {
  ASSERT_EQ(FStore->Save(M1, QByteArray(5000, 'r'), Numbered(15)), 0);
  ASSERT_EQ(FStore->Save(M1, {}, {}), 0);
  EXPECT_TRUE(Records(*FLtx, 'M', "4711").empty());
  EXPECT_TRUE(Records(*FLxn, 'M', "4711").empty());
  QByteArray stream;
  EXPECT_FALSE(FStore->LoadRich(M1, stream));
  QStringList lines;
  EXPECT_FALSE(FStore->LoadLines(M1, lines));
}

TEST_F(LongTexts, LongParagraphsSplitAtWordsAndNothingIsLost) {
  const QString word = QStringLiteral("Kupferrohr ");
  QString paragraph;
  for (int i = 0; i < 20; ++i) paragraph += word;  // 220 characters
  const QStringList lines = TLongTextStore::SplitIntoLines({paragraph.trimmed(), QString(), QStringLiteral("Ende")});
  ASSERT_GE(lines.size(), 5);
  QString joined;
  for (int i = 0; i + 2 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80);
    EXPECT_FALSE(lines[i].endsWith(QStringLiteral("Kupferr")));  // never inside a word
    joined += lines[i].trimmed() + QLatin1Char(' ');
  }
  EXPECT_EQ(joined.trimmed(), paragraph.trimmed());
  EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QString(), QStringLiteral("Ende")}));
  // A word longer than a line is broken, not cut off.
  const QStringList hard = TLongTextStore::SplitIntoLines({QString(170, QLatin1Char('Z'))});
  EXPECT_EQ(hard.join(QString()), QString(170, QLatin1Char('Z')));
}

TEST_F(LongTexts, OldFormTextLoadsWithoutTrailingBlankLinesInArial8) {
  // Written the old way only: lines with control characters and blank lines at the end.
  FLtx->ClearBuffer();
  FLtx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
  FLtx->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
  FLtx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  FLtx->SetFieldValue(QStringLiteral("Line1"), QStringLiteral("Rohr\x1f DN 20"));
  FLtx->SetFieldValue(QStringLiteral("Line2"), QString());
  FLtx->SetFieldValue(QStringLiteral("Line3"), QStringLiteral("verzinkt\x06"));
  FLtx->SetFieldValue(QStringLiteral("Line4"), QStringLiteral(" "));
  ASSERT_EQ(FLtx->Insert(), 0);
  QByteArray stream;
  EXPECT_FALSE(FStore->LoadRich(M1, stream));
  QStringList lines;
  ASSERT_TRUE(FStore->LoadLines(M1, lines));
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Rohr DN 20"), QString(), QStringLiteral("verzinkt")}));
  QTextDocument doc;
  TLongTextStore::LinesToDocument(lines, &doc);
  EXPECT_EQ(doc.blockCount(), 3);
  const QTextCharFormat f = doc.begin().begin().fragment().charFormat();
  EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
  EXPECT_EQ(f.fontPointSize(), 8);

  // Only blank lines: the first stays.
  const TLongTextKey m2 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("2"));
  FLtx->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("2"));
  for (int i = 1; i <= 11; ++i) FLtx->SetFieldValue(QStringLiteral("Line%1").arg(i), QString());
  ASSERT_EQ(FLtx->Insert(), 0);
  ASSERT_TRUE(FStore->LoadLines(m2, lines));
  EXPECT_EQ(lines, QStringList{QString()});
}

TEST_F(LongTexts, StoredLinesReadBackWithoutControlCharactersAndPadding) {
  // Each stored line and what loading makes of it: characters 31 and 6 go wherever they stand,
  // blanks only at the end (also behind such a character), and umlauts survive the code page.
  const struct {
    QString Stored, Loaded;
  } cases[] = {
      {QStringLiteral("Rohr \x06 "), QStringLiteral("Rohr")},
      {QStringLiteral("\x1f\u00dcberwurf \u00df\x06-St\u00fcck"), QStringLiteral("\u00dcberwurf \u00df-St\u00fcck")},
      {QStringLiteral("  einger\u00fcckt"), QStringLiteral("  einger\u00fcckt")},
      {QStringLiteral("a\x06\x1f \x1f"), QStringLiteral("a")},
      {QStringLiteral("\x06"), QString()},
      // Plain ASCII, and such characters where eight bytes at a time are looked at.
      {QStringLiteral("Rohr DN 20 verzinkt, 6 m"), QStringLiteral("Rohr DN 20 verzinkt, 6 m")},
      {QStringLiteral("abcdefg\x1f"), QStringLiteral("abcdefg")},
      {QStringLiteral("12345678\x1f" "9 und mehr"), QStringLiteral("123456789 und mehr")},
      {QStringLiteral("Tab\tim Text \x7f"), QStringLiteral("Tab\tim Text \x7f")},
  };
  FLtx->ClearBuffer();
  FLtx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
  FLtx->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
  FLtx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  QStringList want;
  int n = 0;
  for (const auto& c : cases) {
    FLtx->SetFieldValue(QStringLiteral("Line%1").arg(++n), c.Stored);
    want << c.Loaded;
  }
  FLtx->SetFieldValue(QStringLiteral("Line%1").arg(++n), QStringLiteral("Ende"));
  want << QStringLiteral("Ende");
  FLtx->SetFieldValue(QStringLiteral("GueltigeAnz"), QString::number(n));
  ASSERT_EQ(FLtx->Insert(), 0);
  // Loaded into a list that already holds more and longer lines, shared with a copy: the copy
  // keeps them.
  QStringList lines(8, QString(90, QLatin1Char('x')));
  const QStringList copy = lines;
  ASSERT_TRUE(FStore->LoadLines(M1, lines));
  EXPECT_EQ(lines, want);
  EXPECT_EQ(copy, QStringList(8, QString(90, QLatin1Char('x'))));
}

TEST_F(LongTexts, DeletingAMaterialTextLeavesTheServiceTextOfTheSameNumber) {
  const TLongTextKey s1 = TLongTextKey::Owner(QLatin1Char('S'), QStringLiteral("4711"));
  ASSERT_EQ(FStore->Save(M1, QByteArray(4000, 'm'), Numbered(3)), 0);
  ASSERT_EQ(FStore->Save(s1, QByteArray(10, 's'), Numbered(14)), 0);
  int deleted = 0;
  ASSERT_EQ(FStore->Delete(FLxn.get(), M1, &deleted), 0);
  EXPECT_EQ(deleted, 2);
  ASSERT_EQ(FStore->Delete(FLtx.get(), M1, &deleted), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(Records(*FLtx, 'S', "4711"), (std::vector<std::pair<int, int>>{{1, 11}, {2, 3}}));
  EXPECT_EQ(Records(*FLxn, 'S', "4711"), (std::vector<std::pair<int, int>>{{1, 10}}));
}

TEST_F(LongTexts, ADamagedChunkLengthNeverReadsPastTheChunk) {
  ASSERT_EQ(FStore->Save(M1, QByteArray(20, 'k'), Numbered(1)), 0);
  FLxn->ClearBuffer();
  FLxn->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
  FLxn->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
  FLxn->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  ASSERT_EQ(FLxn->GetEqual(), 0);
  FLxn->SetFieldValue(QStringLiteral("T_Len"), QStringLiteral("30000"));
  ASSERT_EQ(FLxn->Update(), 0);
  QByteArray stream;
  ASSERT_TRUE(FStore->LoadRich(M1, stream));
  EXPECT_LE(stream.size(), 3900);
  EXPECT_TRUE(stream.startsWith(QByteArray(20, 'k')));
  // A length that reads as negative gives nothing of the chunk.
  FLxn->SetFieldValue(QStringLiteral("T_Len"), QStringLiteral("-1"));
  ASSERT_EQ(FLxn->Update(), 0);
  ASSERT_TRUE(FStore->LoadRich(M1, stream));
  EXPECT_TRUE(stream.isEmpty());
}

TEST_F(LongTexts, CopyReplacesTheTargetsText) {
  const TLongTextKey m2 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4712"));
  ASSERT_EQ(FStore->Save(M1, QByteArray(4000, 'a'), Numbered(12)), 0);
  ASSERT_EQ(FStore->Save(m2, QByteArray(9000, 'b'), Numbered(30)), 0);
  ASSERT_EQ(FStore->CopyText(M1, m2), 0);
  QByteArray stream;
  ASSERT_TRUE(FStore->LoadRich(m2, stream));
  EXPECT_EQ(stream, QByteArray(4000, 'a'));
  QStringList lines;
  ASSERT_TRUE(FStore->LoadLines(m2, lines));
  EXPECT_EQ(lines, Numbered(12));
  ASSERT_TRUE(FStore->LoadLines(M1, lines));  // the source stays
  EXPECT_EQ(lines, Numbered(12));
}

TEST_F(LongTexts, DatanormReferencesResolveOneLevel) {
  PutDatanorm(QStringLiteral("12345"), {QStringLiteral("Heizkessel"), QString(), QStringLiteral("50 kW")});
  PutDatanorm(QStringLiteral("SELF"), {QStringLiteral("vor"), QStringLiteral("#SELF"), QStringLiteral("nach")});
  struct {
    QStringList In, Out;
  } cases[] = {
      {{QStringLiteral("Angebot"), QStringLiteral("  #12345"), QStringLiteral("Ende")},
       {QStringLiteral("Angebot"), QStringLiteral("Heizkessel"), QStringLiteral("50 kW"), QStringLiteral("Ende")}},
      {{QStringLiteral("#99999")}, {QStringLiteral("#99999")}},              // not found: unchanged
      {{QStringLiteral("Nr. #12345")}, {QStringLiteral("Nr. #12345")}},      // not at the start
      {{QStringLiteral("#SELF")}, {QStringLiteral("vor"), QStringLiteral("#SELF"), QStringLiteral("nach")}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FStore->ResolveDatanorm(c.In), c.Out) << c.In.join('|').toStdString();
}

TEST(LongTextPlaceholders, RunsTakeTheAmountBetweenAmpersandAndDollar) {
  struct {
    QStringList In, Out;
  } cases[] = {
      {{QStringLiteral("Preis $$$ Euro"), QStringLiteral("&12,50$")}, {QStringLiteral("Preis 12,50 Euro")}},
      {{QStringLiteral("Preis $$$ Euro"), QStringLiteral("&12,50$ je Stück")},
       {QStringLiteral("Preis 12,50 Euro"), QStringLiteral(" je Stück")}},
      {{QStringLiteral("&3$"), QStringLiteral("a $ b")}, {QStringLiteral("a 3 b")}},
      {{QStringLiteral("ohne Platzhalter")}, {QStringLiteral("ohne Platzhalter")}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TLongTextStore::ResolvePlaceholders(c.In), c.Out) << c.In.join('|').toStdString();
}

TEST_F(LongTexts, AFailingSaveLeavesTheOldTextWhole) {
  ASSERT_EQ(FStore->Save(M1, QByteArray(5000, 'o'), Numbered(3)), 0);
  CloseAll();  // no open file crosses fork()
  TLockHolderProcess holder;
  // Holds a lock on the first line record until told to let go.
  ASSERT_TRUE(holder.Start([this]() -> std::shared_ptr<void> {
    auto ltx = Open("LTX_Table", "KZ_LTX_1.DAT");
    ltx->ClearBuffer();
    ltx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
    ltx->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
    ltx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    return ltx->GetEqual(200) == 0 ? std::shared_ptr<void>(std::move(ltx)) : nullptr;
  }));
  OpenAll();
  const int status = FStore->Save(M1, QByteArray(100, 'n'), Numbered(1));
  EXPECT_NE(status, 0);
  EXPECT_TRUE(FStore->ErrorText().contains(QString::number(status))) << FStore->ErrorText().toStdString();
  holder.Release();
  QByteArray stream;
  ASSERT_TRUE(FStore->LoadRich(M1, stream));
  EXPECT_EQ(stream, QByteArray(5000, 'o'));
  QStringList lines;
  ASSERT_TRUE(FStore->LoadLines(M1, lines));
  EXPECT_EQ(lines, Numbered(3));
}

// Another workstation's transaction writing the line file: the save meets it (85), waits the
// random pause and tries again until the other transaction is gone, then stores the text.
TEST_F(LongTexts, ASaveWaitsForAnotherWorkstationsTransaction) {
  ASSERT_EQ(FStore->Save(M1, QByteArray(5000, 'o'), Numbered(3)), 0);
  CloseAll();  // no open file crosses fork()
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this]() -> std::shared_ptr<void> {
    auto ltx = Open("LTX_Table", "KZ_LTX_1.DAT");
    if (TLongTextStore::BeginTransaction() != 0) return nullptr;
    ltx->ClearBuffer();
    ltx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
    ltx->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("9999"));
    ltx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    return ltx->Insert() == 0 ? std::shared_ptr<void>(std::move(ltx)) : nullptr;
  }));
  OpenAll();
  // The other workstation ends (its transaction with it) while the save is trying.
  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    holder.Release();
  });
  const int status = FStore->Save(M1, QByteArray(100, 'n'), Numbered(1));
  release.join();
  EXPECT_EQ(status, 0) << FStore->ErrorText().toStdString();
  QByteArray stream;
  ASSERT_TRUE(FStore->LoadRich(M1, stream));
  EXPECT_EQ(stream, QByteArray(100, 'n'));
  QStringList lines;
  ASSERT_TRUE(FStore->LoadLines(M1, lines));
  EXPECT_EQ(lines, Numbered(1));
}

// A save inside an outer transaction joins it: the outer End commits both, the outer Abort
// undoes the joined save, and an inner Abort makes the outer End abort everything.
TEST_F(LongTexts, TransactionsNestAndTheOutermostDecides) {
  const TLongTextKey M2 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4712"));
  ASSERT_EQ(FStore->Save(M1, QByteArray(100, 'o'), Numbered(2)), 0);
  auto text = [this](const TLongTextKey& key) {
    QStringList lines;
    FStore->LoadLines(key, lines);
    return lines;
  };
  struct TCase {
    const char* Name;
    bool InnerAbort;
    bool OuterAbort;
    int OuterEnd;  // status of the outer End when it is called
  };
  const TCase cases[] = {
      {"both end", false, false, 0},
      {"outer aborts", false, true, 0},
      {"inner aborts", true, false, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(FStore->Save(M1, QByteArray(100, 'o'), Numbered(2)), 0);
    ASSERT_EQ(FStore->Delete(FLtx.get(), M2), 0);
    ASSERT_EQ(FStore->Delete(FLxn.get(), M2), 0);
    ASSERT_EQ(TLongTextStore::BeginTransaction(), 0);
    ASSERT_EQ(FStore->Save(M1, QByteArray(100, 'n'), Numbered(5)), 0);  // joins
    EXPECT_EQ(TLongTextStore::TransactionDepth(), 1);
    ASSERT_EQ(TLongTextStore::BeginTransaction(), 0);
    EXPECT_EQ(TLongTextStore::TransactionDepth(), 2);
    ASSERT_EQ(FStore->Save(M2, QByteArray(10, 'z'), Numbered(1)), 0);
    EXPECT_EQ(c.InnerAbort ? TLongTextStore::AbortTransaction() : TLongTextStore::EndTransaction(), 0);
    EXPECT_EQ(TLongTextStore::TransactionDepth(), 1);
    if (c.OuterAbort)
      EXPECT_EQ(TLongTextStore::AbortTransaction(), 0);
    else
      EXPECT_EQ(TLongTextStore::EndTransaction(), c.OuterEnd);
    EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
    const bool kept = !c.InnerAbort && !c.OuterAbort;
    EXPECT_EQ(text(M1), kept ? Numbered(5) : Numbered(2));
    EXPECT_EQ(text(M2), kept ? Numbered(1) : QStringList());
  }
  // A doomed transaction leaves nothing behind: the next one commits.
  ASSERT_EQ(TLongTextStore::BeginTransaction(), 0);
  ASSERT_EQ(FStore->Save(M1, QByteArray(100, 'x'), Numbered(7)), 0);
  EXPECT_EQ(TLongTextStore::EndTransaction(), 0);
  EXPECT_EQ(text(M1), Numbered(7));
  // Unbalanced calls reach the engine, which refuses them.
  EXPECT_EQ(TLongTextStore::EndTransaction(), 39);
  EXPECT_EQ(TLongTextStore::AbortTransaction(), 39);
}

}  // namespace
