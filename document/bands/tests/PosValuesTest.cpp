// The position band's working copy on real document files: a record in the buffer is read,
// priced at the document's level and written back, and the stored fields are checked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../../model/tests/DocumentFixture.h"
#include "LayoutFieldNumbers.h"
#include "PosValues.h"

namespace {

// Takes a position record through its working copy and compares the fields in the record buffer
// afterwards. FillBuffer prepares the buffer, ReadPosition loads it into a TPosValues and
// calculates, a test then changes the edits or the head, and SavePosition writes the result into
// the same buffer. The document's level is static state in TOpenDocument, so tests that depend on
// it set it before reading, and TearDown clears it. Further tests cover the splitting of short
// texts, the numbering of new positions and the sharing of field numbers between tables.
class PosValuesTest : public TDocumentFixture {
 public:
  void TearDown() override {
    OtherHead.reset();
    TOpenDocument::Clear();
  }

  // Reads an empty field as 0, so a check for 0 does not tell an empty field from a stored zero.
  // Text that is no number fails the test but does not stop it.
  double Num(const char* field) const {
    double v = 0;
    const QString text = Pos->FieldValue(QString::fromLatin1(field)).trimmed();
    if (text.isEmpty()) return 0;
    EXPECT_TRUE(TVAFieldCodec::ParseNumber(text, v)) << field << " " << text.toStdString();
    return v;
  }
  QString Text(const char* field) const { return Pos->FieldValue(QString::fromLatin1(field)).trimmed(); }

  // Kept in the fixture because TPosValues holds only a raw pointer to its head; the table has to
  // live on after the change function that opens it has returned.
  std::unique_ptr<TVAccess> OtherHead;

  // Fills only the buffer and inserts no record. The clearing comes first so nothing of the
  // previous case remains, and a field name the table does not know stops the helper with that
  // name.
  void FillBuffer(const TFieldValues& fields) {
    Pos->ClearBuffer();
    SetChainKey(*Pos, QStringLiteral("1001"), QString(), QString(), QStringLiteral("1"));
    Pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    for (const auto& [name, value] : fields) ASSERT_TRUE(Pos->SetFieldValue(QString::fromLatin1(name), value)) << name;
  }
};

// Typed is separate from TypedPrice because 0 is a valid typed price and must differ from no
// typing at all. An empty Sums means three zeros.
struct TPriceCase {
  const char* Name;
  int Level;
  TFieldValues Head;
  TFieldValues Position;
  std::array<double, 3> Sums;  // of a percentage range
  bool Typed;
  double TypedPrice;
  std::function<void(PosValuesTest&)> Check;
};

// Together with the wage position this gives a net of 23: 40 an hour for 30 minutes is 20, 10
// percent overhead makes 22, and 2 per hour for half an hour adds 1. A multiplier of 0 leaves the
// price as it is.
const TFieldValues kWageHead = {{"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "2"}, {"MULTIPL11", "0"}};
const TFieldValues kWagePosition = {{"MENGE01", "3"},    {"STDLOHN1", "40"}, {"ZEIT11", "30"},
                                    {"KALKON1", "True"}, {"FAKTOR11", "1"},  {"EM", "Std"}};

// Appends the extra fields behind the base ones; as FillBuffer sets them in order, a later entry
// wins over an earlier one of the same name.
TFieldValues With(TFieldValues base, const TFieldValues& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

}  // namespace

TEST_F(PosValuesTest, PricesAndStoresEachKindOfPosition) {
  const std::vector<TPriceCase> cases = {
      {"wage 3 h at 40 with overhead", 1, kWageHead, kWagePosition, {}, false, 0,
       [](PosValuesTest& t) {
         // The net already includes the overhead; with a factor of 1 the price is the same 23, and
         // three units make 69.
         EXPECT_DOUBLE_EQ(t.Num("NETTO11"), 23.00);
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 23.00);
         EXPECT_DOUBLE_EQ(t.Num("EPREIS"), 23.00);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 69.00);
       }},
      {"material only (status 6)", 1, kWageHead,
       With(kWagePosition, {{"STATDR", "6"}, {"NETTO21", "10"}, {"FAKTOR21", "1,2"}}), {}, false, 0,
       [](PosValuesTest& t) {
         // Only the material counts: 10 × 1.2 = 12, times 3 is 36. EPREIS still includes the wage,
         // 23 + 10 = 33.
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 12.00);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 36.00);
         EXPECT_DOUBLE_EQ(t.Num("EPREIS"), 33.00);  // nets without factors
       }},
      {"fixed price 15.50 x 2", 1, {},
       {{"MENGE01", "2"}, {"FESTON1", "True"}, {"PREIS1", "15,5"}, {"NETTO21", "99"}, {"FAKTOR21", "1"}}, {}, false,
       0,
       [](PosValuesTest& t) {
         // The fixed price stands although the net amount of 99 would give another one; 2 × 15.50
         // = 31.
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 15.50);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 31.00);
       }},
      {"percentage position at level 2", 2, {}, {{"MENGE01", "5"}, {"EM", "%"}}, {1000, 1100, 1200}, false, 0,
       [](PosValuesTest& t) {
         // All three range sums are stored as prices, but the total uses the one of the document's
         // level: 5 percent of 1100 is 55.
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 1000);
         EXPECT_DOUBLE_EQ(t.Num("PREIS2"), 1100);
         EXPECT_DOUBLE_EQ(t.Num("PREIS3"), 1200);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 55.00);
       }},
      {"%Z is calculated like any unit", 1, {}, {{"MENGE01", "2"}, {"EM", "%Z"}, {"NETTO21", "10"}, {"FAKTOR21", "1"}},
       {1000, 1100, 1200}, false, 0,
       [](PosValuesTest& t) {
         // Only the plain percent unit takes the range sums; here the price comes from the net
         // amount and the total is 2 × 10.
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 10);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 20);
       }},
      {"status 1 keeps price and total", 1, {},
       {{"MENGE01", "2"}, {"STATDR", "1"}, {"PREIS1", "17"}, {"GESAMT", "5"}, {"NETTO21", "10"}, {"FAKTOR21", "1"}},
       {}, false, 0,
       [](PosValuesTest& t) {
         // Calculating would give 10 and 20. The stored total of 5 does not fit 2 × 17 either, so
         // a recalculation from the kept price would show as well.
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 17);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 5);
       }},
      {"status 10 keeps price and total", 1, {},
       {{"MENGE01", "2"}, {"STATDR", "10"}, {"PREIS1", "17"}, {"GESAMT", "5"}, {"NETTO21", "10"}, {"FAKTOR21", "1"}},
       {}, false, 0,
       [](PosValuesTest& t) {
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 17);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 5);
       }},
      {"typed 30 where 25 is calculated", 1, {},
       {{"MENGE01", "1"}, {"NETTO21", "25"}, {"FAKTOR21", "1"}, {"FAKTOR41", "1"}}, {}, true, 30,
       [](PosValuesTest& t) {
         // The typed price is reached by scaling the factor, 30 / 25 = 1.2, so the position stays
         // calculated and is not marked as fixed.
         EXPECT_DOUBLE_EQ(t.Num("FAKTOR21"), 1.2);
         EXPECT_DOUBLE_EQ(t.Num("FAKTOR41"), 1);  // no net amount: left alone
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 30);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 30);
         EXPECT_EQ(t.Text("FESTON1"), "False");
       }},
      {"typed 0 becomes a fixed price of 0", 1, {}, {{"MENGE01", "1"}, {"NETTO21", "25"}, {"FAKTOR21", "1"}}, {}, true,
       0,
       [](PosValuesTest& t) {
         // A typed 0 does not scale the factor down to 0; it is kept as a fixed price.
         EXPECT_EQ(t.Text("FESTON1"), "True");
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 0);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 0);
       }},
      {"typed where 0 is calculated becomes fixed", 1, {}, {{"MENGE01", "2"}}, {}, true, 12,
       [](PosValuesTest& t) {
         // With no net amount there is nothing a factor could scale to 12, so the price becomes
         // fixed; the total is 2 × 12 = 24.
         EXPECT_EQ(t.Text("FESTON1"), "True");
         EXPECT_DOUBLE_EQ(t.Num("PREIS1"), 12);
         EXPECT_DOUBLE_EQ(t.Num("GESAMT"), 24);
       }},
  };
  for (const TPriceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from fresh tables and its own head and level. Both are in place before
    // ReadPosition, which already calculates with them.
    Reset();
    InsertHead(QStringLiteral("1001"), c.Head);
    TOpenDocument::SetCurrentAufEbene(c.Level);
    FillBuffer(c.Position);
    TPosValues v;
    v.Head = Head.get();
    v.SumRange = [&c](const QString&, const QString&, const QString&, const QString&, const QString&, const QString&,
                      const QString&, const QString&) { return c.Sums; };
    v.ReadPosition(*Pos);
    v.EditPosNr = QStringLiteral("1");
    // Set after reading, because reading fills this edit with the calculated price. SavePosition
    // recognizes typing by the difference between the two.
    if (c.Typed) v.EditPrice = c.TypedPrice;
    v.SavePosition(*Pos);
    c.Check(*this);
  }
}

TEST_F(PosValuesTest, ShortTextSplitsAtFortyCharacters) {
  // The names count from 1: the blank is the 39th character here and the 41st in the next text.
  const QString blankAt39 = QString(38, QLatin1Char('a')) + QLatin1Char(' ') + QString(37, QLatin1Char('b'));
  const QString blankAt41 = QString(40, QLatin1Char('c')) + QLatin1Char(' ') + QString(19, QLatin1Char('d'));
  const QString noBlank = QString(50, QLatin1Char('e'));
  struct TCase {
    QStringList Lines;
    QString Bez1, Bez2;
  };
  // A blank within the first 40 characters is the place to split and is dropped. A blank right
  // behind 40 full characters is dropped too, so the second part starts at index 41. Without a
  // blank the text is cut hard at 40, leaving 10 characters. Two given lines stay apart and are
  // each trimmed.
  const std::vector<TCase> cases = {
      {{blankAt39}, blankAt39.left(38), QString(37, QLatin1Char('b'))},
      {{blankAt41}, blankAt41.left(40), blankAt41.mid(41)},
      {{noBlank}, noBlank.left(40), noBlank.mid(40)},
      {{QStringLiteral("Zeile 1"), QStringLiteral("  Zeile 2 ")}, QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")},
      {{QStringLiteral(" kurz ")}, QStringLiteral("kurz"), QString()},
  };
  ASSERT_EQ(blankAt39.size(), 76);
  ASSERT_EQ(blankAt41.size(), 60);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Lines.join(QLatin1Char('|')).toStdString());
    const auto bez = TPosValues::SplitShortText(c.Lines);
    EXPECT_EQ(bez[0], c.Bez1);
    EXPECT_EQ(bez[1], c.Bez2);
  }
  // And as stored.
  InsertHead();
  FillBuffer({});
  TPosValues v;
  // The lines are set directly without reading the record, so both stored parts come from the
  // split alone.
  v.ShortLines = {blankAt39};
  v.EditPosNr = QStringLiteral("1");
  v.SavePosition(*Pos);
  EXPECT_EQ(Text("POSBEZ1"), blankAt39.left(38));
  EXPECT_EQ(Text("POSBEZ2"), QString(37, QLatin1Char('b')));
}

TEST_F(PosValuesTest, PartNumberChoosesTheQuantityColumn) {
  InsertHead();
  FillBuffer({{"MENGE01", "7"}, {"MENGE04", "4,5"}});
  TPosValues v;
  // Part numbers start at 0 and the columns at 1, so part 3 uses MENGE04.
  v.TeilRecNr = 3;
  EXPECT_EQ(TPosValues::QuantityColumn(3), "MENGE04");
  v.ReadPosition(*Pos);
  EXPECT_DOUBLE_EQ(v.Quantity, 4.5);
  v.EditQuantity = 6;
  v.SavePosition(*Pos);
  EXPECT_DOUBLE_EQ(Num("MENGE04"), 6);
  // The column of the first part keeps its 7; a save touches only the quantity of its own part.
  EXPECT_DOUBLE_EQ(Num("MENGE01"), 7);

  // A quantity edit without a number writes nothing; a part without a column reads 0.
  v.EditQuantity = 9;
  v.EditQuantityValid = false;
  v.SavePosition(*Pos);
  EXPECT_DOUBLE_EQ(Num("MENGE04"), 6);
  TPosValues outside;
  // Part 41 lies beyond the quantity columns and gives 0 instead of reading another field.
  outside.TeilRecNr = 41;
  outside.ReadPosition(*Pos);
  EXPECT_DOUBLE_EQ(outside.Quantity, 0);
}

TEST_F(PosValuesTest, PastedPositionDropsItsMarks) {
  InsertHead();
  FillBuffer({{"Ausgeschrieben", "1"}, {"AusNrID", "4"}, {"AufmassMobil", "1"}, {"NACHTRAG", "True"}});
  TPosValues kept;
  kept.ReadPosition(*Pos);
  EXPECT_EQ(kept.Ausgeschrieben, 1);
  EXPECT_TRUE(kept.AusNr);
  EXPECT_TRUE(kept.Nachtrag);

  TPosValues pasted;
  // The marks are dropped in the copy while reading; the record itself still holds them until
  // SavePosition writes the zeros. NACHTRAG is not one of these marks and survives.
  pasted.ResetMarks = true;
  pasted.ReadPosition(*Pos);
  EXPECT_EQ(pasted.Ausgeschrieben, 0);
  EXPECT_FALSE(pasted.AusNr);
  pasted.SavePosition(*Pos);
  EXPECT_EQ(Text("Ausgeschrieben"), "0");
  EXPECT_EQ(Text("AusNrID"), "0");
  EXPECT_EQ(Text("AufmassMobil"), "0");
  EXPECT_EQ(Text("NACHTRAG"), "True");
}

// A calculation on the state the last one left gives it back as it is; whatever changed since,
// in the copy or in the head's record, is calculated anew, and a percentage position takes its
// range sums again each time.
TEST_F(PosValuesTest, CalculatingAgainTakesEveryChangeSinceTheLastCalculation) {
  struct TCase {
    const char* Name;
    std::function<void(PosValuesTest&, TPosValues&)> Change;
    double Price, Total;
  };
  // All cases start from price 23 and total 69. The multiplier 2 doubles the price to 46; overhead
  // 40 gives 20 × 1.4 + 1 = 29; factor 1.5 gives 34.5; 60 minutes give 44 + 2 = 46. A total or
  // price set by hand is overwritten, since CalcPrice does not take over typed prices as
  // SavePosition does. Level 2 gives 0 because the position is filled for level 1 only.
  const std::vector<TCase> cases = {
      {"nothing changed", [](PosValuesTest&, TPosValues&) {}, 23, 69},
      {"a head multiplier", [](PosValuesTest& t, TPosValues&) { t.Head->SetFieldValue(QStringLiteral("MULTIPL11"), QStringLiteral("2")); },
       46, 138},
      {"the head's overhead", [](PosValuesTest& t, TPosValues&) { t.Head->SetFieldValue(QStringLiteral("GEMKOSTEN"), QStringLiteral("40")); },
       29, 87},
      {"the quantity edit", [](PosValuesTest&, TPosValues& v) { v.EditQuantity = 4; }, 23, 92},
      {"a factor", [](PosValuesTest&, TPosValues& v) { v.Faktor[0][0] = 1.5; }, 34.5, 103.5},
      {"the time", [](PosValuesTest&, TPosValues& v) { v.Zeit[0][0] = 60; }, 46, 138},
      {"a total set by hand", [](PosValuesTest&, TPosValues& v) { v.Gesamt = 999; }, 23, 69},
      {"a price typed over the calculated one", [](PosValuesTest&, TPosValues& v) { v.EditPrice = 50; }, 23, 69},
      {"the fixed price", [](PosValuesTest&, TPosValues& v) {
         // With the fixed flag set the typed 50 counts as the price, so the total is 3 × 50 = 150.
         v.FestOn[0] = true;
         v.EditPrice = 50;
       },
       50, 150},
      {"the document's level", [](PosValuesTest&, TPosValues&) { TOpenDocument::SetCurrentAufEbene(2); }, 0, 0},
      {"another head with its own multiplier",
       [](PosValuesTest& t, TPosValues& v) {
         // A second table object gets the same head record and then a multiplier of 3. Only the
         // pointer in the copy changes, the first head stays untouched, and the price still has to
         // follow: 3 × 23 = 69.
         t.OtherHead = t.Open("FKT_Table", "KZ_FKT_1.DAT");
         ASSERT_TRUE(t.OtherHead->CopyToBuffer(t.Head->Buffer(), t.Head->BufferCapacity(), 0));
         t.OtherHead->SetFieldValue(QStringLiteral("MULTIPL11"), QStringLiteral("3"));
         v.Head = t.OtherHead.get();
       },
       69, 207},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The second head from the previous case is released before the tables are set up anew.
    OtherHead.reset();
    Reset();
    InsertHead(QStringLiteral("1001"), kWageHead);
    TOpenDocument::SetCurrentAufEbene(1);
    FillBuffer(kWagePosition);
    TPosValues v;
    v.Head = Head.get();
    v.ReadPosition(*Pos);
    v.CalcPrice();
    // Makes sure the first calculation has left a state the second one could reuse; without it the
    // cases below would prove nothing.
    ASSERT_DOUBLE_EQ(v.EditPrice, 23);
    ASSERT_DOUBLE_EQ(v.Gesamt, 69);
    c.Change(*this, v);
    v.CalcPrice();
    EXPECT_DOUBLE_EQ(v.EditPrice, c.Price);
    EXPECT_DOUBLE_EQ(v.Gesamt, c.Total);
    EXPECT_DOUBLE_EQ(v.EditTotal, c.Total);
  }

  OtherHead.reset();
  Reset();
  InsertHead();
  TOpenDocument::SetCurrentAufEbene(1);
  FillBuffer({{"MENGE01", "5"}, {"EM", "%"}});
  TPosValues v;
  int asked = 0;
  double sum = 1000;
  // Counts the requests and returns the current value of sum, so a stale sum shows in the total as
  // well as in the count.
  v.SumRange = [&](auto&&...) {
    ++asked;
    return std::array<double, 3>{sum, sum, sum};
  };
  v.ReadPosition(*Pos);
  sum = 2000;  // another position's total changed meanwhile
  v.CalcPrice();
  // One request comes from ReadPosition, which calculates itself, and one from CalcPrice. The
  // total uses the newer sum: 5 percent of 2000 is 100.
  EXPECT_EQ(asked, 2);
  EXPECT_DOUBLE_EQ(v.Gesamt, 100);
}

// A leave that changes nothing writes back each flag, small number and text as it was read,
// whichever value it holds (a flag set or clear, a number at the edge of its byte).
TEST_F(PosValuesTest, LeaveWithoutEditsKeepsFlagsNumbersAndTexts) {
  InsertHead();
  // The two sets hold opposite flags, and 127 and -128 are the limits of a signed byte, where a
  // wrong sign or width would show.
  const std::vector<TFieldValues> cases = {
      {{"KALKON1", "True"}, {"FESTON2", "True"}, {"VKON3", "True"}, {"NACHTRAG", "True"}, {"STATDR", "7"},
       {"MWST", "3"}, {"Ausgeschrieben", "127"}, {"AusNrID", "2000000000"}, {"AufmassMobil", "1"},
       {"KENNUNG", "T"}, {"POS_KONTO", "4711-Ä"}, {"KONTOVLA", "VLA"}, {"GRUPPE", "Heizung"}, {"LIEFERNR", "70001"},
       {"EM", "Stk"}},
      {{"KALKON1", "False"}, {"FESTON1", "True"}, {"VKON1", "False"}, {"NACHTRAG", "False"}, {"STATDR", "0"},
       {"MWST", "0"}, {"Ausgeschrieben", "-128"}, {"AufmassMobil", "0"}, {"EM", "%"}},
  };
  // The order matters: GRUPPE is looked up below by its index 17, so a name added before it shifts
  // that index.
  const char* const kept[] = {"KALKON1", "KALKON2", "KALKON3", "FESTON1", "FESTON2", "FESTON3", "VKON1",
                              "VKON2",   "VKON3",   "NACHTRAG", "STATDR", "MWST",    "Ausgeschrieben", "AufmassMobil",
                              "KENNUNG", "POS_KONTO", "KONTOVLA", "GRUPPE", "LIEFERNR", "EM"};
  for (const TFieldValues& fields : cases) {
    FillBuffer(fields);
    // The values are taken from the buffer and not from the case, so they are compared in the form
    // in which the record stores them.
    std::vector<QString> before;
    for (const char* name : kept) before.push_back(Text(name));
    TPosValues v;
    v.ReadPosition(*Pos);
    v.EditPosNr = Text("POSNR");
    v.SavePosition(*Pos);
    for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(Text(kept[i]), before[i]) << kept[i];
    // A byte left behind the stored length of a text is cleared as any write of the text does.
    const TVAField* group = Pos->FindField(QStringLiteral("GRUPPE"));
    ASSERT_NE(group, nullptr);
    const char stray = 'X';
    // The field starts with a length byte followed by the text. For Heizung the length is 7, the
    // text lies at offsets 1 to 7, and the stray byte goes to offset 9, behind the text.
    const int past = group->Offset + 1 + Pos->Buffer()[group->Offset] + 1;
    ASSERT_TRUE(Pos->CopyToBuffer(&stray, 1, past));
    // The text is unchanged in this save, yet the stray byte must go; comparing only the visible
    // text would miss it.
    v.SavePosition(*Pos);
    EXPECT_EQ(Pos->Buffer()[past], 0);
    EXPECT_EQ(Text("GRUPPE"), before[17]) << kept[17];
    EXPECT_EQ(v.StatDr, Text("STATDR").toInt());
    EXPECT_EQ(v.Nachtrag, Text("NACHTRAG") == QLatin1String("True"));
    EXPECT_EQ(v.FestOn[0], Text("FESTON1") == QLatin1String("True"));
  }
}

// A leave stores each text as a write of that text stores it, whether the field held it already
// or not: umlauts and other characters of the code page, one the page lacks (stored as "?"), one
// beyond it, trailing blanks, a text longer than its field.
TEST_F(PosValuesTest, TextsAreStoredAsTheirWriteStoresThem) {
  InsertHead();
  struct TCase {
    const char* Stored;
    QString Text;
  };
  // Each pair is the text the field holds and the text then written. Some differ as strings but
  // are stored alike, such as a question mark and a character the code page lacks, so comparing
  // strings alone does not tell whether the bytes are right.
  const std::vector<TCase> cases = {
      {"", QStringLiteral("Ä1")},         {"Ä1", QStringLiteral("Ä1")},       {"Ä1", QStringLiteral("Ö1")},
      {"Ä1", QStringLiteral("A1")},        {"?", QStringLiteral("þ")},          {"þ", QStringLiteral("?")},
      {"?", QStringLiteral("€")},          {"Grün ", QStringLiteral("Grün")},   {"Grün", QStringLiteral("Grün  ")},
      {"ab", QString()},                   {"", QString()},                     {"ÄÖÜäöüß½¼", QStringLiteral("ÄÖÜäöüß½¼")},
      {"123456789012345", QStringLiteral("1234567890123456789")}, {"x", QStringLiteral("\tx")},
  };
  const TVAField* konto = Pos->FindField(QStringLiteral("POS_KONTO"));
  const TVAField* kennung = Pos->FindField(QStringLiteral("KENNUNG"));
  ASSERT_NE(konto, nullptr);
  ASSERT_NE(kennung, nullptr);
  // Returns the whole field with its length byte and the unused rest, so leftovers behind a
  // shorter text count as a difference.
  auto bytes = [this](const TVAField* f) {
    return QByteArray(reinterpret_cast<const char*>(Pos->Buffer() + f->Offset), f->Size);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    SCOPED_TRACE(c.Text.toStdString());
    FillBuffer({{"POS_KONTO", QString::fromUtf8(c.Stored)}, {"KENNUNG", QString::fromUtf8(c.Stored).left(1)}});
    TPosValues v;
    v.ReadPosition(*Pos);
    v.EditPosNr = Text("POSNR");
    v.PosKonto = c.Text;
    // The one-character field takes the first character of the text; an empty text becomes a null
    // character.
    v.Kennung = c.Text.isEmpty() ? QChar() : c.Text[0];
    v.SavePosition(*Pos);
    // The bytes left by SavePosition are kept first, then the same texts are written directly into
    // the same fields. That second write is the measure for the first.
    const QByteArray left = bytes(konto), leftKennung = bytes(kennung);
    Pos->SetFieldValue(QStringLiteral("POS_KONTO"), c.Text);
    Pos->SetFieldValue(QStringLiteral("KENNUNG"), c.Text.left(1));
    EXPECT_EQ(left.toHex().toStdString(), bytes(konto).toHex().toStdString());
    EXPECT_EQ(leftKennung.toHex().toStdString(), bytes(kennung).toHex().toStdString());
  }
}

// The shown total (typed in) and the stored total (calculated) use one percentage rule.
TEST_F(PosValuesTest, ShownAndStoredTotalAgreeOnPercentUnits) {
  for (const char* unit : {"%", "% ", "%Z", "Stk"}) {
    SCOPED_TRACE(unit);
    TPosValues v;
    // With all levels fixed, CalcPrice keeps the price of 1100, so both totals start from the same
    // price and can differ only in how they treat the unit.
    v.FestOn = {true, true, true};
    v.EditUnit = QString::fromLatin1(unit);
    v.EditQuantity = 5;
    v.EditPrice = 1100;
    v.SumRange = [](auto&&...) { return std::array<double, 3>{1100, 1100, 1100}; };
    v.UpdateTotal(true);
    // Has to be read before CalcPrice, which sets EditTotal again. With 5 at 1100 the plain
    // percent unit gives 55 and Stk gives 5500.
    const double shown = v.EditTotal;
    v.CalcPrice();
    EXPECT_DOUBLE_EQ(shown, v.Gesamt);
  }
}

TEST_F(PosValuesTest, NewPositionTakesTheHeadDefaults) {
  InsertHead(QStringLiteral("1001"), {{"FAKTOR21", "1,25"}, {"DRSTAT", "2"}, {"ANGEBLOHN2", "48"}});
  FillBuffer({});
  TPosValues v;
  v.Head = Head.get();
  // Writes the defaults straight into the record's buffer; the checks follow without a save. The
  // wage in ANGEBLOHN2 arrives in STDLOHN2, the same level.
  v.TakeHeadDefaults(*Pos);
  EXPECT_DOUBLE_EQ(Num("FAKTOR21"), 1.25);
  EXPECT_EQ(Text("STATDR"), "2");
  EXPECT_EQ(Text("KALKON3"), "True");
  EXPECT_DOUBLE_EQ(Num("STDLOHN2"), 48);
  TPosValues alt;
  alt.Head = Head.get();
  // An alternative gets status 3, which takes precedence over the 2 from the head.
  alt.MakeAlternative = true;
  alt.TakeHeadDefaults(*Pos);
  EXPECT_EQ(Text("STATDR"), "3");
}

TEST_F(PosValuesTest, NewNumberFollowsTheCurrentRecord) {
  InsertHead();
  const int32_t lot = Append('L', QStringLiteral("01"), QString(), QString());
  const int32_t title = Append('T', QStringLiteral("01"), QStringLiteral("01.02"), QString());
  const int32_t pos = Append('P', QStringLiteral("01"), QStringLiteral("01.02"), QStringLiteral("01.02.0007"));
  const int32_t text = Append('X', QStringLiteral("01"), QStringLiteral("01.02"), QString());
  // This position has no number of its own, so a new one after it has to count on from 01.02.0007.
  const int32_t sub = Append('P', QStringLiteral("01"), QStringLiteral("01.02"), QString(), {{"KENNUNG", "Z"}});
  struct TCase {
    int32_t At;
    const char* Previous;
    const char* Lot;
    const char* Title;
  };
  // A lot or title without a position before it yields its own number with .000 appended, so
  // counting starts at 1. The text record and the unnumbered position go back to the last numbered
  // position. A record address that does not exist gives 000 with empty lot and title.
  const std::vector<TCase> cases = {
      {lot, "01.000", "01", ""},
      {title, "01.02.000", "01", "01.02"},
      {pos, "01.02.0007", "01", "01.02"},
      {sub, "01.02.0007", "01", "01.02"},
      {text, "01.02.0007", "01", "01.02"},
      {987654321, "000", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Previous);
    const PosNumbering::TPrevious p = PosNumbering::PreviousNumber(*Pos, c.At);
    EXPECT_EQ(p.Number, c.Previous);
    EXPECT_EQ(p.Lot, c.Lot);
    EXPECT_EQ(p.Title, c.Title);
  }
  bool tooLong = false;
  // Only the last part is counted up and keeps its leading zeros: 0007 becomes 0008.
  EXPECT_EQ(PosNumbering::NewNumber(QStringLiteral("01.02.0007"), tooLong), "01.02.0008");
  EXPECT_FALSE(tooLong);
  // The last part cannot be counted up within its length, so the flag is set and the result is a
  // substitute with a question mark.
  EXPECT_EQ(PosNumbering::NewNumber(QStringLiteral("01.02.99999"), tooLong), "001?");
  EXPECT_TRUE(tooLong);
}

namespace {

// Field numbers as a reader builds them from a table; counts its builds.
struct TProbeNumbers {
  static inline int Builds = 0;
  static constexpr const char* kNames[] = {"KENNUNG", "POSNR", "POSBEZ1", "MENGE01", "GESAMT", "KEY", "KENNZ", "MWST"};
  std::vector<int> Numbers;
  explicit TProbeNumbers(const TVAccess& t) {
    ++Builds;
    // A number is added for each name, even where the table lacks the field, so the lists of
    // different tables have the same length and can be compared place by place.
    for (const char* name : kNames) Numbers.push_back(t.FieldNumber(QString::fromLatin1(name)));
  }
};

}  // namespace

TEST_F(PosValuesTest, FieldNumbersAreSharedPerLayoutAndResolvedAnewForAnother) {
  TLayoutFieldNumbers<TProbeNumbers> shared;
  TProbeNumbers::Builds = 0;
  auto samePositions = Open("POS_Table", "KZ_LTP_1.DAT");
  auto textView = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
  // Both accessors read the same file; this makes sure their layouts differ, or the rebuild
  // expected for the view would have no ground.
  ASSERT_NE(textView->FieldCount(), Pos->FieldCount());
  // A reopened table whose layout changed under the same object.
  auto reopened = Open("POS_Table", "KZ_LTP_1.DAT");
  // Builds the numbers for the position layout through this object before it moves to the head
  // file. An answer tied to the object's address would later return position numbers for head
  // fields.
  ASSERT_NE(shared.For(*reopened), nullptr);
  reopened->Close();
  reopened->SetTableName(QStringLiteral("FKT_Table"));
  reopened->SetLocation(Dir->path() + QStringLiteral("/KZ_FKT_1.DAT"));
  ASSERT_EQ(reopened->Open(), 0);

  struct TCase {
    const char* Name;
    TVAccess* Table;
    bool Rebuilt;
  };
  // The order of the cases matters, because only the last layout used is kept: going back to the
  // positions or the view builds again although both were built before, while another object on
  // the current layout does not.
  const std::vector<TCase> cases = {
      {"the position table again", Pos.get(), false},
      {"another object on the same layout", samePositions.get(), false},
      {"a view of the same file with other fields", textView.get(), true},
      {"the head file", Head.get(), true},
      {"the head layout again", Head.get(), false},
      {"the reopened table, now on the head layout", reopened.get(), false},
      {"back to the positions", Pos.get(), true},
      {"the view once more", textView.get(), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int before = TProbeNumbers::Builds;
    const std::shared_ptr<const TProbeNumbers> numbers = shared.For(*c.Table);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(TProbeNumbers::Builds - before, c.Rebuilt ? 1 : 0);
    // What the table itself answers for each name.
    const TProbeNumbers direct(*c.Table);
    EXPECT_EQ(numbers->Numbers, direct.Numbers);
    // Asking again for the same table returns the very same object, not an equal copy.
    EXPECT_EQ(shared.For(*c.Table), numbers);
  }
}
