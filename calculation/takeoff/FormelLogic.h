#pragma once
// TFormelLogic: the formula library's work without a window. It converts formula texts between
// their stored form (four names kept as one character each) and the form the user edits,
// composes a picked formula with its sub-formulas into one arithmetic text, asks for every name
// that is still unresolved and evaluates the result. The window (TFormelForm) shows what this
// class computes and supplies the variable dialog as the Ask callback.
//
// Guarantees:
//   - A name is replaced by a value, and a sub-formula letter by its sub-formula, only where it
//     stands as a whole identifier (letters, digits, "_", starting with a letter), and only after
//     SQRT, Pi, D and W have become their codes, so "E" never hits RIPPEN and "A" never hits ABS.
//   - Only names the evaluator could not resolve become the last name asked for; PI is known.
//   - The passes of a resolution end when the text evaluates, when it fails otherwise than by an
//     unresolved name, or when the dialog is cancelled.
// Caveats: one thread at a time; Parse of the evaluator is not re-entrant.

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <utility>

class TMathParser;
class TVAccess;

class TFormelLogic {
 public:
  // The stored characters as the Windows character set numbers them.
  static constexpr int kCodeSqrt = 185, kCodePi = 210, kCodeD = 211, kCodeW = 213;

  TFormelLogic();
  ~TFormelLogic();
  TFormelLogic(const TFormelLogic&) = delete;
  TFormelLogic& operator=(const TFormelLogic&) = delete;

  // ToCodes: "SQRT", "Pi", "D", "W" -> their codes where no digit follows (so "D1" stays), name
  // by name, each scan left to right over the text as it changes. Otherwise every code (as the
  // single byte or as the OEM character it reads as) -> its name. Texts are cut to 255.
  static QString FilterSZ(const QString& text, bool toCodes);
  // Flag: "," -> "." and every part from a double quote to the next removed (a quote without a
  // partner alone). Always: carriage returns and line feeds removed.
  static QString Filter(bool flag, const QString& text);
  // The number proposed for a new formula of kind "F" from the trimmed number of the highest
  // one below "99999" (empty: none exists): "1", that number + 1, or empty when it is not
  // all digits.
  static QString ProposedNumber(const QString& highest, bool found);
  // Every whole identifier Name in Text -> Replacement, left to right, continuing after each.
  static QString ReplaceIdentifier(const QString& text, const QString& name, const QString& replacement);
  // A number right-justified to Width (formula numbers of kind "F" are kept so).
  static QString RightJustify(const QString& text, int width);

  // ---- evaluation ----
  // Evaluates Filter(true, Text); the outcome stays in the fields below.
  bool Evaluate(const QString& text);
  bool Failed() const;
  double Value() const;
  QString ParsedText() const;  // the text the evaluator read
  int LastError = 0;           // the evaluator's error number of the last failure
  int LastErrorPosition = 0;   // its position - 1
  QString LastName;            // the last name the evaluator could not resolve
  QString StatusText;          // what the status bar shows

  // The variable dialog: shown over Text with Name selected; answers the text as edited, the
  // value typed and whether it was cancelled with Esc.
  struct TAsk {
    QString Text;
    int SelStart = 0;
    int SelLength = 0;
    bool Memo = false;  // the memo ("M") rather than the one-line edit ("E")
  };
  struct TAnswer {
    bool Cancelled = false;
    QString Text;
    QString Value;
  };
  std::function<TAnswer(const TAsk&)> Ask;

  // CheckMoreVar: Text with every whole LastName replaced by the trimmed Value typed.
  QString CheckMoreVar(const QString& text, const QString& value) const;
  // U_Formel_Aufloesen: resolves a sub-formula text (asking); true with its value when it
  // evaluates. The memo's text gets the same replacements.
  bool ResolveSubFormula(QString& subFormula, QString& memo, double& value);
  // Memo_Aufloesen on the memo's text.
  bool ResolveMemo(QString& memo, double& value);
  // IN_Memo: every whole Variable in Memo -> the sub-formula text (AsText) or the value.
  static QString InsertIntoMemo(const QString& memo, const QString& variable, const QString& subFormula,
                                double value, bool asText);
  static QString ValueText(double value);
  // The place in Text of the character at FilteredPosition of Filter(true, Text).
  static int SourcePosition(const QString& text, int filteredPosition);

  // A formula as the window shows it (names, not codes).
  struct TFormula {
    QString Kind = QStringLiteral("F");  // "F" or "H"
    QString Formula;
    QString Description;
    bool AsText = false;                 // "Berechnung übertragen"
    std::array<QString, 5> Variables;    // Edit_V1..5
    std::array<QString, 5> SubFormulas;  // Edit_UF1..5 (their texts)
  };
  // Formel_Aufloesen: the memo's text after composing and asking; then RechneMemo.
  QString ResolveFormula(const TFormula& formula);
  // RechneMemo: evaluates the memo; on failure the error's selection (start, length) in the
  // memo's text (the evaluator's position mapped back over what Filter removed), else (-1, 0).
  std::pair<int, int> CalculateMemo(const QString& memo);
  // The take-over text after the last evaluation (empty when it failed): the evaluated text, for
  // kind "H" with a description after a quoted description and two blanks.
  QString TakeOverText(const TFormula& formula) const;
  double TakeOverValue() const;

  // ---- records of the formula view (key 0 KZ + Konto, key 1 KZ + Key) ----
  // Every function leaves the engine's status in the control; the numbers are as typed.
  static QString StoredNumber(const QString& kind, const QString& number);  // "F": justified to 5
  // SuchOK: the first formula of the kind at or after Text on key 0 (number) or 1 (search
  // word); 0 when one was found and is in the buffer.
  static int Find(TVAccess& access, const QString& kind, const QString& text, int keyNumber);
  // FormUpDate: the record in the buffer as the window shows it (names, trimmed).
  struct TShown {
    QString Number, Key, Description;
    TFormula Formula;
    std::array<QString, 5> SubNumbers;  // Edit_F1..5
  };
  static TShown ShowRecord(const TVAccess& access, const QString& kind);
  // LeseUF: the text of sub-formula Number (kind "F"); empty when there is none.
  static QString ReadSubFormula(TVAccess& access, const QString& number, bool* found = nullptr);
  // The number proposed for a new formula of kind "F" (empty for "H" or a number not of digits).
  static QString ProposeNumber(TVAccess& access, const QString& kind);
  static bool NumberTaken(TVAccess& access, const QString& kind, const QString& number);
  // SpeicherButtonClick on what the edits hold. Shown: the number the formula was read with
  // (empty in new mode). True when written (or nothing to write: an empty number); false with
  // the German message, nothing changed.
  struct TEdits {
    QString Kind = QStringLiteral("F");
    QString Number, Key, Description, Formula;
    bool AsText = false;
    std::array<QString, 5> Variables, SubNumbers;
  };
  static bool Save(TVAccess& access, const TEdits& edits, bool newMode, const QString& shownNumber,
                   QString* message);
  // Paging through the formulas of a kind on key 0 from the one numbered Number (the keys of the
  // description edit): 0 with the formula in the buffer; a failing status, also when the step
  // would leave the kind, with the shown formula unchanged for the window.
  enum TBrowseStep { bsPrior, bsNext, bsFirst, bsLast };
  static int Browse(TVAccess& access, const QString& kind, const QString& number, TBrowseStep step);
  // True when the formula was found and deleted.
  static bool DeleteFormula(TVAccess& access, const QString& kind, const QString& number);

 private:
  bool ResolveLoop(QString& text, QString* memo, bool memoMode, double& value);
  std::unique_ptr<TMathParser> FParser;
};
