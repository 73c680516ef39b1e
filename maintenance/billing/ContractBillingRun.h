#pragma once
// The contract billing's creation run without the window: the rows of the due-contract list
// (TContractBillingLogic's field order) turned into invoice projects of the document files, one
// per run of consecutive rows with one operator and one billing recipient.
//
// Per project, in this order:
//   1. the next "ProjNr" is drawn from the company counter; a number that a project head
//      already has, or whose lock marker another workstation holds, is skipped with the
//      warning "Ein Projekt mit der Nr. ... ist schon vorhanden!" and the next one drawn; a
//      counter that cannot move on (it ends in a non-digit) while its number is taken ends the
//      run; an empty answer (the company record held or unreadable) ends it as well;
//   2. this workstation's lock marker of the number is taken (a marker that cannot be made is
//      ignored, as the project-data window does);
//   3. one engine transaction writes the head (KZ_FKT_1.DAT), the extended project address
//      (KZ_ADL_1.DAT, `Index` = the accounting client), the chain (pre-text "V" and one
//      position per contract, KZ_LTP_1.DAT), their texts (KZ_PXN_1.DAT, KZ_PTX_1.DAT) and,
//      with "Termin erhöhen", the advanced contracts. With "Termin erhöhen" each contract is
//      read again with a lock that does not wait inside that transaction: a contract another
//      workstation holds ends the run; one whose `Termin` is no longer the row's (billed
//      meanwhile) is left out and named. A failed transaction leaves no trace of the project;
//      its number is given back to the counter when the counter still holds it;
//   4. the marker goes, and the rows take their contracts' new due dates.
// A row without operator or recipient is passed over (the search named it already).
//
// Caveats: GUI thread (the texts go through a rich-text control). All writes use the
// process' default engine client, so that the one transaction spans every file.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class TContractBillingRun {
 public:
  struct TOptions {
    QString ProjectDate;         // "dd.mm.yyyy" ("Datum:")
    bool AdvanceDates = true;    // "Termin erhöhen"
    bool OperatorInSite = true;  // "Betreibernr. in Baustelle"
    bool ComposeAddress = false; // "Adresse zusammensetzen"
    int Subjects = 0;            // "Betreff:": 0 "Betreiber", 1 "Standort", 2 "Keine Daten"
  };
  TOptions Options;

  TContractBillingRun();
  ~TContractBillingRun();
  // Opens the run's files; Run opens them when they are not open yet. False when one failed.
  bool Open();

  // Runs once per row before it is handled (the row's index), for the progress bar.
  std::function<void(int row)> OnRow;
  // Runs inside each project's transaction after every write, before the commit (tests end
  // the process there).
  std::function<void(const QString& number)> BeforeCommit;

  // Bills the rows; the rows of advanced contracts get their new `Ver_Termin`. False when an
  // error ended the run (the message was shown); the counts hold what was written until then.
  bool Run(QVector<QStringList>& rows);

  int Invoices() const { return FInvoices; }
  int Positions() const { return FPositions; }
  // The numbers of the projects written, in order.
  const QStringList& Projects() const { return FProjects; }
  // Contracts billed meanwhile at another workstation ("P.S.A.V"), not billed again.
  const QStringList& LeftOut() const { return FLeftOut; }

  // The period of a position: the row's due date, " - ", the next due date.
  static QString PeriodText(const QStringList& row);
  // The next due date of the row's contract ("dd.mm.yyyy"; the due date itself when there is
  // no next one).
  static QString NextDueDate(const QStringList& row);

  static QString ExistsText(const QString& number);
  static QString CounterStuckText();
  static QString HeldText(const QString& key);
  static QString LeftOutText(const QStringList& keys);
  static QString NotWrittenText(const QString& number, int status);
  static QString ClosingText(int invoices, int positions, const QString& projectDate);
  static QString AddressExistsText(const QString& number);
  static QString AddressFailedText(const QString& number, int status);

 private:
  struct TFiles;
  struct TProject;
  struct TContractMove;
  // The steps of Run, in their order.
  bool StartRun();
  bool DrawNumber(TProject& p);
  bool NumberTaken(TProject& p, int& status);
  void GiveNumberBack(const TProject& p);
  void ReadPreText(TProject& p);
  void WriteInTransaction(TProject& p);
  int WriteProject(TProject& p);
  int WriteContract(TProject& p, int row);
  int ReadContract(TProject& p, const QStringList& row, TContractMove& move);
  int WritePreTextOnce(TProject& p);
  int AdvanceContract(TProject& p, int row, const QString& next);
  bool FinishProject(TProject& p);

  std::unique_ptr<TFiles> FFiles;
  int FInvoices = 0, FPositions = 0;
  QStringList FProjects, FLeftOut;
};
