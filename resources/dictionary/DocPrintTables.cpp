// Record layouts of the files document printing writes: the payments received per invoice
// (KZ_ZAD_1.DAT, written by the payment statement) and the sales statistics (KZ_STA_1.DAT, one
// record per article, customer and printed document). Texts in code page 437.

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

constexpr TFieldDef kZadFields[] = {
    {"RefNr", dtInteger, 0, 4},
    {"KommNr", dtString, 4, 10},
    {"RechnNr", dtString, 14, 10},
    {"Datum", dtString, 24, 12},
    {"Gezahlt", dtFloat, 36, 8},
    {"Skonto", dtFloat, 44, 8},
    {"SkontoProz", dtFloat, 52, 8},
    {"Brutto", dtFloat, 60, 8},
    {"Filler", dtString, 68, 200},
    {"Filler2", dtString, 268, 255},
};
constexpr TSegmentDef kZadKey0[] = {{"KommNr", kMod}, {"RechnNr", kMod}, {"RefNr", kMod}};
constexpr TSegmentDef kZadKey1[] = {{"RefNr", kDupMod}};
constexpr TIndexDef kZadIndexes[] = {{0, "", kZadKey0}, {1, "", kZadKey1}};
constexpr TTableDef kZadTable{"ZAD_Table", "KZ_ZAD_1.DAT", 523, kZadFields, kZadIndexes};

// Datum is the document's date as a calendar date, so that the account keys run by date.
constexpr TFieldDef kStaFields[] = {
    {"Konto", dtString, 0, 15},
    {"DebKonto", dtString, 15, 10},
    {"Datum", dtDate, 25, 4},
    {"KommNr", dtString, 29, 10},
    {"TRNummer", dtInteger, 39, 2},
    {"Art", dtString, 41, 1},
    {"Bez1", dtString, 42, 40},
    {"Bez2", dtString, 82, 40},
    {"Menge", dtFloat, 122, 8},
    {"EP", dtFloat, 130, 8},
    {"Reserve", dtString, 138, 62},
};
constexpr TSegmentDef kStaKey0[] = {{"Konto", kDupMod}, {"Datum", kDupMod}};
constexpr TSegmentDef kStaKey1[] = {{"DebKonto", kDupMod}, {"Datum", kDupMod}};
constexpr TSegmentDef kStaKey2[] = {{"KommNr", kDupMod}, {"TRNummer", kDupMod}};
constexpr TIndexDef kStaIndexes[] = {{0, "", kStaKey0}, {1, "", kStaKey1}, {2, "", kStaKey2}};
constexpr TTableDef kStaTable{"STA_Table", "KZ_STA_1.DAT", 200, kStaFields, kStaIndexes};

constexpr const TTableDef* kDocPrintTables[] = {&kZadTable, &kStaTable};

}  // namespace

std::span<const TTableDef* const> DocPrintTables() { return kDocPrintTables; }

}  // namespace servalo::dictionary
