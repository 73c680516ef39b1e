/*
 * Looks up a position of one project either directly by its numbers or by walking the document
 * chain and comparing text fragments, and leaves the record position in ResultPosition. Both ways,
 * and the detail pane, move the same table view, tPOSSuch. The walk pumps events, so clicks and
 * keys arrive while it runs; FSearching marks that time. A request to close then only sets
 * AbortSearch and FPendingClose, and the walk carries it out after its last step. The caller sets
 * SearchKey and StartPosition before a search and reads ResultPosition after the dialog has
 * closed.
 */
#include "PosSearchDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "EditorLogic.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "TSystemInfo.h"
#include "TVAccess.h"

namespace {
// The order must match the header labels and the order in which FragmentSearch fills a row;
// psColumnCount gives the model its width.
enum TPosSearchColumn { psKommNr, psPosNr, psSelbst, psBez1, psBez2, psPreis, psColumnCount };

QString PosSearchField(const TVAccess& v, const char* name) { return v.FieldValue(QString::fromLatin1(name)); }
// Text that is not a number, an empty field included, counts as 0, so a missing price is shown as
// zero.
double PosSearchNumber(const TVAccess& v, const char* name) {
  double value = 0;
  return GermanFormat::TryStrToFloat(PosSearchField(v, name), value) ? value : 0;
}
}  // namespace

int32_t FindPositionByNumber(TVAccess& positions, const QString& searchKey, const QString& los, const QString& titel,
                             const QString& pos) {
  // The numbers are brought to the widths of the key fields first, two characters for the lot and
  // ten for the others, because the index compares whole fields.
  const QString wantLos = TForm_Controll::LeftJustify(los, 2);
  const QString wantTitel = TForm_Controll::JustifyKey(titel, 10);
  const QString wantPos = TForm_Controll::JustifyKey(pos, 10);
  const QString wantKey = TForm_Controll::LeftJustify(searchKey, 10);
  // Clearing first keeps values of the previously read record out of the search key. The view's
  // current record is lost, so a caller that still needs it must read it again.
  positions.ClearBuffer();
  positions.SetIndexNumber(1);
  positions.SetFieldValue(QStringLiteral("KOMMNR"), wantKey);
  positions.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  positions.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  positions.SetFieldValue(QStringLiteral("LOSNR"), wantLos);
  positions.SetFieldValue(QStringLiteral("TITELNR"), wantTitel);
  positions.SetFieldValue(QStringLiteral("POSNR"), wantPos);
  if (positions.GetGreaterOrEqual() != 0) return 0;
  // The next key may be a same-numbered position of another title, lot or project: every key
  // field must match, not the position number alone.
  const auto same = [&](const char* field, const QString& want) {
    // Both sides are trimmed, so padding at the ends does not matter, while blanks inside a number
    // still count.
    return PosSearchField(positions, field).trimmed() == want.trimmed();
  };
  if (!same("KOMMNR", wantKey) || !same("KZ", QStringLiteral("P")) || !same("LOSNR", wantLos) ||
      !same("TITELNR", wantTitel) || !same("POSNR", wantPos))
    return 0;
  return positions.Position();
}

TPosSearchDlg::TPosSearchDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PosSearchDlg"));
  setWindowTitle(QStringLiteral("Positionssuche"));
  setMinimumSize(425, 275);
  resize(640, 420);
  FFormPosition = new TFormPosition(this);
  FFormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FFormPosition->Bereich = QStringLiteral("PosSuchDlg");

  auto* main = new QVBoxLayout(this);
  auto* direct = new QHBoxLayout;
  direct->addWidget(new QLabel(QStringLiteral("Direktsuche"), this));
  EE_Los = new QLineEdit(this);
  EE_Titel = new QLineEdit(this);
  EE_Position = new QLineEdit(this);
  const std::pair<const char*, QLineEdit*> edits[] = {{"Los:", EE_Los}, {"Titel:", EE_Titel}, {"Position:", EE_Position}};
  for (const auto& [label, edit] : edits) {
    direct->addWidget(new QLabel(QString::fromUtf8(label), this));
    direct->addWidget(edit);
  }
  EE_Los->setMaxLength(2);
  EE_Titel->setMaxLength(10);
  EE_Position->setMaxLength(10);
  auto* suchen = new QPushButton(QStringLiteral("&Suchen"), this);
  // Push buttons in a QDialog are auto-default; left that way, Enter in a line edit could press
  // one of them.
  suchen->setAutoDefault(false);
  connect(suchen, &QPushButton::clicked, this, &TPosSearchDlg::TButtonSaveClick);
  direct->addWidget(suchen);
  main->addLayout(direct);

  auto* frag = new QHBoxLayout;
  frag->addWidget(new QLabel(QStringLiteral("Positionsfragmentsuche"), this));
  CB_gk = new QCheckBox(QStringLiteral(" keine Unterscheidung Groß- / Kleinschrift"), this);
  CB_gk->setToolTip(QStringLiteral("keine Unterscheidung Groß- / Kleinschrift"));
  CB_gk->setChecked(true);
  frag->addWidget(CB_gk);
  FragSuch = new QLineEdit(this);
  FragSuch->setToolTip(QStringLiteral("Fragmente durch Leerzeichen getrennt eingeben!"));
  FragSuch->setStatusTip(QStringLiteral("Suchen = RETURN; Auswahlliste = TAB; ESC = Beenden!"));
  frag->addWidget(FragSuch, 1);
  main->addLayout(frag);

  auto* split = new QSplitter(this);
  FModel = new QStandardItemModel(0, psColumnCount, this);
  FModel->setHorizontalHeaderLabels({QStringLiteral("KommNr"), QStringLiteral("PosNr"), QStringLiteral("selbst"),
                                     QStringLiteral("Bez1"), QStringLiteral("Bez2"), QStringLiteral("Preis")});
  GridPosFrag = new QTableView(split);
  GridPosFrag->setModel(FModel);
  // The hidden columns still carry data: ShowDetails reads the record position from psSelbst.
  GridPosFrag->setColumnHidden(psKommNr, true);
  GridPosFrag->setColumnHidden(psSelbst, true);
  GridPosFrag->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridPosFrag->setSelectionMode(QAbstractItemView::SingleSelection);
  GridPosFrag->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridPosFrag->verticalHeader()->hide();
  InfoEdit = new QPlainTextEdit(split);
  InfoEdit->setReadOnly(true);
  split->addWidget(GridPosFrag);
  split->addWidget(InfoEdit);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  main->addWidget(split, 1);
  connect(GridPosFrag->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // While the fragment field has the focus, FDetailsAttached is false and a change of
            // row reads no record.
            if (FDetailsAttached && current.isValid()) ShowDetails(current.row());
          });
  connect(GridPosFrag, &QTableView::doubleClicked, this, &TPosSearchDlg::SBUebernahmeClick);

  Progress = new QProgressBar(this);
  Progress->setRange(0, 100);
  Progress->setValue(0);
  main->addWidget(Progress);
  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  const int widths[3] = {125, 110, 50};
  const char* texts[3] = {"Dateieinträge: ", "gefunden:", ""};
  for (int i = 0; i < 3; ++i) {
    FPanels[i] = new QLabel(QString::fromUtf8(texts[i]), status);
    FPanels[i]->setMinimumWidth(widths[i]);
    status->addWidget(FPanels[i], i == 2 ? 1 : 0);
  }
  main->addWidget(status);

  auto* bottom = new QHBoxLayout;
  auto* nahme = new QPushButton(QStringLiteral("Über&nahme"), this);
  nahme->setStatusTip(QStringLiteral("Projekt übernehmen"));
  nahme->setAutoDefault(false);
  auto* ende = new QPushButton(QStringLiteral("Be&enden"), this);
  ende->setStatusTip(QStringLiteral("Dokument nicht öffen"));
  ende->setAutoDefault(false);
  connect(nahme, &QPushButton::clicked, this, &TPosSearchDlg::SBUebernahmeClick);
  connect(ende, &QPushButton::clicked, this, &TPosSearchDlg::TButtonESCClick);
  bottom->addWidget(nahme);
  bottom->addStretch(1);
  bottom->addWidget(ende);
  main->addLayout(bottom);

  EE_Position->installEventFilter(this);
  FragSuch->installEventFilter(this);

  tPOSSuch = std::make_unique<TVAccess>();
  // If the table cannot be opened the dialog still shows, but the number search finds nothing, the
  // fragment search does not walk and the details stay empty.
  FOpened = FormControll && FormControll->OpenTable(20, tPOSSuch.get());
}

TPosSearchDlg::~TPosSearchDlg() = default;

int TPosSearchDlg::HitCount() const { return FModel->rowCount(); }

QString TPosSearchDlg::StatusText(int panel) const {
  return panel >= 0 && panel < 3 ? FPanels[panel]->text() : QString();
}

void TPosSearchDlg::showEvent(QShowEvent* event) {
  FFormPosition->RestorePosition();
  QDialog::showEvent(event);
}

void TPosSearchDlg::closeEvent(QCloseEvent* event) {
  if (FSearching) {
    // Closing inside the walk would free the dialog under it: stop and close afterwards.
    AbortSearch = true;
    // Closing the window in mid-walk counts as "Be&enden", even if an accept was already waiting.
    FPendingClose = 1;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// The way out for accepting and rejecting alike. During a walk it only notes the wish, and a wish
// noted earlier is kept. The window position is saved when the dialog really closes, not when
// closing is put off.
void TPosSearchDlg::done(int r) {
  if (FSearching) {
    AbortSearch = true;
    if (!FPendingClose) FPendingClose = r == QDialog::Accepted ? 2 : 1;
    return;
  }
  FFormPosition->SavePosition();
  QDialog::done(r);
}

// QDialog turns both Escape and the window's close button into reject(), so either one clears the
// result just as "Be&enden" does.
void TPosSearchDlg::reject() { TButtonESCClick(); }

bool TPosSearchDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == EE_Position && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      TButtonSaveClick();
      return true;
    }
    if (watched == FragSuch) {
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          // Enter during a walk is swallowed, so it neither restarts the search nor reaches the
          // dialog.
          if (!FSearching) FragmentSearch();
          return true;
        case Qt::Key_Tab:
          GridPosFrag->setFocus();
          return true;
        case Qt::Key_Escape:
          AbortSearch = true;
          TButtonESCClick();
          return true;
        default:
          break;
      }
    }
  }
  if (event->type() == QEvent::FocusIn && watched == FragSuch) FDetailsAttached = false;
  // The focus leaves the field before the grid receives it, so the first row chosen in the grid
  // already updates the details.
  if (event->type() == QEvent::FocusOut && watched == FragSuch) FDetailsAttached = true;
  return QDialog::eventFilter(watched, event);
}

void TPosSearchDlg::TButtonSaveClick() {
  const QString los = EE_Los->text();
  const QString titel = EE_Titel->text();
  const QString pos = EE_Position->text();
  if (los.isEmpty() && titel.isEmpty() && pos.isEmpty()) return;
  int32_t found = 0;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A table that is not open gives 0, the same as no match.
    if (FOpened) found = FindPositionByNumber(*tPOSSuch, SearchKey, los, titel, pos);
    QApplication::restoreOverrideCursor();
  }
  if (found) {
    ResultPosition = found;
  } else {
    for (int i = 0; i < 3; ++i) TSystemInfo::Beep();
  }
  CloseOnceWalked(true);
}

void TPosSearchDlg::FragmentSearch() {
  if (FSearching) return;
  // Set before anything else, because the events pumped below may bring a second Enter, which the
  // test above then turns away.
  FSearching = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FModel->removeRows(0, FModel->rowCount());
  InfoEdit->clear();
  const bool ignoreCase = CB_gk->isChecked();
  FFragments = PrepareFragments(FragSuch->text(), ignoreCase);
  // The key takes the same ten-character form as in the number search and is trimmed again,
  // because the walk compares trimmed fields.
  const QString key = TForm_Controll::LeftJustify(SearchKey, 10).trimmed();
  AbortSearch = false;
  int hits = 0;
  FPanels[1]->setText(QStringLiteral("gefunden:"));
  FPanels[2]->clear();
  Progress->setValue(0);
  // Without fragments nothing is walked: the grid stays empty and the last panel reports 0 hits.
  if (FOpened && !FFragments.isEmpty()) {
    // At least 1, since the progress divides by it.
    const int32_t total = std::max<int32_t>(1, tPOSSuch->RecordCount());
    FPanels[0]->setText(QStringLiteral("Dateieinträge: ") + QString::number(total));
    TChainWalker walk(*tPOSSuch, StartPosition);
    int walked = 0;
    // Events are pumped after every record, so Esc stops at once; the hits reach the grid, and
    // the hit count and progress are set, at most every 40 ms, which keeps the grid's work from
    // costing more than the walk itself.
    QElapsedTimer shown;
    shown.start();
    QList<QList<QStandardItem*>> pending;
    const auto showProgress = [&] {
      // appendRow hands the items to the model, which owns them from then on; until that moment
      // they are held by the list alone.
      for (const QList<QStandardItem*>& row : pending) FModel->appendRow(row);
      pending.clear();
      FPanels[1]->setText(QStringLiteral("gefunden: ") + QString::number(hits));
      // With 2000 entries and 500 walked this gives 25; the cap holds the bar at 100 should the
      // walk take more steps than the table reported.
      Progress->setValue(std::min(100, int(std::lround(100.0 / total * walked))));
      shown.restart();
    };
    while (!AbortSearch && walk.Next()) {
      // A record of another project ends the walk, even if the chain goes on.
      if (PosSearchField(*tPOSSuch, "KOMMNR").trimmed() != key) break;
      if (PosSearchField(*tPOSSuch, "KZ").trimmed() == QLatin1String("P")) {
        const QString bez1 = PosSearchField(*tPOSSuch, "POSBEZ1").trimmed();
        const QString bez2 = PosSearchField(*tPOSSuch, "POSBEZ2").trimmed();
        if (MatchAllFragments(FFragments, PrepareFragmentText(bez1, bez2, ignoreCase))) {
          QList<QStandardItem*> row;
          // The items follow the order of TPosSearchColumn. The walker's record position goes into
          // the hidden third column as text, and ShowDetails turns it back into a number.
          row << new QStandardItem(PosSearchField(*tPOSSuch, "KOMMNR").trimmed())
              << new QStandardItem(PosSearchField(*tPOSSuch, "POSNR").trimmed())
              << new QStandardItem(QString::number(walk.Position())) << new QStandardItem(bez1)
              << new QStandardItem(bez2);
          // ",0.00;-,0.00": grouped, two places, the minus in front.
          auto* price = new QStandardItem(
              GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), PosSearchNumber(*tPOSSuch, "EPREIS")));
          price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
          row << price;
          pending << row;
          ++hits;
        }
      }
      // Counts each record passed, hit or not, so that the progress measures the way covered.
      ++walked;
      if (shown.elapsed() >= 40) showProgress();
      if (OnWalkStep) OnWalkStep(walked);
      QApplication::processEvents();
    }
    // Brings in the hits found since the last refresh; without it up to 40 ms of results would be
    // missing.
    showProgress();
  }
  // The plus binds tighter than the conditional, so the number of hits is appended only to
  // "beendet: ".
  FPanels[2]->setText(AbortSearch ? QStringLiteral("abgebrochen!") : QStringLiteral("beendet: ") + QString::number(hits));
  QApplication::restoreOverrideCursor();
  // Must be cleared before the pending close below, or done() would only put the close off again.
  FSearching = false;
  if (FModel->rowCount() > 0) {
    GridPosFrag->setCurrentIndex(FModel->index(0, psPosNr));
    // Called directly, because the search is normally started from the fragment field, where a
    // change of row does not load the details. It also makes the first hit the current result.
    ShowDetails(0);
  }
  if (FPendingClose) {
    const int pending = FPendingClose;
    // Reset before the handler runs, so that the request is carried out once.
    FPendingClose = 0;
    if (pending == 1) TButtonESCClick();
    else SBUebernahmeClick();
  }
}

// Reads the row's record by its position and shows its prices. ResultPosition is set only after
// the read has succeeded, so a hit that has vanished in the meantime never becomes the result. The
// read moves the shared view.
void TPosSearchDlg::ShowDetails(int row) {
  InfoEdit->clear();
  if (row < 0 || row >= FModel->rowCount() || !FOpened) return;
  const int32_t selbst = FModel->item(row, psSelbst)->text().toInt();
  tPOSSuch->ClearBuffer();
  tPOSSuch->SetPosition(selbst);
  if (tPOSSuch->GetDirect() != 0) return;
  ResultPosition = selbst;
  const auto num = [this](const char* field) {
    return GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), PosSearchNumber(*tPOSSuch, field));
  };
  const auto text = [this](const char* field) { return PosSearchField(*tPOSSuch, field).trimmed(); };
  QStringList lines;
  lines << QStringLiteral("Nummer: ") + text("POS_KONTO") << QStringLiteral("Lieferant: ") + text("LIEFERNR")
        << QStringLiteral("Einheit: ") + text("EM") << QStringLiteral("Zeit: ") + num("ZEIT11")
        << QStringLiteral("Preise (netto)") << QStringLiteral("Lohn      : ") + num("NETTO11")
        << QStringLiteral("Material  : ") + num("NETTO21") << QStringLiteral("Fremdlei. : ") + num("NETTO31")
        << QStringLiteral("Geräte    : ") + num("NETTO41") << QStringLiteral("sonstiges: ") + num("NETTO51");
  InfoEdit->setPlainText(lines.join(QLatin1Char('\n')));
}

// The route to done() for both kinds of close: a running walk is told to stop and the kind is
// noted as 2 or 1, otherwise the dialog closes at once.
void TPosSearchDlg::CloseOnceWalked(bool withResult) {
  if (FSearching) {
    AbortSearch = true;
    FPendingClose = withResult ? 2 : 1;
    return;
  }
  done(withResult ? QDialog::Accepted : QDialog::Rejected);
}

// Empties the three number fields at once, but during a walk it leaves ResultPosition alone. The
// walk calls this method again when it has ended, and that second call clears the result and
// closes.
void TPosSearchDlg::TButtonESCClick() {
  EE_Los->clear();
  EE_Titel->clear();
  EE_Position->clear();
  if (FSearching) {
    AbortSearch = true;
    FPendingClose = 1;
    return;
  }
  ResultPosition = 0;
  done(QDialog::Rejected);
}

void TPosSearchDlg::SBUebernahmeClick() { CloseOnceWalked(true); }
