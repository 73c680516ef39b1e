// Record layout of the tender ordinal-number layouts (KZ_GAE_1.DAT): per project the layout of
// its ordinal numbers (OZ) in up to seven parts, each with its type, caption, length, number
// and alignment. The document rebuild carries a project's layout over by field name.

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

#define SERVALO_GAE_PART(n, at)                                                                     \
  {"Typ" #n, dtInteger, (at), 1}, {"Bez" #n, dtLString, (at) + 1, 21}, {"len" #n, dtInteger, (at) + 22, 1}, \
      {"num" #n, dtInteger, (at) + 23, 1}, {"Ausrichtung" #n, dtInteger, (at) + 24, 1}

constexpr TFieldDef kGaeFields[] = {
    {"KommNr", dtLString, 0, 11},
    {"OZ", dtLString, 11, 31},
    SERVALO_GAE_PART(1, 42),
    SERVALO_GAE_PART(2, 67),
    SERVALO_GAE_PART(3, 92),
    SERVALO_GAE_PART(4, 117),
    SERVALO_GAE_PART(5, 142),
    SERVALO_GAE_PART(6, 167),
    SERVALO_GAE_PART(7, 192),
};

#undef SERVALO_GAE_PART

constexpr TSegmentDef kGaeKey0[] = {{"KommNr", kfModifiable}};
constexpr TIndexDef kGaeIndexes[] = {{0, "", kGaeKey0}};
constexpr TTableDef kGaeTable{"GAE_Table", "KZ_GAE_1.DAT", 217, kGaeFields, kGaeIndexes};

constexpr const TTableDef* kTenderTables[] = {&kGaeTable};

}  // namespace

std::span<const TTableDef* const> TenderTables() { return kTenderTables; }

}  // namespace servalo::dictionary
