#pragma once
// The projects window "Wartungsprojekte" (window kind 5): one project with its operator and
// billing recipient, one site, device and contract, each level picked from its number list and
// created with an automatic (F2) or typed (F3) number, edited under the project's record lock,
// saved in one transaction and deleted by level. The non-visual rules live in
// WartProjekteLogic.h; the level lists and fields below the project in WartProjekteLevels.cpp.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "WartProjekteLogic.h"

class QAction;
class QComboBox;
class QLabel;
class QFrame;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TFormPosition;
class TInfo;
class TPSASearch;
class TVAccess;
class TZRComboBox;
class TZRDateEdit;
class TZRStringEdit;

// No signals of its own: everything is wired with lambdas and member pointers, so the folder
// needs no meta-object compiler.
// The text of a date field ("" while it shows only its mask), and setting it ("" empties it).
QString DateText(const TZRDateEdit* d);
void SetDateText(TZRDateEdit* d, const QString& text);

class TWartProjekte : public QWidget {
 public:
  explicit TWartProjekte(QWidget* parent = nullptr);
  ~TWartProjekte() override;

  // Caller mode: the key "project.site.device" and the callback run when the window closes.
  QString CallerKey;
  std::function<void(QWidget*)> OnCallerClose;
  // The direct entry: shows the project, site and device of the key "project.site.device"
  // (a fourth part is ignored) and starts editing it; an empty key asks for one
  // ("Direktsuche"). In caller mode the callback runs once when the window closes (not when
  // the caller is gone by then). False when nothing was opened (no number, cancelled).
  bool OpenByKey(const QString& key, std::function<void(QWidget*)> callback = {}, QWidget* caller = nullptr);
  // The search panel (owned by this window) and what loads its pick.
  TPSASearch* PSASearch = nullptr;
  void T_Button_SuchenClick();
  void SelectFromSearch();
  void LoadProject(const QString& number);
  void panDatenClick();  // also F5
  // "Anlagenartikel" and "Dokumente" of the device shown (modal).
  void OpenDeviceArticles();
  void OpenDeviceDocuments();
  // "&Ausgabe": the contract print on the records shown (modal).
  void T_Button_AusgabeClick();
  // The typed number of F3 (title, prompt); tests answer it. Empty with ok false: cancelled.
  std::function<QString(const QString&, const QString&, bool&)> InputBox;

  // ---- the frame ----
  void SetToolbarMode(int mode);
  void EnableGroup(QChar group, bool on);  // 'P', 'S', 'A', 'V' or '*' for all
  void ColourLevel(int level, const QColor& colour);
  bool SaveAll();
  void SaveAndContinue(const QString& message = QString());
  bool AskSaveChanges(bool shortForm);
  bool LockProject();
  void SetReadOnlyLook(bool on);
  void UpdateCaption();
  void ShowInfo(const QString& text, bool sticky);
  void HideStickyInfo();

  void T_Button_NeuanlegenClick();
  void T_Button_BearbeitenClick();
  void T_Button_SpeichernClick();
  void T_Button_NSpeichernClick();
  void T_Button_LoeschenClick();
  void T_Button_LoeschenOKClick();
  void T_Button_NLoeschenClick();
  void T_Button_BeendenClick();
  void pNEdit1KeyDown(int key);
  bool pNEdit1Exit();
  void pEdit1Exit();
  void Timer1Timer();

  // ---- the levels ----
  void LoadSite(const QString& number);
  void LoadDevice(const QString& number);
  void LoadContract(const QString& number);
  bool CreateLevel(int level, const QString& number);
  void LevelListChange(int level);
  void LevelListEnter(int level);
  void LevelListExit(int level);
  void LevelListKeyDown(int level, int key);
  void MaskChosen(QChar kind, const QString& fileName);  // 'M' measurement, 'G' device data
  void vEditExit();                                      // leaving "Termin:"
  void SBGesamtSummeClick();
  // The device taken from the material file: the picker on material, pick mode.
  void LabelSuchbegriffClick();

  // State as the window keeps it.
  bool EditMode() const { return FEditMode; }
  int State() const { return FState; }
  int ToolbarMode() const { return FToolbarMode; }
  int CurrentLevel() const { return FLevel; }
  bool Pending() const { return FPending[0] || FPending[1] || FPending[2] || FPending[3]; }
  bool ReadOnlyByLock() const { return FReadOnlyByLock; }
  TWartProjekteLogic& Logic() { return *FLogic; }

  // Controls (named as the window's components).
  QToolBar* ToolBar = nullptr;
  QToolButton *T_Button_Loeschen = nullptr, *T_Button_Ausgabe = nullptr, *T_Button_Beenden = nullptr,
              *T_Button_Neuanlegen = nullptr, *T_Button_Bearbeiten = nullptr, *T_Button_Speichern = nullptr,
              *T_Button_NSpeichern = nullptr, *T_Button_LoeschenOK = nullptr, *T_Button_NLoeschen = nullptr,
              *T_Button_Suchen = nullptr, *T_Button_Datenabgleich = nullptr, *T_Button_BetrAlsStandort = nullptr;
  QWidget* Spacer = nullptr;
  QLabel* panDaten = nullptr;
  QFrame* panInfo = nullptr;
  QLabel* labInfo = nullptr;
  TZRStringEdit* pNEdit1 = nullptr;
  TZRStringEdit* pEdit1 = nullptr;
  QTabWidget* pTabs = nullptr;
  TZRComboBox *sCB_StOrtNr = nullptr, *aCB_AnlNr = nullptr, *vCB_VerNr = nullptr;
  QComboBox* cmbSchluessel = nullptr;
  QComboBox* vCBStatus = nullptr;
  TZRDateEdit *aDateBaujahr = nullptr, *aDateMess = nullptr, *vDateBegin = nullptr, *vDateEnde = nullptr,
              *vDateTermin = nullptr, *vDateDurchgef = nullptr;
  TZRStringEdit* sEdit1 = nullptr;  // the site's search term
  TZRStringEdit* aEdit1 = nullptr;  // the device's search term
  TZRStringEdit* vEdit1 = nullptr;  // "Leistung:"
  TZRStringEdit *aEdit5 = nullptr, *aEdit6 = nullptr;  // mask names (MFormular, GFormular)
  QToolButton* SBGesamtSumme = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* TimerInfo = nullptr;
  QAction* ActionOf(QToolButton* button) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildFrame();
  void BuildLevels(QWidget* host);
  bool OpenViews();
  TZRStringEdit* AddEdit(class QGridLayout* grid, int row, int col, const QString& label, const char* name,
                         TVAccess* view, const char* field, int length, const QString& hint = QString());
  TZRDateEdit* AddDate(class QGridLayout* grid, int row, int col, const QString& label, const char* name);
  QToolButton* AddButton(const QString& text, const QString& hint, void (TWartProjekte::*slot)());
  void RefreshControls();
  void SelectPick(int project, const QString& site, const QString& device);
  void RunCallerClose();
  void ConnectDeviceButtons();
  void FillList(int level);
  TWartKey Shown() const;
  TWartSaveInput SaveInput() const;
  void ClearFlags();
  void ClearViews(int fromLevel);
  void TerminColour();
  void MarkPending(QObject* control);
  int LevelOfControl(QObject* control) const;
  void SetNumberLocked(bool on);
  QString Ask(const QString& title, const QString& prompt, bool& ok);

  std::unique_ptr<TVAccess> W_PROJ, W_STO, W_ANL, W_VER, W_STO2, W_ANL2, W_VER2, W_GER, W_MAT;
  std::unique_ptr<TWartProjekteLogic> FLogic;
  TFormPosition* FPosition = nullptr;
  TInfo* FNotice = nullptr;
  std::map<QToolButton*, QAction*> FActions;
  std::vector<QWidget*> FEntries;  // every entry control, named by its group's letter
  std::vector<QWidget*> FGroupButtons;
  bool FViewsOpen = false;
  bool FEditMode = false;
  bool FNumberLocked = true;
  std::array<bool, 4> FPending{};
  int FLevel = 0;
  QChar FAddressTab;
  bool FReadOnlyByLock = false;
  bool FReadOnlyLook = false;
  bool FLockHeld = false;
  int FToolbarMode = 1;
  int FState = 11;
  bool FLoading = false;
  QString FMarquee;
  QPointer<QWidget> FCaller;
  bool FHasCaller = false;
};
