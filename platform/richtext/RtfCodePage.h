#pragma once
// Single-byte text of RTF files in the Windows and DOS code pages. The code pages the system
// itself writes (1252, and the DOS pages 437 and 850 of old texts) come from the program's
// code-page tables (platform/os); any other page a foreign file names goes through glibc iconv.

#include <QByteArray>
#include <QString>

namespace richtext {

class TRtfCodePage {
public:
  // Bytes of the given code page as text. An unknown code page is read as 1252.
  static QString Decode(int codePage, const char* bytes, qsizetype length);
  static QString Decode(int codePage, const QByteArray& bytes) {
    return Decode(codePage, bytes.constData(), bytes.size());
  }

  // The 1252 byte of a character, or -1 when the code page has none. The five positions the
  // code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the code point of the
  // same value, so that such bytes survive a read and a write.
  static int EncodeAnsi(char16_t ch);

  // The code page that an RTF font charset (\fcharsetN) selects; 0 for "the document's own".
  static int CodePageOfCharset(int charset);
};

}  // namespace richtext
