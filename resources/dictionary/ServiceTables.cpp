// Record layouts of the services (KZ_LEI_1.DAT) and their bills of material.

#include "TableDefinitions.h"

namespace servalo::dictionary {

std::span<const TTableDef* const> ServiceTables() { return {}; }

}  // namespace servalo::dictionary
