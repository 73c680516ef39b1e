// Record layouts of the maintenance files: projects, sites, devices, contracts, device data,
// plan entries, fault orders (in their current and their previous layout) and the documents
// linked to a device. The article list of a device (WN_ALI) lives with the master-data tools,
// whose price upkeep walks it. Texts are OEM (code page 437).

#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

// For keys that may be left empty. A Btrieve null key leaves records with a null key value out of
// that index, so a pass over all records has to go by a key without this flag, such as key 0.
constexpr uint16_t kDupModNull = kDupMod | kfNull;

// File 75: a maintenance project with its operator and its billing recipient.
constexpr TFieldDef kWpjFields[] = {
    {"Konto", dtInteger, 0, 4},
    {"Key", dtString, 4, 30},
    {"Bez1", dtString, 34, 40},
    {"Bez2", dtString, 74, 40},
    {"Bez3", dtString, 114, 40},
    {"Ansprech", dtString, 154, 30},
    {"BetreiberNr", dtString, 184, 10},
    {"BetreiberKEY", dtString, 194, 30},
    {"BetreiberName1", dtString, 224, 40},
    {"BetreiberName2", dtString, 264, 40},
    {"BetreiberName3", dtString, 304, 40},
    {"BetreiberName4", dtString, 344, 40},
    {"BetreiberStrasse", dtString, 384, 40},
    {"BetreiberORT", dtString, 424, 40},
    {"RechKonto", dtString, 464, 10},
    {"RechKEY", dtString, 474, 30},
    {"RechName1", dtString, 504, 40},
    {"RechName2", dtString, 544, 40},
    {"RechName3", dtString, 584, 40},
    {"RechName4", dtString, 624, 40},
    {"RechStrasse", dtString, 664, 40},
    {"RechORT", dtString, 704, 40},
    {"Anlage", dtFloat, 744, 8},
    {"filler", dtString, 752, 255},
};
// Without the duplicates flag Konto is unique, so one value leads to one project at most. A 4-byte
// integer Konto also leads key 0 of the sites, devices, contracts and linked documents below.
constexpr TSegmentDef kWpjKey0[] = {{"Konto", kMod}};
// Search names may repeat or be empty, so a hit is the first of possibly several projects.
constexpr TSegmentDef kWpjKey1[] = {{"Key", kDupModNull}};
// Operator number and operator search name (key 3) are indexed separately from those of the
// billing recipient (keys 4 and 5), as the two parties of a project can differ.
constexpr TSegmentDef kWpjKey2[] = {{"BetreiberNr", kDupModNull}};
constexpr TSegmentDef kWpjKey3[] = {{"BetreiberKEY", kDupModNull}};
// RechKonto is a 10-character text, unlike the integer Konto of key 0, so the two kinds of account
// value cannot be exchanged in a search.
constexpr TSegmentDef kWpjKey4[] = {{"RechKonto", kDupModNull}};
constexpr TSegmentDef kWpjKey5[] = {{"RechKEY", kDupModNull}};
constexpr TSegmentDef kWpjKey6[] = {{"Ansprech", kDupModNull}};
// Each entry pairs a key number with its segments. The numbers have to agree with the keys in the
// data file, so a new key goes at the end and the existing ones keep their numbers.
constexpr TIndexDef kWpjIndexes[] = {{0, "", kWpjKey0}, {1, "", kWpjKey1}, {2, "", kWpjKey2}, {3, "", kWpjKey3},
                                     {4, "", kWpjKey4}, {5, "", kWpjKey5}, {6, "", kWpjKey6}};
// 1007 is the end of the filler, 752 + 255. Room for further fields has to come out of that filler
// if existing files are to stay readable.
constexpr TTableDef kWpjTable{"WN_PROJ", "KZ_WPJ_1.DAT", 1007, kWpjFields, kWpjIndexes};

// File 76: a site of a project. Keys 7 and 8 are the sorts of the search panel.
constexpr TFieldDef kWsoFields[] = {
    {"Konto", dtInteger, 0, 4},
    {"Key", dtString, 4, 30},
    {"Bez1", dtString, 34, 40},
    {"Bez2", dtString, 74, 40},
    {"Strasse", dtString, 114, 40},
    {"Plz", dtString, 154, 10},
    {"Ort", dtString, 164, 40},
    {"Gebauede", dtString, 204, 30},
    {"Raum", dtString, 234, 30},
    {"DebKonto", dtString, 264, 10},
    {"StOrtNr", dtString, 274, 4},
    {"KZ", dtString, 278, 1},
    {"Ansprech", dtString, 279, 30},
    {"Telefon", dtString, 309, 15},
    {"Monteur", dtString, 324, 10},
    {"PlanQuaX", dtString, 334, 5},
    {"PlanQuaY", dtString, 339, 5},
    {"Wohnflaeche", dtString, 344, 3},
    {"Info", dtString, 347, 8},
    {"InfoTechn", dtString, 355, 30},
    {"Hinweis", dtString, 385, 30},
    {"Rec_Nr", dtInteger, 415, 1},
    {"WohnungsNr", dtString, 416, 8},
    {"Etage", dtString, 424, 6},
    {"filler", dtString, 430, 36},
};
// All sites of a project lie together: position on Konto and read on until it changes. The key
// allows duplicates, so the file itself does not stop a second site with the same number. StOrtNr
// is text, so "10" sorts before "2" unless the numbers are padded to one width.
constexpr TSegmentDef kWsoKey0[] = {{"Konto", kDupMod}, {"StOrtNr", kDupMod}};
constexpr TSegmentDef kWsoKey1[] = {{"Key", kDupMod}};
// This key and the next ones have no Konto segment, so they run across all projects; a caller that
// wants one project must compare Konto itself.
constexpr TSegmentDef kWsoKey2[] = {{"Strasse", kDupMod}};
constexpr TSegmentDef kWsoKey3[] = {{"Ort", kDupMod}};
constexpr TSegmentDef kWsoKey4[] = {{"Gebauede", kDupMod}};
constexpr TSegmentDef kWsoKey5[] = {{"Monteur", kDupMod}};
// The two coordinates form one 10-byte key, X before Y. It finds the sites of one X column
// quickly, but not those of one Y row; the plan entries and fault orders have a second key for
// that.
constexpr TSegmentDef kWsoKey6[] = {{"PlanQuaX", kDupMod}, {"PlanQuaY", kDupMod}};
constexpr TSegmentDef kWsoKey7[] = {{"WohnungsNr", kDupMod}};
constexpr TSegmentDef kWsoKey8[] = {{"Etage", kDupMod}};
constexpr TIndexDef kWsoIndexes[] = {{0, "", kWsoKey0}, {1, "", kWsoKey1}, {2, "", kWsoKey2},
                                     {3, "", kWsoKey3}, {4, "", kWsoKey4}, {5, "", kWsoKey5},
                                     {6, "", kWsoKey6}, {7, "", kWsoKey7}, {8, "", kWsoKey8}};
// The filler ends at 430 + 36 = 466, the record length.
constexpr TTableDef kWsoTable{"WN_STO", "KZ_WSO_1.DAT", 466, kWsoFields, kWsoIndexes};

// File 77: a device of a site.
constexpr TFieldDef kWanFields[] = {
    {"Konto", dtInteger, 0, 4},
    {"Key", dtString, 4, 30},
    {"Bez1", dtString, 34, 40},
    {"Bez2", dtString, 74, 40},
    {"DebKonto", dtString, 114, 10},
    {"StOrtNr", dtString, 124, 4},
    {"AnlNr", dtString, 128, 3},
    {"AnlagenType", dtString, 131, 30},
    {"Baujahr", dtDate, 161, 4},
    {"BerArt", dtInteger, 165, 1},
    {"VertragWert", dtFloat, 166, 8},
    {"Vertragsart", dtString, 174, 4},
    {"Vertragsschluessel", dtString, 178, 15},
    {"GFormular", dtString, 193, 8},
    {"MFormular", dtString, 201, 8},
    {"berechnet", dtFloat, 209, 8},
    {"MessJahr", dtDate, 217, 4},
    {"Kostenstelle", dtString, 221, 10},
    {"Leistung", dtString, 231, 10},
};
// The key narrows from project to site to device, 4 + 4 + 3 = 11 bytes. Its leading part alone is
// enough to walk the devices of a project or of one site.
constexpr TSegmentDef kWanKey0[] = {{"Konto", kDupMod}, {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}};
constexpr TSegmentDef kWanKey1[] = {{"Key", kDupMod}};
constexpr TSegmentDef kWanKey2[] = {{"Bez1", kDupMod}};
// Site numbers are counted within a project as far as key 0 is concerned, so this key can bring up
// devices of several projects with the same StOrtNr. The same holds for AnlNr in key 4, where the
// site has to be compared too.
constexpr TSegmentDef kWanKey3[] = {{"StOrtNr", kDupMod}};
constexpr TSegmentDef kWanKey4[] = {{"AnlNr", kDupMod}};
constexpr TIndexDef kWanIndexes[] = {{0, "", kWanKey0}, {1, "", kWanKey1}, {2, "", kWanKey2},
                                     {3, "", kWanKey3}, {4, "", kWanKey4}};
// The record has no filler: Leistung ends at 231 + 10 = 241. An additional field would lengthen
// the record, and existing files would then need a conversion.
constexpr TTableDef kWanTable{"WN_ANL", "KZ_WAN_1.DAT", 241, kWanFields, kWanIndexes};

// File 78: a contract of a device, with its next due date and interval.
constexpr TFieldDef kWveFields[] = {
    {"Konto", dtInteger, 0, 4},
    {"Key", dtString, 4, 30},
    {"Bezeichn", dtString, 34, 40},
    {"DebKonto", dtString, 74, 10},
    {"StOrtNr", dtString, 84, 4},
    {"AnlNr", dtString, 88, 3},
    {"VertragNr", dtString, 91, 3},
    {"Preis", dtFloat, 94, 8},
    {"WartBegin", dtDate, 102, 4},
    {"WartEnde", dtDate, 106, 4},
    {"letzteWart", dtDate, 110, 4},
    {"Termin", dtDate, 114, 4},
    {"Intervall", dtInteger, 118, 2},
    {"IntervallArt", dtInteger, 120, 1},
    {"Durchgef", dtDate, 121, 4},
    {"Vertrag", dtString, 125, 10},
    {"Status", dtInteger, 135, 1},
    {"P_Art", dtString, 136, 4},
    {"Betrag", dtFloat, 140, 8},
    {"Wartbericht", dtString, 148, 8},
    {"RecFormular", dtString, 156, 8},
    {"VFormular", dtString, 164, 8},
    {"Vorgabezeit", dtFloat, 172, 8},
    {"Uebernommen", dtLogical, 180, 1},
    {"Terminerhoeht", dtLogical, 181, 1},
    {"letzteRechnung", dtDate, 182, 4},
    {"Schlusstext", dtString, 186, 8},
    {"filler", dtString, 194, 8},
};
// Device key plus contract number, 4 + 4 + 3 + 3 = 14 bytes, so a device can have several
// contracts and they lie side by side. The field is spelled VertragNr here but VertragNR in the
// plan entries and fault orders; a segment must use the spelling of its own field list.
constexpr TSegmentDef kWveKey0[] = {
    {"Konto", kDupMod}, {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}, {"VertragNr", kDupMod}};
constexpr TSegmentDef kWveKey1[] = {{"Key", kDupMod}};
constexpr TSegmentDef kWveKey2[] = {{"letzteWart", kDupMod}};
// Gives the contracts in order of their due date. Changing Termin during a walk along this key
// moves the record within the index: a contract put off from 1 March to 1 June comes up again once
// the walk reaches June.
constexpr TSegmentDef kWveKey3[] = {{"Termin", kDupMod}};
constexpr TIndexDef kWveIndexes[] = {{0, "", kWveKey0}, {1, "", kWveKey1}, {2, "", kWveKey2}, {3, "", kWveKey3}};
// The filler ends at 194 + 8 = 202, the record length.
constexpr TTableDef kWveTable{"WN_VER", "KZ_WVE_1.DAT", 202, kWveFields, kWveIndexes};

// File 79 (variable-length records): the device data ("G") or measurement values ("M") of a
// device, 1470 bytes behind the 24-byte fixed part, written and read through the record-access
// control as whole records.
constexpr TFieldDef kWgeFields[] = {
    {"KZ", dtString, 0, 1},
    {"Konto", dtInteger, 1, 4},
    {"DebKonto", dtString, 5, 10},
    {"StOrtNr", dtString, 15, 4},
    {"AnlNr", dtString, 19, 3},
    {"TLen", dtInteger, 22, 2},
    {"Daten", dtNote, 24, 1470},
};
// No segment allows duplicates, so a device has at most one record for each value of KZ, one "G"
// and one "M". KZ comes first, so all records of a project cannot be read in one run: the "G" and
// the "M" part need a search each.
constexpr TSegmentDef kWgeKey0[] = {{"KZ", kMod}, {"Konto", kMod}, {"StOrtNr", kMod}, {"AnlNr", kMod}};
// The debtor account is no part of key 0 and may repeat, as one debtor can have many devices.
constexpr TSegmentDef kWgeKey1[] = {{"DebKonto", kDupMod}};
constexpr TIndexDef kWgeIndexes[] = {{0, "", kWgeKey0}, {1, "", kWgeKey1}};
// 1494 is the fixed part of 24 bytes plus the full note of 1470, the longest record the layout
// describes.
constexpr TTableDef kWgeTable{"WN_GER", "KZ_WGE_1.DAT", 1494, kWgeFields, kWgeIndexes};

// File 80: a maintenance plan entry; the scheduling library refers to it by Satzzaehler.
constexpr TFieldDef kWplFields[] = {
    {"Termin", dtDate, 0, 4},
    {"Kunde", dtString, 4, 10},
    {"ProjNr", dtInteger, 14, 4},
    {"StOrtNr", dtString, 18, 4},
    {"AnlNr", dtString, 22, 3},
    {"VertragNR", dtString, 25, 3},
    {"MonteurNr", dtString, 28, 10},
    {"MonteurName", dtString, 38, 30},
    {"TerminAuftrag", dtInteger, 68, 2},
    {"vereinbarteZeit", dtTime, 70, 4},
    {"AuftragsNr", dtString, 74, 10},
    {"Rechnungnr", dtString, 84, 10},
    {"Berechnungsart", dtInteger, 94, 1},
    {"WartStatus", dtInteger, 95, 1},
    {"PlanQuaX", dtString, 96, 5},
    {"PlanQuaY", dtString, 101, 5},
    {"Kostenstelle", dtInteger, 106, 4},
    {"Auftragsstatus", dtInteger, 110, 2},
    {"Rechnungsstatus", dtInteger, 112, 2},
    {"Telefon", dtString, 114, 15},
    {"ExtNr", dtString, 129, 15},
    {"Baustelle", dtString, 144, 15},
    {"Prioritaet", dtInteger, 159, 2},
    {"Anmerkung", dtString, 161, 40},
    {"Satzzaehler", dtAutoInc, 201, 4},
    {"FKTProjektNr", dtString, 205, 10},
    {"VorgabeZeit", dtFloat, 215, 8},
    {"Suchbegriff", dtString, 223, 30},
    {"Vertrag", dtString, 253, 10},
    {"ANLSuchbegriff", dtString, 263, 30},
    {"Sto_PLZ", dtString, 293, 5},
    {"Filler1", dtString, 298, 7},
};
// Sorted by date first, so a day or a span of days is one continuous run. Looking for a certain
// contract without its date needs key 2.
constexpr TSegmentDef kWplKey0[] = {{"Termin", kDupMod}, {"Kunde", kDupMod},   {"ProjNr", kDupMod},
                                    {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}, {"VertragNR", kDupMod}};
constexpr TSegmentDef kWplKey1[] = {{"Kunde", kDupMod}};
// Matches key 0 of the contracts segment by segment in type and width (integer 4, text 4, 3 and
// 3), so the values of a contract can be used to find its plan entries, whatever their date.
constexpr TSegmentDef kWplKey2[] = {
    {"ProjNr", kDupMod}, {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}, {"VertragNR", kDupMod}};
constexpr TSegmentDef kWplKey3[] = {{"MonteurNr", kDupMod}};
// Orders the entries of one day by the agreed time; key 0 orders them by customer instead.
constexpr TSegmentDef kWplKey4[] = {{"Termin", kDupMod}, {"vereinbarteZeit", kDupMod}};
constexpr TSegmentDef kWplKey5[] = {{"Prioritaet", kDupMod}};
// Keys 6 and 7 hold the same two fields in opposite order: this one collects an X column, the next
// a Y row. The flags must be alike on all segments of a key, which is why each segment repeats
// them.
constexpr TSegmentDef kWplKey6[] = {{"PlanQuaX", kDupModNull}, {"PlanQuaY", kDupModNull}};
constexpr TSegmentDef kWplKey7[] = {{"PlanQuaY", kDupModNull}, {"PlanQuaX", kDupModNull}};
// An auto-increment key has to be unique, so the duplicates flag is absent. Btrieve assigns the
// next number when a record is inserted with zero in this field; a copied record that keeps its
// old number collides with the original.
constexpr TSegmentDef kWplKey8[] = {{"Satzzaehler", kMod | kfNull}};
constexpr TIndexDef kWplIndexes[] = {{0, "", kWplKey0}, {1, "", kWplKey1}, {2, "", kWplKey2},
                                     {3, "", kWplKey3}, {4, "", kWplKey4}, {5, "", kWplKey5},
                                     {6, "", kWplKey6}, {7, "", kWplKey7}, {8, "", kWplKey8}};
// The last field ends at 298 + 7 = 305, the record length.
constexpr TTableDef kWplTable{"WN_WPL", "KZ_WPL_1.DAT", 305, kWplFields, kWplIndexes};

// Files 81 and 82: a fault-service order, and the same order in its previous layout (the
// work file of the start-up conversion), which ends with the 80-character Arbeiten.
#define SERVALO_FAULT_ORDER_HEAD                                                                      \
  {"FKTProjektNr", dtString, 0, 10}, {"Termin", dtDate, 10, 4}, {"Kunde", dtString, 14, 10},          \
      {"ProjNr", dtInteger, 24, 4}, {"StOrtNr", dtString, 28, 4}, {"AnlNr", dtString, 32, 3},         \
      {"VertragNR", dtString, 35, 3}, {"MonteurNr", dtString, 38, 10},                                \
      {"MonteurName", dtString, 48, 30}, {"letzteWart", dtDate, 78, 4},                               \
      {"TerminAuftrag", dtDate, 82, 4}, {"vereinbarteZeit", dtTime, 86, 4},                           \
      {"VorgabeZeit", dtFloat, 90, 8}, {"AuftragsNr", dtString, 98, 10},                              \
      {"Rechnungnr", dtString, 108, 10}, {"Berechnungsart", dtInteger, 118, 1},                       \
      {"Status", dtInteger, 119, 1}, {"PlanQuaX", dtString, 120, 5}, {"PlanQuaY", dtString, 125, 5},  \
      {"Kostenstelle", dtInteger, 130, 4}, {"Auftragsstatus", dtInteger, 134, 2},                     \
      {"Rechnungsstatus", dtInteger, 136, 2}, {"Anrufer", dtString, 138, 30},                         \
      {"Telefon", dtString, 168, 15}, {"ExtNr", dtString, 183, 15}, {"Baustelle", dtString, 198, 15}, \
      {"Prioritaet", dtInteger, 213, 2}, {"AnnahmeDatum", dtDate, 215, 4},                            \
      {"AnnahmeZeit", dtTime, 219, 4}, {"AnnahmeUZ", dtString, 223, 10}
// The shared head fills bytes 0 to 232, so the first field after it starts at 233. Any change to a
// width in the head shifts both layouts and their record lengths.
constexpr TFieldDef kWstFields[] = {
    SERVALO_FAULT_ORDER_HEAD,
    {"Arbeiten", dtString, 233, 250},
    {"Anmerkung", dtString, 483, 40},
    {"SatzZaehler", dtAutoInc, 523, 4},
    {"Suchbegriff", dtString, 527, 30},
};
// Arbeiten is 170 characters shorter here, so Anmerkung lies at 313 instead of 483 and SatzZaehler
// at 353 instead of 523. Records must be carried over field by field, since a plain byte copy fits
// only up to the end of the 80 characters. Suchbegriff has no source in this layout.
constexpr TFieldDef kWsaFields[] = {
    SERVALO_FAULT_ORDER_HEAD,
    {"Arbeiten", dtString, 233, 80},
    {"Anmerkung", dtString, 313, 40},
    {"SatzZaehler", dtAutoInc, 353, 4},
};
#undef SERVALO_FAULT_ORDER_HEAD
// The same segments as key 0 of the plan entries, though the fields lie elsewhere in the record:
// Termin is at 10 here and at 0 there.
constexpr TSegmentDef kWstKey0[] = {{"Termin", kDupMod}, {"Kunde", kDupMod},   {"ProjNr", kDupMod},
                                    {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}, {"VertragNR", kDupMod}};
constexpr TSegmentDef kWstKey1[] = {{"Kunde", kDupMod}};
constexpr TSegmentDef kWstKey2[] = {
    {"ProjNr", kDupMod}, {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}, {"VertragNR", kDupMod}};
constexpr TSegmentDef kWstKey3[] = {{"MonteurNr", kDupMod}};
// TerminAuftrag is a 4-byte date in this record but a 2-byte integer in the plan entries, so a
// value cannot be passed from one to the other unchanged.
constexpr TSegmentDef kWstKey4[] = {{"TerminAuftrag", kDupMod}, {"Termin", kDupMod}, {"vereinbarteZeit", kDupMod}};
constexpr TSegmentDef kWstKey5[] = {{"Prioritaet", kDupMod}};
// Unlike the plan entries, these coordinate keys have no null flag, so orders without coordinates
// are in the index too and come up in a walk along it.
constexpr TSegmentDef kWstKey6[] = {{"PlanQuaX", kDupMod}, {"PlanQuaY", kDupMod}};
constexpr TSegmentDef kWstKey7[] = {{"PlanQuaY", kDupMod}, {"PlanQuaX", kDupMod}};
// Unique like the plan's counter, but spelled with a capital Z and without the null flag.
constexpr TSegmentDef kWstKey8[] = {{"SatzZaehler", kMod}};
// Used by both order tables, which works because segments name fields and each table finds them in
// its own list. A key on Suchbegriff cannot be added here, as the previous layout has no such
// field.
constexpr TIndexDef kWstIndexes[] = {{0, "", kWstKey0}, {1, "", kWstKey1}, {2, "", kWstKey2},
                                     {3, "", kWstKey3}, {4, "", kWstKey4}, {5, "", kWstKey5},
                                     {6, "", kWstKey6}, {7, "", kWstKey7}, {8, "", kWstKey8}};
// The length is 527 + 30 = 557, the end of Suchbegriff.
constexpr TTableDef kWstTable{"WN_WST", "KZ_WST_1.DAT", 557, kWstFields, kWstIndexes};
// The previous layout ends with SatzZaehler at 353 + 4 = 357, 200 bytes less than the current one:
// 170 from Arbeiten and 30 from Suchbegriff.
constexpr TTableDef kWsaTable{"WN_WSA", "KZ_WSA_1.DAT", 357, kWsaFields, kWstIndexes};

// File 83: a document or folder linked to a device (opened through the Btrieve data module;
// the catalogue has no entry for it).
constexpr TFieldDef kDzuFields[] = {
    {"Konto", dtInteger, 0, 4},
    {"StOrtNr", dtString, 4, 4},
    {"AnlNr", dtString, 8, 3},
    {"lfdNr", dtInteger, 11, 2},
    {"Anlage", dtDate, 13, 4},
    {"letzteAenderung", dtDate, 17, 4},
    {"Dokument", dtString, 21, 255},
    {"Bemerkung", dtString, 276, 255},
    {"Dateitype", dtString, 531, 80},
    {"istVerzeichnis", dtInteger, 611, 1},
};
// The documents of a device follow each other by lfdNr, and being an integer it sorts 2 before 10.
// Duplicates are allowed, so the file does not enforce distinct numbers.
constexpr TSegmentDef kDzuKey0[] = {{"Konto", kDupMod}, {"StOrtNr", kDupMod}, {"AnlNr", kDupMod}, {"lfdNr", kDupMod}};
constexpr TIndexDef kDzuIndexes[] = {{0, "", kDzuKey0}};
constexpr TTableDef kDzuTable{"WN_DZU", "KZ_DZU_1.DAT", 612, kDzuFields, kDzuIndexes};

// The tables have internal linkage, so this list is their only way out of the file; a new table
// must be entered here to be found. Current and previous fault orders are separate entries with
// separate data files, so both can be open during the conversion.
constexpr const TTableDef* kMaintenanceTables[] = {&kWpjTable, &kWsoTable, &kWanTable, &kWveTable, &kWgeTable,
                                                   &kWplTable, &kWstTable, &kWsaTable, &kDzuTable};

}  // namespace

// The span takes its size from the array, so a further entry needs no change here. Callers get a
// read-only view of static data and own nothing.
std::span<const TTableDef* const> MaintenanceTables() { return kMaintenanceTables; }

}  // namespace servalo::dictionary
