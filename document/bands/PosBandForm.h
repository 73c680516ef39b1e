#pragma once
// What the position band takes from the document's print form: the band "Position" (colour,
// height) and its fields by name (place, font, number format). Kept apart from the entry
// controls' headers.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class TZRPageSizeController;

namespace PosBandForm {

struct TFieldPlace {
  QRect Rect;      // rounded left, top, width, height
  QFont Font;      // the field's font, its height 2 pixels more
  int FontPixels = 0;  // the field's own font height in pixels
  QString Format;  // the number format ("" when none)
};

// False when there is no form or it lacks the field.
bool Field(const TZRPageSizeController* size, const QString& name, TFieldPlace& place);
QColor BandColor(const TZRPageSizeController* size);
int BandHeight(const TZRPageSizeController* size);
// The same for another band of the form, by its hint ("Titel", "Los", "Position").
bool FieldIn(const TZRPageSizeController* size, const QString& band, const QString& name, TFieldPlace& place);
QColor BandColorOf(const TZRPageSizeController* size, const QString& band);
int BandHeightOf(const TZRPageSizeController* size, const QString& band);
// The font of the position's text: the field's font as placed, with the company's fixed text
// size (LTnoZoom) replacing its size. The band's text edit and the editor's measuring edit
// share it, so that a page break falls where the band's text ends.
QFont TextFont(const TFieldPlace& place);
// The editor's numbering mode (true: automatic; also without a controller).
bool AutoNumbering(const TZRPageSizeController* size);

}  // namespace PosBandForm
