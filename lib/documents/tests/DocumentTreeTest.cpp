// The register tree without a window: the six views over one small register, replacements,
// dates, the account filter, the lists, progress and stop, and the file markers.
#include "AppCoreFixture.h"
#include "BTRVIParams.h"
#include "DMGlobal.h"
#include "DocumentTree.h"
#include "ZRFunctionsLib.h"

#include <QFile>

using archivon::TDocTreeBuilder;

namespace {

// One register entry as text, in the order the sample rows are written in; the rows are filled by
// position, so moving a member shifts their values.
struct TDocRow {
  const char *KZ, *Konto, *Key, *Kommnr, *Kategorie, *Datum, *Textname, *Name2, *Anrede;
};

// Gives each test its own register under FRoot, with the working directory moved there. The tests
// fill it through Add or AddSamples, build a model with TDocTreeBuilder and compare what Lines
// reads from it.
class DocumentTreeTest : public AppCoreFixture {
 protected:
  // The directories and BTRVI paths are set before the data module is created and the register
  // opened, so that table 39 is opened with the test's paths in place.
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
    BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
    BTRVI::Pfad[6] = BTRVI::DataDir;
    BTRVI::Pfad[5] = QString();  // the document directory: root DATA\DOC
    QDir().mkpath(FRoot + QStringLiteral("DATA/DOC"));
    FDM = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Documents);
    FDM->OpenTableByNumber(39, FDM->DOC);
  }
  // Undoes SetUp in reverse: the data module goes first, while the working directory and the base
  // fixture are still in place.
  void TearDown() override {
    FDM.reset();
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  void Add(const TDocRow& r) {
    btrv::TBTRVTable& t = FDM->DOC;
    t.Append();
    // Every value goes in as text, so a row can hold a date that is no number, such as "abc".
    auto set = [&](const char* f, const char* v) { t.FieldByName(QLatin1String(f)).SetAsString(QString::fromUtf8(v)); };
    set("KZ", r.KZ), set("konto", r.Konto), set("key", r.Key), set("Kommnr", r.Kommnr), set("Kategorie", r.Kategorie);
    set("datum", r.Datum), set("Textname", r.Textname), set("Name2", r.Name2), set("anrede", r.Anrede);
    t.Post();
  }
  // Five entries, three of kind D and one each of K and P. Between them they cover a blank
  // account, project, category and name, a blank date and one that is no number, and one account
  // whose two entries differ in Name2.
  void AddSamples() {
    const TDocRow rows[] = {
        {"D", "10001", "MUSTERMANN", "1003", "Foto", "45658", "heizraum.png", "Mustermann", "Sehr geehrter Herr"},
        {"D", "10001", "MUSTERMANN", "", "Brief", "45660", "brief", "Anders", ""},
        {"D", "", "OHNE", "1003", "", "", "leer.txt", "", "Sehr geehrter Herr"},
        {"K", "70001", "HEIZTECHNIK", "", "Preisliste", "abc", "preise.pdf", "Heiztechnik", ""},
        {"P", "1001", "KELLER", "2001", "Schulung", "45658", "schulung.txt", "Keller", ""},
    };
    for (const TDocRow& r : rows) Add(r);
  }
  // The tree as lines: "text" for groups, "  text" for documents.
  static QStringList Lines(const QStandardItemModel& m) {
    QStringList out;
    // The model holds a single root item, named after the view; groups are its children and
    // documents theirs. The root itself is not listed.
    const QStandardItem* root = m.item(0);
    for (int g = 0; g < root->rowCount(); ++g) {
      out << root->child(g)->text();
      for (int d = 0; d < root->child(g)->rowCount(); ++d) out << QStringLiteral("  ") + root->child(g)->child(d)->text();
    }
    return out;
  }
  QString FOldDir;
  std::unique_ptr<libcommon::TDM_Global> FDM;
};

// Builds each view from the same five entries. In the customer view both entries of 10001 fall
// into one group with one label, although their Name2 differ, and an empty Name2 shows as "-".
TEST_F(DocumentTreeTest, SixViewsGroupLabelAndReplace) {
  AddSamples();
  struct TCase {
    int View;
    QStringList Expected;
  };
  // Inside a group the expected order follows the date text: a blank comes before "45658", and
  // "45660" before "abc". That is why "(Kein Datum)" stands first under 1003 but last under "(ohne
  // Projekt)".
  const TCase cases[] = {
      {archivon::dvKunden,
       {"(ohne Nummer) | -", "  (Kein Datum) | leer.txt", "10001 | Mustermann", "  01.01.2025 | heizraum.png",
        "  03.01.2025 | brief"}},
      {archivon::dvLieferanten, {"70001 | Heiztechnik", "  (Kein Datum) | preise.pdf"}},
      {archivon::dvMitarbeiter, {"1001 | Keller", "  01.01.2025 | schulung.txt"}},
      {archivon::dvProjekte,
       {"(ohne Projekt)", "  03.01.2025 | brief", "  (Kein Datum) | preise.pdf", "1003", "  (Kein Datum) | leer.txt",
        "  01.01.2025 | heizraum.png", "2001", "  01.01.2025 | schulung.txt"}},
      {archivon::dvKategorie,
       {"(ohne Kategorie)", "  (Kein Datum) | (ohne Nummer) | OHNE | 1003 | leer.txt", "Brief",
        "  03.01.2025 | 10001 | MUSTERMANN | (ohne Projekt) | brief", "Foto",
        "  01.01.2025 | 10001 | MUSTERMANN | 1003 | heizraum.png", "Preisliste",
        "  (Kein Datum) | 70001 | HEIZTECHNIK | (ohne Projekt) | preise.pdf", "Schulung",
        "  01.01.2025 | 1001 | KELLER | 2001 | schulung.txt"}},
      // Ordered by the date text: the blank and the non-number date both show "(Kein Datum)"
      // and, not being adjacent, form two groups.
      {archivon::dvDatum,
       {"(Kein Datum)", "  (ohne Nummer) | OHNE | 1003 | leer.txt", "01.01.2025",
        "  10001 | MUSTERMANN | 1003 | heizraum.png", "  1001 | KELLER | 2001 | schulung.txt", "03.01.2025",
        "  10001 | MUSTERMANN | (ohne Projekt) | brief", "(Kein Datum)",
        "  70001 | HEIZTECHNIK | (ohne Projekt) | preise.pdf"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.View);
    TDocTreeBuilder builder(FDM->DOC);
    builder.SetView(c.View);
    QStandardItemModel model;
    // Starts at -1 so that a build that never sets the total cannot pass.
    int total = -1;
    // The result counts the entries walked, not those shown: the supplier view lists one document
    // and still returns 5.
    EXPECT_EQ(builder.Build(model, nullptr, nullptr, {}, &total), 5);
    EXPECT_EQ(total, 5);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.item(0)->text(), archivon::DocViewName(c.View));
    EXPECT_EQ(Lines(model), c.Expected);
  }
}

TEST_F(DocumentTreeTest, EmptyRegisterAndClosedRegisterShowTheRootAlone) {
  // The open, empty register has to come first, because the second pass closes it for the rest of
  // the test.
  for (bool open : {true, false}) {
    if (!open) FDM->DOC.Close();
    TDocTreeBuilder builder(FDM->DOC);
    builder.SetView(archivon::dvKunden);
    QStandardItemModel model;
    int total = -1;
    EXPECT_EQ(builder.Build(model, nullptr, nullptr, {}, &total), 0);
    EXPECT_EQ(total, 0);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.item(0)->text(), QStringLiteral("Kunden"));
    EXPECT_EQ(model.item(0)->rowCount(), 0);
    // Without a current entry there is nothing that could belong to the view.
    EXPECT_FALSE(builder.RecordMatchesView());
  }
}

TEST_F(DocumentTreeTest, AccountFilterListsAndProgress) {
  AddSamples();
  TDocTreeBuilder builder(FDM->DOC);
  builder.SetView(archivon::dvKategorie);
  // The blanks around the number must not matter; the second argument switches the filter on.
  builder.SetAccountFilter(QStringLiteral(" 10001 "), true);
  QStandardItemModel model;
  QStringList categories, salutations;
  builder.Build(model, &categories, &salutations);
  EXPECT_EQ(Lines(model), (QStringList{"Brief", "  03.01.2025 | 10001 | MUSTERMANN | (ohne Projekt) | brief", "Foto",
                                       "  01.01.2025 | 10001 | MUSTERMANN | 1003 | heizraum.png"}));
  // The lists follow the filter as well: the categories of the other accounts are missing, and the
  // blank salutation of the second entry is not offered.
  EXPECT_EQ(categories, (QStringList{"Brief", "Foto"}));
  EXPECT_EQ(salutations, QStringList{"Sehr geehrter Herr"});
  builder.SetAccountFilter(QStringLiteral("10001"), false);
  builder.Build(model);
  // With the filter off the number is ignored and all five categories return, the blank one
  // included. The model is the one built before, so this also shows that a build replaces the old
  // content.
  EXPECT_EQ(model.item(0)->rowCount(), 5);

  // Progress every 10 records; a false answer (the window closing) stops the build.
  for (int i = 0; i < 20; ++i) Add({"D", "20000", "K", "", "Massen", "45658", "x.txt", "", ""});
  QList<int> steps;
  // The comma expression records the step and then answers true, so the build goes on through all
  // 5 + 20 = 25 entries.
  EXPECT_EQ(builder.Build(model, nullptr, nullptr, [&](int walked, int) { return steps << walked, true; }), 25);
  // The first call comes before any entry is walked, and none follows for the last five.
  EXPECT_EQ(steps, (QList<int>{0, 10, 20}));
  // The answer is true at 0 and false at 10, so the build ends with 10 entries walked.
  EXPECT_EQ(builder.Build(model, nullptr, nullptr, [](int walked, int) { return walked < 10; }), 10);
}

TEST_F(DocumentTreeTest, FileNamesAndMarkers) {
  struct TCase {
    const char *In, *Out;
  };
  // The pair "a.langename" and "a.abcde" lies on both sides of the six-character limit, and in
  // "ord.ner\\brief" the dot belongs to the folder and must not count.
  const TCase ext[] = {{"brief", "brief.doc"}, {"brief.pdf", "brief.pdf"}, {"a.langename", "a.langename.doc"},
                       {"a.abcde", "a.abcde"}, {"ord.ner\\brief", "ord.ner\\brief.doc"}};
  for (const TCase& c : ext) EXPECT_EQ(archivon::ZRFunctionsLib::AddDocExtension(QLatin1String(c.In)), QLatin1String(c.Out));

  // Lower-cased names find their files; a file deleted outside shows image 3 once tested.
  QFile f(FRoot + QStringLiteral("DATA/DOC/Heizraum.PNG"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Both entries share account and date, so they land in one group, where the checks expect the
  // first one added as child 0.
  Add({"D", "10001", "M", "", "Foto", "45658", "Heizraum.PNG", "", ""});
  Add({"D", "10001", "M", "", "Foto", "45658", "fehlt", "", ""});
  TDocTreeBuilder builder(FDM->DOC);
  builder.SetView(archivon::dvKunden);
  QStandardItemModel model;
  builder.Build(model);
  QStandardItem* group = model.item(0)->child(0);
  ASSERT_EQ(group->rowCount(), 2);
  EXPECT_EQ(group->data(archivon::DocStateImageRole).toInt(), archivon::niGroup);
  QStandardItem* present = group->child(0);
  QStandardItem* missing = group->child(1);
  // Building does not look at the disk; a document stays unchecked until NodeFileExists is asked.
  EXPECT_EQ(present->data(archivon::DocStateImageRole).toInt(), archivon::niUnchecked);
  EXPECT_FALSE(present->data(archivon::DocBookmarkRole).toByteArray().isEmpty());
  // The call also stores its finding in the node's state image, which the next line reads.
  EXPECT_TRUE(TDocTreeBuilder::NodeFileExists(present));
  EXPECT_EQ(present->data(archivon::DocStateImageRole).toInt(), archivon::niFilePresent);
  // "fehlt" has no file under DATA/DOC, so the same call marks this node as missing.
  EXPECT_FALSE(TDocTreeBuilder::NodeFileExists(missing));
  EXPECT_EQ(missing->data(archivon::DocStateImageRole).toInt(), archivon::niFileMissing);
  // Testing a node does not move the register.
  const QByteArray before = FDM->DOC.GetBookmark();
  ASSERT_TRUE(f.remove());
  // The node was marked present above; the second call has to look at the disk again rather than
  // trust that mark.
  EXPECT_FALSE(TDocTreeBuilder::NodeFileExists(present));
  EXPECT_EQ(present->data(archivon::DocStateImageRole).toInt(), archivon::niFileMissing);
  EXPECT_EQ(FDM->DOC.GetBookmark(), before);
  // A group stands for no file, so the answer is false.
  EXPECT_FALSE(TDocTreeBuilder::NodeFileExists(group));
}

TEST_F(DocumentTreeTest, Dates) {
  EXPECT_EQ(archivon::FormatDocDate(QStringLiteral("45658")), QStringLiteral("01.01.2025"));
  EXPECT_EQ(archivon::FormatDocDate(QStringLiteral(" 45658 ")), QStringLiteral("01.01.2025"));
  // "1e400" is written as a number but exceeds the range of a double, so it has to end like the
  // texts that are no number.
  for (const char* bad : {"", "   ", "abc", "1e400"})
    EXPECT_EQ(archivon::FormatDocDate(QLatin1String(bad)), QStringLiteral("(Kein Datum)")) << bad;
}

}  // namespace

namespace {

// The builder and its table stay open throughout, so the second build has to pick up an entry it
// did not write itself.
TEST_F(DocumentTreeTest, AnEntryAddedThroughAnotherOpeningIsListedByTheNextBuild) {
  TDocTreeBuilder builder(FDM->DOC);
  builder.SetView(archivon::dvLieferanten);
  QStandardItemModel model;
  builder.Build(model);
  EXPECT_EQ(model.item(0)->rowCount(), 0);
  {
    // The second data module lives in its own block, so it is gone again before the next build.
    libcommon::TDM_Global other(libcommon::TLibraryVariant::Documents);
    other.OpenTableByNumber(39, other.DOC);
    other.DOC.Append();
    other.DOC.FieldByName(QStringLiteral("KZ")).SetAsString(QStringLiteral("K"));
    other.DOC.FieldByName(QStringLiteral("konto")).SetAsString(QStringLiteral("70001"));
    other.DOC.FieldByName(QStringLiteral("Textname")).SetAsString(QStringLiteral("preisliste.pdf"));
    other.DOC.Post();
  }
  builder.Build(model);
  ASSERT_EQ(model.item(0)->rowCount(), 1);
  // Name2 and the date were never set on the entry, which gives the "-" here and "(Kein Datum)"
  // below.
  EXPECT_EQ(model.item(0)->child(0)->text(), QStringLiteral("70001 | -"));
  EXPECT_EQ(model.item(0)->child(0)->child(0)->text(), QStringLiteral("(Kein Datum) | preisliste.pdf"));
}

// Two openings of one register play two workstations. The first has lock and wait flags set, the
// second holds an entry, and the build must get past it.
TEST_F(DocumentTreeTest, TheBuildReadsWithoutRecordLocksAndKeepsNone) {
  AddSamples();
  // The register opened with record locks, as a new file is; another workstation edits an entry.
  FDM->DOC.SetLockFlags({btrv::tfSingleLock, btrv::tfWait});
  libcommon::TDM_Global other(libcommon::TLibraryVariant::Documents);
  other.OpenTableByNumber(39, other.DOC);
  // Without tfWait, unlike the first opening, so this side does not wait for a lock held
  // elsewhere.
  other.DOC.SetLockFlags({btrv::tfSingleLock});
  other.DOC.SetIndexName(QStringLiteral("0"));
  other.DOC.First();
  TDocTreeBuilder builder(FDM->DOC);
  builder.SetView(archivon::dvKategorie);
  QStandardItemModel model;
  int walked = 0;
  // The walk includes the entry the other opening has just read with its lock flag; the build must
  // neither fail on it nor skip it.
  ASSERT_NO_THROW(walked = builder.Build(model));
  EXPECT_EQ(walked, 5);
  // Five categories with one document each make ten lines.
  EXPECT_EQ(Lines(model).size(), 10);
  // No entry stays locked by the build: the other workstation locks each in turn.
  for (other.DOC.First(); !other.DOC.Eof(); other.DOC.Next()) SUCCEED();
  EXPECT_EQ(other.DOC.RecordCount(), 5);
  // The build may read without locks, but the caller's lock flags must be in force again
  // afterwards.
  EXPECT_TRUE(FDM->DOC.LockFlags().Contains(btrv::tfSingleLock));
}

}  // namespace
