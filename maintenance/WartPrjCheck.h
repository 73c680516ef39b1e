#pragma once
// "Wartungsprojekte prüfen...": the small modal window the main window shows at every start.
// Half a second after it is shown it walks the maintenance projects in number order and lists
// the missing project numbers in the notice window beside it; with no gap it closes itself.
// The walk does not take input: "Abbrechen" only disables itself, "Schließen" closes.

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TInfo;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

class TWartPrjCheck : public QDialog {
 public:
  // The module defaults to the program's data module.
  explicit TWartPrjCheck(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TWartPrjCheck() override;

  // True when no number is missing (the window then closes itself); false when gaps were
  // reported, the table is not open, or a number was not a whole number above 0.
  bool CheckProjectNumbers();

  QLabel* Label = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* Button = nullptr;
  QTimer* Timer = nullptr;
  // The report of the last run (created on the first gap, owned by this window).
  TInfo* Report = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Fail();
  void SetClose();
  void ButtonClick();
  std::unique_ptr<btrv::TBTRVTable> FProjects;
};
