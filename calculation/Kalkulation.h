#pragma once
// The calculation window of one document position ("Kalkulation"): the cost-type page at one of
// three levels with the project's running totals, and the final-price page with the document's
// multipliers. The page editor opens it modally through ShowKalkulation (CalcCalls.h). All
// computing is TKalkulationLogic's; this class shows its values and forwards the user's edits.
// Mode 0 shows the position's bill of materials below the pages (the grid and its buttons,
// which are there while the grid has the focus); mode 1 is the small tool window without it.

#include <QDialog>

#include <functional>
#include <memory>

#include "KalkStklFill.h"
#include "KalkTimeSwitches.h"
#include "KalkulationLogic.h"

class QLabel;
class QPushButton;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QAction;
class TKalkStklGrid;
class QWidget;
class TFormPosition;
class TVAccess;
class TZRNumericEdit;
class TZRSummaryController;

class TKalkulation : public QDialog, private TKalkTimeHost {
  Q_OBJECT

 public:
  // Open: how the window opens its tables (file number, control); by default the program's.
  explicit TKalkulation(QWidget* parent = nullptr, std::function<bool(int, TVAccess*)> open = {});
  ~TKalkulation() override;

  void OpenCalculation(TVAccess* kopf, int32_t positionRecord, int32_t erstePos, const QString& projektKey, int modus,
                       bool ohneEndpreis);
  // The close command ("Be&enden", Escape in a field).
  void TButtonESCClick();

  TKalkulationLogic& Logic() { return FLogic; }
  // (window, tag, position control, value)
  std::function<void(QWidget*, const QString&, TVAccess*, double)> OnPositionChanged;
  bool SummaryRunning() const { return FLogic.FSummeLaeuft; }

  // Widgets by their names.
  QTabWidget* PageControl1 = nullptr;
  QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet5 = nullptr;
  QTabBar *TabSet1 = nullptr, *TabSet2 = nullptr;
  QWidget *Panel1 = nullptr, *PanelNetto = nullptr, *GridArea = nullptr;
  QLabel *StaticPosNr = nullptr, *StaticPosMenge = nullptr, *StaticPosEinheit = nullptr, *StaticPosBez1 = nullptr,
         *StaticPosBez2 = nullptr, *StaticPosEP = nullptr, *StaticPosGP = nullptr, *StatLabel = nullptr,
         *Label13 = nullptr, *Label11 = nullptr, *LabelZeit = nullptr, *GesamtZeit = nullptr, *Label14 = nullptr;
  TZRNumericEdit *KLKNetto[6] = {}, *KLKFaktor[6] = {}, *KlkMulti[6] = {}, *KLKBrutto[6] = {}, *KLKDiff[6] = {},
                 *GGes[6] = {}, *GGesDif[6] = {}, *KLKStkNetto[6] = {}, *KLKGesNetto[6] = {};
  TZRNumericEdit *KLKNettoG = nullptr, *KLKFaktorG = nullptr, *KlkBruttoG = nullptr, *KLKDiffG = nullptr,
                 *GGesT = nullptr, *GGesDifT = nullptr, *KLKStkNettoGes = nullptr, *KLKGesNettoG = nullptr,
                 *KLKZeit1 = nullptr, *KLKMinLohn = nullptr, *KLKMittellohn = nullptr;
  TZRNumericEdit *EPKNetto[6] = {}, *EPKFaktor[6] = {}, *EPKBrutto[8] = {}, *EPKDiff[8] = {}, *EPKMult[6] = {},
                 *EPKBruttoN[8] = {}, *EPKDiffN[6] = {};
  TZRNumericEdit *EPKDiffNF = nullptr, *EPKDiffNP = nullptr, *EPKNettoG = nullptr, *EPKFaktorG = nullptr,
                 *EPKBruttoG = nullptr, *EPKDiffG = nullptr, *EPKBruttoNG = nullptr, *EPKDiffNG = nullptr;
  QPushButton* ButtonESC = nullptr;
  TKalkTimeSwitches* TimeSwitches() const { return FTime; }

  // The bill of materials (mode 0): the grid, its toolbar and its buttons, each shown through
  // the action the toolbar gave it.
  TKalkStklGrid* OvcTable1 = nullptr;
  QToolBar* StkToolBar = nullptr;
  QToolButton *TButtonSearch = nullptr, *SBMehrfach = nullptr, *TButtonDelete = nullptr, *TButtonInsert = nullptr,
              *SBDigis = nullptr, *SBKopie = nullptr, *SBAufloesen = nullptr;
  QAction* ButtonAction(QToolButton* b) const;
  // The commands of the grid (also reached by its keys).
  void TButtonSearchClick();
  void TButtonInsertClick();
  void TButtonDeleteClick();
  void LieferantenPreis();
  void InsertManualLine();
  void SBDigisClick();
  void SBAufloesenClick();
  void SBKopieClick();
  // The DiGiS file to import (the open dialog unless set; empty = cancelled).
  std::function<QString(QWidget*)> ChooseUgsFile;

  // A difference shows red when it is below 0 as shown (to the cent), black otherwise.
  static void ColourDiff(TZRNumericEdit* e, double value);
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildPositionPage();
  void BuildFinalPricePage();
  void RefreshCostTypePage() override;
  void ShowNetSplit();
  void ShowProjectTotals();
  void ShowFinalPricePage(int changedType);
  void SetPriceCaption(bool fixed);
  void TabSet1Change(int index);
  void TabSet2Change(int index);
  void PageControl1Change(int index);
  void SummaryFinished();
  void FieldEnter(TZRNumericEdit* e);
  void FieldExit(TZRNumericEdit* e);
  void FormClose();
  void SetWindowHeight(int h);
  void RedirectFocusAfterExit(TZRNumericEdit* e, Qt::FocusReason reason);
  void BuildBomGrid();
  void GridEntered();
  void GridLeft();
  void UpdateResolveButton();
  void EnableBomButtons(bool enabled);
  void ShowBomButtons(bool on);
  void RechneStkAll(QChar sign);
  void RechneStk(QChar sign, int level);
  void PrepareCommands();
  void AfterBomChange(int row);
  void EscapeFromGrid();

  // TKalkTimeHost
  double PositionMinutes() const override;
  void SetPositionMinutes(double minutes) override;
  double Quantity() const override { return FLogic.FMenge; }
  double ProjectMinutes() const override { return FLogic.FProjZeit[FLogic.FEbene]; }
  void AdjustProjectTotals(bool withTime, QChar sign) override;
  bool PositionPageActive() const override;
  void RememberHeight(int height) override { FHoehePos = height; }
  bool DiffMalMenge() const override { return FLogic.FDiffMalMenge; }
  void SetDiffMalMenge(bool on) override { FLogic.FDiffMalMenge = on; }

  TKalkulationLogic FLogic;
  TKalkTimeSwitches* FTime = nullptr;
  std::function<bool(int, TVAccess*)> FOpen;
  std::unique_ptr<TVAccess> POSKLK, POSKLK_TTH, PSTK;
  std::unique_ptr<TVAccess> LHA_KLK, ART_KLK, LEI_KLK, GER_KLK, FRM_KLK, LMA_K;
  bool FCatalogueOpen = false, FLmaOpen = false;
  TKalkStklCommands FCommands{FLogic.FStk};
  QList<QAction*> FBomActions;
  TZRSummaryController* FSummary = nullptr;
  TFormPosition *FormPosition1 = nullptr, *FormPosition2 = nullptr;
  bool FClosing = false, FClosed = false, FInLevel = false;
  int FLastPage = 0;
  // The height of the window with the position page (and in mode 0 the bill of materials),
  // given back when that page is shown again after the shorter final-price page.
  int FHoehePos = 0;
  bool FSizing = false;
  TZRNumericEdit* FExited = nullptr;  // the field whose value was last handed over
};

// Puts the window behind ShowKalkulation (CalcCalls.h).
void RegisterKalkulationWindow();
