#pragma once
// What the document choice ("Auswahl Dokumente") does, apart from its widgets: the project's
// documents as a tree of texts and codes, opening one of them, starting the next document of a
// type (its preconditions, the number from the company counters, accepting it into the head),
// the order quantities of a final invoice, and deleting a document with its journal and
// payment entries.
//
// A project keeps all its documents on its head record (offer, order, invoice and credit note
// are a number and a date there) and on its chain: part, down-payment and final invoices are
// numbered slices (part n bills MENGE(n+1) of every position), printed ones have a part-payment
// record (Z), a down-payment invoice has its invoice-text records (R, LOSNR n).
//
// Guarantees:
// - A node's kind is told by its code ("ANG" alone the project only, "ANG", "AUF", "REC"/"REP",
//   "TRE"/"ARE"/"SRE", "GUT" followed by the number), never by its text, so a document number
//   holding a type word opens and deletes what it names.
// - Accepting and the order questions write into the head's buffer only; the page editor writes
//   the head. The final invoice's order quantities are written in one engine transaction before
//   anything goes into the head buffer: a failed write leaves the positions and the head as they
//   were and the final invoice unaccepted.
// - Deleting a part, down-payment or final invoice asks every question first; the journal
//   entry, the part-payment records, the invoice-text record and the head then change in one
//   engine transaction, so a refusal or a failed write leaves all of them as they were.
// - Every write's status is checked; a failure is reported as a German message.

#include "DocumentRecords.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class TVAccess;

class TDocAuswahlLogic {
 public:
  struct TNode {
    QString Text;
    QString Code;  // empty for the root
  };
  struct TPosNode {
    QString Text;
    int Parent = -1;  // index in the list; -1 for the root
  };
  enum TTypeButton {
    tbNone,
    tbAngebot,
    tbAuftrag,
    tbRechnung,
    tbTeilRechnung,
    tbAbschlag,
    tbSchluss,
    tbGutschrift,
  };

  // Opens the window's own controls through Open (data-file number, control; default: the
  // program's catalogue) and reads the company record.
  using TOpenTable = std::function<bool(int fileNumber, TVAccess* control)>;
  // Draws the next number of a company counter (field, default); default: the company
  // parameters' NextCounterNumber.
  using TDrawNumber = std::function<QString(const QString& counterField, const QString& defaultText)>;

  TDocAuswahlLogic(TVAccess& positions, TVAccess& titles, TVAccess& lots, TVAccess& head,
                   TOpenTable open = {}, TDrawNumber draw = {});
  ~TDocAuswahlLogic();

  // Results.
  TDocType DocType = dtAngebot;
  int TeilRecNr = 0;
  bool Cancelled = true;
  bool WartungMode = false;

  // ---- the tree ----
  // Rebuilds the nodes (the root first) and the red notes. The first build of a window's life
  // may ask the project information question.
  void BuildTree();
  const QVector<TNode>& Nodes() const { return FNodes; }
  const QStringList& Notes() const { return FNotes; }
  int PartCount() const { return FPartCount; }
  bool InvoiceListed() const { return FInvoiceListed; }
  bool HasOrder() const;
  // The project's element tree of the tab "Positionen".
  QVector<TPosNode> PositionTree();

  // ---- opening ----
  // Opens the node (its type and part number become the results, Cancelled false); false for
  // the root and an unknown index.
  bool OpenNode(int index);

  // ---- starting a new document ----
  // Presses a type button (pressing the pressed one releases it); false when the precondition
  // refused it (the message was shown, the button is released).
  bool PressType(TTypeButton button);
  TTypeButton Pressed() const { return FPressed; }
  bool PartMode() const { return FPartMode; }
  QString NumberLabel() const { return FNumberLabel; }
  QString PartLabel() const { return FPartLabel; }
  bool QuantitiesShown() const { return FPressed == tbSchluss; }
  // The next number for the pressed type from its company counter; empty when none could be
  // drawn or no type is pressed (then the user is told to mark one).
  QString NextNumber();
  // Übernehmen: true when the window is to close. Number: the number field; Date: the date
  // field; Quantities: "Auftragsmengen". A taken number sets NumberRefused.
  bool Accept(const QString& number, const QDate& date, bool quantities, int selectedNode);
  bool NumberRefused() const { return FNumberRefused; }
  // The order quantities of final invoice part n into MENGE(n+1); 0 or the failed status.
  int WriteOrderQuantities(int part);

  // ---- deleting ----
  bool CanDelete(int index) const;
  // The node deleted (after the menu's first entry); true when it was.
  bool Delete(int index);

  // ---- the end button ----
  void End();

  // Head field texts (trimmed) and the current company record's flags.
  QString HeadText(const char* field) const;
  bool EuroKonv() const { return FEuroKonv; }

 private:
  struct TPart {
    QString Text;
    QString Code;
  };
  bool OpenOwn(int fileNumber, TVAccess& control);
  QString ProjectKeyText() const;
  QString DateText(const char* field) const;
  int HeadInt(const char* field) const;
  void SetHead(const char* field, const QString& value);
  void AskProjectInformation();
  void BuildPartList();
  bool FindInvoiceText(int part, int32_t* position);
  bool EnsureOrder();
  bool PartInvoicingOpen() const;
  void EnterPartMode();
  bool NumberTaken(int key, const char* field, const QString& number);
  int UpdateHead();
  bool DeletePartOrFinal(const TNode& node, bool finalInvoice);

  TVAccess& FPositions;
  TVAccess& FTitles;
  TVAccess& FLots;
  TVAccess& FHead;
  TOpenTable FOpen;
  TDrawNumber FDraw;
  // Own controls: part payments (25), texts (21), company (0), positions (20), heads (17),
  // customers (3).
  std::unique_ptr<TVAccess> FZahl, FText, FFir, FPos, FHeads, FAdr;
  bool FEuroKonv = true;
  bool FTRMengen = false;

  QVector<TNode> FNodes;
  QStringList FNotes;
  QVector<TPart> FParts;
  int FPartCount = 0;
  bool FInvoiceListed = false;
  bool FInformationAsked = false;
  bool FHasPartPayments = false;

  TTypeButton FPressed = tbNone;
  bool FPartMode = false;
  bool FNumberRefused = false;
  QString FNumberLabel, FPartLabel;
};
