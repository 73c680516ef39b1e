#pragma once
// The payment terms of the print dialog: the list of payment-term texts with its selection
// (exchanged with the page editor as lines and a 16-bit mask), the edit of one text for this
// document, and the project's payment terms per part invoice (KZ_ZBD_1.DAT) that the grid edits.
//
// Guarantees:
// - Line i is selected exactly when bit (15 - i) of the mask is set; lines past 16 are never
//   selected by a mask and never stored in one.
// - The edit panel shows and saves the first selected line.
// - The project terms are the rows of key 0 from (KommNr, 0) to (KommNr, 40): another project's
//   rows are never listed, counted or changed. LastPartNo is their highest TRNummer, -1 when
//   the project has none or the table is closed.
// - Every write's status is checked; a refused write leaves the rows as the file holds them
//   and tells the user.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class TVAccess;

namespace docprint {

// The selection as the editor stores it: "1"/"0" per line, padded to 16, read as a number.
int32_t SkontoSelectionBits(const std::vector<bool>& selected);
// Which of Lines lines the mask selects.
std::vector<bool> SkontoSelectionOf(int32_t bits, int lines);

class TPaymentTermTexts {
 public:
  QStringList Lines;
  std::vector<bool> Selected;

  // The editor's lines when it handed some over, else the company's texts; the mask selects.
  void Load(const QStringList& editorLines, const QStringList& companyTexts, int32_t selection);
  int32_t Selection() const { return SkontoSelectionBits(Selected); }
  // The first selected line; -1 when none.
  int FirstSelected() const;
  // The text the edit panel shows for "Skontotexte ändern": the first selected line.
  QString EditText() const;
  // The text it shows for F2: the memo takes each selected line in turn and ends with the last.
  QString LastSelectedText() const;
  // "Skontotext speichern": the first selected line takes Text; false when none is selected.
  bool SaveText(const QString& text);
};

// One row of the project's payment terms.
struct TProjectTermRow {
  int32_t Position = 0;
  int PartNo = 0;        // TRNummer
  double Percent = 0;    // SkontoProz
  int DiscountDays = 0;  // SkontoTage
  int DueDays = 0;       // FaelligTage
};

class TProjectTerms {
 public:
  static constexpr int MaxParts = 40;
  enum TColumn { colPart, colPercent, colDiscountDays, colDueDays };

  TProjectTerms();
  ~TProjectTerms();

  // "Projektbezogene Skontowerte": opens the table (file 59) and reads the project's rows.
  bool Open(const QString& projectKey, const QString& konto);
  bool IsOpen() const;
  // "Projektbezogene Skontowerte beenden": LastPartNo -1, the table closed.
  void Close();
  void Reload();

  const std::vector<TProjectTermRow>& Rows() const { return FRows; }
  int LastPartNo() const { return FLastPartNo; }
  const QString& ProjectKey() const { return FKey; }

  // A new row with the next part number; false (after the message) at 40 or when refused.
  bool NewRow();
  // Sets one column of a row from the text typed; false after a message.
  bool SetValue(int row, TColumn column, const QString& text);
  bool DeleteRow(int row);

 private:
  bool ReadRow(int row);
  std::unique_ptr<TVAccess> FTable;
  QString FKey, FKonto;
  std::vector<TProjectTermRow> FRows;
  int FLastPartNo = -1;
};

// The number as the grid shows it (",0.00;-,0.00" with German separators).
QString ProjectTermPercentText(double value);

}  // namespace docprint

// ---- the widgets on the page "Formular" ----

class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QSortFilterProxyModel;

// The grid's model over the project's terms: four editable columns, the row of the current
// part invoice marked.
class TProjectTermsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kPartColour = 15527167;  // BGR

  TProjectTermsModel(docprint::TProjectTerms& terms, QObject* parent = nullptr);
  int PartNumber = 0;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void Refresh();

 private:
  docprint::TProjectTerms& FTerms;
};

class TSkontoPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TSkontoPanel(QWidget* parent = nullptr);
  ~TSkontoPanel() override;

  docprint::TPaymentTermTexts& Texts() { return FTexts; }
  docprint::TProjectTerms& Terms() { return FTerms; }
  // The lines and the selection into the list (the dialog shows).
  void Load(const QStringList& editorLines, const QStringList& companyTexts, int32_t selection);
  // The list's lines and selection as the editor stores them.
  QStringList Lines();
  int32_t Selection();

  // The project whose terms the grid edits.
  QString ProjectKey, Konto;
  void SetPartNumber(int part);

  void SkontoBoxKeyDown();          // F2
  void SkontotexteaendernClick();   // "Skontotexte ändern"
  void TButtonSkontoClick();        // "Skontotext speichern" and Enter in the memo
  void ProjektbezogeneSkontotexteClick();
  void SBZBDbeendenClick();
  bool ZBDNewRecord();
  bool ZBDDeleteRecord();

  QListWidget* List() const { return FList; }
  QMenu* Menu() const { return FMenu; }
  QWidget* EditPanel() const { return FEditPanel; }
  QPlainTextEdit* Memo() const { return FMemo; }
  QWidget* TermsPanel() const { return FTermsPanel; }
  QTableView* Grid() const { return FGrid; }
  TProjectTermsModel* GridModel() const { return FModel; }
  QPushButton* EndTermsButton() const { return FEndTerms; }
  QToolButton* NavigatorButton(const QString& hint) const;

 signals:
  void TermsShown(bool shown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FromList();
  void ToList();
  void MoveGrid(int row);
  docprint::TPaymentTermTexts FTexts;
  docprint::TProjectTerms FTerms;
  QListWidget* FList;
  QMenu* FMenu;
  QWidget* FEditPanel;
  QPlainTextEdit* FMemo;
  QWidget* FTermsPanel;
  QTableView* FGrid;
  TProjectTermsModel* FModel;
  QSortFilterProxyModel* FSorted;
  QPushButton* FEndTerms;
  std::vector<QToolButton*> FNavigator;
};
