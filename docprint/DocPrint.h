#pragma once
// The modal dialog "Dokumente drucken": the page "Formular" (form list, option boxes, number,
// booking panel, price level, progress) and the page "Drucker", with "&Drucken" on the left
// and "&Anzeigen", "Be&enden" on the right. Everything it decides is TDocPrintRun's; the
// dialog mirrors the run's boxes and values and hands its clicks over.

#include <QDialog>

#include <map>
#include <memory>

#include "DocPrintRun.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTimer;
class TDocNumbering;
class TDocPrinterPage;
class TFormPosition;
class TSkontoPanel;
class TZRGetReport;

class TDocPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TDocPrint(QWidget* parent = nullptr);
  ~TDocPrint() override;

  TDocPrintRun& Run() { return *FRun; }
  void PrepareDocument(int32_t headPosition, const QString& docType, int32_t startPage, int32_t partNumber);

  // Controls by their captions (tests act on them as a user does).
  QTabWidget* Pages() const { return FPages; }
  QPushButton* PrintButton() const { return FPrint; }
  QPushButton* PreviewButton() const { return FPreview; }
  QPushButton* EscButton() const { return FEsc; }
  QLineEdit* NumberEdit() const { return FNumber; }
  QLabel* OptionsPanel() const { return FOptionsPanel; }
  QCheckBox* Box(const QString& key) const;
  TZRGetReport* Finder() const { return FFinder; }
  QSpinBox* CopiesSpin() const { return FCopies; }
  TDocPrinterPage* PrinterPage() const { return FPrinterPage; }
  TDocNumbering& Numbering() { return *FNumbering; }
  QToolButton* NextNumberButton() const { return FNextNumber; }
  QTimer* NumberTimer() const { return FNumberTimer; }
  TSkontoPanel* SkontoPanel() const { return FSkonto; }
  QPushButton* TreeButton() const { return FTree; }

  void SBNaechstNrClick();

  void TButtonPrintClick();
  void TButtonPreviewClick();
  void TButtonESCClick();
  void Panel1DblClick();
  void Label12Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormActivate();
  void SyncFromRun();
  void SyncToRun();
  void SetRunning(bool running);
  QWidget* BuildFormPage();
  QWidget* BuildPrinterPage();

  TZRGetReport* FFinder;
  std::unique_ptr<TDocPrintRun> FRun;
  TFormPosition* FFormPosition = nullptr;
  QTabWidget* FPages = nullptr;
  QPushButton *FPrint = nullptr, *FPreview = nullptr, *FEsc = nullptr;
  QLabel* FNumberLabel = nullptr;
  QLineEdit* FNumber = nullptr;
  QLabel* FOptionsPanel = nullptr;
  QLabel* FDateLabel = nullptr;
  QLineEdit* FDate = nullptr;
  QComboBox* FStore = nullptr;
  QComboBox* FPrinter = nullptr;
  QSpinBox* FCopies = nullptr;
  QProgressBar* FProgress = nullptr;
  QLabel* FWarning = nullptr;
  QPushButton* FTree = nullptr;
  std::array<QToolButton*, 3> FLevels{};
  std::map<QString, QCheckBox*> FBoxes;
  TDocPrinterPage* FPrinterPage = nullptr;
  std::unique_ptr<TDocNumbering> FNumbering;
  QToolButton* FNextNumber = nullptr;
  QTimer* FNumberTimer = nullptr;
  TSkontoPanel* FSkonto = nullptr;
  bool FTreeAllowed = false;
  bool FShown = false;
  bool FActivated = false;
  bool FSyncing = false;
};

// Sets the hook of DocPrintCall.h: the page editor's print button opens this dialog.
void RegisterDocPrint();
