// Record layouts of the addresses of customers, suppliers and staff (KZ_ADR_1.DAT), their extension rows
// (KZ_ADL_1.DAT) and the suppliers' access data (KZ_ADD_1.DAT).

#include "TableDefinitions.h"

namespace servalo::dictionary {

std::span<const TTableDef* const> AddressTables() { return {}; }

}  // namespace servalo::dictionary
