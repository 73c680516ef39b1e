#pragma once
// Export filters: a report's pages handed, item by item, to a file writer. The engine creates
// one filter per export with the chosen file name and feeds it from the page store
// (`ExportPages`): `Start` once, then for every page `NewPage`, the texts of the page
// (`TextOut`, rich texts one call per laid-out line) and `EndPage`, then `Finish`.
// Positions come in the engine's page unit (0.1 mm from the paper's top left corner); X is
// the text's anchor by its alignment (left edge, centre or right edge).
//
// File errors raise `EQRExportError` with a German message; the caller (the preview's export)
// shows it. A filter writes nothing before `Start`, and a failed export may leave a partial
// file behind.
//
// Filters register in `ExportFilters()`; the preview offers them in that order.

#include <QColor>
#include <QFile>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "PageStore.h"

namespace report {

class EQRExportError : public std::runtime_error {
 public:
  explicit EQRExportError(const QString& message) : std::runtime_error(message.toStdString()), Message(message) {}
  QString Message;
};

class TQRExportFilter {
 public:
  explicit TQRExportFilter(const QString& fileName) : FFileName(fileName) {}
  virtual ~TQRExportFilter() = default;
  TQRExportFilter(const TQRExportFilter&) = delete;
  TQRExportFilter& operator=(const TQRExportFilter&) = delete;

  QString FileName() const { return FFileName; }

  // The slots in their order.
  virtual QString Description() const = 0;
  virtual QString Extension() const = 0;
  virtual QString FilterName() const = 0;
  virtual QString VendorName() const { return QStringLiteral("Servalo"); }
  // Report width and height in 0.1 mm, and the report's font.
  virtual void Start(double paperWidth, double paperHeight, const QFont& font) = 0;
  virtual void EndPage() {}
  virtual void Finish() {}
  virtual void NewPage() {}
  virtual void TextOut(double x, double y, const QFont& font, const QColor& background, int alignment,
                       const QString& text) = 0;
  // Every other item of the page (frames, shapes, lines, pictures, barcodes); text-only
  // filters ignore them.
  virtual void ItemOut(const TPageItem& item) { (void)item; }

 private:
  QString FFileName;
};

struct TQRExportFilterEntry {
  QString FilterName;
  QString Extension;
  std::function<std::unique_ptr<TQRExportFilter>(const QString& fileName)> Create;
};
// The registered filters in the order the preview lists them.
const std::vector<TQRExportFilterEntry>& ExportFilters();
void RegisterExportFilter(TQRExportFilterEntry entry);

// Feeds every page of the store to the filter (Start ... Finish). The report width and height
// are the first page's (A4 for an empty store). Raises EQRExportError on file errors.
void ExportPages(const TPageStore& pages, TQRExportFilter& filter, const QFont& reportFont);

// ---------------------------------------------------------------------------------------------
// CSV: every text becomes a field; the texts of one printed line, in column order, one line
// of the file, separated by ";" and ended by CR LF, in the program's Windows code page.
// Texts are written as they are (no quoting), so a ";" inside a text splits it for a reader.

// One text of the page store, linked into its row.
class TTextRec {
 public:
  long double Col = 0;
  long double Row = 0;
  QString Text;
  TTextRec* NextRow = nullptr;  // kept by the first text of a row
  TTextRec* PrevRow = nullptr;
  TTextRec* Next = nullptr;     // next text in the same row
};

// The texts of one page in rows. A text joins the first row whose first text lies within 1.5
// row units of it, else starts a new row at the end; within a row texts stand by column.
class TTextCont {
 public:
  TTextCont() = default;
  TTextCont(const TTextCont&) = delete;
  TTextCont& operator=(const TTextCont&) = delete;
  TTextRec* First() const { return FFirst; }
  bool IsEmpty() const { return FFirst == nullptr; }
  void Add(long double col, long double row, const QString& text);
  void Clear();
  // Each row's texts joined by ";".
  QStringList Lines() const;

 private:
  TTextRec* FFirst = nullptr;
  std::vector<std::unique_ptr<TTextRec>> FRecords;
};

class TQRCSVExportFilter : public TQRExportFilter {
 public:
  using TQRExportFilter::TQRExportFilter;
  ~TQRCSVExportFilter() override;
  QString Description() const override { return QStringLiteral("Export to CSV format"); }
  QString Extension() const override { return QStringLiteral("CSV"); }
  QString FilterName() const override { return QStringLiteral("CSV-Datenformat"); }
  void Start(double paperWidth, double paperHeight, const QFont& font) override;
  void EndPage() override;
  void Finish() override;
  void TextOut(double x, double y, const QFont& font, const QColor& background, int alignment,
               const QString& text) override;
  // The cell size: the report font's height in 0.1 mm.
  long double CellSize() const { return FCell; }
  const TTextCont& Store() const { return FStore; }

 private:
  QFile FFile;
  long double FCell = 0;
  TTextCont FStore;
};

// ---------------------------------------------------------------------------------------------
// HTML: one UTF-8 file; each page a box of the paper's size in mm holding its texts (escaped,
// in their font, placed by their anchor), frames, shapes and lines, barcodes as bars and
// pictures as embedded PNG.
class TQRHTMLExportFilter : public TQRExportFilter {
 public:
  using TQRExportFilter::TQRExportFilter;
  QString Description() const override { return QStringLiteral("Export to HTML format"); }
  QString Extension() const override { return QStringLiteral("HTML"); }
  QString FilterName() const override { return QStringLiteral("HTML-Datei"); }
  void Start(double paperWidth, double paperHeight, const QFont& font) override;
  void NewPage() override;
  void EndPage() override;
  void Finish() override;
  void TextOut(double x, double y, const QFont& font, const QColor& background, int alignment,
               const QString& text) override;
  void ItemOut(const TPageItem& item) override;

 private:
  void Write(const QString& text);
  QFile FFile;
  double FWidth = 2100, FHeight = 2970;
  bool FPageOpen = false;
};

// ---------------------------------------------------------------------------------------------
// XLSX: one sheet; the texts clustered into rows as for CSV, each row's texts in column order
// in the columns A, B, ...; German number texts ("1.234,50", "-3", "0,5") become number cells
// with as many decimals shown, everything else text cells. Pages follow each other.
class TQRXLSXExportFilter : public TQRExportFilter {
 public:
  explicit TQRXLSXExportFilter(const QString& fileName);
  ~TQRXLSXExportFilter() override;
  QString Description() const override { return QStringLiteral("Export to Excel format"); }
  QString Extension() const override { return QStringLiteral("XLSX"); }
  QString FilterName() const override { return QStringLiteral("Excel-Arbeitsmappe"); }
  void Start(double paperWidth, double paperHeight, const QFont& font) override;
  void EndPage() override;
  void Finish() override;
  void TextOut(double x, double y, const QFont& font, const QColor& background, int alignment,
               const QString& text) override;
  // A German number text as a number and its decimals; false for anything else.
  static bool GermanNumber(const QString& text, double* value, int* decimals);

 private:
  struct TWorkbook;
  std::unique_ptr<TWorkbook> FBook;
  long double FCell = 0;
  TTextCont FStore;
  int FRow = 0;
};

// Registers the engine's own filters (HTML, CSV, XLSX) once; later calls do nothing.
void RegisterEngineExportFilters();

}  // namespace report
