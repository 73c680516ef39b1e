#pragma once
// "Projekt-Explorer": the modal window in which the user sees the project of the page editor's
// document (its documents, linked files and tenders) and edits the head's project-wide values.
// Head edits go into the head view's buffer and are written by "&Speichern" only; the customer
// change's project address, the invoice address and the payment-terms rows are written at once.
//
// The head view is the editor's own head control when it is handed over (it holds the record's
// lock, so only it can rewrite the record); read-only mode reads the head through a view of its
// own and writes nothing at all: no head, no project address, no payment terms.
// "Be&enden" puts the head buffer back as it was loaded.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QVector>

#include <array>

#include "DocExplorerLogic.h"
#include "DocumentRecords.h"
#include "TVAccess.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFormPosition;
class TVACheck;
class TVAText;

// The project's payment-terms rows (KZ_ZBD_1.DAT) as an editable grid: read over the project's
// key-0 range, every edit written at once, every write status reported.
class TPaymentTermsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TPaymentTermsModel(TVAccess& zbd, QObject* parent = nullptr);
  void SetProject(const QString& key, const QString& konto);
  void SetReadOnly(bool on) { FReadOnly = on; }
  // The engine status of the last read or write (0 when it went well).
  int Status() const { return FStatus; }
  int Reload();
  // A new row numbered after the project's last; its status.
  int AppendRow();
  int DeleteRow(int row);
  int TRNummer(int row) const { return row >= 0 && row < FRows.size() ? FRows[row].TRNummer : -1; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  struct TRow {
    int TRNummer = 0;
    double SkontoProz = 0;
    int SkontoTage = 0;
    int FaelligTage = 0;
    int32_t Position = 0;
  };
  TVAccess& FZbd;
  QString FKey, FKonto;
  QVector<TRow> FRows;
  bool FReadOnly = false;
  int FStatus = 0;
};

class TDocExplorer : public QDialog {
  Q_OBJECT

 public:
  // `editorHead`: the editor's head control (null: a view of the window's own).
  explicit TDocExplorer(QWidget* owner = nullptr, TVAccess* editorHead = nullptr);
  ~TDocExplorer() override;

  TDocType DocType = dtAngebot;
  void SetReadOnly(bool on);
  bool ReadOnly() const { return FReadOnly; }
  // Reads the head at the position; false (with its message) when it cannot be read.
  bool LoadProject(int32_t headPosition);
  bool Saved() const { return FSaved; }

  TVAccess& HeadView() { return *FHead; }
  TVAccess OwnHead, ADR, ADL, DOC, ZAHL, POS, LOT, TITLE, ZBD, FVK;

  QTreeWidget* ProjectTree = nullptr;
  QTreeWidget* PositionTree = nullptr;
  QTabWidget* Pages = nullptr;
  QTabWidget* DefaultPages = nullptr;
  QPushButton* SpeichernButton = nullptr;
  QPushButton* BeendenButton = nullptr;
  QPushButton* ZoomButton = nullptr;
  QPushButton* KundeSuchen = nullptr;
  QPushButton* ErwAdresse = nullptr;
  QPushButton* KeineRechnung = nullptr;
  QPushButton* RechnungWaehlen = nullptr;
  QPushButton* RechnungNeu = nullptr;
  QLabel* InvoiceCaption = nullptr;
  QLabel* InvoiceText = nullptr;
  QPlainTextEdit* InvoiceLines = nullptr;
  QLabel* LevelLabel = nullptr;
  QLabel* PositionText = nullptr;
  QLabel* PositionStatus = nullptr;
  QTableWidget* Surcharges = nullptr;
  QTableView* TermsGrid = nullptr;
  TPaymentTermsModel* Terms = nullptr;
  QPushButton* TermsInsert = nullptr;
  QPushButton* TermsDelete = nullptr;
  // The rest of the grid's navigator: first, prior, next, last, edit, post, cancel.
  QToolButton* TermsFirst = nullptr;
  QToolButton* TermsPrior = nullptr;
  QToolButton* TermsNext = nullptr;
  QToolButton* TermsLast = nullptr;
  QToolButton* TermsEdit = nullptr;
  QToolButton* TermsPost = nullptr;
  QToolButton* TermsCancel = nullptr;
  std::array<QRadioButton*, 3> Abrechnungsart{};
  QRadioButton* EinheitPreise = nullptr;
  QRadioButton* LohnMatGetrennt = nullptr;
  QRadioButton* VonBrutto = nullptr;
  QRadioButton* Netto = nullptr;
  TVACheck* Kumuliert = nullptr;
  std::array<TVACheck*, 3> FestOn{};
  std::array<QLineEdit*, 3> GrossWage{};
  QLineEdit* InTagen = nullptr;
  TVAText* Edit(const QString& field) const { return FEdits.value(field.toUpper()); }
  bool ExtendedAddressExists() const { return FExtended; }

  // Commands.
  void SpeichernClick();
  void BeendenClick();
  void KundeSuchenClick();
  void ErwAdresseClick();
  void KeineRechnungClick();
  void RechnungClick(bool pick);
  void TermsInsertClick();
  void TermsDeleteClick();
  // Moves the grid's current row: 0 first, 1 prior, 2 next, 3 last.
  void TermsMove(int where);
  void TermsEditClick();
  // Ends the open cell edit: written (post) or put back (cancel).
  void TermsEndEdit(bool post);
  void ProjectTreeDoubleClicked(QTreeWidgetItem* item);
  void PositionTreeClicked(QTreeWidgetItem* item);

  void BuildProjectTree();
  void BuildPositionTree();
  void ShowHeadOptions();
  void LoadSurchargeRows();
  void StoreSurchargeRows();
  void ShowExtendedAddressState();
  void ShowInvoiceAddress();
  void CalcGrossWage(int level);
  bool CheckPositionStep();
  void DocumentDateChanged();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void done(int r) override;

 private:
  TVAText* AddEdit(QWidget* parent, const QString& field, int maxLength = 0);
  QWidget* BuildAddressPage();
  QWidget* BuildDefaultsPage();
  QWidget* BuildCalculationPage();
  QWidget* BuildSitePage();
  QWidget* BuildPositionsPage();
  void RefreshBound();
  QString HeadText(const char* field) const;
  void SetHead(const char* field, const QString& value);
  QString ProjectKeyText() const;

  TVAccess* FHead;
  QByteArray FLoaded;  // the head buffer as loaded (Be&enden puts it back)
  bool FReadOnly = false;
  bool FSaved = false;
  bool FExtended = false;
  bool FPositionTreeBuilt = false;
  bool FShowingOptions = false;
  bool FClosed = false;
  int32_t FHeadPosition = 0;
  QHash<QString, TVAText*> FEdits;
  QSplitter* FSplitter = nullptr;
  TFormPosition* FFormPosition = nullptr;
};
