#pragma once
// The program's one alternate collating sequence: the 265-byte block (signature 0xAC, 8-byte
// name, 256-byte map) that every file with keys marked "alternate" carries in its file
// specification. Both roads that create data files (the record-access control and the table
// dataset) append this block when a key asks for an alternate sequence and the definition
// names no sequence file of its own.
//
// Guarantees: the map folds the letters of code page 437 to upper case (a-z, ä, ö, ü, é, ç,
// å, æ, ñ onto their capitals) and maps every other byte to itself. Umlauts keep their code
// page position above "Z": they are not folded onto their base letters, so a range bound of
// "üüü..." stays above every stored text, and "Äpfel" sorts after "Zander".
// Caveat: the order is byte order after folding, not a dictionary order of German.

#include <array>
#include <cstddef>
#include <cstdint>

namespace servalo::collation {

constexpr size_t kAcsBlockLength = 265;
constexpr char kAcsName[8] = {'U', 'P', 'P', 'E', 'R', '4', '3', '7'};

// The 256-byte map alone.
constexpr std::array<uint8_t, 256> UpperCaseOem437Map() {
  std::array<uint8_t, 256> map{};
  for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i);
  for (size_t c = 'a'; c <= 'z'; ++c) map[c] = uint8_t(c - 'a' + 'A');
  constexpr uint8_t pairs[][2] = {
      {0x84, 0x8E},  // ä Ä
      {0x94, 0x99},  // ö Ö
      {0x81, 0x9A},  // ü Ü
      {0x82, 0x90},  // é É
      {0x87, 0x80},  // ç Ç
      {0x86, 0x8F},  // å Å
      {0x91, 0x92},  // æ Æ
      {0xA4, 0xA5},  // ñ Ñ
  };
  for (const auto& p : pairs) map[p[0]] = p[1];
  return map;
}

// The whole block as the file specification holds it.
constexpr std::array<uint8_t, kAcsBlockLength> UpperCaseOem437Block() {
  std::array<uint8_t, kAcsBlockLength> block{};
  block[0] = 0xAC;
  for (size_t i = 0; i < 8; ++i) block[1 + i] = uint8_t(kAcsName[i]);
  const auto map = UpperCaseOem437Map();
  for (size_t i = 0; i < map.size(); ++i) block[9 + i] = map[i];
  return block;
}

}  // namespace servalo::collation
