#pragma once
// The picture band (kind letter 'B'): a chain element of kind "B" that names a picture file
// (BMP or JPEG) and its place and size on the printed page, shown as a movable, resizable
// picture panel (TZRMoveableImage). A double click chooses the file; dragging the panel moves
// it, dragging its bottom-right corner resizes it. LINE01 holds "#" + the file's full path,
// Pic_Top/Pic_Left/Pic_Width/Pic_Hight the geometry in print-form units.
//
// Guarantees: a path that does not fit LINE01 (over 79 characters) is refused with a message,
// never stored cut; an unreadable file leaves the panel empty with a message; a stored file that
// no longer exists keeps its stored name, so entering and leaving the band never loses it. A
// changed picture height is signalled once (BandChanged), on the next leaving of the band.

#include <QFrame>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

#include "ZRCustomBand.h"

class QLabel;
class QLineEdit;

class TZRMoveableImage : public QFrame {
  Q_OBJECT
 public:
  enum class TDragMode { Move, Resize };
  // The file dialog (directory, filter) → the chosen path, empty on cancel; replaceable in tests.
  using TPictureChoice = std::function<QString(QWidget* parent, const QString& dir, const QString& filter)>;
  static TPictureChoice& PictureChoice();
  static constexpr int kMaxPathLength = 79;  // LINE01 holds "#" + the path in 80 characters
  static const QString& Filter();

  explicit TZRMoveableImage(QWidget* owner);

  // Opens the picture dialog in company path 8; the current directory goes back to the root.
  void ChoosePicture();
  // Loads a chosen or stored picture by its extension (".bmp"/".jpg", any letter case); true
  // when it is shown and FileName is the path. Another extension is ignored; a path over 79
  // characters or an unreadable file gives a message (a stored one leaves the panel empty).
  bool LoadPicture(const QString& path, bool fromDialog);
  void DrawFrame(const QColor& color);
  // Places the panel and its image together: a placement, not a size change of the user's.
  void Place(const QRect& geometry);

  QString FileName;
  QImage Bitmap;
  std::function<void(QObject* sender, int height)> OnSize;
  std::function<void()> OnFocusBand;

  QLabel* Image() const { return FImage; }
  bool Dragging() const { return FDragging; }
  TDragMode DragMode() const { return FDragMode; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ShowBitmap();
  QLabel* FImage;
  int FStartX = 0, FStartY = 0, FStartHeight = 0, FStartWidth = 0;
  bool FDragging = false;
  TDragMode FDragMode = TDragMode::Move;
  QColor FFrameColor = Qt::white;
};

class TZRPictureBand : public TZRCustomBand {
  Q_OBJECT
 public:
  TZRPictureBand(QWidget* page, TZRPageSizeController* pageSize);
  ~TZRPictureBand() override;

  void SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) override;
  int InitRecord(TVAccess* table) override;
  int LoadData() override { return 0; }
  int Save() override;
  void Deactivate(QObject* sender) override;
  void ScaleControls(int numerator, int denominator) override;

  void ImageResized(int height);
  TZRMoveableImage* Picture() const { return FPicture; }
  bool PictureChanged() const { return FPictureChanged; }
  QLineEdit* FocusEdit() const { return FFocusEdit; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Line01 and the geometry (screen values / the page scale) into the table's buffer.
  void WritePicture(TVAccess* table);
  double Scale() const;

  TZRMoveableImage* FPicture;
  QLineEdit* FFocusEdit;
  bool FPictureChanged = false;
};
