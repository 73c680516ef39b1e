#pragma once
// A printer backend for tests: printers are added by hand, every question is counted and
// every job recorded instead of printed. Install it with
//   auto* fake = TFakePrinterBackend::Install();   // owned by TPrinters
// and the standard fixture printers with AddStandardPrinters():
//   "Laser": A4 (default), A5, Letter and a 100 x 100 mm size; sources auto (default),
//            tray-1, manual; make and model "Fake Laser 9000", URI with user and password.
//   "Etiketten": A4 and a label size, no sources.

#include "TPrinters.h"

#include <QVector>

class TFakePrinterBackend : public TPrinterBackend {
 public:
  static TFakePrinterBackend* Install();

  void AddPrinter(const TPrinterDescription& printer);
  void RemovePrinter(const QString& name);
  void SetDefault(const QString& name) { FDefault = name; }
  void AddStandardPrinters();

  QStringList PrinterNames() override;
  QString DefaultPrinter() override { return FDefault; }
  TPrinterDescription Describe(const QString& printer) override;
  bool Submit(const TPrintJob& job, QString* error) override;

  int DescribeCalls = 0;
  int ListCalls = 0;
  QVector<TPrintJob> Jobs;
  bool RefuseJobs = false;

 private:
  QVector<TPrinterDescription> FPrinters;
  QString FDefault;
};
