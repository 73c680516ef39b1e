/*
 * Turns RTF bytes into the content of a QTextDocument in a single forward pass. TReader keeps a
 * stack of groups; control words change the top entry, and its destination decides whether text
 * goes to the body, the font table, a picture or nowhere. Body text gathers in a run until the
 * character format changes, and a paragraph's format is applied when its mark arrives, with the
 * next block opened only once more content follows. TRtfReader::Insert runs this at a cursor and
 * falls back to plain text for other input, while Read clears a document first and fills it
 * through Insert.
 */
#include "RtfReader.h"

#include "RtfCodePage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextListFormat>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace richtext {

namespace {

// Limits that keep hostile input from producing absurd layouts later on.
constexpr int kMaxTwips = 31680;      // 22 inches: indents, spacing, tab stops, picture sizes
// RTF counts font sizes in half-points, so this is 1638 points.
constexpr int kMaxFontSize = 3276;    // half-points
constexpr int kMaxTabs = 64;
constexpr int kMaxColors = 4096;
constexpr int kMaxFonts = 4096;
constexpr int kMaxPictureSide = 4000;  // pixels
// The rest of a longer word is still consumed, but the shortened name matches no keyword.
constexpr int kMaxWordLength = 32;     // letters of a control word that are looked at

// Where the text of a group goes. Bytes and Char branch on it, and nested groups inherit it from
// the group around them.
enum class TDest : unsigned char { Normal, Skip, FontTable, ColorTable, Pict, Marker, ListDef };

// Unscoped, because the kinds are stored in an unsigned char and passed around as int.
enum TListKind : unsigned char { lkNone, lkBullet, lkDecimal, lkLowerAlpha, lkUpperAlpha, lkLowerRoman, lkUpperRoman };

enum class TPictKind : unsigned char { None, Png, Jpeg, Other };

// The character formatting of a group. Two texts with equal states join one run, so a new field
// takes part in the comparison by itself through the defaulted operator.
struct TCharState {
  int Font = -1;  // -1: the document's default font (\deff)
  // Half-points: 24 is 12 points, which is also what \plain and a bare \fs return to.
  int Size = 24;
  // Index into the colour table. FormatOf applies indexes above 0, so 0 leaves the colour unset;
  // Back works the same way.
  int Color = 0;
  int Back = 0;
  signed char VAlign = 0;  // 1 superscript, -1 subscript
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  bool Hidden = false;
  bool operator==(const TCharState&) const = default;
};

// Paragraph formatting as the file gives it. Measures stay in twips until ApplyParagraph converts
// them to pixels at 15 twips each.
struct TParaState {
  int Align = 0;  // 0 left, 1 centre, 2 right, 3 justified
  int Li = 0, Ri = 0, Fi = 0, Sb = 0, Sa = 0;
  unsigned char ListKind = lkNone;  // from a \pn group
  int ListLevel = 0;
  int Ls = 0;  // list of the list table (\lsN), read through the paragraph's list text
  int Ilvl = 0;
  // Set by \tqr, \tqc or \tqdec and used up by the next \tx.
  int NextTabType = 0;  // 0 left, 1 right, 2 centre, 3 decimal
  bool PageBreakBefore = false;  // \pagebb
  QList<QTextOption::Tab> Tabs;
};

// One level of braces. An opening brace copies the entry and a closing one drops it, which is how
// formatting set inside a group ends with it.
struct TGroup {
  TCharState Chr;
  TParaState Para;
  TDest Dest = TDest::Normal;
  int Uc = 1;
  // Marks the group in which \pict itself stood. Groups nested in it inherit the destination but
  // not this flag, so the picture is finished once.
  bool PictOwner = false;
  bool ListDefOwner = false;
};

struct TFont {
  QString Name;
  int CodePage = 0;  // 0: the document's code page
};

// Several spellings share one code, such as the underline variants, which all become a plain
// underline. The Word functions each switch on their own part of the list.
enum Kw : int {
  kwUnknown = 0,
  // document
  kwAnsi, kwPc, kwPca, kwMac, kwAnsicpg, kwDeff, kwUc,
  // destinations
  kwFonttbl, kwColortbl, kwSkipDest, kwPict, kwPntext, kwListtext, kwPn, kwShppict,
  // font table
  kwF, kwFcharset,
  // colour table
  kwRed, kwGreen, kwBlue,
  // character
  kwPlain, kwFs, kwB, kwI, kwUl, kwUlnone, kwStrike, kwCf, kwCb, kwHighlight, kwSuper, kwSub,
  kwNosupersub, kwV,
  // paragraph
  kwPard, kwQl, kwQr, kwQc, kwQj, kwLi, kwRi, kwFi, kwSb, kwSa, kwTx, kwTqr, kwTqc, kwTqdec, kwLs, kwIlvl, kwPagebb,
  // breaks and characters
  kwPar, kwLine, kwTab, kwCell, kwRow, kwEmdash, kwEndash, kwBullet, kwLquote, kwRquote,
  kwLdblquote, kwRdblquote, kwEmspace, kwEnspace, kwQmspace, kwZwj, kwZwnj, kwU, kwBin,
  // pictures
  kwPngblip, kwJpegblip, kwOtherPict, kwPicw, kwPich, kwPicwgoal, kwPichgoal, kwPicscalex, kwPicscaley,
  // numbering of a \pn group
  kwPnlvlblt, kwPnlvlbody, kwPnlvl, kwPnlvlcont, kwPndec, kwPnucltr, kwPnlcltr, kwPnucrm, kwPnlcrm,
};

// Built on first use. The keys are views of string literals, so they stay valid; matching is by
// whole name and case-sensitive.
const std::unordered_map<std::string_view, int>& Keywords() {
  static const std::unordered_map<std::string_view, int> map = {
      {"ansi", kwAnsi}, {"pc", kwPc}, {"pca", kwPca}, {"mac", kwMac}, {"ansicpg", kwAnsicpg},
      {"deff", kwDeff}, {"uc", kwUc},
      {"fonttbl", kwFonttbl}, {"colortbl", kwColortbl}, {"pict", kwPict}, {"pntext", kwPntext},
      {"listtext", kwListtext}, {"pn", kwPn}, {"shppict", kwShppict},
      // Destinations whose content is no body text.
      {"stylesheet", kwSkipDest}, {"info", kwSkipDest}, {"listtable", kwSkipDest},
      {"listoverridetable", kwSkipDest}, {"revtbl", kwSkipDest}, {"filetbl", kwSkipDest},
      {"rsidtbl", kwSkipDest}, {"header", kwSkipDest}, {"headerl", kwSkipDest},
      {"headerr", kwSkipDest}, {"headerf", kwSkipDest}, {"footer", kwSkipDest},
      {"footerl", kwSkipDest}, {"footerr", kwSkipDest}, {"footerf", kwSkipDest},
      {"footnote", kwSkipDest}, {"annotation", kwSkipDest}, {"fldinst", kwSkipDest},
      {"nonshppict", kwSkipDest}, {"xe", kwSkipDest}, {"tc", kwSkipDest}, {"txe", kwSkipDest},
      {"do", kwSkipDest}, {"nonesttables", kwSkipDest}, {"objdata", kwSkipDest},
      {"generator", kwSkipDest}, {"xmlnstbl", kwSkipDest}, {"pgdsctbl", kwSkipDest},
      {"template", kwSkipDest}, {"themedata", kwSkipDest}, {"colorschememapping", kwSkipDest},
      {"latentstyles", kwSkipDest}, {"datastore", kwSkipDest}, {"mmathPr", kwSkipDest},
      {"f", kwF}, {"fcharset", kwFcharset},
      {"red", kwRed}, {"green", kwGreen}, {"blue", kwBlue},
      {"plain", kwPlain}, {"fs", kwFs}, {"b", kwB}, {"i", kwI},
      {"ul", kwUl}, {"uld", kwUl}, {"uldash", kwUl}, {"uldashd", kwUl}, {"uldashdd", kwUl},
      {"uldb", kwUl}, {"ulhwave", kwUl}, {"ulldash", kwUl}, {"ulth", kwUl}, {"ulthd", kwUl},
      {"ulthdash", kwUl}, {"ulthdashd", kwUl}, {"ulthdashdd", kwUl}, {"ulthldash", kwUl},
      {"ululdbwave", kwUl}, {"ulw", kwUl}, {"ulwave", kwUl}, {"ulnone", kwUlnone},
      {"strike", kwStrike}, {"striked", kwStrike}, {"cf", kwCf}, {"cb", kwCb}, {"chcbpat", kwCb},
      {"highlight", kwHighlight}, {"super", kwSuper}, {"sub", kwSub}, {"nosupersub", kwNosupersub},
      {"v", kwV},
      {"pard", kwPard}, {"ql", kwQl}, {"qr", kwQr}, {"qc", kwQc}, {"qj", kwQj}, {"pagebb", kwPagebb},
      {"li", kwLi}, {"lin", kwLi}, {"ri", kwRi}, {"rin", kwRi}, {"fi", kwFi}, {"sb", kwSb}, {"sa", kwSa},
      {"tx", kwTx}, {"tqr", kwTqr}, {"tqc", kwTqc}, {"tqdec", kwTqdec}, {"ls", kwLs}, {"ilvl", kwIlvl},
      {"par", kwPar}, {"sect", kwPar}, {"page", kwPar}, {"line", kwLine}, {"tab", kwTab},
      {"cell", kwCell}, {"nestcell", kwCell}, {"row", kwRow}, {"nestrow", kwRow},
      {"emdash", kwEmdash}, {"endash", kwEndash}, {"bullet", kwBullet}, {"lquote", kwLquote},
      {"rquote", kwRquote}, {"ldblquote", kwLdblquote}, {"rdblquote", kwRdblquote},
      {"emspace", kwEmspace}, {"enspace", kwEnspace}, {"qmspace", kwQmspace}, {"zwj", kwZwj},
      {"zwnj", kwZwnj}, {"u", kwU}, {"bin", kwBin},
      {"pngblip", kwPngblip}, {"jpegblip", kwJpegblip}, {"emfblip", kwOtherPict},
      {"wmetafile", kwOtherPict}, {"dibitmap", kwOtherPict}, {"wbitmap", kwOtherPict},
      {"macpict", kwOtherPict}, {"pmmetafile", kwOtherPict},
      {"picw", kwPicw}, {"pich", kwPich}, {"picwgoal", kwPicwgoal}, {"pichgoal", kwPichgoal},
      {"picscalex", kwPicscalex}, {"picscaley", kwPicscaley},
      {"pnlvlblt", kwPnlvlblt}, {"pnlvlbody", kwPnlvlbody}, {"pnlvl", kwPnlvl},
      {"pnlvlcont", kwPnlvlcont}, {"pndec", kwPndec}, {"pnucltr", kwPnucltr},
      {"pnlcltr", kwPnlcltr}, {"pnucrm", kwPnucrm}, {"pnlcrm", kwPnlcrm},
  };
  return map;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int ClampInt(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

// A list's kind from the marker text a writer put before a list paragraph ("·", "1.", "a)").
TListKind KindFromMarker(const QString& marker) {
  QString m = marker;
  m.remove(QLatin1Char('\t'));
  m = m.trimmed();
  if (m.isEmpty()) return lkBullet;
  const QChar c = m.at(0);
  if (c.isDigit()) return lkDecimal;
  if (c.isLetter() && c.unicode() < 0x80) {
    qsizetype letters = 0;
    while (letters < m.size() && m.at(letters).isLetter()) ++letters;
    if (letters == 1) return c.isLower() ? lkLowerAlpha : lkUpperAlpha;
    const QString word = m.left(letters).toLower();
    if (std::all_of(word.begin(), word.end(), [](QChar ch) { return QStringLiteral("ivxlcdm").contains(ch); }))
      return c.isLower() ? lkLowerRoman : lkUpperRoman;
  }
  return lkBullet;
}

QTextListFormat::Style StyleOf(int kind) {
  switch (kind) {
    case lkDecimal: return QTextListFormat::ListDecimal;
    case lkLowerAlpha: return QTextListFormat::ListLowerAlpha;
    case lkUpperAlpha: return QTextListFormat::ListUpperAlpha;
    case lkLowerRoman: return QTextListFormat::ListLowerRoman;
    case lkUpperRoman: return QTextListFormat::ListUpperRoman;
    // Covers lkBullet as well as lkNone.
    default: return QTextListFormat::ListDisc;
  }
}

// Drawn once and then shared: a grey square with a border and two diagonals, shown for pictures
// that cannot be decoded.
QImage PlaceholderImage() {
  static const QImage image = [] {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(0xE4, 0xE4, 0xE4));
    for (int i = 0; i < 32; ++i) {
      for (int px : {0, 31}) {
        img.setPixel(i, px, qRgb(0x80, 0x80, 0x80));
        img.setPixel(px, i, qRgb(0x80, 0x80, 0x80));
      }
      img.setPixel(i, i, qRgb(0xA0, 0xA0, 0xA0));
      img.setPixel(31 - i, i, qRgb(0xA0, 0xA0, 0xA0));
    }
    return img;
  }();
  return image;
}

// Reads one RTF text into the document of a cursor. It keeps pointers into the bytes and a
// reference to the cursor, so both must outlive it, and one object serves one Run.
class TReader {
public:
  TReader(const QByteArray& rtf, QTextCursor& cursor)
      : FPos(rtf.constData()), FEnd(rtf.constData() + rtf.size()), FCursor(cursor), FDoc(cursor.document()) {
    FStack.reserve(64);
    // The base entry below the document's own group. With the outermost brace open the stack has
    // two entries, which Pop relies on.
    FStack.emplace_back();
    FColors.append(QColor());  // used only when a file has no colour table
  }

  void Run() {
    while (FPos < FEnd) {
      const char c = *FPos;
      if (c == '{') {
        ++FPos;
        FSkip = 0;
        Push();
      } else if (c == '}') {
        ++FPos;
        FSkip = 0;
        if (!Pop()) break;
      } else if (c == '\\') {
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks only wrap the file; paragraphs come from \par.
        ++FPos;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        ++FPos;
        if (c == '\t') Char(u'\t');
      } else {
        const char* start = FPos;
        // Ordinary text is taken as one piece up to the next brace, backslash or control
        // character.
        while (FPos < FEnd) {
          const unsigned char b = static_cast<unsigned char>(*FPos);
          if (b == '{' || b == '}' || b == '\\' || b < 0x20) break;
          ++FPos;
        }
        const char* s = start;
        if (FSkip > 0) {
          const qsizetype n = std::min<qsizetype>(FSkip, FPos - s);
          FSkip -= static_cast<int>(n);
          s += n;
        }
        if (s < FPos) Bytes(s, FPos - s);
      }
    }
    Finish();
  }

private:
  TGroup& Cur() { return FStack.back(); }

  // ---- groups ----

  void Push() {
    // A pending \* refers to the next control word of the same group.
    FStarred = false;
    // Groups beyond the limit get no entry of their own; they are counted so that Pop can match
    // their closing braces.
    if (static_cast<int>(FStack.size()) >= TRtfReader::kMaxDepth) {
      ++FOverflow;
      return;
    }
    // Any TGroup reference taken before this may dangle, since the vector can grow.
    FStack.push_back(FStack.back());
    TGroup& g = FStack.back();
    g.PictOwner = false;
    g.ListDefOwner = false;
  }

  // False when the outermost group closed: the document ends there.
  bool Pop() {
    FStarred = false;
    if (FOverflow > 0) {
      --FOverflow;
      return true;
    }
    // The outermost group is not removed, because Finish still reads its paragraph and character
    // state.
    if (FStack.size() <= 2) return false;
    // A copy, because pop_back destroys the entry while its flags are still needed.
    const TGroup closing = FStack.back();
    FStack.pop_back();
    TGroup& parent = FStack.back();
    // Saves a font entry that ended without ";". If the semicolon was there, the number is already
    // back at -1 and nothing is stored twice.
    if (closing.Dest == TDest::FontTable) FinishFont();
    if (closing.PictOwner) EndPicture(parent);
    if (closing.ListDefOwner) {
      // The definition of a \pn group applies to the paragraph around it, so it is handed over
      // before it is lost with the group.
      parent.Para.ListKind = closing.Para.ListKind;
      parent.Para.ListLevel = closing.Para.ListLevel;
    }
    return true;
  }

  // ---- control words ----

  void ControlWord() {
    ++FPos;  // the backslash
    if (FPos >= FEnd) return;
    const char c = *FPos;
    if (!IsLetter(c)) {
      ++FPos;
      Symbol(c);
      return;
    }
    const char* word = FPos;
    while (FPos < FEnd && IsLetter(*FPos)) ++FPos;
    const std::string_view name(word, static_cast<size_t>(std::min<qsizetype>(FPos - word, kMaxWordLength)));
    bool hasParam = false;
    bool negative = false;
    long long value = 0;
    // The minus sign belongs to the word only when a digit follows; otherwise it stays in the
    // text.
    if (FPos + 1 < FEnd && *FPos == '-' && IsDigit(FPos[1])) {
      negative = true;
      ++FPos;
    }
    int digits = 0;
    while (FPos < FEnd && IsDigit(*FPos)) {
      // Eleven digits fit a long long with room to spare; further ones are consumed without
      // effect, and the result is clamped to int below.
      if (digits < 11) value = value * 10 + (*FPos - '0');
      ++digits;
      ++FPos;
      hasParam = true;
    }
    if (negative) value = -value;
    // A single space ends the word and is part of it; a second one is text.
    if (FPos < FEnd && *FPos == ' ') ++FPos;
    Word(name, hasParam, ClampInt(value, INT_MIN, INT_MAX));
  }

  void Symbol(char c) {
    if (c == '\'') {
      int hi = FPos < FEnd ? HexValue(*FPos) : -1;
      if (hi < 0) return;
      ++FPos;
      int lo = FPos < FEnd ? HexValue(*FPos) : -1;
      if (lo < 0) return;
      ++FPos;
      // A whole \'hh escape counts as one fallback character.
      if (FSkip > 0) {
        --FSkip;
        return;
      }
      const char byte = static_cast<char>(hi * 16 + lo);
      if (static_cast<unsigned char>(byte) < 0x20) {
        if (byte == '\t') Char(u'\t');
        return;
      }
      // The byte is not decoded here: half of a double-byte character needs its neighbour, so both
      // wait in the pending bytes.
      Bytes(&byte, 1);
      return;
    }
    if (FSkip > 0) {
      --FSkip;
      return;
    }
    switch (c) {
      case '\\':
      case '{':
      case '}':
        // Passed on as a byte, so it is decoded together with the bytes around it.
        Bytes(&c, 1);
        break;
      case '*':
        FStarred = true;
        break;
      case '~':
        Char(u'\u00A0');
        break;
      case '-':
        Char(u'\u00AD');
        break;
      case '_':
        Char(u'\u2011');
        break;
      case '\r':
      case '\n':
        // A backslash before a raw line break means the same as \par.
        if (Cur().Dest == TDest::Normal) EndParagraph();
        break;
      default:
        break;
    }
  }

  // Dispatches one control word. The order of the checks matters: binary data first, then fallback
  // skipping, then skipped destinations, and formatting last.
  void Word(std::string_view name, bool hasParam, int param) {
    const auto it = Keywords().find(name);
    const int kw = it == Keywords().end() ? kwUnknown : it->second;
    TGroup& g = Cur();
    const bool starred = FStarred;
    FStarred = false;

    // Handled even in a skipped group or fallback, since the raw bytes may contain braces that
    // would upset the group count.
    if (kw == kwBin) {
      const qsizetype n = std::clamp<qsizetype>(hasParam ? param : 0, 0, FEnd - FPos);
      if (g.Dest == TDest::Pict && FSkip == 0) FPict.Data.append(FPos, n);
      FPos += n;
      if (FSkip > 0) --FSkip;
      return;
    }
    if (FSkip > 0) {
      --FSkip;
      return;
    }
    if (g.Dest == TDest::Skip) return;
    if (starred) {
      // \* marks a destination that a reader may ignore; all but these two are skipped with their
      // group.
      if (kw != kwPn && kw != kwShppict) {
        g.Dest = TDest::Skip;
        return;
      }
    }
    // A switch without a number turns on, and 0 turns it off: \b gives 1, \b0 gives 0.
    const int on = hasParam ? param : 1;
    // Each function returns true for the words it owns, so the first match ends the chain and an
    // unknown word falls through without effect.
    if (DocumentWord(kw, g, param)) return;
    if (CharacterWord(kw, g.Chr, param, on)) return;
    if (ParagraphWord(kw, g.Para, param, on)) return;
    if (BreakOrCharWord(kw, g, param)) return;
    if (PictureWord(kw, g, name, hasParam, param)) return;
    ListWord(kw, g.Para, g.Dest, param);
  }

  // Code pages, fonts, colours and the destinations a group opens.
  bool DocumentWord(int kw, TGroup& g, int param) {
    switch (kw) {
      case kwAnsi: FCodePage = 1252; break;
      case kwPc: FCodePage = 437; break;
      case kwPca: FCodePage = 850; break;
      case kwMac: FCodePage = 10000; break;
      case kwAnsicpg:
        if (param > 0 && param < 65536) FCodePage = param;
        break;
      case kwDeff: FDefaultFont = param; break;
      case kwUc: g.Uc = std::clamp(param, 0, 10); break;

      case kwFonttbl:
        g.Dest = TDest::FontTable;
        FFontNumber = -1;
        FFontName.clear();
        break;
      case kwColortbl:
        g.Dest = TDest::ColorTable;
        // A new table starts empty. In "{\colortbl;\red255;}" the first ";" adds an unset colour
        // at index 0, so \cf1 is red.
        FColors.clear();
        FColorSet = false;
        FRed = FGreen = FBlue = 0;
        break;
      case kwSkipDest: g.Dest = TDest::Skip; break;
      case kwPict:
        if (g.Dest == TDest::Normal) {
          g.Dest = TDest::Pict;
          g.PictOwner = true;
          // Starts from a clean picture so that no measures or data of the last one remain.
          FPict = TPicture();
        } else if (g.Dest != TDest::Pict) {
          g.Dest = TDest::Skip;
        }
        break;
      case kwPntext:
      case kwListtext:
        if (g.Dest == TDest::Normal) {
          // The marker text is not body text; ApplyParagraph later derives the list kind from it.
          g.Dest = TDest::Marker;
          FMarker.clear();
        } else {
          g.Dest = TDest::Skip;
        }
        break;
      case kwPn:
        if (g.Dest == TDest::Normal) {
          g.Dest = TDest::ListDef;
          g.ListDefOwner = true;
          g.Para.ListKind = lkNone;
          g.Para.ListLevel = 0;
        } else {
          g.Dest = TDest::Skip;
        }
        break;
      case kwShppict: break;

      case kwF:
        if (g.Dest == TDest::FontTable) {
          // Closes the entry before it, which lets tables without a group per font work too.
          FinishFont();
          FFontNumber = param;
          FFontCodePage = 0;
        } else {
          g.Chr.Font = param;
        }
        break;
      case kwFcharset:
        if (g.Dest == TDest::FontTable) FFontCodePage = TRtfCodePage::CodePageOfCharset(param);
        break;

      // FColorSet tells an explicit black from an empty entry, which would otherwise both be 0, 0,
      // 0.
      case kwRed: FRed = std::clamp(param, 0, 255); FColorSet = true; break;
      case kwGreen: FGreen = std::clamp(param, 0, 255); FColorSet = true; break;
      case kwBlue: FBlue = std::clamp(param, 0, 255); FColorSet = true; break;
      default: return false;
    }
    return true;
  }

  // Character formatting.
  bool CharacterWord(int kw, TCharState& ch, int param, int on) {
    switch (kw) {
      case kwPlain: ch = TCharState(); break;
      case kwFs:
        ch.Size = param > 0 ? std::min(param, kMaxFontSize) : 24;
        break;
      case kwB: ch.Bold = on != 0; break;
      case kwI: ch.Italic = on != 0; break;
      case kwUl: ch.Underline = on != 0; break;
      case kwUlnone: ch.Underline = false; break;
      case kwStrike: ch.Strike = on != 0; break;
      case kwCf: ch.Color = std::max(param, 0); break;
      case kwCb:
      case kwHighlight: ch.Back = std::max(param, 0); break;
      case kwSuper: ch.VAlign = 1; break;
      case kwSub: ch.VAlign = -1; break;
      case kwNosupersub: ch.VAlign = 0; break;
      case kwV: ch.Hidden = on != 0; break;
      default: return false;
    }
    return true;
  }

  // Paragraph formatting and tabs.
  bool ParagraphWord(int kw, TParaState& pa, int param, int on) {
    switch (kw) {
      // Resets everything about the paragraph, including tab stops and list membership.
      case kwPard: pa = TParaState(); break;
      case kwQl: pa.Align = 0; break;
      case kwQc: pa.Align = 1; break;
      case kwQr: pa.Align = 2; break;
      case kwQj: pa.Align = 3; break;
      case kwPagebb: pa.PageBreakBefore = on != 0; break;
      case kwLi: pa.Li = std::clamp(param, -kMaxTwips, kMaxTwips); break;
      case kwRi: pa.Ri = std::clamp(param, -kMaxTwips, kMaxTwips); break;
      case kwFi: pa.Fi = std::clamp(param, -kMaxTwips, kMaxTwips); break;
      case kwSb: pa.Sb = std::clamp(param, 0, kMaxTwips); break;
      case kwSa: pa.Sa = std::clamp(param, 0, kMaxTwips); break;
      case kwTqr: pa.NextTabType = 1; break;
      case kwTqc: pa.NextTabType = 2; break;
      case kwTqdec: pa.NextTabType = 3; break;
      case kwTx:
        if (pa.Tabs.size() < kMaxTabs && param >= 0) {
          static const QTextOption::TabType types[] = {QTextOption::LeftTab, QTextOption::RightTab,
                                                       QTextOption::CenterTab, QTextOption::DelimiterTab};
          // 15 twips are one pixel at 96 dpi: \tqr\tx1440 sets a right tab at 96 pixels. A decimal
          // tab aligns on the comma.
          QTextOption::Tab tab(std::min(param, kMaxTwips) / 15.0, types[pa.NextTabType],
                               pa.NextTabType == 3 ? QChar(u',') : QChar());
          pa.Tabs.append(tab);
        }
        // Reset even when the stop was not taken, so the type does not pass to a later \tx.
        pa.NextTabType = 0;
        break;
      case kwLs: pa.Ls = std::max(param, 0); break;
      case kwIlvl: pa.Ilvl = std::clamp(param, 0, 8); break;
      default: return false;
    }
    return true;
  }

  // Paragraph and row ends, special characters and Unicode escapes.
  bool BreakOrCharWord(int kw, TGroup& g, int param) {
    switch (kw) {
      case kwPar:
      case kwCell:
        if (g.Dest == TDest::Normal) EndParagraph();
        break;
      case kwRow:
        // A row whose last cell has just ended the paragraph adds no further one: \cell\row gives
        // a single paragraph end.
        if (g.Dest == TDest::Normal && !FParaPending) EndParagraph();
        break;
      case kwLine: Char(u'\u2028'); break;
      case kwTab: Char(u'\t'); break;
      case kwEmdash: Char(u'\u2014'); break;
      case kwEndash: Char(u'\u2013'); break;
      case kwBullet: Char(u'\u2022'); break;
      case kwLquote: Char(u'\u2018'); break;
      case kwRquote: Char(u'\u2019'); break;
      case kwLdblquote: Char(u'\u201C'); break;
      case kwRdblquote: Char(u'\u201D'); break;
      case kwEmspace: Char(u'\u2003'); break;
      case kwEnspace: Char(u'\u2002'); break;
      case kwQmspace: Char(u'\u2005'); break;
      case kwZwj: Char(u'\u200D'); break;
      case kwZwnj: Char(u'\u200C'); break;
      case kwU: {
        int code = param;
        // The parameter is a signed 16-bit number in many files: -3913 stands for 61623.
        if (code < 0) code += 65536;
        if (code >= 0x20 || code == '\t') {
          if (code > 0xFFFF && code <= 0x10FFFF) {
            const char32_t c32 = static_cast<char32_t>(code);
            // Code points above 0xFFFF need two UTF-16 units, appended one after the other to the
            // same run.
            Char(QChar::highSurrogate(c32));
            Char(QChar::lowSurrogate(c32));
          } else if (code <= 0xFFFF) {
            Char(static_cast<char16_t>(code));
          }
        }
        // Set after the character was added, because Char would otherwise count it as its own
        // fallback.
        FSkip = g.Uc;
        break;
      }
      default: return false;
    }
    return true;
  }

  // The picture's kind and measures.
  bool PictureWord(int kw, const TGroup& g, std::string_view name, bool hasParam, int param) {
    switch (kw) {
      case kwPngblip:
      case kwJpegblip:
      case kwOtherPict:
        // The first kind named in the group wins.
        if (g.Dest == TDest::Pict && FPict.Kind == TPictKind::None) {
          FPict.Kind = kw == kwPngblip ? TPictKind::Png : kw == kwJpegblip ? TPictKind::Jpeg : TPictKind::Other;
          // The word is kept with its number, as in "\wmetafile8", so that the picture can be
          // written back in its own form.
          FPict.KindWord = QByteArray("\\") + QByteArray(name.data(), static_cast<qsizetype>(name.size()));
          if (hasParam) FPict.KindWord += QByteArray::number(param);
        }
        break;
      case kwPicw: if (g.Dest == TDest::Pict) FPict.W = std::clamp(param, 0, 1 << 20); break;
      case kwPich: if (g.Dest == TDest::Pict) FPict.H = std::clamp(param, 0, 1 << 20); break;
      case kwPicwgoal: if (g.Dest == TDest::Pict) FPict.GoalW = std::clamp(param, 0, kMaxTwips * 4); break;
      case kwPichgoal: if (g.Dest == TDest::Pict) FPict.GoalH = std::clamp(param, 0, kMaxTwips * 4); break;
      case kwPicscalex: if (g.Dest == TDest::Pict) FPict.ScaleX = std::clamp(param, 1, 1000); break;
      case kwPicscaley: if (g.Dest == TDest::Pict) FPict.ScaleY = std::clamp(param, 1, 1000); break;
      default: return false;
    }
    return true;
  }

  // The list definition of a paragraph.
  bool ListWord(int kw, TParaState& pa, TDest dest, int param) {
    switch (kw) {
      case kwPnlvlblt:
        if (dest == TDest::ListDef) { pa.ListKind = lkBullet; pa.ListLevel = 0; }
        break;
      case kwPnlvlbody:
        if (dest == TDest::ListDef) {
          // Decimal is the starting point until a word such as \pnucltr names another kind.
          if (pa.ListKind == lkNone) pa.ListKind = lkDecimal;
          pa.ListLevel = 0;
        }
        break;
      case kwPnlvl:
        if (dest == TDest::ListDef) {
          if (pa.ListKind == lkNone) pa.ListKind = lkDecimal;
          // RTF counts these levels from 1, the reader from 0.
          pa.ListLevel = std::clamp(param, 1, 9) - 1;
        }
        break;
      case kwPnlvlcont:
        if (dest == TDest::ListDef) pa.ListKind = lkNone;
        break;
      case kwPndec:
      case kwPnucltr:
      case kwPnlcltr:
      case kwPnucrm:
      case kwPnlcrm:
        // A bullet list stays one, even if a number style follows.
        if (dest == TDest::ListDef && pa.ListKind != lkBullet) {
          pa.ListKind = kw == kwPndec     ? lkDecimal
                        : kw == kwPnucltr ? lkUpperAlpha
                        : kw == kwPnlcltr ? lkLowerAlpha
                        : kw == kwPnucrm  ? lkUpperRoman
                                          : lkLowerRoman;
        }
        break;
      default: return false;
    }
    return true;
  }

  // ---- text by destination ----

  void Bytes(const char* s, qsizetype n) {
    TGroup& g = Cur();
    switch (g.Dest) {
      case TDest::Normal:
        if (g.Chr.Hidden) return;
        // The order counts: open the pending paragraph, make sure the run has the current format,
        // then add the bytes.
        BeginContent();
        PrepareRun();
        FPendingBytes.append(s, n);
        break;
      case TDest::FontTable:
        for (qsizetype i = 0; i < n; ++i) {
          // A semicolon ends the font entry; bytes after it belong to the next one.
          if (s[i] == ';') {
            FinishFont();
          } else {
            FFontBytes.append(s[i]);
          }
        }
        break;
      case TDest::ColorTable:
        for (qsizetype i = 0; i < n; ++i)
          if (s[i] == ';') PushColor();
        break;
      case TDest::Marker:
        FMarker += Clean(TRtfCodePage::Decode(FCodePage, s, n));
        break;
      case TDest::Pict:
        for (qsizetype i = 0; i < n; ++i) {
          const int v = HexValue(s[i]);
          if (v < 0) continue;
          // The first digit of a pair is remembered in the picture, as a line break may separate
          // it from the second: "4" and "A" become byte 0x4A.
          if (FPict.Nibble < 0) {
            FPict.Nibble = v;
          } else {
            FPict.Data.append(static_cast<char>(FPict.Nibble * 16 + v));
            FPict.Nibble = -1;
          }
        }
        break;
      default: break;
    }
  }

  void Char(char16_t c) {
    // Checked before the filter below, so a dropped character still uses up its place in the
    // fallback count.
    if (FSkip > 0) {
      --FSkip;
      return;
    }
    TGroup& g = Cur();
    // Characters that QTextCursor::insertText would take as block or frame boundaries.
    if (c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1' || c == u'\uFFFC') return;
    switch (g.Dest) {
      case TDest::Normal:
        if (g.Chr.Hidden) return;
        BeginContent();
        PrepareRun();
        // Bytes read earlier are turned into text first, or they would end up behind this
        // character.
        DecodePending();
        FRunText.append(QChar(c));
        break;
      case TDest::FontTable:
        DecodeFontBytes();
        FFontName.append(QChar(c));
        break;
      case TDest::Marker: FMarker.append(QChar(c)); break;
      default: break;
    }
  }

  // ---- runs and paragraphs ----

  // Content arrives for the paragraph after a paragraph mark: the paragraph is opened now, so
  // that a final mark of the text adds no empty paragraph.
  void BeginContent() {
    if (!FParaPending) return;
    FlushRun();
    // Fresh formats keep the new paragraph from inheriting the margins, alignment or list of the
    // one before.
    FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    FParaPending = false;
  }

  // Keeps the run as long as the format is the same. On a change the old text is inserted with the
  // format it was read under.
  void PrepareRun() {
    if (FRunValid && FRunState == Cur().Chr) return;
    FlushRun();
    FRunState = Cur().Chr;
    FRunValid = true;
  }

  void DecodePending() {
    if (FPendingBytes.isEmpty()) return;
    // Uses the font of the run, not of the current group, which may have changed since the bytes
    // arrived.
    FRunText += Clean(TRtfCodePage::Decode(CodePageOf(FRunState), FPendingBytes));
    FPendingBytes.clear();
  }

  // A foreign code page may map bytes to control characters; they are no text, as in RTF.
  static QString Clean(QString text) {
    auto bad = [](QChar c) {
      const char16_t u = c.unicode();
      return (u < 0x20 && u != '\t') || u == u'\u2029' || u == u'\uFDD0' || u == u'\uFDD1' || u == u'\uFFFC';
    };
    if (std::any_of(text.cbegin(), text.cend(), bad)) text.removeIf(bad);
    return text;
  }

  void FlushRun() {
    DecodePending();
    // The format stays valid after a flush, so following text of the same state simply starts a
    // new piece.
    if (FRunText.isEmpty()) return;
    FCursor.insertText(FRunText, FormatOf(FRunState));
    FRunText.clear();
  }

  int CodePageOf(const TCharState& s) const {
    // The charset of the font goes before the document's code page, which applies when the font is
    // unknown or names none.
    const auto it = FFonts.find(s.Font < 0 ? FDefaultFont : s.Font);
    if (it != FFonts.end() && it->second.CodePage != 0) return it->second.CodePage;
    return FCodePage;
  }

  // Sets just what departs from the default, apart from the size, which is always written.
  QTextCharFormat FormatOf(const TCharState& s) const {
    QTextCharFormat f;
    const auto it = FFonts.find(s.Font < 0 ? FDefaultFont : s.Font);
    if (it != FFonts.end() && !it->second.Name.isEmpty()) f.setFontFamilies(QStringList(it->second.Name));
    // Odd sizes give half points: 21 becomes 10.5.
    f.setFontPointSize(s.Size / 2.0);
    if (s.Bold) f.setFontWeight(QFont::Bold);
    if (s.Italic) f.setFontItalic(true);
    if (s.Underline) f.setFontUnderline(true);
    if (s.Strike) f.setFontStrikeOut(true);
    // An index outside the table, or an entry without a colour, leaves the text in the default
    // colour.
    if (s.Color > 0 && s.Color < FColors.size() && FColors.at(s.Color).isValid())
      f.setForeground(FColors.at(s.Color));
    if (s.Back > 0 && s.Back < FColors.size() && FColors.at(s.Back).isValid())
      f.setBackground(FColors.at(s.Back));
    if (s.VAlign > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (s.VAlign < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return f;
  }

  void EndParagraph() {
    // With two \par in a row the second one opens the waiting block first, which is what produces
    // the empty paragraph.
    BeginContent();
    FlushRun();
    ApplyParagraph();
    // The next block waits for content, so the formatting above is always applied to the block the
    // cursor is in.
    FParaPending = true;
  }

  void ApplyParagraph() {
    // The values in force at the paragraph mark apply to the whole paragraph, as in RTF.
    const TParaState& pa = Cur().Para;
    int kind = pa.ListKind;
    int level = pa.ListLevel;
    // Without a \pn definition, a list is recognised by \ls or by marker text, and the marker
    // gives its kind.
    if (kind == lkNone && (pa.Ls > 0 || !FMarker.isEmpty())) {
      kind = KindFromMarker(FMarker);
      level = pa.Ilvl;
    }
    // Cleared for plain paragraphs too, so that a marker cannot turn the next one into a list
    // item.
    FMarker.clear();

    QTextBlockFormat bf;
    if (pa.Align == 1) bf.setAlignment(Qt::AlignHCenter);
    if (pa.Align == 2) bf.setAlignment(Qt::AlignRight);
    if (pa.Align == 3) bf.setAlignment(Qt::AlignJustify);
    if (pa.PageBreakBefore) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    double left = pa.Li / 15.0;
    if (kind != lkNone) {
      // The list's own indent stands for as much of the left indent as it covers; the marker
      // hangs in front of the text, so the first-line indent is the list's business.
      left = std::max(0.0, left - FDoc->indentWidth() * (level + 1));
    } else if (pa.Fi != 0) {
      bf.setTextIndent(pa.Fi / 15.0);
    }
    if (left != 0) bf.setLeftMargin(left);
    if (pa.Ri != 0) bf.setRightMargin(pa.Ri / 15.0);
    if (pa.Sb != 0) bf.setTopMargin(pa.Sb / 15.0);
    if (pa.Sa != 0) bf.setBottomMargin(pa.Sa / 15.0);
    if (!pa.Tabs.isEmpty()) bf.setTabPositions(pa.Tabs);
    // Must come before the list step: list membership is held in the block format, which this call
    // replaces.
    FCursor.setBlockFormat(bf);
    // An empty block has length 1, its separator. With no text to carry a size, the block's own
    // format has to give the line height.
    if (FCursor.block().length() <= 1) FCursor.setBlockCharFormat(FormatOf(Cur().Chr));

    if (kind == lkNone) {
      FPrevWasList = false;
      return;
    }
    // Neighbouring items of the same kind and level share one list, so their numbering continues;
    // a plain paragraph or another level starts a new one.
    if (FPrevWasList && FLastList && FLastListKind == kind && FLastListLevel == level) {
      FLastList->add(FCursor.block());
    } else {
      QTextListFormat lf;
      lf.setStyle(StyleOf(kind));
      lf.setIndent(level + 1);
      FLastList = FCursor.createList(lf);
      FLastListKind = kind;
      FLastListLevel = level;
    }
    FPrevWasList = true;
  }

  void Finish() {
    FlushRun();
    // A text without a final \par still needs its last paragraph formatted. If a mark came last,
    // that has already happened.
    if (!FParaPending) ApplyParagraph();
  }

  // ---- tables of the header ----

  void DecodeFontBytes() {
    if (FFontBytes.isEmpty()) return;
    // Decoded late, so that the charset given before the name is known.
    FFontName += Clean(TRtfCodePage::Decode(FFontCodePage != 0 ? FFontCodePage : FCodePage, FFontBytes));
    FFontBytes.clear();
  }

  void FinishFont() {
    DecodeFontBytes();
    // A number below 0 means no entry is open. When the table is full, fonts already in it can
    // still be redefined.
    if (FFontNumber >= 0 && (FFonts.size() < static_cast<size_t>(kMaxFonts) || FFonts.count(FFontNumber))) {
      TFont& font = FFonts[FFontNumber];
      font.Name = FFontName.trimmed();
      font.CodePage = FFontCodePage;
    }
    FFontName.clear();
    // Makes a second call for the same entry harmless.
    FFontNumber = -1;
  }

  void PushColor() {
    if (FColors.size() >= kMaxColors) return;
    FColors.append(FColorSet ? QColor(FRed, FGreen, FBlue) : QColor());
    FColorSet = false;
    FRed = FGreen = FBlue = 0;
  }

  // ---- pictures ----

  struct TPicture {
    TPictKind Kind = TPictKind::None;
    QByteArray KindWord;
    QByteArray Data;
    // First digit of a hex pair still waiting for its second, or -1.
    int Nibble = -1;
    // W and H come from \picw and \pich, the goals are twips and the scales per cent; 0 means not
    // given.
    int W = 0, H = 0, GoalW = 0, GoalH = 0, ScaleX = 100, ScaleY = 100;
  };

  // The document may already hold pictures from earlier insertions, so numbers are tried until one
  // is free.
  QUrl FreePictureName() {
    for (;;) {
      QUrl url(QStringLiteral("%1:%2").arg(QLatin1String(kPictureScheme)).arg(++FPictureNumber));
      if (!FDoc->resource(QTextDocument::ImageResource, url).isValid()) return url;
    }
  }

  void EndPicture(const TGroup& parent) {
    TPicture pict = std::move(FPict);
    FPict = TPicture();
    // The parent decides, since the picture's own group has already been taken off the stack.
    if (parent.Dest != TDest::Normal || parent.Chr.Hidden) return;
    if (pict.Kind == TPictKind::None && pict.Data.isEmpty()) return;

    QSize pixels;
    bool decodable = false;
    if (pict.Kind == TPictKind::Png || pict.Kind == TPictKind::Jpeg) {
      QBuffer buffer(&pict.Data);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer, pict.Kind == TPictKind::Png ? "png" : "jpeg");
      pixels = reader.size();
      // Judged by what the image reader reports; the pixel data is not decoded here.
      decodable = reader.canRead() && pixels.isValid() && !pixels.isEmpty();
    }
    // Shown size: the goal size in twips, else the picture's own pixels (\picw/\pich count
    // pixels for bitmaps and hundredths of a millimetre for metafiles), scaled in per cent.
    auto side = [](int goal, int own, int pixelsOwn, bool metafile, int scale) {
      // A goal of 1440 twips at 50 per cent gives 48 pixels. A metafile without a goal and 2540
      // units wide comes to 1440 twips, or 96 pixels.
      double twips = goal > 0 ? goal : pixelsOwn > 0 ? pixelsOwn * 15.0 : metafile ? own * 1440.0 / 2540.0 : own * 15.0;
      // With no usable measure the size falls back to 32 pixels, that of the placeholder.
      if (twips <= 0) twips = 32 * 15.0;
      return std::clamp(twips * scale / 100.0 / 15.0, 1.0, double(kMaxPictureSide));
    };
    const bool metafile = pict.Kind == TPictKind::Other && !pict.KindWord.startsWith("\\dibitmap") &&
                          !pict.KindWord.startsWith("\\wbitmap");
    const double width = side(pict.GoalW, pict.W, decodable ? pixels.width() : 0, metafile, pict.ScaleX);
    const double height = side(pict.GoalH, pict.H, decodable ? pixels.height() : 0, metafile, pict.ScaleY);

    const QUrl url = FreePictureName();
    if (decodable) {
      // The file bytes are stored as they came, so the picture is not compressed again.
      FDoc->addResource(QTextDocument::ImageResource, url, pict.Data);
    } else {
      FDoc->addResource(QTextDocument::ImageResource, url, PlaceholderImage());
      if (!pict.Data.isEmpty()) {
        // The original picture goes back out unchanged when the text is written again.
        QByteArray source = "{\\pict" + pict.KindWord;
        if (pict.W > 0) source += "\\picw" + QByteArray::number(pict.W);
        if (pict.H > 0) source += "\\pich" + QByteArray::number(pict.H);
        if (pict.GoalW > 0) source += "\\picwgoal" + QByteArray::number(pict.GoalW);
        if (pict.GoalH > 0) source += "\\pichgoal" + QByteArray::number(pict.GoalH);
        if (pict.ScaleX != 100) source += "\\picscalex" + QByteArray::number(pict.ScaleX);
        if (pict.ScaleY != 100) source += "\\picscaley" + QByteArray::number(pict.ScaleY);
        source += "\r\n";
        const QByteArray hex = pict.Data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) source += hex.mid(i, 128) + "\r\n";
        source += "}";
        FDoc->addResource(kPictureSourceResource, PictureSourceName(url), source);
      }
    }
    BeginContent();
    // Text read before the picture has to be inserted first to stay in front of it.
    FlushRun();
    QTextImageFormat image;
    image.setName(url.toString());
    image.setWidth(width);
    image.setHeight(height);
    FCursor.insertImage(image);
  }

  // ---- state ----

  const char* FPos;
  const char* FEnd;
  QTextCursor& FCursor;
  QTextDocument* FDoc;

  std::vector<TGroup> FStack;
  // Open groups beyond the depth limit that have no entry in FStack.
  int FOverflow = 0;
  int FSkip = 0;
  bool FStarred = false;

  int FCodePage = 1252;
  int FDefaultFont = 0;
  std::unordered_map<int, TFont> FFonts;
  int FFontNumber = -1;
  int FFontCodePage = 0;
  QByteArray FFontBytes;
  QString FFontName;

  QList<QColor> FColors;
  bool FColorSet = false;
  int FRed = 0, FGreen = 0, FBlue = 0;

  TCharState FRunState;
  bool FRunValid = false;
  // Body bytes not decoded yet. They precede any character added later and follow what FRunText
  // already holds.
  QByteArray FPendingBytes;
  QString FRunText;

  // A paragraph has ended but the block for the next one does not exist yet.
  bool FParaPending = false;
  QString FMarker;
  // Belongs to the document; the reader only refers to it to add further items.
  QTextList* FLastList = nullptr;
  int FLastListKind = lkNone;
  int FLastListLevel = 0;
  bool FPrevWasList = false;

  TPicture FPict;
  int FPictureNumber = 0;
};

}  // namespace

bool TRtfReader::LooksLikeRtf(const QByteArray& bytes) {
  qsizetype i = 0;
  while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\r' || bytes.at(i) == '\n' || bytes.at(i) == '\t'))
    ++i;
  // Leading blanks and line breaks are allowed. Shorter input gives a shorter piece and so
  // compares unequal.
  return bytes.mid(i, 5) == "{\\rtf";
}

// Replaces the cursor's selection in one undo step. The result tells whether the bytes were RTF,
// not whether anything was inserted; other input goes in as plain text decoded as 1252.
bool TRtfReader::Insert(const QByteArray& rtf, QTextCursor& cursor) {
  if (cursor.isNull()) return false;
  cursor.beginEditBlock();
  if (cursor.hasSelection()) cursor.removeSelectedText();
  bool isRtf = LooksLikeRtf(rtf);
  if (isRtf) {
    TReader reader(rtf, cursor);
    reader.Run();
  } else {
    // Plain text: line breaks become paragraphs, other control characters are dropped as in RTF.
    const QString decoded = TRtfCodePage::Decode(1252, rtf);
    QString text;
    text.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
      const QChar c = decoded.at(i);
      if (c == QLatin1Char('\r')) {
        // In "\r\n" the "\r" is dropped and the "\n" kept, while a lone "\r" becomes "\n", so each
        // form of line end yields one break.
        if (i + 1 < decoded.size() && decoded.at(i + 1) == QLatin1Char('\n')) continue;
        text += QLatin1Char('\n');
      } else if (c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
        text += c;
      }
    }
    cursor.insertText(text);
  }
  cursor.endEditBlock();
  return isRtf;
}

bool TRtfReader::Read(const QByteArray& rtf, QTextDocument* doc) {
  if (!doc) return false;
  const bool undo = doc->isUndoRedoEnabled();
  // Loading is not meant to be undone, and switching this off also empties the undo stack, so
  // earlier steps are gone after a Read.
  doc->setUndoRedoEnabled(false);
  doc->clear();
  QTextCursor cursor(doc);
  const bool isRtf = Insert(rtf, cursor);
  // An empty text that is only a list marker is kept as an empty text: Qt cannot copy a
  // document whose one empty paragraph belongs to a list (clone() crashes on it).
  if (doc->isEmpty()) {
    QTextBlock first = doc->begin();
    if (QTextList* list = first.textList()) list->remove(first);
  }
  doc->setUndoRedoEnabled(undo);
  // Filling the document marked it as changed, though it matches its source.
  doc->setModified(false);
  return isRtf;
}

}  // namespace richtext
