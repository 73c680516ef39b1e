#pragma once
// The frame bands of a page, copied from the document's print form: the page footer
// (TZRFoodBand), the head of following pages (TZRHeadBand) and the position column header
// (TZRPosHeadBand). None is bound to a chain record. Every picture, shape and text of the
// print-form band is copied at its place and size (unscaled; ApplyZoom scales the finished
// band); texts get their font 2 units higher than designed and take no tab stop.
//
// A print form that lacks the band gives a band of height 0 without elements; elements beyond
// a band's room (see the k... limits) are not shown.

#include <QColor>
#include <QString>

#include <cstdint>

#include <vector>

#include "ZRCustomBand.h"

class QLabel;
class TZRBandShape;
class TZRFormController;
class ZRDBStaticText;
struct FieldRecord;

// The copy steps shared by the frame bands and the address band.
namespace FrameCopy {
// A picture control for element "<band>/Image<n>", or nullptr.
QLabel* CopyImage(TZRFormController& form, const QString& band, int n, QWidget* parent);
TZRBandShape* CopyShape(TZRFormController& form, const QString& band, int n, QWidget* parent);
// A static text placed, sized and fonted from the record (font height + 2, no tab stop).
void PlaceText(QWidget* text, const FieldRecord& record);
QLabel* TextFromRecord(const FieldRecord& record, const QString& caption, QWidget* parent);
// The colour and height of a print-form band (white and 0 when the form lacks it).
QColor BandColor(const TZRFormController& form, const QString& key);
int BandHeight(const TZRFormController& form, const QString& key);
// Fixed label n of the band as a static text (its colour taken when `withColor`); a label
// named "AdrTeilrechnung" shows the part number, one named "UebText" is skipped when
// `skipCarryOver`. nullptr when the form has no such label (or it was skipped).
QLabel* CopyLabel(TZRFormController& form, const QString& band, int n, int32_t partNumber, bool skipCarryOver,
                  bool withColor, QWidget* parent);
// Sets the window colour of the widget's palette (nothing to do when it is set so already).
void SetWindowColor(QWidget* w, const QColor& color);
// Places `target` as the field element "<band>/<name>"; false when the form lacks it.
bool PlaceField(TZRFormController& form, const QString& band, const QString& name, QWidget* target);
}  // namespace FrameCopy

// The page-size controller as the bands read it (kept apart from the entry controls' headers).
namespace PageSize {
TZRFormController* Form(const TZRPageSizeController* size);
int BodyHeight(const TZRPageSizeController* size);
void Scale(const TZRPageSizeController* size, int& numerator, int& denominator);
}  // namespace PageSize

class TZRFoodBand : public TZRCustomBand {
  Q_OBJECT
 public:
  static constexpr int kImages = 5, kShapes = 20, kTexts = 20;
  TZRFoodBand(QWidget* parent, TZRPageSizeController* pageSize);

  TZRFormController* FormController() const { return FForm; }
  std::vector<QLabel*> Images, Texts;
  std::vector<TZRBandShape*> Shapes;

 private:
  TZRFormController* FForm = nullptr;
};

class TZRHeadBand : public TZRCustomBand {
  Q_OBJECT
 public:
  static constexpr int kImages = 20, kShapes = 20, kTexts = 30, kFieldTexts = 20;
  TZRHeadBand(QWidget* parent, int32_t partNumber, TZRPageSizeController* pageSize);

  int Save() override { return 0; }
  void AddFieldText(int& counter, const QString& bandKey, const QString& elementName);
  void LoadFields(TVAccess* headTable);

  TZRFormController* FormController() const { return FForm; }
  std::vector<QLabel*> Images, Texts;
  std::vector<TZRBandShape*> Shapes;
  std::vector<ZRDBStaticText*> FieldTexts;

 private:
  TZRFormController* FForm = nullptr;
};

class TZRPosHeadBand : public TZRCustomBand {
  Q_OBJECT
 public:
  static constexpr int kImages = 20, kShapes = 20, kTexts = 20;
  TZRPosHeadBand(QWidget* parent, TZRPageSizeController* pageSize);

  int Save() override { return 0; }
  int InitRecord(TVAccess*) override { return 0; }
  void AddToPage();

  TZRFormController* FormController() const { return FForm; }
  std::vector<QLabel*> Images, Texts;
  std::vector<TZRBandShape*> Shapes;

 private:
  TZRFormController* FForm = nullptr;
};
