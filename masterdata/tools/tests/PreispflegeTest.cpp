// The price rule of the price upkeep, line by line.

#include "Pflege.h"

#include <gtest/gtest.h>

namespace {

TEST(Preispflege, PriceRules) {
  using O = TPreispflegeOption;
  struct {
    const char* Name;
    TArticleLinePrices Line;  // Menge, EK, Faktor, EP, GES before
    double Purchase, Sales;
    O Option;
    TArticleLinePrices Expected;
  } cases[] = {
      {"EK, factor 0", {2, 5, 0, 9, 18}, 7.004, 99, O::EkUebernehmen, {2, 7.0, 0, 0, 0}},
      {"EK, factor 1.3", {3, 5, 1.3, 6.5, 19.5}, 10.005, 99, O::EkUebernehmen, {3, 10.01, 1.3, 13.01, 39.03}},
      {"EK+VK", {3, 1, 1, 1, 3}, 10.0, 15.0, O::EkVkUebernehmen, {3, 10.0, 1.5, 15.0, 45.0}},
      {"EK+VK, purchase 0", {1, 1, 2, 2, 2}, 0, 15.004, O::EkVkUebernehmen, {1, 0, 1, 15.0, 15.0}},
      {"EK+VK, sales 0", {1, 1, 2, 2, 2}, 4.5, 0, O::EkVkUebernehmen, {1, 4.5, 1, 0, 0}},
      {"total unrounded", {2.5, 1, 1, 1, 2.5}, 1.0, 3.33, O::EkVkUebernehmen, {2.5, 1.0, 3.33, 3.33, 8.325}},
  };
  for (const auto& c : cases) {
    TArticleLinePrices line = c.Line;
    TPreispflegeLogic::ApplyPriceRule(line, c.Purchase, c.Sales, c.Option);
    EXPECT_DOUBLE_EQ(line.Menge, c.Expected.Menge) << c.Name;
    EXPECT_DOUBLE_EQ(line.EK, c.Expected.EK) << c.Name;
    EXPECT_DOUBLE_EQ(line.Faktor, c.Expected.Faktor) << c.Name;
    EXPECT_DOUBLE_EQ(line.EP, c.Expected.EP) << c.Name;
    EXPECT_DOUBLE_EQ(line.GES, c.Expected.GES) << c.Name;
  }
}

}  // namespace

// The run over article lines in files opened through the data module, and the window.
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "TableDesign.h"
#include "MasterToolRoot.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using btrv::TBTRVTable;

struct TLine {
  const char* KZ;
  const char* Konto;
  double Menge, EK, Faktor, EP;
};

class PreispflegeRun : public TMasterToolRoot {
 protected:
  void SetUp() override {
    TMasterToolRoot::SetUp();
    if (HasFatalFailure()) return;
    Open(FLines, 85, "WN_ALI");
    Open(FMaterial, 6, "MAT_Table");
    Open(FServices, 9, "LEI_Table");
    FLines.SetLockFlags({btrv::tfSingleLock});
    for (auto [konto, ek, vk] : {std::tuple{"M1", 10.0, 15.0}, {"M2", 0.0, 7.0}}) {
      FMaterial.Insert();
      FMaterial.FieldByName("M_Konto").SetAsString(konto);
      FMaterial.FieldByName("Einkauf").SetAsFloat(ek);
      FMaterial.FieldByName("Verkauf").SetAsFloat(vk);
      FMaterial.Post();
    }
    FServices.Insert();
    FServices.FieldByName("L_Konto").SetAsString("S1");
    FServices.FieldByName("EP").SetAsFloat(1.0);
    FServices.FieldByName("VK").SetAsFloat(3.33);
    FServices.Post();
    FAnswer = mrOk;
  }

  void Open(TBTRVTable& t, unsigned number, const char* definition) {
    MasterDataTables::DesignFromDefinition(t, definition);
    FModule.OpenTableByNumber(number, t);
    ASSERT_TRUE(t.Active());
  }
  void AddLines(std::initializer_list<TLine> lines) {
    for (const TLine& l : lines) {
      FLines.Insert();
      FLines.FieldByName("ProjNr").SetAsInteger(1);
      FLines.FieldByName("KZ").SetAsString(l.KZ);
      FLines.FieldByName("Konto").SetAsString(l.Konto);
      FLines.FieldByName("Bez1").SetAsString(QStringLiteral("Artikel ") + l.Konto);
      FLines.FieldByName("Menge").SetAsFloat(l.Menge);
      FLines.FieldByName("EK").SetAsFloat(l.EK);
      FLines.FieldByName("Faktor").SetAsFloat(l.Faktor);
      FLines.FieldByName("EP").SetAsFloat(l.EP);
      FLines.FieldByName("GES").SetAsFloat(l.EP * l.Menge);
      FLines.Post();
    }
  }
  // EK, Faktor, EP, GES of every line in running-number order.
  std::vector<std::array<double, 4>> Prices() {
    std::vector<std::array<double, 4>> all;
    FLines.SetIndexName(FLines.IndexDefs().IndexNameByNumber(1));
    for (FLines.First(); !FLines.Eof(); FLines.Next())
      all.push_back({FLines.FieldByName("EK").AsFloat(), FLines.FieldByName("Faktor").AsFloat(),
                     FLines.FieldByName("EP").AsFloat(), FLines.FieldByName("GES").AsFloat()});
    return all;
  }

  // A second process holds the lock on line n (in running-number order) until it is released.
  bool HoldLine(TLockHolderProcess& holder, int n) {
    return holder.Start([this, n]() -> std::shared_ptr<void> {
      auto lines = std::make_shared<TBTRVTable>();
      MasterDataTables::DesignFromDefinition(*lines, "WN_ALI");
      lines->SetLockFlags({btrv::tfSingleLock});
      btrv::TDM_Btrieve module;
      module.SetSettingsSource([this] { return FSettings; });
      module.OpenTableByNumber(85, *lines);
      lines->SetIndexName(lines->IndexDefs().IndexNameByNumber(1));
      lines->First();
      for (int i = 1; i < n; ++i) lines->Next();
      lines->Edit();
      return lines;
    });
  }

  TBTRVTable FLines, FMaterial, FServices;
};

using P = std::vector<std::array<double, 4>>;

TEST_F(PreispflegeRun, UpdatesTheCheckedKindsFromTheirArticles) {
  AddLines({{"M", "M1", 3, 1, 1, 1},      // material, found
            {"S", "S1", 2.5, 1, 2, 2},    // service, found
            {"M", "M9", 1, 4, 2, 8},      // not found
            {"X", "M1", 1, 4, 2, 8},      // other kind
            {"M", "", 1, 4, 2, 8},        // no number
            {"M", "M2", 1, 4, 2, 8}});    // purchase source 0
  TPreispflegeRun run;
  run.Option = TPreispflegeOption::EkVkUebernehmen;
  const auto r = run.Run(FLines, FMaterial, FServices);
  EXPECT_EQ(r.Done, 6);
  EXPECT_EQ(r.Updated, 3);
  EXPECT_TRUE(r.Error.isEmpty());
  EXPECT_EQ(Prices(), (P{{10, 1.5, 15, 45}, {1, 3.33, 3.33, 8.325}, {4, 2, 8, 8}, {4, 2, 8, 8}, {4, 2, 8, 8},
                         {0, 1, 7, 7}}));
}

TEST_F(PreispflegeRun, AnUncheckedKindStaysAsItIs) {
  AddLines({{"M", "M1", 3, 1, 0, 1}, {"S", "S1", 1, 1, 2, 2}});
  TPreispflegeRun run;
  run.Material = false;
  run.Run(FLines, FMaterial, FServices);
  EXPECT_EQ(Prices(), (P{{1, 0, 1, 3}, {1, 2, 2, 2}}));
  run.Material = true;
  run.Leistungen = false;
  run.Run(FLines, FMaterial, FServices);
  // "EK übernehmen" with factor 0: unit price and total 0.
  EXPECT_EQ(Prices(), (P{{10, 0, 0, 0}, {1, 2, 2, 2}}));
}

TEST_F(PreispflegeRun, ALockedLineStopsTheRunAndTheLinesBeforeKeepTheirPrices) {
  AddLines({{"M", "M1", 1, 1, 2, 2}, {"M", "M1", 1, 1, 2, 2}, {"M", "M1", 1, 1, 2, 2}});
  TLockHolderProcess holder;
  ASSERT_TRUE(HoldLine(holder, 2));
  TPreispflegeRun run;
  const auto r = run.Run(FLines, FMaterial, FServices);
  holder.Release();
  EXPECT_FALSE(r.Error.isEmpty());
  EXPECT_EQ(r.Updated, 1);
  EXPECT_EQ(Prices(), (P{{10, 2, 20, 20}, {1, 2, 2, 2}, {1, 2, 2, 2}}));
}

// A locked first line is the run's error like any other, on both walks (it used to escape the
// run as an exception).
TEST_F(PreispflegeRun, ALockedFirstLineIsTheRunsError) {
  AddLines({{"M", "M1", 1, 1, 2, 2}, {"M", "M1", 1, 1, 2, 2}});
  TLockHolderProcess holder;
  ASSERT_TRUE(HoldLine(holder, 1));
  for (bool byRecords : {false, true}) {
    if (byRecords) FLines.OnConvertCP = [](btrv::TBTRVTable*, bool, const QByteArray& text) { return text; };
    TPreispflegeRun run;
    TPreispflegeRun::TResult r;
    EXPECT_NO_THROW(r = run.Run(FLines, FMaterial, FServices)) << byRecords;
    FLines.OnConvertCP = nullptr;
    EXPECT_FALSE(r.Error.isEmpty()) << byRecords;
    EXPECT_FALSE(r.Empty) << byRecords;
    EXPECT_EQ(r.Done, 0) << byRecords;
    EXPECT_EQ(r.Updated, 0) << byRecords;
  }
  holder.Release();
  EXPECT_EQ(Prices(), (P{{1, 2, 2, 2}, {1, 2, 2, 2}}));
}

// The run reads its lines in blocks (a line with new prices read again and written back) unless
// the table needs the record walk (here: a code-page hook). Over more lines than a block holds,
// both give every line the same prices, count alike, stop alike and leave the table alike;
// with and without locking reads, and with a line locked elsewhere in the second block.
TEST_F(PreispflegeRun, BlockAndRecordWalksAgree) {
  struct TPattern {
    TLine Line;
    std::array<double, 4> After;  // EK, Faktor, EP, GES after "EK+VK übernehmen"
  };
  const TPattern patterns[] = {
      {{"M", "M1", 3, 1, 1, 1}, {10, 1.5, 15, 45}},
      {{"S", "S1", 2.5, 1, 2, 2}, {1, 3.33, 3.33, 8.325}},
      {{"M", "M9", 1, 4, 2, 8}, {4, 2, 8, 8}},  // no such material
      {{"X", "M1", 1, 4, 2, 8}, {4, 2, 8, 8}},  // other kind
      {{"M", "", 1, 4, 2, 8}, {4, 2, 8, 8}},    // no number
      {{"M", "M2", 1, 4, 2, 8}, {0, 1, 7, 7}},  // purchase price 0
      {{"M", "M1", 1, 10, 1.5, 15}, {10, 1.5, 15, 15}},  // already current
  };
  constexpr int kLines = 700;
  constexpr int kLocked = 350;
  auto refill = [&] {
    FLines.SetLockFlags({});
    FLines.SetIndexName(FLines.IndexDefs().IndexNameByNumber(1));
    for (FLines.First(); !FLines.Eof();) FLines.Delete();
    for (int i = 0; i < kLines; ++i) AddLines({patterns[i % std::size(patterns)].Line});
  };
  auto expected = [&](int changedLines) {
    P all;
    for (int i = 0; i < kLines; ++i) {
      const TLine& l = patterns[i % std::size(patterns)].Line;
      all.push_back(i < changedLines ? patterns[i % std::size(patterns)].After
                                     : std::array<double, 4>{l.EK, l.Faktor, l.EP, l.EP * l.Menge});
    }
    return all;
  };
  enum TStop { kNone, kAfter400, kLockedLine };
  for (TStop stop : {kNone, kAfter400, kLockedLine}) {
    for (bool byRecords : {false, true}) {
      for (bool locking : {false, true}) {
        const std::string what = std::string(byRecords ? "records" : "blocks") + (locking ? ", locking" : "") +
                                 (stop == kAfter400 ? ", stopped" : stop == kLockedLine ? ", locked line" : "");
        refill();
        TLockHolderProcess holder;
        if (stop == kLockedLine) {
          ASSERT_TRUE(HoldLine(holder, kLocked)) << what;
        }
        FLines.SetLockFlags(locking ? btrv::TLockFlags{btrv::tfSingleLock} : btrv::TLockFlags{});
        if (byRecords) FLines.OnConvertCP = [](btrv::TBTRVTable*, bool, const QByteArray& text) { return text; };
        TPreispflegeRun run;
        run.Option = TPreispflegeOption::EkVkUebernehmen;
        int shown = 0;
        QString shownKonto;
        run.OnLine = [&](int done, const TPreispflegeLine& line) {
          shown = done;
          if (done == 1) shownKonto = line.Text("Konto");
        };
        if (stop == kAfter400) run.StopRequested = [&] { return shown == 400; };
        const auto r = run.Run(FLines, FMaterial, FServices);
        FLines.OnConvertCP = nullptr;
        // Where the run leaves the table, before anything moves it.
        const bool eof = FLines.Eof();
        const QString standsOn = FLines.FieldByName("lfdNr").AsString();
        holder.Release();
        int handled = kLines;
        if (stop == kAfter400) handled = 400;
        if (stop == kLockedLine) handled = kLocked - 1;
        EXPECT_EQ(shownKonto, "M1") << what;
        EXPECT_EQ(r.Done, handled) << what;
        EXPECT_EQ(r.Stopped, stop == kAfter400) << what;
        EXPECT_EQ(r.Error.isEmpty(), stop != kLockedLine) << what << " " << r.Error.toStdString();
        int updated = 0;
        for (int i = 0; i < handled; ++i) {
          const TLine& l = patterns[i % std::size(patterns)].Line;
          if ((QByteArray(l.KZ) == "M" || QByteArray(l.KZ) == "S") && QByteArray(l.Konto) != "M9" &&
              QByteArray(l.Konto) != "")
            ++updated;
        }
        EXPECT_EQ(r.Updated, updated) << what;
        EXPECT_EQ(eof, stop == kNone) << what;
        // Past the end the cursor keeps the last line; a stopped run stands on its last line; a
        // failed one on the line before the failing one, or on it when its write failed.
        const int lastLine = stop == kLockedLine ? (locking ? kLocked - 1 : kLocked) : handled;
        EXPECT_EQ(standsOn.toInt(), lastLine) << what;
        EXPECT_EQ(Prices(), expected(handled)) << what;
      }
    }
  }
}

TEST_F(PreispflegeRun, WindowRunsStopsAndReports) {
  {
    TPreispflege w(nullptr, &FModule);
    ASSERT_TRUE(w.TablesOpen());
    w.B_PflegestartClick();
    EXPECT_EQ(FMessages, QStringList({"Keine Anlagenartikel angelegt!"}));
    EXPECT_FALSE(w.B_Pflegestart->isHidden());
    w.cbxMat->click();
    w.cbxLei->click();
    EXPECT_FALSE(w.B_Pflegestart->isEnabled());
    w.cbxLei->click();
    EXPECT_TRUE(w.B_Pflegestart->isEnabled());
  }
  AddLines({{"M", "M1", 1, 1, 2, 2}, {"S", "S1", 1, 1, 2, 2}, {"M", "M1", 1, 1, 2, 2}});
  TPreispflege w(nullptr, &FModule);
  w.rbEKVK->setChecked(true);
  bool abortShown = false;
  w.OnLineDone = [&](int done) {
    abortShown = !w.B_Abbruch->isHidden() && w.B_Pflegestart->isHidden();
    if (done == 2) w.B_Abbruch->click();
  };
  FMessages.clear();
  w.B_PflegestartClick();
  EXPECT_TRUE(abortShown);
  EXPECT_EQ(FMessages, QStringList({"Preispflege beendet."})) << FMessages.join("|").toStdString();
  EXPECT_FALSE(w.Running());
  EXPECT_TRUE(w.B_Abbruch->isHidden());
  // Stopped after the second line: the third keeps its old prices.
  EXPECT_EQ(Prices(), (P{{10, 1.5, 15, 15}, {1, 3.33, 3.33, 3.33}, {1, 2, 2, 2}}));
}

}  // namespace
