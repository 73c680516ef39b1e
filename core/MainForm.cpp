/*
 * Builds the program's main window and takes the application through start, work and shutdown. The
 * constructor sets up the widgets and reads the installation's settings, the first show event
 * reads the company parameters, and the first paint of the MDI area queues the login and the
 * remaining start-up steps. Menu entries and side bar buttons turn into window kind numbers, which
 * TWindowOpener opens and whose availability decides whether an entry is enabled. A failing step
 * sets StopRequested, which later steps test before they go on; StartFailed additionally marks a
 * start that failed. Closing releases the runtime libraries, then closes the child windows, and
 * does this work once.
 */
#include "MainForm.h"

#include "BTRVAPI32.h"
#include "BTRVIParams.h"
#include "DMGlo.h"
#include "DatabaseDirectory.h"
#include "HelpHook.h"
#include "InstallationSettings.h"
#include "JournalLayout.h"
#include "Login.h"
#include "Messages.h"
#include "Notiz.h"
#include "Voreinstell.h"
#include "ZRFunctions.h"

#include "TCodePages.h"
#include "TCopyData.h"
#include "TPathHelper.h"
#include "TRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

// Set at the very start of the constructor and cleared by the destructor, but only if it still
// points to the window being destroyed.
THauptform* Hauptform = nullptr;

namespace {

// Key below HKEY_CURRENT_USER for the tip settings: FormCreate reads it and FormDestroy writes it
// back.
const char* const kTipsKey = "SOFTWARE\\Tessavon\\KZWartung\\1.0\\Tips";
// The existence of this key tells RunStartupSteps that the first-run question about the phone list
// has already been put to this user.
const char* const kWartungKey = "\\SOFTWARE\\TESSAVON\\Orvilan\\Wartung";

// One side bar button. Group is used unchecked as an index into kGroups and into the pages of
// BuildSideBar, so it must lie between 0 and 3. Tag is not a window kind; it is looked up in
// kTagActions, and a tag without an entry there leaves its button disabled.
struct TSideItem {
  int Group;
  const char* Caption;
  const char* Hint;
  int Tag;
};
// Within a group the buttons appear in table order. Tag 32 occurs in groups 1 and 3 on purpose of
// the layout: both buttons lead to the same action and differ only in their page and object name.
const TSideItem kSideItems[] = {
    {0, "Wartungsprojekte", "Wartungsprojekte verwalten", 6},
    {0, "Vertragsübersicht", "Übersicht aller Wartungsverträge", 4},
    {0, "Adressen", "Adressen verwalten", 1},
    {0, "Material", "Material verwalten", 2},
    {0, "Leistungen", "Leistungen verwalten", 3},
    {0, "PLZ-Zuordnung", "Monteuren PLZ-Bereiche zuordnen", 5},
    {1, "Störungsplanung", "Störungsplanung", 32},
    {1, "Wartungsplanung", "Wartungsplanung erstellen", 10},
    {1, "Rechnung", "Wartungsrechnung erstellen", 11},
    {1, "Journal", "Rechnungsjournal ausgeben", 20},
    {1, "Zeitplanung", "Planung Einsatzzeiten", 25},
    {1, "Vertragsrechnung", "Vertragsabrechnung erstellen", 26},
    {2, "Fälligkeitsliste", "Ausgabe Fälligkeitsliste", 12},
    {2, "Benachrichtigung", "Ausgabe Benachrichtigung", 15},
    {2, "Terminliste", "Ausgabe Terminliste", 13},
    {2, "Tourenplanung", "Tourenplanung bei Status \"warten\" in Planungsliste", 18},
    {2, "Pauschalrechnung", "Ausgabe Pauschalrechnung", 16},
    {2, "P.-Rechnungsliste", "Ausgabe Pauschalrechnungsliste", 17},
    {3, "Adresse ", "Adresse anzeigen & bearbeiten", 31},
    {3, "Störung", "Störungsplanung", 32},
};
// Page captions, indexed by TSideItem::Group. BuildSideBar loops over a fixed count of four, so a
// new group needs that loop and its page array extended as well.
const char* const kGroups[] = {"Daten verwalten", "Tagesarbeit", "Ausgabe", "Rufüberwachung"};

// What a tag opens: Kind is the number given to OpenChildWindow, and Param is a variant letter for
// kinds that serve several buttons. A Param of 0 is passed on as a null QChar.
struct TTagAction {
  int Tag, Kind;
  const char* Caption;
  char Param;
};
// Tag and kind are separate number ranges: tag 3 opens kind 4, while tag 4 opens kind 12. Tags 12,
// 13, 17 and 18 share kind 8 and are told apart only by their letters f, l, p and t. Kind 60 does
// not go through OpenChildWindow but to OpenScheduling.
const TTagAction kTagActions[] = {
    {1, 1, "Adressen", 0},       {31, 1, "Adressen", 0},
    {2, 2, "Material", 0},       {3, 4, "Leistungen", 0},
    {4, 12, "Vertragsübersicht", 0},
    {5, 13, "PLZ-Bereiche für Monteure zuordnen", 0},
    {6, 5, "Wartungsprojekte", 0},
    {10, 7, "Wartungsplanung", 0},
    {11, 9, "Wartungsrechnung", 0},
    {12, 8, "Wartungsdruck", 'f'},  {13, 8, "Wartungsdruck", 'l'},
    {15, 10, "Wartungsdruck", 'N'}, {16, 11, "Pauschalrechnung", 'P'},
    {17, 8, "Pauschalrechnungsliste", 'p'},
    {18, 8, "Wartungsdruck", 't'},  {20, 20, "Rechnungsjournal", 0},
    {25, 60, "", 0},                {26, 26, "Vertragsabrechnung", 0},
    {32, 21, "Störungsplanung", 0}, {40, 40, "Datenimport", 0},
};

// Returns the first entry with the tag, so a tag entered twice would use the earlier one. An
// unknown tag gives null, which both callers test.
const TTagAction* TagAction(int tag) {
  for (const auto& a : kTagActions)
    if (a.Tag == tag) return &a;
  return nullptr;
}

}  // namespace

// The order matters: FormCreate comes last because it shows the old-format panel, hands the
// scheduling library's state to FOpener and finally updates the menu and side bar entries, so all
// of these must exist by then. A failure in FormCreate does not leave the constructor; it is only
// noted in flags.
THauptform::THauptform(const QStringList& params, QWidget* parent) : QMainWindow(parent), FParams(params) {
  Hauptform = this;
  setObjectName(QStringLiteral("Hauptform"));
  setWindowTitle(QStringLiteral("Orvilan® Wartung"));
  resize(810, 662);

  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  HauptPanel = new QWidget(central);
  HauptPanel->setObjectName(QStringLiteral("HauptPanel"));
  HauptPanel->setFixedWidth(140);
  row->addWidget(HauptPanel);
  FArea = new QMdiArea(central);
  FArea->setObjectName(QStringLiteral("MdiArea"));
  row->addWidget(FArea, 1);
  setCentralWidget(central);

  // A child of the viewport and not part of a layout, so it floats over the empty MDI area;
  // UpdateMenuItems positions it by hand.
  OldFormatPanel = new QLabel(
      QStringLiteral("<b><font color=red>Hinweis:</font></b> <font color=navy>Das Programm hat festgestellt, dass Sie "
                     "noch JVQ-Daten verwenden. Es ist erforderlich, diese Daten auf das neuere KZ-Format umzustellen. "
                     "Bitte wenden Sie sich diesbezüglich rechtzeitig vor dem nächsten Update an Ihren "
                     "Orvilan-Betreuer.</font>"),
      FArea->viewport());
  static_cast<QLabel*>(OldFormatPanel)->setWordWrap(true);
  OldFormatPanel->setStyleSheet(QStringLiteral("background:#FFFFE1; border:1px solid red;"));
  OldFormatPanel->setFixedSize(353, 65);
  OldFormatPanel->hide();

  FPanel0 = new QLabel(this);
  FPanel1 = new QLabel(this);
  FPanel1->setFixedWidth(200);
  statusBar()->addWidget(FPanel0, 1);
  statusBar()->addPermanentWidget(FPanel1);

  FOpener = new TWindowOpener(FArea, this);
  // Handed over as a function, so the opener gets the value CallerKey has at the moment of the
  // call and not the one it has here.
  FOpener->CallerKey = [this] { return CallerKey; };
  FOpener->OnOpenScheduling = [this] { OpenScheduling(); };
  connect(FOpener, &TWindowOpener::AvailabilityChanged, this, &THauptform::UpdateAvailability);
  connect(FArea, &QMdiArea::subWindowActivated, this, [this] { UpdateMenuItems(); });

  BuildMenu();
  BuildSideBar();
  // An MDI area is a scroll area, whose content is painted on its viewport. The filter therefore
  // has to sit there to see the first paint, which starts the login.
  FArea->viewport()->installEventFilter(this);

  // The dialogs run through replaceable functions, so a caller can put something else in place of
  // the modal exec. The callers in this unit ignore the returned code; the login result is taken
  // from LoginSucceeded instead.
  ExecLogin = [](TPasswordDlg1* dlg) { return dlg->exec(); };
  ExecSettings = [](TVorEinForm* form) { return form->exec(); };
  ExecNotes = [](TNotizForm* form) { return form->exec(); };
  FormCreate();
}

THauptform::~THauptform() {
  // The MDI area closes its windows as the main window's children go: by then the menu
  // entries and panels the activation handler touches are gone.
  if (FArea) FArea->disconnect(this);
  // Writes the tip settings back while the members still hold them.
  FormDestroy();
  // The handler captures this window, so it has to be removed before the window is gone; otherwise
  // the next help request would call into a destroyed object.
  HelpHook::SetHandler({});
  if (Hauptform == this) Hauptform = nullptr;
}

// Shows nothing until FormCreate has set DiagnosticMode, so calls placed before that point stay
// silent.
void THauptform::Diagnostic(const QString& text) {
  if (DiagnosticMode) Messages::ShowInformation(text);
}

QString THauptform::GetCommandLineParam(const QString& name) const {
  return DatabaseDirectory::GetCommandLineParam(FParams, name);
}

// Called at start with an empty client, before the user has logged in. The program's folder is
// passed with a trailing slash.
bool THauptform::ReadDatabaseDirectory(const QString& client) {
  return DatabaseDirectory::ReadDatabaseDirectory(client, QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                                                  &PervasiveEngine);
}

// Runs inside the constructor and does not return early on failure. FCreateFailed makes the later
// data steps skip themselves, the rest still runs so that the window is complete, and the end
// turns the flag into StopRequested and StartFailed for FormShow to act on.
void THauptform::FormCreate() {
  // Every help request of the program's windows goes to the help program.
  HelpHook::SetHandler([this](int context) { return ShowHelp(context); });
  setToolTip(QStringLiteral("| Orvilan® Wartung 9.3"));
  BackgroundFromCommandLine = false;
  FirstPaintPending = true;

  const QString picture = GetCommandLineParam(QStringLiteral("hgbild"));
  if (!picture.isEmpty()) {
    QPixmap p;
    if (p.load(picture)) {
      SetBackground(p);
      // Keeps RunStartupSteps from replacing this picture with the client's bitmap after the
      // login. A picture that cannot be loaded only beeps and leaves the flag false.
      BackgroundFromCommandLine = true;
    } else {
      QApplication::beep();
    }
  }

  // The per-user folder.
  BTRVI::UserDataDir = ZRFunctions::GetSpecialFolder(5) + QStringLiteral("Orvilan/");
  QDir().mkpath(BTRVI::UserDataDir);

  // The switch counts only as the very first parameter and only as a capital D.
  DiagnosticMode = !FParams.isEmpty() && FParams.first() == QLatin1String("D");

  // The root is the directory the program was started in, with a trailing slash. It is fixed here,
  // before the steps that build on it, because the current directory changes later; the library
  // calls set it back to this value.
  BTRVI::RootPath = QDir::currentPath() + QLatin1Char('/');
  Diagnostic(QStringLiteral("Rootpfad: ") + BTRVI::RootPath);

  // The store of the data files (the installation setting "Datenbankserver"), before the first open.
  QString storageMessage;
  // A nonzero result is a failure whose text arrives in storageMessage. The database directory is
  // then not read at all, so the user sees one message and not two.
  if (btrv::UseDatabaseServerSetting(BTRVI::RootPath, storageMessage) != 0) {
    FCreateFailed = true;
    Messages::ShowError(storageMessage);
  }

  BTRVI::Mandant.clear();
  if (!FCreateFailed && !ReadDatabaseDirectory(QString())) {
    FCreateFailed = true;
    Messages::ShowError(
        QStringLiteral("Es ist ein schwerwiegender Fehler beim Initialisieren der Anwendung aufgetreten!\r\nBitte prüfen "
                       "Sie, ob die Anwendung korrekt installiert wurde und ob Sie die\r\nMindestanforderungen an "
                       "Zugriffsrechten haben."));
  }
  // A data directory outside the root is the one an older directory file of a copied root
  // still names: working on it would change the original's files.
  if (!FCreateFailed && !BTRVI::DataDir.isEmpty() &&
      !DatabaseDirectory::LiesInside(BTRVI::DataDir, BTRVI::RootPath) &&
      !Messages::AskYesNo(QStringLiteral("Die Datenbank liegt außerhalb des Datenverzeichnisses: %1. Trotzdem öffnen?")
                              .arg(TPathHelper::DisplayPath(BTRVI::DataDir))))
    FCreateFailed = true;
  // Reached on failure too. When the question about a directory outside the root is answered with
  // no, the start counts as failed just like an unreadable directory.
  if (!BTRVI::NewFileNames) OldFormatPanel->show();
  FirstPaintPending = true;
  // Values that hold when the registry gives no others: with DataConverted true and ReadPhoneList
  // false, the start asks no conversion question and loads no phone list.
  DataConverted = true;
  ReadPhoneList = false;

  LoadSchedulingLibrary();
  LoadHistoryLibrary();
  LoadOutlookLibrary();

  // The tip list of the installation, one tip a line.
  const QString tipFile = TPathHelper::NativePath(QStringLiteral("SYSTEM\\HELP\\KZWartung.TXT"), BTRVI::RootPath);
  // The file has to be read before the registry block below, because a missing CurrentTip falls
  // back to the length of the list. With 25 tips read and nothing stored, TipsCurrentTip becomes
  // 25; without a tip file and with an empty list it becomes 0.
  QFile tips(tipFile);
  if (!tipFile.isEmpty() && tips.open(QIODevice::ReadOnly)) {
    QStringList list;
    for (const QByteArray& line : tips.readAll().split('\n')) {
      // Each line is decoded from the ANSI code page. Trimming also takes off the carriage return
      // that splitting at the line feed leaves behind, so blank lines come out empty and are
      // skipped.
      const QString text = TCodePages::ToUnicode(line, TCodePages::cpAnsi).trimmed();
      if (!text.isEmpty()) list << text;
    }
    TipsList = list;
  }
  try {
    // A registry failure is not fatal here: the exception is swallowed and the tip members keep
    // the values they had.
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(QLatin1String(kTipsKey), true)) {
      TipsShowAtStart = reg.ValueExists(QStringLiteral("ShowAbStart")) ? reg.ReadBool(QStringLiteral("ShowAbStart")) : true;
      TipsCurrentTip = reg.ValueExists(QStringLiteral("CurrentTip")) ? reg.ReadInteger(QStringLiteral("CurrentTip"))
                                                                     : int(TipsList.size());
      reg.CloseKey();
    }
  } catch (const ERegistryException&) {
  }

  // WM_COPYDATA 777 arrives through the per-user local socket.
  FCopyData = new TCopyDataServer(this);
  connect(FCopyData, &TCopyDataServer::CopyDataReceived, this, &THauptform::WMCopyData);
  FCopyData->Listen(TCopyDataServer::MainWindowName());

  // The window is still under construction and cannot usefully be closed yet. FormShow finds
  // StopRequested set and queues the close.
  if (FCreateFailed) StopRequested = StartFailed = true;
  UpdateAvailability();
  UpdateMenuItems();
}

QString THauptform::LibraryFolder() {
  // An absolute folder: the current directory, which the windows change, never decides which
  // library code runs in the program.
  QString folder = LibraryDir.isEmpty() ? QCoreApplication::applicationDirPath() : QDir(LibraryDir).absolutePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// Sets SchedulingAvailable on the opener from the load result; UpdateAvailability uses it for the
// button's tooltip. A second call loads nothing and only tells the user so.
void THauptform::LoadSchedulingLibrary() {
  if (KalendorLib.Loaded()) {
    Messages::ShowInformation(QStringLiteral("Zeitplan bereits geladen."));
    return;
  }
  Diagnostic(QStringLiteral("DLL Name: ") + KalendorLib.FileName());
  // Stays empty outside diagnostic mode, so the loader gets no function to report to.
  std::function<void(const QString&)> diag;
  if (DiagnosticMode) diag = [this](const QString& t) { Diagnostic(t); };
  KalendorLib.Load(LibraryFolder(), {QStringLiteral("CreateKalendorForm"), QStringLiteral("DestroyKalendorForm")}, diag);
  FOpener->SchedulingAvailable = KalendorLib.Loaded();
}

void THauptform::LoadHistoryLibrary() {
  if (ArchivonLib.Loaded()) return;
  ArchivonLib.Load(LibraryFolder(), {QStringLiteral("DisplayModalForm"), QStringLiteral("DisplayModalFormDKP")});
}

// Unlike the other two libraries loaded at start, this one is taken from the program's own folder,
// so LibraryDir has no effect on it.
void THauptform::LoadOutlookLibrary() {
  if (PelmoraLib.Loaded()) return;
  PelmoraLib.Load(QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                  {QStringLiteral("CreateOutlookForm"), QStringLiteral("DestroyOutlookForm")});
}

// ---- menus and side bar ----------------------------------------------------------------------

QAction* THauptform::KindAction(QMenu* menu, const QString& text, int kind, const QString& caption, QChar param) {
  // The lambda holds its own copies of caption and parameter, since it runs long after the
  // caller's arguments are gone.
  QAction* a = menu->addAction(text, this, [this, kind, caption, param] { OpenChildWindow(kind, caption, param); });
  // Entries registered here are enabled or disabled by UpdateAvailability according to their
  // window kind.
  FKindActions.append({a, kind});
  return a;
}

void THauptform::BuildMenu() {
  QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
  datei->addAction(QStringLiteral("&Ausblenden"), QKeySequence(Qt::CTRL | Qt::Key_F12), this, &THauptform::HideApplication);
  datei->addAction(QStringLiteral("&Programm beenden"), this, [this] { close(); });

  QMenu* daten = menuBar()->addMenu(QStringLiteral("Dat&en"));
  KindAction(daten, QStringLiteral("&Wartungsprojekte"), 5, QStringLiteral("Wartungsprojekte"));
  KindAction(daten, QStringLiteral("&Serienbriefe"), 22, QStringLiteral("Wartungsgeräte"));
  KindAction(daten, QStringLiteral("Betriebs&parameter"), 3, QStringLiteral("Betriebsparameter"));
  KindAction(daten, QStringLiteral("&Adressen"), 1, QStringLiteral("Adressen"));
  KindAction(daten, QStringLiteral("&Materialien"), 2, QStringLiteral("Material"));
  KindAction(daten, QStringLiteral("&Leistungen"), 4, QStringLiteral("Leistungen"));
  KindAction(daten, QStringLiteral("Kostenstelle"), 28, QStringLiteral("Kostenstellen"));

  QMenu* verwalten = menuBar()->addMenu(QStringLiteral("&Verwalten"));
  KindAction(verwalten, QStringLiteral("Formular - &Designer"), 6, QStringLiteral("Designer"));
  KindAction(verwalten, QStringLiteral("Datenimport"), 40, QStringLiteral("Datenimport"));
  verwalten->addAction(QStringLiteral("Einstellungen"), this, &THauptform::EinstellungenClick);
  KindAction(verwalten, QStringLiteral("Preispflege"), 50, QStringLiteral("Preispflege"));
  KindAction(verwalten, QStringLiteral("Dateiüberprüfung"), 35, QStringLiteral("Dateiüberprüfung"));

  QMenu* fenster = menuBar()->addMenu(QStringLiteral("&Fenster"));
  // The commands collected in FWindowCommands are enabled only while the MDI area holds a window.
  // The close entry that follows is not among them and tests for an active window itself.
  FWindowCommands << fenster->addAction(QStringLiteral("Ü&berlappend"), FArea, &QMdiArea::cascadeSubWindows)
                  << fenster->addAction(QStringLiteral("&Nebeneinander"), FArea, &QMdiArea::tileSubWindows)
                  << fenster->addAction(QStringLiteral("&Symbole anordnen"), FArea, &QMdiArea::tileSubWindows)
                  << fenster->addAction(QStringLiteral("&Alle verkleinern"), this, [this] {
                       const auto subs = FArea->subWindowList(QMdiArea::CreationOrder);
                       for (int i = subs.size() - 1; i >= 0; --i) subs[i]->showMinimized();
                     });
  fenster->addAction(QStringLiteral("&Schliessen"), this, [this] {
    if (QMdiSubWindow* s = FArea->activeSubWindow()) s->close();
  });

  QMenu* hilfe = menuBar()->addMenu(QStringLiteral("&Hilfe"));
  hilfe->addAction(QStringLiteral("&Inhalt"), this, [this] { ShowHelp(130); });
  hilfe->addAction(QStringLiteral("&Neuigkeiten"), this, [this] { ShowHelp(520); });
  hilfe->addAction(QStringLiteral("&Tipps"), this, [this] {
    if (OnTips) OnTips();
  });
  hilfe->addAction(QStringLiteral("&Info"), this, &THauptform::Info2Click);
  // Remains disabled until RegisterDatabaseCheck has supplied a check, so the entry cannot be
  // chosen without one. The true marks a check the user asked for; the one at start passes false.
  FDatabaseCheckAction = hilfe->addAction(QStringLiteral("Datenbanküberprüfung"), this, [this] { CheckDatabaseSettings(true); });
  hilfe->addAction(QStringLiteral("Hauptsteuerung an/aus"), this, [this] { HauptPanel->setVisible(!HauptPanel->isVisible()); });
  // Enabled like the windows' entries: only once the conversion window (kind 99) is there,
  // so the entry never asks its question and then opens nothing.
  FKindActions.append({hilfe->addAction(QStringLiteral("&Konvertierung"), this, &THauptform::Konvertierung1Click), 99});
}

// Creates the pages first, then spreads the table's buttons over them by group, and remembers each
// button with its tag for UpdateAvailability.
void THauptform::BuildSideBar() {
  auto* col = new QVBoxLayout(HauptPanel);
  col->setContentsMargins(0, 0, 0, 0);
  dxSideBar1 = new QToolBox(HauptPanel);
  dxSideBar1->setObjectName(QStringLiteral("dxSideBar1"));
  QWidget* pages[4];
  for (int g = 0; g < 4; ++g) {
    pages[g] = new QWidget(dxSideBar1);
    new QVBoxLayout(pages[g]);
    dxSideBar1->addItem(pages[g], QString::fromUtf8(kGroups[g]));
  }
  for (const auto& item : kSideItems) {
    auto* b = new QToolButton(pages[item.Group]);
    b->setText(QString::fromUtf8(item.Caption));
    b->setToolTip(QString::fromUtf8(item.Hint));
    // The group is part of the name because a tag may occur twice: tag 32 gives SideItem1_32 and
    // SideItem3_32.
    b->setObjectName(QStringLiteral("SideItem%1_%2").arg(item.Group).arg(item.Tag));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int tag = item.Tag;
    connect(b, &QToolButton::clicked, this, [this, tag] { dxSideBar1ItemClick(tag); });
    static_cast<QVBoxLayout*>(pages[item.Group]->layout())->addWidget(b);
    FSideItems.append({b, tag});
  }
  // Added only after all buttons are in place, so the free space gathers below them; added
  // earlier, it would push later buttons to the bottom.
  for (auto* p : pages) static_cast<QVBoxLayout*>(p->layout())->addStretch();
  col->addWidget(dxSideBar1, 1);
  auto* hide = new QPushButton(QStringLiteral(" &Ausblenden"), HauptPanel);
  hide->setToolTip(QStringLiteral("Programm ausblenden und auf Aktion warten!"));
  connect(hide, &QPushButton::clicked, this, &THauptform::HideApplication);
  auto* quit = new QPushButton(QStringLiteral("&Beenden"), HauptPanel);
  quit->setObjectName(QStringLiteral("TB_Ende"));
  quit->setToolTip(QStringLiteral("Das Programm beenden"));
  connect(quit, &QPushButton::clicked, this, &THauptform::TB_EndeClick);
  col->addWidget(hide);
  col->addWidget(quit);
}

// Brings menu and side bar in line with what the opener can offer. It runs at the end of
// FormCreate, on the opener's AvailabilityChanged signal and when a database check is registered;
// other code that changes availability has to trigger it.
void THauptform::UpdateAvailability() {
  if (FDatabaseCheckAction) FDatabaseCheckAction->setEnabled(bool(FDatabaseCheck));
  for (const auto& [action, kind] : FKindActions) action->setEnabled(FOpener->IsAvailable(kind));
  for (const auto& [button, tag] : FSideItems) {
    const TTagAction* a = TagAction(tag);
    button->setEnabled(a && FOpener->IsAvailable(a->Kind));
    if (tag == 25 && !FOpener->SchedulingAvailable) button->setToolTip(QStringLiteral("Zeitplanung nicht gefunden!"));
  }
}

// Depends on the number of child windows, minimized ones included, so it runs when a window is
// activated, opened or destroyed.
void THauptform::UpdateMenuItems() {
  const bool any = !FArea->subWindowList().isEmpty();
  for (QAction* a : FWindowCommands) a->setEnabled(any);
  OldFormatPanel->setVisible(!BTRVI::NewFileNames && !any);
  // A widget counts as visible only when its parents are shown, so the panel is not moved before
  // the main window appears. In a viewport 600 high, the panel of height 65 gets y = 600 - 65 - 50
  // = 485.
  if (OldFormatPanel->isVisible()) OldFormatPanel->move(110, FArea->viewport()->height() - OldFormatPanel->height() - 50);
}

QWidget* THauptform::OpenChildWindow(int kind, const QString& caption, QChar param) {
  QWidget* w = FOpener->OpenChildWindow(kind, caption, param);
  if (w) {
    // The update is put off to the next turn of the event loop, because the signal comes in the
    // middle of the destruction, when the area may still list the window.
    connect(w, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { UpdateMenuItems(); }); });
    UpdateMenuItems();
  }
  return w;
}

void THauptform::dxSideBar1ItemClick(int tag) {
  // Disabled before the event loop runs, so that clicks already waiting, such as the second one of
  // a double click, are dropped instead of opening the window again.
  dxSideBar1->setEnabled(false);
  QCoreApplication::processEvents();
  if (const TTagAction* a = TagAction(tag)) {
    const QChar param = a->Param ? QChar(QLatin1Char(a->Param)) : QChar();
    if (a->Kind == 60)
      OpenScheduling();
    else
      OpenChildWindow(a->Kind, QString::fromUtf8(a->Caption), param);
  }
  dxSideBar1->setEnabled(true);
  QCoreApplication::processEvents();
}

// Hiding does not pass through closeEvent: child windows and libraries stay loaded and the program
// goes on running. A set OnHideApplication replaces the plain hide completely.
void THauptform::HideApplication() {
  if (OnHideApplication)
    OnHideApplication();
  else
    hide();
}

void THauptform::TB_EndeClick() {
  if (Messages::AskYesNo(QStringLiteral("Programm wirklich beenden?"))) close();
}

void THauptform::Konvertierung1Click() {
  // Asked only when a conversion is on record; otherwise the window opens at once.
  if (DataConverted && !Messages::AskYesNo(QStringLiteral("Wartungsdaten wurden schon konvertiert!\rKonvertierung nochmal starten?")))
    return;
  OpenChildWindow(99, QStringLiteral("Konvertierung"));
}

void THauptform::EinstellungenClick() {
  try {
    TVorEinForm form(this);
    form.OnBuildPhoneList = OnBuildPhoneList;
    ExecSettings(&form);
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromLocal8Bit(e.what()));
  }
  // Done whether the dialog was confirmed, cancelled or failed, since its result is not looked at.
  // DM_glo may be null, and menu style 0 is used then.
  if (DM_glo) DM_glo->LoadPresets();
  SetMenuStyle(DM_glo ? DM_glo->Menue : 0);
}

void THauptform::SetMenuStyle(int style) {
  // Values outside the range are pulled to its ends: 7 becomes 2 and -1 becomes 0. Style 1
  // animates the menus, style 2 colours them, and 0 does neither; each call sets both properties,
  // so switching styles leaves nothing of the previous one.
  FMenuStyle = std::clamp(style, 0, 2);
  QApplication::setEffectEnabled(Qt::UI_AnimateMenu, FMenuStyle == 1);
  menuBar()->setStyleSheet(FMenuStyle == 2 ? QStringLiteral("QMenuBar { background: #ECE9D8; } QMenu::item:selected "
                                                            "{ background: #316AC5; color: white; }")
                                           : QString());
}

// Tries the name without extension first, then the one with .exe, and starts the first that exists
// as an executable file. The help program is detached and keeps running when this one ends. False
// means that neither was found or that the start failed.
bool THauptform::ShowHelp(int context) {
  for (const char* name : {"system\\HELP\\KZWartung_Help", "system\\HELP\\KZWartung_Help.exe"}) {
    const QString program = TPathHelper::NativePath(QLatin1String(name), BTRVI::RootPath);
    const QFileInfo info(program);
    if (!program.isEmpty() && info.isFile() && info.isExecutable())
      return QProcess::startDetached(program, {QString::number(context)}, BTRVI::RootPath);
  }
  return false;
}

void THauptform::Info2Click() {
  const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  if (!QuintavoLib.Load(folder, {QStringLiteral("OpenAbout")})) {
    Messages::ShowError(QuintavoLib.FileName() + QStringLiteral(" kann nicht geladen werden!"));
    return;
  }
  auto open = reinterpret_cast<RuntimeLibraries::TOpenAbout>(QuintavoLib.Symbol(QStringLiteral("OpenAbout")));
  TFileVersionInfo info;
  ZRFunctions::GetFileVersionInfo(QCoreApplication::applicationFilePath(), info);
  // The order of the entries is the order of the library function's text parameters, so nothing
  // may be inserted or swapped here alone.
  const QString texts[13] = {QStringLiteral("Orvilan® Wartung"), QStringLiteral("9.3"), info.FileVersion,
                             QStringLiteral("08.07.2020 1700"), BTRVI::DataDir, QString(), BTRVI::UserName,
                             BTRVI::UserKurzzeichen, BTRVI::Mandant, QStringLiteral("1"), BTRVI::LoginTime,
                             QStringLiteral("Orvilan® Wartung ist urheberrechtlich geschützt."), BTRVI::DataDir};
  // These pointers refer into the strings of the array above, which therefore has to live until
  // the call has returned. The strings must not be changed in between.
  const char16_t* p[13];
  for (int i = 0; i < 13; ++i) p[i] = reinterpret_cast<const char16_t*>(texts[i].utf16());
  open(reinterpret_cast<void*>(winId()), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12],
       0, 0, 0, 0, 0);
}

void THauptform::EditDatabaseDirectory(const QString& fileName) {
  const QFileInfo info(fileName);
  // Owns a dialog only when the shared NotizForm does not exist; it is then deleted on return,
  // while the shared one is left alone.
  std::unique_ptr<TNotizForm> own;
  TNotizForm* notes = NotizForm;
  if (!notes) {
    own = std::make_unique<TNotizForm>(this);
    notes = own.get();
  }
  notes->InitialDir = info.absolutePath() + QLatin1Char('/');
  notes->FileName = info.fileName();
  notes->ExtraFilter = QStringLiteral("|DDF Dateien(*.)|*.");
  ExecNotes(notes);
}

void THauptform::OpenScheduling() {
  QDir::setCurrent(BTRVI::RootPath);
  auto create = reinterpret_cast<RuntimeLibraries::TCreateKalendorForm>(KalendorLib.Symbol(QStringLiteral("CreateKalendorForm")));
  // Without the library's function the call ends silently; the side bar button shows the reason in
  // its tooltip.
  if (!create) return;
  // The converted texts are kept in named locals because the library receives bare pointers into
  // them. Building them inside a helper that returns only the pointer would leave it dangling.
  const QByteArray firma = RuntimeLibraries::ShortString(BTRVI::Firma);
  const QByteArray monteur = RuntimeLibraries::ShortString(BTRVI::SelectedMonteur);
  const QByteArray mandant = RuntimeLibraries::ShortString(BTRVI::Mandant);
  const QByteArray empty = RuntimeLibraries::ShortString(QString());
  const QByteArray version = RuntimeLibraries::ShortString(QStringLiteral("Q77"));
  create(reinterpret_cast<void*>(winId()), reinterpret_cast<void*>(winId()), reinterpret_cast<const uint8_t*>(firma.constData()),
         reinterpret_cast<const uint8_t*>(monteur.constData()), reinterpret_cast<const uint8_t*>(mandant.constData()),
         reinterpret_cast<const uint8_t*>(empty.constData()), BTRVI::SelectedTermin,
         reinterpret_cast<const uint8_t*>(version.constData()));
}

// Gives false, without a message, when the library's function is not there, so the caller can
// react. True means that the function was called, not that it found anything.
bool THauptform::ShowDocumentHistory(QChar kind, const QString& accountKey) {
  auto show = reinterpret_cast<RuntimeLibraries::TDisplayModalFormDKP>(ArchivonLib.Symbol(QStringLiteral("DisplayModalFormDKP")));
  if (!show) return false;
  QDir::setCurrent(BTRVI::RootPath);
  auto ss = [](const QString& t) { return RuntimeLibraries::ShortString(t); };
  const QByteArray firma = ss(BTRVI::Firma), mandant = ss(BTRVI::Mandant), account = ss(accountKey),
                   kopf = ss(BTRVI::KopfForm), fuss = ss(BTRVI::FussForm), empty = ss(QString()),
                   version = ss(QStringLiteral("Q93"));
  auto p = [](const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); };
  // The kind is passed as a single Latin-1 byte; a character outside that set arrives as 0.
  show(reinterpret_cast<void*>(winId()), p(firma), p(mandant), kind.toLatin1(), p(account), p(kopf), p(fuss), p(empty),
       p(version));
  return true;
}

void THauptform::RunOutlookInterface(int value, QChar c1, QChar c2) {
  auto create = reinterpret_cast<RuntimeLibraries::TCreateOutlookForm>(PelmoraLib.Symbol(QStringLiteral("CreateOutlookForm")));
  if (!create) {
    Messages::ShowError(QStringLiteral("Die Outlook-Schnittstelle konnte nicht geladen werden."));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The main window takes no input while the library works. The event loop then runs once so that
  // the wait cursor and the disabled state become visible before the call blocks.
  setEnabled(false);
  QCoreApplication::processEvents();
  auto ss = [](const QString& t) { return RuntimeLibraries::ShortString(t); };
  const QByteArray firma = ss(BTRVI::Firma), monteur = ss(BTRVI::SelectedMonteur), mandant = ss(BTRVI::Mandant),
                   empty = ss(QString()), version = ss(QStringLiteral("Q93"));
  auto p = [](const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); };
  create(reinterpret_cast<void*>(winId()), reinterpret_cast<void*>(winId()), value, c1.toLatin1(), c2.toLatin1(), p(firma),
         p(monteur), p(mandant), p(empty), BTRVI::SelectedTermin, p(version));
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
  // Back to the root directory, which the library may have left during its work.
  QDir::setCurrent(BTRVI::RootPath);
}

// Only the number counts; the data sent along is ignored. When both planning windows are open,
// WartPlan is activated last and ends up in front.
void THauptform::WMCopyData(quint32 identifier, const QByteArray&) {
  if (identifier != 777) return;
  // The planning windows re-read their grids through their RefreshGrid slot.
  for (const char* name : {"StoerPlan", "WartPlan"}) {
    if (QWidget* w = FOpener->FindWindow(QLatin1String(name))) {
      FOpener->ActivateChildByName(QLatin1String(name));
      // FindWindow may return the MDI frame or the form inside it. The slot belongs to the form,
      // so a frame is unwrapped first. The call goes by name, so renaming RefreshGrid would break
      // it without a compile error.
      QWidget* target = qobject_cast<QMdiSubWindow*>(w) ? static_cast<QMdiSubWindow*>(w)->widget() : w;
      QMetaObject::invokeMethod(target, "RefreshGrid");
    }
  }
}

// ---- show and first paint ---------------------------------------------------------------------

void THauptform::RegisterDatabaseCheck(std::function<void(bool forced)> check) {
  FDatabaseCheck = std::move(check);
  UpdateAvailability();
}

void THauptform::CheckDatabaseSettings(bool forced) {
  // The engine settings check window belongs to the database maintenance.
  if (FDatabaseCheck) FDatabaseCheck(forced);
  // The check reports a required stop through StopRequested and does not close the window itself.
  if (StopRequested) close();
}

// Runs once, on the first show event, and prepares everything that must be settled before the
// login. Closes are queued with a zero timer because the window is still being shown at this
// point.
void THauptform::FormShow() {
  if (OnRestorePosition) OnRestorePosition();
  dxSideBar1->setCurrentIndex(1);
  BTRVI::BuiltInUserLogin = false;
  CheckDatabaseSettings(false);
  if (StopRequested) {
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  // Lets the reading function tell two failures apart: a running reorganisation ends the start,
  // while other failures only give a warning and the start goes on. Without a reading function the
  // parameters count as read.
  bool reorganising = false;
  const bool read = OnReadCompanyParameters ? OnReadCompanyParameters(&reorganising) : true;
  if (StopRequested) {  // the company parameters asked to stop: their message is shown
    StartFailed = true;
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  if (!read && reorganising) {
    StopRequested = StartFailed = true;
    Messages::ShowError(QStringLiteral("Orvilan® Wartung kann momentan nicht verwendet werden,\r\nda zurzeit eine "
                                       "Reorganisation durchgeführt wird.\r\n\r\nBitte warten Sie, bis der Vorgang beendet "
                                       "ist und starten Sie\r\ndann die Anwendung erneut."));
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  if (!read)
    Messages::ShowWarning(QStringLiteral("Fehler beim Lesen der Programmparameter.\r\nBitte prüfen Sie die Einstellungen."));
  BTRVI::TimeSwitch = 0;
  BTRVI::WindowKey.clear();
  FPanel1->clear();
  // Cleared so that Qt does not append an application name to the window title set next.
  QApplication::setApplicationDisplayName(QString());
  setWindowTitle(BTRVI::ProgramTitle);
}

bool THauptform::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FArea->viewport()) {
    if (event->type() == QEvent::Paint && FirstPaintPending && FShown) {
      CallerKey.clear();
      // Cleared before the steps are queued, so further paints arriving in the meantime cannot
      // queue them a second time. Paints before the first show event are ignored through FShown.
      FirstPaintPending = false;
      // Modal dialogs do not belong inside a paint: the steps run right after it.
      QTimer::singleShot(0, this, &THauptform::RunFirstPaintSteps);
    } else if (event->type() == QEvent::Paint && !FBackground.isNull()) {
      QPainter painter(FArea->viewport());
      painter.drawPixmap(FArea->viewport()->rect(), FBackground);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void THauptform::SetBackground(const QPixmap& picture) {
  // The picture is kept unscaled, so resizeEvent can scale from the original each time and quality
  // does not drop with every change of size.
  FBackground = picture;
  // A brush repeats its picture, so it is scaled to exactly fill the viewport. The lower bound of
  // 1 by 1 covers a viewport that has no size yet, for which scaling would give a null pixmap.
  FArea->setBackground(QBrush(picture.scaled(FArea->viewport()->size().expandedTo(QSize(1, 1)))));
  FArea->viewport()->update();
}

void THauptform::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!FBackground.isNull()) FArea->setBackground(QBrush(FBackground.scaled(FArea->viewport()->size().expandedTo(QSize(1, 1)))));
}

void THauptform::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!FShown) {
    // Set before FormShow, whose message boxes run an event loop of their own. Showing the window
    // again after it was hidden finds the flag set and does not repeat the start.
    FShown = true;
    FormShow();
    // Requests a paint now that FShown is set; this is what gets the first-paint steps going.
    FArea->viewport()->update();
  }
}

// The steps contain modal dialogs, during which the user can close the program, so FClosed and
// StopRequested are tested again after them. OnReady is called only when every step was passed.
void THauptform::RunFirstPaintSteps() {
  if (FClosed || StopRequested) return;
  if (!CheckOldFileFormat()) return;
  RunStartupSteps();
  if (FClosed || StopRequested) return;
  // Repeated because the login may have switched to another client.
  if (!CheckOldFileFormat()) return;
  QCoreApplication::processEvents();
  SetMenuStyle(DM_glo ? DM_glo->Menue : 0);
  // The call monitor, then the start-up checks of the fault data, the maintenance project
  // numbers and the journal file (these join here with the telephony, maintenance and journal
  // subsystems; the journal's check comes last).
  if (OnStartCallMonitor) OnStartCallMonitor();
  // A check that was not registered counts as passed. A failing one ends the program, and the
  // queued close runs after this method has returned.
  if (FFaultDataCheck && !FFaultDataCheck()) {
    StopRequested = true;
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  if (FProjectNumberCheck) FProjectNumberCheck();
  if (FClosed || StopRequested) return;
  CheckJournalStructure();
  StartupStepsDone = true;
  if (OnReady) OnReady();
}

// True lets the start go on. False ends RunFirstPaintSteps at once, whichever of its two calls
// gave it.
bool THauptform::CheckOldFileFormat() {
  if (BTRVI::NewFileNames) return true;
  OldFormatPanel->show();
  if (GetCommandLineParam(QStringLiteral("forcejvq")).toLower() != QLatin1String("forcejvq")) {
    Messages::ShowError(QStringLiteral("Orvilan® unterstützt keine JVQ-Dateien mehr...\r\n\r\nBitte beachten Sie, dass "
                                       "diese Version nur noch mit KZ-Dateien\r\narbeitet. Bitte stellen Sie Ihre Daten "
                                       "von JVQ auf KZ-Daten um.\r\n\r\nWeitere Informationen erhalten Sie von Ihrem "
                                       "Fachhändler."));
    StopRequested = true;
    QTimer::singleShot(0, this, &QWidget::close);
  }
  return false;
}

// Order of the steps: login, company parameters of the chosen client, its title and pictures, tips
// and presets, then the first-run questions. A failed or cancelled login leaves before any of the
// rest.
void THauptform::RunStartupSteps() {
  {
    TPasswordDlg1 dlg(this);
    if (BTRVI::UserLoginEnabled) {
      // The system's user name is only a suggestion and is cut to its first 15 characters.
      dlg.Benutzer->setText(qEnvironmentVariable("USER").left(15));
    } else {
      dlg.Benutzer->setText(InstallationSettings::BuiltInUserName());
      dlg.Password->setText(InstallationSettings::BuiltInPassword());
    }
    dlg.OnEditDatabaseDirectory = [this](const QString& fileName) { EditDatabaseDirectory(fileName); };
    ExecLogin(&dlg);
    if (!dlg.LoginSucceeded()) {
      StopRequested = true;
      // Separates the two ways out: a login that ended after a file error counts as a failed
      // start, a login the user merely gave up does not.
      if (dlg.FileErrorShown()) StartFailed = true;
      close();
      return;
    }
  }
  if (BTRVI::ClientOrCompanyChanged) ReloadCompanyParameters();

  // Client and company appear only when they differ from the default. User USR with client AB and
  // company 2 gives "Login: USR, Mandant: AB, Firma: 2"; with no client and company 1 it is just
  // "Login: USR".
  QString login = QStringLiteral("Login: ") + BTRVI::UserName;
  if (!BTRVI::Mandant.isEmpty()) login += QStringLiteral(", Mandant: ") + BTRVI::Mandant;
  if (BTRVI::Firma != QLatin1String("1")) login += QStringLiteral(", Firma: ") + BTRVI::Firma;
  FPanel1->setText(login);

  const QString sys = BTRVI::RootPath + QStringLiteral("SYSTEM/");
  const QString clientName = BTRVI::Mandant.isEmpty() ? QStringLiteral("standard") : BTRVI::Mandant;
  if (BTRVI::MultiMandant) {
    // Prefixes the title set by FormShow, so this has to come after it; a later setWindowTitle
    // would lose the client's name.
    if (!BTRVI::Mandant.isEmpty()) setWindowTitle(QStringLiteral("[") + BTRVI::Mandant + QStringLiteral("] ") + windowTitle());
    const QString icon = sys + clientName + QStringLiteral(".ico");
    if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));
  }
  if (!BackgroundFromCommandLine) {
    // The picture made for this program wins over the client's general one: for client AB,
    // AB_wartung.bmp is tried first and then AB.bmp, without a client standard_wartung.bmp and
    // standard.bmp. If neither exists, the background stays as it is.
    QString file = sys + clientName + QStringLiteral("_wartung.bmp");
    if (!QFileInfo::exists(file)) file = sys + clientName + QStringLiteral(".bmp");
    QPixmap p;
    if (QFileInfo::exists(file) && p.load(file)) SetBackground(p);
  }
  FirstPaintPending = false;
  if (TipsShowAtStart && OnTips) OnTips();
  if (DM_glo) DM_glo->LoadPresets();

  // First-run questions.
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    // An existing key means this is not the first run: its values are read, and a missing value
    // leaves the default from FormCreate.
    if (reg.KeyExists(QLatin1String(kWartungKey))) {
      if (reg.OpenKey(QLatin1String(kWartungKey), false)) {
        if (reg.ValueExists(QStringLiteral("konvertiert"))) DataConverted = reg.ReadBool(QStringLiteral("konvertiert"));
        if (reg.ValueExists(QStringLiteral("lesephonelist"))) ReadPhoneList = reg.ReadBool(QStringLiteral("lesephonelist"));
      }
    } else if (reg.OpenKey(QLatin1String(kWartungKey), true)) {
      // Both values are written before the question appears, so the key is complete even if the
      // program ends while the dialog is open.
      reg.WriteBool(QStringLiteral("konvertiert"), false);
      reg.WriteBool(QStringLiteral("lesephonelist"), false);
      DataConverted = false;
      const bool yes = Messages::MessageDlg(
                           QStringLiteral("Zur Nutzung der automatischen Ruferkennung,\rmuss die Telefonliste unter dem "
                                          "Menü \"Verwalten\"\r\"Einstellungen\" erstellt werden!\rEinstellungen starten?!"),
                           TMsgDlgType::mtInformation, mbYesNo) == mrYes;
      if (yes) EinstellungenClick();
      reg.WriteBool(QStringLiteral("lesephonelist"), yes);
      ReadPhoneList = yes;
    }
    // Serves both branches above. If the key could not be opened, neither the question is asked
    // nor anything written.
    if (reg.KeyIsOpen()) {
      if (!DataConverted &&
          Messages::MessageDlg(QStringLiteral("Sollen bestehende Wartungsdaten konvertiert werden?"),
                               TMsgDlgType::mtInformation, mbYesNo) == mrYes)
        OpenChildWindow(99, QStringLiteral("Konvertierung"));
      // Written whatever the answer was, so the question is not put again at the next start; the
      // conversion stays reachable through the help menu.
      reg.WriteBool(QStringLiteral("konvertiert"), true);
      reg.CloseKey();
    }
  } catch (const ERegistryException&) {
  }
  ShowMaximizedNotice();
  if (ReadPhoneList && OnLoadPhoneList) OnLoadPhoneList();
}

void THauptform::ReloadCompanyParameters() {
  bool reorganising = false;
  // Recreated first and read afterwards, so the values come from the client and company chosen at
  // login. A failed read only warns, and the start goes on.
  if (OnRecreateCompanyParameters) OnRecreateCompanyParameters();
  if (OnReadCompanyParameters && !OnReadCompanyParameters(&reorganising))
    Messages::ShowWarning(QStringLiteral("Fehler beim Lesen der Programmparameter.\r\nBitte prüfen Sie die Einstellungen."));
}

void THauptform::ShowMaximizedNotice() {
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(QStringLiteral("SOFTWARE\\TESSAVON\\Orvilan"), true)) return;
    // The notice comes once per user. Only the existence of the value is tested, not its content,
    // and it is written after the message has been closed.
    if (!reg.ValueExists(QStringLiteral("WartProg_Maximized"))) {
      Messages::ShowInformation(
          QStringLiteral("Orvilan-Wartung startet nicht mehr automatisch im maximierten Modus.\r\rZiehen Sie einfach die "
                         "Ränder des Hauptfensters\rin die gewünschte Größe. Diese werden dann gehalten.\rWeitere "
                         "Informationen zum Nutzen dieser Funktion\rentnehmen Sie bitte der Hilfe (Stichwort: "
                         "2-Monitor-Nutzung)."));
      reg.WriteString(QStringLiteral("WartProg_Maximized"), QStringLiteral("true"));
    }
    reg.CloseKey();
  } catch (const ERegistryException&) {
  }
}

// ---- shut-down --------------------------------------------------------------------------------

void THauptform::closeEvent(QCloseEvent* event) {
  // A close can be asked for twice, for instance directly by CheckDatabaseSettings and again by
  // the queued timer of FormShow. The second pass is accepted without repeating the clean-up.
  if (FClosed) {
    event->accept();
    return;
  }
  FClosed = true;
  if (KalendorLib.Loaded()) {
    // The library's own destroy function has to run before Unload, while its code is still in
    // memory. It is skipped when the library does not export it.
    if (auto destroy = reinterpret_cast<RuntimeLibraries::TDestroyKalendorForm>(KalendorLib.Symbol(QStringLiteral("DestroyKalendorForm"))))
      destroy();
    KalendorLib.Unload();
    ShutdownLog << QStringLiteral("Zeitplanung entladen");
  }
  if (ArchivonLib.Loaded()) {
    ArchivonLib.Forget();
    ShutdownLog << QStringLiteral("Dokumentenverwaltung freigegeben");
  }
  if (PelmoraLib.Loaded()) {
    if (auto destroy = reinterpret_cast<RuntimeLibraries::TDestroyOutlookForm>(PelmoraLib.Symbol(QStringLiteral("DestroyOutlookForm"))))
      destroy();
    PelmoraLib.Forget();
    ShutdownLog << QStringLiteral("Outlook-Schnittstelle freigegeben");
  }
  // A copy of the list, so closing windows does not disturb the loop. It runs backwards and closes
  // the youngest window first.
  const auto subs = FArea->subWindowList(QMdiArea::CreationOrder);
  for (int i = subs.size() - 1; i >= 0; --i) {
    // Read before the close, which may delete the form.
    const QString name = subs[i]->widget() ? subs[i]->widget()->objectName() : QString();
    subs[i]->close();
    ShutdownLog << QStringLiteral("geschlossen: ") + name;
  }
  if (OnSavePosition) OnSavePosition();
  ShutdownLog << QStringLiteral("Position gespeichert");
  // Stops the receiving of messages, so no refresh request reaches windows that are already
  // closed.
  if (FCopyData) FCopyData->Close();
  event->accept();
}

// Called from the destructor, so the registry exception has to be caught here; one that left a
// destructor would end the program. The tip settings are then simply not saved.
void THauptform::FormDestroy() {
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(QLatin1String(kTipsKey), true)) {
      reg.WriteBool(QStringLiteral("ShowAbStart"), TipsShowAtStart);
      reg.WriteInteger(QStringLiteral("CurrentTip"), TipsCurrentTip);
      reg.CloseKey();
    }
  } catch (const ERegistryException&) {
  }
}
