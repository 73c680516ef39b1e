#pragma once
// The one definition of the record layouts of the data files. Every table definition that the
// data-file catalogue names and whose layout is known is written down here, once, as static
// tables; the dictionary files of a new data root (FILE.DDF, FIELD.DDF, INDEX.DDF, FIELDEXT.DDF)
// are generated from them, and so is the default company file.
//
// How to add a table definition: put it into the .cpp file of its subsystem (or start a new
// one and list it in TableDefinitions.cpp), as
//
//   constexpr TFieldDef kXyzFields[] = {
//       {"Konto", dtString, 0, 15},          // name, dictionary type, offset, size
//       {"Betrag", dtReal6, 15, 6},
//       {"Menge", dtDecimal, 21, 5, 3},      // BCD with 3 decimals
//       {"Erledigt", dtBit, 26, 1, 0x01},    // bit fields: the mask goes into Decimals
//   };
//   constexpr TSegmentDef kXyzKey0[] = {{"Konto", kfCaseInsensitive}};
//   constexpr TIndexDef kXyzIndexes[] = {{0, "", kXyzKey0}};
//   constexpr TTableDef kXyzTable{"XYZ_Table", "KZ_XYZ_1.DAT", 27, kXyzFields, kXyzIndexes};
//
// Offsets are written out so that a definition can be read against its record layout line by
// line; ValidateTableDef checks that the fields do not overlap (bit fields of one byte may)
// and fit the record length. Index flags name only what the key means (duplicates,
// modifiable, case-insensitive, descending, null); the segment and extended-type flags are
// added by the writer of the dictionary files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace servalo::dictionary {

// Data types as the dictionary stores them (FIELD.DDF Xe$DataType; real6 is written as a
// 6-byte string there with 255 in FIELDEXT.DDF, since 255 in FIELD.DDF marks an index name).
enum TDdfType : uint8_t {
  dtString = 0,     // blank-padded text
  dtInteger = 1,    // signed little-endian integer of 1, 2, 4 or 8 bytes
  dtFloat = 2,      // IEEE single (4) or double (8)
  dtDate = 3,       // day, month, 16-bit year
  dtTime = 4,       // hundredths, seconds, minutes, hours
  dtDecimal = 5,    // packed decimal (BCD)
  dtMoney = 6,      // packed decimal
  dtLogical = 7,    // 1 or 2 bytes, non-zero = true
  dtLString = 10,   // length byte + text
  dtZString = 11,   // zero-terminated text
  dtNote = 12,
  dtLVar = 13,
  dtUnsigned = 14,  // unsigned little-endian integer of 1, 2, 4 or 8 bytes
  dtAutoInc = 15,   // 2 or 4 bytes
  dtBit = 16,       // one bit of a byte; the mask is kept in Decimals
  dtCurrency = 19,  // 64-bit value x 10000
  dtTimestamp = 20,
  dtBlob = 21,      // with field flag ffBlob a binary blob, else a memo
  dtReal6 = 255,    // six-byte real
};

// Field flags (FIELD.DDF Xe$Flags).
enum TDdfFieldFlag : uint16_t {
  ffNullable = 0x0004,  // a null indicator byte precedes the field
  ffBlob = 0x1000,      // type 21: binary blob rather than memo
};

// Key flags of a segment as INDEX.DDF and the engine's key specification hold them.
enum TKeyFlag : uint16_t {
  kfDuplicates = 0x0001,
  kfModifiable = 0x0002,
  kfBinary = 0x0004,
  kfNull = 0x0008,
  kfSegmented = 0x0010,  // set by the writer on every segment but the last of a key
  kfAlternate = 0x0020,
  kfDescending = 0x0040,
  kfRepeatDuplicates = 0x0080,
  kfExtended = 0x0100,   // set by the writer on every segment
  kfNullAnySegment = 0x0200,
  kfCaseInsensitive = 0x0400,
};
// A unique segment whose value may change, and most segments: duplicates allowed, value may change.
inline constexpr uint16_t kMod = kfModifiable;
inline constexpr uint16_t kDupMod = kfDuplicates | kfModifiable;

struct TFieldDef {
  std::string_view Name;
  uint8_t DataType;
  uint16_t Offset;
  uint16_t Size;
  uint8_t Decimals = 0;  // decimals of BCD; the bit mask of a bit field
  uint16_t Flags = 0;    // TDdfFieldFlag
};

struct TSegmentDef {
  std::string_view Field;
  uint16_t Flags = 0;    // TKeyFlag; duplicates and modifiable belong on every segment of a key
};

struct TIndexDef {
  uint8_t Number;
  std::string_view Name;  // empty: the key is known by its number
  std::span<const TSegmentDef> Segments;
};

// Character set of the texts of a file, for whoever opens it.
enum class TTextCodePage { Oem, Windows, Unconverted };

struct TTableDef {
  std::string_view Name;      // FILE.DDF Xf$Name, the catalogue's spelling
  std::string_view Location;  // FILE.DDF Xf$Loc: the file name of company 1
  uint16_t RecordLength;
  std::span<const TFieldDef> Fields;
  std::span<const TIndexDef> Indexes;
  TTextCodePage CodePage = TTextCodePage::Oem;
  // The record position of the first record of a new file (the engine's create option): a
  // file whose records refer to each other by position and also by numbers starts above the
  // numbers' range, so that the two never meet.
  uint32_t FirstRecordId = 1;
};

// Every table definition, in a stable order (the order gives the FILE.DDF ids).
std::span<const TTableDef* const> AllTableDefinitions();
// By name without regard to letter case; nullptr when there is none.
const TTableDef* FindTableDefinition(std::string_view name);
// The field of that name (without regard to case) or nullptr.
const TFieldDef* FindField(const TTableDef& table, std::string_view name);

// The layouts of the dictionary files themselves (FILE.DDF with Xf$Reserved, FIELD.DDF,
// INDEX.DDF, FIELDEXT.DDF) as the table layer's dictionary reader defines them.
const TTableDef& FileDdfTable();
const TTableDef& FieldDdfTable();
const TTableDef& IndexDdfTable();
const TTableDef& FieldExtDdfTable();

// Problems of a definition as readable lines; empty when it is sound: names unique and at
// most 20 characters, fields inside the record and not overlapping (bit fields may share a
// byte), sizes fitting their types, key segments naming existing fields, key numbers unique.
std::vector<std::string> ValidateTableDef(const TTableDef& table);

// Subsystem lists (one .cpp each, named <Subsystem>Tables.cpp).
std::span<const TTableDef* const> CoreTables();        // users
std::span<const TTableDef* const> CompanyTables();     // the three views of the company file
std::span<const TTableDef* const> AddressTables();     // addresses, extended addresses, access data
std::span<const TTableDef* const> MaterialTables();    // material, stock, groups, long texts, supplier prices
std::span<const TTableDef* const> ServiceTables();     // services and their bills of material
std::span<const TTableDef* const> SearchTables();      // devices, outside services, wage types
std::span<const TTableDef* const> MasterToolTables();  // postcode areas, document links, price upkeep
std::span<const TTableDef* const> JournalTables();     // the invoice journal
std::span<const TTableDef* const> DocumentTables();    // document heads and the five views of their element chains
std::span<const TTableDef* const> DocumentTextTables();  // the texts of document elements, lines and formatted
std::span<const TTableDef* const> CalculationTables(); // bills of materials of document positions (two layouts)
// The older 526-byte layout of a bill-of-materials line from the current 521-byte one (the
// positions' and the services' lines alike): W_Art after Festmenge, every field from the
// material-surcharge blocks on one byte further back, the first filler five bytes long and the
// other fillers behind it.
std::vector<TFieldDef> OldBillOfMaterialLayout(std::span<const TFieldDef> current);
std::span<const TTableDef* const> TakeoffTables();     // measurement lines of document positions
std::span<const TTableDef* const> PurchaseOrderTables();  // purchase-order positions and heads (read only)
std::span<const TTableDef* const> MaintenanceTables();  // maintenance projects, sites, devices, contracts, plan, faults
std::span<const TTableDef* const> OldMaintenanceTables();  // the older generation's maintenance file (views 70-73)

}  // namespace servalo::dictionary
