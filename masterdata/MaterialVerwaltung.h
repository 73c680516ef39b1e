#pragma once
// The material window (window kind 2, caption "Material"): one article in bound entry fields
// above a page control, the browse list below a splitter, a toolbar whose buttons follow the
// edit mode, the search panel with five search fields, and the locked display while another
// workstation edits the article. Modes, layouts and record operations live in TMaterialLogic;
// the price rules in TMaterialPrices. The picture, the stock tab, the long text and the
// supplier prices (F3) are reached through hooks that their windows fill in.

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

#include "MaterialLogic.h"

class QLineEdit;
class QSplitter;
class QTimer;
class QToolButton;
class TBTR_ListBox;
class TZRNotifyPanel;
class TZRPageControl;
class TZRStringEdit;

class TMaterialVerwaltung : public QWidget {
  Q_OBJECT

 public:
  explicit TMaterialVerwaltung(QWidget* parent = nullptr);
  ~TMaterialVerwaltung() override;

  TMaterialLogic* Logic() { return &FLogic; }
  QToolButton* Button(const QString& name) const { return FButtons.value(name); }
  TZRStringEdit* MatNummer() const { return FMatNummer; }
  QWidget* Entry(const QString& field) const { return FEntries.value(field.toLower()); }
  TBTR_ListBox* List() const { return FList; }
  QString Hint() const { return FHint; }
  QTimer* Timer1() const { return FTimer1; }

  // Hooks of the picture, stock tab, long text and supplier prices.
  std::function<void()> OnShowPicture;
  std::function<void()> OnStockTab;
  std::function<void()> OnLangtext;
  std::function<void()> OnSupplierPrices;

  void SetEditable(bool readOnly);
  void SetEntryColor(const QColor& color);
  void RefreshControls();
  void SucheMAT(int keyNumber, const QString& text);
  void MAT_ListReposition();

  // Toolbar actions.
  void TBSuchenClick();
  void TBSuchEndeClick();
  void TBBeendenClick();
  void FormShow();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QToolButton* AddButton(QWidget* bar, const char* name, const QString& text);
  QWidget* Bind(QWidget* parent, const QString& field, bool numeric, int maxLength = 0);
  void ApplyLayout(int layout);
  void ApplyLocked(bool locked);
  void SetCaptionText(const QString& caption, bool marquee);
  void Timer1Timer();

  TMaterialLogic FLogic;
  QHash<QString, QToolButton*> FButtons;
  QHash<QString, QWidget*> FEntries;
  TZRStringEdit* FMatNummer = nullptr;
  TZRNotifyPanel* FTop = nullptr;
  TZRPageControl* FPages = nullptr;
  QWidget* FSuchPanel = nullptr;
  QLineEdit* FSearch[5] = {};
  TBTR_ListBox* FList = nullptr;
  QSplitter* FSplitter = nullptr;
  QTimer* FTimer1 = nullptr;
  QString FHint;
  bool FShown = false;
};
