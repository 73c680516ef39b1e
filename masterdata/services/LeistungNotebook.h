#pragma once
// The services window (window kind 4, caption "Leistungen"): one service in bound entry
// fields with its long text above a splitter, the bill-of-materials grid or the browse list
// below it, a toolbar whose buttons follow the edit mode, the search header, the fixed-price
// panel and the locked display while another workstation edits the service. Modes, layouts
// and record operations live in TLeiLogic; the rows and their roll-up in TZRLMA_RWK; the
// grid in TStueckliste.
//
// The grid's assignment ("Suchen (F2)") goes through the catalogue picker and F3 through the
// supplier-price window;
// their buttons stay disabled until then.

#include <QHash>
#include <QString>
#include <QWidget>

#include "LeistungLogic.h"

class QLabel;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class TBTR_ListBox;
class TFormPosition;
class TLTX_Edit;
class TStueckliste;
class TZRComboBox;
class TZRFormSize;
class TZRNumericEdit;
class TZRStringEdit;

class TLei_Notebook : public QWidget {
  Q_OBJECT

 public:
  explicit TLei_Notebook(QWidget* parent = nullptr);
  ~TLei_Notebook() override;

  TLeiLogic* Logic() { return &FLogic; }
  QToolButton* Button(const QString& name) const { return FButtons.value(name); }
  QWidget* Entry(const QString& field) const { return FEntries.value(field.toLower()); }
  TZRStringEdit* Nummer() const { return FNummer; }
  TStueckliste* Grid() const { return FGrid; }
  TBTR_ListBox* List() const { return FList; }
  TLTX_Edit* Editor() const { return FEditor; }
  QTimer* Timer1() const { return FTimer1; }
  QString Hint() const { return FHint; }
  QWidget* GridButtons() const { return FGridButtons; }
  QLabel* VKLabel() const { return FVKLabel; }

  void FormShow();
  void RefreshControls();
  // The grid's operations on the active row, as the keys and buttons run them.
  void GridInsert();
  void GridDelete();
  void GridResolve();
  void GridExchange(int from, int to);
  // Fills the active row from the picked record (kind M S G F L at its record position).
  bool AssignPicked(int32_t position, QChar kind);
  // F2 / "Suchen (F2)": the catalogue picker in pick mode, then AssignPicked.
  void GridAssign();
  // F3 in a material row: the supplier-price window for its number and supplier.
  void ShowSupplierPrices();
  void GridEntered();
  void GridLeft();
  void TBSuchenClick();
  void TBSuchEndeClick();
  void ShowProfitRisk();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QToolButton* AddButton(QWidget* bar, const char* name, const QString& text, const QString& hint);
  QWidget* Bind(QWidget* parent, const QString& field, bool numeric, int maxLength = 0, const char* mask = nullptr);
  void ApplyLayout(int layout);
  void ApplyLocked(bool locked);
  void SetEditable(bool on);
  void SetEntryColor(const QColor& color);
  void SetCaptionText(const QString& caption, bool marquee);
  void Timer1Timer();
  void PartsChanged();
  void LoadText();
  void ShowList(bool on);
  void SearchTyped(int keyNumber, const QString& text);
  void SearchEnter(int which);
  void SearchEscape();
  void ListReposition();
  void ListEdited();

  TLeiLogic FLogic;
  QHash<QString, QToolButton*> FButtons;
  QHash<QString, QWidget*> FEntries;
  TZRStringEdit* FNummer = nullptr;
  TZRComboBox *FEinheit = nullptr, *FGruppe = nullptr;
  QWidget* FSuchPanel = nullptr;
  QWidget* FSuchBaumPanel = nullptr;
  QWidget* FFestPanel = nullptr;
  TZRStringEdit* FSearch[3] = {};
  QLabel* FVKLabel = nullptr;
  QLabel* FFaktorLabel = nullptr;
  TLTX_Edit* FEditor = nullptr;
  QSplitter* FSplitter = nullptr;
  QStackedWidget* FLower = nullptr;
  TStueckliste* FGrid = nullptr;
  QWidget* FGridPage = nullptr;
  QWidget* FGridButtons = nullptr;
  TBTR_ListBox* FList = nullptr;
  QTimer* FTimer1 = nullptr;
  TFormPosition* FPosition = nullptr;
  TZRFormSize* FResizer = nullptr;
  QString FHint;
  double FZeitOnEnter = 0, FNettoOnEnter = 0;
  bool FGridFocus = false;
  bool FShown = false;
};
