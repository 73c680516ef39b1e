/*
 * Turns a delimited file or a clipboard text into a buffer of position records and hands those
 * records one by one to a callback. A preset supplies the source name, separator, flags, start
 * line and column mappings; loading it fills Settings, which the file read then applies to the
 * data lines. Both readers empty Buffer and BufferSource first, collect into a local vector and
 * move it over only at the end, so a failed read leaves nothing to transfer. Deleting the source
 * relies on BufferSource, which only a successful file read sets, and does not itself check that
 * the transfer was complete: the caller must.
 */
#include "PosImportLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>

#include "FormControll.h"
#include "ImportTextFile.h"
#include "TCodePages.h"
#include "TPathHelper.h"
#include "WholesalerLines.h"

using namespace ImportMapping;

namespace PosImport {

namespace {

// A record's amounts within what a position holds: empty, or the message naming the line.
QString AmountsTooLarge(const TTransRecord& r, int lineNo) {
  // The products are tested beside their factors because a quantity and a price that each fit can
  // still multiply to a total that does not. The first entry that fails, in this order, gives the
  // message.
  const struct {
    double Value;
    const char* What;
  } amounts[] = {{r.Menge, "Die Menge"},
                 {r.EK, "Der Einkaufspreis"},
                 {r.VK, "Der Verkaufspreis"},
                 {r.Menge * r.EK, "Der Gesamtpreis (Menge × Einkaufspreis)"},
                 {r.Menge * r.VK, "Der Gesamtpreis (Menge × Verkaufspreis)"}};
  for (const auto& a : amounts)
    if (!WholesalerLines::AmountFits(a.Value))
      return WholesalerLines::AmountTooLargeText(lineNo, QString::fromUtf8(a.What)) +
             QStringLiteral("\r\nEs wurde nichts eingelesen.");
  return QString();
}

// The order must match TargetNames(), since TargetOf casts the list index straight to this enum;
// tNone stands outside the list.
enum TTarget { tKennzeichen, tNummer, tEinheit, tBezeichnung, tMenge, tEK, tVK, tNone };

TTarget TargetOf(const QString& name) {
  // The match is exact, letter case included: "Menge" has index 4 and gives tMenge, "menge" gives
  // -1 and so tNone.
  const int i = int(TargetNames().indexOf(name));
  return i < 0 ? tNone : TTarget(i);
}

QString UnusablePathText(const QString& path) {
  return QStringLiteral("Der Pfad %1 kann auf diesem System nicht verwendet werden.").arg(path);
}

// "True"/"false" flag pairs of lines 4 and 5.
void ParseFlags(const QString& line, bool* first, bool* second) {
  // The whole line is compared, so exactly one blank may stand between the words; any other text
  // leaves both flags false. A lone "True" sets the first flag only.
  const QString u = line.trimmed().toUpper();
  *first = u == QLatin1String("TRUE") || u == QLatin1String("TRUE TRUE") || u == QLatin1String("TRUE FALSE");
  *second = u == QLatin1String("TRUE TRUE") || u == QLatin1String("FALSE TRUE");
}

// The mixed letter case is harmless on reading back, because ParseFlags compares in upper case.
QString FlagText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("false"); }

}  // namespace

const QStringList& TargetNames() {
  static const QStringList names = {QStringLiteral("Kennzeichen"), QStringLiteral("Nummer"),
                                    QStringLiteral("Einheit"),     QStringLiteral("Bezeichnung"),
                                    QStringLiteral("Menge"),       QStringLiteral("EK"),
                                    QStringLiteral("VK")};
  return names;
}

bool IsXmlPresetName(const QString& line1) {
  QString name = line1.trimmed();
  const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  if (cut >= 0) name = name.mid(cut + 1);
  return name.toUpper() == QLatin1String("VORLEK.PIM");
}

// Consumes its own copy of the lines from the front, so the order of the take calls is the file
// layout. Values go straight into the settings, hence a false return leaves new values for the
// lines read and the old ones for the rest.
bool ParsePreset(QStringList lines, TPosImpSettings* s, bool* xmlMode) {
  *xmlMode = false;
  auto take = [&lines](QString* out) {
    if (lines.isEmpty()) return false;
    *out = lines.takeFirst();
    return true;
  };
  QString line;
  if (!take(&line)) return false;
  s->Voreinstellung = line.trimmed();
  const bool xml = IsXmlPresetName(line);
  if (!take(&line)) return false;
  s->Datenquelle = line.trimmed();
  // Separator, flags, start line and mappings are not touched here; LoadPreset has already cleared
  // the mappings for this case.
  if (xml) {
    *xmlMode = true;
    return true;
  }
  if (!take(&line)) return false;
  // A separator that is itself white space, such as a tab, would vanish in trimmed(), so such a
  // line is kept as it stands.
  s->Trennzeichen = line.trimmed().isEmpty() ? line : line.trimmed();
  if (!take(&line)) return false;
  ParseFlags(line, &s->LoeschDat, &s->Quotes);
  if (!take(&line)) return false;
  ParseFlags(line, &s->DosWin, &s->NumPoint);
  s->Mappings.clear();
  if (!take(&line)) return false;
  if (line.size() == 1) {
    bool ok = false;
    const int start = line.toInt(&ok);
    if (!ok) return false;
    s->AbZeile = start;
  } else {
    s->AbZeile = 0;
    lines.prepend(line);
  }
  for (const QString& m : lines)
    if (!m.trimmed().isEmpty()) s->Mappings << m;
  return true;
}

QString PresetText(const TPosImpSettings& s, const QString& fileName) {
  QStringList lines;
  // The order must stay that of ParsePreset. AbZeile has to be a single digit, because ParsePreset
  // would take "10" for a mapping.
  lines << fileName << s.Datenquelle << s.Trennzeichen
        << FlagText(s.LoeschDat) + QLatin1Char(' ') + FlagText(s.Quotes)
        << FlagText(s.DosWin) + QLatin1Char(' ') + FlagText(s.NumPoint) << QString::number(s.AbZeile);
  lines << s.Mappings;
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool WritePresetFile(const QString& path, const QString& text, QString* error) {
  QSaveFile f(path);
  const QByteArray bytes = TCodePages::FromUnicode(text, TCodePages::cpAnsi);
  // QSaveFile replaces the target only in commit(). If opening or writing fails, commit() is not
  // reached and the existing preset stays as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    if (error)
      *error = QStringLiteral("Die Voreinstellung %1 kann nicht geschrieben werden.").arg(QFileInfo(path).fileName());
    return false;
  }
  return true;
}

bool ReadPresetFile(const QString& path, QStringList* lines) {
  TImportTextFile f;
  QString error;
  // The list is cleared only after a successful open, so a failure leaves the caller's lines
  // alone. The reason is dropped; LoadPreset reports its own text.
  if (!f.Open(path, 1, false, &error)) return false;
  lines->clear();
  for (int i = 0; i < f.LineCount(); ++i) *lines << f.Line(i);
  return true;
}

QString ExchangeFolder(const QString& pfad23, const QString& rootDir, QString* error) {
  const QString stored = pfad23.trimmed();
  // A blank company path stands for the program's root itself; only a stored path goes through
  // NativePath.
  QString folder = stored.isEmpty() ? rootDir : TPathHelper::NativePath(stored, rootDir);
  if (folder.isEmpty()) {
    if (error) *error = UnusablePathText(stored);
    return QString();
  }
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QStringList PresetFiles(const QString& folder, int max) {
  // QDir takes an empty path for the working directory, so without this test an unusable exchange
  // folder would list unrelated presets.
  if (folder.isEmpty()) return {};
  QDir dir(folder);
  QStringList names = dir.entryList({QStringLiteral("*.PIM")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  // Cut after sorting, so the first names in the alphabet remain.
  if (names.size() > max) names = names.mid(0, max);
  return names;
}

void SplitDesignation(const QString& designation, QString* text1, QString* longText) {
  QString first, rest;
  TForm_Controll::SplitText(designation, rest, 40, first);
  // A rest of up to 40 characters goes whole into the long text; only a longer one yields a second
  // line. If SplitText cuts at full width, 70 characters give 40 and a long text of 30, while 100
  // give 40, CR, 40 and a long text of 20.
  if (rest.size() > 40) {
    QString first2, rest2;
    TForm_Controll::SplitText(designation.mid(first.size()), rest2, 40, first2);
    *text1 = first + QLatin1Char('\r') + first2;
    *longText = rest2;
  } else {
    *text1 = first;
    *longText = rest;
  }
}

QString PreviewLine(const TTransRecord& r) {
  static const QString two = QStringLiteral("  ");
  QString line;
  // The columns add up to 1 + 15 + 6 + 40 + 3 × 10 = 92 characters, with six gaps of two 104. The
  // reserve is only a starting size.
  line.reserve(100);
  line += r.Kennzeichen;
  line += two;
  line += TForm_Controll::LeftJustify(r.Nummer.trimmed(), 15);
  line += two;
  line += TForm_Controll::LeftJustify(r.Einheit.trimmed(), 6);
  line += two;
  line += TForm_Controll::LeftJustify(r.Bezeichnung.trimmed(), 40);
  line += two;
  line += TForm_Controll::RightJustify(FormatFixed2(r.Menge), 10);
  line += two;
  line += TForm_Controll::RightJustify(FormatFixed2(r.EK), 10);
  line += two;
  line += TForm_Controll::RightJustify(FormatFixed2(r.VK), 10);
  return line;
}

bool DoFoundArticle(TPosImpCall& call, QObject* sender, int kind, const QString& positionRef, QChar kindChar,
                    const QString& number, const QString& unit, const QString& text1, const QString& text2,
                    const QString& storagePlace, const QString& longText, double quantity, double purchasePrice,
                    double salesPrice, double time, bool keepTexts) {
  if (!call.OnFoundArticle) return false;
  // Cleared so that a callback that leaves the flag alone counts as a refusal, rather than
  // repeating the answer for the previous entry.
  call.ArticleTaken = false;
  call.OnFoundArticle(sender, kind, positionRef, kindChar, number, unit, text1, text2, storagePlace, longText, quantity,
                      purchasePrice, salesPrice, time, 0, false, keepTexts);
  return call.ArticleTaken;
}

// Shares ArticleTaken with DoFoundArticle, so the flag holds an answer only until the next call of
// either.
bool DoLtzLine(TPosImpCall& call, QObject* sender, const QString& kindText, const QString& number,
               const QString& text, double quantity, double time) {
  if (!call.OnLtzLine) return false;
  call.ArticleTaken = false;
  call.OnLtzLine(sender, 1, kindText, number, text, quantity, time);
  return call.ArticleTaken;
}

}  // namespace PosImport

using namespace PosImport;

QString TPosImportLogic::NoSourceText() { return QStringLiteral("Sie haben keine Übernahmedatei angegeben."); }

QString TPosImportLogic::SourceNotFoundText(const QString& name) {
  return QStringLiteral("Übernahmedatei nicht gefunden.\r\n\r\nZur Voreinstellung muss die zu übernehmende Datei "
                        "vorhanden sein.\r\nDateiname: ") +
         name.toLower() +
         QStringLiteral("\r\n\r\nUm den Positionsimport zu nutzen, wählen Sie bitte eine Option\r\nüber den Schalter "
                        "\"Funktionen\" aus.");
}

QString TPosImportLogic::TooManyLinesText(int lines) {
  return QStringLiteral("Die Datei enthält %1 Datenzeilen; es können höchstens %2 Positionen übernommen werden.")
      .arg(lines)
      .arg(kMaxPositions);
}

QString TPosImportLogic::AbortedText(int done, int total) {
  return QStringLiteral("Die Übernahme wurde nach %1 von %2 Positionen abgebrochen.").arg(done).arg(total);
}

QString TPosImportLogic::SourcePath(QString* error) const {
  const QString source = Settings.Datenquelle.trimmed();
  // A blank source gives an empty path without a reason; callers that want a message must test for
  // it themselves, as ReadSourceColumns does.
  if (source.isEmpty()) return QString();
  // Without an exchange folder a relative name has no base, so only a path starting with "/" goes
  // on.
  if (ExchangeDir.isEmpty() && !source.startsWith(QLatin1Char('/'))) {
    if (error) *error = QStringLiteral("Der Pfad %1 kann auf diesem System nicht verwendet werden.").arg(source);
    return QString();
  }
  const QString path = TPathHelper::NativePath(source, ExchangeDir);
  if (path.isEmpty() && error)
    *error = QStringLiteral("Der Pfad %1 kann auf diesem System nicht verwendet werden.").arg(source);
  return path;
}

bool TPosImportLogic::LoadPreset(const QString& path, QString* error) {
  if (!QFileInfo(path).isFile()) return false;
  Settings.Voreinstellung = path;
  Settings.Mappings.clear();
  QStringList lines;
  bool xml = false;
  if (!ReadPresetFile(path, &lines) || !ParsePreset(lines, &Settings, &xml)) {
    if (error) *error = QStringLiteral("Fehler beim Einlesen der Voreinstellungsdatei.");
    return false;
  }
  if (xml) XmlMode = true;
  return true;
}

bool TPosImportLogic::ReadSourceColumns(QStringList* items, QString* report) const {
  items->clear();
  if (Settings.Datenquelle.trimmed().isEmpty()) {
    *report = NoSourceText();
    return false;
  }
  QString error;
  const QString path = SourcePath(&error);
  if (path.isEmpty()) {
    *report = error;
    return false;
  }
  if (!QFileInfo(path).isFile()) {
    *report = SourceNotFoundText(Settings.Datenquelle.trimmed());
    return false;
  }
  TImportTextFile f;
  if (!f.Open(path, kMaxFileMegabytes, false, &error)) {
    *report = error;
    return false;
  }
  const QChar sep = SeparatorChar(Settings.Trennzeichen);
  *items << QStringLiteral("00 | KONSTANTE");
  QString line = f.LineCount() > 0 ? f.Line(0) : QString();
  // TakeField shortens the line by one field per round, which ends the loop. Counting starts at 1
  // because 00 is the constant; an empty file offers the constant alone.
  for (int n = 1; !line.isEmpty(); ++n) *items << ColumnItem(n, TakeField(line, sep));
  return true;
}

TPosImportLogic::TReadResult TPosImportLogic::ReadImportFile(const TPosImpPace& pace) {
  TReadResult result;
  Buffer.clear();
  BufferSource.clear();
  QString error;
  const QString path = SourcePath(&error);
  if (path.isEmpty()) {
    result.Error = error;
    return result;
  }
  // A missing file comes back with neither Ok nor Error, just like a blank source, so the caller
  // has to word that case.
  if (!QFileInfo(path).isFile()) return result;
  TImportTextFile f;
  if (!f.Open(path, kMaxFileMegabytes, Settings.DosWin, &error)) {
    result.Error = error;
    return result;
  }
  // AbZeile counts from 1, and 0 and 1 both mean the whole file. With 3, two lines are skipped and
  // reading starts at index 2.
  const int skip = Settings.AbZeile >= 2 ? Settings.AbZeile - 1 : 0;
  // The data lines with their numbers in the file; blank lines carry no position.
  std::vector<std::pair<int, QString>> data;
  // A start line beyond the end makes the difference negative, which as size_t would be a huge
  // reservation.
  data.reserve(size_t(std::max(0, f.LineCount() - skip)));
  for (int i = skip; i < f.LineCount(); ++i) {
    QString line = f.Line(i);
    bool blank = true;
    for (QChar c : line)
      if (!c.isSpace()) {
        blank = false;
        break;
      }
    // Keeps the line's number in the file, so messages stay right although blank lines drop out.
    if (!blank) data.emplace_back(i + 1, std::move(line));
  }
  const int dataLines = int(data.size());
  // Blank lines are already gone, so exactly kMaxPositions data lines still pass.
  if (dataLines > kMaxPositions) {
    result.Error = TooManyLinesText(dataLines);
    return result;
  }
  struct TUse {
    TMapping Mapping;
    TTarget Target;
  };
  std::vector<TUse> uses;
  for (const QString& line : Settings.Mappings) {
    TUse u{ParseMapping(line), tNone};
    u.Target = TargetOf(u.Mapping.Target);
    // A mapping to an unknown target is ignored, even a malformed one. A known target with a bad
    // column stops the read, but only if there are data lines to apply it to.
    if (u.Target == tNone) continue;
    if (u.Mapping.BadPiece >= 0 && dataLines > 0) {
      result.Error = QStringLiteral("Die Zuordnung „%1“ beginnt nicht mit einer Spaltennummer.").arg(line.trimmed());
      return result;
    }
    uses.push_back(std::move(u));
  }
  TResolveOptions options;
  options.Separator = SeparatorChar(Settings.Trennzeichen);
  options.Quotes = Settings.Quotes;
  options.PointToComma = Settings.NumPoint;
  std::vector<TTransRecord> buffer;
  buffer.reserve(size_t(dataLines));
  QString preview;
  preview.reserve(qsizetype(dataLines) * 110);
  QString value;
  for (const auto& [lineNo, line] : data) {
    TTransRecord r;
    // Mappings run in list order, so a later one to the same target overwrites the earlier.
    for (const TUse& u : uses) {
      ResolveMapping(u.Mapping, line, options, &value);
      switch (u.Target) {
        case tKennzeichen: r.Kennzeichen = value.left(1); break;
        // Trimmed before cutting, so padding does not use up the 15 places.
        case tNummer: r.Nummer = value.trimmed().left(15); break;
        case tEinheit: r.Einheit = value.trimmed().left(5); break;
        case tBezeichnung: r.Bezeichnung = value.trimmed(); break;
        case tMenge:
          // A bad quantity ends the whole read, whereas a bad price below becomes 0, which also
          // discards a price set by an earlier mapping.
          if (!ParseNumber(value, &r.Menge)) {
            result.Error = QStringLiteral("Zeile %1: „%2“ ist keine gültige Zahl für Menge.").arg(lineNo).arg(value);
            return result;
          }
          break;
        case tEK:
          if (!ParseNumber(value, &r.EK)) r.EK = 0;
          break;
        case tVK:
          if (!ParseNumber(value, &r.VK)) r.VK = 0;
          break;
        case tNone: break;
      }
    }
    // Waits until all mappings have run, since the totals need quantity and prices together.
    if (const QString tooLarge = AmountsTooLarge(r, lineNo); !tooLarge.isEmpty()) {
      result.Error = tooLarge;
      return result;
    }
    if (!preview.isEmpty()) preview += QLatin1Char('\n');
    preview += PreviewLine(r);
    buffer.push_back(std::move(r));
    // Buffer is still empty while this runs; the count refers to the local vector.
    if (pace) pace(int(buffer.size()), dataLines);
  }
  if (f.ReplacedCount() > 0) preview.prepend(f.ReplacementHint() + QLatin1Char('\n'));
  Buffer = std::move(buffer);
  BufferSource = path;
  result.Ok = true;
  result.Preview = preview;
  return result;
}

TPosImportLogic::TReadResult TPosImportLogic::ReadClipboard(const QString& text) {
  TReadResult result;
  Buffer.clear();
  BufferSource.clear();
  if (text.isEmpty()) {
    result.Error = QStringLiteral("Kein entsprechendes Clipboard - Format(Daten) gefunden");
    return result;
  }
  QStringList lines;
  {
    qsizetype start = 0;
    // Runs one step past the end so that a last line without a line break is added too. CR LF
    // counts as one break, a lone CR or LF also as one.
    for (qsizetype i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')) {
        lines << text.mid(start, i - start);
        if (i < text.size() && text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
          ++i;
        start = i + 1;
      }
    }
  }
  result.Preview = text;
  if (lines.isEmpty() || lines[0].trimmed() != kClipboardHeader) {
    result.Error = QStringLiteral("Falsches Clipboard - Format(Daten) oder keine Daten gefunden!");
    return result;
  }
  std::vector<TTransRecord> buffer;
  for (qsizetype k = 1; k < lines.size(); ++k) {
    const QString line = lines[k].trimmed();
    // Repeated header lines are skipped, so several copied blocks in one text read as a single
    // list.
    if (line.isEmpty() || line == kClipboardHeader) continue;
    const QStringList fields = line.split(QLatin1Char(';'));
    // A short line: the fields it lacks stay empty.
    auto field = [&fields](int i) { return i < fields.size() ? fields[i].trimmed() : QString(); };
    TTransRecord r;
    r.Bezeichnung = field(0);
    bool ok = true;
    // A missing field keeps its 0. Unlike in the file read, a price that is present but invalid
    // rejects the whole text.
    if (fields.size() > 1) ok = ok && ParseNumber(field(1), &r.Menge);
    if (fields.size() > 2) ok = ok && ParseNumber(field(2), &r.EK);
    if (!ok) {
      result.Error = QStringLiteral("Ein Fehler ist durch ein falsches Clipboard - Format(Daten) aufgetreten");
      result.Preview.clear();
      return result;
    }
    if (const QString tooLarge = AmountsTooLarge(r, int(k) + 1); !tooLarge.isEmpty()) {
      result.Error = tooLarge;
      result.Preview.clear();
      return result;
    }
    r.Nummer = field(3).left(15);
    r.Lagerplatz = field(4).left(15);
    r.Einheit = QStringLiteral("Stück");
    buffer.push_back(std::move(r));
  }
  // BufferSource stays empty, so a later DeleteSourceAfterTransfer finds nothing to delete.
  Buffer = std::move(buffer);
  result.Ok = true;
  return result;
}

TPosImportLogic::TTransferResult TPosImportLogic::Transfer(TPosImpCall& call, QObject* sender, const TPosImpPace& pace) {
  TTransferResult result;
  result.Total = int(Buffer.size());
  // The callback and pace run inside this loop, so neither may start a read or otherwise change
  // Buffer, which would invalidate the iteration. Buffer is kept afterwards; a second call hands
  // over the same entries again.
  for (const TTransRecord& r : Buffer) {
    QString text1, longText;
    SplitDesignation(r.Bezeichnung, &text1, &longText);
    const QChar kind = r.Kennzeichen.isEmpty() ? QChar(0) : r.Kennzeichen[0];
    bool taken = false;
    // An exception derived from std::exception counts as a refusal and ends the transfer with the
    // entries done so far; other types pass through to the caller.
    try {
      taken = DoFoundArticle(call, sender, 0, QString(), kind, r.Nummer, r.Einheit, text1, QString(), r.Lagerplatz,
                             longText, r.Menge, r.EK, r.VK, 0, false);
    } catch (const std::exception&) {
      taken = false;
    }
    if (!taken) break;
    ++result.Done;
    if (pace) pace(result.Done, result.Total);
    // Tested after counting, so the entry at which the editor stops is included. A stop at entry
    // 10 of 10 is still Complete, as is an empty buffer with 0 of 0.
    if (call.StopImport) break;
  }
  result.Complete = result.Done == result.Total;
  return result;
}

bool TPosImportLogic::DeleteSourceAfterTransfer(QString* error) {
  // True also means there was nothing to do: the preset does not ask for it, no file was read, or
  // the file is already gone.
  if (!Settings.LoeschDat || BufferSource.isEmpty() || !QFileInfo::exists(BufferSource)) return true;
  if (QFile::remove(BufferSource)) {
    BufferSource.clear();
    return true;
  }
  if (error) *error = QStringLiteral("Die Datei %1 kann nicht gelöscht werden.").arg(QFileInfo(BufferSource).fileName());
  return false;
}
