// Record layouts of the the invoice journal (KZ_JOU_1.DAT).

#include "TableDefinitions.h"

namespace servalo::dictionary {

std::span<const TTableDef* const> JournalTables() { return {}; }

}  // namespace servalo::dictionary
