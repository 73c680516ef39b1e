// The long-text store given a file that is not open: every write says so with the engine's
// not-open status and writes nothing into the other file; a file not given at all is passed over.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "DictionarySetup.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

using namespace servalo::dictionary;

namespace {

// Checks how TLongTextStore behaves when one of its two tables, text lines or rich-text chunks, is
// closed or not given. Each run starts from new tables in a temporary folder, saves an old text
// under M1, closes one table and then calls the store. The returned status and ErrorText are
// checked first, then the table still open is read back. A closed table is an error, whereas a
// null pointer means the store works without it.
class LongTextStoreFiles : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // New, empty files in a folder of their own.
  void Fresh() {
    // Both tables are released before FDir is replaced, because replacing it deletes the old
    // folder with their files in it.
    FLines.reset();
    FRich.reset();
    FDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(FDir->isValid());
    std::string error;
    // The dictionary files must exist before Open, which points each table at this folder for its
    // definition.
    ASSERT_TRUE(WriteDictionaryFiles(FDir->path().toStdString(), MaterialTables(), &error)) << error;
    FLines = Open("LTX_Table", "KZ_LTX_1.DAT");
    FRich = Open("LTX_Neu_Table", "KZ_LXN_1.DAT");
  }
  // Tries to open first and creates the file only if that fails, then opens it again. The checks
  // are EXPECT because the function returns a value, so a table that failed to open is still
  // handed back.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(FDir->path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir->path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() != 0) {
      a->SetPageSize(4096);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
    }
    return a;
  }
  // Any status other than 0 ends the walk, not just the end of the file. A closed table would
  // therefore count as 0, so only the open one is counted.
  static int Count(TVAccess& a) {
    int n = 0;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext()) ++n;
    return n;
  }

  // M1 owns the saved text; M2 is the target of the move and copy cases and starts without any.
  const TLongTextKey M1 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4711"));
  const TLongTextKey M2 = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4712"));
  std::unique_ptr<QTemporaryDir> FDir;
  // Declared after FDir and so destroyed before it: the tables go before their folder is removed.
  std::unique_ptr<TVAccess> FLines, FRich;
};

TEST_F(LongTextStoreFiles, EveryWriteNeedingAClosedFileGivesNotOpenAndWritesNothing) {
  using Op = std::function<int(TLongTextStore&, const TLongTextKey&, const TLongTextKey&)>;
  const QByteArray stream("{\\rtf1 neu}");
  const QStringList lines{QStringLiteral("neu")};
  struct Case {
    const char* Name;
    // Selects the table to close. SaveLines and SaveRich each appear once, with the one table they
    // write; Save, MoveText and CopyText need both and appear once for each.
    bool CloseLines;  // else the chunk file is closed
    Op Run;
  } cases[] = {
      {"Save, lines closed", true, [&](TLongTextStore& s, auto& a, auto&) { return s.Save(a, stream, lines); }},
      {"Save, chunks closed", false, [&](TLongTextStore& s, auto& a, auto&) { return s.Save(a, stream, lines); }},
      {"SaveLines", true, [&](TLongTextStore& s, auto& a, auto&) { return s.SaveLines(a, lines); }},
      {"SaveRich", false, [&](TLongTextStore& s, auto& a, auto&) { return s.SaveRich(a, stream); }},
      {"MoveText, lines closed", true, [](TLongTextStore& s, auto& a, auto& b) { return s.MoveText(a, b); }},
      {"MoveText, chunks closed", false, [](TLongTextStore& s, auto& a, auto& b) { return s.MoveText(a, b); }},
      {"CopyText, lines closed", true, [](TLongTextStore& s, auto& a, auto& b) { return s.CopyText(a, b); }},
      {"CopyText, chunks closed", false, [](TLongTextStore& s, auto& a, auto& b) { return s.CopyText(a, b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case before left one table closed and a text stored, so each case gets new files.
    Fresh();
    {
      TLongTextStore store(FLines.get(), FRich.get());
      ASSERT_EQ(store.Save(M1, QByteArray("{\\rtf1 alt}"), {QStringLiteral("alt")}), 0);
    }
    TVAccess& closed = c.CloseLines ? *FLines : *FRich;
    TVAccess& open = c.CloseLines ? *FRich : *FLines;
    // Closed only after the old text is in both tables, so there is something that a half-done
    // write could change.
    closed.Close();
    TLongTextStore store(FLines.get(), FRich.get());
    EXPECT_EQ(c.Run(store, M1, M2), B_FILE_NOT_OPEN);
    EXPECT_FALSE(store.ErrorText().isEmpty());
    // The open file keeps the old text, under its old owner, and gains nothing.
    EXPECT_EQ(Count(open), 1);
    // Reading by M1 completes the count: one record, still found under M1, shows that nothing was
    // moved or copied to M2.
    TLongTextStore reader(FLines.get(), FRich.get());
    if (c.CloseLines) {
      QByteArray back;
      ASSERT_TRUE(reader.LoadRich(M1, back));
      EXPECT_EQ(back, QByteArray("{\\rtf1 alt}"));
    } else {
      QStringList back;
      ASSERT_TRUE(reader.LoadLines(M1, back));
      EXPECT_EQ(back, QStringList{QStringLiteral("alt")});
    }
  }
}

TEST_F(LongTextStoreFiles, DeletingFromAClosedFileGivesNotOpenAndAMissingFileIsPassedOver) {
  TLongTextStore store(FLines.get(), FRich.get());
  ASSERT_EQ(store.Save(M1, QByteArray("{\\rtf1 alt}"), {QStringLiteral("alt")}), 0);
  FLines->Close();
  // Starts at -1, so the 0 expected below must have been set by Delete itself.
  int deleted = -1;
  EXPECT_EQ(store.Delete(FLines.get(), M1, &deleted), B_FILE_NOT_OPEN);
  EXPECT_EQ(deleted, 0);
  EXPECT_FALSE(store.ErrorText().isEmpty());
  // A null table has nothing to delete and gives 0, unlike the closed one above.
  EXPECT_EQ(store.Delete(nullptr, M1), 0);

  // A store without a lines file keeps the chunks alone, as before.
  TLongTextStore richOnly(nullptr, FRich.get());
  // The chunks still hold the first text under M1, so this save must replace it. FLines is still
  // closed, but this store was not given it and reports no error.
  EXPECT_EQ(richOnly.Save(M1, QByteArray("{\\rtf1 neu}"), {QStringLiteral("neu")}), 0);
  EXPECT_TRUE(richOnly.ErrorText().isEmpty());
  QByteArray back;
  ASSERT_TRUE(richOnly.LoadRich(M1, back));
  EXPECT_EQ(back, QByteArray("{\\rtf1 neu}"));
}

}  // namespace
