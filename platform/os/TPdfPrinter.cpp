/*
 * Puts a printer that writes files beside the queues of another printer backend and passes
 * requests for those queues on to it. Submit is the way in for a finished PDF: it hands SaveJob a
 * writer, SaveJob gets a free name from TargetPath, lets the writer fill a temporary file and
 * renames that into place. Folder, naming rule and message come from one shared environment behind
 * a mutex; it is copied out under the lock, and its callbacks run on the copy. SetEnvironment
 * therefore has to come before the first job that should use it.
 */
#include "TPdfPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace {

std::mutex& PdfEnvironmentLock() {
  static std::mutex lock;
  return lock;
}

TPdfPrinter::TEnvironment& PdfEnvironment() {
  static TPdfPrinter::TEnvironment environment;
  return environment;
}

// Returns a copy, so a callback runs with the mutex free and may call SetEnvironment itself
// without locking twice.
TPdfPrinter::TEnvironment CurrentPdfEnvironment() {
  std::lock_guard<std::mutex> guard(PdfEnvironmentLock());
  return PdfEnvironment();
}

// The file name of a title: the program's rule, then nothing that could leave the folder.
QString PdfBaseName(const QString& title) {
  const TPdfPrinter::TEnvironment env = CurrentPdfEnvironment();
  QString name = env.CleanName ? env.CleanName(title) : title;
  // Runs on the result of CleanName too: "Rechnung 1/2" becomes "Rechnung 1_2", so a title cannot
  // name a subfolder.
  for (QChar& c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  name = name.trimmed();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("Dokument");
  return name;
}

}  // namespace

QString TPdfPrinter::PrinterName() { return QStringLiteral("PDF-Datei"); }

bool TPdfPrinter::IsPdfPrinter(const QString& name) { return name.compare(PrinterName(), Qt::CaseInsensitive) == 0; }

void TPdfPrinter::SetEnvironment(TEnvironment environment) {
  std::lock_guard<std::mutex> guard(PdfEnvironmentLock());
  PdfEnvironment() = std::move(environment);
}

QString TPdfPrinter::Folder() {
  const TEnvironment env = CurrentPdfEnvironment();
  QString folder = env.Folder ? env.Folder() : QString();
  if (folder.isEmpty())
    folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvilan/PDF/");
  // TargetPath joins folder and name by plain concatenation, so the separator must be there.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString TPdfPrinter::TargetPath(const QString& title, QString* error) {
  const QString folder = Folder();
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(QDir::toNativeSeparators(folder));
    return QString();
  }
  const QString base = PdfBaseName(title);
  QString path = folder + base + QStringLiteral(".pdf");
  // With "Brief.pdf" taken the result is "Brief (2).pdf". arg() fills only the literal, so a "%1"
  // inside the title stays as it is. Nothing reserves the name found; SaveJob settles that when it
  // renames.
  for (int n = 2; QFileInfo::exists(path); ++n) path = folder + base + QStringLiteral(" (%1).pdf").arg(n);
  return path;
}

bool TPdfPrinter::SaveJob(const QString& title, const TWriter& write, QString* savedPath, QString* error) {
  // Written beside the target first and then renamed: a rename never replaces a file, so a
  // name another job took meanwhile only moves this one to the next free name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString target = TargetPath(title, error);
    if (target.isEmpty()) return false;
    const QString part = target + QStringLiteral(".part");
    // QFile::copy, which the writer in Submit uses, refuses an existing destination, so a leftover
    // part file would make the job fail.
    QFile::remove(part);
    QString message;
    if (!write(part, &message)) {
      QFile::remove(part);
      if (error) *error = message.isEmpty() ? QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.").arg(target) : message;
      return false;
    }
    if (!QFile::rename(part, target)) {
      // Only a target that has appeared since TargetPath looked is worth another attempt; other
      // rename failures end the job.
      if (QFileInfo::exists(target)) continue;
      QFile::remove(part);
      if (error) *error = QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.").arg(target);
      return false;
    }
    if (savedPath) *savedPath = target;
    const TEnvironment env = CurrentPdfEnvironment();
    if (env.Report) env.Report(QStringLiteral("Das Dokument wurde gespeichert:\r") + QDir::toNativeSeparators(target));
    return true;
  }
  if (error) *error = QStringLiteral("Für das Dokument \"%1\" ist kein freier Dateiname zu finden.").arg(title);
  return false;
}

TPrinterDescription TPdfPrinter::Description() {
  TPrinterDescription d;
  d.Known = true;
  d.DeviceName = PrinterName();
  d.MakeAndModel = QStringLiteral("PDF");
  // No Sources are set, so MapDescription gives this printer no bins and JobsFor keeps its run in
  // one job.
  d.Media = {QStringLiteral("iso_a4_210x297mm"), QStringLiteral("iso_a5_148x210mm"), QStringLiteral("na_letter_8.5x11in")};
  d.DefaultMedia = d.Media.front();
  return d;
}

// Takes ownership. A null system is allowed; the overrides then work with the PDF printer alone.
TPdfPrinter::TPdfPrinter(std::unique_ptr<TPrinterBackend> system) : FSystem(std::move(system)) {}

QStringList TPdfPrinter::PrinterNames() {
  QStringList names;
  if (FSystem)
    for (const QString& name : FSystem->PrinterNames())
      if (!IsPdfPrinter(name)) names.append(name);
  names.append(PrinterName());
  return names;
}

QString TPdfPrinter::DefaultPrinter() {
  const QString system = FSystem ? FSystem->DefaultPrinter() : QString();
  return system.isEmpty() ? PrinterName() : system;
}

TPrinterDescription TPdfPrinter::Describe(const QString& printer) {
  if (IsPdfPrinter(printer)) return Description();
  return FSystem ? FSystem->Describe(printer) : TPrinterDescription();
}

bool TPdfPrinter::Submit(const TPrintJob& job, QString* error) {
  if (!IsPdfPrinter(job.Printer)) {
    if (FSystem) return FSystem->Submit(job, error);
    if (error) *error = QStringLiteral("Der Drucker \"%1\" ist nicht installiert.").arg(job.Printer);
    return false;
  }
  if (!job.PageRanges.isEmpty()) {
    if (error) *error = QStringLiteral("Der PDF-Drucker kann nur ganze Dokumente speichern.");
    return false;
  }
  // The lambda holds job by reference, which works because SaveJob runs it before returning.
  return SaveJob(job.Title, [&job](const QString& path, QString* message) {
    if (QFile::copy(job.FileName, path)) return true;
    if (message) *message = QStringLiteral("Die Datei %1 kann nicht gespeichert werden.").arg(QDir::toNativeSeparators(path));
    return false;
  }, nullptr, error);
}
