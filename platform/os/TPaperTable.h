#pragma once
// The one table of paper sizes the program knows: codes 0..120, the ordinal of the report
// engine's paper list, which print settings store and the print dialogs show.
//
// Code 0 is the printer's default ("automatisch"); codes 1..118 stand for the Windows paper
// code of the same number; code 119 stands for Windows code 118 again and code 120 for the
// user-defined size (Windows code 256). Each code has its Qt page size (QPageSize::id of the
// Windows code), its CUPS (PWG) size name and a German display name; the display names are
// all distinct, so a name leads back to exactly one code.
//
// Printers report their sizes as CUPS media names. A name whose size matches a table entry
// within 1 mm (either orientation) takes the Windows code of the first such entry 1..120;
// sizes without an entry are numbered by the printer layer from UnlistedCodeBase up, so that
// callers looking codes up here find no name for them.

#include <QPageSize>
#include <QSizeF>
#include <QString>

namespace TPaperTable {

inline constexpr int Count = 121;             // codes 0..120
inline constexpr int UserDefinedCode = 120;   // Windows code 256
inline constexpr int UnlistedCodeBase = 257;  // first code of a printer size not in the table

// The Windows paper code of a table code; -1 outside 0..120.
int WindowsCode(int code);
// Qt's page size for a table code (QPageSize::Custom for 0, 120 and sizes Qt does not know).
QPageSize::PageSizeId PageSizeId(int code);
// Width x height in millimetres; empty for 0, 120 and sizes without a known size.
QSizeF SizeMm(int code);
// The CUPS/PWG size name ("iso_a4_210x297mm"); empty where the size is unknown.
QString CupsName(int code);
// The German display name ("A4 210 x 297 mm"); empty outside 0..120.
QString DisplayName(int code);

// First code 1..120 whose Windows code is WindowsCode; -1 when none.
int CodeForWindows(int windowsCode);
// First code 0..120 whose display name equals Name exactly; -1 when none.
int CodeForDisplayName(const QString& name);
// Windows code of the first code 1..120 whose size matches Mm within 1 mm in either
// orientation; -1 when none.
int WindowsCodeForSize(const QSizeF& mm);
// The same for a CUPS media name; -1 when the name gives no size or no entry matches.
int WindowsCodeForMedia(const QString& cupsMediaName);
// The size of a CUPS media name in millimetres; empty when the name gives none.
QSizeF MediaSizeMm(const QString& cupsMediaName);

}  // namespace TPaperTable
