// The projects window's choice of a project: the search panel ("&Suchen"), the direct entry of
// a key ("Direktsuche", F5 or a click on the caption line) and the caller mode in which a
// planning window opens its own projects window on the key of an entry.

#include <QApplication>
#include <QToolButton>

#include "DocAnlZuOrd.h"
#include "MaintenanceCalls.h"
#include "PSASearch.h"
#include "TVAccess.h"
#include "WArtList.h"
#include "WartProjekte.h"
#include "ZRBoundControls.h"

// Loads one project with its site, device and contract into the window's views and opens the
// device windows on them. SelectFromSearch and OpenByKey supply the three key parts, and both end
// in SelectPick, which empties the views, loads level by level and then refreshes buttons and
// caption. A CallerKey that is not empty means caller mode: commands are locked, a click on the
// caption line does nothing, and the callback kept by OpenByKey waits for RunCallerClose. The
// device windows read their key from the loaded records at the moment of the click and stay shut
// while a part of it is missing.
void TWartProjekte::T_Button_SuchenClick() {
  FEditMode = false;
  if (!PSASearch) return;
  PSASearch->show();
  PSASearch->raise();
  PSASearch->activateWindow();
}

// A given number must match key 0 exactly. An empty one searches with the cleared buffer for the
// first key that is greater or equal, so it takes the lowest project instead of failing.
void TWartProjekte::LoadProject(const QString& number) {
  TerminColour();
  W_PROJ->ClearBuffer();
  W_PROJ->SetIndexNumber(0);
  W_PROJ->SetFieldValue(QStringLiteral("Konto"), number.trimmed());
  const int status = number.trimmed().isEmpty() ? W_PROJ->GetGreaterOrEqual() : W_PROJ->GetEqual();
  const bool found = status == 0 && FViewsOpen;
  // RefreshControls shows whatever the buffer holds, so after a failed read the number searched
  // for must not stay in it.
  if (!found) W_PROJ->ClearBuffer();
  RefreshControls();
  EnableGroup(QLatin1Char('P'), found);
}

void TWartProjekte::SelectFromSearch() {
  if (!PSASearch) return;
  SelectPick(PSASearch->PickedProject, PSASearch->PickedSite, PSASearch->PickedDevice);
}

// The order follows the key from project down to contract. An empty site or device is allowed, a
// project number is expected.
void TWartProjekte::SelectPick(int project, const QString& site, const QString& device) {
  ClearViews(0);
  // Pending events run here, so the emptied form can be painted before the loading starts.
  QApplication::processEvents();
  LoadProject(QString::number(project));
  FillList(1);
  // LoadSite and LoadDevice take the first one for an empty number and select what they load
  // in the number lists.
  LoadSite(site.trimmed());
  LoadDevice(device.trimmed());
  LoadContract(QString());
  T_Button_BearbeitenClick();
  // "Anlagenartikel" needs a whole device key.
  const QString konto = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed();
  // A project number of 0 counts as none, as in OpenByKey. With 1, 001 and 001 the button is
  // enabled, with 1, 001 and an empty device it is not.
  const bool whole = !konto.isEmpty() && konto != QLatin1String("0") &&
                     !W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed().isEmpty() &&
                     !W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed().isEmpty();
  if (auto* articles = findChild<QToolButton*>(QStringLiteral("aBtnArtikel"))) articles->setEnabled(whole);
  UpdateTextButtonColours();
  UpdateCaption();
}

// Returns true only after SelectPick has run. "12.001.003" gives project 12, site 001 and device
// 003; "12" leaves site and device empty, so the first ones are loaded. Refused saving, a
// cancelled entry, an empty text or a first part that is not a number above or below 0 gives
// false.
bool TWartProjekte::OpenByKey(const QString& key, std::function<void(QWidget*)> callback, QWidget* caller) {
  auto callerButtons = [this] {
    if (CallerKey.isEmpty()) return;
    for (QToolButton* b : {T_Button_Neuanlegen, T_Button_Suchen, T_Button_Ausgabe, T_Button_Beenden, T_Button_Loeschen})
      b->setEnabled(false);
  };
  if (!CallerKey.isEmpty()) {
    callerButtons();
    // A later call without a callback keeps the one stored before.
    if (callback) OnCallerClose = std::move(callback);
    if (caller) {
      FCaller = caller;
      // Kept apart from FCaller so that RunCallerClose can tell a caller that has gone from one
      // that was never given.
      FHasCaller = true;
    }
    panDaten->setToolTip(QString());
  }
  // Asked before the key is, so a refusal leaves the loaded records and the search pick as they
  // were.
  if (!AskSaveChanges(false)) return false;
  QString text = key;
  if (text.isEmpty()) {
    bool ok = false;
    text = Ask(QStringLiteral("Direktsuche"), QStringLiteral("Wartungsschlüssel: Projekt.Standort.Anlage"), ok);
    if (!ok) return false;
  }
  text = text.trimmed();
  if (text.isEmpty()) return false;
  if (PSASearch) {
    // A typed key replaces an earlier search hit, whose kind and position no longer belong to it.
    PSASearch->PickedKind = QChar();
    PSASearch->PickedPosition = 0;
  }
  const QStringList parts = text.split(QLatin1Char('.'));
  bool numeric = false;
  // value() gives an empty text for a missing part, so a short key needs no check of the list's
  // length.
  const int project = parts.value(0).trimmed().toInt(&numeric);
  const QString site = parts.value(1).trimmed(), device = parts.value(2).trimmed();
  if (PSASearch) {
    PSASearch->PickedProject = numeric ? project : 0;
    PSASearch->PickedSite = site;
    PSASearch->PickedDevice = device;
  }
  if (!numeric || project == 0) return false;
  SelectPick(project, site, device);
  callerButtons();  // the loading enables the level's commands again
  return true;
}

void TWartProjekte::panDatenClick() {
  if (!CallerKey.isEmpty()) return;
  OpenByKey(QString());
}

void TWartProjekte::RunCallerClose() {
  // Once only, and never into a caller that is gone meanwhile.
  auto callback = std::move(OnCallerClose);
  // A moved-from std::function has no specified content, so it is emptied explicitly; a second
  // call then finds nothing to run.
  OnCallerClose = nullptr;
  if (!callback) return;
  if (FHasCaller && !FCaller) return;
  callback(this);
}

// The buttons are found by object name; a form without one of them simply gets no connection.
void TWartProjekte::ConnectDeviceButtons() {
  if (auto* articles = findChild<QToolButton*>(QStringLiteral("aBtnArtikel")))
    connect(articles, &QToolButton::clicked, this, &TWartProjekte::OpenDeviceArticles);
  if (auto* documents = findChild<QToolButton*>(QStringLiteral("aBtnDokumente")))
    connect(documents, &QToolButton::clicked, this, &TWartProjekte::OpenDeviceDocuments);
}

void TWartProjekte::OpenDeviceArticles() {
  const int project = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed().toInt();
  const QString site = W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed();
  const QString device = W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed();
  if (project <= 0 || site.isEmpty() || device.isEmpty()) return;
  TWArtList list(this);
  list.ProjectNumber = project;
  list.SiteNumber = site;
  list.DeviceNumber = device;
  list.exec();
}

// Passes the Key of project, site and device along with their numbers, and the operator's account
// from the project record. The dialogue is modal, so its fields must be filled before exec.
void TWartProjekte::OpenDeviceDocuments() {
  const int project = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed().toInt();
  const QString site = W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed();
  const QString device = W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed();
  if (project <= 0 || site.isEmpty() || device.isEmpty()) return;
  TDocAnlZuOrd documents(this);
  documents.ProjectNumber = project;
  documents.ProjectKey = W_PROJ->FieldValue(QStringLiteral("Key")).trimmed();
  documents.OperatorAccount = W_PROJ->FieldValue(QStringLiteral("BetreiberNr")).trimmed();
  documents.OperatorKey = W_PROJ->FieldValue(QStringLiteral("BetreiberKEY")).trimmed();
  documents.SiteNumber = site;
  documents.SiteKey = W_STO->FieldValue(QStringLiteral("Key")).trimmed();
  documents.DeviceNumber = device;
  documents.DeviceKey = W_ANL->FieldValue(QStringLiteral("Key")).trimmed();
  documents.exec();
}
