// Filter expressions on the dataset side and the extended filter the engine applies:
// the worked cases, descriptor bytes, the derivation from client filters, ranges,
// malformed texts, and both ways agreeing over a file through the real engine.

#include "BTRVAPI32.h"
#include "BTRVTables.h"
#include "DataFileMaker.h"
#include "FilterTableFixture.h"
#include "TableBlocks.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>

using namespace btrv;
using namespace btrvtest;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QLatin1Char('|')).toStdString(); }
QT_END_NAMESPACE

namespace {

constexpr int kLength = kFilterRecordLength;
using TRow = TFilterRow;
inline QByteArray Rec(const TRow& r) { return FilterRecord(r); }

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = {
      {"Maier", "1001", 1, 2, 3, 1.5, 1, 1, 2020, 100, 1},
      {"Mr", "1002", 1, 0, 0, 2.0, 15, 6, 2021, 60, 2},
      {"Maierx", "2001", 0, 2, 3, 1.0, 0, 0, 0, 40, 1},
      {"AB", "10", 0, 2, 0, 0.5, 31, 12, 2019, 120, 3},
      {"AxB", "3000", 2, 1, 3, 1.25, 2, 1, 2020, 55, 1},
      {"O'Brien", "1050", 2, 2, 2, 3.0, 0, 0, 0, 50, 2},
      {"maus", "4000", 0, 0, 3, 0.0, 1, 1, 2020, 10, 1},
      {"Zander", "5000", 1, 1, 1, 1.75, 28, 2, 2022, 200, 4},
  };
  return rows;
}

class BTRVFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    path = dir.path() + QStringLiteral("/KZ_FLT_1.DAT");
    ASSERT_EQ(MakeFilterTable(path, Rows(), t), 0);
  }

  QStringList Walk() {
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) out << t.FieldByName(QStringLiteral("Name")).AsString();
    return out;
  }
  QStringList WalkBack() {
    QStringList out;
    for (t.Last(); !t.Bof(); t.Prior()) out.prepend(t.FieldByName(QStringLiteral("Name")).AsString());
    return out;
  }

  // The records the client filter accepts by itself, and those the table gives with the
  // extended filter derived from it; both walks must agree.
  QStringList ClientOnly(const QString& filter) {
    t.SetFilter(filter);
    t.SetFiltered(true);
    t.SetExtendedFilter(QString());
    return Walk();
  }
  QStringList BothWays(const QString& filter) {
    t.SetFilter(filter);
    t.SetFiltered(true);
    t.ExtendedFilterObject().AnalyzeFilter(t.FilterObject());
    t.First();
    return Walk();
  }
  // Whether the record passes the engine's terms alone (the superset the engine returns).
  QStringList EngineOnly(const QString& extendedText) {
    t.SetFilter(QStringLiteral("Name = '*'"));  // accepts every record
    t.SetFiltered(true);
    t.SetExtendedFilter(extendedText);
    QStringList out = Walk();
    t.OnFilterRecord = nullptr;
    return out;
  }

  QString Analyzed(const QString& filter) {
    t.SetFilter(filter);
    return t.ExtendedFilter();
  }

  QString CompileError(const QString& filter) {
    t.FilterObject().SetText(filter);
    try {
      t.FilterObject().Compile();
      t.First();
      (void)t.FilterObject().Evaluate();
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }

  QTemporaryDir dir;
  QString path;
  TBTRVTable t;
};

}  // namespace

TEST_F(BTRVFilter, WorkedCases) {
  t.SetIndexName(QStringLiteral("KommLos"));
  t.Open();
  struct TCase {
    const char* Filter;
    QStringList Accepted;  // in key order (KommNr, LosNr)
    const char* Extended;  // the derived extended filter text
  };
  const TCase cases[] = {
      {"", {"maus", "Maierx", "O'Brien", "AxB", "Mr", "Maier", "AB", "Zander"}, ""},
      {"Name = 'M*r'", {"Mr", "Maier"}, "Name = 'M*r'"},
      {"Name = 'M??er'", {"Maier"}, "Name = 'M??er'"},
      {"Name = 'A*B'", {"AxB", "AB"}, "Name = 'A*B'"},
      {"NOT a = 1 OR b = 2", {"maus", "AxB"}, ""},
      {"(NOT a = 1) AND b = 2", {"Maierx", "O'Brien", "AB"}, "b = 2"},
      {"a = 1 b = 2", {"Mr", "Maier", "Zander"}, "a = 1"},
      {"Name = '*x'", {"Maierx"}, ""},
      {"a = 1 OR b = 2 AND c = 3", {"Maierx", "Mr", "Maier", "Zander"}, "b = 2 OR a = 1"},
      {"(a = 1 OR b = 2) AND c = 3", {"Maierx", "Maier"}, "c = 3 AND b = 2 OR a = 1"},
      {"Menge > 1,5", {"O'Brien", "Mr", "Zander"}, "Menge > 1,5"},
      {"Menge > 1.5", {"O'Brien", "AxB", "Mr", "Maier", "Zander"}, "Menge > 1"},
      {"Datum < \"01.01.2020\"", {"AB"}, "Datum < \"01.01.2020\""},
      {"Datum <= \"01.01.2020\"", {"maus", "Maier", "AB"}, "Datum <= \"01.01.2020\""},
      {"Datum <> \"01.01.2020\"", {"Maierx", "O'Brien", "AxB", "Mr", "AB", "Zander"}, "Datum <> \"01.01.2020\""},
      {"Name = 'O''Brien'", {"O'Brien"}, "Name = 'O''Brien'"},
      {"Konto = '10*'", {"O'Brien", "Mr", "Maier", "AB"}, "Konto = '10*'"},
      {"Name <> 'maus' AND KommNr >= 50", {"O'Brien", "AxB", "Mr", "Maier", "AB", "Zander"},
       "KommNr >= 50 AND Name <> 'maus'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(Analyzed(QString::fromUtf8(c.Filter)), QString::fromUtf8(c.Extended));
    EXPECT_EQ(ClientOnly(QString::fromUtf8(c.Filter)), c.Accepted);
    EXPECT_EQ(BothWays(QString::fromUtf8(c.Filter)), c.Accepted);
    EXPECT_EQ(WalkBack(), c.Accepted);
  }
}

TEST_F(BTRVFilter, DecimalCommaRuleInTheCompiledList) {
  t.Open();
  t.FilterObject().SetText(QStringLiteral("Menge > 1.5"));
  t.FilterObject().Compile();
  ASSERT_EQ(t.FilterObject().Items().size(), 1u);  // ".5" is trailing text
  EXPECT_EQ(t.FilterObject().Items()[0].Value.toDouble(), 1.0);
  t.FilterObject().SetText(QStringLiteral("Menge > 1,5"));
  t.FilterObject().Compile();
  ASSERT_EQ(t.FilterObject().Items().size(), 1u);
  EXPECT_EQ(t.FilterObject().Items()[0].Value.toDouble(), 1.5);
  // With a decimal point as separator the point belongs to the number.
  TdsFilterParser p(QStringLiteral("1.5"), QLatin1Char('.'));
  EXPECT_EQ(p.NextToken(), tkNumber);
  EXPECT_EQ(p.TokenText(), QStringLiteral("1.5"));
}

namespace {
QByteArray Bytes(std::initializer_list<int> b) {
  QByteArray r;
  for (int x : b) r.append(char(x));
  return r;
}
}  // namespace

TEST_F(BTRVFilter, DescriptorBytes) {
  t.Open();
  TExtendedFilter& x = t.ExtendedFilterObject();
  auto descriptor = [&](const QString& text) {
    x.SetText(text);
    const uint8_t* d = x.Descriptor();
    return QByteArray(reinterpret_cast<const char*>(d), x.DescriptorLength());
  };
  const QByteArray extractor = Bytes({1, 0, 1, 0, kLength, 0, 0, 0});
  // Header, one integer term (type 1, length 4, offset 20, "=", last), extractor.
  EXPECT_EQ(descriptor(QStringLiteral("a = 5")),
            Bytes({27, 0, 'E', 'G', 0, 0, 1, 0, 1, 4, 0, 20, 0, 1, 0, 5, 0, 0, 0}) + extractor);
  // A prefix: two characters of Konto with code 1.
  EXPECT_EQ(descriptor(QStringLiteral("Konto = '10*'")),
            Bytes({25, 0, 'E', 'G', 0, 0, 1, 0, 0, 2, 0, 10, 0, 1, 0, '1', '0'}) + extractor);
  // Nothing to compare: the first byte >= 0.
  EXPECT_EQ(descriptor(QStringLiteral("Name = '*x'")),
            Bytes({24, 0, 'E', 'G', 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 0, 0}) + extractor);
  // Leading "?" move the offset; the rest is compared padded with blanks.
  EXPECT_EQ(descriptor(QStringLiteral("Name = '??er'")),
            Bytes({31, 0, 'E', 'G', 0, 0, 1, 0, 0, 8, 0, 2, 0, 1, 0, 'e', 'r', ' ', ' ', ' ', ' ', ' ', ' '}) +
                extractor);
  // "<" on a prefix becomes "<="; two terms linked by OR; case-insensitive adds 128.
  x.SetCaseInsensitive(true);
  EXPECT_EQ(descriptor(QStringLiteral("Name < 'M*' OR LosNr >= -2")),
            Bytes({33, 0, 'E', 'G', 0, 0, 2, 0, 0, 1, 0, 0, 0, 6 + 128, 2, 'M', 1, 2, 0, 48, 0, 5, 0, 0xFE, 0xFF}) +
                extractor);
  x.SetCaseInsensitive(false);
  // Dates as day, month, 16-bit year; the maximum record count follows SetMaxRecords.
  x.SetMaxRecords(0);
  QByteArray d = descriptor(QStringLiteral("Datum >= \"31.12.2000\""));
  EXPECT_EQ(d.mid(8, 11), Bytes({3, 4, 0, 40, 0, 5, 0, 31, 12, 0xD0, 0x07}));
  EXPECT_EQ(d.mid(19, 2), Bytes({1, 0}));
  x.SetMaxRecords(7);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(x.Descriptor()) + 19, 2), Bytes({7, 0}));
  x.SetMaxRecords(1);
  EXPECT_FALSE(x.HasOr());
  x.SetText(QStringLiteral("a = 1 OR b = 2"));
  EXPECT_TRUE(x.HasOr());
}

TEST_F(BTRVFilter, HandWrittenExtendedFiltersThroughTheEngine) {
  t.SetIndexName(QStringLiteral("KommLos"));
  t.Open();
  EXPECT_EQ(EngineOnly(QStringLiteral("Konto = '10*'")), (QStringList{"O'Brien", "Mr", "Maier", "AB"}));
  EXPECT_EQ(EngineOnly(QStringLiteral("Name = '???er'")), (QStringList{"Maier"}));
  EXPECT_EQ(EngineOnly(QStringLiteral("Name < 'M*'")), (QStringList{"Maierx", "AxB", "Mr", "Maier", "AB"}));
  // Strictly left to right: a = 1 AND (b = 0 OR c = 1).
  EXPECT_EQ(EngineOnly(QStringLiteral("a = 1 AND b = 0 OR c = 1")), (QStringList{"Mr", "Zander"}));
  EXPECT_EQ(EngineOnly(QStringLiteral("KommNr > 50 AND KommNr < 120")), (QStringList{"AxB", "Mr", "Maier"}));
  EXPECT_EQ(EngineOnly(QStringLiteral("Datum = \"15.06.2021\"")), (QStringList{"Mr"}));
  EXPECT_EQ(EngineOnly(QStringLiteral("Menge <= 1")), (QStringList{"maus", "Maierx", "AB"}));
  // A text of blanks is no filter: every record, not an engine refusal of an empty descriptor.
  const QStringList all{"maus", "Maierx", "O'Brien", "AxB", "Mr", "Maier", "AB", "Zander"};
  EXPECT_EQ(EngineOnly(QStringLiteral(" ")), all);
  EXPECT_EQ(EngineOnly(QStringLiteral(" \t ")), all);
}

TEST_F(BTRVFilter, DerivedTexts) {
  t.Open();
  struct TCase {
    const char* Filter;
    const char* Extended;
  } cases[] = {
      {"NOT Name = 'Maier'", ""},
      {"a = 1 OR NOT b = 2", ""},
      {"a = 1 AND NOT b = 2", "a = 1"},
      // A conjunction inside a disjunction keeps one member.
      {"(a = 1 AND b = 2) OR (c = 3 AND a = 2)", "c = 3 OR b = 2 AND a = 1"},
      {"a = 1 OR b = 2 OR c = 3", "b = 2 OR a = 1 OR c = 3"},
      // Texts are compared in the German character order by the client filter only.
      {"Name > 'M'", ""},
      {"Name <> 'M*'", ""},
      {"Name = '?a*'", "Name = '?a*'"},
      // Values that the stored form cannot hold exactly, or a null that would be lost.
      {"a = 1,5", ""},
      {"a > -5", ""},
      {"a < 5", "a < 5"},
      {"LosNr > -5", "LosNr > -5"},
      {"Datum = \"01.01.2020 12:00\"", ""},
      {"Wert = 1", ""},
      {"a = TRUE", ""},
      // A constant never becomes part of the structure.
      {"Name = 'x'' OR a = ''1'", "Name = 'x'' OR a = ''1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(Analyzed(QString::fromUtf8(c.Filter)), QString::fromUtf8(c.Extended));
  }
  t.SetFilter(QStringLiteral("Name = 'x'' OR a = ''1'"));
  ASSERT_EQ(t.ExtendedFilterObject().Terms().size(), 0u);
  (void)t.ExtendedFilterObject().Descriptor();
  ASSERT_EQ(t.ExtendedFilterObject().Terms().size(), 1u);
  EXPECT_EQ(t.ExtendedFilterObject().Terms()[0].Value.toString(), QStringLiteral("x' OR a = '1"));
  // A client filter that does not compile leaves the text as it was.
  t.SetFilter(QStringLiteral("a = 1"));
  t.SetFilter(QStringLiteral("a = "));
  EXPECT_EQ(t.ExtendedFilter(), QStringLiteral("a = 1"));
}

TEST_F(BTRVFilter, Ranges) {
  t.SetIndexName(QStringLiteral("KommLos"));
  t.Open();
  TExtendedFilter& x = t.ExtendedFilterObject();
  auto start = [&](const QString& text) {
    x.SetText(text);
    return x.RangeStart(QStringLiteral("KommNr;LosNr"));
  };
  EXPECT_EQ(start(QStringLiteral("KommNr >= 100 AND KommNr > 50")), QStringLiteral("50;;"));
  EXPECT_EQ(start(QStringLiteral("KommNr = 60 AND LosNr >= 2")), QStringLiteral("60;2;"));
  EXPECT_EQ(start(QStringLiteral("LosNr >= 2")), QString());
  EXPECT_EQ(start(QStringLiteral("KommNr >= 100 OR KommNr > 50")), QString());
  EXPECT_EQ(start(QStringLiteral("KommNr < 100")), QString());
  x.SetText(QStringLiteral("Name = 'Ma*r'"));
  EXPECT_EQ(x.RangeStart(QStringLiteral("Name")), QStringLiteral("Ma;"));

  // The walk ends at the first record beyond the filter's range on the first key field.
  t.SetFilter(QStringLiteral("KommNr <= 60 AND Menge > 1,5"));
  t.SetFiltered(true);
  EXPECT_EQ(t.ExtendedFilter(), QStringLiteral("Menge > 1,5 AND KommNr <= 60"));
  EXPECT_EQ(Walk(), (QStringList{"O'Brien", "Mr"}));
  EXPECT_EQ(WalkBack(), (QStringList{"O'Brien", "Mr"}));
  t.SetExtendedFilter(QStringLiteral("KommNr <= 60"));
  t.OnFilterRecord = [](TDataSet* ds, bool& accept) {
    accept = accept && ds->FieldByName(QStringLiteral("Name")).AsString() != QStringLiteral("AxB");
  };
  EXPECT_EQ(Walk(), (QStringList{"O'Brien", "Mr"}));
  t.OnFilterRecord = nullptr;
}

TEST_F(BTRVFilter, MalformedTextsGiveTheirMessages) {
  t.Open();
  struct TCase {
    const char* Filter;
    const char* Message;
  } cases[] = {
      {"Name = 'abc", "String not terminated."},
      {"Datum = \"01.01.2020", "Date not terminated."},
      {"Foo = 1", "TabF: Field 'Foo' not found."},
      {"Name 1", "TabF: Compare operator expected but '1' found."},
      {"Name = AND", "TabF: String, number, date, time or bool expected but 'AND' found."},
      {"(Name = 'x'", "TabF: ) expected but ' ' found."},
      {"a = 1 NOT b = 2", "TabF: Unexpected token 'NOT'"},
      {"AND a = 1", "TabF: NOT operator expected but 'AND ' found."},
      {")", "TabF: Unexpected token ')'"},
      {"a => 1", "Undefined operator."},
      {"a && 1", "TabF: Compare operator expected but '&' found."},
      {"Menge > 1,2,3", "'1,2,3' is not a valid floating point value"},
      {"Datum > \"32.01.2020\"", "'32.01.2020' is not a valid date and time"},
      {"a = 1 OR", "TabF: Unexpected token ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(CompileError(QString::fromUtf8(c.Filter)), QString::fromUtf8(c.Message));
  }
  // Deep nesting is refused, not followed down the stack.
  EXPECT_EQ(CompileError(QString(5000, QLatin1Char('(')) + QStringLiteral("a = 1")),
            QStringLiteral("TabF: Filter expression nested too deeply."));
  EXPECT_EQ(CompileError(QStringLiteral("NOT ").repeated(5000) + QStringLiteral("a = 1")),
            QStringLiteral("TabF: Filter expression nested too deeply."));
  // A long chain compiles and derives without exhausting anything.
  QStringList chain;
  for (int i = 0; i < 3000; ++i) chain << QStringLiteral("a = %1").arg(i % 3);
  EXPECT_EQ(CompileError(chain.join(QStringLiteral(" OR "))), QString());

  TExtendedFilter& x = t.ExtendedFilterObject();
  const struct {
    const char* Text;
    const char* Message;
  } extended[] = {
      {"Name = TRUE", "TabF: String, number, date, time or bool expected but 'TRUE' found."},
      {"Name = 'x' Konto = 'y'", "TabF: Unexpected token 'Konto'"},
      {"(a = 1)", "TabF: Unexpected token '('"},
      {"Nix = 1", "TabF: Field 'Nix' not found."},
      {"a => 1", "TabF: Compare operator expected but '=>' found."},
      {"Wert = 1", "Cannot filter by Real48, Bit, BLOB or Memo"},
  };
  for (const auto& c : extended) {
    SCOPED_TRACE(c.Text);
    x.SetText(QString::fromUtf8(c.Text));
    QString message;
    try {
      x.Compile();
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, QString::fromUtf8(c.Message));
    EXPECT_TRUE(x.IsEmpty());
  }
}

TEST_F(BTRVFilter, LibrariesRevision) {
  SetBtrvLibrariesRevision(true);
  t.SetIndexName(QStringLiteral("KommLos"));
  t.Open();
  EXPECT_EQ(ClientOnly(QStringLiteral("c && 3")), (QStringList{"maus", "Maierx", "AxB", "Maier"}));
  EXPECT_EQ(ClientOnly(QStringLiteral("c && 2 AND NOT c && 1")), (QStringList{"O'Brien"}));
  EXPECT_EQ(ClientOnly(QStringLiteral("a = b")), (QStringList{"maus", "O'Brien", "Zander"}));
  EXPECT_EQ(Analyzed(QStringLiteral("a = b AND c = 3")), QStringLiteral("c = 3"));
  EXPECT_EQ(Analyzed(QStringLiteral("c && 3")), QString());
  EXPECT_EQ(CompileError(QStringLiteral("a = )")),
            QStringLiteral("TabF: FieldName, string, number, date, time or bool expected but ')' found."));
  EXPECT_EQ(CompileError(QStringLiteral("a = Nix")), QStringLiteral("TabF: Field 'Nix' not found."));
  // A descending segment takes its start from the upper bounds.
  TBTRVIndex* index = t.IndexDefs().FindIndex(QStringLiteral("KommLos"));
  ASSERT_TRUE(index);
  index->Segments()[0].SetFlags(index->Segments()[0].Flags() + TBTIIndexFlags{Descending});
  t.ExtendedFilterObject().SetText(QStringLiteral("KommNr < 100 AND KommNr <= 60 AND KommNr > 5"));
  EXPECT_EQ(t.ExtendedFilterObject().RangeStart(QStringLiteral("KommNr;LosNr")), QStringLiteral("60;;"));
  SetBtrvLibrariesRevision(false);
  EXPECT_EQ(t.ExtendedFilterObject().RangeStart(QStringLiteral("KommNr;LosNr")), QString());
}

// Random client filters over a file of every combination of a, b and c: the records
// the table gives with the derived extended filter (engine first, then the client
// filter) are exactly those the client filter accepts alone.
TEST_F(BTRVFilter, BothWaysAgreeOnRandomFilters) {
  const QString p2 = dir.path() + QStringLiteral("/KZ_RND_1.DAT");
  ASSERT_EQ(CreateDataFile(p2, kLength, {{{45, 4, kfDuplicates, 1}, {49, 2, kfDuplicates, 1}}}), 0);
  std::vector<QByteArray> recs;
  const char* names[] = {"Ma", "Mb", "ab"};
  int n = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c) {
        TRow r{names[(a + b + c) % 3], "1", a, b, c, double(a), 1, 1, 2020, n++, c};
        recs.push_back(Rec(r));
      }
  ASSERT_EQ(InsertRecords(p2, recs), 0);
  t.SetTableName(p2);
  t.SetIndexName(QStringLiteral("KommLos"));
  t.Open();

  QRandomGenerator rng(4711);
  const char* ops[] = {"=", "<>", ">", "<", ">=", "<="};
  std::function<QString(int)> expr = [&](int depth) -> QString {
    const int k = depth > 3 ? 0 : int(rng.bounded(5));
    if (k <= 1) {
      if (rng.bounded(5) == 0)
        return QStringLiteral("Name = '%1'").arg(rng.bounded(2) ? QStringLiteral("M*") : QStringLiteral("?b"));
      return QStringLiteral("%1 %2 %3")
          .arg(QLatin1Char(char('a' + rng.bounded(3))))
          .arg(QLatin1String(ops[rng.bounded(6)]))
          .arg(rng.bounded(3));
    }
    if (k == 2) return QStringLiteral("NOT (") + expr(depth + 1) + QLatin1Char(')');
    return QLatin1Char('(') + expr(depth + 1) + (k == 3 ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) +
           expr(depth + 1) + QLatin1Char(')');
  };
  int derived = 0;
  for (int i = 0; i < 150; ++i) {
    const QString filter = expr(0);
    SCOPED_TRACE(filter.toStdString());
    auto keys = [&]() {
      QStringList out;
      for (t.First(); !t.Eof(); t.Next()) out << t.FieldByName(QStringLiteral("KommNr")).AsString();
      return out;
    };
    t.SetFilter(filter);
    t.SetFiltered(true);
    if (!t.ExtendedFilter().isEmpty()) ++derived;
    const QStringList both = keys();
    t.SetExtendedFilter(QString());
    const QStringList client = keys();
    ASSERT_EQ(both, client);
  }
  EXPECT_GT(derived, 50);
}

// Along a key the engine ends an extended read with 64 at the first rejected record beyond a
// bound of the filter on the key's first segment; the table takes that as the end of data.
TEST_F(BTRVFilter, FilterLimitEndsAWalkAlongTheKey) {
  t.SetIndexName(QStringLiteral("KommLos"));
  t.Open();
  // KommNr order: maus 10, Maierx 40, O'Brien 50, AxB 55, Mr 60, Maier 100, AB 120, Zander 200.
  struct Case {
    const char* Text;
    QStringList Expected;
  } cases[] = {
      {"KommNr <= 55", {"maus", "Maierx", "O'Brien", "AxB"}},
      {"KommNr = 60", {"Mr"}},
      {"KommNr >= 100 AND KommNr < 150", {"Maier", "AB"}},
      {"KommNr < 50 OR Name = 'Zander'", {"maus", "Maierx", "Zander"}},  // OR: no bound
      {"a = 1 AND KommNr < 100", {"Mr"}},  // the bound need not be the first term
      {"Name = 'Zander' AND KommNr > 5", {"Zander"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineOnly(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    EXPECT_EQ(WalkBack(), c.Expected) << c.Text;
  }

  // The engine's own answer: from maus, Get Next Extended with KommNr <= 40.
  auto extended = [&](uint16_t op, bool withOr, int16_t& status) {
    t.SetFiltered(false);
    t.First();
    std::vector<uint8_t> d;
    auto put16 = [&](int v) { d.push_back(uint8_t(v)); d.push_back(uint8_t(v >> 8)); };
    auto term = [&](uint8_t cmp, int value, uint8_t link) {
      d.push_back(1);  // integer
      put16(4);
      put16(44);
      d.push_back(cmp);
      d.push_back(link);
      for (int i = 0; i < 4; ++i) d.push_back(uint8_t(value >> (8 * i)));
    };
    put16(0);
    d.push_back('E');
    d.push_back('G');
    put16(0);
    put16(withOr ? 2 : 1);
    term(6, 40, withOr ? 2 : 0);
    if (withOr) term(1, 200, 0);
    put16(10);
    put16(1);
    put16(kLength);
    put16(0);
    d[0] = uint8_t(d.size());
    d.resize(4096, 0);
    uint16_t len = 4096;
    status = CallBtrieve(op, t.PositionBlock(), d.data(), op == 36 ? 0 : -1, t.KeyBuffer(), len);
    return len >= 2 ? int(d[0] | (d[1] << 8)) : -1;
  };
  int16_t status = 0;
  EXPECT_EQ(extended(36, false, status), 1);  // Maierx; O'Brien lies beyond
  EXPECT_EQ(status, 64);
  EXPECT_EQ(extended(36, true, status), 2);  // Maierx and Zander: the whole key path
  EXPECT_EQ(status, 9);
  EXPECT_EQ(extended(38, false, status), 0);  // physical order knows no bound
  EXPECT_EQ(status, 9);
}

// The block walk hands over the records the table's own walk gives, in its order, and with an
// engine filter only those that meet it, the first record tested too; over a file of many
// blocks no record is lost or given twice where one block ends and the next begins.
TEST_F(BTRVFilter, TheBlockWalkGivesTheTablesRecordsAndWithAFilterOnlyThoseThatMeetIt) {
  t.SetIndexName(QStringLiteral("KommLos"));
  t.Open();
  ASSERT_TRUE(TTableBlocks::Suitable(t));
  const TStoredField name(t, QStringLiteral("Name"));
  auto blocks = [&](btrv::TBTRVTable& table, const TStoredField& field, const QString& filter, int* count = nullptr) {
    QStringList out;
    TTableBlocks walk(table, filter);
    std::vector<TTableBlocks::TRecord> records;
    int n = 0;
    while (walk.Next(records)) {
      ++n;
      for (const TTableBlocks::TRecord& r : records) out << field.Text(r.Data);
    }
    EXPECT_EQ(walk.Status(), 9) << filter.toStdString();
    if (count) *count = n;
    return out;
  };
  EXPECT_EQ(blocks(t, name, QString()), Walk());
  struct Case {
    const char* Filter;
    QStringList Expected;
  } cases[] = {
      {"KommNr <= 55", {"maus", "Maierx", "O'Brien", "AxB"}},  // the engine stops at the key's bound
      {"KommNr = 10", {"maus"}},                                  // only the first record
      {"a = 1 AND KommNr < 100", {"Mr"}},
      {"KommNr > 1000", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks(t, name, QString::fromLatin1(c.Filter)), c.Expected) << c.Filter;

  // 3,000 records of 56 bytes: two full blocks and a part of a third.
  std::vector<TRow> many;
  std::vector<QByteArray> names;
  for (int i = 0; i < 3000; ++i) {
    names.push_back(QByteArray::number(i));
    many.push_back({names.back().constData(), "1", 0, 0, i % 3, 0.0, 0, 0, 0, i, 1});
  }
  TBTRVTable big;
  ASSERT_EQ(MakeFilterTable(dir.path() + QStringLiteral("/KZ_BIG_1.DAT"), many, big), 0);
  big.SetIndexName(QStringLiteral("KommLos"));
  big.Open();
  const TStoredField bigName(big, QStringLiteral("Name"));
  int count = 0;
  const QStringList all = blocks(big, bigName, QString(), &count);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(all.size(), 3000);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(all[i], QString::number(i));
  const QStringList third = blocks(big, bigName, QStringLiteral("c = 1"));
  ASSERT_EQ(third.size(), 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(third[i], QString::number(3 * i + 1));
}
