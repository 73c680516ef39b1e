#pragma once
// The document window's preview in place of an OLE container: PDF, images, RTF (also a ".doc"
// that holds RTF) and plain text read-only; any other file as its icon, type and size.

#include <QPixmap>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;
class QScrollArea;
class QStackedWidget;
class QTextEdit;

namespace archivon {

class TPreviewPane : public QWidget {
  Q_OBJECT

 public:
  // "Darstellung": the size modes in the order of the combo.
  enum TSizeMode { smOriginal = 0, smSkaliert, smAutomatisch, smZentriert, smStretch };
  static QStringList SizeModeNames();

  explicit TPreviewPane(QWidget* parent = nullptr);

  // Shows the file; true when it could be shown in place. A file that cannot be shown in place
  // gets the info view.
  bool LoadFile(const QString& file);
  void Clear();
  void SetSizeMode(int mode);
  int SizeMode() const { return FSizeMode; }
  // What shows: 0 nothing, 1 image, 2 text, 3 the info of a file not shown in place, 4 PDF.
  int Kind() const { return FKind; }
  QPdfView* PdfView() const { return FPdfView; }
  QPdfDocument* PdfDocument() const { return FPdfDoc; }
  QTextEdit* TextView() const { return FText; }
  QLabel* ImageView() const { return FImage; }
  QLabel* InfoView() const { return FInfo; }
  // Whether the file's type can be shown in place.
  static bool CanShow(const QString& file);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplySizeMode();

  QStackedWidget* FStack = nullptr;
  QScrollArea* FScroll = nullptr;
  QLabel *FImage = nullptr, *FInfo = nullptr, *FInfoIcon = nullptr;
  QTextEdit* FText = nullptr;
  QPdfView* FPdfView = nullptr;
  QPdfDocument* FPdfDoc = nullptr;
  QPixmap FPixmap;
  int FSizeMode = smOriginal, FKind = 0;
};

}  // namespace archivon
