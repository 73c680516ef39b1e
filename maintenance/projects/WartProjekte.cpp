/*
 * Runs the window for maintenance projects, whose data form four levels: project 0, site 1, device
 * 2 and contract 3. Edits write through to record views, the logic object checks, locks, saves and
 * deletes, and the window decides which fields and buttons are usable. The level of a control is
 * derived from its object name, and the level last focused decides what a deletion removes.
 * Editing starts by taking the project's lock; saving, discarding or closing gives it back.
 * Pending flags per level record what was typed and decide whether the user is asked to save.
 */
#include "WartProjekte.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "MaintenanceCalls.h"
#include "PSASearch.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"
#include "ZRDateEdit.h"
#include "ZRInfo.h"

namespace {
// ColourLevel compares against these two colours: they are applied to the whole form, while
// another colour marks only a level and those below it.
const QColor kProjWhite = Qt::white;
const QColor kProjReadOnly = QColor(0xFF, 0xFF, 0xE1);  // the tooltip background
}  // namespace

// A date field can hold separators without a date. Only a text with at least one digit counts as
// filled; otherwise the result is empty.
QString DateText(const TZRDateEdit* d) {
  const QString t = d->GetEditText().trimmed();
  for (QChar c : t)
    if (c.isDigit()) return t;
  return QString();
}

void SetDateText(TZRDateEdit* d, const QString& text) { d->SetTextAsString(text.trimmed()); }

TWartProjekte::TWartProjekte(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WartProjekte"));
  setWindowTitle(QStringLiteral("Wartungsprojekte"));
  setAttribute(Qt::WA_DeleteOnClose);
  QFont f = font();
  f.setBold(true);
  setFont(f);
  setMinimumSize(660, 500);
  setProperty("HelpContext", 10110);
  // The views must exist before the logic object, which receives their raw pointers, and before
  // BuildFrame, which binds the edits to them.
  for (auto* v : {&W_PROJ, &W_STO, &W_ANL, &W_VER, &W_STO2, &W_ANL2, &W_VER2, &W_GER, &W_MAT})
    *v = std::make_unique<TVAccess>();
  FLogic = std::make_unique<TWartProjekteLogic>(TWartViews{W_PROJ.get(), W_STO.get(), W_ANL.get(), W_VER.get(),
                                                           W_STO2.get(), W_ANL2.get(), W_VER2.get(), W_GER.get()});
  FViewsOpen = OpenViews();
  BuildFrame();
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartProj");
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TWartProjekte::Timer1Timer);
  TimerInfo = new QTimer(this);
  TimerInfo->setSingleShot(true);
  TimerInfo->setInterval(3000);
  connect(TimerInfo, &QTimer::timeout, this, [this] { panInfo->hide(); });
  FNotice = new TInfo(this);
  FNotice->setWindowFlags(Qt::Dialog);
  FNotice->hide();
  ConnectDeviceButtons();
  PSASearch = CreatePSASearch(this);
  // The search panel reports back through this handler when it closes, whether or not something
  // was picked.
  PSASearch->OnClose = [this](TPSASearch*) { SelectFromSearch(); };
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TWartProjekte::panDatenClick);
  // The shortcut acts while the focus is in this window or one of its children, so F5 in another
  // window does not open a project here.
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  // Remembers the level the user last worked in. Toolbar buttons have no level and give -1, so
  // clicking "&Löschen" does not change which level will be deleted.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || !isAncestorOf(now)) return;
    const int level = LevelOfControl(now);
    if (level >= 0) FLevel = level;
  });
}

TWartProjekte::~TWartProjekte() {
  for (auto* v : {&W_PROJ, &W_STO, &W_ANL, &W_VER, &W_STO2, &W_ANL2, &W_VER2, &W_GER, &W_MAT})
    if (*v) (*v)->Close();
}

bool TWartProjekte::OpenViews() {
  if (!FormControll) return false;
  // Files 76, 77 and 78 are opened twice, because the second views need a current record of their
  // own beside the one shown in the form.
  const std::pair<int, TVAccess*> views[] = {{75, W_PROJ.get()}, {76, W_STO.get()},  {77, W_ANL.get()},
                                             {78, W_VER.get()},  {76, W_STO2.get()}, {77, W_ANL2.get()},
                                             {78, W_VER2.get()}, {79, W_GER.get()},  {6, W_MAT.get()}};
  bool ok = true;
  // The earlier result stands last in the condition, so the remaining files are still opened after
  // one has failed. The user then gets one message for all of them.
  for (const auto& [number, view] : views) ok = FormControll->OpenTable(number, view) && view->IsOpen() && ok;
  if (!ok) Messages::ShowError(QStringLiteral("Die Wartungsdateien konnten nicht geöffnet werden."));
  return ok;
}

QToolButton* TWartProjekte::AddButton(const QString& text, const QString& hint, void (TWartProjekte::*slot)()) {
  auto* b = new QToolButton(ToolBar);
  b->setText(text);
  b->setToolTip(hint);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  if (slot) connect(b, &QToolButton::clicked, this, slot);
  // A widget placed in a QToolBar is shown and hidden through the action that addWidget returns,
  // not through the widget itself. SetToolbarMode needs these actions later.
  FActions[b] = ToolBar->addWidget(b);
  return b;
}

QAction* TWartProjekte::ActionOf(QToolButton* button) const {
  const auto it = FActions.find(button);
  return it == FActions.end() ? nullptr : it->second;
}

// Creates an edit bound to one field of a view, with the label in the given column and the edit
// one to the right. The object name matters: its first letter sets the level and the group, so a
// new entry needs the p, s, a or v prefix of its level.
TZRStringEdit* TWartProjekte::AddEdit(QGridLayout* grid, int row, int col, const QString& label, const char* name,
                                      TVAccess* view, const char* field, int length, const QString& hint) {
  if (!label.isEmpty()) grid->addWidget(new QLabel(label), row, col);
  auto* e = new TZRStringEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->SetVAccess(view);
  e->SetVAccessField(QString::fromLatin1(field));
  e->setMaxLength(length);
  e->setToolTip(hint);
  grid->addWidget(e, row, col + 1);
  // EnableGroup and ColourLevel work from this list. An entry missing here would keep its state
  // and colour in every mode.
  FEntries.push_back(e);
  // textEdited fires for typing only, not for setText, so filling the edit from a record does not
  // mark the level as changed.
  connect(e, &QLineEdit::textEdited, this, [this, e] { MarkPending(e); });
  e->installEventFilter(this);
  return e;
}

TZRDateEdit* TWartProjekte::AddDate(QGridLayout* grid, int row, int col, const QString& label, const char* name) {
  grid->addWidget(new QLabel(label), row, col);
  auto* d = new TZRDateEdit;
  d->setObjectName(QString::fromLatin1(name));
  grid->addWidget(d, row, col + 1);
  FEntries.push_back(d);
  // The date control is composed of inner line edits that receive the keys and the focus. The
  // signal and the event filter are therefore attached to them, while the pending mark goes to the
  // outer control, whose name gives the level.
  for (QLineEdit* inner : d->findChildren<QLineEdit*>()) {
    connect(inner, &QLineEdit::textEdited, this, [this, d] { MarkPending(d); });
    inner->installEventFilter(this);
  }
  return d;
}

void TWartProjekte::BuildFrame() {
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(2, 2, 2, 2);
  top->setSpacing(2);
  panDaten = new QLabel(this);
  panDaten->setObjectName(QStringLiteral("panDaten"));
  panDaten->setFrameShape(QFrame::Panel);
  panDaten->setFrameShadow(QFrame::Raised);
  panDaten->setToolTip(QStringLiteral("Klicken Sie auf den Text, um ein Wartungsprojekt direkt zu öffnen."));
  panDaten->installEventFilter(this);
  top->addWidget(panDaten);
  panInfo = new QFrame(this);
  panInfo->setObjectName(QStringLiteral("panInfo"));
  panInfo->setFrameShape(QFrame::Panel);
  auto* infoLayout = new QHBoxLayout(panInfo);
  infoLayout->setContentsMargins(4, 1, 4, 1);
  labInfo = new QLabel(panInfo);
  labInfo->setObjectName(QStringLiteral("labInfo"));
  infoLayout->addWidget(labInfo);
  panInfo->hide();
  top->addWidget(panInfo);

  // The project group and the two address tabs.
  auto* project = new QFrame(this);
  auto* pg = new QGridLayout(project);
  pg->setContentsMargins(2, 2, 2, 2);
  pg->setVerticalSpacing(1);
  TVAccess* p = W_PROJ.get();
  pNEdit1 = AddEdit(pg, 0, 0, QStringLiteral("Projektnr.:"), "pNEdit1", p, "Konto", 4,
                    QStringLiteral("Nummernkreise = rechte Maustaste!"));
  pNEdit1->setValidator(new QIntValidator(0, 9999, pNEdit1));
  pEdit1 = AddEdit(pg, 1, 0, QStringLiteral("Suchbegriff:"), "pEdit1", p, "Key", 30);
  AddEdit(pg, 2, 0, QStringLiteral("Beschreibung:"), "pEdit2", p, "Bez1", 40);
  AddEdit(pg, 3, 0, QString(), "pEdit3", p, "Bez2", 40);
  AddEdit(pg, 4, 0, QString(), "pEdit4", p, "Bez3", 40);
  AddEdit(pg, 5, 0, QStringLiteral("Ansprechpart.:"), "pEdit5", p, "Ansprech", 30);
  pTabs = new QTabWidget(project);
  pTabs->setObjectName(QStringLiteral("pTabs"));
  const QString customerHint = QStringLiteral("Kunde zuweisen mit F2 oder Doppelklick, Rechtsklick für Menü.");
  for (int t = 0; t < 2; ++t) {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->setContentsMargins(2, 2, 2, 2);
    g->setVerticalSpacing(1);
    // The first pass builds the operator page, the second the billing recipient page. Both have
    // the same arrangement but their own field and object names.
    const bool b = t == 0;
    const char* pre = b ? "Betreiber" : "Rech";
    auto field = [&](const char* tail) {
      static std::vector<QByteArray> keep;
      keep.push_back(QByteArray(pre) + (b ? QByteArray(tail) : QByteArray(tail)));
      return keep.back().constData();
    };
    AddEdit(g, 0, 0, QStringLiteral("Kunde:"), b ? "pB_Konto" : "pR_Konto", p, b ? "BetreiberNr" : "RechKonto", 10,
            customerHint);
    AddEdit(g, 0, 2, QString(), b ? "pB_Key" : "pR_Key", p, b ? "BetreiberKEY" : "RechKEY", 30);
    static const char* const kNameB[4] = {"pB_N1", "pB_N2", "pB_N3", "pB_N4"};
    static const char* const kNameR[4] = {"pR_N1", "pR_N2", "pR_N3", "pR_N4"};
    // The four name fields fill two rows of two: n = 0 and 1 go to row 1, n = 2 and 3 to row 2,
    // with odd numbers starting in column 2. Only the first gets a label.
    for (int n = 0; n < 4; ++n) {
      auto* e = AddEdit(g, 1 + n / 2, (n % 2) * 2, n == 0 ? QStringLiteral("Name:") : QString(), b ? kNameB[n] : kNameR[n],
                        p, field(QByteArray("Name" + QByteArray::number(n + 1)).constData()), 40);
      Q_UNUSED(e);
    }
    AddEdit(g, 3, 0, QStringLiteral("Straße:"), b ? "pB_Strasse" : "pR_Strasse", p, field("Strasse"), 40);
    AddEdit(g, 3, 2, QStringLiteral("Ort:"), b ? "pB_Ort" : "pR_Ort", p, b ? "BetreiberORT" : "RechORT", 40);
    pTabs->addTab(page, b ? QStringLiteral("Betreiber") : QStringLiteral("Rechnungsempfänger"));
  }
  // Both address pages belong to the project record, so changing the tab also sets the level back
  // to 0.
  connect(pTabs, &QTabWidget::currentChanged, this, [this](int i) {
    FAddressTab = i == 0 ? QLatin1Char('B') : QLatin1Char('R');
    FLevel = 0;
  });
  pg->addWidget(pTabs, 0, 2, 6, 1);
  pg->setColumnStretch(1, 1);
  pg->setColumnStretch(2, 2);
  top->addWidget(project);

  auto* levels = new QWidget(this);
  BuildLevels(levels);
  top->addWidget(levels, 1);

  ToolBar = new QToolBar(QStringLiteral("Steuerung"), this);
  ToolBar->setObjectName(QStringLiteral("Steuerung"));
  ToolBar->setMovable(false);
  T_Button_Loeschen = AddButton(QStringLiteral("&Löschen"), QStringLiteral("Angezeigter Datensatz LÖSCHEN!"),
                                &TWartProjekte::T_Button_LoeschenClick);
  T_Button_Ausgabe = AddButton(QStringLiteral("&Ausgabe"), QStringLiteral("Listen drucken"),
                               &TWartProjekte::T_Button_AusgabeClick);
  Spacer = new QWidget(ToolBar);
  // The spacer has no button, so its action is kept under the null key. The loop in SetToolbarMode
  // skips that key and thus leaves the spacer visible.
  FActions[nullptr] = ToolBar->addWidget(Spacer);
  T_Button_Beenden = AddButton(QStringLiteral("Be&enden"), QStringLiteral("Projektverwaltung beenden!"),
                               &TWartProjekte::T_Button_BeendenClick);
  T_Button_Neuanlegen = AddButton(QStringLiteral("&Neu anlegen"), QStringLiteral("Ein neues Projekt anlegen."),
                                  &TWartProjekte::T_Button_NeuanlegenClick);
  T_Button_Bearbeiten = AddButton(QStringLiteral("&Bearbeiten"), QStringLiteral("Das aktuelle Projekt bearbeiten."),
                                  &TWartProjekte::T_Button_BearbeitenClick);
  T_Button_Speichern = AddButton(QStringLiteral("&Speichern"), QStringLiteral("Speichert das aktuelle Projekt."),
                                 &TWartProjekte::T_Button_SpeichernClick);
  T_Button_NSpeichern =
      AddButton(QStringLiteral("&Nicht speichern"),
                QStringLiteral("Bricht die Projektbearbeitung ab. Änderungen werden verworfen."),
                &TWartProjekte::T_Button_NSpeichernClick);
  T_Button_LoeschenOK = AddButton(QStringLiteral("&Löschen"), QStringLiteral("Löscht die momentan gewählten Daten."),
                                  &TWartProjekte::T_Button_LoeschenOKClick);
  T_Button_NLoeschen = AddButton(QStringLiteral("&Nicht löschen"), QStringLiteral("Den Löschvorgang abbrechen."),
                                 &TWartProjekte::T_Button_NLoeschenClick);
  T_Button_Suchen = AddButton(QStringLiteral("&Suchen"), QStringLiteral("Projekt über eine Liste suchen."),
                              &TWartProjekte::T_Button_SuchenClick);
  T_Button_Datenabgleich =
      AddButton(QStringLiteral("&Datenabgleich"),
                QStringLiteral("Kontrolliert die Adressen der Rechnungsempfänger und aktualisiert diese mit den Daten "
                               "aus dem Adreßbuch."),
                nullptr);
  T_Button_BetrAlsStandort = AddButton(QStringLiteral("Betreiber &als Standort"),
                                       QStringLiteral("Daten des Betreibers in die Standortadresse übernehmen"), nullptr);
  top->addWidget(ToolBar);
}

// ---- modes -----------------------------------------------------------------------------------

void TWartProjekte::SetToolbarMode(int mode) {
  // 99 stands for the current mode again; resizeEvent uses it to recompute the spacer for the new
  // width. Other values are stored, and only 1 to 3 have an effect: viewing, editing and
  // confirming a deletion.
  if (mode != 99) FToolbarMode = mode;
  mode = FToolbarMode;
  if (mode < 1 || mode > 3) return;
  std::vector<QToolButton*> shown;
  if (mode == 1) {
    EnableGroup(QLatin1Char('*'), false);
    shown = {T_Button_Datenabgleich, T_Button_Suchen, T_Button_Bearbeiten, T_Button_Neuanlegen};
  } else if (mode == 2) {
    // Unlike the other two modes, this one does not enable or disable entries. Callers enable the
    // groups they need afterwards.
    shown = {T_Button_Speichern, T_Button_NSpeichern, T_Button_BetrAlsStandort, T_Button_Ausgabe, T_Button_Loeschen};
  } else {
    EnableGroup(QLatin1Char('*'), true);
    shown = {T_Button_NLoeschen, T_Button_LoeschenOK};
  }
  ActionOf(T_Button_Ausgabe)->setVisible(false);
  int widths = 0;
  for (const auto& [button, action] : FActions) {
    if (!button || button == T_Button_Beenden) continue;
    const bool on = std::find(shown.begin(), shown.end(), button) != shown.end();
    action->setVisible(on);
    if (on) widths += button->sizeHint().width();
  }
  ActionOf(T_Button_Beenden)->setVisible(true);
  // The spacer takes the width left over by the buttons. In a window 660 wide with 300 of visible
  // buttons and 70 for "Be&enden" it becomes 660 - 300 - 70 - 30 = 260; a negative remainder is
  // cut to 0.
  const int spacer = width() - widths - T_Button_Beenden->sizeHint().width() - 30;
  Spacer->setFixedWidth(std::max(0, spacer));
}

// Climbs from the control through its parents until a name gives a level, so the inner parts of a
// combined control count as well. Without an exact match, the first letter decides if a capital
// follows: "pEdit1" is level 0, but "panDaten" has a small second letter and is no entry. Nothing
// found gives -1.
int TWartProjekte::LevelOfControl(QObject* control) const {
  for (QObject* o = control; o && o != this; o = o->parent()) {
    const QString n = o->objectName();
    if (n == QLatin1String("sCB_StOrtNr")) return 1;
    if (n == QLatin1String("aCB_AnlNr")) return 2;
    if (n == QLatin1String("vCB_VerNr") || n == QLatin1String("vCBStatus")) return 3;
    if (n == QLatin1String("pTabs")) return 0;
    if (n == QLatin1String("cmbSchluessel")) return 2;
    if (n.size() > 1 && n[1].isUpper()) {
      switch (n[0].unicode()) {
        case 'p': return 0;
        case 's': return 1;
        case 'a': return 2;
        case 'v': return 3;
        default: break;
      }
    }
  }
  return -1;
}

// Switches the entries, selection lists and buttons of one group, given as a letter in either
// case, or of all groups with '*'. The '*' form leaves the selection lists as they are.
void TWartProjekte::EnableGroup(QChar group, bool on) {
  const QChar g = group.toLower();
  const bool all = group == QLatin1Char('*');
  for (QWidget* w : FEntries)
    if (all || w->objectName().startsWith(g)) w->setEnabled(on);
  if (!all) {
    std::vector<QWidget*> lists;
    // A group also controls the list that leads one level down: the project group enables the site
    // list, the device group the contract list.
    switch (g.unicode()) {
      case 'p': lists = {sCB_StOrtNr}; break;
      case 's': lists = {aCB_AnlNr}; break;
      case 'a': lists = {aCB_AnlNr, vCB_VerNr}; break;
      case 'v': lists = {vCB_VerNr, vCBStatus}; break;
      default: break;
    }
    // While editing, the lists stay usable even when their group is switched off, so that another
    // site, device or contract can still be chosen.
    for (QWidget* l : lists) l->setEnabled(FEditMode ? true : on);
  }
  for (QWidget* b : FGroupButtons)
    if (all || b->property("wartGroup").toChar() == group.toUpper()) b->setEnabled(on);
  // Enabling a group would also open the project number. A locked number is closed again here,
  // since an existing project must keep it while it is edited.
  if (on && FNumberLocked) pNEdit1->setEnabled(false);
}

void TWartProjekte::ColourLevel(int level, const QColor& colour) {
  std::vector<QWidget*> controls = FEntries;
  for (QWidget* l : {static_cast<QWidget*>(sCB_StOrtNr), static_cast<QWidget*>(aCB_AnlNr),
                     static_cast<QWidget*>(vCB_VerNr), static_cast<QWidget*>(vCBStatus),
                     static_cast<QWidget*>(cmbSchluessel)})
    controls.push_back(l);
  // With white or the read-only colour all controls are painted, including those without a level.
  // With another colour, level 1 marks sites, devices and contracts and turns the project fields
  // white.
  const bool everywhere = colour == kProjWhite || colour == kProjReadOnly;
  for (QWidget* w : controls) {
    const int l = LevelOfControl(w);
    const QColor c = everywhere || l >= level ? colour : kProjWhite;
    // Date controls are coloured through their own method; the palette change below is for the
    // other controls.
    if (auto* d = qobject_cast<TZRDateEdit*>(w)) {
      d->SetColor(c);
      continue;
    }
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Button, c);
    w->setPalette(pal);
  }
}

void TWartProjekte::SetReadOnlyLook(bool on) {
  // Without a change there is nothing to repaint, and the buttons below keep the enabled state
  // that other methods have given them.
  if (FReadOnlyLook == on) return;
  FReadOnlyLook = on;
  ColourLevel(0, on ? kProjReadOnly : kProjWhite);
  for (QToolButton* b : {T_Button_Loeschen, T_Button_LoeschenOK, T_Button_NLoeschen, T_Button_Neuanlegen,
                         T_Button_Bearbeiten, T_Button_Speichern, T_Button_NSpeichern})
    b->setEnabled(!on);
}

// Locking disables the field at once. Unlocking only lifts the restriction, so the caller must
// enable the field itself.
void TWartProjekte::SetNumberLocked(bool on) {
  FNumberLocked = on;
  if (on) pNEdit1->setEnabled(false);
}

void TWartProjekte::ClearFlags() {
  FPending = {};
  FLogic->New = {};
}

void TWartProjekte::MarkPending(QObject* control) {
  // Changes made while the form is being filled are not the user's and must not lead to a question
  // about saving.
  if (FLoading) return;
  const int level = LevelOfControl(control);
  if (level < 0) return;
  // Outside edit mode only the search text counts as a change. The other fields mark their level
  // only while the project is being edited.
  if (FEditMode || control == pEdit1) FPending[level] = true;
}

// ---- show, resize, close ---------------------------------------------------------------------

void TWartProjekte::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A spontaneous event comes from the window system, for instance when a minimised window is
  // restored. The form must keep its edit state then, so the reset below runs only when the
  // program shows the window.
  if (e->spontaneous()) return;
  FPosition->RestorePosition();
  Timer1->stop();
  FLockHeld = false;
  FReadOnlyByLock = false;
  ColourLevel(0, kProjWhite);
  FAddressTab = QChar();
  SetToolbarMode(1);
  FState = 11;
  UpdateCaption();
}

void TWartProjekte::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  SetToolbarMode(99);
}

void TWartProjekte::closeEvent(QCloseEvent* e) {
  // The question comes before anything is released, so a cancelled close leaves the lock and the
  // edit as they were.
  if (!AskSaveChanges(false)) {
    e->ignore();
    return;
  }
  if (!T_Button_Beenden->isEnabled()) T_Button_NSpeichernClick();
  // Gives back a lock still held from an edit with nothing left to save. Otherwise the project
  // would remain locked for others after the window is gone.
  if (FEditMode && FLockHeld) FLogic->UnlockProject();
  RunCallerClose();
  FPosition->SavePosition();
  e->accept();
}

void TWartProjekte::T_Button_BeendenClick() {
  // closeEvent discards the edit when this button is disabled, so it is enabled before the close
  // begins.
  T_Button_Beenden->setEnabled(true);
  // Inside an MDI area the surrounding subwindow has to close; closing only this widget would
  // leave an empty frame behind.
  if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
    sub->close();
  else
    close();
}

bool TWartProjekte::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (watched == pNEdit1 && k->key() == Qt::Key_F2) {
      pNEdit1KeyDown(Qt::Key_F2);
      return true;
    }
    for (int level = 1; level <= 3; ++level) {
      QObject* list = level == 1 ? static_cast<QObject*>(sCB_StOrtNr)
                                 : level == 2 ? static_cast<QObject*>(aCB_AnlNr) : static_cast<QObject*>(vCB_VerNr);
      if (watched == list) {
        // The list handler sees every key, but only F2 and F3 are swallowed below. Arrow keys and
        // letters go on to the combo box and keep their usual effect.
        LevelListKeyDown(level, k->key());
        if (k->key() == Qt::Key_F2 || k->key() == Qt::Key_F3) return true;
      }
    }
    if (watched == findChild<QWidget*>(QStringLiteral("vEdit_Vertrag")) && k->key() == Qt::Key_F7) {
      // F7 fetches the next contract number. An empty result leaves the field unchanged, but the
      // key is consumed either way.
      const QString n = GetFir_Para ? GetFir_Para->NextNumber(true, QStringLiteral("W_VertragNr")) : QString();
      if (auto* e7 = qobject_cast<QLineEdit*>(watched); e7 && !n.trimmed().isEmpty()) {
        // setText does not emit textEdited, so the modified flag, the pending mark and the value
        // in the contract record are set by hand.
        e7->setText(n.trimmed());
        e7->setModified(true);
        MarkPending(e7);
        W_VER->SetFieldValue(QStringLiteral("Vertrag"), n.trimmed());
      }
      return true;
    }
  } else if (e->type() == QEvent::MouseButtonRelease && watched == panDaten) {
    panDatenClick();
    return true;
  } else if (e->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("LabelSuchbegriff")) {
    LabelSuchbegriffClick();
    return true;
  } else if (e->type() == QEvent::MouseButtonDblClick && (watched == aEdit5 || watched == aEdit6)) {
    if (!aEdit5->isEnabled()) return false;
    const bool measure = watched == aEdit5;
    const QString file = QFileDialog::getOpenFileName(
        this, measure ? QStringLiteral("Messmaske zuweisen!") : QStringLiteral("Gerätemaske zuweisen!"), BTRVI::Pfad[9],
        measure ? QStringLiteral("Messmaske (*.MES *.mes)") : QStringLiteral("Gerätemaske (*.MSK *.msk)"));
    MaskChosen(measure ? QLatin1Char('M') : QLatin1Char('G'), file);
    return true;
  } else if (e->type() == QEvent::FocusOut) {
    if (watched == pNEdit1) {
      // The focus is already on its way to another widget. Setting it back directly would be
      // overtaken by that change, so it waits until the event loop runs again.
      if (!pNEdit1Exit()) QTimer::singleShot(0, pNEdit1, [this] { pNEdit1->setFocus(); });
    } else if (watched == pEdit1) {
      pEdit1Exit();
    } else if (watched == sCB_StOrtNr) {
      LevelListExit(1);
    } else if (watched == aCB_AnlNr) {
      LevelListExit(2);
    } else if (watched == vCB_VerNr) {
      LevelListExit(3);
    } else if (vDateTermin && vDateTermin->isAncestorOf(qobject_cast<QWidget*>(watched))) {
      vEditExit();
    }
  } else if (e->type() == QEvent::FocusIn) {
    if (watched == sCB_StOrtNr) LevelListEnter(1);
    if (watched == aCB_AnlNr) LevelListEnter(2);
    if (watched == vCB_VerNr) LevelListEnter(3);
  }
  // Focus events are only observed and still reach the controls. Swallowing them would upset
  // cursor and selection handling.
  return QWidget::eventFilter(watched, e);
}

// ---- new, edit, save, discard ----------------------------------------------------------------

void TWartProjekte::RefreshControls() {
  // MarkPending ignores changes while this flag is set, so loading the fields from the records
  // leaves the pending flags alone.
  FLoading = true;
  for (auto* e : findChildren<TZRStringEdit*>()) e->RefreshFromField();
  FLoading = false;
}

// Empties the given level and all below it, since sites, devices and contracts mean nothing
// without the record above them. The logic is told to forget the loaded records too.
void TWartProjekte::ClearViews(int fromLevel) {
  TVAccess* views[4] = {W_PROJ.get(), W_STO.get(), W_ANL.get(), W_VER.get()};
  for (int l = fromLevel; l < 4; ++l) {
    views[l]->ClearBuffer();
    FLogic->ForgetLoaded(l);
  }
  // The date controls are not bound to a view and need clearing by hand. ClearViews(3) empties the
  // contract dates only and keeps the two dates of the device.
  if (fromLevel <= 2) {
    SetDateText(aDateBaujahr, QString());
    SetDateText(aDateMess, QString());
  }
  for (auto* d : {vDateBegin, vDateEnde, vDateTermin, vDateDurchgef}) SetDateText(d, QString());
}

void TWartProjekte::T_Button_NeuanlegenClick() {
  TerminColour();
  // The lock from the last project must go first, or EnableGroup would disable the number field
  // again.
  SetNumberLocked(false);
  // Moving the focus away lets the field just left run its exit handling before the records are
  // cleared.
  ToolBar->setFocus();
  if (Pending() && FEditMode &&
      Messages::MessageDlg(QStringLiteral("geänderte Daten speichern?"), TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    T_Button_SpeichernClick();
  FEditMode = true;
  pTabs->setCurrentIndex(0);
  // Selecting a tab that is already current sends no signal, so the address letter is set here as
  // well.
  FAddressTab = QLatin1Char('B');
  const int number = FLogic->NextProjectNumber();
  ClearViews(0);
  // The number goes into the record first and reaches the edit through RefreshControls, so that
  // both hold the same value.
  W_PROJ->SetFieldValue(QStringLiteral("Konto"), QString::number(number));
  RefreshControls();
  FLogic->New[wlProject] = true;
  // The search panel's listing will lack the new project, so it is read again at the next show.
  if (PSASearch) PSASearch->RebuildOnShow = true;
  FState = 12;
  SetToolbarMode(2);
  EnableGroup(QLatin1Char('P'), true);
  pNEdit1->setEnabled(true);
  pEdit1->setFocus();
  for (auto* l : {sCB_StOrtNr, aCB_AnlNr, vCB_VerNr}) l->clear();
  LoadSite(QString());
  LoadDevice(QString());
  LoadContract(QString());
  EnableGroup(QLatin1Char('P'), true);
  pNEdit1->setEnabled(true);
  UpdateCaption();
}

// F2 in the number field asks for a free project number based on what was typed. With a proposal
// the form is emptied and a new project begins; with an error the typed text is put back and
// nothing is cleared.
void TWartProjekte::pNEdit1KeyDown(int key) {
  if (key != Qt::Key_F2) return;
  FLogic->New[wlProject] = true;
  const QString typed = pNEdit1->text();
  const auto proposal = FLogic->ProposeProjectNumber(typed);
  if (!proposal.Error.isEmpty()) {
    Messages::ShowInformation(proposal.Error);
    pNEdit1->setText(typed);
    pNEdit1->setFocus();
    return;
  }
  ClearViews(0);
  W_PROJ->SetFieldValue(QStringLiteral("Konto"), QString::number(proposal.Number));
  RefreshControls();
  FEditMode = true;
  FState = 12;
  SetToolbarMode(2);
  EnableGroup(QLatin1Char('P'), true);
  pNEdit1->setEnabled(true);
  pEdit1->setFocus();
}

bool TWartProjekte::pNEdit1Exit() {
  // Only the number of a new project that can still be edited is checked. In the other cases the
  // focus may leave, which true stands for; false makes the event filter return it to the field.
  if (!FLogic->New[wlProject] || !pNEdit1->isEnabled() || FLoading) return true;
  // An empty or unreadable text counts as number 0 and is passed to the same check.
  const QString error = FLogic->CheckNewProjectNumber(pNEdit1->text().trimmed().toInt());
  if (error.isEmpty()) return true;
  Messages::MessageDlg(error, TMsgDlgType::mtError, mbOK);
  return false;
}

void TWartProjekte::pEdit1Exit() {
  if (pEdit1->isModified()) {
    MarkPending(pEdit1);
    pEdit1->setModified(false);
  }
  if (!FLogic->New[wlProject] || pEdit1->text().trimmed().isEmpty() || !FEditMode) return;
  // The number is tested without a message here, as leaving the number field already reports the
  // error. The project is simply not saved yet.
  if (!FLogic->CheckNewProjectNumber(pNEdit1->text().trimmed().toInt()).isEmpty()) return;
  // A new project is saved as soon as it has a valid number and a search text, before the rest is
  // entered.
  if (SaveAll()) {
    // The project exists now: it is locked for this workstation like one taken by "&Bearbeiten".
    LockProject();
    FState = 12;
    SetToolbarMode(2);
    EnableGroup(QLatin1Char('P'), true);
  }
}

// Mind the meaning of the result: true says that the project is held elsewhere and can only be
// read, false that this window now has the lock.
bool TWartProjekte::LockProject() {
  const int number = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed().toInt();
  // The record as edited is copied before the lock attempt. If the project is held elsewhere, the
  // copy is put back so that the form keeps what it showed before.
  const QByteArray edited(reinterpret_cast<const char*>(W_PROJ->Buffer()), W_PROJ->DataLength());
  const bool held = FLogic->LockProject(number);
  if (held) {
    W_PROJ->CopyToBuffer(edited.constData(), int(edited.size()), 0);
    // The text is set to the right end of 100 characters, so it first has to travel in from the
    // right while Timer1 turns it.
    FMarquee = TForm_Controll::RightJustify(QStringLiteral("Wartungsprojekt wird schon bearbeitet!"), 100);
    setWindowTitle(FMarquee);
    Timer1->start();
    qApp->setProperty("ApplicationHint", QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!"));
    ShowInfo(QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!"), true);
    SetToolbarMode(1);
    SetReadOnlyLook(true);
    FReadOnlyByLock = true;
    FLockHeld = false;
    return true;
  }
  setWindowTitle(QStringLiteral("Wartungsprojekte"));
  Timer1->stop();
  FLockHeld = true;
  // An earlier attempt had switched the form to read-only. Now that the lock is obtained, the
  // notice, the colour and the disabled buttons are taken back.
  if (FReadOnlyByLock) {
    FReadOnlyByLock = false;
    HideStickyInfo();
    SetReadOnlyLook(false);
    SetToolbarMode(2);
  }
  return false;
}

void TWartProjekte::Timer1Timer() {
  if (FMarquee.isEmpty()) return;
  // Moves the first character to the end at every tick of 100 ms: "abc" becomes "bca", then "cab".
  // The length stays the same, so the text runs in a circle.
  FMarquee = FMarquee.mid(1) + FMarquee.left(1);
  setWindowTitle(FMarquee);
}

void TWartProjekte::T_Button_BearbeitenClick() {
  TerminColour();
  FEditMode = true;
  pNEdit1->setEnabled(false);
  // Without a loaded project there is nothing to lock or edit, and the toolbar stays in viewing
  // mode.
  if (W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed().toInt() == 0) {
    SetToolbarMode(1);
    FPending = {};
    return;
  }
  if (LockProject()) {
    SetToolbarMode(1);
    FEditMode = false;
  } else {
    SetToolbarMode(2);
    // The number is locked before the groups are enabled, because EnableGroup respects the lock
    // only once it is set.
    SetNumberLocked(true);
    ClearFlags();
    FState = 13;
    EnableGroup(QLatin1Char('P'), true);
    // The lower levels open only where an entry is chosen. Without a selected site, for instance,
    // the site fields have no record to write to.
    if (!sCB_StOrtNr->currentText().trimmed().isEmpty()) EnableGroup(QLatin1Char('S'), true);
    if (!aCB_AnlNr->currentText().trimmed().isEmpty()) EnableGroup(QLatin1Char('A'), true);
    if (!vCB_VerNr->currentText().trimmed().isEmpty()) EnableGroup(QLatin1Char('V'), true);
    TerminColour();
  }
  UpdateCaption();
}

bool TWartProjekte::SaveAll() {
  // Queued events are handled before the input is gathered, so that handlers still waiting have
  // done their work by then.
  QApplication::processEvents();
  const TWartSaveResult r = FLogic->SaveAll(SaveInput());
  if (r.Status != 0) {
    Messages::ShowError(r.Message);
    if (r.Reload) {
      // The three selections are noted first, as loading a site can change the device and contract
      // lists below it.
      const QString site = sCB_StOrtNr->currentText().trimmed(), device = aCB_AnlNr->currentText().trimmed(),
                    contract = vCB_VerNr->currentText().trimmed();
      LoadSite(site);
      LoadDevice(device);
      LoadContract(contract);
      // The reloaded levels show stored data again and have no pending input. The project's flag
      // stays, because level 0 was not reloaded.
      FPending[1] = FPending[2] = FPending[3] = false;
    }
    return false;
  }
  if (!r.Message.isEmpty()) {
    // A message with a successful save is information for the user, and the fields are read again
    // from the records before it appears.
    RefreshControls();
    ShowInfo(r.Message, false);
  }
  FPending = {};
  SetNumberLocked(true);
  if (r.ProjectNumber > 0) FLockHeld = false;  // the update gave the lock back
  return true;
}

void TWartProjekte::T_Button_SpeichernClick() {
  // Taking the focus away first triggers the exit handling of the field in use, so its last input
  // is part of the save.
  ToolBar->setFocus();
  TerminColour();
  if (!SaveAll()) return;  // the edit stays as it is
  FEditMode = false;
  T_Button_Bearbeiten->setEnabled(true);
  FState = 11;
  SetToolbarMode(1);
  for (QChar g : {QLatin1Char('S'), QLatin1Char('A'), QLatin1Char('V')}) EnableGroup(g, false);
  UpdateCaption();
  // When another window opened this one for a certain record, the task is finished with the save
  // and the window closes.
  if (!CallerKey.isEmpty()) T_Button_BeendenClick();
}

// Saving can give the lock back, so editing is started again in the regular way, which takes the
// lock anew. If the save fails, the edit goes on unchanged and no message is shown here.
void TWartProjekte::SaveAndContinue(const QString& message) {
  if (!SaveAll()) return;
  T_Button_BearbeitenClick();
  ShowInfo(message.isEmpty() ? QStringLiteral("Änderungen wurden gespeichert.") : message, false);
}

void TWartProjekte::T_Button_NSpeichernClick() {
  TerminColour();
  FEditMode = false;
  // After discarding, the form holds no project, so there is nothing that could be edited.
  T_Button_Bearbeiten->setEnabled(false);
  // The lock goes without rewriting the record.
  FLogic->UnlockProject();
  FLockHeld = false;
  ClearViews(0);
  RefreshControls();
  // Runs after the records are emptied, so the pending and new marks of the discarded edit cannot
  // affect the next project.
  ClearFlags();
  FLogic->DropDeviceData.clear();
  for (auto* l : {sCB_StOrtNr, aCB_AnlNr, vCB_VerNr}) l->clear();
  ToolBar->setFocus();
  SetToolbarMode(1);
  FState = 11;
  for (QChar g : {QLatin1Char('S'), QLatin1Char('A'), QLatin1Char('V')}) EnableGroup(g, false);
  UpdateCaption();
  if (!CallerKey.isEmpty()) T_Button_BeendenClick();
}

// Asks only while both the save and discard buttons are visible and something is pending;
// otherwise true lets the caller go on. The short form offers no cancel: yes saves and resumes the
// edit, no leaves the changes pending, and both return true. In the long form, cancel returns
// false.
bool TWartProjekte::AskSaveChanges(bool shortForm) {
  if (!ActionOf(T_Button_Speichern)->isVisible() || !ActionOf(T_Button_NSpeichern)->isVisible() || !Pending())
    return true;
  const QString q = QStringLiteral("Sollen die Änderungen gespeichert werden?");
  if (shortForm) {
    if (Messages::MessageDlg(q, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
      T_Button_SpeichernClick();
      T_Button_BearbeitenClick();
    }
    return true;
  }
  const int answer = Messages::MessageDlg(q, TMsgDlgType::mtConfirmation, mbYesNoCancel);
  if (answer == mrYes) T_Button_SpeichernClick();
  else if (answer == mrNo) T_Button_NSpeichernClick();
  return answer == mrYes || answer == mrNo;
}

// ---- delete ----------------------------------------------------------------------------------

void TWartProjekte::T_Button_LoeschenClick() {
  // Marks in red the level last focused and those below it. Nothing is deleted until "&Löschen" is
  // pressed again in the confirming mode.
  ColourLevel(FLevel, QColor(0xFF, 0x88, 0x88));
  SetToolbarMode(3);
  FEditMode = false;
  FState = 15;
}

void TWartProjekte::T_Button_NLoeschenClick() {
  ColourLevel(0, kProjWhite);
  SetToolbarMode(1);
  FState = 11;
  FEditMode = false;
  UpdateCaption();
}

void TWartProjekte::T_Button_LoeschenOKClick() {
  // The key is read while the selections are still on screen, since the reloads after the deletion
  // change them.
  const TWartKey key = Shown();
  const QString error = FLogic->DeleteLevel(FLevel, key);
  if (!error.isEmpty()) Messages::ShowError(error);
  // FLevel follows the focus, which may move while lists and fields are refilled. The copy keeps
  // the deleted level for the decisions below.
  const int level = FLevel;
  if (error.isEmpty()) {
    if (PSASearch) PSASearch->RebuildOnShow = true;
    // With the project gone, its lock is released and the whole form becomes empty, as no higher
    // level is left to show.
    if (level == wlProject) {
      FLogic->UnlockProject();
      ClearViews(0);
      for (auto* l : {sCB_StOrtNr, aCB_AnlNr, vCB_VerNr}) l->clear();
    } else {
      // What is left of the level above is shown again.
      if (level == wlSite) LoadSite(QString());
      if (level <= wlDevice) LoadDevice(QString());
      LoadContract(QString());
    }
    FLockHeld = false;
  }
  RefreshControls();
  // The window leaves the deletion mode after a failure as well, so the red marking and the
  // confirm buttons go in both cases.
  ColourLevel(0, kProjWhite);
  SetToolbarMode(1);
  FState = 11;
  ClearFlags();
  FEditMode = false;
  UpdateCaption();
}

// ---- caption and info ------------------------------------------------------------------------

TWartKey TWartProjekte::Shown() const {
  TWartKey k;
  k.Konto = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed();
  // A cleared project record can show its number as "0", which counts as no project.
  if (k.Konto == QLatin1String("0")) k.Konto.clear();
  k.StOrtNr = sCB_StOrtNr->currentText().trimmed();
  // A number is taken only when the one above it is present. A device text without a site is
  // ignored, so the key has no gaps.
  if (!k.StOrtNr.isEmpty()) k.AnlNr = aCB_AnlNr->currentText().trimmed();
  if (!k.AnlNr.isEmpty()) k.VertragNr = vCB_VerNr->currentText().trimmed();
  return k;
}

void TWartProjekte::UpdateCaption() {
  const TWartKey k = Shown();
  // The enabled state of the search text tells whether the project can be edited, and together
  // with a project number it selects the caption's form.
  panDaten->setText(TWartProjekteLogic::CaptionText(pEdit1->isEnabled() && !k.Konto.isEmpty(), k));
}

void TWartProjekte::ShowInfo(const QString& text, bool sticky) {
  // A timer still running from an earlier message would hide the new one too early. A sticky text
  // starts no timer; the others disappear after three seconds.
  TimerInfo->stop();
  labInfo->setText(text);
  panInfo->show();
  if (!sticky) TimerInfo->start();
}

void TWartProjekte::HideStickyInfo() {
  // A running timer means that a timed message has replaced the sticky one. It is left to vanish
  // by itself.
  if (!TimerInfo->isActive()) panInfo->hide();
}

QString TWartProjekte::Ask(const QString& title, const QString& prompt, bool& ok) {
  // A set InputBox answers in place of the dialog, including the ok flag, which is false when the
  // input is cancelled.
  if (InputBox) return InputBox(title, prompt, ok);
  return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, QString(), &ok);
}
