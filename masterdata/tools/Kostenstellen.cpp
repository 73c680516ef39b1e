/*
 * Shows the cost centres in a read-only grid and drives new, changed and deleted entries through
 * three modes: Browse, Edit and Delete. Every change goes into the in-memory list FDatei; the data
 * file is read at the first show and written when the window closes. The grid model holds no copy
 * of the list, so each change to the list is followed by a model reset and then a new choice of
 * the active row. SetMode decides which buttons are visible, and ShowActive copies the active
 * entry into the fields, except where the user may be typing.
 */
#include "Kostenstellen.h"

#include "BTRVIParams.h"
#include "FieldExits.h"
#include "FormPosition.h"
#include "Messages.h"
#include "WindowClose.h"

#include <QAbstractTableModel>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {

// Reads straight from the window's list at each request, so the list must outlive the model and a
// change to it must be followed by Reset(). The grid can mark one row as about to be deleted by
// painting it red.
class TKostenstellenModel : public QAbstractTableModel {
 public:
  TKostenstellenModel(TKostenstellenDatei* datei, QObject* parent)
      : QAbstractTableModel(parent), FDatei(datei) {}
  // The table is flat: a valid parent is a cell, and cells have no children.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FDatei->Count(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex& index, int role) const override {
    // A row beyond the list can be asked for between a removal and the reset that follows it; it
    // yields an empty value instead of a read past the end.
    if (!index.isValid() || index.row() >= FDatei->Count()) return {};
    const TKostenstelle& e = FDatei->Entries()[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
      switch (index.column()) {
        case 0: return e.Nr;
        case 1: return e.Suchbegriff;
        case 2: return e.Bezeichnung;
        default: return e.Beschreibung;
      }
    }
    // The column is not tested, so the whole armed row turns red.
    if (role == Qt::BackgroundRole && Armed && index.row() == ArmedRow) return QColor(Qt::red);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
      case 0: return QStringLiteral("Nr");
      case 1: return QStringLiteral("Suchbegriff");
      case 2: return QStringLiteral("Bezeichnung");
      default: return QStringLiteral("Beschreibung");
    }
  }
  // A reset also drops the view's current index. Callers that need the active row afterwards must
  // note it before and set it again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // Repaints all rows and not just the given one, because the row armed before has to lose its
  // colour too. With an empty list there is no valid index to report, so no signal is sent.
  void Arm(bool on, int row) {
    Armed = on;
    ArmedRow = row;
    if (rowCount() > 0) emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, 3));
  }

 private:
  TKostenstellenDatei* FDatei;
  bool Armed = false;
  int ArmedRow = -1;
};

// The commands sit in a box layout, not a QToolBar: a tool bar keeps a widget it holds visible
// whatever the widget says, and moves what does not fit into its overflow menu.
QToolButton* Button(QWidget* bar, const QString& text, const QString& hint) {
  auto* b = new QToolButton(bar);
  b->setText(text);
  b->setToolTip(hint);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->layout()->addWidget(b);
  return b;
}

}  // namespace

TKostenstellen::TKostenstellen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Kostenstellen"));
  setWindowTitle(QStringLiteral("Kostenstellen"));
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(450, 225);

  FToolBar = new QWidget(this);
  FToolBar->setObjectName(QStringLiteral("Steuerung"));
  auto* barLayout = new QHBoxLayout(FToolBar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  B_Neu = Button(FToolBar, QStringLiteral("&Neu"), QStringLiteral("Neue Daten erfassen."));
  B_Aendern = Button(FToolBar, QStringLiteral("&Ändern"), QString());
  B_Suchen = Button(FToolBar, QStringLiteral("S&uchen"), QString());
  B_Loeschen = Button(FToolBar, QStringLiteral("&Löschen"), QStringLiteral("Den angezeigten Datensatz LÖSCHEN!"));
  // Carries the same caption as the first delete button and takes its place in Delete mode, so
  // that deleting needs two clicks on differently wired buttons.
  B_LoeschenOk = Button(FToolBar, QStringLiteral("&Löschen"), QStringLiteral("Wollen Sie WIRKLICH löschen? ..nochmal bestätigen!"));
  B_LoeschenAbbruch = Button(FToolBar, QStringLiteral("&Abbruch"), QStringLiteral("Den Löschvorgang abbrechen"));
  B_Speichern = Button(FToolBar, QStringLiteral("&Speichern"), QStringLiteral("Die Daten speichern"));
  B_Abbruch = Button(FToolBar, QStringLiteral("&Abbruch"), QStringLiteral("Daten nicht speichern"));
  B_Ausgabe = Button(FToolBar, QStringLiteral("&Ausgabe"), QString());
  // The spacer takes the rest of the row, so that "Beenden" sits at the right edge.
  barLayout->addStretch(1);
  B_Beenden = Button(FToolBar, QStringLiteral("Be&enden"), QStringLiteral("Lohnartenverwaltung beenden!"));

  FModel = new TKostenstellenModel(&FDatei, this);
  Grid = new QTableView(this);
  Grid->setModel(FModel);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The column heads are the grid's own, so that each stands over its column at any width.
  Grid->horizontalHeader()->setHighlightSections(false);
  Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Grid->horizontalHeader()->setStretchLastSection(true);
  // The grid and both search fields send their events through eventFilter, which handles Return in
  // all three and clears a search field on entry.
  Grid->installEventFilter(this);

  SucheNr = new QLineEdit(this);
  SucheNr->setMaxLength(8);
  SucheBegriff = new QLineEdit(this);
  SucheBegriff->setMaxLength(20);
  SucheNr->installEventFilter(this);
  SucheBegriff->installEventFilter(this);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(SucheNr);
  searchRow->addWidget(SucheBegriff, 1);

  WorkPanel = new QWidget(this);
  E_Nr = new QLineEdit(WorkPanel);
  E_Nr->setMaxLength(8);
  E_Such = new QLineEdit(WorkPanel);
  E_Such->setMaxLength(16);
  E_Bez = new QLineEdit(WorkPanel);
  E_Bez->setMaxLength(30);
  E_Beschr = new QLineEdit(WorkPanel);
  E_Beschr->setMaxLength(50);
  auto* form = new QFormLayout(WorkPanel);
  form->addRow(QStringLiteral("Nummer:"), E_Nr);
  form->addRow(QStringLiteral("Suchbegriff:"), E_Such);
  form->addRow(QStringLiteral("Bezeichnung:"), E_Bez);
  form->addRow(QStringLiteral("Beschreibung:"), E_Beschr);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid, 1);
  layout->addLayout(searchRow);
  layout->addWidget(WorkPanel);
  layout->addWidget(FToolBar);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");

  connect(B_Neu, &QToolButton::clicked, this, &TKostenstellen::B_NeuClick);
  connect(B_Aendern, &QToolButton::clicked, this, &TKostenstellen::B_AendernClick);
  connect(B_Suchen, &QToolButton::clicked, this, [this] { SucheNr->setFocus(); });
  connect(B_Loeschen, &QToolButton::clicked, this, &TKostenstellen::B_LoeschenClick);
  connect(B_LoeschenOk, &QToolButton::clicked, this, &TKostenstellen::B_LoeschenOkClick);
  connect(B_LoeschenAbbruch, &QToolButton::clicked, this, &TKostenstellen::B_AbbruchClick);
  connect(B_Speichern, &QToolButton::clicked, this, &TKostenstellen::B_SpeichernClick);
  connect(B_Abbruch, &QToolButton::clicked, this, &TKostenstellen::B_AbbruchClick);
  connect(B_Beenden, &QToolButton::clicked, this, [this] { CloseWorkingWindow(this); });
  connect(Grid, &QTableView::doubleClicked, this, [this] {
    if (FMode == TMode::Browse) B_AendernClick();
  });
  // setModel gives the grid its selection model, so this connection has to come after it.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowActive(); });
  connect(E_Nr, &QLineEdit::editingFinished, this, &TKostenstellen::E_NrExit);
  // textEdited fires for the user's typing only. ShowActive sets these fields by program, and with
  // textChanged that would start a search of its own.
  connect(SucheNr, &QLineEdit::textEdited, this, [this](const QString& t) { SearchTyped(0, t); });
  connect(SucheBegriff, &QLineEdit::textEdited, this, [this](const QString& t) { SearchTyped(1, t); });

  WorkPanel->hide();
  SetMode(TMode::Browse);
}

TKostenstellen::~TKostenstellen() { DisconnectFieldExits(this); }

// Reads the file anew and selects the first entry. A failed load leaves the list empty, so
// SetActiveRow(0) then finds no row and clears the fields.
void TKostenstellen::Reload() {
  if (!FDatei.Load(TKostenstellenDatei::Location()) && !FDatei.LastError().isEmpty())
    Messages::ShowError(QStringLiteral("Die Kostenstellen konnten nicht gelesen werden.\r\r") + FDatei.LastError());
  static_cast<TKostenstellenModel*>(FModel)->Reset();
  SetActiveRow(0);
}

void TKostenstellen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window can be shown more than once. Loading again would replace the list and lose changes
  // that have not been written yet.
  if (FLoaded) return;
  FLoaded = true;
  FPosition->RestorePosition();
  Reload();
  WorkPanel->hide();
  SetMode(TMode::Browse);
}

// The row of the grid's current index, or -1 when there is none, as with an empty list.
int TKostenstellen::ActiveRow() const { return Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1; }

// Any row outside the list, -1 included, clears the selection and the fields. ShowActive is called
// directly as well, because the grid does not signal when the row stays the same, for instance
// when the entry shown has just been changed.
void TKostenstellen::SetActiveRow(int row) {
  if (row < 0 || row >= FDatei.Count()) {
    Grid->setCurrentIndex(QModelIndex());
    ShowActive();
    return;
  }
  Grid->setCurrentIndex(FModel->index(row, 0));
  ShowActive();
}

void TKostenstellen::ShowActive() {
  const int row = ActiveRow();
  // Without an active row an empty entry stands in, which blanks the fields.
  const TKostenstelle e = row >= 0 ? FDatei.Entries()[static_cast<size_t>(row)] : TKostenstelle{};
  // In Edit mode the panel holds input that is not stored yet, so it must not be overwritten.
  if (FMode == TMode::Browse || FMode == TMode::Delete) {
    E_Nr->setText(e.Nr);
    E_Such->setText(e.Suchbegriff);
    E_Bez->setText(e.Bezeichnung);
    E_Beschr->setText(e.Beschreibung);
  }
  // The search field with the focus keeps what the user has typed so far; the other one follows
  // the entry found.
  if (!SucheNr->hasFocus()) SucheNr->setText(e.Nr);
  if (!SucheBegriff->hasFocus()) SucheBegriff->setText(e.Suchbegriff);
}

// Sets the mode and the visible buttons only. Panel, grid and number field are switched by the
// callers, which must put them back when they return to Browse.
void TKostenstellen::SetMode(TMode mode) {
  FMode = mode;
  const bool browse = mode == TMode::Browse;
  B_Neu->setVisible(browse);
  B_Aendern->setVisible(browse);
  B_Suchen->setVisible(browse);
  B_Loeschen->setVisible(browse);
  B_LoeschenOk->setVisible(mode == TMode::Delete);
  B_LoeschenAbbruch->setVisible(mode == TMode::Delete);
  B_Speichern->setVisible(mode == TMode::Edit);
  B_Abbruch->setVisible(mode == TMode::Edit);
  B_Ausgabe->setVisible(false);
}

// Moves to the first entry whose number (field 0) or search term (field 1) starts with the text.
// Without a match the selection stays where it is.
void TKostenstellen::SearchTyped(int field, const QString& text) {
  // The search fields stay enabled while an entry is edited or deleted, so the mode is checked
  // here to keep the active row in place.
  if (FMode != TMode::Browse || text.isEmpty()) return;
  const int row = ActiveRow();
  if (row >= 0) {
    const TKostenstelle& e = FDatei.Entries()[static_cast<size_t>(row)];
    // Search terms may repeat. If the active entry already matches in full, it stays active
    // instead of giving way to an earlier entry with the same term.
    if ((field == 0 ? e.Nr : e.Suchbegriff) == text) return;
  }
  const int found = FDatei.FindPrefix(field, text);
  if (found < 0) return;
  SetActiveRow(found);
  Grid->scrollTo(FModel->index(found, 0), QAbstractItemView::PositionAtTop);
}

bool TKostenstellen::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == SucheNr || watched == SucheBegriff) && event->type() == QEvent::FocusIn) {
    // Each search starts empty. The event is not consumed, so the field still takes the focus as
    // usual.
    static_cast<QLineEdit*>(watched)->clear();
  } else if ((watched == SucheNr || watched == SucheBegriff) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      const int row = ActiveRow();
      if (row >= 0) {
        const TKostenstelle& e = FDatei.Entries()[static_cast<size_t>(row)];
        // Return completes the typed prefix to the full value of the active entry: with "42" typed
        // and entry "4200" active, the field shows "4200". ShowActive left this field alone while
        // it had the focus.
        static_cast<QLineEdit*>(watched)->setText(watched == SucheNr ? e.Nr : e.Suchbegriff);
      }
      Grid->setFocus();
      return true;
    }
  } else if (watched == Grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Return opens the entry for changing, as a double click does, but only in Browse; in Delete
    // mode it must not switch to editing.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && FMode == TMode::Browse) {
      B_AendernClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Opens the empty panel for a new entry. The grid is locked so that the active row cannot change
// meanwhile, and the focus is set last because disabling the grid may move it.
void TKostenstellen::B_NeuClick() {
  FNewEntry = true;
  SetMode(TMode::Edit);
  for (QLineEdit* e : {E_Nr, E_Such, E_Bez, E_Beschr}) e->clear();
  E_Nr->setEnabled(true);
  WorkPanel->show();
  Grid->setEnabled(false);
  E_Nr->setFocus();
}

// Opens the active entry for changing. The number is locked because it identifies the entry: Store
// finds the old entry by it and replaces that one.
void TKostenstellen::B_AendernClick() {
  if (ActiveRow() < 0) return;
  FNewEntry = false;
  // Must run before the switch to Edit, since ShowActive does not fill the panel in that mode.
  ShowActive();
  SetMode(TMode::Edit);
  WorkPanel->show();
  E_Nr->setEnabled(false);
  Grid->setEnabled(false);
  E_Such->setFocus();
}

// Checks a new number as soon as its field is left. A changed entry is skipped because its own
// number is naturally in the list, and Browse because the field then merely shows a stored entry.
void TKostenstellen::E_NrExit() {
  if (FMode == TMode::Browse || !FNewEntry) return;
  if (FDatei.IndexOf(E_Nr->text()) < 0) return;
  Messages::ShowWarning(TKostenstellenDatei::CheckMessage(TKostenstellenDatei::TStoreCheck::NumberExists));
  E_Nr->clear();
  E_Nr->setFocus();
}

// Checks the input and stores it in the list. On a refusal the window stays in Edit with the input
// kept, and the focus goes to the field at fault where there is one.
void TKostenstellen::B_SpeichernClick() {
  const TKostenstelle entry{E_Nr->text(), E_Such->text(), E_Bez->text(), E_Beschr->text()};
  const auto check = FDatei.CheckStore(entry, FNewEntry);
  switch (check) {
    case TKostenstellenDatei::TStoreCheck::Ok: break;
    case TKostenstellenDatei::TStoreCheck::EmptySearchTerm:
      Messages::ShowWarning(TKostenstellenDatei::CheckMessage(check));
      E_Such->setFocus();
      return;
    case TKostenstellenDatei::TStoreCheck::EmptyNumber:
      Messages::ShowInformation(TKostenstellenDatei::CheckMessage(check));
      E_Nr->setFocus();
      return;
    case TKostenstellenDatei::TStoreCheck::NumberExists:
      Messages::ShowWarning(TKostenstellenDatei::CheckMessage(check));
      E_Nr->setFocus();
      return;
    case TKostenstellenDatei::TStoreCheck::Full:
      Messages::ShowError(TKostenstellenDatei::CheckMessage(check));
      return;
  }
  // Store repeats the check that has just passed and returns the sorted position, which for a new
  // entry may be anywhere in the grid.
  const int row = FDatei.Store(entry, FNewEntry);
  static_cast<TKostenstellenModel*>(FModel)->Reset();
  // Browse comes before hiding the panel: if the number field loses the focus then, E_NrExit would
  // otherwise find the number just stored and report it as a duplicate. It also lets SetActiveRow
  // fill the panel fields.
  SetMode(TMode::Browse);
  Grid->setEnabled(true);
  WorkPanel->hide();
  E_Nr->setEnabled(true);
  SetActiveRow(row);
  Grid->setFocus();
}

// The first of two steps: it only colours the row and swaps the buttons. The list changes in
// B_LoeschenOkClick.
void TKostenstellen::B_LoeschenClick() {
  if (ActiveRow() < 0) return;
  SetMode(TMode::Delete);
  static_cast<TKostenstellenModel*>(FModel)->Arm(true, ActiveRow());
}

void TKostenstellen::B_LoeschenOkClick() {
  // Read before the reset, which clears the grid's current index.
  const int row = ActiveRow();
  static_cast<TKostenstellenModel*>(FModel)->Arm(false, -1);
  FDatei.Remove(row);
  static_cast<TKostenstellenModel*>(FModel)->Reset();
  SetMode(TMode::Browse);
  // The entry that moved up becomes active, or the new last one: after deleting row 4 of five
  // entries, min(4, 3) gives 3. After the only entry is gone, min(0, -1) gives -1 and the fields
  // are cleared.
  SetActiveRow(std::min(row, FDatei.Count() - 1));
  Grid->setFocus();
}

// Ends both Edit and Delete, so it undoes the settings of either. The list was not touched yet;
// ShowActive, called once Browse is set, puts the stored values back over the discarded input.
void TKostenstellen::B_AbbruchClick() {
  static_cast<TKostenstellenModel*>(FModel)->Arm(false, -1);
  SetMode(TMode::Browse);
  Grid->setEnabled(true);
  WorkPanel->hide();
  E_Nr->setEnabled(true);
  ShowActive();
  Grid->setFocus();
}

// Writes the list before the window may close. An unchanged list is not written.
void TKostenstellen::closeEvent(QCloseEvent* event) {
  auto result = FDatei.WriteBack(false);
  if (result == TKostenstellenDatei::TWriteResult::ChangedElsewhere) {
    // If the user says no, the result stays ChangedElsewhere: the window closes, the file keeps
    // the other workstation's data and the changes made here are dropped. Yes writes this list
    // over it.
    if (Messages::MessageDlg(TKostenstellenDatei::ChangedElsewhereQuestion(), TMsgDlgType::mtConfirmation,
                             mbYesNo) == mrYes)
      result = FDatei.WriteBack(true);
  }
  if (result == TKostenstellenDatei::TWriteResult::Failed) {
    Messages::ShowError(TKostenstellenDatei::WriteFailedMessage());
    // The window stays open with the list still in memory, so closing can be tried again.
    event->ignore();
    return;
  }
  FPosition->SavePosition();
  event->accept();
}
