#pragma once
// The address window (window kind 1, "Adressen"): customers, suppliers and staff of the company
// in one page control, each tab with its bound entry fields, a search panel and a browse list
// below a splitter, and the toolbar "Steuerung Adressen". The record work is done by
// TAdressNotebookLogic; this class builds the widgets, follows the modes with the toolbar
// layouts and colours, and runs the multi-user marquee.
//
// The invoice-address, extended-address and access-data dialogs are AdressDialogs.h.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

#include "AdressNotebookLogic.h"
#include "TVAccess.h"

class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TBTR_ListBox;
class TFormPosition;
class TForm_Controll;
class TVACheck;
class TVAText;
class TZRDateEdit;
struct TDocOwner;
struct TInvoiceAddressCall;
struct TExtendedAddressCall;

class TAdressNotebook : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSplitterClosed = 730;
  static constexpr int kSplitterOpen = 175;
  static constexpr int kSplitterOpenStaff = 215;
  static constexpr int kHelpContext = 5200;

  explicit TAdressNotebook(QWidget* parent = nullptr);
  ~TAdressNotebook() override;

  TAdressNotebookLogic Logic;
  TVAccess DEB, KRE, PER, DEB_S, KRE_S, PER_S, DEB_K, KRE_K, PER_K, ADR, ADRE, ADD;

  // Operations of the window.
  void SetToolbarState(int layout);
  void SetReadOnly(bool readOnly);
  void SetFieldColor(const QColor& color);
  void SetLockedDisplay(bool locked);
  int DoBtrOp(int opCode);
  void StartEdit();
  void StartNew();
  void SucheDKP(QChar kind, int keyNumber, const QString& text);
  void DEB_ListReposition();
  void KRE_ListReposition();
  void PER_ListReposition();
  void OpenByWindowKey();
  void SelectTab(int index);

  // Commands (toolbar buttons).
  void B_SuchenClick();
  void B_SuchenEndeClick();
  void B_BearbeitenClick() { StartEdit(); }
  void B_NeuanlegenClick();
  void B_SpeichernClick();
  void B_N_SpeichernClick();
  void B_LoeschenClick();
  void B_N_LoeschenClick();
  void B_LoeschClick();
  void B_BeendenClick();
  // Edit mode only: the invoice addresses (also F6), the extended address (the marker), the
  // supplier's access data.
  void B_RechnungsanschriftClick();
  void B_AusgabeClick();
  void ExtendedAddressClick();
  void DatanormDirektClick();
  void SendEMail(const QString& address);
  // False when nothing was dialled.
  bool DialNumber(const QString& phone);
  void Notiz();
  // "Dokumente": the files and folders linked to the shown address.
  void DocumentsClick();
  std::function<void(const TDocOwner&)> DocumentsHook;  // tests: instead of the window
  // The address picker of the search panel ("F2 oder Klick = Suchdialog"): the picked address
  // opens for editing on the tab of its kind.
  void AccountSearchClick();
  // Double click on the staff's wage group: the wage types to pick from.
  void LohnartPick();
  void CopyFromOtherAddress();
  void CopyToClipboardClick();
  void PasteClick();
  std::function<bool(const QString& command)> DialHook;
  // Tests answer the dialogs here; empty: the dialogs.
  std::function<void(TInvoiceAddressCall&)> InvoiceAddressHook;
  std::function<bool(TExtendedAddressCall&)> ExtendedAddressHook;
  // The account field of the active tab was left.
  void AccountExit();
  // Enter in a search field of the active tab.
  void SearchEnter(int keyNumber, const QString& text);
  // The window's key handling (it previews every key); true when the key was used.
  bool FormKeyDown(int key);

  // Test access.
  int Mode() const { return Logic.Mode; }
  int ToolbarLayout() const { return FLayout; }
  QTabWidget* PageControl() const { return FPages; }
  TVAText* AccountField(int tab) const { return FTabs[size_t(tab)].Konto; }
  TVAText* Field(int tab, const QString& name) const;
  QLineEdit* SearchField(int tab, int index) const;
  TBTR_ListBox* List(int tab) const { return FTabs[size_t(tab)].List; }
  QSplitter* Splitter(int tab) const { return FTabs[size_t(tab)].Split; }
  QToolButton* Button(const QString& objectName) const;
  QToolButton* SearchDialogButton(int tab) const { return FTabs[size_t(tab)].SearchDialog; }
  int DesignFontSize() const { return FFontSize; }
  QTimer* MarqueeTimer() const { return FMarquee; }
  // One tick of the marquee: the caption's first character moves to its end.
  void MarqueeTick();
  QString MarqueeText() const { return FMarqueeText; }
  QColor FieldColor() const { return FColor; }
  bool ReadOnlyState() const { return FReadOnly; }
  void RefreshFields();
  void Show_WPZ();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct TTab {
    QWidget* Page = nullptr;
    QSplitter* Split = nullptr;
    QWidget* SearchPanel = nullptr;
    TBTR_ListBox* List = nullptr;
    TVAText* Konto = nullptr;
    TVAText* FirstName = nullptr;
    QLabel* Marker = nullptr;
    QToolButton* SearchDialog = nullptr;
    QList<TVAText*> Texts;
    QList<TVACheck*> Checks;
    QList<TZRDateEdit*> Dates;
    QList<QLineEdit*> Searches;  // with the key number in the property "keyNumber"
    QList<QToolButton*> Disabled;  // functions that come later
    QList<QWidget*> EditOnly;      // enabled while the fields are editable
  };
  void BuildTab(int tab);
  void BuildToolbar();
  void OpenViews();
  void FormShow();
  void ApplyVipLock();
  void ListClick(int tab, bool doubleClick);
  TVAccess& ListView(int tab);
  // The active tab's field as shown (the record's value when the tab has no such field).
  QString TabText(const QString& field) const;
  QToolButton* AddButton(const QString& name, const QString& text, void (TAdressNotebook::*slot)());

  QTabWidget* FPages = nullptr;
  QToolBar* FToolbar = nullptr;
  std::array<TTab, 3> FTabs;
  QList<QToolButton*> FButtons;
  QTimer* FMarquee = nullptr;
  QString FMarqueeText;
  TFormPosition* FPosition = nullptr;
  TForm_Controll* FOwnControll = nullptr;
  int FLayout = 0;
  bool FReadOnly = true;
  bool FLockedDisplay = false;
  bool FShown = false;
  bool FTabChanging = false;
  QColor FColor;
  bool FDisplayDM = false;
  // Rescaling: the window's controls, and the size and font size they were last scaled to
  // (at first those of creation).
  QList<QWidget*> FControls;
  int FOldHeight = 0, FOldWidth = 0, FFontSize = 0;
  bool FResizeEnabled = false;
};
