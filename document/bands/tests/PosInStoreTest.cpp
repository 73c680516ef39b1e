// "Leistung speichern" and "Material speichern": a position stored as a new service (with its
// long text in pieces and lines and its parts list as bill of materials) or a new material
// (with the catalogue's price rules), all in one transaction; a used number writes nothing.

#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include <memory>

#include "../../../core/tests/MemoryCompanyStore.h"
#include "EditorControl.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "PosInLeistung.h"
#include "PosInMaterial.h"
#include "PositionDataRoot.h"
#include "ZRBoundControls.h"
#include "btrapi.h"

namespace {

// Drives the storing of a position against opened tables and reads the written records back
// through the same table objects. The fixture opens one accessor for each table, and the logic
// objects work on references to them, so a test sees at once what a store left behind. Parts lines
// are put in under the key held in Key before a service is stored, because the logic takes them
// from that table. Some tests call the logic directly and compare result code, message and
// records; others type into the windows and look at button states, calculated prices and shown
// messages. The price rules are checked on their own without tables.
class StorePosition : public TPositionDataRoot {
 protected:
  void SetUp() override {
    TPositionDataRoot::SetUp();
    Lei = Open(9);
    Lma = Open(12);
    Ltx = Open(10);
    Lxn = Open(11);
    Pma = Open(22);
    Mat = Open(6);
  }
  // The accessors are released before the base class tears down, so no open table outlives what
  // the base has set up.
  void TearDown() override {
    Lei.reset();
    Lma.reset();
    Ltx.reset();
    Lxn.reset();
    Pma.reset();
    Mat.reset();
    TPositionDataRoot::TearDown();
  }
  // The four key parts repeat the values of Key (1001, 01, 1, 12), padded to their field widths; a
  // line with other values would not belong to the position being stored. Numbers are passed as
  // text with a decimal comma. A failing insert ends only this helper, not the calling test.
  void AddPartsLine(int n, const char* art, const char* konto, const char* menge, const char* zeit) {
    Pma->ClearBuffer();
    Pma->SetFieldValue("KommNr", TForm_Controll::LeftJustify("1001", 10));
    Pma->SetFieldValue("Losnr", TForm_Controll::LeftJustify("01", 2));
    Pma->SetFieldValue("Titel", TForm_Controll::JustifyKey("1", 10));
    Pma->SetFieldValue("PosNR", TForm_Controll::JustifyKey("12", 10));
    Pma->SetFieldValue("Naechst", QString::number(n));
    Pma->SetFieldValue("Art1", art);
    Pma->SetFieldValue("Konto", konto);
    Pma->SetFieldValue("Menge1", menge);
    Pma->SetFieldValue("Zeit1", zeit);
    Pma->SetFieldValue("Preis2_1", "3,5");
    ASSERT_EQ(Pma->Insert(), 0);
  }
  // (Naechst, T_Len or GueltigeAnz) of the owner's text records.
  std::vector<std::pair<int, int>> TextRecords(TVAccess& a, QChar kind, const QString& owner) {
    std::vector<std::pair<int, int>> out;
    // The table itself tells which number to return: one with a T_Len field holds text pieces, the
    // other counts valid lines in GueltigeAnz.
    const bool chunks = a.FindField("T_Len") != nullptr;
    // Scans the whole table, so records of other owners and kinds are passed over and the result
    // keeps the table's reading order.
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue("kennung") == QString(kind) && a.FieldValue("Pos_konto").trimmed() == owner)
        out.emplace_back(a.FieldValue("Naechst").toInt(), a.FieldValue(chunks ? "T_Len" : "GueltigeAnz").toInt());
    return out;
  }
  // Counts by a full scan with trimmed values, so padding in the stored key does not matter and
  // duplicates are seen, which a keyed read would not show.
  int Count(TVAccess& a, const char* field, const QString& value) {
    int n = 0;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue(field).trimmed() == value) ++n;
    return n;
  }
  // A service without long text. Its five net amounts 10 + 5.5 + 0 + 0 + 1 add up to 16.5, the
  // value expected later in EP.
  static TPosInLeistungData Service(const char* nr) {
    TPosInLeistungData d;
    d.LeiNr = nr;
    d.LeiSuch = "ROHR";
    d.Bez1 = "Kupferrohr verlegen";
    d.Einheit = "m";
    d.MwSt = "1";
    d.Zeit = 12;
    d.Netto = {10, 5.5, 0, 0, 1};
    d.VK = 20;
    return d;
  }
  static QStringList Numbered(int n) {
    QStringList l;
    for (int i = 1; i <= n; ++i) l << QStringLiteral("Zeile %1").arg(i);
    return l;
  }

  std::unique_ptr<TVAccess> Lei, Lma, Ltx, Lxn, Pma, Mat;
  const TPosInKey Key{"1001", "01", "1", "12"};
};

TEST_F(StorePosition, ServiceWithItsTextInPiecesAndLinesAndItsPartsList) {
  // One material line and one wage line: both have time 0 here, so a time found in the stored wage
  // line must come from its quantity.
  AddPartsLine(1, "M", "M100", "2", "0");
  AddPartsLine(2, "L", "LOHN", "2,5", "0");
  TPosInLeistungLogic logic(*Lei, *Lma, *Ltx, *Lxn, Pma.get());
  TPosInLeistungData d = Service("500");
  // 8000 bytes are cut into pieces of 3900, 3900 and 200; 13 paragraphs go into line records of 11
  // and 2.
  d.Rtf = QByteArray(8000, 'x');
  d.Paragraphs = Numbered(13);
  ASSERT_EQ(logic.Store(d, Key), TPosInLeistungLogic::srStored) << logic.Message().toStdString();
  EXPECT_EQ(logic.Message(), TPosInLeistungLogic::StoredMessage("500"));
  EXPECT_EQ(TextRecords(*Lxn, 'S', "500"), (std::vector<std::pair<int, int>>{{1, 3900}, {2, 3900}, {3, 200}}));
  // Each line record counts its own lines, so no reader takes 14 lines from the second one.
  EXPECT_EQ(TextRecords(*Ltx, 'S', "500"), (std::vector<std::pair<int, int>>{{1, 11}, {2, 2}}));

  // The buffer is cleared and the key set before GetEqual, so the values checked below come from
  // the stored record and not from an earlier buffer.
  Lei->ClearBuffer();
  Lei->SetFieldValue("L_Konto", "500");
  ASSERT_EQ(Lei->GetEqual(), 0);
  // EP is the sum of the net amounts, 10 + 5.5 + 1 = 16.5, written with a decimal comma.
  EXPECT_EQ(Lei->FieldValue("EP"), "16,5");
  EXPECT_EQ(Lei->FieldValue("Netto2"), "5,5");
  EXPECT_EQ(Lei->FieldValue("Zeit1"), "12");

  std::vector<std::pair<QString, QString>> lines;
  for (int s = Lma->GetFirst(); s == 0; s = Lma->GetNext())
    lines.emplace_back(Lma->FieldValue("Konto").trimmed(), Lma->FieldValue("Zeit1"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::pair<QString, QString>{"M100", "0"}));
  EXPECT_EQ(lines[1], (std::pair<QString, QString>{"LOHN", "2,5"}));  // a wage line's quantity is its time
}

TEST_F(StorePosition, ServiceTextOfElevenLinesAndAnEmptyTextThatClearsOldRecords) {
  TPosInLeistungLogic logic(*Lei, *Lma, *Ltx, *Lxn, Pma.get());
  TPosInLeistungData d = Service("501");
  d.Rtf = "{\\rtf1 elf}";
  // Eleven lines fill the first line record exactly; no empty second record may follow.
  d.Paragraphs = Numbered(11);
  ASSERT_EQ(logic.Store(d, Key), TPosInLeistungLogic::srStored);
  EXPECT_EQ(TextRecords(*Ltx, 'S', "501"), (std::vector<std::pair<int, int>>{{1, 11}}));

  // Records left behind under a number that is free in the catalogue go with an empty text.
  TLongTextStore store(Ltx.get(), Lxn.get());
  // Writes text records for 502 while no such service exists. The number therefore counts as free,
  // and storing the service with an empty text has to remove them.
  ASSERT_EQ(store.Save(TLongTextKey::Owner('S', "502"), "{\\rtf1 alt}", {"alt"}), 0);
  ASSERT_EQ(logic.Store(Service("502"), Key), TPosInLeistungLogic::srStored);
  EXPECT_TRUE(TextRecords(*Ltx, 'S', "502").empty());
  EXPECT_TRUE(TextRecords(*Lxn, 'S', "502").empty());
}

TEST_F(StorePosition, UsedNumberOrAFailingLineWritesNothing) {
  AddPartsLine(1, "M", "M100", "2", "0");
  TPosInLeistungLogic logic(*Lei, *Lma, *Ltx, *Lxn, Pma.get());
  ASSERT_EQ(logic.Store(Service("600"), Key), TPosInLeistungLogic::srStored);
  // The second attempt brings a text although the first had none, so any text record found under
  // 600 afterwards could only come from the refused store.
  TPosInLeistungData again = Service("600");
  again.Rtf = "{\\rtf1 neu}";
  again.Paragraphs = {"neu"};
  EXPECT_EQ(logic.Store(again, Key), TPosInLeistungLogic::srNumberUsed);
  EXPECT_EQ(logic.Message(),
            "Die Leistung konnte nicht gespeichert werden.\r\nEs existiert bereits eine Leistung mit dieser Nummer.");
  // The one parts line of the first store is still the only one; the refused store added no second
  // copy.
  EXPECT_EQ(Count(*Lma, "Pos_konto", "600"), 1);
  EXPECT_TRUE(TextRecords(*Ltx, 'S', "600").empty());

  // The bill of materials cannot be written: the service and its text are not stored either.
  TVAccess closedLma;
  TPosInLeistungLogic failing(*Lei, closedLma, *Ltx, *Lxn, Pma.get());
  TPosInLeistungData d = Service("601");
  d.Rtf = "{\\rtf1 x}";
  d.Paragraphs = {"x"};
  EXPECT_EQ(failing.Store(d, Key), TPosInLeistungLogic::srFailed);
  EXPECT_TRUE(failing.Message().contains("Status: ")) << failing.Message().toStdString();
  EXPECT_EQ(Count(*Lei, "L_Konto", "601"), 0);
  EXPECT_TRUE(TextRecords(*Ltx, 'S', "601").empty());
  // A failed store must also close its transaction; a depth left above 0 would carry over into the
  // next store.
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
}

TEST_F(StorePosition, ServiceWindowSavesOnlyWithNumberAndSearchTermAndEmptiesAUsedNumber) {
  // Occupies number 700 through the logic first, so that the window runs into a used number below.
  ASSERT_EQ(TPosInLeistungLogic(*Lei, *Lma, *Ltx, *Lxn, Pma.get()).Store(Service("700"), Key),
            TPosInLeistungLogic::srStored);
  TPosInLeistung w;
  w.SetBez1("Rohr");
  w.SetLohn(10);
  w.SetMaterial(2.25);
  // The arguments come in another order than in Key: after the 1001 follow position, title and
  // lot.
  w.LoadPosition(nullptr, nullptr, "1001", "12", "1", "01", 'P');
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), "Leistung speichern");
  EXPECT_TRUE(w.T_Button_Speichern->isVisible());
  EXPECT_FALSE(w.T_Button_Speichern->isEnabled());
  // The total is wage plus material, 10 + 2.25 = 12.25, before anything is typed.
  EXPECT_DOUBLE_EQ(w.GesamtEdit->AsFloat(), 12.25);
  // Every price field is on screen at the window's minimum width.
  for (QWidget* e : {static_cast<QWidget*>(w.ZeitEdit), static_cast<QWidget*>(w.GesamtEdit),
                     static_cast<QWidget*>(w.T_Button_NSpeichern)}) {
    EXPECT_TRUE(e->isVisible());
    // Maps the right edge of each control into window coordinates; it may not lie beyond the
    // window's width.
    EXPECT_LE(e->mapTo(&w, QPoint(e->width(), 0)).x(), w.width()) << e->objectName().toStdString();
  }
  EXPECT_EQ(w.MwSt->text(), "1");
  // The number alone leaves the button disabled; only together with the search term does it become
  // enabled.
  QTest::keyClicks(w.LeiNr, "700");
  EXPECT_FALSE(w.T_Button_Speichern->isEnabled());
  QTest::keyClicks(w.LeiSuch, "ROHR");
  EXPECT_TRUE(w.T_Button_Speichern->isEnabled());
  QTest::mouseClick(w.T_Button_Speichern, Qt::LeftButton);
  EXPECT_EQ(Shown.value(0), TPosInLeistungLogic::NumberUsedMessage());
  // After a used number the window stays open with the number emptied, which disables the button
  // again. The search term is kept, so typing a new number below is enough to save.
  EXPECT_EQ(w.LeiNr->text(), "");
  EXPECT_FALSE(w.T_Button_Speichern->isEnabled());
  EXPECT_TRUE(w.isVisible());

  QTest::keyClicks(w.LeiNr, "701");
  QTest::mouseClick(w.T_Button_Speichern, Qt::LeftButton);
  EXPECT_EQ(Shown.value(1), TPosInLeistungLogic::StoredMessage("701"));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(Count(*Lei, "L_Konto", "701"), 1);
}

// The inputs are purchase price, sales price, first and second discount. E calculates the purchase
// price: 100 × 0.9 × 0.95 = 85.5. V goes the other way: 90 / 0.855 = 105.26, rounded to two
// places. A discount of 100 percent leaves no divisor, so V gives 0, and E with a sales price of 0
// overwrites a purchase price of 10 with 0.
TEST(PosInMaterialPrices, TheCatalogueRulesBothWays) {
  struct {
    char Direction;
    TPosInMaterialPrices In;
    double EK, VK;
  } cases[] = {
      {'E', {0, 100, 10, 5}, 85.5, 100},
      {'V', {90, 100, 10, 5}, 90, 105.26},
      {'E', {0, 100, 0, 5}, 95, 100},  // the second discount applies without a first one
      {'E', {0, 100, 100, 0}, 0, 100},
      {'V', {50, 0, 0, 100}, 50, 0},
      {'E', {10, 0, 10, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    TPosInMaterialPrices p = c.In;
    TPosInMaterialLogic::CalcPrices(QLatin1Char(c.Direction), p);
    EXPECT_DOUBLE_EQ(p.EK, c.EK) << c.Direction << " " << c.In.VK;
    EXPECT_DOUBLE_EQ(p.VK, c.VK) << c.Direction << " " << c.In.EK;
  }
  // Starting from the first call, removing the purchase price or filling in the first discount is
  // each enough to turn the guard off.
  EXPECT_TRUE(TPosInMaterialLogic::DiscountGuard({90, 100, 0, 5}));
  EXPECT_FALSE(TPosInMaterialLogic::DiscountGuard({0, 100, 0, 5}));
  EXPECT_FALSE(TPosInMaterialLogic::DiscountGuard({90, 100, 10, 5}));
  // The wage price is minutes times hourly wage: 30 / 60 × 48 = 24.
  EXPECT_DOUBLE_EQ(TPosInMaterialLogic::WagePrice(30, 48), 24);
  EXPECT_DOUBLE_EQ(TPosInMaterialLogic::WagePrice(30, 0), 0);
}

TEST_F(StorePosition, MaterialWindowKeepsPricesConsistentAndStoresPriceUnitOne) {
  auto company = std::make_shared<TMemoryCompanyFile>();
  auto& r = company->Records[1];
  r.SetFieldText("FirNr", "1");
  // This average wage of 48 is what turns 30 minutes into a wage price of 24 further down.
  r.SetFieldText("MittelLohn", "48");
  TGetFir_Para fir(std::make_shared<TMemoryCompanyStore>(company, 1));
  GetFir_Para = &fir;

  TPosInMaterial w;
  w.SetBez1("Kupferrohr");
  w.SetEinkauf(0);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), "Material speichern");
  // Imitates a user: the old content is selected so that typing replaces it, and moving the focus
  // to another field makes the window recalculate. Events are processed after each focus change,
  // since the prices are read right after the call.
  auto leave = [&](TZRNumericEdit* e, const QString& text) {
    e->setFocus();
    QApplication::processEvents();
    e->selectAll();
    QTest::keyClicks(e, text);
    w.MatSuch->setFocus();
    QApplication::processEvents();
  };
  leave(w.NE_VK, "100");
  leave(w.NE_Rab1, "10");
  leave(w.NE_Rab2, "5");
  EXPECT_DOUBLE_EQ(w.NE_EK->AsFloat(), 85.5);
  // Now the purchase price is typed, so the sales price follows from it while both discounts stay:
  // 90 / 0.855 = 105.26.
  leave(w.NE_EK, "90");
  EXPECT_DOUBLE_EQ(w.NE_VK->AsFloat(), 105.26);
  leave(w.NE_Zeit, "30");
  EXPECT_DOUBLE_EQ(w.NE_Lohn->AsFloat(), 24);
  // The 5 set here must not reach Preiseinheit or KalkFaktor, which are both expected as 1.
  w.ZRNumericEdit3->SetAsFloat(5);
  w.EditorControl1->Langtext->setPlainText("Hartes Kupferrohr\nin Stangen");

  QTest::keyClicks(w.MatNr, "K-15");
  QTest::keyClicks(w.MatSuch, "KUPFER");
  ASSERT_TRUE(w.T_Button_Speichern->isEnabled());
  QTest::mouseClick(w.T_Button_Speichern, Qt::LeftButton);
  EXPECT_EQ(Shown.value(0), TPosInMaterialLogic::StoredMessage("K-15"));
  Mat->ClearBuffer();
  Mat->SetFieldValue("M_Konto", "K-15");
  ASSERT_EQ(Mat->GetEqual(), 0);
  EXPECT_EQ(Mat->FieldValue("Preiseinheit"), "1");
  EXPECT_EQ(Mat->FieldValue("KalkFaktor"), "1");
  EXPECT_EQ(Mat->FieldValue("Einkauf"), "90");
  EXPECT_EQ(Mat->FieldValue("Verkauf"), "105,26");
  EXPECT_EQ(Mat->FieldValue("Preiszeit"), "24");
  // Material texts carry the kind M, apart from the S of services; the two lines typed fit into
  // one line record.
  EXPECT_EQ(TextRecords(*Ltx, 'M', "K-15"), (std::vector<std::pair<int, int>>{{1, 2}}));

  // The same number again: the Part's message, nothing changed.
  TPosInMaterialLogic logic(*Mat, *Ltx, *Lxn);
  TPosInMaterialData d;
  d.MatNr = "K-15";
  d.MatSuch = "X";
  EXPECT_EQ(logic.Store(d, "01.01.26"), TPosInMaterialLogic::srNumberUsed);
  EXPECT_EQ(logic.Message(),
            "Das Material konnte nicht gespeichert werden.\r\nEs existiert bereits eine Material mit dieser Nummer.");
  GetFir_Para = nullptr;
}

}  // namespace
