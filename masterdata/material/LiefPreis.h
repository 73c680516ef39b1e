#pragma once
// "Lieferantenpreise": the supplier prices of one article (article view, key 0) or of one
// supplier (supplier view, keys 1 and 2) as an editable grid of up to 500 rows, read page by
// page from the supplier-price file, and the take-over of one row with the article's
// calculation price. TLiefPreisPage holds the page and every file operation and runs without
// a display; TLiefPreisModel shows it; TLief_Preis is the window. Callers outside use
// LiefPreisAufruf.h.
//
// Cells take the widths of the fields they are stored in (supplier number 10, name 30, goods
// group 3, discount group 5), so that a text typed or taken from a material is cut instead of
// being refused when stored.

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "LiefPreisAufruf.h"
#include "TVAccess.h"

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TFormPosition;
struct TSupplierChoice;
struct TSupplierPriceRequest;

struct TLiefPreisRow {
  QString ArtikelNr;    // 15
  QString LiefNr;       // 10
  QString BestellNr;    // 15
  QString Bezeichnung;  // 40
  QString Name;         // 30
  double VK = 0, Rab1 = 0, Rab2 = 0, EK = 0;
  QString WarenGr;      // 3
  QString RabattGr;     // 5
  double PreisEinh = 0;  // only for rows made in the window
  QString Aenderung;    // 10
  int Position = 0;     // the record the row was read from; 0 for a row made here
  bool Empty() const { return ArtikelNr.isEmpty() && LiefNr.isEmpty(); }
};

// The grid columns (0 is the row number).
enum TLiefPreisColumn {
  lpNr = 0, lpNummer, lpName, lpVerkauf, lpRabatt1, lpRabatt2, lpEinkauf, lpBestell, lpWarengr, lpRabattgr,
  lpAenderung, lpColumnCount
};

class TLiefPreisPage {
 public:
  static constexpr int kRows = 500;
  static constexpr int kFirstBlock = 16;  // records of the first engine call of a page

  // The files are the window's own controls: supplier prices (7) and material (6).
  TLiefPreisPage(TVAccess* lip, TVAccess* mat) : FLip(lip), FMat(mat) {}

  QString ArtikelNr, LiefNr, LiefName, PreisEinheit, Bezeichnung;
  int KeyNumber = 0;
  bool Currency = false;
  double EuroKurs = 1;
  TVAccess* CallerAccess = nullptr;

  bool SupplierView() const { return KeyNumber != 0; }
  std::array<TLiefPreisRow, kRows>& Rows() { return FRows; }
  const TLiefPreisRow& Row(int i) const { return FRows[size_t(i)]; }
  TLiefPreisRow& Row(int i) { return FRows[size_t(i)]; }
  int Gelesen() const { return FRead; }

  // ---- reading ----
  // From the record the last read (status) reached.
  void ReadForward(int status);
  // Fills rows from the end with get-previous; a page that ends early is moved up so that it
  // is shown from its first row.
  void ReadBackward(int status);
  int FirstPage();
  // The page again from its first row (after a declined change).
  int RereadPage();
  // Shift+PgDn / Shift+PgUp in the supplier view; 0 when a page was read, else the status
  // that stopped the paging (99: the supplier's rows end there).
  int NextPage();
  int PreviousPage();
  // The search panel: from the typed article number (key unchanged) or order number (key 2).
  void SearchArticle(const QString& nr);
  void SearchOrder(const QString& nr);
  // Pages are read a block of records per engine call; with this set, one record per call
  // (the road for files the engine cannot hand over in blocks). Rows, the record the file
  // stands on afterwards and the buffer are the same either way.
  bool RecordByRecord = false;

  // ---- rows ----
  // The record of the row by its keys on the current key; its position, 0 when none matches
  // the row's supplier.
  int LookUp(const TLiefPreisRow& row);
  // The rules after a cell was left: list price, discounts and purchase price follow each
  // other, and the change date becomes today.
  static void CellEdited(TLiefPreisRow& row, int column);
  // Writes the row into the record buffer; false when a text does not fit.
  bool WriteRow(const TLiefPreisRow& row);
  // Inserts the row as a new record, or updates the record at `position`; the engine status
  // (reported in German when not 0).
  int SaveRow(const TLiefPreisRow& row, bool isNew, int position);
  // Deletes the record of row i after the user confirmed; the row goes, rows below move up.
  int DeleteRecord(int i, int position);
  void InsertEmpty(int i);
  void RemoveRow(int i);
  // F2: fills empty row i from the supplier (article view) or the material record at the
  // material control's current record (supplier view).
  void FillFromSupplier(int i, const QString& liefNr, const QString& name);
  void FillFromMaterial(int i);

  // ---- taking over ----
  TLiefPreisResult TakeOver(int i);

 private:
  // Where the fields of a record lie, and the characters of its code page.
  struct TLayout {
    int FieldCount = -1, CodePage = -1;
    const TVAField *Konto = nullptr, *Lif = nullptr, *Name = nullptr, *Bez = nullptr, *Bestell = nullptr,
                   *WarGrp = nullptr, *RabGrp = nullptr, *VK = nullptr, *EK = nullptr, *Rab1 = nullptr,
                   *Rab2 = nullptr, *Aenderung = nullptr;
    bool Table = false;  // Codes holds every byte's character; else texts decode as the control does
    std::array<char16_t, 256> Codes{};
  };

  bool Qualifies(int status) const;
  // The same test on a record read in a block (without the status).
  bool QualifiesRecord(const uint8_t* data, int length) const;
  const TLayout& Layout() const;
  void CopyRecord(const uint8_t* data, int length, int32_t position, TLiefPreisRow& row) const;
  // The rows from the record the last read (status) reached, along the key: forward into
  // rows 0, 1, ..., backward into rows 499, 498, ...; FRead counts them.
  void ReadRows(bool forward, int status);
  void RememberBounds();
  int SeekRow(const TLiefPreisRow& row);

  TVAccess* FLip;
  TVAccess* FMat;
  std::array<TLiefPreisRow, kRows> FRows;
  int FRead = 0;
  TLiefPreisRow FFirst, FLast;
  mutable TLayout FLayout;
  std::vector<TVAccess::TPageRecord> FBlock;  // the records of one engine call
};

class TLiefPreisModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TLiefPreisModel(TLiefPreisPage* page, QObject* parent) : QAbstractTableModel(parent), FPage(page) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void Reset();
  bool Editable = true;
  int ArmedRow = -1;  // the row a second Del deletes, shown red
  // The longest text a column keeps.
  int MaxLength(int column) const;
  std::function<void(int row)> OnBeginEdit;

 private:
  TLiefPreisPage* FPage;
};

class TLief_Preis : public QDialog {
  Q_OBJECT
 public:
  explicit TLief_Preis(QWidget* owner = nullptr);
  ~TLief_Preis() override;

  // Stores the arguments, takes the conversion rate and the key; with the edit flag 0 reads
  // the first page at once and takes a single row over unseen. Result: see LiefPreisAufruf.h.
  void Prepare(TVAccess* callerAccess, int& result, const QString& preisEinheit, const QString& bezeichnung,
               const QString& liefNr, const QString& artikelNr, int editFlag, bool currency, int keyNumber);

  TLiefPreisResult Result;  // after a take-over; LiefNr empty when none

  TLiefPreisPage& Page() { return *FPage; }
  TLiefPreisModel* Model() const { return FModel; }
  QTableView* Grid() const { return FGrid; }
  QToolButton* Button(const QString& name) const;
  QWidget* SuchPanel() const { return FSuchPanel; }
  QLineEdit* SuchArtikel() const { return FSuchArtikel; }
  QLineEdit* SuchBestell() const { return FSuchBestell; }
  QString GridHint() const;
  bool EditPending() const { return FEditRow >= 0; }
  bool DeleteArmed() const { return FModel->ArmedRow >= 0; }

  // ---- actions ----
  void FormShow();
  void BeginEdit(int row);
  // Leaving the row of a pending edit; false when the row stays open (a refused write).
  bool LeaveRow();
  void TakeOverClick();
  void BeendenClick();
  void NeueZuweisungClick();
  void InsertKey();
  void DeleteKey();
  void PageKey(bool down);
  void SearchEntered(bool order);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CurrentRowChanged(int row, int previous);
  // Hands a value still in a cell editor to its row.
  void CommitOpenEditor();
  void Disarm();
  void ShowPage(int column = 0);
  int CurrentRow() const;
  void UpdateNewAssignment();

  std::unique_ptr<TVAccess> FLip, FMat;
  std::unique_ptr<TLiefPreisPage> FPage;
  TLiefPreisModel* FModel = nullptr;
  QTableView* FGrid = nullptr;
  QWidget* FSuchPanel = nullptr;
  QLineEdit* FSuchArtikel = nullptr;
  QLineEdit* FSuchBestell = nullptr;
  TFormPosition* FPosition = nullptr;
  QList<QToolButton*> FButtons;
  int FEditFlag = 1;
  int FEditRow = -1;
  bool FEditNew = false;
  bool FRowSaved = false;  // the last LeaveRow stored its row
  int FEditPosition = 0;
  bool FShown = false;
  bool FMoving = false;
};

// The material window's hook for F3 and "Lieferant:" (edit flag 1, article view); true when
// a row was taken over into `choice`.
bool ShowMaterialSupplierPrices(QWidget* owner, const TSupplierPriceRequest& request, TSupplierChoice& choice);
