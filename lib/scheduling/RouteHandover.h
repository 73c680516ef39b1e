#pragma once
// The hand-over of the scheduled visits to the route-planning program: one semicolon-separated
// file per technician (the trimmed technician number + ".CSV") in the folder MapPoint next to
// the data directory, its first line the column names, then one line per visit with the
// address to drive to and the appointment. Code page 1252, lines ended by CR LF, no quoting.
// Runs without a display.
//
// Guarantees:
// - A ";" inside a value becomes "," and a line break a blank, so no value shifts a column.
// - Before the files are written, only files of the folder whose first line is the hand-over's
//   header line are removed; a user's own files there stay.
// - Technicians are compared as values (no filter text is built from them); a file name is
//   the cleaned technician number and stays inside the folder; a number that cleans to nothing
//   writes no file.
// - A site is looked for with the source's own project number when the entry holds it cut to
//   four characters, so that another project's site is never taken.
// - Every error ends the run with its reason (Run's result); what was written until then stays.

#include "DMGlobal.h"
#include "PlanningEntries.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kalendor {

inline constexpr char kHandOverHeader[] = "Konto;Adresse1;Adresse2;Adresse3;Adresse4;Strasse;Plz;Ort;Bemerkung;Termin;Zeit;Vorgabe";

// The folder of the hand-over for a data directory: its parent + "MapPoint/".
QString HandOverFolder(const QString& dataDir);

// One visit's line, the columns in their order.
struct THandOverRow {
  QString Konto, Adresse1, Adresse2, Adresse3, Adresse4, Strasse, Plz, Ort, Bemerkung, Termin, Zeit, Vorgabe;
};

// Postcode and town of a town text: a first blank at place 1 to 6 splits them, otherwise the
// whole text is the town.
void SplitTown(const QString& town, QString& plz, QString& ort);
// A value as a line may hold it: ";" → ",", CR and LF → blank.
QString HandOverValue(const QString& value);
// The file's bytes: the header line and the rows, values cut to their widths, in code page 1252.
QByteArray HandOverText(const QVector<THandOverRow>& rows);

class TRouteHandover {
 public:
  // DM: the library's data module with WPN, WST, WPL, DEB open; WSTo is opened when closed.
  explicit TRouteHandover(libcommon::TDM_Global& dm);

  struct TResult {
    bool Ok = false;
    QString Error;       // the reason when not Ok
    bool FolderFailed = false;  // the folder could not be made: nothing was touched
    QStringList Files;   // the files written, in order (a repeated label writes its file again)
  };
  // The entries of every row label (in order) into their files in Folder (made one level deep
  // when missing).
  TResult Run(const QStringList& rowLabels, const QString& folder);

  // The rows of one technician's entries (in key "1" order).
  QVector<THandOverRow> RowsOf(const QVector<TPlanningEntry>& entries);

 private:
  bool FindSite(const TPlanningEntry& e);
  libcommon::TDM_Global& FDM;
};

}  // namespace kalendor
