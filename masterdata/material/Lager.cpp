/*
 * Keeps the stock rows of one article per store: books receipts and issues with a moving average
 * price, and lets the user create, edit, delete and choose rows in a modal window. The free
 * functions do the arithmetic and file access; the window calls them with its own record buffer,
 * FLags, which the bound fields display. FCurrentPos holds the file position of the chosen row, 0
 * for none, and is what the window returns to after a scan has moved FLags. FBooking, FNewPending
 * and FDeletePending decide what Speichern, Nicht speichern and Löschen do. ShowStockWindow copies
 * the caller's values in, runs the dialog and copies the results out.
 */
#include "Lager.h"

#include <algorithm>

#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "MaterialLogic.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TVABoundControls.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TransactionRetry.h"
#include "btrapi.h"

namespace {

// How long a booking tries for a row another workstation holds.
constexpr int kBookingTriesMs = 1000;

double NumberField(const TVAccess& a, const char* name) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(QString::fromLatin1(name)).trimmed(), v);
  return v;
}

bool PutNumber(TVAccess& a, const char* name, double v) {
  return a.SetFieldValue(QString::fromLatin1(name), TVAFieldCodec::FormatNumber(v, 11));
}

}  // namespace

// Changes the row itself, so a booking that follows starts from the filled-in quantity. With
// Lagermenge 0 and Verbestand 12 the row goes on with 12 in both.
void ApplyStockDisplayRule(TStockRow& row) {
  if (row.Lagermenge == 0) row.Lagermenge = row.Verbestand;
}

// Same rule as ApplyStockDisplayRule but without touching the row. Change both together, or the
// article's total no longer matches the quantities shown in the rows.
double StockRowQuantity(const TStockRow& row) {
  return row.Lagermenge != 0 ? row.Lagermenge : row.Verbestand;
}

// Receipt and issue can come in one booking. Only the receipt moves prices, and it is weighed
// against b.Gesamt, the total before either of them.
void ApplyStockBooking(TStockRow& row, TStockPrices& prices, const TStockBooking& b) {
  if (b.Zugang != 0) {
    row.Zugang += b.Zugang;
    row.Verbestand += b.Zugang;
    row.Lagermenge += b.Zugang;
    // An article without an average yet starts from its last purchase price.
    double a = prices.Durchschnitt != 0 ? prices.Durchschnitt : prices.EKPreis;
    const double t = b.Gesamt;
    const double z = b.Zugang;
    // Example: total 5 and receipt -8 would leave -3, a negative weight, so the average stays.
    if (t > 0 && z + t < 0) {
      // an issue-heavy correction leaves the average as it was
    } else if (t < 0) {
      // A negative total has no stock whose value could be averaged in: with total -3 and 10
      // received at 4.00 the average restarts at 4.00.
      a = b.Preis;
    } else if (z + t != 0) {
      // Weighted by quantity: 5 in stock at 10.00 plus 5 received at 20.00 gives (5 * 20 + 10 * 5)
      // / 10 = 15.00. With a total of 0 the result is simply the new price. The condition above
      // keeps out a sum of 0, such as total 5 and receipt -5, which would divide by zero; the
      // average then stays.
      a = (z * b.Preis + a * t) / (z + t);
    }
    // Both prices are set in every receipt case, so the last price follows the entry even where
    // the average was left alone.
    prices.Durchschnitt = a;
    prices.EKPreis = b.Preis;
  }
  // An issue lowers both quantities and raises the Abgang sum; the average price is unaffected.
  if (b.Abgang != 0) {
    row.Abgang += b.Abgang;
    row.Verbestand -= b.Abgang;
    row.Lagermenge -= b.Abgang;
  }
}

TStockRow ReadStockRow(const TVAccess& lags) {
  TStockRow r;
  r.Zugang = NumberField(lags, "ZUGANG");
  r.Abgang = NumberField(lags, "ABGANG");
  r.Verbestand = NumberField(lags, "VERBESTAND");
  r.Lagermenge = NumberField(lags, "LAGERMENGE");
  return r;
}

bool WriteStockRow(TVAccess& lags, const TStockRow& row) {
  bool ok = PutNumber(lags, "ZUGANG", row.Zugang);
  // The call stands before "&& ok" so that it still runs after an earlier failure; the other way
  // round, the first refused field would skip the rest.
  ok = PutNumber(lags, "ABGANG", row.Abgang) && ok;
  ok = PutNumber(lags, "VERBESTAND", row.Verbestand) && ok;
  ok = PutNumber(lags, "LAGERMENGE", row.Lagermenge) && ok;
  return ok;
}

QString StockLockedText() {
  return QStringLiteral("Lagerbestand wird gerade an einem anderen Arbeitsplatz gebucht!");
}

int BookStockRow(TVAccess& lags, int position, const TStockBooking& booking, TStockPrices& prices,
                 TStockRow* booked) {
  // Another workstation's booking holds the row only while it books: tried again after the
  // random pause for a moment before the user is told.
  TransactionRetry::TBackOff backOff(kBookingTriesMs);
  int status = 0;
  do {
    lags.SetPosition(position);
    // The 200 asks for the no-wait lock: a row held elsewhere comes back at once as
    // B_RECORD_IN_USE, and the loop, not the engine, decides how long to go on trying.
    status = lags.GetDirect(200);
  } while (status == B_RECORD_IN_USE && backOff.Again(status, nullptr));
  if (status == B_RECORD_IN_USE) {
    Messages::ShowWarning(StockLockedText());
    return status;
  }
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lagerbestand konnte nicht gelesen werden (Status %1)!").arg(status));
    return status;
  }
  TStockRow row = ReadStockRow(lags);
  // Must come before the booking: with Lagermenge 0 and Verbestand 8, a receipt of 5 gives 13 in
  // both. Without it Lagermenge would become 5, and since that is no longer 0 the row would count
  // as 5.
  ApplyStockDisplayRule(row);
  // The booking works on a copy; the caller's prices are replaced only after Update has succeeded.
  TStockPrices moved = prices;
  ApplyStockBooking(row, moved, booking);
  if (!WriteStockRow(lags, row)) {
    // The row is already locked here, so this early exit has to release it, or other workstations
    // could not book it.
    lags.Unlock(0);
    Messages::ShowError(QStringLiteral("Lagerbestand passt nicht in das Lagerfeld!"));
    return -1;
  }
  status = lags.Update();
  // Unlocked before the status is looked at, so a failed Update does not leave the row locked
  // either. The status reported is the one from Update.
  lags.Unlock(0);
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lagerbestand konnte nicht gespeichert werden (Status %1)!").arg(status));
    return status;
  }
  prices = moved;
  if (booked) *booked = row;
  return 0;
}

// Always 25 characters: store "7" and article "A100" give "7" with nine blanks, then "A100" with
// eleven. The last argument of leftJustified cuts longer values, so numbers that differ only
// beyond 10 or 15 characters share a key.
QString StockKey(const QString& lagerNr, const QString& article) {
  return lagerNr.trimmed().leftJustified(10, QLatin1Char(' '), true) +
         article.trimmed().leftJustified(15, QLatin1Char(' '), true);
}

// Jumps to the first row at or after the article on key 1 and adds up until another article or a
// non-zero status ends the run. The buffer is then no longer on the row it held before, so callers
// that still need that row must position again.
double RecalcStockTotal(TVAccess& lags, const QString& article) {
  const QString nr = article.trimmed();
  lags.ClearBuffer();
  lags.SetFieldValue(QStringLiteral("L_KONTO"), nr);
  lags.SetIndexNumber(1);
  double total = 0;
  for (int s = lags.GetGreaterOrEqual(); s == 0 && lags.FieldValue(QStringLiteral("L_KONTO")).trimmed() == nr;
       s = lags.GetNext())
    total += StockRowQuantity(ReadStockRow(lags));
  return total;
}

// Expects LAGERNR to be in the buffer already; in the window ApplyStore puts it there from the
// store list. Both key fields are rebuilt on each save, so they follow the store number and
// article.
int SaveStockRow(TVAccess& lags, const QString& article, bool isNew, int* position) {
  const QString lagerNr = lags.FieldValue(QStringLiteral("LAGERNR")).trimmed();
  if (lagerNr.isEmpty()) {
    Messages::ShowWarning(QStringLiteral("Ohne Lagernummer wird kein Lager gespeichert!"));
    return -1;
  }
  lags.SetFieldValue(QStringLiteral("L_KONTO"), article.trimmed());
  lags.SetFieldValue(QStringLiteral("LAGERKEY"), StockKey(lagerNr, article));
  const int status = isNew ? lags.Insert() : lags.Update();
  // Only an insert gets the message about an existing stock row; a duplicate key on an update is
  // reported by the general message below.
  if (status == B_DUPLICATE_KEY_VALUE && isNew) {
    Messages::ShowError(QStringLiteral("Für dieses Lager gibt es schon einen Bestand des Artikels (Status %1)!").arg(status));
    return status;
  }
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lager konnte nicht gespeichert werden (Status %1)!").arg(status));
    return status;
  }
  if (position) *position = lags.Position();
  return 0;
}

TDataModuleLager::TDataModuleLager(QObject* parent) : QObject(parent) {}

// For "12" and "Halle" the name starts at the twelfth character. The window gets the store number
// back by cutting the first 10 characters, so the padding here and the left(10) calls in TLager
// must stay in step.
QString TDataModuleLager::ListLine(const QString& konto, const QString& name) {
  return konto.leftJustified(10, QLatin1Char(' ')) + QLatin1Char(' ') + name;
}

// The list is emptied first, so after a failure it is empty and not stale; FormShow's warning
// relies on that. Records without a Konto are skipped, as they could not be chosen by number.
bool TDataModuleLager::ReadLagerListe() {
  LagerListe.clear();
  if (!ListeAccess) return false;
  ListeAccess->ClearBuffer();
  int status = ListeAccess->GetFirst();
  if (status != 0) return false;
  for (; status == 0; status = ListeAccess->GetNext()) {
    const QString konto = ListeAccess->FieldValue(QStringLiteral("Konto")).trimmed();
    if (konto.isEmpty()) continue;
    LagerListe << ListLine(konto, ListeAccess->FieldValue(QStringLiteral("Name")).trimmed());
  }
  return true;
}

// ---- the stock window ----

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kDeleteColor(0xFF, 0x88, 0x88);  // $8888FF

QString Money(double v) { return GermanFormat::FormatFixed(v, 2); }

double ParseInput(const QLineEdit* e) {
  double v = 0;
  GermanFormat::TryStrToFloat(e->text().trimmed(), v);
  return v;
}

}  // namespace

TLager::TLager(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Lager"));
  setWindowTitle(QStringLiteral("Lagerverwaltung"));
  setMinimumSize(496, 360);

  FModule = new TDataModuleLager(this);
  FLags = new TVAccess(this);
  FLags->setObjectName(QStringLiteral("LAGS"));
  FLlis = new TVAccess(this);
  FLlis->setObjectName(QStringLiteral("LLIS"));
  FListAccess = new TVAccess(this);
  // The display rule runs before the bound fields re-read the row.
  connect(FLags, &TVAccess::OnReposition, this, [this] {
    if (!FShown) return;
    TStockRow row = ReadStockRow(*FLags);
    // Fills the quantity into the record buffer only; the file changes when the row is saved.
    // Until the first show the handler does nothing.
    if (row.Lagermenge == 0 && row.Verbestand != 0) {
      ApplyStockDisplayRule(row);
      PutNumber(*FLags, "LAGERMENGE", row.Lagermenge);
    }
  });

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 2);

  auto* bar = new QWidget(this);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  // The object name is the button's key: Button() finds it for the connections below and
  // SetToolbarState compares it with its lists. Renaming one means changing all three places.
  auto addButton = [&](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    barLayout->addWidget(b);
    FButtons << b;
    return b;
  };
  addButton("Anlegen", QStringLiteral("&Anlegen"), QStringLiteral("Neues Lager zu diesem Artikel anlegen!"));
  addButton("Buchen", QStringLiteral("&Buchen"), QStringLiteral("Zu- / Abgang buchen!"));
  addButton("Speichern", QStringLiteral("&Speichern"), QString());
  addButton("NichtSpeichern", QStringLiteral("&Nicht speichern"), QString());
  addButton("NichtLoeschen", QStringLiteral("&Nicht löschen"), QString());
  addButton("Loeschen", QStringLiteral("&Löschen"), QString());
  barLayout->addStretch(1);
  addButton("Uebernehmen", QStringLiteral("&Übernehmen"), QStringLiteral("Als Hauptlager übernehmen!"));
  addButton("Beenden", QStringLiteral("Be&enden"), QString());
  root->addWidget(bar);

  // The article the window was opened for.
  MaterialPanel = new QWidget(this);
  auto* mat = new QGridLayout(MaterialPanel);
  mat->setContentsMargins(0, 0, 0, 0);
  const char* matLabels[4] = {"Artikel:", "Suchbegriff:", "Bezeichnung:", ""};
  for (int i = 0; i < 4; ++i) {
    FMatFields[i] = new QLineEdit(MaterialPanel);
    FMatFields[i]->setReadOnly(true);
    mat->addWidget(new QLabel(QString::fromUtf8(matLabels[i]), MaterialPanel), i / 2, (i % 2) * 2);
    mat->addWidget(FMatFields[i], i / 2, (i % 2) * 2 + 1);
  }
  mat->addWidget(new QLabel(QStringLiteral("ges.verfügbare Menge"), MaterialPanel), 2, 0);
  EGesamt = new QLineEdit(MaterialPanel);
  EGesamt->setReadOnly(true);
  EGesamt->setAlignment(Qt::AlignRight);
  mat->addWidget(EGesamt, 2, 1);
  MaterialPanel->hide();
  root->addWidget(MaterialPanel);

  // The stock row.
  auto* rowPanel = new QWidget(this);
  auto* grid = new QGridLayout(rowPanel);
  grid->setContentsMargins(0, 0, 0, 0);
  CBLager = new QComboBox(rowPanel);
  CBLager->setObjectName(QStringLiteral("CBLager"));
  grid->addWidget(new QLabel(QStringLiteral("Lager:"), rowPanel), 0, 0);
  grid->addWidget(CBLager, 0, 1, 1, 3);
  FStoreName = new QLabel(rowPanel);
  struct TSpec {
    const char* Label;
    const char* Field;
    bool ReadOnly;
    bool Numeric;
  };
  // Field serves both as the database field and as the object name that Field() searches for.
  // LAGERNAME and LAGERNR are locked because ApplyStore fills them from the store list.
  const TSpec specs[] = {
      {"Lagername:", "LAGERNAME", true, false},      {"Lagernr.:", "LAGERNR", true, false},
      {"Lagerort:", "LAGERORT", false, false},       {"Lagermenge:", "LAGERMENGE", false, true},
      {"Zugang:", "ZUGANG", false, true},            {"Abgang:", "ABGANG", false, true},
      {"Mindestmenge:", "MINMENGE", false, true},    {"Höchstmenge:", "MAXMENGE", false, true},
      {"Meldebestand:", "MELDEBESTAND", false, true}, {"verfügbar:", "VERBESTAND", false, true},
      {"bestellt:", "BESTELLTEMENGE", false, true},  {"Bestelldatum:", "BESTELLDATUM", false, false},
      {"Rückstand:", "RUECKSTAND", false, true},     {"reserviert:", "RESBESTAND", false, true},
  };
  int i = 0;
  for (const TSpec& s : specs) {
    auto* e = new TVAText(rowPanel);
    e->setObjectName(QString::fromLatin1(s.Field));
    e->SetVAccess(FLags);
    e->SetDataField(QString::fromLatin1(s.Field));
    e->SetLocked(s.ReadOnly);
    if (s.Numeric) e->SetFormat(QStringLiteral("Fixed"));
    const int r = 1 + i / 2, c = (i % 2) * 2;
    grid->addWidget(new QLabel(QString::fromUtf8(s.Label), rowPanel), r, c);
    grid->addWidget(e, r, c + 1);
    FFields << e;
    ++i;
  }
  root->addWidget(rowPanel);

  BookingPanel = new QGroupBox(QStringLiteral("Zu- / Abgang buchen"), this);
  auto* book = new QHBoxLayout(BookingPanel);
  auto addInput = [&](const QString& label, const QString& hint) {
    book->addWidget(new QLabel(label, BookingPanel));
    auto* e = new QLineEdit(BookingPanel);
    e->setAlignment(Qt::AlignRight);
    e->setToolTip(hint);
    // Negative values are allowed so that a receipt or issue can be corrected; ApplyStockBooking
    // has cases for them. The German locale makes the comma the decimal sign, matching how
    // ParseInput reads the text.
    auto* v = new QDoubleValidator(-9999999.99, 9999999.99, 2, e);
    v->setLocale(QLocale(QLocale::German, QLocale::Germany));
    v->setNotation(QDoubleValidator::StandardNotation);
    e->setValidator(v);
    book->addWidget(e);
    return e;
  };
  EZugang = addInput(QStringLiteral("Zugang:"), QString());
  EAbgang = addInput(QStringLiteral("Abgang:"), QString());
  EEK = addInput(QStringLiteral("EK:"), QStringLiteral("Neuen EK - Preis eingeben!"));
  EEK->setText(Money(0));
  BookingPanel->hide();
  root->addWidget(BookingPanel);

  BTR_ListBox1 = new TBTR_ListBox(this);
  BTR_ListBox1->setObjectName(QStringLiteral("BTR_ListBox1"));
  BTR_ListBox1->ListKind = QLatin1Char('R');
  BTR_ListBox1->setToolTip(QStringLiteral("Klick = Lager auswählen, Doppelklick = als Hauptlager übernehmen!"));
  // Several lines of the list stay in sight whatever the window's size.
  BTR_ListBox1->setMinimumHeight(5 * BTR_ListBox1->fontMetrics().lineSpacing());
  root->addWidget(BTR_ListBox1, 1);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");

  connect(Button("Anlegen"), &QToolButton::clicked, this, &TLager::AnlegenClick);
  connect(Button("Buchen"), &QToolButton::clicked, this, &TLager::BuchenClick);
  connect(Button("Speichern"), &QToolButton::clicked, this, &TLager::SpeichernClick);
  connect(Button("NichtSpeichern"), &QToolButton::clicked, this, &TLager::NichtSpeichernClick);
  connect(Button("Loeschen"), &QToolButton::clicked, this, &TLager::LoeschenClick);
  connect(Button("NichtLoeschen"), &QToolButton::clicked, this, &TLager::NichtLoeschenClick);
  connect(Button("Uebernehmen"), &QToolButton::clicked, this, &TLager::UebernehmenClick);
  connect(Button("Beenden"), &QToolButton::clicked, this, &TLager::BeendenClick);
  connect(BTR_ListBox1, &TBTR_ListBox::OnClick, this, &TLager::ListClick);
  // ListClick first moves to the line under the mouse, so that UebernehmenClick takes that row and
  // not the one chosen before.
  connect(BTR_ListBox1, &TBTR_ListBox::OnDblClick, this, [this] {
    ListClick();
    FPosition->SavePosition();
    UebernehmenClick();
  });
  connect(BTR_ListBox1, &TBTR_ListBox::OnKeyDown, this, [this](int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) BeendenClick();
  });
  // Kept so that LoeschenClick can take off exactly this connection and put it back.
  FComboConnection = connect(CBLager, qOverload<int>(&QComboBox::currentIndexChanged), this, &TLager::CBLagerChanged);
  // FRowExists is still false, so SetToolbarState turns this into layout 4: just Anlegen and
  // Beenden until FormShow has looked for rows.
  SetToolbarState(1);
}

// The list reads through FListAccess, so its reader is stopped before that access is closed.
TLager::~TLager() {
  BTR_ListBox1->StopReader();
  FLags->Close();
  FLlis->Close();
  FListAccess->Close();
}

QToolButton* TLager::Button(const QString& name) const {
  for (QToolButton* b : FButtons)
    if (b->objectName() == name) return b;
  return nullptr;
}

// Ignores case, unlike Button(); returns null when no field has the name.
TVAText* TLager::Field(const QString& name) const {
  for (TVAText* e : FFields)
    if (e->objectName().compare(name, Qt::CaseInsensitive) == 0) return e;
  return nullptr;
}

void TLager::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!FShown) FormShow();
}

void TLager::FormShow() {
  if (FShown) return;
  // Set before the tables are opened: the OnReposition handler and the saving of the window
  // position in done() both depend on it.
  FShown = true;
  FPosition->RestorePosition();
  FBooking = false;
  FNewPending = false;
  CBLager->hide();
  // Any other call kind stops here with no table open and FRowExists false.
  if (Aufrufart != QLatin1Char('M')) return;
  ArtikelNr = ArtikelNr.trimmed();
  Hauptlager = Hauptlager.trimmed();
  FMatFields[0]->setText(ArtikelNr);
  FMatFields[1]->setText(ArtikelKey);
  FMatFields[2]->setText(Bezeichnung1);
  FMatFields[3]->setText(Bezeichnung2);
  // Shows the caller's total as passed in; it is added up from the rows only after a save or a
  // delete.
  ShowTotal();
  EEK->setText(Money(EKPreis));
  MaterialPanel->show();
  // The smallest window still holds the article panel, the row, the booking panel and the list.
  layout()->invalidate();
  const int spacing = std::max(0, layout()->spacing());
  // A hidden widget does not count in a layout's minimum size, so the booking panel's height and
  // one spacing are added by hand. Otherwise opening the panel would squeeze the list.
  setMinimumHeight(std::max(minimumHeight(), layout()->minimumSize().height() +
                                                 BookingPanel->minimumSizeHint().height() + spacing));

  // Table 8 is opened twice so that paging through the list does not move the record being edited
  // in FLags.
  if (!FormControll || !FormControll->OpenTable(8, FLags) || !FormControll->OpenTable(55, FLlis) ||
      !FormControll->OpenTable(8, FListAccess)) {
    Messages::ShowError(QStringLiteral("Lagerdateien konnten nicht geöffnet werden!"));
    FRowExists = false;
    SetToolbarState(4);
    return;
  }
  BTR_ListBox1->SetBTR_Access(FListAccess);
  FModule->LagerAccess = FLags;
  FModule->ListeAccess = FLlis;
  FRowExists = true;

  FLags->ClearBuffer();
  FLags->SetFieldValue(QStringLiteral("L_KONTO"), ArtikelNr);
  FLags->SetIndexNumber(1);
  // Key 1 asks only whether the article has a row in any store; which one to select is settled
  // further down.
  if (FLags->GetEqual() != 0) {
    if (Messages::MessageDlg(QStringLiteral("Kein Lager zu diesem Artikel gefunden!\rWollen Sie das Lager nun anlegen?"),
                             TMsgDlgType::mtInformation, mbYesNo) == mrYes) {
      FNewPending = true;
      CBLager->show();
      CBLager->setFocus();
      FLags->ClearBuffer();
      // The first row takes over the whole total the caller knows: with 40 passed in, it starts at
      // 40 in both fields, and the total added up after saving is 40 again.
      PutNumber(*FLags, "LAGERMENGE", GesamtMenge);
      PutNumber(*FLags, "VERBESTAND", GesamtMenge);
      FLags->SetFieldValue(QStringLiteral("ABGANG"), QStringLiteral("0"));
      FLags->SetFieldValue(QStringLiteral("ZUGANG"), QStringLiteral("0"));
    } else {
      // Makes the SetToolbarState call below fall back to layout 4, which leaves Anlegen as the
      // way to start a row later.
      FRowExists = false;
      FLags->ClearBuffer();
    }
    RefreshControls();
  }
  SetToolbarState(FNewPending ? 3 : 1);
  if (FRowExists && !FNewPending) ListArticleRows();

  bool selected = false;
  if (FModule->ReadLagerListe()) {
    // Without the blocker, filling the box would run CBLagerChanged, and ApplyStore would write a
    // store's number and name into whatever record FLags holds.
    const QSignalBlocker block(CBLager);
    CBLager->clear();
    CBLager->addItems(FModule->LagerListe);
    const QString main = TForm_Controll::LeftJustify(Hauptlager, 10);
    for (int i = 0; i < FModule->LagerListe.size(); ++i) {
      if (TForm_Controll::LeftJustify(FModule->LagerListe[i].left(10), 10) == main) {
        CBLager->setCurrentIndex(i);
        selected = true;
        break;
      }
    }
    // QComboBox selects its first entry by itself when an empty box is filled, so "no main store"
    // has to be set explicitly.
    if (!selected) CBLager->setCurrentIndex(-1);
  }
  // A new row is prefilled with the main store. If that store is not in the list, LAGERNR stays
  // empty and SaveStockRow refuses the row until the user picks one.
  if (selected && FNewPending) ApplyStore(Hauptlager);
  else if (FRowExists && !FNewPending) SelectMainStoreRow();
  if (FModule->LagerListe.isEmpty())
    Messages::ShowWarning(QStringLiteral("\"Daten - Lagerliste\" überprüfen / eintragen!\rSonst keine Neuanlage möglich!"));
}

// The main store's own row by key 3; without one nothing is selected.
void TLager::SelectMainStoreRow() {
  FLags->ClearBuffer();
  FLags->SetFieldValue(QStringLiteral("L_KONTO"), ArtikelNr);
  FLags->SetFieldValue(QStringLiteral("LAGERNR"), Hauptlager);
  FLags->SetIndexNumber(3);
  // An empty main store ends the test before any read. The two fields are compared once more,
  // trimmed, so only a row of exactly this article and store counts as found.
  const bool found = !Hauptlager.isEmpty() && FLags->GetEqual() == 0 &&
                     FLags->FieldValue(QStringLiteral("L_KONTO")).trimmed() == ArtikelNr &&
                     FLags->FieldValue(QStringLiteral("LAGERNR")).trimmed() == Hauptlager;
  // Back to key 1, the article order, whether or not a row was found.
  FLags->SetIndexNumber(1);
  if (found) {
    FCurrentPos = FLags->Position();
  } else {
    // With 0, Buchen asks for a selection and Löschen and Übernehmen do nothing.
    FCurrentPos = 0;
    FLags->ClearBuffer();
  }
  RefreshControls();
}

void TLager::RefreshControls() {
  for (TVAText* e : FFields) e->RefreshFromField();
}

void TLager::ShowTotal() { EGesamt->setText(GermanFormat::FormatFixed(GesamtMenge, 2)); }

void TLager::SetToolbarState(int layout) {
  // Overrides every request while no row exists, so code that starts or stores a row must set
  // FRowExists before calling this.
  if (!FRowExists) layout = 4;
  FLayout = layout;
  // 1 is the normal state, 2 waits for a delete to be confirmed, 3 is entering a new row or a
  // booking, 4 has no row. Beenden is shown in all of them.
  static const QHash<int, QStringList> shown = {
      {1, {"Uebernehmen", "Speichern", "Loeschen", "Anlegen", "Buchen"}},
      {2, {"NichtLoeschen", "Loeschen"}},
      {3, {"Speichern", "NichtSpeichern"}},
      {4, {"Anlegen"}},
  };
  const QStringList names = shown.value(layout);
  for (QToolButton* b : FButtons) b->setVisible(b->objectName() == QLatin1String("Beenden") || names.contains(b->objectName()));
}

void TLager::Suche(int keyNumber, const QString& text) {
  BTR_ListBox1->ListKind = QLatin1Char('R');
  BTR_ListBox1->SetSearch(QChar(0), text, keyNumber);
}

void TLager::ListArticleRows() { Suche(1, ArtikelNr); }

// Reads whatever record FLags stands on, so it must be called before anything, such as
// RecalcTotal, moves the buffer.
void TLager::TakeOver() {
  GewaehltePosition = FLags->Position();
  GewaehltesLager = FLags->FieldValue(QStringLiteral("LAGERNR")).trimmed();
}

void TLager::RecalcTotal() {
  GesamtMenge = RecalcStockTotal(*FLags, ArtikelNr);
  ShowTotal();
}

// Copies store data from the store list into the stock record buffer; an unknown number leaves the
// buffer as it is.
void TLager::ApplyStore(const QString& storeNumber) {
  FLlis->ClearBuffer();
  FLlis->SetFieldValue(QStringLiteral("Konto"), storeNumber.trimmed());
  FLlis->SetIndexNumber(0);
  if (FLlis->GetEqual() != 0) {
    FStoreName->clear();
    return;
  }
  const QString name = FLlis->FieldValue(QStringLiteral("Name")).trimmed();
  FStoreName->setText(name);
  FLags->SetFieldValue(QStringLiteral("LAGERNR"), FLlis->FieldValue(QStringLiteral("Konto")).trimmed());
  FLags->SetFieldValue(QStringLiteral("LAGERNAME"), name);
  // The store's Ort is only a default: a storage place already in the row is kept.
  if (FLags->FieldValue(QStringLiteral("LAGERORT")).trimmed().isEmpty())
    FLags->SetFieldValue(QStringLiteral("LAGERORT"), FLlis->FieldValue(QStringLiteral("Ort")).trimmed());
  RefreshControls();
}

void TLager::CBLagerChanged(int index) {
  // Index -1 means no store is selected, as after the reset in LoeschenClick, and must not touch
  // the record.
  if (index < 0 || index >= CBLager->count()) return;
  ApplyStore(TForm_Controll::LeftJustify(CBLager->itemText(index).left(10), 10).trimmed());
}

void TLager::SetEntryColor(const QColor& color) {
  for (TVAText* e : FFields) e->SetBackColor(color);
  for (QLineEdit* e : {EZugang, EAbgang}) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, color);
    e->setPalette(p);
  }
}

void TLager::ListClick() {
  // The line clicked, not the record the list's last page read ended on.
  const int pos = BTR_ListBox1->CurrentPosition;
  if (pos == 0) return;
  GoToRow(pos);
}

void TLager::GoToRow(int position) {
  FLags->SetPosition(position);
  // FCurrentPos follows only a successful read, so a failed one keeps the earlier selection.
  if (FLags->GetDirect() == 0) FCurrentPos = position;
  RefreshControls();
}

void TLager::AnlegenClick() {
  FNewPending = true;
  FRowExists = true;
  SetToolbarState(3);
  // Cleared before CBLagerChanged below, which writes the store into this buffer. That call is
  // made by hand because a store already selected in the box sends no change signal.
  FLags->ClearBuffer();
  FCurrentPos = 0;
  RefreshControls();
  CBLager->show();
  CBLager->setFocus();
  // The store shown is the one a save stores under.
  if (CBLager->currentIndex() >= 0) CBLagerChanged(CBLager->currentIndex());
}

void TLager::BuchenClick() {
  if (FCurrentPos == 0) {
    Messages::ShowInformation(QStringLiteral("Bitte zuerst ein Lager in der Liste auswählen!"));
    return;
  }
  SetToolbarState(3);
  // From here on Speichern books the amounts in the panel and no longer saves the fields of the
  // row.
  FBooking = true;
  BookingPanel->show();
  CBLager->hide();
  EZugang->setText(QStringLiteral("0"));
  EAbgang->setText(QStringLiteral("0"));
  EEK->setText(Money(EKPreis));
  EZugang->setFocus();
  EZugang->selectAll();
}

// Leaves FNewPending alone, since both callers still need to know afterwards whether the row was
// new.
void TLager::LeaveEditLayout() {
  CBLager->hide();
  BookingPanel->hide();
  FBooking = false;
}

void TLager::SpeichernClick() {
  int position = FCurrentPos;
  if (FBooking) {
    // GesamtMenge is still the total before the booking, as the averaging needs; it is renewed by
    // RecalcTotal further down.
    const TStockBooking booking{GesamtMenge, ParseInput(EZugang), ParseInput(EAbgang), ParseInput(EEK)};
    TStockPrices prices{EKDurchschnitt, EKPreis};
    // On a refusal (held elsewhere, failed write) nothing is booked and the panel stays open.
    if (BookStockRow(*FLags, FCurrentPos, booking, prices) != 0) {
      // Reads the stored row again, because a refused booking may already have put its changed
      // quantities into the buffer. FBooking stays set, so the next Speichern tries the booking
      // again.
      GoToRow(FCurrentPos);
      return;
    }
    EKDurchschnitt = prices.Durchschnitt;
    EKPreis = prices.EKPreis;
  } else {
    const int status = SaveStockRow(*FLags, ArtikelNr, FNewPending, &position);
    if (status != 0) return;  // reported; the row stays open for a correction
    // The insert has just left FLags on the new row, so it is noted here as the chosen one before
    // the scan below moves on. It counts as chosen even if the window is later closed with
    // Beenden.
    if (FNewPending) TakeOver();
  }
  FRowExists = true;
  LeaveEditLayout();
  ListArticleRows();
  RecalcTotal();
  // Must follow RecalcTotal, whose scan leaves FLags off the row. For a new row this also sets
  // FCurrentPos for the first time.
  GoToRow(position);
  FNewPending = false;
  SetToolbarState(1);
}

void TLager::NichtSpeichernClick() {
  LeaveEditLayout();
  SetToolbarState(1);
  const bool wasNew = FNewPending;
  FNewPending = false;
  if (!wasNew) ListArticleRows();
  // Reading the row again discards what was typed. After a cancelled new row there is nothing to
  // return to, as AnlegenClick set the position to 0.
  if (FCurrentPos != 0) GoToRow(FCurrentPos);
  else {
    FLags->ClearBuffer();
    RefreshControls();
  }
}

void TLager::LoeschenClick() {
  // Two presses are needed: the first only colours the fields and offers Löschen and Nicht
  // löschen, the second deletes.
  if (!FDeletePending) {
    if (FCurrentPos == 0) return;
    FDeletePending = true;
    SetToolbarState(2);
    SetEntryColor(kDeleteColor);
    QPalette p = Button("Loeschen")->palette();
    p.setColor(QPalette::Button, kDeleteColor);
    Button("Loeschen")->setPalette(p);
    return;
  }
  disconnect(FComboConnection);
  CBLager->setCurrentIndex(-1);
  // Reads the row afresh and keeps its quantity and store number before Delete, because the buffer
  // is cleared afterwards.
  FLags->SetPosition(FCurrentPos);
  int status = FLags->GetDirect();
  const TStockRow row = ReadStockRow(*FLags);
  const QString store = FLags->FieldValue(QStringLiteral("LAGERNR")).trimmed();
  if (status == 0) status = FLags->Delete();
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lager konnte nicht gelöscht werden (Status %1)!").arg(status));
  } else {
    GesamtMenge -= row.Lagermenge;
    ShowTotal();
    // A row chosen earlier in this session no longer exists, so the caller must not be given its
    // position.
    if (GewaehltePosition == FCurrentPos) {
      GewaehltePosition = 0;
      GewaehltesLager.clear();
    }
    if (store == Hauptlager) LagerGeloescht = true;
    FCurrentPos = 0;
    FLags->ClearBuffer();
    RefreshControls();
    RecalcTotal();
    ListArticleRows();
  }
  // Reached after success and failure alike: the colours and the pending state are reset, so
  // another attempt needs two presses again.
  SetEntryColor(kWhite);
  Button("Loeschen")->setPalette(QPalette());
  SetToolbarState(1);
  FDeletePending = false;
  FComboConnection = connect(CBLager, qOverload<int>(&QComboBox::currentIndexChanged), this, &TLager::CBLagerChanged);
}

void TLager::NichtLoeschenClick() {
  CBLager->hide();
  SetEntryColor(kWhite);
  Button("Loeschen")->setPalette(QPalette());
  FDeletePending = false;
  SetToolbarState(1);
}

void TLager::UebernehmenClick() {
  if (FCurrentPos == 0) return;
  // Reads the row again so that TakeOver gets the stored store number and not unsaved entries. If
  // the row can no longer be read, the window stays open and nothing is taken over.
  FLags->SetPosition(FCurrentPos);
  if (FLags->GetDirect() != 0) return;
  TakeOver();
  accept();
}

void TLager::BeendenClick() {
  // GesamtMenge is the total shown, kept unrounded.
  reject();
}

// accept(), reject() and closing the window all end here, so the position is saved in one place.
// Before FormShow has restored it there is nothing worth saving.
void TLager::done(int result) {
  if (FShown) FPosition->SavePosition();
  QDialog::done(result);
}

void ShowStockWindow(QWidget* owner, TStockWindowCall& call) {
  TLager w(owner);
  w.Aufrufart = QLatin1Char('M');
  w.ArtikelNr = call.ArtikelNr.trimmed();
  w.Hauptlager = call.Hauptlager.trimmed();
  w.ArtikelKey = call.ArtikelKey.trimmed();
  w.Bezeichnung1 = call.Bezeichnung1.trimmed();
  w.Bezeichnung2 = call.Bezeichnung2.trimmed();
  w.GesamtMenge = call.GesamtMenge;
  w.EKDurchschnitt = call.EKDurchschnitt;
  w.EKPreis = call.EKPreis;
  // The result is ignored because bookings and deletes are already in the file, so the totals and
  // prices go back even after Beenden. BookStockRow writes no prices into the stock row; the moved
  // ones reach the caller only through these fields.
  w.exec();
  call.GesamtMenge = w.GesamtMenge;
  call.EKDurchschnitt = w.EKDurchschnitt;
  call.EKPreis = w.EKPreis;
  call.GewaehltePosition = w.GewaehltePosition;
  call.LagerGeloescht = w.LagerGeloescht;
}

