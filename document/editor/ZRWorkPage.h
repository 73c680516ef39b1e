#pragma once
// Two small parts of the page editor: the work page TZRWorkPage, the white zoomable surface in
// the editor's scroll area on which the page panels lie (an outline with a shadow at the right
// and bottom edges; zooming rescales the children), and the text tool window TTextForm
// ("Schrifttype u. Größe") through which the editor sets the font of the text being edited.
//
// Guarantees: SetZoom ignores values outside kMinZoom..kMaxZoom (EditorLogic.h). TTextForm
// fires OnFontChanged once per change of name or size, and never while its events are detached.

#include <QFrame>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QPainter;
class QSpinBox;

// The report engine's paper sizes, in this order; the work page only stores one.
enum TZRPaperSize : int {
  zpDefault, zpLetter, zpLetterSmall, zpTabloid, zpLedger, zpLegal, zpStatement, zpExecutive, zpA3, zpA4,
  zpA4Small, zpA5, zpB4, zpB5, zpFolio, zpQuarto, zp10X14, zp11X17, zpNote, zpEnv9, zpEnv10, zpEnv11,
  zpEnv12, zpEnv14, zpCSheet, zpDSheet, zpESheet, zpCustom,
};
constexpr int kPaperSizeCount = 28;
// The texts of the editor's paper-size box, one per value in order.
QStringList PaperSizeTexts();

// The work page is this much wider and higher than the page panel on it (outline and shadow).
constexpr int kWorkPageFrame = 3;

class TZRWorkPage : public QFrame {
  Q_OBJECT
 public:
  explicit TZRWorkPage(QWidget* owner = nullptr);

  int PageNumber() const { return FPageNumber; }
  void SetPageNumber(int value) { FPageNumber = value; }
  int Zoom() const { return FZoom; }
  // Zooms to value (250 = normal): the children's bounds and the page height scale by
  // value / BaseZoom, the width is value / BaseZoom × (width + 5); BaseZoom := value.
  void SetZoom(int value);
  int BaseZoom() const { return FBaseZoom; }
  TZRPaperSize GetPageFormat() const { return FPageFormat; }
  void SetPageFormat(TZRPaperSize value) { FPageFormat = value; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void DrawFrame(QPainter& painter);

 private:
  int FPageNumber = 1;
  int FZoom = 250;
  int FBaseZoom = 250;
  TZRPaperSize FPageFormat = zpLetter;
};

class TTextForm : public QWidget {
  Q_OBJECT
 public:
  // owner: the editor (the window stays on top of it).
  explicit TTextForm(QWidget* owner);

  QComboBox* FontBox = nullptr;
  QSpinBox* SizeEdit = nullptr;
  QString FontName;  // the last chosen name
  int FontSize = 10;  // the last chosen size
  std::function<void(TTextForm* sender)> OnFontChanged;

  // While detached, changing the controls fires nothing (the editor shows the selection's font).
  void SetEventsDetached(bool detached);
  bool EventsDetached() const { return FDetached; }
  // Fills the box with the screen's font families, sorted, and selects the ninth (the first
  // when there are fewer than nine).
  void FillFontNames();
  void FillFontNames(const QStringList& families);

 private:
  void FontNameChange();
  void FontSizeChange();
  void DoFontChanged();
  bool FDetached = false;
  bool FAttached = false;
};
