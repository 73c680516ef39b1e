#pragma once
// The preview window of every print ("Report anzeigen"): the pages of a report as the engine
// makes them, paging, zoom, print, export to a file and opening saved page files (".KZR").
//
// The engine's preview call (TQuickRep::PreviewWithOptions) shows it application-modal and
// returns when it closes, so the calling window cannot be closed while that call is on its
// stack. Once on screen the window has the pages made inside its own loop; they appear as
// they are ready, and closing the window ends the run. Print, export and open wait until the
// run is over.
//
// A page store opened from a file has no report behind it: from then on print and export use
// the stored pages.

#include <QDialog>
#include <QPointer>
#include <QScrollArea>

#include <functional>

#include "QuickRep.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TFormPosition;

// The page view: one page of a page store at a zoom. Zoom value 17 is the page's physical
// size on the screen; whole page and page width follow the view's size.
class TQRPreviewControl : public QScrollArea {
  Q_OBJECT
 public:
  enum TZoomMode { zmValue, zmWholePage, zmPageWidth };
  explicit TQRPreviewControl(QWidget* parent = nullptr);
  void SetPrinter(report::TQRPrinter* printer);
  report::TQRPrinter* Printer() const { return FPrinter; }
  // 1-based; kept within the pages that are ready.
  int PageNumber() const { return FPage; }
  void SetPageNumber(int page);
  int Zoom() const { return FZoom; }
  void SetZoom(int zoom);
  void ZoomToFit();
  void ZoomToWidth();
  TZoomMode ZoomMode() const { return FMode; }
  // Dots per 0.1 mm at the current zoom.
  double Scale() const;
  // Recomputes the zoom of the whole-page and page-width modes (after a resize).
  void AdaptZoom();
  // The number of pages the view may show (the complete ones).
  int PageCount() const;
  void PagesChanged();
  void ScrollBy(int dy);
  std::function<void(bool up)> OnWheel;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  class TPageWidget;
  void Relayout();
  report::TQRPrinter* FPrinter = nullptr;
  TPageWidget* FPageWidget;
  int FPage = 1;
  int FZoom = 17;
  double FFitZoom = 17;
  TZoomMode FMode = zmValue;
};

class TQRStandardPreview : public QDialog {
  Q_OBJECT
 public:
  TQRStandardPreview(QWidget* owner, report::TQRPrinter* pagePrinter, bool exportAllowed, bool loadAllowed,
                     bool reserved1, bool reserved2, bool printAllowed, bool printerHint);
  ~TQRStandardPreview() override;

  // The engine's preview factory: the window, application-modal, until it is closed.
  static void Install();
  // Called with every window the factory opens, once it is on screen (tests, the benchmark).
  static std::function<void(TQRStandardPreview*)>& OnShown();

  QToolBar* Toolbar;
  QToolButton *Load = nullptr, *Save = nullptr, *Print = nullptr;
  QToolButton *FirstPage, *PrevPage, *NextPage, *LastPage;
  QToolButton *ZoomToFit, *ZoomTo100, *ZoomToWidth;
  QToolButton* Exit;
  QStatusBar* StatusPanel;
  QProgressBar* Gauge;
  QLabel *labPrintername, *Status, *labWichtigerHinweis;
  TQRPreviewControl* QRPreview;
  TFormPosition* FormPosition1;
  QTimer* Timer1;

  // The file dialogs (tests answer them): the chosen file and, for saving, the chosen
  // filter's index (0 = the page file); an empty name cancels.
  std::function<QString(const QString& directory, const QString& filter, int* filterIndex)> AskSaveName;
  std::function<QString(const QString& filter)> AskOpenName;

  report::TQRPrinter* PagePrinter() const { return FPrinter; }
  // The report re-run for print and export; none after a page file was opened.
  report::TQuickRep* Report() const { return FReport; }
  bool Finished() const { return !FPrinter->Generating() && !FPrinter->GenerationPending(); }

  void FirstPageClick();
  void PrevPageClick();
  void NextPageClick();
  void LastPageClick();
  void ZoomToFitClick(QToolButton* button);
  void PrintClick();
  void SaveClick();
  void LoadClick();
  void ExitClick();
  void labWichtigerHinweisClick();
  void UpdateStatus();
  // Makes the pages of a pending run (started by the window once it is shown).
  void Generate();

  // The save dialog's filter line: the page file, then every registered export filter.
  static QString SaveFilter();

 signals:
  // The run that makes the pages is over (finished or ended by closing).
  void GenerationFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  enum TModifiers { mkOther, mkShift, mkCtrl };
  void Timer1Timer();
  void RememberModifiers(Qt::KeyboardModifiers modifiers);
  void Wheel(bool up);
  void PageAvailable();
  void UpdateButtons();
  void EndPreview();
  bool ExportTo(const QString& fileName, int filterIndex);

  report::TQRPrinter* FPrinter;
  QPointer<report::TQuickRep> FReport;
  bool FExportAllowed, FLoadAllowed, FPrintAllowed;
  TModifiers FModifiers = mkOther;
  bool FPositionRestored = false;
  bool FEnded = false;
};
