// Record layouts of the services (KZ_LEI_1.DAT) and their bills of material (KZ_LMA_1.DAT).
// Texts are stored in the OEM character set. Every field stands at its offset, the fields this
// program never computes included, and repeated groups are written out, so that a layout reads
// against the record byte for byte.

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {


// ---- services, file 9: 498 bytes ----
constexpr TFieldDef kLeiFields[] = {
    {"Firma", dtInteger, 0, 1},
    {"L_Konto", dtLString, 1, 16},
    {"Key", dtLString, 17, 31},
    {"Bezeichn", dtLString, 48, 41},
    {"Gruppe", dtLString, 89, 11},
    {"Bez2", dtLString, 100, 41},
    {"Einheit", dtLString, 141, 6},
    {"Zeit1", dtReal6, 147, 6},
    {"Zeit2", dtReal6, 153, 6},
    {"Zeit3", dtReal6, 159, 6},
    {"MwSt", dtInteger, 165, 1},
    {"Netto1", dtReal6, 166, 6},
    {"Netto2", dtReal6, 172, 6},
    {"Netto3", dtReal6, 178, 6},
    {"Netto4", dtReal6, 184, 6},
    {"Netto5", dtReal6, 190, 6},
    {"Netto6", dtReal6, 196, 6},
    {"Netto7", dtReal6, 202, 6},
    {"Netto8", dtReal6, 208, 6},
    {"Netto9", dtReal6, 214, 6},
    {"Netto10", dtReal6, 220, 6},
    {"Umsatz", dtReal6, 226, 6},
    {"UmSatzVJ", dtReal6, 232, 6},
    {"Kolonne", dtLString, 238, 15},
    {"Festpr1", dtReal6, 253, 6},
    {"Festpr2", dtReal6, 259, 6},
    {"Festpr3", dtReal6, 265, 6},
    {"Festpr4", dtReal6, 271, 6},
    {"Festpr5", dtReal6, 277, 6},
    {"Festpr6", dtReal6, 283, 6},
    {"Festpr7", dtReal6, 289, 6},
    {"Festpr8", dtReal6, 295, 6},
    {"Festpr9", dtReal6, 301, 6},
    {"Festpr10", dtReal6, 307, 6},
    {"Festfakt1", dtReal6, 313, 6},
    {"Festfakt2", dtReal6, 319, 6},
    {"Festfakt3", dtReal6, 325, 6},
    {"Festfakt4", dtReal6, 331, 6},
    {"Festfakt5", dtReal6, 337, 6},
    {"Festfakt6", dtReal6, 343, 6},
    {"Festfakt7", dtReal6, 349, 6},
    {"Festfakt8", dtReal6, 355, 6},
    {"Festfakt9", dtReal6, 361, 6},
    {"Festfakt10", dtReal6, 367, 6},
    {"StatDr", dtInteger, 373, 2},
    {"StdMittel", dtReal6, 375, 6},
    {"A_Preis", dtReal6, 381, 6},
    {"KlimaWert1", dtReal6, 387, 6},
    {"KlimaWert2", dtReal6, 393, 6},
    {"KlimaWert3", dtReal6, 399, 6},
    {"KlimaWert4", dtReal6, 405, 6},
    {"KlimaWert5", dtReal6, 411, 6},
    {"Tab_Art", dtString, 417, 1},
    {"ILN", dtLString, 418, 14},
    {"EP", dtReal6, 432, 6},
    {"VK", dtReal6, 438, 6},
    {"Filler", dtString, 444, 54},
};
constexpr TSegmentDef kLeiKey0[] = {{"L_Konto", kfCaseInsensitive}};
constexpr TSegmentDef kLeiKey1[] = {{"Key", kDupMod | kfCaseInsensitive}};
constexpr TIndexDef kLeiIndexes[] = {{0, "", kLeiKey0}, {1, "", kLeiKey1}};
constexpr TTableDef kLeiTable{"LEI_Table", "KZ_LEI_1.DAT", 498, kLeiFields, kLeiIndexes};

// ---- bill-of-materials lines, file 12: 521 bytes. A service's lines carry Kennung "S" and the
// service's number in Pos_konto, numbered by Naechst from 1. ----
constexpr TFieldDef kLmaFields[] = {
    {"VOR", dtInteger, 0, 4},
    {"Selbst", dtInteger, 4, 4},
    {"Naechst", dtInteger, 8, 4},
    {"KommNr", dtLString, 12, 11},
    {"Losnr", dtLString, 23, 3},
    {"TitelNr", dtLString, 26, 11},
    {"PosNr", dtLString, 37, 11},
    {"Kennung", dtString, 48, 1},
    {"Art", dtString, 49, 1},
    {"Pos_konto", dtLString, 50, 16},
    {"Gruppe", dtLString, 66, 11},
    {"Tdatum", dtInteger, 77, 4},
    {"Dummy1", dtString, 81, 1},
    {"Dummy2", dtString, 82, 1},
    {"Dummy3", dtString, 83, 1},
    {"Dummy4", dtString, 84, 1},
    {"Dummy5", dtString, 85, 1},
    {"Dummy6", dtString, 86, 1},
    {"Konto", dtLString, 87, 16},
    {"ST_Art", dtString, 103, 1},
    {"Ref_Nr", dtLString, 104, 16},
    {"Bez1", dtLString, 120, 41},
    {"Bez2", dtLString, 161, 41},
    {"Einheit", dtLString, 202, 6},
    {"Mwst", dtInteger, 208, 1},
    {"Preis1_1", dtReal6, 209, 6},
    {"Preis1_2", dtReal6, 215, 6},
    {"Preis1_3", dtReal6, 221, 6},
    {"Preis2_1", dtReal6, 227, 6},
    {"Preis2_2", dtReal6, 233, 6},
    {"Preis2_3", dtReal6, 239, 6},
    {"Preis3_1", dtReal6, 245, 6},
    {"Preis3_2", dtReal6, 251, 6},
    {"Preis3_3", dtReal6, 257, 6},
    {"Preis4_1", dtReal6, 263, 6},
    {"Preis4_2", dtReal6, 269, 6},
    {"Preis4_3", dtReal6, 275, 6},
    {"Preis5_1", dtReal6, 281, 6},
    {"Preis5_2", dtReal6, 287, 6},
    {"Preis5_3", dtReal6, 293, 6},
    {"Frachtm_1", dtInteger, 299, 2},
    {"Frachtm_2", dtInteger, 301, 2},
    {"Frachtm_3", dtInteger, 303, 2},
    {"Zeit1", dtReal6, 305, 6},
    {"Zeit2", dtReal6, 311, 6},
    {"Zeit3", dtReal6, 317, 6},
    {"Lief1", dtLString, 323, 11},
    {"Lief2", dtLString, 334, 11},
    {"Lief3", dtLString, 345, 11},
    {"Menge1", dtReal6, 356, 6},
    {"Menge2", dtReal6, 362, 6},
    {"Menge3", dtReal6, 368, 6},
    {"Fakt1", dtReal6, 374, 6},
    {"Fakt2", dtReal6, 380, 6},
    {"Fakt3", dtReal6, 386, 6},
    {"Festmenge", dtLogical, 392, 1},
    {"WS_Art_1", dtString, 393, 1},
    {"WS_Basis_1", dtReal6, 394, 6},
    {"WS_Pr_einh_1", dtReal6, 400, 6},
    {"WS_Gewicht_1", dtReal6, 406, 6},
    {"WS_Art_2", dtString, 412, 1},
    {"WS_Basis_2", dtReal6, 413, 6},
    {"WS_Pr_einh_2", dtReal6, 419, 6},
    {"WS_Gewicht_2", dtReal6, 425, 6},
    {"WS_Art_3", dtString, 431, 1},
    {"WS_Basis_3", dtReal6, 432, 6},
    {"WS_Pr_einh_3", dtReal6, 438, 6},
    {"WS_Gewicht_3", dtReal6, 444, 6},
    {"WS_Art_4", dtString, 450, 1},
    {"WS_Basis_4", dtReal6, 451, 6},
    {"WS_Pr_einh_4", dtReal6, 457, 6},
    {"WS_Gewicht_4", dtReal6, 463, 6},
    {"LagerKey", dtLString, 469, 26},
    {"Gebucht", dtLogical, 495, 1},
    {"MatLagerNr", dtLString, 496, 11},
    {"Akkord_T_Art", dtInteger, 507, 1},
    {"Preisart", dtString, 508, 1},
    {"Ohne_Kalk", dtLogical, 509, 1},
    {"AkkordPreis", dtReal6, 510, 6},
    {"Filler1", dtString, 516, 1},
    {"Filler2", dtString, 517, 1},
    {"Filler3", dtString, 518, 1},
    {"Filler4", dtString, 519, 1},
    {"Filler5", dtString, 520, 1},
};
constexpr TSegmentDef kLmaKey0[] = {
    {"Kennung", kfDuplicates}, {"Pos_konto", kfDuplicates}, {"Naechst", kfDuplicates}};
constexpr TIndexDef kLmaIndexes[] = {{0, "", kLmaKey0}};
constexpr TTableDef kLmaTable{"LMA_Table", "KZ_LMA_1.DAT", 521, kLmaFields, kLmaIndexes};

// The older layout of the same file (526 bytes, W_Art after Festmenge), which the record-layout
// check reads when it converts a file; made from the current one as the positions' old layout
// is. Built on first use, so that no other file's start-up code meets it unbuilt.
const std::vector<const TTableDef*>& ServiceTableList() {
  static const std::vector<TFieldDef> oldFields = OldBillOfMaterialLayout(kLmaFields);
  static const TTableDef oldTable{"LMA_Table526", "KZ_LMA_1.DAT", 526, oldFields, kLmaIndexes};
  static const std::vector<const TTableDef*> list = {&kLeiTable, &kLmaTable, &oldTable};
  return list;
}

}  // namespace

std::span<const TTableDef* const> ServiceTables() { return ServiceTableList(); }

}  // namespace servalo::dictionary
