#pragma once
// Writes a QTextDocument as RTF that common word processors read: a 1252 header with font and
// colour tables, one \pard paragraph per block, character formatting as toggles, characters
// outside code page 1252 as \uN with a "?" fallback, lists as classic \pn bullets and
// numbers, pictures as PNG or JPEG (a picture that was read in another kind goes back out in
// its original form).

#include <QByteArray>

class QTextCursor;
class QTextDocument;

namespace richtext {

class TRtfWriter {
public:
  static QByteArray Write(const QTextDocument* doc);
  // The cursor's selection only; the whole document when nothing is selected.
  static QByteArray WriteSelection(const QTextCursor& cursor);
};

inline QByteArray DocumentToRtf(const QTextDocument* doc) { return TRtfWriter::Write(doc); }

}  // namespace richtext
