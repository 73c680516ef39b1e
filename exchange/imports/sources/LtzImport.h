#pragma once
// LTZ files: lines of lots, titles and material or service positions with quantity and time,
// fields separated by ";" (kind; text or number; quantity; the rest of the line as time).
// The whole file is parsed before anything is handed to the editor, so that a bad number
// leaves the document as it was.

#include <QString>

#include <vector>

class TImportTextFile;

struct TLtzLine {
  int LineNo = 0;
  QString Kind, Number, Text;
  double Quantity = 0, Time = 0;
};

namespace LtzImport {

inline constexpr int kMaxFileMegabytes = 16;

// One line; false with "Zeile <n>: „<Text>“ ist keine gültige Zahl.".
bool ParseLine(const QString& line, int lineNo, TLtzLine* out, QString* error);
// Every line of the file; false with the first bad line's message and Lines empty.
bool ParseFile(TImportTextFile& file, std::vector<TLtzLine>* lines, QString* error);

}  // namespace LtzImport
