#pragma once
// TPosMassenLogic and TTeilmengenLogic: what the quantity take-off window and the partial-
// quantity window do with the position record, without a window.
//
// Quantity indices: 1 = offer quantity (MENGE01), 2..41 = partial quantities 1..40 (MENGE02 ..
// MENGE41); partial quantity n belongs to part invoice n.
//
// Guarantees:
//   - Only a position that was read and is a position ("P") is ever written.
//   - Every update's status is checked; a failed one is reported with its status and leaves the
//     position as it was.
//   - SaveAndStore (TPosMassen) replaces the measurement lines and writes the quantities in one
//     engine transaction: both or neither.
// Caveats: GUI thread only; the position control is the position view of KZ_LTP_1.DAT.

#include <QString>

#include <array>

class TVAccess;

class TPosMassenLogic {
 public:
  static constexpr int kQuantityCount = 41;
  using TQuantities = std::array<double, kQuantityCount + 1>;  // index 0 unused

  enum TOpenResult { orPosition, orUnreadable, orNotPosition };
  struct THeader {
    QString LosNr, TitelNr, TRechNr, PosNr, Menge, Einheit, Bez1, Bez2;
  };

  int PartIndex = 0;
  int DisplayIndex = 1;
  int ReadStatus = -1;  // 0: the position was read
  bool IsPosition = false;
  double HeaderQuantity = 0;
  THeader Header;

  // OpenPosition: reads the record at RecordPosition (key 0) and the header.
  TOpenResult Open(TVAccess& pos, int recordPosition, int partIndex);
  // Whether the quantities may be written back.
  bool CanStore() const { return ReadStatus == 0 && IsPosition; }
  // MENGE01 .. MENGE41 of the record in the buffer.
  static TQuantities ReadQuantities(const TVAccess& pos);
  // Writes the quantities into the buffer (MENGE01 only below part index 2) and updates the
  // record. 0 or the failing status (nothing is written when the position may not be).
  int WriteQuantities(TVAccess& pos, const TQuantities& quantities) const;
  // The value the owner is told: the displayed quantity rounded by the unit.
  double ReportedValue(const TQuantities& quantities) const;
  static QString StoreFailedText(int status);

  // 3 decimals for a unit whose first character, upper-cased, is a blank, "%", "C", "G", "K" or
  // "T"; an empty unit counts as a blank.
  static bool ThreeDecimals(const QString& unit);
  static QString QuantityText(double value, bool threeDecimals);
};

class TTeilmengenLogic {
 public:
  static constexpr int kCount = 40;
  // Index 1..41 as the quantities above.
  std::array<double, 42> Values{};
  bool ThreeDecimals = false;

  // From the position record in the buffer.
  void Load(const TVAccess& pos);
  double PartialSum() const;  // values 2..41
  double Difference() const { return Values[1] - PartialSum(); }
  // Writes the offer quantity when Changed[1], every partial quantity n with Changed[n + 1],
  // then updates the record. 0 or the failing status.
  int Write(TVAccess& pos, const std::array<bool, 42>& changed) const;
};
