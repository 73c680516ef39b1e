// The copper of a document position over real files: articles of the material file, the lines
// of the position bills of materials and positions of the document body, each on its own
// record-access control as the document windows and prints hold them.

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace servalo::dictionary;

namespace {

// The part of the bill-of-materials record the copper reads, at its offsets.
constexpr uint16_t kMod = kfModifiable;
constexpr TFieldDef kPmaFields[] = {
    {"VOR", dtInteger, 0, 4},        {"Selbst", dtInteger, 4, 4},     {"Naechst", dtInteger, 8, 4},
    {"KommNr", dtLString, 12, 11},   {"Losnr", dtLString, 23, 3},     {"Titel", dtLString, 26, 11},
    {"PosNR", dtLString, 37, 11},    {"kennung", dtString, 48, 1},    {"Art", dtInteger, 49, 1},
    {"Pos_konto", dtLString, 50, 16}, {"Konto", dtLString, 87, 16},   {"Art1", dtString, 103, 1},
    {"Menge1", dtReal6, 356, 6},     {"Menge2", dtReal6, 362, 6},     {"Menge3", dtReal6, 368, 6},
};
constexpr TSegmentDef kPmaKey0[] = {
    {"KommNr", kMod}, {"Losnr", kMod}, {"Titel", kMod}, {"PosNR", kMod}, {"Naechst", kMod}};
constexpr TIndexDef kPmaIndexes[] = {{0, "", kPmaKey0}};
constexpr TTableDef kPmaTable{"PMA_Table", "KZ_PMA_1.DAT", 526, kPmaFields, kPmaIndexes};

// The common head of the document body's records, as the position view reads it.
constexpr TFieldDef kPosFields[] = {
    {"KZ", dtString, 0, 1},          {"VOR", dtInteger, 1, 4},        {"SELBST", dtInteger, 5, 4},
    {"NAECHST", dtInteger, 9, 4},    {"KOMMNR", dtLString, 13, 11},   {"LOSNR", dtLString, 24, 3},
    {"TITELNR", dtLString, 27, 11},  {"POSNR", dtLString, 38, 11},    {"KENNUNG", dtString, 49, 1},
    {"ART", dtInteger, 50, 1},       {"POS_KONTO", dtLString, 51, 16},
};
constexpr TSegmentDef kPosKey0[] = {{"KOMMNR", kMod}, {"LOSNR", kMod}, {"TITELNR", kMod}, {"POSNR", kMod}};
constexpr TIndexDef kPosIndexes[] = {{0, "", kPosKey0}};
constexpr TTableDef kPosTable{"POS_Table", "KZ_LTP_1.DAT", 1498, kPosFields, kPosIndexes};

struct TArticle {
  const char* Konto;
  const char* Weight;  // Werks_Gewicht2
  const char* Basis;   // Werks_Basis2
  const char* Unit;    // Werks_Preiseinh2
  const char* PriceUnit;
};
// Copper price 450 throughout: (450 - 150) × 0.01 = 3 per kg.
//   CU1: 12 kg per 100 units: 0,36 a unit, 36,00 per price unit of 100; weight 0,12 a unit.
//   CU2: 35 kg per 300 units: 0,35 a unit; weight 0,1166… a unit.
//   CU3: 5 kg, copper unit 0 (counts as 1): 15,00 a unit; weight 5.
//   NOCU: no copper.
constexpr TArticle kArticles[] = {
    {"CU1", "12", "150", "100", "100"},
    {"CU2", "35", "150", "300", "1"},
    {"CU3", "5", "150", "0", "1"},
    {"NOCU", "0", "150", "100", "1"},
};

struct TLine {
  const char* Los;
  const char* Pos;
  int Nr;
  const char* Art1;
  const char* Konto;
  const char* Menge1;
  const char* Menge2;
  const char* Menge3;
};
// Project 4711; positions 1.1.2 and 1.1.3 in Los 1, 2.1.2 in Los 2, 1.1.9 without lines.
constexpr TLine kLines[] = {
    {"1", "1", 1, "M", "CU1", "100", "100", "100"},  // the position before: not counted
    {"1", "2", 1, "M", "CU2", "1,5", "3", "0"},
    {"1", "2", 2, "L", "CU1", "30", "30", "30"},  // a wage line, whatever its number
    {"1", "2", 3, "M", "CU2", "1,5", "1", "0"},
    {"1", "2", 4, "M", "FEHLT", "2", "2", "2"},  // an article that is not there
    {"1", "2", 5, "M", "CU1", "2", "0", "0"},
    {"1", "3", 1, "M", "CU1", "10", "10", "10"},
    {"2", "2", 1, "M", "CU3", "1", "1", "1"},
};

struct TCase {
  const char* Name;
  const char* Kennung;
  const char* PosKonto;
  const char* Los;
  const char* Pos;
  int Column;
  bool PerPriceUnit;  // MitPreisEinh
  double Weight;
  double Surcharge;
};
constexpr TCase kCases[] = {
    {"material position", "M", "CU1", "1", "7", 1, false, 0.12, 0.36},
    {"material position per price unit", "M", "CU1", "1", "7", 1, true, 0.12, 36.00},
    {"material position, copper unit 0 counts as 1", "M", "CU3", "1", "7", 2, false, 5, 15.00},
    {"material position without copper", "M", "NOCU", "1", "7", 1, false, 0, 0},
    {"material position, article not found", "M", "FEHLT", "1", "7", 1, false, 0, 0},
    // 2 × Round2(0,35 × 1,5) + Round2(0,36 × 2): each line rounded, not the sum.
    {"service position, level 1", "S", "L100", "1", "2", 1, false, 35.0 / 300 * 3 + 0.24, 1.06 + 0.72},
    {"service position, level 2", "S", "L100", "1", "2", 2, false, 35.0 / 300 * 4, 1.05 + 0.35},
    {"service position, level 3", "S", "L100", "1", "2", 3, false, 0, 0},
    {"service position per price unit", "S", "L100", "1", "2", 1, true, 35.0 / 300 * 3 + 0.24, 1.06 + 72.00},
    {"next position's lines only", "S", "L100", "1", "3", 1, false, 1.2, 3.60},
    {"manual position in another Los", "X", "", "2", "2", 1, false, 5, 15.00},
    {"position without lines", "S", "L100", "1", "9", 1, false, 0, 0},
    {"wage position has no copper", "L", "CU1", "1", "2", 1, false, 0, 0},
    {"text position has no copper", "T", "", "1", "2", 1, false, 0, 0},
    {"quantity column outside the levels", "S", "L100", "1", "2", 4, false, 0, 0},
};

class PositionCopper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    const TTableDef* const tables[] = {FindTableDefinition("MAT_Table"), &kPmaTable, &kPosTable};
    ASSERT_NE(tables[0], nullptr);
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
    Mat = Open("MAT_Table", "KZ_MAT_1.DAT");
    Pma = Open("PMA_Table", "KZ_PMA_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    for (const TArticle& a : kArticles) {
      Mat->ClearBuffer();
      Set(*Mat, "M_Konto", a.Konto);
      Set(*Mat, "Werks_Gewicht2", a.Weight);
      Set(*Mat, "Werks_Basis2", a.Basis);
      Set(*Mat, "Werks_Preiseinh2", a.Unit);
      Set(*Mat, "PreisEinheit", a.PriceUnit);
      ASSERT_EQ(Mat->Insert(), 0) << a.Konto;
    }
    for (const TLine& l : kLines) {
      Pma->ClearBuffer();
      SetKeys(*Pma, "KommNr", "Losnr", "Titel", "PosNR", l.Los, l.Pos);
      Pma->SetFieldValue(QStringLiteral("Naechst"), QString::number(l.Nr));
      Set(*Pma, "Art1", l.Art1);
      Set(*Pma, "Konto", l.Konto);
      Set(*Pma, "Menge1", l.Menge1);
      Set(*Pma, "Menge2", l.Menge2);
      Set(*Pma, "Menge3", l.Menge3);
      ASSERT_EQ(Pma->Insert(), 0) << l.Pos << "/" << l.Nr;
    }
  }
  void TearDown() override { BTRVI::ResetToInitialValues(); }

  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(FDir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    a->SetPageSize(4096);
    EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
    EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
    return a;
  }
  static void Set(TVAccess& a, const char* field, const char* text) {
    EXPECT_TRUE(a.SetFieldValue(QString::fromLatin1(field), QString::fromLatin1(text))) << field;
  }
  // The key texts of project 4711, title 1, as the files store them.
  static void SetKeys(TVAccess& a, const char* komm, const char* los, const char* titel, const char* pos,
                      const char* losNr, const char* posNr) {
    a.SetFieldValue(QString::fromLatin1(komm), TForm_Controll::LeftJustify(QStringLiteral("4711"), 10));
    a.SetFieldValue(QString::fromLatin1(los), TForm_Controll::LeftJustify(QString::fromLatin1(losNr), 2));
    a.SetFieldValue(QString::fromLatin1(titel), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    a.SetFieldValue(QString::fromLatin1(pos), TForm_Controll::JustifyKey(QString::fromLatin1(posNr), 10));
  }
  // The control stands on the stored position.
  void ShowPosition(const TCase& c) {
    Pos->ClearBuffer();
    SetKeys(*Pos, "KOMMNR", "LOSNR", "TITELNR", "POSNR", c.Los, c.Pos);
    Set(*Pos, "KZ", "P");
    Set(*Pos, "KENNUNG", c.Kennung);
    Set(*Pos, "POS_KONTO", c.PosKonto);
    ASSERT_EQ(Pos->Insert(), 0);
    ASSERT_EQ(Pos->GetEqual(0), 0);
  }

  QTemporaryDir FDir;
  std::unique_ptr<TVAccess> Mat, Pma, Pos;
};

TEST_F(PositionCopper, WeightAndSurchargePerUnitOfThePosition) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    ShowPosition(c);
    BTRVI::MitPreisEinh = c.PerPriceUnit;
    const auto copper = TForm_Controll::CalcPositionCopperSurcharge(Pos.get(), Mat.get(), Pma.get(), c.Column, 450);
    EXPECT_NEAR(copper.Weight, c.Weight, 1e-9);
    EXPECT_NEAR(copper.Surcharge, c.Surcharge, 1e-9);
    ASSERT_EQ(Pos->Delete(), 0);
  }
}

TEST_F(PositionCopper, CallersKeepTheirKeyNumbersAndPositionRecord) {
  ShowPosition(kCases[5]);
  Mat->SetIndexNumber(1);
  const auto copper = TForm_Controll::CalcPositionCopperSurcharge(Pos.get(), Mat.get(), Pma.get(), 1, 450);
  EXPECT_NEAR(copper.Surcharge, 1.78, 1e-9);
  EXPECT_EQ(Mat->IndexNumber(), 1);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("POSNR")).trimmed(), QStringLiteral("2"));
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("KENNUNG")), QStringLiteral("S"));

  // A copper price below the base gives a credit; missing controls give nothing.
  EXPECT_NEAR(TForm_Controll::CalcPositionCopperSurcharge(Pos.get(), Mat.get(), Pma.get(), 1, 50).Surcharge,
              2 * -0.18 + -0.24, 1e-9);
  EXPECT_EQ(TForm_Controll::CalcPositionCopperSurcharge(Pos.get(), Mat.get(), nullptr, 1, 450).Surcharge, 0);
  EXPECT_EQ(TForm_Controll::CalcPositionCopperSurcharge(nullptr, Mat.get(), Pma.get(), 1, 450).Weight, 0);
  EXPECT_EQ(TForm_Controll::CalcPositionCopperSurcharge(Pos.get(), nullptr, Pma.get(), 1, 450).Weight, 0);
}

}  // namespace
