#pragma once
// The printers of the system as the program sees them, in place of the Windows spooler.
//
// Guarantees:
// - Printers() is the list of print queues (CUPS destinations) sorted without regard to case;
//   a printer's index is its position in that list.
// - The program's current printer starts at the system's default printer; choosing another
//   one changes only this program's choice, never the user's default.
// - Capabilities() gives what a print dialog needs of a printer, in Windows terms: device
//   name, driver (make and model, at most 63 characters), port (device URI without user or
//   password), default paper and bin, paper codes (at most 255; Windows paper codes, sizes
//   not in TPaperTable numbered from 257 up), bin codes and names (at most 65, names at most
//   24 characters). Known is false when the printer cannot be asked. Answers are kept per
//   printer until RefreshPrinters(), so a window asking for 25 rows asks the system once.
// - PrintPdf() hands a finished PDF to the printer with paper, bins, copies, collation and
//   page range; different bins for the first and the following pages become two jobs per
//   copy (page 1, then pages 2-).
// Caveats: the printer list and the capabilities are a snapshot; a queue added or removed
// meanwhile is seen only after RefreshPrinters(). Bins and paper codes are the program's own
// numbering of CUPS keywords (TPrinterBackend below), stable for a printer as long as its
// driver reports the same lists in the same order.
//
// The system behind it is a TPrinterBackend: CUPS (libcups) wrapped by the PDF printer
// (TPdfPrinter.h) by default, a fake in platform/os/testing for tests (TPrinters::SetBackend,
// which takes the backend as given: wrap a fake in TPdfPrinter to have the PDF printer too).

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QPrinter;

// What a backend reports of one printer, in its own (IPP) terms.
struct TPrinterDescription {
  bool Known = false;         // the printer could be asked
  QString DeviceName;         // the queue name
  QString MakeAndModel;       // printer-make-and-model
  QString DeviceUri;          // device-uri as reported (may carry user and password)
  QStringList Media;          // media-supported, PWG names, in the printer's order
  QString DefaultMedia;       // media-default
  QStringList Sources;        // media-source-supported keywords, in the printer's order
  QStringList SourceNames;    // the localised names of Sources (same order; may be empty)
  QString DefaultSource;      // media-source-default
};

// One job as handed to the system.
struct TPrintJob {
  QString Printer;      // queue name
  QString FileName;     // the PDF
  QString Title;
  QString Media;        // "media" (PWG name), empty for the printer's default
  QString MediaSource;  // "media-source" keyword, empty for the printer's default
  int Copies = 1;
  bool Collate = true;
  QString PageRanges;   // "page-ranges" ("1", "2-", "3-5"), empty for all pages
};

class TPrinterBackend {
 public:
  virtual ~TPrinterBackend() = default;
  // The queue names in the system's order (TPrinters sorts them).
  virtual QStringList PrinterNames() = 0;
  // The system's default queue; empty when there is none.
  virtual QString DefaultPrinter() = 0;
  // Asks the system about one queue; Known false when it cannot.
  virtual TPrinterDescription Describe(const QString& printer) = 0;
  // Submits one job; true with the job accepted, else false and Error set (German or the
  // system's text).
  virtual bool Submit(const TPrintJob& job, QString* error) = 0;
};

// A printer's capabilities in the program's (Windows) terms.
struct TPrinterCaps {
  bool Known = false;             // PrinterKnown
  QString DeviceName;             // "Status:"
  QString Driver;                 // "Type:", at most 63 characters
  QString Port;                   // "Standort:", without user or password
  int DefaultPaper = 0;           // Windows paper code; 0 when unknown
  int DefaultBin = 0;             // Windows bin code; 0 when the printer has no bins
  QVector<int> PaperCodes;        // Windows paper codes, at most 255
  QStringList PaperMedia;         // the PWG name of each paper code
  QVector<int> BinCodes;          // Windows bin codes, at most 65
  QStringList BinNames;           // at most 24 characters each
  QStringList BinKeywords;        // the media-source keyword of each bin code

  QString MediaForPaper(int paperCode) const;  // empty when the printer lacks the code
  QString SourceForBin(int binCode) const;     // empty when the printer lacks the code
  bool HasBin(int binCode) const { return BinCodes.contains(binCode); }
};

// How one run is to be printed.
struct TPrintSettings {
  int PaperCode = 0;   // Windows paper code; 0 = printer default
  int FirstBin = 0;    // Windows bin code for page 1; 0 = printer default
  int NextBin = 0;     // for pages 2-; 0 = same as FirstBin
  int Copies = 1;
  bool Collate = true;
  int FromPage = 0;    // 0 = from the first page
  int ToPage = 0;      // 0 = to the last page
};

namespace TPrinters {

// Replaces the backend (tests); forgets every cached answer and the current printer.
void SetBackend(std::unique_ptr<TPrinterBackend> backend);
TPrinterBackend& Backend();

// The printers sorted without regard to case.
QStringList Printers();
// Position of Name in Printers(), compared without regard to case; -1 when absent.
int IndexOf(const QString& name);

// The program's current printer; empty when the system has none.
QString CurrentPrinter();
int CurrentIndex();
// Makes a printer (by name, any letter case / by index) current; false when unknown.
bool SetCurrentPrinter(const QString& name);
bool SetCurrentIndex(int index);

// The capabilities of a printer (cached); Known false when it cannot be asked or is absent.
TPrinterCaps Capabilities(const QString& printer);
// Forgets the printer list and every cached answer; the current printer stays when it still
// exists, else it returns to the system's default.
void RefreshPrinters();

// Maps a backend's description into the program's terms (exposed for tests).
TPrinterCaps MapDescription(const TPrinterDescription& description);
// Windows bin code of a media-source keyword; Other is the running code for keywords
// without a fixed one (300, 299, ...).
int BinCodeForSource(const QString& keyword, int& other);

// The jobs a run becomes (one, or two per copy for different first and following bins).
QVector<TPrintJob> JobsFor(const QString& printer, const QString& pdfFile, const QString& title,
                           const TPrintSettings& settings);
// Submits a finished PDF; false with Error set when a job was refused (jobs submitted before
// stay submitted).
bool PrintPdf(const QString& printer, const QString& pdfFile, const QString& title,
              const TPrintSettings& settings, QString* error = nullptr);
// Sets up a QPrinter alike: printer, page size, copies, collation, page range and, where Qt
// has a matching source, the first-page bin.
void SetupQPrinter(QPrinter& printer, const QString& printerName, const TPrintSettings& settings);

}  // namespace TPrinters
