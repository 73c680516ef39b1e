#pragma once
// The invoice capture of a plan entry, without the window: what the entry, its contract,
// device, site and project hand to a new maintenance invoice in the page editor, and what
// happens to the entry when the editor goes (the contract advanced after a booked print, the
// entry deleted on request, or the document's key kept in the entry for the next capture).
//
// The capture has its own tables, opened through the data module on first use, so that it
// leaves the planning window's grid and detail tables where they stand; it also works when the
// planning window has been closed meanwhile (the editor outlives it).
//
// Guarantees:
// - The entry is always found by its record counter, never by a grid position, so the editor's
//   end acts on the entry it was opened for even when the user moved on or the grid reloaded.
// - A booked document: the contract advances by the strict month policy and, when asked, the
//   entry is deleted, in one engine transaction. A failed step (a day missing in the target
//   month, a contract held elsewhere) changes neither contract nor entry; the reason is shown.

#include <QString>

#include <cstdint>
#include <memory>

struct TMaintenanceInvoiceData;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

// The values of a plan entry and its records that the capture reads.
struct TCaptureSource {
  int32_t Satzzaehler = -1;
  int WartStatus = 0;
  QString ProjNr, StOrtNr, AnlNr, VertragNR, Termin, FKTProjektNr;
  bool ContractFound = false;
  int ContractStatus = -1;  // the contract's kind of billing
  double Preis = 0;
  QString VertragNr, Wartbericht, Schlusstext;
  bool DeviceFound = false;
  QString DeviceAnlNr, Kostenstelle;
  bool SiteFound = false;
  QString SiteStOrtNr, SiteBez1, SiteBez2, SiteStrasse, SiteOrt;
  bool ProjectFound = false;
  int32_t Konto = 0;
  QString RechKonto, BetreiberNr, BetreiberName1, BetreiberName2, RechName1, RechName2, RechName3, RechName4,
      RechStrasse, RechOrt;
};

class TPlanCapture {
 public:
  explicit TPlanCapture(btrv::TDM_Btrieve& module);
  ~TPlanCapture();
  TPlanCapture(const TPlanCapture&) = delete;
  TPlanCapture& operator=(const TPlanCapture&) = delete;

  // "Erfa&ssen" may be offered: work state 2 or 3 and a contract billed 1 or 2.
  static bool Offered(int wartStatus, int contractStatus);
  // The capture itself goes on: work state above 1 and a contract billed 0..2.
  static bool Allowed(const TCaptureSource& source);

  // Reads the entry of this counter and its contract, device, site and project (a record not
  // found leaves its part empty). False when the entry is not there; error: why.
  bool Read(int32_t counter, TCaptureSource& source, QString* error = nullptr);
  // Only the contract, device, site and project of source's ProjNr, StOrtNr, AnlNr and
  // VertragNR (the fault orders name their records the same way). The table layer's exceptions
  // reach the caller.
  void ReadRecords(TCaptureSource& source);

  // The presets of a new invoice: price, the numbers, template names and counters (when
  // project, site and device are there), the address record and subject lines. betrInRec: the
  // company's "operator on the invoice".
  static void FillPresets(const TCaptureSource& source, bool betrInRec, TMaintenanceInvoiceData& data);
  // The address record and subject lines of a project with an operator: "CREATE", the names
  // (operator's 1-2 and recipient's 1-2 when betrInRec and the accounts differ, else the
  // recipient's 1-4, cut to 40), street, town and the site's four lines (cut to 50).
  static void FillAddress(const TCaptureSource& source, bool betrInRec, TMaintenanceInvoiceData& data);
  // Invoice account and operator, handed over for every capture.
  static void FillAccounts(const TCaptureSource& source, TMaintenanceInvoiceData& data);

  enum class TClosedResult { Nothing, KeyStored, Advanced, AdvancedDeleted, Failed };
  // The editor went with the document's key (empty: none saved) and its booked flag; the entry
  // is the one of the counter. Error: the message to show for Failed.
  TClosedResult EditorClosed(int32_t counter, const QString& key, bool booked, bool deleteEntry,
                             QString* error = nullptr);

 private:
  void Open();

  btrv::TDM_Btrieve& FModule;
  std::unique_ptr<btrv::TBTRVTable> FPlan, FProjects, FSites, FDevices, FContracts;
};
