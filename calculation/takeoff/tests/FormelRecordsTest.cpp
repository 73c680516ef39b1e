// The formula library's records on a real formula file.

#include "FormelLogic.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "DictionarySetup.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

// Each test gets its own formula file in a temporary directory. For is the access that most tests
// use; Open() gives further, independent accesses to the same file.
class FormelRecords : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    std::vector<const servalo::dictionary::TTableDef*> tables;
    for (auto* t : servalo::dictionary::TakeoffTables()) tables.push_back(t);
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    For = Open();
  }

  std::unique_ptr<TVAccess> Open() {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QStringLiteral("FOR_Table"));
    a->SetLocation(Dir.path() + QStringLiteral("/KZ_WRS_1.DAT"));
    // The first access finds no file and creates it; a later one, such as the second
    // workstation's, opens what is there.
    if (a->Open() == B_FILE_NOT_FOUND) {
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }

  void Add(const QString& kind, const QString& number, const QString& formula, const QString& key = {}) {
    TFormelLogic::TEdits e;
    e.Kind = kind;
    e.Number = number;
    e.Formula = formula;
    e.Key = key;
    QString message;
    // Saved as new, so a number used twice fails the test here.
    ASSERT_TRUE(TFormelLogic::Save(*For, e, true, {}, &message)) << message.toStdString();
  }

  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> For;
};

TEST_F(FormelRecords, ProposalFollowsTheHighestNumber) {
  EXPECT_EQ(TFormelLogic::ProposeNumber(*For, "F"), "1");
  for (const char* n : {"1", "2", "7"}) Add("F", n, "A*2");
  // Z99 belongs to the other kind and must not affect the proposal for "F", which is 7 + 1 = 8.
  Add("H", "Z99", "L*H");
  EXPECT_EQ(TFormelLogic::ProposeNumber(*For, "F"), "8");
  // Z99 is not numeric, so nothing can be counted up from it and the proposal is empty.
  EXPECT_EQ(TFormelLogic::ProposeNumber(*For, "H"), "");
  EXPECT_TRUE(TFormelLogic::NumberTaken(*For, "F", "7"));
  EXPECT_FALSE(TFormelLogic::NumberTaken(*For, "F", "8"));
}

TEST_F(FormelRecords, SavedFormulaReadsBackWithNamesAndSubFormulas) {
  Add("F", "3", "3+4");
  // Kind is left at its default, and the record is found under "F" below.
  TFormelLogic::TEdits e;
  e.Number = "12";
  e.Key = "ROHR";
  e.Description = "Rohroberfläche";
  e.Formula = "SQRT(D1)*D*A";
  e.AsText = true;
  e.Variables[0] = "A";
  e.SubNumbers[0] = "3";
  QString message;
  ASSERT_TRUE(TFormelLogic::Save(*For, e, true, {}, &message));
  // Stored with codes, shown with names again.
  ASSERT_TRUE(TFormelLogic::NumberTaken(*For, "F", "12"));
  EXPECT_EQ(For->FieldValue("Formel").trimmed(), QString(QChar(char16_t(0x2563))) + "(D1)*" + QChar(char16_t(0x2559)) + "*A");
  // With 1 as the last argument Find goes by the search word, and the beginning RO is enough to
  // reach ROHR; with 0 it goes by the number.
  ASSERT_EQ(TFormelLogic::Find(*For, "F", "RO", 1), 0);
  const auto shown = TFormelLogic::ShowRecord(*For, "F");
  EXPECT_EQ(shown.Number, "12");
  EXPECT_EQ(shown.Key, "ROHR");
  EXPECT_EQ(shown.Description, "Rohroberfläche");
  EXPECT_EQ(shown.Formula.Formula, "SQRT(D1)*D*A");
  EXPECT_TRUE(shown.Formula.AsText);
  EXPECT_EQ(shown.Formula.Variables[0], "A");
  EXPECT_EQ(shown.SubNumbers[0], "3");
  EXPECT_EQ(TFormelLogic::ReadSubFormula(*For, shown.SubNumbers[0]), "3+4");
  // Starts as true, so the false expected below must come from the call.
  bool found = true;
  EXPECT_EQ(TFormelLogic::ReadSubFormula(*For, "77", &found), "");
  EXPECT_FALSE(found);
  // The first formula at or after the number typed; none past the kind's last one.
  ASSERT_EQ(TFormelLogic::Find(*For, "F", "4", 0), 0);
  EXPECT_EQ(For->FieldValue("Konto").trimmed(), "12");
  EXPECT_EQ(TFormelLogic::Find(*For, "F", "99", 0), B_END_OF_FILE);
}

TEST_F(FormelRecords, SaveRefusesWhatWouldOverwriteOrBeEmpty) {
  Add("F", "1", "A*2");
  Add("F", "2", "B*2");
  struct Case {
    const char* what;
    bool newMode;
    QString number, shown, formula, message;
  } cases[] = {
      {"new on a taken number", true, "1", "", "X", "Nummer schon angelegt!\r\nandere Nummer vergeben!"},
      {"new without formula", true, "5", "", "", "Die Formel darf nicht leer sein!"},
      {"changed onto another formula", false, "2", "1", "X", "Nummer schon angelegt!\r\nandere Nummer vergeben!"},
  };
  for (const Case& c : cases) {
    TFormelLogic::TEdits e;
    e.Number = c.number;
    e.Formula = c.formula;
    QString message;
    // The third case opens formula 1 and changes its number to 2, which is taken. Without the
    // refusal, formula 2 would be overwritten.
    EXPECT_FALSE(TFormelLogic::Save(*For, e, c.newMode, c.shown, &message)) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
  }
  // The refusals must leave the file alone: formula 2 keeps its text and no formula 5 has come
  // into being.
  ASSERT_TRUE(TFormelLogic::NumberTaken(*For, "F", "2"));
  EXPECT_EQ(For->FieldValue("Formel").trimmed(), "B*2");
  EXPECT_FALSE(TFormelLogic::NumberTaken(*For, "F", "5"));

  // A changed number that is free becomes a new formula; the old one stays.
  TFormelLogic::TEdits e;
  e.Number = "9";
  e.Formula = "A*3";
  QString message;
  // The last but one argument is the number the formula was opened under. 9 differs from 1 and is
  // free, so a record is added; further down both are 1, and the record is changed.
  ASSERT_TRUE(TFormelLogic::Save(*For, e, false, "1", &message)) << message.toStdString();
  ASSERT_TRUE(TFormelLogic::NumberTaken(*For, "F", "9"));
  EXPECT_EQ(For->FieldValue("Formel").trimmed(), "A*3");
  ASSERT_TRUE(TFormelLogic::NumberTaken(*For, "F", "1"));
  EXPECT_EQ(For->FieldValue("Formel").trimmed(), "A*2");
  // The same number updates in place.
  e.Number = "1";
  e.Formula = "A*4";
  ASSERT_TRUE(TFormelLogic::Save(*For, e, false, "1", &message));
  ASSERT_TRUE(TFormelLogic::NumberTaken(*For, "F", "1"));
  EXPECT_EQ(For->FieldValue("Formel").trimmed(), "A*4");
}

TEST_F(FormelRecords, AnotherWorkstationTakesTheProposedNumberFirst) {
  for (const char* n : {"1", "2", "7"}) Add("F", n, "A*2");
  const QString proposed = TFormelLogic::ProposeNumber(*For, "F");
  ASSERT_EQ(proposed, "8");
  // A second access to the same file plays the other workstation.
  auto other = Open();
  TFormelLogic::TEdits theirs;
  theirs.Number = proposed;
  theirs.Formula = "THEIRS";
  QString message;
  ASSERT_TRUE(TFormelLogic::Save(*other, theirs, true, {}, &message));
  // The copy keeps number 8, which was free when it was proposed. A proposal reserves nothing, so
  // the check made while saving has to catch the collision, and the formula saved first stays.
  TFormelLogic::TEdits mine = theirs;
  mine.Formula = "MINE";
  EXPECT_FALSE(TFormelLogic::Save(*For, mine, true, {}, &message));
  EXPECT_EQ(message, "Nummer schon angelegt!\r\nandere Nummer vergeben!");
  ASSERT_TRUE(TFormelLogic::NumberTaken(*For, "F", "8"));
  EXPECT_EQ(For->FieldValue("Formel").trimmed(), "THEIRS");
}

TEST_F(FormelRecords, Delete) {
  Add("F", "4", "A*2");
  EXPECT_TRUE(TFormelLogic::DeleteFormula(*For, "F", "4"));
  EXPECT_FALSE(TFormelLogic::NumberTaken(*For, "F", "4"));
  // Deleting a number that is no longer there reports false.
  EXPECT_FALSE(TFormelLogic::DeleteFormula(*For, "F", "4"));
}

}  // namespace
