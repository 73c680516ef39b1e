// Record layouts of the calculation: the bills of materials of document positions
// (KZ_PMA_1.DAT). Two layouts describe the file: PMA_Table, 521 bytes, the one written, and
// PMA_Table526, the older one with W_Art after Festmenge, which the record-layout check reads
// when it converts a file. Byte for byte PMA_Table is the layout of the service bills of
// materials (LMA_Table), so lines copy between the two by field name without loss. Texts are
// stored in the OEM character set.

#include "TableDefinitions.h"

#include <deque>
#include <string>
#include <vector>

namespace servalo::dictionary {
namespace {


// The names of the numbered fields live as long as the program.
std::string_view Keep(std::string name) {
  static std::deque<std::string> names;
  return names.emplace_back(std::move(name));
}

// The fields of the bill-of-materials line as it is written (521 bytes).
std::vector<TFieldDef> LineFields() {
  std::vector<TFieldDef> f = {
      {"VOR", dtInteger, 0, 4},
      {"Selbst", dtInteger, 4, 4},
      {"Naechst", dtInteger, 8, 4},
      {"KommNr", dtLString, 12, 11},
      {"Losnr", dtLString, 23, 3},
      {"Titel", dtLString, 26, 11},
      {"PosNR", dtLString, 37, 11},
      {"kennung", dtString, 48, 1},
      {"Art", dtInteger, 49, 1},
      {"Pos_konto", dtLString, 50, 16},
      {"Gruppe", dtLString, 66, 11},
      {"Tdatum", dtInteger, 77, 4},
  };
  for (int n = 1; n <= 6; ++n) f.push_back({Keep("Dummy" + std::to_string(n)), dtString, uint16_t(80 + n), 1});
  f.push_back({"Konto", dtLString, 87, 16});
  f.push_back({"Art1", dtString, 103, 1});
  f.push_back({"Ref_Nr", dtLString, 104, 16});
  f.push_back({"Bez1", dtLString, 120, 41});
  f.push_back({"Bez2", dtLString, 161, 41});
  f.push_back({"Einheit", dtLString, 202, 6});
  f.push_back({"Mwst", dtInteger, 208, 1});
  for (int t = 1; t <= 5; ++t)
    for (int l = 1; l <= 3; ++l)
      f.push_back({Keep("Preis" + std::to_string(t) + "_" + std::to_string(l)), dtReal6,
                   uint16_t(209 + 6 * (3 * (t - 1) + l - 1)), 6});
  for (int l = 1; l <= 3; ++l) f.push_back({Keep("Frachtm_" + std::to_string(l)), dtInteger, uint16_t(299 + 2 * (l - 1)), 2});
  for (int l = 1; l <= 3; ++l) f.push_back({Keep("Zeit" + std::to_string(l)), dtReal6, uint16_t(305 + 6 * (l - 1)), 6});
  for (int l = 1; l <= 3; ++l) f.push_back({Keep("Lief" + std::to_string(l)), dtLString, uint16_t(323 + 11 * (l - 1)), 11});
  for (int l = 1; l <= 3; ++l) f.push_back({Keep("Menge" + std::to_string(l)), dtReal6, uint16_t(356 + 6 * (l - 1)), 6});
  for (int l = 1; l <= 3; ++l) f.push_back({Keep("Fakt" + std::to_string(l)), dtReal6, uint16_t(374 + 6 * (l - 1)), 6});
  f.push_back({"Festmenge", dtLogical, 392, 1});
  for (int n = 1; n <= 4; ++n) {
    const uint16_t at = uint16_t(393 + 19 * (n - 1));
    const std::string d = std::to_string(n);
    f.push_back({Keep("Ws_Art_" + d), dtString, at, 1});
    f.push_back({Keep("Ws_Basis_" + d), dtReal6, uint16_t(at + 1), 6});
    f.push_back({Keep("Ws_Pr_einh_" + d), dtReal6, uint16_t(at + 7), 6});
    f.push_back({Keep("Ws_Gewicht_" + d), dtReal6, uint16_t(at + 13), 6});
  }
  f.push_back({"LagerKey", dtLString, 469, 26});
  f.push_back({"Gebucht", dtLogical, 495, 1});
  f.push_back({"MatLagerNr", dtLString, 496, 11});
  f.push_back({"Akkord_T_Art", dtInteger, 507, 1});
  f.push_back({"Preisart", dtString, 508, 1});
  f.push_back({"Ohne_Kalk", dtLogical, 509, 1});
  f.push_back({"Akkordpreis", dtReal6, 510, 6});
  for (int n = 1; n <= 5; ++n) f.push_back({Keep("Filler" + std::to_string(n)), dtString, uint16_t(515 + n), 1});
  return f;
}

constexpr TSegmentDef kPmaKey0[] = {
    {"KommNr", kMod}, {"Losnr", kMod}, {"Titel", kMod}, {"PosNR", kMod}, {"Naechst", kMod}};
constexpr TSegmentDef kPmaKey1[] = {
    {"KommNr", kDupMod}, {"Art1", kDupMod}, {"Konto", kDupMod}, {"Naechst", kDupMod}};
constexpr TIndexDef kPmaIndexes[] = {{0, "", kPmaKey0}, {1, "", kPmaKey1}};

// Built on first use, so that no other file's start-up code meets them unbuilt.
const std::vector<const TTableDef*>& CalculationTableList() {
  static const std::vector<TFieldDef> fields[] = {LineFields(), OldBillOfMaterialLayout(LineFields())};
  static const TTableDef defs[] = {
      {"PMA_Table", "KZ_PMA_1.DAT", 521, fields[0], kPmaIndexes},
      {"PMA_Table526", "KZ_PMA_1.DAT", 526, fields[1], kPmaIndexes},
  };
  static const std::vector<const TTableDef*> list = {&defs[0], &defs[1]};
  return list;
}

}  // namespace

std::vector<TFieldDef> OldBillOfMaterialLayout(std::span<const TFieldDef> current) {
  std::vector<TFieldDef> f;
  f.reserve(current.size() + 1);
  for (TFieldDef field : current) {
    if (field.Offset == 393) f.push_back({"W_Art", dtString, 393, 1});
    if (field.Offset >= 393) field.Offset = uint16_t(field.Offset + 1);
    // the old line keeps four more spare bytes behind the first filler byte
    if (field.Offset == 517) field.Size = 5;
    else if (field.Offset > 517) field.Offset = uint16_t(field.Offset + 4);
    f.push_back(field);
  }
  return f;
}

std::span<const TTableDef* const> CalculationTables() { return CalculationTableList(); }

}  // namespace servalo::dictionary
