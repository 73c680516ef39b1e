/*
 * Turns a QTextDocument, or the selected part of one, into RTF bytes. A TWriter walks the blocks
 * and appends paragraph settings, list markers, text and pictures to a body buffer, while fonts
 * and colours get table numbers on first use. Since those tables are complete only after the walk,
 * the header is put together last and placed in front of the body. Two pieces of state run through
 * the walk: the character format last written, so that only changes are emitted, and a flag for a
 * control word that still needs a separating space. A selection is first copied into a temporary
 * document, which then takes the same path.
 */
#include "RtfWriter.h"

#include "RtfCodePage.h"
#include "RtfReader.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace richtext {

namespace {

// Character formatting in RTF units: Size is in half-points, Font and the two colours are table
// numbers, and VAlign is 1 for superscript and -1 for subscript. The defaults must equal what an
// RTF reader assumes before any formatting word, because SetChar writes nothing for values that
// match them.
struct TOutChar {
  int Font = 0;
  int Size = 24;
  int Color = 0;
  int Back = 0;
  int VAlign = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  bool operator==(const TOutChar&) const = default;
};

// Converts pixels to twips at 96 dpi, where 1440 / 96 gives 15 twips per pixel, so 24 pixels
// become 360. The clamp keeps the rounded value within the range of int.
int Twips(double pixels) { return static_cast<int>(std::lround(std::clamp(pixels * 15.0, -1e9, 1e9))); }

class TWriter {
public:
  // The default family is registered before anything else so that it gets number 0, which \deff0,
  // the initial FCur and the fallback in Of all rely on.
  explicit TWriter(const QTextDocument* doc) : FDoc(doc) {
    const QFont font = doc->defaultFont();
    QString family = font.family();
    if (family.isEmpty()) family = QStringLiteral("Arial");
    FontIndex(family);
    FDefaultSize = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    FBody.reserve(4096);
  }

  // Meant for one call per writer, since FBody and FCur are not reset and a second call would
  // append the document again.
  QByteArray Run() {
    for (QTextBlock block = FDoc->begin(); block.isValid(); block = block.next()) WriteBlock(block);

    QByteArray out;
    out.reserve(FBody.size() + 512);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl";
    for (int i = 0; i < FFonts.size(); ++i) {
      const bool symbol = FFonts.at(i).compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
      out += "{\\f" + QByteArray::number(i) + (symbol ? "\\fnil\\fcharset2 " : "\\fnil\\fcharset0 ");
      QString name = FFonts.at(i);
      // A semicolon ends a font table entry, so one inside the name would cut it short.
      name.remove(QLatin1Char(';'));
      out += EscapeText(name);
      out += ";}";
    }
    // The lone semicolon is entry 0, the automatic colour, which is why the first colour in
    // FColors is number 1.
    out += "}\r\n{\\colortbl ;";
    for (QRgb rgb : std::as_const(FColors)) {
      out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue" +
             QByteArray::number(qBlue(rgb)) + ';';
    }
    out += "}\r\n\\viewkind4\\uc1";
    if (!FBody.isEmpty() && FBody.at(0) != '\\' && FBody.at(0) != '{') out += ' ';
    out += FBody;
    out += '}';
    return out;
  }

private:
  // Returns the family's number in the font table, adding it when new. Numbers are positions in
  // FFonts, so entries must not be reordered or removed once the body refers to them.
  int FontIndex(const QString& family) {
    const auto it = FFontIndex.constFind(family);
    if (it != FFontIndex.constEnd()) return it.value();
    const int index = static_cast<int>(FFonts.size());
    FFonts.append(family);
    FFontIndex.insert(family, index);
    return index;
  }

  int ColorIndex(const QColor& color) {
    const QRgb rgb = color.rgb() | 0xFF000000u;
    const auto it = FColorIndex.constFind(rgb);
    if (it != FColorIndex.constEnd()) return it.value();
    FColors.append(rgb);
    const int index = static_cast<int>(FColors.size());  // 0 is the automatic colour
    FColorIndex.insert(rgb, index);
    return index;
  }

  // The family list takes precedence over the single family property, and only its first name is
  // used; an empty result means the format names no font.
  static QString FamilyOf(const QTextCharFormat& f) {
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    return f.stringProperty(QTextFormat::FontFamily);
  }

  // Translates a Qt format into table numbers and half-points, registering its font and colours on
  // the way. Missing properties fall back to the document's default font and size and to the
  // automatic colour.
  TOutChar Of(const QTextCharFormat& f) {
    TOutChar o;
    const QString family = FamilyOf(f);
    o.Font = family.isEmpty() ? 0 : FontIndex(family);
    const double pt = f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0 ? f.fontPointSize() : FDefaultSize;
    // RTF counts font sizes in half-points, so 10.5 pt becomes 21.
    o.Size = std::clamp(static_cast<int>(std::lround(pt * 2)), 1, 3276);
    o.Bold = f.fontWeight() >= QFont::DemiBold;
    o.Italic = f.fontItalic();
    o.Underline = f.fontUnderline();
    o.Strike = f.fontStrikeOut();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
      o.Color = ColorIndex(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      o.Back = ColorIndex(f.background().color());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) o.VAlign = 1;
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) o.VAlign = -1;
    return o;
  }

  // Leaves the word unterminated and only notes that in FNeedSpace. A following backslash or brace
  // ends the word by itself, so the space is written only if plain text comes next.
  void Control(const char* word) {
    FBody += '\\';
    FBody += word;
    FNeedSpace = true;
  }
  void Control(const char* word, int value) {
    FBody += '\\';
    FBody += word;
    FBody += QByteArray::number(value);
    FNeedSpace = true;
  }

  // Writes only the properties that differ from FCur, then makes o the current state. FCur carries
  // over from one paragraph to the next because \pard resets paragraph settings but not character
  // formatting. Groups such as list markers restore the outer state at their closing brace, so
  // they need not touch FCur.
  void SetChar(const TOutChar& o) {
    if (o == FCur) return;
    if (o.Font != FCur.Font) Control("f", o.Font);
    if (o.Size != FCur.Size) Control("fs", o.Size);
    if (o.Bold != FCur.Bold) Control(o.Bold ? "b" : "b0");
    if (o.Italic != FCur.Italic) Control(o.Italic ? "i" : "i0");
    if (o.Underline != FCur.Underline) Control(o.Underline ? "ul" : "ulnone");
    if (o.Strike != FCur.Strike) Control(o.Strike ? "strike" : "strike0");
    if (o.Color != FCur.Color) Control("cf", o.Color);
    if (o.Back != FCur.Back) Control("highlight", o.Back);
    if (o.VAlign != FCur.VAlign) Control(o.VAlign > 0 ? "super" : o.VAlign < 0 ? "sub" : "nosupersub");
    FCur = o;
  }

  // Text as RTF: ASCII as it stands, the rest of 1252 as \'hh, everything else as \uN?.
  static void AppendText(QByteArray& out, const QString& text, bool& needSpace) {
    static const char hex[] = "0123456789abcdef";
    for (const QChar qc : text) {
      const char16_t u = qc.unicode();
      if (u >= 0x20 && u < 0x80) {
        if (u == '\\' || u == '{' || u == '}') {
          out += '\\';
          out += static_cast<char>(u);
          needSpace = false;
          continue;
        }
        // This space ends the pending control word and is swallowed by the reader. A text that
        // itself starts with a space therefore gets two, and the second survives.
        if (needSpace) out += ' ';
        needSpace = false;
        out += static_cast<char>(u);
        continue;
      }
      switch (u) {
        case u'\t': out += "\\tab"; needSpace = true; continue;
        case u'\u2028': out += "\\line"; needSpace = true; continue;
        // Control symbols such as \~ end by themselves; a space after one would show up as text.
        case u'\u00A0': out += "\\~"; needSpace = false; continue;
        case u'\u00AD': out += "\\-"; needSpace = false; continue;
        case u'\u2011': out += "\\_"; needSpace = false; continue;
        // Paragraph ends come from \par and pictures from WriteImage, so the separator, the object
        // placeholder and Qt's frame marks are dropped here.
        case u'\u2029': case u'\uFFFC': case u'\uFDD0': case u'\uFDD1': continue;
        default: break;
      }
      // Other control characters are dropped too, leaving needSpace as it was so that a pending
      // word still gets its separator.
      if (u < 0x20) continue;
      const int ansi = TRtfCodePage::EncodeAnsi(u);
      if (ansi >= 0) {
        out += "\\'";
        // Two hex digits are written, so a code of 233 comes out as \'e9.
        out += hex[ansi >> 4];
        out += hex[ansi & 15];
      } else {
        out += "\\u";
        out += QByteArray::number(u > 32767 ? int(u) - 65536 : int(u));
        out += '?';
      }
      needSpace = false;
    }
  }

  static QByteArray EscapeText(const QString& text) {
    QByteArray out;
    bool needSpace = false;
    AppendText(out, text, needSpace);
    return out;
  }

  void WriteText(const QString& text) { AppendText(FBody, text, FNeedSpace); }

  // Writes the marker twice: \pntext holds it as ready text for readers without list support, and
  // the ignorable \pn group describes the numbering for those that have it. Styles other than the
  // five numbered ones come out as a Symbol bullet.
  void WriteListMarker(const QTextBlock& block, QTextList* list, int level) {
    const QTextListFormat::Style style = list->format().style();
    const bool numbered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
                          style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman ||
                          style == QTextListFormat::ListUpperRoman;
    if (!numbered) {
      // Registering Symbol here also gets it into the font table, where Run gives it the symbol
      // character set that \'b7 needs to show as a bullet.
      const int symbol = FontIndex(QStringLiteral("Symbol"));
      const QByteArray f = QByteArray::number(symbol);
      FBody += "{\\pntext\\f" + f + "\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + f + "\\pnindent0{\\pntxtb\\'b7}}";
    } else {
      const char* kind = style == QTextListFormat::ListLowerAlpha   ? "pnlcltr"
                         : style == QTextListFormat::ListUpperAlpha ? "pnucltr"
                         : style == QTextListFormat::ListLowerRoman ? "pnlcrm"
                         : style == QTextListFormat::ListUpperRoman ? "pnucrm"
                                                                    : "pndec";
      QString marker = list->itemText(block);
      FBody += "{\\pntext\\f0 ";
      bool space = false;
      AppendText(FBody, marker, space);
      FBody += "\\tab}{\\*\\pn";
      // Level 0 is written as body level, while level 1, the second depth, becomes \pnlvl2.
      FBody += level > 0 ? "\\pnlvl" + QByteArray::number(level + 1) : QByteArray("\\pnlvlbody");
      // The trailing backslash belongs to the kind word appended next.
      FBody += "\\pnf0\\pnindent0\\pnstart1\\";
      FBody += kind;
      FBody += "{\\pntxta.}}";
    }
    // The closing brace has ended any open control word, including the \pard written before the
    // marker.
    FNeedSpace = false;
  }

  // Starts with \pard, which resets the paragraph settings, so that only values differing from the
  // defaults need to be written and nothing leaks in from the paragraph before.
  void WriteBlock(const QTextBlock& block) {
    const QTextBlockFormat bf = block.blockFormat();
    Control("pard");
    QTextList* list = block.textList();
    int level = 0;
    if (list) {
      // Qt counts list indents from 1, whereas level counts from 0; an indent below 1 is treated
      // as 1.
      level = std::max(list->format().indent(), 1) - 1;
      WriteListMarker(block, list, level);
    }
    const Qt::Alignment align = bf.alignment();
    if (align & Qt::AlignHCenter) Control("qc");
    else if (align & Qt::AlignJustify) Control("qj");
    else if (align & Qt::AlignRight) Control("qr");
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) Control("pagebb");
    if (list) {
      const double left = bf.leftMargin() + FDoc->indentWidth() * (level + 1);
      // The first line hangs left by up to 360 twips to make room for the marker, but not past the
      // margin. With an indent width of 40 pixels, the top level gets \fi-360\li600; a left edge
      // of 10 pixels gives \fi-150\li150.
      Control("fi", -std::min(360, Twips(left)));
      Control("li", Twips(left));
    } else {
      if (bf.textIndent() != 0) Control("fi", Twips(bf.textIndent()));
      if (bf.leftMargin() != 0) Control("li", Twips(bf.leftMargin()));
    }
    if (bf.rightMargin() != 0) Control("ri", Twips(bf.rightMargin()));
    if (bf.topMargin() != 0) Control("sb", Twips(bf.topMargin()));
    if (bf.bottomMargin() != 0) Control("sa", Twips(bf.bottomMargin()));
    for (const QTextOption::Tab& tab : bf.tabPositions()) {
      // The tab's kind must come before the \tx it applies to; a left tab has no kind word.
      if (tab.type == QTextOption::RightTab) Control("tqr");
      else if (tab.type == QTextOption::CenterTab) Control("tqc");
      else if (tab.type == QTextOption::DelimiterTab) Control("tqdec");
      Control("tx", Twips(tab.position));
    }

    bool any = false;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat f = fragment.charFormat();
      any = true;
      if (f.isImageFormat()) {
        const QTextImageFormat image = f.toImageFormat();
        // Neighbouring pictures with the same format share one fragment, with one placeholder
        // character each, so the picture is written once per character.
        for (int i = 0; i < fragment.length(); ++i) WriteImage(image);
        continue;
      }
      SetChar(Of(f));
      WriteText(fragment.text());
    }
    // An empty paragraph still needs its character format before \par, or it would take the font
    // size of the text before it.
    if (!any) SetChar(Of(block.charFormat()));
    Control("par");
    FBody += "\r\n";
    // The line break ends \par and is ignored by readers, so no space is due.
    FNeedSpace = false;
  }

  // Prefers the original RTF group if one was kept, then PNG or JPEG bytes unchanged, and
  // otherwise re-encodes the picture as PNG.
  void WriteImage(const QTextImageFormat& image) {
    const QUrl url(image.name());
    const QVariant source = FDoc->resource(kPictureSourceResource, PictureSourceName(url));
    if (source.userType() == QMetaType::QByteArray && source.toByteArray().startsWith("{\\pict")) {
      // The bytes go in as they stand, so the resource must hold a whole group with balanced
      // braces.
      FBody += source.toByteArray();
      FNeedSpace = false;
      return;
    }
    const QVariant value = FDoc->resource(QTextDocument::ImageResource, url);
    QByteArray data;
    QImage decoded;
    if (value.userType() == QMetaType::QByteArray) {
      data = value.toByteArray();
      if (!data.startsWith("\x89PNG") && !data.startsWith("\xFF\xD8")) {
        decoded.loadFromData(data);
        // Clearing data sends the decoded picture to the PNG step below; if decoding failed, data
        // stays empty and the picture is skipped.
        data.clear();
      }
    } else if (value.userType() == QMetaType::QImage) {
      decoded = value.value<QImage>();
    } else if (value.userType() == QMetaType::QPixmap) {
      decoded = value.value<QPixmap>().toImage();
    }
    if (data.isEmpty() && !decoded.isNull()) {
      QBuffer buffer(&data);
      buffer.open(QIODevice::WriteOnly);
      decoded.save(&buffer, "PNG");
    }
    if (data.isEmpty()) return;  // a picture that cannot be had is left out

    const bool png = data.startsWith("\x89PNG");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QSize pixels = QImageReader(&buffer).size();
    if (!pixels.isValid() || pixels.isEmpty()) pixels = QSize(32, 32);
    double w = image.width() > 0 ? image.width() : 0;
    double h = image.height() > 0 ? image.height() : 0;
    if (w <= 0 && h <= 0) {
      w = pixels.width();
      h = pixels.height();
    } else if (w <= 0) {
      // A single given dimension keeps the aspect ratio: a 200 by 100 picture with only height 50
      // gets width 100, written as goals of 1500 and 750 twips.
      w = h * pixels.width() / pixels.height();
    } else if (h <= 0) {
      h = w * pixels.height() / pixels.width();
    }
    FBody += png ? "{\\pict\\pngblip" : "{\\pict\\jpegblip";
    FBody += "\\picw" + QByteArray::number(pixels.width()) + "\\pich" + QByteArray::number(pixels.height());
    // The line break must stay, since the hex data may begin with a digit that would otherwise be
    // read as part of the \pichgoal number.
    FBody += "\\picwgoal" + QByteArray::number(Twips(w)) + "\\pichgoal" + QByteArray::number(Twips(h)) + "\r\n";
    const QByteArray hex = data.toHex();
    // Breaks the data into lines of 128 digits, or 64 bytes; the last line may be shorter.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
      FBody.append(hex.constData() + i, std::min<qsizetype>(128, hex.size() - i));
      FBody += "\r\n";
    }
    FBody += '}';
    FNeedSpace = false;
  }

  // Not owned; the document must outlive the writer.
  const QTextDocument* FDoc;
  QByteArray FBody;
  QStringList FFonts;
  QHash<QString, int> FFontIndex;
  QList<QRgb> FColors;
  QHash<QRgb, int> FColorIndex;
  double FDefaultSize = 12.0;
  // The formatting in force at the end of FBody, outside any group.
  TOutChar FCur;
  // True while FBody ends in a control word that plain text would run into. Code that appends to
  // FBody directly must set it to match.
  bool FNeedSpace = false;
};

}  // namespace

// A null document gives an empty array rather than an empty RTF file.
QByteArray TRtfWriter::Write(const QTextDocument* doc) {
  if (!doc) return QByteArray();
  return TWriter(doc).Run();
}

// Without a selection the whole document is written; a cursor that belongs to no document gives an
// empty array.
QByteArray TRtfWriter::WriteSelection(const QTextCursor& cursor) {
  const QTextDocument* source = cursor.document();
  if (!source) return QByteArray();
  if (!cursor.hasSelection()) return Write(source);

  QTextDocument part;
  // The writer takes the default font and the list indent width from the document it is given, so
  // the copy needs both to come out like the source.
  part.setDefaultFont(source->defaultFont());
  part.setIndentWidth(source->indentWidth());
  QTextCursor target(&part);
  target.insertFragment(cursor.selection());
  // Pictures live in the source document's resources; the part needs its own references.
  for (QTextBlock block = part.begin(); block.isValid(); block = block.next()) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      const QUrl url(f.toImageFormat().name());
      const QVariant image = source->resource(QTextDocument::ImageResource, url);
      if (image.isValid()) part.addResource(QTextDocument::ImageResource, url, image);
      // The kept RTF group is copied along with the image; without it WriteImage would fall back
      // to the image resource.
      const QVariant original = source->resource(kPictureSourceResource, PictureSourceName(url));
      if (original.isValid()) part.addResource(kPictureSourceResource, PictureSourceName(url), original);
    }
  }
  return Write(&part);
}

}  // namespace richtext
