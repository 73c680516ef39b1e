#pragma once
// The merge fields of maintenance letters: a letter (an RTF file the user writes) holds names
// between « and »; MergeRecord puts in the values of one maintenance object (project, site,
// device, contract, optionally a plan entry or a fault order).
//
// Guarantees:
// - One pass: the letter's fields are scanned once, each name is resolved by the rules in
//   their order (the first rule that fills a name wins, letter case ignored), and the value
//   takes the format of the field's first character. A value that itself holds «…» is data:
//   it is never filled in its turn. A name that no rule fills stays in the letter.
// - Each call starts clean: plan-entry, fault-order and operator state and the records found
//   are those of this call alone, so a window may keep one module for a whole run.
// - A failure (a read, a device form) ends the call with Error and ErrorText; the letter is
//   then left as it was before the call, so that no half-filled letter is printed.
//
// Value forms: amounts of the contract fixed with 2 decimals and the decimal comma, no
// grouping; generic fields in the text form of the table layer ("dd.mm.yyyy", "hh:mm:ss",
// "True"/"False", numbers in general form with the comma); null gives empty text.
//
// Device data and measurement values: «G<k>» / «M<k>» is the k-th data field of its type
// ("I", "R", "S") in the device's form <GFormular>.MSK / measurement form <MFormular>.MES,
// read from the field's slot by the device-form module; the first of several fields with the
// same name fills it. Texts come from code page 437 always; a text's first double quote
// becomes "´´". Without the record (or the form) «G1» … «G<n>» become empty, n the entries of
// the form; without a device (no project) there is no form and nothing is blanked.

#include <QString>

#include <memory>

class QTextDocument;
class TDMGeraet;
class TVAccess;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

class TDataModuleRich {
 public:
  enum class TMergeResult { Ok, Error };

  // The tables of the data module (the program's one when null) are opened here: projects,
  // sites, devices, contracts, fault orders and plan entries. Raises the table layer's
  // exception when one cannot be opened.
  explicit TDataModuleRich(btrv::TDM_Btrieve* module = nullptr);
  ~TDataModuleRich();
  TDataModuleRich(const TDataModuleRich&) = delete;
  TDataModuleRich& operator=(const TDataModuleRich&) = delete;

  // Set by the caller before MergeRecord: they fill «Termin» and «vereinbarteZeit» (the time
  // cut to hh:mm). Empty: the plan entry's or fault order's own fields fill them.
  QString TerminText, ZeitText;

  // State of the last MergeRecord.
  bool HasPlanEntry = false, HasFaultOrder = false;
  QString BetrName1, BetrName2, BetrName3, BetrName4, BetrStrasse, BetrOrt;

  // PlanCounter / FaultCounter: the entry's or order's record counter, or -1. Project, Site,
  // Device, Contract: the key texts; an empty Project means no maintenance object.
  TMergeResult MergeRecord(int planCounter, int faultCounter, const QString& project, const QString& site,
                           const QString& device, const QString& contract, QTextDocument* doc);
  // Why the last MergeRecord gave Error.
  QString ErrorText() const { return FErrorText; }

  // Replaces every occurrence of Placeholder (letter case ignored) by Value, in the format of
  // the replaced text; true when at least one was replaced. A failure shows "Fehler: " + its
  // text + the placeholder; the replacements made so far stay.
  static bool ReplacePlaceholder(const QString& placeholder, const QString& value, QTextDocument* doc);

  // Loads a letter file into the document: a name without a folder lies in the company's
  // document folder, letter case of the path ignored; a file that is no RTF is read as text.
  // False with Why ("Die Datei \"<Pfad>\" ...") when it cannot be read.
  static bool LoadLetter(const QString& fileName, QTextDocument* doc, QString* why = nullptr);
  // The native path of a letter name as LoadLetter reads it (empty when it cannot be mapped).
  static QString LetterPath(const QString& fileName);
  // "Das Anschreiben \"<Datei>\" konnte nicht gefüllt werden: <Text>", which a caller shows
  // when MergeRecord gave Error and leaves the letter out.
  static QString MergeFailureText(const QString& fileName, const QString& error);

  // The amount text of the contract's fixed fields: "1234,50".
  static QString AmountText(double value);

  // The module's own device-form module, through which «G<k>» and «M<k>» are read.
  TDMGeraet& RichDMGeraet() { return *FGeraet; }

 private:
  struct TState;
  void OpenTables();
  void CloseTables();
  void Merge(int planCounter, int faultCounter, const QString& project, const QString& site,
             const QString& device, const QString& contract, QTextDocument* doc);

  btrv::TDM_Btrieve* FModule;
  std::unique_ptr<TState> FState;  // what the merge looks up once
  std::unique_ptr<btrv::TBTRVTable> FPro, FSto, FAnl, FVer, FWst, FWpl;
  std::unique_ptr<TDMGeraet> FGeraet;
  // The customer addresses, opened at the first letter that names a customer and kept for
  // the letters after it.
  std::unique_ptr<TVAccess> FDeb;
  QString FErrorText;
};
