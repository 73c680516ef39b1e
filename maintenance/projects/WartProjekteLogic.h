#pragma once
// The non-visual half of the projects window "Wartungsprojekte": numbering of projects, sites,
// devices and contracts, the existence tests, the project lock, saving the four levels and
// deleting by level, the contract totals and the caption line. It works on the window's
// record-access controls (the window binds its entry controls to the same ones), so that what
// it writes is what the user typed, and runs without a display.
//
// Guarantees:
// - SaveAll is one engine transaction over the four files: a write that does not return 0
//   rolls every level back and the window keeps its edit mode and its flags.
// - A site, device or contract that another workstation changed since it was loaded (its bytes
//   differ from those remembered by RememberLoaded) is never written over; the save is refused.
// - Deleting a level is one transaction; a record held by another workstation refuses the whole
//   level, nothing is deleted.
// - Numbers never outgrow their fields: a site number has at most 4 characters, a device or
//   contract number 3; a next number that does not fit is refused.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class TVAccess;

// The levels of the hierarchy, as the window's current level counts them.
enum TWartLevel { wlProject = 0, wlSite = 1, wlDevice = 2, wlContract = 3 };

struct TWartViews {
  TVAccess* Proj = nullptr;  // W_PROJ, 75
  TVAccess* Sto = nullptr;   // W_STO, 76
  TVAccess* Anl = nullptr;   // W_ANL, 77
  TVAccess* Ver = nullptr;   // W_VER, 78
  TVAccess* Sto2 = nullptr;  // W_STO2
  TVAccess* Anl2 = nullptr;  // W_ANL2
  TVAccess* Ver2 = nullptr;  // W_VER2
  TVAccess* Ger = nullptr;   // W_GER, 79
};

// Project, site, device and contract number of the records shown (trimmed texts).
struct TWartKey {
  QString Konto, StOrtNr, AnlNr, VertragNr;
  // "1.001.001.001": the parts that are not empty.
  QString Dotted() const;
};

// What the window hands over for a save: the texts of the controls that are not bound.
struct TWartSaveInput {
  QString Baujahr, MessJahr, Vertragsschluessel;
  QString WartBegin, WartEnde, Termin, Durchgef;
  int Status = -1;  // the billing-kind list's index; -1 leaves the field as it is
};

struct TWartSaveResult {
  int Status = 0;       // 0 written (or nothing to write)
  QString Message;      // shown to the user when not empty
  bool Reload = false;  // a level changed elsewhere: the window loads the records again
  int ProjectNumber = 0;  // the number the project has after the save
};

class TWartProjekteLogic {
 public:
  explicit TWartProjekteLogic(const TWartViews& views) : V(views) {}

  // ---- project numbers ----
  // The last project's number + 1, 1 for an empty file.
  int NextProjectNumber();
  bool ProjectExists(int number);
  // F2 in the number field: the number-range proposal for the typed text (an empty text gives
  // the next project number). Empty Error: the proposal is free; else Error is the message.
  struct TProposal {
    int Number = 0;
    QString Error;
  };
  TProposal ProposeProjectNumber(const QString& typed);
  // Leaving the number field of a new project: empty, or the error box's text.
  QString CheckNewProjectNumber(int number);

  // ---- levels ----
  static int MaxLength(int level);  // 4 site, 3 device and contract
  // The next number after the given ones ("001","002" -> "003"; "0099" -> "0100"; none -> "001").
  static QString NextNumberText(const QStringList& numbers);
  // The next free number under the parents in key; empty when it no longer fits the field.
  QString NextNumber(int level, const TWartKey& parents);
  bool Exists(int level, const TWartKey& parents, const QString& number);
  // The numbers under the parents, in key order (the level lists' items).
  QStringList Numbers(int level, const TWartKey& parents);
  // The refusal when no number is left: "Standortnummer konnte nicht erstellt werden.\r\nEs ist
  // keine freie Nummer mehr vorhanden!" and its sisters.
  static QString NoRoomText(int level);
  static QString TakenText(int level);

  // ---- the project lock ----
  // Reads the project by key 0 with lock bias 200; true when another workstation holds it.
  bool LockProject(int number);
  // Gives the lock back without writing the record.
  void UnlockProject();

  // ---- what the save compares ----
  // The bytes of the level's current record as loaded (an empty array: nothing loaded).
  void RememberLoaded(int level);
  void ForgetLoaded(int level) { FLoaded[level].clear(); }

  // ---- saving ----
  // Writes the levels that hold a number: insert where New[level], else update. The project's
  // number taken meanwhile by another workstation gives the next free one.
  std::array<bool, 4> New{};
  // Kinds ("M", "G") whose device data the next save deletes: their mask was replaced.
  QStringList DropDeviceData;
  TWartSaveResult SaveAll(const TWartSaveInput& input);

  // ---- deleting ----
  // Deletes the level's records of key (0 project with all below it; 3 the one contract).
  // Empty on success, else the message shown; nothing is deleted then.
  QString DeleteLevel(int level, const TWartKey& key);

  // ---- device masks ----
  // Deletes the device's record of kind "M" or "G" in the device data; the status (0, or 4
  // when there was none).
  int DeleteDeviceData(const QString& kind, const TWartKey& device);

  // ---- totals ----
  struct TContractValue {
    int Status = 0;
    double Preis = 0;
  };
  // The notice window's lines for these contracts (kind 3 is counted nowhere).
  static QStringList TotalsLines(const std::vector<TContractValue>& contracts);
  // Every contract of the file.
  std::vector<TContractValue> AllContracts(TVAccess* view);

  // ---- caption line ----
  static QString CaptionText(bool projectEnabled, const TWartKey& shown);

 private:
  TVAccess* LevelView(int level) const;
  TVAccess* SecondView(int level) const;
  static void PutParents(TVAccess* v, int level, const TWartKey& parents);
  static bool SameParents(TVAccess* v, int level, const TWartKey& parents);
  int WriteLevel(int level, bool isNew, QString& message, bool& reload);

  TWartViews V;
  std::array<QByteArray, 4> FLoaded;
};
