/*
 * Shows the open items of one account in a window of fixed width, with a table, the balance on top
 * and two buttons. The constructor settles the data source once: either the accounting link,
 * created on the first load, or the program's own file, opened at once. LoadOpenItems and
 * SBMandantClick let Logic refill its rows and balance, then ShowRows passes both to the screen.
 * The table model holds no data of its own; it points at Logic.Rows, so a refill has to be
 * followed by SetRows before the view is right again.
 */
#include "OPAnzeigen.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "TVAccess.h"
#include "ZR_OFCK.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// ---- the table ----

void TOPShowModel::SetRows(const QVector<TOpenItemRow>* rows) {
  beginResetModel();
  // The vector is borrowed, not copied, so its owner must keep it alive. Passing the same pointer
  // again is the normal way to announce changed contents, since the reset makes the view ask for
  // rows and texts anew.
  FRows = rows;
  endResetModel();
}

// A valid parent gets 0 because the rows of a flat table have no children. MaxRows also caps what
// the view sees if the vector were longer.
int TOPShowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !FRows ? 0 : int(std::min<qsizetype>(FRows->size(), TOPShowLogic::MaxRows));
}

int TOPShowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cCount; }

int TOPShowModel::ColumnWidth(int column) {
  // The widths follow TColumn and add up to 634. The window is 660 wide with margins of 4 on both
  // sides, which leaves 18 pixels for the frame and a vertical scroll bar.
  static const int widths[cCount] = {67, 60, 60, 65, 65, 30, 165, 62, 60};
  return column >= 0 && column < cCount ? widths[column] : 0;
}

QString TOPShowModel::CellText(int row, int column) const {
  // Logic can empty the vector and then open a message box while the view still counts the old
  // rows. A repaint at that moment asks for rows that are gone and gets an empty text.
  if (!FRows || row < 0 || row >= FRows->size()) return {};
  const TOpenItemRow& r = (*FRows)[row];
  switch (column) {
    case cBelegNr: return r.BelegNr.left(10);
    case cBelDat: return r.BelegDatum.left(10);
    case cFaellig: return r.Faellig.left(10);
    case cBrutto: return GermanFormat::FormatFixed(r.Brutto, 2, true);   // "###,###.##"
    case cAusstand: return GermanFormat::FormatFixed(r.Ausstand, 2);     // "#######.##"
    case cWaehrung: return r.Waehrung.left(4);
    case cBuText: return r.BuText.left(40);
    case cZahlbetrag: return GermanFormat::FormatFixed(r.Zahlbetrag, 2);
    case cMahnDat: return r.MahnDatum.left(10);
    default: return {};
  }
}

QVariant TOPShowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  if (role == Qt::TextAlignmentRole) {
    const int c = index.column();
    // Amounts are set flush right so that their decimals line up; the other columns keep the
    // view's default.
    if (c == cBrutto || c == cAusstand || c == cZahlbetrag) return int(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant TOPShowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Same order as TColumn. The currency column has an empty caption, and fromUtf8 is needed for
  // the umlaut.
  static const char* const captions[cCount] = {"Belegnr.", "Bel.dat", "Fällig", "Brutto", "Ausstand",
                                               "",         "Bu.Text", "Zahlbetrag", "Mahndat."};
  return section >= 0 && section < cCount ? QString::fromUtf8(captions[section]) : QVariant();
}

// ---- the window ----

namespace {
constexpr int kSaldoLeft = 300;       // "Saldo:" beside both balances
constexpr int kSaldoLeftEuro = 480;   // "Saldo:" beside the euro balance alone
}  // namespace

TOPShow::TOPShow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("OPShow"));
  setWindowTitle(QStringLiteral("Offene Posten"));
  // Minimum and maximum width are equal, so the user can change only the height, from 135 to 520.
  setMinimumSize(660, 135);
  setMaximumSize(660, 520);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  auto* top = new QWidget(this);
  top->setFixedHeight(28);
  auto* mandanten = new QLabel(QStringLiteral("Mandanten:"), top);
  mandanten->setGeometry(4, 5, 70, 18);
  Label2 = new QLabel(top);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(76, 5, 30, 18);
  Label3 = new QLabel(top);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(108, 5, 185, 18);
  SaldoLabel = new QLabel(QStringLiteral("Saldo:"), top);
  SaldoLabel->setGeometry(kSaldoLeft, 5, 40, 18);
  DMSaldo = new QLineEdit(top);
  DMSaldo->setObjectName(QStringLiteral("DMSaldo"));
  DMSaldo->setGeometry(342, 2, 100, 22);
  DMLabel = new QLabel(QStringLiteral("DM"), top);
  DMLabel->setGeometry(446, 5, 24, 18);
  EuroSaldo = new QLineEdit(top);
  EuroSaldo->setObjectName(QStringLiteral("EuroSaldo"));
  EuroSaldo->setGeometry(522, 2, 100, 22);
  EuroLabel = new QLabel(QStringLiteral("€"), top);
  EuroLabel->setGeometry(626, 5, 20, 18);
  for (QLineEdit* e : {DMSaldo, EuroSaldo}) {
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
  }
  main->addWidget(top);

  FModel = new TOPShowModel(this);
  FModel->SetRows(&Logic.Rows);
  OPTable = new QTableView(this);
  OPTable->setObjectName(QStringLiteral("OPTable"));
  OPTable->setModel(FModel);
  OPTable->verticalHeader()->hide();
  OPTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  OPTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int c = 0; c < TOPShowModel::cCount; ++c) OPTable->setColumnWidth(c, TOPShowModel::ColumnWidth(c));
  OPTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The columns keep their widths; the table's font is made small enough that a date and the
  // widest caption fit them.
  QFont small = OPTable->font();
  // Tries the normal size first and goes down by half a point until both texts fit, or ends with
  // the last size above 6. The limits 52 and 54 are the column widths 60 and 62 less 8 pixels. A
  // font set in pixels reports -1 as its point size, so the loop is skipped and the font stays as
  // it is.
  for (qreal size = small.pointSizeF(); size > 6; size -= 0.5) {
    small.setPointSizeF(size);
    const QFontMetrics m(small);
    if (m.horizontalAdvance(QStringLiteral("00.00.0000")) <= 52 && m.horizontalAdvance(QStringLiteral("Zahlbetrag")) <= 54)
      break;
  }
  OPTable->setFont(small);
  OPTable->horizontalHeader()->setFont(small);
  OPTable->verticalHeader()->setDefaultSectionSize(QFontMetrics(small).height() + 4);
  main->addWidget(OPTable, 1);

  auto* bottom = new QHBoxLayout;
  SBMandant = new QPushButton(QStringLiteral("&Mandant"), this);
  SBMandant->setToolTip(QStringLiteral("Mandant neu suchen!"));
  SBMandant->setStatusTip(QStringLiteral("Mandant neu suchen!"));
  Button_Beenden = new QPushButton(QStringLiteral("&Beenden"), this);
  Button_Beenden->setToolTip(QStringLiteral("OP - Anzeige beenden!"));
  Button_Beenden->setStatusTip(QStringLiteral("OP - Anzeige beenden!"));
  // Without this, Enter in the dialog could press one of the buttons.
  for (QPushButton* b : {SBMandant, Button_Beenden}) b->setAutoDefault(false);
  connect(SBMandant, &QPushButton::clicked, this, &TOPShow::SBMandantClick);
  connect(Button_Beenden, &QPushButton::clicked, this, &TOPShow::Button_BeendenClick);
  bottom->addWidget(SBMandant);
  bottom->addStretch(1);
  bottom->addWidget(Button_Beenden);
  main->addLayout(bottom);
  resize(660, 300);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPosition->Bereich = QStringLiteral("OPShow");

  // Read once and kept, so the source can't change during the window's life. OP_Access exists
  // exactly when this is false, and LoadOpenItems relies on that when it dereferences the pointer.
  FFromAccounting = BTRVI::OPSyska;
  if (!FFromAccounting) {
    OP_Access = std::make_unique<TVAccess>();
    TForm_Controll* fc = FormControll;
    // Uses the program's shared controller if there is one; otherwise the window creates its own
    // and keeps it until the destructor.
    if (!fc) fc = (FOwnControll = std::make_unique<TForm_Controll>()).get();
    fc->OpenTable(41, OP_Access.get());
    OP_Access->ClearBuffer();
  }
}

// The position is saved while the window and its child FPosition still exist. The table is closed
// and freed before the controller that opened it.
TOPShow::~TOPShow() {
  FPosition->SavePosition();
  FOfck.reset();
  if (OP_Access) OP_Access->Close();
  OP_Access.reset();
  FOwnControll.reset();
}

// Stores the account in Logic and loads from the source chosen in the constructor. The display is
// refreshed on failure too, so no rows of an earlier account remain. The accounting link is kept
// in FOfck because SBMandantClick needs it later.
bool TOPShow::LoadOpenItems(QChar kind, int client, const QString& account) {
  Logic.Client = client;
  Logic.Account = account;
  Logic.Kind = TOPShowLogic::KindOf(kind);
  Label2->setText(QString::number(client));
  bool shown = false;
  if (FFromAccounting) {
    if (!FOfck) FOfck = std::make_unique<TZR_OFCK>();
    shown = Logic.LoadFromAccounting(*FOfck, FUsable);
  } else {
    // Another client can be chosen only through the accounting link; SBMandantClick would return
    // at once here.
    SBMandant->hide();
    shown = Logic.LoadFromFile(*OP_Access);
  }
  if (!shown) Logic.Rows.clear();
  ShowRows();
  return shown;
}

void TOPShow::ShowRows() {
  FModel->SetRows(&Logic.Rows);
  ShowBalance();
}

void TOPShow::ShowBalance() {
  if (FFromAccounting) {
    // The accounting side delivers its balance as finished text, in euro only. The file side
    // delivers two numbers, shown only after a successful load.
    EuroSaldo->setText(Logic.EuroSaldoText);
    DMSaldo->clear();
  } else if (Logic.SaldoShown) {
    // "#########.##"
    DMSaldo->setText(GermanFormat::FormatFixed(Logic.DMSaldo, 2));
    EuroSaldo->setText(GermanFormat::FormatFixed(Logic.EuroSaldo, 2));
  }
}

void TOPShow::showEvent(QShowEvent* event) {
  // A dialog can get several show events, for instance when shown again after hiding. FShown
  // limits the setup to the first, so a window the user has moved isn't put back.
  if (!FShown) FormShow();
  QDialog::showEvent(event);
}

void TOPShow::FormShow() {
  FShown = true;
  FPosition->RestorePosition();
  if (BTRVI::EuroKonv) {
    DMSaldo->hide();
    DMLabel->hide();
    // Closes the gap left by the hidden DM field: the label is 40 wide and now ends at 520, just
    // before the euro field at 522.
    SaldoLabel->move(kSaldoLeftEuro, SaldoLabel->y());
  }
}

void TOPShow::Button_BeendenClick() {
  OPTable->clearFocus();
  Button_Beenden->setFocus();
  accept();
}

void TOPShow::SBMandantClick() {
  if (!FFromAccounting || !FOfck || !FUsable) return;
  QString name;
  // Logic.Client is overwritten by ChangeClient, so the old number is kept to tell whether the
  // labels need an update.
  const int before = Logic.Client;
  Logic.ChangeClient(*FOfck, this, FUsable, name);
  if (!FUsable) {
    // FUsable is never set back to true, so the link is of no more use and the button does nothing
    // from now on.
    FOfck.reset();
  } else if (Logic.Client != before || !name.isEmpty()) {
    Label2->setText(QString::number(Logic.Client));
    Label3->setText(name);
  }
  // Needed in every case: ChangeClient may have refilled the rows, or left the old ones when the
  // choice failed.
  ShowRows();
}
