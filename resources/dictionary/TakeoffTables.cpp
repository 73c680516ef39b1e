// Record layouts of the quantity take-off: the measurement lines of a document position
// (KZ_MAS_1.DAT), six lines per record, numbered by LFDNR from 1 under the position's key, and
// the formula library (KZ_WRS_1.DAT).
//
// The editor addresses the line fields by number: POSBER_n is field 7n+3 and POSERG_n field
// 7n+4, so the order of the rows below is part of the layout.

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

// The seven fields of line n, which starts at byte b = 61 + 72(n-1).
#define SERVALO_MAS_LINE(n, b)                      \
  {"POSBER_" #n, dtLString, (b), 61},               \
      {"POSERG_" #n, dtReal6, (b) + 61, 6},         \
      {"TNR_" #n, dtInteger, (b) + 67, 1},          \
      {"OKLAMMER_" #n, dtLogical, (b) + 68, 1},     \
      {"ZW_SUMME_" #n, dtInteger, (b) + 69, 1},     \
      {"FILLER_" #n "1", dtInteger, (b) + 70, 1},   \
      {"FILLER_" #n "2", dtInteger, (b) + 71, 1}

constexpr TFieldDef kMasFields[] = {
    {"KOMMNR", dtLString, 0, 11},
    {"LOSNR", dtLString, 11, 3},
    {"TITELNR", dtLString, 14, 11},
    {"POSNR", dtLString, 25, 11},
    {"K_KENNUNG", dtString, 36, 1},
    {"AUFMKEY", dtInteger, 37, 4},
    {"KENNUNG", dtString, 41, 1},
    {"KONTO", dtLString, 42, 16},
    {"LFDNR", dtInteger, 58, 2},
    {"ST_FORM", dtLogical, 60, 1},
    SERVALO_MAS_LINE(1, 61),
    SERVALO_MAS_LINE(2, 133),
    SERVALO_MAS_LINE(3, 205),
    SERVALO_MAS_LINE(4, 277),
    SERVALO_MAS_LINE(5, 349),
    SERVALO_MAS_LINE(6, 421),
    {"FILLER1", dtInteger, 493, 1},
    {"FILLER2", dtInteger, 494, 1},
    {"FILLER3", dtInteger, 495, 1},
    {"FILLER4", dtInteger, 496, 1},
    {"FILLER5", dtInteger, 497, 1},
};
#undef SERVALO_MAS_LINE

constexpr TSegmentDef kMasKey0[] = {{"KOMMNR", kfModifiable}, {"LOSNR", kfModifiable}, {"TITELNR", kfModifiable},
                                    {"POSNR", kfModifiable},  {"LFDNR", kfModifiable}};
constexpr TSegmentDef kMasKey1[] = {{"KENNUNG", kDupMod}, {"KONTO", kDupMod}};
constexpr TSegmentDef kMasKey2[] = {{"KENNUNG", kDupMod}, {"KOMMNR", kDupMod}};
constexpr TSegmentDef kMasKey3[] = {{"AUFMKEY", kDupMod}};
constexpr TIndexDef kMasIndexes[] = {{0, "", kMasKey0}, {1, "", kMasKey1}, {2, "", kMasKey2}, {3, "", kMasKey3}};
constexpr TTableDef kMasTable{"MAS_Table", "KZ_MAS_1.DAT", 498, kMasFields, kMasIndexes};

// The formula library (KZ_WRS_1.DAT). The file also holds views 29 and 30, which no window of
// the program reads, so they have no layout here.
#define SERVALO_FOR_SUB(i, b) {"IF_Variable_" #i, dtString, (b), 1}, {"IF_FormelNr_" #i, dtLString, (b) + 1, 6}
constexpr TFieldDef kForFields[] = {
    {"Firma", dtInteger, 0, 1},
    {"Konto", dtLString, 1, 16},
    {"Key", dtLString, 17, 31},
    {"Bezeichnung", dtLString, 48, 41},
    {"Kommnr", dtLString, 89, 11},
    {"LosNr", dtLString, 100, 3},
    {"TitelNr", dtLString, 103, 11},
    {"PosNr", dtLString, 114, 11},
    {"Kennung", dtString, 125, 1},
    {"LiefNr", dtLString, 126, 16},
    {"KZ", dtString, 142, 1},
    {"FDummy", dtInteger, 143, 1},
    {"Formel", dtLString, 144, 61},
    SERVALO_FOR_SUB(1, 205),
    SERVALO_FOR_SUB(2, 212),
    SERVALO_FOR_SUB(3, 219),
    SERVALO_FOR_SUB(4, 226),
    SERVALO_FOR_SUB(5, 233),
};
#undef SERVALO_FOR_SUB

constexpr uint16_t kForUnique = kfModifiable | kfCaseInsensitive;
constexpr uint16_t kForDup = kfDuplicates | kfModifiable | kfCaseInsensitive;
constexpr TSegmentDef kForKey0[] = {{"KZ", kForUnique}, {"Konto", kForUnique}};
constexpr TSegmentDef kForKey1[] = {{"KZ", kForDup}, {"Key", kForDup}};
constexpr TSegmentDef kForKey2[] = {{"KZ", kForDup}, {"LiefNr", kForDup}, {"Konto", kForDup}};
constexpr TSegmentDef kForKey3[] = {
    {"KZ", kForDup}, {"Kommnr", kForDup}, {"LosNr", kForDup}, {"TitelNr", kForDup}, {"PosNr", kForDup}};
constexpr TIndexDef kForIndexes[] = {{0, "", kForKey0}, {1, "", kForKey1}, {2, "", kForKey2}, {3, "", kForKey3}};
constexpr TTableDef kForTable{"FOR_Table", "KZ_WRS_1.DAT", 240, kForFields, kForIndexes};

constexpr const TTableDef* kTakeoffTables[] = {&kMasTable, &kForTable};

}  // namespace

std::span<const TTableDef* const> TakeoffTables() { return kTakeoffTables; }

}  // namespace servalo::dictionary
