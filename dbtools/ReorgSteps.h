#pragma once
// The rebuild operations of the reorganisation: each data file copied into a fresh one of the
// same layout (keys rebuilt, single values repaired on the way) that then takes the old one's
// place; the document heads rebuilt along their position chains with the records that hang on
// them; the maintenance hierarchy rebuilt top down; the planning files rebuilt and the
// scheduling entries emptied. They run inside a run of the reorganisation window, which hands
// in its context (labels, progress, log, questions, abort flag); without a window the silent
// TReorgContext serves.
//
// Guarantees
// - Nothing readable is lost: an old file is replaced only when the walk over it reached its
//   end and every record read was inserted into the copy or dropped by a rule of its file. A
//   record the engine cannot read (status 2, a broken checksum) is left out and named in the
//   log ("... nicht vollständig reorganisiert!"); any other failure keeps the old file, removes
//   the copy and says how many records were copied.
// - Positions: the single files and the document heads keep every surviving record's physical
//   position (the fragment index's .DNT files and the chains refer to records by it); the new
//   position chain starts above the old file's highest position, so that an element inserted
//   before it is renumbered can never meet a position handed out as new.
// - The files of one item that belong together (the eight document files, the four maintenance
//   files, the three planning files) are swapped together: the old files are parked under
//   "<name>xxx", the copies renamed in, the parked files removed; a failed step puts every file
//   back as it was and stops the run.
// - A chain that runs back to an earlier element ends there (TChainWalker) and is reported.
// - Copies are written in transactions of 500 records; a process that dies during a rebuild
//   leaves the old file whole (and a "$" copy that the next run's leftover test removes).
//
// All of it runs on the GUI thread; pending events are let through per record
// (TReorgContext::Pump). The data files are opened by file number through the program's
// FormControll and data module, so that the current company's directories apply.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TReorgContext;
class TVAccess;

class TReorgSteps {
 public:
  explicit TReorgSteps(TReorgContext& context);

  // ---- one item of the reorganisation window (0 "Adressen" ... 10 "Wartungsprojekte") ----
  static QStringList ItemCaptions();
  // Runs the item with that index as the window's run does (the journal with its index test
  // and print numbers, the addresses with the extended addresses).
  void RunItem(int index);

  // ---- one data file ----
  // Copies the file of the number (source: the old file, copy: the "$" copy) and replaces it.
  void RebuildFile(int fileNumber, TVAccess& source, TVAccess& copy);
  // The copy's buffer cleared and the source's current record put into it byte for byte (at
  // most 5120 bytes). False when the record does not fit the copy.
  static bool CopyRecordBuffer(TVAccess& source, TVAccess& copy);
  // For every field of the source's layout, in layout order, the copy's field of that name
  // gets the source's value.
  static void CopyFieldsByName(TVAccess& source, TVAccess& copy);
  // Whether the journal (file 37) already holds packed dates.
  bool IsNewJournalLayout();
  // A journal date of the layout as text into a packed date as text (see the .cpp for the
  // rules); raises EConvertError for a text that is no date.
  static QString NormalizeJournalDate(const QString& value, bool newLayout);
  // An amount text rounded to two decimals; 0 for a text that is no number.
  static double RoundedAmount(const QString& text);
  // Whether the journal file of the company lacks its key "3".
  bool JournalIndexMissing();
  // Every entry of the journal without Drucknummer gets its DruckNr.
  void FillJournalPrintNumbers();
  // The extended addresses (file 92) copied by field name in key order into their work copy
  // (".BAK") and swapped in.
  void ReorgExtendedAddresses();
  // Appends the source's current record to the copy, field by field by name.
  static bool CopyTableRecord(TVAccess& source, TVAccess& copy);
  // The old file removed and the copy given its name (files of several files' items go
  // through ReplaceSet). Label: the caption of the success line. True when replaced.
  bool ReplaceByCopy(TVAccess& source, TVAccess& copy, const QString& label);
  // Renames a data file; while a file of the new name exists the user is asked (OK tries
  // again, Cancel sets the abort flag and gives false).
  bool RenameWithRetry(const QString& oldName, const QString& newName);

  // One file of a set replaced together.
  struct TReplacement {
    QString Label;     // "Projekt", "Standorte", ...
    QString OldPath;   // native paths
    QString CopyPath;
  };
  // Parks every old file as "<name>xxx", renames every copy in, removes the parked files; a
  // failed step puts all back, logs it and sets the abort flag. True when all were replaced.
  bool ReplaceSet(const std::vector<TReplacement>& files);

  // ---- the document heads with their chains (item "Rechnungen") ----
  void ReorgDocuments();

  // ---- maintenance and planning (items "Wartungsprojekte", "Planungsdaten") ----
  void ReorgMaintenance();
  void ReorgPlanning();

  // The "$" copy of the file of the number opened empty (FormControll's OpenReorgTable),
  // handing out positions from FirstPosition on (0: the table's own start). False when it
  // cannot be created or a copy an earlier run left is not empty.
  static bool OpenReorgCopyAt(int fileNumber, TVAccess& copy, uint32_t firstPosition);

  // The caption of a file number in "Art:" and the log ("Adressen", ...).
  static QString Caption(int fileNumber);
  // The record shown in "Datensatz:" while the file of the number is copied.
  static QString RecordIdentification(int fileNumber, const TVAccess& record);

 private:
  TReorgContext& FContext;
  friend class TDocumentRebuild;
  friend class TMaintenanceRebuild;
  friend class TFileRebuild;
};

// Whole data files through the engine (the file with its log, index and lock files; on the
// server its tables): paths are native.
namespace ReorgFiles {
bool Exists(const QString& path);
int Remove(const QString& path);
int Rename(const QString& from, const QString& to);
// The names in the folder matching the pattern ("$Z_*.*").
QStringList List(const QString& folder, const QString& pattern);
// The "$" copy's path of a data file's path.
QString ReorgCopyPath(const QString& path);
}  // namespace ReorgFiles
