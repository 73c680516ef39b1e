/*
 * Converts table definitions into the description the table layer's dictionary writer takes, and
 * passes them on in the given order. The definitions are checked before the writer is called, so
 * an unsound one leaves the directory as it was.
 */
#include "DictionarySetup.h"

namespace servalo::dictionary {

namespace {
// Makes a copy, reading each byte as one Latin-1 character, so the description does not hang on
// the definition's string views.
QString Text(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
}  // namespace

btrv::TDDFTableDef ToDDFTable(const TTableDef& table) {
  btrv::TDDFTableDef d;
  d.Name = Text(table.Name);
  d.Location = Text(table.Location);
  for (const TFieldDef& f : table.Fields)
    d.Fields.push_back({Text(f.Name), f.DataType, f.Offset, f.Size, f.Decimals, f.Flags});
  for (const TIndexDef& k : table.Indexes) {
    btrv::TDDFIndexDef index;
    index.Number = k.Number;
    index.Name = Text(k.Name);
    // Segment order is kept, as it decides how the key sorts.
    for (const TSegmentDef& s : k.Segments) index.Segments.push_back({Text(s.Field), s.Flags});
    d.Indexes.push_back(std::move(index));
  }
  return d;
}

bool WriteDictionaryFiles(const std::string& directory, std::span<const TTableDef* const> tables,
                          std::string* error) {
  // Stops at the first unsound definition and reports only its first problem.
  for (const TTableDef* t : tables) {
    const auto problems = ValidateTableDef(*t);
    if (!problems.empty()) {
      if (error) *error = problems.front();
      return false;
    }
  }
  std::vector<btrv::TDDFTableDef> described;
  described.reserve(tables.size());
  for (const TTableDef* t : tables) described.push_back(ToDDFTable(*t));
  QString dir = QString::fromStdString(directory);
  // An empty directory stays empty: a slash alone would mean the root.
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  QString why;
  if (btrv::WriteDictionary(dir, described, btrv::dvPSQLv2000, &why)) return true;
  if (error) *error = why.toStdString();
  return false;
}

}  // namespace servalo::dictionary
