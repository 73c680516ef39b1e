#pragma once
// TFormelForm: the formula library ("Formelverwaltung"). The measurement editor opens it in pick
// mode; the user finds a formula, answers the names it still holds and takes the evaluated text
// over as a new measurement line. The work is TFormelLogic's; this class shows it.

#include <QColor>
#include <QDialog>
#include <QList>

#include <array>

#include "FormelLogic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolButton;
class QWidget;
class TBTR_ListBox;
class TFormPosition;
class TVAccess;
class TZRMemo;

class TFormelForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 6400;
  // Edits turn this colour while the delete question is open.
  static constexpr QRgb kDeleteColor = 0xFF8888;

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
  TBTR_ListBox* FORListe;
  QWidget* SuchPanel;      // number and search word; yellow while searching
  QWidget* SubFormPanel;   // the sub-formula rows, kind "F" only
  QList<QLabel*> SubFormLabels;
  TFormPosition* FormPosition;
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
  void CB_HeizKClick();
  // The list's current formula taken (double click, Enter in the list or in the search edits).
  void FORListe_OnDblClick();
  // The window's height when it was shown; kind "H" shows 120 pixels less.
  int ShownHeight() const { return FShowHeight; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  QString Kind() const;
  void FormUpDate();
  TFormelLogic::TFormula Shown() const;
  void ShowResult();
  void RechneMemo();
  void ClearEdits();
  void SetDeleteColor(bool on);
  bool SearchEditKey(QLineEdit* edit, int key);
  void BrowseKey(int key);
  bool CheckNewNumber();
  void SuchEditEnter(QLineEdit* edit);
  bool FNewMode = false;
  bool FSearchMode = false;
  QString FShownNumber;
  bool FShown = false;
  int FShowHeight = 0;
};
