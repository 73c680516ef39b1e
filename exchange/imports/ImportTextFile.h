#pragma once
// The one reader of outside text files (position import, data import, wholesaler files): the
// whole file is checked before a line is handed out, so that a file that cannot be read whole
// is refused with a German message before anything is taken over.
//
// Guarantees:
// - A file larger than the caller's limit, a file with a NUL byte (a UTF-16 file: a NUL unit)
//   and a file with a line of more than 65536 characters are refused at Open, naming the file
//   or the line.
// - Encoding: a UTF-8 or UTF-16 byte-order mark, or valid UTF-8 that holds non-ASCII bytes,
//   is decoded as such (the DOS option is then ignored); anything else is Windows-1252, or
//   code page 437 with the DOS option.
// - Characters the program cannot store (outside Windows-1252) become "¿"; the reader counts
//   them and remembers the first line that had one (ReplacementHint).
// - Lines end at LF, CR LF or a lone CR; a line end after the last line yields no further line.
//
// Cost: Open reads the file once into memory and scans it once (line starts, lengths); Line
// decodes one line. Memory: the file's bytes plus one offset pair per line.

#include <QByteArray>
#include <QString>

#include <vector>

class TImportTextFile {
 public:
  enum TEncoding { encAnsi, encOem, encUtf8, encUtf16 };
  static constexpr int kMaxLineChars = 65536;

  // Reads and checks the file; false with the German reason in Error.
  bool Open(const QString& path, int maxMegabytes, bool dosOption, QString* error);
  // The same on bytes already in memory (the clipboard, tests); Name stands in the messages.
  bool SetBytes(QByteArray bytes, const QString& name, int maxMegabytes, bool dosOption, QString* error);

  int LineCount() const { return int(FLines.size()); }
  // Line Index (from 0) decoded; characters outside the program's set become "¿".
  QString Line(int index);
  TEncoding Encoding() const { return FEncoding; }

  // Characters replaced by "¿" in the lines decoded so far, and the first line (from 1) that
  // had one (0: none).
  int ReplacedCount() const { return FReplaced; }
  int FirstReplacedLine() const { return FFirstReplacedLine; }
  // "Hinweis: <n> Zeichen wurden als ¿ übernommen (erstes in Zeile <k>)."; empty when none.
  QString ReplacementHint() const;

  // The messages, for callers that check on their own.
  static QString TooLargeText(const QString& name, int maxMegabytes);
  static QString NotTextText(const QString& name);
  static QString LineTooLongText(int line);

 private:
  struct TSpan {
    qsizetype Start;
    qsizetype Length;
  };
  QByteArray FBytes;
  std::vector<TSpan> FLines;
  TEncoding FEncoding = encAnsi;
  int FReplaced = 0;
  int FFirstReplacedLine = 0;
};
