/*
 * Turns old text masks into form files. Convert parses each line into a TLine and goes over the
 * list twice: first for frames drawn across several lines, then for separators among the lines
 * left. Both passes only mark lines as dropped and collect new elements, so the output is the
 * remaining lines in their order, followed by the added elements. Run does this for each mask of a
 * directory.
 */
#include "MaskConvert.h"

#include "FormControll.h"
#include "Messages.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr char kTopLeft = char(0xDA), kBottomRight = char(0xD9), kHorizontal = char(0xC4), kVertical = char(0xB3),
               kLeftTee = char(0xC3), kRightTee = char(0xB4);

// One mask line: column, row, the kind at character 7, the text from character 9 and six closing
// characters. The text is therefore 14 shorter than the line: 34 characters hold a text of 20,
// from 9 to 28.
struct TLine {
  QByteArray Text;
  bool Dropped = false;
  bool Numbered = false;  // positions 1-2 and 4-5 hold numbers
  int Column = 0, Row = 0;
  // Characters counted from 1, as the mask format names them; 0 outside the line.
  char At(int pos) const { return pos >= 1 && pos <= Text.size() ? Text[pos - 1] : '\0'; }
  char Tail() const { return At(int(Text.size()) - 6); }
  int Length() const { return int(Text.size()); }
};

// The digit tests are needed because toInt alone also accepts a sign or a leading blank, as in
// "+5".
bool TwoDigits(const QByteArray& text, int from, int& value) {
  if (text.size() < from + 2) return false;
  bool ok = false;
  value = text.mid(from, 2).toInt(&ok);
  return ok && std::isdigit(uchar(text[from])) && std::isdigit(uchar(text[from + 1]));
}

QByteArray Two(int value) { return QByteArray::number(value).rightJustified(2, '0'); }

const QByteArray kTopMark = QByteArray() + kTopLeft + kHorizontal + kHorizontal;
const QByteArray kBottomMark = QByteArray() + kHorizontal + kHorizontal + kHorizontal + kBottomRight;
const QByteArray kLeftTeeMark = QByteArray() + kLeftTee + kHorizontal + kHorizontal;
const QByteArray kRightTeeMark = QByteArray() + kHorizontal + kHorizontal + kHorizontal + kRightTee;

}  // namespace

QByteArray TMaskConvert::Convert(const QList<QByteArray>& raw) {
  QList<TLine> lines;
  for (const QByteArray& r : raw) {
    TLine l;
    l.Text = r.trimmed();
    // A line without its two numbers is kept as it stands and never taken for a frame.
    l.Numbered = TwoDigits(l.Text, 0, l.Column) && TwoDigits(l.Text, 3, l.Row);
    lines << l;
  }
  if (lines.isEmpty()) return QByteArray();
  QList<QByteArray> added;
  int highestRow = -1, counter = 0, column = 0, row = 0, width = 0, height = 0;
  for (TLine& l : lines) {
    if (!l.Numbered || l.At(7) != 'A') continue;
    // Only a line below all earlier ones moves a frame on, so a second text on the same row is not
    // counted twice.
    if (l.Row > highestRow) {
      highestRow = l.Row;
      const bool open = column && row;
      if (!open && l.Text.contains(kTopMark)) {
        column = l.Column;
        row = l.Row;
        l.Dropped = true;
        ++counter;
      } else if (open && l.At(9) == kVertical && l.Tail() == kVertical) {
        // The stretch between the two bars: in a line of 34 characters it is the 18 from 10 to 27.
        // The row goes only if this is blank, so text inside a frame survives.
        if (l.Text.mid(9, std::max(0, l.Length() - 16)).trimmed().isEmpty()) {
          l.Dropped = true;
          ++counter;
        }
      } else if (open && l.At(9) == kLeftTee && l.Tail() == kRightTee) {
        // Counted for the height but not dropped, so the second pass can still make a separator of
        // it.
        ++counter;
      } else if (open && l.At(9) == kHorizontal && l.Tail() == kHorizontal) {
        ++counter;
      }
    }
    if (!l.Dropped && l.Text.contains(kBottomMark) && !width && !height) {
      l.Dropped = true;
      ++counter;
      // The bottom line is included: a top line, two blank rows and the bottom line give 4.
      height = counter;
      width = std::min(l.Length() - 14, 80);
    }
    if (column && row && width && height) {
      added << Two(column) + "|" + Two(row) + "|b||" + Two(width) + "|" + Two(height) + "|";
      // Everything returns to zero so that the next top line can open a new frame.
      column = row = width = height = counter = 0;
    }
  }
  for (TLine& l : lines) {
    // Lines used up by a frame are passed over, so its top and bottom do not become separators as
    // well.
    if (l.Dropped || l.Text.isEmpty() || !l.Numbered) continue;
    if ((l.Text.contains(kLeftTeeMark) && l.Text.contains(kRightTeeMark)) ||
        (l.At(9) == kHorizontal && l.Tail() == kHorizontal)) {
      l.Dropped = true;
      added << Two(l.Column) + "|" + Two(l.Row) + "|s||" + Two(std::min(l.Length() - 14, 80)) + "|00";
    }
  }
  QByteArray out;
  for (const TLine& l : lines)
    if (!l.Dropped && !l.Text.isEmpty()) out += TForm_Controll::OemToAnsi(l.Text) + "\r\n";
  for (const QByteArray& a : added) out += a + "\r\n";
  return out;
}

int TMaskConvert::Run(const QString& oldDir, const QString& formsDir) {
  QDir dir(oldDir);
  QStringList names;
  for (const char* pattern : {"*.MSK", "*.MES"}) {
    QStringList found = dir.entryList({QString::fromLatin1(pattern)}, QDir::Files | QDir::Hidden | QDir::System,
                                      QDir::Name | QDir::IgnoreCase);
    names << found;
  }
  if (names.isEmpty()) {
    Messages::ShowInformation(QStringLiteral("Keine Geräte oder Messmasken gefunden!"));
    return 0;
  }
  int written = 0;
  for (const QString& name : names) {
    QFile in(dir.filePath(name));
    if (!in.open(QIODevice::ReadOnly)) {
      Messages::ShowError(QStringLiteral("Die Datei %1 kann nicht gelesen werden!\r%2").arg(in.fileName(), in.errorString()));
      continue;
    }
    QList<QByteArray> lines = in.readAll().split('\n');
    // A file ending in a line feed leaves an empty last piece after the split, which is no mask
    // line.
    if (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    const QByteArray out = Convert(lines);
    if (out.isEmpty()) continue;
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing form
    // unchanged.
    QSaveFile file(QDir(formsDir).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
      Messages::ShowError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden!\r%2").arg(file.fileName(), file.errorString()));
      continue;
    }
    ++written;
  }
  Messages::ShowInformation(QStringLiteral("Formularkonvertierung beendet!"));
  return written;
}
