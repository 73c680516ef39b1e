// Record layouts of the devices (KZ_GER_1.DAT), outside services (KZ_FRM_1.DAT) and wage types (KZ_LHA_1.DAT).
// No stored file fixes their bytes, so they are ours: fields consecutive from offset 0, texts as
// length-prefixed strings, the rest of the record reserved; key 0 the number (unique), key 1 the search term (duplicates,
// modifiable), both without regard to letter case.

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

constexpr TFieldDef kGerFields[] = {
    {"G_Konto", dtLString, 0, 16},     {"Key", dtLString, 16, 31},       {"Bezeichn", dtLString, 47, 41},
    {"Bez2", dtLString, 88, 41},       {"Gruppe", dtLString, 129, 11},   {"Einheit", dtLString, 140, 6},
    {"MwSt", dtInteger, 146, 1},       {"StdSatz", dtReal6, 147, 6},     {"Type", dtLString, 153, 21},
    {"TreibStart", dtLString, 174, 21}, {"KennGr", dtLString, 195, 21},  {"LeiKW", dtReal6, 216, 6},
    {"Gewicht", dtReal6, 222, 6},      {"LeiPS", dtReal6, 228, 6},       {"Einsatz", dtLString, 234, 31},
    {"Reserve", dtString, 265, 247},
};
constexpr TSegmentDef kGerKey0[] = {{"G_Konto", kfCaseInsensitive}};
constexpr TSegmentDef kGerKey1[] = {{"Key", kfCaseInsensitive | kfDuplicates | kfModifiable}};
constexpr TIndexDef kGerIndexes[] = {{0, "", kGerKey0}, {1, "", kGerKey1}};
constexpr TTableDef kGerTable{"GER_Table", "KZ_GER_1.DAT", 512, kGerFields, kGerIndexes};

// The long-text lines are fields 6 to 15: the position band addresses them by index.
constexpr TFieldDef kFrmFields[] = {
    {"F_Konto", dtLString, 0, 16},   {"Key", dtLString, 16, 31},      {"Bezeichn", dtLString, 47, 41},
    {"Bez2", dtLString, 88, 41},     {"Gruppe", dtLString, 129, 11},  {"Einheit", dtLString, 140, 6},
    {"LTEXT01", dtLString, 146, 81}, {"LTEXT02", dtLString, 227, 81}, {"LTEXT03", dtLString, 308, 81},
    {"LTEXT04", dtLString, 389, 81}, {"LTEXT05", dtLString, 470, 81}, {"LTEXT06", dtLString, 551, 81},
    {"LTEXT07", dtLString, 632, 81}, {"LTEXT08", dtLString, 713, 81}, {"LTEXT09", dtLString, 794, 81},
    {"LTEXT10", dtLString, 875, 81}, {"Preis", dtReal6, 956, 6},      {"Zeit", dtReal6, 962, 6},
    {"MwSt", dtInteger, 968, 1},       {"Reserve", dtString, 969, 55},
};
constexpr TSegmentDef kFrmKey0[] = {{"F_Konto", kfCaseInsensitive}};
constexpr TSegmentDef kFrmKey1[] = {{"Key", kfCaseInsensitive | kfDuplicates | kfModifiable}};
constexpr TIndexDef kFrmIndexes[] = {{0, "", kFrmKey0}, {1, "", kFrmKey1}};
constexpr TTableDef kFrmTable{"FRM_Table", "KZ_FRM_1.DAT", 1024, kFrmFields, kFrmIndexes};

constexpr TFieldDef kLhaFields[] = {
    {"Konto", dtLString, 0, 6},     {"Key", dtLString, 6, 31},     {"Bezeichn", dtLString, 37, 41},
    {"Bez2", dtLString, 78, 41},    {"Gruppe", dtLString, 119, 11}, {"MwSt", dtInteger, 130, 1},
    {"Lohn", dtReal6, 131, 6},      {"ZulProz", dtReal6, 137, 6},  {"Zul1", dtReal6, 143, 6},
    {"Zul2", dtReal6, 149, 6},      {"Zul3", dtReal6, 155, 6},     {"Gesamt", dtReal6, 161, 6},
    {"K_L_a", dtLogical, 167, 1},   {"Reserve", dtString, 168, 88},
};
constexpr TSegmentDef kLhaKey0[] = {{"Konto", kfCaseInsensitive}};
constexpr TSegmentDef kLhaKey1[] = {{"Key", kfCaseInsensitive | kfDuplicates | kfModifiable}};
constexpr TIndexDef kLhaIndexes[] = {{0, "", kLhaKey0}, {1, "", kLhaKey1}};
constexpr TTableDef kLhaTable{"LHA_Table", "KZ_LHA_1.DAT", 256, kLhaFields, kLhaIndexes};

constexpr const TTableDef* kSearchTables[] = {&kGerTable, &kLhaTable, &kFrmTable};

}  // namespace

std::span<const TTableDef* const> SearchTables() { return kSearchTables; }

}  // namespace servalo::dictionary
