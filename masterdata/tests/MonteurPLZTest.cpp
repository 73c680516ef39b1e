// Technicians by postcode: the area forms the check accepts, and the look-up over a postcode
// table opened through the data module.

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "MonteurPLZ.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace btrv;

namespace {

// CheckPostcodeAreaText returns a message and an empty text means accepted. The forms are five
// digits, two five-digit postcodes joined by a hyphen, and fewer than five digits with one star at
// the end. "1234*" passes while "12345*" does not. A range may run backwards, but its two ends may
// not be equal.
TEST(MonteurPLZCheck, AcceptsExactlyTheThreeForms) {
  struct {
    const char* Text;
    const char* Message;  // "" = valid
  } cases[] = {
      {"20095", ""},        {"20000-20999", ""},         {"21*", ""},
      {"1234*", ""},        {"20999-20000", ""},         {"*", "Fehlerhafte Daten."},
      {"2*1", "Fehlerhafte Daten."},   {"12*4*", "Fehlerhafte Daten."}, {"1-3*", "Fehlerhafte Daten."},
      {"20000-20000", "Fehlerhafte Daten."}, {"2009", "Fehlerhafte Daten."}, {"ABCDE", "Fehlerhafte Daten."},
      {"12345*", "Fehlerhafte Daten."}, {"2000A-20999", "Fehlerhafte Daten."}, {"", "Keine Daten vorhanden."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMonteurPLZLogic::CheckPostcodeAreaText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Message))
        << c.Text;
  // Length counts as well as content: a trailing blank or a sixth digit is refused, and the
  // leading zero of "01234" is kept because postcodes are handled as text.
  EXPECT_TRUE(TMonteurPLZLogic::IsFiveDigits("01234"));
  EXPECT_FALSE(TMonteurPLZLogic::IsFiveDigits("1234 "));
  EXPECT_FALSE(TMonteurPLZLogic::IsFiveDigits("123456"));
}

// Padding blanks after the area do not count, and both ends of a range belong to it. A star
// compares the digits before it, so "21*" takes 21000 to 21999 but not 22000. A bare star, a star
// in the middle and a range running backwards match none of the postcodes tried here.
TEST(MonteurPLZCheck, AreasMatchTheirPostcodes) {
  struct {
    const char* Area;
    const char* Postcode;
    bool Matches;
  } cases[] = {
      {"20095      ", "20095", true}, {"20095", "20096", false},    {"20000-20999", "20000", true},
      {"20000-20999", "20999", true}, {"20000-20999", "21000", false}, {"20999-20000", "20500", false},
      {"21*", "21000", true},         {"21*", "21999", true},          {"21*", "22000", false},
      {"2*", "29999", true},          {"*", "20095", false},           {"2*1", "20001", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMonteurPLZLogic::AreaMatches(c.Area, c.Postcode), c.Matches) << c.Area << " " << c.Postcode;
}

class MonteurPLZ : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FSettings.DataDir = FDir.path() + QLatin1Char('/');
    // This folder has to exist on disk before the table is opened, hence the mkpath right after.
    FSettings.Pfad[1] = FDir.path() + QStringLiteral("/adr/");
    QDir().mkpath(FSettings.Pfad[1]);
    FModule.SetSettingsSource([this] { return FSettings; });
    TMonteurPLZLogic::DesignPostcodeTable(FTable);
    FModule.OpenTableByNumber(93, FTable);
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a closed table.
    ASSERT_TRUE(FTable.Active());
    // The tests' numbers rest on these rows: 20095 is met by T1's single postcode and T2's range,
    // 21450 by T3's "21*" alone, and 22000 by none of them.
    for (auto [konto, plz] : {std::pair{"T1", "20095"}, {"T2", "20000-20999"}, {"T3", "21*"}, {"T3", "30*"}}) {
      FTable.Insert();
      FTable.FieldByName("Konto").SetAsString(konto);
      FTable.FieldByName("PLZData").SetAsString(plz);
      FTable.Post();
    }
  }
  // Declared first and so destroyed last: the folder is removed after the module and the table
  // that work in it are gone.
  QTemporaryDir FDir;
  TDMBtrieveSettings FSettings;
  TDM_Btrieve FModule;
  TBTRVTable FTable;
};

TEST_F(MonteurPLZ, FindMonteurCollectsEachTechnicianOnce) {
  TMonteurPLZLogic logic;
  // Two technicians match, so Count is 2 and both are listed, while Account stays empty because no
  // single one can be named.
  auto r = logic.FindMonteur(FTable, "20095", true, true);
  EXPECT_EQ(r.Count, 2);
  EXPECT_EQ(r.Accounts, QStringList({"T1", "T2"}));
  EXPECT_TRUE(r.Account.isEmpty());
  EXPECT_EQ(r.Message, "Es wurde mehr als ein Monteur für diese PLZ gefunden.");

  r = logic.FindMonteur(FTable, "21450", false, true);
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.Account, "T3");
  EXPECT_TRUE(r.Message.isEmpty());

  r = logic.FindMonteur(FTable, "22000", true, false);
  EXPECT_EQ(r.Count, 0);
  EXPECT_TRUE(r.Account.isEmpty());
  EXPECT_EQ(r.Message, "Es wurde kein Monteur für diese PLZ gefunden.");
  // The same look-up with the third argument false still finds nobody but leaves Message empty.
  EXPECT_TRUE(logic.FindMonteur(FTable, "22000", false, false).Message.isEmpty());
}

TEST_F(MonteurPLZ, SeveralTechniciansAreOfferedForChoice) {
  TMonteurPLZLogic logic;
  QString caption;
  QStringList offered;
  logic.DescribeTechnician = [](const QString& a) { return a + ": Herr " + a; };
  // The hook gets the described lines and returns one of them; the look-up turns "T2: Herr T2"
  // back into the account T2. value(1) gives an empty text instead of failing if fewer than two
  // lines are offered.
  logic.ChooseTechnician = [&](const QStringList& lines, const QString& c) {
    caption = c;
    offered = lines;
    return lines.value(1);
  };
  auto r = logic.FindMonteur(FTable, "20095", true, false);
  EXPECT_EQ(caption, "Monteurliste (2) für PLZ 20095");
  EXPECT_EQ(offered, QStringList({"T1: Herr T1", "T2: Herr T2"}));
  EXPECT_EQ(r.Account, "T2");
  // Count still tells how many matched, not how many were chosen.
  EXPECT_EQ(r.Count, 2);
  // Closing the dialog gives no account.
  logic.ChooseTechnician = [](const QStringList&, const QString&) { return QString(); };
  EXPECT_TRUE(logic.FindMonteur(FTable, "20095", true, false).Account.isEmpty());
}

// AddArea returns the refusal message, or an empty text once the row is stored. Blanks around the
// area are dropped first, so "  " counts as no data and " 22* " is accepted.
TEST_F(MonteurPLZ, AddingAnAreaChecksItAndRefusesOneTheTechnicianHas) {
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", "20095"), "Dieser Eintrag existiert bereits.");
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", "12*4*"), "Fehlerhafte Daten.");
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", "  "), "Keine Daten vorhanden.");
  // A quote in a value is only a character of the key.
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T'1", "20095"), "");
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", " 22* "), "");
  EXPECT_EQ(TMonteurPLZLogic().FindMonteur(FTable, "22500", false, true).Account, "T1");
  // T1, T2 and the new T'1 make three; the refused second entry for T1 adds nothing.
  EXPECT_EQ(TMonteurPLZLogic().FindMonteur(FTable, "20095", false, true).Count, 3);
}

}  // namespace
