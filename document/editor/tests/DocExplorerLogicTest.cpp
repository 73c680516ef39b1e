// The project explorer's tree: the head's documents, part payments, linked documents and tenders
// of one project, never those of a neighbouring project key.
#include "DocExplorerLogic.h"

#include "EditorFixture.h"

#include <QFile>

namespace {

// Checks the project tree that LoadProject builds by writing records into a fresh set of data
// files and comparing the node texts it returns. SetUp opens the document and tender files on top
// of those the base fixture provides, the Insert helpers fill them, and Texts flattens one node's
// children for comparison. The tests insert first and load afterwards, because each LoadProject
// result is compared as it came back and is never refreshed.
class DocExplorerLogicTest : public TEditorFixture {
 protected:
  void SetUp() override {
    TEditorFixture::SetUp();
    Doc = OpenFile(39);
    Fvk = OpenFile(86);
    ASSERT_TRUE(QDir().mkpath(FDirPath() + "/DATA/DOC"));
  }
  // Both files are closed before the base class cleans up, so no handle of this class outlives the
  // fixture's own teardown.
  void TearDown() override {
    Doc.reset();
    Fvk.reset();
    TEditorFixture::TearDown();
  }
  // Cuts the 11 characters of "/DATA/BASE/" off the end, so "/x/DATA/BASE/" becomes "/x". The
  // length is cut without comparing the text, so DataDir has to end in exactly this folder with
  // its closing slash.
  QString FDirPath() const { return DataDir().chopped(QStringLiteral("/DATA/BASE/").size()); }
  // A failed ASSERT in here leaves only this helper; the calling test runs on with the record
  // missing.
  void InsertDocument(const QString& project, const QString& textName, const QString& kategorie,
                      const QString& datum, const QString& betr1) {
    Doc->ClearBuffer();
    Doc->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    Doc->SetFieldValue(QStringLiteral("key"), QStringLiteral("MEIER"));
    Doc->SetFieldValue(QStringLiteral("Kommnr"), project);
    Doc->SetFieldValue(QStringLiteral("Textname"), textName);
    Doc->SetFieldValue(QStringLiteral("Kategorie"), kategorie);
    Doc->SetFieldValue(QStringLiteral("datum"), datum);
    Doc->SetFieldValue(QStringLiteral("betr1"), betr1);
    ASSERT_EQ(Doc->Insert(), 0);
  }
  // An empty date is not written at all, so the field stays as ClearBuffer left it. The counter
  // gives each tender of a test its own AusNrID.
  void InsertTender(const QString& project, const QString& ausNr, const QString& datum, const QString& zuschlag) {
    Fvk->ClearBuffer();
    Fvk->SetFieldValue(QStringLiteral("KommNr"), project);
    Fvk->SetFieldValue(QStringLiteral("AusNr"), ausNr);
    if (!datum.isEmpty()) {
      EXPECT_TRUE(Fvk->SetFieldValue(QStringLiteral("Datum"), datum));
    }
    Fvk->SetFieldValue(QStringLiteral("Zuschlag"), zuschlag);
    Fvk->SetFieldValue(QStringLiteral("AusNrID"), QString::number(++FTenderId));
    ASSERT_EQ(Fvk->Insert(), 0);
  }
  // A null node gives an empty list, just like a node without children. Where the difference
  // matters, the node's existence has to be checked separately.
  static QStringList Texts(const TDocExplorerLogic::TNode* n) {
    QStringList t;
    if (n)
      for (const auto& c : n->Children) t << c.Text;
    return t;
  }
  std::unique_ptr<TVAccess> Doc, Fvk;
  int FTenderId = 0;
};

TEST_F(DocExplorerLogicTest, ProjectWithPartPaymentsDocumentsAndTenders) {
  // The empty offer number must leave "Angebot" without children, while the order number must give
  // "Auftrag" exactly one.
  InsertHead({{"RECHNNR", "26/0007"}, {"TRECHNR", "3"}, {"ANGEBOTSNR", ""}, {"AUFTRAGSNR", "26/0002"}});
  // The kind letters decide the wording: A becomes "1.Abschlrechn.", T becomes "2.Teilrechn." and
  // S becomes "Schlussrechnung", which carries no running number.
  InsertPayment(1, "A", "26/0007", "1000");
  InsertPayment(2, "T", "26/0008", "250,5");
  InsertPayment(3, "S", "26/0009", "99");
  // Only brief.doc is put on the disk. The document "Brief" must find it although its name has no
  // extension, while Plan.pdf has no file and must be marked with "!!!".
  QFile present(FDirPath() + "/DATA/DOC/brief.doc");
  ASSERT_TRUE(present.open(QIODevice::WriteOnly));
  present.close();
  // The date is a day number: 45658 is shown as 01.01.2025, and the 0 of the next document leaves
  // the date blank, hence the two spaces before "Keller".
  InsertDocument("1001", "Brief", "Brief", "45658", "Heizung");
  InsertDocument("1001", "Plan.pdf", "Zeichnung", "0", "Keller");
  // A document without a text name gets no node, and its category "Leer" no branch either.
  InsertDocument("1001", "", "Leer", "45658", "");
  // Key 10010 begins with 1001, so a reader that compared only the beginning of the key would take
  // this document into the project.
  InsertDocument("10010", "Fremd", "Brief", "45658", "");
  InsertTender("1001", "A-1", "05.06.2026", "70001");
  InsertTender("1001", "A-2", "", "");
  InsertTender("10010", "B-1", "", "");

  const auto r = TDocExplorerLogic::LoadProject(*Head, Zahl.get(), Doc.get(), Fvk.get());
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(r.Root.Text.startsWith("Projekt      1001 "));
  const QStringList top = Texts(&r.Root);
  // The size is asserted before top[0] is read. The full list of names below also proves that
  // "Angebot" exists, which the later check for no children could not show by itself.
  ASSERT_EQ(top.size(), 8);
  EXPECT_TRUE(top[0].startsWith("Kommission   "));
  EXPECT_EQ(top.mid(1), (QStringList{"Angebot", "Auftrag", "Ausschreibung", "Baustelle", "Rechnung", "Korrespondenz",
                                     "Zeichnung"}));
  EXPECT_EQ(Texts(r.Root.Find("Baustelle")), (QStringList{"Lieferschein", "Bestellung", "Retouren", "Abnahmen"}));
  EXPECT_TRUE(Texts(r.Root.Find("Angebot")).isEmpty());
  ASSERT_EQ(Texts(r.Root.Find("Auftrag")).size(), 1);
  EXPECT_TRUE(Texts(r.Root.Find("Auftrag"))[0].endsWith("  26/0002"));

  const QStringList invoices = Texts(r.Root.Find("Rechnung"));
  ASSERT_EQ(invoices.size(), 3);
  EXPECT_TRUE(invoices[0].startsWith("1.Abschlrechn.: ")) << invoices[0].toStdString();
  EXPECT_TRUE(invoices[1].startsWith("2.Teilrechn.: ")) << invoices[1].toStdString();
  EXPECT_TRUE(invoices[1].endsWith(" 26/0008 250,50 EUR")) << invoices[1].toStdString();
  EXPECT_TRUE(invoices[2].startsWith("Schlussrechnung: ")) << invoices[2].toStdString();

  const auto* korr = r.Root.Find("Korrespondenz");
  ASSERT_NE(korr, nullptr);
  // Two children are left of four inserted documents: the nameless one and the one of project
  // 10010 are not here.
  ASSERT_EQ(korr->Children.size(), 2);
  // The name is the file's path beyond the document folder setting (none here: the whole path).
  const QString& brief = korr->Children[0].Text;
  const QString& plan = korr->Children[1].Text;
  EXPECT_TRUE(brief.startsWith("Dokument: \"")) << brief.toStdString();
  EXPECT_TRUE(brief.endsWith("data\\doc\\brief.doc\" Brief 01.01.2025 Heizung")) << brief.toStdString();
  EXPECT_TRUE(plan.startsWith("!!! Dokument: \"")) << plan.toStdString();
  EXPECT_TRUE(plan.endsWith("data\\doc\\plan.pdf\" Zeichnung  Keller")) << plan.toStdString();
  EXPECT_NE(korr->Children[0].Data, 0);
  EXPECT_NE(korr->Children[0].Data, korr->Children[1].Data);

  const auto* aus = r.Root.Find("Ausschreibung");
  ASSERT_NE(aus, nullptr);
  ASSERT_EQ(aus->Children.size(), 2);
  // The year is shortened to two digits, and a tender without a date ends right after its number.
  // Only A-1 has an award, so it has a child line.
  EXPECT_EQ(aus->Children[0].Text, "AusNr.  A-1  05.06.26");
  EXPECT_EQ(Texts(&aus->Children[0]), QStringList{"Zuschlag für Kreditor 70001"});
  EXPECT_EQ(aus->Children[1].Text, "AusNr.  A-2");
}

TEST_F(DocExplorerLogicTest, InvoiceLinesByKindAndParts) {
  struct Case {
    const char* kennz;
    const char* trechnr;
    bool payments;
    const char* prefix;
  };
  // The small r gives a repair invoice whatever follows; for the capital R the TRECHNR decides, 1
  // for a plain invoice and 3 for a part invoice.
  const Case cases[] = {{"r", "1", false, "Rep.Rechnung "},
                        {"R", "1", false, "Rechnung     "},
                        {"R", "3", false, "Teilrechnung "}};
  int project = 2000;
  for (const Case& c : cases) {
    // Each pass takes its own key, 2001 to 2003, because the heads of earlier passes stay in the
    // file.
    ++project;
    const QString n = QString::number(project);
    InsertHead({{"KENNZ", c.kennz}, {"RECHNNR", "R-" + n}, {"TRECHNR", c.trechnr}, {"ANGEBOTSNR", "A-" + n},
                {"GUTSCHRNR", "G-" + n}},
               n);
    // The document and tender files may be null; the branches fed by the head itself must still be
    // filled.
    const auto r = TDocExplorerLogic::LoadProject(*Head, Zahl.get(), nullptr, nullptr);
    EXPECT_FALSE(Texts(&r.Root).first().startsWith("Kommission")) << c.kennz;
    const QStringList invoices = Texts(r.Root.Find("Rechnung"));
    ASSERT_EQ(invoices.size(), 2) << c.kennz;
    EXPECT_TRUE(invoices[0].startsWith(c.prefix)) << invoices[0].toStdString();
    EXPECT_TRUE(invoices[0].endsWith("  R-" + n));
    EXPECT_TRUE(invoices[1].startsWith("Gutschrift   "));
    EXPECT_EQ(Texts(r.Root.Find("Angebot")).size(), 1);
  }
}

}  // namespace
