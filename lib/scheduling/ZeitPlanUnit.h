#pragma once
// The scheduling window of the scheduling library: a top-level window "Zeitplanung" over the
// scheduling entries (KZ_WPN_1.DAT) that the user's close only hides; the library keeps it
// until the program tears the library down. Its creation reads the default database
// directory file; the session opens the six data files of the planning in one frame, and a
// failure shows the session's error box while the window still opens. Its content (list and
// chart per technician) is built on this frame.

#include "DMGlobal.h"

#include <QString>
#include <QWidget>

namespace kalendor {

// The error box of a failed planning session (and of any error at the library's entry).
inline constexpr char kSessionError[] =
    "ZEITPLANUNG: Dateisystem-/Verzeichnis-/Datenbankfehler!\r\nBitte überprüfen Sie die Datenbank- bzw. "
    "Laufwerkseinstellungen.\r\nSollte der Fehler wiederholt auftreten, wenden\r\nSie sich bitte an den Support der "
    "Tessavon Software GmbH.";

class TZeitplanForm : public QWidget {
  Q_OBJECT
  // The number of scheduling entries the last refresh read.
  Q_PROPERTY(int PlanningEntries READ PlanningEntries)
  // The entry the window stands on: technician and start (0 when none).
  Q_PROPERTY(QString CurrentMonteur READ CurrentMonteur)
  Q_PROPERTY(double CurrentStart READ CurrentStart)
  // The file names of the six session files that are open (empty: closed).
  Q_PROPERTY(QStringList OpenFiles READ OpenFiles)

 public:
  // DM: the library's data module, which outlives the window.
  TZeitplanForm(libcommon::TDM_Global& dm, QWidget* parent = nullptr);
  ~TZeitplanForm() override;

  // Company and tenant ("Standard" or empty: the default database directory), the company
  // parameters and paths, then the data files 5, 3, 76, 81, 80, 84.
  void OpenPlanningSession(const QString& mandant, const QString& firma);
  // Reads the scheduling entries again.
  void RefreshPlanningView();
  // Stands on the last entry of the technician at or before Date (key "1"); nothing for an
  // empty key.
  void GotoPlanningEntry(const QString& key, double date);

  int PlanningEntries() const { return FPlanningEntries; }
  QString CurrentMonteur() const { return FCurrentMonteur; }
  double CurrentStart() const { return FCurrentStart; }
  QStringList OpenFiles() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void TakeCurrentEntry();

  libcommon::TDM_Global& FDM;
  int FPlanningEntries = 0;
  QString FCurrentMonteur;
  double FCurrentStart = 0;
};

}  // namespace kalendor
