#pragma once
// What the fault-service planning window does to its fault orders, without the window: the
// grid rows, the customer preset, the detail load of project, site, device and contract, a new
// order taken from a breakdown call, the choice of project, site and device, the edit session
// under the order's record lock, the planning status of several orders, deleting, and the
// technicians and cost centres of the lists.
//
// Tables (opened by Open(), closed with the logic): BrowseTable and EditTable on the fault-order
// file 81 (key 8, the record counter), the project (75, read with a single-record lock without
// waiting), site, device and contract files (76-78), customers (3) and technicians (5).
//
// Guarantees:
// - Every change of an existing order goes through EditTable under the order's record lock
//   (bias 200, no waiting); an order another workstation holds (engine status 84) is left as it
//   was and reported, never waited for. BrowseTable only reads, appends a new order and deletes,
//   and is in browse state after every call.
// - A write the engine refuses is reported with "Der Störauftrag konnte nicht gespeichert werden
//   (Status: <n>)."; nothing counts as done that was not written.
// - A new order is saved only with a customer of kind D; without one nothing is appended.
// - The choice of project, site and device takes only records whose parent numbers are the
//   chosen ones; a level without a record of its own stays empty.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

// The customer of the head (address kind D).
struct TFaultCustomer {
  bool Found = false;
  QString Konto, Key, Anrede, Bezeichn, Strasse, Ort;
};

// The detail load of one order: the notes of the lock panel, what was found, and the detail
// fields by "Table.Field" ("WPJ.Bez1", "WSO.Strasse", "WAN.GFormular", "WVE.Preis", ...).
struct TFaultDetails {
  QString Note1, Note2;
  bool SiteFound = false, DeviceFound = false, ContractFound = false;
  QMap<QString, QString> Values;
};

// The project, site, device and contract last chosen in the search panel.
struct TFaultChoice {
  QString Project, Site, Device, Contract;
  double VorgabeZeit = 60.0;
  bool Empty() const { return Project.isEmpty() && Site.isEmpty() && Device.isEmpty() && Contract.isEmpty(); }
};

class TStoerPlanLogic {
 public:
  explicit TStoerPlanLogic(btrv::TDM_Btrieve& module);
  ~TStoerPlanLogic();
  TStoerPlanLogic(const TStoerPlanLogic&) = delete;
  TStoerPlanLogic& operator=(const TStoerPlanLogic&) = delete;

  // Opens the eight tables; the table layer's exceptions reach the caller.
  void Open();
  bool IsOpen() const { return FOpen; }

  // ---- texts ----
  static QStringList StatusTexts();          // "Termin", "Reparatur", "Erfassen", "Berechnen"
  static QStringList AuftragsstatusTexts();  // "offen" ... "fertig"
  static QStringList BerechnungsartTexts();  // "Normal", "Garantie", "Kulanz", "Wartung"
  static QString CustomerCheckText();
  static QString LockedEditText();
  static QString LockedStatusText();
  static QString ProjectLockedChoiceText();
  static QString SaveFailedText(int status);
  static QString StatusReport(int changed);
  static QString DeleteReport(int failures);  // empty without failures
  static QString NoCustomerDataText(const QString& account);

  // ---- rules ----
  // The agreed time of a new order: the next full hour of now ("hh:mm:ss"), seconds ignored.
  static QString NextFullHour(const QTime& now);
  // A customer account "not above 0": empty after trimming, or a whole number not above 0.
  static bool CustomerMissing(const QString& kunde);

  // ---- grid ----
  // The fields of a grid row, in column order.
  static const QStringList& GridFields();
  QVector<QStringList> Rows();
  int Count();
  // All fields of one order as texts, empty when there is none with that counter.
  QMap<QString, QString> ReadOrder(const QString& counter);

  // ---- customer preset ----
  QString CustomerAccount, CustomerKind, CustomerSearchTerm;
  bool CustomerPreset = false;
  TFaultChoice Chosen;
  // Applies a key "<kind><account>[TAB<search term>]"; false for an empty key (nothing
  // changes). The account and the search term are trimmed.
  bool SetCustomerKey(const QString& key);
  TFaultCustomer FindCustomer(const QString& account);

  // ---- details ----
  TFaultDetails LoadDetails(const QString& counter);
  void ReleaseProjectLock();

  // ---- changes ----
  enum class TResult { Done, Locked, NotFound, Refused, Failed };
  // A new order for the preset customer and the chosen project, site, device and contract;
  // its counter, or empty with the reason in error (the customer check's text when the preset
  // is no customer of kind D).
  QString NewOrder(const QDateTime& now, QString* error);
  // Sets fields of an order under its lock ("Kunde" empty or not above 0 is refused).
  TResult WriteOrder(const QString& counter, const QMap<QString, QString>& fields, QString* error = nullptr);

  // The planning status of the orders with these counters: the lock test of all first (each
  // lock released again), then each order changed under its own lock.
  struct TStatusResult {
    int Changed = 0;
    bool Refused = false;  // the lock test found an order held elsewhere: nothing changed
    int HeldLater = 0;     // orders taken elsewhere between the test and their change
    QString Error;
  };
  TStatusResult SetStatus(const QStringList& counters, int status);

  struct TDeleteResult {
    int Deleted = 0, Failures = 0;
  };
  TDeleteResult DeleteOrders(const QStringList& counters);

  // The choice of the search panel: kind P, S or A (anything else: nothing chosen) with the
  // numbers; fills Chosen. When the order with that counter belongs to CustomerAccount, the
  // choice is written into it. ProjectLocked leaves everything as it was.
  enum class TChoiceResult { Taken, Cleared, ProjectLocked };
  TChoiceResult ApplySearchSelection(QChar kind, const QString& project, const QString& site, const QString& device,
                                     const QString& counter, QString* error = nullptr);

  // ---- the edit session (EditTable, the order locked) ----
  TResult BeginEdit(const QString& counter);
  bool Editing() const { return !FEditCounter.isEmpty(); }
  QString EditCounter() const { return FEditCounter; }
  // The locked order's fields as texts.
  QMap<QString, QString> EditValues();
  // Writes the changes into the locked order; the lock is taken again afterwards.
  TResult SaveEdit(const QMap<QString, QString>& changes, QString* error = nullptr);
  // Ends the session: the technician at entry written back when not empty, the lock released.
  TResult EndEdit(const QString& technicianAtEntry = {}, const QString& technicianNameAtEntry = {},
                  QString* error = nullptr);

  // ---- lists ----
  // "Konto, Bezeichn" of every technician (kind P, MArt M) with both present.
  QStringList TechnicianList();
  // The technician's name; found false when there is none.
  QString TechnicianName(const QString& konto, bool* found = nullptr);
  // The cost-centre numbers; a missing file is created empty.
  static QStringList CostCentres(QString* error = nullptr);

  // For tests and the benchmark.
  btrv::TBTRVTable& Browse() { return *FBrowse; }
  btrv::TBTRVTable& Edit() { return *FEdit; }

 private:
  // The order by counter on EditTable with its lock; Done, Locked or NotFound.
  TResult LockOrder(int counter);
  TResult PostEdit(const QMap<QString, QString>& fields, QString* error);
  static QString CheckValues(const QMap<QString, QString>& fields);

  btrv::TDM_Btrieve& FModule;
  std::unique_ptr<btrv::TBTRVTable> FBrowse, FEdit, FProjects, FSites, FDevices, FContracts, FCustomers, FStaff;
  QString FEditCounter;
  bool FOpen = false;
};
