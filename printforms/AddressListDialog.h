#pragma once
// The list-print dialog of customers, suppliers and staff: a print form of the category, a sort
// order with its from-to range (customers also a turnover range and two remark filters), printed
// or previewed through the report-form finder. The three kinds differ only by the table below.

#include <QDialog>
#include <QStringList>

#include <array>

#include "AddressListPrint.h"
#include "TVAccess.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TForm_Controll;
class TZRGetReport;

// What one kind of list differs in.
struct TAddressListKindInfo {
  const char* Title;           // title label
  const char* StreetItem;      // third sort item
  const char* AccountFrom;     // account range preset
  const char* AccountTo;
  const char* StreetCaption;   // caption of the street panel
  const char* DBName;          // finder category
  char VASelect;               // finder selector letter
  int FileNumber;              // data file of the address view
  bool Customers;              // turnover range, remark filter, extended addresses (file 92)
  bool LimitLengths;           // field lengths limited
};
const TAddressListKindInfo& AddressListKindInfo(TAddressListKind kind);
// The finder's key fields of a kind, one per index number.
QStringList AddressListKeys(TAddressListKind kind);

// The sort order and ranges chosen in the dialog, kept apart from the widgets.
// Panels: 0 account, 1 search word, 2 place, 3 street (the order they are laid out in).
class TAddressListSelection {
 public:
  // The panel a sort item shows and the index number it prints over.
  static int PanelOfSortItem(int item);
  static int IndexOfPanel(int panel);
  // A sort item or an edit in a panel's field: that panel's index and its two fields as range.
  void UsePanel(int panel, const QString& from, const QString& to);
  void UseTurnover(const QString& from, const QString& to);
  void Clear() { *this = TAddressListSelection(); }
  int Index = 0;
  QString From, To, From2, To2;
};

class TAddressListDialog : public QDialog {
  Q_OBJECT
 public:
  TAddressListDialog(TAddressListKind kind, QWidget* owner = nullptr);
  ~TAddressListDialog() override;

  TAddressListKind Kind() const { return FKind; }
  TZRGetReport* Finder() const { return FFinder; }
  const TAddressListSelection& Selection() const { return FSelection; }

  QLabel* TitleLabel;
  QLabel* PrinterLabel;
  QGroupBox* SortGroup;
  std::array<QRadioButton*, 4> SortItems{};
  QGroupBox* FilterGroup;
  // Panels in layout order (account, search word, place, street), each with its from and to field.
  std::array<QGroupBox*, 4> Panels{};
  std::array<QLineEdit*, 4> FromEdits{}, ToEdits{};
  QLineEdit* TurnoverFrom = nullptr;
  QLineEdit* TurnoverTo = nullptr;
  QGroupBox* RemarkGroup = nullptr;
  QLineEdit* Remark1 = nullptr;
  QLineEdit* Remark2 = nullptr;
  QPushButton* PrintButton;
  QPushButton* PreviewButton;
  QPushButton* CloseButton;

  TVAccess Addresses, Extended;

  void ChooseSortItem(int item);
  void Print();
  void Preview();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowPanel(int panel);
  void HandTheFinder();
  void OnRangeEdited(int panel);

  TAddressListKind FKind;
  const TAddressListKindInfo& FInfo;
  TZRGetReport* FFinder;
  QButtonGroup* FSortButtons;
  TForm_Controll* FOwnControll = nullptr;
  TAddressListSelection FSelection;
};
