// Record layouts of the technicians' postcode areas, document links and the installation article lists
// the price upkeep walks.

#include "TableDefinitions.h"

namespace servalo::dictionary {

std::span<const TTableDef* const> MasterToolTables() { return {}; }

}  // namespace servalo::dictionary
