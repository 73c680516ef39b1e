#pragma once
// The dictionary files of a data directory made from the table definitions: the definitions
// are turned into the table layer's neutral description and written by its dictionary
// writer (btrv::WriteDictionary), the one writer of dictionary files in the program.

#include <span>
#include <string>
#include <vector>

#include "DDFWriter.h"
#include "TableDefinitions.h"

namespace servalo::dictionary {

// The description of one definition as the dictionary writer takes it.
btrv::TDDFTableDef ToDDFTable(const TTableDef& table);

// Directory: a native path of an existing folder. Writes FILE.DDF, FIELD.DDF, INDEX.DDF and
// FIELDEXT.DDF for the tables in the given order (replacing existing ones). False with a
// readable reason when a definition is unsound or the engine refuses a write.
bool WriteDictionaryFiles(const std::string& directory, std::span<const TTableDef* const> tables,
                          std::string* error = nullptr);

}  // namespace servalo::dictionary
