#pragma once
// The invoice journal's list "Rechnungsjournal" as the journal window calls it: the window sets
// the selection, the print columns and the options, then previews or prints the report. The
// same pass is the booking run (TJournalRun): each entry listed is, when not yet transferred,
// handed to the accounting product, written to the booking file and booked into its customer's
// turnover, as the options say.
//
// The report: A4 portrait; a page header with "Rechnungsjournal", the date, the page and the
// column captions (the optional "Kostenst.", "Kostentr.", "Erlöskonto" only for the columns
// switched on) and "Werte in:" with the currency; one detail band per entry ("verbucht" for an
// entry whose FMerk is 255 once it was booked); a page footer on every page, the last one too,
// with the running totals of net, VAT, cash discount and gross. With euro output the amounts
// are divided by the euro rate.
//
// Caveats: GUI thread. The report's files are the run's (customers, document heads and, for the
// revenue split, positions, material lines and articles), opened through FormControll.

#include <QString>

#include <memory>

#include "JournalRun.h"
#include "JournalSelection.h"

class QWidget;
class TVAccess;

namespace report {
class TQuickRep;
class TStreamComponent;
}

class TRecJourList1 {
 public:
  explicit TRecJourList1(QWidget* owner = nullptr);
  ~TRecJourList1();
  TRecJourList1(const TRecJourList1&) = delete;
  TRecJourList1& operator=(const TRecJourList1&) = delete;

  // Sort order 0 customer number, 1 NrKey, 2 date, 3 Drucknummer.
  void SetSortOrder(int order);
  void SetCustomerRange(const QString& from, const QString& to);
  void SetNumberRange(const QString& from, const QString& to);
  // Packed dates as decimal texts; "0" = open.
  void SetDateRange(const QString& from, const QString& to);
  // The text typed; kept as ";" + text + ";".
  void SetCostCentreFilter(const QString& text);
  void SetPrintColumns(bool costUnit, bool costCentre, bool revenueAccount);
  // Journal: the window's control on the journal file (not owned).
  void SetOptions(int client, TVAccess* journal, bool euro, bool turnover, bool transfer, bool printTransferred,
                  bool toFile);

  // The preview with export, load and print switched off; the print through the report engine.
  void Preview();
  bool Print(QString* error = nullptr);

  report::TQuickRep* Rechnungsjournal() const { return FRep; }
  // The run of the last (or current) pass; null before the first.
  TJournalRun* Run() const { return FRun.get(); }
  const TJournalSelection& Selection() const { return FSelection; }
  // Tests: company values in place of the company parameters for the runs to come.
  void SetCompany(const TBookingCompany& company) { FCompany = company; }
  void SetYear(int year) { FYear = year; }

 private:
  void Build();
  void RechnungsjournalBeforePrint(bool& printReport);
  void RechnungsjournalNeedData(bool& moreData);
  void RechnungsjournalAfterPrint();

  QWidget* FOwner;
  std::unique_ptr<report::TStreamComponent> FHost;
  report::TQuickRep* FRep = nullptr;
  TJournalSelection FSelection;
  TJournalOptions FOptions;
  TVAccess* FJournal = nullptr;
  bool FPrintCostUnit = false, FPrintCostCentre = false, FPrintRevenueAccount = true;
  std::unique_ptr<TJournalRun> FRun;
  std::optional<TBookingCompany> FCompany;
  int FYear = 0;
};
