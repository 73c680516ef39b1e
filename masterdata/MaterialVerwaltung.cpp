/*
 * Builds the material window and translates its buttons, keys and focus changes into calls on
 * FLogic, which holds the record, the mode and the file accesses. FLogic answers with signals, and
 * the slots here adjust the visible buttons, colours, caption and entries. The entries are bound
 * to the buffer of FLogic.Mat(), while the browse list reads through the separate access
 * MatList(); a click in the list carries the position from one to the other. Files must be open
 * before entries are bound, and signals connected before the first layout is requested.
 */
#include "MaterialVerwaltung.h"

#include <QCloseEvent>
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
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "Messages.h"
#include "MaterialPrices.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "ZRBoundControls.h"
#include "btrapi.h"

namespace {

// Splitter sizes are given as pairs for the record area and the list. QSplitter scales them to the
// height at hand, so 800 and 0 hide the list, while 145 and 800 leave the record area roughly 15
// percent.
constexpr int kSplitterClosed = 800;
constexpr int kSplitterSearch = 145;
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kDeleteColor(0xFF, 0x88, 0x88);  // $8888FF

// One entry of the form. MaxLength applies to text entries, where 0 sets no limit; numeric entries
// ignore it.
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
  // Has to come before the first Bind, which hands the record access to the entry it creates.
  FLogic.OpenFiles(FormControll);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Steuerung Material"));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  AddButton(bar, "TBSuchen", QStringLiteral("&Suchen"));
  AddButton(bar, "TBBearbeiten", QStringLiteral("&Bearbeiten"));
  AddButton(bar, "TBNeu", QStringLiteral("&Neu anlegen"));
  AddButton(bar, "TBAusgabe", QStringLiteral("&Ausgabe"));
  AddButton(bar, "TBSpeichern", QStringLiteral("&Speichern"));
  AddButton(bar, "TBNSpeichern", QStringLiteral("&Nicht speichern"));
  // Two buttons carry the caption "Löschen": TBLoesch starts the deletion and switches to the
  // confirming layout, TBLoeschen there carries it out.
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
  // The same field can need different keys in the two accesses: matKeys go to the record access,
  // browseKeys to the list. The fifth field has the browse key 99, for which SucheMAT prepares the
  // search tree first.
  const int matKeys[5] = {0, 1, 2, 3, 0}, browseKeys[5] = {0, 1, 2, 3, 99};
  for (int i = 0; i < 5; ++i) {
    FSearch[i] = new QLineEdit(FSuchPanel);
    FSearch[i]->setObjectName(QString::fromLatin1(names[i]));
    FSearch[i]->installEventFilter(this);
    searchGrid->addWidget(new QLabel(labels[i], FSuchPanel), i, 0);
    searchGrid->addWidget(FSearch[i], i, 1);
    const int matKey = matKeys[i], browseKey = browseKeys[i];
    // textEdited reports typing only, so the clear() made when a search field gains focus does not
    // switch to quick search.
    connect(FSearch[i], &QLineEdit::textEdited, this, [this, browseKey](const QString& text) {
      FLogic.SetMode(emQuickSearch);
      SucheMAT(browseKey, text);
    });
    // The event filter reads both properties back when the field gains focus.
    FSearch[i]->setProperty("matKey", matKey);
    FSearch[i]->setProperty("browseKey", browseKey);
  }
  auto* fragment = AddButton(FSuchPanel, "FragmentButton", QStringLiteral("F2 oder Klick = Suchdialog"));
  fragment->setEnabled(false);  // the fragment search dialog is not part of this program yet
  searchGrid->addWidget(fragment, 5, 1);
  FSuchPanel->hide();
  upperLayout->addWidget(FSuchPanel);

  // The record area.
  FTop = new TZRNotifyPanel(upper);
  auto* grid = new QGridLayout(FTop);
  const TFieldSpec head[] = {
      {"Artikelnr.:", "M_Konto", false, 15}, {"Suchbegriff:", "Key", false, 30},
      {"Bezeichnung:", "Bezeichn", false, 40}, {"", "Bez2", false, 40},
      {"Einheit:", "Einheit", false, 6},      {"Preiseinheit:", "Preiseinheit", true, 0},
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
  // Two entries share a grid row, each taking a label and a field column. Index 5, "Preiseinheit",
  // gives row 2 with the label in column 2 and the entry in column 3.
  int row = 0;
  for (const TFieldSpec& f : head) {
    grid->addWidget(new QLabel(QString::fromUtf8(f.Label), FTop), row / 2, (row % 2) * 2);
    grid->addWidget(Bind(FTop, QString::fromLatin1(f.Field), f.Numeric, f.MaxLength), row / 2, (row % 2) * 2 + 1);
    ++row;
  }
  // The cast is unchecked and relies on M_Konto being declared as a text field in the table above.
  // Renaming the widget does not affect FEntries, which is keyed by the field name.
  FMatNummer = static_cast<TZRStringEdit*>(Entry(QStringLiteral("M_Konto")));
  FMatNummer->setObjectName(QStringLiteral("MatNummer"));
  FMatNummer->installEventFilter(this);
  upperLayout->addWidget(FTop);

  FPages = new TZRPageControl(upper);
  // Adds a tab laid out in the same two-pair grid. Its entries go through Bind too, so refresh,
  // colour and read-only state reach them even while the tab is not shown.
  auto addPage = [this](const QString& title, std::initializer_list<TFieldSpec> fields) {
    auto* page = new QWidget(FPages);
    auto* g = new QGridLayout(page);
    int r = 0;
    for (const TFieldSpec& f : fields) {
      g->addWidget(new QLabel(QString::fromUtf8(f.Label), page), r / 2, (r % 2) * 2);
      g->addWidget(Bind(page, QString::fromLatin1(f.Field), f.Numeric, f.MaxLength), r / 2, (r % 2) * 2 + 1);
      ++r;
    }
    FPages->addTab(page, title);
    return page;
  };
  addPage(QStringLiteral("Zuschläge"), {{"Zuschlag 1:", "Zus_Faktor1", true, 0}, {"", "Zus_Fbez1", false, 15},
                                        {"Zuschlag 2:", "Zus_Faktor2", true, 0}, {"", "Zus_Fbez2", false, 15},
                                        {"Gemeinkosten %:", "M_Gemkosten", true, 0}, {"Kalk.-Faktor:", "KalkFaktor", true, 0},
                                        {"Kalkulationspreis:", "KalkEk", true, 0}});
  addPage(QStringLiteral("Festpreise"), {{"Faktor 1:", "Festfakt1", true, 0}, {"Festpreis 1:", "Festpr1", true, 0},
                                         {"Faktor 2:", "Festfakt2", true, 0}, {"Festpreis 2:", "Festpr2", true, 0}});
  addPage(QStringLiteral("Werkstoff"), {{"EK je Gewichtseinheit:", "Werks_Einkauf1", true, 0},
                                        {"Gewichtseinheit:", "Werks_Einheit1", false, 6},
                                        {"Gewicht:", "Werks_Gewicht1", true, 0}, {"Abwicklung qm:", "Werks_Flaeche1", true, 0}});
  QWidget* copper = addPage(QStringLiteral("Kupfer"), {{"Kupferbasis:", "Werks_Basis2", true, 0},
                                                      {"Menge pro Einheit:", "Werks_Preiseinh2", true, 0},
                                                      {"Kupfergewicht:", "Werks_Gewicht2", true, 0}});
  addPage(QStringLiteral("Umsätze"), {{"Jan Jahr:", "UmsatzJ1", true, 0}, {"Jan Vorjahr:", "UmsatzVJ1", true, 0}});
  addPage(QStringLiteral("Lager"), {{"Hauptlager:", "LagerPlatz", false, 10}, {"verfügbare Menge ges.:", "Lagermenge", true, 0}});
  // Hiding the tab keeps its index and its bound entries, so the rest of the window needs no
  // special case for it.
  FPages->setTabVisible(FPages->indexOf(copper), BTRVI::MitCU);
  // The stock tab is recognised by its title, here as well as in MAT_ListReposition and the
  // Navigated handler. A changed title has to be changed in all of these places.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int) {
    if (FPages->tabText(FPages->currentIndex()) == QStringLiteral("Lager") && OnStockTab) OnStockTab();
  });
  upperLayout->addWidget(FPages, 1);

  FList = new TBTR_ListBox(FSplitter);
  FList->setObjectName(QStringLiteral("MATListe"));
  FList->ListKind = QLatin1Char('M');
  if (FLogic.MatList()) FList->SetBTR_Access(FLogic.MatList());
  // The list takes no input until a search opens it.
  FList->setEnabled(false);
  connect(FList, &TBTR_ListBox::OnClick, this, [this] { MAT_ListReposition(); });
  connect(FList, &TBTR_ListBox::OnDblClick, this, [this] {
    // The clicked row has to be loaded into the record access first, because StartEdit works on
    // the record standing there.
    MAT_ListReposition();
    FSplitter->setSizes({kSplitterClosed, 0});
    FList->setEnabled(false);
    FSuchPanel->hide();
    FLogic.StartEdit();
  });
  FSplitter->setSizes({kSplitterClosed, 0});

  FTimer1 = new QTimer(this);
  // One caption character moves every 100 ms while the marquee runs.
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
  connect(Button("TBSpeichern"), &QToolButton::clicked, this, [this] { FLogic.Save(); });
  connect(Button("TBNSpeichern"), &QToolButton::clicked, this, [this] { FLogic.Cancel(); });
  connect(Button("TBLoesch"), &QToolButton::clicked, this, [this] {
    FLogic.BeginDelete();
    // The mode is checked because the warning colour belongs to a deletion that has really begun.
    if (FLogic.Mode() == emDelete) SetEntryColor(kDeleteColor);
  });
  connect(Button("TBN_Loeschen"), &QToolButton::clicked, this, [this] {
    SetEntryColor(kWhite);
    FLogic.CancelDelete();
  });
  connect(Button("TBLoeschen"), &QToolButton::clicked, this, [this] {
    SetEntryColor(kWhite);
    FLogic.ConfirmDelete();
  });
  // Releases the record and empties the form; the buffer is cleared before the refresh so that the
  // entries come up blank.
  connect(Button("TBAusgabe"), &QToolButton::clicked, this, [this] {
    FLogic.UnlockRecord();
    if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
    RefreshControls();
  });
  connect(Button("TBBeenden"), &QToolButton::clicked, this, &TMaterialVerwaltung::TBBeendenClick);
  connect(Button("Langtext"), &QToolButton::clicked, this, [this] {
    if (OnLangtext) OnLangtext();
  });
  // Copying starts from the master-record search dialog, which this program does not have yet.
  Button("TBKopieren")->setEnabled(false);

  // From here on FLogic drives the display: these slots are where a change of layout, lock,
  // caption or record becomes visible.
  connect(&FLogic, &TMaterialLogic::LayoutChanged, this, &TMaterialVerwaltung::ApplyLayout);
  connect(&FLogic, &TMaterialLogic::LockedDisplayChanged, this, &TMaterialVerwaltung::ApplyLocked);
  connect(&FLogic, &TMaterialLogic::CaptionChanged, this, &TMaterialVerwaltung::SetCaptionText);
  connect(&FLogic, &TMaterialLogic::RecordChanged, this, [this] {
    RefreshControls();
    if (OnShowPicture) OnShowPicture();
  });
  connect(&FLogic, &TMaterialLogic::Navigated, this, [this] {
    TVAccessFieldBuffer b(*FLogic.Mat());
    const QString tab = FPages->tabText(FPages->currentIndex());
    // The surcharges are calculated in the record buffer before RefreshControls copies it to the
    // entries; in the other order the tab would still show the previous figures.
    if (tab == QStringLiteral("Zuschläge")) TMaterialPrices(&b).CalcSurcharges(true);
    else if (tab == QStringLiteral("Lager") && OnStockTab) OnStockTab();
    RefreshControls();
  });
  connect(&FLogic, &TMaterialLogic::EditStarted, this, [this] {
    if (auto* w = Entry(QStringLiteral("Bezeichn"))) w->setFocus();
  });
  connect(&FLogic, &TMaterialLogic::FocusArticleNumber, this, [this] { FMatNummer->setFocus(); });
  connect(&FLogic, &TMaterialLogic::FocusSearchTerm, this, [this] {
    if (auto* w = Entry(QStringLiteral("Key"))) w->setFocus();
  });
  // Repositioning the record access refreshes the form by itself, which is why MAT_ListReposition
  // has no refresh call of its own.
  if (FLogic.Mat()) connect(FLogic.Mat(), &TVAccess::OnReposition, this, &TMaterialVerwaltung::RefreshControls);

  if (BTRVI::EuroKonv)
    for (QLabel* l : findChildren<QLabel*>())
      if (l->text() == QStringLiteral("DM")) l->setText(QStringLiteral("EUR"));
  // Comes after the connections, since a signal sent earlier would reach no slot and leave the
  // buttons of all layouts visible.
  FLogic.SetToolbarState(1);
}

TMaterialVerwaltung::~TMaterialVerwaltung() {
  // The list works on an access obtained from FLogic. As a member, FLogic is destroyed before the
  // QWidget base deletes its child widgets, so the reader has to stop here.
  if (FList) FList->StopReader();
}

// Creates a button and files it in FButtons under its name, where Button and ApplyLayout find it.
// The name must be unique, because a second insert would replace the first button in the map.
QToolButton* TMaterialVerwaltung::AddButton(QWidget* bar, const char* name, const QString& text) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  // StrongFocus lets a mouse click take the focus too, so an entry being typed in gets its
  // focus-out handling before the button acts.
  b->setFocusPolicy(Qt::StrongFocus);
  if (bar->layout()) bar->layout()->addWidget(b);
  FButtons.insert(QString::fromLatin1(name), b);
  return b;
}

// Creates the entry for a record field and files it in FEntries under the lower-case field name.
// Binding one field twice would drop the first widget from the map, and refresh, colour and
// read-only changes would then pass it by.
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

// Copies the buffer into the entries, so anything that changes the buffer directly has to call it
// afterwards. It also decides whether editing can start: an article number must be loaded and the
// record must not be locked elsewhere.
void TMaterialVerwaltung::RefreshControls() {
  for (QWidget* w : FEntries) {
    if (auto* s = qobject_cast<TZRStringEdit*>(w)) s->RefreshFromField();
    else if (auto* n = qobject_cast<TZRNumericEdit*>(w)) n->RefreshFromField();
  }
  Button("TBBearbeiten")->setEnabled(!FLogic.Field(QStringLiteral("M_Konto")).isEmpty() && !FLogic.LockedElsewhere());
}

// Despite the method's name, true makes the entries read-only; ApplyLayout passes true for layout
// 1.
void TMaterialVerwaltung::SetEditable(bool readOnly) {
  for (QWidget* w : FEntries) {
    // The stock tab's fields are shown, never typed into.
    const bool stock = w->objectName() == QStringLiteral("Lagermenge");
    if (auto* s = qobject_cast<QLineEdit*>(w)) s->setReadOnly(readOnly || stock);
  }
  Button("Langtext")->setEnabled(!readOnly);
}

void TMaterialVerwaltung::SetEntryColor(const QColor& color) {
  for (QWidget* w : FEntries) {
    // The palette is copied and changed in one role, so text and selection colours stay as they
    // are.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
  }
}

// Shows the buttons of one layout and hides those of the others. An unknown number yields an empty
// list and hides them all, except the buttons skipped in the loop, which belong to no layout.
void TMaterialVerwaltung::ApplyLayout(int layout) {
  static const QHash<int, QStringList> kShown = {
      {1, {"TBSuchen", "TBBearbeiten", "TBNeu", "TBAusgabe"}},
      {2, {"TBSpeichern", "TBNSpeichern", "TBLoesch", "TBKopieren"}},
      {3, {"TBN_Loeschen", "TBLoeschen"}},
      {4, {"TBSuchEnde"}},
  };
  const QStringList shown = kShown.value(layout);
  for (auto it = FButtons.begin(); it != FButtons.end(); ++it) {
    const QString& n = it.key();
    if (n == QStringLiteral("TBBeenden") || n == QStringLiteral("Langtext") || n == QStringLiteral("Notiz") ||
        n == QStringLiteral("FragmentButton"))
      continue;
    bool visible = shown.contains(n);
    // The copy button depends on the mode as well, so the mode must already be set when this
    // layout is applied.
    if (n == QStringLiteral("TBKopieren")) visible = visible && FLogic.Mode() == emNew;
    it.value()->setVisible(visible);
  }
  SetEditable(layout == 1);
  RefreshControls();
}

// Shows that another station holds the record: tinted entries, disabled commands and a hint as
// tooltip. Unlocking enables the buttons without looking at the record; the next RefreshControls
// decides again about TBBearbeiten.
void TMaterialVerwaltung::ApplyLocked(bool locked) {
  SetEntryColor(locked ? palette().color(QPalette::ToolTipBase) : kWhite);
  for (const char* n : {"TBLoesch", "TBLoeschen", "TBBearbeiten", "TBNeu", "TBNSpeichern", "TBN_Loeschen", "TBSpeichern"})
    Button(QString::fromLatin1(n))->setEnabled(!locked);
  FHint = locked ? QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!") : QString();
  setToolTip(FHint);
}

void TMaterialVerwaltung::SetCaptionText(const QString& caption, bool marquee) {
  // The full caption is set before the timer starts or stops, so the marquee begins at its first
  // character and a stopped one is not left rotated.
  setWindowTitle(caption);
  if (marquee)
    FTimer1->start();
  else
    FTimer1->stop();
}

void TMaterialVerwaltung::Timer1Timer() {
  const QString c = windowTitle();
  // "Material" becomes "aterialM" and is complete again after eight ticks. The title itself is the
  // state, so no position has to be kept.
  if (!c.isEmpty()) setWindowTitle(c.mid(1) + c.left(1));
}

void TMaterialVerwaltung::SucheMAT(int keyNumber, const QString& text) {
  // The tree has to exist before the list is asked to search in it.
  if (keyNumber == 99) FLogic.EnsureSearchTree();
  FList->SetSearch(QChar(0), text, keyNumber);
}

void TMaterialVerwaltung::MAT_ListReposition() {
  if (!FLogic.Mat() || !FLogic.MatList()) return;
  // The position found by the list is handed to the record access, which then reads that record
  // directly. Thus the list can browse by any key without disturbing the key set for the record.
  FLogic.Mat()->SetPosition(FLogic.MatList()->Position());
  FLogic.Mat()->GetDirect();
  if (FPages->tabText(FPages->currentIndex()) == QStringLiteral("Lager") && OnStockTab) OnStockTab();
}

void TMaterialVerwaltung::TBSuchenClick() {
  FLogic.SetToolbarState(4);
  FLogic.SetMode(emSearch);
  FList->setEnabled(true);
  FSplitter->setSizes({kSplitterSearch, kSplitterClosed});
  FSuchPanel->show();
  // Gaining the focus runs the event filter, which selects the field's key and restarts the list
  // with an empty search.
  FSearch[0]->setFocus();
}

void TMaterialVerwaltung::TBSuchEndeClick() {
  FLogic.SetToolbarState(1);
  FLogic.SetMode(emBrowse);
  FSplitter->setSizes({kSplitterClosed, 0});
  FSuchPanel->hide();
  // The record found during the search is dropped, so the window returns to browsing with an empty
  // form.
  if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
  RefreshControls();
}

void TMaterialVerwaltung::TBBeendenClick() {
  bool modified = false;
  for (QWidget* w : FEntries)
    if (auto* n = qobject_cast<TZRNumericEdit*>(w); n && n->Modified()) modified = true;
    else if (auto* s = qobject_cast<QLineEdit*>(w); s && s->isModified()) modified = true;
  // The question appears only while a record is being created or edited, since nothing is pending
  // in the other modes.
  if (modified && (FLogic.Mode() == emNew || FLogic.Mode() == emEdit) &&
      Messages::MessageDlg(QStringLiteral("Daten wurden geändert! speichern?"), TMsgDlgType::mtInformation, mbYesNo) ==
          mrYes)
    FLogic.Save();
  // The lock is released before close(), which in turn runs closeEvent and its ConfirmPendingEdit.
  FLogic.UnlockRecord();
  close();
}

// Brings the window to its starting state: browsing, list hidden, both buffers empty. The record
// requested through WindowKey is opened last, because clearing the buffers afterwards would wipe
// it.
void TMaterialVerwaltung::FormShow() {
  FSuchPanel->hide();
  FSplitter->setSizes({kSplitterClosed, 0});
  SetEntryColor(kWhite);
  FLogic.SetToolbarState(1);
  FLogic.SetMode(emBrowse);
  if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
  if (FLogic.MatList()) FLogic.MatList()->ClearBuffer();
  RefreshControls();
  if (!BTRVI::WindowKey.isEmpty()) FLogic.OpenOnWindowKey();
}

void TMaterialVerwaltung::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt sends further show events, for instance after minimising. Without the flag these would run
  // FormShow again and clear the record on display.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

// Activation is the moment when an already open window picks up a record requested through
// WindowKey. Losing activation or being minimised settles a pending edit, so it is not left open
// in the background.
void TMaterialVerwaltung::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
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
  // The confirmation cannot keep the window open, as the base class accepts the event in any case.
  FLogic.ConfirmPendingEdit();
  QWidget::closeEvent(e);
}

// Receives the keys that the focused widget did not use itself. F3 works in every mode, whereas
// the navigation keys are withheld during editing and while the list has the focus, so they cannot
// move the record away.
void TMaterialVerwaltung::keyPressEvent(QKeyEvent* e) {
  const int mode = FLogic.Mode();
  if (e->key() == Qt::Key_F3) {
    if (OnSupplierPrices) OnSupplierPrices();
    return;
  }
  if (mode == emNew || mode == emEdit || FList->HasFocus()) {
    QWidget::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Escape:
      if (mode == emDelete) SetEntryColor(kWhite);
      if (mode == emSearch) FSuchPanel->hide();
      // Layout and mode are reset just for a deletion or a search; the list is closed and the
      // focus moved in the other modes reaching this point as well.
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
      // The search button is visible in layout 1, so testing it keeps F2 from starting a search
      // out of another layout.
      if (mode != emSearch && Button("TBSuchen")->isVisible()) TBSuchenClick();
      return;
    case Qt::Key_F6:
      for (int i = 0; i < FPages->count(); ++i)
        if (FPages->tabText(i) == QStringLiteral("Werkstoff")) FPages->setCurrentIndex(i);
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

// Watches the article number and the five search fields. Returning true consumes the key, so
// neither the field nor keyPressEvent sees it; focus events are passed on so that the fields still
// handle them.
bool TMaterialVerwaltung::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FMatNummer) {
    if (e->type() == QEvent::FocusIn) {
      if (FLogic.Mode() != emCopy) {
        // FLogic is given the number as it stood before typing, ahead of the text it receives on
        // leaving the field or on F2.
        FLogic.SetNumberOnEnter(FMatNummer->text().trimmed());
        FMatNummer->setToolTip(QStringLiteral("Artikelnummer ändern = Neue Nummer + F2"));
      }
    } else if (e->type() == QEvent::FocusOut) {
      FMatNummer->setToolTip(QString());
      FLogic.ArticleNumberLeft(FMatNummer->text());
    } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) {
      FLogic.Renumber(FMatNummer->text());
      // Consumed, because F2 would otherwise travel on to keyPressEvent and could open the search.
      return true;
    }
    return false;
  }
  for (int i = 0; i < 5; ++i) {
    if (watched != FSearch[i]) continue;
    if (e->type() == QEvent::FocusIn) {
      // The record access has to be on this field's key before Enter is pressed, as the exact read
      // there uses the current key.
      if (FLogic.Mat()) FLogic.Mat()->SetIndexNumber(FSearch[i]->property("matKey").toInt());
      FSearch[i]->clear();
      SucheMAT(FSearch[i]->property("browseKey").toInt(), QString());
    } else if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) {
        // Moves round the five fields: adding 4 modulo 5 is one step back, so Up from field 0
        // leads to field 4 and Down from field 4 to field 0.
        FSearch[(i + (k->key() == Qt::Key_Down ? 1 : 4)) % 5]->setFocus();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        const QString text = FSearch[i]->text().trimmed();
        const int key = FLogic.Mat() ? FLogic.Mat()->IndexNumber() : 0;
        static const char* fields[4] = {"M_Konto", "Key", "LagerPlatz", "EAN"};
        // The search tree has no exact read by a record field, so Enter goes straight to the list.
        if (i == 4) {
          FList->setEnabled(true);
          FSplitter->setSizes({kSplitterSearch, kSplitterClosed});
          FList->SetFocus();
          return true;
        }
        // The field is chosen by the key set on focus: "EditLP" sets key 2, which gives
        // "LagerPlatz". The mask keeps the index within the four names.
        FLogic.SetField(QString::fromLatin1(fields[key & 3]), text);
        const int status = FLogic.Mat()->GetEqual();
        // A record in use elsewhere does exist, so it is treated as found and goes to StartEdit.
        // Any other failure opens the list at the typed text for the user to choose.
        if (status != 0 && status != B_RECORD_IN_USE) {
          SucheMAT(key, text);
          FList->setEnabled(true);
          FList->SetFocus();
          FSplitter->setSizes({kSplitterSearch, kSplitterClosed});
        } else {
          FSplitter->setSizes({kSplitterClosed, 0});
          FList->setEnabled(false);
          FSuchPanel->hide();
          FLogic.StartEdit();
        }
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        FSuchPanel->hide();
        FList->setEnabled(false);
        FSplitter->setSizes({kSplitterClosed, 0});
        // Cleared before the layout changes, because ApplyLayout refreshes the entries and should
        // find the buffer empty.
        if (FLogic.Mat()) FLogic.Mat()->ClearBuffer();
        FLogic.SetToolbarState(1);
        FLogic.SetMode(emBrowse);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}
