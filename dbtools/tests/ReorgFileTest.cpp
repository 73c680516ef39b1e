// The rebuild of single data files: the per-file rules, the journal's dates and print numbers,
// positions kept, and that a rebuild that cannot copy every readable record keeps the old file.

#include "ReorgRoot.h"

#include "ConvertError.h"

#include <QFileInfo>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Runs the file rebuild against real data files in a test directory and checks what is left on
// disk, in the log and in the context flags. A test fills a file through the accessors, closes
// everything, starts the rebuild either for one file number or for a whole item, and then opens
// the file afresh to compare records and positions. Files must be closed before a rebuild, because
// the steps open source and copy themselves. Several tests go below the accessors, to raw engine
// calls, SQLite or a forked process, to produce states that normal inserts cannot.
class ReorgFileTest : public TReorgRoot {
 protected:
  TVAccess& Material() { return File("MAT_Table", "KZ_MAT_1.DAT"); }
  TVAccess& Addresses() { return File("DEB_Table", "KZ_ADR_1.DAT"); }
  // Both journal accessors name the same file and differ in the table description alone. The
  // description decides how fields are read, and also the layout the file gets when the accessor
  // creates it. A test therefore fills the file through one accessor and may have to read it back
  // through the other.
  TVAccess& NewJournal() { return File("JOU_TableNeu", "KZ_JOU_1.DAT"); }
  TVAccess& OldJournal() { return File("JOU_Table", "KZ_JOU_1.DAT"); }
  // Closes the accessors of the test first, then hands over two fresh ones for the rebuild to use
  // as source and copy. In these tests number 3 is the address file and 6 the material file.
  void Rebuild(int fileNumber) {
    CloseAll();
    TVAccess source, copy;
    FSteps.RebuildFile(fileNumber, source, copy);
  }
  // Flips one byte of the stored record holding the text, behind the engine's back.
  void Damage(const char* file, const QByteArray& text) {
    // The order matters: the accessors let go of the file, then the engine stops, and after that
    // SQLite can open the file alone. A running engine could still hold pages in memory and hide
    // the change.
    CloseAll();
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Path(file)).constData(), &db), SQLITE_OK);
    // Moves pages still in the write-ahead log into the main file and empties the log. Otherwise
    // the text might not be found in the main file, or a logged page could take the place of the
    // altered one.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::fstream f(QFile::encodeName(Path(file)).constData(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Takes the first place where the text occurs, so the caller must choose a text that stands in
    // the record before it stands anywhere else in the file.
    const size_t at = bytes.find(text.toStdString());
    ASSERT_NE(at, std::string::npos);
    // Changes the last byte of the text by its lowest bit: for "defekt" the final 't' (0x74)
    // becomes 'u' (0x75). The file length stays the same, so the damage is one wrong byte and no
    // shifted data.
    f.seekp(std::streamoff(at + size_t(text.size()) - 1));
    f.put(char(bytes[at + size_t(text.size()) - 1] ^ 0x01));
  }
};

// ---- the date and amount rules ----

TEST(ReorgRules, JournalDates) {
  // A packed date is year * 65536 + month * 256 + day, written as a decimal number. For 31.12.1997
  // that is 130875392 + 3072 + 31 = 130878495. The flag newLayout tells whether value is already
  // such a number or still a text date.
  struct Case {
    const char* value;
    bool newLayout;
    const char* packed;
  } cases[] = {
      {"31.12.97", false, "130878495"},   // the text of "971231" after its rearrangement
      {"31.12.00", false, "131075103"},   // "001231" likewise
      {"041231", false, "131337247"},     // six digits without "." are yymmdd, 00-39 in 20xx
      {"971231", false, "130878495"},
      {"15.06.1940", false, "133694991"},  // 1940 and earlier: a hundred years on
      {"15.06.40", false, "133694991"},
      {"15.06.1941", false, "127206927"},
      {"", false, "0"},                  // an empty date stays empty
      {"  .  .  ", false, "0"},
      {"0", false, "0"},
      {"127141391", true, "133694991"},  // packed 15.06.1940
      {"127206927", true, "127206927"},  // packed 1941 stays
      {"131337247", true, "131337247"},
      {"0", true, "0"},
      {"", true, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TReorgSteps::NormalizeJournalDate(QString::fromLatin1(c.value), c.newLayout), QString::fromLatin1(c.packed))
        << c.value << (c.newLayout ? " (packed)" : " (text)");
  // Input that is no date must throw and must not turn into the empty date 0: letters where a
  // packed number is due, and a six-digit text with month 13 and day 99.
  EXPECT_THROW(TReorgSteps::NormalizeJournalDate(QStringLiteral("abc"), true), EConvertError);
  EXPECT_THROW(TReorgSteps::NormalizeJournalDate(QStringLiteral("991399"), false), EConvertError);
}

// Amounts are rounded to two decimals, with a half going away from zero, so -0,005 gives -0.01.
// Comma and point both count as the decimal sign, and text that is no number gives 0 without an
// exception.
TEST(ReorgRules, Amounts) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12,346", 12.35}, {"12,344", 12.34}, {"-0,005", -0.01}, {"1.5", 1.5}, {"abc", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TReorgSteps::RoundedAmount(QString::fromLatin1(c.text)), c.value) << c.text;
}

// ---- single files ----

TEST_F(ReorgFileTest, MaterialKeepsPositionsOverGapsAndDropsRecordsWithoutNumber) {
  TVAccess& m = Material();
  // Six records cover the cases: ordinary numbers, a blank number that must go, and "0", which
  // looks empty as a number but is a valid text and must stay.
  for (const char* number : {"M1", "   ", "M3", "0", "M5", "M6"}) ASSERT_EQ(Insert(m, {{"M_Konto", QString::fromLatin1(number)}}), 0);
  // a gap: M3's position is free in the old file
  m.ClearBuffer();
  m.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M3"));
  ASSERT_EQ(m.GetEqual(), 0);
  ASSERT_EQ(m.Delete(), 0);
  // Five pairs of position and number remain after the deletion: M1, blank, 0, M5 and M6. A copy
  // that simply appended records would close the gap and move the later ones, which the comparison
  // of pairs would show.
  const auto before = Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto");
  ASSERT_EQ(before.size(), 5u);
  Rebuild(6);
  EXPECT_EQ(LogCount(QStringLiteral("Material: ") + Path("KZ_MAT_1.DAT") + QStringLiteral(" erfolgreich reorganisiert!")), 1)
      << Log().toStdString();
  const auto after = Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto");
  std::vector<std::pair<int32_t, QString>> expected;
  for (const auto& r : before)
    if (!r.second.isEmpty()) expected.push_back(r);
  EXPECT_EQ(after, expected);  // "   " is gone, "0" stays, every other record where it stood
  EXPECT_FALSE(QFileInfo::exists(Path("$Z_MAT_1.DAT")));
  // the keys are rebuilt: a keyed read finds the record
  TVAccess& again = Material();
  again.ClearBuffer();
  again.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M5"));
  EXPECT_EQ(again.GetEqual(), 0);
  // Without the blank record, expected holds M1, 0, M5 and M6, so index 2 is M5. The keyed read
  // must lead to the same position as before the rebuild.
  EXPECT_EQ(again.Position(), expected[2].first);
}

TEST_F(ReorgFileTest, AnEmptyFileIsReplacedByAnEmptyCopy) {
  // Called for its side effect: the file now exists and holds no records. Having nothing to copy
  // must count as success and not as a failed copy.
  Material();
  Rebuild(6);
  EXPECT_EQ(LogCount(QStringLiteral(" erfolgreich reorganisiert!")), 1) << Log().toStdString();
  EXPECT_TRUE(Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto").empty());
}

TEST_F(ReorgFileTest, AddressAmountsAreRounded) {
  ASSERT_EQ(Insert(Addresses(), {{"KZ", QStringLiteral("D")}, {"Konto", QStringLiteral("10001")},
                                 {"Key", QStringLiteral("MEIER")}, {"Umsatz", QStringLiteral("12,346")},
                                 {"UmsatzVJ", QStringLiteral("-3,005")}}),
            0);
  Rebuild(3);
  TVAccess& a = Addresses();
  ASSERT_EQ(a.BtrOperation(B_STEP_FIRST), 0);
  EXPECT_EQ(a.FieldValue(QStringLiteral("Umsatz")), QStringLiteral("12,35"));
  // The half cent in -3,005 goes away from zero here too, giving -3,01, so the file rebuild
  // follows the same rule as RoundedAmount. The text field Key beside it must come through
  // unchanged.
  EXPECT_EQ(a.FieldValue(QStringLiteral("UmsatzVJ")), QStringLiteral("-3,01"));
  EXPECT_EQ(a.FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("MEIER"));
  EXPECT_EQ(LogCount(QStringLiteral("Adressen: ")), 1) << Log().toStdString();
}

// Item "Adressen": the addresses, then the extended addresses through their work copy.
TEST_F(ReorgFileTest, TheAddressItemRebuildsTheExtendedAddressesToo) {
  ASSERT_EQ(Insert(Addresses(), {{"KZ", QStringLiteral("D")}, {"Konto", QStringLiteral("10001")}}), 0);
  TVAccess& extended = File("ADR_Table", "KZ_ADL_1.DAT");
  // Index 2 is inserted before index 1, so the order expected after the rebuild differs from the
  // order of insertion.
  for (const char* index : {"2", "1"})
    ASSERT_EQ(Insert(extended, {{"Konto", QStringLiteral("10001")}, {"KZ", QStringLiteral("D")},
                                {"Index", QString::fromLatin1(index)}, {"Name1", QStringLiteral("Lager %1").arg(index)}}),
              0);
  CloseAll();
  FSteps.RunItem(0);
  // The path is part of the searched text because "Erweiterte Adressen: " ends in the same word;
  // it keeps the two messages apart.
  EXPECT_EQ(LogCount(QStringLiteral("Adressen: ") + Path("KZ_ADR_1.DAT") + QStringLiteral(" erfolgreich reorganisiert!")), 1)
      << Log().toStdString();
  EXPECT_EQ(LogCount(QStringLiteral("Erweiterte Adressen: ") + Path("KZ_ADL_1.DAT") + QStringLiteral(" erfolgreich reorganisiert!")),
            1);
  std::vector<QString> names;
  for (const auto& r : Records("ADR_Table", "KZ_ADL_1.DAT", "Name1")) names.push_back(r.second);
  EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Lager 1"), QStringLiteral("Lager 2")}));  // key order
  // Neither the backup nor the work copy of the extended addresses may be left behind after a
  // successful run.
  EXPECT_FALSE(QFileInfo::exists(Path("KZ_ADL_1.BAK")));
  EXPECT_FALSE(QFileInfo::exists(Path("KZ_ADL_1.DATxxx")));
}

TEST_F(ReorgFileTest, AnOldJournalGetsPackedDatesItsFieldsByNameAndPrintNumbers) {
  TVAccess& j = OldJournal();
  // Each entry carries one day in two text forms, yymmdd in DatumKey and dd.mm.yy in DruckDatum.
  // Both must end as the same packed number, which is why one expected value serves for both
  // fields.
  struct Entry {
    const char* number;
    const char* dateKey;
    const char* printDate;
    int32_t packed;  // DatumKey afterwards
  } entries[] = {{"R1", "971231", "31.12.97", 130878495},
                 {"R2", "001231", "31.12.00", 131075103},
                 {"R3", "041231", "31.12.04", 131337247}};
  for (const Entry& e : entries)
    ASSERT_EQ(Insert(j, {{"DebKonto", QStringLiteral("10001")}, {"DruckNr", QString::fromLatin1(e.number)},
                         {"DatumKey", QString::fromLatin1(e.dateKey)}, {"DruckDatum", QString::fromLatin1(e.printDate)},
                         {"AuftragsDat", QStringLiteral("")}, {"SkontoTage", QStringLiteral("14")},
                         {"Kostentraeger", QStringLiteral("4711")}}),
              0);
  CloseAll();
  FSteps.RunItem(2);
  // The flags record what the run found in the old file, not what it left: the old layout, and no
  // number key.
  EXPECT_FALSE(FContext.FJournalNewLayout);
  EXPECT_TRUE(FContext.FJournalIndexMissing);
  EXPECT_EQ(LogCount(QStringLiteral("Journal: Datumsüberprüfung durchgeführt!")), 1) << Log().toStdString();
  EXPECT_EQ(LogCount(QStringLiteral("Journal: ") + Path("KZ_JOU_1.DAT") + QStringLiteral(" erfolgreich reorganisiert!")), 1);
  TVAccess& n = NewJournal();
  EXPECT_EQ(n.Keys().size(), 4u);  // the rebuilt file has the number key
  int seen = 0;
  for (int s = n.BtrOperation(B_STEP_FIRST); s == 0; s = n.BtrOperation(B_STEP_NEXT), ++seen) {
    // Entries are matched by their place in the file, so this also checks that the rebuild keeps
    // the records in the order of insertion.
    const Entry& e = entries[seen];
    SCOPED_TRACE(e.number);
    EXPECT_EQ(n.FieldValue(QStringLiteral("DatumKey")).toInt(), e.packed);
    EXPECT_EQ(n.FieldValue(QStringLiteral("DruckDatum")).toInt(), e.packed);
    EXPECT_EQ(n.FieldValue(QStringLiteral("AuftragsDat")).toInt(), 0);  // empty stays empty
    EXPECT_EQ(n.FieldValue(QStringLiteral("SkontoTage")).toInt(), 14);
    EXPECT_EQ(n.FieldValue(QStringLiteral("Kostentraeger")).toInt(), 4711);
    // The inserts above set no value for DB_Waehrung, so the 1 does not come from the test data.
    EXPECT_EQ(n.FieldValue(QStringLiteral("DB_Waehrung")).toInt(), 1);
    EXPECT_EQ(n.FieldValue(QStringLiteral("EURO_JN")).toInt(), 0);
    EXPECT_EQ(n.FieldValue(QStringLiteral("Drucknummer")).trimmed(), QString::fromLatin1(e.number));
  }
  // Without this count the loop would pass unnoticed if the first step found no record at all.
  EXPECT_EQ(seen, 3);
  // a second run finds the current layout and leaves the dates alone
  CloseAll();
  // The log is emptied so that the count of 0 below speaks for the second run; the first run did
  // write the date message.
  FContext.ClearLog();
  FSteps.RunItem(2);
  EXPECT_TRUE(FContext.FJournalNewLayout);
  EXPECT_FALSE(FContext.FJournalIndexMissing);
  EXPECT_EQ(LogCount(QStringLiteral("Datumsüberprüfung")), 0);
  TVAccess& again = NewJournal();
  ASSERT_EQ(again.BtrOperation(B_STEP_FIRST), 0);
  EXPECT_EQ(again.FieldValue(QStringLiteral("DatumKey")).toInt(), 130878495);
}

// A journal of the current layout whose number key was never built: it stays in its layout,
// the rebuilt file has the key, and every entry gets its print number from DruckNr.
TEST_F(ReorgFileTest, ANewJournalWithoutTheNumberKeyStaysNewAndGetsPrintNumbers) {
  // the creation buffer of the layout without its last key ("3", one segment)
  NewJournal();
  CloseAll();
  const QByteArray path = QFile::encodeName(Path("KZ_JOU_1.DAT"));
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t key[256] = {};
  // The buffer is filled with zeros beforehand, so the copied path ends in a zero byte as the
  // engine expects.
  std::memcpy(key, path.constData(), size_t(path.size()));
  uint16_t none = 0;
  ASSERT_EQ(BTRCALL(B_OPEN, pos, nullptr, &none, key, 255, 0), 0);
  std::vector<uint8_t> stat(4096, 0);
  uint16_t len = uint16_t(stat.size());
  // B_STAT gets a key buffer of its own, so the path in key stays untouched for the B_CREATE
  // further down.
  uint8_t name[256] = {};
  ASSERT_EQ(BTRCALL(B_STAT, pos, stat.data(), &len, name, 255, -1), 0);
  ASSERT_EQ(BTRCALL(B_CLOSE, pos, nullptr, &none, nullptr, 0, 0), 0);
  ASSERT_EQ(stat[4], 4);
  size_t segments = 0;
  // The statistics hold a 16-byte file part followed by 16 bytes for each key segment. The flag
  // 0x0010 means that another segment of the same key follows, so the walk ends a key at the first
  // segment without it. Keys of one, two and one segments, for example, would give segments = 4
  // and a creation buffer of 16 + 64 = 80 bytes.
  for (int k = 0; k < 3; ++k)
    while (true) {
      const uint16_t flags = uint16_t(stat[16 + 16 * segments + 4] | stat[16 + 16 * segments + 5] << 8);
      ++segments;
      if (!(flags & 0x0010)) break;
    }
  std::vector<uint8_t> create(stat.begin(), stat.begin() + std::ptrdiff_t(16 + 16 * segments));
  // The key count must agree with the shortened list of segments. Bytes 6 to 9 hold the record
  // count in the statistics and are cleared before the buffer is used for creation.
  create[4] = 3;
  create[6] = create[7] = create[8] = create[9] = 0;
  ASSERT_EQ(ReorgFiles::Remove(Path("KZ_JOU_1.DAT")), 0);
  uint16_t createLength = uint16_t(create.size());
  std::memset(pos, 0, sizeof pos);
  ASSERT_EQ(BTRCALL(B_CREATE, pos, create.data(), &createLength, key, 255, -1), 0);

  // The accessor opens the file just created, and the check for three keys proves that opening it
  // did not add the missing one.
  TVAccess& j = NewJournal();
  ASSERT_EQ(j.Keys().size(), 3u);
  // The dates are packed from the start. Moving on a hundred years adds 100 * 65536 = 6553600,
  // which takes 127141391 to 133694991. So the rule for 1940 and earlier applies even where no
  // text has to be converted.
  struct Entry {
    const char* number;
    int32_t packed, after;
  } entries[] = {{"R7", 127206927, 127206927},   // 15.06.1941 stays
                 {"R8", 127141391, 133694991}};  // 15.06.1940 a hundred years on
  for (const Entry& e : entries)
    ASSERT_EQ(Insert(j, {{"DebKonto", QStringLiteral("10001")}, {"DruckNr", QString::fromLatin1(e.number)},
                         {"DatumKey", QString::number(e.packed)}, {"DruckDatum", QString::number(e.packed)}}),
              0);
  CloseAll();
  FSteps.RunItem(2);
  EXPECT_TRUE(FContext.FJournalNewLayout);
  EXPECT_TRUE(FContext.FJournalIndexMissing);
  EXPECT_EQ(LogCount(QStringLiteral("Journal: ") + Path("KZ_JOU_1.DAT") + QStringLiteral(" erfolgreich reorganisiert!")), 1)
      << Log().toStdString();
  TVAccess& n = NewJournal();
  EXPECT_EQ(n.Keys().size(), 4u);
  int seen = 0;
  // The bound on seen keeps entries[seen] inside the two-element array.
  for (int s = n.BtrOperation(B_STEP_FIRST); s == 0 && seen < 2; s = n.BtrOperation(B_STEP_NEXT), ++seen) {
    const Entry& e = entries[seen];
    SCOPED_TRACE(e.number);
    EXPECT_EQ(n.FieldValue(QStringLiteral("DatumKey")).toInt(), e.after);
    EXPECT_EQ(n.FieldValue(QStringLiteral("Drucknummer")).trimmed(), QString::fromLatin1(e.number));
  }
  EXPECT_EQ(seen, 2);
  // the number key finds an entry
  n.ClearBuffer();
  // Keys count from 0, so 3 is the fourth key, the one left out when the file was made. Finding R8
  // shows that the key exists and is also filled with the print numbers.
  n.SetIndexNumber(3);
  n.SetFieldValue(QStringLiteral("Drucknummer"), QStringLiteral("R8"));
  EXPECT_EQ(n.GetEqual(), 0);
}

TEST_F(ReorgFileTest, ADamagedRecordIsLeftOutAndNamed) {
  TVAccess& m = Material();
  // the damaged text stands in the record only (the keys keep their values in capitals)
  for (const char* number : {"M1", "defekt", "M3"}) ASSERT_EQ(Insert(m, {{"M_Konto", QString::fromLatin1(number)}}), 0);
  // Taken before the damage, because the position of the middle record is needed for the expected
  // log line and can no longer be read from the record afterwards.
  const auto before = Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto");
  Damage("KZ_MAT_1.DAT", "defekt");
  Rebuild(6);
  EXPECT_EQ(LogCount(QStringLiteral("Datei:") + Path("KZ_MAT_1.DAT") +
                     QStringLiteral(" Datensatz an Position %1 nicht lesbar (Status 2), nicht kopiert!").arg(before[1].first)),
            1)
      << Log().toStdString();
  // An unreadable record does not stop the copy: M3 behind it still arrives at its old position,
  // and the closing message says that the file is incomplete in place of reporting success.
  EXPECT_EQ(LogCount(QStringLiteral("Material: ") + Path("KZ_MAT_1.DAT") + QStringLiteral(" nicht vollständig reorganisiert!")), 1);
  EXPECT_EQ(Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto"),
            (std::vector<std::pair<int32_t, QString>>{before[0], before[2]}));
}

// The old file's key allows what the copy's refuses: the copy cannot take every record, so the
// old file stays whole and the copy goes.
TEST_F(ReorgFileTest, ACopyThatRefusesRecordsKeepsTheOldFile) {
  // the old file made with duplicates allowed on M_Konto, as a damaged older file may hold them
  Material();
  CloseAll();
  {
    uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
    char key[256] = {};
    const QByteArray p = QFile::encodeName(Path("KZ_MAT_1.DAT"));
    std::memcpy(key, p.constData(), size_t(p.size()));
    std::vector<uint8_t> stat(8192, 0);
    // The file is opened and its statistics read so that the new file matches it in everything but
    // the one key flag changed below.
    uint16_t len = 1;
    char none[1] = {0};
    ASSERT_EQ(BTRCALL(B_OPEN, pos, none, &len, key, 255, 0), 0);
    len = uint16_t(stat.size());
    ASSERT_EQ(BTRCALL(B_STAT, pos, stat.data(), &len, key, 255, 0), 0);
    stat.resize(len);
    len = 0;
    BTRCALL(B_CLOSE, pos, none, &len, key, 255, 0);
    std::memset(stat.data() + 6, 0, 4);
    stat[16 + 4] = uint8_t(stat[16 + 4] | 0x01);  // key 0, first segment: duplicates
    len = uint16_t(stat.size());
    // Key number 0 lets B_CREATE replace the existing file, so no removal is needed first. The
    // test without the number key passes -1 and removes the file beforehand.
    ASSERT_EQ(BTRCALL(B_CREATE, pos, stat.data(), &len, key, 255, 0), 0);
  }
  TVAccess& old = Material();
  for (const char* number : {"M1", "M2", "M2", "M4"}) ASSERT_EQ(Insert(old, {{"M_Konto", QString::fromLatin1(number)}}), 0);
  const auto before = Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto");
  ASSERT_EQ(before.size(), 4u);
  Rebuild(6);
  // Status 5 is a duplicate key. M1 and the first M2 are copied, the second M2 is refused and the
  // copy ends there; had it gone on to M4, the message would say 3 of 4.
  EXPECT_EQ(LogCount(QStringLiteral("Material: ") + Path("KZ_MAT_1.DAT") +
                     QStringLiteral(" nicht reorganisiert: 2 von 4 Datensätzen kopiert (Status 5), die alte Datei bleibt erhalten!")),
            1)
      << Log().toStdString();
  EXPECT_EQ(Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto"), before);
  EXPECT_FALSE(QFileInfo::exists(Path("$Z_MAT_1.DAT")));
}

TEST_F(ReorgFileTest, AStaleCopyCountsAsNotCreated) {
  ASSERT_EQ(Insert(Material(), {{"M_Konto", QStringLiteral("M1")}}), 0);
  // Puts a file with a record of its own under the name the rebuild uses for its copy. The rebuild
  // must neither write into it nor take its record for copied data.
  TVAccess& stale = File("MAT_Table", "$Z_MAT_1.DAT");
  ASSERT_EQ(Insert(stale, {{"M_Konto", QStringLiteral("ALT")}}), 0);
  // The hook answers the question in place of a user and must be set before the rebuild starts.
  // Cancel has to set FAbort and leave the material file with its one record.
  FContext.SetAnswerHook([](const QString&, TMsgDlgButtons) { return int(mrCancel); });
  Rebuild(6);
  EXPECT_EQ(LogCount(QStringLiteral("Reorganisation abgebrochen!")), 1) << Log().toStdString();
  EXPECT_EQ(LogCount(Path("$Z_MAT_1.DAT") + QStringLiteral(" kann nicht erstellt werden!")), 1);
  ASSERT_EQ(FContext.Questions().size(), 1);
  EXPECT_TRUE(FContext.Questions()[0].contains(QStringLiteral("Datei: $Z_MAT_1.DAT\r\n")));
  EXPECT_TRUE(FContext.FAbort);
  EXPECT_EQ(Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto").size(), 1u);
}

// A process that dies in the middle of a rebuild leaves the old file whole.
TEST_F(ReorgFileTest, AKilledRebuildLeavesTheOldFileWhole) {
  TVAccess& m = Material();
  // The numbers are padded to five digits, M00000 to M01199, so all 1200 are distinct and none is
  // refused as a duplicate.
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(Insert(m, {{"M_Konto", QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0'))}}), 0);
  const auto before = Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto");
  CloseAll();
  // The engine is stopped before the fork so that the child does not inherit open database
  // connections; SQLite does not allow these to be carried across a fork.
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // dies after some 700 records: one transaction of the copy committed, one open
    struct TDying : TReorgContext {
      void StepFileProgress() override {
        TReorgContext::StepFileProgress();
        if (FilePosition() == 700) _exit(3);
      }
    } dying;
    TReorgSteps steps(dying);
    TVAccess source, copy;
    steps.RebuildFile(6, source, copy);
    // Reached when the rebuild finishes without dying. Status 0 then differs from the expected 3,
    // so the test cannot pass without an interruption, and _exit keeps the child from running on
    // into the remaining tests.
    _exit(0);
  }
  int status = 0;
  // The parent waits for the child to end before it opens the file, so the comparison sees the
  // state after the death and not a rebuild still at work.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto"), before);
}

}  // namespace
