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

// A valid area is five digits, two different five-digit ends joined by a hyphen, or a shorter run
// of digits with one star at its end. The order of the ends is not checked here: 20999-20000
// passes, though AreaMatches() finds no postcode in it. Empty input has a message of its own.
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
  // The whole text has to be five digits. Nothing is trimmed, so a trailing blank counts as a
  // wrong character.
  EXPECT_TRUE(TMonteurPLZLogic::IsFiveDigits("01234"));
  EXPECT_FALSE(TMonteurPLZLogic::IsFiveDigits("1234 "));
  EXPECT_FALSE(TMonteurPLZLogic::IsFiveDigits("123456"));
}

// Blanks behind an area are ignored, and both ends of a range belong to it. Areas that the check
// would refuse, such as a lone star, match nothing here instead of everything.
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

// Runs the look-up on a real table in a temporary folder. T3 has two areas, which lets the tests
// tell technicians from rows.
class MonteurPLZ : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FSettings.DataDir = FDir.path() + QLatin1Char('/');
    FSettings.Pfad[1] = FDir.path() + QStringLiteral("/adr/");
    QDir().mkpath(FSettings.Pfad[1]);
    FModule.SetSettingsSource([this] { return FSettings; });
    TMonteurPLZLogic::DesignPostcodeTable(FTable);
    FModule.OpenTableByNumber(93, FTable);
    ASSERT_TRUE(FTable.Active());
    // The first element names std::pair so that the list has a type; the braces after it are
    // converted to that type.
    for (auto [konto, plz] : {std::pair{"T1", "20095"}, {"T2", "20000-20999"}, {"T3", "21*"}, {"T3", "30*"}}) {
      FTable.Insert();
      FTable.FieldByName("Konto").SetAsString(konto);
      FTable.FieldByName("PLZData").SetAsString(plz);
      FTable.Post();
    }
  }
  // Members are destroyed in reverse order, so the table goes before the module and the settings
  // it was opened with, and the folder is removed last.
  QTemporaryDir FDir;
  TDMBtrieveSettings FSettings;
  TDM_Btrieve FModule;
  TBTRVTable FTable;
};

TEST_F(MonteurPLZ, FindMonteurCollectsEachTechnicianOnce) {
  TMonteurPLZLogic logic;
  // 20095 is T1's own postcode and lies in T2's range. With two hits and no dialog nobody can
  // choose, so Account stays empty while Count and Accounts tell what was found.
  auto r = logic.FindMonteur(FTable, "20095", true, true);
  EXPECT_EQ(r.Count, 2);
  EXPECT_EQ(r.Accounts, QStringList({"T1", "T2"}));
  EXPECT_TRUE(r.Account.isEmpty());
  EXPECT_EQ(r.Message, "Es wurde mehr als ein Monteur für diese PLZ gefunden.");

  r = logic.FindMonteur(FTable, "21450", false, true);
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.Account, "T3");
  EXPECT_TRUE(r.Message.isEmpty());

  // 22000 lies just behind 21*. The third argument decides whether the result carries a message;
  // the same search with false stays silent.
  r = logic.FindMonteur(FTable, "22000", true, false);
  EXPECT_EQ(r.Count, 0);
  EXPECT_TRUE(r.Account.isEmpty());
  EXPECT_EQ(r.Message, "Es wurde kein Monteur für diese PLZ gefunden.");
  EXPECT_TRUE(logic.FindMonteur(FTable, "22000", false, false).Message.isEmpty());
}

TEST_F(MonteurPLZ, SeveralTechniciansAreOfferedForChoice) {
  TMonteurPLZLogic logic;
  QString caption;
  QStringList offered;
  logic.DescribeTechnician = [](const QString& a) { return a + ": Herr " + a; };
  // The chosen line comes back as a whole, and the look-up has to turn it into the account again:
  // "T2: Herr T2" gives T2. Count still tells how many were found, not how many were chosen.
  logic.ChooseTechnician = [&](const QStringList& lines, const QString& c) {
    caption = c;
    offered = lines;
    return lines.value(1);
  };
  auto r = logic.FindMonteur(FTable, "20095", true, false);
  EXPECT_EQ(caption, "Monteurliste (2) für PLZ 20095");
  EXPECT_EQ(offered, QStringList({"T1: Herr T1", "T2: Herr T2"}));
  EXPECT_EQ(r.Account, "T2");
  EXPECT_EQ(r.Count, 2);
  // Closing the dialog gives no account.
  logic.ChooseTechnician = [](const QStringList&, const QString&) { return QString(); };
  EXPECT_TRUE(logic.FindMonteur(FTable, "20095", true, false).Account.isEmpty());
}

// AddArea() returns the message for a refusal and an empty text once the area is stored. The same
// area is refused only for the same technician: T'1 may have 20095 although T1 has it.
TEST_F(MonteurPLZ, AddingAnAreaChecksItAndRefusesOneTheTechnicianHas) {
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", "20095"), "Dieser Eintrag existiert bereits.");
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", "12*4*"), "Fehlerhafte Daten.");
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", "  "), "Keine Daten vorhanden.");
  // A quote in a value is only a character of the key.
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T'1", "20095"), "");
  EXPECT_EQ(TMonteurPLZLogic::AddArea(FTable, "T1", " 22* "), "");
  // The blanks around 22* did not get in the way, since 22500 now finds T1. For 20095 the
  // technicians are T1, T2 and T'1.
  EXPECT_EQ(TMonteurPLZLogic().FindMonteur(FTable, "22500", false, true).Account, "T1");
  EXPECT_EQ(TMonteurPLZLogic().FindMonteur(FTable, "20095", false, true).Count, 3);
}

// The look-up reads the areas in blocks when it can and record by record when it cannot (here
// a locking table); both must pick the same technicians in the same order, over more areas
// than one block holds.
TEST_F(MonteurPLZ, BlockAndRecordWalksPickAlike) {
  // Adds the awkward rows: a second area for T1, a reversed range, a lower-case account, a
  // postcode with a letter, and a blank account whose 20095 must not count as a hit.
  for (auto [konto, plz] : {std::pair{"T1", "21000-21099"}, {"T4", "2*"}, {"T5", "20095"}, {"T6", "20999-20000"},
                            {"t7", "1234*"}, {"T8", "2009\u00e4"}, {" ", "20095"}}) {
    FTable.Insert();
    FTable.FieldByName("Konto").SetAsString(QString::fromUtf8(konto));
    FTable.FieldByName("PLZData").SetAsString(QString::fromUtf8(plz));
    FTable.Post();
  }
  // All of these share 98*, so a search for 98500 has to collect 2100 accounts, F0000 to F2099,
  // without losing or repeating one where a block ends.
  for (int i = 0; i < 2100; ++i) {
    FTable.Insert();
    FTable.FieldByName("Konto").SetAsString(QStringLiteral("F%1").arg(i, 4, 10, QLatin1Char('0')));
    FTable.FieldByName("PLZData").SetAsString("98*");
    FTable.Post();
  }
  QStringList fillers;
  for (int i = 0; i < 2100; ++i) fillers << QStringLiteral("F%1").arg(i, 4, 10, QLatin1Char('0'));
  struct {
    const char* Postcode;
    QStringList Accounts;
  } cases[] = {
      {"20095", {"T1", "T2", "T4", "T5"}},  // exact twice, range, one-digit prefix; no blank account
      {"21050", {"T1", "T3", "T4"}},        // one technician's second area
      {"20500", {"T2", "T4"}},              // a range written the wrong way round matches nothing
      {"12345", {"t7"}},
      {"30000", {"T3"}},
      {"98500", fillers},
      {"40000", {}},
      {"2009", {}},
      {"abcde", {}},
  };
  TMonteurPLZLogic logic;
  // Locking on or off and key or no key give four walks, and each goes through all postcodes. Only
  // 21050 depends on the key: T1's second area was added after T3's, so without a key T3 comes
  // first.
  for (bool locking : {false, true}) {
    FTable.SetLockFlags(locking ? TLockFlags{tfSingleLock} : TLockFlags{});
    for (const QString& index : {FTable.IndexDefs().IndexNameByNumber(0), QString()}) {
      FTable.SetIndexName(index);
      for (const auto& c : cases) {
        const auto r = logic.FindMonteur(FTable, c.Postcode, false, true);
        QStringList expected = c.Accounts;
        // Without a key the areas come in the order they were added.
        if (index.isEmpty() && QByteArray(c.Postcode) == "21050") expected = QStringList{"T3", "T1", "T4"};
        EXPECT_EQ(r.Accounts, expected) << c.Postcode << (locking ? " locking" : "") << (index.isEmpty() ? " no key" : "");
        EXPECT_EQ(r.Count, expected.size()) << c.Postcode;
        // The walk goes to the end of the table even after a hit, because a later row may belong
        // to another technician.
        EXPECT_TRUE(FTable.Eof()) << c.Postcode;
      }
    }
  }
}

}  // namespace

// The window over a data root with its dictionary: technicians from the staff view, the areas
// of the chosen one, new areas, deletion and the postcode search.
#include "Messages.h"
#include "TableDesign.h"
#include "MasterToolRoot.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

class MonteurPLZWindow : public TMasterToolRoot {
 protected:
  void SetUp() override {
    TMasterToolRoot::SetUp();
    // A failed ASSERT in the base class returns only from its own SetUp(), so without this check
    // the tables would be opened on a broken setup.
    if (HasFatalFailure()) return;
    {
      // The block ends the life of both tables before a test lets the window open its own.
      TBTRVTable staff;
      MasterDataTables::DesignFromDefinition(staff, "PER_Table");
      FModule.OpenTableByNumber(5, staff);
      // B1 differs in MArt and must not be offered as a technician. T2 has no town, which shows
      // how the texts look with an empty part.
      struct {
        const char *Konto, *MArt, *Anrede, *Ort;
      } rows[] = {{"T1", "M", "Herr", "Hamburg"}, {"T2", "M", "Frau", ""}, {"B1", "B", "Herr", "Kiel"}};
      for (const auto& r : rows) {
        staff.Insert();
        staff.FieldByName("KZ").SetAsString("P");
        staff.FieldByName("Konto").SetAsString(r.Konto);
        staff.FieldByName("Extension").SetAsInteger(0);
        staff.FieldByName("MArt").SetAsString(r.MArt);
        staff.FieldByName("Anrede").SetAsString(r.Anrede);
        staff.FieldByName("Bezeichn").SetAsString(QStringLiteral("Monteur ") + r.Konto);
        staff.FieldByName("Ort").SetAsString(r.Ort);
        staff.Post();
      }
      TBTRVTable plm;
      TMonteurPLZLogic::DesignPostcodeTable(plm);
      FModule.OpenTableByNumber(93, plm);
      for (auto [konto, plz] : {std::pair{"T1", "20095"}, {"T2", "20000-20999"}, {"T2", "21*"}}) {
        plm.Insert();
        plm.FieldByName("Konto").SetAsString(konto);
        plm.FieldByName("PLZData").SetAsString(plz);
        plm.Post();
      }
    }
  }
};

// Expects a filled column, since item() returns null for a cell that was not set.
QStringList Column(QStandardItemModel* m, int column) {
  QStringList values;
  for (int r = 0; r < m->rowCount(); ++r) values << m->item(r, column)->text();
  return values;
}

TEST_F(MonteurPLZWindow, ListsTechniciansAndTheAreasOfTheChosenOne) {
  TMonteurPLZ w(nullptr, &FModule);
  ASSERT_TRUE(w.OpenTables());
  QStringList items;
  for (int i = 0; i < w.CB_Monteur->count(); ++i) items << w.CB_Monteur->itemText(i);
  EXPECT_EQ(items, QStringList({"(Alle Monteure)", "T1: Herr Monteur T1 Hamburg", "T2: Frau Monteur T2"}));
  EXPECT_EQ(w.L_Heading->text(), "Daten für alle Monteure");
  EXPECT_EQ(w.L_Info->text(), "Es werden die Daten aller Monteure aufgelistet.");
  EXPECT_EQ(Column(w.Model, 1), QStringList({"20095", "20000-20999", "21*"}));
  EXPECT_FALSE(w.B_Neu->isEnabled());
  EXPECT_TRUE(w.B_Suchen->isEnabled());

  // Entry 0 stands for all technicians, so index 2 is T2. Choosing one swaps the buttons: a new
  // area needs a single technician, the search needs all of them.
  w.CB_Monteur->setCurrentIndex(2);
  EXPECT_EQ(w.Monteur(), "T2");
  EXPECT_EQ(w.L_Heading->text(), "PLZ für Monteur T2");
  EXPECT_EQ(w.L_Info->text(), "Monteur T2: Frau Monteur T2 ");
  EXPECT_EQ(Column(w.Model, 1), QStringList({"20000-20999", "21*"}));
  EXPECT_TRUE(w.B_Neu->isEnabled());
  EXPECT_FALSE(w.B_Suchen->isEnabled());
}

TEST_F(MonteurPLZWindow, PresetFixesTheChoiceAndNewAreasAreChecked) {
  TMonteurPLZ w(nullptr, &FModule);
  w.SetPresetMonteur("T1");
  ASSERT_TRUE(w.OpenTables());
  EXPECT_FALSE(w.CB_Monteur->isEnabled());
  EXPECT_EQ(w.Monteur(), "T1");
  // One text for each click below: a duplicate, a malformed area and a valid one. Only the two
  // refusals leave a message. A fourth request would find the list empty, and takeFirst() must not
  // be called then.
  QStringList entered = {"20095", "12*4*", "22*"};
  QString caption;
  w.InputQuery = [&](const QString& c, const QString&, QString& text) {
    caption = c;
    text = entered.takeFirst();
    return true;
  };
  w.B_NeuClick();
  w.B_NeuClick();
  w.B_NeuClick();
  EXPECT_EQ(caption, "PLZ-Daten für Monteur: T1");
  EXPECT_EQ(FMessages, QStringList({"Dieser Eintrag existiert bereits.", "Fehlerhafte Daten."}));
  EXPECT_EQ(Column(w.Model, 1), QStringList({"20095", "22*"}));

  // Deleting the marked rows after the question; Cancel keeps them.
  w.Grid->selectRow(0);
  FAnswer = mrCancel;
  w.B_LoeschenClick();
  EXPECT_EQ(w.Model->rowCount(), 2);
  FAnswer = mrYes;
  // The row is not marked again, so Cancel has to keep the marking as well as the entries; 20095
  // is then the one deleted.
  w.B_LoeschenClick();
  EXPECT_EQ(FMessages.last(), "Markierte Einträge wirklich löschen?");
  EXPECT_EQ(Column(w.Model, 1), QStringList({"22*"}));
}

TEST_F(MonteurPLZWindow, PostcodeSearchRepeatsUntilFiveDigitsAndOffersTheChoice) {
  TMonteurPLZ w(nullptr, &FModule);
  ASSERT_TRUE(w.OpenTables());
  // Both texts are used up by a single click: 123 is refused with a message and the question comes
  // again. 21450 lies only in T2's 21*, so the account is shown without a choice.
  QStringList entered = {"123", "21450"};
  w.InputQuery = [&](const QString&, const QString&, QString& text) {
    text = entered.takeFirst();
    return true;
  };
  w.B_SuchenClick();
  EXPECT_EQ(FMessages, QStringList({"Keine gültige Eingabe.", "Monteur: T2"}));

  QStringList offered;
  QString choice;
  w.ChooseTechnician = [&](const QStringList& lines, const QString& c) {
    offered = lines;
    choice = c;
    return lines.value(0);
  };
  QString account;
  int count = 0;
  ASSERT_TRUE(w.FindMonteur("20095", true, account, count, false));
  EXPECT_EQ(choice, "Monteurliste (2) für PLZ 20095");
  EXPECT_EQ(offered, QStringList({"T1: Herr Monteur T1 Hamburg ", "T2: Frau Monteur T2 "}));
  EXPECT_EQ(account, "T1");
  EXPECT_EQ(count, 2);
  // Headless, dialog suppressed: no account, the count, the warning.
  FMessages.clear();
  // The last argument suppresses the dialog although ChooseTechnician is still set. The account
  // from the call before is cleared, not kept.
  ASSERT_TRUE(w.FindMonteur("20095", true, account, count, true));
  EXPECT_TRUE(account.isEmpty());
  EXPECT_EQ(count, 2);
  EXPECT_EQ(FMessages, QStringList({"Es wurde mehr als ein Monteur für diese PLZ gefunden."}));
}

// A look-up while the window is hidden leaves its list alone; showing the window fills it, with
// what was added meanwhile.
TEST_F(MonteurPLZWindow, AHiddenWindowFillsItsListWhenShown) {
  TMonteurPLZ w(nullptr, &FModule);
  ASSERT_TRUE(w.OpenTables());
  {
    // Adds the area through a second table on the same data, behind the window's back. The look-up
    // finds it at once because it reads the table and not the list.
    TBTRVTable plm;
    TMonteurPLZLogic::DesignPostcodeTable(plm);
    FModule.OpenTableByNumber(93, plm);
    ASSERT_EQ(TMonteurPLZLogic::AddArea(plm, "T1", "30*"), "");
  }
  QString account;
  int count = 0;
  ASSERT_TRUE(w.FindMonteur("30100", false, account, count, true));
  EXPECT_EQ(account, "T1");
  EXPECT_EQ(Column(w.Model, 1), QStringList({"20095", "20000-20999", "21*"}));
  w.show();
  // The new area appears behind T1's 20095 and before T2's areas, so the list is ordered by
  // technician and not by time of entry.
  EXPECT_EQ(Column(w.Model, 1), QStringList({"20095", "30*", "20000-20999", "21*"}));
  w.hide();
}

}  // namespace
