// Record layouts of the technicians' postcode areas (KZ_PLM_1.DAT), the files and folders linked to
// accounts and projects (KZ_BAZ_1.DAT) and the article lists of installations that the price upkeep
// walks (KZ_WAL_1.DAT).

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

// One postcode area of one technician; the pair is unique whatever the letter case.
constexpr TFieldDef kPlmFields[] = {
    {"Konto", dtString, 0, 15},
    {"PLZData", dtString, 15, 11},
};
constexpr TSegmentDef kPlmKey0[] = {{"Konto", kfModifiable | kfCaseInsensitive},
                                    {"PLZData", kfModifiable | kfCaseInsensitive}};
constexpr TIndexDef kPlmIndexes[] = {{0, "", kPlmKey0}};
constexpr TTableDef kPlmTable{"PLM_Table", "KZ_PLM_1.DAT", 26, kPlmFields, kPlmIndexes};

// One linked file or folder; lfdNr runs 1, 2, 3 ... without gaps within an owner.
constexpr TFieldDef kBazFields[] = {
    {"KZ", dtString, 0, 1},
    {"Konto", dtString, 1, 15},
    {"KommNr", dtString, 16, 15},
    {"Kategorie", dtString, 31, 20},
    {"lfdNr", dtInteger, 51, 2},
    {"Anlage", dtDate, 53, 4},
    {"letzteAenderung", dtDate, 57, 4},
    {"Dokument", dtString, 61, 255},
    {"Bemerkung", dtString, 316, 255},
    {"Dateitype", dtString, 571, 80},
    {"istVerzeichnis", dtInteger, 651, 1},
};
constexpr TSegmentDef kBazKey0[] = {{"KZ", kfDuplicates | kfModifiable},
                                    {"Konto", kfDuplicates | kfModifiable},
                                    {"lfdNr", kfDuplicates | kfModifiable}};
constexpr TIndexDef kBazIndexes[] = {{0, "", kBazKey0}};
constexpr TTableDef kBazTable{"BAZ_Table", "KZ_BAZ_1.DAT", 652, kBazFields, kBazIndexes};

// One material or service line of an installation's article list. The texts are stored as the
// program holds them, without code-page conversion.
constexpr TFieldDef kWalFields[] = {
    {"idx", dtFloat, 0, 8},
    {"ProjNr", dtInteger, 8, 4},
    {"Bez1", dtString, 12, 40},
    {"Bez2", dtString, 52, 40},
    {"StOrtNr", dtString, 92, 4},
    {"AnlNr", dtString, 96, 3},
    {"VertragNr", dtString, 99, 3},
    {"lfdNr", dtAutoInc, 102, 4},
    {"KZ", dtString, 106, 1},
    {"Konto", dtString, 107, 15},
    {"Menge", dtFloat, 122, 8},
    {"Einheit", dtString, 130, 6},
    {"EK", dtFloat, 136, 8},
    {"Faktor", dtFloat, 144, 8},
    {"EP", dtFloat, 152, 8},
    {"GES", dtFloat, 160, 8},
    {"Dummy", dtString, 168, 40},
};
constexpr TSegmentDef kWalKey0[] = {{"ProjNr", kfDuplicates | kfModifiable},
                                    {"StOrtNr", kfDuplicates | kfModifiable},
                                    {"AnlNr", kfDuplicates | kfModifiable},
                                    {"idx", kfDuplicates | kfModifiable}};
constexpr TSegmentDef kWalKey1[] = {{"lfdNr", kfModifiable}};
constexpr TIndexDef kWalIndexes[] = {{0, "", kWalKey0}, {1, "", kWalKey1}};
constexpr TTableDef kWalTable{"WN_ALI", "KZ_WAL_1.DAT", 208, kWalFields, kWalIndexes,
                              TTextCodePage::Unconverted};

constexpr const TTableDef* kMasterToolTables[] = {&kPlmTable, &kBazTable, &kWalTable};

}  // namespace

std::span<const TTableDef* const> MasterToolTables() { return kMasterToolTables; }

}  // namespace servalo::dictionary
