#pragma once
// The record-layout check "Dateiüberprüfung": converts the position bills of materials
// (KZ_PMA_1.DAT), the service bills of materials (KZ_LMA_1.DAT) and the bookings of the
// post-calculation (KZ_BEL_1.DAT) whose records still have the older layout. Each file is
// copied record by record into its reorganisation copy in the current layout, which then takes
// the old file's place.
//
// Guarantees: the old file is replaced only when every record counted was inserted into the
// copy; otherwise the old file stays as it was and the copy is removed. The replacement parks
// the old file as "<name>xxx" until the copy carries its name, so that a failed rename puts the
// old file back and never leaves the data only in the copy. A file that does not exist is not
// created by the test.
//
// The reorganisation window opens the dialog (double click on its title) while it holds the
// company data exclusively; the dialog is shown only when a file needs converting, and the
// conversions run as soon as it shows. Closing is refused while a conversion runs.

#include "TVAccess.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TRecordCheck : public QDialog {
  Q_OBJECT

 public:
  // FormCreate: the three layout tests.
  explicit TRecordCheck(QWidget* parent = nullptr);
  ~TRecordCheck() override;

  QLabel* Label2 = nullptr;         // the file being converted
  QProgressBar* OvcMeter1 = nullptr;
  QLabel* Label3 = nullptr;         // the status text
  QPushButton* SBbeenden = nullptr; // "Dateiüberprüfung beenden", shown when the work is done

  TVAccess Check_PMA, Check_PMA526, Check_LMA, Check_LMA526, Check_BEL, Check_BELalt;

  bool PmaNeedsConversion() const { return FPmaOld; }
  bool LmaNeedsConversion() const { return FLmaOld; }
  bool BelNeedsConversion() const { return FBelOld; }
  // Whether the caller shows the dialog.
  bool NeedsConversion() const { return FPmaOld || FLmaOld || FBelOld; }
  bool Working() const { return FWorking; }

  // FormShow: the conversions of the flagged files, PMA, LMA, then the bookings.
  void RunConversions();
  // A bill-of-materials file (PMA: copy through file 22, LMA: file 12) from the old layout
  // opened in Old into its copy in Current.
  void ConvertBillOfMaterials(TVAccess& current, TVAccess& old, int fileNumber);
  void ConvertBookings();
  // The old control's current record into the current control's buffer byte for byte, with
  // the current layout's record length (at most 2048 bytes).
  static void CopyRecordBuffer(TVAccess& old, TVAccess& current);

  // The status texts as the user reads them.
  static QString SuccessText() { return QStringLiteral("Dateiüberprüfung erfolgreich beendet!"); }
  static QString EndedText() { return QStringLiteral("      Dateiüberprüfung beendet!"); }
  static QString NotReplacedText() { return QStringLiteral("    Dateiüberprüfung beendet...!"); }
  static QString WorkingText() { return QStringLiteral("Datenüberprüfung läuft! Bitte warten!"); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // Whether the file of the number exists in its directory, without creating it.
  static bool DataFileExists(int fileNumber, const QString& code);
  // Opens the old layout of the file through the number's catalogue entry (the file 22 or 12
  // location) and reads its first record: true when it is DataLength bytes long.
  static bool FirstRecordIs(TVAccess& control, int fileNumber, int length);
  // The copy takes the old file's place; the status text says how it went.
  void ReplaceByCopy(const QString& oldPath, const QString& copyPath);
  // The copy removed after a conversion that did not copy every record.
  void DropCopy(TVAccess& copy);
  void SetMeter(int done, int count);

  bool FPmaOld = false, FLmaOld = false, FBelOld = false;
  bool FStarted = false, FWorking = false;
};
