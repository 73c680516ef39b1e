#pragma once
// The booking run of the journal list, without a display: it walks the journal in the chosen
// order, gives the list each selected entry and, for an entry not yet transferred, books it on
// the way: the transfer to the accounting product, the lines of the booking file BUBE.TXT and
// the customer's turnover, in that order.
//
// Guarantees:
// - An entry is booked only after it was read again under a no-wait lock of its own (another
//   workstation running the list at the same time holds it, or has booked it meanwhile): a held
//   entry is listed but not booked, and named at the end of the run with the entries the
//   transfer refused.
// - An entry's lines reach the file whole and flushed before its FMerk is set; a write that
//   fails cuts the file back to where the entry began, ends the file output of the run ("Die
//   Buchungsdatei <Pfad> konnte nicht geschrieben werden.") and leaves the flag at 0. A flag that
//   cannot be written cuts the entry's lines off again and stops the run.
// - The turnover, the entry's DMerk and its FMerk are written in one engine transaction: all or
//   nothing. A customer held at another workstation leaves the whole entry unbooked (named at
//   the end), so that no turnover stays behind a set FMerk. This year's entries book Umsatz and Umsatzmo<month>, last year's UmsatzVJ and
//   UmsatzVjMo<month>, older ones only the flag.
// - A journal that still has the earlier layout is listed only: its fields read through the
//   current layout are no values to book. The user is told to reorganise it.
// Caveats: GUI thread. Messages go through core/Messages; the save dialog through a hook for
// tests.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "BookingExport.h"
#include "JournalLayout.h"
#include "JournalSelection.h"

class QFile;
class QWidget;
class TJournalTransferStep;
class TRevenueSplit;
class TVAccess;

struct TJournalOptions {
  int Client = 1;                  // the accounting client
  bool Euro = false;               // "Ausgabe in EURO"
  bool Turnover = false;           // "Kundenumsatz verbuchen"
  bool Transfer = false;           // "Übergabe Balvoren"
  bool PrintTransferred = false;   // "Verbuchte ausgeben"
  bool ToFile = false;             // "Ausgabe in Datei"
};

// The list's amounts of one entry or its totals, in the output currency.
struct TJournalAmounts {
  double Net = 0, Vat = 0, Discount = 0, Gross = 0;
};

class TJournalRun {
 public:
  // Journal: the list's control on file 37 (not owned). The customers (file 3) and document
  // heads (file 17) are opened here through FormControll.
  explicit TJournalRun(TVAccess* journal, QWidget* window = nullptr);
  ~TJournalRun();
  TJournalRun(const TJournalRun&) = delete;
  TJournalRun& operator=(const TJournalRun&) = delete;

  // The company values in place of the company parameters (tests, benchmarks).
  void SetCompany(const TBookingCompany& company) { FCompanyGiven = company; }
  // The year whose entries book this year's turnover; the current year when not set.
  void SetYear(int year) { FYear = year; }

  // The save dialog "Buchungsausgabe ASCII": gets the proposed path, returns the chosen one or
  // empty for cancelled. Tests put their own; an empty hook restores the dialog.
  using TSaveDialog = std::function<QString(QWidget* owner, const QString& proposed)>;
  static void SetSaveDialogHook(TSaveDialog hook);
  // Pfad1 (the data directory when empty) + "BUBE.TXT".
  static QString ProposedFile();

  // The start of a run: company values, the booking file, the journal positioned, the transfer
  // prepared. False when there is no journal to walk.
  bool Begin(const TJournalSelection& selection, const TJournalOptions& options);
  // The next entry of the list into Current (booked on the way); false at the end of the data or
  // when the run was stopped.
  bool Next();
  // The end of a run: the file closed, the entries not booked named.
  void End();

  const TJournalRecord& Current() const { return FCurrent; }
  // The current entry's amounts as the list shows them (divided by the euro rate with euro
  // output).
  TJournalAmounts Shown() const;
  // The totals of the entries listed so far.
  const TJournalAmounts& Totals() const { return FTotals; }
  // "EURO" or "DM".
  QString CurrencyCaption() const;
  bool EuroOutput() const { return FEuro; }
  const TBookingCompany& Company() const { return FCompany; }
  // The booking file of this run; empty when there is none (not chosen, or given up).
  QString FilePath() const { return FFilePath; }
  // Entries not booked for another workstation, and those the transfer refused.
  QStringList NotBooked() const;
  bool Stopped() const { return FStopped; }
  // Whether the run books at all (false for an earlier-layout journal).
  bool Booking() const { return FBooking; }

 private:
  void ReadCompany();
  void OpenBookingFile();
  void Book(TJournalRecord& entry);
  bool FindCustomer(const QString& konto, int32_t& position);
  std::optional<QString> HeadText(const TJournalRecord& entry);
  bool WriteLines(const TJournalRecord& entry, const std::vector<TSplitLine>& split,
                  const std::optional<QString>& head, qint64& before);
  void CutBack(qint64 size);
  void GiveUpFile();
  // The entry's FMerk (Mark) and, with Turnover, the customer's turnover and DMerk, in one
  // transaction tried again while another workstation's transaction is in the way; the status.
  int WriteBooking(TJournalRecord& entry, bool mark, bool turnover, int32_t customerPosition, bool& customerHeld);

  TVAccess* FJournal;
  QWidget* FWindow;
  std::unique_ptr<TVAccess> FCustomers, FHeads;
  std::unique_ptr<TRevenueSplit> FSplit;
  std::unique_ptr<TJournalTransferStep> FStep;
  bool FStepUsable = false;
  std::unique_ptr<QFile> FFile;
  QString FFilePath;
  std::optional<TBookingCompany> FCompanyGiven;
  TBookingCompany FCompany;
  TJournalSelection FSelection;
  TJournalOptions FOptions;
  int FYear = 0;
  bool FEuro = false;
  bool FBooking = true;
  bool FFirst = true;
  int FStartStatus = 9;
  bool FStopped = false;
  bool FIgnoreNumber = false, FIgnoreCustomer = false, FNoAccountShown = false;
  TJournalRecord FCurrent;
  TJournalAmounts FTotals;
  QStringList FHeld;
};
