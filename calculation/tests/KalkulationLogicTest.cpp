// The calculation of one position without its window: opening on a head and a position, the
// cost-type page, the project totals kept while fields are edited, the final-price page, the
// bill of materials' share in the position and the close command, with another workstation
// holding the position or the head.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "KalkulationLogic.h"
#include "LockHolderProcess.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessFieldBuffer.h"

namespace {

using TFields = std::vector<std::pair<const char*, const char*>>;
// Every head and position in these tests hangs on this project number, so ReadHead can find the
// one head without being told which.
const QString kLogicProject = QStringLiteral("4711");

// Works on real table files in a temporary directory. The fixture owns the three table controls
// and K gets plain pointers to them, so K edits the same record buffers the tests read: after
// K.SetNetto the new value can be read from Pos at once, while the file changes only when
// something is stored. Whatever repositions Pos or Head therefore also moves K's current record.
class KalkulationLogic : public ::testing::Test {
 public:
  void SetUp() override {
    BTRVI::ResetToInitialValues();
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    using namespace servalo::dictionary;
    // The dictionary must be on disk before OpenAll, because each table control is pointed at this
    // directory for its definitions.
    std::vector<const TTableDef*> tables;
    for (auto part : {DocumentTables(), CalculationTables()}) tables.insert(tables.end(), part.begin(), part.end());
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    OpenAll();
    // The current level is static and outlives a test; a close answered with yes leaves it at 3,
    // so each test starts again from 1.
    TOpenDocument::SetCurrentAufEbene(1);
  }
  void TearDown() override { BTRVI::ResetToInitialValues(); }

  // Opens a table and creates its file on first use. Later calls find the file, so a reopened or
  // second control sees the records already stored. A failure is recorded as a test failure, but
  // the control is returned all the same.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    // Btrieve status 12 means the file was not found; any other status skips the creation.
    if (a->Open() == 12) {
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  void OpenAll() {
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    Pma = Open("PMA_Table", "KZ_PMA_1.DAT");
    // K must be given the new pointers after every reopening; between CloseAll and this call the
    // ones it holds point to destroyed controls.
    K.SetTables(Head.get(), Pos.get(), Pma.get());
  }
  void CloseAll() {
    Head.reset();
    Pos.reset();
    Pma.reset();
  }
  // Values are passed as text with a decimal comma, as in "1,25".
  static void Set(TVAccess& a, const TFields& fields) {
    for (const auto& [name, value] : fields)
      EXPECT_TRUE(a.SetFieldValue(QString::fromLatin1(name), QString::fromUtf8(value))) << name;
  }
  static double D(TVAccess& a, const char* name) { return TVAccessFieldBuffer(a).FieldDouble(QString::fromLatin1(name)); }

  // The caller's fields are set last and so can override the defaults. A failing ASSERT here
  // leaves only this helper; the test itself runs on.
  void InsertHead(const TFields& fields) {
    Head->ClearBuffer();
    Set(*Head, {{"KENNZ", "A"}});
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kLogicProject));
    Set(*Head, fields);
    ASSERT_EQ(Head->Insert(), 0);
  }
  // Makes the stored head the current record again and drops unsaved edits in Head. The buffer is
  // cleared first so that nothing but KEY goes into the lookup.
  void ReadHead() {
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kLogicProject));
    ASSERT_EQ(Head->GetEqual(), 0);
  }
  // Needs the head to be stored already. Returns the record's physical address, by which positions
  // are linked and fetched. Only the first position is entered in the head, as ERSTEPOS; later
  // ones are not chained here, so a test that walks the document must set NAECHST itself.
  int32_t InsertPosition(const QString& number, const TFields& fields) {
    Pos->ClearBuffer();
    SetChainKey(*Pos, kLogicProject, QString(), QString(), number);
    Set(*Pos, {{"KZ", "P"}, {"NACHTRAG", "False"}});
    Set(*Pos, fields);
    EXPECT_EQ(Pos->Insert(), 0);
    const int32_t p = Pos->Position();
    ReadHead();
    if (D(*Head, "ERSTEPOS") == 0) {
      Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(p));
      EXPECT_EQ(Head->Update(), 0);
    }
    return p;
  }
  // Head and one position, the window opened on it.
  void OpenOn(const TFields& head, const TFields& position, int modus = 1) {
    InsertHead(head);
    // The address passed twice below is right because this single position is also the head's
    // ERSTEPOS.
    Position = InsertPosition(QStringLiteral("10"), position);
    ReadHead();
    ASSERT_TRUE(K.OpenCalculation(Position, Position, kLogicProject, modus));
  }
  // Reads the file through Pos and so overwrites edits K has not stored yet; call it only once the
  // close has been checked.
  double Stored(const char* field) {
    Pos->SetPosition(Position);
    EXPECT_EQ(Pos->GetDirect(), 0);
    return D(*Pos, field);
  }

  // Members are destroyed in reverse order: K goes before the controls it points to, and the
  // directory goes last, after the files in it are closed.
  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Head, Pos, Pma;
  TKalkulationLogic K;
  int32_t Position = 0;
};

TEST_F(KalkulationLogic, OpeningTakesTheHeadsLevelAndMultipliers) {
  // Levels 1 to 3 are taken as they are; 0 and 7 lie outside that range and fall back to 1.
  struct TCase {
    const char* AufEbene;
    int Level;
  } cases[] = {{"0", 1}, {"2", 2}, {"3", 3}, {"7", 1}};
  // In MULTIPLxy the first digit is the cost type and the second the level. The tiny 0,000004
  // counts as not set and becomes 1.0, like the missing MULTIPL11, while 1,25 is kept.
  OpenOn({{"MULTIPL23", "0,000004"}, {"MULTIPL13", "1,25"}}, {{"MENGE01", "2"}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.AufEbene);
    ReadHead();
    Head->SetFieldValue(QStringLiteral("AUFEBENE"), QString::fromLatin1(c.AufEbene));
    ASSERT_EQ(Head->Update(), 0);
    ReadHead();
    ASSERT_TRUE(K.OpenCalculation(Position, Position, kLogicProject, 1));
    EXPECT_EQ(K.FEbene, c.Level);
    EXPECT_EQ(K.FMultKopf[2][3], 1.0);
    EXPECT_EQ(K.FMultKopf[1][3], 1.25);
    EXPECT_EQ(K.FMultKopf[1][1], 1.0);
    EXPECT_EQ(K.FMultNeu[1][3], 1.25);
    EXPECT_EQ(K.StaticPosMenge, QStringLiteral("2,000"));
  }
}

TEST_F(KalkulationLogic, APositionThatCannotBeReadSaysSo) {
  InsertHead({});
  ReadHead();
  // The head exists, so it is the unknown record address alone that makes the opening fail.
  EXPECT_FALSE(K.OpenCalculation(12345, 0, kLogicProject, 1));
  EXPECT_EQ(K.StaticPosBez1, QStringLiteral("Keine Position ausgewählt!"));
  EXPECT_FALSE(K.FPositionGeladen);
}

TEST_F(KalkulationLogic, CostTypePageDifferencesAndTheHeaderTotal) {
  // Gross is 8 * 1.25 = 10, which leaves a difference of 2 per unit. With FDiffMalMenge it is
  // multiplied by the quantity: 2 * 3 = 6, which is also the total because no other cost type has
  // a price.
  OpenOn({{"AUFEBENE", "1"}}, {{"MENGE01", "3"}, {"NETTO21", "8"}, {"FAKTOR21", "1,25"}, {"STATDR", "0"}});
  TCostTypeView v = K.RefreshCostTypePage();
  EXPECT_NEAR(v.Brutto[2], 10.0, 1e-9);
  EXPECT_NEAR(v.Diff[2], 2.0, 1e-9);
  EXPECT_EQ(v.FaktorHint[2], QStringLiteral("Faktor 2: 1,2500000000"));
  K.FDiffMalMenge = true;
  v = K.RefreshCostTypePage();
  EXPECT_NEAR(v.Diff[2], 6.0, 1e-9);
  EXPECT_NEAR(v.DiffG, 6.0, 1e-9);
  EXPECT_FALSE(v.GP.isEmpty());

  // An alternative position shows no total.
  K.POSKLK->SetFieldValue(QStringLiteral("STATDR"), QStringLiteral("3"));
  // The status is set in the record and in K's own copy so that the two agree.
  K.FStatDr = 3;
  EXPECT_TRUE(K.RefreshCostTypePage().GP.isEmpty());
  EXPECT_EQ(TKalkulationLogic::StatusLabel(3), QStringLiteral("    alternativ        "));
  // A status without a label of its own gets the general word.
  EXPECT_EQ(TKalkulationLogic::StatusLabel(42), QStringLiteral("Status"));
}

TEST_F(KalkulationLogic, TheWageNetGivesTheWageTime) {
  // The hourly rate is 48 plus 25 percent overheads, plus 0 fixed, so 60. A wage net of 60 is then
  // one hour, and ZEIT11 holds minutes.
  OpenOn({{"AUFEBENE", "1"}, {"GEMKOSTEN", "25"}, {"GEMKOSTENDM", "0"}}, {{"MENGE01", "1"}, {"STDLOHN1", "48"}});
  K.SetNetto(1, 60);
  EXPECT_NEAR(D(*Pos, "ZEIT11"), 60, 1e-9);
  EXPECT_NEAR(D(*Pos, "NETTO11"), 60, 1e-9);
}

TEST_F(KalkulationLogic, ProjectTotalsFollowEditsOfCountedPositionsOnly) {
  // The position's share is 2 * 10 = 20 net and 20 * 1.5 = 30 gross, so taking it out of 100 and
  // 150 leaves 80 and 120.
  OpenOn({{"AUFEBENE", "1"}}, {{"MENGE01", "2"}, {"NETTO21", "10"}, {"FAKTOR21", "1,5"}, {"STATDR", "0"}});
  TKalkulationLogic::TSummary s;
  s.Netto[2][1] = 100;
  s.Brutto[2][1] = s.BruttoFakt[2][1] = 150;
  K.SummaryFinished(s);
  // Out on focus, in on leaving with the new value.
  K.AdjustProjectTotals(false, u'-', 2, 1, K.FMenge);
  EXPECT_NEAR(K.FProjNetto[2][1], 80, 1e-9);
  EXPECT_NEAR(K.FProjBrutto[2][1], 120, 1e-9);
  // The old share must be taken out before this edit, since the amount comes from the fields as
  // they stand. Now the share is 2 * 20 = 40 net and 60 gross, which gives 120 and 180.
  K.SetNetto(2, 20);
  K.AdjustProjectTotals(false, u'+', 2, 1, K.FMenge);
  EXPECT_NEAR(K.FProjNetto[2][1], 120, 1e-9);
  EXPECT_NEAR(K.FProjBrutto[2][1], 180, 1e-9);
  EXPECT_NEAR(K.FProjDiff[2][1], 60, 1e-9);

  // The position's share is still 40 and 60, so an expected 120 and 180 means nothing was taken
  // out. A fixed price takes out the net alone: 120 - 40 = 80, with the gross left at 180.
  struct TCase {
    const char* Name;
    bool Quick;
    const char* StatDr;
    const char* FestOn;
    double Netto, Brutto;
  } cases[] = {
      {"quick calculation", true, "0", "False", 120, 180},
      {"subtotal", false, "1", "False", 120, 180},
      {"alternative", false, "3", "False", 120, 180},
      {"fixed price: net only", false, "0", "True", 80, 180},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The totals are put back for every case, because a case that counts would otherwise shift the
    // next one.
    K.SummaryFinished([&] {
      TKalkulationLogic::TSummary t;
      t.Netto[2][1] = 120;
      t.Brutto[2][1] = 180;
      return t;
    }());
    K.FQuickKalk = c.Quick;
    Pos->SetFieldValue(QStringLiteral("STATDR"), QString::fromLatin1(c.StatDr));
    Pos->SetFieldValue(QStringLiteral("FESTON1"), QString::fromLatin1(c.FestOn));
    K.AdjustProjectTotals(false, u'-', 2, 1, K.FMenge);
    EXPECT_NEAR(K.FProjNetto[2][1], c.Netto, 1e-9);
    EXPECT_NEAR(K.FProjBrutto[2][1], c.Brutto, 1e-9);
  }
}

TEST_F(KalkulationLogic, AnEditedMultiplierReachesTheFinalPricePageAndTheHead) {
  OpenOn({{"AUFEBENE", "1"}}, {{"MENGE01", "1"}});
  TKalkulationLogic::TSummary s;
  s.Netto[2][1] = 800;
  s.Brutto[2][1] = s.BruttoFakt[2][1] = 1000;
  // Row 7 has a gross of 50 and no net, so all of it is difference.
  s.BruttoFakt[7][1] = 50;
  s.Diff[7][1] = 50;
  K.SummaryFinished(s);
  EXPECT_NEAR(K.ShowFinalPricePage(0).BruttoNeu[2], 1000, 1e-9);
  // Applies to cost type 2 only: 1000 * 1.1 = 1100, less the net of 800 gives 300. Row 7 keeps its
  // 50, hence the total of 1150.
  K.EditMultiplier(2, 1.1);
  const TFinalPriceView v = K.ShowFinalPricePage(0);
  EXPECT_NEAR(v.BruttoNeu[2], 1100, 1e-9);
  EXPECT_NEAR(v.DiffNeu[2], 300, 1e-9);
  // The percentage fixed price stands in its own row only.
  EXPECT_NEAR(v.BruttoNeu[7], 50, 1e-9);
  EXPECT_NEAR(v.BruttoNeuG, 1150, 1e-9);
  EXPECT_EQ(v.Diff[6], 0);
  EXPECT_TRUE(K.FKopfGeaendert);
  // Leaving the page is what writes the head; only then does FMultKopf take over the edited 1.1.
  ASSERT_EQ(K.PageChanged(), 0);
  EXPECT_TRUE(K.FKopfGeschrieben);
  EXPECT_EQ(K.FMultKopf[2][1], 1.1);
  ReadHead();
  EXPECT_NEAR(D(*Head, "MULTIPL21"), 1.1, 1e-9);

  // Both level bars in step.
  K.ChangeFinalPriceLevel(3);
  EXPECT_EQ(K.FEbene, 3);
}

TEST_F(KalkulationLogic, AFailedHeadUpdateIsReportedAndKeepsTheFlags) {
  OpenOn({{"AUFEBENE", "1"}}, {{"MENGE01", "1"}});
  K.EditMultiplier(2, 1.2);
  // The address must be fetched now, as CloseAll destroys Head.
  const int32_t head = Head->Position();
  CloseAll();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, head]() -> std::shared_ptr<void> {
    auto h = Open("FKT_Table", "KZ_FKT_1.DAT");
    h->SetPosition(head);
    // Adding 200 to a Btrieve read asks for a single-record lock without waiting. The lock lasts
    // as long as the returned control stays open.
    if (h->GetDirect(200) != 0) return nullptr;
    return std::shared_ptr<void>(std::move(h));
  }));
  OpenAll();
  // A newly opened control has no current record, and the update needs one.
  ReadHead();
  K.FEbeneMultGeaendert[1] = true;
  K.FKopfGeaendert = true;
  // Btrieve status 84 means the record is in use. The change flags stay set and FMultKopf keeps
  // 1.0, so the edit is still pending and can be saved later.
  EXPECT_EQ(K.Update_FKT(), 84);
  EXPECT_EQ(K.LastError(), QStringLiteral("Der Dokumentkopf konnte nicht gespeichert werden.\r\nStatus: 84"));
  EXPECT_TRUE(K.FKopfGeaendert);
  EXPECT_FALSE(K.FKopfGeschrieben);
  EXPECT_EQ(K.FMultKopf[2][1], 1.0);
  holder.Release();
  ReadHead();
  EXPECT_NEAR(D(*Head, "MULTIPL21"), 0, 1e-9);
}

TEST_F(KalkulationLogic, TheBillOfMaterialsShareGivesTheHourlyWageWithoutOverheads) {
  // The line gives a wage of 40.5 * 2 = 81 and a time of 45 * 2 = 90 minutes, so 54 an hour.
  // Without the fixed 2 and the 10 percent overheads this is (54 - 2) / 1.1 = 47.27, the expected
  // STDLOHN1.
  OpenOn({{"AUFEBENE", "1"}, {"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "2"}, {"ANGEBLOHN1", "60"}}, {{"MENGE01", "1"}});
  K.FStlPreisInPos = true;
  TStkZeile m;
  m.Art1 = QStringLiteral("M");
  m.Preis[1][1] = 40.5;
  m.Menge[1] = 2;
  m.Zeit[1] = 45;
  m.Fakt[1] = 1;
  K.FStk.Zeile(1) = m;
  K.RechneStuecklistePlusMinus(1, u'+');
  EXPECT_NEAR(K.FStk.FStkSumme[1][1], 81, 1e-9);
  EXPECT_NEAR(D(*Pos, "ZEIT11"), 90, 1e-9);
  EXPECT_NEAR(D(*Pos, "STDLOHN1"), 52.0 / 110 * 100, 1e-6);
  EXPECT_NEAR(D(*Pos, "NETTO11"), 81, 1e-9);
  // Taking out the same line must bring time and net back to exactly zero, or repeated edits would
  // pile up remainders.
  K.RechneStuecklistePlusMinus(1, u'-');
  EXPECT_NEAR(D(*Pos, "ZEIT11"), 0, 1e-9);
  EXPECT_NEAR(D(*Pos, "NETTO11"), 0, 1e-9);
}

TEST_F(KalkulationLogic, CloseStoresPositionLinesAndHeadAndAsksAboutTheLevel) {
  OpenOn({{"AUFEBENE", "1"}}, {{"MENGE01", "1"}, {"NETTO21", "5"}});
  // The level has to change before the edit, because SetNetto writes to the current level: the 7
  // lands in NETTO22 and NETTO21 is left alone.
  K.ChangeLevel(2);
  K.SetNetto(2, 7);
  TStkZeile x;
  x.Art1 = QStringLiteral("X");
  x.Konto = QStringLiteral("Z1");
  K.FStk.Zeile(1) = x;
  K.FStk.FStkGeaendert = true;
  QString asked;
  // The question comes up because the window is at level 2 and the head at 1. Answering no still
  // stores the position and its lines, but the head and the current level remain at 1.
  ASSERT_EQ(K.Close([&](const QString& q) {
              asked = q;
              return false;
            }),
            0)
      << K.LastError().toStdString();
  EXPECT_EQ(asked, TKalkulationLogic::LevelQuestionText());
  EXPECT_NEAR(Stored("NETTO22"), 7, 1e-9);
  ReadHead();
  EXPECT_EQ(D(*Head, "AUFEBENE"), 1);
  EXPECT_EQ(TOpenDocument::CurrentAufEbene(), 1);
  EXPECT_FALSE(K.FPositionenNeu);
  // A separate list loads the lines from the table, so the count shows what was stored and not
  // what K still holds.
  TKalkStueckliste reread;
  reread.SetTable(Pma.get());
  ASSERT_TRUE(reread.LoadBillOfMaterials(kLogicProject, QString(), QString(), QStringLiteral("10"), 1));
  EXPECT_EQ(reread.FStkAnzahl, 1);

  // Yes: the head takes the level and the document is priced at it.
  K.ChangeLevel(3);
  ASSERT_EQ(K.Close([](const QString&) { return true; }), 0) << K.LastError().toStdString();
  ReadHead();
  EXPECT_EQ(D(*Head, "AUFEBENE"), 3);
  EXPECT_EQ(TOpenDocument::CurrentAufEbene(), 3);
  EXPECT_TRUE(K.FPositionenNeu);
  EXPECT_TRUE(K.FKopfGeschrieben);
}

TEST_F(KalkulationLogic, APositionLockedElsewhereFailsTheCloseAndNothingIsWritten) {
  OpenOn({{"AUFEBENE", "1"}}, {{"MENGE01", "1"}, {"NETTO21", "5"}});
  CloseAll();
  const int32_t held = Position;
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, held]() -> std::shared_ptr<void> {
    auto p = Open("POS_Table", "KZ_LTP_1.DAT");
    p->SetPosition(held);
    if (p->GetDirect(200) != 0) return nullptr;
    return std::shared_ptr<void>(std::move(p));
  }));
  OpenAll();
  ReadHead();
  // The reopened Pos must stand on the record before SetNetto, which edits its buffer.
  Pos->SetPosition(Position);
  ASSERT_EQ(Pos->GetDirect(), 0);
  K.SetNetto(2, 9);
  TStkZeile x;
  x.Art1 = QStringLiteral("X");
  K.FStk.Zeile(1) = x;
  K.FStk.FStkGeaendert = true;
  // No question callback is needed, as the level still equals the head's.
  EXPECT_EQ(K.Close({}), 84);
  EXPECT_EQ(K.LastError(), QStringLiteral("Die Position 10 wird an einem anderen Arbeitsplatz bearbeitet."));
  // The lines were not written either, so their flag has to survive for the next close.
  EXPECT_TRUE(K.FStk.FStkGeaendert);
  holder.Release();
  EXPECT_NEAR(Stored("NETTO21"), 5, 1e-9);
  TKalkStueckliste reread;
  reread.SetTable(Pma.get());
  ASSERT_TRUE(reread.LoadBillOfMaterials(kLogicProject, QString(), QString(), QStringLiteral("10"), 1));
  EXPECT_EQ(reread.FStkAnzahl, 0);
}

}  // namespace

namespace {

// A close that fails while the document is re-priced: the walk has moved the window's position
// control to the other position and the head update has been undone. The window must go on
// with its own position and the head's old multipliers, and the next close must store them in
// the right records.
TEST_F(KalkulationLogic, AFailedRepricingKeepsTheWindowOnItsPositionAndTheNextCloseStoresIt) {
  InsertHead({{"AUFEBENE", "1"}});
  Position = InsertPosition(QStringLiteral("10"), {{"MENGE01", "1"}, {"NETTO21", "5"}});
  const int32_t other = InsertPosition(QStringLiteral("20"), {{"MENGE01", "1"}, {"NETTO21", "3"}});
  // Pos stands on position 20 after the second insert. It goes back to 10 to link the two, since
  // the re-pricing reaches 20 only through NAECHST.
  Pos->SetPosition(Position);
  ASSERT_EQ(Pos->GetDirect(), 0);
  Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(other));
  ASSERT_EQ(Pos->Update(), 0);
  CloseAll();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, other]() -> std::shared_ptr<void> {
    auto p = Open("POS_Table", "KZ_LTP_1.DAT");
    p->SetPosition(other);
    if (p->GetDirect(200) != 0) return nullptr;
    return std::shared_ptr<void>(std::move(p));
  }));
  OpenAll();
  ReadHead();
  // Opening works although position 20 is locked elsewhere; the lock is met only when the close
  // re-prices the document.
  ASSERT_TRUE(K.OpenCalculation(Position, Position, kLogicProject, 1));
  QStringList hints;
  K.OnHint = [&hints](const QString& text) { hints << text; };
  K.SetNetto(2, 9);
  K.EditMultiplier(2, 1.3);
  // A changed multiplier at level 1 is what makes the close re-price all positions and not just
  // store its own.
  K.FKopfGeaendert = true;
  K.FEbeneMultGeaendert[1] = true;

  EXPECT_EQ(K.Close({}), 84);
  EXPECT_EQ(K.LastError(), QStringLiteral("Die Position 20 wird an einem anderen Arbeitsplatz bearbeitet."));
  EXPECT_EQ(hints, QStringList{QStringLiteral("Positionen werden aktualisiert!")});
  // The window's control stands on its own position again, with the edit still in it.
  EXPECT_EQ(Pos->Position(), Position);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("POSNR")).trimmed(), QStringLiteral("10"));
  EXPECT_NEAR(D(*Pos, "NETTO21"), 9, 1e-9);
  EXPECT_NEAR(K.FKalk.NetCost[2], 9, 1e-9);
  EXPECT_EQ(K.FMultKopf[2][1], 1.0);
  EXPECT_TRUE(K.FKopfGeaendert);
  EXPECT_FALSE(K.FKopfGeschrieben);
  EXPECT_FALSE(K.FPositionenNeu);
  // Checks the file through controls of its own, since reading through Pos would destroy the
  // unsaved 9 the next close has to store.
  auto reader = Open("POS_Table", "KZ_LTP_1.DAT");
  auto storedNet = [&reader](int32_t at) {
    reader->SetPosition(at);
    EXPECT_EQ(reader->GetDirect(), 0);
    return D(*reader, "NETTO21");
  };
  // Position 10 still has its old net in the file, so the failed close left no half-finished state
  // behind.
  EXPECT_NEAR(storedNet(Position), 5, 1e-9);
  auto heads = Open("FKT_Table", "KZ_FKT_1.DAT");
  heads->SetPosition(Head->Position());
  ASSERT_EQ(heads->GetDirect(), 0);
  EXPECT_NEAR(D(*heads, "MULTIPL21"), 0, 1e-9);

  holder.Release();
  // No edit is repeated here: the 9 and the 1.3 come from what the window kept after the failure.
  ASSERT_EQ(K.Close({}), 0) << K.LastError().toStdString();
  EXPECT_NEAR(storedNet(Position), 9, 1e-9);
  EXPECT_NEAR(storedNet(other), 3, 1e-9);
  // The reader still stands on the other record from the line before; its number shows that
  // position 10 was not written over it.
  EXPECT_EQ(reader->FieldValue(QStringLiteral("POSNR")).trimmed(), QStringLiteral("20"));
  // The control has kept its address, so this fetches the same head again with its new content.
  ASSERT_EQ(heads->GetDirect(), 0);
  EXPECT_NEAR(D(*heads, "MULTIPL21"), 1.3, 1e-9);
  EXPECT_TRUE(K.FPositionenNeu);
}

}  // namespace
