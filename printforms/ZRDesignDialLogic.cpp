/*
 * Turns what the form designer's element dialogs show into what an element stores, and back,
 * without using a widget. The choices sit in static tables built on first use, and lookup
 * functions match a chosen text or a stored name against them. Whatever matches nothing falls back
 * to a fixed default or to the caller's current value. Font, colour and alignment are read from
 * and written to the element's properties, and a null element is accepted there. The remaining
 * functions list field names and open a table for the dialogs.
 */
#include "ZRDesignDialLogic.h"

#include <QFontDatabase>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "DataFileCatalogue.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace ElementDialogLogic {

using report::TStreamComponent;
using report::TValue;

// ---------------------------------------------------------------------------------------------
// Formats

const std::vector<TFormatChoice>& FormatChoices(bool withDate) {
  // The date mask has to stay last: the list without it is made below by leaving out the final
  // entry.
  static const std::vector<TFormatChoice> kWithDate = {
      {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", pftString},
      {"9999999999", pftLongInt},
      {"#######.##", pftDouble},
      {"#,###,###.##", pftDouble},
      {"$DM#,###,###.##", pftDouble},
      {"$EU#,###,###.##", pftDouble},
      {"TT.MM.JJJJ", pftDate},
  };
  static const std::vector<TFormatChoice> kWithout(kWithDate.begin(), kWithDate.end() - 1);
  return withDate ? kWithDate : kWithout;
}

QStringList FormatItems(bool withDate) {
  QStringList out;
  for (const TFormatChoice& f : FormatChoices(withDate)) out << QString::fromLatin1(f.Mask);
  return out;
}

// The whole text must match exactly. "TT.MM.JJJJ" gives pftDate only with withDate; without it, as
// with kNoFormat, nothing matches and current comes back.
TPictureDataType DataTypeForFormat(const QString& text, bool withDate, TPictureDataType current) {
  for (const TFormatChoice& f : FormatChoices(withDate))
    if (text == QLatin1String(f.Mask)) return f.Type;
  return current;
}

QByteArray DatatypeName(TPictureDataType type) {
  static const char* kNames[] = {"pftString", "pftChar", "pftBoolean", "pftYesNo", "pftLongInt", "pftWord",
                                 "pftInteger", "pftByte", "pftShortInt", "pftReal", "pftExtended", "pftDouble",
                                 "pftSingle", "pftComp", "pftDate", "pftTime"};
  // The enumerator's value is the index, so the names must stand in the order of TPictureDataType.
  const int i = int(type);
  return (i >= 0 && i < 16) ? QByteArray(kNames[i]) : QByteArray("pftString");
}

namespace {
const QLocale& German() {
  static const QLocale l(QLocale::German, QLocale::Germany);
  return l;
}
// The German reading goes first, so a point before three digits separates thousands: "1.234" gives
// 1234 and "1.234,56" gives 1234.56. "1234.56" is no German number and gets its value from the C
// locale. The other order would turn "1.234" into a little over one.
bool ParseDouble(const QString& text, double* v) {
  bool ok = false;
  const QString t = text.trimmed();
  *v = German().toDouble(t, &ok);
  if (!ok) *v = QLocale::c().toDouble(t, &ok);
  return ok;
}
// Fifteen significant digits, no grouping and no trailing zeros: 1234.50 becomes "1234,5". From
// 1e15 on the text takes the exponent form.
QString DoubleText(double v) {
  QString s = QString::number(v, 'g', 15);
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  return s;
}
// Takes plain digits with an optional sign. "1.000" fails because of its separator, and NumberText
// then leaves the text as it is.
bool ParseInt(const QString& text, qint64* v) {
  bool ok = false;
  *v = text.trimmed().toLongLong(&ok);
  return ok;
}
// Brings a number to one spelling and hands on everything else untouched: "007" as pftLongInt
// becomes "7", "12,50" as pftDouble becomes "12,5". Both public conversions use it, so applying
// one after the other changes nothing further.
QString NumberText(const QString& text, TPictureDataType type) {
  if (type == pftLongInt) {
    qint64 v = 0;
    return ParseInt(text, &v) ? QString::number(v) : text;
  }
  if (type == pftDouble) {
    double v = 0;
    return ParseDouble(text, &v) ? DoubleText(v) : text;
  }
  return text;
}
}  // namespace

QString CaptionToValue(const QString& caption, TPictureDataType type) { return NumberText(caption, type); }
QString ValueToCaption(const QString& value, TPictureDataType type) { return NumberText(value, type); }

// ---------------------------------------------------------------------------------------------
// Font and colours

TElementFont ReadFont(const report::TQRComponent* element) {
  // Climbs from the element to the first component that does not take over its parent's font and
  // reads the font there. The climb also ends where the parent is missing or is no TQRComponent;
  // the last component reached then supplies the font.
  const report::TQRComponent* src = element;
  while (src && src->BoolProp("ParentFont", src->HasParentFontDefault())) {
    auto* parent = qobject_cast<const report::TQRComponent*>(src->ParentComponent());
    if (!parent) break;
    src = parent;
  }
  TElementFont f;
  if (!src) return f;
  f.Name = src->StringProp("Font.Name", QStringLiteral("Arial"));
  const int64_t height = src->IntProp("Font.Height", -13);
  // The height counts pixels at 96 per inch and may be negative, so the sign is dropped: -13 gives
  // 13 * 72 / 96 = 9.75, rounded to 10 points.
  f.Size = int(std::lround(std::abs(double(height)) * 72.0 / 96.0));
  const QList<QByteArray> style = src->SetProp("Font.Style");
  f.Bold = style.contains("fsBold");
  f.Italic = style.contains("fsItalic");
  f.Underline = style.contains("fsUnderline");
  f.StrikeOut = style.contains("fsStrikeOut");
  f.Color = ReadColor(src, "Font.Color", Qt::black);
  return f;
}

void WriteFont(report::TQRComponent* element, const TElementFont& f) {
  if (!element) return;
  WriteColor(element, "Font.Color", f.Color);
  // Inverse of the calculation in ReadFont: 10 points give 13.33, stored as -13. Rounding to a
  // whole pixel shifts the size by at most 0.375 points, so a whole size reads back unchanged.
  element->SetIntProp("Font.Height", -std::lround(f.Size * 96.0 / 72.0));
  element->SetStringProp("Font.Name", f.Name);
  QList<QByteArray> style;
  if (f.Bold) style << "fsBold";
  if (f.Italic) style << "fsItalic";
  if (f.Underline) style << "fsUnderline";
  if (f.StrikeOut) style << "fsStrikeOut";
  element->SetProp("Font.Style", TValue::FromSet(style));
  // Without this, ReadFont would still climb from an inheriting element to its parent and pass
  // over the values just written.
  element->SetBoolProp("ParentFont", false);
}

QColor ReadColor(const TStreamComponent* element, const QByteArray& property, const QColor& def) {
  if (!element) return def;
  // An invalid result is replaced as well, so a caller gets an invalid colour only by passing one
  // as def.
  const QColor c = report::ColorFromValue(element->Props().Find(property), def);
  return c.isValid() ? c : def;
}

void WriteColor(TStreamComponent* element, const QByteArray& property, const QColor& color) {
  // The values are 0xRRGGBB, as in QRgb; the number stored for other colours has its bytes the
  // other way round.
  static const struct {
    const char* Name;
    QRgb Rgb;
  } kNamed[] = {
      {"clBlack", 0x000000}, {"clMaroon", 0x800000}, {"clGreen", 0x008000}, {"clOlive", 0x808000},
      {"clNavy", 0x000080},  {"clPurple", 0x800080}, {"clTeal", 0x008080},  {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000},   {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
      {"clBlue", 0x0000FF},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF}, {"clWhite", 0xFFFFFF},
  };
  if (!element) return;
  // rgb() returns an opaque alpha byte, and with it left in no table entry would match.
  const QRgb rgb = color.rgb() & 0xFFFFFF;
  for (const auto& n : kNamed)
    if (n.Rgb == rgb) {
      element->SetIdentProp(property, n.Name);
      return;
    }
  // Red goes into the lowest byte: red 0x12, green 0x34 and blue 0x56 are stored as 0x563412.
  element->SetIntProp(property, int64_t(color.red()) | (int64_t(color.green()) << 8) | (int64_t(color.blue()) << 16));
}

QStringList ScreenFontNames() {
  // The duplicate check respects case but the sort does not, so names that differ only in case
  // both stay and end up side by side.
  QStringList out;
  for (const QString& f : QFontDatabase::families())
    if (f.size() <= 32 && !out.contains(f)) out << f;
  out.sort(Qt::CaseInsensitive);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Alignment

TAlign ReadAlignment(const TStreamComponent* element) {
  // A null element, and any name other than the two tested below, counts as left.
  const QByteArray a = element ? element->IdentProp("Alignment", "taLeftJustify") : QByteArray("taLeftJustify");
  if (a == "taRightJustify") return TAlign::Right;
  if (a == "taCenter") return TAlign::Center;
  return TAlign::Left;
}

void WriteAlignment(TStreamComponent* element, bool right) {
  if (element) element->SetIdentProp("Alignment", right ? "taRightJustify" : "taLeftJustify");
}

// ---------------------------------------------------------------------------------------------
// Shapes

const QStringList& ShapeButtonCaptions() {
  // The positions are the TShapeButton values, so captions and enum must keep the same order.
  static const QStringList k = {QStringLiteral("Kreis"), QStringLiteral("Viereck"), QStringLiteral("Strich waagerecht"),
                                QStringLiteral("Strich senkrecht")};
  return k;
}

TShapeButton ShapeButtonFor(const QByteArray& shape) {
  if (shape == "qrsCircle") return sbCircle;
  if (shape == "qrsHorLine") return sbHorLine;
  if (shape == "qrsVertLine") return sbVertLine;
  // A shape without a button of its own shows as a rectangle, and ShapeFor then gives
  // "qrsRectangle" for it.
  return sbRectangle;
}

QByteArray ShapeFor(TShapeButton button) {
  switch (button) {
    case sbCircle: return "qrsCircle";
    case sbHorLine: return "qrsHorLine";
    case sbVertLine: return "qrsVertLine";
    default: return "qrsRectangle";
  }
}

namespace {
struct TStyleText {
  const char* Style;
  const char* Text;
};
// psClear has no entry; PenStyleText and PenStyleFor cover it with their fallbacks. The texts must
// equal those in PenStyleItems letter for letter, while the order may differ.
constexpr TStyleText kPenStyles[] = {{"psSolid", "Strich"},           {"psDash", "gestrichelt"},
                                     {"psDot", "gepunktet"},          {"psDashDot", "Strich Punkt"},
                                     {"psDashDotDot", "Strich 2 Punkte"}};
// bsClear is covered by the fallbacks in the same way, and the texts must equal those in
// BrushStyleItems.
constexpr TStyleText kBrushStyles[] = {{"bsSolid", "Füllung"},          {"bsHorizontal", "horizontal"},
                                       {"bsVertical", "vertikal"},      {"bsFDiagonal", "diagonal rechts"},
                                       {"bsBDiagonal", "diagonal links"}, {"bsCross", "Karo"},
                                       {"bsDiagCross", "diag. Karo"}};
}  // namespace

const QStringList& PenStyleItems() {
  static const QStringList k = {QStringLiteral("kein Strich"), QStringLiteral("Strich"), QStringLiteral("gestrichelt"),
                                QStringLiteral("Strich Punkt"), QStringLiteral("Strich 2 Punkte"),
                                QStringLiteral("gepunktet"), QString()};
  return k;
}

namespace {
// N comes from the array, so one template serves both tables. For pens, "psDot" gives "gepunktet",
// while "psClear" or an unknown name gives the fallback "kein Strich".
template <size_t N>
QString TextOf(const TStyleText (&table)[N], const QByteArray& style, const char* other) {
  for (const TStyleText& s : table)
    if (style == s.Style) return QString::fromUtf8(s.Text);
  return QString::fromUtf8(other);
}
// The way back: "gepunktet" gives "psDot", and "kein Strich", which is not in the table, gives
// "psClear".
template <size_t N>
QByteArray StyleOf(const TStyleText (&table)[N], const QString& text, const char* other) {
  for (const TStyleText& s : table)
    if (text == QString::fromUtf8(s.Text)) return s.Style;
  return other;
}
}  // namespace

QString PenStyleText(const QByteArray& style) { return TextOf(kPenStyles, style, "kein Strich"); }
QByteArray PenStyleFor(const QString& text) { return StyleOf(kPenStyles, text, "psClear"); }

const QStringList& BrushStyleItems() {
  static const QStringList k = {QStringLiteral("keine Füllung"), QStringLiteral("Füllung"), QStringLiteral("Karo"),
                                QStringLiteral("diag. Karo"), QStringLiteral("horizontal"), QStringLiteral("vertikal"),
                                QStringLiteral("diagonal links"), QStringLiteral("diagonal rechts")};
  return k;
}

QString BrushStyleText(const QByteArray& style) { return TextOf(kBrushStyles, style, "keine Füllung"); }
QByteArray BrushStyleFor(const QString& text) { return StyleOf(kBrushStyles, text, "bsClear"); }

// ---------------------------------------------------------------------------------------------
// System data

const std::vector<TSysKind>& SysKinds() {
  // An entry's position is the number SysKindFor returns: "qrsPageNumber" gives 2.
  static const std::vector<TSysKind> k = {{"qrsDate", "Datum", "TT.MM.CCJJ"},
                                          {"qrsTime", "Zeit", "HH:MM"},
                                          {"qrsPageNumber", "Seitennummer", "Seite: #"},
                                          {"qrsFF", "Seitenvorschub", "^FF"}};
  return k;
}

int SysKindFor(const QByteArray& data) {
  const auto& k = SysKinds();
  for (size_t i = 0; i < k.size(); ++i)
    if (data == k[i].Data) return int(i);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Field lists

const std::vector<TTableItem>& TableItems() {
  // The file numbers from 75 on are the same as in ListDesigner::Categories, partly under other
  // captions (80 is "Wartung" there), so a changed number concerns both tables.
  static const std::vector<TTableItem> k = {{"MasterDB", 0},        {"Projekte", 75},       {"Standorte", 76},
                                            {"Anlagen", 77},        {"Verträge", 78},       {"Wartungsplanung", 80},
                                            {"Störplanung", 81},    {"Anlagenartikel", 85}};
  return k;
}

QStringList TableBoxItems() {
  QStringList out;
  for (const TTableItem& t : TableItems()) out << QString::fromUtf8(t.Item);
  return out;
}

QStringList FieldNames(TVAccess* control) {
  QStringList out;
  if (!control) return out;
  const int n = control->FieldCount();
  for (int i = 0; i < n; ++i) {
    // FieldName answers for the control's current field, so the index is set before each read. The
    // control is left on its last field.
    control->SetFieldIndex(i);
    out << control->FieldName();
  }
  return out;
}

QStringList NumericDesignations(const TStreamComponent* hostForm, bool withExpr) {
  QStringList out;
  if (!hostForm) return out;
  for (TStreamComponent* c : hostForm->Descendants()) {
    if (auto* db = qobject_cast<TZRDBLabel*>(c)) {
      // Only these two types count as numbers here; a field of type pftInteger or pftReal is not
      // listed.
      if (db->Datatype() == pftDouble || db->Datatype() == pftLongInt) out << db->VarName();
    } else if (auto* ex = qobject_cast<TZRExpr*>(c); ex && withExpr) {
      out << ex->VarName();
    }
  }
  return out;
}

bool OpenTableQuietly(int fileNumber, TVAccess* control) {
  if (!control || !FormControll) return false;
  // Both lookups come before FormControll is asked, so an unknown number or layout ends here and
  // the control is not touched.
  const TDataFileEntry* entry = DataFileCatalogue::Find(fileNumber);
  if (!entry || !servalo::dictionary::FindTableDefinition(entry->TableDefinition)) return false;
  return FormControll->OpenTable(fileNumber, control);
}

const QStringList& TextKindItems() {
  static const QStringList k = {QStringLiteral("Einleitungs-/Abschlußtext"), QStringLiteral("Zwischentext"),
                                QStringLiteral("Los-Text"), QStringLiteral("Titel-Text"),
                                QStringLiteral("Positions-Text")};
  return k;
}

// Fields of the data set "Position" get the prefix DB2_, all others DB_: "Menge" becomes
// "DB2_Menge" or "DB_Menge".
QString FormulaFieldLine(const QString& fieldName, const QString& dataSet) {
  return (dataSet == QLatin1String("Position") ? QStringLiteral("DB2_") : QStringLiteral("DB_")) + fieldName;
}

}  // namespace ElementDialogLogic
