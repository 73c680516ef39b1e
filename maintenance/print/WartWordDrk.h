#pragma once
// "Kundendienst / Benachrichtigung über WORD": the Word letter of one plan entry or fault order.
// Shown modally by the planning windows through ShowWartWordDruck; when it is shown it builds
// the one merge record (WordMergeData.h), and each of its five buttons writes that record as
// "WartPlan.txt" in the documents folder and hands it to the mail merge (msWordMerge.h):
// connect a document, merge and open the copy, merge and print, a new document from a
// template, or the data file alone. When the record cannot be built the error is shown and
// the five buttons stay disabled.

#include "MaintenanceCalls.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class TFormPosition;
class TWordMergeData;
class TmsWordMerge;

namespace btrv {
class TDM_Btrieve;
}

class TWartWordDruck : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 10320;

  // The tables of the data module (the program's one when null) are opened here; a failure is
  // shown and leaves the buttons disabled.
  explicit TWartWordDruck(QWidget* owner, btrv::TDM_Btrieve* module = nullptr);
  ~TWartWordDruck() override;

  // The opener's positions and form names; before the window is shown.
  void SetCall(const TWartWordDruckCall& call);

  TmsWordMerge& Merge() { return *FMerge; }
  TWordMergeData* MergeData() { return FData.get(); }

  // The button of a tag (0-4) and "Be&enden".
  QPushButton* SpeedButton(int tag) const { return FButtons[tag]; }
  QPushButton* BeendenButton() const { return T_Button_Beenden; }

  void SpeedButtonClick(int tag);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMergeData();

  std::unique_ptr<TWordMergeData> FData;
  std::unique_ptr<TmsWordMerge> FMerge;
  TFormPosition* FormPosition1 = nullptr;
  QLineEdit* dxGerMask = nullptr;
  QLineEdit* dxMessMask = nullptr;
  QPushButton* FButtons[5] = {};
  QPushButton* T_Button_Beenden = nullptr;
  TWartWordDruckCall FCall;
  bool FShown = false;
};

// Puts the window behind ShowWartWordDruck, modal, freed after it closes.
void RegisterWartWordDruck();
