/*
 * Checks which documents of a project the choice lists, opens, creates and deletes, first on the
 * logic alone and then through its window. A test inserts a head and, where needed, positions,
 * payments, journal entries and invoice texts, builds the tree from them and compares node texts,
 * codes and the resulting document type. Test and logic share the head access: HeadText shows its
 * buffer, StoredHead the record on disk, and many checks rest on the difference. Replies to
 * message boxes are queued with Answer before the call that asks.
 */
#include "EditorFixture.h"

#include "DocAuswahlLogic.h"
#include "DocChoiceCalls.h"
#include "LockHolderProcess.h"
#include "ZRDocAuswahl.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Builds the logic on the fixture's own table accesses, so a test sees what the logic puts into
// the head's buffer, and a value the test puts there reaches the logic.
class DocAuswahl : public TEditorFixture {
 public:
  // The logic over the editor's controls; numbers come from the real company counters.
  std::unique_ptr<TDocAuswahlLogic> Make() {
    auto l = std::make_unique<TDocAuswahlLogic>(*Pos, *Title, *Lot, *Head);
    // Building can ask the project information question and can write a lost invoice text, so
    // records and answers have to be in place before Make is called.
    l->BuildTree();
    return l;
  }
  static QStringList Texts(const TDocAuswahlLogic& l) {
    QStringList t;
    for (const auto& n : l.Nodes()) t << n.Text;
    return t;
  }
  // Gives the index of the first node whose text begins with start, or -1. Index 0 is the project
  // itself, which is why callers check for a result above 0.
  static int Find(const TDocAuswahlLogic& l, const QString& start) {
    for (int i = 0; i < l.Nodes().size(); ++i)
      if (l.Nodes()[i].Text.startsWith(start)) return i;
    return -1;
  }
};

// ---- the tree ----

TEST_F(DocAuswahl, ProjectWithoutOfferOrOrderShowsTheProjectNodeWhichOpensTheProject) {
  InsertHead({{"KENNZ", "K"}});
  auto l = Make();
  EXPECT_EQ(Texts(*l), QStringList({"Projekt      1001 01.03.2024", "Kommission   01.03.2024"}));
  // The project node names no document, so opening it fails and Cancelled stays true. The
  // Kommission node below it is the one that opens the project.
  EXPECT_FALSE(l->OpenNode(0));
  EXPECT_TRUE(l->Cancelled);
  ASSERT_TRUE(l->OpenNode(1));
  EXPECT_EQ(l->DocType, dtProjekt);
  EXPECT_FALSE(l->Cancelled);
}

TEST_F(DocAuswahl, NodesAreOpenedByTheirCodeNotByWordsInTheirNumbers) {
  // An order whose number holds "Angebot", an invoice whose number holds "Auftrag".
  InsertHead({{"ANGEBOTSNR", "A-7"}, {"AUFTRAGSNR", "Angebot9"}, {"RECHNNR", "Auftrag3"}, {"AuftrDate", "45352"}});
  auto l = Make();
  // The trailing blanks belong to the padded caption in the node text.
  const int order = Find(*l, "Auftrag      ");
  ASSERT_GT(order, 0);
  // Dates are stored as day numbers counted from 30 December 1899, so 45352 is shown as
  // 01.03.2024.
  EXPECT_EQ(l->Nodes()[order].Text, "Auftrag      01.03.2024  Angebot9");
  // A code is a three-letter prefix followed by the number. AUF decides the type here, whatever
  // words come after it.
  EXPECT_EQ(l->Nodes()[order].Code, "AUFAngebot9");
  ASSERT_TRUE(l->OpenNode(order));
  EXPECT_EQ(l->DocType, dtAuftrag);
  ASSERT_TRUE(l->OpenNode(Find(*l, "Rechnung     ")));
  EXPECT_EQ(l->DocType, dtRechnung);
}

TEST_F(DocAuswahl, RepairInvoiceIsListedAsSuch) {
  InsertHead({{"KENNZ", "r"}, {"RECHNNR", "R-55"}});
  auto l = Make();
  const int i = Find(*l, "Rep.Rechnung ");
  ASSERT_GT(i, 0);
  // The prefix REP sets the repair invoice apart in the tree, yet it opens as the ordinary invoice
  // type.
  EXPECT_EQ(l->Nodes()[i].Code, "REPR-55");
  EXPECT_TRUE(l->InvoiceListed());
  ASSERT_TRUE(l->OpenNode(i));
  EXPECT_EQ(l->DocType, dtRechnung);
}

TEST_F(DocAuswahl, PartInvoicesListPrintedAndOpenParts) {
  // Part 1 printed as a down-payment invoice (with its invoice text), part 2 printed as a part
  // invoice, part 3 not printed yet.
  InsertHead({{"AUFTRAGSNR", "AU-1"}, {"TRECHNR", "4"}, {"RECHNNR", "R-2"}});
  // With its text present, part 1 gives the build nothing to restore.
  InsertInvoiceText(1);
  InsertPayment(1, "A", "R-1", "1190,00", "190,00");
  InsertPayment(2, "T", "R-2", "595,00", "95,00");
  auto l = Make();
  // TRECHNR holds the number of the next part, so 4 lists parts 1 to 3. They follow three other
  // nodes, and part 3 has no payment entry to take a date, number or amount from.
  EXPECT_EQ(Texts(*l).mid(3), QStringList({"1. Abschlagsrech.: 15.03.24 R-1 1190,00 EUR",
                                           "2. Teilrechn.: 15.03.24 R-2 595,00 EUR", "3. Teilrechnung"}));
  EXPECT_EQ(l->Nodes()[3].Code, "ARER-1");
  EXPECT_EQ(l->Nodes()[4].Code, "TRER-2");
  // An unprinted part has the bare prefix as its code, as there is no number to append.
  EXPECT_EQ(l->Nodes()[5].Code, "TRE");
  EXPECT_EQ(l->PartCount(), 3);
  ASSERT_TRUE(l->OpenNode(3));
  EXPECT_EQ(l->DocType, dtAbschlagsrechnung);
  EXPECT_EQ(l->TeilRecNr, 1);
  // Opening printed part 1 does not put its number R-1 into the head; the latest number R-2 stays
  // in the buffer.
  EXPECT_EQ(l->HeadText("RECHNNR"), "R-2");
  // An unprinted part opens without an invoice number.
  ASSERT_TRUE(l->OpenNode(5));
  EXPECT_EQ(l->DocType, dtTeilRechnung);
  EXPECT_EQ(l->TeilRecNr, 3);
  EXPECT_EQ(l->HeadText("RECHNNR"), "");
}

TEST_F(DocAuswahl, PrintedDownPaymentWithoutInvoiceTextGetsItBackWithItsNetAmount) {
  InsertHead({{"AUFTRAGSNR", "AU-1"}, {"TRECHNR", "4"}});
  InsertPayment(3, "A", "R-3", "1190,00", "190,00");
  SetCompany("EuroKonv", "False");
  auto l = Make();
  // With EuroKonv set to False the same amount is labelled DM, with two blanks before it.
  EXPECT_EQ(l->Nodes().last().Text, "3. Abschlagsrech.: 15.03.24 R-3 1190,00  DM");
  QString wert;
  EXPECT_EQ(CountInvoiceTexts(3, &wert), 1);
  // The restored text carries the net amount: 1190,00 from the payment less its tax of 190,00
  // gives 1000.
  EXPECT_EQ(wert, "1000");
  // A second build finds it and makes no other.
  l->BuildTree();
  EXPECT_EQ(CountInvoiceTexts(3), 1);
  EXPECT_EQ(l->Nodes().last().Text, "3. Abschlagsrech.: 15.03.24 R-3 1190,00  DM");
}

TEST_F(DocAuswahl, LoneFinalInvoiceWithoutPaymentsIsOneNode) {
  InsertHead({{"AUFTRAGSNR", "AU-1"}, {"TRECHNR", "2"}, {"SCHLUSSRECHN", "True"}, {"RECHNNR", "S-1"}, {"RechDate", "45366"}});
  auto l = Make();
  EXPECT_EQ(l->Nodes().last().Text, "Schlussrechnung     15.03.2024  S-1");
  EXPECT_EQ(l->Nodes().last().Code, "SRES-1");
  ASSERT_TRUE(l->OpenNode(l->Nodes().size() - 1));
  EXPECT_EQ(l->DocType, dtSchlussrechnung);
  // The counter stands one past the last part, so TRECHNR 2 makes the final invoice part 1.
  EXPECT_EQ(l->TeilRecNr, 1);
}

TEST_F(DocAuswahl, ProjectInformationIsAskedOnceAndNoKeepsItAwayForEveryone) {
  InsertHead({{"AUSGELAGERT", "True"}, {"Ausgeschrieben", "1"}});
  // The question comes up while the tree is built, so the answer is queued before Make.
  Answer({mrNo});
  auto l = Make();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text,
            "Informationen zum Projekt \"1001\"\r\n\r\n- Das Projekt wurde ausgelagert.\r\n- Zu diesem Projekt wurde eine "
            "Ausschreibung erstellt.\r\n\r\nInformationen zu diesem Projekt weiterhin anzeigen?\r[Nein] entfernt diesen "
            "Hinweis auch für alle anderen Kollegen.");
  // "Nein" is written to the head record at once, and the second build below therefore asks
  // nothing.
  EXPECT_EQ(StoredHead("ShowExpImp"), "1");
  l->BuildTree();
  EXPECT_EQ(Messages().size(), 1u);
}

// ---- preconditions of the type buttons ----

TEST_F(DocAuswahl, TypeButtonsRefuseWhatTheProjectDoesNotAllow) {
  const QString already = "Es wurde bereits eine Direkt- bzw. Schlussrechnung erstellt.";
  // Each case pairs a head with a button that must be refused. TRECHNR 41 in the first one means
  // that parts 1 to 40 are used up.
  struct TCase {
    const char* Name;
    TFieldValues Head;
    TDocAuswahlLogic::TTypeButton Button;
    QString Message;
  } cases[] = {
      {"all 40 parts used", {{"AUFTRAGSNR", "AU"}, {"TRECHNR", "41"}}, TDocAuswahlLogic::tbTeilRechnung, already},
      {"direct invoice there", {{"AUFTRAGSNR", "AU"}, {"RECHNNR", "R-1"}}, TDocAuswahlLogic::tbAbschlag, already},
      {"final invoice there", {{"AUFTRAGSNR", "AU"}, {"TRECHNR", "3"}, {"SCHLUSSRECHN", "True"}}, TDocAuswahlLogic::tbSchluss, already},
      {"credit without invoice", {}, TDocAuswahlLogic::tbGutschrift, "Es wurde noch keine Rechnung zu diesem Projekt erstellt."},
      {"second offer", {{"ANGEBOTSNR", "A-1"}}, TDocAuswahlLogic::tbAngebot, "Angebot schon vorhanden."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case uses project 1001 again, so the head of the case before is looked up by its key
    // and deleted first. For the first case the lookup may find nothing.
    Head->ClearBuffer();
    Head->SetIndexNumber(6);
    Head->SetFieldValue("KEY", ProjectKey("1001"));
    if (Head->GetEqual() == 0) {
      ASSERT_EQ(Head->Delete(), 0);
    }
    InsertHead(c.Head);
    // The message count below has to cover this case alone.
    ClearMessages();
    auto l = Make();
    EXPECT_FALSE(l->PressType(c.Button));
    // A refused press leaves no type selected, so a later Accept would not create a document by
    // it.
    EXPECT_EQ(l->Pressed(), TDocAuswahlLogic::tbNone);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].Text, c.Message);
    EXPECT_EQ(Messages()[0].Type, TMsgDlgType::mtError);
  }
}

TEST_F(DocAuswahl, PartInvoiceOfANewProjectDrawsTheOrderAndBecomesPartOne) {
  InsertHead({});
  // The counter holds the number drawn last, so U-0041 makes U-0042 the next one.
  SetCompany("AuftrNr", "U-0041");
  auto l = Make();
  // A part invoice needs an order. Its number is drawn on the press already, and the company
  // counter moves on before anything is accepted.
  ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbTeilRechnung));
  EXPECT_EQ(l->HeadText("AUFTRAGSNR"), "U-0042");
  EXPECT_EQ(Company("AuftrNr"), "U-0042");
  EXPECT_TRUE(l->PartMode());
  EXPECT_EQ(l->TeilRecNr, 1);
  EXPECT_EQ(l->PartLabel(), "Teilrechn.-Nr.:");
  // In part mode an empty number is accepted. The part counter goes from 1 to 2 and the date is
  // kept as day number 45366, which is 15 March 2024.
  ASSERT_TRUE(l->Accept(QString(), QDate(2024, 3, 15), false, 0));
  EXPECT_FALSE(l->Cancelled);
  EXPECT_EQ(l->DocType, dtTeilRechnung);
  EXPECT_EQ(l->HeadText("TRECHNR"), "2");
  EXPECT_EQ(l->HeadText("RechDate"), "45366");
  // Only the head's buffer: the editor writes the head.
  EXPECT_EQ(StoredHead("TRECHNR"), "1");
}

TEST_F(DocAuswahl, TakenOrderNumberIsDrawnAgainOnRetryAndCancelReleasesTheButton) {
  InsertHead({{"AUFTRAGSNR", "U-0042"}}, "2000");
  // The project under test is inserted after the other one, so that the head access is on it when
  // the logic is built.
  InsertHead({});
  SetCompany("AuftrNr", "U-0041");
  {
    Answer({mrRetry});
    auto l = Make();
    ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbRechnung));
    // The counter first yields U-0042, which project 2000 already uses; the retry draws the next
    // number, U-0043.
    EXPECT_EQ(l->HeadText("AUFTRAGSNR"), "U-0043");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].Text.endsWith("Automatische Auftragsnr.: U-0042"));
  }
  // U-0043 was only put into the head's buffer. Reading the record back gives the second half a
  // project without an order number again.
  ReadHead();
  // Setting the counter back produces the same clash once more, this time answered with cancel.
  SetCompany("AuftrNr", "U-0041");
  ClearMessages();
  Answer({mrCancel});
  auto l = Make();
  EXPECT_FALSE(l->PressType(TDocAuswahlLogic::tbRechnung));
  EXPECT_EQ(l->Pressed(), TDocAuswahlLogic::tbNone);
  EXPECT_EQ(l->HeadText("AUFTRAGSNR"), "");
  EXPECT_EQ(Messages().size(), 1u);
}

// ---- numbers and accepting ----

TEST_F(DocAuswahl, NextNumberComesFromTheTypesCounter) {
  InsertHead({{"AUFTRAGSNR", "AU"}});
  SetCompany("AngebNr", "A2024-0099");
  SetCompany("GutschrNr", "");
  auto l = Make();
  // Without a pressed type there is no counter to draw from: the result is empty and a message
  // tells the user to choose one.
  EXPECT_EQ(l->NextNumber(), "");
  EXPECT_TRUE(Shown("Angebot oder Auftrag oder Rechnung ... muss makiert sein!"));
  ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbAngebot));
  // Counting up keeps the prefix and the width of the digits, so 0099 becomes 0100, and the
  // company record holds the new number straight away.
  EXPECT_EQ(l->NextNumber(), "A2024-0100");
  EXPECT_EQ(Company("AngebNr"), "A2024-0100");
}

TEST_F(DocAuswahl, AcceptRefusesTakenAndMissingNumbers) {
  InsertHead({{"ANGEBOTSNR", "A-9"}}, "2000");
  InsertHead({});
  auto l = Make();
  ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbAngebot));
  EXPECT_FALSE(l->Accept("A-9", QDate(2024, 3, 1), false, 0));
  EXPECT_TRUE(l->NumberRefused());
  EXPECT_TRUE(Shown("Ein Angebot mit der Nr. \"A-9\" existiert bereits.\r\nBitte vergeben Sie eine andere Nummer."));
  // A number made of blanks counts as none.
  EXPECT_FALSE(l->Accept("  ", QDate(2024, 3, 1), false, 0));
  EXPECT_TRUE(Shown("Sie müssen eine Nummer vergeben!"));
  // Neither refusal changed the head or ended the choice, so the same object can go on to accept
  // A-10.
  EXPECT_TRUE(l->Cancelled);
  EXPECT_EQ(l->HeadText("ANGEBOTSNR"), "");
  ASSERT_TRUE(l->Accept("A-10", QDate(2024, 3, 1), false, 0));
  EXPECT_EQ(l->HeadText("ANGEBOTSNR"), "A-10");
  EXPECT_EQ(l->HeadText("AngDate"), "45352");
  EXPECT_EQ(l->DocType, dtAngebot);
}

TEST_F(DocAuswahl, AcceptWithoutATypeOpensTheNodeAndWritesNothing) {
  InsertHead({{"ANGEBOTSNR", "A-1"}});
  auto l = Make();
  // The root: the window stays open, Cancelled becomes false.
  EXPECT_FALSE(l->Accept("4711", QDate(2024, 3, 1), false, 0));
  EXPECT_FALSE(l->Cancelled);
  // The last argument is the selected node. With no type pressed, node 1 is opened as the offer it
  // stands for.
  ASSERT_TRUE(l->Accept("4711", QDate(2024, 3, 1), false, 1));
  EXPECT_EQ(l->DocType, dtAngebot);
  // The number 4711 and the date passed in are ignored when an existing document is opened.
  EXPECT_EQ(l->HeadText("RechDate"), "0");
}

// ---- the order quantities of a final invoice ----

TEST_F(DocAuswahl, FinalInvoiceTakesTheOrderQuantitiesLeftOver) {
  // M02 and M03 are the quantities billed by parts 1 and 2. The remainder is 10 - 3 - 4 = 3, while
  // 10 - 6 - 6 would be negative and becomes 0. With TR_Mengen on, the full 10 is taken whatever
  // was billed.
  struct TCase {
    const char* Name;
    QString M02, M03;
    int Part;
    bool TRMengen;
    QString Expected;
  } cases[] = {
      {"rest of 10 after 3 and 4", "3", "4", 3, false, "3"},
      {"more billed than ordered", "6", "6", 3, false, "0"},
      {"company bills the order quantity", "3", "4", 3, true, "10"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Head->ClearBuffer();
    Head->SetIndexNumber(6);
    Head->SetFieldValue("KEY", ProjectKey("1001"));
    if (Head->GetEqual() == 0) {
      ASSERT_EQ(Head->Delete(), 0);
    }
    // GetFirst is called afresh after each deletion, and the loop ends when it reports a status
    // other than 0 because no position is left.
    for (int s = Pos->GetFirst(); s == 0; s = Pos->GetFirst()) {
      ASSERT_EQ(Pos->Delete(), 0);
    }
    // The fixture's chain state goes back to 0 along with the deleted records, before
    // AppendPosition adds this case's position.
    FLast = 0;
    SetCompany("TR_Mengen", c.TRMengen ? "True" : "False");
    InsertHead({{"AUFTRAGSNR", "AU"}, {"TRECHNR", QString::number(c.Part)}});
    // MENGE01 is the order quantity and part n uses the field after it: MENGE02 for part 1,
    // MENGE03 for part 2, MENGE04 for the final invoice as part 3.
    const int32_t p = AppendPosition("1", {{"MENGE01", "10"}, {"MENGE02", c.M02}, {"MENGE03", c.M03}});
    auto l = Make();
    ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbSchluss));
    EXPECT_TRUE(l->QuantitiesShown());
    ASSERT_EQ(l->TeilRecNr, c.Part);
    // The third argument asks for the order quantities to be taken over.
    ASSERT_TRUE(l->Accept(QString(), QDate(2024, 3, 1), true, 0));
    EXPECT_EQ(PositionField(p, QuantityField(c.Part).toLatin1().constData()), c.Expected);
    EXPECT_EQ(l->HeadText("SCHLUSSRECHN"), "True");
    EXPECT_EQ(l->HeadText("VOB_RECHN"), "True");
  }
}

// A head whose first element a front insert left stale (on the second position): the final
// invoice's quantities and the position tree start from the chain's true first element.
TEST_F(DocAuswahl, AStaleFirstElementLeavesNoPositionOut) {
  SetCompany("TR_Mengen", "True");
  InsertHead({{"AUFTRAGSNR", "AU"}, {"TRECHNR", "2"}});
  const int32_t a = AppendPosition("1", {{"MENGE01", "10"}});
  const int32_t b = AppendPosition("2", {{"MENGE01", "20"}});
  const int32_t c = AppendPosition("3", {{"MENGE01", "30"}});
  // The head now names the second position although the first still precedes it in the chain. The
  // update and the new read make the logic start from that stored value.
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(b));
  ASSERT_EQ(Head->Update(), 0);
  ReadHead();
  auto l = Make();
  const auto nodes = l->PositionTree();
  EXPECT_EQ(nodes.size(), 4) << "the project and its three positions";
  ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbSchluss));
  ASSERT_TRUE(l->Accept(QString(), QDate(2024, 3, 1), true, 0));
  // The three quantities differ and TR_Mengen copies them whole, so a position that was left out
  // or mixed up would show in its own check.
  EXPECT_EQ(PositionField(a, QuantityField(2).toLatin1().constData()), "10");
  EXPECT_EQ(PositionField(b, QuantityField(2).toLatin1().constData()), "20");
  EXPECT_EQ(PositionField(c, QuantityField(2).toLatin1().constData()), "30");
}

// Another workstation holds the middle position: the final invoice's quantities are one write,
// so the first position keeps its old quantity too, the choice says why and stays open.
TEST_F(DocAuswahl, AHeldPositionLeavesEveryOrderQuantityAsItWas) {
  SetCompany("TR_Mengen", "True");
  InsertHead({{"AUFTRAGSNR", "AU"}, {"TRECHNR", "2"}});
  // MENGE03 is the field of part 2, the one about to be written. Its old values 1, 2 and 3 differ
  // from the 10, 20 and 30 to be taken over, so a write that got through would be noticed.
  const int32_t a = AppendPosition("1", {{"MENGE01", "10"}, {"MENGE03", "1"}});
  const int32_t b = AppendPosition("2", {{"MENGE01", "20"}, {"MENGE03", "2"}});
  const int32_t c = AppendPosition("3", {{"MENGE01", "30"}, {"MENGE03", "3"}});
  TLockHolderProcess other;
  // The lock on the middle record is held by another process and must be in place before Accept
  // starts writing.
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(DataDir(), QStringLiteral("POS_Table"),
                                                         DataDir() + QStringLiteral("KZ_LTP_1.DAT"), b)));
  auto l = Make();
  ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbSchluss));
  EXPECT_FALSE(l->Accept(QString(), QDate(2024, 3, 1), true, 0));
  other.Release();
  // Status 84 is Btrieve's code for a record that is in use elsewhere.
  EXPECT_TRUE(Shown(QStringLiteral("Die Auftragsmengen konnten nicht übernommen werden (Status 84).")));
  EXPECT_EQ(PositionField(a, "MENGE03"), "1");
  EXPECT_EQ(PositionField(b, "MENGE03"), "2");
  EXPECT_EQ(PositionField(c, "MENGE03"), "3");
  // The head is not marked as having a final invoice either, so the user can try again.
  EXPECT_NE(l->HeadText("SCHLUSSRECHN"), "True");
}

TEST_F(DocAuswahl, ThePositionTreeKeepsATitleCurrentAcrossTheNextLot) {
  // The second lot gets no title of its own. The position after it shows where the tree puts an
  // element when the title seen last belongs to an earlier lot.
  InsertHead({{"KENNZ", "K"}});
  AppendPosition(QString(), {{"KZ", "L"}});
  AppendPosition(QString(), {{"KZ", "T"}});
  AppendPosition(QStringLiteral("1"), {{"POSBEZ1", "Rohr"}});
  AppendPosition(QString(), {{"KZ", "L"}, {"LOSNR", "02"}});
  AppendPosition(QStringLiteral("2"), {{"LOSNR", "02"}, {"POSBEZ1", "Kessel"}});
  auto l = Make();
  const auto nodes = l->PositionTree();
  // The nodes are the project, then lot, title, position, lot and position in chain order; Parent
  // is an index into this same list.
  ASSERT_EQ(nodes.size(), 6);
  EXPECT_EQ(nodes[2].Parent, 1);  // the title under the first lot
  EXPECT_EQ(nodes[3].Parent, 2);
  EXPECT_EQ(nodes[4].Parent, 0);  // the second lot under the root
  EXPECT_TRUE(nodes[5].Text.startsWith(QStringLiteral("2 Kessel\\")));
  EXPECT_EQ(nodes[5].Parent, 2);  // still under the first lot's title
}

TEST_F(DocAuswahl, PressingFinalInvoiceMarksCumulativeInvoicingBeforeItsChecks) {
  // Each case has a project of its own, so no head has to be deleted between them.
  struct TCase {
    const char* Project;
    TFieldValues Head;
    bool Accepted;
  };
  const TCase cases[] = {
      {"1001", {{"AUFTRAGSNR", "AU1"}, {"TRECHNR", "3"}}, true},                              // part invoicing open
      {"1002", {{"AUFTRAGSNR", "AU2"}, {"TRECHNR", "3"}, {"SCHLUSSRECHN", "True"}}, false},  // a final invoice is there
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Project);
    InsertHead(c.Head, QString::fromLatin1(c.Project));
    auto l = Make();
    EXPECT_EQ(l->PressType(TDocAuswahlLogic::tbSchluss), c.Accepted);
    // Pressing the button sets the mark in the head's buffer before the checks run, so it is there
    // even when the press is refused.
    EXPECT_EQ(l->HeadText("VOB_RECHN"), "True");
    // Pressing tbNone always succeeds here and releases the selected type, also after a refusal.
    ASSERT_TRUE(l->PressType(TDocAuswahlLogic::tbNone));
    EXPECT_EQ(l->Pressed(), TDocAuswahlLogic::tbNone);
  }
}

// ---- deleting ----

class DocAuswahlDelete : public DocAuswahl {
 public:
  // Three printed parts of customer 10001; the journal has part 3 twice (another customer's
  // entry of the same number comes first).
  void ThreeParts() {
    InsertHead({{"AUFTRAGSNR", "AU-1"}, {"TRECHNR", "4"}, {"RECHNNR", "R-3"}});
    InsertPayment(1, "T", "R-1", "119,00");
    InsertPayment(2, "T", "R-2", "238,00");
    InsertPayment(3, "A", "R-3", "357,00", "57,00");
    // Part 3 has a second payment entry of kind N with amount 0. That makes four entries in all,
    // two of which must go with the part.
    InsertPayment(3, "N", "R-3", "0");
    InsertInvoiceText(3);
    // The two entries differ only in the customer account, so a search by invoice number alone
    // would meet the wrong one first.
    InsertJournal("20002", "R-3");
    InsertJournal("10001", "R-3");
  }
};

TEST_F(DocAuswahlDelete, OnlyTheLastPartGoesWithItsJournalAndPaymentEntries) {
  ThreeParts();
  auto l = Make();
  const int part2 = Find(*l, "2. Teilrechn.");
  const int part3 = Find(*l, "3. Abschlagsrech.");
  ASSERT_GT(part2, 0);
  ASSERT_GT(part3, 0);
  // Part 3 still follows part 2, so part 2 is refused before any question is asked.
  EXPECT_FALSE(l->Delete(part2));
  EXPECT_TRUE(Shown("Löschen Sie zuvor alle Teil-, Abschlags- bzw. die Schlussrechnung."));
  ClearMessages();
  // The first answer is for the journal, the second for the payments.
  Answer({mrYes, mrYes});
  ASSERT_TRUE(l->Delete(part3));
  EXPECT_EQ(Messages()[0].Text,
            "Die Rechnung \"R-3\" ist im Journal vorhanden und könnte verbucht sein.\r\nSoll die Rechnung aus dem Journal "
            "entfernt werden?");
  EXPECT_EQ(Messages()[1].Text,
            "Die Rechnung \"R-3\" ist in den Zahlungen vorhanden.\r\nSoll die Rechnung aus den Zahlungen entfernt werden?");
  // Unlike Accept, Delete writes the head itself: the counter falls from 4 to 3 and the number
  // returns to that of part 2.
  EXPECT_EQ(StoredHead("TRECHNR"), "3");
  EXPECT_EQ(StoredHead("RECHNNR"), "R-2");
  EXPECT_EQ(CountPayments(), 2);
  EXPECT_EQ(CountInvoiceTexts(3), 0);
  // The other customer's entry of the same number stays.
  EXPECT_EQ(Journal(), QStringList({"20002/R-3"}));
  EXPECT_TRUE(Shown("Bitte prüfen Sie die Einträge in den Zahlungen,\rden Offenen Posten sowie die Rechnungsnummern."));
  // Delete has rebuilt the tree: three nodes before the parts, then parts 1 and 2.
  EXPECT_EQ(Texts(*l).size(), 5);
}

TEST_F(DocAuswahlDelete, KeepingThePaymentEntryKeepsTheJournalEntryToo) {
  ThreeParts();
  auto l = Make();
  // The journal question is answered with yes, but nothing is removed until the payments question
  // is settled too. The no to that one leaves both kinds of entry alone.
  Answer({mrYes, mrNo});
  EXPECT_FALSE(l->Delete(Find(*l, "3. Abschlagsrech.")));
  EXPECT_TRUE(Shown("Löschen nicht möglich, solange ein Eintrag in\r\nden Zahlungen zu dieser Rechnung existiert."));
  EXPECT_EQ(Journal().size(), 2);
  EXPECT_EQ(CountPayments(), 4);
  EXPECT_EQ(StoredHead("TRECHNR"), "4");
  EXPECT_EQ(l->HeadText("TRECHNR"), "4");
}

TEST_F(DocAuswahlDelete, AFailedWriteLeavesJournalPaymentsAndInvoiceTextAsTheyWere) {
  InsertHead({{"ANGEBOTSNR", "A-2000"}}, "2000");
  ThreeParts();
  auto l = Make();
  // The head can no longer be written: its buffer holds another project's offer number.
  Head->SetFieldValue("ANGEBOTSNR", "A-2000");
  Answer({mrYes, mrYes});
  EXPECT_FALSE(l->Delete(Find(*l, "3. Abschlagsrech.")));
  // Status 5 is Btrieve's code for a duplicate key value.
  EXPECT_TRUE(Shown("Löschen fehlgeschlagen (Status 5)."));
  EXPECT_EQ(Journal().size(), 2);
  EXPECT_EQ(CountPayments(), 4);
  EXPECT_EQ(CountInvoiceTexts(3), 1);
  EXPECT_EQ(StoredHead("TRECHNR"), "4");
  // The head's buffer also returns to part counter 4 and number R-3, so it agrees with the record
  // again after the failure.
  EXPECT_EQ(l->HeadText("TRECHNR"), "4");
  EXPECT_EQ(l->HeadText("RECHNNR"), "R-3");
}

TEST_F(DocAuswahlDelete, OrderAndOfferGoOnlyInTheirTurn) {
  InsertHead({{"ANGEBOTSNR", "A-1"}, {"AUFTRAGSNR", "AU-1"}, {"AuftrDate", "45352"}, {"KENNZ", "U"}});
  auto l = Make();
  // The order builds on the offer and has to go first.
  EXPECT_FALSE(l->Delete(Find(*l, "Angebot      ")));
  EXPECT_TRUE(Shown("Ein Angebot kann nur entfernt werden, wenn kein Auftrag vorhanden ist."));
  ASSERT_TRUE(l->Delete(Find(*l, "Auftrag      ")));
  EXPECT_EQ(StoredHead("AUFTRAGSNR"), "");
  EXPECT_EQ(StoredHead("AuftrDate"), "0");
  // Removing the order clears its number and date and turns the mark U back into K.
  EXPECT_EQ(StoredHead("KENNZ"), "K");
  // The node is looked up again because the deletion changed the tree and its indexes.
  ASSERT_TRUE(l->Delete(Find(*l, "Angebot      ")));
  EXPECT_EQ(StoredHead("ANGEBOTSNR"), "");
  // The Kommission and project nodes stand for the project itself, not for a document that could
  // be deleted.
  EXPECT_FALSE(l->CanDelete(Find(*l, "Kommission")));
  EXPECT_FALSE(l->CanDelete(0));
}

// ---- the window ----

class DocAuswahlWindow : public DocAuswahl {
 public:
  // Returns the first tree widget that is visible, so the window has to be shown before this is
  // called.
  static QTreeWidget* ProjectTree(QWidget* w) {
    for (QTreeWidget* t : w->findChildren<QTreeWidget*>())
      if (t->isVisible()) return t;
    return nullptr;
  }
  // Finds a child by its exact text, including the & of a shortcut, whether it is visible or not.
  // It returns nullptr when there is none.
  template <typename T>
  static T* ByText(QWidget* w, const QString& text) {
    for (T* c : w->findChildren<T*>())
      if (c->text() == text) return c;
    return nullptr;
  }
};

TEST_F(DocAuswahlWindow, MaintenanceModeShowsOfferAndInvoiceOnly) {
  InsertHead({{"AUFTRAGSNR", "AU-1"}});
  TDocAuswahl w(nullptr, *Pos, *Title, *Lot, *Head);
  // The mode is set before the window is shown, and the checks below look at which buttons that
  // leaves visible.
  w.WartungMode = true;
  w.show();
  // Pending events are handled first, so that size and visibility are settled when they are
  // checked.
  QCoreApplication::processEvents();
  EXPECT_GE(w.height(), 492);
  auto* caption = ByText<QPushButton>(&w, "Angebot/Rechn.");
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->isVisible());
  EXPECT_FALSE(ByText<QPushButton>(&w, "Rechnung")->isVisible());
  EXPECT_FALSE(ByText<QPushButton>(&w, "Nachtrag")->isVisible());
  // The project has an order, yet maintenance mode does not offer the order type.
  EXPECT_FALSE(ByText<QToolButton>(&w, "Auftrag")->isVisible());
  EXPECT_TRUE(ByText<QToolButton>(&w, "Angebot")->isVisible());
  EXPECT_TRUE(ByText<QToolButton>(&w, "Direktrechnung")->isVisible());
  EXPECT_FALSE(ByText<QToolButton>(&w, "Rep.-Rechnung")->isVisible());
}

TEST_F(DocAuswahlWindow, OrderOpensTheInvoiceGroupAndEscapeInTheTreeEnds) {
  InsertHead({{"AUFTRAGSNR", "AU-1"}});
  TDocAuswahl w(nullptr, *Pos, *Title, *Lot, *Head);
  w.show();
  QCoreApplication::processEvents();
  // An existing order makes the window open on the invoice buttons, with the offer button hidden.
  EXPECT_TRUE(ByText<QToolButton>(&w, "Teilrechnung")->isVisible());
  EXPECT_FALSE(ByText<QToolButton>(&w, "Angebot")->isVisible());
  auto* tree = ProjectTree(&w);
  ASSERT_NE(tree, nullptr);
  // The key must arrive at the tree, since its handling of Escape is what is tested.
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.Cancelled());
  // Leaving with Escape reports part number 99 together with Cancelled.
  EXPECT_EQ(w.TeilRecNr(), 99);
}

TEST_F(DocAuswahlWindow, F7InTheNumberFieldDrawsAndTheButtonRestsASecond) {
  InsertHead({});
  // The counter starts empty, so the first number drawn is 99/0001.
  SetCompany("AngebNr", "");
  TDocAuswahl w(nullptr, *Pos, *Title, *Lot, *Head);
  w.show();
  QCoreApplication::processEvents();
  auto* angebot = ByText<QToolButton>(&w, "Angebot");
  QTest::mouseClick(angebot, Qt::LeftButton);
  EXPECT_TRUE(angebot->isChecked());
  auto* number = w.findChild<QLineEdit*>();
  ASSERT_NE(number, nullptr);
  ASSERT_TRUE(number->isVisible());
  QTest::keyClick(number, Qt::Key_F7);
  EXPECT_EQ(number->text(), "99/0001");
  auto* next = ByText<QToolButton>(&w, "Nächste Nr.");
  // Drawing a number locks the button for a while, which keeps a repeated click from using up
  // another number.
  EXPECT_FALSE(next->isEnabled());
  EXPECT_FALSE(ByText<QPushButton>(&w, "&Löschen")->isEnabled());
  // The loop runs the event loop in steps of 20 ms, for two seconds at most, and stops as soon as
  // the button is enabled again.
  for (int i = 0; i < 100 && !next->isEnabled(); ++i) QTest::qWait(20);
  EXPECT_TRUE(next->isEnabled());
  QTest::mouseClick(ByText<QPushButton>(&w, "&Übernehmen"), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Cancelled());
  // Accepting leaves the number in the head's buffer, which the window shares with the test.
  EXPECT_EQ(Head->FieldValue("ANGEBOTSNR").trimmed(), "99/0001");
}

TEST_F(DocAuswahlWindow, AltLInTheTreeOffersToDeleteTheSelectedNode) {
  InsertHead({{"ANGEBOTSNR", "A-1"}});
  TDocAuswahl w(nullptr, *Pos, *Title, *Lot, *Head);
  w.show();
  QCoreApplication::processEvents();
  auto* tree = ProjectTree(&w);
  // The first child of the project node is the offer.
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_L, Qt::AltModifier);
  QMenu* menu = nullptr;
  // The menu may appear only after further events, so it is looked for up to 50 times, 20 ms
  // apart.
  for (int i = 0; i < 50 && !menu; ++i) {
    QTest::qWait(20);
    for (QMenu* m : w.findChildren<QMenu*>())
      if (m->isVisible()) menu = m;
  }
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), tree->topLevelItem(0)->child(0)->text(0) + " löschen");
  EXPECT_EQ(menu->actions()[1]->text(), "Nicht löschen");
  // The action is triggered directly and the menu closed by hand, without a click on the screen.
  menu->actions()[0]->trigger();
  menu->close();
  EXPECT_EQ(StoredHead("ANGEBOTSNR"), "");
  // The tree is rebuilt after the deletion, and without an offer number its place is taken by the
  // Kommission node.
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Kommission   01.03.2024");
}

TEST(DocChoiceCalls, HooksAnswerInPlaceOfTheWindows) {
  // The hook fills in the call and returns the result of ShowDocAuswahl, so no window opens.
  SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
    call.DocType = dtGutschrift;
    call.Cancelled = false;
    return true;
  });
  TDocAuswahlCall call;
  // A call starts out as a cancelled offer, so a caller who gets no answer does not open a
  // document by mistake.
  EXPECT_EQ(call.DocType, dtAngebot);
  EXPECT_EQ(call.TeilRecNr, 0);
  EXPECT_TRUE(call.Cancelled);
  EXPECT_TRUE(ShowDocAuswahl(nullptr, call));
  EXPECT_EQ(call.DocType, dtGutschrift);
  // The hook stays set until it is cleared and would otherwise answer in later tests too.
  SetDocAuswahlHook(nullptr);
  TBesUebCall seen;
  SetOrderOverviewHook([&](QWidget*, const TBesUebCall& c) { seen = c; });
  ShowOrderOverview(nullptr, {"1001", "01", "1", "2"});
  EXPECT_EQ(seen.PosNr, "2");
  // This hook refers to the local variable seen and has to be removed before that goes out of
  // scope.
  SetOrderOverviewHook(nullptr);
}

}  // namespace
