/*
 * Builds a fresh database in a temporary directory for each test, inserts one position and takes
 * its key, under which the measurement records are stored. Tests pass lines to StoreLines, which
 * calculates and then stores them, and look at the outcome through LoadLines and RecordNumbers.
 * All of these share Mas, so each call moves its current record and changes its buffer.
 */
#pragma once
// A data directory with the position chain and the measurement file, one position standing in
// the position view, and every message caught instead of shown.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "DictionarySetup.h"
#include "MasLines.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

class TMeasureFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    std::vector<const servalo::dictionary::TTableDef*> tables;
    for (auto* t : servalo::dictionary::DocumentTables()) tables.push_back(t);
    for (auto* t : servalo::dictionary::TakeoffTables()) tables.push_back(t);
    // The dictionary files must exist before the first Open, which looks up the table in this
    // directory.
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    Mas = Open("MAS_Table", "KZ_MAS_1.DAT");
    Pos->ClearBuffer();
    // Title and position number are filled with blanks on the left to ten characters, as part of
    // the key.
    const std::pair<const char*, const char*> fields[] = {
        {"KZ", "P"}, {"KOMMNR", "1001"}, {"LOSNR", "01"}, {"TITELNR", "         1"},
        {"POSNR", "         2"}, {"KENNUNG", "M"}, {"EM", "m"}, {"SELBST", "0"}};
    for (auto [name, value] : fields)
      ASSERT_TRUE(Pos->SetFieldValue(QString::fromLatin1(name), QString::fromLatin1(value))) << name;
    ASSERT_EQ(Pos->Insert(), 0);
    Key = TMasPositionKey::FromPosition(*Pos);
    // Each message is answered as if OK had been pressed, so no test waits for a user.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrOk);
    });
  }
  // The hook holds a pointer to this fixture and must be gone before the fixture is destroyed.
  void TearDown() override { Messages::SetHook({}); }

  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    // The first Open of a table in the new directory finds no file, so it is created and opened
    // again. Later calls, as after a reset of Mas, find it.
    if (a->Open() == B_FILE_NOT_FOUND) {
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }

  // The LFDNR of every stored record of the position, in key order.
  std::vector<int> RecordNumbers() {
    std::vector<int> n;
    Mas->SetIndexNumber(0);
    Mas->ClearBuffer();
    Key.SetInto(*Mas);
    // With the record number left empty the search starts at the position's first record. The loop
    // ends at the first record of another position or at any status other than 0.
    for (int s = Mas->GetGreaterOrEqual(); s == 0 && Key.Matches(*Mas); s = Mas->GetNext())
      n.push_back(Mas->FieldText(TMasLines::kLfdNrField).toInt());
    return n;
  }

  // Stores the lines as the editor stores them.
  bool StoreLines(const QStringList& lines, QString* error = nullptr) {
    Lines.Calculate(lines);
    QString e;
    const bool ok = Lines.Store(*Mas, Key, &e);
    // Assigned on success too, so no text of an earlier failure remains with the caller.
    if (error) *error = e;
    return ok;
  }

  QStringList LoadLines() {
    QStringList lines, results;
    EXPECT_EQ(TMasLines::Load(*Mas, Key, lines, results), 0);
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
  }

  // Declared first and therefore destroyed last: the tables are closed before the directory is
  // removed.
  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Pos, Mas;
  TMasPositionKey Key;
  TMasLines Lines;
  QStringList Shown;
};
