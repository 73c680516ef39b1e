#pragma once
// TMasLines: the measurement lines of one document position without a window: their stored
// form, their evaluation into the offer quantity and the 40 partial quantities, and their
// records in KZ_MAS_1.DAT (six lines per record, LFDNR 1, 2, ... under the position's key).
// The measurement editor (ZRMasEdit.h) shows what this class computes; printing uses the
// display form.
//
// Lines:
//   - one formula per line ("," as the decimal separator, PI the only variable); text in
//     double quotes is a comment;
//   - a marker "!" + number (display "___Teilaufmaß: n___") sends the following lines to
//     partial quantity n (index n + 1); "!0" returns to the offer quantity (index 1);
//   - a line whose formula stops unfinished (evaluator errors 3, 5, 6) continues on the next
//     line; the result belongs to the last line joined.
//
// Guarantees:
//   - Store writes the lines in one engine transaction (joining one the caller has open): any
//     failing status aborts it, the old lines stay as they were, and the status comes back
//     with a German message. Every write's status is checked.
//   - A line longer than 60 characters in stored form is faulty and is never cut: storing
//     refuses the whole text.
//   - Load reads every record of the position in LFDNR order, also across gaps; Store numbers
//     the records 1..n again.
//   - Stored and display forms convert back byte for byte for every line that holds none of
//     the five stored characters itself.
// Caveats: one thread at a time; the controls handed in must be open (MAS on KZ_MAS_1.DAT,
// POS on the position view of KZ_LTP_1.DAT standing on the position).

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "TVAFieldCodec.h"

class TMathParser;
class TVAccess;

// The position the lines belong to, as the measurement records key it.
struct TMasPositionKey {
  QString KommNr, LosNr, TitelNr, PosNr;  // as stored: justified to 10, 2, 10, 10
  QString Kennung;                        // copied into K_KENNUNG

  static TMasPositionKey FromPosition(const TVAccess& position);
  // Writes the four key fields into the measurement buffer (LFDNR is left alone).
  void SetInto(TVAccess& mas) const;
  // Whether the record in the measurement buffer carries this key (trimmed comparison).
  bool Matches(const TVAccess& mas) const;
};

class TMasLines {
 public:
  static constexpr int kQuantityCount = 41;
  static constexpr int kLinesPerRecord = 6;
  static constexpr int kMaxStoredLength = 60;
  static constexpr int kMaxMarkerDigits = 3;
  // A quantity goes into the position's six-byte real: beyond what that holds to the cent the
  // result is refused and its quantity is not kept.
  static constexpr double kLargestTotal = TVAFieldCodec::kLargestReal6Amount;
  // Field numbers in KZ_MAS_1.DAT.
  static constexpr int TextField(int line) { return 7 * line + 3; }    // POSBER_1..6
  static constexpr int ResultField(int line) { return 7 * line + 4; }  // POSERG_1..6
  static constexpr int kLfdNrField = 8;
  static constexpr int kKeyBytes = 36;  // KOMMNR, LOSNR, TITELNR, POSNR

  // The stored characters as the Windows character set numbers them.
  static constexpr int kCodeSqrt = 185, kCodePi = 210, kCodeD = 211, kCodeW = 213;

  TMasLines();
  ~TMasLines();
  TMasLines(const TMasLines&) = delete;
  TMasLines& operator=(const TMasLines&) = delete;

  // ---- forms of a line ----
  // Display -> stored: "Teilaufmaß: " -> "!" (then every "_" goes), "SQRT", "Pi", "D", "W" ->
  // the characters that the data code page's bytes 185, 210, 211, 213 read as.
  static QString ToStored(const QString& display, int codePage = 437);
  // Stored -> display; reads the characters as the bytes and as their code-page 437 meaning.
  // A "!" inside a comment ends the marker step for the rest of the line.
  static QString ToDisplay(const QString& stored);
  // A line as the evaluation takes it: display form when its first "!" is followed by a digit,
  // "," as ".", comments removed (a quote without partner alone).
  static QString PrepareLine(const QString& line);
  // Trimmed, "++" -> "+", a leading "+" removed, the first "-+" -> "-".
  static QString CleanSigns(const QString& expression);
  // The value in fixed notation with Precision significant digits and Decimals places, German
  // decimal comma; scientific when the integer part has more digits than Precision.
  static QString FixedText(double value, int precision, int decimals);
  // 3 when the unit's first character (upper-cased) is a blank, "C", "K" or "T", else 2.
  static int DecimalsOf(const QString& unit);
  // A number of the results list ("0.00", German texts); 0 for anything unreadable.
  static double ResultValue(const QString& text);

  // ---- state ----
  // Clears the error state and the quantities; unit " " when empty; display index 1..41.
  void PreparePosition(const QString& unit, int partIndex);
  QString Unit() const { return FUnit; }
  int Decimals() const { return FDecimals; }
  int DisplayIndex() const { return FDisplayIndex; }

  // Index 1 = offer quantity, 2..41 = partial quantities 1..40 (index 0 unused).
  std::array<double, kQuantityCount + 1> Quantities{};

  // The last evaluation.
  struct TLine {
    QString Stored;         // the line in stored form
    bool HasResult = false;
    double Value = 0;       // POSERG; 0 without result
  };
  const std::vector<TLine>& Lines() const { return FLines; }
  const QStringList& Results() const { return FResults; }
  QString Message() const { return FMessage; }     // the message label
  QString Total() const { return FTotal; }         // "Gesamt: ..." or empty
  bool Faulty() const { return FFaulty; }
  int FirstFaultyLine() const { return FFirstFaulty; }  // 0-based
  // Every faulty line of the last evaluation (0-based, in order): too long, a syntax error or
  // an arithmetic failure (division by 0, a function outside its range, beyond the number
  // range), each of which adds 0.
  const std::vector<int>& FaultyLines() const { return FFaultyLines; }
  // The text of an arithmetic failure of the evaluator ("Division durch 0", ...).
  static QString ArithmeticFailureText(int kind);
  int LastError() const { return FLastError; }
  void ClearErrorState();

  // Fired with every evaluator error number (after the message label changed).
  std::function<void(int errorNumber)> OnCalcError;
  // The marker warnings; each distinct text of a marker line warns once until
  // PreparePosition. Unset: Messages::ShowWarning.
  std::function<void(const QString& text)> OnWarning;
  // Called when an evaluation clears the error state while it runs (a join succeeded).
  std::function<void()> OnStatusChanged;

  // Evaluates the lines (display form, as the text holds them): results list, sums,
  // quantities, total, message, error state and the stored form of every line.
  void Calculate(const QStringList& lines);
  // The subtotal of the lines From..To (0-based, both included, clipped to the text): each
  // prepared without marker handling or joining, rounded by the unit; failing lines add 0.
  double SumRange(const QStringList& lines, int from, int to);
  // The comment line of a subtotal: quote + (label + value padded to 13 + quote) padded to 58.
  QString SubtotalLine(const QString& label, double sum) const;
  static QString FromToLabel(int from, int to);  // "Zwischensumme von Zeile: a bis: b" (label)

  // ---- records ----
  // Appends the position's lines in display form and their stored results (as text) in
  // LFDNR order; Progress is called once per record read. 0 (also for no records) or the
  // status of a read that failed otherwise than by leaving the position.
  static int Load(TVAccess& mas, const TMasPositionKey& key, QStringList& lines, QStringList& results,
                  const std::function<void()>& progress = {});
  // Replaces the position's records by the lines of the last evaluation. True when done;
  // false with the German message in Error (a line too long: nothing touched; a failing
  // status: the transaction aborted, the old records kept).
  bool Store(TVAccess& mas, const TMasPositionKey& key, QString* error,
             const std::function<void()>& progress = {}) const;
  // Deletes every record of the position (inside the caller's transaction when one is open).
  // 0 or the failing status.
  static int Delete(TVAccess& mas, const TMasPositionKey& key, int* deleted = nullptr);

 private:
  // Every change of the text evaluates all lines again, but a keystroke changes one line: what
  // a line's text alone decides (its forms, a formula's value or error number) is kept by text
  // until the unit changes, and an evaluation reports a kept error number as the parser did.
  struct TLineForms {
    QString Expression;  // prepared, markers not yet taken
    QString Stored;
  };
  struct TOutcome {
    bool Ok = false;
    double Value = 0;
    int Error = 0;
    int Arithmetic = 0;  // TMathParser::TArithmeticError
    QString ResultText;
  };
  const TLineForms& Forms(const QString& line);
  const TOutcome& Outcome(const QString& expression);
  bool Evaluate(const QString& expression, double& value);
  void Warn(const QString& text, const QString& line);
  void ReportError(int number);

  std::unique_ptr<TMathParser> FParser;
  QString FUnit = QStringLiteral(" ");
  int FDecimals = 3;
  int FDisplayIndex = 1;
  bool FFaulty = false;
  int FFirstFaulty = 0;
  int FLastError = 0;
  QString FMessage, FTotal;
  QStringList FResults;
  std::vector<TLine> FLines;
  QSet<QString> FWarned;
  QHash<QString, TLineForms> FForms;
  QHash<QString, TOutcome> FOutcomes;
  TOutcome FParsed;           // the outcome of a text too long to be kept
  int FLastErrorOfParse = 0;  // the error number of the last Evaluate
  int FLastArithmeticOfParse = 0;  // and its arithmetic failure
  std::vector<int> FFaultyLines;
  static constexpr int kLongestKeptExpression = 256;
};
