#include "TFakePrinterBackend.h"

TFakePrinterBackend* TFakePrinterBackend::Install() {
  auto fake = std::make_unique<TFakePrinterBackend>();
  TFakePrinterBackend* raw = fake.get();
  TPrinters::SetBackend(std::move(fake));
  return raw;
}

void TFakePrinterBackend::AddPrinter(const TPrinterDescription& printer) {
  RemovePrinter(printer.DeviceName);
  FPrinters.append(printer);
}

void TFakePrinterBackend::RemovePrinter(const QString& name) {
  for (int i = 0; i < FPrinters.size(); ++i)
    if (FPrinters[i].DeviceName == name) {
      FPrinters.removeAt(i);
      return;
    }
}

void TFakePrinterBackend::AddStandardPrinters() {
  TPrinterDescription laser;
  laser.Known = true;
  laser.DeviceName = QStringLiteral("Laser");
  laser.MakeAndModel = QStringLiteral("Fake Laser 9000");
  laser.DeviceUri = QStringLiteral("ipp://drucker:geheim@laser.local:631/ipp/print");
  laser.Media = {QStringLiteral("iso_a4_210x297mm"), QStringLiteral("iso_a5_148x210mm"),
                 QStringLiteral("na_letter_8.5x11in"), QStringLiteral("custom_x_100x100mm")};
  laser.DefaultMedia = QStringLiteral("iso_a4_210x297mm");
  laser.Sources = {QStringLiteral("auto"), QStringLiteral("tray-1"), QStringLiteral("manual")};
  laser.SourceNames = {QStringLiteral("Automatisch"), QStringLiteral("Fach 1"), QStringLiteral("Manuelle Zufuhr")};
  laser.DefaultSource = QStringLiteral("auto");
  AddPrinter(laser);

  TPrinterDescription labels;
  labels.Known = true;
  labels.DeviceName = QStringLiteral("Etiketten");
  labels.MakeAndModel = QStringLiteral("Fake Label Writer");
  labels.DeviceUri = QStringLiteral("usb://Fake/Label");
  labels.Media = {QStringLiteral("iso_a4_210x297mm"), QStringLiteral("oe_label_2x4in")};
  labels.DefaultMedia = QStringLiteral("oe_label_2x4in");
  AddPrinter(labels);
  if (FDefault.isEmpty()) FDefault = QStringLiteral("Laser");
}

QStringList TFakePrinterBackend::PrinterNames() {
  ++ListCalls;
  QStringList names;
  for (const TPrinterDescription& p : FPrinters) names.append(p.DeviceName);
  return names;
}

TPrinterDescription TFakePrinterBackend::Describe(const QString& printer) {
  ++DescribeCalls;
  for (const TPrinterDescription& p : FPrinters)
    if (p.DeviceName == printer) return p;
  TPrinterDescription unknown;
  unknown.DeviceName = printer;
  return unknown;
}

bool TFakePrinterBackend::Submit(const TPrintJob& job, QString* error) {
  if (RefuseJobs) {
    if (error) *error = QStringLiteral("Der Druckauftrag wurde nicht angenommen: abgelehnt");
    return false;
  }
  Jobs.append(job);
  return true;
}
