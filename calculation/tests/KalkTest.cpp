// The price engine of document positions: pricing at a level, filling a position from a
// catalogue article, aligning stored costs with the master files and repricing a document,
// with another workstation holding a position or a line. Values are set as the windows set
// them (German texts in the record buffers) and read back through the six-byte reals of the
// records, so that what is checked is what the files would hold.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Kalk.h"
#include "LiefPreisAufruf.h"
#include "LockHolderProcess.h"
#include "LongTextStore.h"
#include "MemoryCompanyStore.h"
#include "Messages.h"
#include "CalcCalls.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessFieldBuffer.h"
#include "btrapi.h"

namespace {

using TFields = std::vector<std::pair<const char*, const char*>>;

// Number of the one document a test builds. The head key, the chain keys of the positions and the
// keys of the bill-of-materials lines are all formed from it, and the expected messages contain it
// as literal text (4711/10), so changing it here means changing those texts too.
const QString kProject = QStringLiteral("4711");

// Each test gets its own directory with dictionary files and eight open tables, an in-memory
// company record and one engine. Head, Pos and Pma are shared working buffers: the helpers leave a
// record current in them and the engine calls read and change that record. What a check reads
// therefore depends on the last helper that ran; a value right after an engine call comes from the
// buffer, a value after ReadPosition or ReadLine comes from the file.
class Kalk : public ::testing::Test {
 public:
  // The order matters. The dictionary has to be written before OpenAll, because Open points every
  // accessor at this directory for its table definitions. The company file has to exist before
  // SetGeraetMin writes to its record 1. A failed ASSERT here ends SetUp, and googletest then
  // skips the test body but still runs TearDown.
  void SetUp() override {
    // Several tests turn on global switches such as MitPreisEinh, StlPreisInPos or OhneLip.
    // Resetting them here as well as in TearDown makes a test start from the initial values
    // whatever ran before it in the same process.
    BTRVI::ResetToInitialValues();
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    using namespace servalo::dictionary;
    std::vector<const TTableDef*> tables;
    for (auto part : {DocumentTables(), CalculationTables(), MaterialTables(), ServiceTables(), SearchTables()})
      tables.insert(tables.end(), part.begin(), part.end());
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    OpenAll();
    Company = std::make_shared<TMemoryCompanyFile>();
    Company->Records[1].SetFieldText(QStringLiteral("FirNr"), QStringLiteral("1"));
    SetGeraetMin(false);
    Fir = std::make_unique<TGetFir_Para>(std::make_shared<TMemoryCompanyStore>(Company, 1));
    // The engine gets no company object from the tests; the global is set here instead. It is a
    // plain pointer to the object owned by Fir, so it must not outlive the fixture.
    GetFir_Para = Fir.get();
  }
  // Runs while the fixture's members still exist. The global pointer is cleared before Fir is
  // destroyed, and the two hooks are dropped because the tests' lambdas capture locals of the test
  // body by reference, which are already gone at this point.
  void TearDown() override {
    GetFir_Para = nullptr;
    SetLief_PreisHook({});
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }

  // Changes the company record during a test. Writing the field is not enough, since the company
  // record is remembered once read; clearing LastFirRecord makes the next access see the new
  // value, which lets DeviceExternalWorkAndWageType switch between minutes and hours within one
  // loop.
  void SetGeraetMin(bool on) {
    Company->Records[1].SetFieldText(QStringLiteral("Geraet_Min"), on ? QStringLiteral("True") : QStringLiteral("False"));
    BTRVI::LastFirRecord = 0;  // read the company record again
  }

  // Another workstation (a process of its own, started with our files closed) locks the
  // bill-of-materials line at held; our files are open again afterwards.
  bool HoldLineElsewhere(TLockHolderProcess& holder, int32_t held) {
    // Closing destroys our accessors together with their buffers and current records. A caller
    // must therefore take held from Position() before this call and read its records again
    // afterwards. The number itself stays usable, because the same files are opened again.
    CloseAll();
    // The function given to Start tells by its result whether the lock was obtained: nullptr means
    // it was not, otherwise the accessor itself is handed over as a shared_ptr<void>, which keeps
    // it, and with it the record lock, alive in the holder. The 200 is what sets this locking read
    // apart from the plain GetDirect calls elsewhere.
    const bool started = holder.Start([this, held]() -> std::shared_ptr<void> {
      auto pma = Open("PMA_Table", "KZ_PMA_1.DAT");
      pma->SetPosition(held);
      if (pma->GetDirect(200) != 0) return nullptr;
      return std::shared_ptr<void>(std::move(pma));
    });
    // Reopened even when the holder did not start, so that the fixture is usable again and the
    // caller's ASSERT on the result reports the failure.
    OpenAll();
    return started;
  }

  // Opens a table's file in the test directory and creates it on first use. An existing file is
  // opened as it is, so records inserted earlier survive a CloseAll and OpenAll. The failures are
  // EXPECTs because the ASSERT macros cannot be used in a function that returns a value.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    // A missing file is the one status that leads to creation. The first record id comes from the
    // table definition and is set before Create; the file is then opened a second time, as the
    // first attempt had nothing to open.
    if (a->Open() == B_FILE_NOT_FOUND) {
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  // Gives the eight members new accessors with new buffers. After it no record is current, so a
  // test that goes on with a document has to read its head and position first.
  void OpenAll() {
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    Mat = Open("MAT_Table", "KZ_MAT_1.DAT");
    Lei = Open("LEI_Table", "KZ_LEI_1.DAT");
    Ger = Open("GER_Table", "KZ_GER_1.DAT");
    Frm = Open("FRM_Table", "KZ_FRM_1.DAT");
    Lha = Open("LHA_Table", "KZ_LHA_1.DAT");
    Pma = Open("PMA_Table", "KZ_PMA_1.DAT");
  }
  void CloseAll() {
    // Walks over the addresses of the unique_ptrs, so the members themselves become empty rather
    // than copies. Until OpenAll has run, dereferencing Head, Pos or one of the others is a null
    // access.
    for (auto* a : {&Head, &Pos, &Mat, &Lei, &Ger, &Frm, &Lha, &Pma}) a->reset();
  }

  // Fields are set in the order given, so a name that appears twice ends with its later value. The
  // tests use this to lay a case's own fields over shared defaults. Names are read as Latin-1,
  // values as UTF-8 so that umlauts can be written directly. A rejected field is reported with its
  // name and value, and the rest are still set.
  static void Set(TVAccess& a, const TFields& fields) {
    for (const auto& [name, value] : fields)
      EXPECT_TRUE(a.SetFieldValue(QString::fromLatin1(name), QString::fromUtf8(value))) << name << "=" << value;
  }
  // Reads the number through a temporary adapter over the accessor's buffer, so it sees what the
  // record's field can hold and not the text that was set.
  static double D(TVAccess& a, const char* name) { return TVAccessFieldBuffer(a).FieldDouble(QString::fromLatin1(name)); }
  // Trimmed, so that padding in a fixed-width field does not enter the comparison.
  static QString T(TVAccess& a, const char* name) { return a.FieldValue(QString::fromLatin1(name)).trimmed(); }

  // Fresh buffers for a case that needs no files.
  void Buffers(const TFields& head, const TFields& position) {
    // Both buffers are cleared first, because the table-driven tests call this once per case and a
    // field left from the previous case would take part in the next calculation. Nothing is
    // inserted: this suits CalcPositionPrice and PositionFromMaster, which work on the buffers.
    Head->ClearBuffer();
    Set(*Head, head);
    Pos->ClearBuffer();
    Set(*Pos, position);
  }

  // Records in the files.
  void InsertHead(const TFields& fields) {
    // Must run before the first InsertPosition, which looks the head up by its key to enter
    // ERSTEPOS. KENNZ is set before the caller's fields and can be overridden by them. The
    // inserted head stays current in Head, where Align and Recalculate pick it up.
    Head->ClearBuffer();
    Set(*Head, {{"KENNZ", "A"}});
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kProject));
    Set(*Head, fields);
    ASSERT_EQ(Head->Insert(), 0);
  }
  // A position appended to the chain; the head's ERSTEPOS names the first.
  int32_t InsertPosition(const QString& number, const TFields& fields) {
    // Builds the chain in both directions. With records p1 and p2: inserting p1 writes VOR 0 and
    // SELBST p1 and sets the head's ERSTEPOS to p1; inserting p2 writes VOR p1 and SELBST p2 and
    // sets NAECHST of p1 to p2. The caller's fields come after the defaults, so a text can replace
    // KZ "P" by "X". On return the new position is current in Pos.
    Pos->ClearBuffer();
    SetChainKey(*Pos, kProject, QStringLiteral("1"), QStringLiteral("1"), number);
    Set(*Pos, {{"KZ", "P"}, {"NACHTRAG", "False"}});
    Pos->SetFieldValue(QStringLiteral("VOR"), QString::number(LastPosition));
    Set(*Pos, fields);
    EXPECT_EQ(Pos->Insert(), 0);
    const int32_t p = Pos->Position();
    // The record's own address is known only after the insert, which is why the record is written
    // a second time.
    Pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    EXPECT_EQ(Pos->Update(), 0);
    // A position that has a predecessor is linked from it. This loads the predecessor into the Pos
    // buffer and so replaces the record just inserted there.
    if (LastPosition) {
      Pos->SetPosition(LastPosition);
      EXPECT_EQ(Pos->GetDirect(), 0);
      Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(p));
      EXPECT_EQ(Pos->Update(), 0);
    } else {
      // The first position is linked from the head. The head is read again from the file by its
      // key, so head values that were set only in the buffer and not stored are lost here.
      Head->SetIndexNumber(6);
      Head->ClearBuffer();
      Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kProject));
      EXPECT_EQ(Head->GetEqual(), 0);
      Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(p));
      EXPECT_EQ(Head->Update(), 0);
    }
    LastPosition = p;
    // The linking may have left the predecessor in the buffer. Reading the new record again lets a
    // test call Align or Recalculate directly after the insert.
    ReadPosition(p);
    return p;
  }
  // Replaces whatever the buffer held by the stored record, which is how the tests tell stored
  // results from results in the buffer. The ASSERT leaves this helper only; the calling test goes
  // on after a failed read.
  void ReadPosition(int32_t p) {
    Pos->SetPosition(p);
    ASSERT_EQ(Pos->GetDirect(), 0);
  }
  void InsertLine(const QString& posNr, int number, const TFields& fields) {
    // The key consists of document, Losnr, Titel, position number and, in Naechst, the number of
    // the line. The first two parts are left-justified and the next two go through JustifyKey;
    // ReadLine has to build them in exactly the same way to find the line. Numbers are taken as
    // given, so a test can leave gaps. Pos is not touched.
    Pma->ClearBuffer();
    Pma->SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(kProject, 10));
    Pma->SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QStringLiteral("1"), 2));
    Pma->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    Pma->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(posNr, 10));
    Pma->SetFieldValue(QStringLiteral("Naechst"), QString::number(number));
    Set(*Pma, fields);
    ASSERT_EQ(Pma->Insert(), 0);
  }
  // The line as stored now (read by key 0).
  void ReadLine(const QString& posNr, int number) {
    // Afterwards the line is current in Pma, so a test can take its Position() for a lock or
    // change the buffer and call Update.
    Pma->SetIndexNumber(0);
    Pma->ClearBuffer();
    Pma->SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(kProject, 10));
    Pma->SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QStringLiteral("1"), 2));
    Pma->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    Pma->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(posNr, 10));
    Pma->SetFieldValue(QStringLiteral("Naechst"), QString::number(number));
    ASSERT_EQ(Pma->GetEqual(), 0);
  }
  static void Insert(TVAccess& master, const TFields& fields) {
    // Clears the buffer first, so fields of the previous master record do not slip into the next
    // one when several are inserted in turn.
    master.ClearBuffer();
    Set(master, fields);
    ASSERT_EQ(master.Insert(), 0);
  }

  // The alignment as the editor runs it over the open files.
  int Align(int level, bool refresh, bool store, QStringList& messages) {
    // The position to align is the one in the Pos buffer, so it has to be read or inserted just
    // before; the same accessor is passed for both position arguments. New messages are added to
    // the caller's list, which lets one list collect over several calls. The result is a status, 0
    // for success and 84 when a record is held elsewhere.
    return Engine.UpdatePositionFromMaster(QString(), QString(), QString(), QString(), Head.get(), Pos.get(), Pos.get(),
                                           Mat.get(), Lei.get(), Ger.get(), Frm.get(), Lha.get(), Pma.get(), level,
                                           refresh, store, messages);
  }
  // The recalculation from the stored bill of materials: no master controls.
  int Recalculate(int level, QStringList& messages) {
    // Here the position is named by its key, with POSNR taken from the Pos buffer, and the master
    // accessors are null. With refresh and store both off the result is found in the Pos buffer,
    // and the file keeps its old record.
    return Engine.UpdatePositionFromMaster(kProject, QStringLiteral("1"), QStringLiteral("1"), T(*Pos, "POSNR"),
                                           Head.get(), nullptr, Pos.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                           Pma.get(), level, false, false, messages);
  }
  void Price(int level) {
    // The adapters write into the buffers of Head and Pos, so results are read from Pos directly
    // after the call; no record is written.
    TVAccessFieldBuffer h(*Head), p(*Pos);
    Engine.CalcPositionPrice(h, p, level);
  }
  void FromMaster(char kind, TVAccess* master) {
    // A null master leaves m empty, and the engine then receives a null master, as the manual kind
    // needs it. The master's buffer only has to be filled, not stored.
    TVAccessFieldBuffer h(*Head), p(*Pos);
    std::unique_ptr<TVAccessFieldBuffer> m;
    if (master) m = std::make_unique<TVAccessFieldBuffer>(*master);
    Engine.PositionFromMaster(QLatin1Char(kind), h, m.get(), p);
  }

  // Declared first so that it is destroyed last: members go in reverse order, and the accessors
  // must have let go of their files before the directory is removed.
  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Head, Pos, Mat, Lei, Ger, Frm, Lha, Pma;
  // Shared with the store inside Fir, so a field changed here through SetGeraetMin is the one the
  // engine gets to read.
  std::shared_ptr<TMemoryCompanyFile> Company;
  std::unique_ptr<TGetFir_Para> Fir;
  // One engine serves the whole test, and its result fields keep values between calls. Tests that
  // price repeatedly thereby also check that leftovers of an earlier call do not show up in a
  // later result.
  TPos_Kalk Engine;
  // Address of the last position in the chain; 0 means the chain is still empty and the next
  // position is entered in the head.
  int32_t LastPosition = 0;
};

// An absolute tolerance: wide enough for a decimal such as 12.35 that a six-byte real cannot hold
// exactly, and far below a cent, so a wrong rounding still fails.
constexpr double kEps = 1e-9;

// ---- pricing at a level --------------------------------------------------------------------

struct TPriceCase {
  const char* Name;
  // The level, 1 to 3, is the last digit of the level-dependent fields. In names with two digits
  // the first is the cost type: NETTO23 is the net cost of type 2 at level 3, FAKTOR12 the factor
  // of type 1, the wage, at level 2.
  int Level;
  TFields Head;
  TFields Position;
  std::vector<std::pair<const char*, double>> Expected;  // position fields after the call
};

// PREIS is the sum over the cost types of NETTO x multiplier x FAKTOR, EPREIS the plain sum of the
// costs, GESAMT the price times the quantity. In the multiplier case 10 x 1 x 1 + 10 x 2 x 0 + 10
// x 2 x 1 gives 30, and the three plain costs give EPREIS 30 as well. The material-only case shows
// them apart: 100 x 1.2 = 120 as price, 100 + 50 + 7 = 157 as EPREIS.
TEST_F(Kalk, PricesAPositionAtItsLevel) {
  // Some numbers traced: the percentage unit gives 12.5 x 8 / 100 = 1.00 and ignores the cost of
  // 50. The wage case takes 60 + 10 % + 6 = 72 an hour, 1.2 a minute, 36 for 30 minutes and 72 for
  // quantity 2. The quantity 2.3456 becomes 2.35 in metres and 2.346 in kilograms before it is
  // multiplied by 1000, so the order of rounding and multiplying shows in the total.
  const std::vector<TPriceCase> cases = {
      {"percentage unit: a share of the price, no costs",
       1,
       {},
       {{"EM", "%"}, {"PREIS1", "12,5"}, {"MENGE01", "8"}, {"STATDR", "0"}, {"NETTO21", "50"}, {"FAKTOR21", "1"}},
       {{"GESAMT", 1.00}, {"PREIS1", 12.5}, {"EPREIS", 0}}},
      {"%Z is a unit of its own, priced from its costs",
       1,
       {},
       {{"EM", "%Z"}, {"PREIS1", "12,5"}, {"MENGE01", "8"}, {"NETTO21", "10"}, {"FAKTOR21", "1"}},
       {{"GESAMT", 80.00}, {"PREIS1", 10}, {"EPREIS", 10}}},
      {"only material: the factored material cost alone, all costs in the sum",
       2,
       {},
       {{"MENGE01", "1"}, {"STATDR", "6"}, {"NETTO22", "100"}, {"FAKTOR22", "1,2"}, {"NETTO32", "50"},
        {"FAKTOR32", "1"}, {"NETTO52", "7"}, {"FAKTOR52", "3"}},
       {{"PREIS2", 120.00}, {"EPREIS", 157}, {"GESAMT", 120.00}}},
      {"no hourly wage clears a stored wage cost",
       1,
       {},
       {{"MENGE01", "1"}, {"STDLOHN1", "0"}, {"KALKON1", "False"}, {"NETTO11", "25"}, {"FAKTOR11", "1"}},
       {{"NETTO11", 0}, {"PREIS1", 0}, {"GESAMT", 0}}},
      {"wage from time at the minute wage with overheads",
       3,
       {{"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "6"}},
       {{"MENGE01", "2"}, {"STDLOHN3", "60"}, {"KALKON3", "True"}, {"ZEIT13", "30"}, {"FAKTOR13", "1"}},
       {{"NETTO13", 36.00}, {"PREIS3", 36.00}, {"GESAMT", 72.00}}},
      {"a hand-entered wage stays without KALKON",
       1,
       {},
       {{"MENGE01", "1"}, {"STDLOHN1", "60"}, {"KALKON1", "False"}, {"ZEIT11", "30"}, {"NETTO11", "17,5"},
        {"FAKTOR11", "2"}},
       {{"NETTO11", 17.5}, {"PREIS1", 35.00}}},
      {"multiplier 0 counts as 1, factor 0 drops the type, factor 150000 counts as 1",
       3,
       {{"MULTIPL23", "0"}, {"MULTIPL33", "2"}, {"MULTIPL43", "2"}},
       {{"MENGE01", "1"}, {"NETTO23", "10"}, {"FAKTOR23", "1"}, {"NETTO33", "10"}, {"FAKTOR33", "0"},
        {"NETTO43", "10"}, {"FAKTOR43", "150000"}},
       {{"PREIS3", 10 + 0 + 20}, {"EPREIS", 30}}},
      {"quantity of a unit in metres: two decimals",
       1,
       {},
       {{"EM", "m"}, {"MENGE01", "2,3456"}, {"NETTO21", "1000"}, {"FAKTOR21", "1"}},
       {{"GESAMT", 2350.00}}},
      {"quantity of a unit in kilograms: three decimals",
       1,
       {},
       {{"EM", "kg"}, {"MENGE01", "2,3456"}, {"NETTO21", "1000"}, {"FAKTOR21", "1"}},
       {{"GESAMT", 2346.00}}},
  };
  for (const TPriceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Buffers(c.Head, c.Position);
    Price(c.Level);
    for (const auto& [field, value] : c.Expected) EXPECT_NEAR(D(*Pos, field), value, kEps) << field;
  }
}

// The same pricing on in-memory buffers: numbers are read from their German texts and written
// as the shortest German text of the value.
TEST_F(Kalk, PricesOnInMemoryBuffersAsTexts) {
  // The price is 4.25 x 1.5 x 1.2 = 7.65. The quantity 2.3456 is rounded to 2.35 first, and 2.35 x
  // 7.65 = 17.9775 becomes 17.98. NETTO11 was not set at all and still receives the text 0,
  // because without an hourly wage the wage cost is written as zero.
  TMemoryFieldBuffer head, position;
  head.SetFieldText(QStringLiteral("MULTIPL21"), QStringLiteral("1,5"));
  for (const auto& [name, value] : TFields{{"EM", "m"}, {"MENGE01", "2,3456"}, {"NETTO21", "4,25"}, {"FAKTOR21", "1,2"},
                                           {"STATDR", "0"}, {"FESTON1", "False"}})
    position.SetFieldText(QString::fromLatin1(name), QString::fromUtf8(value));
  Engine.CalcPositionPrice(head, position, 1);
  EXPECT_EQ(position.FieldText(QStringLiteral("PREIS1")), QStringLiteral("7,65"));
  EXPECT_EQ(position.FieldText(QStringLiteral("EPREIS")), QStringLiteral("4,25"));
  EXPECT_EQ(position.FieldText(QStringLiteral("GESAMT")), QStringLiteral("17,98"));
  EXPECT_EQ(position.FieldText(QStringLiteral("NETTO11")), QStringLiteral("0"));
}

TEST_F(Kalk, ResultFieldsTellTheBreakdown) {
  // Traced: (60 x 1.10 + 6) / 60 = 1.2 a minute, times 30 minutes is 36 for the wage. Material is
  // 10 x 1.5 x 1.2 = 18. CostSum is 36 + 10 = 46 without factors, LevelPrice 36 + 18 = 54. The
  // multiplier of type 3 is not set in the head and counts as 1.
  Buffers({{"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "6"}, {"MULTIPL21", "1,5"}, {"TRECHNR", "3"}},
          {{"MENGE01", "1"}, {"STDLOHN1", "60"}, {"KALKON1", "True"}, {"ZEIT11", "30"}, {"FAKTOR11", "1"},
           {"NETTO21", "10"}, {"FAKTOR21", "1,2"}});
  Price(1);
  // MinuteWage is indexed by level, whereas NetCost, Multiplier and FactoredCost below are indexed
  // by cost type. Level 2 has no hourly wage here and stays 0.
  EXPECT_NEAR(Engine.MinuteWage[1], 1.2, kEps);
  EXPECT_EQ(Engine.MinuteWage[2], 0);
  EXPECT_NEAR(Engine.NetCost[1], 36, kEps);
  EXPECT_NEAR(Engine.Multiplier[2], 1.5, kEps);
  EXPECT_NEAR(Engine.Multiplier[3], 1, kEps);
  EXPECT_NEAR(Engine.FactoredCost[2], 18, kEps);
  EXPECT_NEAR(Engine.HourlyWage, 60, kEps);
  EXPECT_NEAR(Engine.CostSum, 46, kEps);
  EXPECT_NEAR(Engine.LevelPrice, 54, kEps);
  EXPECT_NEAR(Engine.Total, 54, kEps);
  EXPECT_EQ(Engine.PartInvoiceNo, 3);
}

TEST_F(Kalk, UnpricedStatusesWriteZerosAfterAPricedPosition) {
  // A normal position is priced first in each pass, so that the engine holds a price and factored
  // costs. The unpriced status must then clear both the stored prices in the record (99, 5 and 7
  // before the call) and the engine's own results, although the costs would give 40 again.
  for (const char* status : {"1", "10", "11"}) {
    SCOPED_TRACE(status);
    Buffers({}, {{"MENGE01", "4"}, {"NETTO21", "10"}, {"FAKTOR21", "1"}});
    Price(1);
    ASSERT_NEAR(D(*Pos, "GESAMT"), 40, kEps);
    Buffers({}, {{"MENGE01", "4"}, {"STATDR", status}, {"PREIS1", "99"}, {"EPREIS", "5"}, {"GESAMT", "7"},
                 {"NETTO21", "10"}, {"FAKTOR21", "1"}});
    Price(1);
    EXPECT_EQ(D(*Pos, "PREIS1"), 0);
    EXPECT_EQ(D(*Pos, "EPREIS"), 0);
    EXPECT_EQ(D(*Pos, "GESAMT"), 0);
    EXPECT_EQ(Engine.LevelPrice, 0);
    EXPECT_EQ(Engine.FactoredCost[2], 0);
  }
}

TEST_F(Kalk, FixedPriceLeavesItsRestToTheWage) {
  // Costs of types 2..5 factored to 200, wage factor 1.5, minute wage 75 / 60 = 1.25.
  Buffers({}, {{"MENGE01", "3"}, {"FESTON1", "True"}, {"PREIS1", "500"}, {"STDLOHN1", "75"}, {"KALKON1", "True"},
               {"FAKTOR11", "1,5"}, {"NETTO21", "100"}, {"FAKTOR21", "1,5"}, {"NETTO41", "50"}, {"FAKTOR41", "1"}});
  Price(1);
  // Of the fixed price 500 the other costs take 200. The remaining 300 divided by the wage factor
  // 1.5 is 200, and at 1.25 a minute that makes 160 minutes. The fixed price itself stays, so the
  // total is 3 x 500 = 1500, and EPREIS is the unfactored 100 + 50.
  EXPECT_NEAR(D(*Pos, "ZEIT21"), 160, kEps);
  EXPECT_NEAR(D(*Pos, "PREIS1"), 500, kEps);
  EXPECT_NEAR(D(*Pos, "GESAMT"), 1500, kEps);
  EXPECT_NEAR(D(*Pos, "EPREIS"), 150, kEps);
  // What the fixed price is above the price of its costs.
  EXPECT_NEAR(D(*Pos, "NETTO61"), 300, kEps);
  EXPECT_NEAR(Engine.FixedPriceDifference, 300, kEps);

  // Without a wage there are no minutes to tell; a zero wage factor counts as 1.
  Buffers({}, {{"MENGE01", "1"}, {"FESTON1", "True"}, {"PREIS1", "80"}, {"ZEIT21", "7"}, {"NETTO21", "20"},
               {"FAKTOR21", "1"}});
  // No hourly wage is set, so dividing by a minute wage is not possible: ZEIT21 keeps its 7 while
  // the total still follows the fixed price of 80, not the cost of 20.
  Price(1);
  EXPECT_NEAR(D(*Pos, "ZEIT21"), 7, kEps);
  EXPECT_NEAR(D(*Pos, "GESAMT"), 80, kEps);
  EXPECT_EQ(Engine.Factor[1], 1);
}

// A control's buffer is priced by the field numbers of its layout, taken once: the record bytes
// and the breakdown are those of pricing it by name, also when one engine prices buffers of
// other layouts in turn (the head's table as the position and back), where numbers kept from
// the last layout would read and write the wrong fields.
TEST_F(Kalk, PricesByFieldNumbersAsByName) {
  // Read and written by name: only the control's buffer itself goes by number.
  struct TByName : TVAccessFieldBuffer {
    using TVAccessFieldBuffer::TVAccessFieldBuffer;
  };
  // Head and position are kept apart because both get priced: the swapped run takes the head's
  // record as the position, which is why the first case also fills cost fields in the head.
  struct TCase {
    const char* Name;
    TFields Head, Position;
  };
  const std::vector<TCase> cases = {
      {"costs with wage from time, multipliers, factors",
       // the head's own costs, at other numbers than the position's, for the swapped layouts
       {{"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "6"}, {"MULTIPL21", "1,5"}, {"MULTIPL32", "2"}, {"MULTIPL43", "0"},
        {"TRECHNR", "3"}, {"NETTO11", "4"}, {"NETTO21", "10"}, {"FAKTOR21", "2"}, {"NETTO32", "3,5"},
        {"FAKTOR32", "1,5"}, {"KALKON1", "True"}, {"FESTON3", "True"}},
       {{"EM", "m"}, {"MENGE01", "2,3456"}, {"STATDR", "0"}, {"STDLOHN1", "60"}, {"STDLOHN2", "48"}, {"STDLOHN3", "0"},
        {"KALKON1", "True"}, {"KALKON2", "False"}, {"ZEIT11", "30"}, {"ZEIT12", "12"}, {"NETTO12", "17,5"},
        {"FAKTOR11", "1"}, {"FAKTOR12", "2"}, {"NETTO21", "10"}, {"FAKTOR21", "1,2"}, {"NETTO32", "50"},
        {"FAKTOR32", "1"}, {"NETTO43", "10"}, {"FAKTOR43", "150000"}, {"NETTO53", "7"}, {"FAKTOR53", "3"}}},
      {"fixed prices on every level",
       {{"GEMKOSTEN", "5"}},
       {{"MENGE01", "3"}, {"FESTON1", "True"}, {"FESTON2", "True"}, {"FESTON3", "True"}, {"PREIS1", "500"},
        {"PREIS2", "80"}, {"PREIS3", "1,25"}, {"STDLOHN1", "75"}, {"STDLOHN3", "30"}, {"KALKON1", "True"},
        {"FAKTOR11", "1,5"}, {"NETTO21", "100"}, {"FAKTOR21", "1,5"}, {"NETTO41", "50"}, {"FAKTOR41", "1"},
        {"ZEIT22", "7"}, {"NETTO22", "20"}, {"FAKTOR22", "1"}}},
      {"percentage unit and material only",
       {},
       {{"EM", "%"}, {"PREIS1", "12,5"}, {"MENGE01", "8"}, {"STATDR", "6"}, {"NETTO22", "100"}, {"FAKTOR22", "1,2"},
        {"NETTO32", "50"}, {"FAKTOR32", "1"}}},
      {"unpriced status", {}, {{"MENGE01", "1"}, {"STATDR", "1"}, {"PREIS1", "9"}, {"NETTO21", "10"}}},
  };
  // Copies the whole buffer, not just the known fields, so that a value written to a wrong place
  // shows up too.
  auto bytes = [](const TVAccess& a) {
    return std::vector<uint8_t>(a.Buffer(), a.Buffer() + a.BufferCapacity());
  };
  // Flattens the engine's results into one list. It is compared with exact equality and no
  // tolerance, since access by number and by name must lead to the same arithmetic.
  auto breakdown = [](const TPos_Kalk& e) {
    std::vector<double> v = {e.HourlyWage, e.CostSum, e.LevelPrice, e.Total, e.FixedPriceDifference,
                             double(e.PartInvoiceNo)};
    for (const auto* a : {&e.Multiplier, &e.NetCost, &e.Factor, &e.FactoredCost})
      v.insert(v.end(), a->begin(), a->end());
    v.insert(v.end(), e.MinuteWage.begin(), e.MinuteWage.end());
    return v;
  };
  // Prices head and position as they are, by number with Engine and by name with an engine that
  // has made the same calls (some results keep the previous call's values), from the same bytes.
  TPos_Kalk byName;
  // Both ways have to start from the same bytes: the buffers are saved, priced by number, copied
  // out, put back and priced by name. Afterwards they hold the priced state, which the next
  // compare starts from. Pricing with Engine outside this function would break the test, because
  // byName would then lack that call and its kept values would differ.
  auto compare = [&](TVAccess& head, TVAccess& position, int level) {
    const std::vector<uint8_t> head0 = bytes(head), position0 = bytes(position);
    TVAccessFieldBuffer h(head), p(position);
    Engine.CalcPositionPrice(h, p, level);
    const std::vector<uint8_t> headFast = bytes(head), positionFast = bytes(position);
    head.CopyToBuffer(head0.data(), int(head0.size()), 0);
    position.CopyToBuffer(position0.data(), int(position0.size()), 0);
    TByName hn(head), pn(position);
    byName.CalcPositionPrice(hn, pn, level);
    EXPECT_EQ(bytes(position), positionFast) << "position, level " << level;
    EXPECT_EQ(bytes(head), headFast) << "head, level " << level;
    EXPECT_EQ(breakdown(byName), breakdown(Engine)) << "level " << level;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int level = 1; level <= 3; ++level) {
      // The buffers are built anew for each level, so a price written at level 1 does not feed
      // level 2; within a level the three comparisons build on one another.
      Buffers(c.Head, c.Position);
      compare(*Head, *Pos, level);
      // Guards against an empty comparison: two all-zero buffers would be equal without anything
      // having been priced.
      EXPECT_NE(bytes(*Pos), std::vector<uint8_t>(Pos->BufferCapacity(), 0));
      compare(*Pos, *Head, level);  // the layouts swapped
      compare(*Head, *Pos, level);  // and back
    }
  }
  // A table reopened takes a new layout: priced by its numbers, not by those of the old one.
  Pos->Close();
  ASSERT_EQ(Pos->Open(), 0);
  Buffers(cases[0].Head, cases[0].Position);
  compare(*Head, *Pos, 1);
}

// ---- position from master data -------------------------------------------------------------

TEST_F(Kalk, MaterialTakesPricesPerPriceUnitAndItsFactor) {
  // With this switch on, prices are divided by the article's price unit of 100: 1234.5 becomes
  // 12.345 and is rounded to 12.35, the fixed price 500 becomes 5.00 and the purchase price 250
  // becomes 2.50. Times are not divided but rounded to two decimals, 3.456 to 3.46. The price for
  // the time goes from 1.234 to 1.23.
  BTRVI::MitPreisEinh = true;
  const TFields article = {{"M_Konto", "M100"}, {"Bezeichn", "Kupferrohr"}, {"Einheit", "m"}, {"Preiseinheit", "100"},
                           {"Einkauf", "250"},  {"Verkauf", "1234,5"},     {"Festpr3", "500"}, {"Zeit", "3,456"},
                           {"Preiszeit", "1,234"}, {"LiefNr", "70001"}, {"Mwst", "1"}};
  // KalkFaktor is varied on its own: at 1 or 0 the head's factor 1.1 is taken, while 1.25 replaces
  // it. Preis and Faktor2 are expected alike on the three levels.
  struct TCase {
    const char* Name;
    TFields Head;
    const char* KalkFaktor;
    double Preis, Faktor2;
  };
  const std::vector<TCase> cases = {
      {"no fixed-price group: the sales price", {{"FAKTOR21", "1,1"}, {"FAKTOR22", "1,1"}, {"FAKTOR23", "1,1"}}, "1", 12.35, 1.1},
      {"group 3 with fixed prices on",
       {{"FESTGR1", "3"}, {"FESTGR2", "3"}, {"FESTGR3", "3"}, {"FESTON1", "True"}, {"FESTON2", "True"},
        {"FESTON3", "True"}, {"FAKTOR21", "1,1"}, {"FAKTOR22", "1,1"}, {"FAKTOR23", "1,1"}},
       "0", 5.00, 1.1},
      {"the article's factor", {{"FAKTOR21", "1,1"}, {"FAKTOR22", "1,1"}, {"FAKTOR23", "1,1"}}, "1,25", 12.35, 1.25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The old price 77 and the text "alt" are there to be replaced; without them a field the
    // engine left alone could not be told from one it filled.
    Buffers(c.Head, {{"PREIS1", "77"}, {"POSBEZ1", "alt"}});
    Mat->ClearBuffer();
    Set(*Mat, article);
    Set(*Mat, {{"KalkFaktor", c.KalkFaktor}});
    FromMaster('M', Mat.get());
    EXPECT_EQ(T(*Pos, "KENNUNG"), QStringLiteral("M"));
    EXPECT_EQ(T(*Pos, "POS_KONTO"), QStringLiteral("M100"));
    EXPECT_EQ(T(*Pos, "POSBEZ1"), QStringLiteral("Kupferrohr"));
    EXPECT_EQ(T(*Pos, "EM"), QStringLiteral("m"));
    EXPECT_EQ(T(*Pos, "LIEFERNR"), QStringLiteral("70001"));
    EXPECT_NEAR(D(*Pos, "PREISEINH"), 100, kEps);
    for (int l = 1; l <= 3; ++l) {
      const std::string d = std::to_string(l);
      EXPECT_NEAR(D(*Pos, ("PREIS" + d).c_str()), c.Preis, kEps) << l;
      EXPECT_NEAR(D(*Pos, ("FAKTOR2" + d).c_str()), c.Faktor2, kEps) << l;
      EXPECT_NEAR(D(*Pos, ("NETTO2" + d).c_str()), 2.50, kEps) << l;  // KalkEK 250 per 100
      EXPECT_NEAR(D(*Pos, ("ZEIT1" + d).c_str()), 3.46, kEps) << l;
      EXPECT_NEAR(D(*Pos, ("NETTO1" + d).c_str()), 1.23, kEps) << l;
    }
  }
}

TEST_F(Kalk, PercentUnitSwitchesFixedPricesOn) {
  // The head has fixed prices off on the three levels, so the True in the position can come only
  // from the unit "%". It fits the pricing of that unit, where the entered price is used and the
  // costs are not.
  Buffers({{"FESTON1", "False"}, {"FESTON2", "False"}, {"FESTON3", "False"}}, {});
  Mat->ClearBuffer();
  Set(*Mat, {{"M_Konto", "P1"}, {"Einheit", "%"}, {"Einkauf", "1"}});
  FromMaster('M', Mat.get());
  for (const char* f : {"FESTON1", "FESTON2", "FESTON3"}) EXPECT_EQ(T(*Pos, f), QStringLiteral("True")) << f;
}

TEST_F(Kalk, ServiceTakesCostsStatusAndFixedPrices) {
  // Shared by the cases; only StatDr is laid over it. The sales price 99.999 has to arrive rounded
  // as 100.00. The wage cost of 81 for 90 minutes is an hourly wage of 54, and taking out the
  // overheads of 2 and 10 % gives (54 - 2) / 110 x 100, about 47.27.
  const TFields service = {{"L_Konto", "L1"}, {"Bezeichn", "Heizung warten"}, {"Einheit", "Stk"}, {"Zeit1", "90"},
                           {"Netto1", "81"},  {"Netto2", "3"},  {"Netto3", "4"},  {"Netto4", "5"},  {"Netto5", "6"},
                           {"VK", "99,999"},  {"Festpr2", "0"}, {"Tab_Art", "2"}, {"Netto9", "12"}};
  struct TCase {
    const char* Name;
    const char* StatDr;
    TFields Head;
    bool StlPreis;
    const char* Kennung;
    int Art, PosStatDr;
    double Preis1, Stdlohn1;
    const char* Feston1;
  };
  // The fixed-price case needs both FESTON1 and group 2 in the head: the service's Festpr2 is 0,
  // so the price becomes 0 and FESTON1 is switched off in the position. With StlPreis false the
  // wage is the head's 40.
  const std::vector<TCase> cases = {
      {"plain", "0", {{"ANGEBLOHN1", "40"}, {"DRSTAT", "0"}}, false, "S", 0, 0, 100.00, 40, "False"},
      {"print status 1 makes a text position", "1", {{"ANGEBLOHN1", "40"}}, false, "T", 1, 0, 100.00, 40, "False"},
      {"print status 2 makes a lump-sum price", "2", {{"ANGEBLOHN1", "40"}}, false, "S", 0, 5, 100.00, 40, "False"},
      {"fixed price 0 turns the fixed price off",
       "0",
       {{"FESTON1", "True"}, {"FESTGR1", "2"}, {"ANGEBLOHN1", "40"}},
       false, "S", 0, 0, 0, 40, "False"},
      {"wage from the service with overheads taken out",
       "0",
       {{"ANGEBLOHN1", "40"}, {"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "2"}},
       true, "S", 0, 0, 100.00, 52.0 / 110 * 100, "False"},
      // Overheads of -100 % would divide by zero: the head's wage stays.
      {"overheads of -100 %", "0", {{"ANGEBLOHN1", "40"}, {"GEMKOSTEN", "-100"}}, true, "S", 0, 0, 100.00, 40, "False"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set in every pass, in both directions, so that a case does not inherit the switch from the
    // one before.
    BTRVI::StlPreisInPos = c.StlPreis;
    Buffers(c.Head, {});
    Lei->ClearBuffer();
    Set(*Lei, service);
    Set(*Lei, {{"StatDr", c.StatDr}});
    FromMaster('S', Lei.get());
    EXPECT_EQ(T(*Pos, "KENNUNG"), QString::fromLatin1(c.Kennung));
    EXPECT_EQ(int(D(*Pos, "ART")), c.Art);
    EXPECT_EQ(int(D(*Pos, "STATDR")), c.PosStatDr);
    EXPECT_NEAR(D(*Pos, "PREIS1"), c.Preis1, kEps);
    // 52 / 110 x 100 has no finite decimal or binary form, so the tolerance grows with the value
    // to leave room for the rounding of the stored real.
    EXPECT_NEAR(D(*Pos, "STDLOHN1"), c.Stdlohn1, 1e-9 * c.Stdlohn1 + kEps);
    EXPECT_EQ(T(*Pos, "FESTON1"), QString::fromLatin1(c.Feston1));
    EXPECT_NEAR(D(*Pos, "ZEIT11"), 90, kEps);
    EXPECT_NEAR(D(*Pos, "NETTO31"), 4, kEps);
    EXPECT_NEAR(D(*Pos, "NETTO53"), 6, kEps);
    EXPECT_NEAR(D(*Pos, "AKKORD_PREIS"), 12, kEps);
  }
}

TEST_F(Kalk, DeviceExternalWorkAndWageType) {
  // The article's unit "h" is replaced in both passes: by "Min." with 90 / 60 = 1.5, or by "Std."
  // with the full 90. The second pass works only because SetGeraetMin also makes the company
  // record be read again.
  for (bool perMinute : {true, false}) {
    SCOPED_TRACE(perMinute ? "per minute" : "per hour");
    SetGeraetMin(perMinute);
    Buffers({}, {});
    Ger->ClearBuffer();
    Set(*Ger, {{"G_Konto", "G1"}, {"Einheit", "h"}, {"StdSatz", "90"}});
    FromMaster('G', Ger.get());
    EXPECT_EQ(T(*Pos, "EM"), perMinute ? QStringLiteral("Min.") : QStringLiteral("Std."));
    for (const char* f : {"NETTO41", "NETTO42", "NETTO43"}) EXPECT_NEAR(D(*Pos, f), perMinute ? 1.5 : 90, kEps) << f;
  }

  // External work brings its price into cost type 3; checking level 2 shows that the levels beyond
  // the first are filled as well.
  Buffers({}, {});
  Frm->ClearBuffer();
  Set(*Frm, {{"F_Konto", "F1"}, {"Einheit", "Stk"}, {"Preis", "33,5"}});
  FromMaster('F', Frm.get());
  EXPECT_EQ(T(*Pos, "KENNUNG"), QStringLiteral("F"));
  EXPECT_NEAR(D(*Pos, "NETTO32"), 33.5, kEps);
  EXPECT_EQ(D(*Pos, "ZEIT12"), 0);  // a blank time is 0

  // The wage is 40 + 10 % + 2 = 46. With overheads the cost is 46 x 1.5 + 3 = 72 for the 60
  // minutes entered. KALKON1 follows from the same flag: switched on, a later pricing works the 72
  // out again from time and minute wage; switched off, the 46 is kept as a given cost.
  for (bool withoutOverheads : {false, true}) {
    SCOPED_TRACE(withoutOverheads ? "without overheads" : "with overheads");
    Buffers({{"GEMKOSTEN", "50"}, {"GEMKOSTENDM", "3"}, {"FESTON2", "True"}, {"FAKTOR12", "1,1"}}, {});
    Lha->ClearBuffer();
    Set(*Lha, {{"Konto", "L1"}, {"Lohn", "40"}, {"ZulProz", "10"}, {"Zul1", "2"},
               {"K_L_a", withoutOverheads ? "True" : "False"}});
    FromMaster('L', Lha.get());
    const double netto = withoutOverheads ? 46 : 72;
    EXPECT_EQ(T(*Pos, "EM"), QStringLiteral("Std"));
    EXPECT_EQ(D(*Pos, "MWST"), 1);
    EXPECT_NEAR(D(*Pos, "STDLOHN1"), 46, kEps);
    EXPECT_NEAR(D(*Pos, "NETTO11"), netto, kEps);
    EXPECT_NEAR(D(*Pos, "ZEIT11"), 60, kEps);
    EXPECT_NEAR(D(*Pos, "PREIS1"), netto, kEps);
    // Level 2 has the head's wage factor 1.1, giving 79.20 or 50.60, while level 1 has no factor
    // set and shows the cost unchanged.
    EXPECT_NEAR(D(*Pos, "PREIS2"), TForm_Controll::Round2(netto * 1.1), kEps);
    EXPECT_EQ(T(*Pos, "KALKON1"), withoutOverheads ? QStringLiteral("False") : QStringLiteral("True"));
  }
}

TEST_F(Kalk, ManualKindTakesHeadDefaultsOnly) {
  // Head and position disagree on purpose. STATDR, FESTON1, the wage and the factors come from the
  // head; VKON1 is switched off and KALKON1 on. Text, unit, cost and quantity entered by hand must
  // stay, since there is no master to take them from.
  Buffers({{"DRSTAT", "2"}, {"FESTON1", "True"}, {"ANGEBLOHN1", "55"}, {"FAKTOR11", "1,3"}, {"FAKTOR53", "0,9"}},
          {{"KENNUNG", "X"}, {"POSBEZ1", "Eigener Text"}, {"EM", "m"}, {"STATDR", "0"}, {"VKON1", "True"},
           {"KALKON1", "False"}, {"NETTO21", "8"}, {"MENGE01", "2,5"}, {"UNTERPOS", "1"}});
  FromMaster('X', nullptr);
  EXPECT_EQ(T(*Pos, "POSBEZ1"), QStringLiteral("Eigener Text"));
  EXPECT_EQ(T(*Pos, "EM"), QStringLiteral("m"));
  EXPECT_EQ(D(*Pos, "STATDR"), 2);
  EXPECT_EQ(T(*Pos, "FESTON1"), QStringLiteral("True"));
  EXPECT_EQ(T(*Pos, "VKON1"), QStringLiteral("False"));
  EXPECT_EQ(T(*Pos, "KALKON1"), QStringLiteral("True"));
  EXPECT_NEAR(D(*Pos, "STDLOHN1"), 55, kEps);
  EXPECT_NEAR(D(*Pos, "FAKTOR11"), 1.3, kEps);
  EXPECT_NEAR(D(*Pos, "FAKTOR53"), 0.9, kEps);
  EXPECT_NEAR(D(*Pos, "NETTO21"), 8, kEps);
  EXPECT_NEAR(D(*Pos, "MENGE01"), 2.5, kEps);
  EXPECT_EQ(D(*Pos, "UNTERPOS"), 1);  // kept, though no step reads it
}

// A row taken from the supplier prices brings its purchase price as the material cost of every
// level and its sales price per price unit.
TEST_F(Kalk, SupplierPriceBringsItsPurchasePrice) {
  // Go by the effect here: with true the supplier price call is made, and the end of this test
  // expects no call with false.
  BTRVI::OhneLip = true;
  TLiefPreisCall seen;
  bool take = true;
  // Stands in for the selection window. The call is copied on entry, before the result is filled,
  // so seen shows what the engine asked for. take is captured by reference, which lets the loop
  // switch between choosing a row and cancelling. Einkauf 99 and KalkEK 7.5 differ so that the
  // check on NETTO21 to NETTO23 shows which of them is used.
  SetLief_PreisHook([&](QWidget*, TLiefPreisCall& call) {
    seen = call;
    if (!take) return false;
    call.Result.LiefNr = QStringLiteral("70002");
    call.Result.Einkauf = 99;
    call.Result.KalkEK = 7.5;
    call.Result.VerkaufPE = 12;
    return true;
  });
  for (bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "taken" : "cancelled");
    take = taken;
    // Level 2 is in a fixed-price group but has no fixed price switched on: its 33 must survive
    // whether a row is taken or not, while level 1 gets the sales price 12 or, after cancelling,
    // the article's 8.
    Buffers({{"FESTGR2", "1"}}, {{"PREIS2", "33"}});
    Mat->ClearBuffer();
    Set(*Mat, {{"M_Konto", "M7"}, {"LiefNr", "70001"}, {"Einkauf", "5"}, {"Verkauf", "8"}});
    FromMaster('M', Mat.get());
    EXPECT_EQ(seen.ArtikelNr, QStringLiteral("M7"));
    EXPECT_EQ(seen.LiefNr, QStringLiteral("70001"));
    EXPECT_TRUE(seen.ShowOnlyOnChoice);
    EXPECT_EQ(T(*Pos, "LIEFERNR"), taken ? QStringLiteral("70002") : QStringLiteral("70001"));
    for (const char* field : {"NETTO21", "NETTO22", "NETTO23"}) EXPECT_NEAR(D(*Pos, field), taken ? 99 : 5, kEps) << field;
    EXPECT_NEAR(D(*Pos, "PREIS1"), taken ? 12 : 8, kEps);
    EXPECT_NEAR(D(*Pos, "PREIS2"), 33, kEps);  // fixed-price group without fixed price: kept
  }
  // Without supplier prices the window is not asked.
  BTRVI::OhneLip = false;
  // Emptied first; otherwise the article number left from the loop would make an unasked window
  // look asked.
  seen = TLiefPreisCall();
  FromMaster('M', Mat.get());
  EXPECT_TRUE(seen.ArtikelNr.isEmpty());
}

// ---- price alignment -----------------------------------------------------------------------

TEST_F(Kalk, ServiceLinesSumPerCostType) {
  // Takes the hourly wage from the wage lines of the bill of materials. The last part of the test
  // switches it off and expects the head's wage of 38 for the same position.
  BTRVI::StlPreisInPos = true;
  InsertHead({{"ANGEBLOHN2", "38"}});
  Insert(*Mat, {{"M_Konto", "M1"}, {"Einkauf", "10"}, {"KalkFaktor", "1"}});
  Insert(*Frm, {{"F_Konto", "F1"}, {"Preis", "7"}});
  Insert(*Lha, {{"Konto", "L40"}, {"Gesamt", "40"}});
  Insert(*Lha, {{"Konto", "L55"}, {"Gesamt", "55"}});
  Insert(*Lei, {{"L_Konto", "S1"}, {"Netto2", "3"}, {"Netto3", "4"}, {"Netto4", "5"}, {"Netto5", "6"}});

  // Three material lines of 2 at 10: 60.00; the stored line prices are refreshed too.
  const int32_t p10 = InsertPosition(QStringLiteral("10"), {{"KENNUNG", "S"}, {"POS_KONTO", "S1"}, {"NETTO32", "1"}});
  for (int n = 1; n <= 3; ++n) InsertLine(QStringLiteral("10"), n, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge2", "2"}, {"Fakt2", "1"}});
  // Wage lines of 120 and 60 minutes at 40 and 55, and an external work line.
  const int32_t p20 = InsertPosition(QStringLiteral("20"), {{"KENNUNG", "S"}, {"POS_KONTO", "S1"}, {"NETTO22", "9"}});
  InsertLine(QStringLiteral("20"), 1, {{"Art1", "L"}, {"Konto", "L40"}, {"Menge2", "120"}});
  InsertLine(QStringLiteral("20"), 2, {{"Art1", "L"}, {"Konto", "L55"}, {"Menge2", "60"}});
  InsertLine(QStringLiteral("20"), 3, {{"Art1", "F"}, {"Konto", "F1"}, {"Menge2", "3"}, {"Fakt2", "2"}});
  // No lines: the service's costs.
  const int32_t p30 = InsertPosition(QStringLiteral("30"), {{"KENNUNG", "S"}, {"POS_KONTO", "S1"}});

  QStringList messages;
  // The inserts left position 30 in the buffer, so the one to align has to be read first. It is
  // read once more after Align so that the checks see the stored record.
  ReadPosition(p10);
  ASSERT_EQ(Align(2, true, true, messages), 0);
  ReadPosition(p10);
  EXPECT_NEAR(D(*Pos, "NETTO22"), 60, kEps);
  EXPECT_NEAR(D(*Pos, "NETTO32"), 1, kEps);  // no external work line: kept
  // Position 10 has lines but no wage line. With the wage coming from the bill of materials it
  // stays 0 and does not fall back to the head's 38.
  EXPECT_NEAR(D(*Pos, "STDLOHN2"), 0, kEps);
  ReadLine(QStringLiteral("10"), 2);
  EXPECT_NEAR(D(*Pma, "Preis2_2"), 10, kEps);

  ReadPosition(p20);
  ASSERT_EQ(Align(2, true, true, messages), 0);
  ReadPosition(p20);
  EXPECT_NEAR(D(*Pos, "STDLOHN2"), 45, kEps);
  EXPECT_NEAR(D(*Pos, "NETTO22"), 9, kEps);  // no material line: kept
  EXPECT_NEAR(D(*Pos, "NETTO32"), 42, kEps);

  // With no lines the service's own costs Netto2 to Netto5 go to cost types 2 to 5 of the aligned
  // level.
  ReadPosition(p30);
  ASSERT_EQ(Align(2, true, true, messages), 0);
  ReadPosition(p30);
  for (auto [f, v] : {std::pair{"NETTO22", 3.0}, std::pair{"NETTO32", 4.0}, std::pair{"NETTO42", 5.0}, std::pair{"NETTO52", 6.0}})
    EXPECT_NEAR(D(*Pos, f), v, kEps) << f;
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

  // With the wage from the bill of materials off, the head's wage.
  BTRVI::StlPreisInPos = false;
  ReadPosition(p20);
  ASSERT_EQ(Align(2, true, true, messages), 0);
  // Read from the buffer as Align left it, with no re-read in between.
  EXPECT_NEAR(D(*Pos, "STDLOHN2"), 38, kEps);
}

// The lines of a position are its numbers 1, 2, 3 ... up to the first one missing: a line
// after a gap and the next position's lines stay as they are.
TEST_F(Kalk, TheLinesEndAtTheFirstMissingNumberAndAtTheNextPosition) {
  InsertHead({});
  Insert(*Mat, {{"M_Konto", "M1"}, {"Einkauf", "10"}, {"KalkFaktor", "1"}});
  // The two positions have neighbouring numbers, and the next one's lines carry on where the first
  // one's end. A walk that compared only the line number and not the position would take them in
  // and raise the cost above 10 per line.
  struct TCase {
    const char* Name;
    const char* Own;    // the position's number
    const char* Next;   // the next position's number
    std::vector<int> OwnLines, NextLines;
    double Cost;        // NETTO21 after the refresh: 10 for each line taken
  };
  const TCase cases[] = {
      {"a gap after line 2", "10", "11", {1, 2, 4}, {3}, 20},
      {"the next position's line 3", "20", "21", {1, 2}, {3, 4}, 20},
      {"a single line", "30", "31", {1}, {2}, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString own = QString::fromLatin1(c.Own), next = QString::fromLatin1(c.Next);
    // NETTO21 starts at 3 and the stored line prices at 1, while the master says 10. A refreshed
    // line is thus recognisable by 10 and an untouched one by 1.
    const int32_t at = InsertPosition(own, {{"KENNUNG", "S"}, {"NETTO21", "3"}});
    InsertPosition(next, {{"KENNUNG", "S"}});
    for (int n : c.OwnLines)
      InsertLine(own, n, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge1", "1"}, {"Fakt1", "1"}, {"Preis2_1", "1"}});
    for (int n : c.NextLines)
      InsertLine(next, n, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge1", "1"}, {"Fakt1", "1"}, {"Preis2_1", "1"}});
    ReadPosition(at);
    QStringList messages;
    ASSERT_EQ(Align(1, true, true, messages), 0);
    ReadPosition(at);
    EXPECT_NEAR(D(*Pos, "NETTO21"), c.Cost, kEps);
    for (size_t i = 0; i < c.OwnLines.size(); ++i) {
      ReadLine(own, c.OwnLines[i]);
      // Line number and place in the list agree as long as there is no gap. For {1, 2, 4} the
      // third entry is 4 instead of 3, so that line must still hold its old price of 1.
      EXPECT_NEAR(D(*Pma, "Preis2_1"), c.OwnLines[i] == int(i) + 1 ? 10 : 1, kEps) << c.OwnLines[i];
    }
    for (int n : c.NextLines) {
      ReadLine(next, n);
      EXPECT_NEAR(D(*Pma, "Preis2_1"), 1, kEps) << n;
    }
  }
}

TEST_F(Kalk, WageLinesWithoutTimeTakeTheHeadsOverheadValue) {
  // The line has a valid wage type but 0 minutes, so there is no time to average over. Neither the
  // line's 40 nor the head's 38 is expected then, but the head's GEMKOSTENDM of 4.
  BTRVI::StlPreisInPos = true;
  InsertHead({{"ANGEBLOHN1", "38"}, {"GEMKOSTENDM", "4"}});
  Insert(*Lha, {{"Konto", "L40"}, {"Gesamt", "40"}});
  InsertPosition(QStringLiteral("10"), {{"KENNUNG", "X"}});
  InsertLine(QStringLiteral("10"), 1, {{"Art1", "L"}, {"Konto", "L40"}, {"Menge1", "0"}});
  QStringList messages;
  ASSERT_EQ(Align(1, true, true, messages), 0);
  EXPECT_NEAR(D(*Pos, "STDLOHN1"), 4, kEps);
}

TEST_F(Kalk, MissingMastersAreReportedAndChangeNothing) {
  // Wage type L40 is the only master record in the files; L99, M9, S1 and S9 are left out on
  // purpose. Each position starts with a cost that must still be there after the alignment, which
  // nevertheless returns 0.
  InsertHead({});
  Insert(*Lha, {{"Konto", "L40"}, {"Gesamt", "40"}});
  const int32_t p10 = InsertPosition(QStringLiteral("10"), {{"KENNUNG", "S"}, {"POS_KONTO", "S1"}, {"NETTO21", "5"},
                                                            {"STDLOHN1", "33"}});
  InsertLine(QStringLiteral("10"), 1, {{"Art1", "L"}, {"Konto", "L99"}, {"Menge1", "60"}, {"Preis1_1", "70"}});
  InsertLine(QStringLiteral("10"), 2, {{"Art1", "M"}, {"Konto", "M9"}, {"Menge1", "2"}, {"Fakt1", "1"}, {"Preis2_1", "4"}});
  const int32_t p20 = InsertPosition(QStringLiteral("20"), {{"KENNUNG", "M"}, {"POS_KONTO", "M9"}, {"NETTO21", "13"}});
  const int32_t p30 = InsertPosition(QStringLiteral("30"), {{"KENNUNG", "S"}, {"POS_KONTO", "S9"}, {"NETTO21", "14"}});
  QStringList messages;
  ReadPosition(p10);
  // Position 10 has lines, so its costs come from them and the missing service S1 is not reported;
  // the expected list has no entry for it.
  ASSERT_EQ(Align(1, true, true, messages), 0);
  ReadPosition(p10);
  // A line whose article is gone adds its stored price but refreshes no cost type; a wage line
  // whose wage type is gone counts for nothing.
  EXPECT_NEAR(D(*Pos, "NETTO21"), 5, kEps);
  EXPECT_NEAR(D(*Pos, "STDLOHN1"), 33, kEps);
  ReadPosition(p20);
  ASSERT_EQ(Align(1, true, true, messages), 0);
  EXPECT_NEAR(D(*Pos, "NETTO21"), 13, kEps);
  ReadPosition(p30);
  ASSERT_EQ(Align(1, true, true, messages), 0);
  EXPECT_NEAR(D(*Pos, "NETTO21"), 14, kEps);
  // The list has collected over the three calls, so it also fixes the order: the lines of position
  // 10 by line number, then positions 20 and 30. A service without lines gets a text of its own.
  EXPECT_EQ(messages, QStringList({
                          QStringLiteral("- Kommnr./Pos. 4711/10: Stck.-Lohnart \"L99\" existiert nicht in den Stammdaten."),
                          QStringLiteral("- Kommnr./Pos. 4711/10: Stck.-Material \"M9\" existiert nicht in den Stammdaten."),
                          QStringLiteral("- Kommnr./Pos. 4711/20: Material \"M9\" existiert nicht in den Stammdaten."),
                          QStringLiteral("- Kommnr./Pos. 4711/30: Leistung ohne Sütckliste \"S9\" existiert nicht in den Stammdaten."),
                      }));
}

TEST_F(Kalk, ArticlePositionsTakeTheirMastersCost) {
  // Level 3 is used so that a result written to a fixed level would be noticed. The material comes
  // to 20 / 2 / 10 = 1.0 through its factor and price unit, the device to 45 / 60 = 0.75 through
  // the minute setting. A wage type sets the hourly wage and not a cost.
  BTRVI::MitPreisEinh = true;
  InsertHead({{"ANGEBLOHN3", "41"}});
  Insert(*Mat, {{"M_Konto", "M1"}, {"Einkauf", "20"}, {"KalkFaktor", "2"}, {"Preiseinheit", "10"}});
  Insert(*Ger, {{"G_Konto", "G1"}, {"StdSatz", "45"}});
  Insert(*Frm, {{"F_Konto", "F1"}, {"Preis", "12,5"}});
  Insert(*Lha, {{"Konto", "L1"}, {"Gesamt", "44"}});
  struct TCase {
    const char* Kind;
    const char* Account;
    const char* Field;
    double Value;
  };
  SetGeraetMin(true);
  const std::vector<TCase> cases = {
      {"M", "M1", "NETTO23", 1.0}, {"G", "G1", "NETTO43", 0.75}, {"F", "F1", "NETTO33", 12.5}, {"L", "L1", "STDLOHN3", 44}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    InsertPosition(QString::number(++n), {{"KENNUNG", c.Kind}, {"POS_KONTO", c.Account}});
    QStringList messages;
    ASSERT_EQ(Align(3, true, true, messages), 0);
    EXPECT_NEAR(D(*Pos, c.Field), c.Value, kEps);
    EXPECT_TRUE(messages.isEmpty());
    // Without refreshing, M, G and F take the head's wage.
    Recalculate(3, messages);
    EXPECT_NEAR(D(*Pos, "STDLOHN3"), std::string(c.Kind) == "L" ? 44 : 41, kEps);
  }
}

TEST_F(Kalk, RecalculationReadsNoMasterAndWritesNothing) {
  // None of M1, L1 and S1 exists as a master here. That no message appears shows that the
  // recalculation does not look for them, and the wage of 50 can come only from the price stored
  // in the wage line.
  BTRVI::StlPreisInPos = true;
  InsertHead({{"ANGEBLOHN1", "38"}, {"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "6"}});
  const int32_t p10 = InsertPosition(QStringLiteral("10"), {{"KENNUNG", "S"}, {"POS_KONTO", "S1"}, {"NETTO21", "5"}});
  InsertLine(QStringLiteral("10"), 1, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge1", "2"}, {"Fakt1", "1"}, {"Preis2_1", "4"}});
  InsertLine(QStringLiteral("10"), 2, {{"Art1", "L"}, {"Konto", "L1"}, {"Menge1", "30"}, {"Preis1_1", "50"}});
  ReadLine(QStringLiteral("10"), 1);
  // A byte copy of the whole line, so that a change to a field this test does not name would be
  // noticed too.
  const QByteArray lineBefore(reinterpret_cast<const char*>(Pma->Buffer()), Pma->RecordLength());
  ReadPosition(p10);
  QStringList messages;
  ASSERT_EQ(Recalculate(1, messages), 0);
  EXPECT_NEAR(D(*Pos, "STDLOHN1"), 50, kEps);  // from the wage line
  EXPECT_NEAR(D(*Pos, "NETTO21"), 5, kEps);    // material lines count only when refreshed
  EXPECT_TRUE(messages.isEmpty());
  ReadLine(QStringLiteral("10"), 1);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Pma->Buffer()), Pma->RecordLength()), lineBefore);
  ReadPosition(p10);
  EXPECT_NEAR(D(*Pos, "STDLOHN1"), 0, kEps);  // the file still holds the old record

  // A wage position: its wage cost from time at the minute wage; a hand-entered one stays.
  InsertPosition(QStringLiteral("20"), {{"KENNUNG", "L"}, {"STDLOHN1", "60"}, {"ZEIT11", "30"}, {"KALKON1", "True"}});
  ASSERT_EQ(Recalculate(1, messages), 0);
  EXPECT_NEAR(D(*Pos, "NETTO11"), 36, kEps);
  InsertPosition(QStringLiteral("30"), {{"KENNUNG", "L"}, {"STDLOHN1", "60"}, {"ZEIT11", "30"}, {"KALKON1", "False"},
                                        {"NETTO11", "17"}});
  ASSERT_EQ(Recalculate(1, messages), 0);
  EXPECT_NEAR(D(*Pos, "NETTO11"), 17, kEps);
}

TEST_F(Kalk, KindOfOtherLengthIsLeftAlone) {
  InsertHead({{"ANGEBLOHN1", "38"}});
  // An empty kind and a blank one. The position exists only in the buffer, and the record is
  // compared as a whole: the wage stays 12 although the head offers 38, and no master is reported
  // as missing.
  for (const char* kind : {"", " "}) {
    SCOPED_TRACE(std::string("'") + kind + "'");
    Pos->ClearBuffer();
    Set(*Pos, {{"KENNUNG", kind}, {"POS_KONTO", "M1"}, {"STDLOHN1", "12"}, {"NETTO21", "3"}});
    const QByteArray before(reinterpret_cast<const char*>(Pos->Buffer()), Pos->RecordLength());
    QStringList messages;
    EXPECT_EQ(Align(1, true, true, messages), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Pos->Buffer()), Pos->RecordLength()), before);
    EXPECT_TRUE(messages.isEmpty());
  }
}

// The alignment without storing: lines found by their key are rewritten in place.
TEST_F(Kalk, RefreshAloneRewritesTheLines) {
  // The line is inserted without a price, so the 10 must have been written by the alignment
  // although store is off. The record count of 1 shows that the line was updated and not added a
  // second time.
  InsertHead({});
  Insert(*Mat, {{"M_Konto", "M1"}, {"Einkauf", "10"}, {"KalkFaktor", "1"}});
  InsertPosition(QStringLiteral("10"), {{"KENNUNG", "S"}});
  InsertLine(QStringLiteral("10"), 1, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge1", "1"}, {"Fakt1", "1"}});
  QStringList messages;
  EXPECT_EQ(Align(1, true, false, messages), 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  ReadLine(QStringLiteral("10"), 1);
  EXPECT_NEAR(D(*Pma, "Preis2_1"), 10, kEps);
  EXPECT_EQ(Pma->RecordCount(), 1);
}

// The alignment's three levels in one walk leave the files, the position's buffer and the
// messages as the three single-level calls in turn do (a missing master is told once), for
// every kind of position and line, with quantities and factors differing per level, refreshed
// and stored as well as recalculated only.
TEST_F(Kalk, AllLevelsInOneWalkLeaveWhatLevelByLevelLeaves) {
  BTRVI::StlPreisInPos = true;
  BTRVI::MitPreisEinh = true;
  InsertHead({{"ANGEBLOHN1", "38"}, {"ANGEBLOHN2", "40"}, {"ANGEBLOHN3", "42"}, {"GEMKOSTEN", "10"},
              {"GEMKOSTENDM", "6"}});
  Insert(*Mat, {{"M_Konto", "M1"}, {"Einkauf", "20"}, {"KalkFaktor", "2"}, {"Preiseinheit", "10"},
                {"Zus_Faktor1", "1,1"}, {"M_GemKosten", "5"}});
  Insert(*Ger, {{"G_Konto", "G1"}, {"StdSatz", "45,555"}});
  Insert(*Frm, {{"F_Konto", "F1"}, {"Preis", "12,5"}});
  Insert(*Lha, {{"Konto", "L1"}, {"Gesamt", "44"}});
  Insert(*Lei, {{"L_Konto", "S1"}, {"Netto2", "3"}, {"Netto3", "4"}, {"Netto4", "5"}, {"Netto5", "6"}});
  // Makes three fields out of one name: perLevel("Menge", "2", "120", "0,5") gives Menge1, Menge2
  // and Menge3. TFields holds bare pointers, so the composed names must outlive the call. A list
  // does not move its elements when it grows; in a vector the pointers taken earlier could dangle.
  auto perLevel = [](const char* field, const char* v1, const char* v2, const char* v3) {
    static std::list<std::string> names;  // kept alive, and in place, for the pairs' pointers
    TFields f;
    for (auto [l, v] : {std::pair{1, v1}, std::pair{2, v2}, std::pair{3, v3}}) {
      names.push_back(std::string(field) + std::to_string(l));
      f.emplace_back(names.back().c_str(), v);
    }
    return f;
  };
  struct TLine {
    const char* Art;
    const char* Konto;
  };
  struct TCase {
    const char* Name;
    TFields Position;
    std::vector<TLine> Lines;
  };
  const std::vector<TCase> cases = {
      {"service with a line of every kind and a missing article",
       {{"KENNUNG", "S"}, {"POS_KONTO", "S1"}, {"NETTO21", "7"}, {"STDLOHN2", "33"}},
       {{"S", "S1"}, {"M", "M1"}, {"G", "G1"}, {"F", "F1"}, {"L", "L1"}, {"M", "M9"}, {"L", "L9"}}},
      {"manual position with lines", {{"KENNUNG", "X"}, {"NETTO32", "2"}}, {{"M", "M1"}, {"L", "L1"}}},
      {"service without lines", {{"KENNUNG", "S"}, {"POS_KONTO", "S1"}}, {}},
      {"service without lines or master", {{"KENNUNG", "S"}, {"POS_KONTO", "S9"}}, {}},
      {"material", {{"KENNUNG", "M"}, {"POS_KONTO", "M1"}}, {}},
      {"missing material", {{"KENNUNG", "M"}, {"POS_KONTO", "M9"}, {"NETTO21", "13"}}, {}},
      {"device", {{"KENNUNG", "G"}, {"POS_KONTO", "G1"}}, {}},
      {"external work", {{"KENNUNG", "F"}, {"POS_KONTO", "F1"}}, {}},
      {"wage type", {{"KENNUNG", "L"}, {"POS_KONTO", "L1"}, {"KALKON2", "True"}, {"ZEIT12", "30"}}, {}},
  };
  auto record = [](const TVAccess& a) { return QByteArray(reinterpret_cast<const char*>(a.Buffer()), a.RecordLength()); };
  int number = 0;
  for (const TCase& c : cases) {
    const QString posNr = QString::number(++number * 10);
    TFields fields = c.Position;
    // Appended after the case's own fields and therefore winning over them: STDLOHN2 33 is set
    // again with an empty text, and ZEIT12 30 becomes 45.
    for (const TFields& f : {perLevel("STDLOHN", "50", "", "55"), perLevel("ZEIT1", "30", "45", "0")})
      fields.insert(fields.end(), f.begin(), f.end());
    const int32_t at = InsertPosition(posNr, fields);
    for (size_t n = 0; n < c.Lines.size(); ++n) {
      // Stored prices on single levels give the recalculation, and the lines whose master is
      // missing, a value to work with that differs from the master's.
      TFields line = {{"Art1", c.Lines[n].Art}, {"Konto", c.Lines[n].Konto}, {"Preis2_2", "4"}, {"Preis1_3", "70"}};
      for (const TFields& f : {perLevel("Menge", "2", "120", "0,5"), perLevel("Fakt", "1", "1,5", "3"),
                               perLevel("Zeit", "10", "0", "20")})
        line.insert(line.end(), f.begin(), f.end());
      InsertLine(posNr, int(n) + 1, line);
    }
    ReadPosition(at);
    // The starting state of the position and its lines. Each run puts it back at its end, so that
    // both ways of walking the levels, and the three modes after one another, start from identical
    // records.
    const QByteArray position0 = record(*Pos);
    std::vector<QByteArray> lines0;
    for (size_t n = 1; n <= c.Lines.size(); ++n) {
      ReadLine(posNr, int(n));
      lines0.push_back(record(*Pma));
    }
    // The position's record, its buffer and its lines after a run, and the files as before.
    struct TAfter {
      QByteArray Stored, Buffer;
      std::vector<QByteArray> Lines;
      QStringList Messages;
    };
    // Runs the levels one way or the other and collects what is left. The three single calls
    // report a missing master once per level, so duplicates are removed there before the lists are
    // compared.
    auto run = [&](bool refresh, bool store, bool oneWalk) {
      TAfter a;
      ReadPosition(at);
      if (oneWalk) {
        EXPECT_EQ(Engine.UpdateLevelsFromMaster(QString(), QString(), QString(), QString(), Head.get(), Pos.get(),
                                                Pos.get(), Mat.get(), Lei.get(), Ger.get(), Frm.get(), Lha.get(),
                                                Pma.get(), 1, 3, refresh, store, a.Messages),
                  0);
      } else {
        for (int level = 1; level <= 3; ++level) EXPECT_EQ(Align(level, refresh, store, a.Messages), 0);
        a.Messages.removeDuplicates();
      }
      // The buffer has to be taken before ReadPosition replaces it with the stored record.
      a.Buffer = record(*Pos);
      ReadPosition(at);
      a.Stored = record(*Pos);
      // The record just read is still the current one, so the update puts the saved bytes back in
      // its place. The lines are restored in the same way below.
      Pos->CopyToBuffer(position0.constData(), int(position0.size()), 0);
      EXPECT_EQ(Pos->Update(), 0);
      for (size_t n = 1; n <= c.Lines.size(); ++n) {
        ReadLine(posNr, int(n));
        a.Lines.push_back(record(*Pma));
        Pma->CopyToBuffer(lines0[n - 1].constData(), int(lines0[n - 1].size()), 0);
        EXPECT_EQ(Pma->Update(), 0);
      }
      return a;
    };
    // Refreshed and stored, refreshed only, and recalculated only. In the last mode the master
    // accessors are still passed, unlike in Recalculate.
    for (auto [refresh, store] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, false}}) {
      SCOPED_TRACE(std::string(c.Name) + (refresh ? store ? ", stored" : ", refreshed" : ", recalculated"));
      const TAfter byLevel = run(refresh, store, false);
      const TAfter oneWalk = run(refresh, store, true);
      EXPECT_EQ(oneWalk.Buffer, byLevel.Buffer);
      EXPECT_EQ(oneWalk.Stored, byLevel.Stored);
      EXPECT_EQ(oneWalk.Lines, byLevel.Lines);
      EXPECT_EQ(oneWalk.Messages, byLevel.Messages);
      // Two runs that did nothing would agree as well, so the lines must differ from their
      // starting state.
      if (refresh && !c.Lines.empty()) {
        EXPECT_NE(byLevel.Lines, lines0);  // the case does refresh them
      }
    }
  }
}

// ---- the whole document and other workstations -----------------------------------------------

TEST_F(Kalk, RepriceDocumentPricesEveryPositionOnce) {
  InsertHead({});
  const TFields costs = {{"MENGE01", "2"}, {"NETTO21", "10"}, {"FAKTOR21", "1"}, {"NETTO22", "20"}, {"FAKTOR22", "1"}};
  std::vector<int32_t> positions;
  for (int i = 1; i <= 4; ++i) {
    positions.push_back(InsertPosition(QString::number(i), costs));
    // A text between positions is not priced.
    if (i == 2) InsertPosition(QString(), {{"KZ", "X"}, {"KENNUNG", "T"}});
  }
  // The text was inserted directly after the second position, and its address is taken to be the
  // next number. The test depends on records being numbered consecutively as they are inserted.
  const int32_t text = positions[1] + 1;
  // A chain that points back ends the walk.
  Pos->SetPosition(LastPosition);
  ASSERT_EQ(Pos->GetDirect(), 0);
  // The chain now runs 1, 2, text, 3, 4 and back to 2. The walk must stop there: a count of 4
  // shows that position 2 is not priced twice and the text not counted.
  Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(positions[1]));
  ASSERT_EQ(Pos->Update(), 0);
  Head->SetIndexNumber(6);
  Head->ClearBuffer();
  Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kProject));
  ASSERT_EQ(Head->GetEqual(), 0);
  // The levels are given as 2, then 1, because GESAMT is left by the last one: 2 x 10 = 20 is
  // expected, whereas the reverse order would leave 40.
  const TPos_Kalk::TRepriceResult r = Engine.RepriceDocument(*Head, *Pos, {2, 1});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Count, 4);
  for (int32_t p : positions) {
    ReadPosition(p);
    EXPECT_NEAR(D(*Pos, "PREIS1"), 10, kEps);
    EXPECT_NEAR(D(*Pos, "PREIS2"), 20, kEps);
    EXPECT_NEAR(D(*Pos, "GESAMT"), 20, kEps);  // the last level priced
  }
  ReadPosition(text);
  EXPECT_EQ(D(*Pos, "GESAMT"), 0);
}

TEST_F(Kalk, PositionHeldElsewhereUndoesTheWholeRepricing) {
  InsertHead({});
  std::vector<int32_t> positions;
  for (int i = 1; i <= 5; ++i)
    positions.push_back(InsertPosition(QString::number(i), {{"MENGE01", "1"}, {"NETTO21", "10"}, {"FAKTOR21", "1"}}));
  // The fourth of five, so that three positions have been priced before the walk meets the lock
  // and there is something to undo.
  const int32_t held = positions[3];
  // Same procedure as HoldLineElsewhere, but for the position file. The head must be read again
  // after OpenAll, because the new accessors start without a current record.
  CloseAll();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, held]() -> std::shared_ptr<void> {
    auto pos = Open("POS_Table", "KZ_LTP_1.DAT");
    pos->SetPosition(held);
    if (pos->GetDirect(200) != 0) return nullptr;
    return std::shared_ptr<void>(std::move(pos));
  }));
  OpenAll();
  Head->SetIndexNumber(6);
  Head->ClearBuffer();
  Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kProject));
  ASSERT_EQ(Head->GetEqual(), 0);
  const TPos_Kalk::TRepriceResult r = Engine.RepriceDocument(*Head, *Pos, {1});
  // Status 84 stands for a record held by another workstation, and PosNr names the position that
  // was in the way.
  EXPECT_EQ(r.Status, 84);
  EXPECT_EQ(r.PosNr, QStringLiteral("4"));
  holder.Release();
  // Checked after the holder has let go. The first three must show 0 again just like the two that
  // were not reached. The depth of 0 below shows that the transaction was ended and not left open
  // for later calls.
  for (int32_t p : positions) {
    ReadPosition(p);
    EXPECT_EQ(D(*Pos, "PREIS1"), 0) << p;
    EXPECT_EQ(D(*Pos, "GESAMT"), 0) << p;
  }
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
}

TEST_F(Kalk, LineHeldElsewhereRollsThePositionBack) {
  InsertHead({});
  Insert(*Mat, {{"M_Konto", "M1"}, {"Einkauf", "10"}, {"KalkFaktor", "1"}});
  const int32_t p10 = InsertPosition(QStringLiteral("10"), {{"KENNUNG", "S"}, {"NETTO21", "3"}});
  for (int n = 1; n <= 3; ++n)
    InsertLine(QStringLiteral("10"), n, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge1", "1"}, {"Fakt1", "1"}, {"Preis2_1", "1"}});
  ReadLine(QStringLiteral("10"), 2);
  const int32_t held = Pma->Position();
  TLockHolderProcess holder;
  ASSERT_TRUE(HoldLineElsewhere(holder, held));
  ReadPosition(p10);
  QStringList messages;
  EXPECT_EQ(Align(1, true, true, messages), 84);
  EXPECT_EQ(messages, QStringList(QStringLiteral("- Kommnr./Pos. 4711/10: wird an einem anderen Arbeitsplatz bearbeitet.")));
  holder.Release();
  ReadLine(QStringLiteral("10"), 1);
  EXPECT_NEAR(D(*Pma, "Preis2_1"), 1, kEps);
  ReadPosition(p10);
  EXPECT_NEAR(D(*Pos, "NETTO21"), 3, kEps);
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
  // Released, the alignment goes through.
  ReadPosition(p10);
  // The same call succeeds once the lock is gone, so the failed attempt left nothing behind that
  // blocks it. Three lines at 10 give 30 in place of the stored 3.
  EXPECT_EQ(Align(1, true, true, messages), 0);
  ReadPosition(p10);
  EXPECT_NEAR(D(*Pos, "NETTO21"), 30, kEps);
}

// A line the refresh leaves as it is stored is not written: another workstation holding it is
// not in the way, while the line that changes and the position are written; a held line that
// changes still rolls the position back (LineHeldElsewhereRollsThePositionBack).
TEST_F(Kalk, ALineTheRefreshLeavesAsItIsIsNotWritten) {
  InsertHead({});
  Insert(*Mat, {{"M_Konto", "M1"}, {"Einkauf", "10"}, {"KalkFaktor", "1"}});
  const int32_t p10 = InsertPosition(QStringLiteral("10"), {{"KENNUNG", "S"}, {"NETTO21", "3"}});
  InsertLine(QStringLiteral("10"), 1, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge1", "1"}, {"Fakt1", "1"}, {"Preis2_1", "10"}});
  InsertLine(QStringLiteral("10"), 2, {{"Art1", "M"}, {"Konto", "M1"}, {"Menge1", "2"}, {"Fakt1", "1"}, {"Preis2_1", "1"}});
  ReadLine(QStringLiteral("10"), 1);
  const int32_t held = Pma->Position();
  // The bytes of the held line are compared afterwards as a whole, which also rules out a write
  // that changed some other field.
  const std::vector<uint8_t> heldBefore(Pma->Buffer(), Pma->Buffer() + Pma->DataLength());
  TLockHolderProcess holder;
  ASSERT_TRUE(HoldLineElsewhere(holder, held));
  ReadPosition(p10);
  QStringList messages;
  EXPECT_EQ(Align(1, true, true, messages), 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  holder.Release();
  ReadLine(QStringLiteral("10"), 1);
  EXPECT_EQ(std::vector<uint8_t>(Pma->Buffer(), Pma->Buffer() + Pma->DataLength()), heldBefore);
  ReadLine(QStringLiteral("10"), 2);
  EXPECT_NEAR(D(*Pma, "Preis2_1"), 10, kEps);
  ReadPosition(p10);
  EXPECT_NEAR(D(*Pos, "NETTO21"), 30, kEps);
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
}

// ---- the calculation windows' calls ----------------------------------------------------------

TEST_F(Kalk, WindowCallsWithoutTheirWindowSayItIsMissing) {
  // Collects the message texts and answers as if OK had been pressed, so no dialog waits for
  // input. The hook refers to the local list, which is why TearDown has to remove it.
  QStringList shown;
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  TManualPricesCall manual;
  TPercentPositionCall percent;
  TFixedPriceCall fixed;
  TCalcGroupCall group;
  TPartialQuantitiesCall parts;
  EXPECT_FALSE(ShowManualPrices(nullptr, manual));
  EXPECT_FALSE(ShowPercentPosition(nullptr, percent));
  EXPECT_FALSE(ShowFixedPrice(nullptr, fixed));
  EXPECT_FALSE(ShowCalcGroup(nullptr, group));
  EXPECT_FALSE(ShowPartialQuantities(nullptr, parts));
  // Five calls, each with one message and the same text; a call that said nothing or reported
  // twice would change the list.
  EXPECT_EQ(shown, QStringList(5, QStringLiteral("Dieses Kalkulationsfenster ist noch nicht verfügbar.")));

  // With a hook set, the call's own result is passed on and its fields are filled through the
  // reference, so no window is needed.
  SetFixedPriceHook([](QWidget*, TFixedPriceCall& c) {
    c.Price = 12.5;
    c.PriceKind = 3;
    return true;
  });
  EXPECT_TRUE(ShowFixedPrice(nullptr, fixed));
  EXPECT_EQ(fixed.PriceKind, 3);
  // TearDown does not clear this hook, so it has to be removed here or it would stay set for later
  // tests. Without it the call is refused again, as at the beginning.
  SetFixedPriceHook({});
  EXPECT_FALSE(ShowFixedPrice(nullptr, fixed));
}

}  // namespace
