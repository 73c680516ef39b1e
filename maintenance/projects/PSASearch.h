#pragma once
// The search panel "Auswahl Wartungsprojekt": a non-modal picker for one maintenance project,
// one of its sites or one of its devices. The main grid lists all projects, sites or devices in
// the sort order chosen ("Auflistung:", "Sortierung:"); the two small grids show the records of
// the focused main row (a project's sites and devices, a site's devices and project, a
// device's site and project). Each user keeps his column layouts per listing and sort order.
//
// How a window uses it (the projects window and the fault-service planning window each own
// one, made by CreatePSASearch in MaintenanceCalls.h):
//   - set OnClose to its handler; it runs when the panel closes, with or without a pick, and
//     reads PickedKind ('P', 'S', 'A'; QChar() when ended without a pick), PickedPosition (the
//     record's physical position in the file of its kind), PickedProject (-1 when the row's
//     text is no number), PickedSite and PickedDevice. All five are reset at every show;
//   - set RebuildOnShow when the listing must be read again at the next show (it is cleared
//     whenever the panel hides);
//   - for a customer's projects only, set CustomerOnly and CustomerAccount before every show:
//     the panel then lists the projects whose operator (`BetreiberNr`) or billing recipient
//     (`RechKonto`) is that account, with its listing and sort boxes locked;
//   - show() it; the panel stays open until a pick is taken or "&Beenden" is pressed, and hides
//     (it is not destroyed: the owner destroys it, and the panel saves its layout then).
//
// The listing and sort index of the panel hidden last are kept program-wide in
// BTRVI::LastPSAListing and BTRVI::LastPSASort.

#include <QChar>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "PSASearchLogic.h"

class QComboBox;
class QLabel;
class QSplitter;
class QToolButton;
class TFormPosition;
class TZRGrid;
namespace btrv {
class TDM_Btrieve;
}

class TPSASearch : public QWidget {
 public:
  // The panel is a window of its own above the owner; module: the data module (the program's
  // when null).
  explicit TPSASearch(QWidget* owner, btrv::TDM_Btrieve* module = nullptr);
  ~TPSASearch() override;

  // ---- the owner's interface ----
  bool RebuildOnShow = false;
  bool CustomerOnly = false;
  QString CustomerAccount;
  QChar PickedKind;
  int32_t PickedPosition = 0;
  int32_t PickedProject = 0;
  QString PickedSite;
  QString PickedDevice;
  std::function<void(TPSASearch*)> OnClose;

  // ---- commands, as the user reaches them ----
  void CB1Change();  // "Auflistung:"
  void CB2Change(bool fromListing = false);  // "Sortierung:"
  void TakePick();   // double click, Enter, "&Übernehmen"
  void SBEndeClick();        // "&Beenden"
  void SpeedButton1Click();  // "Filterung / Sortierung"
  void SpeedButton2Click();  // "Ansicht Grundeinstellung"
  void ActivateGrid(int grid);  // 0 main, 1 upper, 2 lower: read the pick from that grid
  void MainGridExit();          // column widths of the shown layout written when changed

  // ---- state ----
  TPSAPick CurrentPick() const { return FPick; }
  int ShownListing() const { return FListing; }
  int ShownLayout() const { return FLayoutId; }
  TPSALayouts* Layouts() const { return FLayouts.get(); }
  TPSAData* Data() const { return FData.get(); }
  // Asks the reset question; tests answer it.
  std::function<bool(const QString&)> Confirm;

  // ---- controls (named as the panel's components) ----
  QComboBox *CB1 = nullptr, *CB2 = nullptr;
  QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SBOK = nullptr, *SBEnde = nullptr;
  TZRGrid *dxDBGrid1 = nullptr, *dxDBGrid2 = nullptr, *dxDBGrid3 = nullptr;
  QLabel *labMain = nullptr, *labUpper = nullptr, *labLower = nullptr;
  QLabel *labPSA = nullptr, *labPSAKey = nullptr;
  QSplitter *Splitter1 = nullptr, *Splitter2 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TZRGrid* Grid(int which) const;
  // Shows layout (kind, sort index) in a grid: columns, then the rows the fill gives.
  bool ShowLayout(int kind, int sort, TZRGrid* grid, bool main);
  void FillMain();
  void FollowMainRow();
  void ReadPick(TZRGrid* grid);
  void UpdateCountCaption();
  void UpdatePickLabels();
  void SaveLayout();
  void EmptySmallGrids();
  void ColourGrids(int active);
  QString RowText(TZRGrid* grid, const QString& field) const;

  btrv::TDM_Btrieve* FModule = nullptr;
  std::unique_ptr<TPSAData> FData;
  std::unique_ptr<TPSALayouts> FLayouts;
  TFormPosition* FPosition = nullptr;
  TPSAPick FPick;
  QStringList FRowNumbers;  // "0", "1", ...: the texts of the rows' places
  int FListing = 0;       // the listing shown in the main grid
  int FLayoutId = 0;      // its layout (key) number
  int FSmallKinds[2] = {-1, -1};  // the kinds the upper and lower grids show
  int FActiveGrid = 0;
  bool FLayoutsLoaded = false;
  bool FResetAsked = false;
  bool FQuiet = false;    // combo-box changes made by the panel itself
};
