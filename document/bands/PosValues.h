#pragma once
// The position band's working copy of its position record, and everything the band computes
// from it without a widget: reading the record into the copy, writing the copy back into a
// record buffer (never updating the file), the unit price and total of the document's current
// price level, the reconciliation of a typed unit price, the fixed-price toggle, the defaults of
// a new position and the number a new position receives.
//
// The band's edits are mirrored by the Edit* members: the band copies its edits into them before
// a call and shows them afterwards, so that all of this runs headless.
//
// Guarantees: field numbers are resolved once per table layout, shared by every band, and a
// field the view lacks is skipped, never written elsewhere. Numbers go straight between doubles
// and the six-byte reals of the record, with the values and the rounding the text form would
// give (Round2: the value as a six-byte real, rounded to 2 decimals, halves away from zero).
// One percentage rule serves the shown and the stored total: IsPercentUnit of the document
// records ("%" first, "%Z" is a unit of its own).
// Caveats: SavePosition writes the buffer only; the band's Update or insert makes it permanent.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TVAccess;

class TPosValues {
 public:
  // The three level sums of a percentage position's range (start lot, end lot, start title, end
  // title, start number, end number, own number, range type).
  using TSumRange = std::function<std::array<double, 3>(const QString&, const QString&, const QString&,
                                                        const QString&, const QString&, const QString&,
                                                        const QString&, const QString&)>;

  // ---- the band's edits ----
  double EditQuantity = 0;
  bool EditQuantityValid = true;  // the quantity edit holds a number
  QString EditUnit;
  double EditPrice = 0;   // unit-price edit
  double EditTotal = 0;   // total edit
  QString EditPosNr;      // number edit

  // ---- the copy of the record ----
  QChar Kennung;  // null when none
  QString PosKonto, LieferNr, KontoVLA, EM, Gruppe;
  int MwSt = 0;
  double Quantity = 0;
  uint8_t AufmassMobil = 0, Ausgeschrieben = 0;
  bool Nachtrag = false, AusNr = false;
  std::array<double, 3> StdLohn{}, Preis{}, MinuteWage{};
  double EPreis = 0, Gesamt = 0, PreisEinh = 0;
  double Netto[5][3] = {}, Zeit[5][3] = {}, Faktor[5][3] = {};
  std::array<bool, 3> KalkOn{}, VkOn{}, FestOn{};
  int StatDr = 0;
  // The percentage range: VP_LOSNR, VP_TITELNR, VP_POSNR, BP_LOSNR, BP_TITELNR, BP_POSNR, VON_BIS_ART.
  QString VpLos, VpTitel, VpPos, BpLos, BpTitel, BpPos, VonBisArt;
  // The short-text lines as the text edit gave them.
  QStringList ShortLines;
  // Screen height of the long text (DUMMY1 low byte, DUMMY2 the next).
  int TextHeight = 0;
  // The numbers of the bound record as read at loading or the last save.
  QString LotNr, TitleNr, PosNr;

  // ---- settings and state ----
  int TeilRecNr = 0;
  bool ResetMarks = false;
  bool MakeAlternative = false;
  double PreviousTotal = 0;
  bool PriceReconciled = false;
  // Set by the price operations: the next leave stores the record.
  bool Changed = false;
  TVAccess* Head = nullptr;  // the document head (may be null)
  TSumRange SumRange;        // unset: a percentage position keeps its prices

  // The document's level (TOpenDocument::CurrentAufEbene), 1..3.
  static int Level();

  // Reads the table's current record into the copy and recalculates.
  void ReadPosition(TVAccess& table, const QString& numberOverride = QString());
  // Writes the copy into the table's buffer (reconciling a typed price first).
  void SavePosition(TVAccess& table);
  void CalcPrice();
  // The shown total from the edits (the fields stay); fromPriceEdit clears the reconciled flag.
  void UpdateTotal(bool fromPriceEdit);
  void AcceptTypedPrice(TVAccess* table);
  void AdjustFactors(double typed, TVAccess* table);
  // On the record in the table's buffer.
  void SetFixedPrice(TVAccess& table, bool force);
  // Head defaults of a new position into the copy and the buffer.
  void TakeHeadDefaults(TVAccess& table);

  // The short text split at 40 as SavePosition stores it: {POSBEZ1, POSBEZ2}.
  static std::array<QString, 2> SplitShortText(const QStringList& lines);
  // "MENGE" + two digits of part + 1; empty outside 0..40.
  static QString QuantityColumn(int teilRecNr);
  // Round2 on a six-byte real.
  static double Round2(double value);

 private:
  struct TFields;
  struct THeadFields;
  // A head figure as last taken from the stored bytes it was read from (a plain six-byte real),
  // or nothing: the same bytes give the same figure.
  struct THeadFigure {
    int Offset = -1;
    uint8_t Raw[6] = {};
    double Value = 0;
  };
  // What CalcPrice reads and writes, as it left it: a calculation over the same state gives the
  // same state, so it is not done again (bit for bit; head figures by their stored bytes).
  struct TCalcState {
    static constexpr int kFigures = 20;
    static constexpr int kHeadFigures = 7;  // GemKosten, GemKostenDM, five multipliers
    int L = 0, StatDr = 0;
    bool FestOn = false, KalkOn = false;
    const TVAccess* Head = nullptr;
    uint64_t HeadLayout = 0;
    double Figures[kFigures] = {};
    QString EditUnit, EM;
    int HeadFields[kHeadFigures] = {};  // field numbers, -1 where the head lacks the field
    uint8_t HeadRaw[kHeadFigures][6] = {};
  };
  const TFields& Fields(const TVAccess& table);
  const THeadFields& HeadFieldsOf(const TVAccess& head);
  double HeadMultiplier(int type, int level);
  double HeadNumber(int index, int decimals, THeadFigure& memo);
  void CalcFigures(int level, double* figures) const;
  bool HeadFigureBytes(int index, uint8_t* raw) const;
  bool TakeCalcState(int level);
  bool SameCalcState(int level) const;

  // The layout the numbers were taken for: a table has a new one each time it is opened.
  const TVAccess* FFieldsOf = nullptr;
  uint64_t FFieldsLayout = 0;
  const TVAccess* FHeadOf = nullptr;
  uint64_t FHeadLayout = 0;
  std::shared_ptr<const TFields> FFields;
  std::shared_ptr<const THeadFields> FHeadFields;
  THeadFigure FMultipliers[5][3];
  bool FCalcDone = false;  // FCalc holds the state the last calculation left
  TCalcState FCalc;
};

// The number of a new position (the band's loading of a record position 0).
namespace PosNumbering {
struct TPrevious {
  QString Number = QStringLiteral("000");
  QString Lot, Title;
  int Status = 0;  // of the read of the current record
};
// From the chain record at `current` (a subtotal counts as its predecessor; a record of another
// kind as its predecessor for positions and titles; a failed read "000").
TPrevious PreviousNumber(TVAccess& table, int32_t current);
// The next number upwards with the program's step, trimmed; "001?" with tooLong when longer
// than 10 characters.
QString NewNumber(const QString& previous, bool& tooLong);
// The warning for tooLong.
QString TooLongText();
}  // namespace PosNumbering
