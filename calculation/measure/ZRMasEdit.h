#pragma once
// TZRMasEdit: the editor in which the quantity of one document position is measured, one
// formula per line. Line numbers at the left, the result of every line at the right, a
// keypad of functions, digits and operators, a status line with the total of the displayed
// quantity. Every change of the text evaluates all lines (TMasLines, MasLines.h); saving
// writes text and results into KZ_MAS_1.DAT.
//
// Owner sequence: PreparePosition -> the owner fills Quantities from the position ->
// LoadMeasurement -> edits -> SaveMeasurement -> the owner writes Quantities back.
// Reading and writing happen only when both record-access controls are set.
//
// The formula library and the partial-quantity view belong to other windows: the owner hands
// them in as OnFormulaRequest and OnShowPartialQuantities; without them the editor says so.

#include <QFrame>
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "MasLines.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class QDialog;
class QLineEdit;
class TVAccess;
class TZRNummericList;

class TZRMasEdit : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kMaxTextLength = 180000;

  explicit TZRMasEdit(QWidget* parent = nullptr);
  ~TZRMasEdit() override;

  // The measurement file and the position view standing on the position being measured.
  TVAccess* TVAccessMAS = nullptr;
  TVAccess* TVAccessPOS = nullptr;

  // 0-based line of the caret; setting it puts the caret at the start of that line.
  int ItemIndex() const;
  void SetItemIndex(int line);

  // Focus of the text.
  std::function<void()> ONEnter, ONExit;
  // Index 1 = offer quantity, 2..41 = partial quantities 1..40.
  std::array<double, TMasLines::kQuantityCount + 1>& Quantities() { return FLines.Quantities; }
  // The text changed since it last got the focus, or the keypad inserted text.
  bool Modified = false;
  // Every evaluator error number (the page editor asks the user).
  std::function<void(TZRMasEdit* sender, int errorNumber)> OnCalcError;
  // F4 and "&Formel": the formula the user picked ("" for none); inserted after the caret line.
  std::function<QString()> OnFormulaRequest;
  // "&Teilmengen": the 41 quantities (offer first) and the entry to highlight (0 = offer).
  std::function<void(const std::array<double, TMasLines::kQuantityCount>& quantities, int highlight)>
      OnShowPartialQuantities;

  void PreparePosition(const QString& unit, int partIndex);
  void LoadMeasurement();
  // Evaluates every line; with Store (and both controls set) replaces the stored lines.
  // False when a store was asked for and failed (the user has been told why).
  bool Calculate(bool store);
  // Calculate(true), then the keypad is disabled. True when the lines were stored.
  bool SaveMeasurement();
  // Deletes every stored line of the position; false (with a message) when that failed.
  bool DeleteMeasurement();
  void SetFocus();
  TMasLines& Lines() { return FLines; }

  // ---- commands (keypad, context menu) ----
  void InsertKeypadText(const QString& text);
  enum TSubtotalKind { skFromStart, skFromTo, skPartialBlock };
  void InsertSubtotal(TSubtotalKind kind);
  void RequestFormula();
  void ShowPartialQuantities();
  void OpenSearch();
  // The next hit of the search text from the search position; false after the message.
  bool FindNext();
  // The context menu as a right click at Pos (in the text's viewport) opens it.
  QMenu* OpenContextMenu(const QPoint& pos);
  void PlayErrorSound();

  // ---- parts ----
  QPlainTextEdit* MemoMas;
  TZRNummericList* PosNrAnz;
  TZRNummericList* ResultEditor;
  QLabel* AnzLabel1;
  QLabel* AnzLabelZ;
  QLabel* AnzLabel2;
  QLabel* AnzLabel3;
  QToolButton* SB_TeilM;
  QProgressBar* ProgressBar;
  QWidget* PanelMas;
  QToolButton* SB_SUMME;
  QToolButton* SB_Formel;
  QDialog* FindDialog1;
  QLineEdit* FindText;

  // Columns and status line from the current text and caret.
  void RefreshColumns();
  void UpdateStatus();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList TextLines() const;
  void ApplyFont();
  void ShowProgress(bool on);
  void StepProgress();
  void MemoChanged();
  void ShowMessageLabel();
  void InsertLineAfterCaret(const QString& line);
  QToolButton* KeypadButton(const QString& name, const QString& caption, const QColor& color, int col, int row,
                            int cells, const QString& hint, const QString& insert);

  TMasLines FLines;
  bool FLoading = false;
  // The stored results, shown until the first evaluation after loading.
  QStringList FResultsOnLoad;
  int FSearchPos = 0;
  QMenu* FMenu = nullptr;
};
