// The demo root's projects, written by mkdataroot, as the document choice lists them.
#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocAuswahlLogic.h"
#include "DocExplorerLogic.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DemoProjects, TheDocumentChoiceListsTheDemoProjects) {
  QTemporaryDir dir;
  QString root;
  // The helper's own ASSERTs only return from the helper. This macro ends the test as well, so no
  // table is opened on a demo root that was written halfway.
  ASSERT_NO_FATAL_FAILURE(WriteDemoRootTwice(dir, &root));
  {
    // The accesses declared below go out of scope before this controller, and both are gone before
    // the program-wide paths are reset at the end of the test.
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head, pos, title, lot;
    for (auto [n, c] : {std::pair{17, &head}, {20, &pos}, {19, &title}, {18, &lot}}) ASSERT_TRUE(fc.OpenTable(n, c));
    // Reads the project's head and builds a fresh tree on it. The head is shared, so it stays on
    // the project asked for last.
    auto texts = [&](const char* project) {
      head.SetIndexNumber(6);
      head.ClearBuffer();
      head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QString::fromLatin1(project)));
      EXPECT_EQ(head.GetEqual(), 0);
      TDocAuswahlLogic l(pos, title, lot, head);
      l.BuildTree();
      QStringList t;
      // Only the text before the first blank is kept, so "1. Teilrechn.: ..." shrinks to "1." and
      // this list does not tell one kind of part invoice from another.
      for (const auto& n : l.Nodes()) t << n.Text.section(QLatin1Char(' '), 0, 0);
      return t;
    };
    EXPECT_EQ(texts("1001"), QStringList({"Projekt", "Angebot"}));
    // Project 1002's final invoice follows its two booked part invoices.
    EXPECT_EQ(texts("1002"), QStringList({"Projekt", "Kommission", "1.", "2."}));
    // This call must be the last of the three: the checks below use the head as it leaves it, on
    // project 1003.
    EXPECT_EQ(texts("1003"), QStringList({"Projekt", "Angebot", "Auftrag", "1.", "2."}));
    TDocAuswahlLogic l(pos, title, lot, head);
    l.BuildTree();
    // Projekt, Angebot and Auftrag take indexes 0 to 2, so part 1 is node 3 and part 2 is node 4.
    EXPECT_TRUE(l.Nodes()[3].Text.startsWith(QStringLiteral("1. Teilrechn.: ")));
    EXPECT_TRUE(l.Nodes()[4].Text.startsWith(QStringLiteral("2. Abschlagsrech.: ")));
    EXPECT_TRUE(l.Nodes()[4].Text.endsWith(QStringLiteral(" 2100012 952,00 EUR")));
    // The project's own node is counted too, which leaves four nodes for the elements of the
    // document.
    EXPECT_EQ(l.PositionTree().size(), 5);
    TVAccess check;
    ASSERT_TRUE(fc.OpenTable(21, &check));
    EXPECT_EQ(CheckChain(head, check, QStringLiteral("1003")), QStringList());

    // The explorer's view of the order: its tender and linked documents, one of them missing.
    TVAccess zahl, doc, fvk, zbd, adl, adr;
    // The first three tables feed the explorer tree, the other three are only read directly
    // further down.
    for (auto [n, c] : {std::pair{25, &zahl}, {39, &doc}, {86, &fvk}, {59, &zbd}, {92, &adl}, {3, &adr}})
      ASSERT_TRUE(fc.OpenTable(n, c)) << n;
    const auto tree = TDocExplorerLogic::LoadProject(head, &zahl, &doc, &fvk);
    EXPECT_EQ(tree.Status, 0);
    const auto* korr = tree.Root.Find(QStringLiteral("Korrespondenz"));
    // The fatal checks on the pointer and on the size come before any child is used, so a wrong
    // tree ends the test instead of crashing it.
    ASSERT_NE(korr, nullptr);
    ASSERT_EQ(korr->Children.size(), 3);
    // In key order: the category "Aufmaß" (its file missing) before "Brief", and the photo of
    // the boiler room the document register holds for the order as well.
    EXPECT_TRUE(korr->Children[0].Text.startsWith(QStringLiteral("!!! Dokument: "))) << korr->Children[0].Text.toStdString();
    EXPECT_TRUE(korr->Children[0].Text.contains(QStringLiteral("\" Aufmaß "))) << korr->Children[0].Text.toStdString();
    EXPECT_TRUE(korr->Children[1].Text.startsWith(QStringLiteral("Dokument: "))) << korr->Children[1].Text.toStdString();
    EXPECT_TRUE(korr->Children[2].Text.contains(QStringLiteral("Foto"))) << korr->Children[2].Text.toStdString();
    const auto* aus = tree.Root.Find(QStringLiteral("Ausschreibung"));
    ASSERT_NE(aus, nullptr);
    ASSERT_EQ(aus->Children.size(), 1);
    ASSERT_EQ(aus->Children[0].Children.size(), 1);
    EXPECT_EQ(aus->Children[0].Children[0].Text, QStringLiteral("Zuschlag für Kreditor 70001"));
    zbd.ClearBuffer();
    zbd.SetIndexNumber(0);
    zbd.SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("1003"));
    zbd.SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("0"));
    // This read also sets the place from which GetNext steps on along index 0, from TRNummer 0 to
    // TRNummer 1, so the two reads cannot be swapped.
    ASSERT_EQ(zbd.GetEqual(), 0);
    EXPECT_EQ(zbd.FieldValue(QStringLiteral("SkontoProz")).trimmed(), QStringLiteral("3"));
    EXPECT_EQ(zbd.FieldValue(QStringLiteral("FaelligTage")).trimmed(), QStringLiteral("30"));
    ASSERT_EQ(zbd.GetNext(), 0);
    EXPECT_EQ(zbd.FieldValue(QStringLiteral("TRNummer")).trimmed(), QStringLiteral("1"));
    adl.ClearBuffer();
    adl.SetIndexNumber(0);
    adl.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1003"));
    adl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    adl.SetFieldValue(QStringLiteral("Index"), QStringLiteral("1"));
    // The entry only has to exist under its three key fields; its contents are not compared.
    EXPECT_EQ(adl.GetEqual(), 0);
    adr.ClearBuffer();
    adr.SetIndexNumber(0);
    adr.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    adr.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10002"));
    adr.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    ASSERT_EQ(adr.GetEqual(), 0);
    EXPECT_EQ(adr.FieldValue(QStringLiteral("Zahlung")).trimmed(), QStringLiteral("0314"));
    // The global pointer is cleared while the controller still exists, otherwise it would point to
    // a destroyed object after the block.
    FormControll = nullptr;
  }
  // The hook that answers "Nein" and the paths were set for the whole process by the demo root
  // helper, so both are taken back for the tests that follow.
  Messages::SetHook(nullptr);
  BTRVI::ResetToInitialValues();
}

}  // namespace
