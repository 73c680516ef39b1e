/*
 * Turns marked element lines into clipboard data and back, and decides whether a pasted line may
 * still point at its source record. Put hands over the lines as the program's own block, as plain
 * text and with a block naming the origin; Take reads the first and the last of these and empties
 * the clipboard, so a second Take finds nothing. The caller then passes each line with the copied
 * and the current origin to TrustedSource, and WithRecordPosition can write the result back into
 * the line. The message functions only build texts.
 */
#include "PositionsClipboard.h"

#include <QClipboard>
#include <QMimeData>

#include "BTRVIParams.h"
#include "EditorCalls.h"
#include "TCodePages.h"
#include "TVAccess.h"

TClipboardSource TClipboardSource::Current(const QString& project) {
  TClipboardSource s;
  s.DataDir = BTRVI::DataDir;
  s.Company = BTRVI::Firma;
  s.Project = project.trimmed();
  s.Known = true;
  return s;
}

// An origin that is not Known matches nothing, not even another unknown one. The project is left
// out on purpose of the comparison, so copying between projects of one root counts as the same
// root.
bool TClipboardSource::SameRoot(const TClipboardSource& other) const {
  return Known && other.Known && DataDir == other.DataDir && Company.trimmed() == other.Company.trimmed();
}

namespace PositionsClipboard {

QString SourceFormat() { return QStringLiteral("application/x-orvilan-positionen-quelle"); }

// An empty line would put its NUL right after the previous one, which LinesOfOwnBlock reads as the
// end of the block, so lines must not be empty.
QByteArray OwnBlock(const QStringList& lines) {
  QByteArray b;
  for (const QString& l : lines) {
    b += TCodePages::FromUnicode(l, TCodePages::cpAnsi);
    b += '\0';
  }
  b += '\0';
  return b;
}

QByteArray TextBlock(const QStringList& lines) {
  QByteArray b;
  for (const QString& l : lines) b += TCodePages::FromUnicode(l, TCodePages::cpAnsi) + QByteArrayLiteral("\r\n");
  return b;
}

QStringList LinesOfOwnBlock(const QByteArray& block) {
  QStringList out;
  qsizetype start = 0;
  while (start < block.size()) {
    const qsizetype end = block.indexOf('\0', start);
    // For the bytes A NUL B NUL NUL, start goes 0, 2, 4; at 4 the NUL is found at start itself,
    // which ends the list after A and B.
    if (end == start || end < 0) {
      // The closing NUL (or a block cut short: its last line counts).
      if (end < 0) out << TCodePages::ToUnicode(block.mid(start), TCodePages::cpAnsi);
      break;
    }
    out << TCodePages::ToUnicode(block.mid(start, end - start), TCodePages::cpAnsi);
    start = end + 1;
  }
  return out;
}

QByteArray SourceBlock(const TClipboardSource& source) {
  return (source.DataDir + QLatin1Char('\n') + source.Company + QLatin1Char('\n') + source.Project).toUtf8();
}

TClipboardSource SourceOfBlock(const QByteArray& block) {
  TClipboardSource s;
  const QStringList f = QString::fromUtf8(block).split(QLatin1Char('\n'));
  // Exactly three parts are required, so a line feed inside any part makes the whole origin
  // unknown rather than shifting its fields.
  if (f.size() != 3) return s;
  s.DataDir = f[0];
  s.Company = f[1];
  s.Project = f[2].trimmed();
  s.Known = true;
  return s;
}

QMimeData* MimeData(const QStringList& lines, const TClipboardSource& source) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kPositionsClipboardFormat), OwnBlock(lines));
  data->setData(QStringLiteral("text/plain"), TextBlock(lines));
  data->setData(SourceFormat(), SourceBlock(source));
  return data;
}

// QClipboard takes ownership of the new data object; without a clipboard none is created.
void Put(QClipboard* clipboard, const QStringList& lines, const TClipboardSource& source) {
  if (clipboard) clipboard->setMimeData(MimeData(lines, source));
}

TTaken Take(QClipboard* clipboard) {
  TTaken t;
  if (!clipboard) return t;
  const QMimeData* data = clipboard->mimeData();
  const QString own = QString::fromLatin1(kPositionsClipboardFormat);
  if (!data || !data->hasFormat(own)) return t;
  t.Found = true;
  // Everything is copied out before clear(), because the clipboard owns the mime data and it must
  // not be used afterwards.
  t.Lines = LinesOfOwnBlock(data->data(own));
  if (data->hasFormat(SourceFormat())) t.Source = SourceOfBlock(data->data(SourceFormat()));
  clipboard->clear();
  return t;
}

int32_t TrustedSource(const QString& line, const TClipboardSource& copied, const TClipboardSource& here,
                      TVAccess& view) {
  const QStringList f = line.split(QLatin1Char(';'));
  if (f.size() < 2 || !line.startsWith(QLatin1String("KZ"))) return 0;
  bool ok = false;
  const int32_t position = f[1].trimmed().toInt(&ok);
  // The checks that need no file access come first; zero, negative or non-numeric positions and a
  // foreign root end here, before the view is moved. Past this point the view's current record
  // changes.
  if (!ok || position <= 0 || !copied.SameRoot(here)) return 0;
  view.SetPosition(position);
  if (view.GetDirect() != 0) return 0;
  if (view.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("P")) return 0;
  // A record position can meanwhile belong to something else, so the record must also carry the
  // project the copy was made in, not the one pasted into.
  if (view.FieldValue(QStringLiteral("KOMMNR")).trimmed() != copied.Project.trimmed()) return 0;
  return position;
}

QString WithRecordPosition(const QString& line, int32_t position) {
  QStringList f = line.split(QLatin1Char(';'));
  // A line without a second field has no position to replace. With position 0, "KZP;12;5" becomes
  // "KZP;0;5".
  if (f.size() < 2) return line;
  f[1] = QString::number(position);
  return f.join(QLatin1Char(';'));
}

QString NothingMarkedMessage() {
  return QStringLiteral(
      "Es wurden keine Positionen markiert. Um eine Position\r\nzu markieren, klicken Sie mit gedrückter "
      "[Strg]-Taste\r\nin den freien Bereich vor der Positionsnummer.");
}
QString NothingToPasteMessage() { return QStringLiteral("Es wurden keine Positionen zum Einfügen gefunden."); }
QString ManualNumberingMessage() {
  return QStringLiteral(
      "Einfügen bei manueller Nummernvergabe nicht möglich.\r\nTipp: Deaktivieren Sie die \"Manuelle "
      "Nummernvergabe\".");
}
QString CopyErrorMessage() { return QStringLiteral("ACHTUNG: Kopierfehler, Bitte die Positionen überprüfen."); }
QString LotExistsMessage(const QString& number) {
  return QStringLiteral("Die Losnummer \"") + number + QStringLiteral("\" ist bereits vorhanden.");
}
QString TitleExistsQuestion(const QString& number) {
  return QStringLiteral("Die Titelnummer \"") + number +
         QStringLiteral("\" ist bereits vorhanden!\r\nTitel mit Zwischennummer übernehmen?");
}
QString SourceNotFoundMessage(int count) {
  return QStringLiteral("Bei ") + QString::number(count) +
         QStringLiteral(" Positionen wurde die Quelle nicht gefunden; übernommen wurden nur Menge, Preis, Einheit und "
                        "Kurztext.");
}
QString WaitCaption() { return QStringLiteral("Lose, Titel u. Positionen bearbeiten"); }

}  // namespace PositionsClipboard
