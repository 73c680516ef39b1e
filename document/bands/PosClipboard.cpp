/*
 * Carries a position over the clipboard as a semicolon line, offers it as tabbed text for
 * dragging, and fills a new position from such a line. A paste runs in a fixed order: Parse,
 * ReadSource, FillTarget, storing the target, CopySubRecords. ReadSource decides whether the later
 * steps use the source record or the line alone. FSource must stay on the record read until
 * FillTarget has copied its buffer.
 */
#include "PosClipboard.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include <algorithm>

#include "ConvertError.h"
#include "GermanFormat.h"
#include "TVAccess.h"
#include "ZRPositionContr.h"

namespace {

QString RightTrimmedClip(const QString& s) {
  int n = int(s.size());
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

int32_t ClipInteger(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);
  // The range is checked before the cast, because a value such as 3000000000 fits 64 bits but not
  // 32 and would turn into another number.
  if (!ok || v < INT32_MIN || v > INT32_MAX) throw EConvertError::InvalidInteger(text);
  return int32_t(v);
}

double ClipNumber(const QString& text) {
  if (text.trimmed().isEmpty()) return 0;
  return GermanFormat::StrToFloat(text);
}

// The fields a position keeps of its own when it takes a source's values: its place in the
// chain and its numbers.
const char* const kPasteOwnFields[] = {"KZ", "VOR", "SELBST", "NAECHST", "KOMMNR", "LOSNR", "TITELNR", "POSNR", "ART"};

}  // namespace

QString TPosClipboardLine::NumberText(double value) {
  QString s = QString::number(value, 'g', 15);
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  return s;
}

// Parse finds the values by their place between semicolons, so a change of order here needs the
// same change there.
QString TPosClipboardLine::Build(int32_t recordPosition, const QString& posNr, double menge, double ePreis,
                                 const QString& einheit, const QStringList& shortLines) {
  QString s = QStringLiteral("KZP;") + QString::number(recordPosition) + QLatin1Char(';') + posNr + QLatin1Char(';') +
              NumberText(menge) + QLatin1Char(';') + NumberText(ePreis) + QLatin1Char(';') + einheit + QLatin1Char(';');
  for (const QString& l : shortLines) s += RightTrimmedClip(l) + QLatin1Char(';');
  return s;
}

bool TPosClipboardLine::Parse(const QString& line, TPosClipboardLine& out) {
  const QString used = line.left(255);
  if (!used.contains(QLatin1String("KZ"))) return false;
  // For "KZP;812;10;" dropping two characters leaves "P" as field 0, "812" as field 1 and "10" as
  // field 2.
  const QStringList f = used.mid(2).split(QLatin1Char(';'));
  auto field = [&](int i) { return i < f.size() ? f.at(i) : QString(); };
  // Every number is converted before the result is touched, so a bad one changes nothing.
  TPosClipboardLine r;
  r.Kind = field(0).isEmpty() ? QChar() : field(0).at(0);
  r.RecordPosition = ClipInteger(field(1));
  r.PosNr = field(2);
  r.Menge = ClipNumber(field(3));
  r.EPreis = ClipNumber(field(4));
  r.Einheit = field(5);
  r.Line1 = field(6);
  r.Line2 = field(7);
  out = r;
  return true;
}

QString PosDragText(const QString& posNr, const QString& mengeShown, const QString& einheit,
                    const QStringList& textLines, const QString& ePreisShown, const QString& gesamtShown) {
  const QString crlf = QStringLiteral("\r\n");
  QString s = posNr + QLatin1Char(' ') + mengeShown + QLatin1Char(' ') + einheit + QLatin1Char('\t') +
              (textLines.isEmpty() ? QString() : textLines.first()) + QLatin1Char(' ') + ePreisShown +
              QLatin1Char(' ') + gesamtShown + crlf;
  // Starts at 1 because the first text line already stands in the row with the number and prices.
  for (int i = 1; i < textLines.size(); ++i) s += QStringLiteral("\t\t\t") + textLines.at(i) + crlf;
  return s + crlf;
}

QMimeData* PosDragMimeData(const QString& dragText) {
  auto* data = new QMimeData;
  data->setText(dragText);
  return data;
}

void StartPosTextDrag(QWidget* source, const QString& dragText) {
  // The drag takes ownership of its data, and Qt disposes of the drag object itself, so neither is
  // deleted here.
  auto* drag = new QDrag(source);
  drag->setMimeData(PosDragMimeData(dragText));
  drag->exec(Qt::MoveAction | Qt::CopyAction);
}

// The flag and the four numbers are reset first, so a failed read leaves nothing of an earlier
// source for FillTarget or CopySubRecords to use.
bool TPosClipboardPaste::ReadSource(const TPosClipboardLine& line) {
  FReadable = false;
  FKommNr.clear();
  FLosNr.clear();
  FTitelNr.clear();
  FPosNr.clear();
  if (line.RecordPosition <= 0) return false;
  FSource.SetPosition(line.RecordPosition);
  if (FSource.GetDirect() != 0) return false;
  if (FSource.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("P")) return false;
  if (FSource.FieldValue(QStringLiteral("POSNR")).trimmed() != line.PosNr.trimmed()) return false;
  FKommNr = FSource.FieldValue(QStringLiteral("KOMMNR")).trimmed();
  FLosNr = FSource.FieldValue(QStringLiteral("LOSNR")).trimmed();
  FTitelNr = FSource.FieldValue(QStringLiteral("TITELNR")).trimmed();
  FPosNr = FSource.FieldValue(QStringLiteral("POSNR")).trimmed();
  FReadable = true;
  return true;
}

void TPosClipboardPaste::FillTarget(const TPosClipboardLine& line, TVAccess& target) const {
  if (FReadable) {
    QStringList own;
    // The target's own values are saved before the buffer copy overwrites them. Both loops walk
    // the same array, which keeps value and field name paired.
    for (const char* name : kPasteOwnFields) own << target.FieldValue(QLatin1String(name));
    // The smaller of both sizes bounds the copy, so it neither reads beyond the source record nor
    // writes beyond the target's buffer.
    const int length = std::min(FSource.RecordLength(), target.BufferCapacity());
    target.CopyToBuffer(FSource.Buffer(), length, 0);
    int i = 0;
    for (const char* name : kPasteOwnFields) target.SetFieldValue(QLatin1String(name), own.at(i++));
    return;
  }
  // The numbers go in with a decimal comma, the same form in which the line carries them.
  target.SetFieldValue(QStringLiteral("MENGE01"), TPosClipboardLine::NumberText(line.Menge));
  target.SetFieldValue(QStringLiteral("EPREIS"), TPosClipboardLine::NumberText(line.EPreis));
  target.SetFieldValue(QStringLiteral("EM"), line.Einheit);
  target.SetFieldValue(QStringLiteral("POSBEZ1"), line.Line1);
  target.SetFieldValue(QStringLiteral("POSBEZ2"), line.Line2);
}

// Uses the numbers ReadSource remembered, not the source buffer. The loop stops at the first
// non-zero status; tables copied before it are not undone here.
int TPosClipboardPaste::CopySubRecords(TVAccess& target, TZRPositionContr& contr) const {
  if (!FReadable) return 0;
  for (int table : {3, 4, 5, 6}) {
    const int status = contr.CopySub(table, target, FPosNr, FTitelNr, FLosNr, FKommNr);
    if (status != 0) return status;
  }
  return 0;
}
