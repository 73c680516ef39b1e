#pragma once
// What the element dialogs of the form designer decide without widgets: the item lists of
// their boxes and how each maps to an element property, the format list and its data types,
// the conversion of a caption by data type, the font and colour of an element as the dialogs
// show and write them, and the field and designation lists they offer.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

#include "ZRLabel.h"

class TVAccess;

namespace ElementDialogLogic {

// ---- formats ----
struct TFormatChoice {
  const char* Mask;
  TPictureDataType Type;
};
// The "Format" box's list; the date mask only in the text-field dialog.
const std::vector<TFormatChoice>& FormatChoices(bool withDate);
QStringList FormatItems(bool withDate);
inline constexpr char kNoFormat[] = "kein Format";
// The data type a format choice sets; a text outside the list keeps `current`.
TPictureDataType DataTypeForFormat(const QString& text, bool withDate, TPictureDataType current);
// The stored name of a data type ("pftLongInt").
QByteArray DatatypeName(TPictureDataType type);

// The value field's text from a caption (numbers through their conversion; a caption that is
// no number of that type is shown as it is), and back.
QString CaptionToValue(const QString& caption, TPictureDataType type);
QString ValueToCaption(const QString& value, TPictureDataType type);

// ---- element font and colours ----
struct TElementFont {
  QString Name = QStringLiteral("Arial");
  int Size = 10;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  QColor Color = Qt::black;
  bool operator==(const TElementFont&) const = default;
};
// The font the element prints with (its own, or its band's and report's when it inherits).
TElementFont ReadFont(const report::TQRComponent* element);
// Writes the font as the element's own (the element no longer inherits its parent's).
void WriteFont(report::TQRComponent* element, const TElementFont& font);
QColor ReadColor(const report::TStreamComponent* element, const QByteArray& property, const QColor& def);
// A colour as stored: the name of a standard colour, else its $00BBGGRR value.
void WriteColor(report::TStreamComponent* element, const QByteArray& property, const QColor& color);

// Face names of the screen's fonts of up to 32 characters, sorted.
QStringList ScreenFontNames();
constexpr int kMinFontSize = 8;
constexpr int kMaxFontSize = 72;

// ---- alignment ----
enum class TAlign { Left, Right, Center };
TAlign ReadAlignment(const report::TStreamComponent* element);
// Written back: right when asked for right, else left (a centred element becomes left).
void WriteAlignment(report::TStreamComponent* element, bool right);

// ---- shape dialog ----
// Buttons in order "Kreis", "Viereck", "Strich waagerecht", "Strich senkrecht".
enum TShapeButton { sbCircle = 0, sbRectangle = 1, sbHorLine = 2, sbVertLine = 3 };
const QStringList& ShapeButtonCaptions();
TShapeButton ShapeButtonFor(const QByteArray& shape);  // top-and-bottom, right-and-left: rectangle
QByteArray ShapeFor(TShapeButton button);
const QStringList& PenStyleItems();
QString PenStyleText(const QByteArray& style);
QByteArray PenStyleFor(const QString& text);
const QStringList& BrushStyleItems();
QString BrushStyleText(const QByteArray& style);
QByteArray BrushStyleFor(const QString& text);
constexpr int kMinPenWidth = 1;
constexpr int kMaxPenWidth = 20;

// ---- date/time dialog ----
// Kinds in button order "Datum", "Zeit", "Seitennummer", "Seitenvorschub".
struct TSysKind {
  const char* Data;
  const char* Caption;
  const char* Sample;
};
const std::vector<TSysKind>& SysKinds();
int SysKindFor(const QByteArray& data);  // other kinds: 0 (date)

// ---- field lists ----
// The text-field dialog's table box and the file numbers of its tables.
struct TTableItem {
  const char* Item;
  int FileNumber;  // 0: "MasterDB", the category's table
};
const std::vector<TTableItem>& TableItems();
QStringList TableBoxItems();
// The field names of a table control (none for nullptr or a control without fields).
QStringList FieldNames(TVAccess* control);
// `VarName`s of the host form's database fields with a number type, and with `withExpr` of
// every calculated field, in the host form's order.
QStringList NumericDesignations(const report::TStreamComponent* hostForm, bool withExpr);
// Opens a table control for a file number through the data-file catalogue without a message
// when the number or its layout is unknown to this program yet (then false, the control stays
// closed and lists no fields).
bool OpenTableQuietly(int fileNumber, TVAccess* control);

// The text-box dialog's text kinds.
const QStringList& TextKindItems();

// The line a double-click on a table field appends to a formula.
QString FormulaFieldLine(const QString& fieldName, const QString& dataSet);

}  // namespace ElementDialogLogic
