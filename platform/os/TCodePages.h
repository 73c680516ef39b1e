#pragma once
// Conversion between the 8-bit code pages the data files and exchange formats use and
// Unicode: the DOS code pages 437, 850 and 852, the Windows code pages 1250 and 1252, and
// UTF-8 (65001). The single-byte tables are taken once from glibc's iconv and then used for
// every conversion, so a conversion is a table look-up and safe on any thread.
//
// A byte that a Windows code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D in 1252)
// reads as the code point of the same value and is written back as that byte, as Windows
// does; every other character without a byte in the target page becomes the replacement.

#include <QByteArray>
#include <QString>

class TCodePages {
 public:
  static constexpr int cpOem = 437;      // the OEM code page of the data files
  static constexpr int cpAnsi = 1252;    // the program's Windows code page
  static constexpr int cpUtf8 = 65001;

  static bool IsSupported(int codePage);

  // Bytes of a code page to text. Unsupported pages give an empty text.
  static QString ToUnicode(const QByteArray& bytes, int codePage);
  // Text to bytes of a code page; single-byte pages give one byte per character (a surrogate
  // pair counts as one character).
  static QByteArray FromUnicode(const QString& text, int codePage, char replacement = '?');
  // Bytes of one page to bytes of another.
  static QByteArray Convert(const QByteArray& bytes, int fromCodePage, int toCodePage,
                            char replacement = '?');

  // The code point of one byte in a single-byte page (-1 for an unsupported page).
  static int CodePointOf(unsigned char byte, int codePage);

  // A single-byte page as two flat tables, for code that converts the fields of many records
  // without a text object per field: each byte's UTF-16 unit, and the byte a code point below
  // 256 is written as (-1: the page has none). Null for UTF-8, for unsupported pages and for a
  // page with a byte outside the basic plane.
  struct TByteMap {
    char16_t ToChar[256];
    int16_t LowToByte[256];
  };
  static const TByteMap* ByteMap(int codePage);

  // Windows <-> OEM as the program's character-set routines do it: same length.
  static QByteArray AnsiToOem(const QByteArray& bytes) { return Convert(bytes, cpAnsi, cpOem); }
  static QByteArray OemToAnsi(const QByteArray& bytes) { return Convert(bytes, cpOem, cpAnsi); }
};
