// The layout stream: its bytes, the page index, the spill to a temporary file, the sums over the
// entries, and reads while another thread appends.
#include "ZRStream.h"

#include "DocumentFixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Page 1 gets the kind First and later pages Following. RecordPos is usually set to a value that
// identifies the entry, so that a test can tell which one it read back.
TLayoutEntry MakeEntry(int page, std::uint8_t kind, std::int32_t recordPos, int top = 0) {
  TLayoutEntry e;
  e.PageKind = page == 1 ? PageKind::First : PageKind::Following;
  e.BandKind = kind;
  e.Page = static_cast<std::uint16_t>(page);
  e.RecordPos = recordPos;
  e.Top = top;
  e.Height = 38;
  return e;
}

// The three price levels carry p1, 2 x p1 and 3 x p1, so a sum taken from the wrong level shows.
// The reduced-rate amount is set for level 1 alone.
TLayoutEntry MakePosition(const QString& lot, const QString& title, const QString& pos,
                          double p1, double p1Reduced = 0.0, bool percent = false) {
  TLayoutEntry e = MakeEntry(1, BandKind::Position, 100);
  e.LosNr.Set(lot);
  e.TitelNr.Set(title);
  e.PosNr.Set(pos);
  e.Sum[0] = p1;
  e.Sum[1] = p1 * 2;
  e.Sum[2] = p1 * 3;
  e.Sum7[0] = p1Reduced;
  e.Percentage = percent ? 1 : 0;
  return e;
}

// Answers a copy of the whole stream, header included. The controller must already have a stream.
QByteArray StreamBytes(const TZRStreamController& c) {
  // The test reads the raw bytes and puts the position back where it was.
  auto* s = const_cast<TZRStream*>(c.Stream());
  const qint64 keep = s->Position();
  QByteArray bytes(s->Size(), '\0');
  s->Seek(0, TZRStream::soBeginning);
  s->Read(bytes.data(), bytes.size());
  s->Seek(keep, TZRStream::soBeginning);
  return bytes;
}

// Copies the bytes instead of casting the pointer, because values lie at offsets that need not
// suit their type, such as a double at offset 4. The offset must leave room for a whole T.
template <typename T>
T At(const QByteArray& bytes, qint64 offset) {
  T value{};
  std::memcpy(&value, bytes.constData() + offset, sizeof value);
  return value;
}

// Looks at the raw bytes, so no field can be forgotten, and padding, if there is any, has to be
// zero as well.
bool AllZero(const TLayoutEntry& e) {
  const auto* p = reinterpret_cast<const unsigned char*>(&e);
  return std::all_of(p, p + sizeof e, [](unsigned char b) { return b == 0; });
}

}  // namespace

// The header takes 12 bytes: the entry count, a zero word and a time stamp as a double. Each
// record takes 112: its number, the offset of the next record, 100 bytes of entry and its own
// offset again. Record 2 thus starts at 124 and names 236 as the next.
TEST(ZRStreamTest, HeaderAndRecordBytes) {
  TZRStreamController c;
  c.NewMemoryStream();
  TLayoutEntry first = MakeEntry(1, BandKind::PreText, 4711, 341);
  first.PosNr.Set("  1.10");
  c.AppendEntry(first);
  c.AppendEntry(MakeEntry(1, BandKind::PosHeader, 0, 441));
  c.AppendEntry(MakeEntry(2, BandKind::Position, 9000, 67));
  c.WriteHeader();

  const QByteArray b = StreamBytes(c);
  ASSERT_EQ(b.size(), 12 + 3 * 112);
  EXPECT_EQ(At<std::uint16_t>(b, 0), 3);
  EXPECT_EQ(At<std::uint16_t>(b, 2), 0);
  const double stamp = At<double>(b, 4);
  EXPECT_GT(stamp, 45000.0);  // days since 30 December 1899: a date of this century
  for (int n = 1; n <= 3; ++n) {
    const qint64 o = 12 + 112 * (n - 1);
    EXPECT_EQ(At<std::int32_t>(b, o), n);
    // The last record has a next offset too: 12 + 3 x 112 = 348, which is the size of the stream,
    // the place where a further record would go.
    EXPECT_EQ(At<std::int32_t>(b, o + 4), o + 112);
    EXPECT_EQ(At<std::int32_t>(b, o + 108), o);
  }
  // The stream's last four bytes hold the offset of the last record, here 236, so that record can
  // be found from the end.
  EXPECT_EQ(At<std::int32_t>(b, b.size() - 4), 12 + 2 * 112);
  // the entry bytes at their offsets
  const qint64 e = 12 + 8;
  EXPECT_EQ(At<std::uint8_t>(b, e + 0), 1);
  EXPECT_EQ(At<std::uint8_t>(b, e + 1), 1);
  EXPECT_EQ(At<std::uint16_t>(b, e + 2), 1);
  EXPECT_EQ(At<std::int32_t>(b, e + 4), 4711);
  // A text is stored as a length byte followed by its characters: 6 at offset 22, then the number
  // from offset 23, leading blanks kept.
  EXPECT_EQ(At<std::uint8_t>(b, e + 22), 6);
  EXPECT_EQ(QByteArray(b.constData() + e + 23, 6), QByteArray("  1.10"));
  EXPECT_EQ(At<std::int32_t>(b, e + 36), 341);
  EXPECT_EQ(At<std::int32_t>(b, e + 40), 38);

  TLayoutEntry r;
  c.ReadEntry(3, r);
  EXPECT_EQ(r.Page, 2);
  EXPECT_EQ(r.RecordPos, 9000);
  c.ReadEntry(1, r);
  EXPECT_EQ(r.PosNr.Get(), QStringLiteral("  1.10"));
  c.ReadLastEntry(r);
  EXPECT_EQ(r.Page, 2);
  EXPECT_EQ(c.FirstEntryOfPage(1), 1);
  EXPECT_EQ(c.FirstEntryOfPage(2), 3);
}

TEST(ZRStreamTest, ReadsOutsideTheEntriesGiveZeroEntries) {
  TZRStreamController c;
  // The entry is filled with other values before a read that must fail, so that a read leaving it
  // untouched is not taken for a zero entry.
  TLayoutEntry r = MakeEntry(7, 9, 1);
  c.ReadEntry(1, r);  // no stream yet
  EXPECT_TRUE(AllZero(r));
  c.NewMemoryStream();
  c.AppendEntry(MakeEntry(1, BandKind::Position, 5));
  // Skipping page 2 leaves a gap in the page index. Asking for that page must give a zero entry,
  // not the nearest one.
  c.AppendEntry(MakeEntry(3, BandKind::Position, 6));
  r = MakeEntry(7, 9, 1);
  c.ReadEntry(c.Count() + 1, r);
  EXPECT_EQ(r.Page, 0);
  EXPECT_TRUE(AllZero(r));
  r = MakeEntry(7, 9, 1);
  c.ReadFirstEntryOfPage(2, r);  // page 2 got no entry
  EXPECT_TRUE(AllZero(r));
  c.ReadFirstEntryOfPage(3, r);
  EXPECT_EQ(r.RecordPos, 6);
}

TEST(ZRStreamTest, SpillsToATemporaryFileAndRemovesIt) {
  QString fileName;
  {
    // The controller lives in this inner block so that its destruction, which must remove the
    // file, comes before the last check. The file name is kept outside for that.
    TZRStreamController c;
    c.NewMemoryStream();
    for (int n = 1; n <= 2285; ++n) c.AppendEntry(MakeEntry(1 + n / 20, BandKind::Position, n));
    // With 2285 entries the stream has 12 + 2285 x 112 = 255932 bytes and stays in memory; the
    // next entry brings it to 256044 and moves it to the file.
    EXPECT_FALSE(c.Stream()->InFile());
    c.AppendEntry(MakeEntry(1 + 2286 / 20, BandKind::Position, 2286));
    ASSERT_TRUE(c.Stream()->InFile());
    fileName = c.Stream()->FileName();
    const QFileInfo info(fileName);
    EXPECT_TRUE(info.exists());
    EXPECT_TRUE(info.fileName().startsWith("Tmp_"));
    EXPECT_TRUE(info.fileName().endsWith(".FKT"));
    EXPECT_EQ(c.Stream()->Size(), 12 + 2286 * 112);

    TLayoutEntry r;
    c.ReadEntry(1, r);
    EXPECT_EQ(r.RecordPos, 1);
    c.ReadEntry(2286, r);
    EXPECT_EQ(r.RecordPos, 2286);
    // Appending right after reads checks that the new record goes to the end and not to where the
    // last read left the stream. The reads around it cover entries written before and after the
    // move.
    c.AppendEntry(MakeEntry(200, BandKind::Position, 2287));
    c.ReadLastEntry(r);
    EXPECT_EQ(r.RecordPos, 2287);
    c.ReadEntry(1200, r);
    EXPECT_EQ(r.RecordPos, 1200);
  }
  EXPECT_FALSE(QFileInfo::exists(fileName));
}

TEST(ZRStreamTest, AShorterPassLeavesNoOldPageSlots) {
  TZRStreamController c;
  c.NewMemoryStream();
  for (int page = 1; page <= 5; ++page) c.AppendEntry(MakeEntry(page, BandKind::Position, page));
  EXPECT_EQ(c.FirstEntryOfPage(4), 4);
  // A second NewMemoryStream starts a new pass on the same controller. The slots of pages 4 and 5
  // from the longer pass must then read 0, or a page would lead to an entry of the old stream.
  c.NewMemoryStream();
  for (int page = 1; page <= 3; ++page) c.AppendEntry(MakeEntry(page, BandKind::Position, page));
  EXPECT_EQ(c.FirstEntryOfPage(3), 3);
  EXPECT_EQ(c.FirstEntryOfPage(4), 0);
  EXPECT_EQ(c.FirstEntryOfPage(5), 0);
  // a pass of more pages than the index held at first still indexes every page
  c.NewMemoryStream();
  for (int page = 1; page <= 5100; ++page) c.AppendEntry(MakeEntry(page, BandKind::Position, page));
  EXPECT_EQ(c.FirstEntryOfPage(5050), 5050);
}

// SumNetto adds the normal-rate sums of all positions, the percentage one included: 100 + 50 + 15
// + 7 = 172. The reduced-rate 10 appears in SumNetto7 alone, and a level of 0 gives 0.
TEST(ZRStreamTest, SumsOverPositionEntries) {
  TZRStreamController c;
  c.NewMemoryStream();
  c.AppendEntry(MakeEntry(1, BandKind::Title, 1));
  c.AppendEntry(MakePosition(" 1", "         1", "         1", 100.0));
  c.AppendEntry(MakePosition(" 1", "         1", "         2", 50.0, 10.0));
  c.AppendEntry(MakePosition(" 1", "         1", "         3", 15.0, 0.0, true));
  c.AppendEntry(MakePosition(" 1", "         1", "         4", 7.0));
  EXPECT_DOUBLE_EQ(c.SumNetto(1), 172.0);
  EXPECT_DOUBLE_EQ(c.SumNetto(3), 516.0);
  EXPECT_DOUBLE_EQ(c.SumNetto7(1), 10.0);
  EXPECT_DOUBLE_EQ(c.SumNetto(0), 0.0);

  struct Case {
    const char* name;
    QString sLot, eLot, sTitle, eTitle, sPos, ePos, type;
    double p1;
  };
  // A range adds both rates but leaves percentage positions out: positions 1 to 4 give 100 + 50 +
  // 10 + 7 = 167, without the 15. The types "@", empty and blank take these entries, which have no
  // type set, while "L" takes none. A start that is not found gives 0.
  const Case cases[] = {
      // the range as the record stores it: right-justified numbers must still match
      {"stored", " 1", " 1", "         1", "         1", "         1", "         2", "@", 160.0},
      {"trimmed", "1", "1", "1", "1", "1", "2", "", 160.0},
      {"start equals end", "1", "1", "1", "1", "2", "2", " ", 60.0},
      {"over the percentage position", "1", "1", "1", "1", "1", "4", "@", 167.0},
      {"other cost type", "1", "1", "1", "1", "1", "2", "L", 0.0},
      {"start not found", "1", "1", "1", "1", "9", "9", "@", 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto sums = c.SumRange(k.sLot, k.eLot, k.sTitle, k.eTitle, k.sPos, k.ePos, "3", k.type);
    EXPECT_DOUBLE_EQ(sums[0], k.p1);
  }
  const auto sums = c.SumRange("1", "1", "1", "1", "1", "2", "3", "@");
  // Levels 2 and 3 have no reduced-rate amount here, so they are 200 + 100 = 300 and 300 + 150 =
  // 450.
  EXPECT_DOUBLE_EQ(sums[1], 300.0);
  EXPECT_DOUBLE_EQ(sums[2], 450.0);
}

TEST(ZRStreamTest, BothNetSumsInOneWalkAreTheTwoWalksSums) {
  // Documents whose sums do not add exactly in binary, with reduced-rate and percentage
  // positions and other bands carrying sums that no total may take.
  struct TDocument {
    const char* Name;
    int Positions;
    double Step, ReducedStep;
    int TextEvery;  // a text band with sums after every n-th position, 0: none
  };
  const TDocument documents[] = {
      {"empty", 0, 0.1, 0.0, 0},
      {"one position", 1, 19.99, 7.01, 0},
      {"tenths and thirds", 300, 0.1, 1.0 / 3.0, 7},
      {"only reduced rate", 50, 0.0, 12.345, 0},
      {"large and small", 2000, 1e7 / 3.0, 0.005, 13},
      {"negative credits", 120, -3.3, 0.7, 5},
  };
  for (const TDocument& d : documents) {
    SCOPED_TRACE(d.Name);
    TZRStreamController c;
    c.NewMemoryStream();
    c.AppendEntry(MakeEntry(1, BandKind::Title, 1));
    for (int n = 1; n <= d.Positions; ++n) {
      // Sums grow with n, every fourth position has no reduced-rate amount and every ninth is a
      // percentage position, so the walks meet all these mixtures.
      TLayoutEntry e = MakePosition(" 1", "         1", QString::number(n).rightJustified(10), d.Step * n,
                                    d.ReducedStep * (n % 4), n % 9 == 0);
      e.Sum7[1] = e.Sum7[0] * 2;
      e.Sum7[2] = e.Sum7[0] * 3;
      c.AppendEntry(e);
      if (d.TextEvery > 0 && n % d.TextEvery == 0) {
        TLayoutEntry text = MakeEntry(1 + n / 20, BandKind::PreText, 0);
        // The large sums in a text band make a difference plain if one of the walks took bands
        // other than positions.
        text.Sum[0] = text.Sum[1] = text.Sum[2] = 1000.0;
        text.Sum7[0] = text.Sum7[1] = text.Sum7[2] = 1000.0;
        c.AppendEntry(text);
      }
    }
    // The levels beyond 1 to 3 are included because both ways must also agree on those.
    for (int level = -1; level <= 4; ++level) {
      SCOPED_TRACE(level);
      const std::array<double, 2> both = c.SumNettoBoth(level);
      // The comparison is exact on purpose. Floating-point sums depend on the order of adding, so
      // the single walk has to add the same values in the same order as the separate ones.
      EXPECT_EQ(both[0], c.SumNetto(level));
      EXPECT_EQ(both[1], c.SumNetto7(level));
    }
  }
}

// Entry n carries n as its record position, so the reader can check what it gets without asking
// the writer.
TEST(ZRStreamTest, ReadsWhileAnotherThreadAppends) {
  TZRStreamController c;
  c.NewMemoryStream();
  constexpr int kEntries = 4000;  // past the spill limit while the reader runs
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int n = 1; n <= kEntries; ++n) c.AppendEntry(MakeEntry(1 + n / 17, BandKind::Position, n));
    done = true;
  });
  int checked = 0;
  bool wrong = false;
  // Goes on until the writer is done and at least 1000 rounds are checked, so a fast writer does
  // not leave the reads untested.
  while (!done || checked < 1000) {
    // The count is a snapshot: entries up to it exist and do not change, but more may follow at
    // once. A numbered read must therefore match exactly, while the last entry may be later than
    // count but not earlier.
    const int count = c.Count();
    if (count == 0) continue;
    TLayoutEntry r;
    // The multiplier scatters the reads over the entries present, from 1 to count, instead of
    // following the writer.
    const int n = 1 + (checked * 7919) % count;
    c.ReadEntry(n, r);
    if (r.RecordPos != n) wrong = true;
    c.ReadLastEntry(r);
    if (r.RecordPos < count) wrong = true;
    const int page = 1 + (checked % (1 + count / 17));
    const int first = c.FirstEntryOfPage(page);
    if (first > 0) {
      c.ReadFirstEntryOfPage(page, r);
      if (r.Page != page) wrong = true;
    }
    ++checked;
  }
  writer.join();
  EXPECT_FALSE(wrong);
  EXPECT_EQ(c.Count(), kEntries);
  EXPECT_TRUE(c.Stream()->InFile());
}

// ---- entries rewritten from position records ----

class ZRStreamRecordTest : public TDocumentFixture {
 protected:
  void SetUp() override {
    TDocumentFixture::SetUp();
    // Positions are appended to a project, so its head record has to be there first.
    InsertHead();
    Stream.NewMemoryStream();
  }

  // A position of lot 1, title 1 and its entry in the stream (sums as the pass leaves them: 0).
  int32_t AddPosition(const QString& number, const TFieldValues& fields) {
    // The default status comes first and the test's fields after it, so that a STATDR given by the
    // test takes its place. One entry is appended per call, so entry numbers follow the order of
    // the calls.
    TFieldValues all = {{"STATDR", QStringLiteral("0")}};
    all.insert(all.end(), fields.begin(), fields.end());
    const int32_t p = Append('P', QStringLiteral("1"), QStringLiteral("1"), number, all);
    TLayoutEntry e = MakeEntry(1, BandKind::Position, p);
    Stream.AppendEntry(e);
    return p;
  }

  // Reads the record afresh before the update, since UpdateEntry takes its figures from whatever
  // record Pos holds, and it finds the entry by that record's position.
  void Refresh(int32_t position) {
    Pos->SetPosition(position);
    ASSERT_EQ(Pos->GetDirect(), 0);
    Stream.UpdateEntry(*Pos, 1, 0);
  }

  TLayoutEntry Entry(int n) {
    TLayoutEntry e;
    Stream.ReadEntry(n, e);
    return e;
  }

  TZRStreamController Stream;
};

// The price times the quantity goes to the sum of its level: 3 x 12.50 = 37.50 and 3 x 14 = 42.
// MWST 3 sends 2 x 10 = 20 to the reduced-rate sum and leaves the normal one 0.
TEST_F(ZRStreamRecordTest, UpdateEntryPricesThePartQuantity) {
  const int32_t a = AddPosition("1", {{"MENGE01", "3"}, {"EM", "Stk"}, {"PREIS1", "12.50"}, {"PREIS2", "14"}});
  const int32_t b = AddPosition("2", {{"MENGE01", "2"}, {"EM", "Stk"}, {"PREIS1", "10"}, {"MWST", "3"}});
  const int32_t c = AddPosition("3", {{"MENGE01", "5"}, {"EM", "Stk"}, {"PREIS1", "10"}, {"STATDR", "1"}});
  Refresh(a);
  Refresh(b);
  Refresh(c);
  const TLayoutEntry ea = Entry(1);
  EXPECT_DOUBLE_EQ(ea.Sum[0], 37.50);
  EXPECT_DOUBLE_EQ(ea.Sum[1], 42.00);
  EXPECT_EQ(ea.PosNr.Get(), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  EXPECT_EQ(ea.LosNr.Get().trimmed(), QStringLiteral("1"));
  const TLayoutEntry eb = Entry(2);
  EXPECT_DOUBLE_EQ(eb.Sum[0], 0.0);
  EXPECT_DOUBLE_EQ(eb.Sum7[0], 20.0);
  EXPECT_DOUBLE_EQ(Entry(3).Sum[0], 0.0);  // a status that is not priced
  EXPECT_DOUBLE_EQ(Stream.SumNetto(1), 37.50);
  EXPECT_DOUBLE_EQ(Stream.SumNetto7(1), 20.0);

  // a record without an entry changes no byte
  const int32_t other = Append('P', QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("9"),
                               {{"MENGE01", "1"}, {"PREIS1", "99"}});
  // The whole stream is compared, so a change to any entry or to the header would show.
  const QByteArray before = StreamBytes(Stream);
  Refresh(other);
  EXPECT_EQ(StreamBytes(Stream), before);
}

TEST_F(ZRStreamRecordTest, PercentagePositionsArePricedFromTheirRange) {
  // Range numbers are stored justified like the record's own keys: the lot to the left, title and
  // position to the right.
  const QString lot = QStringLiteral("1 ");
  const QString title = TForm_Controll::JustifyKey(QStringLiteral("1"), 10);
  const int32_t a = AddPosition("1", {{"MENGE01", "1"}, {"EM", "Stk"}, {"PREIS1", "100"}});
  const int32_t b = AddPosition("2", {{"MENGE01", "1"}, {"EM", "Stk"}, {"PREIS1", "50"}});
  const int32_t p = AddPosition("3", {{"MENGE01", "10"}, {"EM", "%"}, {"PREIS1", "0"},
                                      {"VP_LOSNR", lot}, {"VP_TITELNR", title},
                                      {"VP_POSNR", TForm_Controll::JustifyKey(QStringLiteral("1"), 10)},
                                      {"BP_LOSNR", lot}, {"BP_TITELNR", title},
                                      {"BP_POSNR", TForm_Controll::JustifyKey(QStringLiteral("2"), 10)}});
  // The refreshes must come before the recalculation. They fill the sums of the range, which are 0
  // when the entries are appended, and set the percentage mark on the third entry.
  Refresh(a);
  Refresh(b);
  Refresh(p);
  ASSERT_EQ(Entry(3).Percentage, 1);

  // The range from position 1 to 2 sums to 100 + 50 = 150, which becomes the price in the record.
  // Ten per cent of it, 15, becomes the entry's sum, and the net total rises to 165.
  EXPECT_EQ(Stream.RecalcPercentagePositions(*Pos, 0), 0);
  Pos->SetPosition(p);
  ASSERT_EQ(Pos->GetDirect(), 0);
  EXPECT_DOUBLE_EQ(Pos->FieldValue(QStringLiteral("PREIS1")).trimmed().toDouble(), 150.0);
  EXPECT_DOUBLE_EQ(Entry(3).Sum[0], 15.0);
  EXPECT_DOUBLE_EQ(Stream.SumNetto(1), 165.0);

  // the unit changes from "%" to "m": no percentage any more, no factor 0.01
  SetField(p, "EM", QStringLiteral("m"));
  Refresh(p);
  EXPECT_EQ(Entry(3).Percentage, 0);
  EXPECT_DOUBLE_EQ(Entry(3).Sum[0], 1500.0);
}

// A unit that merely begins with a percent sign is priced normally: 4 x 10 = 40, not 0.4.
TEST_F(ZRStreamRecordTest, PercentZIsAUnitOfItsOwn) {
  const int32_t a = AddPosition("1", {{"MENGE01", "4"}, {"EM", "%Z"}, {"PREIS1", "10"}});
  Refresh(a);
  EXPECT_EQ(Entry(1).Percentage, 0);
  EXPECT_DOUBLE_EQ(Entry(1).Sum[0], 40.0);
}

// The unit is read with its blanks cut on both sides, in the file's code page.
TEST_F(ZRStreamRecordTest, TheUnitDecidesThePercentageWhateverItsBlanksAndCharacters) {
  struct TCase {
    const char* Unit;
    int Percentage;
    double Sum;
  };
  // With a percentage unit 4 x 10 / 100 gives 0.4, otherwise the sum is 40. An empty unit counts
  // as an ordinary one.
  const TCase cases[] = {{" % ", 1, 0.4}, {"%", 1, 0.4}, {"m²", 0, 40.0}, {" Stk", 0, 40.0}, {"", 0, 40.0}};
  int n = 0;
  for (const TCase& c : cases) {
    const int32_t p = AddPosition(QString::number(++n), {{"MENGE01", "4"}, {"EM", QString::fromUtf8(c.Unit)}, {"PREIS1", "10"}});
    Refresh(p);
    EXPECT_EQ(Entry(n).Percentage, c.Percentage) << c.Unit;
    EXPECT_DOUBLE_EQ(Entry(n).Sum[0], c.Sum) << c.Unit;
  }
}

TEST_F(ZRStreamRecordTest, APercentagePositionThatCannotBeReadIsLeftAndTheOthersArePriced) {
  const QString lot = QStringLiteral("1 ");
  const QString title = TForm_Controll::JustifyKey(QStringLiteral("1"), 10);
  const QString one = TForm_Controll::JustifyKey(QStringLiteral("1"), 10);
  const TFieldValues range = {{"VP_LOSNR", lot}, {"VP_TITELNR", title}, {"VP_POSNR", one},
                              {"BP_LOSNR", lot}, {"BP_TITELNR", title}, {"BP_POSNR", one}};
  auto percent = [&](const char* number) {
    TFieldValues f = {{"MENGE01", "10"}, {"EM", "%"}, {"PREIS1", "0"}};
    f.insert(f.end(), range.begin(), range.end());
    return AddPosition(QString::fromLatin1(number), f);
  };
  const int32_t a = AddPosition("1", {{"MENGE01", "1"}, {"EM", "Stk"}, {"PREIS1", "100"}});
  const int32_t gone = percent("2");
  // The readable position comes after the one to be deleted, so its price shows that the
  // recalculation went on past the failure.
  const int32_t p = percent("3");
  Refresh(a);
  Refresh(gone);
  Refresh(p);
  Pos->SetPosition(gone);
  ASSERT_EQ(Pos->GetDirect(), 0);
  ASSERT_EQ(Pos->Delete(), 0);  // its entry stays, its record is gone

  const int status = Stream.RecalcPercentagePositions(*Pos, 0);
  // The failed read is still reported, even though the other position was priced.
  EXPECT_NE(status, 0);
  EXPECT_DOUBLE_EQ(Entry(2).Sum[0], 0.0);  // left as it was
  // The range is position 1 alone, so the price becomes 100 and 10 % of it is 10.
  EXPECT_DOUBLE_EQ(Entry(3).Sum[0], 10.0);  // the next one is priced all the same
  Pos->SetPosition(p);
  ASSERT_EQ(Pos->GetDirect(), 0);
  const TVAField* f = Pos->FindField(QStringLiteral("PREIS1"));
  // The price is decoded straight from the record buffer, which checks the stored number itself
  // and not its text form.
  EXPECT_DOUBLE_EQ(TVAFieldCodec::ToDouble(*f, Pos->Buffer(), Pos->BufferCapacity()), 100.0);
}
