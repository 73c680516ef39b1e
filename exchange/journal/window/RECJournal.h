#pragma once
// TREC_Journal, "Rechnungsjournal" (window kind 20): the selection and options of the journal
// list and its preview or print (the booking run), the accounting client, and the delete mode
// with the table of the selected entries, its deletions, flag resets and corrections. The work
// on the file is RECJournalLogic's; this class asks the user and shows the result.

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>

#include "RECJournalLogic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class TFormPosition;
class TRecJourList1;
class TVAccess;
class TWindowOpener;
class TZRDateEdit;
class TZR_OFCK;

class TRECJournalModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { cFibuNr, cName, cNummer, cDatum, cNetto, cBrutto, cCheck, cCount };
  using QAbstractTableModel::QAbstractTableModel;
  void SetRows(const QVector<TJournalRow>* rows);
  void SetArmedRow(int row);
  int ArmedRow() const { return FArmed; }
  void Refresh();
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  static int ColumnWidth(int column);

 private:
  const QVector<TJournalRow>* FRows = nullptr;
  int FArmed = -1;
};

class TREC_Journal : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 2800;
  explicit TREC_Journal(QWidget* parent = nullptr);
  ~TREC_Journal() override;

  TRECJournalLogic Logic;
  TRecJourList1* List() const { return FList.get(); }
  TVAccess* Journal() const { return JOU_RNeu.get(); }
  bool DeleteMode() const { return FDeleteMode; }

  // The input box of a correction (caption, prompt, value in and out; false when cancelled);
  // tests put their own in place.
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;

  QCheckBox* UmsatzButton;
  QCheckBox* FibuButton;
  QCheckBox* EuroButton;
  QCheckBox* CBinDatei;
  QCheckBox* AllesAnzeigen;
  QGroupBox* Sortierung;
  QRadioButton* SortKunde;
  QRadioButton* SortNummer;
  QRadioButton* SortDatum;
  QLineEdit* VonKDNr;
  QLineEdit* BisKDNr;
  QLineEdit* vonRecNr;
  QLineEdit* bisRecNr;
  TZRDateEdit* VonDatum;
  TZRDateEdit* BisDatum;
  QLineEdit* edFiltrerKostenstelle;
  QCheckBox* cbxPrintKoSt;
  QCheckBox* cbxPrintKoTr;
  QCheckBox* cbxPrintErloeskonto;
  QWidget* PanelOptionen;
  QWidget* PanelAuswahl;
  QPushButton* Button_Loeschen;
  QPushButton* Button_Loeschauswahl;
  QPushButton* Button_Anzeigen;
  QPushButton* Button_Drucken;
  QPushButton* SBMandant;
  QPushButton* Button_Beenden;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QWidget* PanelLoesch;
  QTableView* OvcTable1;
  TRECJournalModel* Model;

  bool CheckDateFormat();
  bool PrepareList();
  void ChooseClient(int client);
  void ShowDeleteSelection(bool leave);
  void LoadDeleteSelection();
  void DeleteCurrentEntry();
  void ResetAllOPFlags() { ResetAll(TRECJournalLogic::fOpenItems); }
  void ResetAllTurnoverFlags() { ResetAll(TRECJournalLogic::fTurnover); }
  void ResetAllAccountingFlags() { ResetAll(TRECJournalLogic::fAccounting); }
  void ResetCurrentOPFlag() { ResetCurrent(TRECJournalLogic::fOpenItems); }
  void ResetCurrentTurnoverFlag() { ResetCurrent(TRECJournalLogic::fTurnover); }
  void ResetCurrentAccountingFlag() { ResetCurrent(TRECJournalLogic::fAccounting); }
  void EditEntryField(int field);
  // The context menu of the table, as the right click at a row builds it.
  QMenu* BuildContextMenu();

  void SortierungClick();
  void FibuButtonClick();
  void Button_AnzeigenClick();
  void Button_DruckenClick();
  void Button_LoeschenClick();
  void Button_LoeschauswahlClick();
  void SBMandantClick() { ChooseClient(0); }
  void Button_BeendenClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FormActivate();
  void PassOptions(int client, int sort);
  void ReadSelection();
  int CurrentRow() const;
  void SetCurrentRow(int row);
  void Disarm();
  void ResetAll(TRECJournalLogic::TFlag flag);
  void ResetCurrent(TRECJournalLogic::TFlag flag);
  void ShowRows();

  std::unique_ptr<TVAccess> JOU_RNeu;
  std::unique_ptr<TRecJourList1> FList;
  std::unique_ptr<TZR_OFCK> FOfck;
  TFormPosition* FPosition = nullptr;
  int FClient = 0;
  bool FFirstActivation = true;
  bool FShown = false;
  bool FDeleteMode = false;
  bool FArmed = false;
  int FArmedRow = -1;
};

// Registers the window kind 20 with the opener.
void RegisterJournalWindows(TWindowOpener* opener);
