#pragma once
// A data directory with the document files, a head and a chain built the way the chain's
// writers build it: an element is inserted with SELBST 0, then gets its own position, its
// predecessor's NAECHST and, for the first, the head's ERSTEPOS.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

using TFieldValues = std::vector<std::pair<const char*, QString>>;

class TDocumentFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(Dir->isValid());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir->path().toStdString(),
                                                          servalo::dictionary::DocumentTables(), &error))
        << error;
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
  }

  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir->path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir->path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() == B_FILE_NOT_FOUND) {
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }

  void InsertHead(const QString& project = QStringLiteral("1001"), const TFieldValues& fields = {}) {
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    for (const auto& [name, value] : fields) EXPECT_TRUE(Head->SetFieldValue(QString::fromLatin1(name), value)) << name;
    ASSERT_EQ(Head->Insert(), 0);
  }

  void SetHeadField(const char* name, const QString& value, const QString& project = QStringLiteral("1001")) {
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    ASSERT_EQ(Head->GetEqual(), 0);
    Head->SetFieldValue(QString::fromLatin1(name), value);
    ASSERT_EQ(Head->Update(), 0);
  }

  // Appends an element to the project's chain; an empty number becomes the element's own
  // position, as for elements without a number of their own.
  int32_t Append(char kind, const QString& lot, const QString& title, const QString& number,
                 const TFieldValues& fields = {}, const QString& project = QStringLiteral("1001")) {
    Pos->ClearBuffer();
    SetChainKey(*Pos, project, lot, title, number);
    Pos->SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
    Pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    Pos->SetFieldValue(QStringLiteral("VOR"), QString::number(Last));
    Pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    for (const auto& [name, value] : fields) EXPECT_TRUE(Pos->SetFieldValue(QString::fromLatin1(name), value)) << name;
    const int status = Pos->Insert();
    EXPECT_EQ(status, 0) << kind << " " << number.toStdString();
    if (status != 0) return 0;
    const int32_t p = Pos->Position();
    Pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    if (number.isEmpty()) Pos->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(p), 10));
    EXPECT_EQ(Pos->Update(), 0);
    if (Last) SetField(Last, "NAECHST", QString::number(p));
    else SetHeadField("ERSTEPOS", QString::number(p), project);
    Last = p;
    return p;
  }

  // Rewrites one field of the element at position (a planted fault or a later change).
  void SetField(int32_t position, const char* name, const QString& value) {
    Pos->SetPosition(position);
    ASSERT_EQ(Pos->GetDirect(), 0);
    EXPECT_TRUE(Pos->SetFieldValue(QString::fromLatin1(name), value)) << name;
    ASSERT_EQ(Pos->Update(), 0);
  }

  QStringList Check(const QString& project = QStringLiteral("1001")) {
    auto head = Open("FKT_Table", "KZ_FKT_1.DAT");
    auto view = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    return CheckChain(*head, *view, project);
  }

  // A fresh directory and files, for a table of cases in one test.
  void Reset() {
    Head.reset();
    Pos.reset();
    Dir = std::make_unique<QTemporaryDir>();
    Last = 0;
    SetUp();
  }

  std::unique_ptr<QTemporaryDir> Dir = std::make_unique<QTemporaryDir>();
  std::unique_ptr<TVAccess> Head, Pos;
  int32_t Last = 0;
};
