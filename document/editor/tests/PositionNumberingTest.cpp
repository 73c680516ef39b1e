// The numbers of copied elements: the next number by the step, the "?" forms, the checks
// against the project, and the runs set aside and renumbered around an insertion point, over a
// real chain with its bill-of-materials file.
#include "DocumentFixture.h"

#include "PositionNumbering.h"
#include "ZRPositionContr.h"

namespace {

using namespace PositionNumbering;

// The number is raised in its last group of digits and keeps its width: "0099" becomes "0100", and
// "009" becomes "010". A prefix such as "01.02." or "N" stays, while a letter behind the digits is
// dropped, so "12A" becomes "13". In the two cases with step 100 the value rises by 1000, from
// "0100" to "1100".
TEST(PositionNumberingNumbers, NextPositionNumberByStep) {
  struct Case {
    const char* In;
    int Step;
    const char* Out;
  };
  const Case cases[] = {
      {"0010", 1, "0011"},      {"0099", 1, "0100"},   {"01.02.0010", 1, "01.02.0011"}, {"12A", 1, "13"},
      {"9", 1, "10"},           {"09", 1, "10"},       {"009", 1, "010"},               {"010", 10, "020"},
      {"01.1000", 100, "01.2000"}, {"0100", 100, "1100"}, {"N0010", 1, "N0011"},         {"01.0010", 10, "01.0020"},
  };
  for (const Case& c : cases) {
    QString message;
    EXPECT_EQ(NextPositionNumber(QString::fromLatin1(c.In), c.Step, &message).toStdString(), c.Out)
        << c.In << " step " << c.Step;
    EXPECT_TRUE(message.isEmpty()) << c.In;
  }
  QString message;
  // An empty number is the one input here that reports an error. It still returns a usable start,
  // "001", so a caller has to look at the message to notice it.
  EXPECT_EQ(NextPositionNumber(QString(), 1, &message), QStringLiteral("001"));
  EXPECT_EQ(message, QStringLiteral("FEHLER beim Umnummerieren der nachfolgenden Positionen!"));
  // The message argument may be left out.
  EXPECT_EQ(NextPositionNumber(QStringLiteral("AB"), 1), QStringLiteral("AB"));  // no digits: unchanged
}

// Only the last segment is advanced; the lot and title parts in front of it stay as they are.
TEST(PositionNumberingNumbers, AdvanceCopyNumberBySegment) {
  EXPECT_EQ(AdvanceCopyNumber(QStringLiteral("01.02.0010"), 10), QStringLiteral("01.02.0020"));
  EXPECT_EQ(AdvanceCopyNumber(QStringLiteral("01.0010"), 1), QStringLiteral("01.0011"));
  EXPECT_EQ(AdvanceCopyNumber(QStringLiteral("0099"), 1), QStringLiteral("0100"));
  // A leading blank of the last segment takes up the digit the value gained.
  EXPECT_EQ(AdvanceCopyNumber(QStringLiteral("1.2. 99"), 1), QStringLiteral("1.2.100"));
  // The two inputs have 11 characters, one more than the number field holds. A blank is removed
  // first if there is one, which gives 10 characters. Without a blank the first character turns
  // into "?", and the text keeps its 11 characters.
  EXPECT_EQ(ShortenOnce(QStringLiteral("01 .02.0010")), QStringLiteral("01.02.0010"));
  EXPECT_EQ(ShortenOnce(QStringLiteral("01.02.00100")), QStringLiteral("?1.02.00100"));
}

// The mark has to fit the width of the field. A lot has two characters: "1" has room for the "?",
// "05" gives up its leading zero, and "12" its last digit. Titles and positions have ten: the mark
// is appended while there is room and otherwise replaces what stands from the tenth character on.
TEST(PositionNumberingNumbers, QuestionMarkForms) {
  EXPECT_EQ(LotMarkForm(QStringLiteral("1")), QStringLiteral("1?"));
  EXPECT_EQ(LotMarkForm(QStringLiteral("05")), QStringLiteral("?5"));
  EXPECT_EQ(LotMarkForm(QStringLiteral("12")), QStringLiteral("1?"));
  EXPECT_EQ(TitleMarkForm(QStringLiteral("100")), QStringLiteral("100?"));
  EXPECT_EQ(TitleMarkForm(QStringLiteral("1234567890")), QStringLiteral("123456789?"));
  EXPECT_EQ(PositionMarkForm(QStringLiteral("0010")), QStringLiteral("0010?"));
  EXPECT_EQ(PositionMarkForm(QStringLiteral("01.02.0010?")), QStringLiteral("01.02.001?"));
}

// Lays a chain of lots, titles and positions in real files, together with the parts lines that
// belong to the positions. Contr works through Pos and Pma, while View is a separate access for
// the walks, so that reading ahead does not move the record Pos stands on. The tests check results
// through Field and BomLines, which open the files anew.
class PositionNumberingChain : public TDocumentFixture {
 public:
  void SetUp() override {
    TDocumentFixture::SetUp();
    // Document and calculation tables go into one list, because the dictionary files are written
    // for both sets in a single call.
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                              servalo::dictionary::DocumentTables().end());
    tables.insert(tables.end(), servalo::dictionary::CalculationTables().begin(),
                  servalo::dictionary::CalculationTables().end());
    std::string error;
    // A fatal failure here leaves SetUp early, and the test body is then not run.
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir->path().toStdString(), tables, &error)) << error;
    Pma = Open("PMA_Table", "KZ_PMA_1.DAT");
    // Contr receives plain pointers. The fixture keeps ownership, so Pos and Pma must not be
    // replaced while Contr is in use.
    Contr.SetPositionBase(Pos.get());
    Contr.SetPartsBase(Pma.get());
    View = Open("POS_Table", "KZ_LTP_1.DAT");
    InsertHead();
  }
  // Appends a record of the given kind at the end of the chain and returns its physical position.
  // Project 1001 is the default; another one serves to show that checks stay within a project.
  int32_t Rec(char kind, const char* lot, const char* title, const char* number, const TFieldValues& fields = {},
              const char* project = "1001") {
    return Append(kind, QString::fromLatin1(lot), QString::fromLatin1(title), QString::fromLatin1(number), fields,
                  QString::fromLatin1(project));
  }
  // Writes one parts line for a position. Lot, title and number are justified to the widths 2, 10
  // and 10, the form of the key, because a line is found again by these fields.
  void Bom(const char* lot, const char* title, const char* number, int line) {
    Pma->ClearBuffer();
    Pma->SetFieldValue(QStringLiteral("KommNr"), ProjectKey(QStringLiteral("1001")));
    Pma->SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QString::fromLatin1(lot), 2));
    Pma->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QString::fromLatin1(title), 10));
    Pma->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(QString::fromLatin1(number), 10));
    // In the parts file Naechst holds the line number within the position, not a pointer as
    // NAECHST does in the chain.
    Pma->SetFieldValue(QStringLiteral("Naechst"), QString::number(line));
    // A fatal assertion in a helper leaves only the helper; the calling test goes on and is marked
    // as failed.
    ASSERT_EQ(Pma->Insert(), 0);
  }
  // "number:line" of each BOM line, in key order.
  QStringList BomLines() {
    QStringList out;
    auto p = Open("PMA_Table", "KZ_PMA_1.DAT");
    p->SetIndexNumber(0);
    // The loop ends at the first status other than 0, normally the end of the file. An empty file
    // gives an empty list.
    for (int s = p->GetFirst(); s == 0; s = p->GetNext())
      out << p->FieldValue(QStringLiteral("PosNR")).trimmed() + QLatin1Char(':') +
                 p->FieldValue(QStringLiteral("Naechst")).trimmed();
    return out;
  }
  // A new access reads what is stored in the file, not what a buffer of Pos or View still holds. A
  // failed read returns a word that matches no expected value, so it shows up in the comparison.
  QString Field(int32_t position, const char* name) {
    auto v = Open("POS_Table", "KZ_LTP_1.DAT");
    v->SetPosition(position);
    if (v->GetDirect() != 0) return QStringLiteral("unreadable");
    return v->FieldValue(QString::fromLatin1(name)).trimmed();
  }
  // Inserts a copy after `after` (whose NAECHST it takes), as the copier does.
  int32_t InsertAfter(int32_t after, const char* number) {
    // The successor is read before the predecessor is relinked; afterwards it could no longer be
    // found from there.
    const int32_t next = Field(after, "NAECHST").toInt();
    Pos->ClearBuffer();
    SetChainKey(*Pos, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("01"), QString::fromLatin1(number));
    Pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    Pos->SetFieldValue(QStringLiteral("VOR"), QString::number(after));
    Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(next));
    EXPECT_EQ(Pos->Insert(), 0);
    // The record's own position is known only after the insert, so SELBST is filled in by a second
    // write.
    const int32_t p = Pos->Position();
    Pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    EXPECT_EQ(Pos->Update(), 0);
    // The predecessor is linked last, when the new record is complete. The successor's VOR is left
    // alone; joining the following run is the task of RenumberFollowing.
    SetField(after, "NAECHST", QString::number(p));
    return p;
  }

  // A field of the title view.
  QString TitleField(int32_t position, const char* name) {
    // The title view lies on the same data file as the position view, so a position returned by
    // Rec is valid in it too.
    auto v = Open("Titel_Table", "KZ_LTP_1.DAT");
    v->SetPosition(position);
    if (v->GetDirect() != 0) return QStringLiteral("unreadable");
    return v->FieldValue(QString::fromLatin1(name)).trimmed();
  }

  TZRPositionContr Contr;
  // TitleView stays empty until a test opens it; Pma and View are opened in SetUp.
  std::unique_ptr<TVAccess> Pma, View, TitleView;
};

// A number is refused only if a record of the same project and the same kind already has it.
TEST_F(PositionNumberingChain, ChecksCompareProjectKindAndTrimmedNumber) {
  Rec('L', "01", "", "");
  Rec('T', "01", "01", "");
  Rec('P', "01", "01", "01.0010");
  // Another project's and another kind's numbers do not refuse a number.
  Rec('L', "02", "", "", {}, "2002");
  Rec('P', "03", "03", "03", {});
  TNumberCheck lot = CheckLotNumber(*View, QStringLiteral("1001"), QStringLiteral("01"));
  EXPECT_FALSE(lot.Ok);
  EXPECT_EQ(lot.Messages,
            QStringList{QStringLiteral("Die Losnummer \"01\" ist bereits vorhanden.\rBitte ändern Sie die Losnummer.")});
  EXPECT_TRUE(CheckLotNumber(*View, QStringLiteral("1001"), QStringLiteral("02")).Ok);
  // Lot 03 is used by a position record but has no lot record of its own, so the number is still
  // free.
  EXPECT_TRUE(CheckLotNumber(*View, QStringLiteral("1001"), QStringLiteral("03")).Ok);
  // A number that contains the mark itself is refused without a matching record, and "?" is
  // returned in place of the number.
  TNumberCheck refused = CheckLotNumber(*View, QStringLiteral("1001"), QStringLiteral("1?"));
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(refused.Number, QStringLiteral("?"));

  EXPECT_FALSE(CheckTitleNumber(*View, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("01")).Ok);
  // One differing part is enough to make the number free.
  EXPECT_TRUE(CheckTitleNumber(*View, QStringLiteral("1001"), QStringLiteral("02"), QStringLiteral("01")).Ok);
  // With the last argument false the refusal carries the text for manual numbering.
  TNumberCheck pos = CheckPositionNumber(*View, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("01"),
                                         QStringLiteral("01.0010"), false);
  EXPECT_FALSE(pos.Ok);
  EXPECT_EQ(pos.Messages, QStringList{PositionExistsMessage(QStringLiteral("01.0010"), false)});
  EXPECT_TRUE(pos.Messages.front().contains(QStringLiteral("Kopieren bei manueller Nummernvergabe nicht möglich.")));

  // An existing "?" form fails the check with "?".
  Rec('P', "01", "01", "01.0020?");
  // "01.0020" itself is free, but its marked form exists. The result is refused without a message,
  // so a caller must test Ok and not rely on Messages being filled.
  TNumberCheck marked = CheckPositionNumber(*View, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("01"),
                                            QStringLiteral("01.0020"), true);
  EXPECT_FALSE(marked.Ok);
  EXPECT_EQ(marked.Number, QStringLiteral("?"));
  EXPECT_TRUE(marked.Messages.isEmpty());
}

// The marks are lot, title and position, in this order. A conflicting number gets a "?" until it
// is free, and the copy is cancelled when the field has no room for another one.
TEST_F(PositionNumberingChain, MarkCopyConflictsStopsAtAFullMarkedTitle) {
  Rec('T', "01", "100", "");
  Rec('T', "01", "100?", "");
  Rec('T', "01", "123456789?", "");
  auto copy = Open("POS_Table", "KZ_LTP_1.DAT");
  copy->ClearBuffer();
  SetChainKey(*copy, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("100"), QString());
  copy->SetFieldValue(QStringLiteral("ART"), QStringLiteral("130"));
  TMarkResult r = MarkCopyConflicts(*copy, *View, QStringLiteral("1001"), TCopyMarks{false, true, false}, true);
  EXPECT_FALSE(r.Cancelled);
  EXPECT_EQ(copy->FieldValue(QStringLiteral("TITELNR")).trimmed(), QStringLiteral("100??"));
  // A copy of a set-aside record of the own project is not set aside.
  EXPECT_EQ(copy->FieldValue(QStringLiteral("ART")).trimmed(), QStringLiteral("2"));

  copy->SetFieldValue(QStringLiteral("TITELNR"), QStringLiteral("123456789?"));
  // The title already fills its ten characters and ends in "?", so no further form can be made.
  r = MarkCopyConflicts(*copy, *View, QStringLiteral("1001"), TCopyMarks{false, true, false}, false);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Messages, QStringList{QStringLiteral("Eine bestehende Titelnummer enthält ein \"?\"!\rTitelnummer ändern!!!")});

  copy->SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("05"));
  copy->SetFieldValue(QStringLiteral("POSNR"), QStringLiteral("1234567890"));
  // Title checking is off, so the full title that cancelled the previous call does not keep lot
  // and position from being marked.
  MarkCopyConflicts(*copy, *View, QStringLiteral("1001"), TCopyMarks{true, false, true}, false);
  EXPECT_EQ(copy->FieldValue(QStringLiteral("LOSNR")).trimmed(), QStringLiteral("?5"));
  EXPECT_EQ(copy->FieldValue(QStringLiteral("POSNR")).trimmed(), QStringLiteral("123456789?"));
}

// Plays a whole copy in front of existing positions: the following run is set aside, the copies
// are inserted with its numbers, and the run is then renumbered behind them. The order matters,
// since the copies could not take numbers the run still occupies openly.
TEST_F(PositionNumberingChain, CopiesInFrontRenumberTheSetAsideRunWithItsBillOfMaterials) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t b = Rec('P', "01", "01", "01.0020");
  Bom("01", "01", "01.0010", 1);
  Bom("01", "01", "01.0010", 2);
  Bom("01", "01", "01.0020", 1);

  TRunRequest aside;
  // Mode 1 only sets the run aside: ART gains 128 and the numbers stay as they are. Count and Last
  // describe the run, here two positions ending with the second.
  aside.Mode = 1;
  aside.Start = a;
  aside.Step = 10;
  TRunResult r = RenumberFollowing(*View, Contr, aside);
  ASSERT_EQ(r.Status, 0);
  EXPECT_EQ(r.Count, 2);
  EXPECT_EQ(r.Last, b);
  EXPECT_EQ(Field(a, "ART"), QStringLiteral("128"));
  // The copies take the numbers of the set-aside run.
  int32_t prev = title;
  // Each copy takes over the link to the run from its predecessor, so the last copy would point at
  // the first set-aside position.
  for (const char* n : {"01.0010", "01.0020", "01.0030"}) prev = InsertAfter(prev, n);
  SetField(prev, "NAECHST", QStringLiteral("0"));

  TRunRequest back;
  // Mode 0 takes the run back. Running is the last number already used, so the first position gets
  // "01.0040" and the second "01.0050". Previous is the record the run is joined to, which
  // restores both the forward and the backward link.
  back.Mode = 0;
  back.Start = a;
  back.Previous = prev;
  back.Running = QStringLiteral("01.0030");
  back.Step = 10;
  QString running;
  // The last number given out is returned through running, so that a caller can go on counting
  // from it.
  r = RenumberFollowing(*View, Contr, back, &running);
  ASSERT_EQ(r.Status, 0);
  EXPECT_EQ(running, QStringLiteral("01.0050"));
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("01.0040"));
  EXPECT_EQ(Field(b, "POSNR"), QStringLiteral("01.0050"));
  EXPECT_EQ(Field(a, "ART"), QStringLiteral("0"));
  EXPECT_EQ(Field(a, "VOR").toInt(), prev);
  EXPECT_EQ(Field(prev, "NAECHST").toInt(), a);
  // The parts lines follow their positions: the two lines of "01.0010" now stand under "01.0040"
  // and the one of "01.0020" under "01.0050", with their line numbers kept.
  EXPECT_EQ(BomLines(), (QStringList{QStringLiteral("01.0040:1"), QStringLiteral("01.0040:2"), QStringLiteral("01.0050:1")}));
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

// A run covers the positions up to the next title, so the position under title 02 is not touched
// when the run starts in title 01.
TEST_F(PositionNumberingChain, RunStopsAtTheNextTitleAndAtALoop) {
  const int32_t a = Rec('P', "01", "01", "01.0010");
  Rec('T', "01", "02", "");
  const int32_t c = Rec('P', "01", "02", "02.0010");
  // Mode is left at its default, which sets aside, as the 128 at the end of the test shows.
  TRunRequest aside;
  aside.Start = a;
  EXPECT_EQ(RenumberFollowing(*View, Contr, aside).Count, 1);
  EXPECT_EQ(Field(c, "ART"), QStringLiteral("0"));
  // A chain looping back on itself is walked once.
  SetField(c, "NAECHST", QString::number(c));
  // The record now names itself as its successor; without a check for visited records the run
  // would not end.
  aside.Start = c;
  EXPECT_EQ(RenumberFollowing(*View, Contr, aside).Count, 1);
  // Manual numbering touches nothing.
  TRunRequest manual;
  // The position is still set aside from the first run. Mode 0 would clear that, but with
  // AutoNumbering off the call returns a count of 0 and the 128 remains.
  manual.Start = a;
  manual.Mode = 0;
  manual.AutoNumbering = false;
  EXPECT_EQ(RenumberFollowing(*View, Contr, manual).Count, 0);
  EXPECT_EQ(Field(a, "ART"), QStringLiteral("128"));
}

// The first position still fits as "01.01.9999". The next value, "01.01.10000", has 11 characters,
// so its first one becomes "?" and the text is cut to ten: "?1.01.1000". The run goes on with
// status 0 and reports this in one message.
TEST_F(PositionNumberingChain, ALongRunningNumberWarnsOnceAndIsShortened) {
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t b = Rec('P', "01", "01", "01.0020");
  TRunRequest back;
  back.Mode = 0;
  back.Start = a;
  back.Running = QStringLiteral("01.01.9998");
  TRunResult r = RenumberFollowing(*View, Contr, back);
  ASSERT_EQ(r.Status, 0);
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("01.01.9999"));
  EXPECT_EQ(Field(b, "POSNR"), QStringLiteral("?1.01.1000"));
  EXPECT_EQ(r.Messages.size(), 1);
}

// The positions behind the new title take over its number and are counted afresh from "02.0010" in
// steps of 10, up to the next title. Parts lines move along with the changed keys.
TEST_F(PositionNumberingChain, PositionsGoUnderATitleInsertedInFront) {
  const int32_t title = Rec('T', "01", "02", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t sub = Rec('P', "01", "01", "", {{"KENNUNG", QStringLiteral("Z")}});
  const int32_t b = Rec('P', "01", "01", "01.0020");
  const int32_t text = Rec('X', "01", "01", "", {{"KENNUNG", QStringLiteral("T")}});
  Rec('T', "01", "03", "");
  Bom("01", "01", "01.0020", 1);
  TRunResult r = AssignPositionsToTitle(*View, Contr, title, 10, true);
  ASSERT_EQ(r.Status, 0);
  // The two positions and the text record are counted; the subtotal is not.
  EXPECT_EQ(r.Count, 3);
  EXPECT_EQ(Field(a, "TITELNR"), QStringLiteral("02"));
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("02.0010"));
  EXPECT_EQ(Field(b, "POSNR"), QStringLiteral("02.0020"));
  EXPECT_EQ(Field(sub, "TITELNR"), QStringLiteral("01"));  // a subtotal stays
  EXPECT_EQ(Field(text, "TITELNR"), QStringLiteral("02"));
  EXPECT_EQ(BomLines(), QStringList{QStringLiteral("02.0020:1")});
}

// Marking writes "3" into STATDR of the title's positions and overwrites what was there, so the
// "5" of the second position is lost. Taking the mark back changes a "3" to "0" and leaves other
// values alone.
TEST_F(PositionNumberingChain, AlternativeTitleMarksItsPositionsUpToTheNextTitle) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t b = Rec('P', "01", "01", "01.0020", {{"STATDR", QStringLiteral("5")}});
  Rec('T', "01", "02", "");
  const int32_t c = Rec('P', "01", "02", "02.0010");
  TitleView = Open("Titel_Table", "KZ_LTP_1.DAT");
  TTitleMarkResult r = SetAlternativeTitle(*TitleView, *View, title, true);
  ASSERT_EQ(r.Status, 0);
  EXPECT_EQ(TitleField(title, "T_STATUS"), QStringLiteral("1"));
  EXPECT_EQ(Field(a, "STATDR"), QStringLiteral("3"));
  EXPECT_EQ(Field(b, "STATDR"), QStringLiteral("3"));
  EXPECT_EQ(Field(c, "STATDR"), QStringLiteral("0"));  // another title's
  // Sets a value other than "3" by hand, so that the way back has something it must not touch.
  SetField(b, "STATDR", QStringLiteral("5"));
  r = SetAlternativeTitle(*TitleView, *View, title, false);
  EXPECT_EQ(TitleField(title, "T_STATUS"), QStringLiteral("0"));
  EXPECT_EQ(Field(a, "STATDR"), QStringLiteral("0"));
  EXPECT_EQ(Field(b, "STATDR"), QStringLiteral("5"));  // only "3" goes back
  // No record is at this position, so the title cannot be read; the failure is reported by a flag
  // and a message.
  r = SetAlternativeTitle(*TitleView, *View, 99999, true);
  EXPECT_TRUE(r.TitleFailed);
  EXPECT_EQ(r.Messages, QStringList{QStringLiteral("Problem mit Alternativtitel.")});
  // A title without positions: only its own status.
  const int32_t empty = Rec('T', "01", "03", "");
  // Count covers positions only, so it is 0 here although the title's own status is written.
  EXPECT_EQ(SetAlternativeTitle(*TitleView, *View, empty, true).Count, 0);
  EXPECT_EQ(TitleField(empty, "T_STATUS"), QStringLiteral("1"));
}

// Setting the supplement puts an "N" in front of the number and moves the parts lines to the new
// key. Taking it back clears NACHTRAG but leaves the number as it is.
TEST_F(PositionNumberingChain, SupplementPrefixesOnceKeepsTheNAndMovesTheParts) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t sub = Rec('P', "01", "01", "", {{"KENNUNG", QStringLiteral("Z")}});
  Bom("01", "01", "01.0010", 1);
  ASSERT_EQ(SetTitleSupplement(*View, Contr, title, true).Status, 0);
  // The second call must find the prefix already there; otherwise the number would become
  // "NN01.0010".
  ASSERT_EQ(SetTitleSupplement(*View, Contr, title, true).Status, 0);
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("N01.0010"));
  EXPECT_EQ(Field(a, "NACHTRAG"), QStringLiteral("True"));
  EXPECT_EQ(Field(sub, "NACHTRAG"), QStringLiteral("True"));
  // A record appended without a number carries its own record position as POSNR, and this stays
  // without a prefix.
  EXPECT_EQ(Field(sub, "POSNR"), QString::number(sub));  // a subtotal keeps its number
  EXPECT_EQ(BomLines(), QStringList{QStringLiteral("N01.0010:1")});
  ASSERT_EQ(SetTitleSupplement(*View, Contr, title, false).Status, 0);
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("N01.0010"));
  EXPECT_EQ(Field(a, "NACHTRAG"), QStringLiteral("False"));
  // A number of 10 characters gets no "N": the walk ends with the warning.
  const int32_t t2 = Rec('T', "01", "02", "");
  // "02.01.0010" already fills the ten characters of the field, so a prefix would push out the
  // last digit.
  const int32_t full = Rec('P', "01", "02", "02.01.0010");
  const TTitleMarkResult r = SetTitleSupplement(*View, Contr, t2, true);
  EXPECT_EQ(r.Messages, QStringList{SupplementTooLongMessage()});
  EXPECT_EQ(Field(full, "POSNR"), QStringLiteral("02.01.0010"));
}

}  // namespace
