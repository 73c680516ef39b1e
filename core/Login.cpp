/*
 * Runs the login window and turns the results of TLoginLogic into messages, focus moves and the
 * dialog's result. The constructor opens the users file and gives it to FLogic before the window
 * appears. Leaving the user edit looks the name up and fills the client and company boxes from the
 * record found; the password check reads those boxes back, so the lookup has to come first. OK
 * checks the password, applies the choice and accepts, while some keys accept after the password
 * check alone. A double click on a box's label creates a client or company and leaves the dialog
 * open.
 */
#include "Login.h"

#include "BTRVIParams.h"
#include "DatabaseDirectory.h"
#include "FieldExits.h"
#include "InstallationSettings.h"
#include "Messages.h"

#include "TPathHelper.h"
#include "TVAccess.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

// Edits and boxes of the dialog: Return and Down move on, Up moves back.
TPasswordDlg1::TPasswordDlg1(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("PasswordDlg1"));
  setWindowTitle(QStringLiteral("Anmeldung"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Benutzer = new QLineEdit(this);
  Benutzer->setObjectName(QStringLiteral("Benutzer"));
  Benutzer->setMaxLength(15);
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setMaxLength(15);
  Password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Benutzer:"), Benutzer);
  form->addRow(QStringLiteral("Kennwort:"), Password);
  form->addRow(QStringLiteral("Tagesdatum:"), new QLabel(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), this));
  LastLoginLabel = new QLabel(this);
  LastLoginLabel->hide();
  form->addRow(LastLoginLabel);
  layout->addLayout(form);

  // The reference parameters let one lambda fill the three members of a row. Both panels start
  // hidden, as a lookup has to tell first what may be chosen.
  auto makePanel = [this](QWidget*& panel, QLabel*& label, QComboBox*& box, const QString& caption, const char* name) {
    panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(caption, panel);
    box = new QComboBox(panel);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    // Ten characters is also what CheckPasswort and StoreLastChoice keep of an entry, so nothing
    // typed here is cut when it is stored.
    box->lineEdit()->setMaxLength(10);
    row->addWidget(label);
    row->addWidget(box, 1);
    label->installEventFilter(this);
    box->installEventFilter(this);
    panel->hide();
  };
  makePanel(PanelMandant, Label9, Mandant, QStringLiteral("Mandant:"), "Mandant");
  makePanel(PanelFirma, Label10, Firma, QStringLiteral("Firma:"), "Firma");
  layout->addWidget(PanelMandant);
  layout->addWidget(PanelFirma);

  auto* buttons = new QHBoxLayout;
  Bt_OK = new QPushButton(QStringLiteral("&OK"), this);
  Bt_OK->setObjectName(QStringLiteral("Bt_OK"));
  // QDialog hands Return to an auto-default button. With that switched off on both buttons,
  // eventFilter decides what Return does in a field.
  Bt_OK->setAutoDefault(false);
  Bt_Abbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
  Bt_Abbruch->setObjectName(QStringLiteral("Bt_Abbruch"));
  Bt_Abbruch->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(Bt_OK);
  buttons->addWidget(Bt_Abbruch);
  layout->addLayout(buttons);
  connect(Bt_OK, &QPushButton::clicked, this, &TPasswordDlg1::Bt_OKClick);
  connect(Bt_Abbruch, &QPushButton::clicked, this, &TPasswordDlg1::Bt_AbbruchClick);
  Benutzer->installEventFilter(this);
  Password->installEventFilter(this);
  // Covers leaving the edit by mouse or Tab. Return, Down and Escape are taken by eventFilter
  // before the edit sees them.
  connect(Benutzer, &QLineEdit::editingFinished, this, &TPasswordDlg1::BenutzerExit);

  // FormCreate: the users file is open while the dialog exists.
  BEN = std::make_unique<TVAccess>();
  BEN->setObjectName(QStringLiteral("BEN"));
  FOpenStatus = OpenUsersFile(*BEN);
  // FUserFile keeps a bare pointer to BEN, and FLogic one to FUserFile. Members are destroyed in
  // reverse order of declaration, so their order in the class must stay BEN, FUserFile, FLogic.
  FUserFile = std::make_unique<TVAUserFile>(BEN.get());
  // After a failed opening FLogic keeps its null file: lookups then give status 12 and the boxes
  // show their default entries.
  if (FOpenStatus == 0) FLogic = TLoginLogic(FUserFile.get());
}

TPasswordDlg1::~TPasswordDlg1() {
  // The child edits live until the QObject base deletes them, when BEN and FLogic are already
  // gone. A BenutzerExit at that point would use destroyed members, hence this call at the very
  // start.
  DisconnectFieldExits(this);
  if (BEN && BEN->IsOpen()) BEN->Close();
}

void TPasswordDlg1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends another show event when a hidden dialog is shown again. The flag limits FormShow to
  // the first one, so the lists are not read again and typed choices survive.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TPasswordDlg1::FormShow() {
  BTRVI::BuiltInUserLogin = false;
  if (BTRVI::MultiMandant) Benutzer->setToolTip(QStringLiteral("Mandant wechseln = RETURN"));
  PanelMandant->hide();
  PanelFirma->hide();
  // Needed even for an empty name, because the lookup also sets the offered choices that
  // SizeDialog asks for below.
  FLogic.LookupUser(Benutzer->text());
  if (BTRVI::MultiMandant) {
    bool tooLong = false;
    const QStringList names = TLoginLogic::ReadClientList(&tooLong);
    Mandant->clear();
    Mandant->addItems(names);
    if (names.size() == 1) Mandant->setCurrentIndex(0);
    if (tooLong) Messages::ShowWarning(TLoginLogic::ClientListWarning());
  }
  if (BTRVI::MultiFirma) {
    Firma->clear();
    Firma->addItems(TLoginLogic::ReadCompanyList());
    Firma->setCurrentText(QStringLiteral("1 Standard"));
  }
  // Has to follow the filling of the lists: it replaces the preselected entries with the user's
  // stored ones.
  SizeDialog();
  adjustSize();
}

QString TPasswordDlg1::UsersFileName() const {
  // The fixed name serves when the control gives no location, so that a message can still name a
  // file.
  const QString location = BEN ? BEN->Location() : QString();
  return location.isEmpty() ? QStringLiteral("KZ_BEN_1.DAT") : TPathHelper::DisplayPath(location);
}

void TPasswordDlg1::BenutzerExit() {
  // The status is left for CheckPasswort to report. An unknown name gives no message here, just
  // "Standard" and "1 Standard" in the boxes.
  FLogic.LookupUser(Benutzer->text());
  SizeDialog();
  adjustSize();
}

void TPasswordDlg1::SizeDialog() {
  // Set even if the panel stays hidden, because CheckPasswort and ApplyChoice take the box's text
  // regardless. A user with "Nord" stored but no client choice offered thus keeps "Nord".
  if (BTRVI::MultiMandant) Mandant->setCurrentText(FLogic.LastMandant());
  if (BTRVI::MultiFirma) Firma->setCurrentText(FLogic.LastFirma());
  PanelMandant->setVisible(FLogic.ClientChoiceOffered());
  PanelFirma->setVisible(FLogic.CompanyChoiceOffered());
}

// True means more than a matching password: the login is then written to the users file and the
// BTRVI values are set. On false the callers return and the dialog stays open.
bool TPasswordDlg1::CheckPasswort() {
  if (FOpenStatus != 0) {
    FFileErrorShown = true;
    Messages::ShowError(QStringLiteral("Die Benutzerdatei %1 kann nicht geöffnet werden (Status %2).")
                            .arg(UsersFileName())
                            .arg(FOpenStatus));
    return false;
  }
  const auto result = FLogic.CheckPasswort(Benutzer->text(), Password->text(), Mandant->currentText(), Firma->currentText());
  switch (result) {
    case TLoginLogic::crOk:
      // Empty at the first login of the built-in user, whose record has just been created; the
      // label is then left alone.
      if (!FLogic.LastLoginText().isEmpty()) {
        LastLoginLabel->setText(QStringLiteral("Letzte Anmeldung: ") + FLogic.LastLoginText());
        LastLoginLabel->show();
      }
      return true;
    case TLoginLogic::crUnknownUser:
      Messages::MessageDlg(QStringLiteral("Benutzer nicht angelegt!\rneu eingeben oder beenden!"),
                           TMsgDlgType::mtConfirmation, mbOK);
      Benutzer->setFocus();
      return false;
    case TLoginLogic::crWrongPassword:
      return false;
    case TLoginLogic::crDamagedPassword:
      Messages::ShowError(QStringLiteral("Das gespeicherte Kennwort dieses Benutzers ist beschädigt. "
                                         "Die Anmeldung ist nicht möglich; bitte lassen Sie das Kennwort "
                                         "vom Administrator neu vergeben."));
      return false;
    case TLoginLogic::crWriteFailed:
      FFileErrorShown = true;
      Messages::ShowError(QStringLiteral("Die Anmeldung konnte nicht in der Benutzerdatei %1 gespeichert werden (Status %2).")
                              .arg(UsersFileName())
                              .arg(FLogic.LastWriteStatus()));
      return false;
    case TLoginLogic::crReadFailed:
      FFileErrorShown = true;
      // Status 2 has its own text because the record itself is damaged. Other statuses are shown
      // by their number.
      if (FLogic.LookupStatus() == 2)
        Messages::ShowError(QStringLiteral("Der Eintrag des Benutzers \u201E%1\u201C in der Benutzerdatei %2 ist beschädigt "
                                           "(Status 2). Die Anmeldung ist nicht möglich; bitte wenden Sie sich an den "
                                           "Administrator.")
                                .arg(Benutzer->text(), UsersFileName()));
      else
        Messages::ShowError(QStringLiteral("Der Eintrag des Benutzers \u201E%1\u201C kann nicht aus der Benutzerdatei %2 "
                                           "gelesen werden (Status %3).")
                                .arg(Benutzer->text(), UsersFileName())
                                .arg(FLogic.LookupStatus()));
      return false;
  }
  return false;
}

void TPasswordDlg1::Bt_OKClick() {
  // The lookup overwrites both boxes with the stored choice, so it must be finished before
  // CheckPasswort reads them.
  if (Benutzer->hasFocus()) BenutzerExit();
  Password->setFocus();
  if (!CheckPasswort()) return;
  QStringList companies;
  // The entries of the box serve as the list of known companies. Label10DblClick adds a new
  // company to the box, so one created in this dialog is accepted too.
  for (int i = 0; i < Firma->count(); ++i) companies << Firma->itemText(i);
  // The login is already recorded here. A refused client or company keeps the dialog open, and the
  // next OK checks the password and writes the login again.
  switch (FLogic.ApplyChoice(Mandant->currentText(), Firma->currentText(), companies)) {
    case TLoginLogic::arUnknownClient:
      Messages::MessageDlg(QStringLiteral("Mandant: %1 nicht angelegt!").arg(Mandant->currentText()),
                           TMsgDlgType::mtConfirmation, mbOK);
      return;
    case TLoginLogic::arUnknownCompany:
      Messages::MessageDlg(QStringLiteral("Firma: %1 nicht angelegt!").arg(Firma->currentText()),
                           TMsgDlgType::mtConfirmation, mbOK);
      return;
    case TLoginLogic::arOk:
      break;
  }
  accept();
}

void TPasswordDlg1::Bt_AbbruchClick() { reject(); }

void TPasswordDlg1::CheckAndCloseOnKey() {
  // Closes without ApplyChoice: the box texts reach the user's record through CheckPasswort, but
  // not BTRVI::Mandant or BTRVI::Firma.
  if (CheckPasswort()) accept();
}

void TPasswordDlg1::Label9DblClick() {
  if (!FLogic.ClientChoiceOffered()) return;
  // A new client changes where the data live: only after a login of the built-in user.
  if (!FLogic.LoginSucceeded() && !CheckPasswort()) return;
  // Asked after the login, whose result it needs.
  if (!FLogic.MayCreateClient(Benutzer->text())) {
    Benutzer->setFocus();
    return;
  }
  const QString text = Mandant->currentText();
  // The parts are tested from left to right, so the question appears just for a non-empty name
  // without a directory file.
  if (!text.isEmpty() && !QFileInfo::exists(DatabaseDirectory::FileName(text)) &&
      Messages::AskYesNo(QStringLiteral("Der Mandant: %1 ist nicht angelegt!\rWollen Sie diesen anlegen?").arg(text))) {
    if (DatabaseDirectory::ReadDatabaseDirectory(text, BTRVI::RootPath)) {
      // A client may be listed although its file is missing; the search keeps it from being listed
      // twice.
      if (Mandant->findText(text) < 0) Mandant->addItem(text);
      QStringList names;
      // WriteClientList replaces the whole file, so the names are gathered from the complete box,
      // the new one included.
      for (int i = 0; i < Mandant->count(); ++i) names << Mandant->itemText(i);
      if (!TLoginLogic::WriteClientList(names))
        Messages::ShowError(QStringLiteral("Die Mandantenliste kann nicht geschrieben werden."));
      // Stored at once because leaving the user edit, which gets the focus below, looks the user
      // up again and would put the former client back into the box.
      FLogic.StoreLastChoice(QStringLiteral("LastMandant"), text);
      if (OnEditDatabaseDirectory) OnEditDatabaseDirectory(DatabaseDirectory::FileName(text));
      // Comes after the handler, so the root is the current directory whatever the steps before
      // did to it.
      QDir::setCurrent(BTRVI::RootPath);
    } else {
      Messages::ShowError(QStringLiteral("Mandant: %1 kann nicht angelegt werden!").arg(text));
    }
  }
  Benutzer->setFocus();
}

void TPasswordDlg1::Label10DblClick() {
  if (!FLogic.CompanyChoiceOffered()) return;
  if (!FLogic.LoginSucceeded() && !CheckPasswort()) return;
  const QString text = Firma->currentText();
  if (Firma->findText(text) < 0 &&
      Messages::AskYesNo(QStringLiteral("Die Firma: %1 ist nicht angelegt!\rDie Dateien werden (wenn nicht vorhanden)\r "
                                        "beim Programmstart angelegt!\r\rWICHTIG!\rTragen Sie im Firmenstamm die richtigen "
                                        "Werte ein!\r\rWollen Sie diese Firma nun anlegen?")
                             .arg(text)) &&
      !text.isEmpty()) {
    // "2 Nord" passes, "0 Nord" and "Nord" do not. The focus then goes to the box, where the entry
    // can be corrected.
    if (!TLoginLogic::ValidCompanyEntry(text)) {
      Messages::ShowInformation(QStringLiteral("Firma: >%1< kann nicht angelegt werden!\rBitte eine Nummer von 1..9 und "
                                               "ein Namen vergeben!")
                                    .arg(text));
      Firma->setFocus();
      return;
    }
    // Added before the entries are gathered, so that the new company gets into the written list.
    Firma->addItem(text);
    QStringList entries;
    for (int i = 0; i < Firma->count(); ++i) entries << Firma->itemText(i);
    if (!TLoginLogic::WriteCompanyList(entries))
      Messages::ShowError(QStringLiteral("Die Firmenliste kann nicht geschrieben werden."));
    FLogic.StoreLastChoice(QStringLiteral("LastFirma"), text);
  }
  Benutzer->setFocus();
}

void TPasswordDlg1::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to the fields' own handling, not to closing the dialog.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

// QLabel has no double-click signal and the fields would handle Return themselves, so both are
// caught here. Returning true keeps a key from the widget; false lets it through.
bool TPasswordDlg1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == Label9) Label9DblClick();
    if (watched == Label10) Label10DblClick();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (watched == Benutzer) {
    if (enter || key == Qt::Key_Down) {
      BenutzerExit();
      Password->setFocus();
      return true;
    }
    if (key == Qt::Key_Escape) {
      // Escape skips the password edit: lookup and check follow at once, with whatever password is
      // already entered.
      BenutzerExit();
      Password->setFocus();
      CheckAndCloseOnKey();
      return true;
    }
  } else if (watched == Password) {
    if (enter) {
      // With a client to choose, Return leads to the box and the login waits for Return there.
      // Otherwise it logs in at once.
      if (!FLogic.ClientChoiceOffered())
        CheckAndCloseOnKey();
      else
        Mandant->setFocus();
      return true;
    }
    if (key == Qt::Key_Escape) {
      CheckAndCloseOnKey();
      return true;
    }
    if (key == Qt::Key_Up) {
      Benutzer->setFocus();
      return true;
    }
    if (key == Qt::Key_Down) {
      focusNextChild();
      return true;
    }
  } else if (watched == Mandant || watched == Firma) {
    // An editable QComboBox holds the focus itself and passes keys on to its line edit, so a
    // filter on the box sees Return. Up and Down are left to the box.
    if (enter) {
      Bt_OKClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
