#pragma once
// The list print of the services ("Leistungen drucken"): a range of service numbers or search
// terms printed or previewed on a print form of the category "Leistungen" through the
// report-form finder, which walks the services, their long texts and their bill-of-materials
// lines. The amounts are printed as stored (no currency conversion).

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class TVAccess;
class TZRGetReport;

class TLEIAusgabe : public QDialog {
  Q_OBJECT

 public:
  explicit TLEIAusgabe(QWidget* parent = nullptr);
  ~TLEIAusgabe() override;

  TZRGetReport* ZRGetReport1() const { return FFinder; }
  // What the finder holds (the finder's header does not mix with the bound controls').
  struct TFinderState {
    QString DBName;
    QStringList VAKeys;
    int IndexNumber = 0;
    QString From, To;
    bool Euro = false;
    bool HasRecords = false, HasLines = false;
  };
  TFinderState FinderState() const;
  QLineEdit* VonNr() const { return FVonNr; }
  QLineEdit* BisNr() const { return FBisNr; }
  QLineEdit* VonSuch() const { return FVonSuch; }
  QLineEdit* BisSuch() const { return FBisSuch; }
  int KeyIndex() const { return FKeyIndex; }
  QString From() const { return FFrom; }
  QString To() const { return FTo; }

  // "Sortierung": 0 by number, 1 by search term.
  void SetSortierung(int item);
  // What "&Drucken" and "&Anzeigen" hand the finder before they print.
  void ApplyToFinder();
  void DruckenClick();
  void AnzeigenClick();
  void FormShow();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void TakePanel(int panel);

  TVAccess *FLEIList = nullptr, *FLTXTAccess = nullptr, *FRTFAccess = nullptr, *FLMAAccess = nullptr;
  TZRGetReport* FFinder = nullptr;
  QRadioButton* FSort[2] = {};
  QWidget* FPanel[2] = {};
  QLineEdit *FVonNr = nullptr, *FBisNr = nullptr, *FVonSuch = nullptr, *FBisSuch = nullptr;
  QLabel* FPrinter = nullptr;
  int FKeyIndex = 0;
  QString FFrom, FTo;
  bool FShown = false;
};
