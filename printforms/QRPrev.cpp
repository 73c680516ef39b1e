/*
 * Shows the pages held by a TQRPrinter in a modal window and lets the user page, zoom, print,
 * export them or open a page file. The window starts a pending report run itself once it is shown;
 * the printer calls back for finished pages and yields to the event loop, so the window can be
 * used, and even closed, while pages are still being made. The page view reads pages straight from
 * the printer, so each change to them must be followed by PagesChanged. Print, export and open
 * wait for a finished run, and a loaded file cuts the link to the report. Closing by whatever
 * route goes through EndPreview, which stores the zoom choice and cancels the run.
 */
#include "QRPrev.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "Messages.h"
#include "QRExport.h"
#include "TPrinters.h"

using namespace report;

namespace {
// Zoom is counted in seventeenths: 17 is 100 %, 34 is 200 %.
constexpr int kZoom100 = 17;
constexpr const char* kPageFileFilter = "Report(*.KZR)|*.KZR";

// A "name|pattern|name|pattern" list as a file-dialog filter; every pattern also in the
// other letter case, since the files come from systems that do not care about case.
QString QtFilter(const QString& filter) {
  // "Report(*.KZR)|*.KZR" becomes "Report(*.KZR) (*.KZR *.kzr)". The loop takes pairs, so a last
  // name without a pattern is dropped. The order of the entries is kept, which SaveClick needs to
  // turn the chosen entry back into an index.
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString pattern = parts[i + 1];
    QString both = pattern;
    if (pattern.toLower() != pattern) both += QLatin1Char(' ') + pattern.toLower();
    out << parts[i] + QStringLiteral(" (") + both + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

// A page file keeps no report font: the first text's font stands for it.
QFont StoredReportFont(const TPageStore& pages) {
  for (const TPage& page : pages.Pages())
    for (const TPageItem& item : page.Items)
      if (item.Kind == TPageItemKind::Text) return item.Font;
  // Pages without any text still need a font to hand to the export, so a 10 point one is made up.
  return QFont(PrintFamily(QString()), 10);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Page view

class TQRPreviewControl::TPageWidget : public QWidget {
 public:
  explicit TPageWidget(TQRPreviewControl* view) : QWidget(view), FView(view) {
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // rectangle before it can return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    TQRPrinter* printer = FView->Printer();
    // Page numbers start at 1, the store's index at 0. PageCount leaves out pages that are not
    // ready, so a page still being built is not painted.
    const int index = FView->PageNumber() - 1;
    if (!printer || index < 0 || index >= FView->PageCount()) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The page is drawn at its physical size and scaled, so that fonts follow the zoom.
    const double dpi = logicalDpiX();
    p.scale(double(FView->Zoom()) / kZoom100, double(FView->Zoom()) / kZoom100);
    TPageStore::Paint(printer->Pages().Page(index), p, dpi);
  }

 private:
  TQRPreviewControl* FView;
};

TQRPreviewControl::TQRPreviewControl(QWidget* parent) : QScrollArea(parent), FPageWidget(new TPageWidget(this)) {
  setObjectName(QStringLiteral("QRPreview"));
  setBackgroundRole(QPalette::Dark);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setWidget(FPageWidget);
  setWidgetResizable(false);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("Blättern = Scrollrad (Shift oder Strg) hoch / runter"));
  Relayout();
}

// Goes back to page 1 and, through PagesChanged, fits the zoom to the new pages.
void TQRPreviewControl::SetPrinter(TQRPrinter* printer) {
  FPrinter = printer;
  FPage = 1;
  PagesChanged();
}

// During a run only the ready pages count: with 5 pages stored and 4 of them ready the result is
// 4. After the run the stored count is used.
int TQRPreviewControl::PageCount() const {
  if (!FPrinter) return 0;
  return FPrinter->Generating() ? std::min(FPrinter->ReadyPages, FPrinter->PageCount()) : FPrinter->PageCount();
}

// Clamps to 1 up to the page count, and to 1 if there are no pages. The paging buttons rely on
// this and pass the neighbouring number without a check of their own.
void TQRPreviewControl::SetPageNumber(int page) {
  FPage = std::clamp(page, 1, std::max(1, PageCount()));
  Relayout();
  FPageWidget->update();
}

// Sets a fixed zoom from 1 to 136, which is 800 %. The mode zmValue keeps later resizes from
// changing it.
void TQRPreviewControl::SetZoom(int zoom) {
  FMode = zmValue;
  FZoom = std::clamp(zoom, 1, 17 * 8);
  Relayout();
}

void TQRPreviewControl::ZoomToFit() {
  FMode = zmWholePage;
  AdaptZoom();
}

void TQRPreviewControl::ZoomToWidth() {
  FMode = zmPageWidth;
  AdaptZoom();
}

// Pixels per 0.1 mm at the current zoom; an inch has 254 tenths of a millimetre. At 96 dpi and
// zoom 17 this is about 0.378, so a page 2100 wide takes 794 pixels after rounding up.
double TQRPreviewControl::Scale() const { return FPageWidget->logicalDpiX() / 254.0 * FZoom / kZoom100; }

// In the two fit modes this works out the zoom from the page and the free area; with a fixed zoom
// it only sizes the page widget again.
void TQRPreviewControl::AdaptZoom() {
  if (FMode != zmValue) {
    // A4 in 0.1 mm, used as long as there is no page to measure.
    double w = 2100, l = 2970;
    if (FPrinter && FPage - 1 < FPrinter->PageCount() && FPage >= 1 && FPage <= PageCount()) {
      w = FPrinter->Pages().Page(FPage - 1).Width;
      l = FPrinter->Pages().Page(FPage - 1).Length;
    }
    const double physical = FPageWidget->logicalDpiX() / 254.0;  // dots per 0.1 mm at 100 %
    // The room for the vertical scroll bar is taken off whether or not the bar is showing.
    // Otherwise the bar's appearance would change the area, and with it the zoom that made it
    // appear.
    const QSize area = maximumViewportSize() - QSize(verticalScrollBar()->sizeHint().width() + 8, 8);
    const double byWidth = area.width() / (w * physical);
    const double byLength = area.height() / (l * physical);
    const double f = FMode == zmWholePage ? std::min(byWidth, byLength) : byWidth;
    // Rounding down keeps the page inside the area. At 96 dpi a 2100 wide page needs 793.7 pixels;
    // with 1000 free the factor is 1.26, times 17 is 21.4, so the zoom becomes 21. The lower limit
    // of 1 keeps a tiny window from giving zoom 0.
    FZoom = std::max(1, int(std::floor(f * kZoom100)));
  }
  Relayout();
}

// To be called after any change to the printer's pages. If there are now fewer pages than the
// current number, the view falls back to the last one before the zoom is worked out from it.
void TQRPreviewControl::PagesChanged() {
  if (FPage > std::max(1, PageCount())) FPage = std::max(1, PageCount());
  AdaptZoom();
  FPageWidget->update();
}

void TQRPreviewControl::Relayout() {
  double w = 2100, l = 2970;
  if (FPrinter && FPage >= 1 && FPage <= PageCount()) {
    w = FPrinter->Pages().Page(FPage - 1).Width;
    l = FPrinter->Pages().Page(FPage - 1).Length;
  }
  const double s = Scale();
  // Rounded up so that the last partial pixel of the page is not cut off, and at least 1 pixel
  // each way.
  FPageWidget->resize(std::max(1, int(std::ceil(w * s))), std::max(1, int(std::ceil(l * s))));
}

// The scroll bar limits the value to its own range, so scrolling past either end simply stops
// there.
void TQRPreviewControl::ScrollBy(int dy) { verticalScrollBar()->setValue(verticalScrollBar()->value() + dy); }

void TQRPreviewControl::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (FMode != zmValue) AdaptZoom();
}

void TQRPreviewControl::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  // Purely horizontal movement, or a view without a handler, scrolls as usual. Otherwise only the
  // direction is passed on, and the owner decides whether it means scrolling or paging.
  if (dy == 0 || !OnWheel) {
    QScrollArea::wheelEvent(event);
    return;
  }
  OnWheel(dy > 0);
  event->accept();
}

// ---------------------------------------------------------------------------------------------
// Window

std::function<void(TQRStandardPreview*)>& TQRStandardPreview::OnShown() {
  // One hook shared by all preview windows. It is returned by reference so that callers can set
  // it, and an empty one is skipped in showEvent.
  static std::function<void(TQRStandardPreview*)> hook;
  return hook;
}

void TQRStandardPreview::Install() {
  // The window lives on the stack and exec blocks until it is closed, so the caller gets control
  // back only after the preview has ended. The printer must outlive the window, whose destructor
  // still uses it.
  TQuickRep::SetPreviewFactory([](TQuickRep*, TQRPrinter* printer, const TPreviewOptions& o) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;  // no windows: pages only
    TQRStandardPreview window(nullptr, printer, o.ExportAllowed, o.LoadAllowed, o.Reserved1, o.Reserved2,
                              o.PrintAllowed, printer->PrinterSettingsError);
    window.setWindowModality(Qt::ApplicationModal);
    window.exec();
  });
}

// The page file comes first, so index 0 means page file and index i means entry i - 1 of
// ExportFilters. ExportTo and SaveClick depend on this order.
QString TQRStandardPreview::SaveFilter() {
  QString filter = QLatin1String(kPageFileFilter);
  for (const TQRExportFilterEntry& f : ExportFilters())
    filter += QLatin1Char('|') + f.FilterName + QStringLiteral(" (*.") + f.Extension + QStringLiteral(")|*.") +
              f.Extension;
  return filter;
}

TQRStandardPreview::TQRStandardPreview(QWidget* owner, TQRPrinter* pagePrinter, bool exportAllowed, bool loadAllowed,
                                       bool, bool, bool printAllowed, bool printerHint)
    : QDialog(owner),
      FPrinter(pagePrinter),
      FReport(pagePrinter->Report()),
      FExportAllowed(exportAllowed),
      FLoadAllowed(loadAllowed),
      FPrintAllowed(printAllowed) {
  setObjectName(QStringLiteral("QRStandardPreview"));
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  // Runs before the window can ask for the export filters, which SaveClick and ExportTo look up
  // only when used.
  RegisterEngineExportFilters();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Toolbar = new QToolBar(this);
  Toolbar->setObjectName(QStringLiteral("Toolbar"));
  Toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto button = [this](const char* name, const QString& caption, const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(Toolbar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    // Buttons take no focus, so that after a click the page keys still reach the window and not
    // the button.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    Toolbar->addWidget(b);
    return b;
  };
  // A button the switches leave out is never made: no click, no accelerator.
  if (FLoadAllowed) Load = button("Load", QStringLiteral("Ö&ffnen"), QStringLiteral("Öffnen"), QStyle::SP_DialogOpenButton);
  if (FExportAllowed)
    Save = button("Save", QStringLiteral("E&xportieren"), QStringLiteral("Speichern"), QStyle::SP_DialogSaveButton);
  if (FPrintAllowed) Print = button("Print", QStringLiteral("&Drucken"), QStringLiteral("Drucken"), QStyle::SP_FileIcon);
  Toolbar->addSeparator();
  FirstPage = button("FirstPage", QString(), QStringLiteral("Erste Seite"), QStyle::SP_MediaSkipBackward);
  PrevPage = button("PrevPage", QString(), QStringLiteral("Vorherige Seite"), QStyle::SP_MediaSeekBackward);
  NextPage = button("NextPage", QString(), QStringLiteral("Nächste Seite"), QStyle::SP_MediaSeekForward);
  LastPage = button("LastPage", QString(), QStringLiteral("Letzte Seite"), QStyle::SP_MediaSkipForward);
  Toolbar->addSeparator();
  ZoomToFit = button("ZoomToFit", QString(), QStringLiteral("Ansicht ganze Seite"), QStyle::SP_TitleBarNormalButton);
  ZoomTo100 = button("ZoomTo100", QString(), QStringLiteral("Ansicht 100%"), QStyle::SP_FileDialogContentsView);
  ZoomToWidth =
      button("ZoomToWidth", QString(), QStringLiteral("Ansicht auf Seitenbreite anpassen"), QStyle::SP_TitleBarMaxButton);
  // The three zoom buttons are not an exclusive group; ZoomToFitClick keeps exactly one of them
  // checked.
  for (QToolButton* z : {ZoomToFit, ZoomTo100, ZoomToWidth}) z->setCheckable(true);
  auto* spacer = new QWidget(Toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  Toolbar->addWidget(spacer);
  Exit = button("Exit", QStringLiteral("B&eenden"), QString(), QStyle::SP_DialogCloseButton);
  Exit->setContentsMargins(0, 0, 2, 0);
  layout->addWidget(Toolbar);

  QRPreview = new TQRPreviewControl(this);
  QRPreview->installEventFilter(this);
  layout->addWidget(QRPreview, 1);

  StatusPanel = new QStatusBar(this);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setSizeGripEnabled(false);
  Gauge = new QProgressBar(StatusPanel);
  Gauge->setFixedWidth(200);
  Gauge->setRange(0, 100);
  Gauge->hide();
  labPrintername = new QLabel(StatusPanel);
  labPrintername->setObjectName(QStringLiteral("labPrintername"));
  Status = new QLabel(StatusPanel);
  Status->setObjectName(QStringLiteral("Status"));
  labWichtigerHinweis = new QLabel(QStringLiteral("Wichtiger Hinweis zum Drucker."), StatusPanel);
  labWichtigerHinweis->setObjectName(QStringLiteral("labWichtigerHinweis"));
  labWichtigerHinweis->setStyleSheet(QStringLiteral("color: red;"));
  labWichtigerHinweis->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
  labWichtigerHinweis->installEventFilter(this);
  StatusPanel->addWidget(Gauge);
  StatusPanel->addWidget(labPrintername);
  StatusPanel->addWidget(Status, 1);
  StatusPanel->addPermanentWidget(labWichtigerHinweis);
  layout->addWidget(StatusPanel);

  FormPosition1 = new TFormPosition(this);
  FormPosition1->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FormPosition1->Bereich = QStringLiteral("QRPreview");
  FormPosition1->OnError = [](QObject*, bool, const QString&) {};  // the zoom choice is no reason for a box
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &TQRStandardPreview::Timer1Timer);

  labWichtigerHinweis->setVisible(printerHint);
  QRPreview->SetPrinter(FPrinter);
  QString caption = FPrinter->Title;
  if (caption.trimmed().isEmpty()) caption = QStringLiteral("Report");
  labPrintername->setText(QStringLiteral("Aktiver Drucker:  ") + TPrinters::CurrentPrinter());
  if (!FPrintAllowed) caption += QStringLiteral(" -- nur zur Ansicht");
  setWindowTitle(caption);
  resize(800, 900);

  if (Load) connect(Load, &QToolButton::clicked, this, &TQRStandardPreview::LoadClick);
  if (Save) connect(Save, &QToolButton::clicked, this, &TQRStandardPreview::SaveClick);
  if (Print) connect(Print, &QToolButton::clicked, this, &TQRStandardPreview::PrintClick);
  connect(FirstPage, &QToolButton::clicked, this, &TQRStandardPreview::FirstPageClick);
  connect(PrevPage, &QToolButton::clicked, this, &TQRStandardPreview::PrevPageClick);
  connect(NextPage, &QToolButton::clicked, this, &TQRStandardPreview::NextPageClick);
  connect(LastPage, &QToolButton::clicked, this, &TQRStandardPreview::LastPageClick);
  for (QToolButton* z : {ZoomToFit, ZoomTo100, ZoomToWidth})
    connect(z, &QToolButton::clicked, this, [this, z] { ZoomToFitClick(z); });
  connect(Exit, &QToolButton::clicked, this, &TQRStandardPreview::ExitClick);
  QRPreview->OnWheel = [this](bool up) { Wheel(up); };
  UpdateStatus();
  UpdateButtons();
}

// The callbacks hold this window's pointer, so they have to be gone before its memory is.
TQRStandardPreview::~TQRStandardPreview() {
  // A window that goes away while its run goes on must not be called back.
  FPrinter->CancelGeneration();
  FPrinter->OnYield = nullptr;
  FPrinter->OnPageAvailable = nullptr;
}

void TQRStandardPreview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once; position, zoom and run belong to the first time only.
  if (!FPositionRestored) {
    FPositionRestored = true;
    FormPosition1->RestorePosition();
    if (windowTitle().isEmpty()) setWindowTitle(QStringLiteral("Reportansicht"));
    Timer1->start();
    // The run is started from the event loop, after this event has been handled. The hook may
    // close and destroy the window, hence the guarded pointer, which is tested again after the
    // hook returns.
    QPointer<TQRStandardPreview> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      if (OnShown()) OnShown()(self);
      if (self) self->Generate();
    });
  }
}

// Applies the stored zoom choice: 0 whole page, 1 100 %, 2 page width, with 2 passed as the
// default. Going through click sets both the button state and the zoom; another value leaves both
// as they are.
void TQRStandardPreview::Timer1Timer() {
  Timer1->stop();
  int view = 2;
  view = FormPosition1->ReadInteger(QStringLiteral("QRPreview"), QStringLiteral("View"), 2);
  if (view == 0) ZoomToFit->click();
  else if (view == 1) ZoomTo100->click();
  else if (view == 2) ZoomToWidth->click();
}

void TQRStandardPreview::Generate() {
  // A printer whose pages are already there needs no run, and then GenerationFinished is not
  // emitted either.
  if (!FPrinter->GenerationPending()) return;
  QPointer<TQRStandardPreview> self(this);
  FPrinter->OnPageAvailable = [this] { PageAvailable(); };
  // Handles waiting events for up to 20 ms at a time, which keeps paging, zooming and closing
  // possible during the run.
  FPrinter->OnYield = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
  UpdateButtons();
  UpdateStatus();
  FPrinter->GeneratePages();
  // Events handled during the run may have destroyed the window. In that case no member may be
  // touched any more, FPrinter included; the destructor has already cleared the callbacks.
  if (!self) return;
  FPrinter->OnYield = nullptr;
  FPrinter->OnPageAvailable = nullptr;
  // Once more after the run, so that the page count, the text colour and the gauge show the final
  // state.
  PageAvailable();
  UpdateButtons();
  emit GenerationFinished();
}

void TQRStandardPreview::PageAvailable() {
  QPalette pal = Status->palette();
  // The status text is grey while the page count can still grow.
  pal.setColor(QPalette::WindowText, FPrinter->Generating() ? QColor(Qt::gray) : palette().color(QPalette::WindowText));
  Status->setPalette(pal);
  const int progress = FPrinter->Progress;
  Gauge->setValue(std::clamp(progress, 0, 100));
  // The gauge and the printer name take turns in the same place: progress 40 in a running job
  // shows the gauge, 0 or 100 shows the name.
  Gauge->setVisible(FPrinter->Generating() && progress > 0 && progress < 100);
  labPrintername->setVisible(!Gauge->isVisible());
  QRPreview->PagesChanged();
  UpdateStatus();
}

void TQRStandardPreview::UpdateStatus() {
  const int count = QRPreview->PageCount();
  Status->setText(count > 0 ? QStringLiteral("Seite %1 von %2").arg(QRPreview->PageNumber()).arg(count) : QString());
}

void TQRStandardPreview::UpdateButtons() {
  // Print, export and open work on a finished run only.
  const bool done = Finished();
  // A button the switches left out is a null pointer here.
  for (QToolButton* b : {Load, Save, Print})
    if (b) b->setEnabled(done);
}

void TQRStandardPreview::FirstPageClick() {
  QRPreview->SetPageNumber(1);
  UpdateStatus();
}
void TQRStandardPreview::PrevPageClick() {
  QRPreview->SetPageNumber(QRPreview->PageNumber() - 1);
  UpdateStatus();
}
void TQRStandardPreview::NextPageClick() {
  QRPreview->SetPageNumber(QRPreview->PageNumber() + 1);
  UpdateStatus();
}
void TQRStandardPreview::LastPageClick() {
  // Without pages this passes 0, which SetPageNumber turns into 1.
  QRPreview->SetPageNumber(QRPreview->PageCount());
  UpdateStatus();
}

void TQRStandardPreview::ZoomToFitClick(QToolButton* button) {
  // A click on a checkable button toggles it, so a second click on the active one would leave it
  // unchecked; setting all three puts that right.
  for (QToolButton* z : {ZoomToFit, ZoomTo100, ZoomToWidth}) z->setChecked(z == button);
  if (button == ZoomToFit) QRPreview->ZoomToFit();
  else if (button == ZoomTo100) QRPreview->SetZoom(kZoom100);
  else QRPreview->ZoomToWidth();
}

void TQRStandardPreview::RememberModifiers(Qt::KeyboardModifiers m) {
  // The mask drops other bits, such as the one for the numeric keypad, which would spoil the exact
  // comparison. Shift and Ctrl held together count as mkOther, the same as no modifier at all.
  m &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  FModifiers = m == Qt::ShiftModifier ? mkShift : m == Qt::ControlModifier ? mkCtrl : mkOther;
}

void TQRStandardPreview::keyPressEvent(QKeyEvent* event) {
  // A modifier key being pressed counts as held, however the platform reports its own state.
  Qt::KeyboardModifiers m = event->modifiers();
  if (event->key() == Qt::Key_Shift) m |= Qt::ShiftModifier;
  if (event->key() == Qt::Key_Control) m |= Qt::ControlModifier;
  RememberModifiers(m);
  const bool ctrl = FModifiers == mkCtrl;
  switch (event->key()) {
    // With Ctrl the page keys jump to the first or last page. Handled keys return here, while the
    // rest go to QDialog, which closes on Escape.
    case Qt::Key_PageUp: ctrl ? FirstPageClick() : PrevPageClick(); return;
    case Qt::Key_PageDown: ctrl ? LastPageClick() : NextPageClick(); return;
    case Qt::Key_End: LastPageClick(); return;
    case Qt::Key_Home: FirstPageClick(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void TQRStandardPreview::keyReleaseEvent(QKeyEvent* event) {
  // The released modifier no longer counts.
  Qt::KeyboardModifiers m = event->modifiers();
  if (event->key() == Qt::Key_Shift) m &= ~Qt::ShiftModifier;
  if (event->key() == Qt::Key_Control) m &= ~Qt::ControlModifier;
  RememberModifiers(m);
  QDialog::keyReleaseEvent(event);
}

// Uses the modifier remembered from the key events: Shift turns one page, Ctrl jumps to the first
// or last page, and anything else scrolls by 100 pixels.
void TQRStandardPreview::Wheel(bool up) {
  if (FModifiers == mkShift) up ? PrevPageClick() : NextPageClick();
  else if (FModifiers == mkCtrl) up ? FirstPageClick() : LastPageClick();
  else QRPreview->ScrollBy(up ? -100 : 100);
}

bool TQRStandardPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labWichtigerHinweis && event->type() == QEvent::MouseButtonRelease) {
    labWichtigerHinweisClick();
    return true;
  }
  // Keys that land on the view are handed to the window's own handlers and stopped. The scroll
  // area would otherwise use the page keys for scrolling, and the remembered modifier would miss a
  // press or release.
  if (watched == QRPreview && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* key = static_cast<QKeyEvent*>(event);
    event->type() == QEvent::KeyPress ? keyPressEvent(key) : keyReleaseEvent(key);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TQRStandardPreview::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  QRPreview->AdaptZoom();
}

void TQRStandardPreview::labWichtigerHinweisClick() {
  Messages::MessageDlg(
      QStringLiteral("Fehler beim Initialisieren des Druckers.\r\nMöglicherweise wird der ausgewählte Drucker nicht\r\n"
                     "für diese Druckroutine unterstützt.\r\n\r\nSollte der Fehler wiederholt auftreten, wenden Sie\r\n"
                     "sich bitte an Ihren Orvilan®-Betreuer."),
      TMsgDlgType::mtError, mbOK);
}

void TQRStandardPreview::PrintClick() {
  // Tested again here, so the rule holds for direct calls too and not just for clicks on an
  // enabled button.
  if (!FPrintAllowed || !Finished()) return;
  QString error;
  bool ok = true;
  // With a report, the report does the printing. After LoadClick there is none, and the stored
  // pages are printed as they are.
  if (FReport) {
    std::unique_ptr<QProgressDialog> progress;
    if (FReport->BoolProp("ShowProgress", true)) {
      // The range 0 to 0 gives a busy bar without a percentage, and the null text leaves out the
      // cancel button.
      progress = std::make_unique<QProgressDialog>(QStringLiteral("Drucken"), QString(), 0, 0, this);
      progress->setWindowTitle(QStringLiteral("Drucken"));
      progress->setWindowModality(Qt::WindowModal);
      progress->setMinimumDuration(0);
      progress->show();
      // Gives the box a chance to be painted before Print takes over. User input stays queued, so
      // no second click gets in.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ok = FReport->Print(&error);
  } else {
    TQRPrintJob job;
    job.Title = FPrinter->Title;
    ok = FPrinter->Print(job, &error);
  }
  // Printing may have changed the stored pages, so the view and the status line are read again.
  QRPreview->PagesChanged();
  UpdateStatus();
  if (FPrinter->PrinterSettingsError) labWichtigerHinweis->show();
  if (!ok && !error.isEmpty()) Messages::MessageDlg(error, TMsgDlgType::mtError, mbOK);
}

// Index 0 or below writes the page file; index i above 0 uses entry i - 1 of ExportFilters.
// Returns false for an index past the end, without a message, and for a failed save or export,
// with one.
bool TQRStandardPreview::ExportTo(const QString& fileName, int filterIndex) {
  QString error;
  if (filterIndex <= 0) {
    if (!FPrinter->Pages().SaveToFile(fileName, FPrinter->Title, &error)) {
      Messages::MessageDlg(error, TMsgDlgType::mtError, mbOK);
      return false;
    }
    return true;
  }
  const std::vector<TQRExportFilterEntry>& filters = ExportFilters();
  if (filterIndex > int(filters.size())) return false;
  try {
    std::unique_ptr<TQRExportFilter> filter = filters[size_t(filterIndex - 1)].Create(fileName);
    if (FReport) {
      FReport->Prepare();  // the report runs once more into the filter
      ExportPages(FReport->PageStore(), *filter, FReport->PrintFont());
    } else {
      // Stored pages of a loaded file go straight to the filter, since there is no report left to
      // run.
      ExportPages(FPrinter->Pages(), *filter, StoredReportFont(FPrinter->Pages()));
    }
  } catch (const EQRExportError& e) {
    // The report may already have run again before the export failed, so the view is refreshed on
    // this path as well.
    QRPreview->PagesChanged();
    Messages::MessageDlg(e.Message, TMsgDlgType::mtError, mbOK);
    return false;
  }
  QRPreview->PagesChanged();
  UpdateStatus();
  return true;
}

void TQRStandardPreview::SaveClick() {
  if (!FExportAllowed || !Finished()) return;
  const QString directory = TForm_Controll::GetPfad(10);
  const QString filter = SaveFilter();
  int index = 0;
  QString name;
  // A set AskSaveName replaces the file dialog and supplies both the name and the filter index.
  if (AskSaveName) {
    name = AskSaveName(directory, filter, &index);
  } else {
    QFileDialog dialog(this, QString(), directory, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the program asks itself
    dialog.setDefaultSuffix(QStringLiteral("KZR"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    name = dialog.selectedFiles().front();
    // The position of the chosen entry is the filter index. An entry that is not found gives -1,
    // which becomes 0, the page file.
    index = std::max(0, int(QtFilter(filter).split(QStringLiteral(";;")).indexOf(dialog.selectedNameFilter())));
  }
  if (name.isEmpty()) return;
  // A name without a suffix gets the one of the chosen filter: "Liste" with index 0 becomes
  // "Liste.KZR". This has to come before the overwrite question, which must ask about the final
  // name.
  if (QFileInfo(name).suffix().isEmpty()) {
    const std::vector<TQRExportFilterEntry>& filters = ExportFilters();
    name += QLatin1Char('.') + (index > 0 && index <= int(filters.size()) ? filters[size_t(index - 1)].Extension
                                                                           : QStringLiteral("KZR"));
  }
  // A bare name goes into the export directory and not into the process's current one.
  if (QFileInfo(name).isRelative() && !directory.isEmpty()) name = QDir(directory).filePath(name);
  if (QFileInfo::exists(name) &&
      Messages::MessageDlg(QStringLiteral("Datei existiert bereits! Überschreiben?\n\r") + name,
                           TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  ExportTo(name, index);
}

void TQRStandardPreview::LoadClick() {
  if (!FLoadAllowed || !Finished()) return;
  const QString filter = QStringLiteral("Orvilan-Report file (*.KZR)|*.KZR");
  const QString name = AskOpenName ? AskOpenName(filter)
                                   : QFileDialog::getOpenFileName(this, QString(), TForm_Controll::GetPfad(10),
                                                                  QtFilter(filter));
  if (name.isEmpty()) return;
  if (!QFileInfo::exists(name)) {
    Messages::MessageDlg(QStringLiteral("File does not exist"), TMsgDlgType::mtError, mbOK);
    return;
  }
  QString title, error;
  if (!FPrinter->Pages().LoadFromFile(name, &title, &error)) {
    Messages::MessageDlg(error, TMsgDlgType::mtError, mbOK);
    return;
  }
  const QString fileName = QFileInfo(name).fileName();
  setWindowTitle(fileName);
  // The title is the file name up to its first dot: "Liste.2.KZR" gives "Liste".
  FPrinter->Title = fileName.section(QLatin1Char('.'), 0, 0);
  // Marks all loaded pages as ready.
  FPrinter->ReadyPages = FPrinter->PageCount();
  FReport = nullptr;  // the pages are the file's now: nothing to run again
  QRPreview->SetPageNumber(1);
  // SetPageNumber keeps the zoom, so this call is needed to fit it to the size of the loaded page.
  QRPreview->PagesChanged();
  UpdateStatus();
}

// Reached from closeEvent as well as done, and QDialog's own close handling can lead from one to
// the other. The flag makes sure that the settings are written once.
void TQRStandardPreview::EndPreview() {
  if (FEnded) return;
  FEnded = true;
  // The same numbers as in Timer1Timer; with no button checked, page width is stored.
  const int view = ZoomToFit->isChecked() ? 0 : ZoomTo100->isChecked() ? 1 : 2;
  FormPosition1->WriteInteger(QStringLiteral("QRPreview"), QStringLiteral("View"), view);
  FormPosition1->SavePosition();
  FPrinter->CancelGeneration();
}

void TQRStandardPreview::ExitClick() { close(); }

void TQRStandardPreview::closeEvent(QCloseEvent* event) {
  EndPreview();
  QDialog::closeEvent(event);
}

// Escape ends the dialog through reject and done, not through the Exit button, so the settings
// have to be stored here too.
void TQRStandardPreview::done(int result) {
  EndPreview();
  QDialog::done(result);
}
