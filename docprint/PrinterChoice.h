#pragma once
// What a printer page decides on and reads: the per-form printer records and the name that
// keys them, the setup the print takes (printer, pages, copies, paper, bins), whether the
// printer's capabilities were read, the printer the automatic control chose, and the copies
// asked for. The document print run holds one; the maintenance print frame holds its own.

#include <QString>

#include <cstdint>
#include <memory>

#include "DocPrintBinding.h"

class TGetFormularPrinter;

struct TPrinterChoice {
  // The setup lives where the print takes it from (the document run's form binding, or the
  // frame's own).
  explicit TPrinterChoice(DocPrintBinding::TBindPrinter& setup);
  TPrinterChoice(const TPrinterChoice&) = delete;
  TPrinterChoice& operator=(const TPrinterChoice&) = delete;
  ~TPrinterChoice();

  // The per-form printer records (automatic printer control); none: no record applies.
  std::unique_ptr<TGetFormularPrinter> FormPrinters;
  // The name the per-form record is looked up under; an empty name finds none.
  QString FormName;
  DocPrintBinding::TBindPrinter& PrinterSetup;
  // False: the printer's capabilities could not be read; printing asks the system dialog.
  bool PrinterKnown = true;
  int32_t AutoPrinterIndex = -1;
  int32_t Copies = 1;
};
