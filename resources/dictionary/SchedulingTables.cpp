// The scheduling entries (KZ_WPN_1.DAT, file 84), written by the scheduling library: one copy
// of an open fault-service order ("S") or a maintenance plan entry ("P") per record, rebuilt
// from its source whenever the scheduling window is refreshed. Texts in code page 437;
// date-times are 8-byte day counts with the time of day as fraction.

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

constexpr TFieldDef kWpnFields[] = {
    {"KZ", dtString, 0, 1},
    {"Satzzaehler", dtInteger, 1, 4},
    {"SatzNr", dtInteger, 5, 4},
    {"MonteurNr", dtString, 9, 10},
    {"MonteurName", dtString, 19, 40},
    {"vonDateTime", dtFloat, 59, 8},
    {"bisDateTime", dtFloat, 67, 8},
    {"VorgabeZeit", dtFloat, 75, 8},
    {"PlanQuaX", dtString, 83, 5},
    {"PlanQuaY", dtString, 88, 5},
    {"KundenNr", dtString, 93, 10},
    {"ProjNr", dtString, 103, 4},
    {"StOrtNr", dtString, 107, 4},
    {"AnlNr", dtString, 111, 3},
    {"VertragNr", dtString, 114, 3},
    {"Anmerkung", dtString, 117, 40},
};
// Every key allows duplicates and may change: the rebuild rewrites entries in place.
constexpr TSegmentDef kWpnKey0[] = {{"KZ", kDupMod}, {"Satzzaehler", kDupMod}};
constexpr TSegmentDef kWpnKey1[] = {{"MonteurNr", kDupMod}, {"vonDateTime", kDupMod}, {"bisDateTime", kDupMod}};
constexpr TSegmentDef kWpnKey2[] = {{"MonteurNr", kDupMod}, {"PlanQuaX", kDupMod}, {"PlanQuaY", kDupMod}};
constexpr TIndexDef kWpnIndexes[] = {{0, "0", kWpnKey0}, {1, "1", kWpnKey1}, {2, "2", kWpnKey2}};
constexpr TTableDef kWpnTable{"WN_WPN", "KZ_WPN_1.DAT", 157, kWpnFields, kWpnIndexes};

constexpr const TTableDef* kSchedulingTables[] = {&kWpnTable};

}  // namespace

std::span<const TTableDef* const> SchedulingTables() { return kSchedulingTables; }

}  // namespace servalo::dictionary
