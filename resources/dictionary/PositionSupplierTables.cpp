// Record layout of the supplier assignments of document positions (KZ_PAF_1.DAT): one fixed
// record per supplier assigned to a position number of a project. The window that keeps them
// reads key 0 (project, position, supplier); key 1 (project, supplier, position) serves a
// supplier's view. Both keys allow the same supplier twice on one position.

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

constexpr TFieldDef kPafFields[] = {
    {"ProjektNr", dtString, 0, 15},
    {"LosNr", dtString, 15, 2},
    {"TitelNr", dtString, 17, 10},
    {"PositionsNr", dtString, 27, 10},
    {"LieferantNr", dtString, 37, 8},
    {"LiefName", dtString, 45, 30},
    {"Dummy", dtString, 75, 25},
};

constexpr TSegmentDef kPafKey0[] = {{"ProjektNr", kDupMod}, {"PositionsNr", kDupMod}, {"LieferantNr", kDupMod}};
constexpr TSegmentDef kPafKey1[] = {{"ProjektNr", kDupMod}, {"LieferantNr", kDupMod}, {"PositionsNr", kDupMod}};
constexpr TIndexDef kPafIndexes[] = {{0, "", kPafKey0}, {1, "", kPafKey1}};
constexpr TTableDef kPafTable{"PAF_Table", "KZ_PAF_1.DAT", 100, kPafFields, kPafIndexes};

constexpr const TTableDef* kPositionSupplierTables[] = {&kPafTable};

}  // namespace

std::span<const TTableDef* const> PositionSupplierTables() { return kPositionSupplierTables; }

}  // namespace servalo::dictionary
