#pragma once
// Small data files for the print tests: a list table of our own (kind letter, account, name,
// turnover, remarks, a date text, a count, a price) beside the long-text and service tables of
// the program, in a temporary directory, each opened through a record-access control.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "DictionarySetup.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

// Readable failure output for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace printfixture {

using namespace servalo::dictionary;

constexpr TFieldDef kListFields[] = {
    {"KZ", dtString, 0, 1},          {"Konto", dtString, 1, 8},      {"Name", dtString, 9, 30},
    {"Umsatz", dtFloat, 39, 8},      {"Bemerkung", dtString, 47, 30}, {"Bemerkung1", dtString, 77, 30},
    {"Datum", dtString, 107, 10},    {"Menge", dtInteger, 117, 4},   {"Preis", dtFloat, 121, 8},
    {"POSNR", dtString, 129, 10},    {"TITELNR", dtString, 139, 10}, {"LOSNR", dtString, 149, 2},
    {"Artikel", dtString, 151, 13},  {"M_Konto", dtString, 164, 16},
};
constexpr TSegmentDef kListKey0[] = {{"KZ", kfDuplicates}, {"Konto", kfDuplicates}};
constexpr TSegmentDef kListKey1[] = {{"Konto", kfDuplicates}};
constexpr TIndexDef kListIndexes[] = {{0, "", kListKey1}, {1, "", kListKey0}};
constexpr TTableDef kListTable{"LST_Table", "KZ_LST_1.DAT", 180, kListFields, kListIndexes};

// A document row of our own with the fields the document texts read (length-prefixed texts,
// as the program's document tables keep them).
constexpr TFieldDef kDocFields[] = {
    {"Konto", dtLString, 0, 9}, {"KZ", dtLString, 9, 2}, {"Kennung", dtLString, 11, 2},
    {"KommNr", dtLString, 13, 11}, {"PosNr", dtLString, 24, 11}, {"TitelNr", dtLString, 35, 11},
    {"LosNr", dtLString, 46, 3}, {"Bez", dtLString, 49, 31}, {"Bez2", dtLString, 80, 31},
    {"Bez1", dtLString, 111, 31}, {"Artikelnr", dtLString, 142, 14}, {"L_Bez1", dtLString, 156, 31},
    {"L_Bez2", dtLString, 187, 31}, {"T_Bez1", dtLString, 218, 31}, {"T_Bez2", dtLString, 249, 31},
    {"PosBez1", dtLString, 280, 31}, {"PosBez2", dtLString, 311, 31},
};
constexpr TSegmentDef kDocKey0[] = {{"Konto", kfDuplicates}};
constexpr TIndexDef kDocIndexes[] = {{0, "", kDocKey0}};
constexpr TTableDef kDocTable{"DOC_Table", "KZ_DOC_1.DAT", 342, kDocFields, kDocIndexes};

class TPrintData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::vector<const TTableDef*> tables{&kListTable, &kDocTable};
    for (const TTableDef* t : MaterialTables()) tables.push_back(t);
    for (const TTableDef* t : ServiceTables()) tables.push_back(t);
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
  }
  TVAccess* Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(FDir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() != 0) {
      a->SetPageSize(4096);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
    }
    FControls.push_back(std::move(a));
    return FControls.back().get();
  }
  TVAccess* List() { return FList ? FList : (FList = Open("LST_Table", "KZ_LST_1.DAT")); }
  // Inserts a record of the control from field values.
  void Put(TVAccess* a, const std::map<QString, QString>& values) {
    a->ClearBuffer();
    for (const auto& [k, v] : values) ASSERT_TRUE(a->SetFieldValue(k, v)) << k.toStdString();
    ASSERT_EQ(a->Insert(), 0) << a->ErrorText().toStdString();
  }
  QString Path() const { return FDir.path(); }

  QTemporaryDir FDir;
  std::vector<std::unique_ptr<TVAccess>> FControls;
  TVAccess* FList = nullptr;
};

}  // namespace printfixture
