// The projects window below the project: the site, device and contract panels, their number
// lists, loading, creating with an automatic or a typed number, the device masks, the due date
// and its planning flag, and the contract totals.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "BTRVIParams.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "WartProjekte.h"
#include "ZRBoundControls.h"
#include "ZRDateEdit.h"
#include "ZRInfo.h"

namespace {

// Builds the three boxes below the project and keeps the site, device and contract records in step
// with each other. A record is keyed by its own number and those of the levels above, which the
// loaders read from the views, so loading runs from the top down; a blank number asks for the
// first record under its parents. Choosing a number saves pending changes and then loads that
// level and those below. F2 or F3 in a list saves, creates a record, saves it and refreshes the
// lower levels. FPending, FState and FLoading are shared by these paths.
const char* const kLevelListName[4] = {"", "sCB_StOrtNr", "aCB_AnlNr", "vCB_VerNr"};
// Indexed by level, from 0 for the project to 3 for the contract. These are the key fields that
// FillList reads and CreateLevel writes.
const char* const kLevelField[4] = {"Konto", "StOrtNr", "AnlNr", "VertragNr"};

// The button has no parent yet and gets one when it is put into a layout. The group letter is S, A
// or V, the same letters that EnableGroup is called with.
QToolButton* LevelGroupButton(const char* name, const QString& text, const QString& hint, char group) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  b->setProperty("wartGroup", QChar::fromLatin1(group));
  return b;
}

}  // namespace

// The views must exist before this runs, since their pointers go into the edits. The object names
// matter beyond this method: ConnectCustomersAndTexts finds the site's fields and several buttons
// by them.
void TWartProjekte::BuildLevels(QWidget* host) {
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // The same stretch for each box gives the three equal widths, and column 1 with the inputs takes
  // the spare room inside a box.
  auto panel = [&](const QString& title) {
    auto* box = new QGroupBox(title, host);
    auto* g = new QGridLayout(box);
    g->setContentsMargins(3, 3, 3, 3);
    g->setVerticalSpacing(1);
    g->setHorizontalSpacing(3);
    g->setColumnStretch(1, 1);
    row->addWidget(box, 1);
    return g;
  };
  // Row 0 of each box holds its number list. The level is captured in the connection, so one
  // handler serves the three lists.
  auto list = [&](QGridLayout* g, int level, const QString& label, int length, const QString& hint) {
    g->addWidget(new QLabel(label), 0, 0);
    auto* cb = new TZRComboBox;
    cb->setObjectName(QString::fromLatin1(kLevelListName[level]));
    TVAccess* view = level == 1 ? W_STO.get() : level == 2 ? W_ANL.get() : W_VER.get();
    // Not bound to the record: a choice must not write its number into the record shown,
    // which the save still writes under its own number. FillList sets the text.
    Q_UNUSED(view);
    cb->setToolTip(hint);
    cb->setMinimumContentsLength(length);
    cb->installEventFilter(this);
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so filling the list
    // does not load a record.
    connect(cb, &QComboBox::activated, this, [this, level] { LevelListChange(level); });
    g->addWidget(cb, 0, 1);
    return cb;
  };
  // Adds the button to FGroupButtons too. Buttons placed without this helper have to be added
  // there by hand.
  auto button = [&](QGridLayout* g, int r, int c, QToolButton* b) {
    g->addWidget(b, r, c);
    FGroupButtons.push_back(b);
    return b;
  };

  // Site.
  QGridLayout* s = panel(QStringLiteral("Standort"));
  TVAccess* st = W_STO.get();
  sCB_StOrtNr = list(s, 1, QStringLiteral("Standortnr.:"), 4,
                     QStringLiteral("Wählen Sie eine Standortnummer! F2 = autom. Neuanlage, F3 = manuelle Neuanlage!"));
  sEdit1 = AddEdit(s, 1, 0, QStringLiteral("Suchbegriff:"), "sEdit1", st, "Key", 30);
  AddEdit(s, 2, 0, QStringLiteral("Bezeichnung:"), "sEdit2", st, "Bez1", 40);
  AddEdit(s, 3, 0, QString(), "sEdit3", st, "Bez2", 40);
  AddEdit(s, 4, 0, QStringLiteral("Straße:"), "sEdit4", st, "Strasse", 40);
  AddEdit(s, 5, 0, QStringLiteral("PLZ/Ort"), "sEdit5", st, "Ort", 40);
  AddEdit(s, 6, 0, QStringLiteral("Ansprechpart.:"), "sEdit6", st, "Ansprech", 30);
  AddEdit(s, 7, 0, QStringLiteral("Telefon:"), "sEdit7", st, "Telefon", 15);
  // The label is blank because the button placed next in column 0 of this row serves as the
  // caption.
  AddEdit(s, 8, 0, QString(), "sEdit8", st, "Monteur", 10, QStringLiteral("Monteur zuweisen mit F2 oder Doppelklick."));
  button(s, 8, 0, LevelGroupButton("sBtnMonteur", QStringLiteral("Monteur:"), QString(), 'S'));
  AddEdit(s, 9, 0, QStringLiteral("Planqu.:"), "sEdit9", st, "PlanQuaX", 5);
  AddEdit(s, 10, 0, QString(), "sEdit10", st, "PlanQuaY", 5);
  AddEdit(s, 11, 0, QStringLiteral("Information:"), "sEdit11", st, "Info", 8,
          QStringLiteral("Notizinfo anzeigen = Doppelklick!"));
  {
    auto* buttons = new QHBoxLayout;
    for (auto* b : {LevelGroupButton("sBtnTechInfo", QStringLiteral("Tech. Info"), QStringLiteral("Technische Information!"), 'S'),
                    LevelGroupButton("sBtnHinweis", QStringLiteral("Hinweis"), QStringLiteral("Interner Hinweis!"), 'S')}) {
      buttons->addWidget(b);
      FGroupButtons.push_back(b);
    }
    s->addLayout(buttons, 12, 1);
  }
  AddEdit(s, 13, 0, QStringLiteral("Etage/Whg-Nr.:"), "sEdit12", st, "Etage", 6);
  AddEdit(s, 14, 0, QString(), "sEdit13", st, "WohnungsNr", 8);
  AddEdit(s, 15, 0, QStringLiteral("Wohnfläche qm:"), "sEdit14", st, "Wohnflaeche", 3);
  s->setRowStretch(16, 1);

  // Device.
  QGridLayout* a = panel(QStringLiteral("Anlage"));
  TVAccess* an = W_ANL.get();
  aCB_AnlNr = list(a, 2, QStringLiteral("Anlagenr.:"), 3,
                   QStringLiteral("Wählen Sie eine Anlage! F2 = autom. Neuanlage, F3 = manuelle Neuanlage!"));
  aEdit1 = AddEdit(a, 1, 0, QStringLiteral("Suchbegriff:"), "aEdit1", an, "Key", 30);
  // Picks up the label that AddEdit put at row 1, column 0. An item has to be there, as the result
  // is used without a null test. The event filter lets the label react to the mouse.
  if (auto* l = qobject_cast<QLabel*>(a->itemAtPosition(1, 0)->widget())) {
    l->setObjectName(QStringLiteral("LabelSuchbegriff"));
    l->setToolTip(QStringLiteral("Anlage in der Materialverwaltung suchen!"));
    l->installEventFilter(this);
  }
  AddEdit(a, 2, 0, QStringLiteral("Bezeichnung:"), "aEdit2", an, "Bez1", 40);
  AddEdit(a, 3, 0, QString(), "aEdit3", an, "Bez2", 40);
  AddEdit(a, 4, 0, QStringLiteral("Type:"), "aEdit4", an, "AnlagenType", 30);
  // The date fields get no view. LoadDevice and LoadContract fill them with SetDateText, and
  // SaveInput reads them back for the save.
  aDateBaujahr = AddDate(a, 5, 0, QStringLiteral("Baujahr:"), "aDateBaujahr");
  a->addWidget(new QLabel(QStringLiteral("Schlüssel:")), 6, 0);
  cmbSchluessel = new QComboBox;
  cmbSchluessel->setObjectName(QStringLiteral("cmbSchluessel"));
  cmbSchluessel->setEditable(true);
  cmbSchluessel->addItems({QStringLiteral("Oel"), QStringLiteral("Gas"), QStringLiteral("Kohle"), QStringLiteral("Lüftung"),
                           QStringLiteral("Tank"), QStringLiteral("Sonstiges")});
  cmbSchluessel->setProperty("wartGroup", QChar(QLatin1Char('A')));
  FGroupButtons.push_back(cmbSchluessel);
  // A choice counts as a change only in state 13. Index 2 is the device level; the text itself
  // reaches the save through SaveInput.
  connect(cmbSchluessel, &QComboBox::activated, this, [this] {
    if (FState == 13) FPending[2] = true;
  });
  a->addWidget(cmbSchluessel, 6, 1);
  AddEdit(a, 7, 0, QStringLiteral("Ges.-Betrag:"), "aEdit7", an, "VertragWert", 12);
  AddEdit(a, 8, 0, QStringLiteral("Kostenst.:"), "aEdit8", an, "Kostenstelle", 7, QStringLiteral("Kostenstelle zuweisen!?"));
  aEdit5 = AddEdit(a, 9, 0, QString(), "aEdit5", an, "MFormular", 8, QStringLiteral("Maske zuweisen = Doppelklick"));
  // The letter tells the shared handler which data to open, M for the measuring mask and G for the
  // device mask. MaskChosen uses the same letters.
  auto deviceData = [this](QChar kind) { SBGER_MESSClick(kind); };
  connect(button(a, 9, 0, LevelGroupButton("aBtnMess", QStringLiteral("Messmaske: "), QStringLiteral("Messwerte aufrufen!"), 'A')),
          &QToolButton::clicked, this, [deviceData] { deviceData(QLatin1Char('M')); });
  aDateMess = AddDate(a, 10, 0, QStringLiteral("Datum:"), "aDateMess");
  aEdit6 = AddEdit(a, 11, 0, QString(), "aEdit6", an, "GFormular", 8, QStringLiteral("Maske zuweisen = Doppelklick"));
  connect(button(a, 11, 0, LevelGroupButton("aBtnGeraet", QStringLiteral("Gerätemaske:"), QStringLiteral("Gerätedaten aufrufen!"), 'A')),
          &QToolButton::clicked, this, [deviceData] { deviceData(QLatin1Char('G')); });
  {
    auto* buttons = new QHBoxLayout;
    for (auto* b : {LevelGroupButton("aBtnNotiz", QStringLiteral("Notiz"), QString(), 'A'),
                    LevelGroupButton("aBtnDokumente", QStringLiteral("Dokumente"), QString(), 'A'),
                    LevelGroupButton("aBtnArtikel", QStringLiteral("Anlagenartikel"), QString(), 'A')}) {
      buttons->addWidget(b);
      FGroupButtons.push_back(b);
    }
    a->addLayout(buttons, 12, 0, 1, 2);
  }
  a->setRowStretch(13, 1);

  // Contract.
  QGridLayout* v = panel(QStringLiteral("Vertrag"));
  TVAccess* ve = W_VER.get();
  vCB_VerNr = list(v, 3, QStringLiteral("Vertragsnr.:"), 3, QString());
  vEdit1 = AddEdit(v, 1, 0, QStringLiteral("Leistung:"), "vEdit1", ve, "Bezeichn", 40);
  AddEdit(v, 2, 0, QStringLiteral("Preis:"), "vEdit2", ve, "Preis", 12);
  vDateBegin = AddDate(v, 3, 0, QStringLiteral("Beginn Wart.:"), "vDateBegin");
  vDateEnde = AddDate(v, 4, 0, QStringLiteral("Ende Wart.:"), "vDateEnde");
  AddEdit(v, 5, 0, QStringLiteral("Intervall:"), "vEdit3", ve, "Intervall", 3);
  AddEdit(v, 6, 0, QStringLiteral("Art:"), "vEdit4", ve, "IntervallArt", 1, QStringLiteral("0 = Monat; 1 = Woche!"));
  vDateTermin = AddDate(v, 7, 0, QStringLiteral("Termin:"), "vDateTermin");
  vDateTermin->setToolTip(QStringLiteral("Änderung setzt Kennung \"übernommen\" zurück!"));
  vDateDurchgef = AddDate(v, 8, 0, QStringLiteral("Durchgeführt:"), "vDateDurchgef");
  AddEdit(v, 9, 0, QStringLiteral("Vergütung:"), "vEdit5", ve, "Betrag", 12);
  AddEdit(v, 10, 0, QStringLiteral("Vorgabezeit:"), "vEdit6", ve, "Vorgabezeit", 10);
  v->addWidget(new QLabel(QStringLiteral("Min.")), 10, 2);
  v->addWidget(new QLabel(QStringLiteral("Status:")), 11, 0);
  vCBStatus = new QComboBox;
  vCBStatus->setObjectName(QStringLiteral("vCBStatus"));
  // The position of an entry is the stored status: LoadContract selects by the number and
  // SaveInput returns the index. A new entry therefore belongs at the end, and the order must
  // stay.
  vCBStatus->addItems({QStringLiteral("0 = Pauschal"), QStringLiteral("1 = Festbetr. + Aufwand"), QStringLiteral("2 = Aufwand"),
                       QStringLiteral("3 = Vertrag")});
  connect(vCBStatus, &QComboBox::activated, this, [this] { MarkPending(vCBStatus); });
  v->addWidget(vCBStatus, 11, 1);
  AddEdit(v, 12, 0, QStringLiteral("Pflegeart:"), "vEdit7", ve, "P_Art", 4, QStringLiteral("Preispflegeart!"));
  auto* vertrag = AddEdit(v, 13, 0, QString(), "vEdit_Vertrag", ve, "Vertrag", 10,
                          QStringLiteral("Vertragsnummer fortlaufend vergeben = F7!"));
  auto* next = button(v, 13, 0, LevelGroupButton("vBtnVertragNr", QStringLiteral("Vertrag.Nr.:"), QStringLiteral("Nächste Nummer vergeben!"), 'V'));
  // The button passes a made-up F7 to the event filter as if it had been pressed in the contract
  // field, so button and key run the same code.
  connect(next, &QToolButton::clicked, this, [this, vertrag] {
    QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    eventFilter(vertrag, &f7);
  });
  const QString formHint = QStringLiteral("Doppelklick = bearbeiten; Name + F2 = neu anlegen");
  AddEdit(v, 14, 0, QStringLiteral("Wart.-bericht:"), "vEdit8", ve, "Wartbericht", 8, formHint);
  AddEdit(v, 15, 0, QStringLiteral("Schlusstext:"), "vEdit9", ve, "Schlusstext", 8, formHint);
  AddEdit(v, 16, 0, QStringLiteral("Vertrag:"), "vEdit10", ve, "VFormular", 8, formHint);
  SBGesamtSumme = button(v, 17, 1, LevelGroupButton("vSBGesamtSumme", QStringLiteral("Σ"), QStringLiteral("Gesamtsumme der Verträge!"), 'V'));
  connect(SBGesamtSumme, &QToolButton::clicked, this, &TWartProjekte::SBGesamtSummeClick);
  v->setRowStretch(18, 1);

  // The two mask fields report to the window's event filter as well, because their hints promise
  // an action on double click.
  for (QLineEdit* mask : {static_cast<QLineEdit*>(aEdit5), static_cast<QLineEdit*>(aEdit6)}) mask->installEventFilter(this);
}

// ---- loading ---------------------------------------------------------------------------------

void TWartProjekte::FillList(int level) {
  TZRComboBox* list = level == 1 ? sCB_StOrtNr : level == 2 ? aCB_AnlNr : vCB_VerNr;
  TVAccess* view = level == 1 ? W_STO.get() : level == 2 ? W_ANL.get() : W_VER.get();
  // Site and device number are taken from the records now loaded and replace what Shown returned
  // for them.
  TWartKey parents = Shown();
  parents.StOrtNr = W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed();
  parents.AnlNr = W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed();
  const QString current = view->FieldValue(QString::fromLatin1(kLevelField[level])).trimmed();
  // Signals are blocked while the list is emptied and refilled. The former state is put back
  // afterwards rather than simply unblocked, so a caller that had blocked them itself is not
  // disturbed.
  const bool was = list->blockSignals(true);
  list->clear();
  list->addItems(FLogic->Numbers(level, parents));
  // If the number is not in the list, findText gives -1 and nothing is selected.
  list->setCurrentIndex(list->findText(current));
  list->blockSignals(was);
}

// Shows the due date in red while the contract counts as taken into planning. Anything but the
// text False counts, a blank flag included; without a contract number the normal colour is used.
void TWartProjekte::TerminColour() {
  const bool planned = !W_VER->FieldValue(QStringLiteral("VertragNr")).trimmed().isEmpty() &&
                       W_VER->FieldValue(QStringLiteral("Uebernommen")).trimmed() != QLatin1String("False");
  // The date control is made up of inner line edits, so the colour has to be set on those.
  for (QLineEdit* e : vDateTermin->findChildren<QLineEdit*>()) {
    QPalette p = e->palette();
    p.setColor(QPalette::Text, planned ? QColor(Qt::red) : palette().color(QPalette::Text));
    e->setPalette(p);
  }
}

// Loads the given site of the current project, or its first one if the number is blank. The device
// and contract below are not touched, so the caller has to load them next.
void TWartProjekte::LoadSite(const QString& number) {
  FLoading = true;
  // The command stays off until a site has been found, since it copies the operator's address into
  // that record.
  ActionOf(T_Button_BetrAlsStandort)->setEnabled(false);
  T_Button_BetrAlsStandort->setEnabled(false);
  const QString konto = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed();
  W_STO->ClearBuffer();
  W_STO->SetFieldValue(QStringLiteral("Konto"), konto);
  W_STO->SetFieldValue(QStringLiteral("StOrtNr"), number);
  W_STO->SetIndexNumber(0);
  // With a number the key must match exactly. Without one the search takes the first record at or
  // after the project's blank site number.
  const int status = number.isEmpty() ? W_STO->GetGreaterOrEqual() : W_STO->GetEqual();
  // What the save compares with: the record as the engine gave it, before any control wrote to it.
  FLogic->RememberLoaded(wlSite);
  // The account is compared because the search for a first site can run into the next project: if
  // project 12 has none, it may return a site of project 15. Account 0 is refused in any case.
  if (status == 0 && W_STO->FieldValue(QStringLiteral("Konto")).trimmed() == konto && konto != QLatin1String("0")) {
    ActionOf(T_Button_BetrAlsStandort)->setEnabled(true);
    T_Button_BetrAlsStandort->setEnabled(true);
    RefreshControls();
    // Raised again so that the filling below runs as loading, whatever RefreshControls left in the
    // flag.
    FLoading = true;
    EnableGroup(QLatin1Char('S'), true);
    FillList(1);
  } else {
    // The emptied record leaves StOrtNr blank, and this is how LoadDevice learns that there is no
    // site. The remembered copy is dropped too, because it came from a record that does not belong
    // here.
    W_STO->ClearBuffer();
    FLogic->ForgetLoaded(wlSite);
    RefreshControls();
    FLoading = true;
    EnableGroup(QLatin1Char('S'), false);
    sCB_StOrtNr->clear();
  }
  FLoading = false;
}

// Works like LoadSite, one level down, with project and site number taken from the loaded records.
// LoadSite must therefore have run before.
void TWartProjekte::LoadDevice(const QString& number) {
  FLoading = true;
  const QString konto = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed();
  const QString site = W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed();
  W_ANL->ClearBuffer();
  // The date fields are not tied to the record, so clearing the buffer does not empty them.
  SetDateText(aDateBaujahr, QString());
  SetDateText(aDateMess, QString());
  W_ANL->SetFieldValue(QStringLiteral("Konto"), konto);
  W_ANL->SetFieldValue(QStringLiteral("StOrtNr"), site);
  W_ANL->SetFieldValue(QStringLiteral("AnlNr"), number);
  W_ANL->SetIndexNumber(0);
  const int status = number.isEmpty() ? W_ANL->GetGreaterOrEqual() : W_ANL->GetEqual();
  FLogic->RememberLoaded(wlDevice);
  // Both parents must match. A blank site is refused first, since the search could otherwise
  // return a device although no site is shown.
  if (!site.isEmpty() && status == 0 && W_ANL->FieldValue(QStringLiteral("Konto")).trimmed() == konto &&
      W_ANL->FieldValue(QStringLiteral("StOrtNr")).trimmed() == site) {
    RefreshControls();
    FLoading = true;
    EnableGroup(QLatin1Char('A'), true);
    SetDateText(aDateBaujahr, W_ANL->FieldValue(QStringLiteral("Baujahr")).trimmed());
    SetDateText(aDateMess, W_ANL->FieldValue(QStringLiteral("MessJahr")).trimmed());
    cmbSchluessel->setCurrentText(W_ANL->FieldValue(QStringLiteral("Vertragsschluessel")).trimmed());
    FillList(2);
  } else {
    W_ANL->ClearBuffer();
    FLogic->ForgetLoaded(wlDevice);
    RefreshControls();
    FLoading = true;
    EnableGroup(QLatin1Char('A'), false);
    // The list is enabled again after its group was switched off, because F2 and F3 in it create
    // the first device of a site.
    aCB_AnlNr->SetEnabled(true);
    aCB_AnlNr->clear();
    cmbSchluessel->setCurrentText(QString());
  }
  FLoading = false;
}

// Needs the site and the device loaded before, as their numbers form the key. If the device is
// blank or the search leaves it, the panel is emptied and switched off.
void TWartProjekte::LoadContract(const QString& number) {
  FLoading = true;
  const QString konto = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed();
  const QString site = W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed();
  const QString device = W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed();
  W_VER->ClearBuffer();
  W_VER->SetFieldValue(QStringLiteral("Konto"), konto);
  W_VER->SetFieldValue(QStringLiteral("StOrtNr"), site);
  W_VER->SetFieldValue(QStringLiteral("AnlNr"), device);
  W_VER->SetFieldValue(QStringLiteral("VertragNr"), number);
  W_VER->SetIndexNumber(0);
  const int status = number.isEmpty() ? W_VER->GetGreaterOrEqual() : W_VER->GetEqual();
  FLogic->RememberLoaded(wlContract);
  // The order is the same as in the list of field names below, which is matched to it by index.
  TZRDateEdit* dates[4] = {vDateBegin, vDateEnde, vDateTermin, vDateDurchgef};
  if (!device.isEmpty() && status == 0 && W_VER->FieldValue(QStringLiteral("Konto")).trimmed() == konto &&
      W_VER->FieldValue(QStringLiteral("StOrtNr")).trimmed() == site &&
      W_VER->FieldValue(QStringLiteral("AnlNr")).trimmed() == device) {
    RefreshControls();
    FLoading = true;
    EnableGroup(QLatin1Char('V'), true);
    const char* fields[4] = {"WartBegin", "WartEnde", "Termin", "Durchgef"};
    for (int i = 0; i < 4; ++i) SetDateText(dates[i], W_VER->FieldValue(QString::fromLatin1(fields[i])).trimmed());
    // A blank status converts to 0 and selects the first entry.
    vCBStatus->setCurrentIndex(W_VER->FieldValue(QStringLiteral("Status")).trimmed().toInt());
    FillList(3);
  } else {
    W_VER->ClearBuffer();
    FLogic->ForgetLoaded(wlContract);
    RefreshControls();
    FLoading = true;
    EnableGroup(QLatin1Char('V'), false);
    for (auto* d : dates) SetDateText(d, QString());
    vCB_VerNr->clear();
  }
  // Runs after both branches, so that the red of a previous contract does not stay on an empty
  // field.
  TerminColour();
  FLoading = false;
}

// ---- the level lists -------------------------------------------------------------------------

void TWartProjekte::LevelListChange(int level) {
  TZRComboBox* list = level == 1 ? sCB_StOrtNr : level == 2 ? aCB_AnlNr : vCB_VerNr;
  // Read before the save, so that nothing the save does to the list can change the choice.
  const QString chosen = list->currentText().trimmed();
  // The loaders clear the record buffers, so pending changes have to be written first.
  if (Pending()) SaveAndContinue();
  // A new choice invalidates what is shown below it. Choosing site 3 loads site 3, then its first
  // device, then the first contract of that device.
  if (level == 1) {
    LoadSite(chosen);
    LoadDevice(QString());
    LoadContract(QString());
  } else if (level == 2) {
    LoadDevice(chosen);
    LoadContract(QString());
    // Stays usable for a device without contracts, so that the first one can be created from the
    // list.
    vCB_VerNr->SetEnabled(true);
  } else {
    LoadContract(chosen);
  }
  // What the loading may have marked is not a change by the user and must not lead to a save.
  FPending = {};
  UpdateCaption();
}

// Shows how to create a number at this level, or which parent number is needed first. The site
// list gives its hint only in edit mode.
void TWartProjekte::LevelListEnter(int level) {
  FLevel = level;
  QString text;
  if (level == 1) {
    if (!FEditMode) return;
    // A blank or non-numeric project number converts to 0 and counts as missing.
    text = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed().toInt() < 1
               ? QStringLiteral("Sie müssen zunächst eine Projektnummer vergeben!")
               : QStringLiteral("F2 = Automatische Standortnummer, F3 = Manuelle Standortnummer");
  } else if (level == 2) {
    text = sCB_StOrtNr->count() == 0 && sCB_StOrtNr->currentText().isEmpty()
               ? QStringLiteral("Sie müssen zunächst eine Standortnummer vergeben!")
               : QStringLiteral("F2 = Automatische Anlagennummer, F3 = Manuelle Anlagennummer");
  } else {
    text = aCB_AnlNr->count() == 0 && aCB_AnlNr->currentText().isEmpty()
               ? QStringLiteral("Sie müssen zunächst eine Anlagennummer vergeben!")
               : QStringLiteral("F2 = Autom. Lfd. Vertragsnummer, F3 = Manuelle Lfd. Vertragsnummer");
  }
  ShowInfo(text, true);
}

// Removes the hint. If the list is empty and no loading is under way, nothing at this level
// exists, and the views are cleared through ClearViews.
void TWartProjekte::LevelListExit(int level) {
  HideStickyInfo();
  TZRComboBox* list = level == 1 ? sCB_StOrtNr : level == 2 ? aCB_AnlNr : vCB_VerNr;
  if (list->count() > 0 || FLoading) return;
  ClearViews(level);
  RefreshControls();
}

// Creates a record at this level, with the next free number on F2 or a typed one on F3. The parent
// is checked before the key, so other keys passed in here also bring up the message if it is
// missing.
void TWartProjekte::LevelListKeyDown(int level, int key) {
  TZRComboBox* list = level == 1 ? sCB_StOrtNr : level == 2 ? aCB_AnlNr : vCB_VerNr;
  bool refused = false;
  QString need;
  if (level == 1) {
    refused = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed().toInt() < 1 || !FEditMode;
    need = QStringLiteral("Sie müssen zunächst eine Projektnummer eingeben.");
  } else if (level == 2) {
    // The parent's list stands for its existence: without an entry in it there is no number to put
    // the new record under.
    refused = sCB_StOrtNr->count() == 0;
    need = QStringLiteral("Sie müssen zunächst eine Standortnummer eingeben.");
  } else {
    refused = aCB_AnlNr->count() == 0;
    need = QStringLiteral("Sie müssen zunächst eine Anlagennummer eingeben.");
  }
  if (refused) {
    list->clear();
    Messages::MessageDlg(need, TMsgDlgType::mtError, mbOK);
    return;
  }
  if (key != Qt::Key_F2 && key != Qt::Key_F3) return;
  // Changes to the records shown are saved first, because CreateLevel clears views to make room
  // for the new record.
  SaveAndContinue();
  // CreateLevel refuses any state but 12, so this has to be set before the call.
  FState = 12;
  static const char* const kWhat[4] = {"", "Standort", "Anlagen", "Vertrags"};
  QString number;
  if (key == Qt::Key_F3) {
    bool ok = false;
    // The parts join to Standortnummer, Anlagennummer or Vertragsnummer for the prompt and the
    // error text.
    const QString noun = QString::fromLatin1(kWhat[level]) + QStringLiteral("nummer");
    number = Ask(QStringLiteral("Neue ") + noun, QStringLiteral("Geben Sie die ") + noun + QStringLiteral(" ein!"), ok).trimmed();
    // Cancelling ends without a message, whereas a blank or overlong number is reported below.
    if (!ok) return;
    if (number.isEmpty() || number.size() > TWartProjekteLogic::MaxLength(level)) {
      Messages::MessageDlg(QStringLiteral("Ungültige ") + noun + QLatin1Char('!'), TMsgDlgType::mtError, mbOK);
      list->setFocus();
      return;
    }
  } else {
    TWartKey parents{W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed(), W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed(),
                     W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed(), QString()};
    number = FLogic->NextNumber(level, parents);
    // An empty result means that no number is left at this level, and the user is told so.
    if (number.isEmpty()) {
      Messages::MessageDlg(TWartProjekteLogic::NoRoomText(level), TMsgDlgType::mtError, mbOK);
      list->setFocus();
      return;
    }
  }
  // The state is right and the number is not blank at this point, so a refusal means that the
  // number is already in use under these parents.
  if (!CreateLevel(level, number)) {
    Messages::MessageDlg(TWartProjekteLogic::TakenText(level), TMsgDlgType::mtError, mbOK);
    list->setFocus();
    return;
  }
  static const char* const kCreated[4] = {"", "Ein neuer Standort wurde erstellt und gespeichert.",
                                          "Eine neue Anlage wurde erstellt und gespeichert.",
                                          "Ein neuer Vertrag wurde erstellt und gespeichert."};
  // The new record is written at once, so that records of the next level can be created under it.
  SaveAndContinue(QString::fromUtf8(kCreated[level]));
  // Follows the save, so that the new number is among those FLogic returns and can be selected.
  FillList(level);
  if (level == 1) {
    ActionOf(T_Button_BetrAlsStandort)->setEnabled(true);
    T_Button_BetrAlsStandort->setEnabled(true);
    // A new site has no devices, so these two loads empty the lower panels, which still showed the
    // records of the previous site.
    LoadDevice(QString());
    LoadContract(QString());
    EnableGroup(QLatin1Char('S'), true);
    sEdit1->setFocus();
  } else if (level == 2) {
    LoadContract(QString());
    EnableGroup(QLatin1Char('A'), true);
    aEdit1->setFocus();
  } else {
    EnableGroup(QLatin1Char('V'), true);
    vEdit1->setFocus();
  }
  UpdateCaption();
}

// Prepares a new record in its view and marks it as new and pending; writing it is left to the
// caller's save. It returns false without clearing a view if the state is not 12, no number is
// available or the number exists.
bool TWartProjekte::CreateLevel(int level, const QString& given) {
  FLevel = level;
  if (FState != 12) return false;
  if (level == wlDevice) cmbSchluessel->setCurrentText(QString());
  // Copied before ClearViews, so that the key does not depend on what is left in the views
  // afterwards.
  TWartKey parents{W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed(), W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed(),
                   W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed(), QString()};
  const QString number = given.isEmpty() ? FLogic->NextNumber(level, parents) : given;
  if (number.isEmpty() || FLogic->Exists(level, parents, number)) return false;
  ClearViews(level);
  TVAccess* views[4] = {W_PROJ.get(), W_STO.get(), W_ANL.get(), W_VER.get()};
  TVAccess* v = views[level];
  v->SetFieldValue(QStringLiteral("Konto"), parents.Konto);
  // Each level carries the numbers of those above it. A contract gets Konto, StOrtNr and AnlNr
  // from its parents and then its own VertragNr.
  if (level >= wlDevice) v->SetFieldValue(QStringLiteral("StOrtNr"), parents.StOrtNr);
  if (level >= wlContract) v->SetFieldValue(QStringLiteral("AnlNr"), parents.AnlNr);
  v->SetFieldValue(QString::fromLatin1(kLevelField[level]), number);
  RefreshControls();
  FPending[level] = true;
  FLogic->New[level] = true;
  // The level selects the group letter: 1 gives S, 2 gives A and 3 gives V.
  EnableGroup(QChar::fromLatin1("PSAV"[level]), true);
  return true;
}

// ---- masks, due date, totals -----------------------------------------------------------------

void TWartProjekte::MaskChosen(QChar kind, const QString& fileName) {
  if (fileName.isEmpty()) return;
  FPending[wlDevice] = true;
  QString name = QFileInfo(fileName).fileName();
  // Removes an extension of exactly three characters. Kessel.abc becomes Kessel, while Kessel.abcd
  // keeps its full name.
  if (name.size() >= 4 && name[name.size() - 4] == QLatin1Char('.')) name.chop(4);
  const bool measure = kind == QLatin1Char('M');
  TZRStringEdit* field = measure ? aEdit5 : aEdit6;
  const QString fieldName = measure ? QStringLiteral("MFormular") : QStringLiteral("GFormular");
  const QString old = field->text().trimmed();
  // Writes the name to the field and to the record, so both agree without a refresh.
  auto take = [&] {
    field->setText(name);
    W_ANL->SetFieldValue(fieldName, name);
  };
  // Where no mask was set before, there are no data belonging to one, and the new name is taken
  // without a question.
  if (old.isEmpty()) {
    take();
    return;
  }
  // A difference in case only is the same mask, so neither the name nor the stored data change.
  if (old.toUpper() == name.toUpper()) return;
  const QString question =
      measure ? QStringLiteral("Es sind Messwerte hinterlegt.\r\nDas Ändern der Maske bewirkt die Löschung der gespeicherten "
                               "Messdaten.\r\n\r\nSoll die neue Messmaske übernommen und die alten Daten gelöscht werden?")
              : QStringLiteral("Es sind Gerätedaten hinterlegt.\r\nDas Ändern der Maske bewirkt die Löschung der gespeicherten "
                               "Gerätedaten.\r\n\r\nSoll die neue Gerätemaske übernommen und die alten Daten gelöscht werden?");
  if (Messages::MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;
  take();
  // The old data go with the save, so that "&Nicht speichern" keeps them with the old mask.
  const QString k = measure ? QStringLiteral("M") : QStringLiteral("G");
  // The letter is listed once, even if the mask is changed several times before the save.
  if (!FLogic->DropDeviceData.contains(k)) FLogic->DropDeviceData << k;
}

// Offers to reset the planning flag after the due date was changed. The date field is not tied to
// the record, so W_VER still holds the old date and the two can be compared.
void TWartProjekte::vEditExit() {
  if (!ActionOf(T_Button_Speichern)->isVisible()) return;
  const QString flag = W_VER->FieldValue(QStringLiteral("Uebernommen")).trimmed();
  // After a Yes the flag is False and the question does not come again. After a No the flag stays,
  // and it can return on leaving the field while the dates still differ.
  if (flag != QLatin1String("False") && !W_VER->FieldValue(QStringLiteral("VertragNr")).trimmed().isEmpty() &&
      W_VER->FieldValue(QStringLiteral("Termin")).trimmed() != DateText(vDateTermin)) {
    if (Messages::MessageDlg(QStringLiteral("Soll das Kennzeichen \"in die Planung übernommen\" zurückgesetzt werden,\r\num "
                                            "diesen Vertrag erneut in die Planung übernehmen zu können?\r\n\r\nHinweis: Der "
                                            "Termin in der Planung wird hierdurch nicht beeinflusst."),
                             TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
      W_VER->SetFieldValue(QStringLiteral("Uebernommen"), QStringLiteral("False"));
  }
  TerminColour();
}

void TWartProjekte::SBGesamtSummeClick() {
  // The contracts are read through the second view W_VER2, so W_VER stays on the contract shown in
  // the window.
  const QStringList lines = TWartProjekteLogic::TotalsLines(FLogic->AllContracts(W_VER2.get()));
  FNotice->resize(380, 190);
  FNotice->InfoBox->clear();
  // A fixed-width font keeps the columns of the lines aligned.
  FNotice->InfoBox->setFont(QFont(QStringLiteral("Courier New")));
  for (const QString& l : lines) FNotice->AddLine(l);
  FNotice->ShowModal();
}

// Fills key and description of the device from a material record the user picks. The picker
// returns only a number; the texts are read from W_MAT by that number.
void TWartProjekte::LabelSuchbegriffClick() {
  if (!aEdit1->isEnabled()) return;
  TPageSearcherCall call;
  call.AreaKZ = QLatin1Char('M');
  call.PickMode = true;
  ShowPageSearcher(qApp->activeWindow(), call);
  QApplication::processEvents();
  // Without a pick, or without an open material table, the device stays unchanged.
  if (call.PickedNumber.trimmed().isEmpty() || !W_MAT->IsOpen()) return;
  W_MAT->ClearBuffer();
  W_MAT->SetFieldValue(QStringLiteral("M_Konto"), call.PickedNumber.trimmed());
  W_MAT->SetIndexNumber(0);
  if (W_MAT->GetEqual() != 0) return;
  // The field names differ between the tables: Bezeichn of the material becomes Bez1 of the
  // device, while Key and Bez2 keep their names.
  W_ANL->SetFieldValue(QStringLiteral("Key"), W_MAT->FieldValue(QStringLiteral("Key")).trimmed());
  W_ANL->SetFieldValue(QStringLiteral("Bez1"), W_MAT->FieldValue(QStringLiteral("Bezeichn")).trimmed());
  W_ANL->SetFieldValue(QStringLiteral("Bez2"), W_MAT->FieldValue(QStringLiteral("Bez2")).trimmed());
  RefreshControls();
  FPending[wlDevice] = true;
}

// Collects the values that live only in controls without a view: the dates, the key text and the
// status. A further control of this kind must be added here and in its loader, or its value does
// not reach the save.
TWartSaveInput TWartProjekte::SaveInput() const {
  TWartSaveInput in;
  in.Baujahr = DateText(aDateBaujahr);
  in.MessJahr = DateText(aDateMess);
  in.Vertragsschluessel = cmbSchluessel->currentText().trimmed();
  in.WartBegin = DateText(vDateBegin);
  in.WartEnde = DateText(vDateEnde);
  in.Termin = DateText(vDateTermin);
  in.Durchgef = DateText(vDateDurchgef);
  in.Status = vCBStatus->currentIndex();
  return in;
}
