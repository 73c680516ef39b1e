#pragma once
// The positions on the system clipboard: what a copy of marked positions puts there and what a
// paste takes from it. The program's own block (kPositionsClipboardFormat) holds the element
// lines of the bands ("KZP;..."), each in code page 1252 followed by a NUL byte, and one more
// NUL at the end; text/plain holds the same lines each followed by CR LF, for other programs.
//
// A line names its source by record position only. So the copy adds where it was made (data
// directory, company, project): a paste in another data root or company, or one without that
// block, never trusts the record positions, and the pasted positions take only quantity,
// price, unit and short text from their lines. A paste consumes the clipboard.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class QClipboard;
class QMimeData;
class TVAccess;

// Where a copy was made.
struct TClipboardSource {
  QString DataDir, Company, Project;
  bool Known = false;  // the block was on the clipboard
  // The program's current data directory and company with the project.
  static TClipboardSource Current(const QString& project);
  bool SameRoot(const TClipboardSource& other) const;
};

namespace PositionsClipboard {

QString SourceFormat();  // "application/x-orvilan-positionen-quelle"

// The own block and the text block of the lines.
QByteArray OwnBlock(const QStringList& lines);
QByteArray TextBlock(const QStringList& lines);
// The lines of an own block (its NUL-ended lines up to the closing NUL).
QStringList LinesOfOwnBlock(const QByteArray& block);
QByteArray SourceBlock(const TClipboardSource& source);
TClipboardSource SourceOfBlock(const QByteArray& block);

// The data a copy hands the clipboard (the caller owns it until it gives it away).
QMimeData* MimeData(const QStringList& lines, const TClipboardSource& source);
// Puts the lines on the clipboard.
void Put(QClipboard* clipboard, const QStringList& lines, const TClipboardSource& source);

struct TTaken {
  bool Found = false;  // the own format was there
  QStringList Lines;
  TClipboardSource Source;
};
// Reads the own block and the source, then clears the clipboard when the own format was there.
TTaken Take(QClipboard* clipboard);

// The record position a paste may trust for the line ("KZ" + kind; + ";" + position; ...):
// the line's own when the copy was made in this root and company and the record reads as a
// position (KZ "P") of the copy's project, else 0. `view` is any view of KZ_LTP_1.DAT.
int32_t TrustedSource(const QString& line, const TClipboardSource& copied, const TClipboardSource& here,
                      TVAccess& view);
// The line with its record position replaced (fields after it unchanged).
QString WithRecordPosition(const QString& line, int32_t position);

// Messages of copy and paste.
QString NothingMarkedMessage();
QString NothingToPasteMessage();
QString ManualNumberingMessage();
QString CopyErrorMessage();
QString LotExistsMessage(const QString& number);
QString TitleExistsQuestion(const QString& number);
QString SourceNotFoundMessage(int count);
// The wait window's caption, and the line count above which it shows.
QString WaitCaption();
constexpr int kWaitAbove = 15;

}  // namespace PositionsClipboard
