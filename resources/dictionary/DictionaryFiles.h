#pragma once
// Writes the dictionary files of a data directory from table definitions: FILE.DDF,
// FIELD.DDF, INDEX.DDF and FIELDEXT.DDF, through the storage engine's call interface.
//
// This is the only code that writes dictionary files from TableDefinitions.h. The table
// layer's own dictionary writer may replace it; until then the setup of a data root and the
// tests use it. What it writes:
// - FILE.DDF (97-byte records with Xf$Reserved): one record per definition, Xf$Id 1, 2, ...
//   in the given order, Xf$Name the definition's name, Xf$Loc its file name, Xf$Flags 0.
// - FIELD.DDF: one record per field (Xe$Id counted through all definitions from 1), and one
//   record of type 255 per named index (Xe$Offset = key number, Xe$Name = the name).
//   Six-byte reals are written as 6-byte strings (type 0): 255 would mark an index name.
// - FIELDEXT.DDF: for every six-byte real its file, field id and type 255.
// - INDEX.DDF: one record per key segment: file, field id, key number, part (from 0) and
//   the flags of the definition plus Segmented (all but the last part) and Extended.
// Existing dictionary files in the directory are replaced.

#include <span>
#include <string>

#include "TableDefinitions.h"

namespace servalo::dictionary {

// Directory: a native path of an existing folder. False with a readable reason when a
// definition is unsound or the engine reports a status.
bool WriteDictionaryFiles(const std::string& directory, std::span<const TTableDef* const> tables,
                          std::string* error = nullptr);

// The engine's file specification (the Create data buffer) of a definition: record length,
// page size, file flags, one 16-byte key specification per segment.
std::string BuildFileSpec(const TTableDef& table, uint16_t pageSize, uint16_t fileFlags = 0);

// Extended key type of a dictionary data type.
uint8_t KeyTypeOf(const TFieldDef& field, bool segmentOfSeveral);

}  // namespace servalo::dictionary
