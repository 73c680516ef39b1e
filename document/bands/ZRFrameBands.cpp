/*
 * Rebuilds the fixed parts of a print form as child widgets, so that the footer, head and position
 * head bands look on screen as they do in print. Each band constructor takes the form from the
 * page size controller, copies colour and height of the matching form band, then lets
 * CopyFrameElements create pictures, shapes and texts. Without a form controller a band stays
 * empty with height 0. The copies are children of the band, so Qt deletes them with it and the
 * vectors only refer to them. The head band also holds database texts, which stay without content
 * until LoadFields is called.
 */
#include "ZRFrameBands.h"

#include <QLabel>

#include <cmath>

#include "QuickRep.h"
#include "TVAccess.h"
#include "ZRLabel.h"
#include "ZRPages.h"

namespace FrameCopy {

namespace {
// An unknown key gives null, which BandColor turns into white and BandHeight into 0.
report::TQRCustomBand* FormBand(const TZRFormController& form, const QString& key) {
  if (key == QLatin1String("PageHeader")) return form.PageHeaderBand;
  if (key == QLatin1String("2.PageHeader")) return form.Header2Band;
  if (key == QLatin1String("PosHeader")) return form.PosHeadBand;
  if (key == QLatin1String("PageFooter")) return form.FooterBand;
  return nullptr;
}

QRect ElementRect(const report::TStreamComponent* c) {
  return QRect(int(c->IntProp("Left")), int(c->IntProp("Top")), int(c->IntProp("Width")), int(c->IntProp("Height")));
}
}  // namespace

QLabel* CopyImage(TZRFormController& form, const QString& band, int n, QWidget* parent) {
  // The cast also covers a lookup that found nothing: a null or an element of another type both
  // end in a null result, which callers have to test.
  auto* image = qobject_cast<report::TQRImage*>(form.FindImage(band, n));
  if (!image) return nullptr;
  auto* label = new QLabel(parent);
  label->setGeometry(ElementRect(image));
  label->setPixmap(QPixmap::fromImage(image->Picture()));
  // Stretches the picture to the element's rectangle, whatever its own size.
  label->setScaledContents(true);
  // The copy takes no focus itself, so a click on it falls through to the band, which accepts
  // click focus.
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

TZRBandShape* CopyShape(TZRFormController& form, const QString& band, int n, QWidget* parent) {
  auto* shape = qobject_cast<report::TQRShape*>(form.FindShape(band, n));
  if (!shape) return nullptr;
  auto* copy = new TZRBandShape(parent);
  copy->setGeometry(ElementRect(shape));
  copy->SetBrush(shape->Brush());
  copy->SetPen(shape->Pen());
  copy->SetShape(shape->ShapeType());
  return copy;
}

// Gives a widget the place and font of a form record. Positions are rounded to whole pixels, and a
// record without a font leaves the widget's own as the base.
void PlaceText(QWidget* text, const FieldRecord& record) {
  text->setGeometry(int(std::lround(record.Left)), int(std::lround(record.Top)), int(std::lround(record.Width)),
                    int(std::lround(record.Height)));
  QFont font = record.Font ? *record.Font : text->font();
  // The form's fonts are designed in pixels; the screen shows them 2 pixels higher.
  const int pixels = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
  font.setPixelSize(std::max(1, pixels + 2));
  text->setFont(font);
  text->setFocusPolicy(Qt::NoFocus);
}

QLabel* TextFromRecord(const FieldRecord& record, const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  PlaceText(label, record);
  return label;
}

QColor BandColor(const TZRFormController& form, const QString& key) {
  const report::TQRCustomBand* band = FormBand(form, key);
  // White is also the fallback for a form band that has no usable Color property.
  return band ? report::ColorFromValue(band->Props().Find("Color"), QColor(Qt::white)) : QColor(Qt::white);
}

int BandHeight(const TZRFormController& form, const QString& key) {
  const report::TQRCustomBand* band = FormBand(form, key);
  return band ? int(band->IntProp("Height")) : 0;
}

// Copies one text element, or returns null if it does not exist or is the UebText that the caller
// wants left out. The AdrTeilrechnung text shows partNumber in place of its designed caption; a
// record without an element gets an empty caption.
QLabel* CopyLabel(TZRFormController& form, const QString& band, int n, int32_t partNumber, bool skipCarryOver,
                  bool withColor, QWidget* parent) {
  const FieldRecord* record = form.FindLabel(band, n);
  if (!record) return nullptr;
  if (skipCarryOver && record->VarName == QLatin1String("UebText")) return nullptr;
  const QString caption = record->VarName == QLatin1String("AdrTeilrechnung")
                              ? QString::number(partNumber)
                              : (record->Element ? record->Element->StringProp("Caption") : QString());
  QLabel* text = TextFromRecord(*record, caption, parent);
  if (withColor && record->Color.isValid()) SetWindowColor(text, record->Color);
  return text;
}

void SetWindowColor(QWidget* w, const QColor& color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, color);
  // A palette that has not detached holds that colour already, as set, in every group: setting
  // it again would only repeat the costly resolve against the parent.
  if (pal.isCopyOf(w->palette())) return;
  w->setPalette(pal);
}

// If the form has no such field the answer is false and the target keeps its place and font.
bool PlaceField(TZRFormController& form, const QString& band, const QString& name, QWidget* target) {
  FieldRecord* record = form.FindField(band, name);
  if (!record) return false;
  PlaceText(target, *record);
  return true;
}

}  // namespace FrameCopy

namespace PageSize {
TZRFormController* Form(const TZRPageSizeController* size) { return size ? size->FormController() : nullptr; }
int BodyHeight(const TZRPageSizeController* size) { return size ? size->GetBodyHeight() : 0; }
void Scale(const TZRPageSizeController* size, int& numerator, int& denominator) {
  // Without a controller both values are 250, a factor of 1, which ApplyZoom takes as nothing to
  // scale.
  numerator = size ? size->ScaleNumerator : 250;
  denominator = size ? size->ScaleDenominator : 250;
}
}  // namespace PageSize

namespace {

QString Caption(const FieldRecord& record) {
  return record.Element ? record.Element->StringProp("Caption") : QString();
}

// What a frame band does with the fixed texts of its print-form band.
enum class TFrameLabels { All, SkipCarryOver, SkipCarryOverShowPart };

// The element copy of a frame band: for n = 1..last the picture, the shape and the text of
// element n, each kind only while the band has room for it.
template <class TBand>
void CopyFrameElements(TBand& band, TZRFormController& form, const QString& key, int last, TFrameLabels labels,
                       int32_t partNumber = 0) {
  const std::vector<int> numbers = form.ElementNumbers(key);
  for (const int n : numbers) {
    if (n < 1) continue;
    // Leaving the loop here relies on ElementNumbers being in ascending order; a larger number
    // placed early would cut off the rest.
    if (n > last) break;
    // The limits count copies made, not element numbers, so gaps in the numbering use up no room.
    // A full list stops only its own kind.
    if (int(band.Images.size()) < TBand::kImages)
      if (QLabel* image = FrameCopy::CopyImage(form, key, n, &band)) band.Images.push_back(image);
    if (int(band.Shapes.size()) < TBand::kShapes)
      if (TZRBandShape* shape = FrameCopy::CopyShape(form, key, n, &band)) band.Shapes.push_back(shape);
    // Tested after the picture and the shape, so an element's other parts are still copied when
    // there is no room for more texts.
    if (int(band.Texts.size()) >= TBand::kTexts) continue;
    const FieldRecord* record = form.FindLabel(key, n);
    if (!record) continue;
    // Skipped texts are not counted against kTexts.
    if (labels != TFrameLabels::All && record->VarName == QLatin1String("UebText")) continue;
    const QString caption = labels == TFrameLabels::SkipCarryOverShowPart &&
                                    record->VarName == QLatin1String("AdrTeilrechnung")
                                ? QString::number(partNumber)
                                : Caption(*record);
    band.Texts.push_back(FrameCopy::TextFromRecord(*record, caption, &band));
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------

TZRFoodBand::TZRFoodBand(QWidget* parent, TZRPageSizeController* pageSize)
    : TZRCustomBand(parent, nullptr, pageSize), FForm(pageSize ? pageSize->FormController() : nullptr) {
  // Besides placing the footer, this exempts it from CheckHeight, which would otherwise cut it off
  // at the end of the page body.
  SetAlign(TBandAlign::Bottom);
  if (!FForm) {
    resize(width(), 0);
    return;
  }
  const QString key = QStringLiteral("PageFooter");
  FrameCopy::SetWindowColor(this, FrameCopy::BandColor(*FForm, key));
  resize(width(), FrameCopy::BandHeight(*FForm, key));
  // Takes elements 1 to 100 and leaves out the UebText texts.
  CopyFrameElements(*this, *FForm, key, 100, TFrameLabels::SkipCarryOver);
}

// ---------------------------------------------------------------------------------------------

TZRHeadBand::TZRHeadBand(QWidget* parent, int32_t partNumber, TZRPageSizeController* pageSize)
    : TZRCustomBand(parent, nullptr, pageSize), FForm(pageSize ? pageSize->FormController() : nullptr) {
  // The same value ApplyZoom leaves unscaled, so the band keeps its sort key at every zoom.
  SetBandTop(2000);
  SetAlign(TBandAlign::Top);
  if (!FForm) {
    resize(width(), 0);
    return;
  }
  const QString key = QStringLiteral("2.PageHeader");
  FrameCopy::SetWindowColor(this, FrameCopy::BandColor(*FForm, key));
  resize(width(), FrameCopy::BandHeight(*FForm, key));
  // Here the AdrTeilrechnung text shows the part number given to the constructor.
  CopyFrameElements(*this, *FForm, key, 50, TFrameLabels::SkipCarryOverShowPart, partNumber);
  // Counts only the fields the form really contains; names it lacks are passed over.
  int counter = 0;
  for (const char* name : {"AdrProjektNr", "AdrName1", "AdrName2", "AdrName3", "AdrName4", "AdrStrasse", "AdrOrt",
                           "AdrDatum"})
    AddFieldText(counter, key, QString::fromLatin1(name));
}

// Adds one database text at the place the form gives the field. Nothing happens without a form,
// without such a field or once kFieldTexts texts exist.
void TZRHeadBand::AddFieldText(int& counter, const QString& bandKey, const QString& elementName) {
  if (!FForm || counter >= kFieldTexts) return;
  FieldRecord* record = FForm->FindField(bandKey, elementName);
  if (!record) return;
  auto* text = new ZRDBStaticText(this);
  FrameCopy::PlaceText(text, *record);
  // Only a TZRDBLabel supplies a field name. For other elements DBFieldName is not set here, and
  // LoadFields passes over texts where it is empty.
  if (auto* db = qobject_cast<TZRDBLabel*>(record->Element)) text->DBFieldName = db->VAFieldName();
  FieldTexts.push_back(text);
  ++counter;
}

// Fills the texts from the table's present field values and does not move the table, so the caller
// has to position it first. Without a table the texts stay as they are.
void TZRHeadBand::LoadFields(TVAccess* headTable) {
  if (!headTable) return;
  for (ZRDBStaticText* text : FieldTexts) {
    if (text->DBFieldName.isEmpty()) continue;
    QString value = headTable->FieldValue(text->DBFieldName);
    while (value.endsWith(QLatin1Char(' '))) value.chop(1);
    text->setText(value);
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    text->show();
  }
}

// ---------------------------------------------------------------------------------------------

TZRPosHeadBand::TZRPosHeadBand(QWidget* parent, TZRPageSizeController* pageSize)
    : TZRCustomBand(parent, nullptr, pageSize), FForm(pageSize ? pageSize->FormController() : nullptr) {
  SetBandTop(2000);
  if (!FForm) {
    resize(width(), 0);
    return;
  }
  const QString key = QStringLiteral("PosHeader");
  // The colour comes from the PageHeader band, while height and elements come from PosHeader.
  FrameCopy::SetWindowColor(this, FrameCopy::BandColor(*FForm, QStringLiteral("PageHeader")));
  resize(width(), FrameCopy::BandHeight(*FForm, key));
  // Takes elements 1 to 200 and, unlike the other two bands, keeps the UebText texts.
  CopyFrameElements(*this, *FForm, key, 200, TFrameLabels::All);
}

// The constructor does not enter the band in the page's list, so this has to be called once the
// band is to be placed. It does nothing if the parent is not a page.
void TZRPosHeadBand::AddToPage() {
  if (TZRCustomPage* page = Page()) page->AddBand(this);
}
