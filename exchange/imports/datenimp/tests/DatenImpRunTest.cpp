// The data import's work without a display, on a data root of its own: presets, the columns of
// a line, the start-line rule, the completion of materials, services and supplier prices, texts
// joined and cut, records already there, "Datenpflege zulassen", long texts, the check pass that
// writes nothing, and the one transaction that leaves nothing after a failure or a cancel.
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "DatenImpRun.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "LockHolderProcess.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

using namespace DatenImp;

namespace {

// ---- presets and columns: no data root ----

TEST(DatenImpPresetTest, LinesRoundTripWithTheMaskAfterTheHash) {
  TPreset p;
  p.Kind = QStringLiteral("Gerätedaten");
  p.Source = QStringLiteral("/x/GERAETE.CSV");
  p.Mask = QStringLiteral("IMPGER.MSK");
  p.Separator = QStringLiteral("TAB");
  p.StartLine = 3;
  p.FirstLineData = true;
  p.Quotes = true;
  p.Mappings = {QStringLiteral("01 | Nr > Konto"), QStringLiteral("00 | D > KZ")};
  const QStringList lines = p.Lines();
  // Eight fixed head lines come first, then one line per mapping: 8 + 2 = 10. The mask has no line
  // of its own.
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines[1], QStringLiteral("/x/GERAETE.CSV#IMPGER.MSK"));
  // Index 3 is the start line; 4 to 7 are FirstLineData, DosWin, Quotes and Wage, in that order.
  // The flags are told apart by position alone, so a new line among them would shift the meaning
  // of presets already saved.
  EXPECT_EQ(lines.mid(3, 5), QStringList({"3", "True", "False", "True", "False"}));
  const TPreset back = TPreset::FromLines(lines);
  EXPECT_EQ(back.Lines(), lines);
  EXPECT_EQ(back.Mask, QStringLiteral("IMPGER.MSK"));

  // Only a line that is exactly "True" sets a flag.
  const TPreset loose = TPreset::FromLines({"Material", "a.csv", ";", "x", "true", "TRUE", " True", "True"});
  // The four flag lines hold "true", "TRUE", " True" and "True": neither case nor a leading blank
  // is forgiven, so only the last one, Wage, is set.
  EXPECT_FALSE(loose.FirstLineData);
  EXPECT_FALSE(loose.DosWin);
  EXPECT_FALSE(loose.Quotes);
  EXPECT_TRUE(loose.Wage);
  // The start line "x" is no number and reads as 0 instead of failing the preset. A source line
  // without a '#' leaves the mask empty.
  EXPECT_EQ(loose.StartLine, 0);
  EXPECT_TRUE(loose.Mask.isEmpty());

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("MATERIAL.IMP"));
  QString error;
  ASSERT_TRUE(WritePreset(path, p, &error)) << error.toStdString();
  TPreset read;
  ASSERT_TRUE(ReadPreset(path, &read, &error));
  EXPECT_EQ(read.Lines(), lines);
  EXPECT_FALSE(ReadPreset(dir.filePath(QStringLiteral("NONE.IMP")), &read, &error));
}

TEST(DatenImpColumnsTest, ColumnsFieldsAndCaptions) {
  const QChar sep = QLatin1Char(';');
  // Columns count from 1. With quotes on, each double quote turns into a blank and GetColumn does
  // not trim, so "b c" in quotes comes back with a blank at both ends; trimming is left to the
  // caller.
  EXPECT_EQ(DatenImp::GetColumn(u"a;\"b c\";d", 2, sep, true), QStringLiteral(" b c "));
  EXPECT_EQ(DatenImp::GetColumn(u"a;\"b c\";d", 2, sep, false), QStringLiteral("\"b c\""));
  // A carriage return inside a column also becomes a blank, and a column past the end of the line
  // is empty, not an error.
  EXPECT_EQ(DatenImp::GetColumn(u"a;b\rx;d", 2, sep, false), QStringLiteral("b x"));
  EXPECT_EQ(DatenImp::GetColumn(u"a;b", 3, sep, false), QString());
  EXPECT_EQ(DatenImp::GetColumn(u"a\tb", 2, ImportMapping::SeparatorChar(QStringLiteral("TAB")), false), QStringLiteral("b"));

  QString line = QStringLiteral(" \"Nr\" ;Text");
  // TakeField consumes its argument: it returns the first field trimmed and removes it from the
  // line together with its separator. Calling it until the line is empty therefore walks through
  // the columns.
  EXPECT_EQ(TakeField(line, sep, true), QStringLiteral("Nr"));
  EXPECT_EQ(line, QStringLiteral("Text"));
  EXPECT_EQ(TakeField(line, sep, true), QStringLiteral("Text"));
  EXPECT_TRUE(line.isEmpty());

  // The constant takes number 00, which keeps the real columns on the same 1-based numbers that
  // GetColumn uses.
  EXPECT_EQ(SourceColumns(QStringLiteral("Nr; Bez ;EK"), sep, false),
            QStringList({"00 | KONSTANTE", "01 | Nr", "02 | Bez", "03 | EK"}));

  struct TCase {
    int Start;
    bool FirstLineData;
    int Captions, Data;
  };
  // A start line N ≥ 2 skips N lines; the header line one more.
  for (const TCase& c : {TCase{0, false, 0, 1}, TCase{1, false, 0, 1}, TCase{0, true, 0, 0}, TCase{2, false, 2, 3},
                         TCase{2, true, 2, 2}, TCase{5, false, 5, 6}}) {
    EXPECT_EQ(LinesBeforeCaptions(c.Start), c.Captions) << c.Start;
    EXPECT_EQ(LinesBeforeData(c.Start, c.FirstLineData), c.Data) << c.Start << c.FirstLineData;
  }
  EXPECT_EQ(TargetFileNumber(dkLieferantenpreise), 7);
  EXPECT_EQ(TargetFileNumber(dkMessdaten), 79);
  EXPECT_EQ(KindOfItem(QStringLiteral("Wartungsverträge")), int(dkWartungsvertraege));
  EXPECT_EQ(KindItems().size(), 13);
}

// ---- imports into a data root ----

class DatenImpRunTest : public ::testing::Test {
 protected:
  // The paths must be set and the dictionary files written before a test opens a table. A failed
  // ASSERT here skips the test body, but TearDown still runs and puts the globals back.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QLatin1Char('/');
    BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = BTRVI::RootPath;
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/BASE")));
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                              servalo::dictionary::AllTableDefinitions().end());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((FDir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                          tables, &error))
        << error;
    FormControll = &FC;
    // The hook answers every message with OK, so no import waits for a user, and keeps the texts
    // for the tests to compare. It captures this, so it must not outlive the fixture.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrOk);
    });
  }
  // The members are destroyed only after TearDown, so the hook and the global pointer are
  // withdrawn while Shown and FC still exist.
  void TearDown() override {
    Messages::SetHook(nullptr);
    FormControll = nullptr;
    BTRVI::ResetToInitialValues();
  }

  // Each call gives a cursor of its own, set to index 0, which GetEqual and GetFirst then follow.
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  std::unique_ptr<TVAccess> Open(int number) {
    auto c = std::make_unique<TVAccess>();
    EXPECT_TRUE(FC.OpenTable(number, c.get())) << number;
    c->SetIndexNumber(0);
    return c;
  }
  // The text is stored as ANSI bytes, not UTF-8, so umlauts reach the import as single bytes. The
  // file is truncated if it exists and closed when f goes out of scope, before the caller uses the
  // path.
  QString Source(const QString& name, const QString& text) {
    const QString path = FDir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TCodePages::FromUnicode(text, TCodePages::cpAnsi));
    return path;
  }
  // Runs one import with a fresh TRun on the fixture's shared FC. Shown is cleared first, so that
  // counts and Shown.last() in a test concern this import only, even when the test imports several
  // times.
  TResult Import(const QString& text, const QStringList& mappings, const TOptions& options) {
    TRun run(FC);
    run.OnLine = OnLine;
    Shown.clear();
    return run.Import(Source(QStringLiteral("in.csv"), text), mappings, options);
  }
  static TOptions Options(int kind, bool firstLineData = true) {
    TOptions o;
    o.Kind = kind;
    o.FirstLineData = firstLineData;
    return o;
  }
  // The stored records of a file: the trimmed values of Fields per record, in key order.
  std::vector<QStringList> Records(int number, const QStringList& fields) {
    auto c = Open(number);
    std::vector<QStringList> out;
    // The loop ends at the first status other than 0, and an empty file gives an empty vector.
    // That is how the tests prove that nothing was written.
    for (int s = c->GetFirst(); s == 0; s = c->GetNext()) {
      QStringList r;
      for (const QString& f : fields) r << c->FieldValue(f).trimmed();
      out.push_back(r);
    }
    return out;
  }
  double Material(const QString& konto, const char* field) {
    auto c = Open(6);
    c->ClearBuffer();
    c->SetFieldValue(QStringLiteral("M_Konto"), konto);
    EXPECT_EQ(c->GetEqual(), 0) << konto.toStdString();
    // The number is decoded from the record buffer by its field description, so it can be compared
    // as a double without parsing the displayed text with its decimal comma.
    return TVAFieldCodec::ToDouble(*c->FindField(QLatin1String(field)), c->Buffer(), c->BufferCapacity());
  }

  QTemporaryDir FDir;
  TForm_Controll FC;
  QStringList Shown;
  // Called with the line number while an import runs; returning true cancels it. It is called in
  // the check pass and again in the write pass, so a test that counts calls has to allow for both.
  std::function<bool(int, int)> OnLine;
};

TEST_F(DatenImpRunTest, StartLineSkipsItsLinesAndTheHeader) {
  // Start 2 without "1. Zeile enthält Daten": lines 1-3 skipped, the captions are line 3.
  const QString text = QStringLiteral("Export vom 1.3.\nFirma X\nNr;Bez\n3000;Rohr\n3001;Bogen\n");
  TOptions o = Options(dkMaterial, false);
  o.StartLine = 2;
  const TResult r = Import(text, {"01 | Nr > M_Konto", "02 | Bez > Bezeichn"}, o);
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  EXPECT_EQ(r.Taken, 2);
  EXPECT_EQ(Records(6, {"M_Konto", "Bezeichn"}), (std::vector<QStringList>{{"3000", "Rohr"}, {"3001", "Bogen"}}));
  // Checked first because last() on an empty list is undefined.
  ASSERT_FALSE(Shown.isEmpty());
  EXPECT_EQ(Shown.last(), QStringLiteral("Datenimport beendet!\r2 Datensätze übernommen, 0 schon vorhanden."));
}

TEST_F(DatenImpRunTest, MaterialIsCompletedByItsKind) {
  TOptions o = Options(dkMaterial);
  o.Wage = true;
  o.WageRate = 45;
  o.RevenueAccount = QStringLiteral("8400");
  o.Quotes = true;  // a double quote becomes a blank, and the value is trimmed
  // Columns 2 and 3 join with one blank; the operator constant acts on the next column.
  const TResult r = Import(QStringLiteral("1000;Kupfer;Rohr;60;100;20;50\n1001;\"Bogen\";;10;0;0;50\n"),
                           {"01 | Nr > M_Konto", "02 | a & 03 | b > Bezeichn", "04 | EK > Einkauf",
                            "05 | VK > Verkauf", "06 | Zeit > Zeit", "00 | *2 & 07 | x > Werkpreis"},
                           o);
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  // The discount comes from purchase and list price: (100 - 60) / 100 = 40 percent. The wage price
  // comes from minutes and the hourly rate: 20 / 60 * 45 = 15. The constant *2 doubles column 7:
  // 50 * 2 = 100.
  EXPECT_DOUBLE_EQ(Material(QStringLiteral("1000"), "Rabatt1"), 40);
  EXPECT_DOUBLE_EQ(Material(QStringLiteral("1000"), "Preiszeit"), 15);
  EXPECT_DOUBLE_EQ(Material(QStringLiteral("1000"), "KalkFaktor"), 1);
  EXPECT_DOUBLE_EQ(Material(QStringLiteral("1000"), "ErloesKto"), 8400);
  EXPECT_DOUBLE_EQ(Material(QStringLiteral("1000"), "Werkpreis"), 100);
  // No list price: no discount.
  EXPECT_DOUBLE_EQ(Material(QStringLiteral("1001"), "Rabatt1"), 0);
  // The third column of article 1001 is empty: the join leaves no trailing blank behind "Bogen".
  EXPECT_EQ(Records(6, {"Bezeichn"}), (std::vector<QStringList>{{"Kupfer Rohr"}, {"Bogen"}}));
}

TEST_F(DatenImpRunTest, ServiceWagePricesMakeTheUnitPrice) {
  TOptions o = Options(dkLeistungen);
  o.Wage = true;
  o.WageRate = 60;
  const TResult r = Import(QStringLiteral("L1;30;5\n"), {"01 | Nr > L_Konto", "02 | Zeit > Zeit1", "03 | M > Netto2"}, o);
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  // 30 minutes at 60 an hour make 30 for Netto1, and the mapped Netto2 of 5 is added: EP = 30 + 5
  // = 35.
  EXPECT_EQ(Records(9, {"L_Konto", "Netto1", "EP"}), (std::vector<QStringList>{{"L1", "30", "35"}}));
}

TEST_F(DatenImpRunTest, CustomersTwiceGiveOneWarningAndNoSecondRecord) {
  const QString name(40, QLatin1Char('x'));
  // The first name has 40 characters, more than the field takes, to show that a long text is cut
  // instead of becoming a fault.
  const QString text = QStringLiteral("10010;%1\n10011;Meier\n").arg(name);
  const QStringList mappings{"00 | D > KZ", "01 | Nr > Konto", "02 | Name > Bezeichn"};
  TResult r = Import(text, mappings, Options(dkKunden));
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  EXPECT_EQ(r.Taken, 2);
  // The text is cut to the field's length less one.
  EXPECT_EQ(Records(3, {"Bezeichn"}).front().front(), QString(30, QLatin1Char('x')));

  r = Import(text, mappings, Options(dkKunden));
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  EXPECT_EQ(r.Taken, 0);
  EXPECT_EQ(r.Existing, 2);
  // Both lines meet an existing record, but the question is put once per import, not once per
  // line; Existing still counts both.
  EXPECT_EQ(Shown.count(DuplicateText()), 1);
  EXPECT_EQ(Shown.last(), QStringLiteral("Datenimport beendet!\r0 Datensätze übernommen, 2 schon vorhanden."));
  EXPECT_EQ(Records(3, {"Konto"}).size(), 2u);
}

TEST_F(DatenImpRunTest, MaintenanceUpdatesExistingArticles) {
  const QStringList mappings{"01 | Nr > M_Konto", "02 | EK > Einkauf", "03 | Bez > Bezeichn"};
  ASSERT_EQ(Import(QStringLiteral("1000;10;Rohr\n"), mappings, Options(dkMaterial)).Outcome, TResult::roDone);
  TOptions o = Options(dkMaterial);
  o.Maintenance = true;
  // An empty column writes nothing: the stored designation stays.
  const TResult r = Import(QStringLiteral("1000;12,5;\n1002;3;Neu\n"), mappings, o);
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  // One update and one new article both count as taken, so Existing stays 0 although article 1000
  // was there.
  EXPECT_EQ(r.Taken, 2);
  EXPECT_EQ(r.Existing, 0);
  EXPECT_EQ(Records(6, {"M_Konto", "Einkauf", "Bezeichn"}),
            (std::vector<QStringList>{{"1000", "12,5", "Rohr"}, {"1002", "3", "Neu"}}));
}

TEST_F(DatenImpRunTest, SupplierPricesAreNeverDoubledAndTakeTheSuppliersName) {
  {
    auto adr = Open(4);
    adr->ClearBuffer();
    adr->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("K"));
    adr->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("70001"));
    adr->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Großhandel Nord"));
    adr->SetFieldValue(QStringLiteral("Branche"), QStringLiteral("Sanitär Nord"));
    ASSERT_EQ(adr->Insert(), 0);
  }
  // The supplier number is the mapped column's value.
  const QStringList mappings{"01 | Art > P_Konto", "03 | Lief > LifNr", "02 | EK > EK", "04 | VK > VK"};
  const QString text = QStringLiteral("1000;50;70001;100\n1010;8;70001;10\n");
  TOptions o = Options(dkLieferantenpreise);
  TResult r = Import(text, mappings, o);
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  EXPECT_EQ(r.Taken, 2);
  // The second run uses the same options, so both pairs of article and supplier are recognised and
  // left as they are.
  r = Import(text, mappings, o);  // twice without the option: nothing doubled
  EXPECT_EQ(r.Existing, 2);
  // No name is mapped, so it is filled from the supplier's record, here the branch. The discounts
  // follow from the prices: (100 - 50) / 100 = 50 percent and (10 - 8) / 10 = 20 percent.
  EXPECT_EQ(Records(7, {"P_Konto", "LifNr", "Name", "Rab1"}),
            (std::vector<QStringList>{{"1000", "70001", "Sanitär Nord", "50"}, {"1010", "70001", "Sanitär Nord", "20"}}));

  o.Maintenance = true;
  o.Anschrift12 = 1;  // the supplier's designation instead of its branch
  r = Import(QStringLiteral("1000;60;70001;100\n"), {"01 | Art > P_Konto", "03 | Lief > LifNr", "02 | EK > EK",
                                                    "00 | Großhandel Nord > Name"},
             o);
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  EXPECT_EQ(r.Taken, 1);
  const auto records = Records(7, {"P_Konto", "EK", "Name"});
  // Still two records: maintenance changed the one for article 1000 in place and did not add a
  // third.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], QStringList({"1000", "60", "Großhandel Nord"}));
}

TEST_F(DatenImpRunTest, LongTextIsWrappedAsTheMemoWrapsItIntoRecordsOfElevenLines) {
  // Words the memo wraps between, and one wider than the memo, which it breaks.
  QStringList words;
  // The words are numbered, so that a lost, doubled or swapped one shows in the comparison of the
  // joined text below.
  for (int i = 0; i < 60; ++i) words << QStringLiteral("Wartungstext%1").arg(i);
  words << QString(120, QLatin1Char('x'));
  const QString body = words.join(QLatin1Char(' '));
  const TResult r = Import(QStringLiteral("M;3000;") + body + QLatin1Char('\n'),
                           {"01 | K > kennung", "02 | Nr > Pos_konto", "03 | Text > Line1"}, Options(dkLangtexte));
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  const QStringList wrapped = MemoLines(body, 0);
  // More than 22 lines need at least three records, so the test covers a first, a middle and a
  // last one.
  ASSERT_GT(wrapped.size(), 22);
  const QFontMetricsF metrics(QGuiApplication::font());
  QString joined;
  for (const QString& line : wrapped) {
    // Size 0 stands for the application's own font, so the same font measures the lines here; 240
    // is the memo's width that none may exceed.
    EXPECT_LE(metrics.horizontalAdvance(line), 240.0) << line.toStdString();
    joined += line;
  }
  // Blanks are left out on both sides because wrapping may drop or keep them at a line's end. What
  // remains shows that each other character survives in its order, also in the broken
  // 120-character word.
  EXPECT_EQ(joined.remove(QLatin1Char(' ')), QString(body).remove(QLatin1Char(' ')));
  // Stored as the memo's lines, eleven to a record, the last record counting its own.
  std::vector<QStringList> expected;
  // Naechst numbers the records from 1 and GueltigeAnz holds the lines in use. With 25 lines, for
  // example, the records would hold 11, 11 and 3.
  for (int i = 0; i * 11 < wrapped.size(); ++i)
    expected.push_back({QString::number(i + 1), QString::number(std::min<qsizetype>(11, wrapped.size() - i * 11))});
  EXPECT_EQ(Records(10, {"Naechst", "GueltigeAnz"}), expected);
  auto lines = Open(10), rich = Open(11);
  TLongTextStore store(lines.get(), rich.get());
  QStringList back;
  // Reading back through the store, with cursors on files 10 and 11, checks that the records can
  // be put together again under their owner, kind M and number 3000.
  ASSERT_TRUE(store.LoadLines(TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("3000")), back));
  EXPECT_EQ(back, wrapped);
  // With "Langtext nicht zoomen" the memo takes the company's size: a larger font, more lines.
  EXPECT_GT(MemoLines(body, 20).size(), wrapped.size());
  // Imported again, the new text replaces the old one whole.
  ASSERT_EQ(Import(QStringLiteral("M;3000;Kurz\n"), {"01 | K > kennung", "02 | Nr > Pos_konto", "03 | Text > Line1"},
                   Options(dkLangtexte))
                .Outcome,
            TResult::roDone);
  // A single record is left: the further records of the longer text must go too, or their lines
  // would be appended to the new text when it is read.
  EXPECT_EQ(Records(10, {"Naechst", "Line1"}), (std::vector<QStringList>{{"1", "Kurz"}}));
}

TEST_F(DatenImpRunTest, CheckPassFaultsWriteNothing) {
  struct TCase {
    int Kind;
    QString Text;
    QStringList Mappings;
    QString Fault;
  };
  // An empty Fault marks a case that must succeed. In the faulty files the bad line mostly comes
  // after good ones, which shows that the check covers the whole file before the first write. The
  // euro sign exists in the ANSI source, so it is read properly and refused only for the target
  // field.
  const std::vector<TCase> cases = {
      {dkKunden, QStringLiteral("1;A\n2;B\n3;C\n4;D\n5;E\n6;F\n7;G\n"), {"01 | Nr > Konto", "02 | N > Bezeichn", "01 | Nr > KZ"},
       QString()},  // KZ filled from the number column: every line has one
      {dkKunden, QStringLiteral("1;A;D\n2;B;D\n3;C;D\n4;D;D\n5;E;D\n6;F;D\n7;G;\n"),
       {"01 | Nr > Konto", "02 | N > Bezeichn", "03 | K > KZ"}, QStringLiteral("Zeile 7: Das Datenbankfeld \"KZ\" ist leer.")},
      {dkMaterial, QStringLiteral("1000;10\n1001;12a\n"), {"01 | Nr > M_Konto", "02 | EK > Einkauf"},
       QStringLiteral("Zeile 2: \"12a\" ist keine Zahl (Feld Einkauf).")},
      {dkMaterial, QStringLiteral("1000;Rohr €\n"), {"01 | Nr > M_Konto", "02 | Bez > Bezeichn"},
       QStringLiteral("Zeile 1: Zeichen, die die Zieldatei nicht speichern kann (€), im Feld Bezeichn.")},
      {dkMaterial, QStringLiteral("1000;1\n"), {"01 | Nr > M_Konto", "02 | x > Gibtsnicht"},
       QStringLiteral("Zeile 1: Das Feld Gibtsnicht gibt es in der Zieldatei nicht.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    const TResult r = Import(c.Text, c.Mappings, Options(c.Kind));
    if (c.Fault.isEmpty()) {
      EXPECT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
      continue;
    }
    ASSERT_EQ(r.Outcome, TResult::roFaults);
    // contains() tolerates further faults in the list; the message shown to the user must be the
    // one in the result.
    EXPECT_TRUE(r.Faults.contains(c.Fault)) << r.Faults.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.Message.endsWith(NothingTakenText()));
    EXPECT_EQ(Shown.last(), r.Message);
  }
  // The first article of the faulty number case, 1000 with price 10, is valid in itself and must
  // still be absent.
  EXPECT_TRUE(Records(6, {"M_Konto"}).empty());
  // The customers' file holds the seven of the first case only: the faulty file wrote nothing.
  EXPECT_EQ(Records(3, {"Konto"}).size(), 7u);
}

TEST_F(DatenImpRunTest, UnreadableFilesWriteNothing) {
  // A single line of about 70000 characters, without a line end. The other text has a NUL in its
  // second line; QStringLiteral keeps it, as it takes the literal's full length and does not stop
  // at the NUL.
  QString big = QStringLiteral("1000;");
  big += QString(70000, QLatin1Char('x'));
  for (const QString& text : {QStringLiteral("1000;a\n1001;b\0c\n"), big}) {
    const TResult r = Import(text, {"01 | Nr > M_Konto"}, Options(dkMaterial));
    EXPECT_EQ(r.Outcome, TResult::roUnreadable);
    EXPECT_TRUE(r.Message.endsWith(NothingTakenText())) << r.Message.toStdString();
  }
  // More data lines than an import takes.
  QString many;
  many.reserve(2 * (TRun::kMaxLines + 2));
  // The loop runs to kMaxLines inclusive and so makes one line more than allowed. The first line
  // counts as data here, so none is taken off as a header.
  for (int i = 0; i <= TRun::kMaxLines; ++i) many += QStringLiteral("1\n");
  const TResult tooMany = Import(many, {"01 | Nr > M_Konto"}, Options(dkMaterial));
  EXPECT_EQ(tooMany.Outcome, TResult::roUnreadable);
  EXPECT_EQ(tooMany.Message, TooManyLinesText() + QLatin1Char('\r') + NothingTakenText());

  // TRun is used directly because the fixture's Import would create the source file first.
  TRun run(FC);
  Shown.clear();
  run.Import(FDir.filePath(QStringLiteral("missing.csv")), {}, Options(dkMaterial));
  EXPECT_EQ(Shown, QStringList({SourceMissingText()}));
  EXPECT_TRUE(Records(6, {"M_Konto"}).empty());
}

TEST_F(DatenImpRunTest, CancelInTheWritePassLeavesNothing) {
  QString text;
  for (int i = 0; i < 600; ++i) text += QStringLiteral("%1;Teil\n").arg(5000 + i);
  int calls = 0;
  // The check pass sees 600 lines; the write pass is cancelled at its line 500.
  OnLine = [&](int line, int) { return ++calls > 600 && line == 500; };
  const TResult r = Import(text, {"01 | Nr > M_Konto", "02 | B > Bezeichn"}, Options(dkMaterial));
  EXPECT_EQ(r.Outcome, TResult::roCancelled);
  EXPECT_EQ(r.Message, QStringLiteral("Der Datenimport wurde abgebrochen (Zeile 500). ") + NothingTakenText());
  // The lines before 500 had already been handled in the write pass; an empty file shows that the
  // cancel took them back as well.
  EXPECT_TRUE(Records(6, {"M_Konto"}).empty());
}

// The program is killed in the middle of the write pass: the engine undoes the open
// transaction, and nothing of the file is there.
TEST_F(DatenImpRunTest, AProcessKilledInTheWritePassLeavesNothing) {
  QString text;
  for (int i = 0; i < 600; ++i) text += QStringLiteral("%1;Teil\n").arg(5000 + i);
  // The source is written before the fork, so that parent and child agree on the path and the
  // child only reads it.
  const QString path = Source(QStringLiteral("kill.csv"), text);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens its own files: none may cross the fork.
    TForm_Controll fc;
    FormControll = &fc;
    TRun run(fc);
    int calls = 0;
    run.OnLine = [&](int, int) {
      if (++calls == 600 + 300) raise(SIGKILL);  // line 300 of the write pass
      return false;
    };
    run.Import(path, {"01 | Nr > M_Konto", "02 | B > Bezeichn"}, Options(dkMaterial));
    // _exit leaves without running the test framework's exit handlers in the copy of the process.
    // Code 3 makes WIFSIGNALED false in the parent, so a missed kill fails the test.
    _exit(3);  // not reached: the import was to be killed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(Records(6, {"M_Konto"}).empty());
  // The file is usable: the same import now takes every line.
  const TResult r = Import(text, {"01 | Nr > M_Konto", "02 | B > Bezeichn"}, Options(dkMaterial));
  EXPECT_EQ(r.Taken, 600) << r.Message.toStdString();
}

// Two workstations import the same customers at once: one set of records, whichever commits
// first; the other finds them there.
TEST_F(DatenImpRunTest, TwoImportsOfTheSameCustomersAtOnceGiveOneSet) {
  QString text;
  for (int i = 0; i < 300; ++i) text += QStringLiteral("%1;Kunde %1\n").arg(20000 + i);
  const QString path = Source(QStringLiteral("kunden.csv"), text);
  pid_t children[2];
  for (pid_t& child : children) {
    // The child must end with _exit inside this loop. If it went on, it would fork a child of its
    // own and then run the parent's checks too.
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TForm_Controll fc;
      FormControll = &fc;
      // Replaces the hook inherited from the fixture with one that only answers OK and touches
      // none of the fixture's data.
      Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
      TRun run(fc);
      const TResult r = run.Import(path, {"00 | D > KZ", "01 | Nr > Konto", "02 | N > Bezeichn"}, Options(dkKunden));
      // Exit code: 0 all taken, 1 all there already, 2 anything else.
      _exit(r.Outcome != TResult::roDone ? 2 : r.Taken == 300 ? 0 : r.Existing == 300 ? 1 : 2);
    }
  }
  int codes[2] = {};
  // Both children are waited for before the file is counted, so no import is still writing.
  for (int i = 0; i < 2; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    codes[i] = WEXITSTATUS(status);
  }
  // A sum of 1 is possible only as 0 and 1. Two full imports would give 0, two that found
  // everything 2, and any other result adds at least 2.
  EXPECT_EQ(codes[0] + codes[1], 1) << codes[0] << " " << codes[1];  // one took all, the other none
  EXPECT_EQ(Records(3, {"Konto"}).size(), 300u);
}

// Another workstation holds article 1000: the update cannot be written, the whole import is
// undone and the message names the line and the status.
TEST_F(DatenImpRunTest, ARecordHeldElsewhereAbortsAllOfIt) {
  const QStringList mappings{"01 | Nr > M_Konto", "02 | EK > Einkauf"};
  ASSERT_EQ(Import(QStringLiteral("1000;10\n"), mappings, Options(dkMaterial)).Outcome, TResult::roDone);
  // The cursor has to stand on article 1000 first, because the lock is requested for a physical
  // record position, which GetEqual makes known.
  auto mat = Open(6);
  mat->ClearBuffer();
  mat->SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("1000"));
  ASSERT_EQ(mat->GetEqual(), 0);
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(mat->DdfPath(), mat->TableName(), mat->Location(),
                                                          mat->Position())));
  TOptions o = Options(dkMaterial);
  o.Maintenance = true;
  const TResult r = Import(QStringLiteral("0999;1\n1000;11\n1001;2\n"), mappings, o);
  // Released before the checks, so that a failing ASSERT does not leave the record locked while
  // the fixture is taken down.
  holder.Release();
  ASSERT_EQ(r.Outcome, TResult::roAborted) << r.Message.toStdString();
  EXPECT_EQ(r.AbortLine, 2);
  EXPECT_EQ(r.Message, AbortText(2, 84));
  EXPECT_EQ(Shown.last(), r.Message);
  // Article 0999 is gone again, 1000 keeps its old price of 10, and 1001 was not added.
  EXPECT_EQ(Records(6, {"M_Konto", "Einkauf"}), (std::vector<QStringList>{{"1000", "10"}}));
}

// Device data through the device module and its mask: the mask's fields as targets, the
// module's slots, width-1 texts as J/N, and values the file would not give back refused.
class DatenImpDeviceTest : public DatenImpRunTest {
 protected:
  void SetUp() override {
    // The base goes first: it sets the data root under which the mask folder is then created.
    DatenImpRunTest::SetUp();
    const QString forms = FDir.path() + QStringLiteral("/system/form");
    ASSERT_TRUE(QDir().mkpath(forms));
    QFile mask(forms + QStringLiteral("/IMPGER.MSK"));
    ASSERT_TRUE(mask.open(QIODevice::WriteOnly));
    // The second number is the mask field, the letter its type, and the number after the bar its
    // width. Field 01 has type A and is offered as no target; the others are.
    mask.write("01 01 A Kessel|10 01\r\n01 02 S Hersteller|20 01\r\n01 03 I Baujahr|04 01\r\n"
               "01 04 R Nennleistung|08 01\r\n01 05 S Dicht|01 01\r\n");
  }
  TOptions DeviceOptions() {
    TOptions o = Options(dkGeraetedaten);
    o.Mask = QStringLiteral("IMPGER.MSK");
    return o;
  }
  // The first three mappings say which device is meant. The others name mask fields by number,
  // type, width and caption, in the form DeviceTargets lists them.
  const QStringList Mappings{"01 | K > Konto", "02 | S > StOrtNr", "03 | A > AnlNr", "04 | H > 02 S 20 Hersteller",
                             "05 | B > 03 I 04 Baujahr", "06 | N > 04 R 08 Nennleistung", "07 | D > 05 S 01 Dicht"};
};

TEST_F(DatenImpDeviceTest, DevicesAreWrittenIntoTheirSlots) {
  {
    TDMGeraet dm;
    ASSERT_TRUE(dm.LoadDeviceForm(false, QStringLiteral("IMPGER.MSK")));
    EXPECT_EQ(DeviceTargets(dm), QStringList({"02 S 20 Hersteller", "03 I 04 Baujahr", "04 R 08 Nennleistung",
                                              "05 S 01 Dicht"}));
  }
  const TResult r = Import(QStringLiteral("10010;1;1;Vaillant Deutschland GmbH;2019;24,5;WAHR\n10010;1;2;Buderus;;;falsch\n"),
                           Mappings, DeviceOptions());
  ASSERT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
  EXPECT_EQ(r.Taken, 2);
  // A new module reads the records, so the values come from the file and not from what the import
  // still held in memory.
  TDMGeraet dm;
  ASSERT_TRUE(dm.LoadDeviceForm(false, QStringLiteral("IMPGER.MSK")));
  ASSERT_TRUE(dm.ReadDeviceData(QStringLiteral("G"), QStringLiteral("10010"), QStringLiteral("1"), QStringLiteral("1")));
  // ValueText counts from 0 and mask fields from 1: index 1 is field 02, index 4 field 05.
  EXPECT_EQ(dm.ValueText(1), QStringLiteral("Vaillant Deutschland"));  // at most 20 characters
  EXPECT_EQ(dm.ValueText(2), QStringLiteral("2019"));
  EXPECT_EQ(dm.ValueText(3), QStringLiteral("24,5"));
  EXPECT_EQ(dm.ValueText(4), QStringLiteral("J"));
  // The second device starts from an empty block.
  ASSERT_TRUE(dm.ReadDeviceData(QStringLiteral("G"), QStringLiteral("10010"), QStringLiteral("1"), QStringLiteral("2")));
  EXPECT_EQ(dm.ValueText(1), QStringLiteral("Buderus"));
  // The year column is empty in this line, and an empty whole number reads as 0. A 2019 here would
  // be left over from the first device.
  EXPECT_EQ(dm.ValueText(2), QStringLiteral("0"));
  EXPECT_EQ(dm.ValueText(4), QStringLiteral("N"));
}

TEST_F(DatenImpDeviceTest, BadDeviceValuesAreCheckFaults) {
  struct TCase {
    QString Line;
    QString Mapping;
    QString Fault;
  };
  // Each case has one bad value. 40000 is outside the 16-bit range, while 255 is inside it and
  // gets a different fault. The last two name fields without a slot: 71, which the mask does not
  // have, and 01, whose type in the mask is A although the mapping says I.
  const std::vector<TCase> cases = {
      {QStringLiteral("10010;1;1;40000"), QStringLiteral("04 | B > 03 I 04 Baujahr"),
       QStringLiteral("Zeile 1: \"40000\" ist keine ganze Zahl von -32768 bis 32767 (Maskenfeld 03).")},
      {QStringLiteral("10010;1;1;255"), QStringLiteral("04 | B > 03 I 04 Baujahr"),
       QStringLiteral("Zeile 1: \"255\" kann im Maskenfeld 03 nicht gespeichert werden.")},
      {QStringLiteral("10010;1;1;x"), QStringLiteral("04 | N > 04 R 08 Nennleistung"),
       QStringLiteral("Zeile 1: \"x\" ist kein Wert für das Maskenfeld 04.")},
      {QStringLiteral("10010;1;1;7"), QStringLiteral("04 | N > 71 I 04 Zu weit"),
       QStringLiteral("Zeile 1: Das Maskenfeld 71 hat keinen Platz im Gerätedatensatz.")},
      {QStringLiteral("10010;1;1;7"), QStringLiteral("04 | N > 01 I 04 Kessel"),
       QStringLiteral("Zeile 1: Das Maskenfeld 01 hat keinen Platz im Gerätedatensatz.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mapping.toStdString());
    const TResult r = Import(c.Line + QLatin1Char('\n'),
                             {"01 | K > Konto", "02 | S > StOrtNr", "03 | A > AnlNr", c.Mapping}, DeviceOptions());
    ASSERT_EQ(r.Outcome, TResult::roFaults) << r.Message.toStdString();
    // The whole list is compared, so a second fault reported for the same value would fail the
    // case.
    EXPECT_EQ(r.Faults, QStringList({c.Fault}));
  }
  EXPECT_TRUE(Records(79, {"Konto"}).empty());
  TOptions o = DeviceOptions();
  o.Mask = QStringLiteral("FEHLT.MSK");
  const TResult r = Import(QStringLiteral("10010;1;1\n"), {"01 | K > Konto"}, o);
  // A missing mask stops the import as unreadable, not as a list of faults by line.
  EXPECT_EQ(r.Outcome, TResult::roUnreadable);
  EXPECT_EQ(r.Message, QStringLiteral("Die Maske FEHLT.MSK wurde nicht gefunden.\r") + NothingTakenText());
}

}  // namespace
