#pragma once
// The window "Positionsimport": the page editor shows it modally on a TPosImpCall; the window
// reads a delimited file through a preset (*.PIM) or the clipboard into its buffer, shows the
// positions in the preview and, on "&Übernahme", hands them one by one to the editor's
// callbacks. Its settings panel builds and saves presets. The work itself is TPosImportLogic's
// (PosImportLogic.h); this class shows it and asks the user.

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

#include "PosImportLogic.h"
#include "PosImportSources.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TFormPosition;
class TZRSpinEdit;

class TPosImpForm : public QDialog {
  Q_OBJECT

 public:
  TPosImpForm(QWidget* owner, TPosImpCall& call);
  ~TPosImpForm() override;

  // Tests: answers the open and save dialogs (Save true for the save dialog) with a file name,
  // empty for "Abbrechen".
  using TFileDialogHook = std::function<QString(bool save, const QString& folder, const QString& filter)>;
  static void SetFileDialogHook(TFileDialogHook hook);

  TPosImpCall& Call() { return FCall; }
  TPosImportLogic Logic;
  bool FirstRead = true;  // reports go into the preview until the first source has been read

  // The preset menu of "Funktionen" and the preview's right button while it is open.
  QMenu* PresetMenu() const { return FMenu; }

  // Transfer panel.
  QFrame* PanelTrans = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton *SBUeb = nullptr, *SBZAblage = nullptr, *sbFunktionen = nullptr, *SB_UGL = nullptr, *sb_UGS = nullptr,
              *sb_Vorlek = nullptr, *sb_LTZ = nullptr, *SBEnde = nullptr;
  // Settings panel.
  QFrame* PanelEinstellung = nullptr;
  QLineEdit *Voreinstellung = nullptr, *Datenquelle = nullptr, *Konstante = nullptr;
  QPushButton *SBVoreinstellung = nullptr, *SBSucheQuelle = nullptr, *SBZuweisen = nullptr, *SBLoeschen = nullptr,
              *SBUebernahme = nullptr, *SpBAbbruch = nullptr, *SBSpeichern = nullptr, *SBBeenden = nullptr;
  QComboBox* CBTrennzeichen = nullptr;
  QCheckBox *CBLoeschDat = nullptr, *CBDosWin = nullptr, *CBAN = nullptr, *CBNum = nullptr;
  TZRSpinEdit* SE_AbZeile = nullptr;
  QListWidget *VonListBox = nullptr, *NachListBox = nullptr, *WriteList = nullptr;
  QFrame* PanelKzuw = nullptr;

  // Handlers and routines, named as the buttons and events they serve.
  void SBUebClick();
  void SBZAblageClick();
  void sbFunktionenClick();
  void Beenden();
  void SBVoreinstellungClick();
  void SBSucheQuelleClick();
  void DatenquelleExit();
  void CBTrennzeichenClick();
  void SBZuweisenClick();
  void SBUebernahmeClick();
  void SpBAbbruchClick();
  void SBLoeschenClick();
  void SBSpeichernClick();
  void SBBeendenClick();
  void LoadPreset(const QString& file);
  void PresetChosen(const QString& file);
  void ShowSettings();
  void ReadSourceColumns();
  void ReadImportFile();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildTransferPanel();
  void BuildSettingsPanel();
  void FormShow();
  void FormClose();
  void HideSettings();
  void OpenMenu(const QPoint& at);
  void Report(const QString& text);
  void SettingsToControls();
  void ControlsToSettings();
  void UpdateButtons();
  void SetBusy(bool busy);
  TPosImpContext& Context();
  QString AskFile(bool save, const QString& filter);
  TPosImpPace Pace();

  TPosImpCall& FCall;
  TFormPosition* FPlacement = nullptr;
  QPointer<QMenu> FMenu;
  QString FLtzDir;
  QString FPendingLine;
  QSize FOldSize;
  bool FShown = false;
  bool FBusy = false;
  TPosImpContext FContext;
};
