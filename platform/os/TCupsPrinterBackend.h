#pragma once
// The printer backend on the CUPS scheduler (libcups): destinations, their IPP attributes
// (make and model, device URI, media, media sources with their localised names) and job
// submission with IPP job options. Without a scheduler the list is empty and no printer is
// known; nothing here waits longer than libcups' own connection attempt.

#include "TPrinters.h"

class TCupsPrinterBackend : public TPrinterBackend {
 public:
  QStringList PrinterNames() override;
  QString DefaultPrinter() override;
  TPrinterDescription Describe(const QString& printer) override;
  bool Submit(const TPrintJob& job, QString* error) override;
};
