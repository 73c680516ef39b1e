/*
 * Provides three modal dialogs that maintain invoice addresses, extended addresses and supplier
 * access data in Btrieve tables. Each Show function at the end builds a dialog, hands it its
 * settings, runs it and, for the two address dialogs, copies the result back into the call
 * structure. Within a dialog the record buffer of its TVAccess is the working state: a key is set,
 * a row is read, the buffer goes to the edits held in FEdits, and saving runs the other way. In
 * the address dialogs the map keys are record field names, so one loop serves both directions.
 * Update and Delete act on the row read last through the same TVAccess, so reads and writes must
 * keep their order.
 */
#include "ADRDialogs.h"

#include "AccessDataPassword.h"
#include "AdressDialogs.h"
#include "FieldExits.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "TShell.h"
#include "btrapi.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// These three fields form the key searched through index 0 of file 92: account, one-letter kind,
// and a number within the kind. Konto also serves alone as the key of the access data in file 60.
const QString kDialogKonto = QStringLiteral("Konto");
const QString kDialogKZ = QStringLiteral("KZ");
const QString kDialogIndex = QStringLiteral("Index");
// Limits how many numbers a new invoice address may try. If the last try still meets a duplicate
// key, that status is what the user sees in the error message.
constexpr int kInsertTries = 10;

// Field text without surrounding blanks, so padding in a record reaches neither the edits nor the
// comparisons that use this helper.
QString T(const TVAccess& v, const QString& f) { return v.FieldValue(f).trimmed(); }

QPushButton* AddButton(QWidget* owner, QBoxLayout* row, QList<QPushButton*>& list, const char* name, const QString& text) {
  auto* b = new QPushButton(text, owner);
  b->setObjectName(QString::fromLatin1(name));
  // In a QDialog an auto-default button is pressed by Enter even while the cursor is in a line
  // edit. Switching it off keeps Enter in a field from triggering a button such as delete.
  b->setAutoDefault(false);
  row->addWidget(b);
  list << b;
  return b;
}

// Compares object names exactly and gives nullptr for an unknown one. The Button methods pass that
// on and their callers use the result directly, so a name must match the one given to AddButton
// and the button must already exist.
QPushButton* Find(const QList<QPushButton*>& list, const QString& name) {
  for (QPushButton* b : list)
    if (b->objectName() == name) return b;
  return nullptr;
}

// The field name becomes both object name and map key. BufferToFields and FieldsToBuffer of the
// address dialogs use that key to address the record, so a misspelt name would break the link
// between edit and column. A length of 0 leaves Qt's default limit in place; the widgets belong to
// their Qt parent, the map merely points to them.
QLineEdit* AddEdit(QWidget* owner, QFormLayout* form, QMap<QString, QLineEdit*>& edits, const QString& field,
                   const QString& label, int length) {
  auto* e = new QLineEdit(owner);
  e->setObjectName(field);
  if (length > 0) e->setMaxLength(length);
  form->addRow(label, e);
  edits.insert(field, e);
  return e;
}

// Prepares a lookup or a new record on index 0. The buffer is emptied first, so other field values
// must be written after this call, and whatever row was in the buffer before is gone.
void SetKey(TVAccess& v, const QString& account, QChar kind, const QString& index) {
  v.SetIndexNumber(0);
  v.ClearBuffer();
  v.SetFieldValue(kDialogKonto, account);
  v.SetFieldValue(kDialogKZ, QString(kind));
  v.SetFieldValue(kDialogIndex, index);
}

// Tells whether the row just read still belongs to the wanted account and kind. Range reads such
// as GetNext run on into the neighbouring key: after the last row of account 10001 the next one
// may be 10002, and this test ends the scan there. Upper and lower case count as equal.
bool Matches(const TVAccess& v, const QString& account, QChar kind) {
  return T(v, kDialogKonto).compare(account, Qt::CaseInsensitive) == 0 &&
         v.FieldValue(kDialogKZ).compare(QString(kind), Qt::CaseInsensitive) == 0;
}

// Reduces the origin of an address to one capital letter, so " kred" gives "K" and an empty source
// gives an empty string, which the callers treat as a debtor.
QString SourceLetter(const BTRVI::TADRLongRecord& r) { return r.Source.trimmed().left(1).toUpper(); }

QString OpenFailureText(bool invoice, bool badLayout) {
  if (badLayout)
    return invoice ? QStringLiteral("Achtung: Es wurde festgestellt, dass die vorliegende Datenbankdatei für\r\n"
                                    "die Rechnungsanschriften nicht verwendet werden kann.\r\n"
                                    "Bitte führen Sie eine Reorganisation der Adressen durch.\r\n"
                                    "Anschließend können Sie die Rechnungsanschriften verwenden.")
                   : QStringLiteral("Achtung: Es wurde festgestellt, dass die vorliegende Datenbankdatei für\r\n"
                                    "erweiterte Adressen nicht verwendet werden kann.\r\n"
                                    "Bitte führen Sie eine Reorganisation der Adressen durch.\r\n"
                                    "Anschließend können Sie die erweiterten Adressen verwenden.");
  return invoice ? QStringLiteral("Es ist ein Fehler aufgetreten, die Rechnungsadressen sind nicht verfügbar.")
                 : QStringLiteral("Es ist ein Fehler aufgetreten, die erw. Adressen sind nicht verfügbar.");
}

// The extension file opened; false with the dialog's message when it is missing or its
// records are shorter than the layout (a file of an older layout that needs reorganising).
bool OpenExtensionFile(TVAccess& v, TForm_Controll*& own, bool invoice) {
  if (v.IsOpen()) return true;
  if (!OpenAddressFile(92, v, own)) {
    Messages::MessageDlg(OpenFailureText(invoice, false), TMsgDlgType::mtError, mbOK);
    return false;
  }
  // A length of 0 is not judged. Otherwise 929 is refused and 930 accepted; the table is closed
  // again on refusal, so that IsOpen does not report success on a later call.
  if (v.RecordLength() > 0 && v.RecordLength() < 930) {
    v.Close();
    Messages::MessageDlg(OpenFailureText(invoice, true), TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

// The fields that NamesLocked turns read-only in the extended address dialog.
const char* const kNameFields[] = {"Name1", "Name2", "Name3", "Name4", "Strasse", "Ort"};

}  // namespace

// Opens a table through the program's FormControll when there is one. Without it a private
// controller is created in own on the first call and reused on later ones; the caller owns it and
// deletes it in its destructor. Success needs both a good result from OpenTable and an access that
// is really open.
bool OpenAddressFile(int fileNumber, TVAccess& access, TForm_Controll*& own) {
  TForm_Controll* fc = FormControll;
  if (!fc) fc = own ? own : (own = new TForm_Controll);
  return fc->OpenTable(fileNumber, &access) && access.IsOpen();
}

// ---- invoice addresses -----------------------------------------------------------------------

TADRRechnung::TADRRechnung(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ADRRechnung"));
  setWindowTitle(QStringLiteral("Rechnungsanschriften verwalten"));
  auto* top = new QVBoxLayout(this);
  FCaption1 = new QLabel(this);
  FCaption2 = new QLabel(this);
  top->addWidget(FCaption1);
  auto* accountRow = new QHBoxLayout;
  FAccountLabel = new QLabel(QStringLiteral("Debitornr.:"), this);
  accountRow->addWidget(FAccountLabel);
  accountRow->addWidget(FCaption2, 1);
  top->addLayout(accountRow);

  FListGroup = new QGroupBox(this);
  auto* listLayout = new QVBoxLayout(FListGroup);
  FGrid = new QTableView(FListGroup);
  FModel = new QStandardItemModel(0, 3, this);
  FModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Strasse"), QStringLiteral("Ort")});
  FGrid->setModel(FModel);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  listLayout->addWidget(FGrid);
  top->addWidget(FListGroup);
  // A click arrives before the double click, but the row is selected again here so that
  // BearbeitenClick works on the row under the mouse. While picking, a double click does no more
  // than select.
  connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex& i) { SelectRow(i.row()); });
  connect(FGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    SelectRow(i.row());
    if (!PickMode) BearbeitenClick();
  });

  FDataGroup = new QGroupBox(this);
  auto* form = new QFormLayout(FDataGroup);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Name1"), QStringLiteral("Name 1:"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Name2"), QStringLiteral("Name 2: *"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Name3"), QStringLiteral("Name 3:"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Name4"), QStringLiteral("Name 4:"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Strasse"), QStringLiteral("Anschrift: *"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Ort"), QStringLiteral("PLZ und Ort: *"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Telefon"), QStringLiteral("Telefon:"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Fax"), QStringLiteral("Faxnummer:"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Mobiltelefon"), QStringLiteral("Mobiltelefon:"), 40);
  AddEdit(FDataGroup, form, FEdits, QStringLiteral("Ansprechpartner"), QStringLiteral("Ansprechpartner:"), 40);
  // These two have no row in the form, yet they sit in FEdits. Their values therefore travel from
  // the record to the edits and back, and an update writes them again along with the visible
  // fields.
  for (const char* hidden : {"Email", "Homepage"}) {
    auto* e = new QLineEdit(FDataGroup);
    e->setObjectName(QString::fromLatin1(hidden));
    e->hide();
    FEdits.insert(QString::fromLatin1(hidden), e);
  }
  top->addWidget(FDataGroup);

  auto* buttons = new QHBoxLayout;
  AddButton(this, buttons, FButtons, "B_Erstellen", QStringLiteral("&Erstellen"));
  AddButton(this, buttons, FButtons, "B_Bearbeiten", QStringLiteral("&Bearbeiten"));
  AddButton(this, buttons, FButtons, "B_Loeschen", QStringLiteral("&Löschen"));
  AddButton(this, buttons, FButtons, "B_Uebernehmen", QStringLiteral("&Anschrift übernehmen"));
  AddButton(this, buttons, FButtons, "B_Kundenliste", QStringLiteral("&Kundenliste"))
      ->setToolTip(QStringLiteral("Übernahme einer bestehenden Kundenadresse als Rechnungsanschrift"));
  AddButton(this, buttons, FButtons, "B_NichtSpeichern", QStringLiteral("&Nicht speichern"));
  AddButton(this, buttons, FButtons, "B_Speichern", QStringLiteral("&Speichern"));
  buttons->addStretch();
  AddButton(this, buttons, FButtons, "B_Beenden", QStringLiteral("Been&den"));
  top->addLayout(buttons);
  connect(Button(QStringLiteral("B_Erstellen")), &QPushButton::clicked, this, &TADRRechnung::ErstellenClick);
  connect(Button(QStringLiteral("B_Bearbeiten")), &QPushButton::clicked, this, &TADRRechnung::BearbeitenClick);
  connect(Button(QStringLiteral("B_Loeschen")), &QPushButton::clicked, this, &TADRRechnung::LoeschenClick);
  connect(Button(QStringLiteral("B_Uebernehmen")), &QPushButton::clicked, this, &TADRRechnung::UebernehmenClick);
  connect(Button(QStringLiteral("B_Kundenliste")), &QPushButton::clicked, this, &TADRRechnung::KundenlisteClick);
  connect(Button(QStringLiteral("B_NichtSpeichern")), &QPushButton::clicked, this, &TADRRechnung::NichtSpeichernClick);
  connect(Button(QStringLiteral("B_Speichern")), &QPushButton::clicked, this, &TADRRechnung::SpeichernClick);
  connect(Button(QStringLiteral("B_Beenden")), &QPushButton::clicked, this, [this] { reject(); });

  ADR.setObjectName(QStringLiteral("ADR"));
  ADR_temp.setObjectName(QStringLiteral("ADR_temp"));
  DEB.setObjectName(QStringLiteral("DEB"));
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPosition->Bereich = QStringLiteral("Rechnungsanschriften");
}

// The tables are closed while the controller that may have opened them still exists; deleting FOwn
// comes last. It is null when the global controller was used, and deleting null does nothing.
TADRRechnung::~TADRRechnung() {
  FPosition->SavePosition();
  for (TVAccess* v : {&ADR, &ADR_temp, &DEB}) v->Close();
  delete FOwn;
}

QPushButton* TADRRechnung::Button(const QString& objectName) const { return Find(FButtons, objectName); }

void TADRRechnung::SetCaptionText(const QString& text) {
  FCaptionText = text;
  FCaption1->setText(text);
  FCaption2->setText(text);
}

// Prepares the dialog for one account and accepts kind R alone. PickMode and OfferTakeOver must be
// set beforehand, since SetLayout reads them here to choose the buttons. The origin letter decides
// the captions; for P, Name3, Name4 and Homepage are disabled, which is why they are enabled again
// at the start. False means the table could not be used and the user has been told, or the kind
// was wrong.
bool TADRRechnung::OpenFor(QChar kind, const QString& account, const BTRVI::TADRLongRecord& source) {
  if (kind != QLatin1Char('R')) return false;
  FAccount = account.trimmed();
  FKind = kind;
  FSource = SourceLetter(source);
  const QString a = FAccount;
  for (const char* f : {"Name3", "Name4", "Homepage"}) FEdits.value(QString::fromLatin1(f))->setEnabled(true);
  if (FSource == QLatin1String("K")) {
    FAccountLabel->setText(QStringLiteral("Kreditornr.:"));
    SetCaptionText(QStringLiteral("Rechnungsanschrift (Kreditor ") + a + QStringLiteral(")"));
  } else if (FSource == QLatin1String("P")) {
    FAccountLabel->setText(QStringLiteral("Personalnr.:"));
    SetCaptionText(QStringLiteral("Rechnungsanschrift (Personal ") + a + QStringLiteral(")"));
    for (const char* f : {"Name3", "Name4", "Homepage"}) FEdits.value(QString::fromLatin1(f))->setEnabled(false);
  } else if (FSource == QLatin1String("R")) {
    FAccountLabel->setText(QStringLiteral("Debitornr.:"));
    SetCaptionText(QStringLiteral("Rechnungsanschrift für Projekt (Debitor ") + a + QStringLiteral(")"));
  } else {
    FAccountLabel->setText(QStringLiteral("Debitornr.:"));
    SetCaptionText(QStringLiteral("Rechnungsanschrift (Debitor ") + a + QStringLiteral(")"));
  }
  setWindowTitle(QStringLiteral("Verwaltung für Rechnungsanschriften"));
  if (!OpenExtensionFile(ADR, FOwn, true)) return false;
  SetLayout(1);
  return true;
}

// Reads the account's invoice addresses into FRows and mirrors them in the grid in the same order,
// so a grid row number is also a position in FRows. The scan moves the current record of ADR, so a
// row has to be read again before it is changed or deleted.
void TADRRechnung::LoadRows() {
  FRows.clear();
  // The lowest 32-bit number as Index places the search before the account's first row. With rows
  // numbered 1, 2 and 5, the first read finds 1, GetNext brings 2 and 5, and the read after that
  // fails or leaves the account and ends the loop.
  SetKey(ADR, FAccount, FKind, QStringLiteral("-2147483648"));
  for (int s = ADR.GetGreaterOrEqual(0); s == 0 && Matches(ADR, FAccount, FKind); s = ADR.GetNext(0))
    FRows << TRow{ADR.FieldValue(kDialogIndex).trimmed().toInt(), T(ADR, QStringLiteral("Name2")),
                  T(ADR, QStringLiteral("Strasse")), T(ADR, QStringLiteral("Ort"))};
  FModel->setRowCount(0);
  for (const TRow& r : FRows)
    FModel->appendRow({new QStandardItem(r.Name2), new QStandardItem(r.Strasse), new QStandardItem(r.Ort)});
}

// Any row outside the list, such as the -1 passed for an empty list, clears the selection and sets
// the remembered Index to 0. What is kept is the record's Index rather than the grid position,
// because the row is later read by its key.
void TADRRechnung::SelectRow(int row) {
  FSelected = row >= 0 && row < FRows.size();
  FSelectedIndex = FSelected ? FRows[row].Index : 0;
  if (FSelected) FGrid->selectRow(row);
  const bool on = FSelected && !PickMode;
  Button(QStringLiteral("B_Bearbeiten"))->setEnabled(on);
  Button(QStringLiteral("B_Loeschen"))->setEnabled(on);
}

// Layout 1 is the list, any other value the edit form. First everything except B_Beenden is
// hidden, then each layout shows what it needs, so no button is left over from the other one. The
// list is read from the table each time it appears, which makes saved and deleted rows show up,
// and the selection starts at the first row.
void TADRRechnung::SetLayout(int layout) {
  FLayout = layout;
  FListGroup->hide();
  FDataGroup->hide();
  for (QPushButton* b : FButtons) b->setVisible(b->objectName() == QLatin1String("B_Beenden"));
  if (layout == 1) {
    LoadRows();
    for (const char* n : {"B_Erstellen", "B_Bearbeiten", "B_Loeschen"}) Button(QString::fromLatin1(n))->setVisible(!PickMode);
    Button(QStringLiteral("B_Uebernehmen"))->setVisible(PickMode || OfferTakeOver);
    FListGroup->show();
    SelectRow(FRows.isEmpty() ? -1 : 0);
    // OpenFor calls this before the dialog is on screen; the focus is set only once the grid can
    // be seen.
    if (FGrid->isVisible()) FGrid->setFocus();
  } else {
    for (const char* n : {"B_Kundenliste", "B_NichtSpeichern", "B_Speichern"}) Button(QString::fromLatin1(n))->setVisible(true);
    FDataGroup->show();
    FEdits.value(QStringLiteral("Name1"))->setFocus();
  }
}

// Reads exactly one row by its Index. On success it is both in the buffer and the current record,
// which is what Update and Delete rely on.
bool TADRRechnung::ReadRow(int index) {
  SetKey(ADR, FAccount, FKind, QString::number(index));
  return ADR.GetEqual(0) == 0;
}

bool TADRRechnung::LocateSelected() { return FSelected && ReadRow(FSelectedIndex); }

void TADRRechnung::BufferToFields() {
  for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it) it.value()->setText(T(ADR, it.key()));
}

// No key field is among the edits, so Konto, KZ and Index keep the values that SetKey or the last
// read put into the buffer.
void TADRRechnung::FieldsToBuffer() {
  for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it) ADR.SetFieldValue(it.key(), it.value()->text().trimmed());
}

// For a new address SetKey has emptied the buffer, so BufferToFields blanks the edits; the Index
// of -1 is a placeholder that SpeichernClick replaces. For an existing one the row is read afresh,
// which gives the user current values and gives Update its current record. On failure the caller
// stays in the list.
bool TADRRechnung::BeginEdit(bool isNew) {
  if (isNew && !PickMode) {
    FNewRow = true;
    SetKey(ADR, FAccount, QLatin1Char('R'), QStringLiteral("-1"));
    BufferToFields();
    return true;
  }
  FNewRow = false;
  if (!LocateSelected()) {
    Messages::MessageDlg(QStringLiteral("Adresse konnte nicht geladen werden."), TMsgDlgType::mtError, mbOK);
    return false;
  }
  BufferToFields();
  return true;
}

void TADRRechnung::ErstellenClick() {
  if (BeginEdit(true)) SetLayout(0);
}

void TADRRechnung::BearbeitenClick() {
  if (!FSelected || PickMode) return;
  if (BeginEdit(false)) SetLayout(0);
}

// Checks the required fields, then inserts or updates depending on FNewRow. An incomplete form
// returns early and leaves the edit layout open with the input intact.
void TADRRechnung::SpeichernClick() {
  if (FEdits.value(QStringLiteral("Name2"))->text().trimmed().isEmpty() ||
      FEdits.value(QStringLiteral("Strasse"))->text().trimmed().isEmpty() ||
      FEdits.value(QStringLiteral("Ort"))->text().trimmed().isEmpty()) {
    Messages::MessageDlg(
        QStringLiteral("Bitte füllen Sie mindestens die Felder \"Name2\", \"Anschrift\" und \"Ort\" aus."),
        TMsgDlgType::mtError, mbOK);
    return;
  }
  int status = 0;
  if (FNewRow) {
    // Documents refer to an invoice address by its Index: a new one gets the account's next
    // number, and another workstation taking it meanwhile moves this one on.
    for (int attempt = 0; attempt < kInsertTries; ++attempt) {
      // The highest 32-bit number makes GetLessOrEqual land on the account's last row. If that row
      // has Index 5 the new one gets 6; without any row, or with a last Index below 1, numbering
      // starts at 1. The search is repeated for each attempt, so it sees a number taken meanwhile.
      SetKey(ADR, FAccount, FKind, QStringLiteral("2147483647"));
      int next = 1;
      if (ADR.GetLessOrEqual(0) == 0 && Matches(ADR, FAccount, FKind))
        next = std::max(1, ADR.FieldValue(kDialogIndex).trimmed().toInt() + 1);
      SetKey(ADR, FAccount, FKind, QString::number(next));
      // Must follow SetKey, which empties the buffer, and is needed again in every attempt because
      // the search has replaced the buffer contents.
      FieldsToBuffer();
      status = ADR.Insert();
      // Another number helps only against a duplicate key. Success and any other error leave the
      // loop at once.
      if (status != B_DUPLICATE_KEY_VALUE) break;
    }
    if (status == 0) {
      FSelectedIndex = ADR.FieldValue(kDialogIndex).trimmed().toInt();
      FSelected = true;
    }
  } else {
    // The row read when editing began; its Index stays.
    FieldsToBuffer();
    status = ADR.Update();
  }
  if (status != 0)
    Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gespeichert werden (1/%1).").arg(status),
                         TMsgDlgType::mtError, mbOK);
  FNewRow = false;
  SetLayout(1);
}

void TADRRechnung::NichtSpeichernClick() {
  FNewRow = false;
  SetLayout(1);
}

// Asks first, then reads the row again by its key, because Delete removes the current record and
// loading the list has moved that on. If the read fails, nothing is deleted and the status of the
// read is used for the message.
void TADRRechnung::LoeschenClick() {
  if (!FSelected || PickMode) return;
  if (Messages::MessageDlg(QStringLiteral("Soll die markierte Rechnungsanschrift wirklich gelöscht werden?\r\n\r\n"
                                          "Beachten Sie bitte, dass eine gelöschte Rechnungsanschrift auch\r\n"
                                          "in verwendeten Projekten nicht mehr verfügbar ist."),
                           TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  int status = LocateSelected() ? ADR.Delete() : ADR.Status();
  if (status != 0 && status != B_END_OF_FILE)
    Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gelöscht werden (%1).").arg(status), TMsgDlgType::mtError,
                         mbOK);
  SetLayout(1);
}

// Fills the edit form from a customer picked in the search; nothing is stored until the user
// saves. DEB and ADR_temp are used instead of ADR, so the row being edited stays the current
// record of ADR for the later Update. Email and Homepage are left as they were.
void TADRRechnung::KundenlisteClick() {
  if (!DEB.IsOpen() && !OpenAddressFile(3, DEB, FOwn)) return;
  TDebSearchCall call;
  call.Access = &DEB;
  if (ShowDebSearch(this, call) && !call.Cancelled) {
    const QString konto = T(DEB, kDialogKonto);
    bool extended = false;
    if (!konto.isEmpty() && (ADR_temp.IsOpen() || OpenAddressFile(92, ADR_temp, FOwn))) {
      // A customer's extended address has kind A and Index 0. It is preferred because its fields
      // match the form one to one; otherwise the debtor record is used, whose columns have other
      // names, for example Bezeichn for Name2 and Telefax for Fax.
      SetKey(ADR_temp, konto, QLatin1Char('A'), QStringLiteral("0"));
      extended = ADR_temp.GetEqual(0) == 0;
    }
    auto set = [this](const char* field, const QString& value) { FEdits.value(QString::fromLatin1(field))->setText(value); };
    if (extended) {
      for (const char* f : {"Name1", "Name2", "Name3", "Name4", "Strasse", "Ort", "Ansprechpartner", "Telefon", "Fax",
                            "Mobiltelefon"})
        set(f, T(ADR_temp, QString::fromLatin1(f)));
    } else {
      set("Name1", T(DEB, QStringLiteral("Anrede")));
      set("Name2", T(DEB, QStringLiteral("Bezeichn")));
      set("Name3", T(DEB, QStringLiteral("Branche")));
      set("Name4", T(DEB, QStringLiteral("Postfach")));
      set("Strasse", T(DEB, QStringLiteral("Strasse")));
      set("Ort", T(DEB, QStringLiteral("Ort")));
      set("Ansprechpartner", T(DEB, QStringLiteral("Ansprech")));
      set("Telefon", T(DEB, QStringLiteral("Telefon")));
      set("Fax", T(DEB, QStringLiteral("Telefax")));
      set("Mobiltelefon", T(DEB, QStringLiteral("AutoTelefon")));
    }
  }
  // Both tables are closed whether or not a customer was chosen; the next click opens them again.
  ADR_temp.Close();
  DEB.Close();
}

// Reads the selected row once more before handing out its number, so that a row deleted elsewhere
// since the list was loaded is reported instead of chosen.
void TADRRechnung::UebernehmenClick() {
  if (!FSelected || !(PickMode || OfferTakeOver)) return;
  if (!LocateSelected()) {
    Messages::MessageDlg(QStringLiteral("Adresse konnte nicht geladen werden."), TMsgDlgType::mtError, mbOK);
    return;
  }
  ChosenIndex = FSelectedIndex;
  accept();
}

// QDialog itself turns Escape into a reject, so the key has to be caught before the base class
// sees it; in the edit layout it is swallowed there to keep typed input from being lost.
void TADRRechnung::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && FLayout == 1) {
    reject();
    return;
  }
  if (e->key() == Qt::Key_Escape) return;  // the edit layout ends by its buttons
  QDialog::keyPressEvent(e);
}

// ---- extended address -------------------------------------------------------------------------

TADRLong::TADRLong(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ADRLong"));
  setWindowTitle(QStringLiteral("Adressen"));
  auto* top = new QVBoxLayout(this);
  FCaption = new QLabel(QStringLiteral("Erweiterte Adresseingabe"), this);
  top->addWidget(FCaption);
  auto* form = new QFormLayout;
  FAccountLabel = new QLabel(QStringLiteral("Debitornr.:"), this);
  // The account is shown for information. Being in FEdits it is filled by BufferToFields, while
  // FieldsToBuffer leaves it out.
  auto* konto = new QLineEdit(this);
  konto->setObjectName(kDialogKonto);
  konto->setReadOnly(true);
  form->addRow(FAccountLabel, konto);
  FEdits.insert(kDialogKonto, konto);
  AddEdit(this, form, FEdits, QStringLiteral("Name1"), QStringLiteral("Name 1:"), 40);
  AddEdit(this, form, FEdits, QStringLiteral("Name2"), QStringLiteral("Name 2:"), 40);
  AddEdit(this, form, FEdits, QStringLiteral("Name3"), QStringLiteral("Name 3:"), 40);
  AddEdit(this, form, FEdits, QStringLiteral("Name4"), QStringLiteral("Name 4:"), 40);
  AddEdit(this, form, FEdits, QStringLiteral("Strasse"), QStringLiteral("Anschrift:"), 40);
  AddEdit(this, form, FEdits, QStringLiteral("Ort"), QStringLiteral("PLZ und Ort:"), 40);
  FMailLabel = new QLabel(QStringLiteral("Email-Adresse:"), this);
  FHomeLabel = new QLabel(QStringLiteral("Homepage URL:"), this);
  for (auto [field, label] : {std::pair{"Email", FMailLabel}, std::pair{"Homepage", FHomeLabel}}) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(field));
    e->setMaxLength(255);
    form->addRow(label, e);
    FEdits.insert(QString::fromLatin1(field), e);
    // A QLabel has no clicked signal, so the dialog watches the two labels through eventFilter and
    // treats them as links.
    label->installEventFilter(this);
  }
  // Phone numbers are not edited here, but hidden edits carry them from the buffer back into the
  // record when it is saved.
  for (const char* hidden : {"Telefon", "Fax", "Mobiltelefon"}) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(hidden));
    e->hide();
    FEdits.insert(QString::fromLatin1(hidden), e);
  }
  top->addLayout(form);
  auto* buttons = new QHBoxLayout;
  AddButton(this, buttons, FButtons, "B_Kopieren", QStringLiteral("…"))
      ->setToolTip(QStringLiteral("Adresse in die Zwischenablage kopieren!"));
  buttons->addStretch();
  AddButton(this, buttons, FButtons, "B_Loeschen", QStringLiteral("&Löschen"))
      ->setToolTip(QStringLiteral("Diese erweiterte Adresse löschen"));
  AddButton(this, buttons, FButtons, "B_NichtSpeichern", QStringLiteral("&Nicht speichern"));
  AddButton(this, buttons, FButtons, "B_Speichern", QStringLiteral("&Speichern"));
  top->addLayout(buttons);
  connect(Button(QStringLiteral("B_Speichern")), &QPushButton::clicked, this, &TADRLong::SpeichernClick);
  connect(Button(QStringLiteral("B_Loeschen")), &QPushButton::clicked, this, &TADRLong::LoeschenClick);
  connect(Button(QStringLiteral("B_NichtSpeichern")), &QPushButton::clicked, this, [this] { reject(); });
  connect(Button(QStringLiteral("B_Kopieren")), &QPushButton::clicked, this, &TADRLong::CopyClick);
  for (const char* f : {"Konto", "Strasse", "Ort"})
    connect(FEdits.value(QString::fromLatin1(f)), &QLineEdit::editingFinished, this, &TADRLong::UpdateButtons);
  // Gives a label the colour and cursor of a link while its field holds text, and the normal look
  // when it is blank. It hangs on textChanged, which also fires for setText, so loading a record
  // updates the labels too.
  auto mailLook = [this] {
    for (auto [field, label] : {std::pair{"Email", FMailLabel}, std::pair{"Homepage", FHomeLabel}}) {
      const bool link = !FEdits.value(QString::fromLatin1(field))->text().trimmed().isEmpty();
      QPalette p = label->palette();
      p.setColor(QPalette::WindowText, link ? QColor(0x00, 0x00, 0xA0) : palette().color(QPalette::WindowText));
      label->setPalette(p);
      label->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
  };
  for (const char* f : {"Email", "Homepage"}) connect(FEdits.value(QString::fromLatin1(f)), &QLineEdit::textChanged, this, mailLook);
  ADR.setObjectName(QStringLiteral("ADR"));
}

TADRLong::~TADRLong() {
  DisconnectFieldExits(this);
  ADR.Close();
  delete FOwn;
}

QPushButton* TADRLong::Button(const QString& objectName) const { return Find(FButtons, objectName); }

void TADRLong::SetCaptionText(const QString& text) {
  FCaptionText = text;
  FCaption->setText(text);
}

// The Index part of the key in this dialog. Projects are kept apart by BTRVI::FibuMandant: with 3
// there, the key of a project row is its number, P and 3. Other kinds have a single row with Index
// 0.
int TADRLong::ProjectIndex() const { return FKind == QLatin1Char('P') ? BTRVI::FibuMandant : 0; }

void TADRLong::BufferToFields() {
  for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it) it.value()->setText(T(ADR, it.key()));
}

// Konto is part of the key and was put into the buffer by OpenFor, so the edit must not write it
// back.
void TADRLong::FieldsToBuffer() {
  for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it)
    if (it.key() != kDialogKonto) ADR.SetFieldValue(it.key(), it.value()->text().trimmed());
}

// Sets up the captions, then finds or creates the extended address for the key. NamesLocked has to
// be set before the call. For kind P the Source field of the passed record is read as the
// customer's account, for other kinds as an origin letter, which is why the project case is tested
// first. False means there is nothing to edit and the dialog should not be run.
bool TADRLong::OpenFor(QChar kind, const QString& key, const BTRVI::TADRLongRecord& source) {
  FKind = kind;
  const QString letter = SourceLetter(source);
  for (const char* f : {"Name3", "Name4", "Homepage"}) FEdits.value(QString::fromLatin1(f))->setEnabled(true);
  if (kind == QLatin1Char('P')) {
    FAccountLabel->setText(QStringLiteral("Projektnr.:"));
    SetCaptionText(QStringLiteral("Erweiterte Adresse (Projekt)"));
  } else if (letter == QLatin1String("K")) {
    FAccountLabel->setText(QStringLiteral("Kreditornr.:"));
    SetCaptionText(QStringLiteral("Erweiterte Adresse (Kreditor)"));
  } else if (letter == QLatin1String("P")) {
    FAccountLabel->setText(QStringLiteral("Personalnr.:"));
    SetCaptionText(QStringLiteral("Erweiterte Adresse (Personal)"));
    for (const char* f : {"Name3", "Name4", "Homepage"}) FEdits.value(QString::fromLatin1(f))->setEnabled(false);
  } else {
    FAccountLabel->setText(QStringLiteral("Debitornr.:"));
    SetCaptionText(QStringLiteral("Erweiterte Adresse (Debitor)"));
    // For a debtor the name and address fields can be locked. Read-only alone does not change the
    // look of a line edit, so the background takes the button colour while locked and the normal
    // one otherwise.
    for (const char* f : kNameFields) {
      QLineEdit* e = FEdits.value(QString::fromLatin1(f));
      e->setReadOnly(NamesLocked);
      QPalette p = e->palette();
      p.setColor(QPalette::Base, NamesLocked ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
      e->setPalette(p);
    }
  }
  setWindowTitle(QStringLiteral("Adressen"));
  if (!OpenExtensionFile(ADR, FOwn, false)) return false;
  const QString k = key.trimmed();
  SetKey(ADR, k, kind, QString::number(ProjectIndex()));
  const int status = ADR.GetEqual(0);
  if (status == 0) {
    FNewRow = false;
    BufferToFields();
  } else if (status == B_KEY_VALUE_NOT_FOUND &&
             Messages::MessageDlg(QStringLiteral("Achtung: Es ist noch keine erweiterte Adresse hinterlegt.\r\n"
                                                 "Möchten Sie diese jetzt anlegen?"),
                                  TMsgDlgType::mtConfirmation, mbYes | mbCancel) == mrYes) {
    bool created = false;
    const QString customer = source.Source.trimmed();
    // A new project address may start as a copy of its customer's extended address, provided the
    // customer is known, has one, and the user agrees. In all other cases the record is built from
    // the passed source below.
    if (kind == QLatin1Char('P') && !customer.isEmpty()) {
      SetKey(ADR, customer, QLatin1Char('A'), QStringLiteral("0"));
      if (ADR.GetEqual(0) == 0 &&
          Messages::MessageDlg(QStringLiteral("Für den Kunden \"") + customer +
                                   QStringLiteral("\" ist eine erweiterte Adresse vorhanden.\r\n"
                                                  "Möchten Sie diese als Projektadresse übernehmen?"),
                               TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
        // The customer's names, street, town, e-mail and homepage; the phones stay the
        // customer's own.
        for (const char* f : {"Telefon", "Fax", "Mobiltelefon", "Ansprechpartner"}) ADR.SetFieldValue(QString::fromLatin1(f), QString());
        // The buffer still holds the customer's full row. Changing the key parts and inserting
        // makes a second row for the project and leaves the customer's row untouched. It is stored
        // at once, so FNewRow becomes false and a later save is an update.
        ADR.SetFieldValue(kDialogKonto, k);
        ADR.SetFieldValue(kDialogKZ, QStringLiteral("P"));
        ADR.SetFieldValue(kDialogIndex, QString::number(ProjectIndex()));
        const int s = ADR.Insert();
        if (s != 0) {
          Messages::MessageDlg(QStringLiteral("Daten konnten nicht gespeichert werden (%1).").arg(s), TMsgDlgType::mtError,
                               mbOK);
          return false;
        }
        created = true;
        FNewRow = false;
        BufferToFields();
      }
    }
    if (!created) {
      FNewRow = true;
      // Needed again although the key was set above: the lookup of the customer may have put
      // another key and a full record into the buffer, and SetKey empties both.
      SetKey(ADR, k, kind, QString::number(ProjectIndex()));
      ADR.SetFieldValue(QStringLiteral("Name1"), source.Name1);
      ADR.SetFieldValue(QStringLiteral("Name2"), source.Name2);
      ADR.SetFieldValue(QStringLiteral("Name3"), source.Name3);
      ADR.SetFieldValue(QStringLiteral("Name4"), source.Name4);
      ADR.SetFieldValue(QStringLiteral("Strasse"), source.Strasse);
      ADR.SetFieldValue(QStringLiteral("Ort"), source.Ort);
      ADR.SetFieldValue(QStringLiteral("Telefon"), source.Telefon);
      ADR.SetFieldValue(QStringLiteral("Fax"), source.Fax);
      ADR.SetFieldValue(QStringLiteral("Mobiltelefon"), source.Mobiltelefon);
      ADR.SetFieldValue(QStringLiteral("Email"), source.EMail);
      ADR.SetFieldValue(QStringLiteral("Homepage"), source.Homepage);
      BufferToFields();
    }
    // An address that has only just been created is not offered for deletion in this session of
    // the dialog.
    Button(QStringLiteral("B_Loeschen"))->hide();
  } else {
    // Reached when the user declines to create an address as well as when the read fails with
    // another status than a missing key.
    Messages::MessageDlg(QStringLiteral("Erweiterte Adresseingabe nicht möglich."), TMsgDlgType::mtError, mbOK);
    return false;
  }
  UpdateButtons();
  return true;
}

// Saving needs an account, a street and a town; with one of them blank both buttons are disabled.
// It runs when an edit loses focus or Enter is pressed, and once at the end of OpenFor.
void TADRLong::UpdateButtons() {
  const bool on = !FEdits.value(kDialogKonto)->text().trimmed().isEmpty() &&
                  !FEdits.value(QStringLiteral("Strasse"))->text().trimmed().isEmpty() &&
                  !FEdits.value(QStringLiteral("Ort"))->text().trimmed().isEmpty();
  Button(QStringLiteral("B_Speichern"))->setEnabled(on);
  Button(QStringLiteral("B_Loeschen"))->setEnabled(on);
}

void TADRLong::SpeichernClick() {
  FieldsToBuffer();
  // Index is derived from the KZ in the buffer by the same rule as ProjectIndex, so a stored row
  // is found again under the key OpenFor looks for.
  ADR.SetFieldValue(kDialogIndex, QString::number(ADR.FieldValue(kDialogKZ) == QLatin1String("P") ? BTRVI::FibuMandant : 0));
  // An existing row is written over the version read when the dialog opened: a change made
  // meanwhile elsewhere is refused by the engine and reported.
  const int status = FNewRow ? ADR.Insert() : ADR.Update();
  if (status != 0) {
    Messages::MessageDlg(QStringLiteral("Daten konnten nicht gespeichert werden (%1).").arg(status), TMsgDlgType::mtError,
                         mbOK);
    // The dialog stays open after a failed save, so the input is kept and can be saved again.
    return;
  }
  FNewRow = false;
  Changed = true;
  if (FKind == QLatin1Char('A'))
    Messages::MessageDlg(QStringLiteral("Bitte prüfen Sie die Stammadresse auf vorgenommene Änderungen."),
                         TMsgDlgType::mtInformation, mbOK);
  accept();
}

// Deletes the row that OpenFor read, which is still the current record of ADR. For a record not
// yet inserted there is nothing to remove, so Delete is skipped and the status counts as 0.
void TADRLong::LoeschenClick() {
  if (Messages::MessageDlg(QStringLiteral("Möchten Sie diese erweiterte Adresse wirklich löschen?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes)
    return;
  const int status = FNewRow ? 0 : ADR.Delete();
  if (status == 0 || status == B_END_OF_FILE)
    Changed = true;
  else
    Messages::MessageDlg(QStringLiteral("Daten konnten nicht gelöscht werden (%1).").arg(status), TMsgDlgType::mtError,
                         mbOK);
  accept();
}

// Releasing the mouse on a label opens the mail program or the web address with the text now in
// the edit, saved or not. The event is consumed even if the field is blank; other events go on to
// QDialog.
bool TADRLong::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && (watched == FMailLabel || watched == FHomeLabel)) {
    const QString text = FEdits.value(watched == FMailLabel ? QStringLiteral("Email") : QStringLiteral("Homepage"))->text().trimmed();
    if (!text.isEmpty()) watched == FMailLabel ? TShell::OpenMailAddress(text) : TShell::OpenWebAddress(text);
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Puts names, street and town into the shared record BTRVI::ADRLong, marked with source N. The
// values come from the edits, so changes not yet saved are included. Clear comes first, before the
// source and the address are set.
void TADRLong::CopyClick() {
  BTRVI::ADRLong.Clear();
  BTRVI::ADRLong.SetSource(QStringLiteral("N"));
  auto t = [this](const char* f) { return FEdits.value(QString::fromLatin1(f))->text().trimmed(); };
  BTRVI::ADRLong.SetAddress(t("Name1"), t("Name2"), t("Name3"), t("Name4"), t("Strasse"), t("Ort"));
}

// ---- access data ------------------------------------------------------------------------------

TZugangsdaten::TZugangsdaten(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Zugangsdaten"));
  setWindowTitle(QStringLiteral("DatanormDIREKT Kontaktdaten"));
  auto* top = new QVBoxLayout(this);
  auto* supplier = new QFormLayout;
  // The supplier fields are display only. Their S names are not columns of the access data record,
  // so Prepare and SpeichernClick name their fields explicitly instead of looping over FEdits.
  for (auto [field, label] : {std::pair{"SKonto", "Lieferantennr.:"}, std::pair{"SFirma", "Firma:"},
                              std::pair{"SStrasse", "Straße:"}, std::pair{"SOrt", "PLZ / Ort:"},
                              std::pair{"STelefon", "Telefon:"}}) {
    QLineEdit* e = AddEdit(this, supplier, FEdits, QString::fromLatin1(field), QString::fromUtf8(label), 0);
    e->setReadOnly(true);
  }
  top->addLayout(supplier);
  auto* form = new QFormLayout;
  AddEdit(this, form, FEdits, QStringLiteral("EMail"), QStringLiteral("E-Mail:"), 255)
      ->setToolTip(QStringLiteral("Doppelklick = EMail schreiben!"));
  AddEdit(this, form, FEdits, QStringLiteral("Domain"), QStringLiteral("Domain:"), 255)
      ->setToolTip(QStringLiteral("Doppelklick = Webseite aufrufen!"));
  AddEdit(this, form, FEdits, QStringLiteral("Downloadlink"), QStringLiteral("Downloadlink:"), 255);
  AddEdit(this, form, FEdits, QStringLiteral("Kundennummer"), QStringLiteral("Kundennummer:"), 20);
  AddEdit(this, form, FEdits, QStringLiteral("Benutzer"), QStringLiteral("Benutzer:"), 20);
  AddEdit(this, form, FEdits, QStringLiteral("Passwort"), QStringLiteral("Passwort:"), 20)
      ->setEchoMode(QLineEdit::Password);
  // The item text is for the user, the letter kept as item data is what the record stores.
  // Position -1 means no group chosen, and saving then writes an empty string.
  FGroup = new QComboBox(this);
  FGroup->addItem(QStringLiteral("Hersteller"), QStringLiteral("H"));
  FGroup->addItem(QStringLiteral("Großhandel"), QStringLiteral("G"));
  FGroup->addItem(QStringLiteral("Interessent"), QStringLiteral("I"));
  FGroup->setCurrentIndex(-1);
  form->addRow(QStringLiteral("Gruppe:"), FGroup);
  top->addLayout(form);
  auto* buttons = new QHBoxLayout;
  AddButton(this, buttons, FButtons, "B_Speichern", QStringLiteral("&Speichern"))
      ->setToolTip(QStringLiteral("Kontaktdaten speichern?"));
  AddButton(this, buttons, FButtons, "B_Loeschen", QStringLiteral("&Löschen"))->setEnabled(false);
  buttons->addStretch();
  AddButton(this, buttons, FButtons, "B_Beenden", QStringLiteral("B&eenden"));
  top->addLayout(buttons);
  connect(Button(QStringLiteral("B_Speichern")), &QPushButton::clicked, this, [this] { SpeichernClick(); });
  connect(Button(QStringLiteral("B_Loeschen")), &QPushButton::clicked, this, &TZugangsdaten::LoeschenClick);
  // Uses close rather than reject so that closeEvent runs and FinishClose can ask about unsaved
  // changes.
  connect(Button(QStringLiteral("B_Beenden")), &QPushButton::clicked, this, [this] { close(); });
  // textEdited and activated report user input alone, not values set by the program, so filling
  // the form in Prepare does not mark it as changed.
  for (const char* f : {"EMail", "Domain", "Downloadlink", "Kundennummer", "Benutzer", "Passwort"})
    connect(FEdits.value(QString::fromLatin1(f)), &QLineEdit::textEdited, this, [this] { FModified = true; });
  connect(FGroup, &QComboBox::activated, this, [this] { FModified = true; });
  // The hyperlink fields open the mail program or the web address.
  for (const char* f : {"EMail", "Domain", "Downloadlink"}) FEdits.value(QString::fromLatin1(f))->installEventFilter(this);
  ADD.setObjectName(QStringLiteral("ADD"));
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPosition->Bereich = QStringLiteral("DatanormDirektKontakt");
}

TZugangsdaten::~TZugangsdaten() {
  FPosition->SavePosition();
  ADD.Close();
  delete FOwn;
}

QPushButton* TZugangsdaten::Button(const QString& objectName) const { return Find(FButtons, objectName); }

void TZugangsdaten::SetSupplier(const QString& konto, const QString& firma, const QString& strasse, const QString& ort,
                                const QString& telefon) {
  FEdits.value(QStringLiteral("SKonto"))->setText(konto.trimmed());
  FEdits.value(QStringLiteral("SFirma"))->setText(firma);
  FEdits.value(QStringLiteral("SStrasse"))->setText(strasse);
  FEdits.value(QStringLiteral("SOrt"))->setText(ort);
  FEdits.value(QStringLiteral("STelefon"))->setText(telefon);
}

QString TZugangsdaten::Account() const { return FEdits.value(QStringLiteral("SKonto"))->text().trimmed(); }

// Reads the supplier's row and fills the form; the account must already be in SKonto. FPrepared is
// set before anything can fail, so a later show does not repeat the attempt or its message.
// Without a stored row the buffer is emptied and given the account, which leaves the fields blank
// and the delete button off.
bool TZugangsdaten::Prepare() {
  FPrepared = true;
  if (!ADD.IsOpen() && !OpenAddressFile(60, ADD, FOwn)) {
    Messages::MessageDlg(QStringLiteral("Daten konnten nicht gespeichert werden (%1).").arg(ADD.Status()),
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  ADD.SetIndexNumber(0);
  ADD.ClearBuffer();
  ADD.SetFieldValue(kDialogKonto, Account());
  const int status = ADD.GetEqual(0);
  FExists = status == 0;
  FNewRow = !FExists;
  if (!FExists) {
    ADD.ClearBuffer();
    ADD.SetFieldValue(kDialogKonto, Account());
  }
  for (const char* f : {"EMail", "Domain", "Downloadlink", "Kundennummer", "Benutzer"})
    FEdits.value(QString::fromLatin1(f))->setText(T(ADD, QString::fromLatin1(f)));
  FEdits.value(QStringLiteral("Passwort"))
      ->setText(AccessDataPassword::Unprotect(T(ADD, QStringLiteral("Passwort")), Account()));
  // findData gives -1 for a letter that is not in the list, which leaves the box without a
  // selection.
  FGroup->setCurrentIndex(FGroup->findData(T(ADD, QStringLiteral("Gruppe"))));
  Button(QStringLiteral("B_Loeschen"))->setEnabled(FExists);
  FModified = false;
  return true;
}

// Loading waits for the first show, because the account arrives through SetSupplier after
// construction.
void TZugangsdaten::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FPosition->RestorePosition();
  if (!FPrepared) Prepare();
}

// Writes the form over the supplier's stored row or inserts a new one, and returns true only if
// that worked. Afterwards the row is read again, which sets the state of the delete button.
bool TZugangsdaten::SpeichernClick() {
  if (!ADD.IsOpen()) return false;
  const QString account = Account();
  // A copy of the record buffer as it was before the lookup, not of the edit texts. When no row is
  // found it is put back, so that Insert starts from that record and not from what the failed read
  // left behind.
  const std::vector<uint8_t> typed(ADD.Buffer(), ADD.Buffer() + ADD.BufferCapacity());
  // The row as it stands now: only the dialog's fields are written over it.
  ADD.SetIndexNumber(0);
  ADD.SetFieldValue(kDialogKonto, account);
  const bool exists = ADD.GetEqual(0) == 0;
  if (!exists) ADD.CopyToBuffer(typed.data(), int(typed.size()), 0);
  // Set again because the buffer has just been replaced, either by the stored row or by the copy.
  ADD.SetFieldValue(kDialogKonto, account);
  for (const char* f : {"EMail", "Domain", "Downloadlink", "Kundennummer", "Benutzer"})
    ADD.SetFieldValue(QString::fromLatin1(f), FEdits.value(QString::fromLatin1(f))->text().trimmed());
  ADD.SetFieldValue(QStringLiteral("Passwort"),
                    AccessDataPassword::Protect(FEdits.value(QStringLiteral("Passwort"))->text(), account));
  ADD.SetFieldValue(QStringLiteral("Gruppe"), FGroup->currentData().toString());
  const int status = exists ? ADD.Update() : ADD.Insert();
  if (status != 0) {
    Messages::MessageDlg(QStringLiteral("Daten konnten nicht gespeichert werden (%1).").arg(status), TMsgDlgType::mtError,
                         mbOK);
    return false;
  }
  FModified = false;
  ADD.SetFieldValue(kDialogKonto, account);
  FExists = ADD.GetEqual(0) == 0;
  FNewRow = !FExists;
  Button(QStringLiteral("B_Loeschen"))->setEnabled(FExists);
  return true;
}

// Reads the row first, because Delete needs a current record. A row that is already missing counts
// as deleted; any other error is reported and leaves the dialog open.
void TZugangsdaten::LoeschenClick() {
  if (!ADD.IsOpen()) return;
  ADD.SetIndexNumber(0);
  ADD.SetFieldValue(kDialogKonto, Account());
  int status = ADD.GetEqual(0);
  if (status == 0) status = ADD.Delete();
  if (status != 0 && status != B_KEY_VALUE_NOT_FOUND) {
    Messages::MessageDlg(QStringLiteral("Daten konnten nicht gelöscht werden (%1).").arg(status), TMsgDlgType::mtError,
                         mbOK);
    return;
  }
  // Must be reset before close: otherwise FinishClose would offer to save the changed fields and
  // could insert the deleted row again.
  FModified = false;
  FExists = false;
  close();
}

// Runs once per dialog; FClosed keeps a second close event from asking again. The table is closed
// last, because saving still needs it.
void TZugangsdaten::FinishClose() {
  if (FClosed) return;
  FClosed = true;
  // Takes the focus from the field being edited, so that its editing ends before the question is
  // asked.
  FEdits.value(QStringLiteral("SKonto"))->setFocus();
  if (FModified &&
      Messages::MessageDlg(QStringLiteral("Die Zugangsdaten wurden geändert! \r\nSpeichern?!\r\n"),
                           TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    SpeichernClick();
  ADD.Close();
}

// A double click on one of the three watched fields opens its text, EMail in the mail program and
// the other two as web addresses. An empty field passes the event on, so the line edit handles it
// as usual.
bool TZugangsdaten::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const QString text = edit ? edit->text().trimmed() : QString();
    if (edit && !text.isEmpty()) {
      if (edit == FEdits.value(QStringLiteral("EMail"))) TShell::OpenMailAddress(text);
      else TShell::OpenWebAddress(text);
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TZugangsdaten::closeEvent(QCloseEvent* e) {
  FinishClose();
  QDialog::closeEvent(e);
}

// ---- the calls -------------------------------------------------------------------------------

bool ShowInvoiceAddresses(QWidget* owner, TInvoiceAddressCall& call) {
  TADRRechnung dialog(owner);
  dialog.PickMode = call.PickMode;
  dialog.OfferTakeOver = call.OfferTakeOver;
  call.ChosenIndex = 0;
  if (!dialog.OpenFor(QLatin1Char('R'), call.Account, call.Source)) return false;
  dialog.exec();
  call.ChosenIndex = dialog.ChosenIndex;
  return true;
}

// A true result says the dialog ran, even if the user cancelled; Changed tells whether the caller
// has to reload the address. NamesLocked must be passed on before OpenFor, which applies it to the
// fields.
bool ShowExtendedAddress(QWidget* owner, TExtendedAddressCall& call) {
  TADRLong dialog(owner);
  dialog.NamesLocked = call.NamesLocked;
  call.Changed = false;
  if (!dialog.OpenFor(call.Kind, call.Key, call.Source)) return false;
  dialog.exec();
  call.Changed = dialog.Changed;
  return true;
}

// The supplier is set before exec, because showing the dialog loads the record by the account in
// SKonto. Nothing is returned; saving and its messages are handled within the dialog.
void ShowAccessData(QWidget* owner, const TAccessDataCall& call) {
  TZugangsdaten dialog(owner);
  dialog.SetSupplier(call.Konto, call.Firma, call.Strasse, call.Ort, call.Telefon);
  dialog.exec();
}
