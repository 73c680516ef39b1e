// Record layouts of the files document printing writes: the payments received per invoice
// (KZ_ZAD_1.DAT, written by the payment statement), the sales statistics (KZ_STA_1.DAT, one
// record per article, customer and printed document), the material movements for the
// post-calculation (KZ_BEL_1.DAT, one record per booked material line) and the booking marks
// (KZ_DBL_1.DAT, one record per document whose material went out of stock, so that a reprint
// asks before it books the stock again). Texts in code page 437.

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

// Texts are blank-filled, dates day, month and a two-byte year, amounts doubles.
constexpr TFieldDef kBelFields[] = {
    {"KundenNr", dtString, 0, 10},      {"ProjektNr", dtString, 10, 10},  {"BelegNr", dtString, 20, 15},
    {"BelegBez", dtString, 35, 30},     {"Monat", dtString, 65, 2},       {"Datum", dtDate, 67, 4},
    {"Kennung", dtString, 71, 1},       {"KontoNr", dtString, 72, 15},    {"KtoBez1", dtString, 87, 30},
    {"KtoBez2", dtString, 117, 30},     {"UKennung", dtString, 147, 1},   {"UKontoNr", dtString, 148, 15},
    {"UKtoBez1", dtString, 163, 30},    {"UKtoBez2", dtString, 193, 30},  {"FibuKonto", dtString, 223, 8},
    {"FibuKtoBez", dtString, 231, 30},  {"Kostenstelle", dtString, 261, 8}, {"KostStBez", dtString, 269, 30},
    {"PositionsNr", dtString, 299, 11}, {"PosBez", dtString, 310, 80},    {"Zeit", dtFloat, 390, 8},
    {"Menge", dtFloat, 398, 8},         {"EinzelPreis", dtFloat, 406, 8}, {"MwSt", dtFloat, 414, 8},
    {"GesamtPreis", dtFloat, 422, 8},   {"ZulProz", dtFloat, 430, 8},     {"Zulage", dtFloat, 438, 8},
    {"Buchungsart", dtString, 446, 15}, {"gebucht", dtInteger, 461, 1},   {"BuchDatum", dtDate, 462, 4},
    {"AnlageDatum", dtDate, 466, 4},    {"KEAS_Filler", dtLogical, 470, 1}, {"MwStPro", dtFloat, 471, 4},
    {"SkontoPro", dtFloat, 475, 4},     {"SkontoTg", dtInteger, 479, 2},  {"NMerk", dtInteger, 481, 2},
    {"Zeitgebucht", dtInteger, 483, 1}, {"SatzZaehler", dtAutoInc, 484, 4}, {"Fibugebucht", dtString, 488, 1},
    {"Einheit", dtString, 489, 5},      {"Filler1", dtString, 494, 231},  {"Filler2", dtString, 725, 255},
};
constexpr TSegmentDef kBelMonat[] = {{"Monat", kDupMod}};
constexpr TSegmentDef kBelDatum[] = {{"Datum", kDupMod}};
constexpr TSegmentDef kBelKunde[] = {{"KundenNr", kDupMod}};
constexpr TSegmentDef kBelProjekt[] = {{"ProjektNr", kDupMod}};
constexpr TSegmentDef kBelBeleg[] = {{"BelegNr", kDupMod}};
constexpr TSegmentDef kBelKennung[] = {{"Kennung", kDupMod}};
constexpr TSegmentDef kBelKonto[] = {{"KontoNr", kDupMod}};
constexpr TSegmentDef kBelKostSt[] = {{"Kostenstelle", kDupMod}};
constexpr TSegmentDef kBelFibu[] = {{"FibuKonto", kDupMod}};
constexpr TIndexDef kBelIndexes[] = {{0, "", kBelMonat},    {1, "", kBelDatum},   {2, "", kBelKunde},
                                     {3, "", kBelDatum},    {4, "", kBelProjekt}, {5, "", kBelDatum},
                                     {6, "", kBelBeleg},    {7, "", kBelKennung}, {8, "", kBelKonto},
                                     {9, "", kBelDatum},    {10, "", kBelKostSt}, {11, "", kBelFibu}};
constexpr TTableDef kBelTable{"BEL_Table", "KZ_BEL_1.DAT", 980, kBelFields, kBelIndexes};

// The older 964-byte layout of the same file, which the record-layout check converts: the
// fields up to KEAS_Filler where the current layout has them, spare bytes behind them.
constexpr TFieldDef kBelAltFields[] = {
    {"KundenNr", dtString, 0, 10},      {"ProjektNr", dtString, 10, 10},  {"BelegNr", dtString, 20, 15},
    {"BelegBez", dtString, 35, 30},     {"Monat", dtString, 65, 2},       {"Datum", dtDate, 67, 4},
    {"Kennung", dtString, 71, 1},       {"KontoNr", dtString, 72, 15},    {"KtoBez1", dtString, 87, 30},
    {"KtoBez2", dtString, 117, 30},     {"UKennung", dtString, 147, 1},   {"UKontoNr", dtString, 148, 15},
    {"UKtoBez1", dtString, 163, 30},    {"UKtoBez2", dtString, 193, 30},  {"FibuKonto", dtString, 223, 8},
    {"FibuKtoBez", dtString, 231, 30},  {"Kostenstelle", dtString, 261, 8}, {"KostStBez", dtString, 269, 30},
    {"PositionsNr", dtString, 299, 11}, {"PosBez", dtString, 310, 80},    {"Zeit", dtFloat, 390, 8},
    {"Menge", dtFloat, 398, 8},         {"EinzelPreis", dtFloat, 406, 8}, {"MwSt", dtFloat, 414, 8},
    {"GesamtPreis", dtFloat, 422, 8},   {"ZulProz", dtFloat, 430, 8},     {"Zulage", dtFloat, 438, 8},
    {"Buchungsart", dtString, 446, 15}, {"gebucht", dtInteger, 461, 1},   {"BuchDatum", dtDate, 462, 4},
    {"AnlageDatum", dtDate, 466, 4},    {"KEAS_Filler", dtLogical, 470, 1}, {"Filler1", dtString, 471, 238},
    {"Filler2", dtString, 709, 255},
};
constexpr TTableDef kBelAltTable{"BelALT_Table", "KZ_BEL_1.DAT", 964, kBelAltFields, kBelIndexes};

// One mark per project, document number, part and kind ("M": the material went out of stock);
// BuchDatum is packed as year x 65536 + month x 256 + day.
constexpr TFieldDef kDblFields[] = {
    {"KommNr", dtLString, 0, 11},  {"BelegNr", dtLString, 11, 11},   {"TRNummer", dtInteger, 22, 2},
    {"Art", dtString, 24, 1},      {"BuchDatum", dtInteger, 25, 4},  {"Benutzer", dtLString, 29, 16},
    {"Filler", dtString, 45, 19},
};
constexpr TSegmentDef kDblKey0[] = {{"KommNr", kMod}, {"BelegNr", kMod}, {"TRNummer", kMod}, {"Art", kMod}};
constexpr TIndexDef kDblIndexes[] = {{0, "", kDblKey0}};
constexpr TTableDef kDblTable{"DBL_Table", "KZ_DBL_1.DAT", 64, kDblFields, kDblIndexes};

constexpr const TTableDef* kDocPrintTables[] = {&kZadTable, &kStaTable, &kBelTable, &kDblTable, &kBelAltTable};

}  // namespace

std::span<const TTableDef* const> DocPrintTables() { return kDocPrintTables; }

}  // namespace servalo::dictionary
