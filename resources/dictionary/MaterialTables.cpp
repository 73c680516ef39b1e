// Record layouts of the material (KZ_MAT_1.DAT), stock, article groups, long texts and supplier prices.

#include "TableDefinitions.h"

namespace servalo::dictionary {

std::span<const TTableDef* const> MaterialTables() { return {}; }

}  // namespace servalo::dictionary
