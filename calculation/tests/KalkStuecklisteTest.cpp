// The bill of materials of a document position: loading, saving in one transaction, the refusals
// that keep stored lines from being lost, pricing and the cost-type sums. Lines are written
// through the record-access control as the window writes them and read back from the file.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "KalkStueckliste.h"
#include "LockHolderProcess.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

// Tests a bill of materials end to end: a test fills the lines of Stk or inserts records through
// Pma, then saves or loads, and checks the outcome in memory and in the file. Every test gets a
// temporary directory of its own, holding the dictionary and the data file. Pma owns the open
// access control, while Stk is handed only the raw pointer, so a test that replaces Pma has to
// call SetTable again before it goes on with Stk. Load, Stored, InsertRecord and Line all work on
// the same place: project 4711, title 1, position 10.
class KalkStueckliste : public ::testing::Test {
 public:
  // The dictionary has to be on disk before Open runs, since the control is pointed at this
  // directory for its table definitions. The values of BTRVI are reset here and again in TearDown,
  // so that no test starts from what another one left behind.
  void SetUp() override {
    BTRVI::ResetToInitialValues();
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    auto part = servalo::dictionary::CalculationTables();
    std::vector<const servalo::dictionary::TTableDef*> tables(part.begin(), part.end());
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Pma = Open("PMA_Table");
    Stk.SetTable(Pma.get());
  }
  void TearDown() override { BTRVI::ResetToInitialValues(); }

  // Opens the table on the given file and creates the file the first time. Called again with the
  // same name it finds the existing file with its records, which is how tests close a control and
  // go on with a new one. The table must be one the dictionary defines, because the result of
  // FindTableDefinition is used unchecked.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file = "KZ_PMA_1.DAT") {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    // Status 12 is the engine's "file not found". Any other failure of this first Open is not
    // reported here and shows up at the caller's first access.
    if (a->Open() == 12) {
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      // EXPECT instead of ASSERT, because a fatal assertion returns without a value and so does
      // not compile in a function that returns the control.
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }

  // A stored line of position 10 in project 4711 with the given number.
  void InsertRecord(TVAccess& a, int naechst, const QString& art, const QString& konto, const QString& bez2 = {},
                    const QString& lager = {}) {
    // The buffer is emptied first, so fields not set below, the factors among them, are stored
    // with their empty value and not with what the last record read had left there.
    a.ClearBuffer();
    // The key texts are padded to ten characters, the project to the left, title and position to
    // the right. Right alignment makes text order follow number order: "         9" sorts before "
    // 10" because a blank comes before "1".
    a.SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("4711      "));
    a.SetFieldValue(QStringLiteral("Titel"), QStringLiteral("         1"));
    a.SetFieldValue(QStringLiteral("PosNR"), QStringLiteral("        10"));
    a.SetFieldValue(QStringLiteral("Naechst"), QString::number(naechst));
    a.SetFieldValue(QStringLiteral("Art1"), art);
    a.SetFieldValue(QStringLiteral("Konto"), konto);
    a.SetFieldValue(QStringLiteral("Bez1"), QStringLiteral("Zeile ") + konto);
    a.SetFieldValue(QStringLiteral("Bez2"), bez2);
    // Quantity 2 at a material price of 5.5 gives 11 for a line at level 1, the figure the gap
    // test expects. The text uses the decimal comma.
    a.SetFieldValue(QStringLiteral("Menge1"), QStringLiteral("2"));
    a.SetFieldValue(QStringLiteral("Preis2_1"), QStringLiteral("5,5"));
    if (!lager.isEmpty()) a.SetFieldValue(QStringLiteral("MatLagerNr"), lager);
    a.SetIndexNumber(0);
    // A failed ASSERT leaves only this helper. The calling test runs on, with the failure
    // recorded.
    ASSERT_EQ(a.Insert(), 0);
  }
  // Passes the keys unpadded, as a window would hold them, although the records carry them padded.
  // The level given chooses the quantities and prices the loaded lines are priced with.
  bool Load(int ebene = 1) {
    return Stk.LoadBillOfMaterials(QStringLiteral("4711"), QString(), QStringLiteral("1"), QStringLiteral("10"), ebene);
  }
  // Stored running numbers and accounts of the position, in key order.
  std::vector<std::pair<int, QString>> Stored() {
    // Walks the whole file in the order of index 0 without filtering by position, so the result
    // stands for position 10 only while the file holds no other. It uses Pma's own buffer and
    // moves its current record. The walk ends at the first status other than 0.
    std::vector<std::pair<int, QString>> out;
    Pma->ClearBuffer();
    Pma->SetIndexNumber(0);
    for (int s = Pma->GetFirst(); s == 0; s = Pma->GetNext())
      out.emplace_back(Pma->FieldValue(QStringLiteral("Naechst")).toInt(), Pma->FieldValue(QStringLiteral("Konto")).trimmed());
    return out;
  }
  // Makes a line that counts as in use through its kind, Art1. The three factors are set to 1
  // because a stored 0 is read back as 1; a line left at 0 would differ from its reloaded self.
  // Index 0 stays untouched, as no field of the record belongs to it.
  static TStkZeile Line(const char* art, const char* konto) {
    TStkZeile z;
    z.Art1 = QString::fromLatin1(art);
    z.Konto = QString::fromLatin1(konto);
    for (int l = 1; l <= 3; ++l) z.Fakt[l] = 1;
    return z;
  }
  // Each of a line's single stored fields other than its kind, its number and its blocks, with
  // a value no empty line holds.
  using TSet = std::function<void(TStkZeile&)>;
  // Shared by the round-trip test and the save-after-save test, so a new stored field added here
  // is covered by both. The text has two lines in order to reach both description fields, and
  // -3.25 has an exact binary form, so a shorter number format cannot round it.
  static std::vector<std::pair<const char*, TSet>> SingleFieldSetters() {
    return {
        {"Konto", [](TStkZeile& z) { z.Konto = QStringLiteral("K-15"); }},
        {"Text of two lines", [](TStkZeile& z) { z.Text = QStringLiteral("Rohr\r\nDN 20"); }},
        {"Einheit", [](TStkZeile& z) { z.Einheit = QStringLiteral("m²"); }},
        {"MwSt", [](TStkZeile& z) { z.MwSt = 2; }},
        {"Pos_Konto", [](TStkZeile& z) { z.Pos_Konto = QStringLiteral("P1"); }},
        {"Gruppe", [](TStkZeile& z) { z.Gruppe = QStringLiteral("G1"); }},
        {"TDatum", [](TStkZeile& z) { z.TDatum = 20240131; }},
        {"Ref_Nr", [](TStkZeile& z) { z.Ref_Nr = QStringLiteral("R1"); }},
        {"LagerKey", [](TStkZeile& z) { z.LagerKey = QStringLiteral("LK"); }},
        {"gebucht", [](TStkZeile& z) { z.gebucht = true; }},
        {"MatLagerNr", [](TStkZeile& z) { z.MatLagerNr = QStringLiteral("L7"); }},
        {"Akkord_T_Art", [](TStkZeile& z) { z.Akkord_T_Art = QStringLiteral("3"); }},
        {"PreisArt", [](TStkZeile& z) { z.PreisArt = QStringLiteral("E"); }},
        {"Ohne_Kalk", [](TStkZeile& z) { z.Ohne_Kalk = true; }},
        {"AkkordPreis", [](TStkZeile& z) { z.AkkordPreis = -3.25; }},
        {"FestMenge", [](TStkZeile& z) { z.FestMenge = true; }},
    };
  }

  // Declared first and therefore destroyed last: Stk and Pma are gone, and the data file is
  // closed, before the directory is deleted.
  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Pma;
  TKalkStueckliste Stk;
};

using TStored = std::vector<std::pair<int, QString>>;

TEST_F(KalkStueckliste, LinesInUseAreSavedWithoutGapsAndReloadInOrder) {
  Stk.KommNr = QStringLiteral("4711");
  Stk.TitelNr = QStringLiteral("1");
  Stk.PosNr = QStringLiteral("10");
  Stk.Zeile(1) = Line("M", "A1");
  Stk.Zeile(2) = Line("L", "A2");
  Stk.Zeile(5) = Line("X", "A5");
  Stk.Zeile(5).Text = QStringLiteral("Erste Zeile\r\nZweite Zeile");
  ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  EXPECT_EQ(Stored(), (TStored{{1, "A1"}, {2, "A2"}, {3, "A5"}}));

  ASSERT_TRUE(Load());
  EXPECT_EQ(Stk.FStkAnzahl, 3);
  EXPECT_EQ(Stk.Zeile(1).Konto, QStringLiteral("A1"));
  EXPECT_EQ(Stk.Zeile(2).Konto, QStringLiteral("A2"));
  EXPECT_EQ(Stk.Zeile(3).Konto, QStringLiteral("A5"));
  EXPECT_EQ(Stk.Zeile(3).Text, QStringLiteral("Erste Zeile\r\nZweite Zeile"));
  EXPECT_FALSE(Stk.Zeile(4).InUse());
  // Selbst holds the position of the record a line came from, so after a load it must not be 0 for
  // a stored line.
  EXPECT_NE(Stk.Zeile(1).Selbst, 0);
  EXPECT_FALSE(Stk.ReadOnly());
}

// A damaged line stops the load where it stands and refuses the save, whether it lies in the
// first page read or a later one: the list is never written from what could be read of it.
TEST_F(KalkStueckliste, ADamagedLineFailsTheLoadAndTheSave) {
  // Each round starts from a new file with twelve lines. The load must keep exactly the lines
  // before the damaged one: 1 line for 2, and 8 lines for 9.
  for (int damaged : {2, 9}) {
    SCOPED_TRACE(damaged);
    Pma.reset();
    QFile::remove(Dir.path() + QStringLiteral("/KZ_PMA_1.DAT"));
    Pma = Open("PMA_Table");
    Stk.SetTable(Pma.get());
    // The damaged line gets the account DEFEKT, which InsertRecord also puts into its description
    // as "Zeile DEFEKT". That gives a text that can be found in the raw file.
    for (int n = 1; n <= 12; ++n) InsertRecord(*Pma, n, "M", n == damaged ? QStringLiteral("DEFEKT") : QString::number(n));
    const TStored before = Stored();
    // One byte of the damaged line's description flipped behind the engine's back.
    Pma.reset();
    // The control is closed and the engine stopped before the file is touched, so that no open
    // handle or cached page stands between the change on disk and the next read.
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    const QByteArray path = QFile::encodeName(Dir.path() + QStringLiteral("/KZ_PMA_1.DAT"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    // The data file is an SQLite database in which recent changes may still sit in the write-ahead
    // log. The checkpoint moves them into the main file; without it the search below could miss
    // the text, or the log could cover the changed byte again.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    {
      std::fstream f(path.constData(), std::ios::in | std::ios::out | std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      // The text is twelve characters long, so offset 11 is its last letter: flipping the lowest
      // bit turns the T (0x54) into U (0x55). The length stays the same and the record still looks
      // plausible, so only a check of its content can notice the change.
      const size_t at = bytes.find("Zeile DEFEKT");
      ASSERT_NE(at, std::string::npos);
      // Besides setting the place, the seek is needed between reading and writing, which a file
      // stream opened for both requires.
      f.seekp(std::streamoff(at + 11));
      f.put(char(bytes[at + 11] ^ 0x01));
    }
    Pma = Open("PMA_Table");
    Stk.SetTable(Pma.get());
    EXPECT_FALSE(Load());
    EXPECT_EQ(Stk.LastError(), QStringLiteral("Die Stückliste konnte nicht gelesen werden.\r\nStatus: 2"));
    EXPECT_EQ(Stk.FStkAnzahl, damaged - 1);
    // An edit after the failed load must not open a way to save: the list holds fewer lines than
    // the file, and writing it would drop the rest. The save answers with the status of the load,
    // 2.
    Stk.Zeile(1).Konto = QStringLiteral("NEU");
    EXPECT_EQ(Stk.SaveBillOfMaterials(), 2);
    EXPECT_EQ(Stk.LastError(), QStringLiteral("Die Stückliste konnte nicht gespeichert werden.\r\nStatus: 2"));
  }
}

// Lists read in pages of growing size: of every length around the pages' bounds, between the
// lines of the positions before and after, each loads whole and in order with the records it
// came from, and saving it unchanged writes nothing, neither to it nor to its neighbours.
TEST_F(KalkStueckliste, ListsOfEveryLengthLoadWholeBetweenTheirNeighbours) {
  auto save = [&](const char* posNr, int lines, const QString& prefix) {
    Stk.Clear();
    Stk.KommNr = QStringLiteral("4711");
    Stk.TitelNr = QStringLiteral("1");
    Stk.PosNr = QString::fromLatin1(posNr);
    for (int n = 1; n <= lines; ++n) Stk.Zeile(n) = Line("M", qPrintable(prefix + QString::number(n)));
    ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  };
  // Positions 9 and 11 enclose position 10 in key order, so a load that reads past either end of
  // its own lines would pick up one starting with V or N.
  save("9", 7, QStringLiteral("V"));
  save("11", 7, QStringLiteral("N"));
  // Takes every record of the file with its position and its raw bytes. Comparing the positions
  // too reveals a record that was deleted and inserted again elsewhere with the same content.
  auto records = [&] {
    std::vector<std::pair<int32_t, QByteArray>> out;
    Pma->SetIndexNumber(0);
    for (int s = Pma->GetFirst(); s == 0; s = Pma->GetNext())
      out.emplace_back(Pma->Position(), QByteArray(reinterpret_cast<const char*>(Pma->Buffer()), Pma->DataLength()));
    return out;
  };
  // The lengths lie on both sides of 4, 12, 28, 60 and 124, the running sums of 4 + 8 + 16 + 32 +
  // 64. A list that ends exactly on such a sum and one that runs one line beyond it are the cases
  // where a page could be read short or once too often. 199 is the longest list that can be
  // edited.
  for (int lines : {1, 3, 4, 5, 12, 13, 28, 29, 60, 61, 124, 125, 199}) {
    SCOPED_TRACE(lines);
    save("10", lines, QStringLiteral("L%1-").arg(lines));
    ASSERT_TRUE(Load());
    ASSERT_EQ(Stk.FStkAnzahl, lines);
    EXPECT_FALSE(Stk.ReadOnly());
    for (int n = 1; n <= lines; ++n) {
      EXPECT_EQ(Stk.Zeile(n).Konto, QStringLiteral("L%1-%2").arg(lines).arg(n)) << n;
      // Reads the record directly by the position kept in Selbst. A position shifted by one line
      // would still leave the texts in memory right, and is caught only by this comparison.
      Pma->SetPosition(Stk.Zeile(n).Selbst);
      ASSERT_EQ(Pma->GetDirect(), 0) << n;
      EXPECT_EQ(Pma->FieldValue(QStringLiteral("Konto")).trimmed(), Stk.Zeile(n).Konto) << n;
    }
    EXPECT_FALSE(Stk.Zeile(lines + 1).InUse());
    // Taken after the load and just before the save, so the comparison covers this save alone,
    // including the records of positions 9 and 11.
    const auto before = records();
    ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
    EXPECT_EQ(records(), before);
  }
  // The neighbours are whole.
  ASSERT_TRUE(Stk.LoadBillOfMaterials(QStringLiteral("4711"), QString(), QStringLiteral("1"), QStringLiteral("11"), 1));
  EXPECT_EQ(Stk.FStkAnzahl, 7);
  EXPECT_EQ(Stk.Zeile(7).Konto, QStringLiteral("N7"));
}

TEST_F(KalkStueckliste, AGapInTheStoredNumbersStillLoadsEveryLineAndTheSaveKeepsThem) {
  InsertRecord(*Pma, 2, "M", "B2");
  InsertRecord(*Pma, 5, "M", "B5", QStringLiteral("   "));
  ASSERT_TRUE(Load());
  ASSERT_EQ(Stk.FStkAnzahl, 2);
  EXPECT_EQ(Stk.Zeile(2).Konto, QStringLiteral("B5"));
  // A blank second line gives a one-line description; a stored factor of 0 reads as 1.
  EXPECT_EQ(Stk.Zeile(2).Text, QStringLiteral("Zeile B5"));
  EXPECT_EQ(Stk.Zeile(2).Fakt[1], 1.0);
  // 2 pieces at 5.5 make 11 per line, and two such lines give a material sum of 22. The load alone
  // has to produce both figures, since nothing here calls PriceLines or SumCostTypes.
  EXPECT_DOUBLE_EQ(Stk.Zeile(1).GesPreis, 11.0);
  EXPECT_DOUBLE_EQ(Stk.FStkSumme[2][1], 22.0);
  ASSERT_EQ(Stk.SaveBillOfMaterials(), 0);
  EXPECT_EQ(Stored(), (TStored{{1, "B2"}, {2, "B5"}}));
}

// 201 records exceed the 199 lines the list can hold. The load still succeeds and shows the first
// 199, but a save would lose the last two, so both saving and inserting are refused and the file
// keeps all 201.
TEST_F(KalkStueckliste, MoreThan199StoredLinesLoadReadOnlyAndAreNeverRewritten) {
  for (int n = 1; n <= 201; ++n) InsertRecord(*Pma, n, "M", QString::number(n));
  ASSERT_TRUE(Load());
  EXPECT_EQ(Stk.FStkAnzahl, 199);
  EXPECT_TRUE(Stk.ReadOnly());
  EXPECT_EQ(Stk.LastError(), QStringLiteral("Die Stückliste hat mehr als 199 Zeilen und kann hier nicht bearbeitet werden."));
  EXPECT_NE(Stk.SaveBillOfMaterials(), 0);
  EXPECT_FALSE(Stk.InsertLine(1));
  EXPECT_EQ(Stored().size(), 201u);
}

// Records in the longer layout can be shown but not written back through the shorter one. The load
// therefore succeeds with ReadOnly set, and the save returns -1 and leaves the stored line where
// it is.
TEST_F(KalkStueckliste, RecordsOfTheOtherLengthLoadReadOnly) {
  // Another program's file: the position's lines written with the longer record.
  {
    // The inner block ends the life of this control, so the file is closed before Pma opens it
    // under the other table name.
    auto old = Open("PMA_Table526", "KZ_PMA_9.DAT");
    InsertRecord(*old, 1, "M", "C1");
  }
  Pma = Open("PMA_Table", "KZ_PMA_9.DAT");
  Stk.SetTable(Pma.get());
  ASSERT_TRUE(Load());
  EXPECT_EQ(Stk.FStkAnzahl, 1);
  EXPECT_TRUE(Stk.ReadOnly());
  EXPECT_EQ(Stk.LastError(),
            QStringLiteral("Die Stückliste hat den alten Satzaufbau; bitte zuerst die Datenreorganisation ausführen."));
  EXPECT_EQ(Stk.SaveBillOfMaterials(), -1);
  EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(KalkStueckliste, ALineLockedElsewhereFailsTheSaveAndKeepsTheOldLines) {
  InsertRecord(*Pma, 1, "M", "D1");
  InsertRecord(*Pma, 2, "M", "D2");
  ASSERT_TRUE(Load());
  // The record position is remembered as a plain number because the holder opens a control of its
  // own and finds the record by it.
  const int32_t held = Stk.Zeile(2).Selbst;
  // Closed before the holder starts, so that the lock is taken through a separate control and
  // belongs to the holder alone.
  Pma.reset();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, held]() -> std::shared_ptr<void> {
    auto pma = Open("PMA_Table");
    pma->SetPosition(held);
    // 200 added to an operation asks for a single-record lock without waiting. A null result tells
    // the holder that the lock was not obtained; otherwise the returned control keeps the file
    // open and with it the lock.
    if (pma->GetDirect(200) != 0) return nullptr;
    return std::shared_ptr<void>(std::move(pma));
  }));
  Pma = Open("PMA_Table");
  Stk.SetTable(Pma.get());
  Stk.Zeile(1).Konto = QStringLiteral("NEU");
  // 84 is the engine's status for a record in use elsewhere.
  EXPECT_EQ(Stk.SaveBillOfMaterials(), 84);
  EXPECT_EQ(Stk.LastError(), QStringLiteral("Die Stückliste konnte nicht gespeichert werden.\r\nStatus: 84"));
  holder.Release();
  EXPECT_EQ(Stored(), (TStored{{1, "D1"}, {2, "D2"}}));
}

// A save writes only the lines that changed: an unchanged line another workstation holds is not
// in the way, a changed one is rewritten, and the lines stay as a full rewrite would leave them.
TEST_F(KalkStueckliste, ASaveRewritesOnlyTheLinesThatChanged) {
  Stk.KommNr = QStringLiteral("4711");
  Stk.TitelNr = QStringLiteral("1");
  Stk.PosNr = QStringLiteral("10");
  Stk.Zeile(1) = Line("M", "E1");
  Stk.Zeile(2) = Line("M", "E2");
  Stk.Zeile(3) = Line("M", "E3");
  ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  ASSERT_TRUE(Load());
  const int32_t held = Stk.Zeile(2).Selbst;
  Pma.reset();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, held]() -> std::shared_ptr<void> {
    auto pma = Open("PMA_Table");
    pma->SetPosition(held);
    if (pma->GetDirect(200) != 0) return nullptr;
    return std::shared_ptr<void>(std::move(pma));
  }));
  Pma = Open("PMA_Table");
  Stk.SetTable(Pma.get());
  // Nothing has changed since the load, so this save has no reason to touch the held record. Had
  // it rewritten every line, it would fail with 84 here.
  EXPECT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  Stk.Zeile(3).Konto = QStringLiteral("NEU");
  EXPECT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  EXPECT_EQ(Stored(), (TStored{{1, "E1"}, {2, "E2"}, {3, "NEU"}}));
  // The held line itself changed: its save fails and leaves every line as it was.
  Stk.Zeile(2).Konto = QStringLiteral("ANDERS");
  EXPECT_EQ(Stk.SaveBillOfMaterials(), 84);
  holder.Release();
  EXPECT_EQ(Stored(), (TStored{{1, "E1"}, {2, "E2"}, {3, "NEU"}}));
  ASSERT_TRUE(Load());
  EXPECT_EQ(Stk.Zeile(2).Selbst, held);
}

// Prices a single line per case with overheads of 10 percent plus 2. The cases differ in the kind
// of line, in minutes and in Ohne_Kalk, which together decide what goes into the wage sum, the
// material sum and the minutes.
TEST_F(KalkStueckliste, LinePricesAndCostTypeSums) {
  struct TCase {
    const char* Name;
    TStkZeile Z;
    double GesPreis;   // at level 1
    double Wage;       // FStkSumme[1][1]
    double Material;   // FStkSumme[2][1]
    double Minutes;    // FStkZeit[1]
  };
  // For a wage line the quantity is minutes and the price is per hour: 48 * 30 / 60 = 24. The wage
  // sum adds the overheads to the hourly price first: (48 * 1.10 + 2) / 60 * 30 = 27.40. With
  // Ohne_Kalk it stays at 24.
  TStkZeile wage = Line("L", "W");
  wage.Preis[1][1] = 48;
  wage.Menge[1] = 30;
  TStkZeile wageNoOverheads = wage;
  wageNoOverheads.Ohne_Kalk = true;
  // The line price is the material price times the quantity, 3 * 4 = 12. The wage price of 50 has
  // no effect as long as the line has no minutes.
  TStkZeile material = Line("M", "M");
  material.Preis[1][1] = 50;
  material.Preis[2][1] = 3;
  material.Menge[1] = 4;
  // Five minutes per piece make 5 * 4 = 20 minutes. Now the wage price counts, per piece and
  // without overheads: 50 * 4 = 200. The line price itself stays 12.
  TStkZeile timed = material;
  timed.Zeit[1] = 5;
  // A service line splits its price: 1 * 2 = 2 goes to wages and 2 * 2 = 4 to material, together
  // the line price of 6. Its minutes are 10 * 2 = 20.
  TStkZeile service = Line("S", "S");
  service.Preis[1][1] = 1;
  service.Preis[2][1] = 2;
  service.Zeit[1] = 10;
  service.Menge[1] = 2;
  const TCase cases[] = {
      {"wage with overheads", wage, 24.00, 27.40, 0, 30},
      {"wage without overheads", wageNoOverheads, 24.00, 24.00, 0, 30},
      {"material without minutes", material, 12.00, 0, 12.00, 0},
      {"material with minutes", timed, 12.00, 200.00, 12.00, 20},
      {"service", service, 6.00, 2.00, 4.00, 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stk.Clear();
    Stk.SetOverheads(10, 2);
    Stk.Zeile(1) = c.Z;
    // Pricing comes before summing, the order in which the figures build on one another. Both are
    // called directly, so no file is involved.
    Stk.PriceLines(1);
    Stk.SumCostTypes(1);
    EXPECT_NEAR(Stk.Zeile(1).GesPreis, c.GesPreis, 1e-9);
    EXPECT_NEAR(Stk.FStkSumme[1][1], c.Wage, 1e-9);
    EXPECT_NEAR(Stk.FStkSumme[2][1], c.Material, 1e-9);
    EXPECT_NEAR(Stk.FStkZeit[1], c.Minutes, 1e-9);
  }
}

TEST_F(KalkStueckliste, AMaterialLineWithMinutesButNoWagePriceTakesTheHeadRate) {
  TStkZeile m = Line("M", "M");
  m.Zeit[2] = 30;
  m.Menge[2] = 2;
  Stk.Zeile(3) = m;
  Stk.SetOverheads(10, 2);
  Stk.SetWageRate(2, 60);
  Stk.SumCostTypes(2);
  EXPECT_NEAR(Stk.FStkSumme[1][2], (60 + 6 + 2) / 60.0 * 60, 1e-9);
  EXPECT_NEAR(Stk.FStkZeit[2], 60, 1e-9);
}

// Follows one list through inserting, arming and removing, each step building on the state the
// last one left. Inserting moves the lines from the given one down by one, removing moves the
// following ones up by one.
TEST_F(KalkStueckliste, InsertingAndRemovingLines) {
  Stk.Zeile(1) = Line("M", "1");
  Stk.Zeile(2) = Line("M", "2");
  ASSERT_TRUE(Stk.InsertLine(1));
  EXPECT_FALSE(Stk.Zeile(1).InUse());
  EXPECT_EQ(Stk.Zeile(2).Konto, QStringLiteral("1"));
  EXPECT_EQ(Stk.Zeile(3).Konto, QStringLiteral("2"));
  EXPECT_TRUE(Stk.FStkGeaendert);

  // A free line 199 is cleared by inserting there; a used one refuses the insert.
  Stk.Zeile(199).Konto = QStringLiteral("Rest");
  ASSERT_TRUE(Stk.InsertLine(199));
  EXPECT_TRUE(Stk.Zeile(199).Konto.isEmpty());
  Stk.Zeile(199) = Line("M", "199");
  EXPECT_FALSE(Stk.InsertLine(5));
  EXPECT_EQ(Stk.LastError(), QStringLiteral("Die Stückliste ist voll (199 Zeilen)."));
  EXPECT_EQ(Stk.Zeile(199).Konto, QStringLiteral("199"));

  // Removing: an empty line goes at once, a used one on the second request.
  std::vector<QString> shares;
  // Records each call as sign and level, for example "-1". Around the removal of a used line the
  // hook runs with minus for levels 1 to 3 before and with plus for the same levels after; the
  // empty line removed first makes no call.
  Stk.FShareHook = [&](QChar sign, int level) { shares.push_back(QString(sign) + QString::number(level)); };
  EXPECT_TRUE(Stk.DeleteRequest(1));
  EXPECT_TRUE(shares.empty());
  EXPECT_EQ(Stk.Zeile(1).Konto, QStringLiteral("1"));
  // The first request for a used line only arms it: the result is false and the list is unchanged.
  // The second request for the same line removes it.
  EXPECT_FALSE(Stk.DeleteRequest(1));
  EXPECT_EQ(Stk.ArmedLine(), 1);
  EXPECT_EQ(Stk.Zeile(1).Konto, QStringLiteral("1"));
  EXPECT_TRUE(Stk.DeleteRequest(1));
  EXPECT_EQ(Stk.ArmedLine(), 0);
  EXPECT_EQ(Stk.Zeile(1).Konto, QStringLiteral("2"));
  EXPECT_EQ(shares, (std::vector<QString>{"-1", "-2", "-3", "+1", "+2", "+3"}));
  // Leaving the row disarms.
  EXPECT_FALSE(Stk.DeleteRequest(1));
  Stk.Disarm();
  // False again shows that Disarm took effect; a line still armed would have been removed here.
  EXPECT_FALSE(Stk.DeleteRequest(1));
  // Removing line 199 leaves it empty.
  EXPECT_EQ(Stk.Zeile(197).Konto, QStringLiteral("199"));
  Stk.Zeile(199) = Line("M", "last");
  Stk.DeleteLine(199);
  EXPECT_FALSE(Stk.Zeile(199).InUse());
  EXPECT_EQ(Stk.Zeile(197).Konto, QStringLiteral("199"));
}

// Every stored field of a line comes back from the file as it was saved, set alone on a line
// and all at once: a save writes each field a line holds beyond an empty line's.
TEST_F(KalkStueckliste, EveryStoredFieldComesBackAsSaved) {
  std::vector<std::pair<const char*, TSet>> cases = SingleFieldSetters();
  // Fields that exist several times are filled with a different value per slot, so that two slots
  // swapped in the record show up. The 15 prices t * 1.25 + l, for example, are all distinct: 2.25
  // for price 1 at level 1, and 9.25 for price 5 at level 3.
  cases.insert(cases.end(), {
      {"Ws blocks", [](TStkZeile& z) {
         for (int n = 1; n <= 4; ++n) {
           z.Ws_Art[n] = QString::number(n);
           z.Ws_Basis[n] = 100 + n;
           z.Ws_Pr_einh[n] = n;
           z.Ws_Gewicht[n] = 0.5 * n;
         }
       }},
      {"levels", [](TStkZeile& z) {
         for (int l = 1; l <= 3; ++l) {
           z.Menge[l] = l == 2 ? -0.0 : 2.5 * l;
           z.Zeit[l] = 10 * l;
           z.Lief[l] = QStringLiteral("LF%1").arg(l);
           z.Fakt[l] = 1.5 * l;
           z.Frachtm[l] = 3 * l;
           for (int t = 1; t <= 5; ++t) z.Preis[t][l] = t * 1.25 + l;
         }
       }},
  });
  // Turns the stored fields into one text for comparison. Slots with index 0, Selbst and the
  // computed prices are left out because they are not stored as fields of the line. A factor of 0
  // counts as 1, as a load reads it. Numbers are compared to six significant digits, the default
  // of QString::number.
  auto stored = [](const TStkZeile& z) {
    QStringList v = {z.Art1, z.Konto, z.Text, z.Einheit, QString::number(z.MwSt), z.Pos_Konto, z.Gruppe,
                     QString::number(z.TDatum), z.Ref_Nr, z.LagerKey, QString::number(z.gebucht), z.MatLagerNr,
                     // a one-byte number: nothing stored reads as 0
                     z.Akkord_T_Art.isEmpty() ? QStringLiteral("0") : z.Akkord_T_Art, z.PreisArt, QString::number(z.Ohne_Kalk), QString::number(z.AkkordPreis),
                     QString::number(z.FestMenge)};
    for (int n = 1; n <= 4; ++n)
      v << z.Ws_Art[n] << QString::number(z.Ws_Basis[n]) << QString::number(z.Ws_Pr_einh[n])
        << QString::number(z.Ws_Gewicht[n]);
    for (int l = 1; l <= 3; ++l) {
      v << QString::number(z.Menge[l]) << QString::number(z.Zeit[l]) << z.Lief[l]
        << QString::number(z.Fakt[l] == 0 ? 1 : z.Fakt[l]) << QString::number(z.Frachtm[l]);
      for (int t = 1; t <= 5; ++t) v << QString::number(z.Preis[t][l]);
    }
    return v.join(QLatin1Char('|'));
  };
  // Saves the line under test between two plain neighbours and compares all three after the load,
  // so a value that leaks into the record before or after is found as well as one that is lost.
  auto check = [&](const char* what, const std::vector<const TSet*>& sets) {
    SCOPED_TRACE(what);
    Stk.Clear();
    Stk.KommNr = QStringLiteral("4711");
    Stk.TitelNr = QStringLiteral("1");
    Stk.PosNr = QStringLiteral("10");
    // The line between two empty-but-for-their-kind lines.
    Stk.Zeile(1) = Line("M", "");
    Stk.Zeile(2) = Line("M", "");
    for (const TSet* set : sets) (*set)(Stk.Zeile(2));
    Stk.Zeile(3) = Line("L", "");
    // A copy, because the load below overwrites the line in place.
    const TStkZeile saved = Stk.Zeile(2);
    ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
    ASSERT_TRUE(Load());
    ASSERT_EQ(Stk.FStkAnzahl, 3);
    EXPECT_EQ(stored(Stk.Zeile(2)).toStdString(), stored(saved).toStdString());
    EXPECT_EQ(stored(Stk.Zeile(1)).toStdString(), stored(Line("M", "")).toStdString());
    EXPECT_EQ(stored(Stk.Zeile(3)).toStdString(), stored(Line("L", "")).toStdString());
  };
  std::vector<const TSet*> all;
  for (const auto& [what, set] : cases) {
    check(what, {&set});
    // The pointers refer to the functions inside cases, so that vector must not grow from here on.
    all.push_back(&set);
  }
  check("all at once", all);
}

// The description goes into its two stored lines as the platform's split gives them, whether
// the text is short and on one line or not.
TEST_F(KalkStueckliste, TheDescriptionIsStoredInTheTwoLinesTheSplitGives) {
  const QString forty(40, QLatin1Char('x'));
  // Covers the limits of the 40-character fields: a text of exactly 40, the same one padded with
  // blanks to 44, one of 41 without a blank to break at, and one of 47 with blanks. Control
  // characters at the ends, the three kinds of line break and umlauts take other ways through the
  // split.
  const QStringList texts = {
      QStringLiteral("Rohr"),
      QStringLiteral("  Rohr DN 20 \t"),
      QStringLiteral("\x01Rohr\x1f"),
      QStringLiteral("   "),
      forty,
      QStringLiteral("  ") + forty + QStringLiteral("  "),
      forty + QLatin1Char('y'),
      QStringLiteral("Kupferrohr halbhart in Stangen, 5 m lang, DN 15"),
      QStringLiteral("Rohr\r\nDN 20"),
      QStringLiteral("Rohr\nDN 20"),
      QStringLiteral("Rohr\rDN 20"),
      QStringLiteral("Rohr\r\n") + forty + QStringLiteral(" lang"),
      QStringLiteral("Heizkörper Typ 22 für Außenwände"),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    Stk.Clear();
    Stk.KommNr = QStringLiteral("4711");
    Stk.TitelNr = QStringLiteral("1");
    Stk.PosNr = QStringLiteral("10");
    Stk.Zeile(1) = Line("M", "M1");
    Stk.Zeile(1).Text = text;
    ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
    QString first, rest;
    // The first line is returned through the last argument and the remainder through the second.
    // The remainder can be longer than the second field, so the expected value is cut to 40 after
    // trimming.
    TForm_Controll::SplitText(text, rest, 40, first);
    Pma->ClearBuffer();
    Pma->SetIndexNumber(0);
    ASSERT_EQ(Pma->GetFirst(), 0);
    EXPECT_EQ(Pma->FieldValue(QStringLiteral("Bez1")).trimmed().toStdString(), first.trimmed().toStdString());
    EXPECT_EQ(Pma->FieldValue(QStringLiteral("Bez2")).trimmed().toStdString(), rest.trimmed().left(40).toStdString());
  }
}

// Clear skips the lines that hold nothing; a line that holds anything, in any one field, is
// reset as a whole.
TEST_F(KalkStueckliste, ClearResetsALineWhateverSingleFieldItHolds) {
  // Includes values that a test by InUse or by "equals zero" would overlook: an empty string that
  // is not null, a minus zero, a NaN, a record position without any text, and the slots with index
  // 0.
  const std::vector<std::pair<const char*, TSet>> cases = {
      {"Art1", [](TStkZeile& z) { z.Art1 = QStringLiteral("M"); }},
      {"empty but not null Konto", [](TStkZeile& z) { z.Konto = QStringLiteral(""); }},
      {"Text", [](TStkZeile& z) { z.Text = QStringLiteral("x"); }},
      {"Einheit", [](TStkZeile& z) { z.Einheit = QStringLiteral("m"); }},
      {"Lief[0]", [](TStkZeile& z) { z.Lief[0] = QStringLiteral("L"); }},
      {"Lief[3]", [](TStkZeile& z) { z.Lief[3] = QStringLiteral("L"); }},
      {"MatLagerNr", [](TStkZeile& z) { z.MatLagerNr = QStringLiteral("1"); }},
      {"Akkord_T_Art", [](TStkZeile& z) { z.Akkord_T_Art = QStringLiteral("A"); }},
      {"Pos_Konto", [](TStkZeile& z) { z.Pos_Konto = QStringLiteral("P"); }},
      {"Gruppe", [](TStkZeile& z) { z.Gruppe = QStringLiteral("G"); }},
      {"Ref_Nr", [](TStkZeile& z) { z.Ref_Nr = QStringLiteral("R"); }},
      {"LagerKey", [](TStkZeile& z) { z.LagerKey = QStringLiteral("K"); }},
      {"PreisArt", [](TStkZeile& z) { z.PreisArt = QStringLiteral("E"); }},
      {"Ws_Art[0]", [](TStkZeile& z) { z.Ws_Art[0] = QStringLiteral("W"); }},
      {"Ws_Art[4]", [](TStkZeile& z) { z.Ws_Art[4] = QStringLiteral("W"); }},
      {"Selbst", [](TStkZeile& z) { z.Selbst = 7; }},
      {"MwSt", [](TStkZeile& z) { z.MwSt = 1; }},
      {"TDatum", [](TStkZeile& z) { z.TDatum = 1; }},
      {"Ohne_Kalk", [](TStkZeile& z) { z.Ohne_Kalk = true; }},
      {"gebucht", [](TStkZeile& z) { z.gebucht = true; }},
      {"FestMenge", [](TStkZeile& z) { z.FestMenge = true; }},
      {"EP", [](TStkZeile& z) { z.EP = 1; }},
      {"GesPreis minus zero", [](TStkZeile& z) { z.GesPreis = -0.0; }},
      {"Preis[0][0]", [](TStkZeile& z) { z.Preis[0][0] = 1; }},
      {"Preis[5][3]", [](TStkZeile& z) { z.Preis[5][3] = 1; }},
      {"Menge[0]", [](TStkZeile& z) { z.Menge[0] = 1; }},
      {"Zeit[3]", [](TStkZeile& z) { z.Zeit[3] = 1; }},
      {"Fakt[2]", [](TStkZeile& z) { z.Fakt[2] = 1; }},
      {"Frachtm[3]", [](TStkZeile& z) { z.Frachtm[3] = 1; }},
      {"AkkordPreis NaN", [](TStkZeile& z) { z.AkkordPreis = std::nan(""); }},
      {"Ws_Basis[4]", [](TStkZeile& z) { z.Ws_Basis[4] = 1; }},
      {"Ws_Pr_einh[0]", [](TStkZeile& z) { z.Ws_Pr_einh[0] = 1; }},
      {"Ws_Gewicht[4]", [](TStkZeile& z) { z.Ws_Gewicht[4] = 1; }},
  };
  // Stricter than comparing with ==: texts must be null and not just empty, and zeros must have no
  // minus sign. A NaN fails as well, because it is not equal to 0.
  auto isDefault = [](const TStkZeile& z) {
    const TStkZeile d;
    bool same = z.Selbst == d.Selbst && z.MwSt == d.MwSt && z.TDatum == d.TDatum && z.Ohne_Kalk == d.Ohne_Kalk &&
                z.gebucht == d.gebucht && z.FestMenge == d.FestMenge;
    for (const QString* t : {&z.Art1, &z.Konto, &z.Text, &z.Einheit, &z.Lief[0], &z.Lief[1], &z.Lief[2], &z.Lief[3],
                             &z.MatLagerNr, &z.Akkord_T_Art, &z.Pos_Konto, &z.Gruppe, &z.Ref_Nr, &z.LagerKey,
                             &z.PreisArt, &z.Ws_Art[0], &z.Ws_Art[1], &z.Ws_Art[2], &z.Ws_Art[3], &z.Ws_Art[4]})
      same = same && t->isNull();
    std::vector<double> numbers = {z.EP, z.GesPreis, z.AkkordPreis};
    for (int i = 0; i < 4; ++i) {
      numbers.insert(numbers.end(), {z.Menge[i], z.Zeit[i], z.Fakt[i], z.Frachtm[i]});
      for (int t = 0; t < 6; ++t) numbers.push_back(z.Preis[t][i]);
    }
    for (int i = 0; i < 5; ++i) numbers.insert(numbers.end(), {z.Ws_Basis[i], z.Ws_Pr_einh[i], z.Ws_Gewicht[i]});
    for (const double v : numbers) same = same && v == 0 && !std::signbit(v);
    return same;
  };
  for (const auto& [what, set] : cases)
    for (const int n : {1, 120, TKalkStueckliste::kZeilen}) {
      set(Stk.Zeile(n));
      // Makes sure the setter really changed the line; otherwise the check after Clear would pass
      // without having tested anything.
      ASSERT_FALSE(isDefault(Stk.Zeile(n))) << what;
      Stk.Clear();
      EXPECT_TRUE(isDefault(Stk.Zeile(n))) << what << ", line " << n;
      EXPECT_FALSE(Stk.Zeile(n).InUse()) << what;
    }
}

// Every field of a line, index 0 included, with its null state and the sign of its zeros.
std::string Dump(const TStkZeile& z) {
  std::string out;
  auto text = [&](const QString& t) { out += (t.isNull() ? "<null>" : "\"" + t.toStdString() + "\"") + "|"; };
  auto num = [&](double v) {
    char b[48];
    // "%a" prints the exact bits of a double in hexadecimal form and keeps the sign of a zero, so
    // two lines give the same text only if their numbers agree to the last bit. The longest finite
    // value takes about 25 characters and fits the buffer.
    std::snprintf(b, sizeof b, "%a|", v);
    out += b;
  };
  for (const QString* t : {&z.Art1, &z.Konto, &z.Text, &z.Einheit, &z.Lief[0], &z.Lief[1], &z.Lief[2], &z.Lief[3],
                           &z.MatLagerNr, &z.Akkord_T_Art, &z.Pos_Konto, &z.Gruppe, &z.Ref_Nr, &z.LagerKey, &z.PreisArt,
                           &z.Ws_Art[0], &z.Ws_Art[1], &z.Ws_Art[2], &z.Ws_Art[3], &z.Ws_Art[4]})
    text(*t);
  // The three flags follow one another without a separator. Each is a single digit, so the text
  // stays unambiguous.
  out += std::to_string(z.Selbst) + "|" + std::to_string(z.MwSt) + "|" + std::to_string(z.TDatum) + "|" +
         std::to_string(z.Ohne_Kalk) + std::to_string(z.gebucht) + std::to_string(z.FestMenge) + "|";
  for (const double v : {z.EP, z.GesPreis, z.AkkordPreis}) num(v);
  for (int i = 0; i < 4; ++i) {
    for (const double v : {z.Menge[i], z.Zeit[i], z.Fakt[i], z.Frachtm[i]}) num(v);
    for (int t = 0; t < 6; ++t) num(z.Preis[t][i]);
  }
  for (int i = 0; i < 5; ++i)
    for (const double v : {z.Ws_Basis[i], z.Ws_Pr_einh[i], z.Ws_Gewicht[i]}) num(v);
  return out;
}

// A load reads over the lines the list held, whatever they held (the slots no field is stored
// in as well), and empties the lines after the stored ones: the list is the one a fresh list
// loads.
TEST_F(KalkStueckliste, ALoadGivesTheStoredLinesWhateverTheListHeldBefore) {
  Stk.KommNr = QStringLiteral("4711");
  Stk.TitelNr = QStringLiteral("1");
  Stk.PosNr = QStringLiteral("10");
  for (int n = 1; n <= 3; ++n) {
    TStkZeile& z = Stk.Zeile(n);
    z = Line(n == 2 ? "L" : "M", "K");
    z.Text = QStringLiteral("Größe %1").arg(n);
    z.Lief[1] = QStringLiteral("LF");
    z.Menge[1] = n;
    z.Preis[2][1] = 2.5;
    // 1.005 has no exact binary form and minus zero has a sign to lose. Both lists read them from
    // the same records, so they must arrive at the same bits.
    z.Preis[4][1] = n == 3 ? 1.005 : -0.0;
    z.Ws_Art[2] = QStringLiteral("W");
  }
  ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  // A list that has never held anything is the reference. It reads through the same control, so
  // table, page and records are identical, and a difference can come only from what Stk held
  // before.
  TKalkStueckliste fresh;
  fresh.SetTable(Pma.get());
  ASSERT_TRUE(fresh.LoadBillOfMaterials(QStringLiteral("4711"), QString(), QStringLiteral("1"), QStringLiteral("10"), 1));
  ASSERT_EQ(fresh.FStkAnzahl, 3);
  const std::vector<std::pair<const char*, TSet>> held = {
      {"Lief[0]", [](TStkZeile& z) { z.Lief[0] = QStringLiteral("L"); }},
      {"Ws_Art[0]", [](TStkZeile& z) { z.Ws_Art[0] = QStringLiteral(""); }},
      {"Preis[0][2]", [](TStkZeile& z) { z.Preis[0][2] = 1; }},
      {"Preis[0][0], Preis[5][0]", [](TStkZeile& z) { z.Preis[0][0] = 3, z.Preis[5][0] = -0.0; }},
      {"Menge[0], Zeit[0], Fakt[0], Frachtm[0]", [](TStkZeile& z) { z.Menge[0] = z.Zeit[0] = z.Fakt[0] = z.Frachtm[0] = 1; }},
      {"Ws numbers [0]", [](TStkZeile& z) { z.Ws_Basis[0] = z.Ws_Pr_einh[0] = z.Ws_Gewicht[0] = 2; }},
      {"texts", [](TStkZeile& z) {
         z.Art1 = QStringLiteral("X");
         z.Konto = z.Text = z.Einheit = z.MatLagerNr = z.Gruppe = z.LagerKey = QStringLiteral("alt");
         z.Lief[3] = z.Ws_Art[4] = z.PreisArt = z.Akkord_T_Art = QStringLiteral("");
       }},
      {"numbers and flags", [](TStkZeile& z) {
         z.Selbst = z.MwSt = z.TDatum = 9;
         z.Ohne_Kalk = z.gebucht = z.FestMenge = true;
         z.EP = z.GesPreis = z.AkkordPreis = std::nan("");
         z.Preis[5][3] = z.Menge[3] = z.Ws_Gewicht[4] = 7;
       }},
  };
  for (const auto& [what, set] : held) {
    SCOPED_TRACE(what);
    // Dirties the three lines that are about to be read over, the first one behind them, one
    // further on and the last. Slot 0 of the list, which holds no stored line, is dirtied
    // separately and must come out like the fresh one too.
    for (const int n : {1, 2, 3, 4, 120, TKalkStueckliste::kZeilen}) set(Stk.Zeile(n));
    set(Stk.FStkZeilen[0]);
    ASSERT_TRUE(Load());
    ASSERT_EQ(Stk.FStkAnzahl, 3);
    for (int n = 0; n <= TKalkStueckliste::kZeilen; ++n)
      ASSERT_EQ(Dump(Stk.FStkZeilen[size_t(n)]), Dump(fresh.FStkZeilen[size_t(n)])) << "line " << n;
  }
}

// Reopening a list gives what its records hold now: a line edited in memory comes back as
// stored, a record another control changed is read anew, and so is every line read by another
// page or shown at another level; each load gives the lines a fresh list loads.
TEST_F(KalkStueckliste, AReopenedListGivesWhatItsRecordsHoldNow) {
  Stk.KommNr = QStringLiteral("4711");
  Stk.TitelNr = QStringLiteral("1");
  Stk.PosNr = QStringLiteral("10");
  for (int n = 1; n <= 3; ++n) {
    TStkZeile& z = Stk.Zeile(n);
    z = Line(n == 2 ? "L" : "M", "K");
    z.Konto = QStringLiteral("K%1").arg(n);
    z.Text = QStringLiteral("Größe %1").arg(n);
    for (int l = 1; l <= 3; ++l) {
      z.Menge[l] = n + l;
      z.Preis[1][l] = 0.5 * l;
      z.Preis[2][l] = 1.25 * n;
    }
  }
  ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  // Loads Stk again, where earlier lines could be reused, and compares it bit by bit with a new
  // list that has nothing to reuse. Slot 0 and the empty lines up to the end are compared too.
  auto same = [&](const char* what, int ebene) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(Load(ebene));
    TKalkStueckliste fresh;
    fresh.SetTable(Pma.get());
    ASSERT_TRUE(fresh.LoadBillOfMaterials(QStringLiteral("4711"), QString(), QStringLiteral("1"), QStringLiteral("10"), ebene));
    ASSERT_EQ(Stk.FStkAnzahl, 3);
    for (int n = 0; n <= TKalkStueckliste::kZeilen; ++n)
      ASSERT_EQ(Dump(Stk.FStkZeilen[size_t(n)]), Dump(fresh.FStkZeilen[size_t(n)])) << "line " << n;
  };
  same("first load", 1);
  Stk.Zeile(2).Konto = QStringLiteral("edited");
  Stk.Zeile(2).Menge[1] = 99;
  Stk.Zeile(2).Ohne_Kalk = true;
  same("a line edited in memory", 1);
  EXPECT_EQ(Stk.Zeile(2).Konto, QStringLiteral("K2"));
  {
    auto other = Open("PMA_Table");
    other->ClearBuffer();
    other->SetIndexNumber(0);
    other->SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("4711"));
    other->SetFieldValue(QStringLiteral("Titel"), QStringLiteral("         1"));
    other->SetFieldValue(QStringLiteral("PosNR"), QStringLiteral("        10"));
    other->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("3"));
    ASSERT_EQ(other->GetEqual(), 0);
    other->SetFieldValue(QStringLiteral("Bez1"), QStringLiteral("Maß"));
    other->SetFieldValue(QStringLiteral("Menge1"), QStringLiteral("7,5"));
    ASSERT_EQ(other->Update(), 0);
  }
  same("a record changed by another control", 1);
  EXPECT_EQ(Stk.Zeile(3).Text, QStringLiteral("Maß"));
  EXPECT_EQ(Stk.Zeile(3).Menge[1], 7.5);
  // From here on each step changes one thing: first the level with the records untouched, then the
  // code page with both level and records untouched. Unchanged record bytes alone are therefore no
  // reason to keep a line.
  same("another level", 3);
  Pma->SetDataCodePage(cpWindows);
  same("another page", 3);
  EXPECT_NE(Stk.Zeile(3).Text, QStringLiteral("Maß"));  // the OEM byte of ß is another character in 1252
}

// A save after a save writes each line as a list saving it the first time does, whichever single
// value of the line changed in between.
TEST_F(KalkStueckliste, ASaveAfterASaveWritesEveryValueThatChanged) {
  std::vector<std::pair<const char*, TSet>> cases = SingleFieldSetters();
  cases.insert(cases.end(), {
      {"Art1", [](TStkZeile& z) { z.Art1 = QStringLiteral("L"); }},
      {"Selbst", [](TStkZeile& z) { z.Selbst = 77; }},
      {"Ws_Art[4]", [](TStkZeile& z) { z.Ws_Art[4] = QStringLiteral("W"); }},
      {"Ws_Basis[1]", [](TStkZeile& z) { z.Ws_Basis[1] = 3; }},
      {"Ws_Pr_einh[2]", [](TStkZeile& z) { z.Ws_Pr_einh[2] = 4; }},
      {"Ws_Gewicht[3]", [](TStkZeile& z) { z.Ws_Gewicht[3] = 5; }},
      {"Menge[3]", [](TStkZeile& z) { z.Menge[3] = 6; }},
      {"Zeit[2]", [](TStkZeile& z) { z.Zeit[2] = 7; }},
      {"Lief[3]", [](TStkZeile& z) { z.Lief[3] = QStringLiteral("LF"); }},
      {"Fakt[1]", [](TStkZeile& z) { z.Fakt[1] = 2; }},
      {"Frachtm[2]", [](TStkZeile& z) { z.Frachtm[2] = 8; }},
      {"Preis[1][1]", [](TStkZeile& z) { z.Preis[1][1] = 9.5; }},
      {"Preis[5][3]", [](TStkZeile& z) { z.Preis[5][3] = 0.01; }},
      {"Menge[1] minus zero", [](TStkZeile& z) { z.Menge[1] = -0.0; }},
  });
  // A function and not a shared object, so every case starts from an unchanged line.
  auto base = [] {
    TStkZeile z = Line("M", "K1");
    z.Text = QStringLiteral("Rohr");
    z.Menge[1] = 1;
    return z;
  };
  // Saves the line as the sole one of the position and returns the raw bytes of its record. It
  // takes the list as a parameter so that Stk, which has saved before, and a new list go through
  // the same steps.
  auto saved = [&](TKalkStueckliste& stk, const TStkZeile& z) {
    stk.Clear();
    stk.KommNr = QStringLiteral("4711");
    stk.TitelNr = QStringLiteral("1");
    stk.PosNr = QStringLiteral("10");
    stk.Zeile(1) = z;
    EXPECT_EQ(stk.SaveBillOfMaterials(), 0) << stk.LastError().toStdString();
    Pma->ClearBuffer();
    Pma->SetIndexNumber(0);
    EXPECT_EQ(Pma->GetFirst(), 0);
    return std::vector<uint8_t>(Pma->Buffer(), Pma->Buffer() + Pma->DataLength());
  };
  for (const auto& [what, set] : cases) {
    SCOPED_TRACE(what);
    TStkZeile z = base();
    const std::vector<uint8_t> before = saved(Stk, z);
    set(z);
    // The second save through Stk, which may draw on what it wrote the first time. The new list
    // below has no earlier save to draw on; if Stk missed the changed value, the two records would
    // differ.
    const std::vector<uint8_t> again = saved(Stk, z);
    TKalkStueckliste first;
    first.SetTable(Pma.get());
    EXPECT_EQ(again, saved(first, z));
    // a zero is stored as a zero, and a stored line keeps its record whatever Selbst says
    if (std::string(what) != "Menge[1] minus zero" && std::string(what) != "Selbst") {
      // Guards against a setter that has no effect: without it, a value that neither list writes
      // would pass as equal.
      EXPECT_NE(again, before);
    }
  }
}

// The line's texts and its one-digit piecework kind are written and read as the field codec
// writes and reads them, in every page the files use: blanks, other white space, characters of
// the page and beyond it, texts too long for their field, digits that do not fit.
TEST_F(KalkStueckliste, TextFieldsAreStoredAndReadAsTheFieldCodecDoes) {
  const QString texts[] = {QStringLiteral("K 1"), QStringLiteral("  K 1  "), QString(), QStringLiteral(""),
                           QStringLiteral(" "), QStringLiteral("Öl"), QStringLiteral(" Größe ä "),
                           QStringLiteral("\tTab\t"), QStringLiteral("x\r"), QStringLiteral("€"),
                           QStringLiteral("Ωµ"), QStringLiteral("ÿ"), QStringLiteral("\u00A0nbsp\u00A0"),
                           QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("300"),
                           QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"), QStringLiteral("Maß     ")};
  struct TField {
    const char* Name;
    QString TStkZeile::*Text;
    int Width;
  };
  // Each entry joins the name of a field in the record with the member it is kept in and the
  // number of characters the line keeps of it. The names are spelled as the record has them, so
  // Pos_konto and Preisart differ in case from their members.
  const TField fields[] = {{"Konto", &TStkZeile::Konto, 15},          {"Einheit", &TStkZeile::Einheit, 5},
                           {"Pos_konto", &TStkZeile::Pos_Konto, 15},  {"Gruppe", &TStkZeile::Gruppe, 10},
                           {"Ref_Nr", &TStkZeile::Ref_Nr, 15},        {"LagerKey", &TStkZeile::LagerKey, 25},
                           {"MatLagerNr", &TStkZeile::MatLagerNr, 10}, {"Akkord_T_Art", &TStkZeile::Akkord_T_Art, 1},
                           {"Preisart", &TStkZeile::PreisArt, 1}};
  auto begin = [&] {
    Stk.Clear();
    Stk.KommNr = QStringLiteral("4711");
    Stk.TitelNr = QStringLiteral("1");
    Stk.PosNr = QStringLiteral("10");
  };
  auto record = [&] {
    Pma->ClearBuffer();
    Pma->SetIndexNumber(0);
    EXPECT_EQ(Pma->GetFirst(), 0);
    return std::vector<uint8_t>(Pma->Buffer(), Pma->Buffer() + Pma->DataLength());
  };
  for (const int page : {int(cpOem), int(cpWindows), int(cpUnconverted)}) {
    // Set before the empty line is saved, so that the record used as the starting point is written
    // in the same page as the ones compared with it.
    Pma->SetDataCodePage(page);
    begin();
    Stk.Zeile(1) = Line("M", "");
    ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
    const std::vector<uint8_t> empty = record();  // the empty line's record of the position
    for (const QString& t : texts) {
      SCOPED_TRACE(page);
      SCOPED_TRACE(t.toStdString());
      begin();
      TStkZeile& z = Stk.Zeile(1);
      z = Line("M", "");
      for (const TField& f : fields) z.*f.Text = t;
      z.Lief[2] = z.Ws_Art[3] = t;
      ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
      const std::vector<uint8_t> stored = record();
      // Starting from the empty line's record, the field codec writes the text into the tested
      // fields only. Comparing whole records then also shows a save that changes bytes outside
      // those fields.
      std::vector<uint8_t> expected = empty;
      std::vector<std::pair<const TVAField*, int>> read;  // each field and the width the line keeps
      for (const TField& f : fields) read.emplace_back(Pma->FindField(QString::fromLatin1(f.Name)), f.Width);
      read.emplace_back(Pma->FindField(QStringLiteral("Lief2")), 10);
      // The width is so large that left() cuts nothing: this text is kept as long as the field
      // gives it.
      read.emplace_back(Pma->FindField(QStringLiteral("Ws_Art_3")), 1 << 20);
      for (const auto& [fd, width] : read) {
        ASSERT_NE(fd, nullptr);
        // an empty line's field, set by the codec unless the line writes nothing for it
        if (!t.isEmpty()) TVAFieldCodec::FromText(*fd, expected.data(), int(expected.size()), t, page);
      }
      EXPECT_EQ(stored, expected);
      ASSERT_TRUE(Load());
      ASSERT_EQ(Stk.FStkAnzahl, 1);
      const TStkZeile& back = Stk.Zeile(1);
      // The order must be that of read, the nine entries of fields followed by Lief2 and Ws_Art_3,
      // because the loop below pairs the two by index.
      const QString* values[] = {&back.Konto, &back.Einheit, &back.Pos_Konto, &back.Gruppe, &back.Ref_Nr,
                                 &back.LagerKey, &back.MatLagerNr, &back.Akkord_T_Art, &back.PreisArt,
                                 &back.Lief[2], &back.Ws_Art[3]};
      for (size_t i = 0; i < read.size(); ++i) {
        const auto& [fd, width] = read[i];
        const QString codec =
            TVAFieldCodec::ToTrimmedText(*fd, stored.data(), int(stored.size()), page).trimmed().left(width);
        EXPECT_EQ(values[i]->toStdString(), codec.toStdString()) << fd->Name.toStdString();
        // Compared separately, since a null and an empty string give the same std::string.
        EXPECT_EQ(values[i]->isNull(), codec.isNull()) << fd->Name.toStdString();
      }
    }
  }
}

// The fields of a line are looked up once per layout: a table switched to a control of another
// layout, or reopened with one, is read and written by that layout's fields.
TEST_F(KalkStueckliste, TheLineFieldsFollowTheTablesLayout) {
  // Brings texts, numbers and the stock number into one string, so a field read at the offset of
  // the other layout shows up in a single comparison.
  auto fields = [](const TStkZeile& z) {
    return z.Art1 + QLatin1Char('|') + z.Konto + QLatin1Char('|') + z.Text + QLatin1Char('|') +
           QString::number(z.Menge[1]) + QLatin1Char('|') + QString::number(z.Preis[2][1]) + QLatin1Char('|') +
           z.MatLagerNr;
  };
  InsertRecord(*Pma, 1, "M", "A1", QStringLiteral("zweite"), QStringLiteral("L1"));
  ASSERT_TRUE(Load());
  ASSERT_EQ(Stk.FStkAnzahl, 1);
  EXPECT_EQ(fields(Stk.Zeile(1)), QStringLiteral("M|A1|Zeile A1\r\nzweite|2|5.5|L1"));

  // Another file with the longer layout, whose fields after Festmenge sit one byte further on.
  auto other = Open("PMA_Table526", "KZ_PMA_8.DAT");
  InsertRecord(*other, 1, "S", "B1", {}, QStringLiteral("L2"));
  Stk.SetTable(other.get());
  ASSERT_TRUE(Load());
  ASSERT_EQ(Stk.FStkAnzahl, 1);
  EXPECT_EQ(fields(Stk.Zeile(1)), QStringLiteral("S|B1|Zeile B1|2|5.5|L2"));

  // The first control again, then reopened on the other file with the other layout.
  Stk.SetTable(Pma.get());
  ASSERT_TRUE(Load());
  EXPECT_EQ(fields(Stk.Zeile(1)), QStringLiteral("M|A1|Zeile A1\r\nzweite|2|5.5|L1"));
  // A write after switching back: it has to go to the offsets of the first layout, not to those of
  // the table used in between.
  Stk.Zeile(1).Konto = QStringLiteral("A2");
  ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
  EXPECT_EQ(Stored(), (TStored{{1, QStringLiteral("A2")}}));
  // The same control object gets another layout without a new SetTable. The field lookup therefore
  // cannot rely on the pointer alone to tell whether the table has changed.
  Pma->Close();
  Pma->SetTableName(QStringLiteral("PMA_Table526"));
  Pma->SetLocation(Dir.path() + QStringLiteral("/KZ_PMA_8.DAT"));
  ASSERT_EQ(Pma->Open(), 0);
  ASSERT_TRUE(Load());
  ASSERT_EQ(Stk.FStkAnzahl, 1);
  EXPECT_EQ(fields(Stk.Zeile(1)), QStringLiteral("S|B1|Zeile B1|2|5.5|L2"));
  EXPECT_TRUE(Stk.ReadOnly());  // the longer records stay as they are
}

// The flags of a line are stored as the field's "True" and "False" texts would store them.
TEST_F(KalkStueckliste, FlagsAreStoredAsTheirTexts) {
  // No flag, each of the three alone, and all together. A flag written into the place of another
  // would be found by the single ones.
  for (const int mask : {0, 1, 2, 4, 7}) {
    Stk.Clear();
    Stk.KommNr = QStringLiteral("4711");
    Stk.TitelNr = QStringLiteral("1");
    Stk.PosNr = QStringLiteral("10");
    TStkZeile& z = Stk.Zeile(1);
    z = Line("M", "F1");
    z.Ohne_Kalk = mask & 1;
    z.gebucht = mask & 2;
    z.FestMenge = mask & 4;
    ASSERT_EQ(Stk.SaveBillOfMaterials(), 0) << Stk.LastError().toStdString();
    Pma->ClearBuffer();
    Pma->SetIndexNumber(0);
    ASSERT_EQ(Pma->GetFirst(), 0);
    const std::vector<uint8_t> stored(Pma->Buffer(), Pma->Buffer() + Pma->DataLength());
    std::vector<uint8_t> expected = stored;
    for (const auto& [field, on] : {std::pair{"Ohne_Kalk", (mask & 1) != 0}, std::pair{"Gebucht", (mask & 2) != 0},
                                    std::pair{"Festmenge", (mask & 4) != 0}}) {
      const TVAField* f = Pma->FindField(QString::fromLatin1(field));
      ASSERT_NE(f, nullptr) << field;
      // Fills the field with a byte pattern before the codec writes "True" or "False" into it. If
      // the codec left a byte of the field unwritten, the pattern would remain and the comparison
      // with the stored record would fail.
      std::memset(expected.data() + f->Offset, 0xEE, size_t(f->Size));
      ASSERT_TRUE(TVAFieldCodec::FromText(*f, expected.data(), int(expected.size()),
                                          on ? QStringLiteral("True") : QStringLiteral("False"), Pma->DataCodePage()));
      EXPECT_EQ(Pma->FieldValue(QString::fromLatin1(field)), on ? QStringLiteral("True") : QStringLiteral("False"));
    }
    EXPECT_EQ(stored, expected) << mask;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Stk.Zeile(1).Ohne_Kalk, (mask & 1) != 0);
    EXPECT_EQ(Stk.Zeile(1).gebucht, (mask & 2) != 0);
    EXPECT_EQ(Stk.Zeile(1).FestMenge, (mask & 4) != 0);
  }
}

// Texts are read trimmed at both ends, whatever blanks or other white space they hold.
TEST_F(KalkStueckliste, TextsAreReadAsTheirTrimmedFieldValues) {
  // The records are inserted through the control and not by a save, so the untrimmed texts reach
  // the file as they are, and the trimming has to happen while loading.
  const QString texts[] = {QStringLiteral("  K 1  "), QStringLiteral("\tTab\t"), QStringLiteral(" "),
                           QString(), QStringLiteral("Öl  \r"), QStringLiteral("x")};
  int n = 0;
  for (const QString& t : texts) {
    ++n;
    Pma->ClearBuffer();
    Pma->SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("4711      "));
    Pma->SetFieldValue(QStringLiteral("Titel"), QStringLiteral("         1"));
    Pma->SetFieldValue(QStringLiteral("PosNR"), QStringLiteral("        10"));
    Pma->SetFieldValue(QStringLiteral("Naechst"), QString::number(n));
    Pma->SetFieldValue(QStringLiteral("Art1"), QStringLiteral("M"));
    for (const char* field : {"Konto", "Einheit", "Bez1", "Bez2", "Gruppe", "Lief2", "MatLagerNr"})
      Pma->SetFieldValue(QString::fromLatin1(field), t);
    Pma->SetIndexNumber(0);
    ASSERT_EQ(Pma->Insert(), 0);
  }
  ASSERT_TRUE(Load());
  ASSERT_EQ(Stk.FStkAnzahl, n);
  Pma->ClearBuffer();
  Pma->SetIndexNumber(0);
  int i = 0;
  for (int s = Pma->GetFirst(); s == 0; s = Pma->GetNext()) {
    // The records were numbered 1 to n in the order of the texts, and both the load and this walk
    // follow the key, so the i-th record belongs to line i.
    const TStkZeile& z = Stk.Zeile(++i);
    auto value = [&](const char* field) { return Pma->FieldValue(QString::fromLatin1(field)).trimmed(); };
    EXPECT_EQ(z.Konto, value("Konto")) << i;
    EXPECT_EQ(z.Einheit, value("Einheit")) << i;
    const QString bez2 = value("Bez2");
    // An empty second line adds no line break. The limit of 82 is two description lines of 40
    // characters plus the two of the break.
    EXPECT_EQ(z.Text, (bez2.isEmpty() ? value("Bez1") : value("Bez1") + QStringLiteral("\r\n") + bez2).left(82)) << i;
    EXPECT_EQ(z.Gruppe, value("Gruppe")) << i;
    EXPECT_EQ(z.Lief[2], value("Lief2")) << i;
    EXPECT_EQ(z.MatLagerNr, value("MatLagerNr")) << i;
  }
  EXPECT_EQ(i, n);
}

// 0.1 has no exact binary form, so turning it into the shorter real rounds it. Rounding the result
// again must change nothing, or a value would drift with every load and save; the rounding itself
// stays within 1e-11.
TEST_F(KalkStueckliste, ValuesAreConvertedAsTheRecordHoldsThem) {
  EXPECT_EQ(TKalkStueckliste::ToReal48(0.1), TKalkStueckliste::ToReal48(TKalkStueckliste::ToReal48(0.1)));
  EXPECT_NEAR(TKalkStueckliste::ToReal48(0.1), 0.1, 1e-11);
}

}  // namespace
