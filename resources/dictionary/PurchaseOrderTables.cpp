// Record layouts of the purchase orders: positions (KZ_BPO_1.DAT) and heads (KZ_BKO_1.DAT). The
// program only reads them (the order overview of the page editor); they are written by the
// purchasing product, whose layout they keep byte for byte: texts are fixed-length and in code
// page 437, amounts are doubles, dates the engine's day-month-year.

#include "TableDefinitions.h"

namespace servalo::dictionary {

namespace {

// The fields follow each other without gaps, so numbers lie unaligned: Counter takes bytes 3 to 6
// and the first double starts at 187. Values have to be copied out of the record rather than read
// through a cast pointer. Dummy at 397 with 35 bytes completes the 432 bytes.
constexpr TFieldDef kBpoFields[] = {
    {"SE", dtString, 0, 1},
    {"Kz", dtString, 1, 1},
    {"Kennung", dtString, 2, 1},
    {"Counter", dtInteger, 3, 4},
    {"BestellNr", dtString, 7, 10},
    {"LieferantNr", dtString, 17, 10},
    {"DebNr", dtString, 27, 10},
    {"ArtikelNr", dtString, 37, 15},
    {"ArtBestellNr", dtString, 52, 15},
    {"KommNr", dtString, 67, 10},
    {"LosNr", dtString, 77, 2},
    {"TitelNr", dtString, 79, 10},
    {"PosNr", dtString, 89, 10},
    {"Bez", dtString, 99, 82},
    {"Einheit", dtString, 181, 6},
    {"Preiseinheit", dtFloat, 187, 8},
    {"BMenge", dtFloat, 195, 8},
    {"AMenge", dtFloat, 203, 8},
    {"AufMenge", dtFloat, 211, 8},
    {"LMenge", dtFloat, 219, 8},
    {"RMenge", dtFloat, 227, 8},
    {"BuchMenge", dtFloat, 235, 8},
    {"EPreis", dtFloat, 243, 8},
    {"VPreis", dtFloat, 251, 8},
    {"Rabatt", dtFloat, 259, 8},
    {"RabattPro", dtFloat, 267, 8},
    {"GPreis", dtFloat, 275, 8},
    {"MwStSchl", dtInteger, 283, 2},
    {"LiefTermin", dtFloat, 285, 8},
    {"NaechsterLiefTermin", dtFloat, 293, 8},
    {"Status", dtUnsigned, 301, 1},
    {"LagerNr", dtString, 302, 10},
    {"BuchArt", dtString, 312, 1},
    {"AusAuftrag", dtLogical, 313, 1},
    {"gebucht", dtLogical, 314, 1},
    {"bestellen", dtUnsigned, 315, 1},
    {"posBestellt", dtLogical, 316, 1},
    {"PosArt", dtString, 317, 1},
    {"KupferDEL", dtFloat, 318, 8},
    {"KupferPreis", dtFloat, 326, 8},
    {"KupferGES", dtFloat, 334, 8},
    {"KupferJN", dtLogical, 342, 1},
    {"AktMenge", dtFloat, 343, 8},
    {"bearbeitet", dtString, 351, 1},
    {"Bez2", dtString, 352, 40},
    {"StatDr", dtUnsigned, 392, 1},
    {"PosSelbst", dtInteger, 393, 4},
    {"Dummy", dtString, 397, 35},
};

// All four position keys begin with SE, so a search needs its value before any other. With SE and
// BestellNr fixed, the positions of one order follow in Counter order; BestellNr has the same 10
// bytes here as in the head record, which links the two files.
constexpr TSegmentDef kBpoKey0[] = {{"SE", kDupMod}, {"BestellNr", kDupMod}, {"Counter", kDupMod}};
constexpr TSegmentDef kBpoKey1[] = {{"SE", kDupMod}, {"KommNr", kDupMod}, {"Counter", kDupMod}};
constexpr TSegmentDef kBpoKey2[] = {
    {"SE", kDupMod}, {"LieferantNr", kDupMod}, {"BestellNr", kDupMod}, {"ArtBestellNr", kDupMod}};
// RMenge is a double and sorts by value, so within one SE and LieferantNr the positions above a
// given quantity lie next to each other.
constexpr TSegmentDef kBpoKey3[] = {{"SE", kDupMod}, {"LieferantNr", kDupMod}, {"RMenge", kDupMod}};
constexpr TIndexDef kBpoIndexes[] = {{0, "0", kBpoKey0}, {1, "1", kBpoKey1}, {2, "2", kBpoKey2}, {3, "3", kBpoKey3}};

constexpr TTableDef kBpoTable{"BPO_Table", "KZ_BPO_1.DAT", 432, kBpoFields, kBpoIndexes};

// Four dates occur twice: Anlage, Termin, Lieferung and Ausgang as 8-byte floats from 501, and
// with a leading B as 4-byte engine dates from 1021. The sums form three blocks of five doubles,
// 40 bytes apart: number n of Netto, MwSt and Brutto lies at 878, 918 and 958 plus 8 * (n - 1), so
// the third ones are at 894, 934 and 974.
constexpr TFieldDef kBkoFields[] = {
    {"BestellNr", dtString, 0, 10},
    {"LiefNr", dtString, 10, 10},
    {"Anrede", dtString, 20, 30},
    {"Name1", dtString, 50, 30},
    {"Name2", dtString, 80, 30},
    {"Strasse", dtString, 110, 30},
    {"Ort", dtString, 140, 30},
    {"Kundenbez", dtString, 170, 30},
    {"KommNr", dtString, 200, 10},
    {"BEZ1", dtString, 210, 50},
    {"BEZ2", dtString, 260, 50},
    {"LieferNr", dtString, 310, 10},
    {"LieferAnrede", dtString, 320, 30},
    {"Liefername1", dtString, 350, 30},
    {"LieferName2", dtString, 380, 30},
    {"LieferStrasse", dtString, 410, 30},
    {"LieferOrt", dtString, 440, 30},
    {"Zustaendig", dtString, 470, 30},
    {"BStatus", dtUnsigned, 500, 1},
    {"Anlage", dtFloat, 501, 8},
    {"Termin", dtFloat, 509, 8},
    {"Lieferung", dtFloat, 517, 8},
    {"Ausgang", dtFloat, 525, 8},
    {"UnserZeichen", dtString, 533, 15},
    {"Lager", dtString, 548, 10},
    {"Warenwert", dtFloat, 558, 8},
    {"Zuschlag", dtFloat, 566, 8},
    {"Fracht", dtFloat, 574, 8},
    {"Gewicht", dtFloat, 582, 8},
    {"Netto", dtFloat, 590, 8},
    {"MwSt", dtFloat, 598, 8},
    {"Gesamt", dtFloat, 606, 8},
    {"Druck", dtLogical, 614, 1},
    {"verbuchLager", dtLogical, 615, 1},
    {"verbuchFibu", dtLogical, 616, 1},
    {"verbuchStatistik", dtLogical, 617, 1},
    {"verbuchDirekt", dtLogical, 618, 1},
    {"verbuchNachkalk", dtLogical, 619, 1},
    {"verbuchOP", dtLogical, 620, 1},
    {"Streckenlieferung", dtLogical, 621, 1},
    {"EinText", dtString, 622, 128},
    {"AusText", dtString, 750, 128},
    {"Netto1Summe", dtFloat, 878, 8},
    {"Netto2Summe", dtFloat, 886, 8},
    {"Netto3Summe", dtFloat, 894, 8},
    {"Netto4Summe", dtFloat, 902, 8},
    {"Netto5Summe", dtFloat, 910, 8},
    {"MwSt1Summe", dtFloat, 918, 8},
    {"MwSt2Summe", dtFloat, 926, 8},
    {"MwSt3Summe", dtFloat, 934, 8},
    {"MwSt4Summe", dtFloat, 942, 8},
    {"MwSt5Summe", dtFloat, 950, 8},
    {"Brutto1Summe", dtFloat, 958, 8},
    {"Brutto2Summe", dtFloat, 966, 8},
    {"Brutto3Summe", dtFloat, 974, 8},
    {"Brutto4Summe", dtFloat, 982, 8},
    {"Brutto5Summe", dtFloat, 990, 8},
    {"BRechNr", dtString, 998, 10},
    {"FaelligTage", dtInteger, 1008, 2},
    {"SkontoTage", dtInteger, 1010, 2},
    {"SkontoProz", dtFloat, 1012, 8},
    {"KZ", dtString, 1020, 1},
    {"BAnlage", dtDate, 1021, 4},
    {"BTermin", dtDate, 1025, 4},
    {"BLieferung", dtDate, 1029, 4},
    {"BAusgang", dtDate, 1033, 4},
    {"Dummy", dtString, 1037, 216},
};

// The only unique key of the heads: a BestellNr leads to at most one record, though the number
// itself may be changed. The other five keys can return several heads for one value.
constexpr TSegmentDef kBkoKey0[] = {{"BestellNr", kfModifiable}};
constexpr TSegmentDef kBkoKey1[] = {{"KommNr", kDupMod}};
// LiefNr is the field at 10, not the similarly named LieferNr at 310, which belongs to the block
// of Liefer fields.
constexpr TSegmentDef kBkoKey2[] = {{"LiefNr", kDupMod}};
// Sorts by the float Termin at 509, not by the engine date BTermin at 1025, so a search value must
// be an 8-byte float.
constexpr TSegmentDef kBkoKey3[] = {{"Termin", kDupMod}};
constexpr TSegmentDef kBkoKey4[] = {{"Zustaendig", kDupMod}};
// The segment names its field by text and must match the field list, where Liefername1 has a small
// n but LieferName2 a capital one.
constexpr TSegmentDef kBkoKey5[] = {{"Liefername1", kDupMod}};
constexpr TIndexDef kBkoIndexes[] = {{0, "0", kBkoKey0}, {1, "1", kBkoKey1}, {2, "2", kBkoKey2},
                                     {3, "3", kBkoKey3}, {4, "4", kBkoKey4}, {5, "5", kBkoKey5}};

// The length is the end of the last field: Dummy at 1037 with 216 bytes gives 1253.
constexpr TTableDef kBkoTable{"BKO_Table", "KZ_BKO_1.DAT", 1253, kBkoFields, kBkoIndexes};

// A further table of this group must be added here too, since PurchaseOrderTables hands out only
// what this array lists.
constexpr const TTableDef* kPurchaseOrderTables[] = {&kBpoTable, &kBkoTable};

}  // namespace

std::span<const TTableDef* const> PurchaseOrderTables() { return kPurchaseOrderTables; }

}  // namespace servalo::dictionary
