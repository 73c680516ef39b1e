/*
 * Translates a paper code into a Windows code, a Qt page size, millimetres, a PWG name and a
 * display name, and leads back from names, Windows codes and sizes. The forward lookups form a
 * chain: WindowsCode feeds PageSizeId, which feeds SizeMm, which feeds CupsName, so a code that
 * one step cannot map comes out of the later ones as an empty size or string. The searches run
 * upwards through the codes and return the first hit, so the order of the table decides between
 * equal sizes. No state changes at run time; sizes come from Qt and CUPS, not from the texts
 * below.
 */
#include "TPaperTable.h"

#include <cups/cups.h>

#include <QByteArray>
#include <QHash>

#include <array>
#include <cmath>

namespace TPaperTable {
namespace {

// The report engine's paper names, one per code, in code order.
const std::array<const char*, Count> DisplayNames = {
    "automatisch",                                      // 0
    "Letter 8 1/2 x 11 in",                             // 1
    "Letter Klein 8 1/2 x 11 in",                       // 2
    "Tabloid 11 x 17 in",                               // 3
    "Ledger 17 x 11 in",                                // 4
    "Legal 8 1/2 x 14 in",                              // 5
    "Statement 5 1/2 x 8 1/2 in",                       // 6
    "Executive 7 1/4 x 10 1/2 in",                      // 7
    "A3 297 x 420 mm",                                  // 8
    "A4 210 x 297 mm",                                  // 9
    "A4 Klein 210 x 297 mm",                            // 10
    "A5 148 x 210 mm",                                  // 11
    "B4 (JIS) 250 x 354 mm",                            // 12
    "B5 (JIS) 182 x 257 mm",                            // 13
    "Folio 8 1/2 x 13 in",                              // 14
    "Quarto 215 x 275 mm",                              // 15
    "10 x 14 in",                                       // 16
    "11 x 17 in",                                       // 17
    "Notiz 8 1/2 x 11 in",                              // 18
    "Briefumschlag #9 3 7/8 x 8 7/8 in",                // 19
    "Briefumschlag #10 4 1/8 x 9 1/2 in",               // 20
    "Briefumschlag #11 4 1/2 x 10 3/8 in",              // 21
    "Briefumschlag #12 4 3/4 x 11 in",                  // 22
    "Briefumschlag #14 5 x 11 1/2 in",                  // 23
    "C-Bogen 17 x 22 in",                               // 24
    "D-Bogen 22 x 34 in",                               // 25
    "E-Bogen 34 x 44 in",                               // 26
    "Briefumschlag DL 110 x 220 mm",                    // 27
    "Briefumschlag C5 162 x 229 mm",                    // 28
    "Briefumschlag C3 324 x 458 mm",                    // 29
    "Briefumschlag C4 229 x 324 mm",                    // 30
    "Briefumschlag C6 114 x 162 mm",                    // 31
    "Briefumschlag C65 114 x 229 mm",                   // 32
    "Briefumschlag B4 250 x 353 mm",                    // 33
    "Briefumschlag B5 176 x 250 mm",                    // 34
    "Briefumschlag B6 176 x 125 mm",                    // 35
    "Briefumschlag Italien 110 x 230 mm",               // 36
    "Briefumschlag Monarch 3 7/8 x 7 1/2 in",           // 37
    "Briefumschlag 6 3/4 3 5/8 x 6 1/2 in",             // 38
    "US-Endlospapier 14 7/8 x 11 in",                   // 39
    "Deutsches Endlospapier 8 1/2 x 12 in",             // 40
    "Deutsches Endlospapier Legal 8 1/2 x 13 in",       // 41
    "B4 (ISO) 250 x 353 mm",                            // 42
    "Japanische Postkarte 100 x 148 mm",                // 43
    "9 x 11 in",                                        // 44
    "10 x 11 in",                                       // 45
    "15 x 11 in",                                       // 46
    "Briefumschlag Einladung 220 x 220 mm",             // 47
    "Reserviert 48",                                    // 48
    "Reserviert 49",                                    // 49
    "Letter Extra 9 1/2 x 12 in",                       // 50
    "Legal Extra 9 1/2 x 15 in",                        // 51
    "Tabloid Extra 11,69 x 18 in",                      // 52
    "A4 Extra 9,27 x 12,69 in",                         // 53
    "Letter quer 8 1/2 x 11 in",                        // 54
    "A4 quer 210 x 297 mm",                             // 55
    "Letter Extra quer 9 1/2 x 12 in",                  // 56
    "Super A 227 x 356 mm",                             // 57
    "Super B 305 x 487 mm",                             // 58
    "Letter Plus 8 1/2 x 12,69 in",                     // 59
    "A4 Plus 210 x 330 mm",                             // 60
    "A5 quer 148 x 210 mm",                             // 61
    "B5 (JIS) quer 182 x 257 mm",                       // 62
    "A3 Extra 322 x 445 mm",                            // 63
    "A5 Extra 174 x 235 mm",                            // 64
    "B5 (ISO) Extra 201 x 276 mm",                      // 65
    "A2 420 x 594 mm",                                  // 66
    "A3 quer 297 x 420 mm",                             // 67
    "A3 Extra quer 322 x 445 mm",                       // 68
    "Japanische Doppelpostkarte 200 x 148 mm",          // 69
    "A6 105 x 148 mm",                                  // 70
    "Japanischer Umschlag Kaku #2 240 x 332 mm",        // 71
    "Japanischer Umschlag Kaku #3 216 x 277 mm",        // 72
    "Japanischer Umschlag Chou #3 120 x 235 mm",        // 73
    "Japanischer Umschlag Chou #4 90 x 205 mm",         // 74
    "Letter gedreht 11 x 8 1/2 in",                     // 75
    "A3 gedreht 420 x 297 mm",                          // 76
    "A4 gedreht 297 x 210 mm",                          // 77
    "A5 gedreht 210 x 148 mm",                          // 78
    "B4 (JIS) gedreht 364 x 257 mm",                    // 79
    "B5 (JIS) gedreht 257 x 182 mm",                    // 80
    "Japanische Postkarte gedreht 148 x 100 mm",        // 81
    "Japanische Doppelpostkarte gedreht 148 x 200 mm",  // 82
    "A6 gedreht 148 x 105 mm",                          // 83
    "Japanischer Umschlag Kaku #2 gedreht 332 x 240 mm",  // 84
    "Japanischer Umschlag Kaku #3 gedreht 277 x 216 mm",  // 85
    "Japanischer Umschlag Chou #3 gedreht 235 x 120 mm",  // 86
    "Japanischer Umschlag Chou #4 gedreht 205 x 90 mm",   // 87
    "B6 (JIS) 128 x 182 mm",                            // 88
    "B6 (JIS) gedreht 182 x 128 mm",                    // 89
    "12 x 11 in",                                       // 90
    "Japanischer Umschlag You #4 105 x 235 mm",         // 91
    "Japanischer Umschlag You #4 gedreht 235 x 105 mm",  // 92
    "PRC 16K 146 x 215 mm",                             // 93
    "PRC 32K 97 x 151 mm",                              // 94
    "PRC 32K (groß) 97 x 151 mm",                       // 95
    "PRC-Umschlag #1 102 x 165 mm",                     // 96
    "PRC-Umschlag #2 102 x 176 mm",                     // 97
    "PRC-Umschlag #3 125 x 176 mm",                     // 98
    "PRC-Umschlag #4 110 x 208 mm",                     // 99
    "PRC-Umschlag #5 110 x 220 mm",                     // 100
    "PRC-Umschlag #6 120 x 230 mm",                     // 101
    "PRC-Umschlag #7 160 x 230 mm",                     // 102
    "PRC-Umschlag #8 120 x 309 mm",                     // 103
    "PRC-Umschlag #9 229 x 324 mm",                     // 104
    "PRC-Umschlag #10 324 x 458 mm",                    // 105
    "PRC 16K gedreht 215 x 146 mm",                     // 106
    "PRC 32K gedreht 151 x 97 mm",                      // 107
    "PRC 32K (groß) gedreht 151 x 97 mm",               // 108
    "PRC-Umschlag #1 gedreht 165 x 102 mm",             // 109
    "PRC-Umschlag #2 gedreht 176 x 102 mm",             // 110
    "PRC-Umschlag #3 gedreht 176 x 125 mm",             // 111
    "PRC-Umschlag #4 gedreht 208 x 110 mm",             // 112
    "PRC-Umschlag #5 gedreht 220 x 110 mm",             // 113
    "PRC-Umschlag #6 gedreht 230 x 120 mm",             // 114
    "PRC-Umschlag #7 gedreht 230 x 160 mm",             // 115
    "PRC-Umschlag #8 gedreht 309 x 120 mm",             // 116
    "PRC-Umschlag #9 gedreht 324 x 229 mm",             // 117
    "PRC-Umschlag #10 gedreht 458 x 324 mm",            // 118
    "PRC-Umschlag #10 quer 458 x 324 mm",               // 119
    "Benutzerdefiniert",                                // 120
};

// The limit is inclusive: 210 against 211 matches, 210 against 211.5 does not.
bool Near(double a, double b) { return std::fabs(a - b) <= 1.0; }

// Both sides have to fit in the same orientation, so 297 x 210 equals 210 x 297. The relation is
// not transitive: two sizes that both match a third can lie up to 2 mm apart, so a search using it
// depends on its scan order.
bool SameSize(const QSizeF& a, const QSizeF& b) {
  return (Near(a.width(), b.width()) && Near(a.height(), b.height())) ||
         (Near(a.width(), b.height()) && Near(a.height(), b.width()));
}

}  // namespace

// Code 0 gives 0, which callers have to keep apart from the -1 for a code out of range. The range
// check comes first, so the cases after it see table codes only.
int WindowsCode(int code) {
  if (code < 0 || code >= Count) return -1;
  // Two table codes share this Windows code, so a stored 119 does not survive a round trip:
  // CodeForWindows(118) gives 118.
  if (code == 119) return 118;
  // 256 is not a table code. Passing it back in as one gives -1; CodeForWindows is what turns it
  // into 120.
  if (code == UserDefinedCode) return 256;
  return code;
}

QPageSize::PageSizeId PageSizeId(int code) {
  const int windows = WindowsCode(code);
  // Covers three cases at once: -1 for a code out of range, 0 for the printer's default and 256
  // for the user-defined size. Qt is not asked about them.
  if (windows <= 0 || windows == 256) return QPageSize::Custom;
  // The int overload expects a Windows paper code, which is why 119 must already have become 118
  // here.
  return QPageSize::id(windows);
}

QSizeF SizeMm(int code) {
  const QPageSize::PageSizeId id = PageSizeId(code);
  // A default QSizeF measures -1 x -1, so isEmpty() is true for it. CupsName and
  // WindowsCodeForSize rely on that test to recognise a code without a size.
  if (id == QPageSize::Custom) return QSizeF();
  return QPageSize::size(id, QPageSize::Millimeter);
}

// Looks the name up by size and not by display name, so codes of equal size share one PWG name. A4
// with 210 x 297 mm is asked for as 21000 x 29700. Rounding matters because a product such as
// 215.9 * 100 may land just below the whole number, and a plain cast would then lose a hundredth.
QString CupsName(int code) {
  const QSizeF mm = SizeMm(code);
  // Without this exit the -1 x -1 of an unmapped code would reach CUPS as -100 x -100.
  if (mm.isEmpty()) return QString();
  // PWG sizes are in hundredths of a millimetre.
  const pwg_media_t* media = pwgMediaForSize(int(std::lround(mm.width() * 100)), int(std::lround(mm.height() * 100)));
  if (!media || !media->pwg) return QString();
  // The characters are copied, so the result does not depend on memory that belongs to CUPS.
  return QString::fromLatin1(media->pwg);
}

QString DisplayName(int code) {
  // Must come before the cast below: a negative code turned into size_t would become a huge index.
  if (code < 0 || code >= Count) return QString();
  return QString::fromUtf8(DisplayNames[size_t(code)]);
}

// Inverts WindowsCode by trying the codes in turn, so its special cases are written down once: 256
// leads to 120 without a rule of its own here.
int CodeForWindows(int windowsCode) {
  // Starting at 1 leaves out the printer's default, so Windows code 0 gives -1 even though
  // WindowsCode(0) is 0.
  for (int code = 1; code < Count; ++code)
    if (WindowsCode(code) == windowsCode) return code;
  return -1;
}

// Letter case and blanks count. This search includes code 0, so "automatisch" is found and returns
// 0; callers have to compare with -1 and not treat 0 as a miss.
int CodeForDisplayName(const QString& name) {
  for (int code = 0; code < Count; ++code)
    if (name == QString::fromUtf8(DisplayNames[size_t(code)])) return code;
  return -1;
}

// 210 x 297 mm passes codes 1 to 8 and stops at 9; a later entry of the same size is not reached.
int WindowsCodeForSize(const QSizeF& mm) {
  // isEmpty() is already true when one side is zero or negative, so such a size is refused before
  // the scan.
  if (mm.isEmpty()) return -1;
  for (int code = 1; code < Count; ++code) {
    const QSizeF size = SizeMm(code);
    // The result is a Windows code, not a table code. Code 120 has no size and is skipped, so 256
    // is not returned from here.
    if (!size.isEmpty() && SameSize(size, mm)) return WindowsCode(code);
  }
  return -1;
}

// Accepts three notations, tried in turn until one is known: PWG names such as "iso_a4_210x297mm",
// legacy names such as "iso-a4" and PPD names such as "A4".
QSizeF MediaSizeMm(const QString& cupsMediaName) {
  // Held in a local so that the pointer from constData() stays valid through all the lookups.
  const QByteArray name = cupsMediaName.toLatin1();
  if (name.isEmpty()) return QSizeF();
  const pwg_media_t* media = pwgMediaForPWG(name.constData());
  if (!media) media = pwgMediaForLegacy(name.constData());
  if (!media) media = pwgMediaForPPD(name.constData());
  // A medium without two positive sides counts as unknown, like a name CUPS does not find.
  if (!media || media->width <= 0 || media->length <= 0) return QSizeF();
  // Reverses the scaling in CupsName: 21000 x 29700 becomes 210 x 297. The divisor is a double
  // because integer division would cut 215.9 to 215.
  return QSizeF(media->width / 100.0, media->length / 100.0);
}

// Needs no check of its own: an unknown name gives an empty size, and WindowsCodeForSize answers
// that with -1.
int WindowsCodeForMedia(const QString& cupsMediaName) { return WindowsCodeForSize(MediaSizeMm(cupsMediaName)); }

}  // namespace TPaperTable
