#pragma once
// The control's own small reader of the data dictionary (FILE.DDF, FIELD.DDF, INDEX.DDF and,
// when present, FIELDEXT.DDF of a directory), through the engine. It reads one table
// definition: its file id and location, its fields in offset order and its key segments.
// A definition read is remembered process-wide while the dictionary's files (and their logs)
// keep their inode, size and modification time; files changed within the last two seconds are
// always read anew, as the file system's clock may not have moved since.

#include <QString>

#include <vector>

#include "TVAFieldCodec.h"

struct TVADictionarySegment {
  int Number = 0;   // key number
  int Part = 0;     // segment number within the key
  int FieldId = 0;
  int Flags = 0;
};

struct TVADictionaryTable {
  int FileId = 0;
  QString Location;
  std::vector<TVAField> Fields;
  std::vector<TVADictionarySegment> Segments;  // by key number and part
};

class TVADictionary {
 public:
  // The status of a dictionary that cannot be read or does not hold the table.
  static constexpr int kDictionaryError = 35;

  // 0, or kDictionaryError with Error saying why. WithSegments reads INDEX.DDF too.
  static int ReadTable(const QString& ddfPath, const QString& tableName, bool withSegments,
                       TVADictionaryTable& table, QString& error);
  // Directory + name with one separator between them.
  static QString Join(const QString& directory, const QString& name);

 private:
  static int ReadFromFiles(const QString& ddfPath, const QString& tableName, bool withSegments,
                           TVADictionaryTable& table, QString& error, bool& extRead);
};
