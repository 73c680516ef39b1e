#pragma once
// The address window (window kind 1, "Adressen"): customers, suppliers and staff of the company
// in one page control, each tab with its bound entry fields, a search panel and a browse list
// below a splitter, and the toolbar "Steuerung Adressen". The record work is done by
// TAdressNotebookLogic; this class builds the widgets, follows the modes with the toolbar
// layouts and colours, and runs the multi-user marquee.
//
// The invoice-address, extended-address and access-data dialogs are AdressDialogs.h.

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "AdressNotebookLogic.h"
#include "TVAFieldBytes.h"
#include "TVAccess.h"

class QAction;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class TCopyDataServer;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class TBTR_ListBox;
class TFormPosition;
class TForm_Controll;
class TVABinding;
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
  // "Offene Posten" (customers and suppliers): the open items of the shown account.
  void OpenItemsClick();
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
  // ViewShown: the bound controls of the active view show its buffer already.
  void RefreshFields(bool viewShown = false);
  void Show_WPZ();

  // The window's functions on the shown address (AdressNotebookFunctions.cpp).
  // The turnover panel of the customer tab: "Kundenumsatz" shows and hides it.
  void KundenumsatzClick();
  void RechneKundenumsatz();
  bool TurnoverPanelVisible() const;
  QLineEdit* ChangeField(int n) const;  // the percentage of month n (1..12), 13 the year
  // A currency field was left: its amount is stored in the record's currency.
  void CurrencyFieldExit(TVAText* field);
  // True: amounts are shown in euro (converted from the data's currency before the changeover).
  bool EuroShown() const { return FEuroShown; }
  // "Er&weitert": the turnover reconciliation (layout 1) and the phone-directory hand-over
  // (layout 2).
  void UmsatzabgleichClick();
  QAction* ExtraAction(const QString& objectName) const;
  void KlickTelClick(bool checked);
  bool WriteDirectoryFile();
  void DeleteDirectoryFile();
  static QString DirectoryFileName();
  QString DirectoryReceiver() const { return FDirectoryReceiver; }
  void TakeDirectoryData(const QString& text);
  void WMCopyData(quint32 identifier, const QByteArray& data);
  // The staff picture in its frame, and the holiday and sick-day totals.
  void ShowStaffPicture();
  QLabel* StaffPicture() const { return FPicture; }
  QLineEdit* TotalField(bool sickDays) const { return sickDays ? FSickDays : FHolidays; }
  // The picture's bounds in its frame: scaled down (width and height rounded down, less 2) and
  // centred when it is larger than the frame less 2 in either direction, else one pixel inside.
  static QRect PictureBounds(QSize frame, QSize picture);
  // "Word mit Adressübergabe starten!": the document library for the shown account.
  void WordClick();
  // Tests choose the picture file here (folder, filter); empty: the open dialog.
  std::function<QString(const QString&, const QString&)> PictureFileHook;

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
    QList<QToolButton*> CopyButtons;  // taking over another address's data: edit layout only
    // The amount fields among Texts, found with the window's currency lists.
    QList<TVAText*> Amounts;
    std::vector<char> IsAmount;  // per entry of Texts
    // The bindings of Texts and Checks to the tab's view, and those of every tab's mail-row
    // fields.
    std::vector<TVABinding*> ViewBindings;
    bool AmountsFound = false;
  };
  void BuildTab(int tab);
  void BuildToolbar();
  // "&Bearbeiten" is enabled exactly while the shown record has an account and is not locked.
  void UpdateEditCommand();
  void OpenViews();
  void FormShow();
  void ApplyVipLock();
  void ListClick(int tab, bool doubleClick);
  TVAccess& ListView(int tab);
  // The active tab's field as shown (the record's value when the tab has no such field).
  QString TabText(const QString& field) const;
  QToolButton* AddButton(const QString& name, const QString& text, void (TAdressNotebook::*slot)());

  QTabWidget* FPages = nullptr;
  QWidget* FToolbar = nullptr;  // "Steuerung Adressen"
  std::array<TTab, 3> FTabs;
  QList<QToolButton*> FButtons;
  QToolButton* FEditButton = nullptr;  // "&Bearbeiten"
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
  // The currency display flag: true while euro is shown.
  bool FEuroShown = false;

  void BuildFunctions(int tab, QWidget* record, QGridLayout* grid, int column);
  void BuildExtraMenu(QToolButton* button);
  void UpdateExtraMenu();
  void RefreshFunctions();
  bool FunctionsEvent(QObject* watched, QEvent* e);
  QWidget* FTurnoverPanel = nullptr;
  QList<QLineEdit*> FChanges;
  QList<QAction*> FExtraActions;
  TCopyDataServer* FDirectoryServer = nullptr;
  bool FDirectoryOn = false;
  QString FDirectoryReceiver;
  QFrame* FPictureFrame = nullptr;
  QLabel* FPicture = nullptr;
  QLabel* FPictureCaption = nullptr;
  QPixmap FPictureImage;
  QLineEdit* FHolidays = nullptr;
  QLineEdit* FSickDays = nullptr;
  QList<QToolButton*> FWordButtons;
  // Rescaling: the window's controls, and the size and font size they were last scaled to
  // (at first those of creation).
  QList<QWidget*> FControls;
  // The currency display's controls, and those of them outside the turnover panel (its list
  // while the panel is closed).
  QList<QWidget*> FCurrencyControls;
  QList<QWidget*> FControlsOutsideTurnover;
  bool FCurrencyListsMade = false;
  void MakeCurrencyLists();
  // The amount fields Show_WPZ formats (bound to the active view), those of the closed
  // turnover panel when it opens.
  const QList<TVAText*>& FormattedAmounts();
  // The amounts as Show_WPZ last formatted them: their fields' bytes and the texts set, with
  // what the formatting depends on. Paging mostly meets the same amounts (zero above all).
  struct TShownAmount {
    QPointer<TVAText> Text;
    int Field = -1;
    TVAFieldBytes Bytes;
    QString Shown;
  };
  std::vector<TShownAmount> FShownAmounts;
  const QList<QWidget*>* FShownAmountList = nullptr;
  TVAccess* FShownAmountView = nullptr;
  bool FShownAmountConvert = false;
  double FShownAmountRate = 0;
  bool FShownAmountsValid = false;
  bool AmountsAsShown(const QList<QWidget*>& controls, bool convert) const;
  void TakeShownAmounts(const QList<QWidget*>& controls, bool convert);
  // Fields every positioning of the customer tab looks at, found once.
  TVAText* FInternalNote = nullptr;
  QList<TVAText*> FVipFields;
  int FOldHeight = 0, FOldWidth = 0, FFontSize = 0;
  bool FResizeEnabled = false;
};
