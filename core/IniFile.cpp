/*
 * Treats an INI file as a whole document: a call parses it into preamble, sections and lines, and
 * a change writes all of them back, comments and blank lines included. Nothing is cached between
 * calls, so a read parses the file again. Changes go through Modify, which holds a process mutex
 * and then a lock file around load, change and save, so that one writer does not undo another's
 * entries. Readers take the mutex only and rely on the save replacing the file in one step.
 */
#include "IniFile.h"

#include "GermanFormat.h"
#include "TCodePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>

#include <functional>
#include <vector>

namespace {

// Lines that are neither header nor entry, such as "abc" or "=5", are kept raw in the same way, so
// a rewrite loses nothing.
struct TIniLine {
  QString Key;    // empty for comment and blank lines
  QString Value;  // the raw line for comment and blank lines
};

struct TIniSection {
  QString Name;
  std::vector<TIniLine> Lines;

  // The pointer goes into Lines and holds only until a line is inserted or erased.
  TIniLine* Find(const QString& key) {
    for (TIniLine& l : Lines)
      if (!l.Key.isEmpty() && l.Key.compare(key, Qt::CaseInsensitive) == 0) return &l;
    return nullptr;
  }
};

// Preamble takes what stands before the first section header. Entries there survive a rewrite, but
// no lookup reaches them.
struct TIniData {
  std::vector<TIniLine> Preamble;
  std::vector<TIniSection> Sections;

  TIniSection* Find(const QString& name) {
    for (TIniSection& s : Sections)
      if (s.Name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
  }
};

// The decision falls for the whole file: one byte sequence that is not valid UTF-8, such as a lone
// FC, makes all of it be read in the Windows code page. Stateless makes a sequence cut off at the
// end count as an error too.
QString DecodeText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return TCodePages::ToUnicode(bytes, TCodePages::cpAnsi);
}

TIniData Load(const QString& fileName) {
  TIniData data;
  QFile file(fileName);
  // A missing file gives empty data: reads then return their defaults and the first write creates
  // the file.
  if (!file.open(QIODevice::ReadOnly)) return data;
  QString text = DecodeText(file.readAll());
  // A byte order mark left in place would hide the "[" of a header on the first line.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  TIniSection* current = nullptr;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (i == lines.size() - 1 && line.isEmpty()) break;  // after the last line break
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
      // A repeated header continues the earlier section: "[A] x=1 [B] [a] y=2" ends as A with x
      // and y, and an empty B. Find therefore has one section per name to choose from.
      current = data.Find(name);
      if (!current) {
        data.Sections.push_back(TIniSection{name, {}});
        // push_back may move the sections, so the pointer is taken afresh.
        current = &data.Sections.back();
      }
      continue;
    }
    TIniLine entry;
    const int eq = line.indexOf(QLatin1Char('='));
    // Only the first "=" splits: "cmd=a=b" gives the key "cmd" and the value "a=b". Without a name
    // before it, or behind a semicolon, the line stays raw.
    if (eq > 0 && !trimmed.startsWith(QLatin1Char(';')) && !line.left(eq).trimmed().isEmpty()) {
      entry.Key = line.left(eq).trimmed();
      entry.Value = line.mid(eq + 1).trimmed();
      // The skipped repeat also disappears from the file at the next save.
      if (current && current->Find(entry.Key)) continue;  // the first one counts
    } else {
      entry.Value = line;
    }
    (current ? current->Lines : data.Preamble).push_back(entry);
  }
  return data;
}

bool Save(const QString& fileName, const TIniData& data) {
  QString text;
  auto writeLines = [&](const std::vector<TIniLine>& lines) {
    for (const TIniLine& l : lines)
      text += (l.Key.isEmpty() ? l.Value : l.Key + QLatin1Char('=') + l.Value) + QStringLiteral("\r\n");
  };
  writeLines(data.Preamble);
  for (const TIniSection& s : data.Sections) {
    text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
    writeLines(s.Lines);
  }
  const QFileInfo info(fileName);
  if (!QDir().mkpath(info.absolutePath())) return false;
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  // QSaveFile remembers a failed write, so the result of commit covers the write above as well. On
  // failure the old file stays.
  return file.commit();
}

// Shared by all INI files of the process and not recursive: a change function passed to Modify
// must not call TIniFile itself, or it would wait for itself.
QMutex ProcessMutex;

// Runs Change on the newest contents under a lock shared with other processes and writes
// the result back when Change reports a change.
bool Modify(const QString& fileName, const std::function<bool(TIniData&)>& change) {
  QMutexLocker guard(&ProcessMutex);
  const QFileInfo info(fileName);
  // The directory must exist before the lock file can be created in it.
  QDir().mkpath(info.absolutePath());
  QLockFile lock(fileName + QStringLiteral(".lck"));
  // A lock file older than 10 seconds counts as abandoned. A live one is waited for up to 5
  // seconds, then the change is given up with false.
  lock.setStaleLockTime(10000);
  if (!lock.tryLock(5000)) return false;
  // Loaded only under the lock, so the change builds on what other processes wrote last.
  TIniData data = Load(fileName);
  if (!change(data)) return true;
  return Save(fileName, data);
}

// The result is the caller's own copy, so pointers found in it stay good after the mutex is
// released.
TIniData Snapshot(const QString& fileName) {
  QMutexLocker guard(&ProcessMutex);
  return Load(fileName);
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const {
  TIniData data = Snapshot(FFileName);
  TIniSection* s = data.Find(section);
  TIniLine* l = s ? s->Find(ident) : nullptr;
  // An entry that exists with an empty value gives the empty text, not the default.
  return l ? l->Value : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
  const QString text = ReadString(section, ident, QString()).trimmed();
  if (text.isEmpty()) return defaultValue;
  bool ok = false;
  int value = 0;
  // Hexadecimal is read unsigned and then cast, so "0xFFFFFFFF" gives -1. The "$" prefix is
  // accepted as well: "$1F" gives 31.
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    value = static_cast<int>(text.mid(2).toUInt(&ok, 16));
  else if (text.startsWith(QLatin1Char('$')))
    value = static_cast<int>(text.mid(1).toUInt(&ok, 16));
  else
    ok = GermanFormat::TryStrToInt(text, value);
  return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const {
  double v = 0;
  return GermanFormat::TryStrToFloat(ReadString(section, ident, QString()), v) ? v : defaultValue;
}

namespace {

// A line break in a value would start a line of its own in the file.
QString CleanValue(const QString& value) {
  QString clean = value;
  clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return clean.trimmed();
}

// Fifteen significant digits with a decimal comma: 0.1 becomes "0,1" without a binary tail, and
// 1234.5 becomes "1234,5".
QString FloatText(double value) { return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); }

// An entry with a blank name would come back from Load as a raw line that no lookup finds.
bool Named(const QString& section, const QString& ident) { return !section.trimmed().isEmpty() && !ident.trimmed().isEmpty(); }

// Sets one entry; false when it held that value already.
bool PutValue(TIniData& data, const QString& section, const QString& ident, const QString& clean) {
  TIniSection* s = data.Find(section);
  if (!s) {
    data.Sections.push_back(TIniSection{section.trimmed(), {}});
    s = &data.Sections.back();
  }
  if (TIniLine* l = s->Find(ident)) {
    // Reporting no change spares the rewrite of the file.
    if (l->Value == clean) return false;
    l->Value = clean;
    return true;
  }
  // Entries go behind the last entry of the section, before trailing blank lines.
  auto it = s->Lines.end();
  while (it != s->Lines.begin() && std::prev(it)->Key.isEmpty() && std::prev(it)->Value.trimmed().isEmpty()) --it;
  // A trailing comment line is not blank and stops the walk, so the new entry goes behind it.
  s->Lines.insert(it, TIniLine{ident.trimmed(), clean});
  return true;
}

// The section stays even when its last entry goes. Load kept one entry per name, so the first hit
// is enough.
bool RemoveKey(TIniData& data, const QString& section, const QString& ident) {
  TIniSection* s = data.Find(section);
  if (!s) return false;
  for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it)
    if (!it->Key.isEmpty() && it->Key.compare(ident, Qt::CaseInsensitive) == 0) {
      s->Lines.erase(it);
      return true;
    }
  return false;
}

}  // namespace

bool TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  if (!Named(section, ident)) return false;
  // Load trims values, so cleaning first lets PutValue recognise an unchanged one.
  const QString clean = CleanValue(value);
  return Modify(FFileName, [&](TIniData& data) { return PutValue(data, section, ident, clean); });
}

bool TIniFile::Write(const TIniBatch& batch) {
  // All steps are checked before the first is applied, so a bad name leaves the file untouched.
  for (const TIniBatch::TStep& step : batch.FSteps)
    if (!Named(step.Section, step.Ident)) return false;
  if (batch.IsEmpty()) return true;
  return Modify(FFileName, [&](TIniData& data) {
    bool changed = false;
    // The step stands to the left of || so that it runs even after an earlier one reported a
    // change; the other way round, short-circuiting would skip it.
    for (const TIniBatch::TStep& step : batch.FSteps)
      changed = (step.Delete ? RemoveKey(data, step.Section, step.Ident) : PutValue(data, step.Section, step.Ident, step.Value)) ||
                changed;
    return changed;
  });
}

// Cleaned here because TIniFile::Write hands the text to PutValue as it is.
void TIniBatch::WriteString(const QString& section, const QString& ident, const QString& value) {
  FSteps.push_back({section, ident, CleanValue(value), false});
}
void TIniBatch::WriteInteger(const QString& section, const QString& ident, int value) {
  FSteps.push_back({section, ident, QString::number(value), false});
}
void TIniBatch::WriteBool(const QString& section, const QString& ident, bool value) {
  FSteps.push_back({section, ident, value ? QStringLiteral("1") : QStringLiteral("0"), false});
}
void TIniBatch::WriteFloat(const QString& section, const QString& ident, double value) {
  FSteps.push_back({section, ident, FloatText(value), false});
}
void TIniBatch::DeleteKey(const QString& section, const QString& ident) { FSteps.push_back({section, ident, QString(), true}); }

bool TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  return WriteString(section, ident, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
  return WriteString(section, ident, FloatText(value));
}

// A header without entries counts as existing.
bool TIniFile::SectionExists(const QString& section) const {
  TIniData data = Snapshot(FFileName);
  return data.Find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
  TIniData data = Snapshot(FFileName);
  TIniSection* s = data.Find(section);
  return s && s->Find(ident);
}

// Names come in file order and in their stored letter case; a missing section gives an empty list.
QStringList TIniFile::ReadSection(const QString& section) const {
  TIniData data = Snapshot(FFileName);
  QStringList names;
  if (TIniSection* s = data.Find(section))
    for (const TIniLine& l : s->Lines)
      if (!l.Key.isEmpty()) names << l.Key;
  return names;
}

QStringList TIniFile::ReadSections() const {
  TIniData data = Snapshot(FFileName);
  QStringList names;
  for (const TIniSection& s : data.Sections) names << s.Name;
  return names;
}

// True also when there was no such entry; false means that the lock or the save failed.
bool TIniFile::DeleteKey(const QString& section, const QString& ident) {
  return Modify(FFileName, [&](TIniData& data) { return RemoveKey(data, section, ident); });
}

// Comment lines go with the section they follow, so a comment placed just above the next header is
// erased too.
bool TIniFile::EraseSection(const QString& section) {
  return Modify(FFileName, [&](TIniData& data) {
    for (auto it = data.Sections.begin(); it != data.Sections.end(); ++it)
      if (it->Name.compare(section, Qt::CaseInsensitive) == 0) {
        data.Sections.erase(it);
        return true;
      }
    return false;
  });
}
