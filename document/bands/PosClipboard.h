#pragma once
// The line a position leaves on the program's clipboard ("KZP;..."), the text it hands to other
// programs by dragging, and the record side of pasting such a line into a new position.
//
// The line format has no quoting: fields are cut at every ";". So a short-text line holding ";"
// cannot come back intact from the line alone; a paste whose source position still reads takes
// the short text (and every other value) from that record instead, and the line's own fields
// serve only when the source is gone.
//
// Guarantees:
// - Parse reads at most 255 characters, needs "KZ", and gives missing fields as empty texts and
//   numbers 0; a number field that is no number raises EConvertError before anything is written.
// - A source counts as readable only when its record reads, is a position (KZ "P") and carries
//   the line's position number: a record position reused by another element, or one of another
//   data root, never lends its texts, parts list or measurement lines.
// - CopySubRecords copies the long text (both forms), the parts list and the measurement lines
//   each in one engine transaction of the position controller.

#include <QString>
#include <QStringList>

#include <cstdint>

class TVAccess;
class TZRPositionContr;

struct TPosClipboardLine {
  QChar Kind;               // record letter after "KZ" ("P" for a position)
  int32_t RecordPosition = 0;
  QString PosNr;
  double Menge = 0;
  double EPreis = 0;
  QString Einheit;
  QString Line1, Line2;     // the first two short-text fields

  // "KZP;" + record position + ";" + number + ";" + quantity + ";" + unit price + ";" + unit
  // + ";", then every short-text line trimmed on the right + ";".
  static QString Build(int32_t recordPosition, const QString& posNr, double menge, double ePreis,
                       const QString& einheit, const QStringList& shortLines);
  // False (Out untouched) for a line without "KZ". Raises EConvertError for a record position,
  // quantity or unit price that is no number.
  static bool Parse(const QString& line, TPosClipboardLine& out);

  // A number as the line writes it: general format, up to 15 significant digits, decimal comma.
  static QString NumberText(double value);
};

// The text a drag of the band offers: number, quantity, unit, a tab, the first text line, unit
// price and total as shown, CR LF; three tabs and the line for every further text line; a
// closing CR LF.
QString PosDragText(const QString& posNr, const QString& mengeShown, const QString& einheit,
                    const QStringList& textLines, const QString& ePreisShown, const QString& gesamtShown);

class QMimeData;
class QWidget;
// The drag's data: the drag text as plain text. StartPosTextDrag offers it to other programs
// with move and copy allowed; Esc cancels, releasing the buttons drops, and the effect the
// target chose is not used.
QMimeData* PosDragMimeData(const QString& dragText);
void StartPosTextDrag(QWidget* source, const QString& dragText);

// The record side of a paste. Source is a control of its own on the positions file of the
// document the line is pasted into.
class TPosClipboardPaste {
 public:
  explicit TPosClipboardPaste(TVAccess& source) : FSource(source) {}

  // Reads the record at the line's position (no lock); true when it is the line's position.
  bool ReadSource(const TPosClipboardLine& line);
  bool SourceReadable() const { return FReadable; }
  QString SourceKommNr() const { return FKommNr; }
  QString SourceLosNr() const { return FLosNr; }
  QString SourceTitelNr() const { return FTitelNr; }
  QString SourcePosNr() const { return FPosNr; }

  // Fills the new position's buffer: from a readable source every field but the chain links,
  // the numbers and the record's own position; otherwise quantity, unit price, unit and the
  // two short-text lines of the line.
  void FillTarget(const TPosClipboardLine& line, TVAccess& target) const;

  // After the new position is stored (Target holds it): its long text, parts list and
  // measurement lines from the readable source (tables 3, 4, 5, 6 of the controller). Nothing
  // for a source that did not read. 0 or the first failing status.
  int CopySubRecords(TVAccess& target, TZRPositionContr& contr) const;

 private:
  TVAccess& FSource;
  bool FReadable = false;
  QString FKommNr, FLosNr, FTitelNr, FPosNr;
};
