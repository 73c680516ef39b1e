#pragma once
// Binding of a document's print form to the print run: before every print and preview the run
// loads the chosen form, points its elements at the run's tables, hooks the band engine and the
// totals into the report's events and takes the document bands out of the report's own band
// flow into a band store, from which the band engine prints them one by one while it walks the
// position chain.
//
// How the run uses it: it keeps one TDocPrintBinding, fills Tables, Options, Printer and
// Handlers (once, or before every run) and calls DocPrintBinding::BindReportForm with its
// report finder. The result is in State; the band engine reads the remembered heights and
// switches from there. Each step is a function of its own so that a run (or a test) can call
// them one by one.
//
// Guarantees:
// - Every binding starts afresh: State is cleared, the form is read again from its file and a
//   new band store replaces the previous one (which lives until then, so bands a previous run
//   handed out stay valid until the next binding).
// - Bands move between band lists; they are never copied, so layout, fonts and elements stay
//   as designed. A band or element the form lacks is simply not bound.
// - Elements the table below does not name keep what the report finder gave them.
// - Without a form (none selected, unreadable, no report in it) FormHost stays empty, nothing is
//   hooked and BindReportForm returns false; the finder has already said why.
// - An empty handler leaves the event it would fill unhooked.

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "QuickRep.h"
#include "ZRLabel.h"

class QTextDocument;
class TVAccess;
class TZRGetReport;

namespace DocPrintBinding {

// The document bands taken out of the report's own flow, by hint (compared exactly). "PageFooter"
// joins them only when the report prints its footer on the last page only (onlyLastPageFooter).
// "TiteLosSummary" is the designer's copy-list spelling of the summary band; held back like it,
// it would otherwise print at every step.
inline constexpr auto StoredBands = std::to_array<const char*>({
    "Los", "Titel", "Position", "Position2", "STKPosition", "MASPosition", "LMPosition", "Picture", "Text",
    "Vortext", "Langtext", "ZwSummary", "TitelLosSummary", "TiteLosSummary", "DocSummary", "NettoSummary", "NettoSummary7",
    "DiscountSummary", "DZSummary", "SaveText", "SaveSummary", "SZSummary", "NettoSubstract",
    "NettoSubstractSummary", "NettoSummaryTax", "NettoSummaryTax7", "TaxSummary", "TaxSummary7",
    "BruttoSummaryTax", "BruttoSummaryTax7", "BruttoSummary", "PartSummary", "PZSummary", "PZSummaryNetto",
    "BillSummary", "BillSummarySichBrutto", "PartTaxSummary", "EndTaxSummary", "MetalSummary", "Skonto",
    "LMFGSSumme", "AbrHead", "AbrBillNetto", "AbrBill", "AbrBillSummary", "AbrPayment", "AbrPaySummary",
    "AbrSubstract", "AbrEndSummary", "ZusHeader", "ZusDetail", "PageHeader", "PageUebFooter", "2.PageHeader"});
inline constexpr const char* LastPageFooterBand = "PageFooter";

// True when a band with this hint goes into the band store.
bool IsStoredBand(const QString& hint, bool onlyLastPageFooter);

// Which table feeds the database labels of a BaseName.
enum class TLabelSource { None, Company, Head, Staff, Los, Title, Payments, Bom, Takeoff, Customers, Positions };
struct TLabelBinding {
  const char* BaseName;
  TLabelSource Source;
};
inline constexpr auto LabelBindings = std::to_array<TLabelBinding>({
    {"Firmenstamm", TLabelSource::Company},
    {"Dokumente", TLabelSource::Head},
    {"Personal", TLabelSource::Staff},
    {"Los", TLabelSource::Los},
    {"Titel", TLabelSource::Title},
    {"Zahlungen", TLabelSource::Payments},
    {"St\u00fcckliste", TLabelSource::Bom},
    {"Massen", TLabelSource::Takeoff},
    {"Kunden", TLabelSource::Customers},
    {"Position", TLabelSource::Positions},
});
// The source of a database label's BaseName; None for a name the table does not list.
TLabelSource LabelSourceFor(const QString& baseName);

// The run's tables the elements are bound to (record-access controls of the print dialog). A
// null entry binds nothing; DBDTX is null while the article long texts are not open.
struct TBindTables {
  TVAccess* DBFKT = nullptr;        // document header
  TVAccess* DBFIR = nullptr;        // company record
  TVAccess* DBPER = nullptr;        // staff
  TVAccess* DBDEB = nullptr;        // customers
  TVAccess* DBLOS = nullptr;        // views of the position chain
  TVAccess* DBTITEL = nullptr;
  TVAccess* DBPOS = nullptr;
  TVAccess* DBTEXT = nullptr;
  TVAccess* DBZAHL = nullptr;
  TVAccess* DBSTK = nullptr;        // bill of materials
  TVAccess* DBMAS = nullptr;        // quantity take-off
  TVAccess* DBPOSTXT = nullptr;     // position texts, old form
  TVAccess* DBPOSRTFTXT = nullptr;  // position texts, formatted
  TVAccess* DBDTX = nullptr;        // article long texts (when open)
  TVAccess* Table(TLabelSource source) const;
};

// The option boxes and run values the element binding reads.
struct TBindOptions {
  int PartNumber = 0;         // "AdrTeilrechnung"
  QDate BookingDate;          // "AdrBelegDatum" ("dd.mm.yy"; empty when invalid)
  bool NoQuantities = false;  // "keine Mengen"
  bool LmfgsSeparate = false; // "LMFGS getr."
  bool LumpSum = false;       // "Pauschalsumme"
  bool LmfgsSplit = false;    // the band engine's switch LMFGSSplit
  bool WithPrices = false;    // "mit Preisen" (bill-of-material prices)
  bool WithLongText = false;  // "mit Langtext"
  double EuroFactor = 0;      // the company's Euro conversion rate
};

// The dialog's printer state as the print dialog keeps it: indexes into its lists.
struct TBindPrinter {
  int PrinterIndex = -1;    // index into TPrinters::Printers(); -1 = the current printer
  int FirstPage = 0;        // 0 = from the first
  int LastPage = 0;         // 0 = to the last
  int Copies = 1;
  bool Collate = true;
  int PaperIndex = 0;       // TPaperTable code (0 = as the printer has it)
  int FirstBinIndex = -1;   // bin index of the first page; -1 = as the printer has it
  int OtherBinIndex = -1;   // bin index of the following pages
};
// The printer's bin code for a bin index: -1 (none chosen) gives 0, any other index i gives
// max(i, 1).
int BinCodeForIndex(int binIndex);

// The run's handlers hooked into the form (the band engine's and the totals' slots).
struct TBindHandlers {
  using TBandEvent = std::function<void(report::TQRCustomBand* band, bool& print)>;
  using TRichEvent = std::function<void(TZRRichText* sender, QString& text)>;
  TRichEvent ContactPlaceholder;
  std::function<void(TZRRichText* sender, QTextDocument* richEdit)> FillAssignedLongTexts;
  std::function<void(report::TQRCustomBand* band)> DetailNewPageForced;
  TBandEvent ComputeDocumentTotals;  // "NettoSummary"
  TBandEvent PageBandBeforePrint;    // "2.PageHeader" and every page footer
  std::function<void(report::TQRCustomBand* band, bool& feed)> TextBandFormFeed;  // "Text"
  std::function<void(report::TQuickRep* report, bool& printReport)> ReportBeforePrint;
  std::function<void(report::TQuickRep* report, bool& moreData)> HandleBandPrint;
  std::function<void(report::TQuickRep* report)> ReportStartPage;
  std::function<void(report::TQuickRep* report)> ReportEndPage;
  std::function<void(report::TQuickRep* report)> ReportAfterPreview;
  // Run steps of the binding's first step.
  std::function<void()> ClearSumTables;
  std::function<void(int step)> AdvanceProgress;
  // The GAEB question (Yes = true); empty: the program's message box.
  std::function<bool(const QString& text)> AskYesNo;
};

// What the binding leaves for the run and the band engine. Heights and tops in the engine's
// unit (0.1 mm).
struct TBindState {
  std::shared_ptr<TZRHostForm> FormHost;
  TZRQuickRep* DesignedReport = nullptr;
  std::unique_ptr<TZRQuickRep> BandStore;
  double PositionHeight = 0;
  double LMPositionHeight = 0;
  double PageFooterHeight = 0;
  double PageUebFooterHeight = 0;
  double ZusDetailHeight = 0;
  double LMUnitPriceTop = 0;
  double LMTotalPriceTop = 0;
  bool HasPosition2Band = false;
  bool HasSaveTextBand = false;
  bool FormBound = false;
  int GaebLevel3Digits = 0;  // the band engine's third-level digit counter
  int GaebDepth = 0;         // numbering levels of the head's GAEB mask
};

struct TDocPrintBinding {
  TBindTables Tables;
  TBindOptions Options;
  TBindPrinter Printer;
  TBindHandlers Handlers;
  TBindState State;
};

// The whole binding, steps 1 to 10 in order; false when no form could be loaded (the run
// stops). `finder` loads the selected form.
bool BindReportForm(TDocPrintBinding& binding, TZRGetReport& finder);

// Step 1: clears the mail recipient, the switches and footer heights; progress, sum tables.
void ResetRun(TDocPrintBinding& binding);
// Step 3: binds every component of the host form by the element table. `finder` receives the
// calculated fields (its list and formula handler); it may be null (then calculated fields get
// their table and rate only).
void BindElements(TDocPrintBinding& binding, TZRHostForm& host, TZRGetReport* finder);
// Step 4: a new empty band store, the designed report := the host form's first report.
void CreateBandStore(TDocPrintBinding& binding);
// Step 5: band events over the designed report's bands.
void HookBandEvents(TDocPrintBinding& binding);
// Step 6: moves the document bands into the band store.
void MoveStoredBands(TDocPrintBinding& binding);
// Step 8: the dialog's printer state into the designed report's printer settings.
void ApplyPrinterSettings(const TBindPrinter& printer, report::TQuickRep& report);
// Step 9: the report's own events.
void HookReport(TDocPrintBinding& binding);

// The GAEB numbering of the header (GAEB_mitPunkt, GAEB_OS): clears the report's digits, dots
// and the third-level counter; asks when the mask goes deeper than two levels or the file was
// read with dots ("1"), and on Yes counts the mask into the digits and sets the dots.
// The numbering levels of a GAEB mask: 4, 3 or 2 by the deepest level digit in it, else 0.
int GaebDepthOf(const QString& gaebMask);
void MarkGaebPoints(report::TQuickRep& report, const QString& gaebWithDots, const QString& gaebMask,
                    int& level3Digits, const std::function<bool(const QString&)>& askYesNo);
inline constexpr const char* GaebQuestion =
    "Die GAEB-Datei wurde ohne Punkte eingelesen.\r\nSollen diese bei der Ausgabe wieder gesetzt werden?";

}  // namespace DocPrintBinding
