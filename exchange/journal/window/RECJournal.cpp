/*
 * Lets the user choose a journal selection and its options, then either lists and books that
 * selection or deletes and corrects its entries. The constructor builds the controls, opens the
 * journal table and creates the list object; the first show then sizes the window and checks the
 * date layout. Preview and print pass through PrepareList, which copies the controls into
 * Logic.Selection and the list. The delete mode swaps the option panel for a table whose model
 * reads Logic.Rows through a pointer, so a change to those rows has to be followed by ShowRows or
 * Refresh. Deleting one entry takes two presses of the Delete key, tracked by FArmed and
 * FArmedRow, and then a question.
 */
#include "RECJournal.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "JournalLayout.h"
#include "Messages.h"
#include "RecJourList1.h"
#include "TVAccess.h"
#include "WindowOpener.h"
#include "ZRDateEdit.h"
#include "ZR_OFCK.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The leading bar stays in the table's "Hint" property; the status tip cuts it off with mid(1).
const QString kArmedHint = QStringLiteral("|ACHTUNG!!! Entf = Journaleintrag löschen!");

// Formats with a decimal comma and two places, then removes the thousands dots: 1234.5 first
// becomes "1.234,50" and is returned as "1234,50". The locale is fixed, so the user's system
// settings don't change the result.
QString Amount(double value) {
  static const QLocale german(QLocale::German, QLocale::Germany);
  QString t = german.toString(value, 'f', 2);
  t.remove(german.groupSeparator());
  return t;
}

}  // namespace

// ---- the table's model ----

void TRECJournalModel::SetRows(const QVector<TJournalRow>* rows) {
  // The model keeps the pointer and copies nothing, so the vector must outlive its use here.
  // Because rows may have moved or gone, the armed row is dropped inside the same reset. A null
  // pointer is allowed and gives an empty table.
  beginResetModel();
  FRows = rows;
  FArmed = -1;
  endResetModel();
}

// For rows whose contents changed while their number and order stayed. The reset makes the view
// forget its current row, so callers note it beforehand and set it again; unlike SetRows, the
// armed row is kept.
void TRECJournalModel::Refresh() {
  beginResetModel();
  endResetModel();
}

// Repaints both the row that loses the red background and the one that gains it. The range test
// drops -1, which stands for no armed row, and an old row that lies beyond the present end of the
// list.
void TRECJournalModel::SetArmedRow(int row) {
  const int before = FArmed;
  FArmed = row;
  for (int r : {before, row})
    if (r >= 0 && r < rowCount()) emit dataChanged(index(r, 0), index(r, cCount - 1));
}

// The table is flat: a valid parent, meaning a cell, has no children and reports 0.
int TRECJournalModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !FRows ? 0 : int(FRows->size());
}

int TRECJournalModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cCount; }

QVariant TRECJournalModel::data(const QModelIndex& index, int role) const {
  // The row is compared with the vector itself, so an index left over from a longer list yields an
  // empty value instead of reading past the end.
  if (!FRows || !index.isValid() || index.row() >= FRows->size()) return {};
  const TJournalRow& r = (*FRows)[index.row()];
  if (role == Qt::BackgroundRole && index.row() == FArmed) return QColor(Qt::red);
  if (role == Qt::TextAlignmentRole && (index.column() == cNetto || index.column() == cBrutto))
    return int(Qt::AlignRight | Qt::AlignVCenter);
  // The last column shows its state purely as a check mark; for the display role it falls to the
  // default below and has no text.
  if (role == Qt::CheckStateRole && index.column() == cCheck) return r.Transferred ? Qt::Checked : Qt::Unchecked;
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case cFibuNr: return r.DebKonto;
    case cName: return r.DebName;
    case cNummer: return r.Nummer;
    case cDatum: return r.Datum;
    case cNetto: return Amount(r.Netto);
    case cBrutto: return Amount(r.Brutto);
    default: return {};
  }
}

QVariant TRECJournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case cFibuNr: return QStringLiteral("Fibu-Nr");
    case cName: return QStringLiteral("Name");
    case cNummer: return QStringLiteral("Nummer");
    case cDatum: return QStringLiteral("Datum");
    case cNetto: return QStringLiteral("Netto");
    case cBrutto: return QStringLiteral("Brutto");
    default: return QString();
  }
}

// Base widths in pixels, in the order of TColumn. They are lower limits, since the constructor
// widens a column where the font needs more. A column outside 0 to 6 gets 50.
int TRECJournalModel::ColumnWidth(int column) {
  static const int widths[cCount] = {50, 136, 72, 70, 65, 65, 23};
  return column >= 0 && column < cCount ? widths[column] : 50;
}

// ---- the window ----

TREC_Journal::TREC_Journal(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("REC_Journal"));
  setWindowTitle(QStringLiteral("Rechnungsjournal"));
  setProperty("HelpContext", kHelpContext);
  // Closing the window also deletes it. RegisterJournalWindows creates it with a bare new, so no
  // pointer to it may be used after a close.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(500, 450);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(2);

  auto* header = new QLabel(this);
  header->setObjectName(QStringLiteral("PanelKopf"));
  header->setStyleSheet(QStringLiteral("background: white;"));
  header->setPixmap(QPixmap(QStringLiteral(":/B_LOGOALLG")));
  header->setFixedHeight(44);
  main->addWidget(header);

  // The selection and options.
  PanelOptionen = new QWidget(this);
  auto* grid = new QGridLayout(PanelOptionen);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);
  auto* options = new QGroupBox(QStringLiteral("Optionen"), PanelOptionen);
  auto* ol = new QVBoxLayout(options);
  ol->setSpacing(1);
  UmsatzButton = new QCheckBox(QStringLiteral("Kundenumsatz verbuchen"), options);
  UmsatzButton->setChecked(true);
  FibuButton = new QCheckBox(QStringLiteral("Übergabe Balvoren"), options);
  EuroButton = new QCheckBox(QStringLiteral("Ausgabe in EURO"), options);
  CBinDatei = new QCheckBox(QStringLiteral("Ausgabe in Datei"), options);
  CBinDatei->setToolTip(QStringLiteral("Ausgabe in eine  ASCII - Datei"));
  AllesAnzeigen = new QCheckBox(QStringLiteral("Verbuchte ausgeben"), options);
  for (QCheckBox* c : {UmsatzButton, FibuButton, EuroButton, CBinDatei, AllesAnzeigen}) ol->addWidget(c);
  grid->addWidget(options, 0, 0, 2, 1);

  Sortierung = new QGroupBox(QStringLiteral("Sortierung nach"), PanelOptionen);
  auto* sl = new QVBoxLayout(Sortierung);
  sl->setSpacing(1);
  SortKunde = new QRadioButton(QStringLiteral("Kundennummer"), Sortierung);
  SortNummer = new QRadioButton(QStringLiteral("Rechnungsnummer"), Sortierung);
  SortDatum = new QRadioButton(QStringLiteral("Datum"), Sortierung);
  // Checked before the toggled signals are connected. The other way round, SortierungClick would
  // run here and use JOU_RNeu and FList, which are created at the end of the constructor.
  SortKunde->setChecked(true);
  for (QRadioButton* r : {SortKunde, SortNummer, SortDatum}) {
    sl->addWidget(r);
    // A change of choice toggles two buttons, one off and one on. Reacting to the one going on
    // runs the handler once per change.
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) SortierungClick();
    });
  }
  grid->addWidget(Sortierung, 0, 1);

  // The two fields arrive as children of PanelOptionen; adding them to the box's layout makes them
  // children of the box.
  auto rangeBox = [this](const QString& caption, QWidget* from, QWidget* to) {
    auto* box = new QGroupBox(caption, PanelOptionen);
    auto* l = new QGridLayout(box);
    l->setContentsMargins(4, 2, 4, 2);
    l->addWidget(new QLabel(QStringLiteral("von"), box), 0, 0);
    l->addWidget(from, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("bis"), box), 1, 0);
    l->addWidget(to, 1, 1);
    return box;
  };
  auto text10 = [this](const char* name) {
    auto* e = new QLineEdit(PanelOptionen);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(10);
    return e;
  };
  VonKDNr = text10("VonKDNr");
  BisKDNr = text10("BisKDNr");
  vonRecNr = text10("vonRecNr");
  bisRecNr = text10("bisRecNr");
  VonDatum = new TZRDateEdit(PanelOptionen);
  VonDatum->setObjectName(QStringLiteral("VonDatum"));
  BisDatum = new TZRDateEdit(PanelOptionen);
  BisDatum->setObjectName(QStringLiteral("BisDatum"));
  grid->addWidget(rangeBox(QStringLiteral("Selektion Kundennr."), VonKDNr, BisKDNr), 1, 1);
  grid->addWidget(rangeBox(QStringLiteral("Selektion Rechnungsnr."), vonRecNr, bisRecNr), 0, 2);
  grid->addWidget(rangeBox(QStringLiteral("Selektion Datum"), VonDatum, BisDatum), 1, 2);

  auto* costBox = new QGroupBox(QStringLiteral("Kostenstelle"), PanelOptionen);
  auto* cl = new QVBoxLayout(costBox);
  cl->setContentsMargins(4, 2, 4, 2);
  cl->addWidget(new QLabel(QStringLiteral("Selektion nach Kostenstellen"), costBox));
  edFiltrerKostenstelle = new QLineEdit(costBox);
  edFiltrerKostenstelle->setObjectName(QStringLiteral("edFiltrerKostenstelle"));
  edFiltrerKostenstelle->setToolTip(
      QStringLiteral("Benutzen Sie ein Semikolon als Trenner, um mehrere Kostenstellen anzugeben."));
  cl->addWidget(edFiltrerKostenstelle);
  grid->addWidget(costBox, 2, 0, 1, 2);

  auto* printBox = new QGroupBox(QStringLiteral("Weitere Druckoptionen"), PanelOptionen);
  auto* pl = new QHBoxLayout(printBox);
  pl->setContentsMargins(4, 2, 4, 2);
  cbxPrintKoSt = new QCheckBox(QStringLiteral("Kostenstelle"), printBox);
  cbxPrintKoTr = new QCheckBox(QStringLiteral("Kostenträger"), printBox);
  cbxPrintErloeskonto = new QCheckBox(QStringLiteral("Erlöskonto"), printBox);
  cbxPrintErloeskonto->setChecked(true);
  for (QCheckBox* c : {cbxPrintKoSt, cbxPrintKoTr, cbxPrintErloeskonto}) pl->addWidget(c);
  grid->addWidget(printBox, 2, 2);

  auto* clientRow = new QHBoxLayout;
  clientRow->setSpacing(8);
  clientRow->addWidget(new QLabel(QStringLiteral("Mandant:"), PanelOptionen));
  Label6 = new QLabel(PanelOptionen);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label7 = new QLabel(QStringLiteral("(nicht ausgewählt)"), PanelOptionen);
  Label7->setObjectName(QStringLiteral("Label7"));
  Label8 = new QLabel(QStringLiteral("OFCK - Version:"), PanelOptionen);
  Label8->setObjectName(QStringLiteral("Label8"));
  Label9 = new QLabel(PanelOptionen);
  Label9->setObjectName(QStringLiteral("Label9"));
  clientRow->addWidget(Label6);
  clientRow->addWidget(Label7, 1);
  clientRow->addWidget(Label8);
  clientRow->addWidget(Label9);
  grid->addLayout(clientRow, 3, 0, 1, 3);
  main->addWidget(PanelOptionen, 1);

  // The delete selection.
  PanelLoesch = new QWidget(this);
  PanelLoesch->setObjectName(QStringLiteral("PanelLoesch"));
  auto* ll = new QVBoxLayout(PanelLoesch);
  ll->setContentsMargins(4, 0, 4, 0);
  Model = new TRECJournalModel(this);
  // Logic is a member of the window, so the address of its Rows stays the same for the window's
  // life, however often the rows are reloaded.
  Model->SetRows(&Logic.Rows);
  OvcTable1 = new QTableView(PanelLoesch);
  OvcTable1->setObjectName(QStringLiteral("OvcTable1"));
  OvcTable1->setModel(Model);
  OvcTable1->setSelectionBehavior(QAbstractItemView::SelectRows);
  OvcTable1->setSelectionMode(QAbstractItemView::SingleSelection);
  OvcTable1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  OvcTable1->verticalHeader()->hide();
  OvcTable1->verticalHeader()->setDefaultSectionSize(OvcTable1->fontMetrics().height() + 4);
  // The columns' widths, each widened to what its caption and its widest value need in the
  // table's font, so that a date or an amount is never cut.
  const QFontMetrics fm(OvcTable1->font());
  // The empty texts leave the name and check columns at their base width: for the name, max(136, 0
  // + 14) stays 136. A date column of base 70 grows once "00.00.0000" plus 14 pixels exceeds 70.
  const QString widest[TRECJournalModel::cCount] = {QStringLiteral("Fibu-Nr"), QString(), QStringLiteral("2100000000"),
                                                    QStringLiteral("00.00.0000"), QStringLiteral("-9999999,99"),
                                                    QStringLiteral("-9999999,99"), QString()};
  for (int c = 0; c < TRECJournalModel::cCount; ++c)
    OvcTable1->setColumnWidth(c, std::max(TRECJournalModel::ColumnWidth(c), fm.horizontalAdvance(widest[c]) + 14));
  OvcTable1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter sees the table's keys before the table does, which is how Delete and Escape get
  // their meaning there.
  OvcTable1->installEventFilter(this);
  // A right click first makes the clicked row current, because the menu's single-entry actions
  // work on the current row. Below the last row the current row stays as it was. The chosen action
  // runs while exec is still active, so the menu can be freed afterwards.
  connect(OvcTable1, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex at = OvcTable1->indexAt(pos);
    if (at.isValid()) SetCurrentRow(at.row());
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    menu->exec(OvcTable1->viewport()->mapToGlobal(pos));
  });
  // Connected after setModel, which creates the selection model used here. A move between columns
  // of one row keeps the row armed; the row numbers are compared for that reason.
  connect(OvcTable1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) {
            if (now.row() != before.row()) Disarm();  // leaving the row
          });
  ll->addWidget(OvcTable1);
  main->addWidget(PanelLoesch, 1);

  // The commands.
  PanelAuswahl = new QWidget(this);
  PanelAuswahl->setObjectName(QStringLiteral("PanelAuswahl"));
  auto* bl = new QHBoxLayout(PanelAuswahl);
  bl->setContentsMargins(4, 2, 4, 4);
  bl->setSpacing(3);
  auto button = [this, bl](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), PanelAuswahl);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(60);
    bl->addWidget(b);
    return b;
  };
  Button_Loeschen = button("&Löschen", "Button_Loeschen");
  Button_Loeschauswahl = button("Löschaus&wahl", "Button_Loeschauswahl");
  Button_Anzeigen = button("&Anzeigen", "Button_Anzeigen");
  Button_Drucken = button("&Drucken", "Button_Drucken");
  SBMandant = button("&Mandant", "SBMandant");
  bl->addStretch(1);
  Button_Beenden = button("B&eenden", "Button_Beenden");
  Button_Beenden->setIcon(QIcon(QStringLiteral(":/BTN_BEENDEN")));
  // Stays off until accounting transfer is ticked and ChooseClient has obtained a client.
  SBMandant->setEnabled(false);
  main->addWidget(PanelAuswahl);

  // The clicked signal comes from the user and not from setChecked, so CheckDateFormat can untick
  // the box without starting the client choice.
  connect(FibuButton, &QCheckBox::clicked, this, &TREC_Journal::FibuButtonClick);
  connect(Button_Loeschen, &QPushButton::clicked, this, &TREC_Journal::Button_LoeschenClick);
  connect(Button_Loeschauswahl, &QPushButton::clicked, this, &TREC_Journal::Button_LoeschauswahlClick);
  connect(Button_Anzeigen, &QPushButton::clicked, this, &TREC_Journal::Button_AnzeigenClick);
  connect(Button_Drucken, &QPushButton::clicked, this, &TREC_Journal::Button_DruckenClick);
  connect(SBMandant, &QPushButton::clicked, this, &TREC_Journal::SBMandantClick);
  connect(Button_Beenden, &QPushButton::clicked, this, &TREC_Journal::Button_BeendenClick);

  // The incoming value is the text offered for editing. It is overwritten after OK alone; a cancel
  // returns false and leaves it as it was.
  InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString typed = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = typed;
    return ok;
  };

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPosition->Bereich = QStringLiteral("REC_Journal");

  // The object exists even when FormControll is null and no table gets opened. Code that reads or
  // deletes entries therefore asks IsOpen first, while the pointer itself can be used without a
  // test.
  JOU_RNeu = std::make_unique<TVAccess>();
  if (FormControll) FormControll->OpenTable(37, JOU_RNeu.get());
  FList = std::make_unique<TRecJourList1>(this);
  Label6->setText(QString());
  Label7->setText(QStringLiteral("(nicht ausgewählt)"));
  resize(640, 470);
}

// Close is reached twice when the window was closed before its deletion, once in closeEvent and
// once here; this call covers a window destroyed without being closed. The list is released while
// JOU_RNeu, whose pointer it was given in SetOptions, still exists.
TREC_Journal::~TREC_Journal() {
  if (JOU_RNeu) JOU_RNeu->Close();
  FOfck.reset();
  FList.reset();
}

// Runs the start-up steps at the first show and skips them when the window is hidden and shown
// again. FormActivate waits for the event loop because it may open a message box, which would
// otherwise block inside the show event. With the window as the timer's context, the call is
// dropped if the window is gone by then.
void TREC_Journal::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FShown) {
    FShown = true;
    FormShow();
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TREC_Journal::FormShow() {
  FPosition->RestorePosition();
  PanelLoesch->hide();
  Label8->hide();
  Label9->hide();
  if (JOU_RNeu->IsOpen()) {
    JOU_RNeu->ClearBuffer();
    JOU_RNeu->SetIndexNumber(0);
  }
  // Inside an MDI area the frame carries the size, otherwise the window itself. This follows
  // RestorePosition because a stored size may be too small: 480 x 600 becomes 500 x 600, with the
  // larger side kept.
  QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
  if (frame->width() < 500 || frame->height() < 450)
    frame->resize(std::max(frame->width(), 500), std::max(frame->height(), 450));
  // EuroKonv takes precedence over EuroMode. Under either setting the box is fixed and hidden, so
  // the user has a choice only when both are off. PassOptions and PrepareList apply the same
  // order.
  if (BTRVI::EuroKonv) {
    EuroButton->setChecked(false);
    EuroButton->hide();
  } else if (BTRVI::EuroMode) {
    EuroButton->setChecked(true);
    EuroButton->hide();
  }
  // Gives the list a complete set of options from the start, with client 1 and sort key 0.
  PassOptions(1, 0);
}

void TREC_Journal::FormActivate() {
  if (!FFirstActivation) return;
  FFirstActivation = false;
  CheckDateFormat();
}

// Returns false for the old layout alone; a journal that isn't open counts as fine because there
// is nothing to check. The index goes back to 0 after the test whatever its result. With the old
// layout, booking, accounting transfer and file output are unticked and locked for this window,
// while the other options stay usable.
bool TREC_Journal::CheckDateFormat() {
  if (!JOU_RNeu->IsOpen()) return true;
  const bool old = JournalHasOldLayout(*JOU_RNeu);
  JOU_RNeu->SetIndexNumber(0);
  if (!old) return true;
  Messages::MessageDlg(QStringLiteral("Im Journal wurde ein falsches (altes) Datumformat gefunden!\rDas Journal kann "
                                      "nicht nach Datum sortiert ausgegeben werden!\rVerlassen Sie dieses Programm und "
                                      "reorganisieren das Journal\runter \"Verwaltung, Dateiüberprüfung\""),
                       TMsgDlgType::mtWarning, mbOK);
  for (QCheckBox* c : {UmsatzButton, FibuButton, CBinDatei}) {
    c->setChecked(false);
    c->setEnabled(false);
  }
  return false;
}

// Sets the starting state of the list: empty texts for the customer and number ranges and "0" for
// both dates. PrepareList replaces these values before a preview or print.
void TREC_Journal::PassOptions(int client, int sort) {
  const bool euro = BTRVI::EuroKonv ? false : (BTRVI::EuroMode || EuroButton->isChecked());
  FList->SetOptions(client, JOU_RNeu.get(), euro, UmsatzButton->isChecked(), FibuButton->isChecked(),
                    AllesAnzeigen->isChecked(), CBinDatei->isChecked());
  FList->SetSortOrder(sort);
  FList->SetCustomerRange(QString(), QString());
  FList->SetNumberRange(QString(), QString());
  FList->SetDateRange(QStringLiteral("0"), QStringLiteral("0"));
}

// The choice is the button's position, 0 for customer, 1 for number and 2 for date; SortKeyOf
// turns it into the key. Table and list get the same key so that they agree on the order.
void TREC_Journal::SortierungClick() {
  const int choice = SortNummer->isChecked() ? 1 : SortDatum->isChecked() ? 2 : 0;
  const int key = TRECJournalLogic::SortKeyOf(choice);
  JOU_RNeu->SetIndexNumber(key);
  FList->SetSortOrder(key);
}

// With accounting transfer on, preview and print are locked until a client is known. FClient is
// handed over so that a client chosen earlier is confirmed without asking again; at first it is 0
// and the choice opens. Unticking frees both buttons but keeps FClient for the next time.
void TREC_Journal::FibuButtonClick() {
  if (FibuButton->isChecked()) {
    for (QPushButton* b : {Button_Anzeigen, Button_Drucken, SBMandant}) b->setEnabled(false);
    ChooseClient(FClient);
  } else {
    Button_Anzeigen->setEnabled(true);
    Button_Drucken->setEnabled(true);
    SBMandant->setEnabled(false);
  }
}

// A positive client is looked up first and accepted if known; 0, -1 or an unknown number leads to
// the choice dialog. The command panel is disabled for the duration, so a new return path must
// enable it again. If loading or the probe fails, or the status isn't 1, SBMandant stays off.
void TREC_Journal::ChooseClient(int client) {
  PanelAuswahl->setEnabled(false);
  SBMandant->setEnabled(false);
  // Created at the first need and then kept, so windows that don't use accounting transfer don't
  // create it.
  if (!FOfck) FOfck = std::make_unique<TZR_OFCK>(this);
  int status = 0;
  if (FOfck->Loaded() && FOfck->Probe(status)) {
    Label9->setText(QString::number(FOfck->Version()));
    Label8->show();
    Label9->show();
    if (status == 1) {
      QString name;
      int chosen = 0;
      if (client > 0 && FOfck->ClientInfo(client, name) > 0) {
        chosen = client;
      } else {
        // A positive result is the chosen client and a negative one an error to show. Zero changes
        // nothing and shows nothing.
        const int r = FOfck->ChooseClient(this, name);
        if (r > 0)
          chosen = r;
        else if (r < 0)
          Messages::MessageDlg(TZR_OFCK::ErrorText(r), TMsgDlgType::mtConfirmation, mbOK);
      }
      // FClient and the global FibuMandant change together, and only for a new valid choice.
      // Without one the earlier client stays in force, which is why the buttons below depend on
      // FClient and not on chosen.
      if (chosen > 0) {
        FClient = chosen;
        BTRVI::FibuMandant = chosen;
        Label6->setText(QString::number(chosen));
        Label7->setText(name);
      }
      if (FClient > 0)
        for (QPushButton* b : {Button_Anzeigen, Button_Drucken, SBMandant}) b->setEnabled(true);
    } else if (status == -36) {
      Messages::MessageDlg(QStringLiteral("Diese Funktion kann nur genutzt werden\rwenn die Balvoren installiert ist!"),
                           TMsgDlgType::mtError, mbOK);
    } else {
      Messages::MessageDlg(TZR_OFCK::ErrorText(status), TMsgDlgType::mtConfirmation, mbOK);
    }
  }
  PanelAuswahl->setEnabled(true);
}

// Takes the controls as they are at this moment; later edits reach Logic.Selection at the next
// call. Both dates are turned from the Btrieve form into the text form used by the selection.
void TREC_Journal::ReadSelection() {
  TJournalSelection& s = Logic.Selection;
  const int choice = SortNummer->isChecked() ? 1 : SortDatum->isChecked() ? 2 : 0;
  s.SortOrder = TRECJournalLogic::SortKeyOf(choice);
  s.CustomerFrom = VonKDNr->text();
  s.CustomerTo = BisKDNr->text();
  s.NumberFrom = vonRecNr->text();
  s.NumberTo = bisRecNr->text();
  s.DateFrom = TRECJournalLogic::PackedDateText(VonDatum->GetAsBtrieveDate());
  s.DateTo = TRECJournalLogic::PackedDateText(BisDatum->GetAsBtrieveDate());
  s.SetCostCentreFilter(edFiltrerKostenstelle->text());
}

// Returns false when accounting transfer is ticked without a client. It then opens the client
// choice, but the list isn't started afterwards: the user has to click preview or print again.
bool TREC_Journal::PrepareList() {
  if (FClient <= 0 && FibuButton->isChecked()) {
    Messages::MessageDlg(QStringLiteral("Bitte zuerst einen Mandanten wählen!"), TMsgDlgType::mtInformation, mbOK);
    ChooseClient(-1);
    return false;
  }
  ReadSelection();
  const TJournalSelection& s = Logic.Selection;
  FList->SetCostCentreFilter(edFiltrerKostenstelle->text());
  FList->SetPrintColumns(cbxPrintKoTr->isChecked(), cbxPrintKoSt->isChecked(), cbxPrintErloeskonto->isChecked());
  const bool euro = BTRVI::EuroKonv ? false : (BTRVI::EuroMode || EuroButton->isChecked());
  // Passed afresh for each list because most option boxes have no handler of their own. Client 1
  // stands in when none was chosen, which can happen here only with accounting transfer off.
  FList->SetOptions(FClient > 0 ? FClient : 1, JOU_RNeu.get(), euro, UmsatzButton->isChecked(),
                    FibuButton->isChecked(), AllesAnzeigen->isChecked(), CBinDatei->isChecked());
  FList->SetCustomerRange(s.CustomerFrom, s.CustomerTo);
  FList->SetNumberRange(s.NumberFrom, s.NumberTo);
  FList->SetDateRange(s.DateFrom, s.DateTo);
  FList->SetSortOrder(s.SortOrder);
  return true;
}

void TREC_Journal::Button_AnzeigenClick() {
  if (PrepareList()) FList->Preview();
}

void TREC_Journal::Button_DruckenClick() {
  if (!PrepareList()) return;
  QString error;
  // A failed print without an error text ends silently.
  if (!FList->Print(&error) && !error.isEmpty()) Messages::MessageDlg(error, TMsgDlgType::mtError, mbOK);
}

// Deletes the listed entries if a selection is set, otherwise the whole journal. Either way two
// questions must be answered with Yes, and a No at any point returns with nothing deleted. After a
// No the window stays in its present mode, so a table loaded here remains visible.
void TREC_Journal::Button_LoeschenClick() {
  if (!JOU_RNeu->IsOpen()) return;
  ReadSelection();
  const bool selection = Logic.HasSelection();
  // A selection is deleted only as the user has seen it listed.
  if (selection && !FDeleteMode) LoadDeleteSelection();
  // Evaluated after the possible call of LoadDeleteSelection, which turns the delete mode on. A
  // selection made in the option panel therefore gets the long text about the table as well.
  QString question = FDeleteMode
                         ? QStringLiteral("In dieser Löschung werden die Voreinstellungen von \rKundennummern, Datum "
                                          "oder Rechnungsnummern berücksichtigt!\r\r  ALLE RECHNUNGEN IN DIESER "
                                          "TABELLE WERDEN GELÖSCHT!!!\r\rEinzelne Rechnungen wie folgt "
                                          "löschen:\rRechnung anklicken und 2x die Taste <Entf> drücken\r\rAngezeigte "
                                          "Rechnungen löschen!?")
                         : QStringLiteral("Rechnungsjournal löschen!?");
  if (BTRVI::MultiUser) question.prepend(QStringLiteral("Kein anderer Arbeitsplatz darf das Programm nutzen!\r\r"));
  if (Messages::MessageDlg(question, TMsgDlgType::mtWarning, mbYesNo) != mrYes) return;
  if (selection) {
    if (Messages::MessageDlg(QStringLiteral("ACHTUNG\rIn dieser Löschung werden die Voreinstellungen\rvon "
                                            "Kundennummern, Datum oder Rechnungsnummern \rberücksichtigt! (alle "
                                            "angezeigten werden gelöscht!)\rSelektiertes Rechnungsjournal löschen?"),
                             TMsgDlgType::mtWarning, mbYesNo) != mrYes)
      return;
    // An empty listing skips both the deletion and the success message and goes straight back to
    // the options.
    if (!Logic.Rows.isEmpty()) {
      const bool ok = Logic.DeleteListed(*JOU_RNeu);
      // The model is reset before the result is examined, since the rows may have changed even if
      // the deletion failed. On failure the delete mode stays open with the rows that Logic holds.
      ShowRows();
      if (!ok) return;
      Messages::MessageDlg(QStringLiteral("Rechnungsjournal selektiert gelöscht!"), TMsgDlgType::mtInformation, mbOK);
    }
  } else {
    if (Messages::MessageDlg(QStringLiteral("ACHTUNG\rRechnungsjournal gesamt löschen?"), TMsgDlgType::mtWarning,
                             mbYesNo) != mrYes)
      return;
    if (!Logic.DeleteAll(*JOU_RNeu)) return;
    Messages::MessageDlg(QStringLiteral("Rechnungsjournal gelöscht!"), TMsgDlgType::mtInformation, mbOK);
  }
  ShowDeleteSelection(true);
}

void TREC_Journal::Button_LoeschauswahlClick() { LoadDeleteSelection(); }

// Reads the controls, switches to the table and then fills it. The switch comes first because it
// disarms and moves the focus, while the rows are shown and the first one selected once they are
// loaded. With an empty result SetCurrentRow(0) does nothing. The wait cursor is taken back before
// the message about the row limit, so the user doesn't meet it over the box.
void TREC_Journal::LoadDeleteSelection() {
  if (!JOU_RNeu->IsOpen()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ReadSelection();
  ShowDeleteSelection(false);
  Logic.LoadDeleteSelection(*JOU_RNeu);
  ShowRows();
  SetCurrentRow(0);
  QApplication::restoreOverrideCursor();
  if (Logic.Truncated)
    Messages::MessageDlg(QStringLiteral("Es werden nur die ersten %1 Einträge angezeigt.").arg(TRECJournalLogic::kRowLimit),
                         TMsgDlgType::mtInformation, mbOK);
}

// The argument is the reverse of the mode: false enters the delete mode, true leaves it.
// Button_Loeschen and Button_Beenden remain visible in both modes and choose their action by the
// state. Leaving empties the rows, so a later entry has to load them again.
void TREC_Journal::ShowDeleteSelection(bool leave) {
  FDeleteMode = !leave;
  PanelOptionen->setVisible(leave);
  PanelLoesch->setVisible(!leave);
  for (QPushButton* b : {Button_Anzeigen, Button_Drucken, Button_Loeschauswahl, SBMandant}) b->setVisible(leave);
  Disarm();
  if (leave) {
    Logic.Rows.clear();
    ShowRows();
  } else {
    // The table needs the focus for its event filter to receive Delete and Escape.
    OvcTable1->setFocus();
  }
}

// Needed after rows were added or removed. The reset loses the current row, which the caller sets
// again where it matters. FArmedRow becomes -1, which matches no row, so the next Delete arms
// afresh even if FArmed is still true.
void TREC_Journal::ShowRows() {
  Model->SetRows(&Logic.Rows);
  FArmedRow = -1;
}

int TREC_Journal::CurrentRow() const {
  const QModelIndex i = OvcTable1->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// Ignores a row outside the list, so callers may pass -1 or a row that was just deleted.
void TREC_Journal::SetCurrentRow(int row) {
  if (row < 0 || row >= Model->rowCount()) return;
  OvcTable1->setCurrentIndex(Model->index(row, 0));
}

// Takes back what arming set in three places: the window's two fields, the model's red row, and
// the table's hint, status tip and selection colour.
void TREC_Journal::Disarm() {
  FArmed = false;
  FArmedRow = -1;
  Model->SetArmedRow(-1);
  OvcTable1->setProperty("Hint", QString());
  OvcTable1->setStatusTip(QString());
  OvcTable1->setStyleSheet(QString());
}

// The first press arms the row and returns; a second press on that row goes on to the deletion.
// After arming row 3 and moving to row 4, the row change disarms, so Delete on row 4 arms again.
// An entry with neither account nor name skips the arming and goes straight on.
void TREC_Journal::DeleteCurrentEntry() {
  const int row = CurrentRow();
  if (row < 0 || row >= Logic.Rows.size()) return;
  const TJournalRow& r = Logic.Rows[row];
  const bool empty = r.DebKonto.isEmpty() && r.DebName.isEmpty();
  if (!(FArmed && FArmedRow == row) && !empty) {
    FArmed = true;
    FArmedRow = row;
    Model->SetArmedRow(row);
    OvcTable1->setStyleSheet(QStringLiteral("QTableView { selection-background-color: #FF0000; }"));
    OvcTable1->setProperty("Hint", kArmedHint);
    OvcTable1->setStatusTip(kArmedHint.mid(1));
    return;
  }
  // Keeps the table from painting between the change of the rows and the reset of its model. It
  // must be switched on again below, so no return may be placed in between.
  OvcTable1->setUpdatesEnabled(false);
  // The question is handed over as a callback that returns true for Yes alone, which lets Logic
  // decide when to ask it.
  Logic.DeleteRow(*JOU_RNeu, row, [] {
    return Messages::MessageDlg(QStringLiteral("Journaleintrag löschen!?"), TMsgDlgType::mtConfirmation, mbYesNo) ==
           mrYes;
  });
  ShowRows();
  // Selects the row that moved up, or the new last one: deleting row 4 of five gives min(4, 3) =
  // 3. With no rows left the result is -1 and is ignored. After a No the same row is selected
  // again, but it is no longer armed.
  SetCurrentRow(std::min(row, int(Logic.Rows.size()) - 1));
  OvcTable1->setUpdatesEnabled(true);
  Disarm();
}

// The caller owns the menu and has to free it; the window is its parent as well. Action texts are
// UTF-8 literals, hence fromUtf8. Each action finds its row when triggered, not when the menu is
// built.
QMenu* TREC_Journal::BuildContextMenu() {
  auto* menu = new QMenu(this);
  menu->setToolTipsVisible(true);
  auto add = [this, menu](const char* caption, const char* hint, std::function<void()> action) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setToolTip(QString::fromUtf8(hint));
    a->setStatusTip(QString::fromUtf8(hint));
    connect(a, &QAction::triggered, this, std::move(action));
  };
  add("Alle Kennzeichen \"OP-Übergabe erfolgt\" zurücksetzen",
      "Setzt die Kennzeichnung \"OP-Übergabe\" für alle Journaleinträge zurück.", [this] { ResetAllOPFlags(); });
  add("Aktuelles Kennzeichen \"OP-Übergabe erfolgt\" zurücksetzen",
      "Setzt das Kennzeichen \"OP-Übergabe\" für den aktuellen Journaleintrag zurück.", [this] { ResetCurrentOPFlag(); });
  add("Alle Kennzeichen \"Debitorumsatz verbucht\" zurücksetzen",
      "Setzt die Kennzeichnung \"Deb.Umsatz verbucht\" für alle Journaleinträge zurück.",
      [this] { ResetAllTurnoverFlags(); });
  add("Aktuelles Kennzeichen \"Debitorumsatz verbucht\" zurücksetzen",
      "Setzt das Kennzeichen \"Deb.Umsatz verbucht\" für den aktuellen Journaleintrag zurück.",
      [this] { ResetCurrentTurnoverFlag(); });
  add("Alle Kennzeichen \"Fibuübergabe verbucht\" zurücksetzen",
      "Setzt die Kennzeichnung \"Fibuübergabe verbucht\" für alle Journaleinträge zurück.",
      [this] { ResetAllAccountingFlags(); });
  add("Aktuelles Kennzeichen \"Fibuübergabe verbucht\" zurücksetzen",
      "Setzt das Kennzeichen \"Fibuübergabe verbucht\" für den aktuellen Journaleintrag zurück.",
      [this] { ResetCurrentAccountingFlag(); });
  menu->addSeparator();
  add("Kostenträger bearbeiten", "Ermöglicht die Bearbeitung der Spalte \"Kostenträger\".",
      [this] { EditEntryField(TRECJournalLogic::efCostUnit); });
  add("Kostenstelle bearbeiten", "Ermöglicht die Bearbeitung der Spalte \"Kostenstelle\".",
      [this] { EditEntryField(TRECJournalLogic::efCostCentre); });
  add("Erlöskonto bearbeiten", "Ermöglicht die Bearbeitung der Spalte \"Erlöskonto\".",
      [this] { EditEntryField(TRECJournalLogic::efRevenueAccount); });
  return menu;
}

void TREC_Journal::ResetAll(TRECJournalLogic::TFlag flag) {
  const char* question = flag == TRECJournalLogic::fOpenItems
                             ? "Alle Kennzeichen \"Offene Posten verbucht\" zurücksetzen?"
                         : flag == TRECJournalLogic::fTurnover ? "Alle Kennzeichen \"Kundenumsatz verbucht\" zurücksetzen?"
                                                               : "Alle Kennzeichen \"Fibu verbucht\" zurücksetzen?";
  if (Messages::MessageDlg(QString::fromUtf8(question), TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes) return;
  // Noted before Refresh, whose reset clears the current row. Setting it again counts as a row
  // change and so disarms an armed entry too.
  const int row = CurrentRow();
  Logic.ResetAll(*JOU_RNeu, flag);
  Model->Refresh();
  SetCurrentRow(row);
}

// Works without a question, unlike ResetAll, since a single entry is affected. With no current row
// it does nothing.
void TREC_Journal::ResetCurrent(TRECJournalLogic::TFlag flag) {
  const int row = CurrentRow();
  if (row < 0) return;
  Logic.ResetCurrent(*JOU_RNeu, row, flag);
  Model->Refresh();
  SetCurrentRow(row);
}

// Reads the present value, offers it for editing and writes the result. It stops if no row is
// current, the value can't be read or the input is cancelled. The message shows the text handed
// back by WriteField instead of the typed one. No refresh follows because the table has no column
// for these fields.
void TREC_Journal::EditEntryField(int field) {
  const int row = CurrentRow();
  const auto f = TRECJournalLogic::TField(field);
  QString value;
  if (row < 0 || !Logic.CurrentValue(*JOU_RNeu, row, f, value)) return;
  const QString label = TRECJournalLogic::FieldLabel(f);
  if (!InputQuery || !InputQuery(label + QStringLiteral(" bearbeiten"), QStringLiteral("Geben Sie den neuen Wert ein."), value))
    return;
  QString back;
  if (Logic.WriteField(*JOU_RNeu, row, f, value, back) == TRECJournalLogic::erWritten)
    Messages::MessageDlg(QStringLiteral("Änderung wurde gespeichert.\r\nNeuer Wert: ") + back,
                         TMsgDlgType::mtInformation, mbOK);
}

// In the delete mode this leads back to the options, and a second click then closes. Inside an MDI
// area the frame is closed, which closes this window along with it.
void TREC_Journal::Button_BeendenClick() {
  if (FDeleteMode) {
    ShowDeleteSelection(true);
    return;
  }
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()); frame && frame->widget() == this)
    frame->close();
  else
    close();
}

// Handles Escape when the focus is on a control that passes the key up, such as a button; in the
// table the event filter takes it first.
void TREC_Journal::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FDeleteMode) {
    ShowDeleteSelection(true);
    return;
  }
  QWidget::keyPressEvent(event);
}

// Returning true ends the handling, so the table doesn't act on the key itself. Escape needs no
// test of the mode here because the table is visible in the delete mode alone.
bool TREC_Journal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == OvcTable1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Delete) {
      DeleteCurrentEntry();
      return true;
    }
    if (k->key() == Qt::Key_Escape) {
      ShowDeleteSelection(true);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Saves the position while the window still exists; the deletion on close comes after this
// handler.
void TREC_Journal::closeEvent(QCloseEvent* event) {
  if (JOU_RNeu) JOU_RNeu->Close();
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}

// The window is made without a parent, so the opener's side has to place it. A null opener is
// accepted and registers nothing.
void RegisterJournalWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(20, [](const TOpenRequest&) -> QWidget* { return new TREC_Journal; });
}
