// Record layouts of the older product generation's maintenance file JVQSAV<firm>.DAT (files
// 70-73): sites, installations, contracts and device or measurement data of all customers in
// one file, told apart by the kind letter KZ. Every record starts with the same 157 bytes;
// what follows depends on the kind, so the four views differ only there. The conversion
// reads them; nothing writes them. Texts are OEM (code page 437).

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

// The common head of every record.
#define SERVALO_OLD_MAINTENANCE_HEAD                                                                     \
  {"Konto", dtLString, 0, 11}, {"Key", dtLString, 11, 31}, {"Bezeichn", dtLString, 42, 31},              \
      {"Strasse", dtLString, 73, 31}, {"Ort", dtLString, 104, 31}, {"DebKonto", dtLString, 135, 11},     \
      {"Extention", dtString, 146, 1}, {"StOrtNr", dtLString, 147, 5}, {"AnlNr", dtLString, 152, 4},     \
      {"KZ", dtString, 156, 1}

// Kind "S": a site. The fields behind the head have the widths of the new site's fields.
constexpr TFieldDef kOldSiteFields[] = {
    SERVALO_OLD_MAINTENANCE_HEAD,
    {"Ansprech", dtString, 157, 30},
    {"Telefon", dtString, 187, 15},
    {"Monteur", dtString, 202, 10},
    {"PlanQuaX", dtString, 212, 5},
    {"PlanQuaY", dtString, 217, 5},
    {"Wohnfl", dtString, 222, 3},
    {"Info", dtString, 225, 8},
    {"InfoTechn", dtString, 233, 30},
    {"Hinweis", dtString, 263, 30},
    {"Rec_Nr", dtInteger, 293, 1},
    {"filler1", dtString, 294, 255},
    {"filler2", dtString, 549, 255},
    {"filler3", dtString, 804, 255},
    {"filler4", dtString, 1059, 255},
    {"filler5", dtString, 1314, 255},
    {"filler6", dtString, 1569, 58},
};

// Kind "A": an installation. Dates are texts ("yyyymmdd", "dd.mm.yyyy" or "yymmdd").
constexpr TFieldDef kOldInstallationFields[] = {
    SERVALO_OLD_MAINTENANCE_HEAD,
    {"AnlType", dtString, 157, 30},
    {"Baujahr", dtString, 187, 10},
    {"BerArt", dtInteger, 197, 1},
    {"VertragDM", dtFloat, 198, 8},
    {"Vert_art", dtString, 206, 4},
    {"Vert_Sch", dtString, 210, 15},
    {"GFormular", dtString, 225, 8},
    {"MFormular", dtString, 233, 8},
    {"Berechnet", dtFloat, 241, 8},
    {"MessJahr", dtString, 249, 10},
    {"filler1", dtString, 259, 255},
    {"filler2", dtString, 514, 255},
    {"filler3", dtString, 769, 255},
    {"filler4", dtString, 1024, 255},
    {"filler5", dtString, 1279, 255},
    {"filler6", dtString, 1534, 93},
};

// Kind "V": a contract.
constexpr TFieldDef kOldContractFields[] = {
    SERVALO_OLD_MAINTENANCE_HEAD,
    {"Preis", dtFloat, 157, 8},
    {"Intervall", dtInteger, 165, 2},
    {"WartBegin", dtString, 167, 10},
    {"WartEnde", dtString, 177, 10},
    {"letzteWart", dtString, 187, 10},
    {"Termin", dtString, 197, 10},
    {"Durchgef", dtString, 207, 10},
    {"Vertrag", dtString, 217, 10},
    {"Status", dtInteger, 227, 1},
    {"P_Art", dtString, 228, 4},
    {"Betrag", dtFloat, 232, 8},
    {"Wartbericht", dtString, 240, 8},
    {"RecFormular", dtString, 248, 8},
    {"VFormular", dtString, 256, 8},
    {"Vorgabezeit", dtFloat, 264, 8},
    {"Uebernommen", dtLogical, 272, 1},
    {"Terminerhoeht", dtLogical, 273, 1},
    {"filler1", dtString, 274, 255},
    {"filler2", dtString, 529, 255},
    {"filler3", dtString, 784, 255},
    {"filler4", dtString, 1039, 255},
    {"filler5", dtString, 1294, 255},
    {"filler6", dtString, 1549, 78},
};

// Kinds "G" and "M": device or measurement data, the 1470-byte block of the device-data module
// at byte 157, read as bytes (it holds binary slots); a text field holds at most 255 bytes, so
// the block is named in six parts. The other views name the same bytes as filler.
constexpr TFieldDef kOldDeviceFields[] = {
    SERVALO_OLD_MAINTENANCE_HEAD,
    {"Daten1", dtString, 157, 255},
    {"Daten2", dtString, 412, 255},
    {"Daten3", dtString, 667, 255},
    {"Daten4", dtString, 922, 255},
    {"Daten5", dtString, 1177, 255},
    {"Daten6", dtString, 1432, 195},
};
#undef SERVALO_OLD_MAINTENANCE_HEAD

// Key 0 finds a record by kind, customer and its own number (a site by its number); key 5 walks
// a customer's records of one kind site by site and installation by installation. Keys 1-4 are
// the old lists' sorts.
constexpr TSegmentDef kOldKey0[] = {{"KZ", kDupMod}, {"DebKonto", kDupMod}, {"Konto", kDupMod}};
constexpr TSegmentDef kOldKey1[] = {{"Key", kDupMod}};
constexpr TSegmentDef kOldKey2[] = {{"Bezeichn", kDupMod}};
constexpr TSegmentDef kOldKey3[] = {{"Strasse", kDupMod}};
constexpr TSegmentDef kOldKey4[] = {{"Ort", kDupMod}};
constexpr TSegmentDef kOldKey5[] = {{"KZ", kDupMod}, {"DebKonto", kDupMod}, {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}};
constexpr TIndexDef kOldIndexes[] = {{0, "", kOldKey0}, {1, "", kOldKey1}, {2, "", kOldKey2},
                                     {3, "", kOldKey3}, {4, "", kOldKey4}, {5, "", kOldKey5}};

constexpr uint16_t kOldRecordLength = 1627;  // 157 + the 1470-byte block
constexpr TTableDef kOldSiteTable{"W_STANDORT", "JVQSAV1.DAT", kOldRecordLength, kOldSiteFields, kOldIndexes};
constexpr TTableDef kOldInstallationTable{"W_ANLAGEN", "JVQSAV1.DAT", kOldRecordLength, kOldInstallationFields,
                                          kOldIndexes};
constexpr TTableDef kOldContractTable{"W_VERTRAG", "JVQSAV1.DAT", kOldRecordLength, kOldContractFields, kOldIndexes};
constexpr TTableDef kOldDeviceTable{"W_GERAET", "JVQSAV1.DAT", kOldRecordLength, kOldDeviceFields, kOldIndexes};

constexpr const TTableDef* kOldMaintenanceTables[] = {&kOldSiteTable, &kOldInstallationTable, &kOldContractTable,
                                                      &kOldDeviceTable};

}  // namespace

std::span<const TTableDef* const> OldMaintenanceTables() { return kOldMaintenanceTables; }

}  // namespace servalo::dictionary
