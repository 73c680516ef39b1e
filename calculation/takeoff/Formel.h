#pragma once
// TFormelForm: the formula library ("Formelverwaltung"). The measurement editor opens it in pick
// mode; the user finds a formula, answers the names it still holds and takes the evaluated text
// over as a new measurement line. The work is TFormelLogic's; this class shows it.

#include <QDialog>

#include <array>

#include "FormelLogic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QToolButton;
class QWidget;
class TVAccess;
class TZRMemo;

class TFormelForm : public QDialog {
  Q_OBJECT

 public:
  explicit TFormelForm(QWidget* parent = nullptr);
  ~TFormelForm() override;

  bool PickMode = false;
  QString TakeOverText;  // empty when nothing was taken
  double TakeOverValue = 0;
  int Mode = 1;

  TVAccess* FORMELAccess;
  TVAccess* UFOR;
  TFormelLogic Logic;

  QLineEdit *SuchNrEdit, *SuchKeyEdit, *Edit_Bez, *Edit_Formel;
  std::array<QLineEdit*, 5> Edit_V{}, Edit_F{}, Edit_UF{};
  QCheckBox* B_OK;
  QCheckBox* CB_HeizK;
  QListWidget* FORListe;
  QWidget* RechPanel;
  TZRMemo* Memo1;
  QStatusBar* StatusBar1;
  QToolButton *NeuButton, *SuchButton, *SpeicherButton, *LoeschButton, *UebernahmeButton, *BeendeButton;

  void changeToolbar(int mode);
  void NeuButtonClick();
  void SuchButtonClick();
  void SpeicherButtonClick();
  void LoeschButtonClick();
  void UebernahmeButtonClick();
  void BeendeButtonClick();
  void SuchOK(const QString& text, int keyNumber);
  void FillList(int keyNumber, const QString& from);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString Kind() const;
  void FormUpDate();
  TFormelLogic::TFormula Shown() const;
  void ShowResult();
  bool FNewMode = false;
  bool FSearchMode = false;
  QString FShownNumber;
  bool FShown = false;
};
