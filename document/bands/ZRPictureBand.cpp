/*
 * Shows a bitmap or JPEG file on a band of the page and lets the user choose, move and resize it
 * with the mouse. The panel keeps the file name, the loaded image and its own geometry; the band
 * turns these into record fields and back, dividing or multiplying by the zoom factor. A change of
 * the panel's height reaches the band through a callback, which adjusts the band's height and sets
 * a flag; leaving the band then announces the change once. Geometry set by the program goes
 * through a placing step that keeps this callback quiet.
 */
#include "ZRPictureBand.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "DateTimeUtil.h"
#include "FormControll.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "ZRLabel.h"

namespace {

const QString kPictureTooLong =
    QStringLiteral("Der Dateiname des Bildes ist zu lang (höchstens 79 Zeichen).");
const QString kPictureUnreadable = QStringLiteral("Das Bild kann nicht gelesen werden.");

// Halves round away from zero: 49.5 becomes 50.
int PictureRound(double value) { return int(std::lround(value)); }

// Without a table, and for an empty or non-numeric field, the answer is 0.
int PictureField(TVAccess* table, const char* name) {
  return table ? table->FieldValue(QString::fromLatin1(name)).trimmed().toInt() : 0;
}

}  // namespace

// --- TZRMoveableImage ---------------------------------------------------------------------

TZRMoveableImage::TPictureChoice& TZRMoveableImage::PictureChoice() {
  // Handed out by reference, so a caller can put another chooser in place of the file dialog;
  // ChoosePicture calls whatever stands here.
  static TPictureChoice choice = [](QWidget* parent, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), dir, filter);
  };
  return choice;
}

const QString& TZRMoveableImage::Filter() {
  // Qt matches the patterns without regard to case only where the platform does: list both.
  static const QString filter = QStringLiteral("Bilder (*.BMP; *.JPG) (*.BMP *.JPG *.bmp *.jpg)");
  return filter;
}

TZRMoveableImage::TZRMoveableImage(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setGeometry(0, 0, 50, 50);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setFocusPolicy(Qt::ClickFocus);
  FImage = new QLabel(this);
  FImage->setObjectName(QStringLiteral("PictureImage"));
  FImage->setScaledContents(true);
  // The image is the panel less its frame, so a panel placed at 50 × 50 reports no size change.
  FImage->setGeometry(2, 2, 44, 44);
  // The image's presses, moves and double clicks are the panel's own.
  FImage->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// An empty path (a cancelled dialog) or a file that does not exist leaves the picture as it is.
// The working directory is set back to the root in every case, because a file dialog can change it
// for the whole process.
void TZRMoveableImage::ChoosePicture() {
  const QString dir = TPathHelper::NativePath(TForm_Controll::GetPfad(8));
  const QString path = PictureChoice()(this, dir, Filter());
  if (!path.isEmpty() && QFileInfo::exists(path)) LoadPicture(path, true);
  QDir::setCurrent(TPathHelper::RootDir());
}

// Checks the extension, then the length, then reads the file; FileName and Bitmap take the new
// picture only after all three succeed. Another extension, "jpeg" included, is refused without a
// message.
bool TZRMoveableImage::LoadPicture(const QString& path, bool fromDialog) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext != QLatin1String("bmp") && ext != QLatin1String("jpg")) return false;
  if (path.size() > kMaxPathLength) {
    Messages::ShowError(kPictureTooLong);
    return false;
  }
  QImage image;
  if (!image.load(path, ext == QLatin1String("bmp") ? "BMP" : "JPG")) {
    Messages::ShowError(kPictureUnreadable);
    // A chosen file that cannot be read changes nothing; a stored one leaves the panel empty.
    if (!fromDialog) {
      Bitmap = QImage();
      ShowBitmap();
    }
    return false;
  }
  FileName = path;
  Bitmap = image;
  ShowBitmap();
  return true;
}

void TZRMoveableImage::ShowBitmap() {
  if (Bitmap.isNull())
    FImage->clear();
  else
    FImage->setPixmap(QPixmap::fromImage(Bitmap));
}

// The image gets its new size before the panel does, so resizeEvent finds the two already matching
// and does not call OnSize. For a height of 100 the image is set to 94, and 94 + 6 equals the
// panel's new height. In the reverse order each placing would count as a resize by the user.
void TZRMoveableImage::Place(const QRect& geometry) {
  FImage->setGeometry(FImage->x(), FImage->y(), std::max(0, geometry.width() - 6), std::max(0, geometry.height() - 6));
  setGeometry(geometry);
}

void TZRMoveableImage::DrawFrame(const QColor& color) {
  FFrameColor = color;
  update();
}

void TZRMoveableImage::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  // Black, the colour of the active panel, is drawn dashed; the white of an inactive one vanishes
  // against the white background.
  QPen pen(FFrameColor, 1, FFrameColor == QColor(Qt::black) ? Qt::DashLine : Qt::SolidLine);
  p.setPen(pen);
  p.drawRect(0, 0, width() - 1, height() - 1);
  // The resize grip: at a width of 50 it covers the pixels 46 to 49, the same ones mousePressEvent
  // tests for.
  p.drawRect(width() - 4, height() - 4, 3, 3);
}

void TZRMoveableImage::mousePressEvent(QMouseEvent* event) {
  // Moving the focus to the band's edit can take it from this panel, and focusOutEvent then draws
  // the frame white; the black frame must therefore be drawn afterwards. Both happen for every
  // mouse button, while only the left one starts a drag.
  if (OnFocusBand) OnFocusBand();
  DrawFrame(Qt::black);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  FDragging = true;
  if (at.x() > width() - 5 && at.x() < width() && at.y() > height() - 5 && at.y() < height()) {
    FDragMode = TDragMode::Resize;
    FStartHeight = height();
    FStartWidth = width();
  } else {
    FDragMode = TDragMode::Move;
  }
  FStartX = at.x();
  FStartY = at.y();
}

void TZRMoveableImage::mouseMoveEvent(QMouseEvent* event) {
  QFrame::mouseMoveEvent(event);
  if (!FDragging) return;
  // Positions are relative to the panel. A move shifts the panel by the distance from the grabbed
  // point, which brings that point back under the cursor. A resize leaves the top left corner
  // fixed, so the start size plus the whole distance applies: pressed at 48 with a width of 50,
  // the cursor at 68 gives 70. The minimum of 7 leaves the image one pixel.
  const QPoint at = event->position().toPoint();
  if (FDragMode == TDragMode::Move)
    move(x() + at.x() - FStartX, y() + at.y() - FStartY);
  else
    resize(std::max(7, FStartWidth + at.x() - FStartX), std::max(7, FStartHeight + at.y() - FStartY));
  DrawFrame(Qt::black);
}

void TZRMoveableImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && FDragging) {
    FDragging = false;
    unsetCursor();
  }
}

void TZRMoveableImage::mouseDoubleClickEvent(QMouseEvent*) {
  // Ends any drag before the dialog opens, so that later mouse moves do not shift the panel.
  FDragging = false;
  ChoosePicture();
}

void TZRMoveableImage::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Must run before the image is adjusted, since the image still holds the old height: a panel
  // dragged from 50 to 60 meets 44 + 6 and reports 60. A change of width alone is not reported.
  if (height() != FImage->height() + 6 && OnSize) OnSize(this, height());
  FImage->setGeometry(FImage->x(), FImage->y(), width() - 6, height() - 6);
}

void TZRMoveableImage::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  DrawFrame(Qt::black);
}

void TZRMoveableImage::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  DrawFrame(Qt::white);
}

// --- TZRPictureBand -----------------------------------------------------------------------

TZRPictureBand::TZRPictureBand(QWidget* page, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, nullptr, pageSize) {
  Kind = QLatin1Char('B');
  Renumbering = false;
  SetBandTop(2000);
  TZRFormController* form = pageSize ? pageSize->FormController() : nullptr;
  const report::TQRCustomBand* formBand = form ? form->PictureBand : nullptr;
  // The fallback of 52 leaves one pixel above and below the 50 pixel picture placed at 1.
  resize(width(), formBand ? int(formBand->IntProp("Height")) : 52);
  setToolTip(QStringLiteral("Picture"));
  FPicture = new TZRMoveableImage(this);
  FPicture->setObjectName(QStringLiteral("Picture"));
  FPicture->setGeometry(200, 1, 50, 50);
  FPicture->OnSize = [this](QObject*, int h) { ImageResized(h); };
  // FFocusEdit is created only below; the callback reads it when a press arrives, not here.
  FPicture->OnFocusBand = [this] { FFocusEdit->setFocus(); };
  FFocusEdit = new QLineEdit(this);
  FFocusEdit->setObjectName(QStringLiteral("FocusEdit"));
  // Without any size the edit is unseen; it only holds the keyboard focus, so that the band's keys
  // work although the picture takes no text.
  FFocusEdit->setGeometry(0, 0, 0, 0);
  RouteBandKeys(FFocusEdit);
}

TZRPictureBand::~TZRPictureBand() = default;

// The result is always above zero, because WritePicture divides by it.
double TZRPictureBand::Scale() const {
  const TZRPageSizeController* size = PageSizeController();
  const double scale = size ? size->GetScale() : 1.0;
  return scale > 0 ? scale : 1.0;
}

void TZRPictureBand::ImageResized(int height) {
  SetBandHeight(height + 1);
  FPictureChanged = true;
}

// Only a LINE01 that starts with "#" names a picture; without it the panel stays as it was. The
// stored numbers are for scale 1: a Pic_Top of 10 is shown at 15 with a scale of 1.5.
void TZRPictureBand::SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) {
  TZRCustomBand::SetRecord(table, pos, projectNumber);
  if (!table || pos == 0) return;
  const QString line = table->FieldValue(QStringLiteral("LINE01")).trimmed();
  if (!line.startsWith(QLatin1Char('#'))) return;
  const QString path = line.mid(1);
  if (QFileInfo::exists(path))
    FPicture->LoadPicture(path, false);
  // Set after LoadPicture, which leaves FileName alone when it refuses a file; a later save thus
  // writes the stored name back.
  FPicture->FileName = path;  // a missing file keeps its stored name
  const double scale = Scale();
  const int top = PictureRound(PictureField(table, "Pic_Top") * scale);
  const int left = PictureRound(PictureField(table, "Pic_Left") * scale);
  const int w = PictureRound(PictureField(table, "Pic_Width") * scale);
  const int h = PictureRound(PictureField(table, "Pic_Hight") * scale);
  // Binding places the stored picture; that is no change of its own.
  FPicture->Place(QRect(left, top, w, h));
  FPictureChanged = false;
}

// The reverse of SetRecord: screen pixels are divided by the scale, so a width of 75 at 1.5 is
// stored as 50. The table must not be null. Only the buffer changes.
void TZRPictureBand::WritePicture(TVAccess* table) {
  const double scale = Scale();
  table->SetFieldValue(QStringLiteral("LINE01"), QLatin1Char('#') + FPicture->FileName);
  table->SetFieldValue(QStringLiteral("Pic_Top"), QString::number(PictureRound(FPicture->y() / scale)));
  table->SetFieldValue(QStringLiteral("Pic_Left"), QString::number(PictureRound(FPicture->x() / scale)));
  table->SetFieldValue(QStringLiteral("Pic_Width"), QString::number(PictureRound(FPicture->width() / scale)));
  table->SetFieldValue(QStringLiteral("Pic_Hight"), QString::number(PictureRound(FPicture->height() / scale)));
}

int TZRPictureBand::InitRecord(TVAccess* table) {
  TVAccess* t = table ? table : FTable;
  if (!t) return 0;
  // Has to come first, as it would wipe the fields set below.
  t->ClearBuffer();
  t->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("B"));
  t->SetFieldValue(QStringLiteral("KENNUNG"), QString());
  t->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  t->SetFieldValue(QStringLiteral("TDATUM"),
                   DateTimeUtil::CurrentDateTime().date().toString(QStringLiteral("dd.MM.yyyy")));
  WritePicture(t);
  return 0;
}

// A record not stored yet (position 0) is inserted. A stored one is read again by its position
// before the picture fields are put in, so the update keeps its other fields as they are in the
// file; writing the fields before the read would lose them.
int TZRPictureBand::Save() {
  int status = TZRCustomBand::Save();
  if (status != 0) return status;
  if (!FTable) return 0;
  if (FRecordPos == 0) return InsertRecord(FTable);
  FTable->SetPosition(FRecordPos);
  status = FTable->GetDirect();
  if (status != 0) return FLastStatus = status;
  WritePicture(FTable);
  return FLastStatus = FTable->Update();
}

void TZRPictureBand::Deactivate(QObject* sender) {
  TZRCustomBand::Deactivate(sender);
  if (FPictureChanged) {
    // Signalled once: the next leaving without a new size lays nothing out again.
    FPictureChanged = false;
    FChanged = true;
    BandChanged(height());
  }
}

// Computes from the stored fields, not from the panel's present geometry, so rounding does not add
// up over repeated zooming. FTable's buffer must hold this band's record at that moment. A record
// not stored yet keeps its geometry.
void TZRPictureBand::ScaleControls(int numerator, int denominator) {
  TZRCustomBand::ScaleControls(numerator, denominator);
  if (!FTable || FRecordPos == 0 || denominator == 0) return;
  // The base calls this with the zoom's numerator and denominator: one factor for both axes.
  const int top = MulDiv(PictureField(FTable, "Pic_Top"), numerator, denominator);
  const int left = MulDiv(PictureField(FTable, "Pic_Left"), numerator, denominator);
  const int w = MulDiv(PictureField(FTable, "Pic_Width"), numerator, denominator);
  const int h = MulDiv(PictureField(FTable, "Pic_Hight"), numerator, denominator);
  FPicture->Place(QRect(left, top, w, h));
  // Place does not trigger ImageResized, so the band's height is set here: a Pic_Hight of 50 at
  // 3/2 gives a picture of 75 and a band of 77.
  resize(width(), FPicture->height() + 2);
}

void TZRPictureBand::mouseDoubleClickEvent(QMouseEvent*) { FPicture->ChoosePicture(); }
