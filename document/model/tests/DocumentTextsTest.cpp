// The texts of document elements in both files: how a text is cut into records, saving over an
// older text, the key of an element without a number of its own, kinds kept apart, wrapping,
// moving a text to another number, and DATANORM references.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "DictionarySetup.h"
#include "DocumentTexts.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

using namespace servalo::dictionary;

namespace {

// Runs TDocumentTexts against real record files in a temporary directory. The fixture writes the
// dictionary, opens or creates the files for plain lines, formatted text and DATANORM texts, and
// hands the three views to one TDocumentTexts. Tests save through that object and read back
// through it, or go to the views directly to see how a text was cut or to plant records it would
// not write itself. A text has two forms, lines in Ptx and a byte stream in Pxn, and much of the
// checking is that both stay in step.
class DocumentTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::string error;
    // The list is copied so that the DATANORM table can be added. The dictionary has to be on disk
    // before Open is called, since the views look up their tables in this directory.
    std::vector<const TTableDef*> tables(DocumentTextTables().begin(), DocumentTextTables().end());
    tables.push_back(FindTableDefinition("DTX_Table"));
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
    Ptx = Open("PTX_Table", "KZ_PTX_1.DAT", 1024);
    Pxn = Open("PTX_Neu_Table", "KZ_PXN_1.DAT", 4096);
    Dtx = Open("DTX_Table", "KZ_DTX_1.DAT", 1024);
    Texts = std::make_unique<TDocumentTexts>(Ptx.get(), Pxn.get(), Dtx.get());
  }

  std::unique_ptr<TVAccess> Open(const char* table, const char* file, int pageSize) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(FDir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    // In a fresh directory the first open fails, so the file is created and opened again. The page
    // size has to be set before Create, which lays out the file.
    if (a->Open() != 0) {
      a->SetPageSize(pageSize);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }

  // Every record of the file in key order: Naechst and the count field's value.
  std::vector<std::pair<int, int>> Records(TVAccess& a, const char* count) {
    std::vector<std::pair<int, int>> out;
    a.SetIndexNumber(0);
    // A nonzero status of whatever kind ends the loop, so a failed read shows up as a list that is
    // too short.
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      out.emplace_back(a.FieldValue(QStringLiteral("Naechst")).trimmed().toInt(),
                       a.FieldValue(QString::fromLatin1(count)).trimmed().toInt());
    return out;
  }

  static QStringList Lines(int n, const QString& prefix = QStringLiteral("Zeile")) {
    QStringList l;
    for (int i = 1; i <= n; ++i) l << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return l;
  }

  // Members are destroyed in reverse order: Texts goes before the views whose raw pointers it was
  // given, and the views go before the directory holding their files.
  QTemporaryDir FDir;
  std::unique_ptr<TVAccess> Ptx, Pxn, Dtx;
  std::unique_ptr<TDocumentTexts> Texts;
};

const QString kTextsProject = QStringLiteral("1001");

// Expected pairs are the running record number, from 1, and the amount held: 25 lines give 11 + 11
// + 3, and 8000 bytes give 3900 + 3900 + 200. Exactly 11 lines or 3900 bytes must not produce an
// empty second record, while one more of either starts a new one.
TEST_F(DocumentTexts, TextsAreCutIntoRecordsOfElevenLinesAndChunksOf3900Bytes) {
  struct TCase {
    int Lines;
    int Bytes;
    std::vector<std::pair<int, int>> LineRecords, Chunks;
  };
  const TCase cases[] = {
      {25, 8000, {{1, 11}, {2, 11}, {3, 3}}, {{1, 3900}, {2, 3900}, {3, 200}}},
      {11, 3900, {{1, 11}}, {{1, 3900}}},
      {12, 3901, {{1, 11}, {2, 1}}, {{1, 3900}, {2, 1}}},
      {1, 1, {{1, 1}}, {{1, 1}}},
  };
  // The cases share one key, so each saves over the text of the case before. The record count goes
  // 3, 1, 2, 1, which covers both shrinking and growing; changing the order of the cases changes
  // what is tested.
  for (const TCase& c : cases) {
    const QByteArray stream(c.Bytes, 'r');
    ASSERT_EQ(Texts->Save('T', kTextsProject, QStringLiteral("1"), QString(), QString(), stream, Lines(c.Lines)), 0)
        << Texts->ErrorText().toStdString();
    // Records reads the whole file, not just this key, so a leftover record of the previous case
    // would make the comparison fail.
    EXPECT_EQ(Records(*Ptx, "GueltigeAnzahl"), c.LineRecords) << c.Lines;
    EXPECT_EQ(Records(*Pxn, "T_Len"), c.Chunks) << c.Bytes;
    QByteArray back;
    QStringList lines;
    ASSERT_TRUE(Texts->LoadRich('T', kTextsProject, QStringLiteral("1"), QString(), QString(), back));
    EXPECT_EQ(back, stream);
    ASSERT_TRUE(Texts->LoadLines('T', kTextsProject, QStringLiteral("1"), QString(), QString(), lines));
    EXPECT_EQ(lines, Lines(c.Lines));
  }
  // The last case saved one record over three: nothing of the longer text is left.
  EXPECT_EQ(Records(*Pxn, "T_Len").size(), 1u);
  EXPECT_EQ(Records(*Ptx, "GueltigeAnzahl").size(), 1u);
}

TEST_F(DocumentTexts, ElementTextUnderItsRecordPositionIsFoundWithBlankLotAndTitle) {
  ASSERT_EQ(Texts->Save('T', kTextsProject, QStringLiteral("1000123"), QString(), QString(), "{\\rtf1 Vortext}",
                        {QStringLiteral("Vortext")}),
            0);
  // Stored as the element records store their numbers: key-justified position, blank lot and title.
  Pxn->SetIndexNumber(0);
  ASSERT_EQ(Pxn->GetFirst(), 0);
  EXPECT_EQ(Pxn->FieldValue(QStringLiteral("PosNr")), QStringLiteral("   1000123"));
  EXPECT_EQ(Pxn->FieldValue(QStringLiteral("KommNr")), QStringLiteral("1001      "));
  QByteArray rtf;
  QStringList lines;
  // The number as the record holds it, justified, finds it too.
  EXPECT_TRUE(Texts->LoadRich('T', QStringLiteral("1001"), QStringLiteral("   1000123"), QStringLiteral(" "),
                              QStringLiteral("  "), rtf));
  EXPECT_EQ(rtf, QByteArray("{\\rtf1 Vortext}"));
  EXPECT_TRUE(Texts->LoadLines('T', kTextsProject, QStringLiteral("1000123"), QString(), QString(), lines));
  EXPECT_EQ(lines, QStringList{QStringLiteral("Vortext")});
  EXPECT_FALSE(Texts->LoadLines('T', kTextsProject, QStringLiteral("1000124"), QString(), QString(), lines));
  // The same number under title 01 is a different key, so the text stored with a blank title must
  // not turn up here.
  EXPECT_FALSE(Texts->LoadLines('T', kTextsProject, QStringLiteral("1000123"), QStringLiteral("01"), QString(), lines));
}

// Both kinds use the same number, title and lot and take several records: T has 3 in each file, X
// has 2 (3900 + 1100 bytes, 11 + 3 lines). When T shrinks to one record, removing its surplus must
// stop at the kind letter, or X would lose records.
TEST_F(DocumentTexts, KindsOfOneElementAreKeptApart) {
  const QString pos = QStringLiteral("10");
  ASSERT_EQ(Texts->Save('T', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), QByteArray(8000, 't'),
                        Lines(25, QStringLiteral("T"))),
            0);
  ASSERT_EQ(Texts->Save('X', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), QByteArray(5000, 'x'),
                        Lines(14, QStringLiteral("X"))),
            0);
  // Saving the one kind shorter, and saving it again, leaves the other whole.
  ASSERT_EQ(Texts->Save('T', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), "t", {QStringLiteral("t")}), 0);
  QByteArray rtf;
  QStringList lines;
  ASSERT_TRUE(Texts->LoadRich('X', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), rtf));
  EXPECT_EQ(rtf, QByteArray(5000, 'x'));
  ASSERT_TRUE(Texts->LoadLines('X', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), lines));
  EXPECT_EQ(lines, Lines(14, QStringLiteral("X")));
  ASSERT_TRUE(Texts->LoadRich('T', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), rtf));
  EXPECT_EQ(rtf, QByteArray("t"));
  // One form alone leaves the other as it was.
  ASSERT_EQ(Texts->SaveLines('X', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), Lines(2)), 0);
  ASSERT_TRUE(Texts->LoadRich('X', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), rtf));
  EXPECT_EQ(rtf.size(), 5000);
  // The reverse direction: the two lines just saved must survive a new formatted text.
  ASSERT_EQ(Texts->SaveRich('X', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), "neu"), 0);
  ASSERT_TRUE(Texts->LoadLines('X', kTextsProject, pos, QStringLiteral("1"), QStringLiteral("1"), lines));
  EXPECT_EQ(lines, Lines(2));
}

// Sixteen words with their blanks make 79 characters and a seventeenth would make 84, so within
// the limit of 80 at least two lines are needed. Joining them with one blank must give back all
// 149 characters, which shows that no word was split and no blank kept at the break.
TEST_F(DocumentTexts, LongLinesGoOnAtWordBoundariesInsteadOfBeingCut) {
  const QString longLine = QString(QStringLiteral("Wort ")).repeated(30).trimmed();  // 149 characters
  ASSERT_EQ(Texts->SaveLines('T', kTextsProject, QStringLiteral("1"), QString(), QString(), {longLine}), 0);
  QStringList lines;
  ASSERT_TRUE(Texts->LoadLines('T', kTextsProject, QStringLiteral("1"), QString(), QString(), lines));
  ASSERT_EQ(lines.size(), 2);
  for (const QString& l : lines) EXPECT_LE(l.size(), 80);
  EXPECT_EQ(lines.join(QLatin1Char(' ')), longLine);
}

TEST_F(DocumentTexts, MoveTextOntoAUsedNumberChangesNothing) {
  ASSERT_EQ(Texts->Save('P', kTextsProject, QStringLiteral("20"), QString(), QString(), QByteArray(8000, 'a'), Lines(25)), 0);
  ASSERT_EQ(Texts->Save('P', kTextsProject, QStringLiteral("30"), QString(), QString(), "b", {QStringLiteral("b")}), 0);
  // The new number comes before the old one: this tries to move text 20 onto 30, which is taken.
  // Swapping the two would still fail with the same status, so the successful move below is what
  // pins down the order.
  EXPECT_EQ(Texts->MoveText('P', kTextsProject, QStringLiteral("30"), QStringLiteral("20"), QString(), QString()),
            B_DUPLICATE_KEY_VALUE);
  EXPECT_FALSE(Texts->ErrorText().isEmpty());
  QByteArray rtf;
  QStringList lines;
  ASSERT_TRUE(Texts->LoadRich('P', kTextsProject, QStringLiteral("20"), QString(), QString(), rtf));
  EXPECT_EQ(rtf, QByteArray(8000, 'a'));
  ASSERT_TRUE(Texts->LoadLines('P', kTextsProject, QStringLiteral("20"), QString(), QString(), lines));
  EXPECT_EQ(lines, Lines(25));
  ASSERT_TRUE(Texts->LoadRich('P', kTextsProject, QStringLiteral("30"), QString(), QString(), rtf));
  EXPECT_EQ(rtf, QByteArray("b"));

  // Onto a free number the whole text goes, in both forms.
  ASSERT_EQ(Texts->MoveText('P', kTextsProject, QStringLiteral("40"), QStringLiteral("20"), QString(), QString()), 0);
  EXPECT_FALSE(Texts->LoadRich('P', kTextsProject, QStringLiteral("20"), QString(), QString(), rtf));
  EXPECT_FALSE(Texts->LoadLines('P', kTextsProject, QStringLiteral("20"), QString(), QString(), lines));
  ASSERT_TRUE(Texts->LoadRich('P', kTextsProject, QStringLiteral("40"), QString(), QString(), rtf));
  EXPECT_EQ(rtf, QByteArray(8000, 'a'));
  ASSERT_TRUE(Texts->LoadLines('P', kTextsProject, QStringLiteral("40"), QString(), QString(), lines));
  EXPECT_EQ(lines, Lines(25));
}

// The records are inserted directly through the views, because Save writes counts that match the
// text. Each case has its own position number, so the inserts do not collide.
TEST_F(DocumentTexts, DamagedCountsNeverReadPastTheRecord) {
  // A count beyond the record's lines, one whose byte reads as negative, and none: all lines.
  const struct {
    const char* Position;
    const char* Count;
  } counts[] = {{"8", "0"}, {"7", "-56"}, {"9", "120"}};
  for (const auto& c : counts) {
    const TLongTextKey key =
        TLongTextKey::Element('T', kTextsProject, QString(), QString(), QString::fromLatin1(c.Position));
    Ptx->ClearBuffer();
    for (const auto& [name, value] : key.Fields)
      Ptx->SetFieldValue(name == QLatin1String("TitelNr") ? QStringLiteral("Titel") : name, value);
    Ptx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    // All eleven lines are filled, so a reader that trusts the damaged count shows it by returning
    // fewer lines or a wrong last one.
    for (int i = 1; i <= 11; ++i) Ptx->SetFieldValue(QStringLiteral("Line%1").arg(i), QStringLiteral("L%1").arg(i));
    Ptx->SetFieldValue(QStringLiteral("GueltigeAnzahl"), QString::fromLatin1(c.Count));
    ASSERT_EQ(Ptx->Insert(), 0);
    QStringList lines;
    ASSERT_TRUE(Texts->LoadLines('T', kTextsProject, QString::fromLatin1(c.Position), QString(), QString(), lines));
    EXPECT_EQ(lines.size(), 11) << c.Count;
    EXPECT_EQ(lines.last(), QStringLiteral("L11")) << c.Count;
  }
  const TLongTextKey key = TLongTextKey::Element('T', kTextsProject, QString(), QString(), QStringLiteral("9"));
  Pxn->ClearBuffer();
  for (const auto& [name, value] : key.Fields) Pxn->SetFieldValue(name, value);
  Pxn->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  // The length claims 3000 bytes although the text copied in has 12. The loaded text must end with
  // those 12 and not carry the unused rest of the record.
  Pxn->SetFieldValue(QStringLiteral("T_Len"), QStringLiteral("3000"));
  Pxn->CopyToBuffer("{\\rtf1 kurz}", 12, 144);
  ASSERT_EQ(Pxn->Insert(), 0);
  QByteArray rtf;
  ASSERT_TRUE(Texts->LoadRich('T', kTextsProject, QStringLiteral("9"), QString(), QString(), rtf));
  EXPECT_EQ(rtf, QByteArray("{\\rtf1 kurz}"));
}

TEST_F(DocumentTexts, AFailingSaveKeepsBothFormsOfTheOldText) {
  ASSERT_EQ(Texts->Save('T', kTextsProject, QStringLiteral("1"), QString(), QString(), QByteArray(5000, 'a'), Lines(15)), 0);
  // The lines file only read: the formatted form is written first, then the lines fail.
  Ptx->Close();
  Ptx->SetOpenMode(omReadOnly);
  ASSERT_EQ(Ptx->Open(), 0);
  const int status = Texts->Save('T', kTextsProject, QStringLiteral("1"), QString(), QString(), "neu", {QStringLiteral("neu")});
  EXPECT_NE(status, 0);
  EXPECT_FALSE(Texts->ErrorText().isEmpty());
  QByteArray rtf;
  QStringList lines;
  // The old 5000 bytes must be back although the formatted form had already been replaced when the
  // lines failed. Without a rollback across both files the two forms would hold different texts.
  ASSERT_TRUE(Texts->LoadRich('T', kTextsProject, QStringLiteral("1"), QString(), QString(), rtf));
  EXPECT_EQ(rtf, QByteArray(5000, 'a'));
  ASSERT_TRUE(Texts->LoadLines('T', kTextsProject, QStringLiteral("1"), QString(), QString(), lines));
  EXPECT_EQ(lines, Lines(15));
  // Inside a caller's transaction the failure dooms the caller's work as well.
  ASSERT_EQ(TLongTextStore::BeginTransaction(), 0);
  EXPECT_NE(Texts->Save('T', kTextsProject, QStringLiteral("2"), QString(), QString(), "x", {QStringLiteral("x")}), 0);
  // Ending the transaction reports an error instead of committing. The formatted form of text 2,
  // written before its lines failed, must therefore be gone as well.
  EXPECT_EQ(TLongTextStore::EndTransaction(), B_TRANSACTION_ERROR);
  EXPECT_FALSE(Texts->LoadRich('T', kTextsProject, QStringLiteral("2"), QString(), QString(), rtf));
}

TEST_F(DocumentTexts, DatanormReferencesBecomeTheArticlesLines) {
  Dtx->ClearBuffer();
  Dtx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("D"));
  Dtx->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
  Dtx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  Dtx->SetFieldValue(QStringLiteral("Line1"), QStringLiteral("Heizkessel 24 kW"));
  Dtx->SetFieldValue(QStringLiteral("Line2"), QStringLiteral("mit Regelung"));
  Dtx->SetFieldValue(QStringLiteral("GueltigeAnz"), QStringLiteral("2"));
  ASSERT_EQ(Dtx->Insert(), 0);
  // A # line is replaced by the article's lines, here two because GueltigeAnz is 2, so three lines
  // become four. No record exists for 0815, and that reference stays as it was written.
  EXPECT_EQ(Texts->ResolveDatanorm({QStringLiteral("Lieferung:"), QStringLiteral("#4711"), QStringLiteral("#0815")}),
            (QStringList{QStringLiteral("Lieferung:"), QStringLiteral("Heizkessel 24 kW"),
                         QStringLiteral("mit Regelung"), QStringLiteral("#0815")}));
}

TEST_F(DocumentTexts, MasterFilesAreKeyedByAccount) {
  // This view is never opened; the location is all it is given, and that is enough for Key to
  // choose the form of the key.
  TVAccess ltx;
  ltx.SetLocation(QStringLiteral("/daten/KZ_LTX_1.DAT"));
  const TLongTextKey master = TDocumentTexts::Key(&ltx, 'M', kTextsProject, QStringLiteral("MAT-1"), QStringLiteral("1"),
                                                  QStringLiteral("2"));
  // For the master file the project, title and lot are dropped, leaving the key of kind M and
  // account MAT-1. The file decides this and not the letter, since document elements can have
  // texts of kind M too.
  EXPECT_EQ(master.Fields, TLongTextKey::Owner('M', QStringLiteral("MAT-1")).Fields);
  const TLongTextKey element = TDocumentTexts::Key(Pxn.get(), 'P', kTextsProject, QStringLiteral("7"), QStringLiteral("1"),
                                                   QStringLiteral("2"));
  // For the document's own file the key keeps all five parts: kind, project, lot, title and
  // number.
  EXPECT_EQ(element.Fields.size(), 5);
}

}  // namespace
