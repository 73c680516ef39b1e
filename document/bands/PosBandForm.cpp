/*
 * Looks up what the print form prescribes for a band: field places, fonts, colours and heights.
 * The lookups go from the page-size controller to its form and on to a band or field; a missing
 * link yields a fixed answer (false, white, height 0) instead of an error. FieldIn fills a
 * TFieldPlace, which TextFont later turns into the font for the text.
 */
#include "PosBandForm.h"

#include <cmath>

#include "BTRVIParams.h"
#include "QuickRep.h"
#include "ZRLabel.h"

namespace PosBandForm {

bool Field(const TZRPageSizeController* size, const QString& name, TFieldPlace& place) {
  return FieldIn(size, QStringLiteral("Position"), name, place);
}

// Place is written after both lookups have succeeded, so on false the caller's values stand
// unchanged.
bool FieldIn(const TZRPageSizeController* size, const QString& band, const QString& name, TFieldPlace& place) {
  TZRFormController* form = size ? size->FormController() : nullptr;
  if (!form) return false;
  const FieldRecord* record = form->FindField(band, name);
  if (!record) return false;
  place.Rect = QRect(int(std::lround(record->Left)), int(std::lround(record->Top)), int(std::lround(record->Width)),
                     int(std::lround(record->Height)));
  QFont font = record->Font ? *record->Font : QFont();
  // A font set in points reports no pixel size and is converted at 96 dots per inch: 10 pt gives
  // 13.33, rounded to 13.
  const int pixels = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
  place.FontPixels = std::max(1, pixels);
  // Works on a copy, so the form's own font keeps its size; 13 pixels become 15 here while
  // FontPixels stays 13.
  font.setPixelSize(place.FontPixels + 2);
  place.Font = font;
  place.Format = record->Format;
  return true;
}

QColor BandColor(const TZRPageSizeController* size) {
  TZRFormController* form = size ? size->FormController() : nullptr;
  if (!form || !form->PositionBand) return QColor(Qt::white);
  return report::ColorFromValue(form->PositionBand->Props().Find("Color"), QColor(Qt::white));
}

int BandHeight(const TZRPageSizeController* size) {
  TZRFormController* form = size ? size->FormController() : nullptr;
  return form && form->PositionBand ? int(form->PositionBand->IntProp("Height")) : 0;
}

namespace {
// Names must match exactly, upper and lower case included. The result may be null even for a known
// name, so callers test it.
report::TQRCustomBand* PbFormBand(const TZRPageSizeController* size, const QString& band) {
  TZRFormController* form = size ? size->FormController() : nullptr;
  if (!form) return nullptr;
  if (band == QLatin1String("Titel")) return form->TitelBand;
  if (band == QLatin1String("Los")) return form->LosBand;
  if (band == QLatin1String("Position")) return form->PositionBand;
  return nullptr;
}
}  // namespace

QColor BandColorOf(const TZRPageSizeController* size, const QString& band) {
  report::TQRCustomBand* b = PbFormBand(size, band);
  return b ? report::ColorFromValue(b->Props().Find("Color"), QColor(Qt::white)) : QColor(Qt::white);
}

int BandHeightOf(const TZRPageSizeController* size, const QString& band) {
  report::TQRCustomBand* b = PbFormBand(size, band);
  return b ? int(b->IntProp("Height")) : 0;
}

QFont TextFont(const TFieldPlace& place) {
  QFont font = place.Font;
  // A point size replaces the pixel size in QFont, so the 2 added pixels vanish too.
  if (BTRVI::LTnoZoom) font.setPointSize(BTRVI::LTInitSize);
  return font;
}

bool AutoNumbering(const TZRPageSizeController* size) { return size ? size->AutoRenumber : true; }

}  // namespace PosBandForm
