// Fonts of the per-user INI file: labels ("_BES"), entry controls ("_EIN") and the quantity
// editor ("_MAS").
#include "FormControll.h"

#include "BTRVIParams.h"
#include "IniFile.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
// Each token brings its own trailing comma, so SaveFont can append any combination without
// separators; bold plus italic becomes "[fsBold],[fsItalic],". LoadFont looks for the bracketed
// part alone and spells it out again, so both places must change together.
const char* const StyleBold = "[fsBold],";
const char* const StyleItalic = "[fsItalic],";
const char* const StyleUnderline = "[fsUnderline],";
const char* const StyleStrikeOut = "[fsStrikeOut],";

// Falls back to 96 when the application object is no QGuiApplication, as in a console program, or
// when there is no primary screen.
int ScreenPixelsPerInch() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = app->primaryScreen()) return static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
  return 96;
}
}  // namespace

QFont TFontData::ToQFont() const {
  QFont font;
  if (!Name.isEmpty()) font.setFamily(Name);
  // A positive point size wins over Height. Height counts only by its magnitude, as pixels, and
  // with neither set the default size of QFont stays.
  if (Size > 0)
    font.setPointSize(Size);
  else if (Height != 0)
    font.setPixelSize(std::abs(Height));
  font.setBold(Bold);
  font.setItalic(Italic);
  font.setUnderline(Underline);
  font.setStrikeOut(StrikeOut);
  return font;
}

QColor TFontData::ToQColor() const {
  // The colour keeps red in the lowest byte, then green, then blue, so 0x0000FF is pure red. The
  // top byte is dropped.
  const auto c = static_cast<uint32_t>(Color);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TFontData TFontData::FromQFont(const QFont& font, const QColor& color) {
  TFontData data;
  data.Name = font.family();
  data.PixelsPerInch = ScreenPixelsPerInch();
  // Qt reports a point size of -1 for a font set in pixels; its size is then converted, 16 pixels
  // at 96 per inch giving 12 points.
  data.Size = font.pointSize() > 0 ? font.pointSize()
                                   : static_cast<int>(std::lround(font.pixelSize() * 72.0 / data.PixelsPerInch));
  // Needs Size and PixelsPerInch from the lines above: 12 points at 96 per inch give -16.
  data.Height = -static_cast<int>(std::lround(data.Size * data.PixelsPerInch / 72.0));
  data.Color = (color.blue() << 16) | (color.green() << 8) | color.red();
  data.Bold = font.bold();
  data.Italic = font.italic();
  data.Underline = font.underline();
  data.StrikeOut = font.strikeOut();
  return data;
}

QString TForm_Controll::FontIniFileName() { return BTRVI::UserDataDir + QStringLiteral("_Orvilan.INI"); }

bool TForm_Controll::SaveFont(const QString& suffix, const TFontData& font) {
  TIniFile ini(FontIniFileName());
  const QString section = QStringLiteral("FONT") + suffix;
  QString style;
  if (font.Bold) style += QLatin1String(StyleBold);
  if (font.Italic) style += QLatin1String(StyleItalic);
  if (font.Underline) style += QLatin1String(StyleUnderline);
  if (font.StrikeOut) style += QLatin1String(StyleStrikeOut);
  bool ok = ini.WriteString(section, QStringLiteral("FontName"), font.Name);
  // The write stands left of "&& ok" so that it still runs after an earlier one failed; the other
  // order would skip the remaining keys.
  ok = ini.WriteInteger(section, QStringLiteral("FontSize"), font.Size) && ok;
  ok = ini.WriteInteger(section, QStringLiteral("FontPixel"), font.PixelsPerInch) && ok;
  ok = ini.WriteInteger(section, QStringLiteral("FontColor"), font.Color) && ok;
  ok = ini.WriteInteger(section, QStringLiteral("FontHeight"), font.Height) && ok;
  ok = ini.WriteString(section, QStringLiteral("FontStyle"), style) && ok;
  return ok;
}

TFontData TForm_Controll::LoadFont(const QString& suffix) {
  TIniFile ini(FontIniFileName());
  const QString section = QStringLiteral("FONT") + suffix;
  // Only the quantity editor has defaults of its own. The other suffixes get an empty name and
  // size 0 for absent keys, which ToQFont leaves at the default font.
  const bool mas = suffix.compare(QLatin1String("_MAS"), Qt::CaseInsensitive) == 0;
  TFontData font;
  font.Name = ini.ReadString(section, QStringLiteral("FontName"), mas ? QStringLiteral("Courier New") : QString());
  font.Size = ini.ReadInteger(section, QStringLiteral("FontSize"), mas ? 8 : 0);
  font.PixelsPerInch = ini.ReadInteger(section, QStringLiteral("FontPixel"), 0);
  font.Color = ini.ReadInteger(section, QStringLiteral("FontColor"), 0);
  font.Height = ini.ReadInteger(section, QStringLiteral("FontHeight"), 0);
  const QString style = ini.ReadString(section, QStringLiteral("FontStyle"), QString());
  font.Bold = style.contains(QLatin1String("[fsBold]"));
  font.Italic = style.contains(QLatin1String("[fsItalic]"));
  font.Underline = style.contains(QLatin1String("[fsUnderline]"));
  font.StrikeOut = style.contains(QLatin1String("[fsStrikeOut]"));
  return font;
}
