// The rebuild of the document heads along their chains: what a chain reaches is copied with
// fresh, sound links and its dependent records, what none reaches goes, broken chains end and
// are reported, and the eight files are replaced together or not at all.

#include "ReorgRoot.h"

#include "DocumentRecords.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

class ReorgDocumentsTest : public TReorgRoot {
 protected:
  TVAccess& Heads() { return File("FKT_Table", "KZ_FKT_1.DAT"); }
  TVAccess& Positions() { return File("POS_Table", "KZ_LTP_1.DAT"); }
  TVAccess& Texts() { return File("PTX_Table", "KZ_PTX_1.DAT"); }
  TVAccess& Payments() { return File("ZAD_Table", "KZ_ZAD_1.DAT"); }

  void Head(const QString& project, const QString& customer = QStringLiteral("K1")) {
    TVAccess& h = Heads();
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    h.SetFieldValue(QStringLiteral("KUNDENKEY"), customer);
    ASSERT_EQ(h.Insert(), 0);
    FLast = 0;
  }
  void SetHead(const QString& project, const char* field, const QString& value) {
    TVAccess& h = Heads();
    h.SetIndexNumber(6);
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    ASSERT_EQ(h.GetEqual(), 0);
    h.SetFieldValue(QString::fromLatin1(field), value);
    ASSERT_EQ(h.Update(), 0);
  }
  void SetElement(int32_t at, const char* field, const QString& value) {
    TVAccess& p = Positions();
    p.SetPosition(at);
    ASSERT_EQ(p.GetDirect(), 0);
    p.SetFieldValue(QString::fromLatin1(field), value);
    ASSERT_EQ(p.Update(), 0);
  }
  // An element appended to the project's chain as the chain's writers append one.
  int32_t Append(const QString& project, char kind, const QString& number, const QString& kennung = QString(),
                 bool link = true) {
    TVAccess& p = Positions();
    p.ClearBuffer();
    SetChainKey(p, project, QStringLiteral("01"), QStringLiteral("1"), number);
    p.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
    p.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    p.SetFieldValue(QStringLiteral("KENNUNG"), kennung);
    p.SetFieldValue(QStringLiteral("VOR"), QString::number(link ? FLast : 0));
    EXPECT_EQ(p.Insert(), 0);
    const int32_t at = p.Position();
    p.SetFieldValue(QStringLiteral("SELBST"), QString::number(at));
    if (number.isEmpty()) p.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(at), 10));
    EXPECT_EQ(p.Update(), 0);
    if (!link) return at;
    if (FLast) SetElement(FLast, "NAECHST", QString::number(at));
    else SetHead(project, "ERSTEPOS", QString::number(at));
    FLast = at;
    return at;
  }
  void TextLine(const QString& project, const QString& number, int line) {
    TVAccess& t = Texts();
    t.ClearBuffer();
    t.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(project));
    t.SetFieldValue(QStringLiteral("Losnr"), QStringLiteral("01"));
    t.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    t.SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(number, 10));
    t.SetFieldValue(QStringLiteral("kennung"), QString());  // as the position's: none
    t.SetFieldValue(QStringLiteral("Naechst"), QString::number(line));
    t.SetFieldValue(QStringLiteral("Line1"), QStringLiteral("Zeile %1").arg(line));
    ASSERT_EQ(t.Insert(), 0);
  }
  void Payment(const QString& project, const QString& ref) {
    ASSERT_EQ(Insert(Payments(), {{"KommNr", ProjectKey(project)}, {"RechnNr", QStringLiteral("R1")}, {"RefNr", ref},
                                  {"Gezahlt", QStringLiteral("100,5")}}),
              0);
  }
  void Rebuild() {
    CloseAll();
    FSteps.ReorgDocuments();
  }
  // The chain of the rebuilt project as its kinds and numbers, checked link by link.
  QStringList Chain(const QString& project) {
    TVAccess& h = Heads();
    h.SetIndexNumber(6);
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    if (h.GetEqual() != 0) return {QStringLiteral("kein Kopf")};
    QStringList out;
    TVAccess& p = Positions();
    TChainWalker walk(p, h.FieldValue(QStringLiteral("ERSTEPOS")).toInt(), project);
    while (walk.Next()) out << p.FieldValue(QStringLiteral("KZ")).trimmed() + p.FieldValue(QStringLiteral("POSNR")).trimmed();
    if (walk.Broken()) out << walk.BrokenText();
    return out;
  }
  std::vector<QString> TextLines(const char* field) {
    std::vector<QString> lines;
    for (const auto& r : Records("PTX_Table", "KZ_PTX_1.DAT", field)) lines.push_back(r.second);
    return lines;
  }
  int32_t FLast = 0;
};

TEST_F(ReorgDocumentsTest, ChainsAreCopiedWithTheirDependentsAndTheRestGoes) {
  // 1001: a lot, a position with text lines 1, 2 and 4, a text element; its last element
  // points at itself
  Head(QStringLiteral("1001"));
  Append(QStringLiteral("1001"), 'L', QStringLiteral("01"));
  Append(QStringLiteral("1001"), 'P', QStringLiteral("10"));
  const int32_t text = Append(QStringLiteral("1001"), 'X', QString(), QStringLiteral("T"));
  SetElement(text, "NAECHST", QString::number(text));
  for (int line : {1, 2, 4}) TextLine(QStringLiteral("1001"), QStringLiteral("10"), line);
  Payment(QStringLiteral("1001"), QStringLiteral("1"));
  // 1002: no elements; its payment stays
  Head(QStringLiteral("1002"));
  Payment(QStringLiteral("1002"), QStringLiteral("2"));
  // a head without project number, with an element and a payment: all gone
  Head(QString());
  Append(QString(), 'P', QStringLiteral("20"));
  Payment(QString(), QStringLiteral("3"));
  // an element no chain reaches, and the payment of a project without head
  Append(QStringLiteral("1001"), 'P', QStringLiteral("99"), QString(), false);
  Payment(QStringLiteral("4711"), QStringLiteral("4"));
  const int32_t highest = [&] {
    TVAccess& p = Positions();
    EXPECT_EQ(p.BtrOperation(B_STEP_LAST), 0);
    return p.Position();
  }();

  Rebuild();
  EXPECT_EQ(LogCount(QStringLiteral("FEHLER Projekt: 1001 Positionskettung zeigt auf sich selbst! evtl. Positionen nicht kopiert!")), 1)
      << Log().toStdString();
  EXPECT_EQ(LogCount(QStringLiteral("HINWEIS Projekt: 1002 Es sind keine Positionen vorhanden/Leeres Projekt (1)")), 1);
  // the self-pointing chain made the item incomplete: all eight files say so
  EXPECT_EQ(LogCount(QStringLiteral(" nicht vollständig reorganisiert!")), 8);
  EXPECT_EQ(LogCount(QStringLiteral("Projekt: ") + Path("KZ_LTP_1.DAT")), 1);

  const QStringList chain = Chain(QStringLiteral("1001"));
  ASSERT_EQ(chain.size(), 3) << chain.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(chain[0], QStringLiteral("L01"));
  EXPECT_EQ(chain[1], QStringLiteral("P10"));
  EXPECT_TRUE(chain[2].startsWith(QLatin1Char('X')));
  EXPECT_GT(chain[2].mid(1).toInt(), highest);  // the text element renumbered to its new position
  {
    TReorgContext none;
    TVAccess head, positions;
    head.SetDdfPath(FData);
    head.SetTableName(QStringLiteral("FKT_Table"));
    head.SetLocation(Path("KZ_FKT_1.DAT"));
    positions.SetDdfPath(FData);
    positions.SetTableName(QStringLiteral("POS_TXT_Table"));
    positions.SetLocation(Path("KZ_LTP_1.DAT"));
    ASSERT_EQ(head.Open(), 0);
    ASSERT_EQ(positions.Open(), 0);
    EXPECT_TRUE(CheckChain(head, positions, QStringLiteral("1001")).isEmpty());  // the copy is sound
  }
  EXPECT_EQ(Chain(QStringLiteral("1002")), QStringList());
  // heads: the two with a number, where they stood
  const auto heads = Records("FKT_Table", "KZ_FKT_1.DAT", "KEY");
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].second, QStringLiteral("1001"));
  EXPECT_EQ(heads[1].second, QStringLiteral("1002"));
  // elements: the three of the chain only
  EXPECT_EQ(Records("POS_Table", "KZ_LTP_1.DAT", "KZ").size(), 3u);
  // text lines 1 and 2; line 4 follows a missing number
  EXPECT_EQ(TextLines("Line1"), (std::vector<QString>{QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")}));
  std::vector<QString> refs;
  for (const auto& r : Records("ZAD_Table", "KZ_ZAD_1.DAT", "RefNr")) refs.push_back(r.second);
  EXPECT_EQ(refs, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));
  for (const char* copy : {"$Z_FKT_1.DAT", "$Z_LTP_1.DAT", "$Z_PTX_1.DAT", "$Z_ZAD_1.DAT"})
    EXPECT_FALSE(ReorgFiles::Exists(Path(copy))) << copy;
}

TEST_F(ReorgDocumentsTest, AChainBackToAnEarlierElementEnds) {
  Head(QStringLiteral("1001"));
  const int32_t a = Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  Append(QStringLiteral("1001"), 'P', QStringLiteral("2"));
  const int32_t c = Append(QStringLiteral("1001"), 'P', QStringLiteral("3"));
  SetElement(c, "NAECHST", QString::number(a));
  Rebuild();
  EXPECT_EQ(LogCount(QStringLiteral("FEHLER Projekt: 1001 Positionskettung läuft auf ein früheres Element zurück! "
                                    "evtl. Positionen nicht kopiert!")),
            1)
      << Log().toStdString();
  EXPECT_EQ(Chain(QStringLiteral("1001")), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
}

TEST_F(ReorgDocumentsTest, AnInvoiceTextKeepsItsWholeChainOfFollowers) {
  Head(QStringLiteral("1001"));
  Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  // an invoice text of part 1 with two followers linked behind it
  FLast = 0;
  TVAccess& p = Positions();
  auto invoiceText = [&](const QString& title) {
    p.ClearBuffer();
    SetChainKey(p, QStringLiteral("1001"), QStringLiteral("1"), title, QString());
    p.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
    p.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    p.SetFieldValue(QStringLiteral("TITELNR"), title);
    p.SetFieldValue(QStringLiteral("POSNR"), QString::number(FLast + 1000));
    p.SetFieldValue(QStringLiteral("VOR"), QString::number(FLast));
    EXPECT_EQ(p.Insert(), 0);
    const int32_t at = p.Position();
    p.SetFieldValue(QStringLiteral("SELBST"), QString::number(at));
    EXPECT_EQ(p.Update(), 0);
    if (FLast) SetElement(FLast, "NAECHST", QString::number(at));
    FLast = at;
    return at;
  };
  invoiceText(QStringLiteral("00000"));
  invoiceText(QStringLiteral("00001"));
  invoiceText(QStringLiteral("00002"));
  Rebuild();
  EXPECT_EQ(LogCount(QStringLiteral(" erfolgreich reorganisiert!")), 8) << Log().toStdString();
  // the R chain in the copy: head text, then both followers, linked both ways
  std::vector<std::pair<int32_t, QString>> rs;
  TVAccess& after = Positions();
  for (int s = after.BtrOperation(B_STEP_FIRST); s == 0; s = after.BtrOperation(B_STEP_NEXT))
    if (after.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("R"))
      rs.emplace_back(after.Position(), after.FieldValue(QStringLiteral("TITELNR")).trimmed());
  ASSERT_EQ(rs.size(), 3u);
  TChainWalker walk(after, rs[0].first, QStringLiteral("1001"));
  QStringList titles;
  int32_t previous = 0;
  while (walk.Next()) {
    titles << after.FieldValue(QStringLiteral("TITELNR")).trimmed();
    EXPECT_EQ(after.FieldValue(QStringLiteral("VOR")).toInt(), previous);
    EXPECT_EQ(after.FieldValue(QStringLiteral("SELBST")).toInt(), walk.Position());
    previous = walk.Position();
  }
  EXPECT_FALSE(walk.Broken());
  EXPECT_EQ(titles, (QStringList{QStringLiteral("00000"), QStringLiteral("00001"), QStringLiteral("00002")}));
}

// The new chain's elements are written with the positions the copy is expected to hand out
// next; where another record took one (the invoice texts copied after a chain), the next
// project's elements still get their own positions and links.
TEST_F(ReorgDocumentsTest, ChainsAfterCopiedInvoiceTextsAreLinkedByTheirOwnPositions) {
  Head(QStringLiteral("1001"));
  Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  {
    TVAccess& p = Positions();
    p.ClearBuffer();
    SetChainKey(p, QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("00000"), QString());
    p.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
    p.SetFieldValue(QStringLiteral("TITELNR"), QStringLiteral("00000"));
    ASSERT_EQ(p.Insert(), 0);
    p.SetFieldValue(QStringLiteral("SELBST"), QString::number(p.Position()));
    ASSERT_EQ(p.Update(), 0);
  }
  Head(QStringLiteral("1002"));
  for (const char* number : {"1", "2", "3"}) Append(QStringLiteral("1002"), 'P', QString::fromLatin1(number));
  Rebuild();
  EXPECT_EQ(LogCount(QStringLiteral(" erfolgreich reorganisiert!")), 8) << Log().toStdString();
  EXPECT_EQ(Chain(QStringLiteral("1001")), QStringList{QStringLiteral("P1")});
  EXPECT_EQ(Chain(QStringLiteral("1002")), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
  TVAccess& heads = Heads();
  heads.SetIndexNumber(6);
  heads.ClearBuffer();
  heads.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1002")));
  ASSERT_EQ(heads.GetEqual(), 0);
  TVAccess& after = Positions();
  TChainWalker walk(after, heads.FieldValue(QStringLiteral("ERSTEPOS")).toInt(), QStringLiteral("1002"));
  int32_t previous = 0, rPosition = 0;
  QStringList links;
  while (walk.Next()) {
    EXPECT_EQ(after.FieldValue(QStringLiteral("VOR")).toInt(), previous);
    EXPECT_EQ(after.FieldValue(QStringLiteral("SELBST")).toInt(), walk.Position());
    previous = walk.Position();
    links << after.FieldValue(QStringLiteral("NAECHST")).trimmed();
  }
  EXPECT_FALSE(walk.Broken()) << walk.BrokenText().toStdString();
  ASSERT_EQ(links.size(), 3);
  EXPECT_EQ(links.last(), QStringLiteral("0"));
  for (int s = after.BtrOperation(B_STEP_FIRST); s == 0; s = after.BtrOperation(B_STEP_NEXT))
    if (after.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("R")) rPosition = after.Position();
  // the invoice text stands between the two chains, and the second's first element after it
  EXPECT_GT(heads.FieldValue(QStringLiteral("ERSTEPOS")).toInt(), rPosition);
  EXPECT_GT(rPosition, 0);
}

// A percentage position names the range it is taken of: with the percentage correction on, the
// range's lot and title come from its numbers ("01.02.0003": lot 01, title 02; "02.0003":
// title 02); without it they stay.
TEST_F(ReorgDocumentsTest, ThePercentageCorrectionTakesLotAndTitleFromTheRangesNumbers) {
  for (const bool correction : {true, false}) {
    SCOPED_TRACE(correction ? "correction" : "no correction");
    Head(correction ? QStringLiteral("2001") : QStringLiteral("2002"));
    const int32_t at = Append(correction ? QStringLiteral("2001") : QStringLiteral("2002"), 'P', QStringLiteral("10"));
    SetElement(at, "EM", QStringLiteral("%"));
    SetElement(at, "VP_POSNR", QStringLiteral("01.02.0003"));
    SetElement(at, "VP_LOSNR", QStringLiteral("09"));
    SetElement(at, "VP_TITELNR", QStringLiteral("9"));
    SetElement(at, "BP_POSNR", QStringLiteral("02.0003"));
    SetElement(at, "BP_LOSNR", QStringLiteral("01"));
    SetElement(at, "BP_TITELNR", QStringLiteral("7"));
    FContext.FPercentCorrection = correction;
    Rebuild();
    TVAccess& h = Heads();
    h.SetIndexNumber(6);
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(correction ? QStringLiteral("2001") : QStringLiteral("2002")));
    ASSERT_EQ(h.GetEqual(), 0);
    TVAccess& p = Positions();
    p.SetPosition(h.FieldValue(QStringLiteral("ERSTEPOS")).toInt());
    ASSERT_EQ(p.GetDirect(), 0);
    EXPECT_EQ(p.FieldValue(QStringLiteral("VP_LOSNR")).trimmed(), correction ? QStringLiteral("01") : QStringLiteral("09"));
    EXPECT_EQ(p.FieldValue(QStringLiteral("VP_TITELNR")).trimmed(), correction ? QStringLiteral("02") : QStringLiteral("9"));
    EXPECT_EQ(p.FieldValue(QStringLiteral("BP_LOSNR")).trimmed(), QStringLiteral("01"));
    EXPECT_EQ(p.FieldValue(QStringLiteral("BP_TITELNR")).trimmed(), correction ? QStringLiteral("02") : QStringLiteral("7"));
    CloseAll();
    FLast = 0;
  }
}

// Another process holds one of the eight files when they are to be replaced: none is replaced.
TEST_F(ReorgDocumentsTest, ARefusedReplacementPutsEveryFileBack) {
  Head(QStringLiteral("1001"));
  const int32_t a = Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  File("PMA_Table", "KZ_PMA_1.DAT");
  const auto headsBefore = Records("FKT_Table", "KZ_FKT_1.DAT", "ERSTEPOS");
  CloseAll();
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TVAccess holder;
    holder.SetDdfPath(FData);
    holder.SetTableName(QStringLiteral("PMA_Table"));
    holder.SetLocation(Path("KZ_PMA_1.DAT"));
    const char ok = holder.Open() == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char x;
    (void)!read(release[0], &x, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  FSteps.ReorgDocuments();
  ASSERT_EQ(write(release[1], "x", 1), 1);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(LogCount(QStringLiteral("Projekt: ") + Path("KZ_PMA_1.DAT") +
                     QStringLiteral(" nicht ersetzt, die alten Dateien bleiben erhalten!")),
            1)
      << Log().toStdString();
  EXPECT_TRUE(FContext.FAbort);
  EXPECT_EQ(LogCount(QStringLiteral("reorganisiert!")), 0);
  // every file as it was: the old chain's positions, no parked file left
  EXPECT_EQ(Records("FKT_Table", "KZ_FKT_1.DAT", "ERSTEPOS"), headsBefore);
  EXPECT_EQ(Records("POS_Table", "KZ_LTP_1.DAT", "KZ"), (std::vector<std::pair<int32_t, QString>>{{a, QStringLiteral("P")}}));
  for (const char* name : {"KZ_FKT_1.DAT", "KZ_LTP_1.DAT", "KZ_PTX_1.DAT", "KZ_PXN_1.DAT", "KZ_PMA_1.DAT"}) {
    EXPECT_TRUE(ReorgFiles::Exists(Path(name))) << name;
    EXPECT_FALSE(ReorgFiles::Exists(Path(name) + QStringLiteral("xxx"))) << name;
  }
}

}  // namespace
