/*
 * Builds and runs the address window: one page each for customers, suppliers and staff, over
 * separate database views for the shown record, the search list and the copy source. User commands
 * arrive through toolbar buttons, keys and an event filter, go to Logic for locking, reading and
 * saving, and come back to the screen through RefreshFields. Logic.TabIndex selects the page and
 * view in use, Logic.Mode the editing state and SetToolbarState the matching commands. FormShow
 * must have run before moves can use the cached control lists, and a lock or reserved record is
 * released before another record is taken.
 */
#include "AdressNotebook.h"

#include "AddressListPrint.h"
#include "AdressDialogs.h"
#include "DocZuOrdCall.h"
#include "FieldExits.h"
#include "Notiz.h"
#include "OpenItemsCall.h"
#include "SearchWindows.h"
#include "TPathHelper.h"
#include "TShell.h"

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "MainForm.h"
#include "Messages.h"
#include "TVABoundControls.h"
#include "ZRDateEdit.h"
#include "WindowClose.h"
#include "btrapi.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QProcess>
#include <QResizeEvent>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// One row describes one control that BuildTab creates: the data field it is bound to, the label
// beside it and its tool tip. An empty Hint leaves the tool tip unset. Label and Hint are read as
// UTF-8, Field as Latin-1, so umlauts belong in the first two.
struct TFieldSpec {
  const char* Field;
  const char* Label;
  const char* Hint;
  // BuildTab tests for 'c', 'd' and 'e'; any other letter gives a text field on the tab's own
  // view. An 'e' field is a text field too, but bound to ADRE, so it follows the extension row and
  // not the customer, supplier or staff record.
  char Kind;  // 't' text, 'c' check box, 'd' date, 'e' e-mail row field
};

// The fields of each tab, in entry order; the first is the account, the third the first name line.
const TFieldSpec kDebFields[] = {
    {"Konto", "Kundennr.:", "Konto-Nr. = Fibu-Konto-Nr.", 't'},
    {"Key", "Suchbegriff:", "Suchbegriff", 't'},
    {"Anrede", "Name:", "Anrede oder 1. Kundenname", 't'},
    {"Bezeichn", "", "Kundenname", 't'},
    {"Branche", "", "Branche o. weitere Namensbezeichnung", 't'},
    {"Postfach", "", "zu Händen oder Abteilung", 't'},
    {"Strasse", "Straße:", "", 't'},
    {"Ort", "PLZ / Ort:", "", 't'},
    {"Telefon", "Telefon 1:", "", 't'},
    {"Telex", "Telefon 2:", "", 't'},
    {"BTX", "Telefon 3:", "", 't'},
    {"Ansprech", "Ansprechpa.:", "", 't'},
    {"Telefon1", "Durchwahl:", "", 't'},
    {"AutoTelefon", "Mobiltelefon:", "", 't'},
    {"Telefax", "Telefax:", "", 't'},
    {"Email", "E-Mail:", "", 'e'},
    {"Homepage", "Homepage:", "", 'e'},
    {"Rabatt1", "Grundrabatt:", "", 't'},
    {"Rabatt2", "Lohnrabatt:", "", 't'},
    {"Rabatt3", "Mat.Rabatt:", "", 't'},
    {"KundenStdLohn", "Stundenlohn:", "", 't'},
    {"Prgruppe", "Festpreis(e):", "", 't'},
    {"Bemerkung", "Bemerkung:", "", 't'},
    {"Bemerkung1", "", "", 't'},
    {"Zahlung", "Zahlungsbdg.:",
     "Zahlungsbedingungen (z.B. 0208 = 2 Prozent innerhalb von 8 Tagen')", 't'},
    {"Faellig", "Fälligkeit:", "", 't'},
    {"Mwst", "MwSt-Schl.:", "", 't'},
    {"Ust_ID", "Umsatzst.IdNr:", "", 't'},
    {"Bank", "Bankverb.:", "", 't'},
    {"Blz", "BLZ:", "", 't'},
    {"KontoNr", "Konto-Nr.:", "", 't'},
    {"IBAN", "IBAN:", "", 't'},
    {"BIC", "BIC:", "", 't'},
    {"Gruppe", "Gruppe:", "Kundengruppe!", 't'},
    {"GruppeKat", "Kat.:", "", 't'},
    {"I_Hinweis", "Hinweis", "", 'c'},
    {"Interner_Hinweis", "", "", 't'},
    {"Rec_Kopie", "Kopien:", "", 't'},
    {"Anlage", "Anlage:", "", 'd'},
};
// Spelling differs from the customer table in places ("key", "Btx", "Autotelefon"). Field()
// compares names without regard to case, so a lookup of "Key" still finds the control here.
// "Email" and "Homepage" must keep their exact case, because the link labels and the event filter
// compare them exactly.
const TFieldSpec kKreFields[] = {
    {"Konto", "Lieferantennr.:", "Lieferanten-Nr. = Fibu-Kontonummer", 't'},
    {"key", "Suchbegriff:", "Suchbegriff", 't'},
    {"Anrede", "Name:", "", 't'},
    {"Bezeichn", "", "", 't'},
    {"Branche", "", "", 't'},
    {"Postfach", "", "", 't'},
    {"Strasse", "Straße:", "", 't'},
    {"Ort", "PLZ / Ort:", "", 't'},
    {"Telefon", "Telefon 1:", "", 't'},
    {"Telex", "Telefon 2:", "", 't'},
    {"Btx", "Telefon 3:", "", 't'},
    {"Ansprech", "Ansprechpa.:", "", 't'},
    {"Telefon1", "Durchwahl:", "", 't'},
    {"Autotelefon", "Mobiltelefon:", "", 't'},
    {"Telefax", "Telefax:", "", 't'},
    {"Email", "E-Mail:", "", 'e'},
    {"Homepage", "Homepage:", "", 'e'},
    {"KZahlung", "Zahl.-bdg.:", "", 't'},
    {"Faellig", "Fälligkeit:", "", 't'},
    {"MwStKz", "MwSt-Schl.:", "", 't'},
    {"KUStIdNr", "Umsatzst.IdNr:", "", 't'},
    {"Bank", "Bankverb.:", "", 't'},
    {"Blz", "BLZ:", "", 't'},
    {"KontoNr", "Konto-Nr.:", "", 't'},
    {"IBAN", "IBAN:", "", 't'},
    {"BIC", "BIC:", "", 't'},
    {"Gruppe", "Gruppe:", "", 't'},
    {"Bemerkung", "Bemerkung:", "", 't'},
    {"Bemerkung1", "", "", 't'},
    {"KreKennung", "Liefer-Kz.:", "", 't'},
    {"MindestBw", "Min.Bestellwert:", "Mindestbestellwert beim Lieferanten!", 't'},
    {"UnsKuNr", "Kundennr.:", "", 't'},
    {"Anlage", "Anlage:", "", 'd'},
};
// Staff have no Branche, Postfach or Homepage row, which is why the code that collects an address
// passes empty texts for them on tab 2. The 26 rows fill one grid column of 20 and put 6 into the
// next.
const TFieldSpec kPerFields[] = {
    {"Konto", "Personalnr.:", "", 't'},
    {"Key", "Suchbegriff:", "Suchbegriff", 't'},
    {"Anrede", "Name:", "", 't'},
    {"Bezeichn", "", "", 't'},
    {"Strasse", "Straße:", "", 't'},
    {"Ort", "PLZ / Ort:", "", 't'},
    {"Telefon", "Telefon:", "", 't'},
    {"Telefax", "Telefax:", "", 't'},
    {"Autotelefon", "Mobiltelefon:", "", 't'},
    {"Email", "E-Mail:", "", 'e'},
    {"Bemerkung", "Bemerkung:", "", 't'},
    {"Beruf", "Beruf:", "", 't'},
    {"Krankenk", "Krankenk.:", "", 't'},
    {"StdLohn", "Std.-lohn:", "", 't'},
    {"Lohnart", "Lohngr.:", "Lohnart anwählen = Doppelclick!", 't'},
    {"Bank", "Bankverb.:", "", 't'},
    {"Blz", "BLZ:", "", 't'},
    {"KontoNr", "Konto-Nr.:", "", 't'},
    {"IBAN", "IBAN:", "", 't'},
    {"BIC", "BIC:", "", 't'},
    {"UrlaubSoll", "Anspruch:", "", 't'},
    {"MArt", "Wart.-Gruppe:", "", 't'},
    {"PBildDatei", "Bild:", "", 't'},
    {"Eingestellt", "Eingestellt:", "", 'd'},
    {"Ausgesch", "Ausgeschieden:", "", 'd'},
    {"GebDatum", "Geb.-Datum:", "", 'd'},
};

// The trailing values give the same colours in blue-green-red order: red FF, green 88, blue 88
// reads as $8888FF.
const QColor kDeleteColor(0xFF, 0x88, 0x88);  // $8888FF
const QColor kMarkerOrange(0xFF, 0x80, 0x00);  // $0080FF

// A function and not a constant: the palette is asked at the time of use, when the application
// object exists, and a later change of palette is picked up.
QColor InfoBk() { return QApplication::palette().color(QPalette::ToolTipBase); }

const QString kMarkerNew = QStringLiteral("Klicken Sie hier, um eine erweiterte Adresse anzulegen.");
const QString kMarkerEdit = QStringLiteral("Klicken Sie hier, um die erweiterte Adresse zu bearbeiten.");

}  // namespace

// Sets up in dependent order: views are opened before controls are bound to them, the callbacks of
// Logic are set before any record is read, and the toolbar and pages exist before the currency
// buttons are shown or hidden. No record is read here; that starts with the first show event.
TAdressNotebook::TAdressNotebook(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AdressNotebook"));
  setWindowTitle(QStringLiteral("Adressen"));
  setMinimumSize(590, 550);
  setProperty("HelpContext", kHelpContext);
  // Names and views are paired by position, so both lists must be changed together. The names are
  // more than labels: TakeShownAmounts compares a control's access name with the view's object
  // name.
  const char* names[] = {"DEB", "KRE", "PER", "DEB_S", "KRE_S", "PER_S", "DEB_K", "KRE_K", "PER_K", "ADR", "ADRE", "ADD"};
  TVAccess* views[] = {&DEB, &KRE, &PER, &DEB_S, &KRE_S, &PER_S, &DEB_K, &KRE_K, &PER_K, &ADR, &ADRE, &ADD};
  for (int i = 0; i < 12; ++i) views[i]->setObjectName(QString::fromLatin1(names[i]));
  OpenViews();
  // The order is the tab order, 0 customers, 1 suppliers, 2 staff, and must agree with FTabs,
  // BuildTab and the static tables indexed by tab further down.
  Logic.Views = {&DEB, &KRE, &PER};
  Logic.ADR = &ADR;
  Logic.ADRE = &ADRE;
  Logic.ADD = &ADD;
  Logic.OnBeep = [] { QApplication::beep(); };
  Logic.GetCaption = [this] { return windowTitle(); };
  Logic.SetCaption = [this](const QString& text) { setWindowTitle(text); };
  // The scan repaints its caption; no command of the user runs meanwhile.
  Logic.ProcessPending = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  // Called by Logic when the shown record turns out to be held elsewhere or is free again. While
  // locked, the window title carries a running text. The callback uses FMarquee, which is created
  // further down, so nothing in between may cause a lock change.
  Logic.OnLockChanged = [this](bool locked) {
    if (locked) {
      FMarqueeText = TForm_Controll::RightJustify(QStringLiteral("Adresse wird schon bearbeitet!"), 110);
      setWindowTitle(FMarqueeText);
      FMarquee->start();
      if (Hauptform && Hauptform->statusBar())
        Hauptform->statusBar()->showMessage(QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!"));
      // Must come before SetLockedDisplay: switching to browsing can make the fields read-only,
      // which paints the date fields in the button colour, and the lock colour has to be painted
      // over that.
      SetToolbarState(1);
      SetLockedDisplay(true);
    } else {
      setWindowTitle(QStringLiteral("Adressen"));
      FMarquee->stop();
      SetLockedDisplay(false);
    }
  };

  FMarquee = new QTimer(this);
  FMarquee->setInterval(100);
  connect(FMarquee, &QTimer::timeout, this, &TAdressNotebook::MarqueeTick);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  BuildToolbar();
  layout->addWidget(FToolbar);
  FPages = new QTabWidget(this);
  layout->addWidget(FPages);
  for (int t = 0; t < 3; ++t) BuildTab(t);
  // Connected after the pages are added, because adding the first page to an empty tab widget
  // already changes the current index and would start SelectTab during construction. FTabChanging
  // silences the handler when the code itself switches the page.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int index) {
    if (!FTabChanging) SelectTab(index);
  });

  // Placement in the per-user "_Orvilan.ini", section "Adr".
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPosition->Bereich = QStringLiteral("Adr");

  // Currency: with the euro conversion done the DM display is gone; otherwise euro is shown
  // while the company shows euro.
  FEuroShown = BTRVI::EuroKonv ? false : BTRVI::EuroMode;
  // The visible button names the currency a click switches to. With EuroKonv false and EuroMode
  // true, FEuroShown is true, so "DM" is offered and "EUR" is hidden; with EuroKonv true neither
  // appears.
  Button(QStringLiteral("B_DM"))->setVisible(!BTRVI::EuroKonv && FEuroShown);
  Button(QStringLiteral("B_EUR"))->setVisible(!BTRVI::EuroKonv && !FEuroShown);
  Logic.NextKonto.clear();
  if (BTRVI::FenuroMode) TAdressNotebookLogic::InitCounterFile();

  // Reaches the widgets that exist at this moment, so it has to follow BuildToolbar and all
  // BuildTab calls. A control created later needs its own installEventFilter call, or its keys and
  // clicks bypass eventFilter.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  // Every positioning puts a record's texts into the entry fields, and a line edit lays out
  // each text it is given: plain Latin texts need no shaping for that (no kerning, no
  // ligatures), which is most of the layout's work. Scripts that need shaping still get it.
  QFont plain = font();
  plain.setStyleStrategy(QFont::StyleStrategy(plain.styleStrategy() | QFont::PreferNoShaping));
  setFont(plain);

  // The size and font size of creation, from which a resize scales.
  resize(750, 600);
  FOldHeight = height();
  FOldWidth = width();
  FFontSize = QFontInfo(font()).pointSize();
}

// The child widgets are deleted by the QWidget destructor, after the members of this class are
// gone, so field exits that use Logic or FTabs are disconnected first. The list readers stop
// before their views are closed, and the control that opened the views goes last; FOwnControll is
// null when the program's own control was used.
TAdressNotebook::~TAdressNotebook() {
  DisconnectFieldExits(this);
  for (auto& t : FTabs)
    if (t.List) t.List->StopReader();
  DeleteDirectoryFile();
  for (TVAccess* v : {&DEB, &KRE, &PER, &DEB_S, &KRE_S, &PER_S, &DEB_K, &KRE_K, &PER_K, &ADR, &ADRE, &ADD}) v->Close();
  delete FOwnControll;
}

// Each address kind gets three views on the same file so that their positions are independent:
// scrolling the list (_S) or fetching a record to copy from (_K) does not move the shown record.
// File 92 is opened twice for the same reason, as ADR and as ADRE, the latter feeding the mail
// fields.
void TAdressNotebook::OpenViews() {
  TForm_Controll* fc = FormControll;
  // Without the program's control an own one is created and kept in FOwnControll; the destructor
  // frees it after closing the views.
  if (!fc) fc = FOwnControll = new TForm_Controll;
  for (TVAccess* v : {&DEB, &DEB_S, &DEB_K}) fc->OpenTable(3, v);
  for (TVAccess* v : {&KRE, &KRE_S, &KRE_K}) fc->OpenTable(4, v);
  for (TVAccess* v : {&PER, &PER_S, &PER_K}) fc->OpenTable(5, v);
  fc->OpenTable(92, &ADR);
  fc->OpenTable(92, &ADRE);
  fc->OpenTable(60, &ADD);
}

// Adds the button at the end of the bar, so the order of calls is the order on screen. With a null
// slot no click handler is connected, and the caller attaches its own through the returned
// pointer, as for the menu button and the currency pair. FButtons is the list that Button()
// searches.
QToolButton* TAdressNotebook::AddButton(const QString& name, const QString& text, void (TAdressNotebook::*slot)()) {
  auto* b = new QToolButton(FToolbar);
  b->setObjectName(name);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  if (slot) connect(b, &QToolButton::clicked, this, [this, slot] { (this->*slot)(); });
  FToolbar->layout()->addWidget(b);
  FButtons << b;
  return b;
}

void TAdressNotebook::BuildToolbar() {
  // A box layout rather than a QToolBar: a tool bar overrides the visibility of the widgets it
  // holds (every command would show in every layout) and moves what does not fit into its
  // overflow menu.
  FToolbar = new QWidget(this);
  FToolbar->setObjectName(QStringLiteral("Steuerung Adressen"));
  auto* barLayout = new QHBoxLayout(FToolbar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  AddButton(QStringLiteral("B_Suchen"), QStringLiteral("&Suchen"), &TAdressNotebook::B_SuchenClick);
  AddButton(QStringLiteral("B_Bearbeiten"), QStringLiteral("&Bearbeiten"), &TAdressNotebook::B_BearbeitenClick);
  AddButton(QStringLiteral("B_Neuanlegen"), QStringLiteral("&Neu"), &TAdressNotebook::B_NeuanlegenClick);
  AddButton(QStringLiteral("B_Ausgabe"), QStringLiteral("&Ausgabe"), &TAdressNotebook::B_AusgabeClick);
  BuildExtraMenu(AddButton(QStringLiteral("B_Erweitert"), QStringLiteral("Er&weitert"), nullptr));
  AddButton(QStringLiteral("B_Speichern"), QStringLiteral("&Speichern"), &TAdressNotebook::B_SpeichernClick);
  AddButton(QStringLiteral("B_N_Speichern"), QStringLiteral("&Nicht speichern"), &TAdressNotebook::B_N_SpeichernClick);
  AddButton(QStringLiteral("B_Loeschen"), QStringLiteral("&Löschen"), &TAdressNotebook::B_LoeschenClick);
  AddButton(QStringLiteral("B_N_Loeschen"), QStringLiteral("&Nicht löschen"), &TAdressNotebook::B_N_LoeschenClick);
  AddButton(QStringLiteral("B_Loesch"), QStringLiteral("&Löschen"), &TAdressNotebook::B_LoeschClick);
  AddButton(QStringLiteral("B_SuchenEnde"), QStringLiteral("S&uchen Ende"), &TAdressNotebook::B_SuchenEndeClick);
  AddButton(QStringLiteral("B_Rechnungsanschrift"), QStringLiteral("&Rechnungsanschrift"),
            &TAdressNotebook::B_RechnungsanschriftClick)
      ->setToolTip(QStringLiteral("Rechnungsanschriften verwalten"));
  AddButton(QStringLiteral("B_DM"), QStringLiteral("DM"), nullptr)->setToolTip(QStringLiteral("Wert in DM anzeigen!"));
  AddButton(QStringLiteral("B_EUR"), QStringLiteral("EUR"), nullptr)
      ->setToolTip(QStringLiteral("Werte in EURO anzeigen!"));
  // Both currency buttons share one handler, since a click on either one flips the display.
  // Show_WPZ then formats the amounts again, because the changed currency makes AmountsAsShown
  // fail.
  for (const QString& n : {QStringLiteral("B_DM"), QStringLiteral("B_EUR")})
    connect(Button(n), &QToolButton::clicked, this, [this] {
      FEuroShown = !FEuroShown;
      Button(QStringLiteral("B_DM"))->setVisible(FEuroShown);
      Button(QStringLiteral("B_EUR"))->setVisible(!FEuroShown);
      Show_WPZ();
    });
  // The filler: the shown commands at the left, "Beenden" at the right edge.
  barLayout->addStretch(1);
  AddButton(QStringLiteral("B_Beenden"), QStringLiteral("Be&enden"), &TAdressNotebook::B_BeendenClick);
}

// Exact, case-sensitive lookup that gives null for an unknown name. SetToolbarState tests for
// null, but callers such as SetLockedDisplay use the result directly, so a name used there must be
// created in BuildToolbar.
QToolButton* TAdressNotebook::Button(const QString& objectName) const {
  for (QToolButton* b : FButtons)
    if (b->objectName() == objectName) return b;
  return nullptr;
}

// Builds one page from its field table: the search panel and record form above, the result list
// below in a splitter. It fills the lists in FTabs[tab] (Texts, Checks, Dates, Searches, EditOnly,
// CopyButtons) that refreshing, locking and colouring later walk, so a control left out of its
// list is not handled by them.
void TAdressNotebook::BuildTab(int tab) {
  static const char* const titles[] = {"Kunden", "Lieferanten", "Personal"};
  TTab& t = FTabs[size_t(tab)];
  TVAccess* view = tab == 0 ? &DEB : tab == 1 ? &KRE : &PER;
  t.Page = new QWidget;
  auto* pageLayout = new QVBoxLayout(t.Page);
  t.Split = new QSplitter(Qt::Vertical, t.Page);
  pageLayout->addWidget(t.Split);

  auto* upper = new QWidget;
  auto* upperLayout = new QVBoxLayout(upper);
  // The search panel: its fields with their key numbers and lengths.
  t.SearchPanel = new QWidget(upper);
  auto* searchLayout = new QGridLayout(t.SearchPanel);
  struct TSearchSpec {
    const char* Label;
    int Key, Length;
  };
  // Staff numbers have 4 digits at most; customer and supplier accounts have 8 in FenuroMode and 5
  // otherwise.
  const int accountLength = tab == 2 ? 4 : BTRVI::FenuroMode ? 8 : 5;
  const TSearchSpec searches[] = {{"Suchen nach Kontonummer", 0, accountLength},
                                  {"Suchen nach Suchbegriff", 1, 30},
                                  {"Suchen nach Strasse!", 2, 30},
                                  {"Suchen nach PLZ / Ort!", 3, 30}};
  // Staff get the first two searches, account and search term; the other tabs get all four. The
  // number stored as "keyNumber" is the index the list is switched to in SucheDKP.
  for (int i = 0; i < (tab == 2 ? 2 : 4); ++i) {
    auto* e = new QLineEdit(t.SearchPanel);
    e->setMaxLength(searches[i].Length);
    e->setToolTip(QString::fromUtf8(searches[i].Label));
    e->setPlaceholderText(QString::fromUtf8(searches[i].Label));
    e->setProperty("keyNumber", searches[i].Key);
    searchLayout->addWidget(e, 0, i);
    const QChar kind = TAdressNotebookLogic::KindLetter(tab);
    const int key = searches[i].Key;
    // textEdited fires for typing but not for texts set by code. The clear() in eventFilter
    // therefore starts no search by itself, and the filter has to call SucheDKP explicitly.
    connect(e, &QLineEdit::textEdited, this, [this, kind, key](const QString& text) { SucheDKP(kind, key, text); });
    t.Searches << e;
  }
  t.SearchDialog = new QToolButton(t.SearchPanel);
  t.SearchDialog->setText(QStringLiteral("..."));
  t.SearchDialog->setToolTip(QStringLiteral("F2 oder Klick = Suchdialog"));
  connect(t.SearchDialog, &QToolButton::clicked, this, &TAdressNotebook::AccountSearchClick);
  searchLayout->addWidget(t.SearchDialog, 0, 4);
  t.SearchPanel->hide();
  upperLayout->addWidget(t.SearchPanel);

  auto* scroll = new QScrollArea(upper);
  scroll->setWidgetResizable(true);
  auto* record = new QWidget;
  auto* grid = new QGridLayout(record);
  const TFieldSpec* specs = tab == 0 ? kDebFields : tab == 1 ? kKreFields : kPerFields;
  const int count = tab == 0 ? int(std::size(kDebFields)) : tab == 1 ? int(std::size(kKreFields)) : int(std::size(kPerFields));
  int row = 0, column = 0;
  for (int i = 0; i < count; ++i) {
    const TFieldSpec& s = specs[i];
    const QString field = QString::fromLatin1(s.Field);
    auto* label = new QLabel(QString::fromUtf8(s.Label), record);
    grid->addWidget(label, row, column * 2);
    QWidget* w = nullptr;
    if (s.Kind == 'c') {
      auto* c = new TVACheck(record);
      c->SetVAccess(view);
      c->SetDataField(field);
      c->setText(QString::fromUtf8(s.Label));
      // The check box shows the caption itself; the emptied label stays as a placeholder in the
      // grid's label column.
      label->clear();
      t.Checks << c;
      w = c;
    } else if (s.Kind == 'd') {
      auto* d = new TZRDateEdit(record);
      d->SetVAccess(view);
      d->SetVAccessField(field);
      d->SetOnBtrvChanged(true);
      t.Dates << d;
      w = d;
    } else {
      auto* e = new TVAText(record);
      // The mail and homepage fields show ADRE on every tab. RefreshFields relies on this: when
      // the tab's own view is already on screen, these fields still differ from it and are
      // refreshed.
      e->SetVAccess(s.Kind == 'e' ? &ADRE : view);
      e->SetDataField(field);
      if (field == QLatin1String("Blz")) e->SetFormat(QStringLiteral("###\".\"###\".\"##"));
      // The name starts with the tab digit, as in "0_Konto". That makes it unique across tabs and
      // keeps these fields out of the currency lists, which take names beginning with P, W or Z.
      e->setObjectName(QStringLiteral("%1_%2").arg(tab).arg(field));
      t.Texts << e;
      w = e;
      // These two pointers depend on the order of the field tables: row 0 must stay the account
      // and row 2 the first name line. The account's lock is handled apart from the other fields,
      // and the name line receives the focus after a move.
      if (i == 0) t.Konto = e;
      if (i == 2) t.FirstName = e;
    }
    static const QStringList phones = {QStringLiteral("telefon"), QStringLiteral("telex"), QStringLiteral("btx"),
                                       QStringLiteral("telefon1"), QStringLiteral("autotelefon"), QStringLiteral("telefax")};
    if (phones.contains(field.toLower()) || field == QLatin1String("Email") || field == QLatin1String("Homepage")) {
      label->setCursor(Qt::PointingHandCursor);
      label->setProperty("linkField", field);
      // The constructor later installs the same filter on every child again. Qt keeps a single
      // entry per filter object, so a click on the label is still handled once.
      label->installEventFilter(this);
    }
    w->setProperty("Tag", tab + 1);
    if (s.Hint[0]) w->setToolTip(QString::fromUtf8(s.Hint));
    grid->addWidget(w, row, column * 2 + 1);
    // A grid column holds rows 0 to 19, and each table column takes two grid columns, label and
    // control. Customer row index 20 therefore lands in row 0 with its label in grid column 2 and
    // its control in column 3.
    if (++row > 19) {
      row = 0;
      ++column;
    }
  }
  BuildFunctions(tab, record, grid, column);
  // The extended-address marker and the functions that come later.
  t.Marker = new QLabel(record);
  t.Marker->setFixedSize(14, 14);
  t.Marker->setAutoFillBackground(true);
  t.Marker->setCursor(Qt::PointingHandCursor);
  grid->addWidget(t.Marker, 0, column * 2 + 2);
  const QStringList later = {tab == 0 ? QStringLiteral("Daten eines anderen Kunden übernehmen.")
                             : tab == 1 ? QStringLiteral("Daten eines anderen Lieferanten übernehmen.")
                                        : QStringLiteral("Daten eines anderen Personaleintrags übernehmen."),
                             QStringLiteral("Daten aus der Zwischenablage übernehmen."), QStringLiteral("Notiz")};
  // The index decides both place and handler: 0 copies from another address, 1 pastes, 2 opens the
  // note, in grid rows 1 to 3. Staff have no paste button, so row 2 stays empty there, matching
  // the tab test in PasteClick. The first two are also CopyButtons, which SetToolbarState shows in
  // the edit layout alone.
  for (int i = 0; i < later.size(); ++i) {
    if (tab == 2 && i == 1) continue;
    auto* b = new QToolButton(record);
    b->setText(i == 2 ? later[i] : QStringLiteral("…"));
    b->setToolTip(later[i]);
    grid->addWidget(b, 1 + i, column * 2 + 2);
    if (i == 0) connect(b, &QToolButton::clicked, this, &TAdressNotebook::CopyFromOtherAddress);
    else if (i == 1) connect(b, &QToolButton::clicked, this, &TAdressNotebook::PasteClick);
    else connect(b, &QToolButton::clicked, this, &TAdressNotebook::Notiz);
    if (i < 2) t.CopyButtons << b;
    t.EditOnly << b;
  }
  {
    auto* b = new QToolButton(record);
    b->setObjectName(QStringLiteral("B_Dokumente%1").arg(tab));
    b->setText(QStringLiteral("Dokumente"));
    b->setToolTip(QStringLiteral("Dokumente, Zeichnungen, Pläne.... dieser Adresse zuweisen!"));
    connect(b, &QToolButton::clicked, this, &TAdressNotebook::DocumentsClick);
    grid->addWidget(b, 5, column * 2 + 2);
    t.EditOnly << b;
  }
  if (tab == 0 || tab == 1) {
    auto* b = new QToolButton(record);
    b->setObjectName(QStringLiteral("B_OffenePosten%1").arg(tab));
    b->setText(QStringLiteral("Offene Posten"));
    b->setToolTip(QStringLiteral("Offene Posten anzeigen!"));
    b->setStatusTip(QStringLiteral("Offene Posten aus der Balvoren anzeigen!"));
    connect(b, &QToolButton::clicked, this, &TAdressNotebook::OpenItemsClick);
    grid->addWidget(b, 6, column * 2 + 2);
    t.EditOnly << b;
  }
  if (tab == 0) {
    auto* b = new QToolButton(record);
    b->setObjectName(QStringLiteral("B_Zwischenablage"));
    b->setText(QStringLiteral("…"));
    b->setToolTip(QStringLiteral("Adresse in die Zwischenablage kopieren!"));
    connect(b, &QToolButton::clicked, this, &TAdressNotebook::CopyToClipboardClick);
    grid->addWidget(b, 4, column * 2 + 2);
    t.EditOnly << b;
  }
  if (tab == 1) {
    auto* b = new QToolButton(record);
    b->setObjectName(QStringLiteral("B_DatanormDirekt"));
    b->setText(QStringLiteral("DatanormDIREKT"));
    b->setToolTip(QStringLiteral("Eingabe / ändern erforderlicher Zugangsdaten für DatanormDIREKT."));
    connect(b, &QToolButton::clicked, this, &TAdressNotebook::DatanormDirektClick);
    grid->addWidget(b, 4, column * 2 + 2);
    t.EditOnly << b;
  }
  // The internal note is visible while I_Hinweis reads "True". RefreshFields applies the same test
  // after each record change; this handler covers the change made by a click.
  if (tab == 0) {
    for (TVACheck* c : t.Checks)
      connect(c, &QCheckBox::clicked, this, [this] {
        if (TVAText* n = Field(0, QStringLiteral("Interner_Hinweis")))
          n->setVisible(DEB.FieldValue(QStringLiteral("I_Hinweis")) == QLatin1String("True"));
      });
  }
  scroll->setWidget(record);
  upperLayout->addWidget(scroll);
  t.Split->addWidget(upper);

  t.List = new TBTR_ListBox;
  // The list reads through the tab's _S view, so its scrolling and background reading leave the
  // record view's position alone. A chosen row is handed over by its file position in the
  // ...ListReposition methods.
  t.List->SetBTR_Access(&ListView(tab));
  t.List->ListKind = TAdressNotebookLogic::KindLetter(tab);
  // The list stays disabled until SearchEnter or a double click in a search field opens it, so a
  // closed list cannot take the focus.
  t.List->setEnabled(false);
  t.Split->addWidget(t.List);
  connect(t.List, &TBTR_ListBox::OnClick, this, [this, tab] { ListClick(tab, false); });
  connect(t.List, &TBTR_ListBox::OnDblClick, this, [this, tab] { ListClick(tab, true); });
  connect(t.List, &TBTR_ListBox::OnKeyDown, this, [this, tab](int key, Qt::KeyboardModifiers) {
    // Enter in a list is its double click.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) ListClick(tab, true);
    else if (key == Qt::Key_Escape) FormKeyDown(key);
  });
  // A size of 0 for the lower part hides the list; the same pair of sizes closes it again after
  // each search.
  t.Split->setSizes({kSplitterClosed, 0});

  // Leaving the account field counts as an entry when its tab is the active one and the field is
  // unlocked. Without the read-only test, merely passing the focus through the field while
  // browsing would run the account check.
  connect(t.Konto, &QLineEdit::editingFinished, this, [this, tab] {
    if (Logic.TabIndex == tab && !FTabs[size_t(tab)].Konto->isReadOnly()) AccountExit();
  });
  FPages->addTab(t.Page, QString::fromLatin1(titles[tab]));
}

TVAccess& TAdressNotebook::ListView(int tab) { return tab == 0 ? DEB_S : tab == 1 ? KRE_S : PER_S; }

// Finds a text field by its data field, ignoring case, and gives null when the tab has none, such
// as "Branche" on the staff tab. Check boxes and dates are not searched. Callers must test the
// result.
TVAText* TAdressNotebook::Field(int tab, const QString& name) const {
  for (TVAText* e : FTabs[size_t(tab)].Texts)
    if (e->DataField().compare(name, Qt::CaseInsensitive) == 0) return e;
  return nullptr;
}

QLineEdit* TAdressNotebook::SearchField(int tab, int index) const {
  const auto& s = FTabs[size_t(tab)].Searches;
  return index >= 0 && index < s.size() ? s[index] : nullptr;
}

// Brings the active tab into line with its record after a move or a command. With viewShown true,
// the controls bound to the active view already show the record, so just the texts and checks of
// other views, in practice the mail row, are read again; dates are refreshed in either case.
void TAdressNotebook::RefreshFields(bool viewShown) {
  // Only the active tab's record changes; the mail row's fields are refreshed with it. The
  // amounts get only their formatted text (Show_WPZ below, the closed turnover panel's when it
  // opens): a line edit lays out every text it is given, and the raw one would be replaced.
  const int tab = Logic.TabIndex;
  {
    TTab& t = FTabs[size_t(tab)];
    TVAccess* shown = viewShown ? Logic.View() : nullptr;
    // This call also fills t.IsAmount, so it must come before the loop. When it returns an empty
    // list, as before the first show, the loop does not index IsAmount, which may still be empty,
    // and each amount is refreshed like any other field.
    const bool amountsWait = !FormattedAmounts().isEmpty();
    for (int i = 0; i < t.Texts.size(); ++i) {
      TVAText* e = t.Texts[i];
      if ((!shown || e->Binding().VAccess() != shown) && !(amountsWait && t.IsAmount[size_t(i)]))
        e->RefreshFromField();
    }
    for (TVACheck* c : t.Checks)
      if (!shown || c->Binding().VAccess() != shown) c->RefreshFromField();
    for (TZRDateEdit* d : t.Dates) d->RefreshFromField();
  }
  if (tab == 0) {
    // The pointer is looked up once and kept, because this runs on every positioning; the controls
    // live as long as the window.
    if (!FInternalNote) FInternalNote = Field(0, QStringLiteral("Interner_Hinweis"));
    if (FInternalNote) FInternalNote->setVisible(DEB.FieldValue(QStringLiteral("I_Hinweis")) == QLatin1String("True"));
    ApplyVipLock();
  }
  // The marker's colour and tip change only with the extended address's state.
  QLabel* marker = FTabs[size_t(tab)].Marker;
  const QColor colour = Logic.ExtendedExists ? QColor(Qt::green) : kMarkerOrange;
  if (marker->palette().color(QPalette::Window) != colour) {
    QPalette p = marker->palette();
    p.setColor(QPalette::Window, colour);
    marker->setPalette(p);
  }
  const QString& tip = Logic.ExtendedExists ? kMarkerEdit : kMarkerNew;
  if (marker->toolTip() != tip) marker->setToolTip(tip);
  // Has to follow the loop above, which leaves out the amount fields on the understanding that
  // their formatted text is set here.
  Show_WPZ();
  RefreshFunctions();
}

void TAdressNotebook::ApplyVipLock() {
  // A customer marked "-" keeps its name and address lines locked after every positioning.
  const bool vip = DEB.FieldText(DEB.FieldNumber(QLatin1StringView("VIPCode"))).trimmed() == QLatin1String("-");
  // The six name and address controls are looked up on the first call and reused. They all belong
  // to the customer tab, which is why RefreshFields calls this for tab 0.
  if (FVipFields.isEmpty())
    for (const char* f : {"Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort"})
      if (TVAText* e = Field(0, QString::fromLatin1(f))) FVipFields << e;
  for (TVAText* e : FVipFields) e->SetLocked(vip || FReadOnly);  // never unlocked while browsing
}

void TAdressNotebook::Show_WPZ() {
  // Currency fields show the data's currency, or euro converted from it. This runs on every
  // positioning: the control list FormShow takes once serves, since all controls are made with
  // the window.
  // The hidden turnover panel's fields are formatted when it opens.
  if (FControls.isEmpty()) {
    // Before FormShow has taken the control list, the window's controls are collected for this one
    // call and nothing is cached.
    TForm_Controll::FormatCurrencyControls(Logic.View(), FEuroShown, TForm_Controll::FormControls(this));
    return;
  }
  MakeCurrencyLists();
  // A reference and not a copy: the address of the chosen member list is what TakeShownAmounts
  // stores and AmountsAsShown compares to tell which of the two lists was formatted last.
  const QList<QWidget*>& controls = TurnoverPanelVisible() ? FCurrencyControls : FControlsOutsideTurnover;
  const bool convert = TForm_Controll::ConvertsCurrency(FEuroShown);
  if (AmountsAsShown(controls, convert)) return;
  TForm_Controll::FormatCurrencyControls(Logic.View(), FEuroShown, controls);
  TakeShownAmounts(controls, convert);
}

bool TAdressNotebook::AmountsAsShown(const QList<QWidget*>& controls, bool convert) const {
  // The formatted text follows the field's bytes, the currency shown and the rate: where none
  // of them changed and each text still stands as it was set, formatting gives the same texts.
  TVAccess* view = Logic.View();
  // Any difference in view, control list, currency or rate makes the remembered texts worthless as
  // a whole. Opening the turnover panel is noticed through the list address, since Show_WPZ then
  // passes the other member list.
  if (!FShownAmountsValid || !view || FShownAmountList != &controls || FShownAmountView != view ||
      FShownAmountConvert != convert || FShownAmountRate != BTRVI::EuroKurs)
    return false;
  // Checks each remembered amount for outside changes: the control is gone, the user typed in it,
  // the record's bytes differ, or some other code set its text. One mismatch is enough to have all
  // amounts formatted again.
  for (const TShownAmount& a : FShownAmounts)
    if (!a.Text || a.Text->isModified() || !a.Bytes.Same(*view, a.Field) || a.Text->text() != a.Shown) return false;
  return true;
}

// Remembers what Show_WPZ has just put on screen. The valid flag is cleared first and set at the
// very end, so each early return leaves the memory invalid and the next call formats again.
void TAdressNotebook::TakeShownAmounts(const QList<QWidget*>& controls, bool convert) {
  TVAccess* view = Logic.View();
  FShownAmountsValid = false;
  FShownAmounts.clear();
  if (!view) return;
  for (QWidget* w : controls) {
    auto* text = qobject_cast<TVAText*>(w);
    if (!text || text->Format().compare(QLatin1String("Fixed"), Qt::CaseInsensitive) != 0) continue;
    // Controls bound to the view by name only, or to another view, are not remembered: the
    // formatting is then run every time.
    if (text->Binding().VAccess() != view) {
      // Returning here leaves FShownAmountsValid false: a control tied to this view by name alone
      // has no binding whose bytes could be compared, so no later call may be skipped. A control
      // of a different view is passed over.
      if (text->AccessName().compare(view->objectName(), Qt::CaseInsensitive) == 0) return;
      continue;
    }
    TShownAmount a;
    a.Text = text;
    a.Field = view->FieldNumber(text->DataField());
    a.Bytes.Take(*view, a.Field);
    a.Shown = text->text();
    FShownAmounts.push_back(std::move(a));
  }
  FShownAmountList = &controls;
  FShownAmountView = view;
  FShownAmountConvert = convert;
  FShownAmountRate = BTRVI::EuroKurs;
  FShownAmountsValid = true;
}

// Splits the window's controls into all currency controls and those outside the turnover panel.
// The result holds until FormShow takes a new FControls and resets FCurrencyListsMade; whoever
// replaces FControls must reset that flag too.
void TAdressNotebook::MakeCurrencyLists() {
  // Only controls named "P...", "W..." or "Z..." take part: the lists are made once, not a
  // walk over all of the window's controls per step.
  if (FCurrencyListsMade) return;
  FCurrencyControls.clear();
  FControlsOutsideTurnover.clear();
  for (QWidget* w : FControls) {
    const QString name = w ? w->objectName() : QString();
    if (name.isEmpty() || !QStringView(u"PWZ").contains(name.at(0))) continue;
    FCurrencyControls << w;
    // Without a turnover panel both lists are equal, and the choice in Show_WPZ makes no
    // difference to what is formatted.
    if (!FTurnoverPanel || !FTurnoverPanel->isAncestorOf(w)) FControlsOutsideTurnover << w;
  }
  FCurrencyListsMade = true;
}

// Besides returning the amount fields, the first call per tab prepares IsAmount for RefreshFields
// and ViewBindings for DoBtrOp. Before FormShow, or without a view, it returns an empty list and
// prepares nothing; both callers then fall back to the ordinary refresh.
const QList<TVAText*>& TAdressNotebook::FormattedAmounts() {
  // The amount fields ("Fixed") bound to the active view: Show_WPZ formats them after every
  // move, those of the closed turnover panel when it opens. Found once per tab, as the lists.
  static const QList<TVAText*> kNone;
  TVAccess* view = Logic.View();
  if (FControls.isEmpty() || !view) return kNone;
  MakeCurrencyLists();
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  if (!t.AmountsFound) {
    t.Amounts.clear();
    for (QWidget* w : FCurrencyControls) {
      auto* text = qobject_cast<TVAText*>(w);
      if (text && text->Binding().VAccess() == view &&
          text->Format().compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0)
        t.Amounts << text;
    }
    // IsAmount runs parallel to t.Texts, one flag per field. Adding a text field after this point
    // would break the match, unless AmountsFound is reset as FormShow does.
    t.IsAmount.assign(size_t(t.Texts.size()), 0);
    for (int i = 0; i < t.Texts.size(); ++i) t.IsAmount[size_t(i)] = t.Amounts.contains(t.Texts[i]);
    t.ViewBindings.clear();
    for (TVAText* e : t.Texts)
      if (e->Binding().VAccess() == view) t.ViewBindings.push_back(&e->Binding());
    for (TVACheck* c : t.Checks)
      if (c->Binding().VAccess() == view) t.ViewBindings.push_back(&c->Binding());
    // The mail row's fields: the tab's own are refreshed with the others, those of the hidden
    // tabs when their tab is chosen (its first move).
    for (TTab& any : FTabs)
      for (TVAText* e : any.Texts)
        if (e->Binding().VAccess() == &ADRE) t.ViewBindings.push_back(&e->Binding());
    t.AmountsFound = true;
  }
  return t.Amounts;
}

// Switches the window between its command sets: 1 browsing, 2 editing, 3 confirming a deletion, 4
// searching. It hides the commands of all layouts and then shows those of the new one. It does not
// change Logic.Mode, so callers set the mode as well where it has to follow.
void TAdressNotebook::SetToolbarState(int layout) {
  FLayout = layout;
  const int tab = Logic.TabIndex;
  auto show = [this](const QStringList& names, bool on) {
    for (const QString& n : names)
      if (QToolButton* b = Button(n)) b->setVisible(on);
  };
  const QStringList browse = {QStringLiteral("B_Suchen"), QStringLiteral("B_Bearbeiten"), QStringLiteral("B_Neuanlegen"),
                              QStringLiteral("B_Ausgabe"), QStringLiteral("B_Erweitert")};
  const QStringList edit = {QStringLiteral("B_Speichern"), QStringLiteral("B_N_Speichern"), QStringLiteral("B_Loeschen")};
  const QStringList del = {QStringLiteral("B_N_Loeschen"), QStringLiteral("B_Loesch")};
  // B_Beenden and the currency buttons are not in the list, so they keep their visibility in every
  // layout.
  const QStringList all = browse + edit + del + QStringList{QStringLiteral("B_SuchenEnde"), QStringLiteral("B_Rechnungsanschrift")};
  show(all, false);
  for (auto& t : FTabs)
    for (QToolButton* b : t.CopyButtons) b->setVisible(layout == 2);
  switch (layout) {
    case 1:
      show(browse, true);
      // SetReadOnly walks all three tabs, so it is called when the state really changes. The test
      // relies on FReadOnly, which SetReadOnly alone maintains in this code.
      if (!FReadOnly) SetReadOnly(true);
      for (auto& t : FTabs) t.Marker->setToolTip(QString());
      break;
    case 2:
      show(edit, true);
      show({QStringLiteral("B_Erweitert")}, true);
      if (tab == 0) show({QStringLiteral("B_Rechnungsanschrift")}, true);
      if (FReadOnly) SetReadOnly(false);
      break;
    case 3:
      show(del, true);
      if (FReadOnly) SetReadOnly(false);
      break;
    case 4:
      show({QStringLiteral("B_SuchenEnde")}, true);
      if (FReadOnly) SetReadOnly(false);
      break;
    default: break;
  }
  UpdateExtraMenu();
  UpdateEditCommand();
}

// Editing is offered when the shown record has an account and is not locked elsewhere. A cleared
// buffer has a blank Konto and so disables the button. OpenByWindowKey uses the button's enabled
// state as its test for a usable record.
void TAdressNotebook::UpdateEditCommand() {
  TVAccess* v = Logic.View();
  // Every move asks: the button is found once.
  if (!FEditButton) FEditButton = Button(QStringLiteral("B_Bearbeiten"));
  FEditButton->setEnabled(v && !v->FieldText(v->FieldNumber(QLatin1StringView("Konto"))).trimmed().isEmpty() &&
                   !FLockedDisplay);
}

// Locks or unlocks the entry controls of all three tabs, not just the active one. The account
// field is left out on purpose: it is the record's key, and StartNew, the save step and the cancel
// step lock or unlock it themselves. The search fields are not touched either.
void TAdressNotebook::SetReadOnly(bool readOnly) {
  for (auto& t : FTabs) {
    for (TVAText* e : t.Texts)
      if (e != t.Konto) e->SetLocked(readOnly);
    for (TVACheck* c : t.Checks) c->setEnabled(!readOnly);
    for (TZRDateEdit* d : t.Dates) {
      d->SetColor(readOnly ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
      d->setEnabled(!readOnly);
    }
    for (QWidget* w : t.EditOnly) w->setEnabled(!readOnly);
  }
  FReadOnly = readOnly;
}

// Colours the texts and dates of the active tab. The delete colour and the lock colour both go
// through here, so each must be set back to white before the tab is left.
void TAdressNotebook::SetFieldColor(const QColor& color) {
  FColor = color;
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  for (TVAText* e : t.Texts) e->SetBackColor(color);
  for (TZRDateEdit* d : t.Dates) d->SetColor(color);
}

void TAdressNotebook::SetLockedDisplay(bool locked) {
  // Repeated reports of the same state end here, which spares recolouring the fields on every move
  // through unlocked records.
  if (locked == FLockedDisplay) return;
  FLockedDisplay = locked;
  SetFieldColor(locked ? InfoBk() : QColor(Qt::white));
  for (const char* n : {"B_Loeschen", "B_Neuanlegen", "B_Bearbeiten", "B_Speichern", "B_N_Speichern", "B_Loesch",
                        "B_N_Loeschen"})
    Button(QString::fromLatin1(n))->setEnabled(!locked);
}

// Moves the first character to the end at each tick, so the text runs to the left: "ABC" becomes
// "BCA", then "CAB". Its length stays constant, and the padding around the words is what separates
// one pass from the next.
void TAdressNotebook::MarqueeTick() {
  if (FMarqueeText.isEmpty()) return;
  FMarqueeText = FMarqueeText.mid(1) + FMarqueeText.left(1);
  setWindowTitle(FMarqueeText);
}

// Performs one move (first, previous, next, last) and shows the result. Screen updates by the
// bindings are held back during the move, then RefreshFields sets each control once. Returns the
// status that Logic reports.
int TAdressNotebook::DoBtrOp(int opCode) {
  int s = 0;
  bool held = false;
  {
    // The tab's fields bound to the view and to the mail row are refreshed once after the move
    // (RefreshFields), each directly, and the amounts only with their formatted text: their
    // bindings hold still while the move reads (known once the window is shown).
    FormattedAmounts();
    const std::vector<TVABinding*>& bound = FTabs[size_t(Logic.TabIndex)].ViewBindings;
    held = FTabs[size_t(Logic.TabIndex)].AmountsFound && !bound.empty();
    // The blockers live until the end of this inner block. They must be gone before RefreshFields
    // and later edits, or the bindings would stay silent.
    std::vector<QSignalBlocker> hold;
    if (held) {
      hold.reserve(bound.size());
      for (TVABinding* b : bound) hold.emplace_back(b);
    }
    s = Logic.DoBtrOp(opCode);
  }
  if (Logic.MailCleared) Logic.MailCleared = false;
  // If the bindings were held, none of the controls has seen the new record, so a full refresh is
  // forced. Otherwise Logic.ViewShown tells whether the view's controls already followed the move.
  RefreshFields(held ? false : Logic.ViewShown);
  // A window shown before any record was reached offers "Bearbeiten" once a move reaches one.
  UpdateEditCommand();
  if (TVAText* f = FTabs[size_t(Logic.TabIndex)].FirstName) f->setFocus();
  return s;
}

// Takes the shown record into editing. Logic decides whether that is possible; if it refuses, the
// window goes back to the browse commands and shows the present state.
void TAdressNotebook::StartEdit() {
  FTabs[size_t(Logic.TabIndex)].SearchPanel->hide();
  if (!Logic.StartEdit()) {
    SetToolbarState(1);
    RefreshFields();
    return;
  }
  // The lock check of the reposition runs before the read-only switch: opened from browsing,
  // every field becomes editable; opened from the search panel, the locked lines stay locked.
  RefreshFields();
  SetToolbarState(2);
  if (TVAText* f = FTabs[size_t(Logic.TabIndex)].FirstName) f->setFocus();
}

void TAdressNotebook::B_NeuanlegenClick() {
  // The record shown so far is released first, so that it does not stay locked for others while
  // the new one is entered.
  Logic.UnlockRecord();
  StartNew();
}

// Starts a new record and puts the cursor on its account. The fields are unlocked before Logic
// prepares the record; the answer "-1" means there is no number to work with, and the window
// returns to browsing.
void TAdressNotebook::StartNew() {
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  SetReadOnly(false);
  if (Logic.StartNewNumbered() == QLatin1String("-1")) {
    SetReadOnly(true);
    RefreshFields();
    SetToolbarState(1);
    return;
  }
  // Needed in addition to SetReadOnly(false), which skips the account field. From here on, leaving
  // the field runs AccountExit through its editingFinished signal.
  t.Konto->SetLocked(false);
  t.Konto->SetFocusSelText(true);
  RefreshFields();
  t.Konto->setFocus();
  SetToolbarState(2);
}

// Hands the typed account to Logic when the field is left. A refusal ends the entry: browse
// commands, account locked again and the fields refreshed. SaveClick calls it directly as well, so
// it must tolerate being run without a focus change.
void TAdressNotebook::AccountExit() {
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  const QString text = t.Konto->text();
  // Kept because AccountLeft may change Logic.Mode; the test below needs to know whether a new
  // record was being entered beforehand.
  const int before = Logic.Mode;
  if (!Logic.AccountLeft(text)) {
    SetToolbarState(1);
    t.Konto->SetLocked(true);
    RefreshFields();
    return;
  }
  if (before == TAdressNotebookLogic::emNew && Logic.LastStatus == 0) SetToolbarState(2);
  RefreshFields();
}

// Saves the record being edited. Besides the button, the pending-edit question uses it as its save
// callback when the window is deactivated, minimised or closed, so it must not depend on the
// button having been clicked.
void TAdressNotebook::B_SpeichernClick() {
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  if (Logic.ExtendedExists && Logic.ExtendedChanged)
    Messages::MessageDlg(QStringLiteral("Bitte prüfen Sie die erweiterte Adresse auf vorgenommene Änderungen."),
                         TMsgDlgType::mtInformation, mbOK);
  // A tool button does not take the focus when clicked, so the account field may still have it and
  // its exit may not have run. The account has to be settled before saving.
  if (t.Konto->hasFocus()) AccountExit();
  // Taking the focus from the current entry field makes its exit handling run, so the value typed
  // last is processed before Save.
  FToolbar->setFocus();
  t.Konto->SetLocked(true);
  TVAText* group = Field(0, QStringLiteral("Prgruppe"));
  const QString typed = Logic.TabIndex == 0 && group ? group->text() : QString();
  if (!Logic.Save(BTRVI::FenuroMode, typed)) {
    RefreshFields();
    // After a failed save, the mode tells what is left to do. While still editing, the cursor goes
    // to the search term, and for a record not yet stored the account, locked above, is opened
    // again so it can be corrected. If Logic has returned to browsing, the fields become
    // read-only.
    if (Logic.Mode != TAdressNotebookLogic::emBrowse) {
      if (TVAText* k = Field(Logic.TabIndex, QStringLiteral("Key"))) k->setFocus();
      if (Logic.Mode == TAdressNotebookLogic::emNew) t.Konto->SetLocked(false);
    }
    SetReadOnly(Logic.Mode == TAdressNotebookLogic::emBrowse);
    return;
  }
  SetToolbarState(1);
  Show_WPZ();
  SetReadOnly(true);
  RefreshFields();
}

void TAdressNotebook::B_N_SpeichernClick() {
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  // Must be read before CancelEdit, which may change the mode. A new record has no earlier
  // contents to return to, so the buffer is cleared for it below.
  const bool fresh = Logic.Mode == TAdressNotebookLogic::emNew || Logic.Mode == TAdressNotebookLogic::emNewStored;
  Logic.CancelEdit(t.Konto->text());
  if (fresh) Logic.View()->ClearBuffer();
  SetToolbarState(1);
  t.Konto->SetLocked(true);
  SetReadOnly(true);
  RefreshFields();
}

// First half of a two-step deletion: it colours the fields and offers the confirm and cancel
// commands, but deletes nothing. The mode emDeletePending lets Escape recognise the state and
// remove the colour.
void TAdressNotebook::B_LoeschenClick() {
  SetFieldColor(kDeleteColor);
  SetToolbarState(3);
  Logic.Mode = TAdressNotebookLogic::emDeletePending;
  SetReadOnly(false);
}

void TAdressNotebook::B_N_LoeschenClick() {
  SetFieldColor(Qt::white);
  SetToolbarState(1);
  Logic.Mode = TAdressNotebookLogic::emBrowse;
  SetReadOnly(true);
}

// Second half of the deletion. The colour is removed first, whatever ConfirmDelete then does, and
// the final refresh shows the state it leaves behind.
void TAdressNotebook::B_LoeschClick() {
  SetFieldColor(Qt::white);
  Logic.ConfirmDelete();
  SetToolbarState(1);
  SetReadOnly(true);
  RefreshFields();
}

// Opens an empty search form. The record is unlocked before its buffer is cleared, so it does not
// stay blocked for others during the search.
void TAdressNotebook::B_SuchenClick() {
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  SetToolbarState(4);
  Logic.Mode = TAdressNotebookLogic::emSearch;
  Logic.UnlockRecord();
  Logic.View()->ClearBuffer();
  for (TZRDateEdit* d : t.Dates) d->SetText(QString());
  RefreshFields();
  t.SearchPanel->show();
  t.Split->setSizes({kSplitterOpen, kSplitterClosed - kSplitterOpen});
  // Giving the focus to the first search field also starts the list: eventFilter answers the focus
  // by clearing the field and calling SucheDKP with an empty text.
  t.Searches.front()->setFocus();
}

void TAdressNotebook::B_SuchenEndeClick() {
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  SetToolbarState(1);
  Logic.Mode = TAdressNotebookLogic::emBrowse;
  t.SearchPanel->hide();
  t.Split->setSizes({kSplitterClosed, 0});
  t.List->setEnabled(false);
  SetReadOnly(true);
}

// Points the list at the wanted index and starts it from the typed text. The kind letter selects
// the tab, and an unknown letter ends here. The index is set on the list's view before SetSearch,
// because the search runs along that index.
void TAdressNotebook::SucheDKP(QChar kind, int keyNumber, const QString& text) {
  const int tab = TAdressNotebookLogic::TabOfKind(kind);
  if (tab < 0) return;
  TBTR_ListBox* list = FTabs[size_t(tab)].List;
  list->ListKind = kind;
  ListView(tab).SetIndexNumber(keyNumber);
  list->SetSearch(QChar(0), text.trimmed(), keyNumber);
}

// Enter in a search field. If Logic settles on a record at once, the list is closed and editing
// starts; otherwise the list is positioned on the text, opened and given the focus so that a row
// can be picked.
void TAdressNotebook::SearchEnter(int keyNumber, const QString& text) {
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  if (Logic.SearchEnter(keyNumber, text)) {
    t.Split->setSizes({kSplitterClosed, 0});
    t.List->setEnabled(false);
    StartEdit();
    return;
  }
  SucheDKP(Logic.Kind(), keyNumber, text);
  t.List->setEnabled(true);
  // The staff panel has its own opening height; the list gets the rest, so both parts always add
  // up to kSplitterClosed.
  const int open = Logic.TabIndex == 2 ? kSplitterOpenStaff : kSplitterOpen;
  t.Split->setSizes({open, kSplitterClosed - open});
  t.List->SetFocus();
}

// A single click shows the row's record in the form and keeps the list open; a double click, or
// Enter, also closes the search and starts editing. Clicks reported for a tab that is not active
// are ignored.
void TAdressNotebook::ListClick(int tab, bool doubleClick) {
  if (tab != Logic.TabIndex) return;
  if (tab == 0) DEB_ListReposition();
  else if (tab == 1) KRE_ListReposition();
  else PER_ListReposition();
  if (!doubleClick) return;
  TTab& t = FTabs[size_t(tab)];
  t.Split->setSizes({kSplitterClosed, 0});
  t.List->setEnabled(false);
  t.SearchPanel->hide();
  StartEdit();
}

// The list reads through DEB_S, the form through DEB. The row's file position is carried over and
// the record read directly by it, with no key lookup. The two other tabs work the same way.
void TAdressNotebook::DEB_ListReposition() {
  DEB.SetPosition(FTabs[0].List->CurrentPosition);
  Logic.LastStatus = DEB.GetDirect(0);
  RefreshFields();
}

void TAdressNotebook::KRE_ListReposition() {
  KRE.SetPosition(FTabs[1].List->CurrentPosition);
  Logic.LastStatus = KRE.GetDirect(0);
  // Done for a supplier record that was really read; after a failed read the buffer must not be
  // used as a source.
  if (Logic.LastStatus == 0) Logic.CarryOldCustomerNumber();
  RefreshFields();
}

void TAdressNotebook::PER_ListReposition() {
  PER.SetPosition(FTabs[2].List->CurrentPosition);
  Logic.LastStatus = PER.GetDirect(0);
  RefreshFields();
}

void TAdressNotebook::SelectTab(int index) {
  if (index < 0 || index > 2) return;
  // Reservation and lock belong to the tab being left, so both are given up before Logic.TabIndex
  // changes and Logic.View() starts to mean another file.
  Logic.DropReservedRecord(QString());
  Logic.UnlockRecord();
  for (auto& t : FTabs) {
    t.SearchPanel->hide();
    t.Split->setSizes({kSplitterClosed, 0});
  }
  Logic.TabIndex = index;
  Logic.Mode = TAdressNotebookLogic::emBrowse;
  if (QAction* klickTel = ExtraAction(QStringLiteral("KlickTel"))) klickTel->setChecked(false);
  // When the user clicked a tab, the page is already current. When code calls this, as
  // AccountSearchClick does, the page is switched here, and the flag keeps the currentChanged
  // signal from running SelectTab a second time.
  if (FPages->currentIndex() != index) {
    FTabChanging = true;
    FPages->setCurrentIndex(index);
    FTabChanging = false;
  }
  // Shows the first record of the new tab. It depends on TabIndex being set above.
  DoBtrOp(TAdressNotebookLogic::opHome);
  FTabs[size_t(index)].Konto->SetLocked(true);
  FTabs[size_t(index)].List->ListKind = TAdressNotebookLogic::KindLetter(index);
  SetToolbarState(1);
}

// Opens the record another window asked for. A negative result means there is nothing to do, 1
// that the record was reached. Logic may have chosen another tab, so TabIndex is read after the
// call.
void TAdressNotebook::OpenByWindowKey() {
  const int r = Logic.OpenByWindowKey();
  if (r < 0) return;
  const int tab = Logic.TabIndex;
  FTabChanging = true;
  FPages->setCurrentIndex(tab);
  FTabChanging = false;
  FTabs[size_t(tab)].Split->setSizes({kSplitterClosed, 0});
  RefreshFields();
  QToolButton* edit = Button(QStringLiteral("B_Bearbeiten"));
  SetToolbarState(1);
  // SetToolbarState has just updated the edit button, so its state tells whether the record has an
  // account and is free. Reading it before that call would use the state of the previous record.
  if (r == 1 && edit->isEnabled()) {
    StartEdit();
    return;
  }
  edit->setEnabled(false);
  Messages::MessageDlg(QStringLiteral("Daten nicht gefunden."), TMsgDlgType::mtError, mbOK);
}

// Handles the window's keys and returns true when a key is used up. F6 is tested first because it
// belongs to editing; after that, the editing modes let all keys through, so Home, End and Escape
// keep their meaning inside the fields.
bool TAdressNotebook::FormKeyDown(int key) {
  const int mode = Logic.Mode;
  if (key == Qt::Key_F6) {
    if (FLayout != 2 || Logic.TabIndex != 0) return false;
    B_RechnungsanschriftClick();
    return true;
  }
  if (mode == TAdressNotebookLogic::emNew || mode == TAdressNotebookLogic::emEdit ||
      mode == TAdressNotebookLogic::emNewStored)
    return false;
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  // While the list has the focus, it needs the paging keys for its own rows. Escape still closes
  // the search from there.
  if (t.List->HasFocus() && key != Qt::Key_Escape) return false;
  switch (key) {
    case Qt::Key_Escape:
      if (mode == TAdressNotebookLogic::emDeletePending) SetFieldColor(Qt::white);
      Logic.Mode = TAdressNotebookLogic::emBrowse;
      Logic.View()->ClearBuffer();
      t.List->setEnabled(false);
      t.Split->setSizes({kSplitterClosed, 0});
      t.SearchPanel->hide();
      t.Konto->SetLocked(true);
      SetToolbarState(1);
      RefreshFields();
      return true;
    case Qt::Key_PageUp: DoBtrOp(TAdressNotebookLogic::opPrevious); return true;
    case Qt::Key_PageDown: DoBtrOp(TAdressNotebookLogic::opNext); return true;
    case Qt::Key_End: DoBtrOp(TAdressNotebookLogic::opEnd); return true;
    case Qt::Key_Home: DoBtrOp(TAdressNotebookLogic::opHome); return true;
    case Qt::Key_F2:
      if (Button(QStringLiteral("B_Suchen"))->isVisible()) B_SuchenClick();
      return true;
    default: return false;
  }
}

// Central place for clicks, double clicks, focus and keys of the child controls; returning true
// stops the event. The function controls are asked first, then link labels, the marker and search
// fields, and what remains of the keys goes to FormKeyDown.
bool TAdressNotebook::eventFilter(QObject* watched, QEvent* e) {
  if (FunctionsEvent(watched, e)) return true;
  if (e->type() == QEvent::MouseButtonRelease && watched->property("linkField").isValid()) {
    const QString field = watched->property("linkField").toString();
    const QString text = TabText(field);
    if (field == QLatin1String("Email")) {
      if (!FReadOnly) SendEMail(text);
    } else if (field == QLatin1String("Homepage")) {
      if (!FReadOnly && !text.isEmpty()) TShell::OpenWebAddress(text);
    } else {
      DialNumber(text);  // the phone labels dial in every mode
    }
    return true;
  }
  if (e->type() == QEvent::MouseButtonDblClick && watched == Field(2, QStringLiteral("Lohnart"))) {
    if (!FReadOnly) LohnartPick();
    return true;
  }
  if (e->type() == QEvent::MouseButtonDblClick) {
    auto* home = qobject_cast<TVAText*>(watched);
    // A double click in an empty, writable homepage field enters the usual beginning of a web
    // address. If the field has contents, the double click keeps its normal effect of selecting a
    // word.
    if (home && home->DataField() == QLatin1String("Homepage") && !FReadOnly && home->text().trimmed().isEmpty()) {
      home->setText(QStringLiteral("https://www."));
      return true;
    }
  }
  if (e->type() == QEvent::MouseButtonRelease && watched == FTabs[size_t(Logic.TabIndex)].Marker) {
    if (FLayout == 2) ExtendedAddressClick();
    return true;
  }
  if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonDblClick) {
    auto* search = qobject_cast<QLineEdit*>(watched);
    TTab& t = FTabs[size_t(Logic.TabIndex)];
    if (search && t.Searches.contains(search)) {
      if (e->type() == QEvent::FocusIn) {
        // Entering a search field starts its search afresh.
        search->clear();
        SucheDKP(Logic.Kind(), search->property("keyNumber").toInt(), QString());
      } else {
        t.List->setEnabled(true);
        t.Split->setSizes({kSplitterOpen, kSplitterClosed - kSplitterOpen});
      }
    }
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int tab = Logic.TabIndex;
    auto* search = qobject_cast<QLineEdit*>(watched);
    if (search && FTabs[size_t(tab)].Searches.contains(search)) {
      const auto& list = FTabs[size_t(tab)].Searches;
      const int i = int(list.indexOf(search));
      if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
        const int n = int(list.size());
        // Moves between the search fields with wrap-around. With four fields, Up from index 0
        // gives (0 + 3) % 4 = 3, and Down from index 3 gives (3 + 1) % 4 = 0. Adding n - 1 avoids
        // a negative remainder.
        list[(i + (k->key() == Qt::Key_Up ? n - 1 : 1)) % n]->setFocus();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        SearchEnter(search->property("keyNumber").toInt(), search->text());
        return true;
      }
      if (k->key() == Qt::Key_Escape) return FormKeyDown(Qt::Key_Escape);
      if (k->key() == Qt::Key_F2) {
        AccountSearchClick();
        return true;
      }
      // Other keys stay with the search field. Without this return, Home or End would go on to
      // FormKeyDown and move the record instead of the cursor.
      return false;
    }
    if (watched != this && FormKeyDown(k->key())) return true;
  }
  return QWidget::eventFilter(watched, e);
}

void TAdressNotebook::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The preparation in FormShow runs once, at the first show. A window shown again keeps its state
  // and merely follows a waiting window key.
  if (!FShown) {
    FShown = true;
    FormShow();
  } else if (!BTRVI::WindowKey.isEmpty()) {
    OpenByWindowKey();
  }
}

void TAdressNotebook::FormShow() {
  FMarquee->stop();
  Logic.TabIndex = 0;
  // The lists and remembered amounts below are derived from FControls, so their flags are reset
  // together with it. Afterwards Show_WPZ and FormattedAmounts work from the cached lists.
  FControls = TForm_Controll::FormControls(this);
  FCurrencyListsMade = false;
  FShownAmountsValid = false;
  for (TTab& t : FTabs) t.AmountsFound = false;
  FPages->setTabVisible(0, BTRVI::TabFlagDeb != QLatin1Char('d'));
  FPages->setTabVisible(1, BTRVI::TabFlagKre != QLatin1Char('d'));
  FPages->setTabVisible(2, BTRVI::TabFlagPer != QLatin1Char('d'));
  Logic.Reset();
  FLockedDisplay = false;
  for (auto& t : FTabs) {
    t.SearchPanel->hide();
    t.Split->setSizes({kSplitterClosed, 0});
    t.Konto->SetLocked(true);
    t.List->setEnabled(false);
    if (BTRVI::FenuroMode && &t == &FTabs[0]) {
      t.Konto->setMaxLength(8);
      t.Searches.front()->setMaxLength(8);
    }
  }
  SetReadOnly(true);
  SetToolbarState(1);
  // From here on resizeEvent may scale. Earlier resizes, including the one in the constructor, are
  // ignored because FControls was not yet taken.
  FResizeEnabled = true;
  (FormControll ? FormControll : FOwnControll)->ApplyFormFonts(FControls);
  if (!BTRVI::WindowKey.isEmpty()) OpenByWindowKey();
  FPosition->RestorePosition();
  if (!BTRVI::OpenDocumentKonto.trimmed().isEmpty()) {
    if (Logic.OpenDocumentCustomer(BTRVI::OpenDocumentKonto)) {
      SetToolbarState(2);
    } else {
      // Not found: nothing is opened for editing.
      Logic.Mode = TAdressNotebookLogic::emBrowse;
    }
    RefreshFields();
  }
}

// Leaving or minimising the window raises the question about an unsaved edit, with
// B_SpeichernClick as the way to save. Coming back to it opens a record requested in the meantime.
void TAdressNotebook::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && FShown) {
    if (isActiveWindow()) {
      if (!BTRVI::WindowKey.isEmpty()) OpenByWindowKey();
    } else {
      Logic.CheckPendingEdit([this] { B_SpeichernClick(); });
    }
  } else if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    Logic.CheckPendingEdit([this] { B_SpeichernClick(); });
  }
}

void TAdressNotebook::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A minimised window has asked about its pending edit already (changeEvent).
  if (!FResizeEnabled || (windowState() & Qt::WindowMinimized)) return;
  int splitterPos = kSplitterClosed, rowHeight = 0;
  TForm_Controll::ScaleFormControls(FControls, height(), FOldHeight, width(), FOldWidth, FFontSize, splitterPos,
                                    rowHeight);
  for (auto& t : FTabs) t.Split->setSizes({kSplitterClosed, 0});
}

void TAdressNotebook::B_BeendenClick() {
  // The reserved record and the lock are released here, before the window is asked to close;
  // closeEvent does its part as well, since a window can be closed without this button.
  Logic.DropReservedRecord(QString());
  Logic.UnlockRecord();
  CloseWorkingWindow(this);
}

void TAdressNotebook::closeEvent(QCloseEvent* e) {
  // A record reserved by "Neu" does not outlive the window.
  Logic.DropReservedRecord(QString());
  // Asked while the window and its views are still open, because saving needs both the fields and
  // the record.
  Logic.CheckPendingEdit([this] { B_SpeichernClick(); });
  FPosition->SavePosition();
  QWidget::closeEvent(e);
}

// Prefers the text on screen, so a value that was typed but not yet saved counts. A field without
// a text control on this tab is read from the record. The result is trimmed.
QString TAdressNotebook::TabText(const QString& field) const {
  if (TVAText* e = Field(Logic.TabIndex, field)) return e->text().trimmed();
  return Logic.View() ? Logic.View()->FieldValue(field).trimmed() : QString();
}

// Available in the edit layout, from the button or F6. The dialog gets the account and the kind
// letter as source. If InvoiceAddressHook is set, it receives the call in place of the dialog.
void TAdressNotebook::B_RechnungsanschriftClick() {
  if (FLayout != 2) return;
  TInvoiceAddressCall call;
  call.Account = TabText(QStringLiteral("Konto"));
  call.Source.Clear();
  call.Source.SetSource(QString(Logic.Kind()));
  if (call.Account.isEmpty()) return;
  if (InvoiceAddressHook) InvoiceAddressHook(call);
  else ShowInvoiceAddresses(this, call);
}

void TAdressNotebook::ExtendedAddressClick() {
  const int tab = Logic.TabIndex;
  const QString account = TabText(QStringLiteral("Konto"));
  if (account.isEmpty()) return;
  // This is a shared record of the program, also filled by CopyToClipboardClick. Clear() comes
  // first so that no line of an earlier address remains in a field that is not set here.
  BTRVI::TADRLongRecord& r = BTRVI::ADRLong;
  r.Clear();
  r.SetSource(QString(Logic.Kind()));
  if (tab == 2)
    r.SetAddress(TabText(QStringLiteral("Anrede")), TabText(QStringLiteral("Bezeichn")), QString(), QString(),
                 TabText(QStringLiteral("Strasse")), TabText(QStringLiteral("Ort")));
  else
    r.SetAddress(TabText(QStringLiteral("Anrede")), TabText(QStringLiteral("Bezeichn")), TabText(QStringLiteral("Branche")),
                 TabText(QStringLiteral("Postfach")), TabText(QStringLiteral("Strasse")), TabText(QStringLiteral("Ort")));
  r.SetPhones(TabText(QStringLiteral("Telefon")), TabText(QStringLiteral("Telefax")),
              TabText(tab == 0 ? QStringLiteral("AutoTelefon") : QStringLiteral("Autotelefon")));
  r.SetMail(TabText(QStringLiteral("Email")), tab == 2 ? QString() : TabText(QStringLiteral("Homepage")));
  TExtendedAddressCall call;
  call.Kind = QLatin1Char('A');
  call.Key = account;
  call.Source = r;
  call.NamesLocked = tab == 0 && DEB.FieldValue(QStringLiteral("VIPCode")).trimmed() == QLatin1String("-");
  const bool shown = ExtendedAddressHook ? ExtendedAddressHook(call) : ShowExtendedAddress(this, call);
  if (!shown) return;
  // The dialog may have saved or deleted the extended address, so its state and the mail row are
  // fetched again before the refresh. ExtendedChanged is kept for B_SpeichernClick, which then
  // reminds the user to check that address.
  Logic.ShowExtendedAddressState(account);
  Logic.EnsureMailRow(account);
  Logic.ExtendedChanged = call.Changed;
  RefreshFields();
}

void TAdressNotebook::DatanormDirektClick() {
  if (FReadOnly || Logic.TabIndex != 1) return;
  TAccessDataCall call;
  call.Konto = TabText(QStringLiteral("Konto"));
  if (call.Konto.isEmpty()) return;
  // Anschrift12 decides which line holds the company name: 1 takes the first line (Anrede), any
  // other value the second (Bezeichn). PasteClick uses the same switch to fill the search term.
  call.Firma = BTRVI::Anschrift12 == 1 ? TabText(QStringLiteral("Anrede")) : TabText(QStringLiteral("Bezeichn"));
  call.Strasse = TabText(QStringLiteral("Strasse"));
  call.Ort = TabText(QStringLiteral("Ort"));
  call.Telefon = TabText(QStringLiteral("Telefon"));
  ShowAccessData(this, call);
}

void TAdressNotebook::SendEMail(const QString& address) {
  if (address.trimmed().isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TShell::OpenMailAddress(address.trimmed());
  QApplication::restoreOverrideCursor();
}

// Builds the dial command from the configured pattern and the number. An empty command ends the
// call with false. True means that the command was handed over, not that a connection was made.
bool TAdressNotebook::DialNumber(const QString& phone) {
  const QString command = TAdressNotebookLogic::DialCommandText(BTRVI::DialCommand, phone);
  if (command.isEmpty()) return false;
  if (DialHook) return DialHook(command);
  // A dialling address goes to the desktop; any other command runs as a program with its
  // arguments, never through a shell.
  if (TShell::DialAddressUrl(command).isValid()) return TShell::OpenDialAddress(command);
  // Splits at spaces but keeps quoted parts together: "C:/My Tools/dial.exe" in quotes followed by
  // 123 gives that path as the program and 123 as its single argument.
  QStringList args = QProcess::splitCommand(command);
  if (args.isEmpty()) return false;
  const QString program = args.takeFirst();
  return QProcess::startDetached(program, args);
}

void TAdressNotebook::Notiz() {
  const QString account = TabText(QStringLiteral("Konto"));
  if (account.isEmpty()) return;
  static const char* const ext[] = {".TXD", ".TXK", ".TXP"};
  static const char* const filter[] = {"|Kundeninfo(*.TXD)|*.TXD", "|Lieferanteninfo(*.TXK)|*.TXK",
                                       "|Personalinfo(*.TXP)|*.TXP"};
  const int tab = Logic.TabIndex;
  const QString dir = TPathHelper::NativePath(TForm_Controll::GetPfad(5));
  // The note is a file named after the account, with an extension per kind: account 70001 on the
  // supplier tab gives 70001.TXK. An empty result means no usable path, and the dialog is not
  // opened.
  const QString file = TPathHelper::FileInFolder(dir, account + QString::fromLatin1(ext[tab]));
  if (file.isEmpty()) return;
  TNotizForm notes(this);
  notes.InitialDir = dir;
  notes.FileName = QFileInfo(file).fileName();
  notes.ExtraFilter = QString::fromLatin1(filter[tab]);
  notes.exec();
  // Makes the program's root the working directory again, whatever folder the note dialog left
  // current.
  QDir::setCurrent(TPathHelper::NativePath(BTRVI::RootPath));
}

void TAdressNotebook::DocumentsClick() {
  const QString account = TabText(QStringLiteral("Konto"));
  if (account.isEmpty()) return;
  const bool staff = Logic.TabIndex == 2;
  TDocOwner owner;
  owner.Kind = QString(Logic.Kind());
  owner.Konto = account;
  owner.Key = TabText(QStringLiteral("Key"));
  owner.Names = {TabText(QStringLiteral("Anrede")), TabText(QStringLiteral("Bezeichn")),
                 staff ? QString() : TabText(QStringLiteral("Branche")),
                 staff ? QString() : TabText(QStringLiteral("Postfach"))};
  owner.Strasse = TabText(QStringLiteral("Strasse"));
  owner.Ort = TabText(QStringLiteral("Ort"));
  if (DocumentsHook) {
    DocumentsHook(owner);
    return;
  }
  ShowDocZuOrd(this, owner);
}

void TAdressNotebook::OpenItemsClick() {
  if (Logic.TabIndex != 0 && Logic.TabIndex != 1) return;
  const QString account = TabText(QStringLiteral("Konto"));
  if (account.isEmpty()) return;
  ShowOpenItems(this, Logic.Kind(), BTRVI::FibuMandant, account);
}

void TAdressNotebook::AccountSearchClick() {
  TPageSearcherCall call;
  call.PickMode = true;
  call.AreaKZ = QLatin1Char('A');
  call.AdrKZ = Logic.Kind();
  ShowPageSearcher(this, call);
  QCoreApplication::processEvents();
  // Position 0 stands for no choice. Returning here, before any unlock, leaves the shown record
  // and its lock as they were.
  if (call.PickedPosition == 0) return;
  const int tab = TAdressNotebookLogic::TabOfKind(call.PickedKZ);
  // SelectTab releases the lock of the tab it leaves; when the tab stays the same, that has to be
  // done here before the view moves to the picked record.
  if (tab >= 0 && tab != Logic.TabIndex) SelectTab(tab);
  else Logic.UnlockRecord();
  TVAccess* v = Logic.View();
  v->SetPosition(call.PickedPosition);
  Logic.LastStatus = v->GetDirect(0);
  TTab& t = FTabs[size_t(Logic.TabIndex)];
  t.SearchPanel->hide();
  t.List->setEnabled(false);
  t.Split->setSizes({kSplitterClosed, 0});
  // A record gone meanwhile is not opened: the buffer holds no address then.
  if (Logic.LastStatus != 0) {
    Logic.Mode = TAdressNotebookLogic::emBrowse;
    SetToolbarState(1);
    RefreshFields();
    return;
  }
  StartEdit();
}

void TAdressNotebook::LohnartPick() {
  TVAText* field = Field(2, QStringLiteral("Lohnart"));
  if (!field) return;
  TPageSearcherCall call;
  call.PickMode = true;
  call.AreaKZ = QLatin1Char('L');
  ShowPageSearcher(this, call);
  const QString picked = call.PickedPosition != 0 ? call.PickedNumber.trimmed() : QString();
  field->setText(picked);
  // The value goes into both the control and the record buffer, so that a later RefreshFields,
  // which reads the buffer, shows the same text.
  PER.SetFieldValue(QStringLiteral("Lohnart"), picked);
}

void TAdressNotebook::CopyFromOtherAddress() {
  if (FReadOnly) return;
  const int tab = Logic.TabIndex;
  // The source is read through the _K view, so the record being edited in the main view keeps its
  // position and its contents until CopyAddressFields takes over the fields.
  TVAccess& source = tab == 0 ? DEB_K : tab == 1 ? KRE_K : PER_K;
  TSearchDialogCall call;
  call.SuchKZ = Logic.Kind();
  call.ExternAccess = &source;
  if (!ShowSearchDialog(this, call) || call.ResultNumber.trimmed().isEmpty()) return;
  // The search leaves its control on the chosen record; read it again by its account.
  source.SetIndexNumber(0);
  // The key consists of KZ, Konto and Extension "0". The buffer is cleared first so that no part
  // of the previously found record gets into the comparison, and any status other than 0 ends the
  // copy without a change.
  source.ClearBuffer();
  source.SetFieldValue(QStringLiteral("KZ"), QString(Logic.Kind()));
  source.SetFieldValue(QStringLiteral("Konto"), call.ResultNumber.trimmed());
  source.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  if (source.GetEqual(0) != 0) return;
  if (!Logic.CopyAddressFields(source, TabText(QStringLiteral("Konto")))) return;
  RefreshFields();
}

// Puts the address on the clipboard as text and also keeps it in CopiedAddress for use within the
// program. Empty name lines are dropped from the text, while street and town are always added: two
// filled name lines give four lines in all.
void TAdressNotebook::CopyToClipboardClick() {
  QStringList lines;
  for (const char* f : {"Anrede", "Bezeichn", "Branche", "Postfach"})
    if (!TabText(QString::fromLatin1(f)).isEmpty()) lines << TabText(QString::fromLatin1(f));
  lines << TabText(QStringLiteral("Strasse")) << TabText(QStringLiteral("Ort"));
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
  BTRVI::ADRLong.Clear();
  BTRVI::ADRLong.SetSource(QStringLiteral("N"));
  BTRVI::ADRLong.SetAddress(TabText(QStringLiteral("Anrede")), TabText(QStringLiteral("Bezeichn")),
                            TabText(QStringLiteral("Branche")), TabText(QStringLiteral("Postfach")),
                            TabText(QStringLiteral("Strasse")), TabText(QStringLiteral("Ort")));
  // Unlike the clipboard text, this copy always has six places, so each line keeps its position
  // even when a name line is empty.
  BTRVI::CopiedAddress.Set({BTRVI::ADRLong.Name1, BTRVI::ADRLong.Name2, BTRVI::ADRLong.Name3, BTRVI::ADRLong.Name4,
                            BTRVI::ADRLong.Strasse, BTRVI::ADRLong.Ort});
}

void TAdressNotebook::PasteClick() {
  if (FReadOnly || Logic.TabIndex == 2) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) return;
  auto line = [&](int n) { return TAdressNotebookLogic::ClipboardLine(text, n); };
  const std::pair<const char*, QString> values[] = {
      {"Key", BTRVI::Anschrift12 == 1 ? line(1) : line(2)}, {"Anrede", line(1)}, {"Bezeichn", line(2)},
      {"Branche", line(3)}, {"Postfach", line(4)}, {"Strasse", line(5)}, {"Ort", line(6)}};
  for (const auto& [field, value] : values)
    if (TVAText* e = Field(Logic.TabIndex, QString::fromLatin1(field))) {
      // Control and record buffer are set together, since setText alone does not count as user
      // input and the next refresh reads the buffer.
      e->setText(value);
      Logic.View()->SetFieldValue(QString::fromLatin1(field), value);
    }
}

// The list print of the shown tab opens its own views; the shown record is released first so
// that another workstation can edit it while the list is printed.
void TAdressNotebook::B_AusgabeClick() {
  Logic.UnlockRecord();
  // The form's record is no longer protected after the unlock, so its contents are dropped as well
  // and cannot be taken for the current state.
  if (TVAccess* v = Logic.View()) v->ClearBuffer();
  static const TAddressListKind kinds[] = {TAddressListKind::Customers, TAddressListKind::Suppliers,
                                           TAddressListKind::Staff};
  const int tab = Logic.TabIndex;
  // The table follows the tab order; an index outside 0 to 2 falls back to the customer list.
  ShowAddressListPrint(this, kinds[tab >= 0 && tab < 3 ? tab : 0]);
}
