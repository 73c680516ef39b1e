// Inserting, deleting and renumbering elements of the chain: the links, the numbers that shift
// and those that must not, each operation undone whole when a step fails, and the retry against
// another workstation's transaction.

#include "DocumentFixture.h"

#include <QElapsedTimer>

#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "LockHolderProcess.h"
#include "LongTextStore.h"
#include "ZRChainOps.h"

namespace {

// The project used unless a test names another: it is the default of the fake band and of Chain().
const QString kProject = QStringLiteral("1001");

// The surroundings TZRChainOps works in, reduced to plain members. It has no tables of its own:
// Control() and the head methods use the fixture's Pos and Head at the moment of the call, so a
// test may close and reopen those while the band exists. What the operations report back is kept
// in counters and lists for the expectations.
class TFakeBand : public TZRChainBand {
 public:
  explicit TFakeBand(TDocumentFixture& f) : F(f) {}
  int32_t RecordPosition() const override { return Position; }
  void SetRecordPosition(int32_t p) override { Position = p; }
  TVAccess& Control() override { return *F.Pos; }
  QString ProjectNumber() const override { return Project; }
  void SetLastStatus(int s) override { LastStatus = s; }
  bool Renumbering() const override { return FRenumbering; }
  void SetRenumbering(bool on) override { FRenumbering = on; }
  bool RenumberingUp() const override { return FRenumberingUp; }
  void SetRenumberingUp(bool on) override { FRenumberingUp = on; }
  void SetModified(bool on) override { Modified = on; }
  void DetachExitHandler() override { ++Detached; }
  int32_t CurrentPos() const override { return Current; }
  int32_t GetErstePos() override {
    ReadHead();
    return F.Head->FieldValue(QStringLiteral("ERSTEPOS")).toInt();
  }
  // Update writes the record the handle stands on, so the project's head is read first. A failed
  // read is returned as it is and nothing is written; otherwise the caller gets the status of the
  // Update.
  int SetErstePos(int32_t p) override {
    const int s = ReadHead();
    if (s != 0) return s;
    F.Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(p));
    return F.Head->Update();
  }
  // Fills the buffer and writes nothing. Lot and title are not set here, yet the tests find an
  // inserted position in the title of its predecessor, so those two come from the operation. ART 0
  // keeps the new element free of the "!" that Chain() puts on elements set aside.
  int InitRecord() override {
    TVAccess& c = *F.Pos;
    c.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(Kind)));
    c.SetFieldValue(QStringLiteral("KENNUNG"), Kennung);
    c.SetFieldValue(QStringLiteral("POSNR"), Number);
    c.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    c.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    return 0;
  }
  int LoadData() override { return LoadStatus; }
  // The count goes up before the read, so a refused lock is counted too. That makes HeadLocks the
  // number of attempts an operation has made.
  int LockHead() override {
    ++HeadLocks;
    return ReadHead(200);
  }
  // Logs the call instead of renumbering anything, as "lot/title mode old": lot 01, title 1, mode
  // 0 and number 2 become "01/1 0 2". The two-argument arg() fills both places in one pass, so a
  // percent sign in the lot could not be taken for a placeholder.
  int RenumberSubRecords(const QString& lot, const QString& title, int mode, const QString& old) override {
    Sub << QStringLiteral("%1/%2 %3 %4").arg(lot, title).arg(mode).arg(old);
    return 0;
  }
  void RefreshNumbers() override { ++Refreshes; }

  // Reads the head of the band's own project by key and leaves Head standing on it, which
  // SetErstePos needs for its Update. The bias goes straight to GetEqual: 0 for a plain read, 200
  // from LockHead.
  int ReadHead(int lockBias = 0) {
    F.Head->SetIndexNumber(6);
    F.Head->ClearBuffer();
    F.Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(Project));
    return F.Head->GetEqual(lockBias);
  }

  TDocumentFixture& F;
  int32_t Position = 0, Current = 0;
  QString Project = kProject;
  // LastStatus starts at -1, a value no test expects, so a 0 found there proves that the operation
  // reported its status.
  int LastStatus = -1, LoadStatus = 0, Detached = 0, Refreshes = 0, HeadLocks = 0;
  // FRenumbering starts switched on, so inserts and deletes shift numbers unless a test says
  // otherwise. FRenumberingUp marks a renumbering still to be done and is off until a test sets
  // it.
  bool FRenumbering = true, FRenumberingUp = false, Modified = false;
  char Kind = 'P';
  QString Kennung = QStringLiteral(" "), Number;
  QStringList Sub;
};

class ChainOps : public TDocumentFixture {
 public:
  // The values of TOpenDocument are static and outlive a test. They are cleared before and after,
  // so that a number step set in one test, such as the 100 for Save, does not reach the next.
  void SetUp() override {
    TDocumentFixture::SetUp();
    TOpenDocument::Clear();
  }
  void TearDown() override { TOpenDocument::Clear(); }

  // Lot 01; title 1: P 1, 2, 3; title 2: P 1.
  void Standard() {
    // The order of the calls is the order of the chain, since Append links the new element behind
    // the last one. The returned record positions are kept because the tests address elements by
    // position, not by number.
    InsertHead();
    Lot = Append('L', "01", "", " ");
    T1 = Append('T', "01", "1", " ");
    P1 = Append('P', "01", "1", "1");
    P2 = Append('P', "01", "1", "2");
    P3 = Append('P', "01", "1", "3");
    T2 = Append('T', "01", "2", " ");
    P21 = Append('P', "01", "2", "1");
  }

  // The document in chain order: L<lot>, T<title>, P<title>.<number>, other kinds K<number>; an
  // element still set aside by a renumbering gets a "!".
  QStringList Chain(const QString& project = kProject) {
    // Uses handles of its own, so the records on which Head and Pos stand are not disturbed, and
    // the chain can also be read while both are closed.
    auto head = Open("FKT_Table", "KZ_FKT_1.DAT");
    auto view = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    head->SetIndexNumber(6);
    head->ClearBuffer();
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    if (head->GetEqual() != 0) return {QStringLiteral("no head")};
    QStringList out;
    // Starts at the ERSTEPOS stored in the head, not at a searched first element. With ERSTEPOS 0
    // the walk yields nothing and the list is empty, which differs from the single entry "no
    // head".
    TChainWalker walk(*view, head->FieldValue(QStringLiteral("ERSTEPOS")).toInt());
    while (walk.Next()) {
      const QString kz = view->FieldValue(QStringLiteral("KZ")).trimmed();
      QString e = kz == QLatin1String("L")   ? kz + view->FieldValue(QStringLiteral("LOSNR")).trimmed()
                  : kz == QLatin1String("T") ? kz + view->FieldValue(QStringLiteral("TITELNR")).trimmed()
                  : kz == QLatin1String("P") ? kz + view->FieldValue(QStringLiteral("TITELNR")).trimmed() +
                                                   QLatin1Char('.') + view->FieldValue(QStringLiteral("POSNR")).trimmed()
                                             : kz + view->FieldValue(QStringLiteral("POSNR")).trimmed();
      // A renumbering raises ART while an element is set aside. Showing this in the text lets a
      // plain comparison of lists catch a run that stopped half way: "P1.2!" does not equal
      // "P1.2".
      if (view->FieldValue(QStringLiteral("ART")).toInt() >= kArtSetAside) e += QLatin1Char('!');
      out << e;
    }
    return out;
  }
  // Counts by reading the file from first to last, not along the links. A record inserted but left
  // unlinked is missing from Chain() and still shows up here.
  int Records() {
    auto view = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    int n = 0;
    for (int s = view->GetFirst(); s == 0; s = view->GetNext()) ++n;
    return n;
  }

  // Record positions filled by Standard(); 0 until then. They stay the same when an element gets
  // another number, so P2 still means the same record after a shift.
  int32_t Lot = 0, T1 = 0, P1 = 0, P2 = 0, P3 = 0, T2 = 0, P21 = 0;
};

// Builds the expected list from literals, read as UTF-8, so it can be compared directly with
// Chain() or with the band's log.
QStringList L(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* i : items) out << QString::fromUtf8(i);
  return out;
}

// Direction 0 counts up, 1 counts down and 2 leaves the number as it is. With step 1 the last
// group of digits changes and keeps its width: 01.02.0010 becomes 01.02.0011, and 10 counted down
// becomes 09. With step 100 and a base, the result is the base plus ten times the index, so base 5
// and index 3 give 35; step 99 leaves the 7 unchanged.
TEST(ChainNumbers, NextNumberFollowsTheStoredForms) {
  struct {
    int Direction;
    const char* Number;
    int Index;
    const char* Base;
    int Step;
    const char* Result;
  } rows[] = {
      {0, "01.02.0010", 1, "", 1, "01.02.0011"}, {0, "9", 1, "", 1, "10"},   {0, "A12", 1, "", 1, "A13"},
      {0, "1.10", 1, "", 1, "1.11"},             {0, "", 1, "", 1, "01"},    {1, "10", 1, "", 1, "09"},
      {0, "7", 1, "5", 100, "15"},               {0, "7", 2, "5", 100, "25"}, {0, "7", 3, "5", 100, "35"},
      {0, "7", 1, "         5", 100, "15"},      {0, "7", 3, "         5", 100, "35"},
      {0, "7", 2, "5", 99, "7"},                 {2, "4", 1, "", 1, "4"},   {0, "N12", 1, "", 1, "13"},
      {0, "1.99999999", 1, "", 1, "?.100000000"}, {0, "12AB", 1, "", 1, "13"},
  };
  // Results are compared after trimming, so the table fixes the digits and not the padding with
  // which a number is returned.
  for (const auto& r : rows)
    EXPECT_EQ(TZRChainOps::NextNumber(r.Direction, QString::fromLatin1(r.Number), r.Index, QString::fromLatin1(r.Base),
                                      r.Step)
                  .trimmed(),
              QString::fromLatin1(r.Result))
        << r.Number << " step " << r.Step << " index " << r.Index;
  // A letter after a digit is enough. Points, hyphens, blanks and the umlaut in the second string
  // do not count as letters.
  EXPECT_TRUE(TZRChainOps::HasLetters(QStringLiteral("1a")));
  EXPECT_FALSE(TZRChainOps::HasLetters(QStringLiteral("1.2-3 ä")));
}

TEST_F(ChainOps, NumberExistsByKind) {
  Standard();
  TFakeBand band(*this);
  TZRChainOps ops(band);
  // Fields below the level of the kind are ignored: lot 01 exists although title 9 and number 9 do
  // not, and title 2 exists whatever the number. A position must match in lot, title and number.
  // The unknown kind Q is reported as existing, although nothing in the document has those values.
  struct {
    char Kind;
    const char *Lot, *Title, *Number;
    bool Exists;
  } rows[] = {{'L', "01", "9", "9", true}, {'L', "02", "", "", false}, {'T', "01", "2", "9", true},
              {'T', "01", "3", "", false}, {'P', "01", "1", "3", true},  {'P', "01", "2", "2", false},
              {'P', "02", "1", "1", false}, {'Q', "09", "9", "9", true}};
  for (const auto& r : rows)
    EXPECT_EQ(ops.NumberExists(QLatin1Char(r.Kind), kProject, QString::fromLatin1(r.Lot), QString::fromLatin1(r.Title),
                               QString::fromLatin1(r.Number)),
              r.Exists)
        << r.Kind << r.Lot << "/" << r.Title << "/" << r.Number;
  // The same lot 01 asked for under another project is not found, so the project is part of the
  // comparison.
  EXPECT_FALSE(ops.NumberExists(QLatin1Char('L'), QStringLiteral("1002"), QStringLiteral("01"), {}, {}));
}

TEST_F(ChainOps, InsertAfterAPositionShiftsItsTitleAndDeleteShiftsBack) {
  Standard();
  TFakeBand band(*this);
  TZRChainOps ops(band);
  // Current is the element behind which the new one goes. The new position takes number 2, so the
  // old 2 and 3 of title 1 become 3 and 4, while title 2 keeps its own 1.
  band.Current = P1;
  band.Number = QStringLiteral("2");
  ASSERT_EQ(ops.InsertRecord(), 0);
  EXPECT_EQ(band.LastStatus, 0);
  EXPECT_EQ(Chain(), L({"L01", "T1", "P1.1", "P1.2", "P1.3", "P1.4", "T2", "P2.1"}));
  EXPECT_EQ(Check(), QStringList());
  // The insert leaves the band on the new record. The delete further down relies on this, as it
  // removes the element at band.Position.
  const int32_t added = band.Position;
  ASSERT_NE(added, 0);
  EXPECT_EQ(Pos->Position(), added);  // left on the new record
  // Two complete passes: first mode 0 with the numbers before the shift, 2 and 3, then mode 1 with
  // the numbers after it, 3 and 4. The first pass is through before the second starts.
  EXPECT_EQ(band.Sub, L({"01/1 0 2", "01/1 0 3", "01/1 1 3", "01/1 1 4"}));
  EXPECT_TRUE(ops.Messages().isEmpty());

  band.Sub.clear();
  ASSERT_EQ(ops.DeleteRecord(), 0);
  EXPECT_TRUE(band.Modified);
  // Only Sub was cleared after the insert, so the 1 here and the 1 for Detached are totals over
  // both operations.
  EXPECT_EQ(band.Refreshes, 1);
  EXPECT_EQ(band.Detached, 1);
  EXPECT_EQ(Chain(), L({"L01", "T1", "P1.1", "P1.2", "P1.3", "T2", "P2.1"}));
  EXPECT_EQ(Check(), QStringList());
}

// Deleting before a title, a title itself, or the last of a title shifts nothing.
TEST_F(ChainOps, DeletesThatShiftNoNumber) {
  struct {
    const char* Name;
    // A pointer to member and not a position, because the table is built before Standard() has run
    // and the positions are assigned anew for each row.
    int32_t ChainOps::*Element;
    QStringList After;
  } rows[] = {
      {"last of title 1", &ChainOps::P3, L({"L01", "T1", "P1.1", "P1.2", "T2", "P2.1"})},
      {"title 2", &ChainOps::T2, L({"L01", "T1", "P1.1", "P1.2", "P1.3", "P2.1"})},
      {"title 1", &ChainOps::T1, L({"L01", "P1.1", "P1.2", "P1.3", "T2", "P2.1"})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // The previous row has deleted an element, so each row starts from fresh files and a freshly
    // built document.
    Reset();
    Standard();
    TFakeBand band(*this);
    TZRChainOps ops(band);
    // Read through the pointer only now, after Standard() has filled the members. Deleting title 1
    // leaves its positions with their title number, so they appear as P1.1 to P1.3 directly behind
    // the lot.
    band.Position = this->*r.Element;
    ASSERT_EQ(ops.DeleteRecord(), 0);
    EXPECT_EQ(Chain(), r.After);
    // The switch was on before the delete and has to be on after it, even when there was nothing
    // to shift.
    EXPECT_TRUE(band.FRenumbering);
    EXPECT_EQ(Check(), QStringList());
  }
}

TEST_F(ChainOps, EmptyDocumentFrontAndOnlyElement) {
  InsertHead();
  TFakeBand band(*this);
  TZRChainOps ops(band);
  band.Number = QStringLiteral("1");
  ASSERT_EQ(ops.InsertRecord(), 0);
  // With Current at 0 there is no predecessor. The new element becomes the first one, so the head
  // must point to it, both of its links are 0 and SELBST holds its own position.
  const int32_t first = band.Position;
  EXPECT_EQ(band.GetErstePos(), first);
  Pos->SetPosition(first);
  ASSERT_EQ(Pos->GetDirect(), 0);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("VOR")).toInt(), 0);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("NAECHST")).toInt(), 0);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("SELBST")).toInt(), first);
  EXPECT_EQ(Check(), QStringList());

  // The only element deleted: an empty document again.
  ASSERT_EQ(ops.DeleteRecord(), 0);
  EXPECT_EQ(band.GetErstePos(), 0);
  EXPECT_EQ(Records(), 0);
  EXPECT_EQ(Check(), QStringList());

  // In front of a first P 1, 2.
  Last = 0;
  // Last was set to 0 above, so this Append begins a new chain. The band still has Current 0 and
  // number 1, so the insert goes in front and the existing 1 and 2 move to 2 and 3.
  Append('P', "", "", "1");
  Append('P', "", "", "2");
  ASSERT_EQ(ops.InsertRecord(), 0);
  EXPECT_EQ(band.GetErstePos(), band.Position);
  EXPECT_EQ(Chain(), L({"P.1", "P.2", "P.3"}));
  EXPECT_EQ(Check(), QStringList());
}

// A stale ERSTEPOS (0, or an element of another project) must not start a second chain.
TEST_F(ChainOps, AStaleFirstPositionStillInsertsInFront) {
  for (const char* stale : {"0", "1000002"}) {
    SCOPED_TRACE(stale);
    Reset();
    Standard();
    SetHeadField("ERSTEPOS", QString::fromLatin1(stale));
    TFakeBand band(*this);
    TZRChainOps ops(band);
    // A pre-text takes no number from the run, so the elements behind it must come out exactly as
    // Standard() built them.
    band.Kind = 'V';
    ASSERT_EQ(ops.InsertRecord(), 0);
    EXPECT_EQ(band.GetErstePos(), band.Position);
    // The first entry is left out because the new pre-text shows its own record position, which is
    // not a fixed text. The rest proves that the old chain hangs behind it complete.
    EXPECT_EQ(Chain().mid(1), L({"L01", "T1", "P1.1", "P1.2", "P1.3", "T2", "P2.1"}));
    EXPECT_EQ(Check(), QStringList());
  }
}

// Pre-texts and subtotals carry their own position as number; texts and pictures inside a
// title are passed over by the shift.
TEST_F(ChainOps, ElementsWithoutANumberAndTextsInARun) {
  InsertHead();
  TFakeBand band(*this);
  TZRChainOps ops(band);
  band.Kind = 'V';
  ASSERT_EQ(ops.InsertRecord(), 0);
  const int32_t v1 = band.Position;
  band.Current = v1;
  ASSERT_EQ(ops.InsertRecord(), 0);
  const int32_t v2 = band.Position;
  band.Current = v2;
  band.Kind = 'P';
  band.Kennung = QStringLiteral("Z");
  // This 5 is not used: with Kennung Z the element gets its record position as number, as the
  // expectation with z shows.
  band.Number = QStringLiteral("5");
  ASSERT_EQ(ops.InsertRecord(), 0);
  const int32_t z = band.Position;
  EXPECT_EQ(Chain(), QStringList({QStringLiteral("V%1").arg(v1), QStringLiteral("V%1").arg(v2), QStringLiteral("P.%1").arg(z)}));
  EXPECT_EQ(Check(), QStringList());

  // A text and a picture between positions: the run goes on over them.
  Last = z;
  // Last was set to z, so these elements continue the chain behind the subtotal. The insert behind
  // p1 then takes number 2, and the old 2 beyond the text and the picture becomes 3.
  const int32_t p1 = Append('P', "", "", "1");
  const int32_t x = Append('X', "", "", "");
  Append('B', "", "", "");
  Append('P', "", "", "2");
  band.Kennung = QStringLiteral(" ");
  band.Current = p1;
  band.Number = QStringLiteral("2");
  ASSERT_EQ(ops.InsertRecord(), 0);
  const QStringList chain = Chain();
  // mid() gives an empty list when the chain is too short, so the test reports a difference where
  // an index past the end would be an invalid access.
  EXPECT_EQ(chain.mid(3, 1), L({"P.1"}));
  EXPECT_EQ(chain.mid(4, 1), L({"P.2"}));
  EXPECT_EQ(chain.mid(5, 1), QStringList({QStringLiteral("X%1").arg(x)}));
  EXPECT_EQ(chain.last(), QStringLiteral("P.3"));
  EXPECT_EQ(Check(), QStringList());
}

// A hook that fails after the insert and before the relink leaves the document as it was,
// including the positions already shifted.
TEST_F(ChainOps, AFailingHookMidInsertChangesNothing) {
  Standard();
  const QStringList before = Chain();
  const int records = Records();
  TFakeBand band(*this);
  TZRChainOps ops(band);
  band.Current = P1;
  band.Number = QStringLiteral("2");
  // LoadData reports 5 in the middle of the insert. The same 5 must come back from InsertRecord
  // and as the last status, and band.Position must again be the 0 it had before.
  band.LoadStatus = 5;
  EXPECT_EQ(ops.InsertRecord(), 5);
  EXPECT_EQ(band.LastStatus, 5);
  EXPECT_EQ(band.Position, 0);
  EXPECT_EQ(Chain(), before);
  // Chain() alone could not show a new record that was written and not yet linked, so the records
  // are counted as well.
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(Check(), QStringList());
  // A depth above 0 would mean that the failed insert had left a transaction open, and later
  // writes would run inside it.
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);

  band.Number.clear();  // no number: refused before the engine
  band.LoadStatus = 0;
  EXPECT_EQ(ops.InsertRecord(), 99);
  EXPECT_EQ(Chain(), before);
}

TEST_F(ChainOps, SaveRunsThePendingRenumbering) {
  Standard();
  TFakeBand band(*this);
  TZRChainOps ops(band);
  // With a step of 100 the followers are numbered from the edited element by tens. P1 is set to 5,
  // so the next two become 5 + 10 = 15 and 5 + 20 = 25; title 2 is not part of the run.
  TOpenDocument::SetPosAbStand(100);
  // Writes the number straight into the record, right-aligned as a key of width 10, so that at the
  // time of Save the followers still have their old numbers.
  SetField(P1, "POSNR", TForm_Controll::JustifyKey(QStringLiteral("5"), 10));
  band.Position = P1;
  band.FRenumberingUp = true;
  ASSERT_EQ(ops.Save(), 0);
  EXPECT_FALSE(band.FRenumberingUp);
  EXPECT_EQ(band.Refreshes, 1);
  EXPECT_EQ(Chain(), L({"L01", "T1", "P1.5", "P1.15", "P1.25", "T2", "P2.1"}));
  EXPECT_EQ(Check(), QStringList());
  // The first Save has cleared FRenumberingUp, so the second must not start another run; the
  // refresh count stays at 1.
  EXPECT_EQ(ops.Save(), 0);  // nothing pending
  EXPECT_EQ(band.Refreshes, 1);
}

// Numbers a run cannot give: a letter behind a numeric base, a number that outgrows the field,
// a duplicate ahead of a downward run. Each is named once, the rest of the run is done and
// nothing stays set aside.
TEST_F(ChainOps, RenumberingKeepsWhatItCannotNumber) {
  InsertHead();
  const int32_t a = Append('P', "01", "1", "1");
  Append('P', "01", "1", "1A");
  Append('P', "01", "1", "2");
  TFakeBand band(*this);
  TZRChainOps ops(band);
  // The new position takes 2. The run meets 1A, leaves it unchanged and reports it, then goes on
  // and turns the old 2 into 3.
  band.Current = a;
  band.Number = QStringLiteral("2");
  ASSERT_EQ(ops.InsertRecord(), 0);
  EXPECT_EQ(Chain(), L({"P1.1", "P1.2", "P1.1A", "P1.3"}));
  EXPECT_EQ(ops.Messages(), QStringList(QStringLiteral(
                                "Alphanummerische Position gefunden.\rUmnummerieren der Position \"1A\" nicht möglich.")));
  EXPECT_EQ(Check(), QStringList());

  Reset();
  InsertHead();
  const int32_t b = Append('P', "01", "1", "1.1");
  Append('P', "01", "1", "1.99999999");
  // A new band and a new TZRChainOps for each part, so that the messages of the part before are
  // not counted again.
  TFakeBand band2(*this);
  TZRChainOps ops2(band2);
  // The follower 1.99999999 would count up to a last group of nine digits. With the prefix and the
  // point that makes 11 characters, one more than the field's ten, so it keeps its number and is
  // named in the message.
  SetField(b, "POSNR", TForm_Controll::JustifyKey(QStringLiteral("1.99999998"), 10));
  band2.Position = b;
  band2.FRenumberingUp = true;
  ASSERT_EQ(ops2.Save(), 0);
  EXPECT_EQ(Chain(), L({"P1.1.99999998", "P1.1.99999999"}));
  EXPECT_EQ(ops2.Messages(), QStringList(QStringLiteral("Umnummerieren der Position \"1.99999999\" nicht möglich:\r"
                                                        "die neue Nummer hat mehr als 10 Stellen.")));
  EXPECT_EQ(Check(), QStringList());

  Reset();
  InsertHead();
  const int32_t c1 = Append('P', "01", "1", "1");
  Append('P', "01", "1", "3");
  Append('P', "01", "1", "2");
  TFakeBand band3(*this);
  TZRChainOps ops3(band3);
  band3.Position = c1;
  // With 1 gone, the 3 would be lowered to 2, a number the following position still has. The run
  // ends there: 3 stays, and the 2 behind it is not lowered to 1 either.
  ASSERT_EQ(ops3.DeleteRecord(), 0);
  EXPECT_EQ(Chain(), L({"P1.3", "P1.2"}));
  EXPECT_EQ(ops3.Messages(), QStringList(QStringLiteral("Komplette Umnummerierung wegen Nummerndopplung nicht möglich!\r"
                                                        "Überprüfen Sie ab Position 3 die Nummerierung.")));
  EXPECT_EQ(Check(), QStringList());
}

// Another workstation in a write transaction on the file: the insert tries again, then gives up
// with the message and nothing changed; released in time, the insert is done.
TEST_F(ChainOps, AnotherWorkstationsTransactionIsWaitedFor) {
  Standard();
  const QStringList before = Chain();
  // Both handles are closed before the holder process starts and opened again once it has its
  // transaction, so the insert works on handles opened while the transaction was already running.
  Head.reset();
  Pos.reset();
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "released" : "held");
    TLockHolderProcess holder;
    // The update makes it a transaction that has written. P21 belongs to title 2, which the insert
    // behind P1 does not renumber, so the two sides do not write the same element. The returned
    // pointer keeps the handle open until the release; nullptr means the holder could not be set
    // up.
    ASSERT_TRUE(holder.Start([this]() -> std::shared_ptr<void> {
      auto pos = Open("POS_Table", "KZ_LTP_1.DAT");
      if (TLongTextStore::BeginTransaction() != 0) return nullptr;
      pos->SetPosition(P21);
      if (pos->GetDirect() != 0) return nullptr;
      pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
      if (pos->Update() != 0) return nullptr;
      return std::shared_ptr<void>(std::move(pos));
    }));
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    TFakeBand band(*this);
    TZRChainOps ops(band);
    band.Current = P1;
    band.Number = QStringLiteral("2");
    std::thread releaser;
    if (release)
      releaser = std::thread([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        holder.Release();
      });
    const int status = ops.InsertRecord();
    // Joined before the Release below, so that the two calls on the holder do not overlap.
    if (releaser.joinable()) releaser.join();
    holder.Release();
    if (release) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(Chain(), L({"L01", "T1", "P1.1", "P1.2", "P1.3", "P1.4", "T2", "P2.1"}));
    } else {
      // Which of the three statuses arrives depends on the step at which the insert met the other
      // transaction. There must be exactly one message, built from that same status, however many
      // attempts were made.
      EXPECT_TRUE(status == 80 || status == 84 || status == 85) << status;
      EXPECT_EQ(ops.Messages(), QStringList(TZRChainOps::BusyMessage(status)));
      EXPECT_EQ(Chain(), before);
    }
    EXPECT_EQ(Check(), QStringList());
    Head.reset();
    Pos.reset();
  }
}

// A workstation dying part way through a renumbering of 2,000 positions: the document is whole
// and its numbers are all the old ones or all the new ones.
TEST_F(ChainOps, AKilledRenumberingLeavesOldOrNewNumbers) {
  InsertHead();
  const int32_t title = Append('T', "01", "1", " ");
  for (int i = 1; i <= 2000; ++i) Append('P', "01", "1", QString::number(i));
  // Closed before the fork, so that parent and child share no open handle. The child opens its
  // own, and the parent opens its own again after the child has ended.
  Head.reset();
  Pos.reset();
  // The fixed seed repeats the same delays in each run. Where in the renumbering the kill lands
  // still depends on the speed of the machine.
  std::mt19937 random(39);
  for (int round = 0; round < 4; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Head = Open("FKT_Table", "KZ_FKT_1.DAT");
      Pos = Open("POS_Table", "KZ_LTP_1.DAT");
      TFakeBand band(*this);
      TZRChainOps ops(band);
      // Number 1 directly behind the title is the longest run possible: every position already
      // there has to shift.
      band.Current = title;
      band.Number = QStringLiteral("1");
      // Leaves without running destructors or the rest of the test program, which belongs to the
      // parent.
      _exit(ops.InsertRecord());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 150)(random)));
    kill(child, SIGKILL);
    int wstatus = 0;
    // Waits until the process is gone before the files are opened. A child that finished before
    // the kill is collected here as well and simply counts as a completed insert.
    waitpid(child, &wstatus, 0);
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    EXPECT_EQ(Check(), QStringList());
    const QStringList chain = Chain();
    // Every position of the title numbered 1 up to their count, none set aside.
    QStringList expected{QStringLiteral("T1")};
    // The length comes from the chain itself, because a completed insert adds a position and later
    // rounds build on it. After one completed insert, 2001 positions must be numbered 1 to 2001.
    for (int i = 1; i < chain.size(); ++i) expected << QStringLiteral("P1.%1").arg(i);
    EXPECT_EQ(chain, expected) << "round " << round << " killed " << (WIFSIGNALED(wstatus) ? "yes" : "no");
    Head.reset();
    Pos.reset();
  }
}

// The head is locked record by record: another workstation holding the head of document 1002
// does not keep an insert, a delete or a renumbering out of document 1001; holding the head of
// 1001 it refuses each of them with 84 and the message, and nothing changes.
TEST_F(ChainOps, EveryOperationLocksItsOwnDocumentsHeadOnly) {
  Standard();
  // Noted now, because the InsertHead for 1002 below moves Head on to the other record. The holder
  // locks by record position.
  const int32_t head1001 = Head->Position();
  Last = 0;
  InsertHead(QStringLiteral("1002"));
  const int32_t head1002 = Head->Position();
  Append('T', "01", "1", " ", {}, QStringLiteral("1002"));
  Append('P', "01", "1", "1", {}, QStringLiteral("1002"));
  const QStringList other = Chain(QStringLiteral("1002"));
  const QString ddf = Dir->path() + QLatin1Char('/'), location = Dir->path() + QStringLiteral("/KZ_FKT_1.DAT");
  // The three operations have different preparations, so each brings its own and returns the
  // status. They share one document that is not rebuilt between cases: the delete removes P2 in
  // its first round, so in the second its 84 comes from the locked head and not from the element.
  struct TCase {
    const char* Name;
    std::function<int(TFakeBand&, TZRChainOps&)> Run;
  } cases[] = {
      {"insert", [this](TFakeBand& b, TZRChainOps& ops) {
         b.Current = P1;
         b.Number = QStringLiteral("2");
         return ops.InsertRecord();
       }},
      {"delete", [this](TFakeBand& b, TZRChainOps& ops) {
         b.Position = P2;
         return ops.DeleteRecord();
       }},
      {"renumbering", [this](TFakeBand& b, TZRChainOps& ops) {
         Pos->SetPosition(P1);
         EXPECT_EQ(Pos->GetDirect(), 0);
         return ops.RenumberPositions(0, P2);
       }},
  };
  for (const TCase& c : cases) {
    for (const bool sameDocument : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (sameDocument ? ", head of 1001 held" : ", head of 1002 held"));
      // Taken anew in each round, since the successful operations of earlier rounds have changed
      // the document.
      const QStringList before = Chain();
      TLockHolderProcess holder;
      ASSERT_TRUE(holder.Start(
          TLockHolderProcess::RecordLock(ddf, QStringLiteral("FKT_Table"), location, sameDocument ? head1001 : head1002)));
      TFakeBand band(*this);
      TZRChainOps ops(band);
      QElapsedTimer clock;
      clock.start();
      const int status = c.Run(band, ops);
      const qint64 ms = clock.elapsed();
      holder.Release();
      EXPECT_GE(band.HeadLocks, 1);
      if (sameDocument) {
        EXPECT_EQ(status, 84);
        EXPECT_EQ(ops.Messages(), QStringList(TZRChainOps::BusyMessage(84)));
        // Each attempt locks the head once, so the count shows that the operation used up all its
        // attempts before giving up, and then reported a single message.
        EXPECT_EQ(band.HeadLocks, TZRChainOps::kMaxAttempts);
        EXPECT_EQ(Chain(), before);
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ops.Messages(), QStringList());
        // At the first try: the other document's head is nothing to wait for.
        EXPECT_EQ(band.HeadLocks, 1);
        EXPECT_LT(ms, 2000);
      }
      EXPECT_EQ(Check(), QStringList());
      EXPECT_EQ(Chain(QStringLiteral("1002")), other);
    }
  }
  // After its transaction no operation keeps the head: another workstation locks it at once.
  TLockHolderProcess after;
  // Would fail if the last operation had left its lock on the head of 1001, since the lock is
  // asked for from another process.
  EXPECT_TRUE(after.Start(TLockHolderProcess::RecordLock(ddf, QStringLiteral("FKT_Table"), location, head1001)));
}

// Two workstations inserting at once, 12 positions each behind position 1 of title 1: on two
// documents neither is refused, on one document they take turns. Every insert is done, each
// chain is whole and title 1 is numbered 1 up to its count without a gap or a double.
TEST_F(ChainOps, TwoProcessesInsertingTakeTurnsOnOneDocumentOnly) {
  for (const bool oneDocument : {false, true}) {
    SCOPED_TRACE(oneDocument ? "one document" : "two documents");
    Reset();
    Standard();
    Last = 0;
    InsertHead(QStringLiteral("1002"));
    Append('T', "01", "1", " ", {}, QStringLiteral("1002"));
    const int32_t otherP1 = Append('P', "01", "1", "1", {}, QStringLiteral("1002"));
    Head.reset();
    Pos.reset();
    constexpr int kInserts = 12;
    // Runs in the parent and in the child, each with handles opened after the fork. Every insert
    // goes behind the same element as number 2, so each one renumbers all positions behind it and
    // the two processes meet as often as possible on one document.
    auto inserts = [this](const QString& project, int32_t after) {
      Head = Open("FKT_Table", "KZ_FKT_1.DAT");
      Pos = Open("POS_Table", "KZ_LTP_1.DAT");
      int failed = 0;
      for (int i = 0; i < kInserts; ++i) {
        TFakeBand band(*this);
        band.Project = project;
        TZRChainOps ops(band);
        band.Current = after;
        band.Number = QStringLiteral("2");
        // A message with status 0 also counts as a failure, since the renumbering reports that way
        // a number it had to leave.
        if (ops.InsertRecord() != 0 || !ops.Messages().isEmpty()) ++failed;
      }
      Head.reset();
      Pos.reset();
      return failed;
    };
    // The child waits at the pipe until the parent writes a byte. Without this the parent could be
    // well ahead before the child has started.
    int go[2] = {-1, -1};
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char c = 0;
      if (read(go[0], &c, 1) != 1) _exit(2);
      // The number of failed inserts is the exit status; at most 12, it fits into the eight bits
      // that waitpid passes on.
      _exit(oneDocument ? inserts(kProject, P1) : inserts(QStringLiteral("1002"), otherP1));
    }
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // An EXPECT and not an ASSERT, so that the child is still waited for when the parent's own
    // inserts fail.
    EXPECT_EQ(inserts(kProject, P1), 0);
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    close(go[0]);
    close(go[1]);
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    const int mine = oneDocument ? 2 * kInserts : kInserts;
    QStringList expected{QStringLiteral("L01"), QStringLiteral("T1")};
    // Title 1 begins with 3 positions. On one document both processes add 12, which makes 27; on
    // two documents it is 15 here, and 13 for the title of 1002 that began with one.
    for (int i = 1; i <= 3 + mine; ++i) expected << QStringLiteral("P1.%1").arg(i);
    expected << QStringLiteral("T2") << QStringLiteral("P2.1");
    EXPECT_EQ(Chain(), expected);
    EXPECT_EQ(Check(), QStringList());
    QStringList other{QStringLiteral("T1")};
    for (int i = 1; i <= 1 + (oneDocument ? 0 : kInserts); ++i) other << QStringLiteral("P1.%1").arg(i);
    EXPECT_EQ(Chain(QStringLiteral("1002")), other);
    EXPECT_EQ(Check(QStringLiteral("1002")), QStringList());
  }
}

}  // namespace
