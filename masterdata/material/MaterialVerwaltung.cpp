/*
 * Builds and runs the window in which material records are searched, shown, edited, copied and
 * deleted. FLogic holds the mode, the record files and the record steps; the window calls it from
 * buttons, keys and focus changes and redraws when its signals arrive. Bound entries in FEntries
 * show fields of the shared record buffer, while the figures in FDisplays are calculated from that
 * buffer by TMaterialPrices. Leaving an entry runs a price rule on the buffer, after which
 * RefreshControls and the Show methods bring the screen up to date. The search panel and the list
 * in the lower splitter part lead back to the same record through its file position.
 */
#include "MaterialVerwaltung.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QPixmap>
#include <QTextEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "BildAnzeige.h"
#include "GermanFormat.h"
#include "GetFirPara.h"
#include "Notiz.h"
#include "SearchWindows.h"
#include "TPathHelper.h"
#include "ZRLangtextEdit.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "Messages.h"
#include "MaterialPrices.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "ZRBoundControls.h"
#include "btrapi.h"
#include "WindowClose.h"

namespace {

// QSplitter shares out its real height in proportion to these numbers. {800, 0} gives everything
// to the record and hides the list; {145, 800} leaves the upper part about 15 percent, as far as
// its minimum height allows.
constexpr int kSplitterClosed = 800;
constexpr int kSplitterSearch = 145;
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kDeleteColor(0xFF, 0x88, 0x88);  // $8888FF

// One labelled entry of a form table. A MaxLength of 0 sets no limit, and Bind ignores it for
// numeric fields.
struct TFieldSpec {
  const char* Label;
  const char* Field;
  bool Numeric;
  int MaxLength;
};

}  // namespace

TMaterialVerwaltung::TMaterialVerwaltung(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MaterialVerwaltung"));
  setWindowTitle(QStringLiteral("Material"));
  setMinimumSize(578, 490);
  // The files come first because Bind and BindUnits hand FLogic.Mat() to each control once, when
  // it is created.
  FLogic.OpenFiles(FormControll);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Steuerung Material"));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  // The object names are also the keys in FButtons. ApplyLayout shows and hides the buttons whose
  // name starts with "TB", except TBBeenden; the others, such as "Langtext" and "Notiz", keep
  // their place whatever the layout.
  AddButton(bar, "TBSuchen", QStringLiteral("&Suchen"));
  AddButton(bar, "TBBearbeiten", QStringLiteral("&Bearbeiten"));
  AddButton(bar, "TBNeu", QStringLiteral("&Neu anlegen"));
  AddButton(bar, "TBAusgabe", QStringLiteral("&Ausgabe"));
  AddButton(bar, "TBSpeichern", QStringLiteral("&Speichern"));
  AddButton(bar, "TBNSpeichern", QStringLiteral("&Nicht speichern"));
  AddButton(bar, "TBLoesch", QStringLiteral("&Löschen"));
  AddButton(bar, "TBKopieren", QStringLiteral("&Kopieren"));
  AddButton(bar, "TBN_Loeschen", QStringLiteral("&Nicht löschen"));
  AddButton(bar, "TBLoeschen", QStringLiteral("&Löschen"));
  AddButton(bar, "TBSuchEnde", QStringLiteral("S&uchen ende"));
  barLayout->addStretch(1);
  AddButton(bar, "TBBeenden", QStringLiteral("B&eenden"));
  AddButton(bar, "Langtext", QStringLiteral("Langtext"));
  AddButton(bar, "Notiz", QStringLiteral("Notiz"))->setToolTip(QStringLiteral("Materialnotiz aufrufen!"));
  root->addWidget(bar);

  FSplitter = new QSplitter(Qt::Vertical, this);
  root->addWidget(FSplitter, 1);
  auto* upper = new QWidget(FSplitter);
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);

  // The search panel over the record area.
  FSuchPanel = new QWidget(upper);
  FSuchPanel->setObjectName(QStringLiteral("SuchPanel"));
  auto* searchGrid = new QGridLayout(FSuchPanel);
  const char* names[5] = {"EditNr", "EditKey", "EditLP", "EditEAN", "EditSB"};
  const QString labels[5] = {QStringLiteral("Artikelnr.:"), QStringLiteral("Suchbegriff:"), QStringLiteral("Lagerplatz:"),
                             QStringLiteral("EAN - Nr.:"), QStringLiteral("Suchbaum:")};
  // Each search field has two keys: matKeys is the index set on the record file, browseKeys the
  // one given to the list. They differ only for the search tree, where 99 makes SucheMAT prepare
  // the tree first.
  const int matKeys[5] = {0, 1, 2, 3, 0}, browseKeys[5] = {0, 1, 2, 3, 99};
  for (int i = 0; i < 5; ++i) {
    FSearch[i] = new QLineEdit(FSuchPanel);
    FSearch[i]->setObjectName(QString::fromLatin1(names[i]));
    FSearch[i]->installEventFilter(this);
    searchGrid->addWidget(new QLabel(labels[i], FSuchPanel), i, 0);
    searchGrid->addWidget(FSearch[i], i, 1);
    const int matKey = matKeys[i], browseKey = browseKeys[i];
    // textEdited fires for typing only, so clearing the field in eventFilter doesn't switch to
    // quick search.
    connect(FSearch[i], &QLineEdit::textEdited, this, [this, browseKey](const QString& text) {
      FLogic.SetMode(emQuickSearch);
      SucheMAT(browseKey, text);
    });
    // The keys travel with the widget as properties, and eventFilter reads them back when the
    // field gets the focus.
    FSearch[i]->setProperty("matKey", matKey);
    FSearch[i]->setProperty("browseKey", browseKey);
  }
  auto* fragment = AddButton(FSuchPanel, "FragmentButton", QStringLiteral("F2 oder Klick = Suchdialog"));
  // AddButton places a button itself only in a box layout. In a grid like this one the caller has
  // to do it.
  searchGrid->addWidget(fragment, 5, 1);
  connect(fragment, &QToolButton::clicked, this, &TMaterialVerwaltung::FragmentSearch);
  auto* extended = AddButton(FSuchPanel, "ErwSuche", QStringLiteral("Erweiterete Suche!"));
  searchGrid->addWidget(extended, 5, 0);
  connect(extended, &QToolButton::clicked, this, [this] { SetSearchExtended(!FSearchExtended); });
  FSuchPanel->hide();
  upperLayout->addWidget(FSuchPanel);

  // The record area.
  FTop = new TZRNotifyPanel(upper);
  auto* grid = new QGridLayout(FTop);
  const TFieldSpec head[] = {
      {"Artikelnr.:", "M_Konto", false, 15}, {"Suchbegriff:", "Key", false, 30},
      {"Bezeichnung:", "Bezeichn", false, 40}, {"", "Bez2", false, 40},
      {"Preiseinheit:", "Preiseinheit", true, 0},
      {"MwSt:", "Mwst", true, 0},             {"Erlöskonto:", "ErloesKto", true, 0},
      {"Gruppe:", "Gruppe", false, 10},       {"Lieferant:", "LiefNr", false, 5},
      {"Bestell-Nr.:", "Bestell_Nr", false, 15}, {"Ref.-Nr.:", "Herstell_Nr", false, 15},
      {"EAN:", "EAN", false, 15},             {"Bild:", "Bilddatei", false, 15},
      {"Verkauf:", "Verkauf", true, 0},       {"Rabatt 1:", "Rabatt1", true, 0},
      {"Rabatt 2:", "Rabatt2", true, 0},      {"Einkauf:", "Einkauf", true, 0},
      {"Einkauf ø:", "EinkaufD", true, 0},    {"Sonder EK.:", "Werkpreis", true, 0},
      {"Zeit:", "Zeit", true, 0},             {"Lohn:", "Preiszeit", true, 0},
      {"Anlagedatum:", "Altdatum", false, 8}, {"Preisänderung:", "Neudatum", false, 8},
  };
  // Counts cells, not grid rows: two labelled entries stand side by side. Cell 5 lands in grid row
  // 2 with its label in column 2 and its entry in column 3.
  int row = 0;
  for (const TFieldSpec& f : head) {
    // The supplier number has a button in place of its label, which opens the supplier prices. The
    // Label text of this table line is therefore not used.
    if (QByteArray(f.Field) == "LiefNr") {
      auto* lief = AddButton(FTop, "LiefPreisButton", QStringLiteral("Lieferant:"));
      grid->addWidget(lief, row / 2, (row % 2) * 2);
      connect(lief, &QToolButton::clicked, this, &TMaterialVerwaltung::LiefPreisButtonClick);
    } else {
      grid->addWidget(new QLabel(QString::fromUtf8(f.Label), FTop), row / 2, (row % 2) * 2);
    }
    grid->addWidget(Bind(FTop, QString::fromLatin1(f.Field), f.Numeric, f.MaxLength), row / 2, (row % 2) * 2 + 1);
    ++row;
  }
  grid->addWidget(new QLabel(QStringLiteral("Einheit:"), FTop), row / 2, (row % 2) * 2);
  grid->addWidget(BindUnits(FTop, QStringLiteral("Einheit")), row / 2, (row % 2) * 2 + 1);
  ++row;
  // A double click on the file name is caught in eventFilter and opens the picture choice.
  Entry(QStringLiteral("Bilddatei"))->installEventFilter(this);

  // The picture: a frame with "Kein Bild" behind the image.
  FPictureFrame = new QFrame(FTop);
  FPictureFrame->setObjectName(QStringLiteral("BildRahmen"));
  FPictureFrame->setFrameShape(QFrame::Box);
  FPictureFrame->setFixedSize(140, 110);
  FNoPicture = new QLabel(QStringLiteral("Kein Bild"), FPictureFrame);
  FNoPicture->setAlignment(Qt::AlignCenter);
  FNoPicture->setGeometry(1, 1, 138, 108);
  // Created after FNoPicture in the same frame, so it lies above it. AnzeigenImage shows one of
  // the two at a time.
  FImage = new QLabel(FPictureFrame);
  FImage->setObjectName(QStringLiteral("Image1"));
  // The pixmap fills whatever geometry the label has, so the rectangle set in AnzeigenImage
  // decides the proportions seen.
  FImage->setScaledContents(true);
  FImage->hide();
  FImage->installEventFilter(this);
  grid->addWidget(FPictureFrame, 0, 4, 5, 1);
  // The cast holds because Bind creates a TZRStringEdit for a field that isn't numeric. M_Konto
  // must stay non-numeric in the table above.
  FMatNummer = static_cast<TZRStringEdit*>(Entry(QStringLiteral("M_Konto")));
  // Only the object name changes. The entry is still found in FEntries under its field name.
  FMatNummer->setObjectName(QStringLiteral("MatNummer"));
  FMatNummer->installEventFilter(this);
  upperLayout->addWidget(FTop);

  FPages = new TZRPageControl(upper);
  // A tab: a grid of labelled entries, filled row by row by Add.
  struct TTab {
    QWidget* Page;
    QGridLayout* Grid;
  };
  auto addTab = [this](const QString& title) {
    auto* page = new QWidget(FPages);
    FPages->addTab(page, title);
    return TTab{page, new QGridLayout(page)};
  };
  auto label = [](TTab& t, const QString& text, int r, int c) { t.Grid->addWidget(new QLabel(text, t.Page), r, c); };

  // Zuschläge: four factors with their names and values, cost, overhead, factor, prices.
  TTab zu = addTab(QStringLiteral("Zuschläge"));
  for (int i = 1; i <= 4; ++i) {
    label(zu, QStringLiteral("Zuschlag %1:").arg(i), i - 1, 0);
    zu.Grid->addWidget(Bind(zu.Page, QStringLiteral("Zus_Faktor%1").arg(i), true), i - 1, 1);
    zu.Grid->addWidget(Bind(zu.Page, QStringLiteral("Zus_Fbez%1").arg(i), false, 15), i - 1, 2);
    // An amount that can be typed as well as shown: leaving it calculates the factor beside it.
    // The handlers find it by this exact name.
    zu.Grid->addWidget(AddDisplay(zu.Page, QStringLiteral("Zuschlag%1").arg(i), false), i - 1, 3);
  }
  label(zu, QStringLiteral("Einstandspreis:"), 0, 4);
  zu.Grid->addWidget(AddDisplay(zu.Page, QStringLiteral("Einstandspreis"), true), 0, 5);
  label(zu, QStringLiteral("Gemeinkosten %:"), 1, 4);
  zu.Grid->addWidget(Bind(zu.Page, QStringLiteral("M_Gemkosten"), true), 1, 5);
  zu.Grid->addWidget(AddDisplay(zu.Page, QStringLiteral("Gemeinkosten"), false), 1, 6);
  label(zu, QStringLiteral("Kalk.-Faktor:"), 2, 4);
  zu.Grid->addWidget(Bind(zu.Page, QStringLiteral("KalkFaktor"), true), 2, 5);
  zu.Grid->addWidget(AddDisplay(zu.Page, QStringLiteral("KalkFaktorBetrag"), false), 2, 6);
  label(zu, QStringLiteral("Kalk.-Nettopreis:"), 3, 4);
  zu.Grid->addWidget(AddDisplay(zu.Page, QStringLiteral("KalkNetto"), true), 3, 5);
  label(zu, QStringLiteral("Kalkulationspreis:"), 4, 4);
  zu.Grid->addWidget(Bind(zu.Page, QStringLiteral("KalkEk"), true), 4, 5);

  // Festpreise: ten factors and prices.
  TTab fp = addTab(QStringLiteral("Festpreise"));
  for (int i = 1; i <= 10; ++i) {
    const int r = (i - 1) % 5, c = (i - 1) / 5 * 4;
    label(fp, QStringLiteral("Faktor %1:").arg(i), r, c);
    fp.Grid->addWidget(Bind(fp.Page, QStringLiteral("Festfakt%1").arg(i), true), r, c + 1);
    label(fp, QStringLiteral("Festpreis %1:").arg(i), r, c + 2);
    fp.Grid->addWidget(Bind(fp.Page, QStringLiteral("Festpr%1").arg(i), true), r, c + 3);
  }

  // Werkstoff: kind, unit, price per weight unit, weight, area.
  TTab ws = addTab(QStringLiteral("Werkstoff"));
  label(ws, QStringLiteral("Werkstoff:"), 0, 0);
  FKind = new QComboBox(ws.Page);
  FKind->setObjectName(QStringLiteral("Werks_Art1"));
  FKind->addItems(TMaterialPrices::MaterialKinds());
  ws.Grid->addWidget(FKind, 0, 1);
  // activated reports only a choice made by the user. RefreshControls can therefore set the index
  // without writing it back into the record.
  connect(FKind, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { FLogic.SetField(QStringLiteral("Werks_Art1"), QString::number(index + 1)); });
  label(ws, QStringLiteral("Gewichtseinheit:"), 1, 0);
  ws.Grid->addWidget(BindUnits(ws.Page, QStringLiteral("Werks_Einheit1")), 1, 1);
  const TFieldSpec wsFields[] = {{"EK je Gewichtseinheit:", "Werks_Einkauf1", true, 0},
                                 {"Gewicht:", "Werks_Gewicht1", true, 0},
                                 {"Abwicklung qm:", "Werks_Flaeche1", true, 0}};
  int r = 2;
  for (const TFieldSpec& f : wsFields) {
    label(ws, QString::fromUtf8(f.Label), r, 0);
    ws.Grid->addWidget(Bind(ws.Page, QString::fromLatin1(f.Field), f.Numeric, f.MaxLength), r++, 1);
  }

  // Kupfer: copper basis and weight, prices of the day and of the calculation, prices with copper.
  TTab cu = addTab(QStringLiteral("Kupfer"));
  const TFieldSpec cuFields[] = {{"Kupferbasis:", "Werks_Basis2", true, 0},
                                 {"Menge pro Einheit:", "Werks_Preiseinh2", true, 0},
                                 {"Kupfergewicht:", "Werks_Gewicht2", true, 0}};
  r = 0;
  for (const TFieldSpec& f : cuFields) {
    label(cu, QString::fromUtf8(f.Label), r, 0);
    cu.Grid->addWidget(Bind(cu.Page, QString::fromLatin1(f.Field), f.Numeric, f.MaxLength), r++, 1);
  }
  label(cu, QStringLiteral("Kupfertagespreis: "), 0, 2);
  cu.Grid->addWidget(AddDisplay(cu.Page, QStringLiteral("Kupfertagespreis"), true), 0, 3);
  // Filled with the price of the day whenever the tab is opened, then free to be changed for a
  // trial calculation.
  label(cu, QStringLiteral("Kalk. DEL:"), 1, 2);
  cu.Grid->addWidget(AddDisplay(cu.Page, QStringLiteral("KalkDEL"), false), 1, 3);
  label(cu, QStringLiteral("EK inkl. Kupfer:"), 2, 2);
  cu.Grid->addWidget(AddDisplay(cu.Page, QStringLiteral("EKinklCU"), true), 2, 3);
  label(cu, QStringLiteral("VK inkl. Kupfer:"), 3, 2);
  cu.Grid->addWidget(AddDisplay(cu.Page, QStringLiteral("VKinklCU"), true), 3, 3);

  // Umsätze: twelve months, this year, the year before and the difference.
  TTab um = addTab(QStringLiteral("Umsätze"));
  label(um, QStringLiteral("Jahr"), 0, 1);
  label(um, QStringLiteral("Vorjahr"), 0, 2);
  label(um, QStringLiteral("Differenz"), 0, 3);
  static const char* const kMonths[12] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                          "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  for (int i = 1; i <= 12; ++i) {
    label(um, QString::fromUtf8(kMonths[i - 1]), i, 0);
    um.Grid->addWidget(Bind(um.Page, QStringLiteral("UmsatzJ%1").arg(i), true), i, 1);
    um.Grid->addWidget(Bind(um.Page, QStringLiteral("UmsatzVJ%1").arg(i), true), i, 2);
    um.Grid->addWidget(AddDisplay(um.Page, QStringLiteral("Differenz%1").arg(i), true), i, 3);
  }

  // Lager: the main store, the total and the main store's row (shown, never typed into).
  TTab lg = addTab(QStringLiteral("Lager"));
  label(lg, QStringLiteral("Hauptlager:"), 0, 0);
  lg.Grid->addWidget(Bind(lg.Page, QStringLiteral("LagerPlatz"), false, 10), 0, 1);
  Entry(QStringLiteral("LagerPlatz"))->installEventFilter(this);
  label(lg, QStringLiteral("verfügbare Menge ges.:"), 0, 2);
  lg.Grid->addWidget(Bind(lg.Page, QStringLiteral("Lagermenge"), true), 0, 3);
  auto* lagerButton = AddButton(lg.Page, "Lagerverwaltung", QStringLiteral("Lager&verwaltung"));
  lagerButton->setToolTip(QStringLiteral("Hauptlager zuweisen, Lager neu anlegen u. ändern! "));
  lg.Grid->addWidget(lagerButton, 0, 4);
  // The second text is both the object name and the field name in the stock file, and LeseLager
  // reads by it. Renaming a widget here would leave it reading another field.
  static const char* const kStock[12][2] = {
      {"Lagername:", "LAGERNAME"},   {"Lagerort:", "LAGERORT"},         {"Zugang:", "ZUGANG"},
      {"Abgang:", "ABGANG"},         {"Mindestmenge:", "MINMENGE"},     {"Höchstmenge:", "MAXMENGE"},
      {"Reserviert:", "RESBESTAND"}, {"Verfügbar:", "VERBESTAND"},      {"Meldebestand:", "MELDEBESTAND"},
      {"Bestellt:", "BESTELLTEMENGE"}, {"Bestelldatum:", "BESTELLDATUM"}, {"Rückstand:", "RUECKSTAND"}};
  for (int i = 0; i < 12; ++i) {
    label(lg, QString::fromUtf8(kStock[i][0]), 1 + i / 2, (i % 2) * 2);
    auto* e = new QLineEdit(lg.Page);
    e->setObjectName(QString::fromLatin1(kStock[i][1]));
    e->setReadOnly(true);
    // These entries are kept out of FEntries, so RefreshControls, SetEditable and SetEntryColor
    // don't touch them; LeseLager alone fills them.
    FStockFields << e;
    lg.Grid->addWidget(e, 1 + i / 2, (i % 2) * 2 + 1);
  }
  connect(lagerButton, &QToolButton::clicked, this, &TMaterialVerwaltung::LagerverwaltungClick);

  connect(FPages, &QTabWidget::currentChanged, this, [this](int) {
    // Tabs are told apart by their title. A changed title must also be changed in
    // RefreshActiveTab, in FormShow and in the F6 key.
    const QString tab = FPages->tabText(FPages->currentIndex());
    if (tab == QStringLiteral("Lager")) {
      for (QLineEdit* e : FStockFields) e->setPalette(QPalette());
      LeseLager();
    } else if (tab == QStringLiteral("Zuschläge")) {
      ShowSurcharges();
    } else if (tab == QStringLiteral("Umsätze")) {
      ShowTurnover();
    } else if (tab == QStringLiteral("Kupfer")) {
      // Puts back the price of the day, so a price typed for a trial calculation lasts only until
      // the tab is opened again or another record is shown.
      Display(QStringLiteral("KalkDEL"))->SetAsFloat(BTRVI::DELNotierung);
      ShowCopper();
    }
  });
  upperLayout->addWidget(FPages, 1);

  // The long text, hidden until "Langtext" shows it.
  FLtxEdit = new TLTX_Edit(upper);
  FLtxEdit->setObjectName(QStringLiteral("LTX_Edit"));
  FLtxEdit->AutoSpeichern = true;
  FLtxEdit->Langtext->setTabChangesFocus(false);
  FLtxEdit->Langtext->installEventFilter(this);
  FLtxEdit->installEventFilter(this);
  FLtxEdit->hide();
  upperLayout->addWidget(FLtxEdit, 1);
  // The signal reports each focus change in the program. EditorFocusChanged picks out those that
  // leave the long text.
  connect(qApp, &QApplication::focusChanged, this, &TMaterialVerwaltung::EditorFocusChanged);

  FList = new TBTR_ListBox(FSplitter);
  FList->setObjectName(QStringLiteral("MATListe"));
  FList->ListKind = QLatin1Char('M');
  if (FLogic.MatList()) FList->SetBTR_Access(FLogic.MatList());
  // The list can be used only while a search is open. Each way out of the search disables it
  // again.
  FList->setEnabled(false);
  connect(FList, &TBTR_ListBox::OnClick, this, [this] { MAT_ListReposition(); });
  connect(FList, &TBTR_ListBox::OnDblClick, this, [this] {
    // The clicked line has to be loaded into the record file before StartEdit, which works on the
    // record that stands there.
    MAT_ListReposition();
    FSplitter->setSizes({kSplitterClosed, 0});
    FList->setEnabled(false);
    TBSuchEndeHide();
    FLogic.StartEdit();
  });
  FSplitter->setSizes({kSplitterClosed, 0});

  FTimer1 = new QTimer(this);
  // One step of the moving caption every tenth of a second. SetCaptionText starts and stops it.
  FTimer1->setInterval(100);
  connect(FTimer1, &QTimer::timeout, this, &TMaterialVerwaltung::Timer1Timer);

  // Toolbar actions.
  connect(Button("TBSuchen"), &QToolButton::clicked, this, &TMaterialVerwaltung::TBSuchenClick);
  connect(Button("TBSuchEnde"), &QToolButton::clicked, this, &TMaterialVerwaltung::TBSuchEndeClick);
  connect(Button("TBBearbeiten"), &QToolButton::clicked, this, [this] {
    FSplitter->setSizes({kSplitterClosed, 0});
    FLogic.StartEdit();
  });
  connect(Button("TBNeu"), &QToolButton::clicked, this, [this] { FLogic.StartNew(); });
  connect(Button("TBSpeichern"), &QToolButton::clicked, this, [this] {
    // An open long text is finished before the record is saved. The editor is hidden only after a
    // successful save, so a refused one leaves the text in view.
    if (FLtxEdit->Editing()) FLtxEdit->EndEdit();
    if (FLogic.Save()) FLtxEdit->hide();
  });
  connect(Button("TBNSpeichern"), &QToolButton::clicked, this, [this] { FLogic.Cancel(); });
  connect(Button("TBLoesch"), &QToolButton::clicked, this, [this] {
    FLogic.BeginDelete();
    // The delete colour depends on the mode reached, not on the click, because BeginDelete need
    // not end in emDelete.
    if (FLogic.Mode() == emDelete) SetEntryColor(kDeleteColor);
  });
  connect(Button("TBN_Loeschen"), &QToolButton::clicked, this, [this] {
    // The colour is taken back before either answer, so no entry keeps the delete colour
    // afterwards.
    SetEntryColor(kWhite);
    FLogic.CancelDelete();
  });
  connect(Button("TBLoeschen"), &QToolButton::clicked, this, [this] {
    SetEntryColor(kWhite);
    FLogic.ConfirmDelete();
  });
  connect(Button("TBAusgabe"), &QToolButton::clicked, this, [this] {
    FLogic.UnlockRecord();
    if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
    RefreshControls();
    if (OnListOutput) OnListOutput(FMatNummer->text().trimmed());
  });
  connect(Button("TBBeenden"), &QToolButton::clicked, this, &TMaterialVerwaltung::TBBeendenClick);
  connect(Button("Langtext"), &QToolButton::clicked, this, &TMaterialVerwaltung::LangtextClick);
  connect(Button("Notiz"), &QToolButton::clicked, this,
          [this] { Notiz(MaterialTabs::NotesFileName(FLogic.Field(QStringLiteral("M_Konto")))); });
  connect(Button("TBKopieren"), &QToolButton::clicked, this, &TMaterialVerwaltung::TBKopierenClick);

  connect(&FLogic, &TMaterialLogic::LayoutChanged, this, &TMaterialVerwaltung::ApplyLayout);
  connect(&FLogic, &TMaterialLogic::LockedDisplayChanged, this, &TMaterialVerwaltung::ApplyLocked);
  connect(&FLogic, &TMaterialLogic::CaptionChanged, this, &TMaterialVerwaltung::SetCaptionText);
  connect(&FLogic, &TMaterialLogic::RecordChanged, this, [this] {
    RefreshControls();
    AnzeigenImage();
  });
  connect(&FLogic, &TMaterialLogic::Navigated, this, [this] {
    // The tab comes first: showing the surcharges can write KalkEk into the buffer, and
    // RefreshControls then shows the new value.
    RefreshActiveTab();
    RefreshControls();
  });

  // The price rules when a field is left.
  auto prices = [this](const std::function<void(TMaterialPrices&)>& rule) {
    if (!FLogic.Mat()) return;
    TVAccessFieldBuffer b(*FLogic.Mat());
    TMaterialPrices p(&b);
    rule(p);
    RefreshControls();
    ShowSurcharges();
  };
  // Neudatum moves only when Verkauf was really changed; passing through the field leaves the date
  // alone. The price rule runs in both cases.
  OnExit(QStringLiteral("Verkauf"), [this, prices] {
    if (auto* e = qobject_cast<TZRNumericEdit*>(Entry(QStringLiteral("Verkauf"))); e && e->Modified())
      FLogic.SetField(QStringLiteral("Neudatum"), FLogic.WorkDate());
    prices([](TMaterialPrices& p) {
      // With Einkauf 80, Verkauf 100 and no discount 1, the discount is worked out and Einkauf
      // stays 80. If the discount is already set or Einkauf is 0, Einkauf follows from Verkauf.
      if (!p.Rechne_Rab(QLatin1Char('1'))) p.Rechne_EK_VK(QLatin1Char('E'));
    });
  });
  // f points to a string literal, so the handler may keep the pointer after the loop has ended.
  for (const char* f : {"Rabatt1", "Rabatt2"})
    OnExit(QString::fromLatin1(f), [this, prices, f] {
      if (auto* e = qobject_cast<TZRNumericEdit*>(Entry(QString::fromLatin1(f))); e && e->Modified())
        FLogic.SetField(QStringLiteral("Neudatum"), FLogic.WorkDate());
      prices([](TMaterialPrices& p) { p.Rechne_EK_VK(QLatin1Char('E')); });
    });
  OnExit(QStringLiteral("Einkauf"), [this] {
    auto* e = qobject_cast<TZRNumericEdit*>(Entry(QStringLiteral("Einkauf")));
    // An unchanged Einkauf must not start the recalculation, so here the whole handler ends,
    // unlike the one for Verkauf.
    if (!e || !e->Modified()) return;
    FLogic.PurchasePriceChanged();
    RefreshControls();
    ShowSurcharges();
  });
  // No rule of their own: the factors are already in the buffer, and the ShowSurcharges call
  // inside prices does the whole calculation.
  for (const char* f : {"Zus_Faktor1", "Zus_Faktor2", "Zus_Faktor3", "Zus_Faktor4", "M_Gemkosten", "KalkFaktor"})
    OnExit(QString::fromLatin1(f), [prices] { prices([](TMaterialPrices&) {}); });
  for (int i = 1; i <= 10; ++i) {
    OnExit(QStringLiteral("Festfakt%1").arg(i), [prices, i] { prices([i](TMaterialPrices& p) { p.FixedFactorEntered(i); }); });
    OnExit(QStringLiteral("Festpr%1").arg(i), [prices, i] { prices([i](TMaterialPrices& p) { p.FixedPriceEntered(i); }); });
  }
  // The wage is asked for each time a field is left, so a changed company setting counts at once.
  // Without company parameters it is 0: the wage price becomes 0, while a time already entered
  // stays.
  const auto wage = [] { return GetFir_Para ? GetFir_Para->CalcBMLohn() : 0.0; };
  OnExit(QStringLiteral("Zeit"), [prices, wage] { prices([&](TMaterialPrices& p) { p.TimeEntered(wage()); }); });
  OnExit(QStringLiteral("Preiszeit"), [prices, wage] { prices([&](TMaterialPrices& p) { p.WagePriceEntered(wage()); }); });
  for (const char* f : {"Werks_Einkauf1", "Werks_Gewicht1"})
    OnExit(QString::fromLatin1(f), [prices] { prices([](TMaterialPrices& p) { p.WeightPriceEntered(); }); });
  for (const char* f : {"Werks_Basis2", "Werks_Gewicht2", "Werks_Preiseinh2"})
    OnExit(QString::fromLatin1(f), [this] { ShowCopper(); });
  // KalkDEL isn't bound to a field, so it is connected directly. The mode check in OnExit doesn't
  // apply, and the trial price works while browsing too.
  connect(Display(QStringLiteral("KalkDEL")), &TZRNumericEdit::AfterExit, this, [this] { ShowCopper(); });
  for (int i = 1; i <= 12; ++i) {
    OnExit(QStringLiteral("UmsatzJ%1").arg(i), [this] { ShowTurnover(); });
    OnExit(QStringLiteral("UmsatzVJ%1").arg(i), [this] { ShowTurnover(); });
  }
  // The reverse entries of the surcharge tab.
  for (int i = 1; i <= 4; ++i)
    connect(Display(QStringLiteral("Zuschlag%1").arg(i)), &TZRNumericEdit::AfterExit, this, [this, prices, i] {
      // The typed amount is read before the rule runs, because the redraw at the end of prices
      // overwrites this same display. Capturing v by reference is enough, since prices calls the
      // rule before it returns.
      const double v = Display(QStringLiteral("Zuschlag%1").arg(i))->AsFloat();
      prices([&](TMaterialPrices& p) { p.SurchargeValueEntered(i, v); });
    });
  connect(Display(QStringLiteral("Gemeinkosten")), &TZRNumericEdit::AfterExit, this, [this, prices] {
    const double v = Display(QStringLiteral("Gemeinkosten"))->AsFloat();
    prices([&](TMaterialPrices& p) { p.OverheadEntered(v); });
  });
  connect(Display(QStringLiteral("KalkFaktorBetrag")), &TZRNumericEdit::AfterExit, this, [this, prices] {
    const double v = Display(QStringLiteral("KalkFaktorBetrag"))->AsFloat();
    prices([&](TMaterialPrices& p) { p.FactorAmountEntered(v); });
  });
  // Editing starts in the description, not in the number. A long text already on screen is loaded
  // again for the record now being edited.
  connect(&FLogic, &TMaterialLogic::EditStarted, this, [this] {
    if (auto* w = Entry(QStringLiteral("Bezeichn"))) w->setFocus();
    ShowSurcharges();
    if (FLtxEdit->isVisible()) Langtext_Edit();
  });
  connect(&FLogic, &TMaterialLogic::FocusArticleNumber, this, [this] {
    // A new record starts with an empty long text, so the text of the article shown before can't
    // be taken for its own.
    if (FLogic.Mode() == emNew && FLtxEdit->isVisible()) FLtxEdit->SetValue({});
    FMatNummer->setFocus();
  });
  connect(&FLogic, &TMaterialLogic::FocusSearchTerm, this, [this] {
    if (auto* w = Entry(QStringLiteral("Key"))) w->setFocus();
  });
  // Moves of the record file that don't come from this window's own methods also reach the entries
  // this way.
  if (FLogic.Mat()) connect(FLogic.Mat(), &TVAccess::OnReposition, this, &TMaterialVerwaltung::RefreshControls);

  // findChildren sees only labels that exist already, so this has to stay behind the building of
  // all tabs.
  if (BTRVI::EuroKonv)
    for (QLabel* l : findChildren<QLabel*>())
      if (l->text() == QStringLiteral("DM")) l->setText(QStringLiteral("EUR"));
  FLogic.SetToolbarState(1);
}

TMaterialVerwaltung::~TMaterialVerwaltung() {
  // Members are destroyed before the QWidget base deletes its child widgets, so the list outlives
  // FLogic, from which it got its file. Its reader must have stopped by then.
  if (FList) FList->StopReader();
}

// Creates a button and registers it by name; Button finds it there later. A second button with the
// same name would push the first out of FButtons and so out of the layout switching.
QToolButton* TMaterialVerwaltung::AddButton(QWidget* bar, const char* name, const QString& text) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setFocusPolicy(Qt::StrongFocus);
  if (auto* box = qobject_cast<QBoxLayout*>(bar->layout())) box->addWidget(b);
  FButtons.insert(QString::fromLatin1(name), b);
  return b;
}

// Creates an entry tied to one field of the record file and registers it under the lower-case
// field name. Each field may have one entry only: a second would replace the first in FEntries,
// which would then no longer be refreshed, locked or coloured.
QWidget* TMaterialVerwaltung::Bind(QWidget* parent, const QString& field, bool numeric, int maxLength) {
  QWidget* w = nullptr;
  if (numeric) {
    auto* e = new TZRNumericEdit(parent);
    e->SetVAccess(FLogic.Mat());
    e->SetVAccessField(field);
    w = e;
  } else {
    auto* e = new TZRStringEdit(parent);
    e->SetVAccess(FLogic.Mat());
    e->SetVAccessField(field);
    if (maxLength > 0) e->setMaxLength(maxLength);
    w = e;
  }
  w->setObjectName(field);
  FEntries.insert(field.toLower(), w);
  return w;
}

QWidget* TMaterialVerwaltung::BindUnits(QWidget* parent, const QString& field) {
  auto* c = new TZRComboBox(parent);
  c->setEditable(true);
  // Units count from 1, and blank places in the company's list are left out. The position in the
  // box is therefore not the number of the unit, and the record gets the text.
  for (int i = 1; i <= 10; ++i)
    if (!BTRVI::Mengeneinheiten[size_t(i)].trimmed().isEmpty()) c->addItem(BTRVI::Mengeneinheiten[size_t(i)].trimmed());
  c->SetVAccess(FLogic.Mat());
  c->SetVAccessField(field);
  // A unit not in the list may be typed, up to six characters.
  if (c->lineEdit()) c->lineEdit()->setMaxLength(6);
  c->setObjectName(field);
  FEntries.insert(field.toLower(), c);
  return c;
}

// Creates a figure that belongs to no field. It shows what the Show methods put there, and is
// looked up by its exact name, unlike the entries.
TZRNumericEdit* TMaterialVerwaltung::AddDisplay(QWidget* parent, const QString& name, bool readOnly) {
  auto* e = new TZRNumericEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(readOnly);
  FDisplays.insert(name, e);
  return e;
}

void TMaterialVerwaltung::OnExit(const QString& field, std::function<void()> action) {
  auto* e = qobject_cast<TZRNumericEdit*>(Entry(field));
  // Only numeric entries report AfterExit. For a text field or an unknown name no action is
  // connected.
  if (!e) return;
  connect(e, &TZRNumericEdit::AfterExit, this, [this, e, action = std::move(action)] {
    // Walking through the fields while browsing must not change the record, so the rules run only
    // for a new or edited one.
    if (FLogic.Mode() != emNew && FLogic.Mode() != emEdit) return;
    action();
    // The change has been dealt with. Without the reset, the next pass through the field would
    // count as another change and move Neudatum again.
    e->SetModified(false);
  });
}

bool TMaterialVerwaltung::Editing() const { return FLogic.Mode() == emNew || FLogic.Mode() == emEdit; }

// Recalculates only the tab in view. The others catch up through the currentChanged handler when
// they are opened, so both places must treat the same tabs alike.
void TMaterialVerwaltung::RefreshActiveTab() {
  const QString tab = FPages->tabText(FPages->currentIndex());
  if (tab == QStringLiteral("Zuschläge")) ShowSurcharges();
  else if (tab == QStringLiteral("Lager")) LeseLager();
  else if (tab == QStringLiteral("Umsätze")) ShowTurnover();
  else if (tab == QStringLiteral("Kupfer")) {
    Display(QStringLiteral("KalkDEL"))->SetAsFloat(BTRVI::DELNotierung);
    ShowCopper();
  }
}

void TMaterialVerwaltung::ShowSurcharges() {
  if (!FLogic.Mat()) return;
  TVAccessFieldBuffer b(*FLogic.Mat());
  // More than a display: CalcSurcharges also writes KalkEk into the record buffer. That is why the
  // bound KalkEk entry is read again at the end.
  const TMaterialPrices::TSurcharges s = TMaterialPrices(&b).CalcSurcharges(true);
  for (int i = 0; i < 4; ++i) Display(QStringLiteral("Zuschlag%1").arg(i + 1))->SetAsFloat(s.Value[size_t(i)]);
  Display(QStringLiteral("Einstandspreis"))->SetAsFloat(s.Cost);
  Display(QStringLiteral("Gemeinkosten"))->SetAsFloat(s.Overhead);
  Display(QStringLiteral("KalkFaktorBetrag"))->SetAsFloat(s.FactorAmount);
  Display(QStringLiteral("KalkNetto"))->SetAsFloat(s.Net);
  if (auto* k = qobject_cast<TZRNumericEdit*>(Entry(QStringLiteral("KalkEk")))) k->RefreshFromField();
}

void TMaterialVerwaltung::ShowTurnover() {
  if (!FLogic.Mat()) return;
  TVAccessFieldBuffer b(*FLogic.Mat());
  // The differences are worked out for display and aren't put into the record by this window.
  const std::array<double, 12> d = TMaterialPrices(&b).RechneUmsatz();
  for (int i = 0; i < 12; ++i) Display(QStringLiteral("Differenz%1").arg(i + 1))->SetAsFloat(d[size_t(i)]);
}

void TMaterialVerwaltung::ShowCopper() {
  if (!FLogic.Mat()) return;
  Display(QStringLiteral("Kupfertagespreis"))->SetAsFloat(BTRVI::DELNotierung);
  TVAccessFieldBuffer b(*FLogic.Mat());
  // The surcharge uses the price in KalkDEL, which may have been typed, while Kupfertagespreis
  // beside it keeps showing the price of the day.
  const TMaterialPrices::TCopperPrices c = TMaterialPrices(&b).Zeige_VKEK_CU(Display(QStringLiteral("KalkDEL"))->AsFloat());
  Display(QStringLiteral("EKinklCU"))->SetAsFloat(c.EkInclusive);
  Display(QStringLiteral("VKinklCU"))->SetAsFloat(c.VkInclusive);
}

void TMaterialVerwaltung::AnzeigenImage() {
  // Everything is first set to "no picture". A record without a file name or with an unreadable
  // file can then simply return, and EnlargePicture finds a null image instead of the previous
  // article's.
  FImage->hide();
  FNoPicture->show();
  FPicture = QImage();
  const QString name = FLogic.Field(QStringLiteral("Bilddatei"));
  if (name.isEmpty()) return;
  FPicture = MaterialTabs::LoadPicture(TPathHelper::NativePath(TForm_Controll::GetPfad(8)), name);
  if (FPicture.isNull()) return;
  FImage->setPixmap(QPixmap::fromImage(FPicture));
  // The label gets the rectangle worked out for the image inside the fixed frame, because its
  // contents are stretched to fill it.
  FImage->setGeometry(MaterialTabs::PictureRect(FPicture.size(), FPictureFrame->size()));
  FImage->show();
  FNoPicture->hide();
}

void TMaterialVerwaltung::ChoosePicture() {
  if (!Editing()) return;
  const QString folder = TPathHelper::NativePath(TForm_Controll::GetPfad(8));
  QString chosen;
  // A set AskPictureFile answers in place of the file dialog, so the window can be run without
  // one.
  if (AskPictureFile)
    chosen = AskPictureFile(folder);
  else
    chosen = QFileDialog::getOpenFileName(this, QString(), folder,
                                          NotizLogic::QtFilter(QString::fromUtf8(MaterialTabs::PictureFilter)));
  // A file dialog can change the working directory. It is set back before the check for an empty
  // choice, so that cancelling restores it too.
  QDir::setCurrent(BTRVI::RootPath.isEmpty() ? QDir::currentPath() : BTRVI::RootPath);
  if (chosen.isEmpty()) return;
  // The record holds the bare file name. AnzeigenImage adds the picture folder again when it loads
  // the file.
  FLogic.SetField(QStringLiteral("Bilddatei"), QFileInfo(chosen).fileName());
  RefreshControls();
  AnzeigenImage();
}

void TMaterialVerwaltung::EnlargePicture() {
  // The size is checked besides isNull, so the view never gets an image without width or height.
  if (!Editing() || FPicture.isNull() || FPicture.width() == 0 || FPicture.height() == 0) return;
  TViewForm view(this);
  view.ShowPicture(QPixmap::fromImage(FPicture), windowTitle());
  view.exec();
}

// Opens the notes of an article in their own window, starting in the notes folder. An empty name,
// or one that leads out of the folder, ends the call without a message.
void TMaterialVerwaltung::Notiz(const QString& fileName) {
  const QString folder = TPathHelper::NativePath(TForm_Controll::GetPfad(5));
  // The name comes from the article number: it must stay a file of the notes directory.
  if (fileName.isEmpty() || TPathHelper::FileInFolder(folder, fileName).isEmpty()) return;
  TNotizForm notes(this);
  // The folder is passed on with a closing slash, which is added only when it is missing.
  notes.InitialDir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  notes.FileName = fileName;
  notes.ExtraFilter = QString::fromLatin1(MaterialTabs::NotesFilter);
  if (ExecNotes)
    ExecNotes(&notes);
  else
    notes.exec();
  // The notes window has file dialogs of its own kind of filter, so the working directory is put
  // back to the program's root afterwards.
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

void TMaterialVerwaltung::LangtextClick() {
  // The button works as a switch. Hiding or showing the editor also brings back or hides the tab
  // pages, through the Show and Hide events in eventFilter.
  if (FLtxEdit->isVisible()) {
    FLtxEdit->hide();
    return;
  }
  FLtxEdit->show();
  Langtext_Edit();
}

void TMaterialVerwaltung::Langtext_Edit() {
  // The text files are opened only when a long text is first wanted and are then connected once.
  // If EnsureTexts fails, FTextsBound stays false and the next call tries again.
  if (!FTextsBound && FLogic.EnsureTexts()) {
    FLtxEdit->SetLTXAltAccess(FLogic.LtxMat());
    FLtxEdit->SetLTXNeuAccess(FLogic.LtxMatN());
    FLtxEdit->SetDTXAccess(FLogic.DtxMat());
    FTextsBound = true;
  }
  if (FLtxEdit->isEnabled()) FLtxEdit->Langtext->setFocus();
  // Loaded on each call, since another article may be on screen by now.
  if (FTextsBound) FLtxEdit->LoadText(nullptr, nullptr, FLogic.Field(QStringLiteral("M_Konto")), QLatin1Char('M'));
}

void TMaterialVerwaltung::EditorFocusChanged(QWidget* old, QWidget* now) {
  // old or now is null when the focus comes from or goes to another program. The text then stays
  // open, as the user is expected back in it.
  if (!FLtxEdit || !old || !now || FLogic.LockedElsewhere()) return;
  const bool wasInside = FLtxEdit->isAncestorOf(old), isInside = FLtxEdit->isAncestorOf(now);
  // Only a move from inside the editor to a widget outside ends the entry. Moves between the
  // editor's own parts leave it open.
  if (wasInside && !isInside && FLtxEdit->Editing()) {
    FLtxEdit->EndEdit();
    FLtxEdit->hide();
  }
}

bool TMaterialVerwaltung::LeseLager() {
  const bool found = FLogic.LeseLager();
  TVAccess* lag = FLogic.Lag();
  // Without a stock row the fields are emptied, so the figures of the previous article don't stay
  // on screen.
  for (QLineEdit* e : FStockFields) e->setText(found && lag ? lag->FieldValue(e->objectName()).trimmed() : QString());
  RefreshControls();
  return found;
}

void TMaterialVerwaltung::LagerverwaltungClick() {
  if (FLogic.Field(QStringLiteral("M_Konto")).isEmpty()) return;
  // The stock window needs a stored article, so a new one is saved first and then opened for
  // editing. If either step fails, the call ends before the window opens.
  if (FLogic.Mode() == emNew && !FLogic.Save()) return;
  if (FLogic.Mode() != emEdit && !FLogic.StartEdit()) return;
  LeseLager();
  if (!OnStockTab) return;  // no stock window in this program
  TStockWindowCall call = FLogic.StockWindowInput();
  // The values are copied before the call, because the stock window gets the structure itself and
  // can change it. StockWindowReturned needs both states to see what is different.
  const double totalBefore = call.GesamtMenge, ekBefore = call.EKPreis;
  OnStockTab(call);
  FLogic.StockWindowReturned(call, totalBefore, ekBefore);
  // Read a second time, so the tab shows the stock as the window left it.
  LeseLager();
}

void TMaterialVerwaltung::TBKopierenClick() {
  TSearchDialogCall call;
  call.SuchKZ = QLatin1Char('M');
  // A cancelled search and an empty result both end the copy: toolbar and mode go back to browsing
  // together.
  if (!ShowSearchDialog(this, call) || call.ResultNumber.trimmed().isEmpty()) {
    FLogic.SetToolbarState(1);
    FLogic.SetMode(emBrowse);
    return;
  }
  // Asked only once a source has been chosen. The answer decides whether the turnover months come
  // along.
  const bool keep = Messages::MessageDlg(QStringLiteral("Sollen die Umsatzdaten übernommen werden?"),
                                         TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  if (FLogic.PickCopySource(call.ResultNumber.trimmed(), keep)) {
    ShowTurnover();
    FMatNummer->setFocus();
  }
}

void TMaterialVerwaltung::FragmentSearch() {
  if (!CatalogPicker() || !FLogic.MatList()) return;
  // The picker returns the file position of the chosen record; 0 means nothing was chosen.
  const int position = CatalogPicker()(this, QLatin1Char('M'), QLatin1Char(' '));
  if (position == 0) return;
  FLogic.MatList()->SetPosition(position);
  // The position is tried on the list's file first. If the record can't be read, the window stays
  // as it is, with the search still open.
  if (FLogic.MatList()->GetDirect() != 0) return;
  // MAT_ListReposition loads the record from this position, so it has to be set before the call.
  FList->CurrentPosition = position;
  MAT_ListReposition();
  FSplitter->setSizes({kSplitterClosed, 0});
  FList->setEnabled(false);
  TBSuchEndeHide();
  FLogic.StartEdit();
}

void TMaterialVerwaltung::LiefPreisButtonClick() {
  const QString number = FLogic.Field(QStringLiteral("M_Konto"));
  // Needs an article number, the supplier price setting and a connected price window; otherwise
  // the button and F3 do nothing.
  if (number.isEmpty() || !BTRVI::OhneLip || !OnSupplierPrices) return;
  TSupplierPriceRequest request;
  request.ArtikelNr = number;
  request.LiefNr = FLogic.Field(QStringLiteral("LiefNr"));
  request.Bezeichnung = FLogic.Field(QStringLiteral("Bezeichn"));
  double unit = 1;
  // An empty, unreadable or zero price unit leaves the request's own default in place.
  if (GermanFormat::TryStrToFloat(FLogic.Field(QStringLiteral("Preiseinheit")), unit) && unit != 0) request.PreisEinh = unit;
  request.Euro = BTRVI::EuroMode;
  TSupplierChoice choice;
  // The record changes only after a choice with a supplier number. Closing the price window
  // without one leaves all fields alone.
  if (!OnSupplierPrices(request, choice) || choice.LifNr.trimmed().isEmpty() || !FLogic.Mat()) return;
  TVAccessFieldBuffer b(*FLogic.Mat());
  TMaterialPrices(&b).TakeOverSupplierPrice(choice, FLogic.WorkDate());
  RefreshControls();
  // The new purchase price changes the surcharge amounts, so they are redrawn along with the
  // entries.
  ShowSurcharges();
}

void TMaterialVerwaltung::SetSearchExtended(bool extended) {
  // The flag is kept even when the panel is hidden, but the tab pages give way only while the
  // panel is in view.
  FSearchExtended = extended;
  if (FSuchPanel->isVisible()) FPages->setVisible(!extended);
}

// Puts the record area back in the panel's place and ends the extended view. Mode, toolbar,
// splitter and list aren't touched here; the callers set those.
void TMaterialVerwaltung::TBSuchEndeHide() {
  FSuchPanel->hide();
  FTop->show();
  FPages->show();
  FSearchExtended = false;
}

void TMaterialVerwaltung::RefreshControls() {
  // Each entry reads its field again, so text in the entry that isn't in the buffer yet is
  // replaced.
  for (QWidget* w : FEntries) {
    if (auto* s = qobject_cast<TZRStringEdit*>(w)) s->RefreshFromField();
    else if (auto* n = qobject_cast<TZRNumericEdit*>(w)) n->RefreshFromField();
    else if (auto* c = qobject_cast<TZRComboBox*>(w)) c->RefreshFromField();
  }
  // Stored kinds start at 1: "3" selects index 2, Formstahl. An empty, unreadable or too large
  // value shows the first kind, without changing the record.
  const int kind = FLogic.Field(QStringLiteral("Werks_Art1")).toInt();
  if (FKind) FKind->setCurrentIndex(kind > 0 && kind <= FKind->count() ? kind - 1 : 0);
  // Set again on each refresh, because both the article number and the lock can differ from record
  // to record.
  Button("TBBearbeiten")->setEnabled(!FLogic.Field(QStringLiteral("M_Konto")).isEmpty() && !FLogic.LockedElsewhere());
  Button("FragmentButton")->setEnabled(bool(CatalogPicker()));
  Button("TBKopieren")->setEnabled(!FLogic.LockedElsewhere());
}

// The argument means the opposite of the name: true locks the entries, false opens them.
void TMaterialVerwaltung::SetEditable(bool readOnly) {
  for (QWidget* w : FEntries) {
    // The stock tab's fields are shown, never typed into.
    const bool stock = w->objectName() == QStringLiteral("Lagermenge");
    if (auto* s = qobject_cast<QLineEdit*>(w)) s->setReadOnly(readOnly || stock);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEnabled(!readOnly);
  }
  for (TZRNumericEdit* d : FDisplays) {
    const QString n = d->objectName();
    // Only the reverse entries and the calculation copper price are typed into.
    if (n.startsWith(QStringLiteral("Zuschlag")) || n == QStringLiteral("Gemeinkosten") ||
        n == QStringLiteral("KalkFaktorBetrag") || n == QStringLiteral("KalkDEL"))
      d->setReadOnly(readOnly);
  }
  if (FKind) FKind->setEnabled(!readOnly);
  // Choosing a supplier writes prices into the record, so its button follows the entries.
  Button("LiefPreisButton")->setEnabled(!readOnly);
  FLtxEdit->setEnabled(!readOnly);
  // In a new record the long text waits for a new article number.
  Button("Langtext")->setEnabled(!readOnly && FLogic.Mode() != emNew);
}

// Colours only the bound entries. The calculated figures keep theirs, also while a record is
// locked or about to be deleted.
void TMaterialVerwaltung::SetEntryColor(const QColor& color) {
  for (QWidget* w : FEntries) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
  }
}

void TMaterialVerwaltung::ApplyLayout(int layout) {
  // The button sets of the four states: 1 browsing, 2 entering, 3 confirming a deletion, 4
  // searching.
  static const QHash<int, QStringList> kShown = {
      {1, {"TBSuchen", "TBBearbeiten", "TBNeu", "TBAusgabe"}},
      {2, {"TBSpeichern", "TBNSpeichern", "TBLoesch", "TBKopieren"}},
      {3, {"TBN_Loeschen", "TBLoeschen"}},
      {4, {"TBSuchEnde"}},
  };
  // An unknown state gives an empty list, which leaves TBBeenden as the only "TB" button in view.
  const QStringList shown = kShown.value(layout);
  for (auto it = FButtons.begin(); it != FButtons.end(); ++it) {
    const QString& n = it.key();
    if (!n.startsWith(QStringLiteral("TB")) || n == QStringLiteral("TBBeenden")) continue;
    bool visible = shown.contains(n);
    // Copying fills a new record, so the button is missing when an existing one is edited,
    // although both use set 2.
    if (n == QStringLiteral("TBKopieren")) visible = visible && FLogic.Mode() == emNew;
    // The list output is a window of its own; without it the button stays hidden.
    if (n == QStringLiteral("TBAusgabe")) visible = visible && bool(OnListOutput);
    it.value()->setVisible(visible);
  }
  SetEditable(layout == 1);
  RefreshControls();
}

// Marks a record that is being edited elsewhere. The buttons are disabled rather than hidden,
// because their visibility belongs to ApplyLayout.
void TMaterialVerwaltung::ApplyLocked(bool locked) {
  SetEntryColor(locked ? palette().color(QPalette::ToolTipBase) : kWhite);
  for (const char* n : {"TBLoesch", "TBLoeschen", "TBBearbeiten", "TBNeu", "TBNSpeichern", "TBN_Loeschen", "TBSpeichern"})
    Button(QString::fromLatin1(n))->setEnabled(!locked);
  FHint = locked ? QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!") : QString();
  setToolTip(FHint);
}

// Takes a whole new caption each time, so text already shifted by the timer is never carried over.
void TMaterialVerwaltung::SetCaptionText(const QString& caption, bool marquee) {
  setWindowTitle(caption);
  if (marquee)
    FTimer1->start();
  else
    FTimer1->stop();
}

void TMaterialVerwaltung::Timer1Timer() {
  const QString c = windowTitle();
  // Moves the first character to the end: "Material" becomes "aterialM". The length stays the
  // same, so the full text comes round again.
  if (!c.isEmpty()) setWindowTitle(c.mid(1) + c.left(1));
}

void TMaterialVerwaltung::SucheMAT(int keyNumber, const QString& text) {
  // The search tree must exist before the list can browse it, so it is prepared on the first use
  // of this key and not when the window opens.
  if (keyNumber == 99) FLogic.EnsureSearchTree();
  FList->SetSearch(QChar(0), text, keyNumber);
}

void TMaterialVerwaltung::MAT_ListReposition() {
  // The list's own view stands wherever its last page read ended; the line clicked is the
  // list's current position.
  if (!FLogic.Mat() || FList->CurrentPosition == 0) return;
  // The record file is moved to the clicked record by its physical position, independent of the
  // index the list is browsing. Position 0 stands for no line.
  FLogic.Mat()->SetPosition(FList->CurrentPosition);
  if (FLogic.Mat()->GetDirect() != 0) return;
  // Every tab shows figures of the clicked article, as after a keyboard move; the surcharge
  // and turnover figures would otherwise stay those of the article shown before.
  RefreshActiveTab();
}

void TMaterialVerwaltung::TBSuchenClick() {
  FLogic.SetToolbarState(4);
  FLogic.SetMode(emSearch);
  // The list is enabled and opened before the focus is set, because the focus already starts the
  // first list search.
  FList->setEnabled(true);
  FSplitter->setSizes({kSplitterSearch, kSplitterClosed});
  // The panel takes the top panel's place.
  FTop->hide();
  FSuchPanel->show();
  // Runs the FocusIn part of eventFilter: it sets the index for the article number, empties the
  // field and fills the list from the start.
  FSearch[0]->setFocus();
}

void TMaterialVerwaltung::TBSuchEndeClick() {
  FLogic.SetToolbarState(1);
  FLogic.SetMode(emBrowse);
  FSplitter->setSizes({kSplitterClosed, 0});
  TBSuchEndeHide();
  // Ending the search leaves no record selected. The buffer is emptied before RefreshControls so
  // that the entries become blank too.
  if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
  RefreshControls();
}

void TMaterialVerwaltung::TBBeendenClick() {
  // Both kinds of entry are asked for their own change flag: numeric ones through Modified, the
  // other line entries through isModified.
  bool modified = false;
  for (QWidget* w : FEntries)
    if (auto* n = qobject_cast<TZRNumericEdit*>(w); n && n->Modified()) modified = true;
    else if (auto* s = qobject_cast<QLineEdit*>(w); s && s->isModified()) modified = true;
  if (modified && (FLogic.Mode() == emNew || FLogic.Mode() == emEdit) &&
      Messages::MessageDlg(QStringLiteral("Daten wurden geändert! speichern?"), TMsgDlgType::mtInformation, mbYesNo) ==
          mrYes)
    FLogic.Save();
  // The lock is released whether or not the user saved, so the record doesn't stay blocked after
  // the window has closed.
  FLogic.UnlockRecord();
  CloseWorkingWindow(this);
}

// Puts the window into its starting state: no search, browsing, empty buffers. It runs once, from
// the first showEvent.
void TMaterialVerwaltung::FormShow() {
  // Copper prices only for a company that calculates them.
  for (int i = 0; i < FPages->count(); ++i)
    if (FPages->tabText(i) == QLatin1String("Kupfer")) FPages->setTabVisible(i, BTRVI::MitCU);
  TBSuchEndeHide();
  FSplitter->setSizes({kSplitterClosed, 0});
  SetEntryColor(kWhite);
  FLogic.SetToolbarState(1);
  FLogic.SetMode(emBrowse);
  if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
  if (FLogic.MatList()) FLogic.MatList()->ClearBuffer();
  RefreshControls();
  // Has to come last, because clearing the buffers above would wipe the record opened for the key.
  if (!BTRVI::WindowKey.isEmpty()) FLogic.OpenOnWindowKey();
}

void TMaterialVerwaltung::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Later show events, for example after the window was minimised, must not reset the record on
  // screen.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TMaterialVerwaltung::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Coming back to the window opens the record another window asked for through WindowKey. Leaving
  // it asks about an unfinished entry first, so no record stays half edited in the background.
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      if (!BTRVI::WindowKey.isEmpty()) FLogic.OpenOnWindowKey();
    } else {
      FLogic.ConfirmPendingEdit();
    }
  } else if (e->type() == QEvent::WindowStateChange && isMinimized()) {
    FLogic.ConfirmPendingEdit();
  }
}

void TMaterialVerwaltung::closeEvent(QCloseEvent* e) {
  // The question comes before the window goes. The base handler accepts the event, so the answer
  // can't keep the window open.
  FLogic.ConfirmPendingEdit();
  QWidget::closeEvent(e);
}

void TMaterialVerwaltung::keyPressEvent(QKeyEvent* e) {
  const int mode = FLogic.Mode();
  // The order of these checks matters: an open long text gets its keys first, F3 works in all
  // other modes, and the keys further down are left alone during entry or in the list.
  if (FLtxEdit->Editing()) {
    QWidget::keyPressEvent(e);
    return;
  }
  if (e->key() == Qt::Key_F3) {
    LiefPreisButtonClick();
    return;
  }
  // Page keys, Home and End would otherwise leave a record that is being edited, or take the
  // list's own keys away from it.
  if (mode == emNew || mode == emEdit || FList->HasFocus()) {
    QWidget::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Escape:
      // The mode is checked before it is reset below, since deleting and searching each have
      // something of their own to undo.
      if (mode == emDelete) SetEntryColor(kWhite);
      if (mode == emSearch) TBSuchEndeHide();
      if (mode == emDelete || mode == emSearch) {
        FLogic.SetToolbarState(1);
        FLogic.SetMode(emBrowse);
      }
      FList->setEnabled(false);
      FSplitter->setSizes({kSplitterClosed, 0});
      FMatNummer->setFocus();
      return;
    case Qt::Key_PageUp: FLogic.Navigate(B_GET_PREVIOUS); return;
    case Qt::Key_PageDown: FLogic.Navigate(B_GET_NEXT); return;
    case Qt::Key_Home: FLogic.Navigate(B_GET_FIRST); return;
    case Qt::Key_End: FLogic.Navigate(B_GET_LAST); return;
    case Qt::Key_F2:
      // F2 has two steps: the first press opens the search, a further one there opens the search
      // dialog. While TBSuchen is hidden, outside a search, it does nothing.
      if (mode == emSearch || mode == emQuickSearch) FragmentSearch();
      else if (Button("TBSuchen")->isVisible()) TBSuchenClick();
      return;
    case Qt::Key_F6:
      for (int i = 0; i < FPages->count(); ++i)
        if (FPages->tabText(i) == QStringLiteral("Werkstoff")) FPages->setCurrentIndex(i);
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

// Handles the events of the number field, the picture, the long text and the five search fields.
// Returning true stops an event here; the other events go on to the widget itself.
bool TMaterialVerwaltung::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FMatNummer) {
    if (e->type() == QEvent::FocusIn) {
      // During a copy the number in the field is not taken as the one the user started from.
      if (FLogic.Mode() != emCopy) {
        FLogic.SetNumberOnEnter(FMatNummer->text().trimmed());
        FMatNummer->setToolTip(QStringLiteral("Artikelnummer ändern = Neue Nummer + F2"));
      }
    } else if (e->type() == QEvent::FocusOut) {
      FMatNummer->setToolTip(QString());
      FLogic.ArticleNumberLeft(FMatNummer->text());
      // A new number that does not exist yet may get its long text.
      if (FLogic.Mode() == emNew) Button("Langtext")->setEnabled(!FMatNummer->text().trimmed().isEmpty());
    } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) {
      // In this field F2 means a new number for the article. Returning true keeps the key from
      // reaching keyPressEvent, where it would open the search.
      FLogic.Renumber(FMatNummer->text());
      return true;
    }
    return false;
  }
  if (e->type() == QEvent::MouseButtonDblClick) {
    if (watched == Entry(QStringLiteral("Bilddatei"))) {
      // TBSpeichern is in view only during entry, so a picture can't be chosen while browsing. The
      // double click is used up in either case.
      if (Button("TBSpeichern")->isVisible()) ChoosePicture();
      return true;
    }
    if (watched == Entry(QStringLiteral("LagerPlatz"))) {
      LagerverwaltungClick();
      return true;
    }
  }
  if (watched == FImage && e->type() == QEvent::MouseButtonPress) {
    // EnlargePicture checks for itself whether there is a picture and whether the record is being
    // edited.
    EnlargePicture();
    return true;
  }
  // The long text stands in the tab pages' place while it is shown: below them the window
  // has room for a few lines only and squeezes the entry fields.
  if (FLtxEdit && watched == FLtxEdit && (e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
    // Hiding the text brings the tab pages back, unless the extended search panel is holding their
    // place.
    FPages->setVisible(e->type() == QEvent::Hide && !(FSuchPanel->isVisible() && FSearchExtended));
    return false;
  }
  // Reaching the text with the focus opens it for entry, unless the record is locked elsewhere or
  // already open. The event then goes on, so the editor still gets its focus.
  if (FLtxEdit && watched == FLtxEdit->Langtext && e->type() == QEvent::FocusIn && !FLogic.LockedElsewhere() &&
      !FLtxEdit->Editing())
    FLtxEdit->BeginEdit();
  for (int i = 0; i < 5; ++i) {
    if (watched != FSearch[i]) continue;
    if (e->type() == QEvent::FocusIn) {
      // The index chosen here decides what Enter does later: the KeyPress part reads it back to
      // pick the field to search in.
      if (FLogic.Mat()) FLogic.Mat()->SetIndexNumber(FSearch[i]->property("matKey").toInt());
      FSearch[i]->clear();
      // An empty text lists the articles from the start of the new key, so the list follows the
      // field at once.
      SucheMAT(FSearch[i]->property("browseKey").toInt(), QString());
    } else if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) {
        const bool down = k->key() == Qt::Key_Down;
        // Down from the search term and up from the number extend the panel; up from the
        // store place and down from the search tree return it to the top panel's height.
        if ((down && i == 1) || (!down && i == 0)) SetSearchExtended(true);
        else if ((!down && i == 2) || (down && i == 4)) SetSearchExtended(false);
        // Adding 4 modulo 5 is one step back: up from field 0 goes to 4, and down from 4 goes to
        // 0.
        FSearch[(i + (down ? 1 : 4)) % 5]->setFocus();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        const QString text = FSearch[i]->text().trimmed();
        const int key = FLogic.Mat() ? FLogic.Mat()->IndexNumber() : 0;
        static const char* fields[4] = {"M_Konto", "Key", "LagerPlatz", "EAN"};
        // The search tree has no key field in the record to look up, so Enter only moves into the
        // list.
        if (i == 4) {
          FList->setEnabled(true);
          FSplitter->setSizes({kSplitterSearch, kSplitterClosed});
          FList->SetFocus();
          return true;
        }
        // The lookup takes its key from the record buffer, so the text goes into the field that
        // belongs to the index: 0 is M_Konto, 3 is EAN. The mask keeps the subscript within the
        // four names.
        FLogic.SetField(QString::fromLatin1(fields[key & 3]), text);
        const int status = FLogic.Mat()->GetEqual();
        // A record in use does exist, so it counts as found and goes on to StartEdit. Any other
        // status opens the list at the typed text, so the user can pick a neighbour.
        if (status != 0 && status != B_RECORD_IN_USE) {
          SucheMAT(key, text);
          FList->setEnabled(true);
          FList->SetFocus();
          FSplitter->setSizes({kSplitterSearch, kSplitterClosed});
        } else {
          FSplitter->setSizes({kSplitterClosed, 0});
          FList->setEnabled(false);
          TBSuchEndeHide();
          FLogic.StartEdit();
        }
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        // Escape leaves the search without a record: the panel closes, the list is locked and the
        // buffer is emptied before browsing starts again.
        TBSuchEndeHide();
        FList->setEnabled(false);
        FSplitter->setSizes({kSplitterClosed, 0});
        if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
        FLogic.SetToolbarState(1);
        FLogic.SetMode(emBrowse);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}
