// Record layouts of the invoice journal (KZ_JOU_1.DAT): the current one and the earlier one with
// text dates and shorter number keys, which a file keeps until it is reorganised. Both views
// open the same file; what a file holds is told by JournalHasOldLayout (core/JournalLayout.h).

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

// Dates are packed integers (year << 16 | month << 8 | day); the single bytes before the dates
// stand where the length byte of the earlier text dates was, so both layouts share the file.
constexpr TFieldDef kJouNeuFields[] = {
    {"Firma", dtUnsigned, 0, 1},
    {"Status", dtUnsigned, 1, 1},
    {"DMerk", dtUnsigned, 2, 1},
    {"DebKonto", dtLString, 3, 11},
    {"AuftragsNr", dtLString, 14, 31},
    {"DebName", dtLString, 45, 41},
    {"DebKey", dtLString, 86, 31},
    {"DebBranche", dtLString, 117, 31},
    {"Sign1", dtUnsigned, 148, 1},
    {"AuftragsDat", dtInteger, 149, 4},
    {"ADDummy", dtString, 153, 4},
    {"DruckNr", dtLString, 157, 9},
    {"Sign2", dtUnsigned, 166, 1},
    {"DruckDatum", dtInteger, 167, 4},
    {"DDummy", dtString, 171, 4},
    {"Provision", dtReal6, 175, 6},
    {"Warenwert", dtReal6, 181, 6},
    {"RabattWert", dtReal6, 187, 6},
    {"MwStProzent1", dtReal6, 193, 6},
    {"MwStProzent2", dtReal6, 199, 6},
    {"MwStProzent3", dtReal6, 205, 6},
    {"MwStProzent4", dtReal6, 211, 6},
    {"MwStProzent5", dtReal6, 217, 6},
    {"MwstWert1", dtReal6, 223, 6},
    {"MwstWert2", dtReal6, 229, 6},
    {"MwstWert3", dtReal6, 235, 6},
    {"MwstWert4", dtReal6, 241, 6},
    {"MwstWert5", dtReal6, 247, 6},
    {"MwstSchl1", dtUnsigned, 253, 1},
    {"MwstSchl2", dtUnsigned, 254, 1},
    {"MwstSchl3", dtUnsigned, 255, 1},
    {"MwstSchl4", dtUnsigned, 256, 1},
    {"MwstSchl5", dtUnsigned, 257, 1},
    {"EinzelBtr1", dtReal6, 258, 6},
    {"EinzelBtr2", dtReal6, 264, 6},
    {"EinzelBtr3", dtReal6, 270, 6},
    {"EinzelBtr4", dtReal6, 276, 6},
    {"EinzelBtr5", dtReal6, 282, 6},
    {"Gesamtpreis", dtReal6, 288, 6},
    {"Skonto", dtLString, 294, 5},
    {"SkontoWert", dtReal6, 299, 6},
    {"Konto1_1", dtReal6, 305, 6},
    {"Konto1_2", dtReal6, 311, 6},
    {"Konto1_3", dtReal6, 317, 6},
    {"Konto1_4", dtReal6, 323, 6},
    {"Konto1_5", dtReal6, 329, 6},
    {"Konto2", dtReal6, 335, 6},
    {"FMerk", dtUnsigned, 341, 1},
    {"Herkunft", dtString, 342, 1},
    {"OPUebernahme", dtUnsigned, 343, 1},
    {"NrKey", dtLString, 344, 10},
    {"DatumKey", dtInteger, 354, 4},
    {"DateFiller", dtString, 358, 4},
    {"TRechNr", dtInteger, 362, 2},
    {"EABuch", dtUnsigned, 364, 1},
    {"Merker", dtUnsigned, 365, 1},
    {"U_Zchn", dtLString, 366, 16},
    {"Erloeskonto", dtInteger, 382, 4},
    {"Kostenstelle", dtInteger, 386, 4},
    {"Faellig_Tage", dtUnsigned, 390, 1},
    {"MwstNachf", dtReal6, 391, 6},
    {"R_Art", dtString, 397, 1},
    {"DB_Waehrung", dtUnsigned, 398, 1},
    {"EURO_JN", dtLogical, 399, 1},
    {"SkontoTage", dtInteger, 400, 2},
    {"Kostentraeger", dtInteger, 402, 4},
    {"Drucknummer", dtLString, 406, 10},
    {"Filler", dtString, 416, 66},
};

// A segment holds just a field name and flags; position and width stand in the field list of the
// table that uses it. DebKonto lies at 3 with 11 bytes in both layouts, so one array serves both.
constexpr TSegmentDef kJouKey0[] = {{"DebKonto", kDupMod}};
// Shared as well, though the key widths differ: NrKey starts at 344 in both layouts but takes 10
// bytes in the current one and 9 in the earlier one. A search value must be built for the layout
// that is open.
constexpr TSegmentDef kJouKey1[] = {{"NrKey", kDupMod}};
// Packed dates sort by calendar because the year stands in the high bits: 15 March 2024 is 2024 <<
// 16 | 3 << 8 | 15 = 132645647, and 1 April 2024 is 132645889. Within one day the entries follow
// DruckNr as text.
constexpr TSegmentDef kJouKey2[] = {{"DatumKey", kDupMod}, {"DruckNr", kDupMod}};
// Drucknummer (406, 10 bytes) is a different field from DruckNr (157, 9 bytes). The earlier layout
// has filler at 406, so this key belongs to the current layout alone.
constexpr TSegmentDef kJouKey3[] = {{"Drucknummer", kDupMod}};
// The earlier DatumKey is a 9-byte text at 353, not an integer at 354, and DruckNr is no second
// segment here. Entries of one day therefore have no defined order by print number under this key.
constexpr TSegmentDef kJouKey2Old[] = {{"DatumKey", kDupMod}};
// The main window tells the current layout by the key named "3".
constexpr TIndexDef kJouNeuIndexes[] = {{0, "0", kJouKey0}, {1, "1", kJouKey1}, {2, "2", kJouKey2}, {3, "3", kJouKey3}};

// The record length is the end of the last field: Filler starts at 416 and has 66 bytes, which
// gives 482. A new field has to be cut out of Filler, since existing files have this length.
constexpr TTableDef kJouNeuTable{"JOU_TableNeu", "KZ_JOU_1.DAT", 482, kJouNeuFields, kJouNeuIndexes};

// The earlier layout: dates are "dd.mm.yy" texts, the number key is one byte shorter, and the
// fields from 391 on stand closer together.
constexpr TFieldDef kJouOldFields[] = {
    {"Firma", dtUnsigned, 0, 1},
    {"Status", dtUnsigned, 1, 1},
    {"DMerk", dtUnsigned, 2, 1},
    {"DebKonto", dtLString, 3, 11},
    {"AuftragsNr", dtLString, 14, 31},
    {"DebName", dtLString, 45, 41},
    {"DebKey", dtLString, 86, 31},
    {"DebBranche", dtLString, 117, 31},
    {"AuftragsDat", dtLString, 148, 9},
    {"DruckNr", dtLString, 157, 9},
    {"DruckDatum", dtLString, 166, 9},
    {"Provision", dtReal6, 175, 6},
    {"Warenwert", dtReal6, 181, 6},
    {"RabattWert", dtReal6, 187, 6},
    {"MwStProzent1", dtReal6, 193, 6},
    {"MwStProzent2", dtReal6, 199, 6},
    {"MwStProzent3", dtReal6, 205, 6},
    {"MwStProzent4", dtReal6, 211, 6},
    {"MwStProzent5", dtReal6, 217, 6},
    {"MwstWert1", dtReal6, 223, 6},
    {"MwstWert2", dtReal6, 229, 6},
    {"MwstWert3", dtReal6, 235, 6},
    {"MwstWert4", dtReal6, 241, 6},
    {"MwstWert5", dtReal6, 247, 6},
    {"MwstSchl1", dtUnsigned, 253, 1},
    {"MwstSchl2", dtUnsigned, 254, 1},
    {"MwstSchl3", dtUnsigned, 255, 1},
    {"MwstSchl4", dtUnsigned, 256, 1},
    {"MwstSchl5", dtUnsigned, 257, 1},
    {"EinzelBtr1", dtReal6, 258, 6},
    {"EinzelBtr2", dtReal6, 264, 6},
    {"EinzelBtr3", dtReal6, 270, 6},
    {"EinzelBtr4", dtReal6, 276, 6},
    {"EinzelBtr5", dtReal6, 282, 6},
    {"Gesamtpreis", dtReal6, 288, 6},
    {"Skonto", dtLString, 294, 5},
    {"SkontoWert", dtReal6, 299, 6},
    {"Konto1_1", dtReal6, 305, 6},
    {"Konto1_2", dtReal6, 311, 6},
    {"Konto1_3", dtReal6, 317, 6},
    {"Konto1_4", dtReal6, 323, 6},
    {"Konto1_5", dtReal6, 329, 6},
    {"Konto2", dtReal6, 335, 6},
    {"FMerk", dtUnsigned, 341, 1},
    {"Herkunft", dtString, 342, 1},
    {"OPUebernahme", dtUnsigned, 343, 1},
    {"NrKey", dtLString, 344, 9},
    {"DatumKey", dtLString, 353, 9},
    {"TRechNr", dtInteger, 362, 2},
    {"EABuch", dtUnsigned, 364, 1},
    {"Merker", dtUnsigned, 365, 1},
    {"U_Zchn", dtLString, 366, 16},
    {"Erloeskonto", dtInteger, 382, 4},
    {"Kostenstelle", dtInteger, 386, 4},
    {"Faellig_Tage", dtUnsigned, 390, 1},
    {"SkontoTage", dtInteger, 391, 2},
    {"Kostentraeger", dtInteger, 393, 4},
    {"Filler", dtString, 397, 85},
};
// Keys 0 and 1 reuse the current segments, and key 2 has its own. A key named "3" must not be
// added here, because its presence is what marks the current layout.
constexpr TIndexDef kJouOldIndexes[] = {{0, "0", kJouKey0}, {1, "1", kJouKey1}, {2, "2", kJouKey2Old}};

// File name and record length (397 + 85 = 482) equal those of the current table, so neither tells
// the layouts apart. Opening a file with the wrong one raises no length mismatch but misreads
// fields: SkontoTage at 391 would take the first two bytes of the current MwstNachf, while the
// current SkontoTage lies at 400.
constexpr TTableDef kJouOldTable{"JOU_Table", "KZ_JOU_1.DAT", 482, kJouOldFields, kJouOldIndexes};

// Both entries name the same file, so a search of this list by file name is ambiguous; the table
// names JOU_TableNeu and JOU_Table are distinct.
constexpr const TTableDef* kJournalTables[] = {&kJouNeuTable, &kJouOldTable};

}  // namespace

// The span points at constexpr data with static storage, so it stays valid for the whole run and
// nothing has to be freed.
std::span<const TTableDef* const> JournalTables() { return kJournalTables; }

}  // namespace servalo::dictionary
