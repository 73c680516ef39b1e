#pragma once
// The number panel of "Dokumente drucken": entering and leaving the number field, drawing the
// next number from the company counters, and the check that an invoice number is not used by
// an earlier part invoice, another project or the journal. Works on the run's NumberText; the
// dialog mirrors the field.
//
// Guarantees:
// - A draw that gives no number (company record held elsewhere, counter without digits at its
//   end) leaves the field as it was and tells the user why.
// - Every number drawn here and not stored in the head when the dialog closes goes back to its
//   counter, last first, as long as the counter still holds it (ReturnDrawnNumbers); a number
//   drawn elsewhere meanwhile keeps the gap.
// - The part-invoice walk stays inside the project.
// - While the button rests (3 seconds after a draw) neither the button nor F7 draws again.
// - A number refused by the part-invoice check stays in the field for the user to mend, and is
//   checked again however often the field is entered and left, until it passes.

#include <QString>

#include <vector>

class TDocPrintRun;
class TGetFir_Para;

class TDocNumbering {
 public:
  // The company parameters default to the program's one instance.
  explicit TDocNumbering(TDocPrintRun& run, TGetFir_Para* para = nullptr);

  QString NumberBefore;
  // The button beside the field; off while it rests after a draw.
  bool ButtonEnabled = true;

  // The counter field of record 1 for a document type; empty for "Projekt".
  static QString CounterField(const QString& docType);

  void NrEinEnter();
  bool NrEinExit() { return CheckDocumentNumber(); }
  // The button and F7: true when a number was drawn (the caller rests the button then).
  bool SBNaechstNrClick();
  // The timer ran out: the button works again.
  void RestEnded() { ButtonEnabled = true; }
  bool CheckDocumentNumber();
  // Whether an earlier part invoice of the project carries the number.
  bool PartNumberUsedInProject(const QString& number);
  // At the dialog's close: gives back what was drawn and not stored.
  void ReturnDrawnNumbers();

 private:
  TGetFir_Para* Para() const;
  struct TDrawn {
    QString Field, Number, Previous;
  };
  TDocPrintRun& FRun;
  TGetFir_Para* FPara;
  std::vector<TDrawn> FDrawn;
  QString FKeptRefused;  // refused, yet left in the field
};
