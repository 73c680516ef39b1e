// The projects window's customers and technicians: the customer lookup into the operator and
// billing-recipient copies, the account fields' menu, the address window of a project
// customer, the operator as site address, the site's technician by hand and by postcode, and
// the data synchronisation "&Datenabgleich" (the passes themselves in AddressSync.h).

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "AbgleichDialog.h"
#include "AddressSync.h"
#include "AdressNotebook.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "BTRVIParams.h"
#include "FormControll.h"
#include "MainForm.h"
#include "Messages.h"
#include "MonteurPLZ.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "WartProjekte.h"
#include "ZRBoundControls.h"
#include "ZRInfo.h"

namespace {

// Puts customer and technician data into the project and site records shown in the window and runs
// the data synchronisation. Events on the account, town, technician and text fields come through
// one filter, which calls a handler; the handler lets the user choose, writes to W_PROJ or W_STO,
// refreshes the controls and sets FPending for that level. FAddressTab remembers which of the two
// account fields was used last and so picks the row of this table. The synchronisation works on
// views it opens itself. The columns here stand in the same order as the values array in
// FindCustomer.
const char* const kCustomerTabFields[2][8] = {
    {"BetreiberNr", "BetreiberKEY", "BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4",
     "BetreiberStrasse", "BetreiberORT"},
    {"RechKonto", "RechKEY", "RechName1", "RechName2", "RechName3", "RechName4", "RechStrasse", "RechORT"}};

// A view of a program file opened for one action and closed with it.
struct TCustomerView {
  explicit TCustomerView(int number) {
    // The flag is true only if FormControll exists, the table opened and the view itself reports
    // open. Callers test it before the first access.
    open = FormControll && FormControll->OpenTable(number, &view) && view.IsOpen();
  }
  // Closes on each way out of the scope, so the early returns of the callers need no close of
  // their own.
  ~TCustomerView() { view.Close(); }
  TVAccess view;
  bool open = false;
};

// With an opener in the main window the answer comes from there alone. Without one the widgets of
// the application are searched, and a hidden window of that name does not count as open.
QWidget* FindOpenCustomerWindow(const QString& name) {
  if (Hauptform && Hauptform->Opener()) return Hauptform->Opener()->FindWindow(name);
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

}  // namespace

// The account field used last wins over the visible tab page. The page decides only until one of
// the fields was used: index 1 gives R, any other index B.
QChar TWartProjekte::AddressTab() const {
  if (!FAddressTab.isNull()) return FAddressTab;
  return pTabs->currentIndex() == 1 ? QLatin1Char('R') : QLatin1Char('B');
}

// The edits are found by object name, so they must already be children of this window. BuildLevels
// creates the three sEdit fields; pB_Konto and pR_Konto are used below without a null test and
// have to exist.
void TWartProjekte::ConnectCustomersAndTexts() {
  pB_Konto = findChild<TZRStringEdit*>(QStringLiteral("pB_Konto"));
  pR_Konto = findChild<TZRStringEdit*>(QStringLiteral("pR_Konto"));
  sEdit5 = findChild<TZRStringEdit*>(QStringLiteral("sEdit5"));
  sEdit8 = findChild<TZRStringEdit*>(QStringLiteral("sEdit8"));
  sEdit11 = findChild<TZRStringEdit*>(QStringLiteral("sEdit11"));
  AccountMenu = new QMenu(this);
  AccountMenu->setObjectName(QStringLiteral("AccountMenu"));
  connect(AccountMenu->addAction(QStringLiteral("Kunden suchen")), &QAction::triggered, this, &TWartProjekte::FindCustomer);
  connect(AccountMenu->addAction(QStringLiteral("Kundenverwaltung")), &QAction::triggered, this,
          &TWartProjekte::OpenAddressWindow);
  // With this policy Qt delivers the right button to the field as a mouse press and shows no edit
  // menu of its own, which leaves the place to AccountMenu.
  for (QWidget* field : {static_cast<QWidget*>(pB_Konto), static_cast<QWidget*>(pR_Konto)})
    field->setContextMenuPolicy(Qt::PreventContextMenu);
  connect(T_Button_BetrAlsStandort, &QToolButton::clicked, this, &TWartProjekte::T_Button_BetreiberInStandortClick);
  connect(T_Button_Datenabgleich, &QToolButton::clicked, this, &TWartProjekte::T_Button_AdrSyncClick);
  connect(T_Button_Ausgabe, &QToolButton::clicked, this, &TWartProjekte::T_Button_AusgabeClick);
  // Connects a button by its object name. If there is no button of that name, the connection is
  // left out without a message.
  auto on = [this](const char* name, void (TWartProjekte::*slot)()) {
    if (auto* b = findChild<QToolButton*>(QString::fromLatin1(name))) connect(b, &QToolButton::clicked, this, slot);
  };
  on("sBtnMonteur", &TWartProjekte::SBMonteurClick);
  on("sBtnTechInfo", &TWartProjekte::SBTechInfoClick);
  on("sBtnHinweis", &TWartProjekte::SBHinweisClick);
  on("aBtnNotiz", &TWartProjekte::SBNotizClick);
  // F4 opens the site text only if the Info field holds more than blanks.
  auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), this, this, [this] {
    if (!W_STO->FieldValue(QStringLiteral("Info")).trimmed().isEmpty()) EditSiteText(0);
  });
  f4->setContext(Qt::WidgetWithChildrenShortcut);
}

// A return of true swallows the event, false lets the field handle it as well. Focus events are
// looked at but passed on, because the edit needs them for its cursor and selection.
bool TWartProjekte::CustomersAndTextsFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  const bool account = watched == pB_Konto || watched == pR_Konto;
  if (account) {
    // The account fields belong to their tab: using one makes it the active address tab.
    if (t == QEvent::FocusIn || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick)
      FAddressTab = watched == pB_Konto ? QLatin1Char('B') : QLatin1Char('R');
    if (t == QEvent::MouseButtonDblClick) {
      pB_KontoDblClick();
      return true;
    }
    // The menu opens on the press, and the press is swallowed so that it does not also move the
    // cursor in the field.
    if (t == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
      pB_KontoMouseDown(static_cast<QWidget*>(watched));
      return true;
    }
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) {
      (this->*(watched == pB_Konto ? &TWartProjekte::pB_KontoKeyDown : &TWartProjekte::pR_KontoKeyDown))(Qt::Key_F2);
      return true;
    }
    return false;
  }
  if (watched == sEdit8) {
    if (t == QEvent::MouseButtonDblClick) {
      sEdit8DblClick();
      return true;
    }
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) {
      sEdit8KeyDown(Qt::Key_F2);
      return true;
    }
    return false;
  }
  // sEdit5 holds postcode and town. Entering notes the postcode and leaving compares it; the
  // handlers carry the number 13 although they serve this field.
  if (watched == sEdit5) {
    if (t == QEvent::FocusIn) sEdit13Enter();
    if (t == QEvent::FocusOut) sEdit13Exit();
    return false;
  }
  if (watched == sEdit11 && t == QEvent::MouseButtonDblClick) {
    sEdit9DblClick();
    return true;
  }
  // The three form fields of the contract are told apart by object name. vEdit8 and vEdit9 share
  // one handler that gets the field passed, while vEdit10 has its own.
  const QString name = watched->objectName();
  if (name == QLatin1String("vEdit8") || name == QLatin1String("vEdit9") || name == QLatin1String("vEdit10")) {
    auto* field = static_cast<QWidget*>(watched);
    const bool letter = name == QLatin1String("vEdit10");
    if (t == QEvent::MouseButtonDblClick) {
      letter ? vEdit5DblClick() : vEdit4DblClick(field);
      return true;
    }
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2) {
      letter ? vEdit5KeyDown(Qt::Key_F2) : vEdit4KeyDown(field, Qt::Key_F2);
      return true;
    }
  }
  return false;
}

// ---- customers -------------------------------------------------------------------------------

void TWartProjekte::pB_KontoDblClick() { FindCustomer(); }
void TWartProjekte::pB_KontoKeyDown(int key) {
  if (key == Qt::Key_F2) FindCustomer();
}
void TWartProjekte::pR_KontoKeyDown(int key) {
  if (key == Qt::Key_F2) FindCustomer();
}

void TWartProjekte::pB_KontoMouseDown(QWidget* field) {
  // Stored before the menu opens: popup returns at once, and the chosen action reads the tab later
  // through AddressTab.
  FAddressTab = field == pR_Konto ? QLatin1Char('R') : QLatin1Char('B');
  AccountMenu->popup(field->mapToGlobal(QPoint(field->width() / 2, field->height())));
}

// The search dialog supplies number, key and a first set of address texts. If table 92 has a
// matching record of kind A, its name and address lines replace those texts. Without a choice in
// the dialog the project stays as it was.
void TWartProjekte::FindCustomer() {
  TSearchDialogCall call;
  call.SuchKZ = QLatin1Char('D');
  ShowSearchDialog(this, call);
  if (!call.Taken()) return;
  const int tab = AddressTab() == QLatin1Char('R') ? 1 : 0;
  const QString konto = call.ResultNumber.trimmed();
  // The order follows the columns of kCustomerTabFields, so ResultText[11] stands between 3 and 4
  // because it fills the fourth name line.
  QString values[8] = {call.ResultNumber,   call.ResultKey,    call.ResultText[1], call.ResultText[2],
                       call.ResultText[3],  call.ResultText[11], call.ResultText[4], call.ResultText[5]};
  {
    TCustomerView adr(92);
    if (adr.open) {
      TVAccess& a = adr.view;
      a.ClearBuffer();
      a.SetIndexNumber(0);
      a.SetFieldValue(QStringLiteral("Konto"), konto);
      a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("A"));
      // This is the smallest 32-bit integer, so a record of this account and kind is found
      // whatever number its Index holds.
      a.SetFieldValue(QStringLiteral("Index"), QStringLiteral("-2147483648"));
      // A greater-or-equal search may land on the next account. If 10010 has no A record, it can
      // return one of 10020, and these comparisons reject it.
      if (a.GetGreaterOrEqual() == 0 &&
          a.FieldValue(QStringLiteral("Konto")).trimmed().compare(konto, Qt::CaseInsensitive) == 0 &&
          a.FieldValue(QStringLiteral("KZ")).trimmed().compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) {
        const char* const names[6] = {"Name1", "Name2", "Name3", "Name4", "Strasse", "Ort"};
        // Number and key in places 0 and 1 stay as the dialog gave them. Name1 goes to place 2 and
        // Ort to place 7, and a blank line in the record replaces the dialog's text too.
        for (int i = 0; i < 6; ++i) values[i + 2] = a.FieldValue(QString::fromLatin1(names[i])).trimmed();
      }
    }
  }
  // Blank values are written as well, so no line of the previous customer remains.
  for (int i = 0; i < 8; ++i) W_PROJ->SetFieldValue(QString::fromLatin1(kCustomerTabFields[tab][i]), values[i].trimmed());
  RefreshControls();
  FPending[wlProject] = true;
}

// Opens the address window for the account on the active address tab. The account travels in the
// global BTRVI::WindowKey, which is filled only while this method runs.
void TWartProjekte::OpenAddressWindow() {
  const QString account =
      W_PROJ->FieldValue(QString::fromLatin1(kCustomerTabFields[AddressTab() == QLatin1Char('R') ? 1 : 0][0])).trimmed();
  if (account.isEmpty()) return;
  // Account 10010 becomes D10010. The cut to 20 characters leaves room for 19 characters of the
  // account.
  BTRVI::WindowKey = (QStringLiteral("D") + account).left(20);
  if (QWidget* open = FindOpenCustomerWindow(QStringLiteral("AdressNotebook"))) {
    if (Messages::MessageDlg(QStringLiteral("Adressenverwaltung schon aktiv!\rVerwaltung mit diesem Personenkonto starten?"),
                             TMsgDlgType::mtInformation, mbYesNo) == mrYes) {
      if (Hauptform && Hauptform->Opener()) {
        Hauptform->ActivateChildByName(QStringLiteral("AdressNotebook"));
      } else {
        // Inside an MDI area the sub-window has to be raised, otherwise the top-level window that
        // holds the widget.
        QWidget* frame = open->parentWidget() && qobject_cast<QMdiSubWindow*>(open->parentWidget()) ? open->parentWidget()
                                                                                                   : open->window();
        if (frame->isMinimized()) frame->showNormal();
        frame->raise();
        frame->activateWindow();
        open->setFocus();
      }
    }
  } else if (CreateAddressWindow) {
    // If this hook is set, it replaces both the main window's way and the window created below.
    CreateAddressWindow();
  } else if (Hauptform && Hauptform->Opener()) {
    Hauptform->OpenChildWindow(1, QStringLiteral("Adressen"));
  } else {
    auto* w = new TAdressNotebook;
    // No pointer to the window is kept, so it has to delete itself when closed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Adressen"));
    w->show();
  }
  // Cleared so that an address window opened later by another way does not find this account.
  BTRVI::WindowKey.clear();
  QApplication::processEvents();
}

// Changes the record only. The caller must still refresh the controls and set FPending for the
// site.
void TWartProjekte::SetSiteField(const char* field, const QString& value) {
  W_STO->SetFieldValue(QString::fromLatin1(field), value);
}

void TWartProjekte::T_Button_BetreiberInStandortClick() {
  // Without a site number there is no site record that could take the address.
  if (W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed().isEmpty()) return;
  TCustomerView deb(3);
  bool found = false;
  if (deb.open) {
    TVAccess& d = deb.view;
    d.ClearBuffer();
    d.SetIndexNumber(0);
    // The exact key of the customer record: kind D, the operator's account and extension 0.
    d.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    d.SetFieldValue(QStringLiteral("Konto"), W_PROJ->FieldValue(QStringLiteral("BetreiberNr")).trimmed());
    d.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    found = d.GetEqual() == 0;
  }
  // The site has two name lines, so only the first two of the operator's four are copied. They
  // come from the project and thus arrive even if the customer record is not found.
  SetSiteField("Bez1", W_PROJ->FieldValue(QStringLiteral("BetreiberName1")).trimmed());
  SetSiteField("Bez2", W_PROJ->FieldValue(QStringLiteral("BetreiberName2")).trimmed());
  SetSiteField("Strasse", W_PROJ->FieldValue(QStringLiteral("BetreiberStrasse")).trimmed());
  SetSiteField("Ort", W_PROJ->FieldValue(QStringLiteral("BetreiberORT")).trimmed());
  // Contact and telephone exist only in the customer record. If it was not found, the site keeps
  // its own entries.
  if (found) {
    SetSiteField("Ansprech", deb.view.FieldValue(QStringLiteral("Ansprech")).trimmed());
    SetSiteField("Telefon", deb.view.FieldValue(QStringLiteral("Telefon")).trimmed());
  }
  RefreshControls();
  FPending[wlSite] = true;
}

// ---- technicians -----------------------------------------------------------------------------

void TWartProjekte::sEdit8DblClick() { sEdit8KeyDown(Qt::Key_F2); }

void TWartProjekte::sEdit8KeyDown(int key) {
  if (key != Qt::Key_F2 || !sEdit8->isEnabled()) return;
  // The question comes only if the town yields a postcode and a technician is already entered.
  if (!TAddressSync::SitePostcode(sEdit5->text()).isEmpty() && !sEdit8->text().trimmed().isEmpty() &&
      Messages::MessageDlg(QStringLiteral("Wenn Sie den Monteur manuell ändern, wird möglicherweise\r\nder für diese PLZ "
                                          "hinterlegte Monteur ausgetragen. Fortsetzen?"),
                           TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  TSearchDialogCall call;
  call.SuchKZ = QLatin1Char('P');
  call.NurMonteure = true;
  ShowSearchDialog(this, call);
  if (!call.Taken()) return;
  SetSiteField("Monteur", call.ResultNumber.trimmed());
  RefreshControls();
  FPending[wlSite] = true;
}

void TWartProjekte::SBMonteurClick() {
  if (!FEditMode) return;
  FindTechnicianByPostcode();
}

void TWartProjekte::sEdit13Enter() { FTownOnEnter = sEdit5->text().left(5); }

// Qt sets the modified flag for typing and not for setText, so a refresh of the controls starts no
// search. A change from 12345 Adorf to 12345 Bdorf starts none either, as the first five
// characters stay equal.
void TWartProjekte::sEdit13Exit() {
  if (!sEdit5->isModified()) return;
  // Reset before the search, so that leaving the field again without typing does not ask a second
  // time.
  sEdit5->setModified(false);
  if (sEdit5->text().left(5) == FTownOnEnter) return;
  FTownOnEnter = sEdit5->text().left(5);
  FindTechnicianByPostcode();
}

void TWartProjekte::FindTechnicianByPostcode() {
  const QString ort = sEdit5->text();
  if (ort.size() <= 4) return;
  const QString postcode = ort.left(5);
  bool number = false;
  const int value = postcode.toInt(&number);
  // toInt accepts signs and surrounding blanks, so these are excluded by hand: "1234 Adorf" gives
  // "1234 ", which would pass as 1234. The text goes on to the search, not the number, which keeps
  // the leading zero of 01067.
  if (!number || value < 0 || postcode.contains(QLatin1Char(' ')) || postcode.contains(QLatin1Char('+')) ||
      postcode.contains(QLatin1Char('-')))
    return;
  if (!sEdit8->text().trimmed().isEmpty() &&
      Messages::MessageDlg(QStringLiteral("Es ist bereits ein Monteur für diesen Standort eingetragen.\r\nMöchten Sie den "
                                          "zuständen Monteur für die eingegebene PLZ suchen?"),
                           TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  TMonteurPLZ postcodes(this);
  postcodes.ChooseTechnician = ChooseTechnician;
  if (!postcodes.OpenTables()) return;
  QString account;
  int count = 0;
  // The last argument is false here, as in the synchronisation when a choice is wanted. The
  // technician comes back in account, and an empty one leaves the site unchanged.
  postcodes.FindMonteur(postcode, false, account, count, false);
  if (account.trimmed().isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Es wurde kein Monteur für die eingetragene PLZ gefunden."), TMsgDlgType::mtError,
                         mbOK);
    return;
  }
  SetSiteField("Monteur", account.trimmed());
  RefreshControls();
  FPending[wlSite] = true;
}

// ---- the data synchronisation ----------------------------------------------------------------

void TWartProjekte::T_Button_AdrSyncClick() {
  TAbgleichDialog options(this);
  // If ExecAbgleich is set, it runs the dialog instead of exec and has to return mrYes in the same
  // way.
  const int result = ExecAbgleich ? ExecAbgleich(&options) : options.exec();
  if (result != mrYes) return;
  if (Messages::MessageDlg(QStringLiteral("Abgleich der Daten starten?\r\n\r\nDie Änderungen können nicht rückgängig "
                                          "gemacht werden.\r\nWenn Sie sich nicht sicher sind, brechen Sie den Vorgang ab."),
                           TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes)
    return;
  const TAddressSyncOptions o = options.Options();
  FNotice->hide();
  FNotice->InfoBox->clear();
  const int key = W_PROJ->IndexNumber();
  ShowInfo(QStringLiteral("Bitte warten, Abgleich der Daten..."), true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The second panel is the host of the site, device and contract boxes: the number list sits in
  // the site box, and that box in the host.
  QWidget* panels[2] = {pTabs->parentWidget(), sCB_StOrtNr->parentWidget()->parentWidget()};
  ToolBar->setEnabled(false);
  for (QWidget* p : panels) p->setEnabled(false);
  QApplication::processEvents();
  {
    // Views of their own: the walk leaves the records the window shows as they are.
    TCustomerView projects(75), sites(76), customers(3), extended(92);
    // The first three tables are required. Table 92 is optional and is passed as null if it did
    // not open.
    if (projects.open && sites.open && customers.open) {
      TAddressSync sync({&projects.view, &sites.view, &customers.view, extended.open ? &extended.view : nullptr});
      sync.Ask = [](const QString& prompt) {
        return Messages::MessageDlg(prompt, TMsgDlgType::mtConfirmation, mbYesNoCancel);
      };
      sync.OnInfo = [this](const QString& text) {
        ShowInfo(text, true);
        // Repaints the progress text but holds back clicks and keys, so that no other action
        // starts in the middle of the pass.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      };
      // The callback below holds a reference to this pointer, so it has to live until Run has
      // returned.
      std::unique_ptr<TMonteurPLZ> postcodes;
      if (o.PLZMonteur) {
        postcodes = std::make_unique<TMonteurPLZ>(this);
        postcodes->ChooseTechnician = ChooseTechnician;
        if (postcodes->OpenTables()) {
          // The areas once for the whole pass; the postcode window only for a choice.
          auto areas = std::make_shared<TPostcodeAreas>();
          try {
            btrv::TBTRVTable plm;
            TMonteurPLZLogic::DesignPostcodeTable(plm);
            if (btrv::DM_Btrieve) {
              btrv::DM_Btrieve->OpenTableByNumber(93, plm);
              for (const auto& a : TMonteurPLZLogic::Areas(plm, QString())) areas->Add(a.Konto, a.PLZData);
              plm.Close();
            }
          } catch (const std::exception&) {
            // A list read only in part would miss technicians. It is replaced by an empty one, and
            // the callback then asks the postcode window's own search each time.
            areas = std::make_shared<TPostcodeAreas>();
          }
          sync.FindMonteur = [&postcodes, areas](const QString& pc, bool choose, QString& account, int& count) {
            if (choose || areas->IsEmpty())
              postcodes->FindMonteur(pc, false, account, count, !choose);
            else
              areas->Find(pc, account, count);
          };
        }
      }
      sync.Run(o);
      for (const QString& line : sync.Log) FNotice->AddLine(line);
    } else {
      Messages::ShowError(QStringLiteral("Die Wartungs- oder Adressdateien konnten nicht geöffnet werden."));
    }
  }
  // Both branches arrive here. A return added further up would leave the wait cursor on and the
  // tool bar and panels disabled.
  panInfo->hide();
  QApplication::restoreOverrideCursor();
  ToolBar->setEnabled(true);
  for (QWidget* p : panels) p->setEnabled(true);
  W_PROJ->SetIndexNumber(key);
  FNotice->setWindowTitle(QStringLiteral("Hinweis"));
  // The log stays open beside the window (the totals and the site texts show it modally).
  FNotice->hide();
  // Qt applies a changed modality only when a window is shown again, hence the hiding before and
  // the show after it.
  FNotice->setWindowModality(Qt::NonModal);
  FNotice->show();
  FNotice->raise();
}
