#pragma once
// "Nachtrag zur Normalposition freigeben": lists the supplement positions of one document
// (NACHTRAG "True") and releases the ticked ones to normal positions (NACHTRAG "False").
//
// Guarantees: the list follows the document chain with TChainWalker (a broken chain ends it)
// and holds every supplement position, however many. A release whose update fails is reported
// with its engine status; the other ticked rows are still released.

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

class QTableView;
class TVAccess;

struct TReleaseRow {
  bool Release = false;
  QString PosNr;
  QString Text;  // "PosBez1" + " " + "PosBez2"
  QString Unit;
  double Quantity = 0;
  double UnitPrice = 0;
  double Total = 0;
  int32_t Position = 0;
};

// The rows without a window.
class TNachtragRelease {
 public:
  // The supplement positions of the chain that starts at start.
  static QVector<TReleaseRow> ReadRows(TVAccess& positions, int32_t start);
  // Clears the mark of every ticked row. Returns the failures as (position number, status).
  static QVector<std::pair<QString, int>> Release(TVAccess& positions, const QVector<TReleaseRow>& rows);
  // The message of a failed release.
  static QString FailureText(const QString& posNr, int status);
};

class TReleaseModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TReleaseModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void SetRows(QVector<TReleaseRow> rows);
  QVector<TReleaseRow>& Rows() { return FRows; }
  void TickAll();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QVector<TReleaseRow> FRows;
};

class TSetNachtrag : public QDialog {
  Q_OBJECT
 public:
  explicit TSetNachtrag(QWidget* parent = nullptr);
  ~TSetNachtrag() override;

  int32_t StartPosition = 0;

  // Fills the list from StartPosition (done on the first show).
  void FormShow();
  // "Alle übernehmen": ticks every listed row.
  void SBAlleClick();
  // "Be&enden": releases the ticked rows and closes.
  void SBBeendenClick();

  TReleaseModel* Model() const { return FModel; }
  QTableView* OvcTable1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<TVAccess> POSNT;
  bool FOpened = false;
  bool FFilled = false;
  TReleaseModel* FModel = nullptr;
};
