// Record layout of the open items (KZ_OP_1.DAT, file 41). The program only reads the file (the
// open-items window); its writer is outside the program. The fields are those the window relies
// on, at their places in the 487-byte record; the bytes between them are kept as fillers.
// Dates are day counts (8-byte floats, 0 = none), amounts 6-byte reals, BelegNr and Buchtext
// length-prefixed texts, EinAus and Konto blank-padded.

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

constexpr TFieldDef kOpFields[] = {
    {"Filler1", dtString, 0, 6},
    {"EinAus", dtString, 6, 1},       // "A" customer items, "E" supplier items
    {"Konto", dtString, 7, 10},
    {"Filler2", dtString, 17, 40},
    {"Belegdatum", dtFloat, 57, 8},
    {"BelegNr", dtLString, 65, 10},
    {"Buchtext", dtLString, 75, 50},
    {"Filler3", dtString, 125, 63},
    {"ZlGerWartet", dtFloat, 188, 8},  // expected payment: the due date shown
    {"Filler4", dtString, 196, 24},
    {"Brutto1", dtReal6, 220, 6},
    {"Filler5", dtString, 226, 66},
    {"Nochoffen", dtReal6, 292, 6},
    {"Bezahlt", dtReal6, 298, 6},
    {"Filler6", dtString, 304, 22},
    {"Mahnstufe", dtUnsigned, 326, 1},  // 0-4
    {"Mahndate1", dtFloat, 327, 8},
    {"Mahndate2", dtFloat, 335, 8},
    {"Mahndate3", dtFloat, 343, 8},
    {"RADate", dtFloat, 351, 8},        // the date of level 4
    {"Filler7", dtString, 359, 128},
};
constexpr TSegmentDef kOpKey0[] = {
    {"EinAus", kDupMod}, {"Konto", kDupMod}, {"Belegdatum", kDupMod}, {"BelegNr", kDupMod}};
constexpr TIndexDef kOpIndexes[] = {{0, "", kOpKey0}};
constexpr TTableDef kOpTable{"OP_Table", "KZ_OP_1.DAT", 487, kOpFields, kOpIndexes};

constexpr const TTableDef* kOpenItemTables[] = {&kOpTable};

}  // namespace

std::span<const TTableDef* const> OpenItemTables() { return kOpenItemTables; }

}  // namespace servalo::dictionary
