#pragma once
// "Dokumentendaten": the modal window in which the page editor starts a new project. Its entry
// fields are bound to a head control of its own; Weiter checks everything first and only then
// writes the project's payment terms, fills the head, copies it into the editor's head buffer
// and copies the customer's extended address as the project address. Nothing of the head is
// written to the head file here: the editor inserts it.
//
// The project number a user types or draws is reserved for this workstation (a marker file)
// while the window holds it; a completed window hands the reservation over (ReservedKey), a
// cancelled one releases it. Only a marker this window made is ever released.

#include <QDialog>
#include <QHash>

#include <array>

#include "ProjectHeadLogic.h"
#include "TVAccess.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TFormPosition;
class TVACheck;
class TVAOption;
class TVAText;

class QGridLayout;

class TDocumentDaten : public QDialog {
  Q_OBJECT

 public:
  explicit TDocumentDaten(QWidget* owner = nullptr);
  ~TDocumentDaten() override;

  // In (before LoadFromHead and the show).
  bool WartungMode = false;
  bool FromFaultService = false;
  QString PresetCustomer;
  // Out.
  bool Cancelled = true;
  int DocKind = 0;
  int TeilRecNr = 0;
  // The project number kept reserved after a completed Weiter ("" otherwise).
  QString ReservedKey() const { return Cancelled ? QString() : FHeldNumber; }

  // Remembers the editor's head control and copies its buffer into the window's head.
  void LoadFromHead(TVAccess* head);

  // The window's own controls (tests read them as the user would see them).
  TVAccess FKT, FKT2, ADR, FIR, ADL, ZBD;

  QTabWidget* Pages = nullptr;
  QPushButton* TButtonAdress = nullptr;   // "&Adresse suchen "
  QPushButton* TButtonWeiter = nullptr;   // "&Weiter"
  QPushButton* TButtonESC = nullptr;      // "Be&enden"
  QPushButton* SB_ZW = nullptr;           // the clipboard address
  QToolButton* DOCButtonProjAuto = nullptr;  // draws a project number (F7)
  QToolButton* SpeedButton6 = nullptr;       // draws the document number
  std::array<QToolButton*, 5> TypeButtons{};  // "Angebot" .. "Gutschrift"
  QFrame* NumberPanel = nullptr;
  QLabel* NumberLabel = nullptr;
  QLineEdit* DocNumber = nullptr;
  QLineEdit* DocDate = nullptr;
  QLineEdit* SearchTerm = nullptr;
  QLabel* KontoLabel = nullptr;
  // "Unser Zchn.:" and "Ihr Zeichen:" with their fields; the maintenance head puts them beside
  // the customer number and the date.
  QLabel* ZchnLabels[2] = {nullptr, nullptr};
  QTableWidget* Surcharges = nullptr;
  std::array<QLineEdit*, 3> GrossWage{};
  std::array<QLineEdit*, 3> Percent{};
  std::array<QLineEdit*, 3> Value{};
  std::array<QRadioButton*, 3> Abrechnungsart{};
  QTabBar* Ebene = nullptr;
  QLabel* DelLabel = nullptr;
  // The bound field of a head field (by the field's name as the table of fields gives it).
  TVAText* Edit(const QString& field) const { return FEdits.value(field.toUpper()); }
  TVACheck* Check(const QString& field) const { return FChecks.value(field.toUpper()); }

  bool NewCustomerMode() const { return FNewCustomer; }
  bool AddressWaiting() const { return FAddressWaiting; }
  TProjectHeadLogic::TPayment Payment() const { return FPayment; }

  // Commands as the buttons and keys run them.
  void TButtonAdressClick();
  void TButtonWeiterClick();
  void TButtonESCClick();
  void SB_ZWClick();
  void DOCButtonProjAutoClick();
  void SpeedButton6Click();
  void FormularBoxChange(int kind);  // 1..5, the button pressed or released
  void SwitchNewCustomer();          // Alt+K in "Name1:"
  void SaveNewCustomer();            // "Adresse speichern"
  // Fills the customer control's current record into the fields.
  void FillInCustomer();
  // The project number was left: looked up when marked; false when refused.
  bool ProjectNumberLeft();
  bool CheckPositionStep();
  // The free customer number ("-1" when none); the caption shows the search.
  QString FreeCustomerNumber();
  void UpdateWeiter();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void done(int r) override;

 private:
  QGridLayout* FAddressGrid = nullptr;
  int FKontoRow = 0;
  TVAText* AddEdit(const QString& field, int maxLength);
  TVACheck* AddCheck(const QString& field, const QString& caption);
  void BuildAddressPage(QWidget* page);
  void BuildDefaultsPage(QWidget* page);
  void BuildCalculationPage(QWidget* page);
  void BuildProjectPage(QWidget* page);
  void ReadCompany();
  void WriteDefaults();
  void RecalcGross(int level);
  void LoadSurcharges();
  void StoreSurcharges();
  void SetAddressButton(int state);  // 0 search, 1 hidden, 2 save
  void ReleaseHeldNumber();
  void Head(const QString& field, const QString& value);
  QString HeadText(const QString& field) const;
  bool DocNumberTaken(int kind, const QString& number, int* status);

  TVAccess* FEditorHead = nullptr;
  QHash<QString, TVAText*> FEdits;
  QHash<QString, TVACheck*> FChecks;
  TFormPosition* FFormPosition = nullptr;
  TProjectHeadLogic::TCompanyValues FCompany;
  TProjectHeadLogic::TPayment FPayment;
  bool FNewCustomer = false;
  bool FAddressWaiting = false;
  bool FLookUpProject = true;
  bool FClosed = false;
  QString FHeldNumber;
  QString FNewCustomerNumber;
};
