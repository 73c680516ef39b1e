#pragma once
// The page editor's way into document printing: one call struct with the print dialog's own
// field names and ShowDocPrint, which shows "Dokumente drucken" modally for the document and
// copies back what the dialog changed. The print dialog sets the hook at start-up
// (RegisterDocPrint); until then, and in a program without document printing, ShowDocPrint
// tells the user so and returns false. Tests of the editor answer through a hook of their own.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

struct TDocPrintCall {
  // In.
  int32_t HeadPosition = 0;  // record position of the document head in KZ_FKT_1.DAT
  QString DocType;           // "Angebot", "Rechnung", ... (the dialog's document type)
  int PartNo = 0;            // part-invoice number 0..40
  int StartPage = 0;         // 1 opens the page "Drucker", any other value "Formular"
  int Copies = 1;            // the head's REC_KOPIE + 1
  bool Maintenance = false;  // a maintenance invoice: a "Rechnung" needs its number too
  QString HeadInvoiceNo;     // head RECHNNR, trimmed
  QString ProjectKey;        // head KEY, trimmed
  int SkontoSelection = 0;   // bit set of the chosen payment-term texts
  QStringList SkontoTexts;   // the payment-term texts of the last print of this document
  // Out.
  bool Booked = false;  // the print booked the document's part-payment entry
};

using TDocPrintHook = std::function<bool(QWidget* owner, TDocPrintCall& call)>;

// True when the dialog was shown; the out fields (and SkontoSelection, SkontoTexts) are then
// the dialog's.
bool ShowDocPrint(QWidget* owner, TDocPrintCall& call);
// An empty hook restores the default (the message and false).
void SetDocPrintHook(TDocPrintHook hook);
