// Files of the application core: the users file KZ_BEN_1.DAT (file number 40), one record of
// 462 bytes per user and company, every text fixed length and blank-padded.

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

constexpr TFieldDef kBenFields[] = {
    {"Firma", dtInteger, 0, 1},
    {"KZ", dtString, 1, 1},
    {"Name", dtString, 2, 15},
    {"Kennwort", dtString, 17, 15},
    {"Kurzzeichen", dtString, 32, 10},
    {"lDatum", dtString, 42, 10},
    {"lZeit", dtString, 52, 20},
    {"Drucker", dtString, 72, 20},
    {"Gruppe", dtString, 92, 15},
    {"Zk", dtString, 107, 255},
    {"LastMandant", dtString, 362, 10},
    {"LastFirma", dtString, 372, 10},
    {"Deb", dtString, 382, 1},
    {"Kre", dtString, 383, 1},
    {"Per", dtString, 384, 1},
    {"Dummy1", dtString, 385, 77},
};

// Key 0: record kind, company, login name; one record per user and company.
constexpr TSegmentDef kBenKey0[] = {{"KZ", 0}, {"Firma", 0}, {"Name", 0}};
constexpr TIndexDef kBenIndexes[] = {{0, "", kBenKey0}};

constexpr TTableDef kBenTable{"BEN_Table", "KZ_BEN_1.DAT", 462, kBenFields, kBenIndexes};

constexpr const TTableDef* kCoreTables[] = {&kBenTable};

}  // namespace

std::span<const TTableDef* const> CoreTables() { return kCoreTables; }

}  // namespace servalo::dictionary
