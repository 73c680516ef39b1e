#pragma once
// TOPShow, "Offene Posten": the open items of one customer or supplier account with their
// balance, from the accounting product (company flag OPSyska) or from the program's own file
// KZ_OP_1.DAT. Callers go through OpenItemsCall.h (create, LoadOpenItems, show modally when that
// returned true, free).

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>

#include "OPAnzeigenLogic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TFormPosition;
class TForm_Controll;
class TVAccess;
class TZR_OFCK;

class TOPShowModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { cBelegNr, cBelDat, cFaellig, cBrutto, cAusstand, cWaehrung, cBuText, cZahlbetrag, cMahnDat, cCount };
  using QAbstractTableModel::QAbstractTableModel;
  void SetRows(const QVector<TOpenItemRow>* rows);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The text of a cell as the table shows it (OPTableGetCellData).
  QString CellText(int row, int column) const;
  static int ColumnWidth(int column);

 private:
  const QVector<TOpenItemRow>* FRows = nullptr;
};

class TOPShow : public QDialog {
  Q_OBJECT

 public:
  explicit TOPShow(QWidget* owner = nullptr);
  ~TOPShow() override;

  // 'D' or 'K', the accounting client and the account; true when there is something to show.
  bool LoadOpenItems(QChar kind, int client, const QString& account);

  TOPShowLogic Logic;
  QTableView* OPTable = nullptr;
  QLabel* Label2 = nullptr;  // client number
  QLabel* Label3 = nullptr;  // client name
  QLabel* SaldoLabel = nullptr;
  QLineEdit* EuroSaldo = nullptr;
  QLabel* EuroLabel = nullptr;
  QLineEdit* DMSaldo = nullptr;
  QLabel* DMLabel = nullptr;
  QPushButton* SBMandant = nullptr;
  QPushButton* Button_Beenden = nullptr;

  void Button_BeendenClick();
  void SBMandantClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void ShowRows();
  void ShowBalance();

  TOPShowModel* FModel = nullptr;
  TFormPosition* FPosition = nullptr;
  std::unique_ptr<TForm_Controll> FOwnControll;  // when the program has none (a window on its own)
  std::unique_ptr<TVAccess> OP_Access;
  std::unique_ptr<TZR_OFCK> FOfck;
  bool FFromAccounting = false;
  bool FUsable = true;
  bool FShown = false;
};
