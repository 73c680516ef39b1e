#pragma once
// The calculation group of a position ("Kalkulation"): the groups of the calculation-group file
// to pick from, taken into the position's Gruppe or left as they were. Only the caller's record
// buffer is written.

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class TVAccess;
class TZRComboBox;

class TKalkGRPForm : public QDialog {
  Q_OBJECT

 public:
  explicit TKalkGRPForm(QWidget* parent = nullptr, std::function<bool(int, TVAccess*)> open = {});
  ~TKalkGRPForm() override;

  TVAccess* PositionTable = nullptr;
  QString OldGroup;
  bool Accepted = false;

  TZRComboBox* Gruppe = nullptr;
  QPushButton *SB1 = nullptr, *SB2 = nullptr;

  void SB1Click();
  void SB2Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillGroups();
  std::unique_ptr<TVAccess> GRPAccess;
  bool FDone = false;
};
