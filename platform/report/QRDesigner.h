#pragma once
// Design mode of the band engine. Reports, bands and elements are stream components, not
// widgets, so a design view (TQRDesignView) paints a report as it is laid out on the page
// and a design controller (TQRDesigner) turns mouse and keys on that view into edits of the
// components' geometry and structure.
//
// Guarantees:
// - The view paints at the report's `Zoom`: bands stacked from the top margin in their
//   placing order (by band type; a child band right after the band it continues), each with
//   a frame, a millimetre ruler along its top and a caption (an owner may paint the caption
//   itself), and the elements at their stored places. A marked element is painted silver.
// - Attached, the controller selects with eight black 4 x 4 handles, moves elements with a
//   dotted rectangle and resizes from a handle (a band only in height). With the report's
//   `SnapToGrid` on, a moved element's left and top are rounded: to whole millimetres in a
//   millimetre report, to 1/40 inch in an inch report.
// - Ctrl + click marks and unmarks an element; the element's own colour comes back when the
//   mark is cleared and a form that was marked and unmarked is written as before.
// - The selection callback sees the newly selected component before it becomes the selected
//   one (Selected() is still the old one there).
// - Arm(class) makes the next left click on a band insert one element of that class at the
//   clicked point, owned like the report, with a unique `Name` (class name without "T" and a
//   number).
// - Delete: a selected element goes at once, a band after "Dieses Band löschen?" is answered
//   Yes; the report is never deleted. Every change calls OnChanged.
// Caveats: geometry is edited in the pixel properties and `Size.Values` together (the
// engine's setters), so a form touched in the designer stores both.

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "QuickRep.h"

class QColorDialog;

namespace report {

// Band switches of the report (a standard band of that type exists or not).
bool HasStandardBand(const TQuickRep* report, TQRBandType type);
// Adds a band of that type (owned like the report, named uniquely) or frees every band of
// that type with its elements. Returns the band added (nullptr when switched off).
TQRCustomBand* SetStandardBand(TQuickRep* report, TQRBandType type, bool on);
// Creates a band of a stream class ("TQRBand", "TQRGroup", ...) with that type and
// identifier, placed in the band list by its type; height 40 pixels at zoom 100.
TQRCustomBand* AddBand(TQuickRep* report, const QByteArray& bandClass, TQRBandType type, const QString& identifier);
// Frees a band and every element on it.
void FreeBand(TQRCustomBand* band);
// A `Name` not yet used below the root: the class name without its leading "T" and a number.
QString UniqueComponentName(TStreamComponent* root, const QByteArray& className);
// Sets the report's zoom keeping every band's and element's size in page units.
void SetReportZoom(TQuickRep* report, int zoom);
// Bands in placing order.
std::vector<TQRCustomBand*> PlacedBands(const TQuickRep* report);
// Rounds a position (0.1 mm) to the report's grid (whole mm; 1/40 inch for inch reports).
double SnapUnits(const TQuickRep* report, double units);
// The width (0.1 mm) a label's text needs in its font (for AutoSize).
double LabelTextWidth(const TQRLabel* label);

// Where things are on the view, in view pixels at the report's zoom.
class TQRDesignLayout {
 public:
  explicit TQRDesignLayout(const TQuickRep* report);
  double Scale() const { return FScale; }  // pixels per 0.1 mm
  QRect PageRect() const { return FPage; }
  QRect BandRect(const TQRCustomBand* band) const;
  QRect ElementRect(const TQRPrintable* element) const;
  const std::vector<std::pair<TQRCustomBand*, QRect>>& Bands() const { return FBands; }
  // The topmost element at the point, else the band, else the report (nullptr outside the
  // page).
  TStreamComponent* HitTest(const QPoint& p) const;
  TQRCustomBand* BandAt(const QPoint& p) const;

 private:
  const TQuickRep* FReport;
  double FScale = 1;
  QRect FPage;
  std::vector<std::pair<TQRCustomBand*, QRect>> FBands;
};

class TQRDesigner;

class TQRDesignView : public QWidget {
  Q_OBJECT
 public:
  explicit TQRDesignView(QWidget* parent = nullptr);
  TQuickRep* Report() const { return FReport; }
  void SetReport(TQuickRep* report);  // shown, not edited (the controller edits)
  TQRDesigner* Designer() const { return FDesigner; }
  TQRDesignLayout Layout() const { return TQRDesignLayout(FReport); }
  // Paints a band's caption; without one the engine's band type name is drawn.
  std::function<void(QPainter& painter, const TQRCustomBand* band, const QRect& bandRect, const QFont& font)>
      PaintBandCaption;
  // The text shown for a text element; without one its `Caption`.
  std::function<QString(const TQRPrintable* element)> ElementText;
  QFont DesignFont;
  // Sizes the view to the report's page.
  void Relayout();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TQRDesigner;
  void PaintElement(QPainter& p, TQRPrintable* element, const QRect& r, double scale);
  QPointer<TQuickRep> FReport;
  TQRDesigner* FDesigner = nullptr;
};

class TQRDesigner : public QObject {
  Q_OBJECT
 public:
  explicit TQRDesigner(QObject* owner = nullptr);
  ~TQRDesigner() override;

  // Attaching while attached detaches first; the report is selected.
  void Attach(TQuickRep* report, TQRDesignView* view);
  void Detach();
  bool IsAttached() const { return FReport != nullptr; }
  TQuickRep* Report() const { return FReport; }
  TQRDesignView* View() const { return FView; }

  TStreamComponent* Selected() const { return FSelected; }
  void Select(TStreamComponent* component);
  // The next band click inserts one element of the class.
  void Arm(const QByteArray& className) { FArmed = className; }
  QByteArray Armed() const { return FArmed; }
  void Disarm() { FArmed.clear(); }
  // Frees the selected element, or after the question the selected band.
  void DeleteSelected();

  // The eight handles of the selection (top-left, top, top-right, left, right, bottom-left,
  // bottom, bottom-right), in view pixels.
  std::vector<QRect> Handles() const;
  // The dotted rectangle of a drag in progress (empty when none).
  QRect DragRect() const { return FDragging ? FDragRect : QRect(); }

  std::function<void(TStreamComponent* component)> OnSelect;
  std::function<void(TQRPrintable* element)> OnDblClick;
  // Called after an element was inserted (already selected).
  std::function<void(TQRPrintable* element)> OnInsert;
  std::function<void()> OnChanged;
  // Chooses a band colour; without one the colour dialog is shown. Invalid: cancelled.
  std::function<QColor(const QColor& current)> ChooseColor;
  // Asks a Yes/Cancel question (deleting a band); without one a message box asks.
  std::function<bool(const QString& question)> Confirm;

  // View events (the view hands them over while attached).
  void MousePress(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
  void MouseMove(const QPoint& p);
  void MouseRelease(const QPoint& p);
  void MouseDoubleClick(const QPoint& p);

 private:
  QRect SelectedRect() const;
  void Changed();
  void Finish(const QRect& rect);
  QPointer<TQuickRep> FReport;
  QPointer<TQRDesignView> FView;
  QPointer<TStreamComponent> FSelected;
  QByteArray FArmed;
  bool FDragging = false;
  int FHandle = 0;  // 0 = move, 1..8 = resize from that handle
  QPoint FPressPoint;
  QRect FStartRect;
  QRect FDragRect;
};

}  // namespace report
