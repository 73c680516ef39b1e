// Copies of lots, titles and positions from a project into a document: their numbers at the
// insertion point, the run that followed renumbered after them, their prices by the copy
// options and their sub-records, over a real chain with its parts-list and take-off files.
#include "DocumentFixture.h"

#include <QRegularExpression>

#include <cmath>

#include "ElementCopier.h"
#include "LockHolderProcess.h"
#include "LongTextStore.h"
#include "VAccessFieldBuffer.h"
#include "ZRPositionContr.h"

namespace {

// Each test builds a small target document in project 1001 and runs the copier on elements of
// source project 2002, both set up here in real table files. Sources and insertion point are named
// by record position, and the result is read back through freshly opened tables, so the checks see
// what is stored and not what the copier's own handles hold. Helpers turn chain and sub-record
// files into short strings that can be compared whole. Answer is shared state: the question hook
// reads it at the moment of asking, so a test may change it between two runs.
class ElementCopierTest : public TDocumentFixture {
 public:
  // The order matters: the dictionary files are written before any table is opened, the text,
  // chain, parts and take-off tables are handed to Contr, and only then is the copier built on
  // Contr and its three handles. The source project is filled first and the target head comes
  // last, so a test's own Rec calls start on an empty document.
  void SetUp() override {
    TDocumentFixture::SetUp();
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                              servalo::dictionary::DocumentTables().end());
    tables.insert(tables.end(), servalo::dictionary::CalculationTables().begin(),
                  servalo::dictionary::CalculationTables().end());
    tables.insert(tables.end(), servalo::dictionary::TakeoffTables().begin(), servalo::dictionary::TakeoffTables().end());
    tables.insert(tables.end(), servalo::dictionary::DocumentTextTables().begin(),
                  servalo::dictionary::DocumentTextTables().end());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir->path().toStdString(), tables, &error)) << error;
    Ptx = Open("PTX_Table", "KZ_PTX_1.DAT");
    Pxn = Open("PTX_Neu_Table", "KZ_PXN_1.DAT");
    Contr.SetLangtextBase(Ptx.get());
    Contr.SetRTFBase(Pxn.get());
    Pma = Open("PMA_Table", "KZ_PMA_1.DAT");
    Mas = Open("MAS_Table", "KZ_MAS_1.DAT");
    Chain = Open("POS_Table", "KZ_LTP_1.DAT");
    // A second handle on the same file as Chain. Each handle has its own current record, so
    // looking up one element does not lose the place in the chain.
    Lookup = Open("POS_Table", "KZ_LTP_1.DAT");
    HeadView = Open("FKT_Table", "KZ_FKT_1.DAT");
    Contr.SetPositionBase(Chain.get());
    Contr.SetPartsBase(Pma.get());
    Contr.SetMassenBase(Mas.get());
    Copier = std::make_unique<TElementCopier>(*Chain, *Lookup, *HeadView, Contr);
    // The lambda captures this and not the value, so setting Answer after SetUp still takes effect
    // at the next question.
    Copier->SetAsk([this](const QString&) { return Answer; });
    InsertHead(QStringLiteral("2002"));
    // The source project: a lot, a title, three positions (one with parts and take-off).
    Rec('L', "05", "", "", {}, "2002");
    SrcTitle = Rec('T', "05", "07", "", {}, "2002");
    // MENGE02 is given the value 3 so that a test can tell a quantity that was cleared from one
    // that was never there.
    for (const char* n : {"07.0100", "07.0200", "07.0300"}) Src.push_back(Rec('P', "05", "07", n, {{"MENGE02", "3"}}, "2002"));
    // Only the first source position has sub-records: two parts rows and one take-off row. Tests
    // that look for copied sub-records therefore look under the number given to the copy of
    // Src[0].
    Bom("2002", "05", "07", "07.0100", 1);
    Bom("2002", "05", "07", "07.0100", 2);
    Measure("2002", "05", "07", "07.0100", 1);
    // Last is reset between the records of the source project and those of the target. A test that
    // appends a further source record has to do the same before it builds its document.
    Last = 0;
    InsertHead();
  }
  // Returns the record position of the new element, which the tests use as its identity: it goes
  // into source lists, into InsertAfter and into Field. It stays the same when the copier gives
  // the element another number.
  int32_t Rec(char kind, const char* lot, const char* title, const char* number, const TFieldValues& fields = {},
              const char* project = "1001") {
    return Append(kind, QString::fromLatin1(lot), QString::fromLatin1(title), QString::fromLatin1(number), fields,
                  QString::fromLatin1(project));
  }
  // Files one parts row under an element's number. Lot, title and number are padded the way the
  // keys are stored, the lot to 2 and the others to 10 characters, since rows are found by these
  // keys and not by record position. A failing ASSERT leaves only this helper; the test itself
  // goes on.
  void Bom(const char* project, const char* lot, const char* title, const char* number, int line) {
    Pma->ClearBuffer();
    Pma->SetFieldValue(QStringLiteral("KommNr"), ProjectKey(QString::fromLatin1(project)));
    Pma->SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QString::fromLatin1(lot), 2));
    Pma->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QString::fromLatin1(title), 10));
    Pma->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(QString::fromLatin1(number), 10));
    Pma->SetFieldValue(QStringLiteral("Naechst"), QString::number(line));
    ASSERT_EQ(Pma->Insert(), 0);
  }
  // The take-off counterpart of Bom. The field names differ between the two files, which is why
  // Rows takes them as parameters.
  void Measure(const char* project, const char* lot, const char* title, const char* number, int line) {
    Mas->ClearBuffer();
    Mas->SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(QString::fromLatin1(project)));
    Mas->SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(QString::fromLatin1(lot), 2));
    Mas->SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(QString::fromLatin1(title), 10));
    Mas->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::fromLatin1(number), 10));
    Mas->SetFieldValue(QStringLiteral("LFDNR"), QString::number(line));
    ASSERT_EQ(Mas->Insert(), 0);
  }
  // A text record: table 23 (lines) or 24 (rich text, filed without lot and title).
  void Text(TVAccess& table, const char* project, const char* lot, const char* title, int32_t number, int line,
            const QString& text) {
    // The table is recognised by its address, so only the handle in Ptx counts as the line table;
    // any other handle, even one on the same file, would be filled as rich text.
    const bool lines = &table == Ptx.get();
    table.ClearBuffer();
    table.SetFieldValue(QStringLiteral("kennung"), QStringLiteral("T"));
    table.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(QString::fromLatin1(project)));
    table.SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QString::fromLatin1(lot), 2));
    table.SetFieldValue(lines ? QStringLiteral("Titel") : QStringLiteral("TitelNr"),
                        TForm_Controll::JustifyKey(QString::fromLatin1(title), 10));
    // A text belongs to its element through the element's record position, used here as the
    // number. That is why the caller passes an int32_t and not a string such as "01.0010".
    table.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(QString::number(number), 10));
    table.SetFieldValue(QStringLiteral("Naechst"), QString::number(line));
    if (lines) {
      table.SetFieldValue(QStringLiteral("Line1"), text);
    } else {
      table.SetFieldValue(QStringLiteral("Text"), text);
      table.SetFieldValue(QStringLiteral("T_Len"), QString::number(text.size()));
    }
    ASSERT_EQ(table.Insert(), 0);
  }
  // "project lot/title/number:line text" of every text record, in key order.
  QStringList Texts(const char* table, const char* file) {
    QStringList out;
    const bool lines = QLatin1String(table) == QLatin1String("PTX_Table");
    auto v = Open(table, file);
    // Index 0 fixes the order of the result, so a test can compare several lines of one text as a
    // list. The loop ends at the first status other than 0, which covers an empty file as well as
    // its end.
    v->SetIndexNumber(0);
    for (int s = v->GetFirst(); s == 0; s = v->GetNext())
      out << v->FieldValue(QStringLiteral("KommNr")).trimmed() + QLatin1Char(' ') +
                 v->FieldValue(QStringLiteral("Losnr")).trimmed() + QLatin1Char('/') +
                 v->FieldValue(lines ? QStringLiteral("Titel") : QStringLiteral("TitelNr")).trimmed() +
                 QLatin1Char('/') + v->FieldValue(QStringLiteral("PosNr")).trimmed() + QLatin1Char(':') +
                 v->FieldValue(QStringLiteral("Naechst")).trimmed() + QLatin1Char(' ') +
                 v->FieldValue(lines ? QStringLiteral("Line1") : QStringLiteral("Text")).trimmed();
    return out;
  }
  // "project/number:line" of every row of a sub-record file.
  QStringList Rows(const char* table, const char* file, const char* kommnr, const char* posnr, const char* seq) {
    QStringList out;
    auto v = Open(table, file);
    v->SetIndexNumber(0);
    for (int s = v->GetFirst(); s == 0; s = v->GetNext())
      out << v->FieldValue(QString::fromLatin1(kommnr)).trimmed() + QLatin1Char('/') +
                 v->FieldValue(QString::fromLatin1(posnr)).trimmed() + QLatin1Char(':') +
                 v->FieldValue(QString::fromLatin1(seq)).trimmed();
    return out;
  }
  QString Field(int32_t position, const char* name) {
    auto v = Open("POS_Table", "KZ_LTP_1.DAT");
    v->SetPosition(position);
    // A record that cannot be read gives a word no field is expected to hold, so the comparison in
    // the test fails and shows the reason in its output.
    if (v->GetDirect() != 0) return QStringLiteral("unreadable");
    return v->FieldValue(QString::fromLatin1(name)).trimmed();
  }
  double Number(int32_t position, const char* name) {
    auto v = Open("POS_Table", "KZ_LTP_1.DAT");
    v->SetPosition(position);
    EXPECT_EQ(v->GetDirect(), 0);
    // Reads the field as a number, for prices and factors that are compared with a tolerance. A
    // failed read is recorded by the EXPECT above but does not stop the test.
    return TVAccessFieldBuffer(*v).FieldDouble(QString::fromLatin1(name));
  }
  // "KZ number" of the document's chain, in chain order.
  QStringList Document() {
    // Follows the links from the head's ERSTEPOS and does not read by key, so an element that is
    // stored but not linked in is missing from the list, and one linked in at the wrong place
    // shows up there.
    QStringList out;
    auto head = Open("FKT_Table", "KZ_FKT_1.DAT");
    head->SetIndexNumber(6);
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
    EXPECT_EQ(head->GetEqual(), 0);
    auto v = Open("POS_Table", "KZ_LTP_1.DAT");
    TChainWalker w(*v, head->FieldValue(QStringLiteral("ERSTEPOS")).toInt());
    while (w.Next())
      out << v->FieldValue(QStringLiteral("KZ")).trimmed() + QLatin1Char(' ') +
                 v->FieldValue(QStringLiteral("TITELNR")).trimmed() + QLatin1Char('/') +
                 v->FieldValue(QStringLiteral("POSNR")).trimmed();
    return out;
  }
  QStringList List(const char* letter, const std::vector<int32_t>& sources) {
    // Builds entries such as "P;12", a letter for the kind of copy and the source's record
    // position. The letter's case matters: "P" inserts a new position, while "p" and "s" write
    // into an existing one.
    QStringList l;
    for (int32_t s : sources) l << QString::fromLatin1(letter) + QLatin1Char(';') + QString::number(s);
    return l;
  }
  TCopyPlace Place(int32_t after, int step = 10) {
    // With the default step of 10, a copy placed after 01.0010 becomes 01.0020 and the next one
    // 01.0030.
    TCopyPlace p;
    p.Project = QStringLiteral("1001");
    p.InsertAfter = after;
    p.Step = step;
    return p;
  }
  TCopyOptions Options() {
    TCopyOptions o;
    o.SourceProject = QStringLiteral("2002");
    return o;
  }

  // Contr is declared before the tables and Copier after them. Members are destroyed in reverse
  // order, so the copier goes first, while the tables and the Contr it was built on still exist.
  TZRPositionContr Contr;
  std::unique_ptr<TVAccess> Ptx, Pxn, Pma, Mas, Chain, Lookup, HeadView;
  std::unique_ptr<TElementCopier> Copier;
  std::vector<int32_t> Src;
  int32_t SrcTitle = 0;
  bool Answer = true;
};

TEST_F(ElementCopierTest, PositionsAfterTheLastOneOfATitleFollowItsNumbers) {
  Rec('T', "01", "01", "");
  const int32_t last = Rec('P', "01", "01", "01.0010");
  const TElementCopier::TResult r = Copier->Run(List("P", Src), Place(last), Options());
  ASSERT_EQ(r.Status, 0) << r.Messages.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(r.Copied, 3);
  QStringList doc = Document();
  // A title's POSNR holds its own record position, which is no fixed text, so the entry is dropped
  // before the comparison.
  doc.removeFirst();  // the title
  // The copies take the target title's prefix and go on counting from 01.0010 in steps of 10:
  // source 07.0100 becomes 01.0020, 07.0200 becomes 01.0030 and 07.0300 becomes 01.0040.
  EXPECT_EQ(doc, (QStringList{"P 01/01.0010", "P 01/01.0020", "P 01/01.0030", "P 01/01.0040"}));
  // The source's parts list and take-off lines now also stand under the first copy's numbers.
  EXPECT_TRUE(Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst").contains(QStringLiteral("1001/01.0020:1")));
  EXPECT_TRUE(Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst").contains(QStringLiteral("1001/01.0020:2")));
  EXPECT_TRUE(Rows("MAS_Table", "KZ_MAS_1.DAT", "KOMMNR", "POSNR", "LFDNR").contains(QStringLiteral("1001/01.0020:1")));
  EXPECT_EQ(Field(r.Last, "LOSNR"), QStringLiteral("01"));
  // SELBST holds an element's own record position. Carried over unchanged from the source record,
  // it would point back at the source.
  EXPECT_EQ(Field(r.Last, "SELBST").toInt(), r.Last);
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

// The copies share a commit: a write failing on the second copy aborts the first one's too, which
// is then copied again alone and stays; the failure is shown once, and messages and progress
// come outside any transaction.
TEST_F(ElementCopierTest, AFailedWriteInAGroupKeepsTheCopiesBeforeIt) {
  Rec('T', "01", "01", "");
  const int32_t last = Rec('P', "01", "01", "01.0010");
  Measure("2002", "05", "07", "07.0200", 1);
  Measure("1001", "01", "01", "01.0030", 1);  // where the second copy's take-off line would go
  QStringList shown;
  std::vector<int> progress;
  Copier->SetShow([&](const QString& text) {
    EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
    shown << text;
  });
  Copier->SetProgress([&](int done, int) {
    EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
    progress.push_back(done);
  });
  const TElementCopier::TResult r = Copier->Run(List("P", Src), Place(last), Options());
  // 5 is the status for a duplicate key, raised by the take-off row planted under 01.0030.
  EXPECT_EQ(r.Status, 5);
  EXPECT_EQ(r.Copied, 1);
  EXPECT_EQ(r.Messages, QStringList{TElementCopier::CopyFailedMessage(5)});
  EXPECT_EQ(shown, r.Messages);
  // Progress is reported for the copy that stayed and just once, although that copy was written
  // twice: first in the group that was aborted and then alone.
  EXPECT_EQ(progress, std::vector<int>{1});
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
  QStringList doc = Document();
  doc.removeFirst();
  EXPECT_EQ(doc, (QStringList{"P 01/01.0010", "P 01/01.0020"}));
  const QStringList bom = Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst");
  EXPECT_TRUE(bom.contains(QStringLiteral("1001/01.0020:1"))) << bom.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst").contains(QStringLiteral("1001/01.0030:1")));
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ElementCopierTest, PositionsInFrontRenumberTheOnesThatFollow) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t b = Rec('P', "01", "01", "01.0020");
  // Both followers get a parts row, so the test can see that sub-records move along when their
  // position is renumbered.
  Bom("1001", "01", "01", "01.0010", 1);
  Bom("1001", "01", "01", "01.0020", 1);
  // Inserting behind the title puts the three copies at 01.0010 to 01.0030, numbers a and b hold
  // at the start. The old run moves up behind them, a to 01.0040 and b to 01.0050. The first copy
  // also brings parts rows to 01.0010, so a's own row has to be off that number before they
  // arrive.
  const TElementCopier::TResult r = Copier->Run(List("P", Src), Place(title), Options());
  ASSERT_EQ(r.Status, 0) << r.Messages.join(QLatin1Char('|')).toStdString();
  QStringList doc = Document();
  doc.removeFirst();
  EXPECT_EQ(doc, (QStringList{"P 01/01.0010", "P 01/01.0020", "P 01/01.0030", "P 01/01.0040", "P 01/01.0050"}));
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("01.0040"));
  EXPECT_EQ(Field(b, "POSNR"), QStringLiteral("01.0050"));
  // ART is back at 0, so the follower is no longer set aside. The copier sets the following run
  // aside while it inserts, to free its numbers.
  EXPECT_EQ(Field(a, "ART"), QStringLiteral("0"));
  const QStringList bom = Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst");
  EXPECT_TRUE(bom.contains(QStringLiteral("1001/01.0040:1"))) << bom.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(bom.contains(QStringLiteral("1001/01.0050:1")));
  EXPECT_TRUE(bom.contains(QStringLiteral("1001/01.0010:1")));  // the first copy's, from the source
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ElementCopierTest, ALotAfterAPositionWithAFollowerIsRefused) {
  Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  Rec('P', "01", "01", "01.0020");
  // SetUp does not keep the lot's record position, so it is worked out: lot, title and first
  // position were appended one after the other, which puts the lot two records before Src.front().
  // Appending anything between them in SetUp would make this name another element.
  const TElementCopier::TResult r = Copier->Run(QStringList{QStringLiteral("L;") + QString::number(Src.front() - 2)},
                                                Place(a), Options());
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Copied, 0);
  EXPECT_TRUE(r.Messages.contains(TElementCopier::LotPlaceMessage())) << r.Messages.join('|').toStdString();
}

TEST_F(ElementCopierTest, ATitleInFrontOfPositionsTakesThemOver) {
  Rec('L', "01", "", "");
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  Answer = true;
  const TElementCopier::TResult r = Copier->Run(QStringList{QStringLiteral("T;") + QString::number(SrcTitle)},
                                                Place(title), Options());
  ASSERT_EQ(r.Status, 0) << r.Messages.join('|').toStdString();
  ASSERT_EQ(r.Copied, 1);
  EXPECT_TRUE(r.Messages.contains(TElementCopier::TitleBeforePositionsQuestion()));
  EXPECT_EQ(Field(r.Last, "TITELNR"), QStringLiteral("07"));
  EXPECT_EQ(Field(a, "TITELNR"), QStringLiteral("07"));
  // Only the title part of the number changes: 01.0010 under title 01 becomes 07.0010 under title
  // 07, and the running part stays.
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("07.0010"));
  // No: nothing is copied.
  Answer = false;
  // The new title 07 now has position a behind it, so copying a title to that place raises the
  // same question again.
  const TElementCopier::TResult no = Copier->Run(QStringList{QStringLiteral("T;") + QString::number(SrcTitle)},
                                                 Place(r.Last), Options());
  EXPECT_TRUE(no.Cancelled);
  EXPECT_EQ(no.Copied, 0);
}

TEST_F(ElementCopierTest, FactorModeTwoKeepsTheSourceGross) {
  // Material (cost type 2): the wage type's net is worked out from its times.
  SetHeadField("MULTIPL21", QStringLiteral("1.1"), QStringLiteral("2002"));
  SetHeadField("MULTIPL21", QStringLiteral("1.2"));
  SetHeadField("FAKTOR21", QStringLiteral("1.5"));
  SetField(Src[0], "NETTO21", QStringLiteral("100"));
  SetField(Src[0], "FAKTOR21", QStringLiteral("1.2"));
  const int32_t a = Rec('P', "01", "01", "01.0010");
  TCopyOptions o = Options();
  o.FactorMode = 2;
  TElementCopier::TResult r = Copier->Run(List("P", {Src[0]}), Place(a), o);
  ASSERT_EQ(r.Copied, 1);
  EXPECT_NEAR(Number(r.Last, "FAKTOR21"), 1.1, 1e-6);
  EXPECT_NEAR(Number(r.Last, "NETTO21") * Number(r.Last, "FAKTOR21") * 1.2, 132.0, 1e-6);
  // Copies committed together read the two heads once: each copy of the group still takes the
  // source's gross against the target's multiplier, not one head for the other.
  r = Copier->Run(List("P", {Src[0], Src[0], Src[0]}), Place(r.Last), o);
  ASSERT_EQ(r.Copied, 3);
  // Run returns only the last copy, so the loop steps backwards through VOR to reach the other two
  // of the group.
  for (int32_t copy = r.Last, n = 0; n < 3; ++n, copy = int32_t(Number(copy, "VOR"))) {
    SCOPED_TRACE(n);
    EXPECT_NEAR(Number(copy, "FAKTOR21"), 1.1, 1e-6);
    EXPECT_NEAR(Number(copy, "NETTO21") * Number(copy, "FAKTOR21") * 1.2, 132.0, 1e-6);
  }
  // Mode 0 takes the target's factors, a target multiplier of 0 counts as 1 (no division by 0).
  SetHeadField("MULTIPL21", QStringLiteral("0"));
  o.FactorMode = 0;
  r = Copier->Run(List("P", {Src[0]}), Place(r.Last), o);
  EXPECT_NEAR(Number(r.Last, "FAKTOR21"), 1.5, 1e-6);
  o.FactorMode = 2;
  r = Copier->Run(List("P", {Src[0]}), Place(r.Last), o);
  // With the multiplier counted as 1 the factor is 132 / (100 x 1) = 1.32.
  EXPECT_NEAR(Number(r.Last, "FAKTOR21"), 1.32, 1e-6);
  // So does a multiplier within 0,00001 of 0 on either side, which the field still holds: the
  // factor is never divided by almost nothing.
  for (const char* multiplier : {"0.00001", "0.000001", "-0.000001"}) {
    SCOPED_TRACE(multiplier);
    SetHeadField("MULTIPL21", QString::fromLatin1(multiplier));
    r = Copier->Run(List("P", {Src[0]}), Place(r.Last), o);
    ASSERT_EQ(r.Copied, 1);
    // Divided by 0.00001 as it stands, the factor would come out as 132 / (100 x 0.00001) =
    // 132000.
    EXPECT_NEAR(Number(r.Last, "FAKTOR21"), 1.32, 1e-6);
  }
}

TEST_F(ElementCopierTest, WithoutMeasurementThePartQuantitiesAreCleared) {
  const int32_t a = Rec('P', "01", "01", "01.0010");
  TCopyOptions o = Options();
  o.WithMeasurement = false;
  const TElementCopier::TResult r = Copier->Run(List("P", {Src[0]}), Place(a), o);
  ASSERT_EQ(r.Copied, 1);
  EXPECT_EQ(Field(r.Last, "MENGE02"), QStringLiteral("0"));
  // The copy stands at 01.0020, and Src[0] does have a take-off row, so its absence here comes
  // from the option and not from an empty source.
  EXPECT_FALSE(Rows("MAS_Table", "KZ_MAS_1.DAT", "KOMMNR", "POSNR", "LFDNR").contains(QStringLiteral("1001/01.0020:1")));
}

TEST_F(ElementCopierTest, ASubtotalKeepsItsRecordPositionAsNumber) {
  const int32_t sub = Rec('P', "05", "07", "", {{"KENNUNG", QStringLiteral("Z")}}, "2002");
  Last = 0;
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const TElementCopier::TResult r = Copier->Run(List("P", {sub}), Place(a), Options());
  ASSERT_EQ(r.Copied, 1);
  // A subtotal takes no number from the run: after 01.0010 it does not become 01.0020 but gets the
  // record position of the copy, not that of the source.
  EXPECT_EQ(Field(r.Last, "POSNR"), QString::number(r.Last));
}

TEST_F(ElementCopierTest, TakingOverACalculation) {
  SetField(Src[0], "NETTO11", QStringLiteral("40"));
  SetField(Src[0], "STDLOHN1", QStringLiteral("50"));
  SetHeadField("ANGEBLOHN1", QStringLiteral("62"));
  // The price of 10 marks the target as already calculated, which makes the copier ask before it
  // overwrites anything. With "p" and "s" the place names the position to be written to, and no
  // element is inserted.
  const int32_t a = Rec('P', "01", "01", "01.0010", {{"EPREIS", QStringLiteral("10")}});
  Answer = false;
  TElementCopier::TResult r = Copier->Run(List("p", {Src[0]}), Place(a), Options());
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Messages, QStringList{TElementCopier::CalculatedQuestion()});
  EXPECT_NEAR(Number(a, "NETTO11"), 0, 1e-9);
  Answer = true;
  r = Copier->Run(List("p", {Src[0]}), Place(a), Options());
  ASSERT_EQ(r.Status, 0);
  EXPECT_NEAR(Number(a, "NETTO11"), 40, 1e-9);
  // The source's wage of 50 comes over with the calculation, even though the target head offers
  // 62.
  EXPECT_NEAR(Number(a, "STDLOHN1"), 50, 1e-9);
  EXPECT_TRUE(Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst").contains(QStringLiteral("1001/01.0010:1")));
  const int32_t b = Rec('P', "01", "01", "01.0020");
  r = Copier->Run(List("s", {Src[1]}), Place(b), Options());
  ASSERT_EQ(r.Status, 0);
  // With "s" the position gets the wage of its own head, 62.
  EXPECT_NEAR(Number(b, "STDLOHN1"), 62, 1e-9);
}

TEST_F(ElementCopierTest, ACopyOfASetAsideOwnPositionIsNotSetAside) {
  Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010", {{"ART", QStringLiteral("128")}});
  const int32_t b = Rec('P', "01", "01", "01.0020");
  TCopyOptions o = Options();
  // Source and target are the same project here, so the source position is itself part of the
  // document being changed.
  o.SourceProject = QStringLiteral("1001");
  const TElementCopier::TResult r = Copier->Run(List("P", {a}), Place(b), o);
  ASSERT_EQ(r.Copied, 1);
  EXPECT_EQ(Field(r.Last, "ART"), QStringLiteral("0"));
  EXPECT_EQ(Field(r.Last, "POSNR"), QStringLiteral("01.0030"));
}

TEST_F(ElementCopierTest, AFollowingPositionHeldElsewhereLeavesTheDocumentWhole) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t b = Rec('P', "01", "01", "01.0020");
  // Another workstation holds the second position of the run.
  auto other = Open("POS_Table", "KZ_LTP_1.DAT");
  QByteArray id(16, '\0');
  id[12] = 'T';
  id[13] = 'W';
  id[14] = 9;
  other->SetClientId(id);
  // The second follower is held and not the first. A copier that set the run aside one by one
  // without being able to go back would already have changed a when it met the lock on b, which
  // the ART checks below would show.
  other->SetPosition(b);
  ASSERT_EQ(other->GetDirect(200), 0);
  const TElementCopier::TResult r = Copier->Run(List("P", Src), Place(title), Options());
  EXPECT_NE(r.Status, 0);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Copied, 0);
  ASSERT_FALSE(r.Messages.isEmpty());
  EXPECT_TRUE(r.Messages.front().startsWith(QStringLiteral("Fehler bei Projektkopie.\r\nStatus: ")))
      << r.Messages.front().toStdString();
  // Nothing was set aside or inserted: the chain from ERSTEPOS is as it was.
  EXPECT_EQ(Field(a, "ART"), QStringLiteral("0"));
  EXPECT_EQ(Field(b, "ART"), QStringLiteral("0"));
  EXPECT_EQ(Document().size(), 3);
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
  other->Unlock();
}

TEST_F(ElementCopierTest, ANewFixedPriceComesFromTheArticlesPriceGroup) {
  // The dictionary is written again because the list in SetUp does not contain the material tables
  // that MAT_Table belongs to.
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                            servalo::dictionary::DocumentTables().end());
  for (auto* t : servalo::dictionary::MaterialTables()) tables.push_back(t);
  for (auto* t : servalo::dictionary::CalculationTables()) tables.push_back(t);
  for (auto* t : servalo::dictionary::TakeoffTables()) tables.push_back(t);
  std::string error;
  ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir->path().toStdString(), tables, &error)) << error;
  auto mat = Open("MAT_Table", "KZ_MAT_1.DAT");
  mat->ClearBuffer();
  mat->SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("1000"));
  mat->SetFieldValue(QStringLiteral("Verkauf"), QStringLiteral("12.5"));
  mat->SetFieldValue(QStringLiteral("Festpr2"), QStringLiteral("9.9"));
  ASSERT_EQ(mat->Insert(), 0);
  Copier->SetCatalogue(mat.get(), nullptr);
  SetField(Src[0], "KENNUNG", QStringLiteral("M"));
  // POS_KONTO links the position to the article whose M_Konto is the same 1000. The prices 12.5
  // and 9.9 differ, so the result tells which field was used.
  SetField(Src[0], "POS_KONTO", QStringLiteral("1000"));
  SetHeadField("FESTON1", QStringLiteral("True"));
  const int32_t a = Rec('P', "01", "01", "01.0010");
  TCopyOptions o = Options();
  o.NewFixedPrice = true;
  struct Case {
    const char* Group;
    double Price;
  };
  int32_t after = a;
  // Group 2 takes that fixed price, 0 the sales price, and a group outside 0..10 counts as 0.
  for (const Case& c : {Case{"2", 9.9}, Case{"0", 12.5}, Case{"42", 12.5}}) {
    SetHeadField("FESTGR1", QString::fromLatin1(c.Group));
    const TElementCopier::TResult r = Copier->Run(List("P", {Src[0]}), Place(after), o);
    ASSERT_EQ(r.Copied, 1) << c.Group;
    EXPECT_NEAR(Number(r.Last, "PREIS1"), c.Price, 1e-9) << c.Group;
    EXPECT_EQ(Field(r.Last, "FESTON1"), QStringLiteral("True"));
    // Each copy goes behind the one before, so the insertion point is always the last position and
    // no run has to be renumbered.
    after = r.Last;
  }
}

TEST_F(ElementCopierTest, ATextPositionTakesItsLinesAndItsRichTextAlong) {
  const int32_t text = Rec('X', "05", "07", "", {{"KENNUNG", QStringLiteral("T")}}, "2002");
  Text(*Ptx, "2002", "05", "07", text, 1, QStringLiteral("Erste Zeile"));
  Text(*Ptx, "2002", "05", "07", text, 2, QStringLiteral("Zweite Zeile"));
  Text(*Pxn, "2002", "", "", text, 1, QStringLiteral("Hallo"));
  // Another element's rich text under the same number: the search stands on it after the last
  // line of the source and must not take it.
  Text(*Pxn, "2002", "05", "07", text, 2, QStringLiteral("fremd"));
  Last = 0;
  Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const TElementCopier::TResult r = Copier->Run(List("X", {text}), Place(a), Options());
  ASSERT_EQ(r.Status, 0) << r.Messages.join('|').toStdString();
  ASSERT_EQ(r.Copied, 1);
  const QString own = QString::number(r.Last);
  EXPECT_EQ(Field(r.Last, "POSNR"), own);
  EXPECT_EQ(Field(r.Last, "KZ"), QStringLiteral("X"));
  QStringList lines = Texts("PTX_Table", "KZ_PTX_1.DAT").filter(QRegularExpression(QStringLiteral("^1001 ")));
  EXPECT_EQ(lines, (QStringList{QStringLiteral("1001 01/01/") + own + QStringLiteral(":1 Erste Zeile"),
                                QStringLiteral("1001 01/01/") + own + QStringLiteral(":2 Zweite Zeile")}));
  const QStringList rich = Texts("PTX_Neu_Table", "KZ_PXN_1.DAT").filter(QRegularExpression(QStringLiteral("^1001 ")));
  // Rich text of the source has empty lot and title, so its string starts with "2002 //". The
  // foreign record starts with "2002 05/07/" and is left out by this filter.
  const QStringList source = Texts("PTX_Neu_Table", "KZ_PXN_1.DAT").filter(QRegularExpression(QStringLiteral("^2002 //")));
  ASSERT_EQ(source.size(), 1);
  // The expected row is the source's from the colon on, line number and text, under the new
  // project and number: "2002 //6:1 Hallo" would become "1001 //9:1 Hallo".
  EXPECT_EQ(rich, QStringList{QStringLiteral("1001 //") + own + source.front().mid(source.front().indexOf(QLatin1Char(':')))});
  // The source keeps its own.
  EXPECT_EQ(Texts("PTX_Neu_Table", "KZ_PXN_1.DAT").filter(QRegularExpression(QStringLiteral("^2002 "))).size(), 2);
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ElementCopierTest, PositionsAfterATextPositionFollowTheNumberItStandsUnder) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t t1 = Rec('X', "01", "01", "", {{"KENNUNG", QStringLiteral("T")}});
  const int32_t t2 = Rec('X', "01", "01", "", {{"KENNUNG", QStringLiteral("T")}});
  // The search goes back over t1, which is a text position too, to the nearest real position. If
  // it meets the title first, the result is the title's number with a running part of zero,
  // "01.000", from which counting starts.
  EXPECT_EQ(Copier->TextBaseNumber(t2), QStringLiteral("01.0010"));
  EXPECT_EQ(Copier->TextBaseNumber(a), QStringLiteral("01.0010"));
  EXPECT_EQ(Copier->TextBaseNumber(title), QStringLiteral("01.000"));
  // A text position first in the document stands under nothing.
  SetField(t1, "VOR", QStringLiteral("0"));
  EXPECT_EQ(Copier->TextBaseNumber(t2), QStringLiteral("000"));
  // The backward link is put back, because the run below needs the path from t2 over t1 to a in
  // order to arrive at 01.0020.
  SetField(t1, "VOR", QString::number(a));
  const TElementCopier::TResult r = Copier->Run(List("P", {Src[0]}), Place(t2), Options());
  ASSERT_EQ(r.Copied, 1) << r.Messages.join('|').toStdString();
  EXPECT_EQ(Field(r.Last, "POSNR"), QStringLiteral("01.0020"));
  EXPECT_EQ(Field(r.Last, "TITELNR"), QStringLiteral("01"));
}

TEST_F(ElementCopierTest, TheTargetWageOptionPricesTheCopyAtTheTargetsRates) {
  // A service with a parts list and 60 minutes of wage, calculated at 50 an hour.
  SetField(Src[0], "KENNUNG", QStringLiteral("S"));
  SetField(Src[0], "STDLOHN1", QStringLiteral("50"));
  // The net follows from time and hourly wage: 60 minutes at 50 give 50, and at the target's 80
  // they give 80.
  SetField(Src[0], "ZEIT11", QStringLiteral("60"));
  SetField(Src[0], "KALKON1", QStringLiteral("True"));
  SetField(Src[0], "NETTO11", QStringLiteral("50"));
  SetField(Src[0], "FAKTOR11", QStringLiteral("1"));
  SetHeadField("ANGEBLOHN1", QStringLiteral("80"));
  const int32_t a = Rec('P', "01", "01", "01.0010");
  struct Case {
    bool TargetWage;
    int FactorMode;
    double Wage, WageNet, WageFactor;
  };
  int32_t after = a;
  // Off: the source's wage stays; on: the target's; on in mode 2: the wage factor keeps the
  // source's gross wage of 50.
  for (const Case& c : {Case{false, 1, 50, 50, 1}, Case{true, 1, 80, 80, 1}, Case{true, 2, 80, 80, 0.625}}) {
    TCopyOptions o = Options();
    o.TargetWage = c.TargetWage;
    o.FactorMode = c.FactorMode;
    const TElementCopier::TResult r = Copier->Run(List("P", {Src[0]}), Place(after), o);
    ASSERT_EQ(r.Copied, 1) << r.Messages.join('|').toStdString();
    EXPECT_NEAR(Number(r.Last, "STDLOHN1"), c.Wage, 1e-9) << c.TargetWage << c.FactorMode;
    EXPECT_NEAR(Number(r.Last, "NETTO11"), c.WageNet, 1e-9) << c.TargetWage << c.FactorMode;
    // In mode 2 the raised net is balanced by the factor: 50 / 80 = 0.625, so 80 x 0.625 is again
    // the source's 50.
    EXPECT_NEAR(Number(r.Last, "FAKTOR11"), c.WageFactor, 1e-9) << c.TargetWage << c.FactorMode;
    after = r.Last;
  }
}

// Another workstation (a process of its own) holds one element of the document.
class ElementCopierLockTest : public ElementCopierTest {
 public:
  // Takes the element's record position. The lock is held by another process and not just under
  // another client id, so the copier meets it as it would meet one from a second running program.
  bool Hold(int32_t element) {
    const QString dir = Dir->path() + QLatin1Char('/');
    return Other.Start(TLockHolderProcess::RecordLock(dir, QStringLiteral("POS_Table"), dir + QStringLiteral("KZ_LTP_1.DAT"), element));
  }
  TLockHolderProcess Other;
};

TEST_F(ElementCopierLockTest, AHeldFollowerStopsTheCopyBeforeAnythingIsWritten) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t b = Rec('P', "01", "01", "01.0020");
  Bom("1001", "01", "01", "01.0010", 1);
  ASSERT_TRUE(Hold(a));
  const TElementCopier::TResult r = Copier->Run(List("P", Src), Place(title), Options());
  Other.Release();
  // 84 is the status for a record in use by someone else.
  EXPECT_EQ(r.Status, 84);
  EXPECT_EQ(r.Copied, 0);
  ASSERT_FALSE(r.Messages.isEmpty());
  EXPECT_EQ(r.Messages.front(), TElementCopier::CopyFailedMessage(84));
  EXPECT_EQ(Document(), (QStringList{QStringLiteral("T 01/") + QString::number(title), "P 01/01.0010", "P 01/01.0020"}));
  EXPECT_EQ(Field(a, "ART"), QStringLiteral("0"));
  EXPECT_EQ(Field(b, "ART"), QStringLiteral("0"));
  // The follower's parts row is still under its old number, so its sub-records were not touched
  // either.
  EXPECT_TRUE(Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst").contains(QStringLiteral("1001/01.0010:1")));
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ElementCopierLockTest, AHeldInsertionPointEndsTheLoopAndTheRunIsPutBack) {
  const int32_t title = Rec('T', "01", "01", "");
  const int32_t a = Rec('P', "01", "01", "01.0010");
  const int32_t b = Rec('P', "01", "01", "01.0020");
  Bom("1001", "01", "01", "01.0010", 1);
  Bom("1001", "01", "01", "01.0020", 1);
  // The title is the insertion point and not part of the run behind it. Both followers are free,
  // so the copier can set them aside and fails only when it comes to inserting, which means it has
  // work to undo.
  ASSERT_TRUE(Hold(title));
  const TElementCopier::TResult r = Copier->Run(List("P", Src), Place(title), Options());
  Other.Release();
  EXPECT_EQ(r.Status, 84);
  EXPECT_EQ(r.Copied, 0);
  EXPECT_TRUE(r.Messages.contains(TElementCopier::CopyFailedMessage(84))) << r.Messages.join('|').toStdString();
  // Exactly one message: the other two sources are not tried after the failure, and putting the
  // run back reports nothing of its own.
  EXPECT_EQ(r.Messages, QStringList{TElementCopier::CopyFailedMessage(84)}) << r.Messages.join('|').toStdString();
  // The run that was set aside for the copies is back under its own numbers, with its parts.
  EXPECT_EQ(Document(), (QStringList{QStringLiteral("T 01/") + QString::number(title), "P 01/01.0010", "P 01/01.0020"}));
  EXPECT_EQ(Field(a, "ART"), QStringLiteral("0"));
  EXPECT_EQ(Field(b, "ART"), QStringLiteral("0"));
  const QStringList bom = Rows("PMA_Table", "KZ_PMA_1.DAT", "KommNr", "PosNR", "Naechst");
  EXPECT_TRUE(bom.contains(QStringLiteral("1001/01.0010:1"))) << bom.join(' ').toStdString();
  EXPECT_TRUE(bom.contains(QStringLiteral("1001/01.0020:1"))) << bom.join(' ').toStdString();
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
