// Record layouts of the devices (KZ_GER_1.DAT), outside services (KZ_FRM_1.DAT) and wage types (KZ_LHA_1.DAT).

#include "TableDefinitions.h"

namespace servalo::dictionary {

std::span<const TTableDef* const> SearchTables() { return {}; }

}  // namespace servalo::dictionary
