#pragma once
// Price upkeep of device articles: the price rule applied to one line of an installation's
// article list (KZ_WAL_1.DAT) from the current purchase and sales price of its material or
// service article. Description, unit and quantity of a line are never changed.

struct TArticleLinePrices {
  double Menge = 0;
  double EK = 0;      // purchase price per unit
  double Faktor = 0;  // from purchase price to unit price
  double EP = 0;      // unit price
  double GES = 0;     // EP x Menge, not rounded
};

enum class TPreispflegeOption {
  EkUebernehmen,    // "EK übernehmen": the unit price is recomputed with the line's factor
  EkVkUebernehmen,  // "EK+VK übernehmen": the factor is recomputed from both prices
};

class TPreispflegeLogic {
 public:
  static void ApplyPriceRule(TArticleLinePrices& line, double purchaseSource, double salesSource,
                             TPreispflegeOption option);
};

// ---------------------------------------------------------------------------------------------
// The run over all article lines (file 85) in running-number order, one keyed read in the
// material (6) or service (9) file per line, each line posted on its own. No transaction: an
// engine error stops the run at that line and the lines before keep their new prices.
//
// The lines are read in blocks; a line that gets new prices is read again by its position
// (locked as the table's lock flags say) and written back. A table that locks its reads has
// every line read again that way, so that a line locked elsewhere stops the run wherever it
// stands. Tables with a range, hooks or handlers are walked record by record.

#include <QString>
#include <QWidget>

#include <cstdint>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QToolButton;
class TFormPosition;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

// The line the run has just handled, for showing it: a stored record or the table's current one.
class TPreispflegeLine {
 public:
  explicit TPreispflegeLine(btrv::TBTRVTable& table, const uint8_t* record = nullptr)
      : FTable(table), FRecord(record) {}
  QString Text(const char* field) const;  // trimmed
  double Number(const char* field) const;

 private:
  btrv::TBTRVTable& FTable;
  const uint8_t* FRecord;
};

class TPreispflegeRun {
 public:
  bool Material = true;
  bool Leistungen = true;
  TPreispflegeOption Option = TPreispflegeOption::EkUebernehmen;
  // After every line (done lines so far) with that line. After the run the table stands where a
  // walk record by record leaves it: past the last line, or on the line the run stopped after.
  std::function<void(int done, const TPreispflegeLine& line)> OnLine;
  // Asked after every line; true stops the run there.
  std::function<bool()> StopRequested;

  struct TResult {
    bool Empty = false;  // the article-list file holds no line
    int Done = 0;        // lines walked
    int Updated = 0;     // lines posted with new prices
    bool Stopped = false;
    QString Error;       // the engine error that stopped the run, else empty
  };
  TResult Run(btrv::TBTRVTable& lines, btrv::TBTRVTable& material, btrv::TBTRVTable& services);

 private:
  struct TSources;  // the material and service files with their fields
  bool RunByBlocks(btrv::TBTRVTable& lines, TSources& sources, TResult& r);
  void RunByRecords(btrv::TBTRVTable& lines, TSources& sources, TResult& r);
  // The source prices of a line's kind and number; false when the line keeps its prices.
  bool SourcePrices(const QString& kz, const QString& konto, TSources& sources, double& purchase,
                    double& sales) const;
};

// "Preispflege Anlagenartikel" (kind 50): the run with its options, the line being handled and
// the progress. During a run only "&Abbruch" takes input; it stops after the current line.
class TPreispflege : public QWidget {
  Q_OBJECT

 public:
  explicit TPreispflege(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TPreispflege() override;

  bool TablesOpen() const { return FOpen; }
  bool Running() const { return FRunning; }

  QWidget* ToolBar;
  QToolButton* B_Beenden;
  QToolButton* B_Abbruch;
  QToolButton* B_Pflegestart;
  QProgressBar* Progress;
  QLineEdit* E_Konto;
  QLineEdit* E_Bez1;
  QLineEdit* E_Bez2;
  QLineEdit* E_Einheit;
  QLineEdit* E_EK;
  QLineEdit* E_Faktor;
  QLineEdit* E_EP;
  QCheckBox* cbxMat;
  QCheckBox* cbxLei;
  QRadioButton* rbEK;
  QRadioButton* rbEKVK;
  QWidget* Panel;

  void B_PflegestartClick();
  void cbxMatClick();
  void B_AbbruchClick() { FStop = true; }
  // Between lines during a run (the tests press "&Abbruch" here).
  std::function<void(int done)> OnLineDone;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetRunning(bool running);
  void ShowLine(const TPreispflegeLine& line);

  btrv::TDM_Btrieve* FModule;
  std::unique_ptr<btrv::TBTRVTable> FLines;
  std::unique_ptr<btrv::TBTRVTable> FMaterial;
  std::unique_ptr<btrv::TBTRVTable> FServices;
  TFormPosition* FPosition;
  bool FOpen = false;
  bool FRunning = false;
  bool FStop = false;
};
