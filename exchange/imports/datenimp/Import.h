#pragma once
// The window "Datenimport": the user picks the kind of data, the source file and its format,
// maps source columns (or constants) to the fields of the target file, keeps the mapping as a
// preset (*.IMP) and imports the file. The work is DatenImp::TRun's (DatenImpRun.h), on the
// window's own engine client; this class shows it and asks the user.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "DatenImpRun.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolBar;
class TACFieldsDialog;
class TFormPosition;

class TDatenImp : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 8400;
  // The data view refuses files larger than this.
  static constexpr qint64 kMaxViewBytes = 64ll * 1024 * 1024;

  explicit TDatenImp(QWidget* parent = nullptr);
  ~TDatenImp() override;

  // Tests: answers the open and save dialogs with a file name, empty for "Abbrechen".
  using TFileDialogHook =
      std::function<QString(bool save, const QString& title, const QString& folder, const QString& filter)>;
  static void SetFileDialogHook(TFileDialogHook hook);

  // The data-exchange folder (company path 23) where presets and sources are looked for.
  QString ExchangeFolder() const { return FExchange; }
  bool Modified() const { return FModified; }
  bool Importing() const { return FImporting; }
  DatenImp::TRun& Run() { return *FRun; }
  const DatenImp::TResult& LastResult() const { return FLast; }

  QLineEdit *Voreinstellung = nullptr, *Datenquelle = nullptr, *AbZeile = nullptr, *Konstante = nullptr;
  QPushButton *SBVoreinstellung = nullptr, *SBSucheQuelle = nullptr, *SBShowMask = nullptr, *SBZuweisen = nullptr,
              *SBLoeschen = nullptr, *SBReihenfolge = nullptr, *SBUebernahme = nullptr, *SpBAbbruch = nullptr,
              *SBDatenlesen = nullptr;
  QComboBox *CBAccess = nullptr, *CBTrennzeichen = nullptr;
  QCheckBox *CB1Zeile = nullptr, *CBDosWin = nullptr, *CBAN = nullptr, *CBLohn = nullptr, *CBPflege = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget *TabUebernahme = nullptr, *TabDatenansicht = nullptr;
  QListWidget *VonListBox = nullptr, *WriteList = nullptr;
  TACFieldsDialog* FieldsDialog = nullptr;
  QFrame* PanelKzuw = nullptr;
  QLabel* KonstanteHint = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QToolBar* ToolBar = nullptr;
  QAction *ZRTBB_Import = nullptr, *ZRTBB_Speichern = nullptr, *ZRTBBAbbruch = nullptr, *ZRTBB_Beenden = nullptr;
  QWidget* ZRTBB_Leer = nullptr;

  // Handlers, named as the controls and events they serve.
  void FormShow();
  void ZRTBB_ImportClick();
  void ZRTBB_SpeichernClick();
  void ZRTBB_BeendenClick();
  void ZRTBBAbbruchClick();
  void SBVoreinstellungClick();
  void CBAccessChange();
  void SBSucheQuelleClick();
  void DatenquelleChange();
  void SBZuweisenClick();
  void SBUebernahmeClick();
  void SpBAbbruchClick();
  void SBLoeschenClick();
  void SBReihenfolgeClick();
  void SBDatenlesenClick();
  void SBShowMaskClick();
  void UpdateAssignButton();
  void ReadSourceColumns();
  void ShowSourceData(bool all);
  // Saves the preset through the save dialog; false when cancelled or not written.
  bool SavePreset();
  // Loads a preset file into the controls.
  void LoadPreset(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString AskFile(bool save, const QString& title, const QString& folder, const QString& filter);
  void SetModified(bool on);
  void AddMapping(const QString& line);
  void FillTargets();
  void ApplyDeviceTargets();
  DatenImp::TPreset CurrentPreset() const;
  DatenImp::TOptions CurrentOptions() const;

  std::unique_ptr<DatenImp::TRun> FRun;
  TFormPosition* FPosition = nullptr;
  QString FExchange;
  QString FPending;    // the mapping line waiting for its constant
  QString FMask;       // the device or measurement mask's file name
  bool FModified = false;
  bool FCancel = false;
  bool FLoading = false;
  bool FImporting = false;
  bool FCloseAfterImport = false;
  bool FShown = false;
  DatenImp::TResult FLast;
};
