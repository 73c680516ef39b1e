#pragma once
// The band report engine under the print forms. Reports, bands and printables are stream
// components (FormStream.h): what a form file stores stays in their property bags and the
// engine reads it from there, so a report can be loaded, printed and written back unchanged.
// Everything is a plain QObject: reports print headless into a page store (PageStore.h),
// which the preview shows and which goes to PDF or, through the printer layer, to a printer.
//
// Page unit: 0.1 mm. Geometry: `Left`, `Top`, `Width`, `Height` are pixels at 96 dpi scaled by
// the report's `Zoom` (percent); `Size.Values` (elements: height, left, top, width; bands:
// height, width) and the report's `Page.Values` (top margin, length, bottom margin, width,
// left margin, right margin, column space) are 0.1 mm and win when present. The setters keep
// both in step. Arial, Times New Roman and Courier New print in the Liberation fonts.
//
// Run rules of one report run (Prepare):
// - `BeforePrint` may cancel the run. Page 1 starts; a page header prints on page 1 only with
//   the option FirstPageHeader, on every later page always; the title band follows on page 1,
//   then the column headers (on every page below the page header).
// - Group headers print once before the first detail, group footers once after the last.
// - The data loop asks `OnNeedData` with `more` preset true before the first call and false
//   before every later one. After each true answer every detail (and sub-detail) band that is
//   then in the band list prints, in list order, each followed by its child bands; a band that
//   the handler added in that call prints in that round. Without a handler the details print
//   once.
// - Summary bands print last. The last-page flag is set when the data loop has ended, before
//   the last page ends.
// - A band that does not fit above the page footer starts a new page (unless it already starts
//   one). AutoStretch texts grow their band; rich texts always grow and go on over pages
//   (`NewPageForced` of the band is called before the page ends). A band identified
//   "NettoSummary" never starts in the last 350 units above the footer.
// - A rich text holding the marker "^FF" prints whole with its markers blanked while
//   `PageFeedPending` is set (no split, no feed, `BeforePrintFF` not asked); otherwise it is
//   split at the first marker, the band's `BeforePrintFF` is asked (preset true), the first part
//   prints and the rest follows: on a new page when the answer stayed true, else right below on
//   the same page (further markers as plain text either way).
// - A system-data element `qrsFF` starts a new page after its band.
// - Page footers print at the foot of every page; on the last page only with LastPageFooter,
//   onlyLastPageFooter or onlyFirstPageFooter. `RecomputeFooterSpace` sums the enabled
//   footer bands' heights.
// - No detail printed and `PrintIfEmpty` off: no page at all. One column: `NewColumn` starts a
//   new page. Compression changes nothing visible.

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "FormStream.h"
#include "PageStore.h"

class QTextDocument;

namespace report {

enum TQRBandType {
  rbTitle = 0, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader, rbGroupFooter,
  rbSubDetail, rbColumnHeader, rbOverlay, rbChild,
};

// Report options (bits of `Options`).
enum TQROption {
  FirstPageHeader = 1, LastPageFooter = 2, onlyLastPageFooter = 4, onlyFirstPageFooter = 8, Compression = 16,
};

class TQuickRep;
class TQRCustomBand;

// Delphi colour values (clBlack, $00BBGGRR integers) to QColor; clNone gives an invalid colour.
QColor ColorFromValue(const TValue* value, const QColor& def);

class TQRComponent : public TStreamComponent {
  Q_OBJECT
 public:
  using TStreamComponent::TStreamComponent;
  TQuickRep* Report() const;
  double Zoom() const;
  // Geometry in 0.1 mm; elements relative to their band, bands their own size.
  double LeftUnits() const;
  double TopUnits() const;
  double WidthUnits() const;
  double HeightUnits() const;
  void SetGeometryUnits(double left, double top, double width, double height);
  void SetHeightUnits(double height);
  // The same in pixels (96 dpi at the report's zoom), as document data gives placements.
  void SetLeftPixels(int left);
  void SetTopPixels(int top);
  void SetWidthPixels(int width);
  void SetHeightPixels(int height);
  // The font this component prints with (ParentFont walks up to the band and the report).
  QFont PrintFont() const;
  QColor FontColor() const;
  virtual bool HasParentFontDefault() const { return true; }

 protected:
  virtual bool IsBandGeometry() const { return false; }
  double SizeValue(int index, const QByteArray& pixelName) const;
};

class TQRPrintable : public TQRComponent {
  Q_OBJECT
 public:
  using TQRComponent::TQRComponent;
  TQRCustomBand* Band() const;
  bool PrintsAtAll() const;  // Enabled and not Visible = False
  // Height in 0.1 mm the element needs at its width (stretching elements more than Height).
  virtual double NeededHeight(TQuickRep& report) { return HeightUnits(); }
  // Prints into the report's current page with the band's top at bandTop.
  virtual void Print(TQuickRep& report, double bandLeft, double bandTop) = 0;
  // Lets the owner change the printed text (labels, expressions, system data).
  std::function<void(TQRPrintable* sender, QString& value)> OnPrint;
  // The designer's mark (`Signed`): a marked element shows silver; clearing the mark puts
  // back the element's own colour and mark exactly as they were stored.
  bool IsMarked() const { return BoolProp("Signed"); }
  void SetMarked(bool marked);

 protected:
  void PrintText(TQuickRep& report, double bandLeft, double bandTop, const QString& text, double height);
  double TextHeight(const QString& text) const;
  int TextFlags() const;

 private:
  bool FMarkSaved = false;
  bool FHadColor = false, FHadSigned = false;
  TValue FColor, FSigned;
};

class TQRCustomBand : public TQRComponent {
  Q_OBJECT
 public:
  using TQRComponent::TQRComponent;
  TQRBandType BandType() const;
  void SetBandType(TQRBandType type);
  QString Hint() const { return StringProp("Hint"); }
  bool IsEnabled() const { return BoolProp("Enabled", true); }
  bool ForceNewPage() const { return BoolProp("ForceNewPage"); }
  bool AlignToBottom() const { return BoolProp("AlignToBottom"); }
  std::vector<TQRPrintable*> Printables() const;

  std::function<void(TQRCustomBand* band, bool& printBand)> BeforePrint;
  std::function<void(TQRCustomBand* band, bool printed)> AfterPrint;
  std::function<void(TQRCustomBand* band, bool& feed)> BeforePrintFF;
  std::function<void(TQRCustomBand* band)> OnNewPageForced;

 protected:
  bool IsBandGeometry() const override { return true; }
};

class TQRBand : public TQRCustomBand {
  Q_OBJECT
 public:
  using TQRCustomBand::TQRCustomBand;
};

class TQRChildBand : public TQRCustomBand {
  Q_OBJECT
 public:
  using TQRCustomBand::TQRCustomBand;
  // The band this one continues (`ParentBand`, resolved by name in the host form).
  TQRCustomBand* ParentBand() const;
};

class TQRGroup : public TQRCustomBand {
  Q_OBJECT
 public:
  using TQRCustomBand::TQRCustomBand;
};

class TQRSubDetail : public TQRCustomBand {
  Q_OBJECT
 public:
  using TQRCustomBand::TQRCustomBand;
};

class TQRLabel : public TQRPrintable {
  Q_OBJECT
 public:
  using TQRPrintable::TQRPrintable;
  QString Caption() const { return StringProp("Caption"); }
  void SetCaption(const QString& caption) { SetStringProp("Caption", caption); }
  double NeededHeight(TQuickRep& report) override;
  void Print(TQuickRep& report, double bandLeft, double bandTop) override;

 protected:
  virtual QString PrintedText() const { return Caption(); }
};

class TQRExpr : public TQRLabel {
  Q_OBJECT
 public:
  using TQRLabel::TQRLabel;

 protected:
  // The engine does not evaluate `Expression`; the owner answers through OnPrint.
  QString PrintedText() const override { return QString(); }
};

class TQRCustomRichText : public TQRPrintable {
  Q_OBJECT
 public:
  using TQRPrintable::TQRPrintable;
  ~TQRCustomRichText() override;
  // The stored text (`Lines`): RTF or plain text.
  QByteArray RichBytes() const;
  void SetRichBytes(const QByteArray& rtf);
  // The document printed (read from `Lines` on first use; owners may fill it themselves).
  QTextDocument* Document();
  void SetDocument(std::unique_ptr<QTextDocument> document);

  double NeededHeight(TQuickRep& report) override;
  void Print(TQuickRep& report, double bandLeft, double bandTop) override;

 private:
  std::shared_ptr<QTextDocument> FDocument;
};

class TQRImage : public TQRPrintable {
  Q_OBJECT
 public:
  using TQRPrintable::TQRPrintable;
  // `Picture.Data`: the graphic class name, then its data (BMP, JPEG, PNG, ICO are drawn;
  // metafiles are kept and print as a frame).
  QImage Picture() const;
  bool IsMetafile() const;
  void SetPicture(const QByteArray& graphicClass, const QByteArray& data);
  void Print(TQuickRep& report, double bandLeft, double bandTop) override;
};

class TQRShape : public TQRPrintable {
  Q_OBJECT
 public:
  using TQRPrintable::TQRPrintable;
  int ShapeType() const;  // qrsRectangle 0 ... qrsRightAndLeft 5
  QPen Pen() const;
  QBrush Brush() const;
  void Print(TQuickRep& report, double bandLeft, double bandTop) override;
};

class TQRSysData : public TQRLabel {
  Q_OBJECT
 public:
  using TQRLabel::TQRLabel;
  QByteArray Data() const { return IdentProp("Data", "qrsTime"); }
  void Print(TQuickRep& report, double bandLeft, double bandTop) override;

 protected:
  QString PrintedText() const override;
};

// Barcode types in `Typ` order (bcCode_2_5_interleaved = 0 ... bcCodeEAN128C = 22).
int BarcodeTypeIndex(const QByteArray& typIdent);
QByteArray BarcodeTypeName(int index);
// Encodes with libzint into bars inside `area` (0.1 mm). False (no bars) when zint refuses.
bool EncodeBarcode(int typIndex, const QString& text, bool checksum, const QRectF& area, std::vector<QRectF>* bars,
                   QString* error = nullptr);

class TQRAsBarcode : public TQRImage {
  Q_OBJECT
 public:
  using TQRImage::TQRImage;
  QString Text() const { return StringProp("Text"); }
  int Typ() const { return BarcodeTypeIndex(IdentProp("Typ", "bcCode_2_5_interleaved")); }
  bool Checksum() const { return BoolProp("Checksum"); }
  // The text encoded (the owner may put a field value here before the print).
  QString PrintValue;
  bool HasPrintValue = false;
  void Print(TQuickRep& report, double bandLeft, double bandTop) override;
};

// What a print job asks of the printer; the printer layer maps it to the device.
struct TQRPrintJob {
  QString PrinterName;   // empty: the program's current printer
  QString Title;
  int PaperSize = 0;     // Windows paper code (0 = as the printer has it)
  int FirstPageBin = 0;  // Windows bin codes (0 = as the printer has it)
  int OtherPagesBin = 0;
  int Copies = 1;
  int Duplex = 0;         // the printer layer prints simplex: asking for duplex sets the error flag
  bool Collate = true;
  int FirstPage = 0;     // 0 = all
  int LastPage = 0;
};

class TQRPrinter {
 public:
  TQRPrinter() = default;
  explicit TQRPrinter(TQuickRep* report) : FReport(report) {}
  TQRPrinter(const TQRPrinter&) = delete;
  TQRPrinter& operator=(const TQRPrinter&) = delete;
  // The report whose pages these are (none for a page store of its own).
  TQuickRep* Report() const { return FReport; }
  TPageStore& Pages() { return FPages; }
  const TPageStore& Pages() const { return FPages; }
  int PageCount() const { return FPages.PageCount(); }
  QString Title;
  // Set when a setting of the report's printer settings could not be applied.
  bool PrinterSettingsError = false;
  bool ShowingPreview = false;

  bool ExportToPdf(const QString& path, QString* error) const;
  // Hands the pages as a PDF to the printer layer.
  bool Print(const TQRPrintJob& job, QString* error);

  // Hands a finished PDF to a printer; sets `settingError` when the printer lacks a setting.
  // The default goes through the printer layer (TPrinters), where the PDF printer "PDF-Datei"
  // files the job's pages itself; tests may put another in, which then gets every job except
  // those naming "PDF-Datei" (a job for the current printer goes to it even when that is the
  // PDF printer).
  using TPrintPdfHandler = std::function<bool(const QString& pdfPath, const TQRPrintJob& job, bool* settingError, QString* error)>;
  static void SetPrintPdfHandler(TPrintPdfHandler handler);

  // Page generation of a preview. The preview window starts the run once it is on screen
  // (GeneratePages); while the run goes on, the store only grows: pages below ReadyPages are
  // complete and stay as they are, the page after them is still being filled. OnPageAvailable
  // follows every completed page; OnYield is called every few dozen milliseconds so that the
  // window can handle its messages. A window that is closed sets CancelRequested: the run
  // ends after the record it is printing and the pages so far stay.
  bool Generating() const { return FGenerating; }
  bool GenerationPending() const { return bool(FGenerate); }
  // Runs the pending generation once; false when none was pending.
  bool GeneratePages();
  // Ends the preview's run: a running one stops after its record, a pending one never starts.
  void CancelGeneration() {
    CancelRequested = FGenerating;
    FGenerate = nullptr;
  }
  int ReadyPages = 0;
  int Progress = 0;  // percent, when the data side reports one
  bool CancelRequested = false;
  std::function<void()> OnPageAvailable;
  std::function<void()> OnYield;

 private:
  friend class TQuickRep;
  TQuickRep* FReport = nullptr;
  TPageStore FPages;
  std::function<void()> FGenerate;
  bool FGenerating = false;
};

struct TPreviewOptions {
  bool ExportAllowed = true;
  bool LoadAllowed = true;
  bool Reserved1 = true;
  bool Reserved2 = false;
  bool PrintAllowed = true;
};

class TQuickRep : public TQRComponent {
  Q_OBJECT
 public:
  using TQRComponent::TQRComponent;

  // Bands in list order (the report's band children).
  std::vector<TQRCustomBand*> Bands() const;
  void AddBand(TQRCustomBand* band);     // appends; a band already in the list is ignored
  void RemoveBand(TQRCustomBand* band);
  TQRCustomBand* FindBand(const QString& identifier) const;  // exact Hint, first match

  int Options() const;
  void SetOptions(int options);
  bool PrintIfEmpty() const { return BoolProp("PrintIfEmpty", true); }
  QString ReportTitle() const { return StringProp("ReportTitle"); }
  // Page geometry (0.1 mm).
  double PaperWidth() const;
  double PaperLength() const;
  double TopMargin() const;
  double BottomMargin() const;
  double LeftMargin() const;
  double RightMargin() const;

  std::function<void(TQuickRep* report, bool& printReport)> BeforePrint;
  std::function<void(TQuickRep* report, bool& moreData)> OnNeedData;
  std::function<void(TQuickRep* report)> OnStartPage;
  std::function<void(TQuickRep* report)> OnEndPage;
  std::function<void(TQuickRep* report)> AfterPrint;
  std::function<void(TQuickRep* report)> AfterPreview;
  std::function<void(TQuickRep* report)> OnReportCreated;
  std::function<void(TQRPrinter* printer)> OnPreview;

  // Runs the report into its page printer; false when BeforePrint cancelled it.
  bool Prepare();
  TQRPrinter& QRPrinter() { return FPrinter; }
  const TPageStore& PageStore() const { return FPrinter.Pages(); }
  bool ExportToPdf(const QString& path, QString* error);
  // Prepares and prints through the printer layer with the report's printer settings.
  bool Print(QString* error = nullptr);
  // Shows the preview and returns when it is closed. With an OnPreview handler the pages are
  // produced first and the handler gets them. Otherwise the preview factory shows its window
  // (application-modal, so that the caller's window cannot go away under this call) and has
  // the pages produced into it with TQRPrinter::GeneratePages; a factory that does not ask
  // for them gets them produced when it returns. Without a factory the pages are only
  // produced. A run without pages says so through the information handler.
  void PreviewWithOptions(const TPreviewOptions& options);
  using TPreviewFactory = std::function<void(TQuickRep* report, TQRPrinter* printer, const TPreviewOptions& options)>;
  static bool HasPreviewFactory();
  static void SetPreviewFactory(TPreviewFactory factory);
  // Shows the engine's information messages (a preview without pages); without one they are
  // dropped.
  static void SetInformationHandler(std::function<void(const QString& text)> handler);

  // Run-time state.
  int PageNumber() const { return FPageNumber; }
  bool IsLastPage() const { return FLastPage; }
  uint8_t PageFeedPending = 0;
  std::array<int, 6> GaebDigits{};
  bool GaebDots = false;
  QString Caption() const { return FCaption; }  // identifier of the band printing now
  int DetailCount() const { return FDetailCount; }
  void NewPage();
  void NewColumn() { NewPage(); }
  void RecomputeFooterSpace();
  double FooterSpace() const { return FFooterSpace; }
  double CurrentY() const { return FY; }
  // The page items go here while a band prints.
  void Emit(TPageItem item);

 private:
  friend class TQRCustomRichText;
  void StartPage(bool first);
  void EndPage();
  void PrintBand(TQRCustomBand* band);
  void PrintBandCore(TQRCustomBand* band);
  void PrintFrameBand(TQRCustomBand* band);
  void PrintChildren(TQRCustomBand* band);
  double FooterTop() const;
  double BodyTop() const { return FBodyTop; }
  // Prints a rich text from the current position, page after page; returns its height on
  // the last page.
  double PrintDocument(TQRCustomBand* band, const std::shared_ptr<QTextDocument>& doc, double left, double top,
                       double width);
  double PrintRich(TQRCustomBand* band, TQRCustomRichText* rich, std::shared_ptr<QTextDocument> doc, double left,
                   double top, double width);

  void YieldToPreview(bool pageDone);

  TQRPrinter FPrinter{this};
  qint64 FLastYield = 0;
  int FPageNumber = 0;
  bool FLastPage = false;
  bool FRunning = false;
  bool FPendingNewPage = false;
  bool FInFrame = false;  // printing a page header or footer
  int FDetailCount = 0;
  double FY = 0;
  double FBodyTop = 0;
  double FFooterSpace = 0;
  double FBandGrowth = 0;
  QString FCaption;
  QString FBandId;
};

// Registers the engine's classes under their own names (for engine-only forms and tests).
void RegisterEngineClasses();

}  // namespace report
