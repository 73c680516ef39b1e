// Free lot and title numbers, the split of a band's two text lines and the renumbering walks of
// the lot and title bands, over a real chain with the position texts' file.
#include "DocumentFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include "BandNumbering.h"
#include "TitleSurcharge.h"
#include "ZRPositionContr.h"

namespace {

using namespace BandNumbering;

class BandNumberingTest : public TDocumentFixture {
 public:
  void SetUp() override {
    TDocumentFixture::SetUp();
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                              servalo::dictionary::DocumentTables().end());
    tables.insert(tables.end(), servalo::dictionary::DocumentTextTables().begin(),
                  servalo::dictionary::DocumentTextTables().end());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir->path().toStdString(), tables, &error)) << error;
    OpenTexts(true);
  }
  void OpenTexts(bool create) {
    Ptx = std::make_unique<TVAccess>();
    Ptx->SetRefreshLocations(false);
    Ptx->SetDdfPath(Dir->path() + QLatin1Char('/'));
    Ptx->SetTableName(QStringLiteral("PTX_Table"));
    Ptx->SetLocation(Dir->path() + QStringLiteral("/KZ_PTX_1.DAT"));
    Ptx->SetPageSize(4096);
    if (create) {
      ASSERT_EQ(Ptx->Create(0), 0);
    }
    ASSERT_EQ(Ptx->Open(), 0);
    Contr.SetPositionBase(Pos.get());
    Contr.SetLangtextBase(Ptx.get());
  }

  int32_t Rec(char kind, const char* lot, const char* title, const char* number, const TFieldValues& fields = {}) {
    return Append(kind, QString::fromLatin1(lot), QString::fromLatin1(title), QString::fromLatin1(number), fields);
  }
  // A text line of the position text file filed under the numbers.
  void Text(const char* lot, const char* title, const char* number, const char* line) {
    Ptx->ClearBuffer();
    Ptx->SetFieldValue(QStringLiteral("KommNr"), ProjectKey(QStringLiteral("1001")));
    Ptx->SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QString::fromLatin1(lot), 2));
    Ptx->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QString::fromLatin1(title), 10));
    Ptx->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(QString::fromLatin1(number), 10));
    Ptx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral(" "));
    Ptx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    Ptx->SetFieldValue(QStringLiteral("Line1"), QString::fromLatin1(line));
    ASSERT_EQ(Ptx->Insert(), 0);
  }
  // "lot/title/number" of each text line, in key order.
  QStringList Texts() {
    QStringList out;
    Ptx->SetIndexNumber(0);
    for (int s = Ptx->GetFirst(); s == 0; s = Ptx->GetNext())
      out << Ptx->FieldValue(QStringLiteral("Losnr")).trimmed() + QLatin1Char('/') +
                 Ptx->FieldValue(QStringLiteral("Titel")).trimmed() + QLatin1Char('/') +
                 Ptx->FieldValue(QStringLiteral("PosNR")).trimmed();
    return out;
  }
  // "KZ lot/title/number" of the element at the position.
  std::string At(int32_t position) {
    auto view = Open("POS_Table", "KZ_LTP_1.DAT");
    view->SetPosition(position);
    if (view->GetDirect() != 0) return "unreadable";
    return (view->FieldValue(QStringLiteral("KZ")).trimmed() + QLatin1Char(' ') +
            view->FieldValue(QStringLiteral("LOSNR")).trimmed() + QLatin1Char('/') +
            view->FieldValue(QStringLiteral("TITELNR")).trimmed() + QLatin1Char('/') +
            view->FieldValue(QStringLiteral("POSNR")).trimmed())
        .toStdString();
  }

  std::unique_ptr<TVAccess> Ptx;
  TZRPositionContr Contr;
};

// Where a new title or lot starts and which number it gets, in the documents the bands meet.
TEST_F(BandNumberingTest, NewTitlesAndLotsGetTheFirstFreeNumber) {
  struct TCase {
    const char* name;
    std::function<int32_t(BandNumberingTest&)> build;  // the page's CurrentPos
    bool lot;
    const char* number;
    const char* startLot;  // titles only
  };
  const std::vector<TCase> cases = {
      {"title after lot 01 with 01.01, 01.02",
       [](BandNumberingTest& t) {
         const int32_t lot = t.Rec('L', "01", "", "");
         t.Rec('T', "01", "01.01", "");
         t.Rec('T', "01", "01.02", "");
         return lot;
       },
       false, "01.03", "01"},
      {"title after a position of 01.03 (01.04 taken)",
       [](BandNumberingTest& t) {
         t.Rec('T', "01", "01.03", "");
         const int32_t p = t.Rec('P', "01", "01.03", "01.03.0010");
         t.Rec('T', "01", "01.04", "");
         return p;
       },
       false, "01.05", "01"},
      {"title at the start of the document",
       [](BandNumberingTest& t) {
         t.Rec('T', "  ", "02", "");
         return 0;
       },
       false, "01", "  "},
      {"title after another title",
       [](BandNumberingTest& t) {
         t.Rec('T', "  ", "01", "");
         return t.Rec('T', "  ", "02", "");
       },
       false, "03", "  "},
      {"title whose next candidate has 10 characters",
       [](BandNumberingTest& t) {
         t.Rec('T', "01", "123.456789", "");
         return t.Rec('P', "01", "123.456789", "1");
       },
       false, "?", "01"},
      {"first lot", [](BandNumberingTest&) { return 0; }, true, "01", ""},
      {"lot after a position of lot 03",
       [](BandNumberingTest& t) {
         t.Rec('L', "03", "", "");
         return t.Rec('P', "03", "01", "01.0010");
       },
       true, "04", ""},
      {"lot after a lot starts at 01",
       [](BandNumberingTest& t) {
         t.Rec('L', "01", "", "");
         return t.Rec('L', "02", "", "");
       },
       true, "03", ""},
      {"lots 01 to 99 taken",
       [](BandNumberingTest& t) {
         int32_t last = 0;
         for (int i = 1; i <= 99; ++i) last = t.Rec('L', QString::number(i).rightJustified(2, '0').toLatin1(), "", "");
         return last;
       },
       true, "?", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    InsertHead();
    // Another project's numbers never count.
    InsertHead(QStringLiteral("1002"));
    const int32_t keep = Last;
    Last = 0;
    Append('T', QStringLiteral("01"), QStringLiteral("01.01"), QString(), {}, QStringLiteral("1002"));
    Append('L', QStringLiteral("01"), QString(), QString(), {}, QStringLiteral("1002"));
    Last = keep;
    const int32_t current = c.build(*this);
    auto view = Open("POS_Table", "KZ_LTP_1.DAT");
    view->SetIndexNumber(3);
    TFreeNumber found;
    if (c.lot) {
      found = FindFreeLotNumber(*view, QStringLiteral("1001"), LotStart(*view, current));
    } else {
      const TTitleStart start = TitleStart(*view, current);
      EXPECT_EQ(start.Lot.toStdString(), c.startLot);
      found = FindFreeTitleNumber(*view, QStringLiteral("1001"), start.Lot, start.Candidate);
    }
    EXPECT_EQ(found.Number.toStdString(), c.number);
    EXPECT_EQ(found.Refused, std::string(c.number) == "?");
    EXPECT_EQ(view->IndexNumber(), 3);  // the caller's key number comes back
  }
}

TEST_F(BandNumberingTest, TextLinesSplitIntoTheirFieldsAndTheSurchargeRule) {
  const QString sixty = QString(50, QLatin1Char('a')) + QString(10, QLatin1Char('b'));
  const TTextFields title = SplitText(sixty, QStringLiteral(" zwei "), 50);
  EXPECT_EQ(title.Line1, QString(50, QLatin1Char('a')));
  EXPECT_EQ(title.Line2, QString(10, QLatin1Char('b')) + QStringLiteral(" zwei"));
  EXPECT_TRUE(title.WriteLine2);
  EXPECT_FALSE(title.Cut);
  const TTextFields one = SplitText(QStringLiteral(" Heizung "), QString(), 50);
  EXPECT_EQ(one.Line1, QStringLiteral("Heizung"));
  EXPECT_FALSE(one.WriteLine2);
  // A lot's 40-character fields: the carry and line 2 beyond 40 are cut, with the warning due.
  const TTextFields lot = SplitText(QString(45, QLatin1Char('x')), QString(38, QLatin1Char('y')), 40);
  EXPECT_EQ(lot.Line1.size(), 40);
  EXPECT_TRUE(lot.Cut);

  const TTitleSurchargeAmount up = TitleSurcharge(1000, 5, true);
  EXPECT_DOUBLE_EQ(up.Amount, 50.00);
  EXPECT_EQ(up.Label, QStringLiteral("Aufgebot: "));
  const TTitleSurchargeAmount down = TitleSurcharge(1000, -20, false);
  EXPECT_DOUBLE_EQ(down.Amount, -20.0);
  EXPECT_EQ(down.Label, QStringLiteral("Abgebot : "));
  EXPECT_DOUBLE_EQ(TitleSurcharge(333.33, 3, true).Amount, 10.00);
  EXPECT_EQ(TitleSurcharge(1000, 0, true).Label, QStringLiteral("Abgebot : "));
}

class TitleWalk : public BandNumberingTest {
 public:
  // Title 01.02 with a position, a text record, a subtotal, a second position and a closing
  // text of 01.02; a position of 01.02 after the closing text stays outside.
  void Build() {
    InsertHead();
    Title = Rec('T', "01", "01.02", "");
    P1 = Rec('P', "01", "01.02", "01.02.0010");
    Txt = Rec('X', "01", "01.02", "", {{"KENNUNG", QStringLiteral("T")}});
    Sub = Rec('P', "01", "01.02", "01.02.0015", {{"KENNUNG", QStringLiteral("Z")}});
    P2 = Rec('P', "01", "01.02", "01.02.0020");
    Closing = Rec('A', "01", "01.02", "");
    After = Rec('P', "01", "01.02", "01.02.0030");
    Text("01", "01.02", "01.02.0010", "erste");
    Text("01", "01.02", "01.02.0020", "zweite");
    Text("01", "01.02", "01.02.0030", "dritte");
  }
  int32_t Title = 0, P1 = 0, Txt = 0, Sub = 0, P2 = 0, Closing = 0, After = 0;
};

TEST_F(TitleWalk, ARenamedTitleCarriesItsPositionsAndTheirTexts) {
  Build();
  std::vector<int> progress;
  const TRenumberResult r =
      RenumberTitle(*Pos, Contr, Title, QStringLiteral("01.05"), [&](int n) { progress.push_back(n); });
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Count, 5);
  EXPECT_TRUE(r.Messages.isEmpty()) << r.Messages.join(u'|').toStdString();
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(At(P1), "P 01/01.05/01.05.0010");
  EXPECT_EQ(At(Txt), "X 01/01.05/" + QString::number(Txt).toStdString());  // a text record keeps its number
  EXPECT_EQ(At(Sub), "P 01/01.05/01.02.0015");                                // so does a subtotal
  EXPECT_EQ(At(P2), "P 01/01.05/01.05.0020");
  EXPECT_EQ(At(Closing).substr(0, 11), "A 01/01.05/");  // taken along, and the walk ends there
  EXPECT_EQ(At(After), "P 01/01.02/01.02.0030");
  EXPECT_EQ(Texts(), (QStringList{"01/01.02/01.02.0030", "01/01.05/01.05.0010", "01/01.05/01.05.0020"}));
}

TEST_F(TitleWalk, AnotherTitleNumberEndsTheWalk) {
  InsertHead();
  Title = Rec('T', "  ", "02", "");
  P1 = Rec('P', "  ", "02", "02.0010");
  P2 = Rec('P', "  ", "03", "03.0010");
  const TRenumberResult r = RenumberTitle(*Pos, Contr, Title, QStringLiteral("07"));
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(At(P1), "P /07/07.0010");
  EXPECT_EQ(At(P2), "P /03/03.0010");
}

// A position number that would be too long is found before anything is written: the title's
// positions never end up under two numbers.
TEST_F(TitleWalk, ATooLongPositionNumberChangesNothing) {
  Build();
  const TRenumberResult r = RenumberTitle(*Pos, Contr, Title, QStringLiteral("01.12345"));
  EXPECT_TRUE(r.TooLong);
  EXPECT_EQ(r.Count, 0);
  EXPECT_EQ(r.Messages, QStringList{PositionNumberTooLongMessage()});
  EXPECT_EQ(At(P1), "P 01/01.02/01.02.0010");
  EXPECT_EQ(At(P2), "P 01/01.02/01.02.0020");
  EXPECT_EQ(Texts(), (QStringList{"01/01.02/01.02.0010", "01/01.02/01.02.0020", "01/01.02/01.02.0030"}));
}

// A new number another record already holds is written with "?" and the user is asked to check.
TEST_F(TitleWalk, ANumberAlreadyHeldIsMarked) {
  InsertHead();
  Rec('P', "1", "1.5", "1.5.10");
  Title = Rec('T', "1", "1.2", "");
  P1 = Rec('P', "1", "1.2", "1.2.10");
  const TRenumberResult r = RenumberTitle(*Pos, Contr, Title, QStringLiteral("1.5"));
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(r.Marked);
  EXPECT_EQ(r.Messages, QStringList{CheckPositionNumbersMessage()});
  EXPECT_EQ(At(P1), "P 1/1.5/1.5.10?");
}

// A write that fails otherwise undoes the whole walk.
TEST_F(TitleWalk, AFailedWriteUndoesTheWalk) {
  Build();
  // The subtotal's record disappears between the look and the write (another hand in the
  // files): its write fails after two records were written.
  const TRenumberResult r = RenumberTitle(*Pos, Contr, Title, QStringLiteral("01.05"), [&](int n) {
    if (n == 1) {
      Pos->SetPosition(Sub);
      ASSERT_EQ(Pos->GetDirect(), 0);
      ASSERT_EQ(Pos->Delete(), 0);
    }
  });
  EXPECT_NE(r.Status, 0);
  EXPECT_EQ(r.Count, 0);
  EXPECT_EQ(r.Messages, QStringList{CheckPositionNumbersMessage()});
  EXPECT_EQ(At(P1), "P 01/01.02/01.02.0010");
  EXPECT_EQ(At(Sub), "P 01/01.02/01.02.0015");  // the delete inside the walk was undone too
  EXPECT_EQ(Texts(), (QStringList{"01/01.02/01.02.0010", "01/01.02/01.02.0020", "01/01.02/01.02.0030"}));
}

TEST_F(BandNumberingTest, ARenamedLotCarriesEveryRecordOfItsNumber) {
  InsertHead();
  const int32_t lot = Rec('L', "01", "", "");
  const int32_t title = Rec('T', "01", "01.01", "");
  const int32_t p = Rec('P', "01", "01.01", "01.01.0010");
  const int32_t sub = Rec('P', "01", "01.01", "01.01.0020", {{"KENNUNG", QStringLiteral("Z")}});
  const int32_t closing = Rec('A', "01", "", "");
  const int32_t outside = Rec('P', "01", "01.01", "01.01.0030");
  Text("01", "01.01", "01.01.0010", "erste");
  const TRenumberResult r = RenumberLot(*Pos, Contr, lot, QStringLiteral("5"));
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Count, 4);
  EXPECT_EQ(At(title).substr(0, 10), "T 5/01.01/");
  EXPECT_EQ(At(p), "P 5/01.01/01.01.0010");  // title and position numbers stay
  EXPECT_EQ(At(sub), "P 5/01.01/01.01.0020");
  EXPECT_EQ(At(closing).substr(0, 4), "A 5/");
  EXPECT_EQ(At(outside), "P 01/01.01/01.01.0030");
  EXPECT_EQ(Texts(), QStringList{"5/01.01/01.01.0010"});
  // Another lot number ends the walk.
  Reset();
  InsertHead();
  const int32_t lot2 = Rec('L', "02", "", "");
  const int32_t in = Rec('P', "02", "1", "1.0010");
  const int32_t other = Rec('P', "03", "1", "1.0010");
  EXPECT_EQ(RenumberLot(*Pos, Contr, lot2, QStringLiteral("04")).Count, 1);
  EXPECT_EQ(At(in), "P 04/1/1.0010");
  EXPECT_EQ(At(other), "P 03/1/1.0010");
}

// A process that dies part way through a walk leaves every record with its old number.
TEST_F(TitleWalk, AProcessKilledMidWalkLeavesTheOldNumbers) {
  Build();
  Head.reset();
  Pos.reset();
  Ptx.reset();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    OpenTexts(false);
    RenumberTitle(*Pos, Contr, Title, QStringLiteral("01.05"), [](int n) {
      if (n == 3) _exit(7);
    });
    _exit(1);
  }
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 7);
  Head = Open("FKT_Table", "KZ_FKT_1.DAT");
  Pos = Open("POS_Table", "KZ_LTP_1.DAT");
  OpenTexts(false);
  EXPECT_EQ(At(P1), "P 01/01.02/01.02.0010");
  EXPECT_EQ(At(P2), "P 01/01.02/01.02.0020");
  EXPECT_EQ(Texts(), (QStringList{"01/01.02/01.02.0010", "01/01.02/01.02.0020", "01/01.02/01.02.0030"}));
  // The files stay usable: the same walk runs to its end afterwards.
  EXPECT_EQ(RenumberTitle(*Pos, Contr, Title, QStringLiteral("01.05")).Count, 5);
}

}  // namespace
