// Record layouts of the material master (KZ_MAT_1.DAT), the stock rows (KZ_LAG_1.DAT), the store
// list, the article groups, the word index of the browse list's word search, the long texts in
// their two forms with the DATANORM texts, and the supplier prices. Texts are stored in the OEM
// character set. Every field stands at its offset, the fields nobody computes included, and
// repeated groups are written out, so that a layout reads against the record byte for byte.

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

// Article numbers and search terms sort through the one alternate collating sequence (letters
// folded to capitals, umlauts above "Z"), so that "üüü" bounds stay above every text.
constexpr uint16_t kAcsText = kfAlternate | kfCaseInsensitive;

// ---- material master, file 6: 1506 bytes ----
constexpr TFieldDef kMatFields[] = {
    {"Firma", dtInteger, 0, 1},
    {"M_Konto", dtLString, 1, 16},
    {"Key", dtLString, 17, 31},
    {"LagerPlatz", dtLString, 48, 11},
    {"EAN", dtLString, 59, 16},
    {"FibuKonto", dtLString, 75, 11},
    {"LiefNr", dtLString, 86, 11},
    {"Bestell_Nr", dtLString, 97, 16},
    {"Herstell_Nr", dtLString, 113, 16},
    {"Grosshand_Nr", dtLString, 129, 16},
    {"Bezeichn", dtLString, 145, 41},
    {"Bez2", dtLString, 186, 41},
    {"Bez3", dtLString, 227, 41},
    {"EAN_Merk", dtInteger, 268, 1},
    {"Gruppe", dtLString, 269, 11},
    {"LiefName", dtLString, 280, 31},
    {"Katalogseite", dtInteger, 311, 4},
    {"Bilddatei", dtLString, 315, 16},
    {"ErloesKto", dtInteger, 331, 4},
    {"MwsKto", dtInteger, 335, 2},
    {"Mwst", dtInteger, 337, 1},
    {"Warengr", dtLString, 338, 7},
    {"Rabattgr", dtLString, 345, 7},
    {"EinkaufD", dtReal6, 352, 6},
    {"LetztEk", dtReal6, 358, 6},
    {"Einkauf", dtReal6, 364, 6},
    {"Rabatt1", dtReal6, 370, 6},
    {"Rabatt2", dtReal6, 376, 6},
    {"Verkauf", dtReal6, 382, 6},
    {"Werkpreis", dtReal6, 388, 6},
    {"Festpr1", dtReal6, 394, 6},
    {"Festpr2", dtReal6, 400, 6},
    {"Festpr3", dtReal6, 406, 6},
    {"Festpr4", dtReal6, 412, 6},
    {"Festpr5", dtReal6, 418, 6},
    {"Festpr6", dtReal6, 424, 6},
    {"Festpr7", dtReal6, 430, 6},
    {"Festpr8", dtReal6, 436, 6},
    {"Festpr9", dtReal6, 442, 6},
    {"Festpr10", dtReal6, 448, 6},
    {"Festfakt1", dtReal6, 454, 6},
    {"Festfakt2", dtReal6, 460, 6},
    {"Festfakt3", dtReal6, 466, 6},
    {"Festfakt4", dtReal6, 472, 6},
    {"Festfakt5", dtReal6, 478, 6},
    {"Festfakt6", dtReal6, 484, 6},
    {"Festfakt7", dtReal6, 490, 6},
    {"Festfakt8", dtReal6, 496, 6},
    {"Festfakt9", dtReal6, 502, 6},
    {"Festfakt10", dtReal6, 508, 6},
    {"Zeit", dtReal6, 514, 6},
    {"Preiszeit", dtReal6, 520, 6},
    {"KalkEk", dtReal6, 526, 6},
    {"KalkFaktor", dtReal6, 532, 6},
    {"Einheit", dtLString, 538, 7},
    {"Einheit2", dtLString, 545, 7},
    {"Einheit3", dtLString, 552, 7},
    {"Preiseinheit", dtReal6, 559, 6},
    {"Preiseinheit2", dtReal6, 565, 6},
    {"Preiseinheit3", dtReal6, 571, 6},
    {"NachkommaMe", dtString, 577, 1},
    {"NachkommaMe2", dtString, 578, 1},
    {"NachkommaMe3", dtString, 579, 1},
    {"M_Faktor1", dtReal6, 580, 6},
    {"M_Faktor2", dtReal6, 586, 6},
    {"Lagermenge", dtReal6, 592, 6},
    {"Resmenge", dtReal6, 598, 6},
    {"Baugroesse", dtReal6, 604, 6},
    {"Zus_Faktor1", dtReal6, 610, 6},
    {"Zus_Fbez1", dtLString, 616, 16},
    {"Zus_Faktor2", dtReal6, 632, 6},
    {"Zus_Fbez2", dtLString, 638, 16},
    {"Zus_Faktor3", dtReal6, 654, 6},
    {"Zus_Fbez3", dtLString, 660, 16},
    {"Zus_Faktor4", dtReal6, 676, 6},
    {"Zus_Fbez4", dtLString, 682, 16},
    {"Werks_Art1", dtInteger, 698, 1},
    {"Werks_Einkauf1", dtReal6, 699, 6},
    {"Werks_Einheit1", dtLString, 705, 7},
    {"Werks_Basis1", dtReal6, 712, 6},
    {"Werks_Preiseinh1", dtReal6, 718, 6},
    {"Werks_Gewicht1", dtReal6, 724, 6},
    {"Werks_Flaeche1", dtReal6, 730, 6},
    {"Werks_Art2", dtInteger, 736, 1},
    {"Werks_Einkauf2", dtReal6, 737, 6},
    {"Werks_Einheit2", dtLString, 743, 7},
    {"Werks_Basis2", dtReal6, 750, 6},
    {"Werks_Preiseinh2", dtReal6, 756, 6},
    {"Werks_Gewicht2", dtReal6, 762, 6},
    {"Werks_Flaeche2", dtReal6, 768, 6},
    {"Werks_Art3", dtInteger, 774, 1},
    {"Werks_Einkauf3", dtReal6, 775, 6},
    {"Werks_Einheit3", dtLString, 781, 7},
    {"Werks_Basis3", dtReal6, 788, 6},
    {"Werks_Preiseinh3", dtReal6, 794, 6},
    {"Werks_Gewicht3", dtReal6, 800, 6},
    {"Werks_Flaeche3", dtReal6, 806, 6},
    {"Werks_Art4", dtInteger, 812, 1},
    {"Werks_Einkauf4", dtReal6, 813, 6},
    {"Werks_Einheit4", dtLString, 819, 7},
    {"Werks_Basis4", dtReal6, 826, 6},
    {"Werks_Preiseinh4", dtReal6, 832, 6},
    {"Werks_Gewicht4", dtReal6, 838, 6},
    {"Werks_Flaeche4", dtReal6, 844, 6},
    {"Anlagedatum", dtLString, 850, 9},
    {"Altdatum", dtLString, 859, 9},
    {"Neudatum", dtLString, 868, 9},
    {"Halbzeug", dtLogical, 877, 1},
    {"Teilungs_e", dtInteger, 878, 1},
    {"AWS", dtReal6, 879, 6},
    {"Loeschkenz", dtLogical, 885, 1},
    {"Bemerkung1", dtLString, 886, 41},
    {"Bemerkung2", dtLString, 927, 41},
    {"Konto_einkauf", dtInteger, 968, 4},
    {"Ust_Einkauf", dtInteger, 972, 2},
    {"Provart", dtString, 974, 1},
    {"Rabatt", dtReal6, 975, 6},
    {"Provision", dtReal6, 981, 6},
    {"Sonderprov", dtReal6, 987, 6},
    {"Sonderpr", dtReal6, 993, 6},
    {"Sonderrab", dtReal6, 999, 6},
    {"Startdatum", dtLString, 1005, 9},
    {"Verfallfdatum", dtLString, 1014, 9},
    {"Ggvs", dtLString, 1023, 11},
    {"SonderBn", dtString, 1034, 1},
    {"KontoAuslVerk", dtInteger, 1035, 4},
    {"KontoAuslEink", dtInteger, 1039, 4},
    {"Pg", dtInteger, 1043, 4},
    {"Skonto", dtString, 1047, 1},
    {"Variotext1", dtLString, 1048, 26},
    {"Variotext2", dtLString, 1074, 26},
    {"Lagerfuehr", dtString, 1100, 1},
    {"Kostenstelle", dtInteger, 1101, 4},
    {"Kostenstelle2", dtInteger, 1105, 4},
    {"VkEinheit", dtInteger, 1109, 2},
    {"StatEinheit", dtInteger, 1111, 2},
    {"Umsatzmenge", dtReal6, 1113, 6},
    {"UmsatzJ1", dtReal6, 1119, 6},
    {"UmsatzJ2", dtReal6, 1125, 6},
    {"UmsatzJ3", dtReal6, 1131, 6},
    {"UmsatzJ4", dtReal6, 1137, 6},
    {"UmsatzJ5", dtReal6, 1143, 6},
    {"UmsatzJ6", dtReal6, 1149, 6},
    {"UmsatzJ7", dtReal6, 1155, 6},
    {"UmsatzJ8", dtReal6, 1161, 6},
    {"UmsatzJ9", dtReal6, 1167, 6},
    {"UmsatzJ10", dtReal6, 1173, 6},
    {"UmsatzJ11", dtReal6, 1179, 6},
    {"UmsatzJ12", dtReal6, 1185, 6},
    {"UmsatzVJ1", dtReal6, 1191, 6},
    {"UmsatzVJ2", dtReal6, 1197, 6},
    {"UmsatzVJ3", dtReal6, 1203, 6},
    {"UmsatzVJ4", dtReal6, 1209, 6},
    {"UmsatzVJ5", dtReal6, 1215, 6},
    {"UmsatzVJ6", dtReal6, 1221, 6},
    {"UmsatzVJ7", dtReal6, 1227, 6},
    {"UmsatzVJ8", dtReal6, 1233, 6},
    {"UmsatzVJ9", dtReal6, 1239, 6},
    {"UmsatzVJ10", dtReal6, 1245, 6},
    {"UmsatzVJ11", dtReal6, 1251, 6},
    {"UmsatzVJ12", dtReal6, 1257, 6},
    {"Abzahl1", dtReal6, 1263, 6},
    {"Abzahl2", dtReal6, 1269, 6},
    {"Abzahl3", dtReal6, 1275, 6},
    {"Abzahl4", dtReal6, 1281, 6},
    {"Abzahl5", dtReal6, 1287, 6},
    {"Abzahl6", dtReal6, 1293, 6},
    {"Abzahl7", dtReal6, 1299, 6},
    {"Abzahl8", dtReal6, 1305, 6},
    {"Abzahl9", dtReal6, 1311, 6},
    {"Abzahl10", dtReal6, 1317, 6},
    {"Abzahl11", dtReal6, 1323, 6},
    {"Abzahl12", dtReal6, 1329, 6},
    {"Einzahl1", dtReal6, 1335, 6},
    {"Einzahl2", dtReal6, 1341, 6},
    {"Einzahl3", dtReal6, 1347, 6},
    {"Einzahl4", dtReal6, 1353, 6},
    {"Einzahl5", dtReal6, 1359, 6},
    {"Einzahl6", dtReal6, 1365, 6},
    {"Einzahl7", dtReal6, 1371, 6},
    {"Einzahl8", dtReal6, 1377, 6},
    {"Einzahl9", dtReal6, 1383, 6},
    {"Einzahl10", dtReal6, 1389, 6},
    {"Einzahl11", dtReal6, 1395, 6},
    {"Einzahl12", dtReal6, 1401, 6},
    {"Minmenge", dtReal6, 1407, 6},
    {"Maxmenge", dtReal6, 1413, 6},
    {"Zugang", dtReal6, 1419, 6},
    {"Abgang", dtReal6, 1425, 6},
    {"M_Gemkosten", dtReal6, 1431, 6},
    {"Notiz", dtLString, 1437, 8},
    {"Filer", dtString, 1445, 61},
};
// No kfDuplicates and no kfModifiable, so an article number is unique and stays as it was
// inserted. Giving an article another number means inserting a new record and deleting the old
// one. Because kAcsText folds letter case, "ab1" and "AB1" are the same key and cannot both exist.
constexpr TSegmentDef kMatKey0[] = {{"M_Konto", kAcsText}};
// Duplicates are allowed here, so a search by this term can land on the first of several articles
// and has to read on. The field takes 31 bytes, a length byte and up to 30 characters.
constexpr TSegmentDef kMatKey1[] = {{"Key", kDupMod | kAcsText}};
// kfNull leaves records with a null storage place out of this index. A walk along it can therefore
// pass over articles that key 0 would reach, so it is no basis for a run over the whole master.
constexpr TSegmentDef kMatKey2[] = {{"LagerPlatz", kDupMod | kfNull | kAcsText}};
// Without kAcsText the EAN compares byte by byte as stored. Duplicates are allowed, so an EAN
// lookup does not prove that only one article carries the number, and null EANs are not indexed.
constexpr TSegmentDef kMatKey3[] = {{"EAN", kDupMod | kfNull}};
// The leading number is the index number used for the file, and it must keep matching the order of
// the keys in the record file. Putting a new key in the middle would shift the meaning of the
// later numbers.
constexpr TIndexDef kMatIndexes[] = {{0, "", kMatKey0}, {1, "", kMatKey1}, {2, "", kMatKey2}, {3, "", kMatKey3}};
// The record length must equal the end of the last field: Filer starts at 1445 and takes 61 bytes,
// which gives 1506. A field that is widened without moving its successors would overlap them, and
// one that is moved would read foreign bytes from existing records.
constexpr TTableDef kMatTable{"MAT_Table", "KZ_MAT_1.DAT", 1506, kMatFields, kMatIndexes};

// ---- stock rows, file 8: 466 bytes, one row per article and store. One definition serves the
// material window and the stock window; the material window simply leaves the fields from
// Bestelldate on alone. LAGERKEY is the store number padded to 10, then the article number
// padded to 15. ----
constexpr TFieldDef kLagFields[] = {
    {"LAGERNR", dtLString, 0, 11},
    {"L_KONTO", dtLString, 11, 16},
    {"LAGERKEY", dtLString, 27, 26},
    {"LAGERNAME", dtLString, 53, 31},
    {"LAGERORT", dtLString, 84, 31},
    {"BESTANDSWERT", dtReal6, 115, 6},
    {"LAGERMENGE", dtReal6, 121, 6},
    {"RESBESTAND", dtReal6, 127, 6},
    {"VERBESTAND", dtReal6, 133, 6},
    {"MINMENGE", dtReal6, 139, 6},
    {"MAXMENGE", dtReal6, 145, 6},
    {"ZUGANG", dtReal6, 151, 6},
    {"ABGANG", dtReal6, 157, 6},
    {"MELDEBESTAND", dtReal6, 163, 6},
    {"BESTELLTEMENGE", dtReal6, 169, 6},
    {"BESTELLNR", dtInteger, 175, 4},
    {"BESTELLDATUM", dtLString, 179, 9},
    {"LIEFERANT", dtLString, 188, 31},
    {"ZUGANGSDATUM", dtLString, 219, 9},
    {"ABGANGSDATUM", dtLString, 228, 9},
    {"RUECKSTAND", dtReal6, 237, 6},
    {"INVPREIS", dtReal6, 243, 6},
    {"ALTBESTAND", dtReal6, 249, 6},
    {"NEUBESTAND", dtReal6, 255, 6},
    {"DIFFERENZ", dtReal6, 261, 6},
    {"Bestelldate", dtInteger, 267, 4},
    {"ZugDate", dtDate, 271, 4},
    {"Abgdate", dtDate, 275, 4},
    {"Zu", dtReal6, 279, 6},
    {"Ab", dtReal6, 285, 6},
    {"LEER001", dtString, 291, 175},
};
// The store number alone groups all articles of one store. Within a store this key gives no
// article order.
constexpr TSegmentDef kLagKey0[] = {{"LAGERNR", kDupMod}};
// This key runs through the alternate sequence, while key 3 also starts with L_KONTO but compares
// plain bytes. The two can therefore order the same article numbers differently, and range bounds
// made for one need not fit the other.
constexpr TSegmentDef kLagKey1[] = {{"L_KONTO", kDupMod | kfAlternate}};
// The only unique key of the file, and so the one that holds the rule of one row per article and
// store. LAGERKEY is a stored field of its own: whoever changes LAGERNR or L_KONTO must build it
// anew. Its 26 bytes are one length byte and 10 + 15 = 25 characters, so a shorter store number
// such as "1" still takes 10 of them.
constexpr TSegmentDef kLagKey2[] = {{"LAGERKEY", kfModifiable | kfAlternate}};
// With the article first and the store second, the rows of one article stand together, sorted by
// store. Duplicates are allowed here although the pair is meant to be unique; key 2 is what
// refuses a second row.
constexpr TSegmentDef kLagKey3[] = {{"L_KONTO", kDupMod}, {"LAGERNR", kDupMod}};
constexpr TSegmentDef kLagKey4[] = {{"LAGERORT", kDupMod}};
constexpr TSegmentDef kLagKey5[] = {{"LAGERNAME", kDupMod}};
// Index 2 is the one for fetching a single row, index 3 the one for collecting all stores of an
// article, and index 0 the one for going through a store.
constexpr TIndexDef kLagIndexes[] = {{0, "", kLagKey0}, {1, "", kLagKey1}, {2, "", kLagKey2},
                                     {3, "", kLagKey3}, {4, "", kLagKey4}, {5, "", kLagKey5}};
// Some dates exist twice in different forms: BESTELLDATUM, ZUGANGSDATUM and ABGANGSDATUM are texts
// of up to 8 characters, Bestelldate, ZugDate and Abgdate are 4-byte values. Bestelldate is
// declared as an integer, unlike the other two, so it is read as a plain number. LEER001 fills the
// record from 291 to 466.
constexpr TTableDef kLagTable{"LAG_Table", "KZ_LAG_1.DAT", 466, kLagFields, kLagIndexes};

// ---- store list, file 55: read, never written here ----
constexpr TFieldDef kLliFields[] = {
    {"Konto", dtString, 0, 10},
    {"Key", dtString, 10, 30},
    {"Name", dtString, 40, 30},
    {"Ort", dtString, 70, 30},
};
// Store numbers may repeat in this file, and null ones are not indexed. A lookup by number
// therefore returns the first match, and listing all stores through this key misses those without
// a number.
constexpr TSegmentDef kLliKey0[] = {{"Konto", kDupMod | kfNull}};
constexpr TSegmentDef kLliKey1[] = {{"Key", kDupMod | kfNull}};
constexpr TIndexDef kLliIndexes[] = {{0, "", kLliKey0}, {1, "", kLliKey1}};
// These are fixed strings without a length byte: 10 + 30 + 30 + 30 = 100. Konto has room for the
// same 10 characters as LAGERNR in the stock rows, which needs 11 bytes because it stores its
// length in front.
constexpr TTableDef kLliTable{"LLI_Table", "KZ_LLI_1.DAT", 100, kLliFields, kLliIndexes};

// ---- article groups, file 56: read, never written here ----
constexpr TFieldDef kGrpFields[] = {
    {"FirNr", dtInteger, 0, 2},
    {"Konto", dtString, 2, 10},
    {"Bez1", dtString, 12, 40},
    {"Bez2", dtString, 52, 40},
    {"Dummy", dtString, 92, 20},
};
// Konto alone is unique; FirNr is not part of the key. The same group number can therefore not be
// entered a second time under another FirNr.
constexpr TSegmentDef kGrpKey0[] = {{"Konto", kfModifiable}};
constexpr TIndexDef kGrpIndexes[] = {{0, "", kGrpKey0}};
// The 10 characters of Konto match the room in Gruppe of the material master, where a length byte
// makes the field 11 bytes long. Compare the two as texts, not as raw bytes.
constexpr TTableDef kGrpTable{"GRP_Table", "KZ_GRP_1.DAT", 112, kGrpFields, kGrpIndexes};

// ---- word index of the word search, files 32 and 33 ----
constexpr uint16_t kAnyNull = kfModifiable | kfNullAnySegment;
// SuchBaumKey is a fixed string with room for 20 characters. Longer words that agree in their
// first 20 characters cannot be told apart by this field.
constexpr TFieldDef kSbkFields[] = {
    {"S_M", dtString, 0, 1},
    {"Status", dtInteger, 1, 1},
    {"SuchBaumKey", dtString, 2, 20},
};
// The three segments cover the whole record and allow no duplicates, so each word is held once per
// S_M and Status. Since kAnyNull applies to every segment, a single null segment is enough to keep
// a row out of the index. A search for a word beginning must fix S_M and Status first.
constexpr TSegmentDef kSbkKey0[] = {{"S_M", kAnyNull}, {"Status", kAnyNull}, {"SuchBaumKey", kAnyNull}};
constexpr TIndexDef kSbkIndexes[] = {{0, "", kSbkKey0}};
// The fields end at 2 + 20 = 22, so the record holds nothing besides its key.
constexpr TTableDef kSbkTable{"SUBKey_Table", "KZ_SBK_1.DAT", 22, kSbkFields, kSbkIndexes};

// Both numbers are 4-byte integers. S_M and Status stand at the same offsets as in the word file,
// so both files can be restricted in the same way.
constexpr TFieldDef kSbnFields[] = {
    {"S_M", dtString, 0, 1},
    {"Status", dtInteger, 1, 1},
    {"K_Satz_Nr", dtInteger, 2, 4},
    {"H_Satz_Nr", dtInteger, 6, 4},
};
// Fixing S_M, Status and K_Satz_Nr yields all rows with that K_Satz_Nr, sorted by H_Satz_Nr. The
// full combination is unique, so entering the same pair twice under the same S_M and Status is
// refused, and a writer has to expect that.
constexpr TSegmentDef kSbnKey0[] = {{"S_M", kAnyNull}, {"Status", kAnyNull}, {"K_Satz_Nr", kAnyNull}, {"H_Satz_Nr", kAnyNull}};
constexpr TIndexDef kSbnIndexes[] = {{0, "", kSbnKey0}};
constexpr TTableDef kSbnTable{"SUBNr_Table", "KZ_SBN_1.DAT", 10, kSbnFields, kSbnIndexes};

// ---- long texts. One text is the chain of records with the same kennung and Pos_konto,
// numbered by Naechst from 1; every file of the chain is keyed that way, uniquely. ----
constexpr TSegmentDef kTextChainKey0[] = {{"kennung", kfModifiable}, {"Pos_konto", kfModifiable}, {"Naechst", kfModifiable}};
// Three tables share this index. That works because the segments are given by field name, and
// kennung, Pos_konto and Naechst stand at 48, 50 and 8 in each of them. Since the key is unique, a
// chain must be renumbered from the far end: to open a gap after record 1 of a chain 1, 2, 3, move
// 3 to 4 before 2 to 3, or the second record collides with the third.
constexpr TIndexDef kTextChainIndexes[] = {{0, "", kTextChainKey0}};

// Lines form, file 10: 11 lines of 80 characters a record; Line1 ... Line11 are field numbers
// 18 ... 28, and the long-text code addresses them by number.
constexpr TFieldDef kLtxFields[] = {
    {"VOR", dtInteger, 0, 4},
    {"Selbst", dtInteger, 4, 4},
    {"Naechst", dtUnsigned, 8, 4},
    {"KommNr", dtLString, 12, 11},
    {"Losnr", dtLString, 23, 3},
    {"TitelNr", dtLString, 26, 11},
    {"PosNr", dtLString, 37, 11},
    {"kennung", dtString, 48, 1},
    {"Art", dtInteger, 49, 1},
    {"Pos_konto", dtLString, 50, 16},
    {"Gruppe", dtLString, 66, 11},
    {"TDatum", dtInteger, 77, 4},
    {"Dummy1", dtString, 81, 1},
    {"d2", dtString, 82, 1},
    {"d3", dtString, 83, 1},
    {"d4", dtString, 84, 1},
    {"d5", dtString, 85, 1},
    {"d6", dtString, 86, 1},
    {"Line1", dtLString, 87, 81},
    {"Line2", dtLString, 168, 81},
    {"Line3", dtLString, 249, 81},
    {"Line4", dtLString, 330, 81},
    {"Line5", dtLString, 411, 81},
    {"Line6", dtLString, 492, 81},
    {"Line7", dtLString, 573, 81},
    {"Line8", dtLString, 654, 81},
    {"Line9", dtLString, 735, 81},
    {"Line10", dtLString, 816, 81},
    {"Line11", dtLString, 897, 81},
    {"GueltigeAnz", dtInteger, 978, 1},
    {"LieferNr", dtLString, 979, 11},
    {"Fiiler", dtString, 990, 22},
};
// Field numbers count from 0: VOR is 0, d6 is 17 and Line1 is 18. A field added or removed before
// the lines would shift them for code that addresses them by number. Line n starts at 87 + 81 * (n
// - 1), so Line11 is at 897. With full records a text of 25 lines takes three of them, holding 11,
// 11 and 3 lines.
constexpr TTableDef kLtxTable{"LTX_Table", "KZ_LTX_1.DAT", 1012, kLtxFields, kTextChainIndexes};

// DATANORM texts, file 16: the lines form under kennung "D" and the article number.
constexpr TFieldDef kDtxFields[] = {
    {"VOR", dtInteger, 0, 4},
    {"Selbst", dtInteger, 4, 4},
    {"Naechst", dtInteger, 8, 4},
    {"KommNr", dtLString, 12, 11},
    {"Losnr", dtLString, 23, 3},
    {"TitelNr", dtLString, 26, 11},
    {"PosNr", dtLString, 37, 11},
    {"kennung", dtString, 48, 1},
    {"Art", dtString, 49, 1},
    {"Pos_konto", dtLString, 50, 16},
    {"Gruppe", dtLString, 66, 11},
    {"TDatum", dtInteger, 77, 4},
    {"Dummy1", dtString, 81, 1},
    {"Dummy2", dtString, 82, 1},
    {"Dummy3", dtString, 83, 1},
    {"Dummy4", dtString, 84, 1},
    {"Dummy5", dtString, 85, 1},
    {"Dummy6", dtString, 86, 1},
    {"Line1", dtLString, 87, 81},
    {"Line2", dtLString, 168, 81},
    {"Line3", dtLString, 249, 81},
    {"Line4", dtLString, 330, 81},
    {"Line5", dtLString, 411, 81},
    {"Line6", dtLString, 492, 81},
    {"Line7", dtLString, 573, 81},
    {"Line8", dtLString, 654, 81},
    {"Line9", dtLString, 735, 81},
    {"Line10", dtLString, 816, 81},
    {"Line11", dtLString, 897, 81},
    {"GueltigeAnz", dtInteger, 978, 1},
    {"LieferNr", dtLString, 979, 11},
    {"Fiiler", dtString, 990, 22},
};
// Offsets, lengths and the field numbers of the lines agree with the lines form, so the same
// reading code can serve both. Art differs: it is a character here and a number there, so a
// field-by-field copy between the files must convert it.
constexpr TTableDef kDtxTable{"DTX_Table", "KZ_DTX_1.DAT", 1012, kDtxFields, kTextChainIndexes};

// Formatted form, file 11 (variable-length records): chunk k holds T_Len bytes (at most 3900)
// of the rich-text stream from byte 3900*(k-1) on, in the note behind the 144-byte fixed part.
constexpr TFieldDef kLxnFields[] = {
    {"VOR", dtInteger, 0, 4},
    {"Selbst", dtInteger, 4, 4},
    {"Naechst", dtInteger, 8, 4},
    {"KommNr", dtLString, 12, 11},
    {"Losnr", dtLString, 23, 3},
    {"TitelNr", dtLString, 26, 11},
    {"PosNr", dtLString, 37, 11},
    {"kennung", dtString, 48, 1},
    {"Art", dtString, 49, 1},
    {"Pos_konto", dtLString, 50, 16},
    {"Gruppe", dtLString, 66, 11},
    {"TDatum", dtInteger, 77, 4},
    {"LierantenNr", dtLString, 81, 11},
    {"Dummy", dtString, 92, 50},
    {"T_Len", dtInteger, 142, 2},
    {"Text", dtNote, 144, 3900},
};
// 4044 is the largest record, 144 fixed bytes plus 3900 of text. A stream of 9000 bytes becomes
// chunks of 3900, 3900 and 1200 bytes, the third starting at 7800. A cut can fall in the middle of
// a rich-text command, so the chunks must be joined in the order of Naechst before the text is
// interpreted, taking only T_Len bytes from each.
constexpr TTableDef kLxnTable{"LTX_Neu_Table", "KZ_LXN_1.DAT", 4044, kLxnFields, kTextChainIndexes};

// ---- supplier prices, file 7: 483 bytes; every key with duplicates ----
constexpr TFieldDef kLipFields[] = {
    {"P_Konto", dtLString, 0, 16},
    {"LifNr", dtLString, 16, 11},
    {"Bestell", dtLString, 27, 16},
    {"Bez", dtLString, 43, 41},
    {"Bez2", dtLString, 84, 41},
    {"Bez3", dtLString, 125, 41},
    {"Bem", dtLString, 166, 41},
    {"Name", dtLString, 207, 31},
    {"VK", dtReal6, 238, 6},
    {"Rab1", dtReal6, 244, 6},
    {"Rab2", dtReal6, 250, 6},
    {"EK", dtReal6, 256, 6},
    {"NettoPreis", dtReal6, 262, 6},
    {"WerksPreis", dtReal6, 268, 6},
    {"Staffel_Nr", dtInteger, 274, 4},
    {"Staffel1", dtReal6, 278, 6},
    {"Staffel2", dtReal6, 284, 6},
    {"Staffel3", dtReal6, 290, 6},
    {"Staffel4", dtReal6, 296, 6},
    {"Staffel5", dtReal6, 302, 6},
    {"Staffel6", dtReal6, 308, 6},
    {"Staffel7", dtReal6, 314, 6},
    {"Staffel8", dtReal6, 320, 6},
    {"Staffel9", dtReal6, 326, 6},
    {"Staffel10", dtReal6, 332, 6},
    {"H_WarGrp", dtLString, 338, 4},
    {"U_WarGrp", dtLString, 342, 11},
    {"RabGrp", dtLString, 353, 6},
    {"PreisEinh", dtReal6, 359, 6},
    {"BN", dtLString, 365, 2},
    {"AngebotDat", dtLString, 367, 9},
    {"VerfallDat", dtLString, 376, 9},
    {"LieferZeit", dtInteger, 385, 2},
    {"Mindestmenge", dtReal6, 387, 6},
    {"EffRabatt", dtReal6, 393, 6},
    {"Waehrung", dtInteger, 399, 4},
    {"WaehrText", dtLString, 403, 9},
    {"BestNrKz", dtString, 412, 1},
    {"HerstellNr", dtLString, 413, 21},
    {"EAN_Nr", dtLString, 434, 15},
    {"Aenderung", dtString, 449, 10},
    {"Leer", dtString, 459, 24},
};
// Collects the prices of one article, sorted by supplier. The pair may occur more than once, so
// code that looks for the price of one supplier must be ready for several rows.
constexpr TSegmentDef kLipKey0[] = {{"P_Konto", kDupMod}, {"LifNr", kDupMod}};
// The same two fields turned round, for going through everything one supplier delivers. P_Konto
// compares plain bytes here but folded letters in the material master: "B1" comes before "a1" in
// this key and after it there. Walking both files in step by article number would therefore lose
// matches.
constexpr TSegmentDef kLipKey1[] = {{"LifNr", kDupMod}, {"P_Konto", kDupMod}};
// Finds the article behind a supplier's own order number. The supplier has to come first, since
// different suppliers can use the same order number, and P_Konto at the end sorts the articles
// that share one.
constexpr TSegmentDef kLipKey2[] = {{"LifNr", kDupMod}, {"Bestell", kDupMod}, {"P_Konto", kDupMod}};
// HerstellNr holds up to 20 characters, while Herstell_Nr in the material master holds 15. A
// longer number cannot be carried over whole, and a search with the shortened one would not match
// exactly.
constexpr TSegmentDef kLipKey3[] = {{"HerstellNr", kDupMod}};
// Unlike the EAN key of the material master this one has no kfNull, so rows without an EAN are
// indexed too and stand together under the same value. A search with an empty EAN would find them
// all instead of nothing.
constexpr TSegmentDef kLipKey4[] = {{"EAN_Nr", kDupMod}};
constexpr TIndexDef kLipIndexes[] = {{0, "", kLipKey0}, {1, "", kLipKey1}, {2, "", kLipKey2},
                                     {3, "", kLipKey3}, {4, "", kLipKey4}};
// No key identifies a single price row, because all five allow duplicates. An update or delete
// must work on the row it is positioned on, not on one found again by key. Leer closes the record:
// 459 + 24 = 483.
constexpr TTableDef kLipTable{"LIP_Table", "KZ_LIP_1.DAT", 483, kLipFields, kLipIndexes};

// The definitions above are local to this file, so a table becomes visible to the rest of the
// program only through its entry here. The order differs from that of the definitions, so look
// tables up by name and not by position.
constexpr const TTableDef* kMaterialTables[] = {&kMatTable, &kLipTable, &kLagTable, &kLtxTable, &kLxnTable,
                                                 &kDtxTable, &kSbkTable, &kSbnTable, &kLliTable, &kGrpTable};

}  // namespace

// The span only refers to the array and copies nothing. Array and definitions are constants with
// static lifetime, so the caller may keep the span and the pointers in it until the program ends
// and must not free them.
std::span<const TTableDef* const> MaterialTables() { return kMaterialTables; }

}  // namespace servalo::dictionary
