#pragma once
// The address search of the fault-service planning: the customers of the address file in a
// grid over the table layer (read-only, restricted to customers), a detail memo, and four
// search fields that position the grid on their keys. Other folders call it through
// SearchWindows.h (ShowADRSuch).

#include <QDialog>

#include <array>
#include <memory>

class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QTextEdit;
class TBTRVGridModel;
class TFormPosition;

namespace btrv {
class TBTRVTable;
}

class TADRSuchForm : public QDialog {
  Q_OBJECT

 public:
  explicit TADRSuchForm(QWidget* owner = nullptr);
  ~TADRSuchForm() override;

  int ChosenPosition = 0;
  QString ChosenKonto;
  QString ChosenKey;

  QLineEdit* SDebKonto = nullptr;
  QLineEdit* SDebKey = nullptr;
  QLineEdit* SDebStrasse = nullptr;
  QLineEdit* SDebOrt = nullptr;
  QTableView* Grid = nullptr;
  QTextEdit* Memo = nullptr;
  QPushButton* TakeButton = nullptr;
  QPushButton* CloseButton = nullptr;
  btrv::TBTRVTable* DEB() const { return FTable.get(); }
  TBTRVGridModel* Model() const { return FModel; }

  // Positions on the field's key with its text (an empty text: the first customer).
  void Seek(int key, const QString& text);
  void Take();
  void ShowDetail();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::array<QLineEdit*, 4> Fields() const { return {SDebKonto, SDebKey, SDebStrasse, SDebOrt}; }
  void RowChanged();

  std::unique_ptr<btrv::TBTRVTable> FTable;
  TBTRVGridModel* FModel;
  TFormPosition* FFormPosition;
  QSplitter* FSplitter;
  int FKey = 0;
};

// The window in use (set by ShowADRSuch while it is shown).
extern TADRSuchForm* ADRSuchForm;
