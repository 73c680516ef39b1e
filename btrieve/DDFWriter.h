#pragma once
// Writes the dictionary files of a data directory through the table layer: FILE.DDF,
// FIELD.DDF, INDEX.DDF and FIELDEXT.DDF, created as the dictionary tables of DDFMgr and
// filled with inserts, so that DDFMgr reads exactly the given definitions back.
//
// The definitions come in a neutral form that speaks the dictionary's own terms (data
// type codes, key flags), so that the layer does not know who keeps the record layouts.
// What is written:
// - FILE.DDF (with Xf$Reserved, blank, unless the version is dvSSQLv301): one record per
//   table, Xf$Id 1, 2, ... in the given order, Xf$Name, Xf$Loc, Xf$Flags 0.
// - FIELD.DDF: one record per field, Xe$Id counted through all tables from 1, and after a
//   table's fields one record of type 255 per named index (Xe$Offset = key number,
//   Xe$Name = the name, size, decimals and flags 0).
//   Six-byte reals (type 255) are written as 6-byte strings (type 0): 255 marks an index
//   name there. FIELDEXT.DDF then holds their file, field id and type 255 (XX$Dec 0).
// - INDEX.DDF: one record per key segment, keys in the given order, parts from 0: file,
//   field id, key number, part and the segment's flags plus Segmented (all but the last
//   part) and Extended.
// The files get page size 4096 and no file flags. Existing dictionary files are replaced.

#include "DDFMgr.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace btrv {

struct TDDFFieldDef {
  QString Name;
  uint8_t DataType = 0;  // dictionary type code; 255 = six-byte real
  uint16_t Offset = 0;
  uint16_t Size = 0;
  uint8_t Decimals = 0;  // decimals; the bit mask of a bit field
  uint16_t Flags = 0;    // Xe$Flags (0x04 null indicator, 0x1000 binary blob)
};

struct TDDFSegmentDef {
  QString Field;
  uint16_t Flags = 0;  // key flags without Segmented and Extended
};

struct TDDFIndexDef {
  int Number = 0;
  QString Name;  // empty: known by its number
  std::vector<TDDFSegmentDef> Segments;
};

struct TDDFTableDef {
  QString Name;      // Xf$Name
  QString Location;  // Xf$Loc
  std::vector<TDDFFieldDef> Fields;
  std::vector<TDDFIndexDef> Indexes;
};

// Directory: the data directory as the tables name it (Windows-style or native, with a
// trailing separator). False with a readable reason when a segment names no field of its
// table, a name does not fit, or the engine refuses a create or an insert; the files
// written so far are left for inspection.
bool WriteDictionary(const QString& directory, const std::vector<TDDFTableDef>& tables,
                     TDDFVersion version = dvPSQLv2000, QString* error = nullptr);

}  // namespace btrv
