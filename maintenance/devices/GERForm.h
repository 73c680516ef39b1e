#pragma once
// The device list for serial letters (form "GERForm", window kind 22, opened from "Dat&en" ->
// "&Serienbriefe" as "Wartungsgeräte"): the devices of one device mask with their values and,
// when asked, their customer's address, in a grid that can be trimmed, exported and handed to
// the Word merge as the data of a serial letter. The list itself is TGERFormLogic's.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QToolBar;
class QToolButton;
class QWidget;
class TDMGeraet;
class TFormPosition;
class TGERFormLogic;
class TVAccess;
class TZRGrid;

class TGERForm : public QWidget {
  Q_OBJECT

 public:
  explicit TGERForm(QWidget* parent = nullptr);
  ~TGERForm() override;

  QToolButton* SBGER = nullptr;   // "Gerätemaske:"
  QLineEdit* EMaske = nullptr;    // the chosen mask's file name
  QCheckBox* CBAdresse = nullptr;  // "Kundenadresse erstellen"
  TZRGrid* dxDBGrid1 = nullptr;
  QWidget* dxSideBar1 = nullptr;  // the group "Serienbrief"
  QToolBar* ToolBar = nullptr;
  QToolButton* T_Button_Beenden = nullptr;
  // The side bar's items: "Verbinden", "Bearbeiten", "Drucken", "Erstellen", "Datendatei".
  QToolButton* SideItem[5] = {};

  TGERFormLogic& Logic() { return *FLogic; }

  // "Gerätemaske:": choose a mask and build its list.
  void SBGERClick();
  // Builds the list of the mask file (a name in the forms directory).
  void BuildList(const QString& maskFileName);
  // The side bar's item (0-4, as the merge call numbers its actions).
  void dxSideBar1ItemClick(int item);
  void piDeleteClick();
  void ExportGrid(const QString& format, bool all);
  void T_Button_BeendenClick();

  // Where the dialogs' choices come from; tests put their own answers here. OpenMask: the
  // mask's file path (empty: cancelled). SaveTarget: title, proposed file name, filter ->
  // the chosen path.
  std::function<QString()> OpenMask;
  std::function<QString(const QString&, const QString&, const QString&)> SaveTarget;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SetSideBarEnabled(bool on);
  void ShowRows();

  std::unique_ptr<TDMGeraet> FDM;
  std::unique_ptr<TVAccess> gANL, gDEB;
  std::unique_ptr<TGERFormLogic> FLogic;
  TFormPosition* FPosition = nullptr;
  bool FShown = false;
};
