#pragma once
// The non-visual half of the print dialog "Dokumente drucken": the print-run state that the
// band engine, the totals and the bookings read by name, the dialog's tables, the option
// boxes (as plain states, so that every rule runs headless), and the run from the buttons to
// the report engine.
//
// Guarantees:
// - The head is never written from a buffer kept across runs: every write re-reads the head
//   at HeadPosition with a lock (bias 200), sets only the fields of that step and updates.
//   A head that another workstation holds (84) or a number that is taken (5) stops the run
//   with a message; nothing is printed.
// - A run without output (no form, the report stopped, the printer refused the job) puts back
//   the head fields it wrote and drops AfterOutput. AfterOutput runs only after a print's
//   pages went to the printer.
// - A run needs every slot of TDocPrintHandlers; with one empty, the buttons tell the user
//   "Der Dokumentendruck ist noch nicht vollständig verfügbar." and write nothing.
// - The system print dialog (no known printer) is asked before the head is written, so a
//   cancelled dialog leaves the head as it was.
// - Statistik is set in the head only by MarkStatisticsBooked, once the statistics are
//   written.
// Caveats: the slots run synchronously inside the report engine's run; they must not start
// another run of this object.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DocPrintBinding.h"
#include "DocPrintTypes.h"
#include "PrinterChoice.h"
#include "TVAccess.h"

class QTextDocument;
class TDataModuleLager;
class TGetFormularPrinter;
class TPos_Kalk;
class TZRGetReport;
class TZRHostForm;
class TZRQuickRep;
class TDocPrintRun;
namespace report {
class TQuickRep;
class TQRCustomBand;
}  // namespace report

// The handlers that the band engine and the totals fill. Every slot gets the run.
struct TDocPrintHandlers {
  std::function<void(TDocPrintRun& run)> ResetRunValues;
  std::function<void(TDocPrintRun& run)> ClearSumTables;
  std::function<void(TDocPrintRun& run, report::TQuickRep* report, bool& printReport)> ReportBeforePrint;
  std::function<void(TDocPrintRun& run, report::TQuickRep* report, bool& moreData)> HandleBandPrint;
  std::function<void(TDocPrintRun& run, report::TQuickRep* report)> ReportStartPage;
  std::function<void(TDocPrintRun& run, report::TQuickRep* report)> ReportEndPage;
  std::function<void(TDocPrintRun& run, report::TQRCustomBand* band)> DetailNewPageForced;
  std::function<void(TDocPrintRun& run, report::TQRCustomBand* band, bool& printBand)> PageBandBeforePrint;
  std::function<void(TDocPrintRun& run, report::TQRCustomBand* band, bool& feed)> TextBandFormFeed;
  std::function<void(TDocPrintRun& run, TZRRichText* sender, QString& text)> ContactPlaceholder;
  std::function<void(TDocPrintRun& run, report::TQRCustomBand* band, bool& printBand)> ComputeDocumentTotals;

  // The name of the first empty slot; empty when all are set.
  QString FirstEmptySlot() const;
};

// The handlers every new run starts with (the band engine and the totals register theirs).
TDocPrintHandlers& DefaultDocPrintHandlers();

// One option box: its state as the dialog shows it.
struct TDocPrintOption {
  const docprint::TOptionDef* Def = nullptr;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
};

class TDocPrintRun {
 public:
  // The report finder is the dialog's (or a test's); it must outlive the run.
  explicit TDocPrintRun(TZRGetReport* finder);
  ~TDocPrintRun();
  TDocPrintRun(const TDocPrintRun&) = delete;
  TDocPrintRun& operator=(const TDocPrintRun&) = delete;

  // --- Print-run state -------------------------------------------------------------------
  int32_t HeadPosition = 0;
  int32_t PartNumber = 0;
  QString HeadInvoiceNo, ProjectKey, HeadSupplierNo;
  int32_t FirstPosition = 0;
  int32_t HeadLevel = 1, PrintLevel = 1;
  double Overhead = 0, OverheadAmount = 0;
  double HeadVatRate = 0;
  int32_t NetBefore0104 = 0;
  double CopperValue = 0;
  bool Cumulative = false;
  bool VobInvoice = false;
  bool NumberRequired = false;
  QStringList SkontoTexts;
  int32_t SkontoSelection = 0;
  bool Booked = false;
  bool Printing = false;
  bool Previewing = false;
  bool BookStatistics = false;
  bool BookMaterial = false;
  bool NumberEdited = false;
  // The form binding; its printer state is filled by the page "Drucker".
  DocPrintBinding::TDocPrintBinding Binding;
  std::shared_ptr<TZRHostForm>& FormHost = Binding.State.FormHost;
  TZRQuickRep*& DesignedReport = Binding.State.DesignedReport;
  std::unique_ptr<TZRQuickRep>& BandStore = Binding.State.BandStore;
  // What the page "Drucker" decides on; the names below are the run's names for its parts.
  TPrinterChoice PrinterChoice{Binding.Printer};
  QString& DocType = PrinterChoice.FormName;
  int32_t& Copies = PrinterChoice.Copies;
  DocPrintBinding::TBindPrinter& PrinterSetup = PrinterChoice.PrinterSetup;
  bool& PrinterKnown = PrinterChoice.PrinterKnown;
  int32_t& AutoPrinterIndex = PrinterChoice.AutoPrinterIndex;
  std::unique_ptr<QTextDocument> MeasureEdit;
  // The run's own position price engine and the forms' printer records (made by FormCreate).
  std::unique_ptr<TPos_Kalk> PosKalk;
  std::unique_ptr<TGetFormularPrinter>& FormPrinters = PrinterChoice.FormPrinters;
  std::unique_ptr<TDataModuleLager> StoresModule;  // made on the first entry into the store box
  // Remembered by the binding for the band engine.
  double& PositionHeight = Binding.State.PositionHeight;
  double& LMPositionHeight = Binding.State.LMPositionHeight;
  double& PageFooterHeight = Binding.State.PageFooterHeight;
  double& PageUebFooterHeight = Binding.State.PageUebFooterHeight;
  double& ZusDetailHeight = Binding.State.ZusDetailHeight;
  double& LMUnitPriceTop = Binding.State.LMUnitPriceTop;
  double& LMTotalPriceTop = Binding.State.LMTotalPriceTop;
  bool& HasPosition2Band = Binding.State.HasPosition2Band;
  bool& HasSaveTextBand = Binding.State.HasSaveTextBand;
  bool& FormBound = Binding.State.FormBound;
  int& GaebLevel3Digits = Binding.State.GaebLevel3Digits;
  // The band engine's switch: labour, material, ... printed apart.
  bool LMFGSSplit = false;

  // Controls of the dialog that the run reads (the dialog mirrors them).
  QString NumberText;        // the number field (at most 10 characters)
  QString BookingDate;       // "dd.mm.yyyy"
  int ChosenLevel = 1;       // the level buttons "1", "2", "3"
  QString NumberLabel = QStringLiteral("Nummer:");
  bool NumberPanelVisible = true;
  bool StoreBoxVisible = false;
  QStringList StoreEntries;  // the store box; filled on first entry
  int StoreIndex = 0;        // the store box's item shown (0: the first, "Standardlager")
  bool PaymentStatementBoxVisible = false;  // "Zahlungsaufst."
  int Progress = 0;

  // Status of the last head read at HeadPosition (PrepareDocument, ReloadHead).
  int HeadReadStatus = 0;

  // --- Tables ----------------------------------------------------------------------------
  TVAccess DBFKT, DBTempFkt, DBLOS, DBTITEL, DBPOS, DBTEXT, DBZAHL, DBPOSTXT, DBPOSRTFTXT, DBDEB, DBPER, ADR, DBMAT,
      DBSTK, DBMAS, DBFIR;
  TVAccess DBSTA, DBDTX, DBLTX, DBLTXN, DBLLI, TMP_ERF, DBJour, DBJour_NEW, DBBEL, DBLAG;
  bool DBSTAOpened = false, DBDTXOpened = false, DBLTXOpened = false, DBLLIOpened = false, TMPERFOpened = false,
       DBJourOpened = false, DBBELOpened = false;
  // Opens a control on demand, once; Opened follows the result. False (with the
  // control's error) when it cannot be opened.
  bool OpenTable(TVAccess& control, int fileNumber, bool& opened);
  TZRGetReport* Finder() const { return FFinder; }

  // --- Slots, their state, options -------------------------------------------------------
  TDocPrintHandlers Handlers;
  // State the slots keep for the dialog's life, one object per type.
  template <class T>
  T& State() {
    auto& slot = FState[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }
  // The box of the key (compared without regard to case); an unknown key gives a box that
  // is never ticked. Document printing asks some thirty keys per position, mostly spelt as
  // stored: those are found without the case-blind comparison.
  TDocPrintOption& Option(QStringView key);
  TDocPrintOption& Option(const QString& key) { return Option(QStringView(key)); }
  bool Checked(QStringView key) { return Option(key).Checked; }
  bool Checked(const QString& key) { return Option(QStringView(key)).Checked; }
  std::vector<TDocPrintOption>& Options() { return FOptions; }
  // A click on a box: its state and the dependent boxes.
  void SetOption(const QString& key, bool checked);
  // Writes that run after a print's output succeeded (the bookings queue theirs here).
  std::vector<std::function<void()>> AfterOutput;

  // --- What the dialog answers -----------------------------------------------------------
  std::function<bool()> CheckDocumentNumber;     // number check; false stops the run
  std::function<bool()> ShowSystemPrintDialog;   // without a known printer; false = cancelled
  std::function<void()> FocusNumberField;        // switch to "Formular" and focus the number
  std::function<void()> ShowPaymentStatement;    // the payment statement after a run
  std::function<void(bool running)> OnRunning;   // the engine runs: buttons and tabs off
  std::function<void()> OnFormChoiceChanged;     // "Ausgabe Euro" reloaded the form list
  std::function<void(int progress)> OnProgress;  // the binding advanced the progress bar
  // Ends the grid of project payment terms, so that the totals and the bookings read the
  // terms file themselves ("Projektbezogene Skontowerte beenden").
  std::function<void()> CloseProjectTerms;

  // --- Steps -----------------------------------------------------------------------------
  void FormCreate();
  void PrepareDocument(int32_t headPosition, const QString& docType, int32_t startPage, int32_t partNumber);
  // The show steps that need no widget: boxes, form list, option set, measure edit and
  // whether the run books statistics.
  void ShowSteps();
  bool LoadOptionSet();
  bool SaveOptionSet(int copies);
  void SetupForDocType();
  void SetBookingDateToday();
  void StoreBoxEntered();

  // The buttons; true when the report ran with output.
  bool PrintClick();
  bool PreviewClick();

  bool SaveHeadBeforePrint();
  bool PrintDocument();
  bool PreviewDocument();
  QString BuildExportName();
  void ReloadHead();
  bool BindReportForm();
  void MarkGaebPoints();
  void ReportAfterPreview();
  // The statistics of this print are written: header Statistik := "True".
  bool MarkStatisticsBooked();
  // Puts back the head fields this run wrote (a run without output).
  void RestoreHeadWrites();

  int StartPage() const { return FStartPage; }
  bool HeadReadable() const { return HeadReadStatus == 0; }
  QString OptionSetFile() const;
  QString OptionSetSection() const;

 private:
  // Re-reads the head with a lock; false (after the message) when it cannot.
  bool LockHead();
  // Sets one field in the locked head, keeping its stored value for a restore.
  void WriteHeadField(const QString& field, const QString& value);
  // Updates the locked head; false after the message.
  bool UpdateHead(const QString& number);
  bool SlotsComplete();
  void FillBinding();
  void SetRunning(bool on);
  bool StartRun(bool print);

  TZRGetReport* FFinder;
  std::vector<TDocPrintOption> FOptions;
  TDocPrintOption FNoOption;
  std::unordered_map<std::type_index, std::shared_ptr<void>> FState;
  std::vector<std::pair<QString, QString>> FHeadUndo;  // field, value before this run
  int FStartPage = 0;
};
