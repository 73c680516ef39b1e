// Record layouts around a project besides its head and chain: the payment terms per part invoice
// (KZ_ZBD_1.DAT), the tender heads (KZ_FVK_1.DAT) and the register of linked documents
// (KZ_DOC_1.DAT). All three keep their byte layouts exactly, with texts in code page 437; the
// register's dates are day counts written as decimal text.

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

// Flags for a key segment whose value may occur in several records and may change when a record is
// updated. Keys below that leave out kfDuplicates are unique, so using this constant for them
// would drop that rule.
constexpr uint16_t kDupMod = kfDuplicates | kfModifiable;

// Each field starts where the one before it ends, and the last end is the record length:
// SkontoText at 39 with 78 bytes ends at 117, the length given in kZbdTable. Widening a field
// would shift all later offsets and misread existing records.
constexpr TFieldDef kZbdFields[] = {
    {"KommNr", dtString, 0, 10},      {"TRNummer", dtInteger, 10, 2},
    {"Konto", dtString, 12, 15},      {"SkontoProz", dtFloat, 27, 8},
    {"SkontoTage", dtInteger, 35, 2}, {"FaelligTage", dtInteger, 37, 2},
    {"SkontoText", dtString, 39, 78},
};
// Unique as a pair: one KommNr may occur with several TRNummer values, but the same KommNr and
// TRNummer cannot be stored twice.
constexpr TSegmentDef kZbdKey0[] = {{"KommNr", kfModifiable}, {"TRNummer", kfModifiable}};
constexpr TSegmentDef kZbdKey1[] = {{"Konto", kDupMod}};
constexpr TIndexDef kZbdIndexes[] = {{0, "0", kZbdKey0}, {1, "1", kZbdKey1}};
constexpr TTableDef kZbdTable{"ZBD_Table", "KZ_ZBD_1.DAT", 117, kZbdFields, kZbdIndexes};

// The record is packed without alignment gaps: the doubles from Lohn on start at the odd offset
// 855, so an ordinary aligned struct does not match it. Filler at 951 with 40 bytes closes it at
// 991.
constexpr TFieldDef kFvkFields[] = {
    {"KommNr", dtString, 0, 10},       {"Konto", dtString, 10, 15},
    {"AusNr", dtString, 25, 15},       {"AusNrID", dtAutoInc, 40, 4},
    {"ErstePos", dtInteger, 44, 4},    {"LetztePos", dtInteger, 48, 4},
    {"Datum", dtDate, 52, 4},          {"Name1", dtString, 56, 40},
    {"Name2", dtString, 96, 40},       {"Name3", dtString, 136, 40},
    {"Name4", dtString, 176, 40},      {"Strasse", dtString, 216, 40},
    {"Plz", dtString, 256, 8},         {"Ort", dtString, 264, 40},
    {"Betr1", dtString, 304, 50},      {"Betr2", dtString, 354, 50},
    {"Betr3", dtString, 404, 50},      {"Betr4", dtString, 454, 50},
    {"Betr5", dtString, 504, 50},      {"Eintext", dtString, 554, 128},
    {"Austext", dtString, 682, 128},   {"IZeichen", dtString, 810, 15},
    {"UZeichen", dtString, 825, 15},   {"Zuschlag", dtString, 840, 15},
    {"Lohn", dtFloat, 855, 8},         {"Material", dtFloat, 863, 8},
    {"Fremdlei", dtFloat, 871, 8},     {"Geraet", dtFloat, 879, 8},
    {"Sonstiges", dtFloat, 887, 8},    {"Festpreis", dtFloat, 895, 8},
    {"Prozent", dtFloat, 903, 8},      {"Netto", dtFloat, 911, 8},
    {"MwstProz", dtFloat, 919, 8},     {"MwstWert", dtFloat, 927, 8},
    {"Brutto", dtFloat, 935, 8},       {"Zwischensumme", dtFloat, 943, 8},
    {"Filler", dtString, 951, 40},
};
constexpr TSegmentDef kFvkKey0[] = {{"KommNr", kDupMod}};
constexpr TSegmentDef kFvkKey1[] = {{"Konto", kDupMod}};
// AusNr must be unique but may be changed, while key 0 lets several heads share one KommNr.
constexpr TSegmentDef kFvkKey2[] = {{"AusNr", kfModifiable}};
constexpr TSegmentDef kFvkKey3[] = {{"Datum", kDupMod}};
constexpr TSegmentDef kFvkKey4[] = {{"Name1", kDupMod}};
constexpr TSegmentDef kFvkKey5[] = {{"Strasse", kDupMod}};
constexpr TSegmentDef kFvkKey6[] = {{"Plz", kDupMod}};
constexpr TSegmentDef kFvkKey7[] = {{"Ort", kDupMod}};
// With no flags the key allows neither duplicates nor changes, so the automatically counted
// AusNrID still finds a head after its AusNr was changed.
constexpr TSegmentDef kFvkKey8[] = {{"AusNrID", 0}};
constexpr TIndexDef kFvkIndexes[] = {{0, "0", kFvkKey0}, {1, "1", kFvkKey1}, {2, "2", kFvkKey2},
                                     {3, "3", kFvkKey3}, {4, "4", kFvkKey4}, {5, "5", kFvkKey5},
                                     {6, "6", kFvkKey6}, {7, "7", kFvkKey7}, {8, "8", kFvkKey8}};
constexpr TTableDef kFvkTable{"FVK_Table", "KZ_FVK_1.DAT", 991, kFvkFields, kFvkIndexes};

// SendeDatum is an 8-byte float, unlike the text fields datum and letzteAenderung, so the two
// forms need different conversions.
constexpr TFieldDef kDocFields[] = {
    {"KZ", dtString, 0, 1},               {"konto", dtString, 1, 15},
    {"key", dtString, 16, 30},            {"Kommnr", dtString, 46, 10},
    {"Kategorie", dtString, 56, 20},      {"datum", dtString, 76, 8},
    {"letzteAenderung", dtString, 84, 8}, {"Textname", dtString, 92, 64},
    {"betr1", dtString, 156, 64},         {"betr2", dtString, 220, 64},
    {"Name1", dtString, 284, 30},         {"Name2", dtString, 314, 30},
    {"Name3", dtString, 344, 30},         {"Name4", dtString, 374, 30},
    {"Strasse", dtString, 404, 30},       {"Ort", dtString, 434, 30},
    {"kopfzeile", dtString, 464, 64},     {"fusszeile", dtString, 528, 64},
    {"anrede", dtString, 592, 64},        {"standardtext", dtString, 656, 64},
    {"abzeile", dtInteger, 720, 2},       {"ausrichtung", dtInteger, 722, 2},
    {"SendeStatus", dtUnsigned, 724, 1},  {"SendeDatum", dtFloat, 725, 8},
    {"filler", dtString, 733, 6},
};
constexpr TSegmentDef kDocKey0[] = {{"KZ", kDupMod}, {"konto", kDupMod}};
constexpr TSegmentDef kDocKey1[] = {{"KZ", kDupMod}, {"key", kDupMod}};
constexpr TSegmentDef kDocKey2[] = {{"anrede", kDupMod}};
// A text key compares characters, not numbers: with both texts starting at the first byte, "9999"
// sorts behind "10000". The order is by day only among counts with the same number of digits.
constexpr TSegmentDef kDocKey3[] = {{"datum", kDupMod}};
// KommNr stands first, so a project's documents lie together, grouped by Kategorie; key 5 gathers
// a Kategorie across projects.
constexpr TSegmentDef kDocKey4[] = {{"Kommnr", kDupMod}, {"Kategorie", kDupMod}};
constexpr TSegmentDef kDocKey5[] = {{"Kategorie", kDupMod}};
// All six keys allow duplicates, so a key value alone does not identify one register record.
constexpr TIndexDef kDocIndexes[] = {{0, "0", kDocKey0}, {1, "1", kDocKey1}, {2, "2", kDocKey2},
                                     {3, "3", kDocKey3}, {4, "4", kDocKey4}, {5, "5", kDocKey5}};
constexpr TTableDef kDocTable{"DOC_Table", "KZ_DOC_1.DAT", 739, kDocFields, kDocIndexes};

constexpr const TTableDef* kProjectTables[] = {&kZbdTable, &kFvkTable, &kDocTable};

}  // namespace

// The span points at constant static data and stays valid for the whole run; callers own nothing.
std::span<const TTableDef* const> ProjectTables() { return kProjectTables; }

}  // namespace servalo::dictionary
