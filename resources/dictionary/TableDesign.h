#pragma once
// Tables of the master-data tools designed from the program's own record layouts (the
// dictionary compiled into the program), so that a tool opens its files through the data
// module without reading the data root's dictionary first. Field offsets are the layout's;
// texts convert as the layout's code page says.

#include <string_view>

namespace btrv {
class TBTRVTable;
}

namespace MasterDataTables {
// False when the program knows no layout of that name (the table is left as it was).
bool DesignFromDefinition(btrv::TBTRVTable& table, std::string_view definitionName);
}  // namespace MasterDataTables
