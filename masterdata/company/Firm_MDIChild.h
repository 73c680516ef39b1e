#pragma once
// "Betriebsparameter": the company record (three records of the company file) and, on the
// printer tab, the per-form printer settings of this user. Record 1 is held with a no-wait
// record lock while the window is open in multi-user operation, so that a second workstation
// only reads. After a save the program re-reads the company parameters.
//
// Amounts with euro calculation on are stored in the old currency and shown in euro (stored
// ÷ rate); leaving a field stores rate × shown. A record changed at another workstation meanwhile
// (status 80) is not saved; the next save renews that record's version and writes the window's
// values.

#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class TDrFoPanel;
class TFormPosition;
class TGetFormularPrinter;
class TVAccess;
class TVACheck;
class TVAText;
class TZRFormSize;

class TFirm_MDIChild : public QWidget {
  Q_OBJECT

 public:
  static constexpr int HelpContext = 5100;
  static constexpr int MaxRows = 25;

  explicit TFirm_MDIChild(QWidget* parent = nullptr);
  ~TFirm_MDIChild() override;

  // The window's work, callable without events (the handlers call these).
  void FormShow();
  bool LoadRecord(int kind);
  void SpeichernClick();
  void BeendenClick();
  void CostsExit(char mode);
  void OperatingCostExit(int index);  // 0..4: Elektro, Gas, Diesel, Benzin, Super
  void EuroBoxClick();
  bool StepExit();
  void TimeUnitChanged(int unit);
  void PlaceholderChosen(int entry);
  void DirectoriesTabShown();
  void BearbeitenClick();
  void GrundeinstellungClick();
  void PrinterTabShown();
  void NeuClick();
  void LoeschenClick();
  void ImportSettings(const QString& fileName);
  bool ExportText(const QString& fileName);
  void ShowPage(const QString& title);

  // Choosing forms for "Neu" (default: the dialog); false when not accepted.
  std::function<bool(QStringList& selected, QString& focused)> ChooseForms;
  // File dialogs of import and export (default: the dialogs); empty for Cancel.
  std::function<QString()> ChooseImportFile;
  std::function<QString()> ChooseExportFile;

  // State and controls the tests look at.
  bool Locked() const { return FLocked; }
  bool EuroCalc() const { return FEuroCalc; }
  double EuroRate() const { return FEuroRate; }
  QString Hint() const { return FHint; }
  QString MarqueeText() const { return FMarquee; }
  TVAccess* Fir() const { return FFir.get(); }
  TVAccess* FirLw() const { return FFirLw.get(); }
  TVAccess* FirTx() const { return FFirTx.get(); }
  TGetFormularPrinter* Settings() const { return FSettings.get(); }
  TDrFoPanel* Row(int number) const { return number >= 1 && number <= MaxRows ? FRows[size_t(number - 1)] : nullptr; }
  QLineEdit* CostField(int index) const { return FCost[size_t(index)]; }  // W, Pd, Pa, Dd, Da, B
  QLineEdit* OperatingCostField(int index) const { return FOperating[size_t(index)]; }
  TVAText* PaymentText(int index) const { return FPayment[size_t(index)]; }  // 0..9
  TVAText* Field(const QString& name) const;
  QPushButton* SpeichernButton() const { return FSpeichern; }
  QPushButton* BearbeitenButton() const { return FBearbeiten; }
  QPushButton* GrundeinstellungButton() const { return FGrundeinstellung; }
  QWidget* PrinterPage() const { return FPrinterPage; }
  QCheckBox* EuroBox() const { return FEuroBox; }
  QLineEdit* StepField() const { return FStep; }
  const QVector<QLabel*>& CurrencyLabels() const { return FCurrencyLabels; }
  QLabel* RateLabel() const { return FRateLabel; }
  QTabWidget* Pages() const { return FPages; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildBetriebsdaten(QWidget* page);
  void BuildVoreinstellung(QWidget* page);
  void BuildTexte(QWidget* page);
  void BuildLaufwerke(QWidget* page);
  void BuildSystem(QWidget* page);
  void BuildDrucker(QWidget* page);
  TVAText* AddText(QWidget* page, int row, int col, const QString& label, const QString& field, TVAccess* access,
                   int maxLength = 0, int width = 0);
  TVACheck* AddCheck(QWidget* page, int row, int col, const QString& text, const QString& field, TVAccess* access);
  void LockRecord1();
  void SetLockedControls(bool locked);
  void MarqueeTick();
  void AfterRecord1();
  void ShowCosts();
  double Number(const QLineEdit* edit) const;
  void SetNumber(QLineEdit* edit, double value, int decimals = 2);
  void EuroHandler();
  void CheckRevenueSplit();
  void UpdateSpacer();
  TDrFoPanel* CreateRow(int number, const QString& caption);
  void FreeRows();
  int16_t UpdateRecord(int record);
  void FontButton(const QString& key, QLabel* sample);
  void PickForm(TVAText* field);

  std::unique_ptr<TVAccess> FFir, FFirLw, FFirTx;
  std::unique_ptr<TGetFormularPrinter> FSettings;
  TFormPosition* FPosition = nullptr;
  TZRFormSize* FResizer = nullptr;
  int FLoadedKind = 0;
  int FLockBias = 0;
  bool FLocked = false;
  bool FEuroCalc = false;
  double FEuroRate = 1.95583;
  bool FFontsChanged = false;
  bool FRefreshPrinterTab = true;
  bool FRenew[4] = {};
  QString FMarquee;
  QString FHint;
  QTimer* FMarqueeTimer = nullptr;

  QTabWidget* FPages = nullptr;
  QTabWidget* FCompanySub = nullptr;
  QWidget* FRevenuePage = nullptr;
  QWidget* FDrivesPage = nullptr;
  QWidget* FPrinterPage = nullptr;
  QWidget* FVoreinstellungPage = nullptr;
  QPushButton* FBeenden = nullptr;
  QPushButton* FSpeichern = nullptr;
  QPushButton* FSpacer = nullptr;
  QPushButton* FBearbeiten = nullptr;
  QPushButton* FGrundeinstellung = nullptr;
  QLabel* FRestartNotice = nullptr;
  std::array<QLineEdit*, 6> FCost{};
  std::array<QLineEdit*, 5> FOperating{};
  std::array<TVAText*, 10> FPayment{};
  QVector<TVAText*> FDirectories;
  QVector<QLabel*> FCurrencyLabels;
  QLabel* FRateLabel = nullptr;
  QLabel* FEuroPicture = nullptr;
  TVAText* FRate = nullptr;
  QCheckBox* FEuroBox = nullptr;
  QLineEdit* FStep = nullptr;
  QSpinBox* FTimeUnit = nullptr;
  QLabel* FTimeUnitLabel = nullptr;
  QCheckBox* FBetrInRec = nullptr;
  QCheckBox* FDragShow = nullptr;
  QCheckBox* FQuickKalk = nullptr;
  QCheckBox* FRechBuch = nullptr;
  TVACheck* FUserLogin = nullptr;
  TVACheck* FEuroKZ = nullptr;
  QLabel* FEuroKZGroup = nullptr;
  TVACheck* FSplit = nullptr;
  TVACheck* FCopper = nullptr;
  QVector<QWidget*> FCopperOptions;
  TVACheck* FSearchTree = nullptr;
  QVector<QWidget*> FSearchTreeOptions;
  TVACheck* FSeparation = nullptr;
  QVector<QWidget*> FSeparationOptions;
  TVACheck* FNoZoom = nullptr;
  QVector<QWidget*> FZoomOptions;
  QLabel* FWartLabel = nullptr;
  TVAText* FWartText = nullptr;
  QWidget* FPlaceholderButton = nullptr;
  QPointer<QWidget> FLastPaymentFocus;
  int FLastPaymentCaret = 0;
  QLabel* FConfiguration = nullptr;
  QVBoxLayout* FRowLayout = nullptr;
  QScrollArea* FRowArea = nullptr;
  QPushButton* FImportButton = nullptr;
  std::array<TDrFoPanel*, MaxRows> FRows{};
  QVector<TVAText*> FAllTexts;
};
