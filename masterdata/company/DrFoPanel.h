#pragma once
// One row of the printer tab: a form name with its printer, paper size, trays for the first
// and the following pages, and copies. The row writes its settings into its DataBase (the
// per-form printer settings) when the focus leaves it.

#include <QFrame>
#include <QPointer>
#include <QVector>

class QComboBox;
class QLabel;
class QSpinBox;
class TGetFormularPrinter;

class TDrFoPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int RowHeight = 27;
  explicit TDrFoPanel(QWidget* owner);
  ~TDrFoPanel() override;

  QString FormName() const;
  void SetFormName(const QString& name);
  QString Printers() const;
  void SetPrinters(const QString& name);
  int PaperSize() const;
  void SetPaperSize(int code);
  int Bin1() const;
  void SetBin1(int tray);
  int Bin2() const;
  void SetBin2(int tray);
  int Duplicates() const;
  void SetDuplicates(int copies);
  bool HasFocus() const { return FHasFocus; }
  TGetFormularPrinter* DataBase() const { return FDataBase; }
  void SetDataBase(TGetFormularPrinter* settings) { FDataBase = settings; }
  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool deleted) { FDeleted = deleted; }
  int PrinterIndex() const { return FPrinterIndex; }
  const QVector<int>& BinCodes() const { return FBinCodes; }

  void FillPrinters(bool refresh);
  void PrinterChanged();
  static int IndexOfItem(const QString& text, const QStringList& list);

  void PanelEnter();
  void PanelExit();
  // Row colour: the info-tip background while focused, else the button face.
  void SetRowColor(const QColor& color);
  void SetTextColor(const QColor& color);

  QComboBox* PrinterBox() const { return FPrinterBox; }
  QComboBox* PaperBox() const { return FPaperBox; }
  QComboBox* Bin1Box() const { return FBin1Box; }
  QComboBox* Bin2Box() const { return FBin2Box; }
  QSpinBox* CopiesEdit() const { return FCopies; }

  // The column heads above the rows.
  static QWidget* CreateHeader(QWidget* parent);

 private:
  void FocusChanged(QWidget* old, QWidget* now);
  static int BinFromBox(const QComboBox* box, const QVector<int>& codes);
  static void SelectBin(QComboBox* box, const QVector<int>& codes, int tray);

  QLabel* FCaption;
  QComboBox* FPrinterBox;
  QComboBox* FPaperBox;
  QComboBox* FBin1Box;
  QComboBox* FBin2Box;
  QSpinBox* FCopies;
  QPointer<QWidget> FLastFocus;
  TGetFormularPrinter* FDataBase = nullptr;
  bool FHasFocus = false;
  bool FDeleted = false;
  int FPrinterIndex = -1;
  QVector<int> FBinCodes;
};
