/*
 * Gathers the table layouts of the subsystems into one registry, finds tables and fields in it by
 * name, and checks a single layout for consistency. The registry is built on first use and
 * afterwards only read; its order matters because the FILE.DDF ids follow from it. Lookups and the
 * duplicate check fold letter case in the same way, so two names that a lookup could not tell
 * apart are also reported as a clash. The layouts of the dictionary files themselves are kept here
 * too, outside the registry, behind accessors of their own.
 */
#include "TableDefinitions.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace servalo::dictionary {
namespace {

// The sizes are compared first because std::equal is given no end for the second range and would
// read past a shorter b.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char above 0x7F can
           // have, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Gives the folded form that ValidateTableDef keeps in its set of names; it must fold as SameName
// does.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// ---- the dictionary files' own layouts (their keys are known by number) ----

constexpr TFieldDef kFileFields[] = {
    {"Xf$Id", dtInteger, 0, 2},
    {"Xf$Name", dtString, 2, 20},
    {"Xf$Loc", dtString, 22, 64},
    {"Xf$Flags", dtUnsigned, 86, 1},
    {"Xf$Reserved", dtString, 87, 10},
};
// Without kfDuplicates a key is unique, and without kfModifiable its value is fixed once the
// record is written: a table id stays as it was given.
constexpr TSegmentDef kFileKey0[] = {{"Xf$Id", 0}};
constexpr TSegmentDef kFileKey1[] = {{"Xf$Name", kfModifiable | kfCaseInsensitive}};
constexpr TIndexDef kFileIndexes[] = {{0, "", kFileKey0}, {1, "", kFileKey1}};
// The record length is the end of the last field, 87 + 10 = 97; a field added at the end must
// raise it too.
constexpr TTableDef kFileDdf{"X$File", "FILE.DDF", 97, kFileFields, kFileIndexes};

constexpr TFieldDef kFieldFields[] = {
    {"Xe$Id", dtInteger, 0, 2},
    {"Xe$File", dtInteger, 2, 2},
    {"Xe$Name", dtString, 4, 20},
    {"Xe$DataType", dtUnsigned, 24, 1},
    {"Xe$Offset", dtInteger, 25, 2},
    {"Xe$Size", dtInteger, 27, 2},
    {"Xe$Dec", dtUnsigned, 29, 1},
    {"Xe$Flags", dtInteger, 30, 2},
};
constexpr TSegmentDef kFieldKey0[] = {{"Xe$Id", 0}};
constexpr TSegmentDef kFieldKey1[] = {{"Xe$File", kfDuplicates}};
constexpr TSegmentDef kFieldKey2[] = {{"Xe$Name", kfDuplicates | kfModifiable | kfCaseInsensitive}};
// Unique over table and name together: two tables may both have a field "Konto", but one table may
// not have it twice, in whatever case.
constexpr TSegmentDef kFieldKey3[] = {{"Xe$File", kfModifiable}, {"Xe$Name", kfModifiable | kfCaseInsensitive}};
// Orders the fields of a table by their place in the record. Bit fields share an offset, so
// Xe$Dec, which holds their mask, is the last segment.
constexpr TSegmentDef kFieldKey4[] = {{"Xe$File", kfDuplicates | kfModifiable},
                                      {"Xe$Offset", kfDuplicates | kfModifiable},
                                      {"Xe$Dec", kfDuplicates | kfModifiable}};
constexpr TIndexDef kFieldIndexes[] = {{0, "", kFieldKey0},    {1, "", kFieldKey1},
                                       {2, "", kFieldKey2},  {3, "", kFieldKey3},
                                       {4, "", kFieldKey4}};
constexpr TTableDef kFieldDdf{"X$Field", "FIELD.DDF", 32, kFieldFields, kFieldIndexes};

constexpr TFieldDef kIndexFields[] = {
    {"Xi$File", dtInteger, 0, 2},   {"Xi$Field", dtInteger, 2, 2}, {"Xi$Number", dtInteger, 4, 2},
    {"Xi$Part", dtInteger, 6, 2},   {"Xi$Flags", dtInteger, 8, 2},
};
constexpr TSegmentDef kIndexKey0[] = {{"Xi$File", kfDuplicates}};
constexpr TSegmentDef kIndexKey1[] = {{"Xi$Field", kfDuplicates}};
// One row per segment: a key of three segments takes three rows with the same Xi$File and
// Xi$Number, told apart by Xi$Part.
constexpr TSegmentDef kIndexKey2[] = {{"Xi$File", kfModifiable}, {"Xi$Number", kfModifiable}, {"Xi$Part", kfModifiable}};
constexpr TIndexDef kIndexIndexes[] = {{0, "", kIndexKey0}, {1, "", kIndexKey1},
                                       {2, "", kIndexKey2}};
constexpr TTableDef kIndexDdf{"X$Index", "INDEX.DDF", 10, kIndexFields, kIndexIndexes};

constexpr TFieldDef kFieldExtFields[] = {
    {"XX$File", dtInteger, 0, 2}, {"XX$Field", dtInteger, 2, 2},
    {"XX$DataType", dtUnsigned, 4, 1}, {"XX$Dec", dtUnsigned, 5, 1},
};
// At most one extension row for each field of a table.
constexpr TSegmentDef kFieldExtKey0[] = {{"XX$File", 0}, {"XX$Field", 0}};
constexpr TIndexDef kFieldExtIndexes[] = {{0, "", kFieldExtKey0}};
constexpr TTableDef kFieldExtDdf{"X$FieldExt", "FIELDEXT.DDF", 6, kFieldExtFields, kFieldExtIndexes};

}  // namespace

// Payment terms, tender heads and the linked-document register (ProjectTables.cpp).
std::span<const TTableDef* const> ProjectTables();
// Suppliers assigned to document positions (PositionSupplierTables.cpp).
std::span<const TTableDef* const> PositionSupplierTables();
// Payments received and sales statistics, written by document printing (DocPrintTables.cpp).
std::span<const TTableDef* const> DocPrintTables();
// The open items of the accounting, read by the open-items window (OpenItemTables.cpp).
std::span<const TTableDef* const> OpenItemTables();
// The scheduling library's entries (SchedulingTables.cpp).
std::span<const TTableDef* const> SchedulingTables();
// The tender ordinal-number layouts (TenderTables.cpp).
std::span<const TTableDef* const> TenderTables();

namespace {

// Holds pointers only, so the listed definitions must have static storage. Being a local static,
// the vector is filled once, at the first call, whichever source file makes it.
const std::vector<const TTableDef*>& Registry() {
  static const std::vector<const TTableDef*> all = [] {
    std::vector<const TTableDef*> v;
    // The sequence of the lists decides the ids. A table put in the middle moves all tables behind
    // it to higher ids.
    for (auto part : {CompanyTables(), CoreTables(), AddressTables(), MaterialTables(), ServiceTables(),
                      SearchTables(), MasterToolTables(), JournalTables(), DocumentTables(),
                      DocumentTextTables(), CalculationTables(), TakeoffTables(), PurchaseOrderTables(),
                      ProjectTables(), PositionSupplierTables(),
                      DocPrintTables(), MaintenanceTables(), OpenItemTables()})
      v.insert(v.end(), part.begin(), part.end());
    for (const TTableDef* t : SchedulingTables()) v.push_back(t);
    for (const TTableDef* t : TenderTables()) v.push_back(t);
    // Added last, so that the ids of the tables before them stay as older data roots have them.
    for (const TTableDef* t : OldMaintenanceTables()) v.push_back(t);
    return v;
  }();
  return all;
}

// Tells whether the size is one the dictionary type can have; a type code without a case of its
// own is refused.
bool SizeFits(const TFieldDef& f) {
  switch (f.DataType) {
    case dtInteger: case dtUnsigned: return f.Size == 1 || f.Size == 2 || f.Size == 4 || f.Size == 8;
    case dtFloat: return f.Size == 4 || f.Size == 8;
    case dtDate: case dtTime: return f.Size == 4;
    case dtLogical: return f.Size == 1 || f.Size == 2;
    case dtAutoInc: return f.Size == 2 || f.Size == 4;
    // A bit field needs a mask in Decimals; with 0 it would select no bit.
    case dtBit: return f.Size == 1 && f.Decimals != 0;
    case dtCurrency: case dtTimestamp: return f.Size == 8;
    case dtReal6: return f.Size == 6;
    case dtString: case dtZString: return f.Size >= 1 && f.Size <= 255;
    // The length byte counts in the size, so 256 bytes hold the longest text of 255 characters.
    case dtLString: return f.Size >= 2 && f.Size <= 256;
    // Packed decimals hold two digits a byte, less one half-byte for the sign. A size of 5 gives 9
    // digits, so 9 decimals pass and 10 do not.
    case dtDecimal: case dtMoney: return f.Size >= 1 && f.Size <= 64 && f.Decimals < 2 * f.Size;
    case dtNote: case dtLVar: return f.Size >= 5;
    case dtBlob: return f.Size == 8;
    default: return false;
  }
}

}  // namespace

// The span stays valid for the rest of the run, since the vector behind it is not changed after it
// is built.
std::span<const TTableDef* const> AllTableDefinitions() { return Registry(); }

// Searches in registry order, so the first table of a name wins.
const TTableDef* FindTableDefinition(std::string_view name) {
  for (const TTableDef* t : Registry())
    if (SameName(t->Name, name)) return t;
  return nullptr;
}

// The result points into the array behind table.Fields and is valid as long as that array, not the
// TTableDef passed in.
const TFieldDef* FindField(const TTableDef& table, std::string_view name) {
  for (const TFieldDef& f : table.Fields)
    if (SameName(f.Name, name)) return &f;
  return nullptr;
}

// Registry() does not add these four layouts, so they are handed out here.
const TTableDef& FileDdfTable() { return kFileDdf; }
const TTableDef& FieldDdfTable() { return kFieldDdf; }
const TTableDef& IndexDdfTable() { return kIndexDdf; }
const TTableDef& FieldExtDdfTable() { return kFieldExtDdf; }

// Collects the problems instead of stopping at the first, so one run shows what has to be
// corrected in a layout.
std::vector<std::string> ValidateTableDef(const TTableDef& t) {
  std::vector<std::string> problems;
  const std::string table(t.Name);
  if (t.Name.empty() || t.Name.size() > 20) problems.push_back(table + ": name must have 1 to 20 characters");
  if (t.Location.empty() || t.Location.size() > 64) problems.push_back(table + ": location must have 1 to 64 characters");
  std::set<std::string> names;
  std::vector<int> owner(t.RecordLength, -1);  // which field holds each byte; -2: bit fields
  for (size_t i = 0; i < t.Fields.size(); ++i) {
    const TFieldDef& f = t.Fields[i];
    const std::string field = table + "." + std::string(f.Name);
    if (f.Name.empty() || f.Name.size() > 20) problems.push_back(field + ": name must have 1 to 20 characters");
    if (!names.insert(Lower(f.Name)).second) problems.push_back(field + ": name given twice");
    if (!SizeFits(f)) problems.push_back(field + ": size " + std::to_string(f.Size) + " does not fit its type");
    // Ending exactly at the record length is allowed: offset 26 and size 1 fit a record of 27
    // bytes. The continue below keeps the byte loop inside owner.
    if (size_t(f.Offset) + f.Size > t.RecordLength) {
      problems.push_back(field + ": lies outside the record");
      continue;
    }
    for (size_t b = f.Offset; b < size_t(f.Offset) + f.Size; ++b) {
      const int mark = f.DataType == dtBit ? -2 : int(i);
      // A free byte is claimed, and a claimed one is a clash unless both claimants are bit fields.
      // Bytes that no field claims are not reported.
      if (owner[b] == -1) owner[b] = mark;
      else if (!(owner[b] == -2 && mark == -2)) {
        problems.push_back(field + ": overlaps another field at byte " + std::to_string(b));
        // One report per field is enough: with fields at bytes 0 to 3 and 2 to 5, the second is
        // reported at byte 2 only.
        break;
      }
    }
  }
  std::set<int> numbers;
  for (const TIndexDef& k : t.Indexes) {
    const std::string key = table + " key " + std::to_string(k.Number);
    if (!numbers.insert(k.Number).second) problems.push_back(key + ": number given twice");
    if (k.Segments.empty()) problems.push_back(key + ": has no segments");
    // Key names go into the same set as field names, because FIELD.DDF stores both as rows whose
    // name must be unique within the table.
    if (!k.Name.empty() && !names.insert(Lower(k.Name)).second)
      problems.push_back(key + ": name " + std::string(k.Name) + " is also a field or key name");
    for (const TSegmentDef& s : k.Segments)
      if (!FindField(t, s.Field)) problems.push_back(key + ": unknown field " + std::string(s.Field));
  }
  // The distinct numbers must fill the range from 0 without a gap. Keys 0, 1 and 3 make a set of
  // three, so 2 is missed and the message asks for 0..2. A table without keys passes.
  for (int n = 0; n < int(numbers.size()); ++n)
    if (!numbers.count(n)) problems.push_back(table + ": key numbers are not 0.." + std::to_string(numbers.size() - 1));
  return problems;
}

}  // namespace servalo::dictionary
