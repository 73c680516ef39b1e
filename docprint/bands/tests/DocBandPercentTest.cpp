// The base of a percentage position over a chain of stored positions.
#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "../../tests/DocPrintRoot.h"
#include "BTRVIParams.h"
#include "DocBandPercent.h"
#include "PositionServices.h"

using namespace docband;

namespace {

using TFields = std::map<std::string, QString>;

class DocBandPercentTest : public TDocPrintRoot {
 protected:
  void SetUp() override {
    TDocPrintRoot::SetUp();
    Pos = Open(20);
  }
  // An element of the chain; the chain is linked in the order of the calls.
  int32_t Add(const QString& los, const QString& titel, const QString& posNr, TFields fields) {
    TVAccess& v = *Pos;
    v.ClearBuffer();
    Put(v, "KZ", QStringLiteral("P"));
    Put(v, "KOMMNR", TForm_Controll::LeftJustify(Project, 10));
    Put(v, "LOSNR", los);
    Put(v, "TITELNR", titel);
    Put(v, "POSNR", posNr);
    Put(v, "NACHTRAG", QStringLiteral("False"));
    for (const auto& [name, value] : fields) Put(v, name.c_str(), value);
    EXPECT_EQ(v.Insert(), 0);
    const int32_t at = v.Position();
    if (!Chain.empty()) Link(Chain.back(), at);
    Chain.push_back(at);
    return at;
  }
  void Link(int32_t from, int32_t to) {
    TVAccess& v = *Pos;
    v.SetPosition(from);
    ASSERT_EQ(v.GetDirect(), 0);
    Put(v, "NAECHST", QString::number(to));
    ASSERT_EQ(v.Update(), 0);
  }
  // A percentage position with the range from (los, titel, pos) to (los, titel, pos).
  static TFields Percent(const QStringList& from, const QStringList& to, const QString& kind, const QString& q) {
    return {{"EM", QStringLiteral("%")},       {"MENGE01", q},
            {"VP_LOSNR", from[0]},            {"VP_TITELNR", from[1]},
            {"VP_POSNR", from[2]},            {"BP_LOSNR", to[0]},
            {"BP_TITELNR", to[1]},            {"BP_POSNR", to[2]},
            {"VON_BIS_ART", kind}};
  }
  TPercentEnv Env() {
    TPercentEnv env;
    env.Position = Pos.get();
    env.FirstPosition = Chain.empty() ? 0 : Chain.front();
    env.PartNumber = 0;
    env.Level = 1;
    env.DocType = QStringLiteral("Angebot");
    env.EuroRate = BTRVI::EuroKurs;
    env.PartQuantity = [this](int n) { return PartQuantity(*Pos, n); };
    env.Message = [this](const QString& m) { Messages << m; };
    return env;
  }
  double BaseAt(int32_t at, TPercentEnv env) {
    Pos->SetPosition(at);
    EXPECT_EQ(Pos->GetDirect(), 0);
    TPercentageState state{Bases, Guard, Reported};
    return PercentageBase(env, state, TPercentRange::FromRecord(*Pos));
  }
  double BaseAt(int32_t at) { return BaseAt(at, Env()); }

  std::unique_ptr<TVAccess> Pos;
  QString Project = QStringLiteral("1002");
  std::vector<int32_t> Chain;
  QStringList Messages;
  QHash<QString, double> Bases;
  QStringList Guard;
  bool Reported = false;
};

const QStringList kA = {"1", "1", "0010"};
const QStringList kB = {"1", "1", "0020"};

TFields Wage(const char* netto, const char* faktor, const char* q) {
  return {{"EM", "m"}, {"NETTO11", netto}, {"FAKTOR11", faktor}, {"MENGE01", q}, {"PREIS1", "99"}};
}

TEST_F(DocBandPercentTest, WageOfARange) {
  Add("1", "1", "0010", Wage("20", "1.5", "2"));  // 60,00
  Add("1", "1", "0020", Wage("10", "1", "4"));    // 40,00
  const int32_t p = Add("1", "1", "0030", Percent(kA, kB, "L", "3"));
  EXPECT_DOUBLE_EQ(BaseAt(p), 100.00);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
  EXPECT_TRUE(Guard.isEmpty()) << "the computation left the guard";
}

TEST_F(DocBandPercentTest, KindsOfBase) {
  struct Case {
    const char* Kind;
    double Base;
  };
  // Price 12, wage 20 × 1.5, material 5 × 2, other 7 × 3; quantity 2.
  const Case cases[] = {{"@", 24}, {"", 24}, {"L", 60}, {"M", 20}, {"S", 42}, {"F", 0}, {"X", 0}};
  for (const Case& c : cases) {
    Chain.clear();
    Project = QStringLiteral("K") + QString::fromLatin1(c.Kind);
    Add("1", "1", "0010",
        {{"EM", "St"}, {"PREIS1", "12"}, {"NETTO11", "20"}, {"FAKTOR11", "1.5"}, {"NETTO21", "5"}, {"FAKTOR21", "2"},
         {"NETTO51", "7"}, {"FAKTOR51", "3"}, {"MENGE01", "2"}});
    const int32_t p = Add("1", "1", "0030", Percent(kA, kA, QString::fromLatin1(c.Kind), "1"));
    EXPECT_DOUBLE_EQ(BaseAt(p), c.Base) << c.Kind;
  }
}

// Each kind of base at each printed level takes its own fields (PREIS<l>, NETTO<t><l> × FAKTOR<t><l>).
TEST_F(DocBandPercentTest, KindsOfBaseAtEachLevel) {
  TFields fields = {{"EM", "St"}, {"MENGE01", "1"}};
  for (int l = 1; l <= 3; ++l) {
    fields["PREIS" + std::to_string(l)] = QString::number(100 * l);
    for (int t = 1; t <= 5; ++t) {
      fields["NETTO" + std::to_string(t) + std::to_string(l)] = QString::number(10 * l + t);
      fields["FAKTOR" + std::to_string(t) + std::to_string(l)] = QString::number(t + 1);
    }
  }
  const char* kinds[] = {"@", "L", "M", "F", "G", "S"};
  for (int l = 1; l <= 3; ++l)
    for (int k = 0; k < 6; ++k) {
      Chain.clear();
      Bases.clear();
      Project = QStringLiteral("L%1%2").arg(l).arg(k);
      Add("1", "1", "0010", fields);
      const int32_t p = Add("1", "1", "0030", Percent(kA, kA, QLatin1String(kinds[k]), "1"));
      TPercentEnv env = Env();
      env.Level = l;
      const double want = k == 0 ? 100.0 * l : double((10 * l + k) * (k + 1));
      EXPECT_DOUBLE_EQ(BaseAt(p, env), want) << "level " << l << " kind " << kinds[k];
    }
}

TEST_F(DocBandPercentTest, EuroConvertsThePerUnitBaseBeforeTheQuantity) {
  Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "19.56"}, {"MENGE01", "3"}});
  const int32_t p = Add("1", "1", "0030", Percent(kA, kA, "@", "1"));
  TPercentEnv env = Env();
  env.Euro = true;
  EXPECT_DOUBLE_EQ(BaseAt(p, env), 30.00);  // Round2(19,56 / 1,95583) = 10,00 × 3
}

TEST_F(DocBandPercentTest, StatusesAndSupplementsThatAddNothing) {
  for (int status : {1, 3, 7, 8, 9, 10})
    Add("1", "1", QStringLiteral("%1").arg(status, 4, 10, QLatin1Char('0')),
        {{"EM", "St"}, {"PREIS1", "10"}, {"MENGE01", "1"}, {"STATDR", QString::number(status)}});
  Add("1", "1", "0011", {{"EM", "St"}, {"PREIS1", "10"}, {"MENGE01", "1"}, {"NACHTRAG", "True"}});
  Add("1", "1", "0012", {{"EM", "St"}, {"PREIS1", "10"}, {"MENGE01", "1"}, {"STATDR", "5"}});  // counts
  const int32_t p = Add("1", "1", "0030", Percent({"1", "1", "0001"}, {"1", "1", "0012"}, "@", "1"));
  EXPECT_DOUBLE_EQ(BaseAt(p), 10.00);
  TPercentEnv env = Env();
  env.SupplementsOnly = true;
  EXPECT_DOUBLE_EQ(BaseAt(p, env), 20.00) << "with nur Nachträge the supplement counts";
}

TEST_F(DocBandPercentTest, MissingStartOrEnd) {
  Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "10"}, {"MENGE01", "1"}});
  Add("1", "1", "0020", {{"EM", "St"}, {"PREIS1", "5"}, {"MENGE01", "1"}});
  struct Case {
    const char* Name;
    QStringList From, To;
    double Base;
    QStringList Shown;
  };
  const QString start = PercentStartMissingMessage() + QStringLiteral("0030");
  const QString end = PercentEndMissingMessage() + QStringLiteral("0030");
  const Case cases[] = {
      {"start after end", kB, kA, 0, {start}},
      {"start with a leading blank", {"1", "1", " 0010"}, kB, 0, {start}},
      {"end missing", kA, {"1", "1", "0099"}, 15, {end}},
      {"neither", {"1", "1", "0098"}, {"1", "1", "0099"}, 0, {start, end}},
  };
  for (const Case& c : cases) {
    Chain.resize(2);
    Messages.clear();
    Project = QString::fromLatin1(c.Name).left(10);
    const int32_t p = Add("1", "1", "0030", Percent(c.From, c.To, "@", "1"));
    EXPECT_DOUBLE_EQ(BaseAt(p), c.Base) << c.Name;
    EXPECT_EQ(Messages, c.Shown) << c.Name;
  }
  EXPECT_TRUE(start.startsWith(QStringLiteral("Achtung: Die Startposition bei Ermittlung der Prozentpositionen\r\n"
                                              "wurde nicht gefunden (evtl. gelöscht?!).\rBitte prüfen Sie die "
                                              "ermittelten Preisangaben.\r\n\r\nProzentposition: ")));
}

TEST_F(DocBandPercentTest, ItselfCountsZero) {
  Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "10"}, {"MENGE01", "1"}});
  const int32_t p = Add("1", "1", "0020", Percent(kA, {"1", "1", "0030"}, "@", "1"));
  Add("1", "1", "0030", {{"EM", "St"}, {"PREIS1", "5"}, {"MENGE01", "2"}});
  EXPECT_DOUBLE_EQ(BaseAt(p), 20.00);
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(DocBandPercentTest, NestedPrintedUnprintedAndCycle) {
  Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "100"}, {"MENGE01", "1"}});
  // 0020: 10 % of 0010 (q 1) -> base 100, contribution 10,00.
  const int32_t inner = Add("1", "1", "0020", Percent(kA, kA, "@", "10"));
  const int32_t outer = Add("1", "1", "0030", Percent(kA, {"1", "1", "0020"}, "@", "1"));
  EXPECT_DOUBLE_EQ(BaseAt(outer), 110.00) << "unprinted nested: computed";
  Pos->SetPosition(inner);
  ASSERT_EQ(Pos->GetDirect(), 0);
  const QString key = PercentageKey(*Pos);
  Bases.clear();
  Bases.insert(key, 50);
  EXPECT_DOUBLE_EQ(BaseAt(outer), 105.00) << "printed nested: its stored base";
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(DocBandPercentTest, CycleIsReportedOnce) {
  Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "100"}, {"MENGE01", "1"}});
  const int32_t a = Add("1", "1", "0020", Percent(kA, {"1", "1", "0030"}, "@", "10"));
  const int32_t b = Add("1", "1", "0030", Percent(kA, {"1", "1", "0020"}, "@", "10"));
  // a: 100 + 10 % of b; b (nested): 100 + 10 % of a, a is in progress -> 0; b = 100 -> a = 110.
  EXPECT_DOUBLE_EQ(BaseAt(a), 110.00);
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith(PercentCrossReferenceMessage()));
  EXPECT_DOUBLE_EQ(BaseAt(b), 110.00);
  EXPECT_EQ(Messages.size(), 1) << "once per run";
}

// Mend: positions were told apart by their number alone, and the guard only grew.
TEST_F(DocBandPercentTest, SameNumberInAnotherTitleIsNotItself) {
  Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "100"}, {"MENGE01", "1"}});
  // Title 2's 0020 is 10 % of 0010; title 1's 0020 takes 0010 .. title 2's 0020.
  const int32_t own = Add("1", "1", "0020", Percent(kA, {"1", "2", "0020"}, "@", "1"));
  Add("1", "2", "0020", Percent(kA, kA, "@", "10"));
  EXPECT_DOUBLE_EQ(BaseAt(own), 110.00);
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(DocBandPercentTest, TwoUnprintedNestedAreNoCrossReference) {
  Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "100"}, {"MENGE01", "1"}});
  Add("1", "1", "0020", Percent(kA, kA, "@", "10"));  // 10,00
  Add("1", "1", "0030", Percent(kA, kA, "@", "20"));  // 20,00
  const int32_t p = Add("1", "1", "0040", Percent(kA, {"1", "1", "0030"}, "@", "1"));
  EXPECT_DOUBLE_EQ(BaseAt(p), 130.00);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
}

// Mend: "%Z" is a unit of its own, priced like any other.
TEST_F(DocBandPercentTest, PercentZIsNoPercentagePosition) {
  Add("1", "1", "0010", {{"EM", "%Z"}, {"PREIS1", "7"}, {"MENGE01", "2"}});
  const int32_t p = Add("1", "1", "0030", Percent(kA, kA, "@", "1"));
  EXPECT_DOUBLE_EQ(BaseAt(p), 14.00);
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(DocBandPercentTest, ChainPointingBackEndsTheWalk) {
  const int32_t first = Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "10"}, {"MENGE01", "1"}});
  Add("1", "1", "0020", {{"EM", "St"}, {"PREIS1", "5"}, {"MENGE01", "1"}});
  const int32_t p = Add("1", "1", "0030", Percent(kA, {"1", "1", "0099"}, "@", "1"));
  Link(p, first);
  int guardCalls = 0;
  TPercentEnv env = Env();
  env.ChainGuard = [&](QSet<int32_t>& met, int32_t at) {
    ++guardCalls;
    if (met.contains(at)) return false;
    met.insert(at);
    return true;
  };
  EXPECT_DOUBLE_EQ(BaseAt(p, env), 15.00);
  EXPECT_EQ(guardCalls, 4);
  EXPECT_EQ(Messages, QStringList{PercentEndMissingMessage() + QStringLiteral("0030")});
}

// The run's kept chain: the elements the run's walk read in chain order are taken as they were
// read (a later change is not seen), an element offered out of order is not taken, and a range
// that ends beyond what the run has read reads the chain on itself.
TEST_F(DocBandPercentTest, KeptChainTakesWhatTheRunReadAndReadsOn) {
  const int32_t first = Add("1", "1", "0010", {{"EM", "St"}, {"PREIS1", "10"}, {"MENGE01", "1"}});
  const int32_t second = Add("1", "1", "0020", {{"EM", "St"}, {"PREIS1", "5"}, {"MENGE01", "1"}});
  const int32_t p = Add("1", "1", "0030", Percent(kA, {"1", "1", "0040"}, "@", "10"));
  Add("1", "1", "0040", {{"EM", "St"}, {"PREIS1", "7"}, {"MENGE01", "1"}});
  TPercentChain chain;
  auto offer = [&](int32_t at) {
    Pos->SetPosition(at);
    ASSERT_EQ(Pos->GetDirect(), 0);
    chain.Offer(*Pos, first);
  };
  offer(second);  // not the chain's first element: not taken
  offer(first);
  offer(second);
  offer(second);  // met already: not taken twice
  // 0020 changes after the run read it; the kept chain prints it as read.
  Pos->SetPosition(second);
  ASSERT_EQ(Pos->GetDirect(), 0);
  Put(*Pos, "PREIS1", QStringLiteral("500"));
  ASSERT_EQ(Pos->Update(), 0);
  TPercentEnv env = Env();
  env.Chain = &chain;
  EXPECT_DOUBLE_EQ(BaseAt(p, env), 22.00);  // 10 + 5 + itself 0 + 7 (0040 read on)
  EXPECT_DOUBLE_EQ(BaseAt(p), 517.00) << "a chain read afresh sees the change";
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
}

// A walk takes the numbers of every element by the fields' numbers in its view, found once per
// view: blanks around a number count as before, and a kept chain walked through a second view
// of the file (other field numbers would be another table) takes the same elements.
TEST_F(DocBandPercentTest, ElementNumbersTrimmedAndTakenThroughAnyView) {
  Add(" 1", "1 ", "0010", Wage("20", "1.5", "2"));  // 60,00: its numbers read "1", "1", "0010"
  Add("1", "1", " 0020", Wage("10", "1", "4"));    // 40,00
  Add("1", "1", "0025", {{"EM", "m"}, {"NETTO11", "7"}, {"FAKTOR11", "1"}, {"MENGE01", "1"}, {"KZ", "p"}});
  const int32_t p = Add("1", "1", "0030", Percent(kA, {"1", "1", "0025"}, "L", "3"));
  const int32_t blank = Add("1", "1", "0040", Percent({" 1", "1", "0010"}, kB, "L", "1"));
  EXPECT_DOUBLE_EQ(BaseAt(p), 100.00) << "a kind \"p\" is no position";
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
  Bases.clear();
  EXPECT_DOUBLE_EQ(BaseAt(blank), 0.00) << "a range's number keeps its leading blank";
  EXPECT_EQ(Messages.size(), 1) << Messages.join('|').toStdString();
  Messages.clear();
  Bases.clear();

  TPercentChain chain;
  TPercentEnv env = Env();
  env.Chain = &chain;
  EXPECT_DOUBLE_EQ(BaseAt(p, env), 100.00);
  std::unique_ptr<TVAccess> other = Open(20);
  ASSERT_TRUE(other);
  const int32_t second = Add("1", "2", "0010", Percent({"1", "2", "0010"}, {"1", "2", "0010"}, "L", "1"));
  TPercentChain again;
  env.Chain = &again;
  EXPECT_DOUBLE_EQ(BaseAt(p, env), 100.00);
  env.Position = other.get();
  Bases.clear();
  other->SetPosition(p);
  ASSERT_EQ(other->GetDirect(), 0);
  TPercentageState state{Bases, Guard, Reported};
  EXPECT_DOUBLE_EQ(PercentageBase(env, state, TPercentRange::FromRecord(*other)), 100.00);
  other->SetPosition(second);
  ASSERT_EQ(other->GetDirect(), 0);
  EXPECT_DOUBLE_EQ(PercentageBase(env, state, TPercentRange::FromRecord(*other)), 0.00) << "itself";
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
}

// A walk over the kept chain begins where its range first takes effect (the first element that
// is its start or its end, as far as the chain has its numbers): over ranges asked in any order,
// with a number met twice, an end before its start, nested and missing starts and ends, it gives
// the base and the messages of a walk from the chain's first element.
TEST_F(DocBandPercentTest, KeptChainWalkBeginsWhereTheRangeTakesEffect) {
  const QStringList k1 = {"1", "1", "0010"}, k2 = {"1", "1", "0020"}, k3 = {"1", "2", "0010"},
                    k4 = {"1", "2", "0030"}, missing = {"1", "9", "0010"};
  Add("1", "1", "0010", Wage("20", "1.5", "2"));
  Add("1", "1", "0020", Wage("10", "1", "4"));
  Add("1", "2", "0010", Wage("5", "2", "1"));
  TFields again = Wage("3", "1", "1");
  again["ART"] = QStringLiteral("1");  // the key of the file holds it apart
  Add("1", "1", "0010", again);        // the first element's number once more
  std::vector<int32_t> percents;
  percents.push_back(Add("1", "2", "0020", Percent(k1, k3, "L", "10")));
  Add("1", "2", "0030", Wage("7", "1", "3"));
  percents.push_back(Add("1", "2", "0040", Percent(k2, k4, "L", "5")));        // 0020 of title 2 nested
  percents.push_back(Add("1", "2", "0050", Percent(k4, k2, "L", "1")));        // its end comes first
  percents.push_back(Add("1", "2", "0060", Percent(k3, missing, "L", "2")));   // no end
  percents.push_back(Add("1", "2", "0070", Percent(missing, k2, "L", "2")));   // no start
  percents.push_back(Add("1", "3", "0010", Percent(k1, {"1", "2", "0070"}, "L", "1")));  // over all of them
  Add("1", "3", "0020", Wage("1", "1", "1"));
  auto base = [&](int32_t at, TPercentChain* chain, QStringList& shown) {
    Messages.clear();
    Bases.clear();
    Guard.clear();
    Reported = false;
    TPercentEnv env = Env();
    env.Chain = chain;
    const double b = BaseAt(at, env);
    shown = Messages;
    return b;
  };
  const std::vector<int32_t> backwards(percents.rbegin(), percents.rend());
  const std::vector<int32_t> mixed = {percents[5], percents[0], percents[3], percents[5], percents[2], percents[1],
                                      percents[4], percents[0]};
  for (const std::vector<int32_t>& order : {percents, backwards, mixed}) {
    TPercentChain chain;  // kept over the order's walks, as in a run
    for (const int32_t at : order) {
      SCOPED_TRACE(at);
      QStringList kept, fresh;
      const double a = base(at, &chain, kept);
      const double b = base(at, nullptr, fresh);
      EXPECT_DOUBLE_EQ(a, b);
      EXPECT_EQ(kept, fresh);
    }
  }
}

}  // namespace
