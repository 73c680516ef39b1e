#pragma once
// The contract overview's rows, without the window: every maintenance contract joined with its
// device, site, technician, project operator and invoice recipient, and the values of the
// device's two data sheets. Read only; no record is ever written.
//
// A load opens the five files (projects, sites, devices, contracts, staff) and the device-form
// module, walks the contracts in key order and closes everything again. The projects are read
// under single-record locks: a project another workstation holds stops the load (both messages,
// no rows). A file that cannot be opened stops it after its message as well.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace btrv {
class TDM_Btrieve;
}  // namespace btrv

class TDMGeraet;

class TContractOverviewLogic {
 public:
  explicit TContractOverviewLogic(btrv::TDM_Btrieve& module);

  // The overview table's fields in their order (idx, Konto, StOrtNr, ..., GerMsk01..70,
  // MessMsk01..70).
  static const QStringList& FieldNames();
  static int FieldIndex(const QString& field);

  enum class TLoadResult { Loaded, OpenFailed, ProjectLocked };
  // Rebuilds the rows. progress(recordNumber, recordCount) runs once per contract (the window
  // lets pending events run there). Messages: the error boxes to show, in order.
  TLoadResult Load(const std::function<void(int, int)>& progress = {});
  const QVector<QStringList>& Rows() const { return FRows; }
  const QStringList& Messages() const { return FMessages; }

  // The display texts of three contract columns.
  static QString StatusText(const QString& value);       // "Status: 1 - Festbetr. + Aufwand"
  static QString IntervalText(const QString& value);     // "Intervall Zeit: 6"
  static QString IntervalKindText(const QString& value); // "Intervallart: Wochen"

  static QString OpenErrorText();
  static QString ProjectLockedText(const QString& project, int status);
  static QString AbortedText();

  // The mask columns of one kind ("G" or "M") from a device form and its sheet: the value
  // texts of the data fields "B", "I", "R", "S" in form order, at most 70.
  static QStringList MaskValues(TDMGeraet& forms, const QString& formFile, const QString& kind, const QString& konto,
                                const QString& stOrtNr, const QString& anlNr);

 private:
  btrv::TDM_Btrieve& FModule;
  QVector<QStringList> FRows;
  QStringList FMessages;
};
