#pragma once
// The master-record search dialog: one kind of master record (customers, suppliers, staff,
// material, services, devices, outside services, stock of one article) looked up by key in a
// browse list over the kind's own file, with a detail panel of the record under the cursor.
// Other folders call it through SearchWindows.h (ShowSearchDialog).

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>

#include "SearchLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTextEdit;
class TBTR_ListBox;
class TFormPosition;
class TVAccess;
class TZRNotifyPanel;
class TZRNumericEdit;
class TZRStringEdit;

class TSearchDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TSearchDialog(QWidget* owner = nullptr);
  ~TSearchDialog() override;

  // In.
  QChar SuchKZ;
  TVAccess* ExternAccess = nullptr;
  bool NurMonteure = false;
  // In for L, out for all.
  QString ResultNumber, ResultKey;
  std::array<QString, 13> ResultText;
  QString ResultPayment;
  int ResultDueDays = 0;
  QString ResultKennung;
  int ResultPosition = 0;

  // The kind's layout, file and list (done by showing; callable directly).
  void FormShow();
  // Takes the highlighted line's record: the results are filled and the dialog closes; a
  // record that cannot be read takes nothing and clears the detail.
  void Take();
  void ZoomClick();
  // Reads the highlighted line's record into the kind's control and shows its detail.
  void ReadCurrent();

  TBTR_ListBox* DEBListe() const { return FList; }
  QLineEdit* SearchField(int key) const { return FFields[size_t(key)]; }
  QLabel* SearchLabel(int key) const { return FLabels[size_t(key)]; }
  QTextEdit* Detail() const { return FDetail; }
  QPushButton* TakeButton() const { return FTake; }
  QPushButton* CloseButton() const { return FClose; }
  TVAccess* Control() const { return FControl.get(); }
  // The VAT-inclusive prices of the material panel as shown.
  QString VkInklText() const;
  QString EkInklText() const;
  // "Anzeige EURO / DM" of the material and service panels: inverts the currency state and
  // shows the amounts converted from DM to euro by EuroKurs (state on) or as stored (off).
  void EuroClick();
  bool EuroShown() const { return FEuroShown; }
  QPushButton* EuroButton() const { return FEuro; }
  // The amount field of the panel bound to Field (null when the kind has none).
  TZRNumericEdit* PanelAmount(const QString& field) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FieldEntered(int key);
  void FieldChanged(int key);
  void ReadLine(bool showNumber);
  void ShowDetail(bool showNumber);
  void ClearDetail();
  void BuildPanel();

  SearchLogic::TKindLayout FLayout;
  std::unique_ptr<TVAccess> FControl;
  // The list reads its pages through a control of its own, so that the panel, bound to
  // FControl, always shows the record of the highlighted line.
  std::unique_ptr<TVAccess> FListControl;
  TBTR_ListBox* FList;
  std::array<QLabel*, 4> FLabels{};
  std::array<QLineEdit*, 4> FFields{};
  QSplitter* FSplitter;
  QTextEdit* FDetail;
  TZRNotifyPanel* FPanel;
  QVector<TZRStringEdit*> FPanelFields;
  QVector<TZRNumericEdit*> FPanelAmounts;
  QPushButton* FEuro = nullptr;
  bool FEuroShown = false;
  bool FEuroConverted = false;  // the fields show converted amounts
  QLabel* FVkInkl = nullptr;
  QLabel* FEkInkl = nullptr;
  QPushButton* FTake;
  QPushButton* FClose;
  QPushButton* FZoom;
  TFormPosition* FFormPosition;
  int FLastKey = 0;
  bool FShown = false;
  bool FZoomed = false;
  bool FSettingField = false;
};

// The dialog in use (set by ShowSearchDialog while it is shown).
extern TSearchDialog* SearchDialog;
