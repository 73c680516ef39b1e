#pragma once
// The printer "PDF-Datei": a printer of the program's own that files every job as a PDF in the
// user's folder instead of handing it to the spooler. It wraps the system's backend, so the
// printer lists, the print dialogs and the report engine see it like any other printer.
//
// Guarantees:
// - "PDF-Datei" is always among the printers (after the system's, sorted with them by
//   TPrinters) and is known: A4 (its default), A5 and Letter, no bins. A system printer of the
//   same name hides nothing: the PDF printer wins the name.
// - Without a system default printer the PDF printer is the default, so a machine without any
//   print queue still has a current printer.
// - A job becomes one file in Folder() (UserDataDir + "PDF/" once the program has set its
//   environment), named after the job's title cleaned by the program's file-name rule; a name
//   already taken becomes "<name> (2).pdf", "<name> (3).pdf", ...; existing files are never
//   overwritten. After the file is complete the environment's reporter shows
//   "Das Dokument wurde gespeichert:\r" + the path.
// - The report engine writes the pages of the job's range into that file itself (SaveJob);
//   a finished PDF handed to Submit is copied as it is, so Submit refuses a page range it
//   cannot cut.
// Caveats: copies and collation mean nothing to a file and are ignored; paper sizes come from
// the report's own page geometry.

#include "TPrinters.h"

#include <functional>
#include <memory>

class TPdfPrinter : public TPrinterBackend {
 public:
  // The printer's name as the lists show it.
  static QString PrinterName();
  static bool IsPdfPrinter(const QString& name);  // without regard to letter case

  // What the program provides: the folder (with trailing separator), the file-name rule and
  // the message box. Unset parts fall back to the XDG data folder + "Orvilan/PDF/", a rule that
  // only takes out path separators, and no message.
  struct TEnvironment {
    std::function<QString()> Folder;
    std::function<QString(const QString& title)> CleanName;
    std::function<void(const QString& text)> Report;
  };
  static void SetEnvironment(TEnvironment environment);
  static QString Folder();

  // The path the next job of this title goes to (the folder is created); empty with Error set
  // when the folder cannot be made.
  static QString TargetPath(const QString& title, QString* error = nullptr);
  // Files one job: `write` writes the PDF to the path it is given. True when the file was
  // written; then the reporter is told and SavedPath holds it. A failed write leaves no file.
  using TWriter = std::function<bool(const QString& path, QString* error)>;
  static bool SaveJob(const QString& title, const TWriter& write, QString* savedPath = nullptr,
                      QString* error = nullptr);

  // The printer's description in the backend's terms.
  static TPrinterDescription Description();

  explicit TPdfPrinter(std::unique_ptr<TPrinterBackend> system);
  TPrinterBackend* System() const { return FSystem.get(); }

  QStringList PrinterNames() override;
  QString DefaultPrinter() override;
  TPrinterDescription Describe(const QString& printer) override;
  bool Submit(const TPrintJob& job, QString* error) override;

 private:
  std::unique_ptr<TPrinterBackend> FSystem;
};
