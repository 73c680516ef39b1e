/*
 * Shows a document's file inside a pane, as formatted or plain text, as a picture or as PDF pages,
 * and falls back to icon, type and size. Loading clears the pane, tries the viewers by suffix and
 * content, and records the outcome in FKind: 0 empty, 1 picture, 2 text, 3 file information, 4
 * PDF. The size mode is kept apart from the file and applied again after loading, on a change of
 * mode and on resizing. It affects only pictures and PDF pages.
 */
#include "PreviewPane.h"

#include "RtfReader.h"
#include "TShell.h"
#include "ZRFunctions.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace archivon {

QStringList TPreviewPane::SizeModeNames() {
  return {QStringLiteral("Original"), QStringLiteral("Skaliert"), QStringLiteral("Automatisch"),
          QStringLiteral("Zentriert"), QStringLiteral("Stretch")};
}

TPreviewPane::TPreviewPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FStack = new QStackedWidget(this);
  layout->addWidget(FStack);
  // The empty page has index 0 and the information page index 3. Clear and LoadFile select them by
  // these numbers, so the order of the addWidget calls must stay.
  FStack->addWidget(new QWidget(FStack));
  FScroll = new QScrollArea(FStack);
  FImage = new QLabel(FScroll);
  FScroll->setWidget(FImage);
  FStack->addWidget(FScroll);
  FText = new QTextEdit(FStack);
  FText->setReadOnly(true);
  FStack->addWidget(FText);
  auto* info = new QWidget(FStack);
  auto* il = new QVBoxLayout(info);
  FInfoIcon = new QLabel(info);
  FInfo = new QLabel(info);
  FInfo->setObjectName(QStringLiteral("labPreviewInfo"));
  il->addStretch();
  il->addWidget(FInfoIcon, 0, Qt::AlignHCenter);
  il->addWidget(FInfo, 0, Qt::AlignHCenter);
  il->addStretch();
  FStack->addWidget(info);
  FPdfDoc = new QPdfDocument(this);
  FPdfView = new QPdfView(FStack);
  FPdfView->setObjectName(QStringLiteral("pdfPreview"));
  FPdfView->setPageMode(QPdfView::PageMode::MultiPage);
  FPdfView->setDocument(FPdfDoc);
  FStack->addWidget(FPdfView);
}

// Judges by the suffix alone and does not open the file. Yes is no promise: LoadFile shows a doc
// only if its content is RTF.
bool TPreviewPane::CanShow(const QString& file) {
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == QLatin1String("txt") || ext == QLatin1String("rtf") || ext == QLatin1String("doc") ||
      ext == QLatin1String("pdf"))
    return true;
  return QImageReader::supportedImageFormats().contains(ext.toLatin1());
}

// Also closes the PDF and drops the picture, so a load that fails afterwards cannot leave the
// previous file on show. The size mode is kept.
void TPreviewPane::Clear() {
  FKind = 0;
  FText->clear();
  FImage->clear();
  FPixmap = QPixmap();
  FPdfDoc->close();
  FStack->setCurrentIndex(0);
}

// Returns true only if the content itself is shown; the information page counts as false.
bool TPreviewPane::LoadFile(const QString& file) {
  Clear();
  const QFileInfo fi(file);
  const QString ext = fi.suffix().toLower();
  QFile f(file);
  if (fi.isFile() && (ext == QLatin1String("rtf") || ext == QLatin1String("doc") || ext == QLatin1String("txt")) &&
      f.open(QIODevice::ReadOnly)) {
    // At most 64 MiB are read, so of a longer file only the beginning is shown.
    const QByteArray bytes = f.read(64 * 1024 * 1024);
    // The content goes before the suffix: a doc or txt that starts with the RTF mark is read as
    // RTF. A doc or rtf without it leaves FKind at 0 and ends on the information page.
    if (bytes.startsWith("{\\rtf")) {
      FText->clear();
      richtext::RtfToDocument(bytes, FText->document());
      FKind = 2;
    } else if (ext == QLatin1String("txt")) {
      FText->setPlainText(QString::fromUtf8(bytes));
      FKind = 2;
    }
    if (FKind == 2) {
      FStack->setCurrentWidget(FText);
      return true;
    }
  } else if (fi.isFile() && ext == QLatin1String("pdf")) {
    if (FPdfDoc->load(file) == QPdfDocument::Error::None && FPdfDoc->pageCount() > 0) {
      FKind = 4;
      FStack->setCurrentWidget(FPdfView);
      ApplySizeMode();
      return true;
    }
    FPdfDoc->close();
  } else if (fi.isFile() && FPixmap.load(file)) {
    FKind = 1;
    FStack->setCurrentWidget(FScroll);
    // Must follow the setting of FKind, by which ApplySizeMode chooses what to scale.
    ApplySizeMode();
    return true;
  }
  // Not shown in place: the file's icon, type and size.
  FKind = 3;
  FInfoIcon->setPixmap(QFileIconProvider().icon(fi).pixmap(48, 48));
  FInfo->setText(QStringLiteral("Datei nicht per OLE darstellbar\n%1\n%2")
                     .arg(TShell::FileTypeName(file), ZRFunctions::SizeShortText(fi.size())));
  FStack->setCurrentIndex(3);
  return false;
}

void TPreviewPane::SetSizeMode(int mode) {
  // A number outside the range falls back to the original size.
  FSizeMode = mode < smOriginal || mode > smStretch ? smOriginal : mode;
  ApplySizeMode();
}

void TPreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplySizeMode();
}

void TPreviewPane::ApplySizeMode() {
  if (FKind == 4) {
    // A page has one aspect: "Stretch" fits it as "Skaliert" does; "Zentriert" is 1:1, as the
    // view centres a page narrower than itself anyway.
    switch (FSizeMode) {
      case smSkaliert:
      case smStretch: FPdfView->setZoomMode(QPdfView::ZoomMode::FitInView); break;
      case smAutomatisch: FPdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth); break;
      default:
        // The zoom factor takes effect only in the Custom mode.
        FPdfView->setZoomMode(QPdfView::ZoomMode::Custom);
        FPdfView->setZoomFactor(1.0);
        break;
    }
    return;
  }
  if (FKind != 1 || FPixmap.isNull()) return;
  const QSize area = FScroll->viewport()->size();
  // Scaling starts from the loaded picture each time, so repeated resizing does not blur it. For
  // 200x400 in an area of 100x100, "Skaliert" gives 50x100, "Automatisch" 100x200 with scrolling,
  // and "Stretch" 100x100.
  QPixmap shown = FPixmap;
  switch (FSizeMode) {
    case smSkaliert: shown = FPixmap.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation); break;
    case smAutomatisch: shown = FPixmap.scaledToWidth(area.width(), Qt::SmoothTransformation); break;
    case smStretch: shown = FPixmap.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); break;
    default: break;
  }
  FImage->setPixmap(shown);
  // The scroll area does not resize its widget by default, so the label is given the picture's
  // size here.
  FImage->resize(shown.size());
  FScroll->setAlignment(FSizeMode == smZentriert ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace archivon
