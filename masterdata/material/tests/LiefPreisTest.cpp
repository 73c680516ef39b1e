// Supplier prices: the row rules as a table, the 500-row page over real files (paging both
// ways, a short backward page), the take-over with the calculation price, Prepare's result,
// cell widths against the field widths, and the window's editing of rows.

#include <gtest/gtest.h>

#include <QTableView>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "../../../core/tests/MemoryCompanyStore.h"
#include "BTRVIParams.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "LiefPreis.h"
#include "Messages.h"
#include "TVAccess.h"
#include "MasterDataFiles.h"

namespace {

// A row holding only prices and discounts.
TLiefPreisRow Prices(double vk, double rab1, double rab2, double ek) {
  TLiefPreisRow row;
  row.VK = vk;
  row.Rab1 = rab1;
  row.Rab2 = rab2;
  row.EK = ek;
  return row;
}

TEST(SupplierPriceRules, PricesAndDiscountsFollowEachOther) {
  // before is the row with the new value already in it, and column tells which cell was edited.
  // The same numbers can lead to different results, because the column decides which price is
  // derived from the other.
  struct Case {
    const char* what;
    TLiefPreisRow before;
    int column;
    double vk, r1, r2, ek;
  } cases[] = {
      {"list price 100, discounts 10 and 5", Prices(100, 10, 5, 0), lpRabatt2, 100, 10, 5, 85.5},
      {"purchase 85.50 back", Prices(0, 10, 5, 85.5), lpEinkauf, 100, 10, 5, 85.5},
      {"no discount, 200 and 150 typed", Prices(200, 0, 0, 150), lpEinkauf, 200, 25, 0, 150},
      {"list price without purchase", Prices(200, 0, 0, 0), lpVerkauf, 200, 0, 0, 200},
      {"discount 100", Prices(50, 100, 0, 0), lpRabatt1, 50, 100, 0, 0},
      {"list price 0", Prices(0, 10, 0, 9), lpRabatt1, 0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both discounts apply one after the other: 100 * 0.90 * 0.95 = 85.50. Editing the purchase
    // price goes the other way, 85.50 / 0.855 = 100. With both prices given and no discount, the
    // first discount is derived: 150 of 200 makes 25 percent. A discount of 100 gives a purchase
    // price of 0.
    TLiefPreisRow row = c.before;
    TLiefPreisPage::CellEdited(row, c.column);
    EXPECT_NEAR(row.VK, c.vk, 1e-6);
    EXPECT_NEAR(row.Rab1, c.r1, 1e-6);
    EXPECT_NEAR(row.Rab2, c.r2, 1e-6);
    EXPECT_NEAR(row.EK, c.ek, 1e-6);
    // An edit of a price or discount stamps the row with today's date; the order number below does
    // not, so the date tells the age of the price and not of the row.
    EXPECT_EQ(row.Aenderung, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  }
  TLiefPreisRow untouched;
  TLiefPreisPage::CellEdited(untouched, lpBestell);
  EXPECT_TRUE(untouched.Aenderung.isEmpty());
}

class SupplierPrices : public TMasterDataFiles {
 protected:
  void SetUp() override {
    TMasterDataFiles::SetUp();
    // A fatal failure in the base class returns from its SetUp alone; without this check the
    // tables would be opened on files that may not be there.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FFc->OpenTable(7, &FLip));
    ASSERT_TRUE(FFc->OpenTable(6, &FMat));
  }
  void TearDown() override {
    // The accesses are closed before the base class tears down the files they are open on. The
    // hook is cleared because it would stay set for the next test.
    FLip.Close();
    FMat.Close();
    SetLief_PreisHook({});
    TMasterDataFiles::TearDown();
  }
  void AddPrice(const QString& article, const QString& supplier, const QString& ek, const QString& bestell = {}) {
    // The access is used again for each row, and without clearing it the fields not set here would
    // carry over from the record before.
    FLip.ClearBuffer();
    FLip.SetFieldValue(QStringLiteral("P_Konto"), article);
    FLip.SetFieldValue(QStringLiteral("LifNr"), supplier);
    FLip.SetFieldValue(QStringLiteral("Name"), QStringLiteral("Lieferant ") + supplier);
    FLip.SetFieldValue(QStringLiteral("EK"), ek);
    FLip.SetFieldValue(QStringLiteral("Bestell"), bestell);
    ASSERT_EQ(FLip.Insert(), 0);
  }
  // Four digits with leading zeros, as in A0007, make the text order of the key the same as the
  // number order, which the page tests count on.
  static QString Article(int i) { return QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')); }
  int Count(const QString& article) {
    int n = 0;
    FLip.ClearBuffer();
    FLip.SetIndexNumber(0);
    FLip.SetFieldValue(QStringLiteral("P_Konto"), article);
    // Starts at the first row of the article, whatever its supplier, and stops at the first row of
    // another one or at the end of the file. This works because index 0 keeps the rows of an
    // article together.
    for (int s = FLip.GetGreaterOrEqual(); s == 0 && FLip.FieldValue(QStringLiteral("P_Konto")).trimmed() == article;
         s = FLip.GetNext())
      ++n;
    return n;
  }

  // The test's own accesses, apart from those of the page or window under test. They prepare rows
  // and read back what was really stored.
  TVAccess FLip, FMat;
};

TEST_F(SupplierPrices, PagesOfFiveHundredOverlapByOneRowAndAShortBackwardPageStartsAtTheTop) {
  for (int i = 0; i < 600; ++i) AddPrice(Article(i), QStringLiteral("L1"), QStringLiteral("1"));
  // A price of another supplier for an article in the middle of the range. If the paging did not
  // keep to L1, it would shift the rows and counts below.
  AddPrice(QStringLiteral("A0001"), QStringLiteral("L2"), QStringLiteral("1"));
  TVAccess lip, mat;
  ASSERT_TRUE(FFc->OpenTable(7, &lip));
  TLiefPreisPage page(&lip, &mat);
  page.LiefNr = QStringLiteral("L1");
  page.KeyNumber = 1;
  ASSERT_EQ(page.FirstPage(), 0);
  EXPECT_EQ(page.Gelesen(), 500);
  EXPECT_EQ(page.Row(0).ArtikelNr, Article(0));
  EXPECT_EQ(page.Row(499).ArtikelNr, Article(499));
  ASSERT_EQ(page.NextPage(), 0);
  // The last row of a page is the first of the next, so the second page runs from 499 to 599: 101
  // rows and not 100.
  EXPECT_EQ(page.Gelesen(), 101);
  EXPECT_EQ(page.Row(0).ArtikelNr, Article(499));
  EXPECT_EQ(page.Row(100).ArtikelNr, Article(599));
  EXPECT_TRUE(page.Row(101).Empty());
  EXPECT_NE(page.NextPage(), 0);  // the page did not fill up
  // Backwards the overlap is the same: the page ends with article 499, which was on top before,
  // and reaches back 500 rows to article 0.
  ASSERT_EQ(page.PreviousPage(), 0);
  EXPECT_EQ(page.Row(0).ArtikelNr, Article(0));
  EXPECT_EQ(page.Row(499).ArtikelNr, Article(499));
  EXPECT_EQ(page.PreviousPage(), 99);  // nothing of L1 before the first row

  page.SearchArticle(Article(100));
  EXPECT_EQ(page.Row(0).ArtikelNr, Article(100));
  // Fewer than 500 rows lie before article 100. The short page must still begin at row 0 with
  // article 0 and end with article 100, with empty rows after it and not before.
  ASSERT_EQ(page.PreviousPage(), 0);
  EXPECT_EQ(page.Gelesen(), 101);
  EXPECT_EQ(page.Row(0).ArtikelNr, Article(0));
  EXPECT_EQ(page.Row(100).ArtikelNr, Article(100));
  EXPECT_TRUE(page.Row(101).Empty());
  lip.Close();
}

// A page read in blocks of records holds what one read per record gave, decoded as the
// control decodes each field, and leaves the file on the same record: the paging and the
// edits after it start from there.
class SupplierPricePages : public SupplierPrices {
 protected:
  // One page together with the accesses it works on. Page is declared last and so destroyed first,
  // while the accesses it points to still exist.
  struct TRoad {
    TVAccess Lip, Mat;
    std::unique_ptr<TLiefPreisPage> Page;
  };
  void OpenRoad(TRoad& r, bool recordByRecord, const QString& supplier, const QString& article, int key) {
    ASSERT_TRUE(FFc->OpenTable(7, &r.Lip));
    r.Page = std::make_unique<TLiefPreisPage>(&r.Lip, &r.Mat);
    // Has to be set before the first read, as it chooses between reading in blocks and reading one
    // record at a time. The rest of the set-up is the same for both ways.
    r.Page->RecordByRecord = recordByRecord;
    r.Page->LiefNr = supplier;
    r.Page->ArtikelNr = article;
    r.Page->KeyNumber = key;
  }
  static QString Describe(const TLiefPreisRow& r) {
    // Seventeen significant digits tell any two different doubles apart, so a price decoded with a
    // tiny deviation shows up as a different text. Position is included, so equal values from the
    // wrong record do not pass either.
    return QStringList{r.ArtikelNr, r.LiefNr, r.BestellNr, r.Bezeichnung, r.Name, QString::number(r.VK, 'g', 17),
                       QString::number(r.Rab1, 'g', 17), QString::number(r.Rab2, 'g', 17),
                       QString::number(r.EK, 'g', 17), r.WarenGr, r.RabattGr, QString::number(r.PreisEinh, 'g', 17),
                       r.Aenderung, QString::number(r.Position)}
        .join(QLatin1Char('|'));
  }
  static QStringList Rows(const TLiefPreisPage& p) {
    QStringList rows;
    // Goes over the full page and not just the rows read, so that rows left over from a longer
    // page before are found.
    for (int i = 0; i < TLiefPreisPage::kRows; ++i) rows << Describe(p.Row(i));
    return rows;
  }
  // The rows as the control's field texts give them, each record read by its position.
  QStringList FieldTexts(const TLiefPreisPage& p) {
    QStringList rows;
    for (int i = 0; i < TLiefPreisPage::kRows; ++i) {
      const TLiefPreisRow& got = p.Row(i);
      TLiefPreisRow r;
      // Position 0 marks an empty row. It is compared with a default row, and no record is read
      // for it.
      if (got.Position != 0) {
        FLip.SetPosition(got.Position);
        EXPECT_EQ(FLip.GetDirect(), 0);
        // Blanks are trimmed before the text is cut to its width; the other way round, leading
        // blanks would use up some of the characters.
        auto text = [this](const char* f, int width) { return FLip.FieldValue(QString::fromLatin1(f)).trimmed().left(width); };
        auto number = [this](const char* f) {
          return TVAFieldCodec::ToDouble(*FLip.FindField(QString::fromLatin1(f)), FLip.Buffer(), FLip.BufferCapacity());
        };
        // The values follow the order of the members in TLiefPreisRow. The 0 stands for PreisEinh,
        // which is not taken from the price record, so the page has to leave it at 0.
        r = {text("P_Konto", 15), text("LifNr", 10), text("Bestell", 15), text("Bez", 40), text("Name", 30),
             number("VK"), number("Rab1"), number("Rab2"), number("EK"), text("H_WarGrp", 3), text("RabGrp", 5),
             0, text("Aenderung", 10), got.Position};
      }
      rows << Describe(r);
    }
    return rows;
  }
  // What the access is left with after a step. Two ways of reading can give equal rows and still
  // stop on different records, and the next paging or edit would then go wrong.
  struct TState {
    int Position, Status;
    QByteArray Buffer;
    bool operator==(const TState&) const = default;
  };
  static TState State(const TVAccess& a) {
    // The bytes are copied, so the state stays as it was when the access reads on. Just the length
    // of the current record is taken, as the buffer may hold old data behind it.
    return {a.Position(), a.Status(), QByteArray(reinterpret_cast<const char*>(a.Buffer()), a.DataLength())};
  }
};

TEST_F(SupplierPricePages, ABlockReadPageEqualsTheRecordByRecordPage) {
  // L0 and L2 around the measured L1; L2 ends the key with exactly one page of prices.
  for (int i = 0; i < 10; ++i) AddPrice(Article(i), QStringLiteral("L0"), QStringLiteral("3"));
  for (int i = 0; i < 1000; ++i) {
    FLip.ClearBuffer();
    FLip.SetFieldValue(QStringLiteral("P_Konto"), Article(i));
    FLip.SetFieldValue(QStringLiteral("LifNr"), QStringLiteral("L1"));
    // Order numbers run against the article numbers: A0000 has B0999, A0499 has B0500. A search by
    // order number that went on in article order would give other rows.
    FLip.SetFieldValue(QStringLiteral("Bestell"), QStringLiteral("B%1").arg(999 - i, 4, 10, QLatin1Char('0')));
    // umlauts and a character of the upper half, a closing no-break space, leading blanks
    FLip.SetFieldValue(QStringLiteral("Bez"), QStringLiteral("Rohr ½ Zoll %1\u00a0").arg(i));
    FLip.SetFieldValue(QStringLiteral("Name"), QStringLiteral("  Müller & Söhne"));
    FLip.SetFieldValue(QStringLiteral("VK"), QStringLiteral("%1,5").arg(100 + i));
    FLip.SetFieldValue(QStringLiteral("Rab1"), QStringLiteral("10"));
    // Every third row leaves the second discount empty, so the decoding of an empty number is
    // compared as well.
    FLip.SetFieldValue(QStringLiteral("Rab2"), i % 3 ? QStringLiteral("2,5") : QString());
    FLip.SetFieldValue(QStringLiteral("EK"), QStringLiteral("%1,25").arg(80 + i));
    FLip.SetFieldValue(QStringLiteral("H_WarGrp"), QStringLiteral("ÖL"));
    FLip.SetFieldValue(QStringLiteral("RabGrp"), QStringLiteral("R%1").arg(i % 7));
    FLip.SetFieldValue(QStringLiteral("Aenderung"), QStringLiteral("01.12.2026"));
    ASSERT_EQ(FLip.Insert(), 0);
  }
  for (int i = 0; i < 500; ++i) AddPrice(Article(i), QStringLiteral("L2"), QStringLiteral("4"), QStringLiteral("X"));

  using TStep = std::pair<const char*, std::function<int(TLiefPreisPage&)>>;
  const TStep first{"first page", [](TLiefPreisPage& p) { return p.FirstPage(); }};
  const TStep next{"next page", [](TLiefPreisPage& p) { return p.NextPage(); }};
  const TStep previous{"previous page", [](TLiefPreisPage& p) { return p.PreviousPage(); }};
  const TStep again{"page again", [](TLiefPreisPage& p) { return p.RereadPage(); }};
  // The two searches are wrapped to return 0, so that they fit among the steps, whose return
  // values are compared.
  const TStep search{"from A0700", [](TLiefPreisPage& p) { p.SearchArticle(QStringLiteral("A0700")); return 0; }};
  const TStep order{"from order B0500", [](TLiefPreisPage& p) { p.SearchOrder(QStringLiteral("B0500")); return 0; }};
  // The steps of a case run one after the other on the same page, so each begins where the one
  // before ended. L15 sorts between L1 and L2 and finds a foreign record at its start, while L9
  // lies behind the last key and finds none.
  struct Case {
    const char* what;
    QString supplier, article;
    int key;
    std::vector<TStep> steps;
  } cases[] = {
      // 0-499, 499-998 (a full page followed by more), the short 998-999, none after it; back
      // again, beyond the first row; a short backward page
      {"supplier pages", "L1", "", 1, {first, next, next, next, previous, previous, previous, again, search, previous}},
      {"the supplier ends the key after one full page", "L2", "", 1, {first, next, previous}},
      {"a supplier without prices", "L15", "", 1, {first, next}},
      {"a supplier beyond the last", "L9", "", 1, {first}},
      {"prices of one article", "", "A0005", 0, {first, again}},
      {"order numbers on into the next supplier", "L1", "", 1, {order, again}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both ways read the same file through accesses of their own, so neither moves the other's
    // position.
    TRoad blocks, single;
    OpenRoad(blocks, false, c.supplier, c.article, c.key);
    OpenRoad(single, true, c.supplier, c.article, c.key);
    for (const TStep& step : c.steps) {
      SCOPED_TRACE(step.first);
      EXPECT_EQ(step.second(*blocks.Page), step.second(*single.Page));
      EXPECT_EQ(blocks.Page->Gelesen(), single.Page->Gelesen());
      const QStringList rows = Rows(*blocks.Page);
      EXPECT_EQ(rows, Rows(*single.Page));
      // A check against the records themselves: if both ways decoded a field wrongly in the same
      // manner, comparing them with each other would not show it.
      EXPECT_EQ(rows, FieldTexts(*blocks.Page));
      EXPECT_TRUE(State(blocks.Lip) == State(single.Lip));
      // the engine's place in the key too
      const int32_t b = blocks.Lip.GetNext() == 0 ? blocks.Lip.Position() : -1;
      // Equal buffers do not prove an equal place in the index, but the record that follows does;
      // -1 stands for the end. The probe moves both accesses alike, so the next step still starts
      // from the same place on each side.
      const int32_t s = single.Lip.GetNext() == 0 ? single.Lip.Position() : -1;
      EXPECT_EQ(b, s);
    }
    blocks.Lip.Close();
    single.Lip.Close();
  }
}

TEST_F(SupplierPrices, TakeOverGivesTheCalculationPricePerPriceUnitWithoutPostingTheMaterial) {
  FMat.ClearBuffer();
  FMat.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("4711"));
  FMat.SetFieldValue(QStringLiteral("Einkauf"), QStringLiteral("50"));
  FMat.SetFieldValue(QStringLiteral("Verkauf"), QStringLiteral("300"));
  // The material's own purchase price of 50 differs from the supplier's 80, so the result shows
  // which one was used: 80 * 1.25 = 100, and the 10 of M_Gemkosten brings it to 110.00. With 50 it
  // would stay far below that.
  FMat.SetFieldValue(QStringLiteral("Zus_Faktor1"), QStringLiteral("1,25"));
  FMat.SetFieldValue(QStringLiteral("M_Gemkosten"), QStringLiteral("10"));
  FMat.SetFieldValue(QStringLiteral("Preiseinheit"), QStringLiteral("100"));
  ASSERT_EQ(FMat.Insert(), 0);
  AddPrice(QStringLiteral("4711"), QStringLiteral("L1"), QStringLiteral("80"), QStringLiteral("B-1"));

  for (bool perUnit : {false, true}) {
    SCOPED_TRACE(perUnit);
    // The setting is global and read by the window, so it is set before the window is created.
    // With it on, 110.00 and 300.00 are divided by the price unit of 100; Einkauf stays 80 in both
    // runs.
    BTRVI::MitPreisEinh = perUnit;
    TLief_Preis w;
    int result = 0;
    w.Prepare(nullptr, result, QStringLiteral("100"), QString(), QString(), QStringLiteral("4711"), 0, false, 0);
    EXPECT_EQ(result, -1);  // one row: taken over unseen
    EXPECT_EQ(w.Result.LiefNr, QStringLiteral("L1"));
    EXPECT_EQ(w.Result.BestellNr, QStringLiteral("B-1"));
    EXPECT_DOUBLE_EQ(w.Result.Einkauf, 80);
    EXPECT_DOUBLE_EQ(w.Result.KalkEK, perUnit ? 1.10 : 110.00);
    EXPECT_DOUBLE_EQ(w.Result.VerkaufPE, perUnit ? 3.00 : 300.00);
    EXPECT_EQ(w.Result.Gelesen, 1);
  }
  FMat.ClearBuffer();
  FMat.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("4711"));
  // Read back by key because the take-over may use the new purchase price in its result but must
  // not write it into the material, which keeps its 50.
  ASSERT_EQ(FMat.GetEqual(), 0);
  double ek = 0;
  TVAFieldCodec::ParseNumber(FMat.FieldValue(QStringLiteral("Einkauf")), ek);
  EXPECT_DOUBLE_EQ(ek, 50);
}

TEST_F(SupplierPrices, PrepareTellsTheRowsReadOnlyWhenThereIsAChoice) {
  int result = 0;
  {
    TLief_Preis w;
    w.Prepare(nullptr, result, QString(), QString(), QString(), QStringLiteral("4711"), 0, false, 0);
    // -1 comes back for no row as well as for a single one. An empty LiefNr is what tells that no
    // price was taken.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(w.Result.LiefNr.isEmpty());
  }
  AddPrice(QStringLiteral("4711"), QStringLiteral("L1"), QStringLiteral("80"));
  AddPrice(QStringLiteral("4711"), QStringLiteral("L2"), QStringLiteral("82"));
  TLief_Preis w;
  w.Prepare(nullptr, result, QString(), QString(), QString(), QStringLiteral("4711"), 0, false, 0);
  // Two rows leave a choice to the user, so the count is returned and nothing is taken over yet.
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(w.Result.LiefNr.isEmpty());

  // The calculation's way: shown only for a choice; a single row is taken without a window.
  FLip.ClearBuffer();
  FLip.SetFieldValue(QStringLiteral("P_Konto"), QStringLiteral("4711"));
  FLip.SetFieldValue(QStringLiteral("LifNr"), QStringLiteral("L2"));
  FLip.SetIndexNumber(0);
  ASSERT_EQ(FLip.GetEqual(), 0);
  ASSERT_EQ(FLip.Delete(), 0);
  TLiefPreisCall call;
  call.ArtikelNr = QStringLiteral("4711");
  call.EditFlag = 0;
  call.ShowOnlyOnChoice = true;
  EXPECT_TRUE(ShowLief_Preis(nullptr, call));
  // With L2 deleted one row is left, and the call succeeds with the same -1 as Prepare. The global
  // window pointer is still null afterwards, so no window remains behind.
  EXPECT_EQ(call.PrepareResult, -1);
  EXPECT_EQ(call.Result.LiefNr, QStringLiteral("L1"));
  EXPECT_EQ(Lief_Preis, nullptr);
}

TEST_F(SupplierPrices, CellsTakeTheFieldWidthsSoThatLongTextsAreCutAndStored) {
  TLief_Preis w;
  int result = 0;
  w.Prepare(nullptr, result, QStringLiteral("1"), QStringLiteral("Rohr"), QString(), QStringLiteral("4711"), 1, false, 0);
  w.show();
  TLiefPreisModel* m = w.Model();
  EXPECT_EQ(m->headerData(lpNummer, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Lief.Nr."));
  EXPECT_EQ(m->MaxLength(lpNummer), 10);
  EXPECT_EQ(m->MaxLength(lpName), 30);
  EXPECT_EQ(m->MaxLength(lpWarengr), 3);
  EXPECT_EQ(m->MaxLength(lpRabattgr), 5);
  // Each text is longer than its field: 15 characters for 10, 40 for 30, 4 for 3 and 6 for 5.
  // setData accepts them and cuts, so the cell shows what the file will hold.
  ASSERT_TRUE(m->setData(m->index(0, lpNummer), QStringLiteral("123456789012345"), Qt::EditRole));
  ASSERT_TRUE(m->setData(m->index(0, lpName), QString(40, QLatin1Char('N')), Qt::EditRole));
  ASSERT_TRUE(m->setData(m->index(0, lpWarengr), QStringLiteral("ABCD"), Qt::EditRole));
  ASSERT_TRUE(m->setData(m->index(0, lpRabattgr), QStringLiteral("R12345"), Qt::EditRole));
  ASSERT_TRUE(m->setData(m->index(0, lpVerkauf), QStringLiteral("100"), Qt::EditRole));
  EXPECT_TRUE(w.EditPending());
  // The article number was not typed. It comes from Prepare, and without it the new row would be
  // stored under no article.
  EXPECT_EQ(w.Page().Row(0).ArtikelNr, QStringLiteral("4711"));
  w.Grid()->setCurrentIndex(m->index(1, 0));  // leaving the row asks and stores it
  EXPECT_FALSE(w.EditPending());
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Neuen Datensatz speichern!?")});
  ASSERT_EQ(Count(QStringLiteral("4711")), 1);
  FLip.ClearBuffer();
  FLip.SetFieldValue(QStringLiteral("P_Konto"), QStringLiteral("4711"));
  // Just the article is set and the supplier left empty, so the search stops at the first row of
  // 4711. Count has shown above that there is one.
  ASSERT_EQ(FLip.GetGreaterOrEqual(), 0);
  EXPECT_EQ(FLip.FieldValue(QStringLiteral("LifNr")).trimmed(), QStringLiteral("1234567890"));
  EXPECT_EQ(FLip.FieldValue(QStringLiteral("Name")).trimmed(), QString(30, QLatin1Char('N')));
  EXPECT_EQ(FLip.FieldValue(QStringLiteral("H_WarGrp")).trimmed(), QStringLiteral("ABC"));
  EXPECT_EQ(FLip.FieldValue(QStringLiteral("RabGrp")).trimmed(), QStringLiteral("R1234"));
  EXPECT_EQ(FLip.FieldValue(QStringLiteral("Bez")).trimmed(), QStringLiteral("Rohr"));
  w.BeendenClick();
}

TEST_F(SupplierPrices, ChangesAreAskedForAndADeleteIsArmedFirst) {
  AddPrice(QStringLiteral("4711"), QStringLiteral("L1"), QStringLiteral("80"));
  AddPrice(QStringLiteral("4711"), QStringLiteral("L2"), QStringLiteral("82"));
  TLief_Preis w;
  int result = 0;
  w.Prepare(nullptr, result, QString(), QString(), QString(), QStringLiteral("4711"), 1, false, 0);
  w.show();
  TLiefPreisModel* m = w.Model();
  ASSERT_EQ(w.Page().Row(1).LiefNr, QStringLiteral("L2"));

  // A declined change reads the page again.
  FAnswer = mrNo;
  // The cursor must stand on row 0 first, because the question comes from leaving a changed row
  // and not from changing the cell.
  w.Grid()->setCurrentIndex(m->index(0, lpEinkauf));
  ASSERT_TRUE(m->setData(m->index(0, lpEinkauf), QStringLiteral("70"), Qt::EditRole));
  w.Grid()->setCurrentIndex(m->index(1, lpEinkauf));
  EXPECT_EQ(FMessages.last(), QStringLiteral("Datenänderung speichern!?"));
  // The declined 70 must also vanish from the page; otherwise the grid would go on showing a price
  // that is not stored.
  EXPECT_DOUBLE_EQ(w.Page().Row(0).EK, 80);

  FAnswer = mrYes;
  w.Grid()->setCurrentIndex(m->index(0, lpEinkauf));
  ASSERT_TRUE(m->setData(m->index(0, lpEinkauf), QStringLiteral("70"), Qt::EditRole));
  w.Grid()->setCurrentIndex(m->index(1, lpEinkauf));
  // Still two rows: the change was written to the existing record and did not add another.
  ASSERT_EQ(Count(QStringLiteral("4711")), 2);
  FLip.ClearBuffer();
  FLip.SetFieldValue(QStringLiteral("P_Konto"), QStringLiteral("4711"));
  FLip.SetFieldValue(QStringLiteral("LifNr"), QStringLiteral("L1"));
  ASSERT_EQ(FLip.GetEqual(), 0);
  EXPECT_EQ(FLip.FieldValue(QStringLiteral("EK")).trimmed(), QStringLiteral("70"));

  FMessages.clear();
  // The cursor is on row 1, so L2 is meant. The first key press turns the row red and changes the
  // hint, and nothing is asked or deleted yet. The second asks, and with Yes the record goes.
  w.DeleteKey();
  EXPECT_TRUE(w.DeleteArmed());
  EXPECT_EQ(w.GridHint(), QStringLiteral("|ACHTUNG!!! Entf = Lieferantenpreis löschen!"));
  EXPECT_EQ(m->data(m->index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(Count(QStringLiteral("4711")), 2);
  w.DeleteKey();
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Lieferantenpreis löschen!?")});
  EXPECT_FALSE(w.DeleteArmed());
  EXPECT_EQ(Count(QStringLiteral("4711")), 1);
  EXPECT_TRUE(w.Page().Row(1).Empty());

  // The take-over hands back the cursor row.
  w.Grid()->setCurrentIndex(m->index(0, 0));
  // Gives the 70 stored above and not the 80 first read, so the take-over works with the row as it
  // was last saved.
  w.TakeOverClick();
  EXPECT_EQ(w.Result.LiefNr, QStringLiteral("L1"));
  EXPECT_DOUBLE_EQ(w.Result.Einkauf, 70);
}

TEST_F(SupplierPrices, AFailedWriteIsReportedWithItsStatus) {
  AddPrice(QStringLiteral("4711"), QStringLiteral("L1"), QStringLiteral("80"));
  TVAccess lip, mat;
  ASSERT_TRUE(FFc->OpenTable(7, &lip));
  TLiefPreisPage page(&lip, &mat);
  page.ArtikelNr = QStringLiteral("4711");
  page.FirstPage();
  const TLiefPreisRow row = page.Row(0);
  ASSERT_NE(row.Position, 0);
  // Deletes the record through another access while the page still holds its position, as if
  // another station had been faster. SaveRow must then return a status other than 0 and tell the
  // user, instead of letting the change pass for stored.
  FLip.SetPosition(row.Position);
  ASSERT_EQ(FLip.GetDirect(), 0);
  ASSERT_EQ(FLip.Delete(), 0);  // gone meanwhile
  EXPECT_NE(page.SaveRow(row, false, row.Position), 0);
  ASSERT_EQ(FMessages.size(), 1);
  // The start of the text is compared up to the status number, which depends on what the file
  // engine answers.
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Lieferantenpreis konnte nicht gespeichert werden (Status ")));
  lip.Close();
}

}  // namespace
