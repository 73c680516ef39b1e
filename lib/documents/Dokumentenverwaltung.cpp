/*
 * Runs the document window: it shows the register as a tree, previews the chosen document and
 * writes changed fields back. InitDocumentSession opens the tables and SetAccountFilter notes an
 * account, both before the first show, which restores the settings and queues the first tree
 * build. A chosen node moves the shared DOC table to its record, and the fields are filled from
 * there. Pending changes go to the table's current record, so they must be settled before that
 * move. The flags FBuilding, FEditing and FClosing keep builds, edits and closing from running
 * into each other while events are processed.
 */
#include "Dokumentenverwaltung.h"

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "FKTSearch.h"
#include "HelpHook.h"
#include "LibraryEntry.h"
#include "Messages.h"
#include "PreviewPane.h"
#include "TRegistry.h"
#include "TShell.h"
#include "ZRFunctions.h"
#include "ZRFunctionsLib.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace archivon {

namespace {
const QString kCallError = QStringLiteral("Fehler beim Aufruf der Dokumentenverwaltung!\r\n");
constexpr int kHelpContext = 2003;
const QString kPermittedTypes = QStringLiteral(
    "|.arj|.bmp|.doc|.docx|.dwg|.dxf|.gif|.htm|.html|.jpg|.pcx|.pdf|.ppt|.rar|.rtf|.tga|.tif|.txt|.xls|.xlsx|.zip|.odt|"
    ".odm|.html|.ods|.odg|.odp|.odf|.odb|.sxw|.sxg|.sxc|.sxi|.sxd|.sxm");
const QString kExcludedTypes = QStringLiteral("|.bat|.com|.dll|.exe|.inf|.pif|.reg|.scr|.vbs|");
}

TDokumentenverwaltung::TDokumentenverwaltung(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Dokumentenverwaltung"));
  // The root path is the process's current directory at this moment; a later change of directory
  // is not followed.
  BTRVI::RootPath = QDir::currentPath() + QLatin1Char('/');
  FDMGlobal = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Documents);
  FDataModule1 = std::make_unique<libcommon::TDataModule1>();
  BuildWindow();
}

TDokumentenverwaltung::~TDokumentenverwaltung() = default;

// An empty client or "Standard" uses the base directory and leaves BTRVI::Mandant as it was. Other
// names are cut to 8 characters, so "Filiale-Nord" becomes "Filiale-". The directory, settings and
// paths are read before the tables are opened.
void TDokumentenverwaltung::InitDocumentSession(const QString& firma, const QString& mandant) {
  BTRVI::Firma = firma;
  if (mandant.isEmpty() || mandant == QLatin1String("Standard")) {
    FDMGlobal->ReadDatabaseDirectory(QString());
  } else {
    BTRVI::Mandant = mandant.left(8);
    FDMGlobal->ReadDatabaseDirectory(BTRVI::Mandant);
  }
  FDMGlobal->FindWordVersion();
  FDMGlobal->ReadSettings();
  FDMGlobal->ReadPaths();
  libcommon::TDM_Global& dm = *FDMGlobal;
  const std::pair<unsigned, btrv::TBTRVTable*> files[] = {{39, &dm.DOC}, {17, &dm.FKT}, {3, &dm.DEB},
                                                          {4, &dm.KRE},  {5, &dm.PER}};
  // One try spans the whole loop: the first table that fails ends it with a single message, and
  // those after it are not opened. DOC comes first, so a failure of another file still leaves the
  // register usable for the tree.
  try {
    for (const auto& [number, table] : files) dm.OpenTableByNumber(number, *table);
  } catch (...) {
    Messages::MessageDlg(kCallError + libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
  }
}

void TDokumentenverwaltung::SetDefaultForms(const QString& kopfForm, const QString& fussForm) {
  FKopfForm = kopfForm.left(64);
  FFussForm = fussForm.left(64);
}

namespace {

const QString kProduct = QStringLiteral("Orvilan\u00ae Dokumentenverwaltung 9.3");
const QString kRegistryKey = QStringLiteral("Software\\Tessavon\\Orvilan\\");
const QString kWindowsModeValue = QStringLiteral("HistoryWindowsMode");

// An empty result means an unknown kind; showEvent uses that to decide whether the account button
// is offered at all.
QString KindLabel(QChar kind) {
  if (kind == QLatin1Char('D')) return QStringLiteral("Debitor");
  if (kind == QLatin1Char('K')) return QStringLiteral("Kreditor");
  if (kind == QLatin1Char('P')) return QStringLiteral("Personalnr.");
  return QString();
}

// The state images: group, unchecked, file present, file missing.
QIcon StateIcon(int image) {
  QStyle* style = QApplication::style();
  switch (image) {
    case niGroup: return style->standardIcon(QStyle::SP_DirIcon);
    case niFilePresent: return style->standardIcon(QStyle::SP_FileIcon);
    case niFileMissing: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case niUnchecked: return style->standardIcon(QStyle::SP_FileDialogContentsView);
    // The root node carries niNone and ends up here with an empty icon.
    default: return QIcon();
  }
}

// Draws a document node's state image, testing its file once when it is first drawn (on the
// file name noted at build time, so the register never moves for a repaint).
class TDocNodeModel : public QStandardItemModel {
 public:
  using QStandardItemModel::QStandardItemModel;
  // Only nodes still marked niUnchecked reach the file test. NodeFileExists then stores 2 or 3 in
  // the item, which signals a data change from within this call; the repaint that follows finds
  // the new state and does not test again. Large trees thus touch only the files of nodes that
  // come into sight.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DecorationRole) {
      QStandardItem* item = itemFromIndex(index);
      if (!item) return {};
      int image = item->data(DocStateImageRole).toInt();
      if (image == niUnchecked) {
        TDocTreeBuilder::NodeFileExists(item);
        image = item->data(DocStateImageRole).toInt();
      }
      return StateIcon(image);
    }
    return QStandardItemModel::data(index, role);
  }
};

// Creates the directory on each call, so both reading and writing the settings find it in place.
QString OrvilanSettingsFile() {
  const QString dir = BTRVI::UserDataDir.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share/Orvilan/")
                                                   : BTRVI::UserDataDir;
  QDir().mkpath(dir);
  return QDir(dir).filePath(QStringLiteral("Archivon.ini"));
}

}  // namespace

// Called once, from the constructor. The widgets are made and filled first and the signals
// connected at the end, so filling the combos and checking "Vertikal" here starts no build and no
// layout change.
void TDokumentenverwaltung::BuildWindow() {
  setWindowTitle(QStringLiteral("Dokumentenverwaltung"));
  setMinimumSize(660, 485);
  resize(793, 560);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* menuBar = new QMenuBar(this);
  outer->setMenuBar(menuBar);
  QMenu* fileMenu = menuBar->addMenu(QStringLiteral("Datei"));

  auto* view = new QToolBar(QStringLiteral("Ansicht"), this);
  view->addWidget(new QLabel(QStringLiteral(" Kategorie "), view));
  FViewCombo = new QComboBox(view);
  FViewCombo->setObjectName(QStringLiteral("CBKategorie"));
  // The position in this list is the TDocView number handed to the builder, so the names must stay
  // in the order of the enum.
  FViewCombo->addItems(DocViewNames());
  view->addWidget(FViewCombo);
  view->addWidget(new QLabel(QStringLiteral(" Darstellung "), view));
  FSizeMode = new QComboBox(view);
  FSizeMode->setObjectName(QStringLiteral("CBSizeMode"));
  FSizeMode->addItems(TPreviewPane::SizeModeNames());
  view->addWidget(FSizeMode);
  FAccountButton = new QToolButton(view);
  FAccountButton->setObjectName(QStringLiteral("dxbbNurKonto"));
  FAccountButton->setCheckable(true);
  // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
  // through the widget itself, which is why the action is kept.
  FAccountAction = view->addWidget(FAccountButton);
  FAccountAction->setVisible(false);
  outer->addWidget(view);
  // The layout switches in a second row of the bar, so that every command stays on screen at
  // the window's minimum width.
  view = new QToolBar(QStringLiteral("Ansicht"), this);
  FHorizontal = view->addAction(QStringLiteral("Horizontal"));
  FVertical = view->addAction(QStringLiteral("Vertikal"));
  FHorizontal->setCheckable(true);
  FVertical->setCheckable(true);
  FVertical->setChecked(true);
  FWindowsModeAction = view->addAction(QStringLiteral("Windows Modus"));
  FWindowsModeAction->setCheckable(true);
  FHideDocs = view->addAction(QStringLiteral("Nur OLE zeigen"));
  FHideDocs->setCheckable(true);
  outer->addWidget(view);

  // Left pane: tree (with the wait panel over it) and the two pages; right: the preview.
  FMainSplit = new QSplitter(Qt::Horizontal, this);
  FMainSplit->setHandleWidth(3);
  FLeftPane = new QWidget(FMainSplit);
  auto* leftLayout = new QVBoxLayout(FLeftPane);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  FLeftSplit = new QSplitter(Qt::Vertical, FLeftPane);
  leftLayout->addWidget(FLeftSplit);
  // BuildDocumentTree finds this stack as the parent of FTree, so the tree must stay a direct page
  // of it.
  auto* treeArea = new QStackedWidget(FLeftSplit);
  treeArea->setObjectName(QStringLiteral("panDokListe"));
  FTree = new QTreeView(treeArea);
  FTree->setObjectName(QStringLiteral("TreeView1"));
  FTree->setHeaderHidden(true);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  FModel = new TDocNodeModel(this);
  FTree->setModel(FModel);
  treeArea->addWidget(FTree);
  FWaitPanel = new QWidget(treeArea);
  FWaitPanel->setObjectName(QStringLiteral("panWarten"));
  auto* waitLayout = new QVBoxLayout(FWaitPanel);
  waitLayout->addStretch();
  waitLayout->addWidget(new QLabel(QStringLiteral("Daten werden eingelesen ..."), FWaitPanel), 0, Qt::AlignHCenter);
  FProgress = new QProgressBar(FWaitPanel);
  FProgress->setObjectName(QStringLiteral("ProgressBar1"));
  FProgress->setVisible(false);
  waitLayout->addWidget(FProgress);
  waitLayout->addStretch();
  treeArea->addWidget(FWaitPanel);

  FPages = new QTabWidget(FLeftSplit);
  FPages->setObjectName(QStringLiteral("PageControl1"));
  // The given name serves as object name, as key in FFields and as register field. ShowRecord and
  // CheckPendingChanges go through the map and read or write the field of that name, so each edit
  // made here needs a matching field in DOC.
  auto edit = [this](const char* field, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(field));
    e->setReadOnly(true);
    FFields.insert(QLatin1String(field), e);
    return e;
  };
  auto* page1 = new QWidget(FPages);
  auto* p1 = new QVBoxLayout(page1);
  FPage1Panel = new QWidget(page1);
  FPage1Panel->setObjectName(QStringLiteral("panDokInfo"));
  auto* f1 = new QFormLayout(FPage1Panel);
  f1->addRow(QStringLiteral("Dokument:"), edit("Textname", FPage1Panel));
  f1->addRow(QStringLiteral("Projekt:"), edit("Kommnr", FPage1Panel));
  FCBKat = new QComboBox(FPage1Panel);
  FCBKat->setObjectName(QStringLiteral("CBKat"));
  // Editable, so a new category can be typed as well as picked; CheckPendingChanges handles the
  // two ways differently.
  FCBKat->setEditable(true);
  f1->addRow(QStringLiteral("Kategorie:"), FCBKat);
  f1->addRow(QStringLiteral("Konto:"), edit("konto", FPage1Panel));
  f1->addRow(QStringLiteral("Key:"), edit("key", FPage1Panel));
  f1->addRow(QStringLiteral("Betreff 1:"), edit("betr1", FPage1Panel));
  f1->addRow(QStringLiteral("Betreff 2:"), edit("betr2", FPage1Panel));
  FErstellt = new QLabel(FPage1Panel);
  FErstellt->setObjectName(QStringLiteral("dtpErstellt"));
  FGeaendert = new QLabel(FPage1Panel);
  FGeaendert->setObjectName(QStringLiteral("dtpGeaendert"));
  f1->addRow(QStringLiteral("Erstellt:"), FErstellt);
  f1->addRow(QStringLiteral("Ge\u00e4ndert:"), FGeaendert);
  auto* typeRow = new QHBoxLayout;
  FFileIcon = new QLabel(FPage1Panel);
  FFileType = new QLabel(FPage1Panel);
  FFileType->setObjectName(QStringLiteral("labDateiTyp"));
  typeRow->addWidget(FFileIcon);
  typeRow->addWidget(FFileType, 1);
  f1->addRow(typeRow);
  FSendInfo = new QLabel(FPage1Panel);
  FSendInfo->setObjectName(QStringLiteral("labSendeInfo"));
  FSendInfo->setStyleSheet(QStringLiteral("color: red"));
  FSendInfo->setVisible(false);
  f1->addRow(FSendInfo);
  auto* buttons = new QHBoxLayout;
  // The order counts: the buttons are connected below by their position 0, 1 and 2 in
  // FFileButtons.
  for (const char* caption : {"Eigenschaften", "\u00d6ffnen mit Std.", "\u00d6ffnen mit..."}) {
    auto* b = new QPushButton(QString::fromUtf8(caption), FPage1Panel);
    b->setAutoDefault(false);  // Return in the tree or a field runs none of them
    buttons->addWidget(b);
    FFileButtons << b;
  }
  f1->addRow(buttons);
  p1->addWidget(FPage1Panel);
  FPage1Empty = new QLabel(QStringLiteral("Kein Dokument markiert."), page1);
  p1->addWidget(FPage1Empty);
  p1->addStretch();
  FPages->addTab(page1, QStringLiteral("Datei-Information"));

  auto* page2 = new QWidget(FPages);
  auto* p2 = new QVBoxLayout(page2);
  FPage2Panel = new QWidget(page2);
  FPage2Panel->setObjectName(QStringLiteral("panDokParameter"));
  auto* f2 = new QFormLayout(FPage2Panel);
  f2->addRow(new QLabel(QStringLiteral("Dokumenten-Parameter (nur f\u00fcr Dokumente)"), FPage2Panel));
  // The caption is derived from the field name: "Name1" becomes "Name 1:".
  for (const char* field : {"Name1", "Name2", "Name3", "Name4"})
    f2->addRow(QString::fromLatin1(field).replace(QStringLiteral("Name"), QStringLiteral("Name ")) + QLatin1Char(':'),
               edit(field, FPage2Panel));
  f2->addRow(QStringLiteral("Stra\u00dfe:"), edit("Strasse", FPage2Panel));
  f2->addRow(QStringLiteral("Ort:"), edit("Ort", FPage2Panel));
  FAnrede = new QComboBox(FPage2Panel);
  FAnrede->setObjectName(QStringLiteral("Anrede"));
  FAnrede->setEditable(true);
  f2->addRow(QStringLiteral("Anrede:"), FAnrede);
  f2->addRow(QStringLiteral("Kopfzeile:"), edit("kopfzeile", FPage2Panel));
  f2->addRow(QStringLiteral("Fu\u00dfzeile:"), edit("fusszeile", FPage2Panel));
  f2->addRow(QStringLiteral("Standardtext:"), edit("standardtext", FPage2Panel));
  p2->addWidget(FPage2Panel);
  FPage2Empty = new QLabel(QStringLiteral("Kein Word-Dokument markiert."), page2);
  p2->addWidget(FPage2Empty);
  p2->addStretch();
  FPages->addTab(page2, QStringLiteral("Parameter f\u00fcr Word-Dokument"));

  FLeftSplit->setStretchFactor(0, 1);  // the tree takes the room the pages leave
  FRightStack = new QStackedWidget(FMainSplit);
  FRightStack->setObjectName(QStringLiteral("panOLE"));
  FPreview = new TPreviewPane(FRightStack);
  FRightStack->addWidget(FPreview);
  FOleCaption = new QLabel(QStringLiteral("Windows-Modus aktiv. Bearbeitung mit den Standardanwendungen."), FRightStack);
  FOleCaption->setAlignment(Qt::AlignCenter);
  FRightStack->addWidget(FOleCaption);
  FMainSplit->setStretchFactor(1, 1);
  outer->addWidget(FMainSplit, 1);

  auto* main = new QToolBar(QStringLiteral("Hauptsteuerung"), this);
  FNew = main->addAction(QStringLiteral("Neues Dokument"));
  FSave = main->addAction(QStringLiteral("Speichern"));
  FNoSave = main->addAction(QStringLiteral("Nicht speichern"));
  FWord = main->addAction(QStringLiteral("Programm starten"));
  FDelete = main->addAction(QStringLiteral("L\u00f6schen"));
  // Mailing and closing in a second row, so that all seven fit the window's minimum width.
  outer->addWidget(main);
  main = new QToolBar(QStringLiteral("Hauptsteuerung"), this);
  FEmail = main->addAction(QStringLiteral("   Per Email versenden"));
  // The collector beside the mail command, in the button's own menu.
  // The menu has no parent widget: a child menu would enable its button again whenever the
  // window is enabled (the button's action is the menu's own), whatever the mode says.
  FCollectorMenu = std::make_unique<QMenu>(QStringLiteral("Sammler"));
  QMenu* collector = FCollectorMenu.get();
  // The entries belong to the window like its other commands.
  FCollectAdd = new QAction(QStringLiteral("Zum Sammler hinzuf\u00fcgen"), this);
  FCollectShow = new QAction(QStringLiteral("Sammler anzeigen"), this);
  FCollectClear = new QAction(QStringLiteral("Sammler l\u00f6schen"), this);
  FCollectSend = new QAction(QStringLiteral("Sammler senden"), this);
  collector->addActions({FCollectAdd, FCollectShow, FCollectClear, FCollectSend});
  FEmail->setMenu(collector);
  // The toolbar makes the button for the action, so it has to be asked for it. With this popup
  // mode a click on the button mails the document and only its arrow opens the collector menu.
  if (auto* button = qobject_cast<QToolButton*>(main->widgetForAction(FEmail)))
    button->setPopupMode(QToolButton::MenuButtonPopup);
  FQuit = main->addAction(QStringLiteral("  Beenden"));
  outer->addWidget(main);

  auto* status = new QWidget(this);
  auto* sl = new QHBoxLayout(status);
  sl->setContentsMargins(2, 1, 2, 1);
  const int widths[] = {250, 350, 200};
  for (int i = 0; i < 3; ++i) {
    FStatus[i] = new QLabel(status);
    FStatus[i]->setFrameShape(QFrame::StyledPanel);
    FStatus[i]->setMinimumWidth(i == 2 ? widths[i] : 0);
    // The widths act as stretch factors, so the three fields share the line in the ratio 250 : 350
    // : 200.
    sl->addWidget(FStatus[i], widths[i]);
  }
  FStatus[2]->setText(kProduct);
  FStatus[0]->setText(QStringLiteral("W\u00e4hlen Sie ein Dokument"));
  outer->addWidget(status);

  // Menu "Datei": Word's own dialogs stay disabled (no Word object here).
  QAction* menuSave = fileMenu->addAction(QStringLiteral("Speichern"));
  QAction* menuNoSave = fileMenu->addAction(QStringLiteral("Nicht Speichern"));
  FSaveAs = fileMenu->addAction(QStringLiteral("Speichern unter ..."));
  FPageSetup = fileMenu->addAction(QStringLiteral("Seite einrichten"));
  FPrint = fileMenu->addAction(QStringLiteral("Drucken"));
  for (QAction* a : {FSaveAs, FPageSetup, FPrint}) a->setEnabled(false);
  fileMenu->addSeparator();
  QAction* menuQuit = fileMenu->addAction(QStringLiteral("Beenden"));
  // SetButtonMode knows only the toolbar actions; the two menu entries copy their state each time
  // the menu is about to open. The local pointers are captured by value because this function has
  // returned by then.
  connect(fileMenu, &QMenu::aboutToShow, this, [=, this] {
    menuSave->setEnabled(FSave->isEnabled());
    menuNoSave->setEnabled(FNoSave->isEnabled());
  });

  // Waiting events are handled before the close, so closeEvent sees the state they leave.
  auto quit = [this] {
    QApplication::processEvents();
    close();
  };
  connect(FQuit, &QAction::triggered, this, quit);
  connect(menuQuit, &QAction::triggered, this, quit);
  connect(FSave, &QAction::triggered, this, &TDokumentenverwaltung::SaveDocument);
  connect(menuSave, &QAction::triggered, this, &TDokumentenverwaltung::SaveDocument);
  connect(FNoSave, &QAction::triggered, this, &TDokumentenverwaltung::DiscardDocument);
  connect(menuNoSave, &QAction::triggered, this, &TDokumentenverwaltung::DiscardDocument);
  connect(FDelete, &QAction::triggered, this, &TDokumentenverwaltung::DeleteDocument);
  connect(FNew, &QAction::triggered, this, &TDokumentenverwaltung::NewDocument);
  connect(FWord, &QAction::triggered, this, &TDokumentenverwaltung::StartProgram);
  connect(FEmail, &QAction::triggered, this, &TDokumentenverwaltung::MailDocument);
  connect(FCollectAdd, &QAction::triggered, this, &TDokumentenverwaltung::AddToCollector);
  connect(FCollectShow, &QAction::triggered, this, &TDokumentenverwaltung::ShowCollector);
  connect(FCollectClear, &QAction::triggered, this, &TDokumentenverwaltung::ClearCollector);
  connect(FCollectSend, &QAction::triggered, this, &TDokumentenverwaltung::SendCollector);
  connect(this, &TDokumentenverwaltung::ProjectChosen, this, &TDokumentenverwaltung::ProjectTaken);
  connect(FTree, &QTreeView::doubleClicked, this, &TDokumentenverwaltung::OpenForEditing);
  // Until the first build has run, a change of view only selects the index; showEvent has that
  // build queued already.
  connect(FViewCombo, &QComboBox::currentIndexChanged, this, [this] {
    SelectViewIndex();
    if (!FFirstActivation) BuildDocumentTree();
  });
  connect(FSizeMode, &QComboBox::currentIndexChanged, FPreview, &TPreviewPane::SetSizeMode);
  // While a document is edited the switch jumps back, as a rebuild would move the register off the
  // edited record. The signal is blocked for that, or the handler would call itself.
  connect(FAccountButton, &QToolButton::toggled, this, [this](bool on) {
    if (FEditing) {
      const QSignalBlocker block(FAccountButton);
      FAccountButton->setChecked(!on);
      return;
    }
    if (!FFirstActivation) BuildDocumentTree();
  });
  // The two layout switches exclude each other. Each sets the other with its signal blocked;
  // otherwise the other's handler would run too and the layout would be arranged twice.
  connect(FHorizontal, &QAction::toggled, this, [this](bool on) {
    const QSignalBlocker block(FVertical);
    FVertical->setChecked(!on);
    ArrangeLayout();
  });
  connect(FVertical, &QAction::toggled, this, [this](bool on) {
    const QSignalBlocker block(FHorizontal);
    FHorizontal->setChecked(!on);
    ArrangeLayout();
  });
  // Refused during an edit like the account button; the check mark is put back without a second
  // signal.
  connect(FWindowsModeAction, &QAction::toggled, this, [this](bool on) {
    if (FEditing) {
      const QSignalBlocker block(FWindowsModeAction);
      FWindowsModeAction->setChecked(!on);
      return;
    }
    SetWindowsMode(on);
  });
  connect(FHideDocs, &QAction::toggled, this, [this](bool on) { FLeftPane->setVisible(!on); });
  // The click and the change of current node both end in NodeClicked: the second also covers
  // moving through the tree with the keys. Its selection model exists only since setModel, so the
  // connection has to come after that.
  connect(FTree, &QTreeView::clicked, this, &TDokumentenverwaltung::NodeClicked);
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { NodeClicked(index); });
  // The position arrives in coordinates of the tree's viewport, so it is the viewport that maps it
  // to the screen.
  connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Baumansicht \u00f6ffnen"), this, &TDokumentenverwaltung::ExpandTree);
    menu.addAction(QStringLiteral("Baumansicht schlie\u00dfen"), this, &TDokumentenverwaltung::CollapseTree);
    menu.exec(FTree->viewport()->mapToGlobal(at));
  });
  // The name is tested first, so an empty one opens no properties dialog.
  connect(FFileButtons[0], &QPushButton::clicked, this, [this] {
    if (!FFields.value(QStringLiteral("Textname"))->text().trimmed().isEmpty())
      ZRFunctionsLib::ShowFileProperties(CurrentFile(), this);
  });
  connect(FFileButtons[1], &QPushButton::clicked, this, [this] {
    const QString file = CurrentFile();
    if (file.isEmpty()) return;
    // The register is shared and may name any file: programs are never started from it.
    if (ZRFunctionsLib::IsProgramFile(file)) {
      Messages::MessageDlg(ZRFunctionsLib::ProgramRefusalText(file), TMsgDlgType::mtError, mbOK);
      return;
    }
    TShell::OpenFile(file);
  });
  connect(FFileButtons[2], &QPushButton::clicked, this, [this] {
    if (FFields.value(QStringLiteral("Textname"))->text().trimmed().isEmpty()) return;
    ZRFunctionsLib::OpenWithDialog(CurrentFile(), this);
  });
  // Using the category or salutation list marks the record's lists as changed.
  connect(FCBKat, &QComboBox::activated, this, [this] { FCategoryChanged = true; });
  connect(FAnrede, &QComboBox::activated, this, [this] { FCategoryChanged = true; });
  // The double click and F2 on these two fields are handled in eventFilter.
  FFields.value(QStringLiteral("Kommnr"))->installEventFilter(this);
  FFields.value(QStringLiteral("Textname"))->installEventFilter(this);
  // textEdited is sent for typing only; ShowRecord's setText does not come through here, so
  // NodeClicked calls ShowFileInfo itself.
  connect(FFields.value(QStringLiteral("Textname")), &QLineEdit::textEdited, this,
          [this](const QString& text) { ShowFileInfo(text); });
  SetInfoFieldsEnabled(false);
  ClearInfo();
}

// Takes the name from the field, not from the register, so a name typed but not yet saved already
// counts.
QString TDokumentenverwaltung::CurrentFile() const {
  return ZRFunctionsLib::DocumentFile(FFields.value(QStringLiteral("Textname"))->text());
}

QString TDokumentenverwaltung::StatusState() const { return FStatus[0]->text(); }
QString TDokumentenverwaltung::StatusDetails() const { return FStatus[1]->text(); }

// The builder is thrown away, but its effect stays: the index and position are those of the shared
// DOC table. Build selects the index once more for itself.
void TDokumentenverwaltung::SelectViewIndex() {
  TDocTreeBuilder builder(FDMGlobal->DOC);
  builder.SetView(FViewCombo->currentIndex());
  builder.SelectViewIndex();
}

// Rebuilds the whole tree for the current view and filter. The progress callback processes events,
// so a timer or signal could call this again in the middle of a walk; FBuilding turns such a call
// away, and the disabled window takes no input meanwhile.
void TDokumentenverwaltung::BuildDocumentTree() {
  if (FBuilding) return;
  FBuilding = true;
  FBuildStart = QDateTime::currentDateTime();
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto* treeArea = qobject_cast<QStackedWidget*>(FTree->parentWidget());
  treeArea->setCurrentWidget(FWaitPanel);
  FProgress->setVisible(true);
  FTree->setUpdatesEnabled(false);
  FPreview->Clear();
  ClearInfo();
  FStatus[0]->setText(QStringLiteral("W\u00e4hlen Sie ein Dokument"));
  // The category text is kept across the refill of the list and put back after it.
  const QString category = FCBKat->currentText();
  TDocTreeBuilder builder(FDMGlobal->DOC);
  builder.SetView(FViewCombo->currentIndex());
  // A pressed button counts only while its action is shown, that is, when the window was opened
  // for a known kind and a key.
  builder.SetAccountFilter(FAccountKey, FAccountAction->isVisible() && FAccountButton->isChecked());
  QStringList categories, salutations;
  FModel->clear();
  // Without this the first node chosen in the new tree could be mistaken for the one previewed
  // last.
  FLastNode = QPersistentModelIndex();
  const int walked = builder.Build(
      *FModel, &categories, &salutations,
      [this](int done, int total) {
        if (done == 0) {
          // At least 1, because a progress bar with the range 0 to 0 shows a busy animation
          // instead of an empty bar.
          FProgress->setRange(0, std::max(total, 1));
          FProgress->setValue(0);
          FStatus[1]->setText(QString::number(total) + QStringLiteral(" Datens\u00e4tze werden geladen"));
        } else {
          // The count was taken before the walk; if more records turn up, the bar stays full.
          FProgress->setValue(std::min(done, FProgress->maximum()));
        }
        // Lets the bar repaint and a close request come in. Closing sets FClosing, and the false
        // returned next ends the walk.
        QApplication::processEvents();
        return !FClosing;
      },
      nullptr);
  FCBKat->clear();
  FCBKat->addItems(categories);
  FCBKat->setEditText(category);
  FAnrede->clear();
  FAnrede->addItems(salutations);
  CollapseTree();
  FTree->setUpdatesEnabled(true);
  treeArea->setCurrentWidget(FTree);
  FProgress->setVisible(false);
  FProgress->setValue(0);
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  FLastCount = walked;
  // This is the number of records walked, including those the view or the account filter left out,
  // so it can exceed the number of documents in the tree.
  FStatus[1]->setText(QString::number(walked) + QStringLiteral(" Datens\u00e4tze wurden geladen"));
  FBuildEnd = QDateTime::currentDateTime();
  FBuilding = false;
}

void TDokumentenverwaltung::ExpandTree() { FTree->expandAll(); }

// The root stays open so that the groups remain visible; a model just cleared has no row to open.
void TDokumentenverwaltung::CollapseTree() {
  FTree->collapseAll();
  if (FModel->rowCount() > 0) FTree->expand(FModel->index(0, 0));
}

// Mode 0 allows new, delete, mail and quit. Modes 2 and 3 allow saving and discarding, and only
// mode 2 also "Programm starten". Any other value disables all of these. The three file buttons
// are visible in mode 0 only.
void TDokumentenverwaltung::SetButtonMode(int mode) {
  FMode = mode;
  for (QPushButton* b : FFileButtons) b->setVisible(true);
  FNew->setEnabled(mode == 0);
  FSave->setEnabled(mode == 2 || mode == 3);
  FNoSave->setEnabled(mode == 2 || mode == 3);
  FWord->setEnabled(mode == 2);
  FDelete->setEnabled(mode == 0);
  FEmail->setEnabled(mode == 0);
  FQuit->setEnabled(mode == 0);
  if (mode != 0)
    for (QPushButton* b : FFileButtons) b->setVisible(false);
}

// The line edits turn read-only, so their text can still be selected and copied, while the two
// combos are disabled. eventFilter relies on the read-only state to refuse the pickers.
void TDokumentenverwaltung::SetInfoFieldsEnabled(bool on) {
  for (QLineEdit* e : FFields) e->setReadOnly(!on);
  FCBKat->setEnabled(on);
  FAnrede->setEnabled(on);
  QPalette pal = FFields.value(QStringLiteral("Textname"))->palette();
  pal.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
  FFields.value(QStringLiteral("Textname"))->setPalette(pal);
}

// Hides the panels and shows the hints in their place; the fields keep their texts until
// ShowRecord fills them again.
void TDokumentenverwaltung::ClearInfo() {
  FPage1Panel->setVisible(false);
  FPage2Panel->setVisible(false);
  FPage1Empty->setVisible(true);
  FPage2Empty->setVisible(true);
}

// An empty name stands for the text of the field. Makes page 1 visible again, so it has to follow
// ClearInfo when a document is shown; showEvent calls the two the other way round to start with
// the hints.
void TDokumentenverwaltung::ShowFileInfo(const QString& name) {
  const QString textname = name.isEmpty() ? FFields.value(QStringLiteral("Textname"))->text() : name;
  const QString file = ZRFunctionsLib::DocumentFile(textname);
  const QString ext = QFileInfo(ZRFunctionsLib::AddDocExtension(textname.trimmed())).suffix().toLower();
  const bool exists = !file.isEmpty() && QFileInfo(file).isFile();
  // The file commands need a name and an existing file, and are off during an edit.
  const bool commands = !FEditing && !textname.trimmed().isEmpty() && exists;
  for (QPushButton* b : FFileButtons) b->setEnabled(commands);
  const bool word = ext == QLatin1String("docx") || ext == QLatin1String("doc") || ext == QLatin1String("rtf");
  FPage2Panel->setVisible(word);
  FPage2Empty->setVisible(!word);
  // The parameter page has a tab only for docx, doc and rtf; the suffix was lowered before, so
  // "DOCX" counts too.
  FPages->setTabVisible(1, word);
  FPage1Panel->setVisible(true);
  FPage1Empty->setVisible(false);
  FFileIcon->setPixmap(exists ? ZRFunctionsLib::GetFileIcon(file).pixmap(32, 32) : QPixmap());
  QString type;
  ZRFunctionsLib::LookupFileType(&FFileTypes, ZRFunctionsLib::ftExtension, ZRFunctionsLib::ftDescription, type,
                                 QLatin1Char('.') + ext);
  FFileType->setText(type);
}

void TDokumentenverwaltung::ShowDocumentDates() {
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  auto dateOf = [&](const char* field) {
    const QString t = doc.FieldByName(QLatin1String(field)).AsString();
    const QString shown = FormatDocDate(t);
    // The placeholder for a missing date is known by its opening bracket and replaced with today's
    // date. This changes the label only, not the record.
    return shown.startsWith(QLatin1Char('(')) ? QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) : shown;
  };
  FErstellt->setText(dateOf("datum"));
  FGeaendert->setText(dateOf("letzteAenderung"));
  bool ok = false;
  const int status = doc.FieldByName(QStringLiteral("SendeStatus")).AsString().trimmed().toInt(&ok);
  QString note;
  if (ok && status == 1) {
    const double when = doc.FieldByName(QStringLiteral("SendeDatum")).AsFloat();
    // True for zero, a negative value and also NaN; the note then says the document was sent but
    // names no time.
    if (!(when > 0))
      note = QStringLiteral("Dokument bereits per Email versendet.");
    else
      note = QStringLiteral("Dokument am ") +
             QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(when * 86400000.0)).toString(QStringLiteral("dd.MM.yy hh:mm")) +
             QStringLiteral(" per Email versendet.");
  }
  FSendInfo->setText(note);
  FSendInfo->setVisible(!note.isEmpty());
}

// Each key of FFields is a register field. setText and setEditText also clear the modified mark,
// so from here on a marked field is one the user typed in; CheckPendingChanges depends on this.
void TDokumentenverwaltung::ShowRecord() {
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  for (auto it = FFields.begin(); it != FFields.end(); ++it) it.value()->setText(doc.FieldByName(it.key()).AsString().trimmed());
  FCBKat->setEditText(doc.FieldByName(QStringLiteral("Kategorie")).AsString().trimmed());
  FAnrede->setEditText(doc.FieldByName(QStringLiteral("anrede")).AsString().trimmed());
}

void TDokumentenverwaltung::NodeClicked(const QModelIndex& index) {
  // A click on the node previewed last and the selection change of the same click preview once.
  if (index.isValid() && FLastNode == index) return;
  // Unlike the plain index, a persistent one becomes invalid when its node is removed, which shows
  // whether the tree was rebuilt during the check.
  const QPersistentModelIndex chosen(index);
  // Has to run before the register moves, since it saves into the current record. The second test
  // covers a tree rebuilt while the question was on screen.
  if (CheckPendingChanges() || (index.isValid() && !chosen.isValid())) {
    // The rebuilt tree has none of the nodes of before: nothing is shown.
    FLastNode = QPersistentModelIndex();
    return;
  }
  // Noted before the work below, so the second signal of the same click returns at once, even
  // while the message box at the end is open.
  FLastNode = index;
  QStandardItem* item = FModel->itemFromIndex(index);
  ClearInfo();
  FPreview->Clear();
  SetInfoFieldsEnabled(false);
  // The root and the groups carry no bookmark: for them the info and the preview just stay empty.
  if (!item || !item->data(DocBookmarkRole).isValid()) {
    FStatus[0]->setText(QStringLiteral("W\u00e4hlen Sie ein Dokument"));
    FStatus[1]->clear();
    return;
  }
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  try {
    // Another workstation may have deleted the record since the build. The panels are already
    // hidden, so no old values remain in sight.
    doc.GotoBookmark(item->data(DocBookmarkRole).toByteArray());
  } catch (const std::exception&) {
    FStatus[0]->setText(QStringLiteral("Datei nicht gefunden!"));
    return;
  }
  ShowRecord();
  ShowDocumentDates();
  const QString textname = FFields.value(QStringLiteral("Textname"))->text();
  const QString file = ZRFunctionsLib::DocumentFile(textname);
  // When no file is found, the derived path is used instead, so the status line and the message
  // can say where it was expected.
  const QFileInfo fi(file.isEmpty() ? ZRFunctionsLib::DocumentPath(ZRFunctionsLib::AddDocExtension(textname)) : file);
  // Tests the file again on each newly chosen node, so its icon follows a file that appeared or
  // vanished since it was first drawn. The test uses the name noted at build time.
  TDocTreeBuilder::NodeFileExists(item);
  ShowFileInfo(textname);
  if (!file.isEmpty() && fi.isFile()) {
    // In Windows mode the preview is not loaded; the status only confirms that the file is there.
    if (FWindowsMode)
      FStatus[0]->setText(QStringLiteral("Datei vorhanden"));
    else if (FPreview->LoadFile(file))
      FStatus[0]->setText(QStringLiteral("Datei geladen"));
    else
      FStatus[0]->setText(QStringLiteral("Datei nicht per OLE darstellbar"));
    FStatus[1]->setText(fi.fileName() + QStringLiteral("  in  ") + fi.absolutePath());
  } else {
    FStatus[0]->setText(QStringLiteral("Datei nicht gefunden!"));
    FStatus[1]->setText(QStringLiteral("!!! ") + fi.fileName() + QStringLiteral("  in  ") + fi.absolutePath());
    Messages::MessageDlg(QStringLiteral("Datei: ") + fi.filePath() + QStringLiteral(" nicht gefunden!"),
                         TMsgDlgType::mtConfirmation, mbOK);
  }
  FPages->setCurrentIndex(0);
}

// The two splitters always stand at right angles. Horizontal puts the preview below, with the tree
// beside the pages; vertical puts the preview at the right, with the tree above the pages. At the
// initial width of 793 the vertical layout asks for 290 and 503 pixels.
void TDokumentenverwaltung::ArrangeLayout() {
  const bool horizontal = FHorizontal->isChecked();
  FMainSplit->setOrientation(horizontal ? Qt::Vertical : Qt::Horizontal);
  FLeftSplit->setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
  if (horizontal) {
    FLeftSplit->setSizes({290, std::max(FPage2Panel->sizeHint().width() + 20, 300)});
  } else {
    FMainSplit->setSizes({290, std::max(width() - 290, 200)});
  }
}

// Switches the right side between the preview and a caption. showEvent calls it with the stored
// value, the toolbar switch with the new one.
void TDokumentenverwaltung::SetWindowsMode(bool on) {
  FWindowsMode = on;
  if (on) FPreview->Clear();
  FRightStack->setCurrentWidget(on ? static_cast<QWidget*>(FOleCaption) : FPreview);
  FHideDocs->setEnabled(!on);
  // Unchecking fires the switch's handler, which shows the left pane again. Otherwise the pane
  // would stay hidden behind a switch that has just been disabled.
  if (on && FHideDocs->isChecked()) FHideDocs->setChecked(false);
  {
    // Blocked because the toggled handler of this action calls SetWindowsMode itself.
    const QSignalBlocker block(FWindowsModeAction);
    FWindowsModeAction->setChecked(on);
  }
}

// Everything in the block belongs to the first show. FFirstActivation stays set until the queued
// build is done, so the handlers of the view and the account button start no build of their own
// before that.
void TDokumentenverwaltung::showEvent(QShowEvent* event) {
  if (FFirstActivation) {
    QSettings ini(OrvilanSettingsFile(), QSettings::IniFormat);
    const QRect r = ini.value(QStringLiteral("Dokumentenverwaltung/Geometry")).toRect();
    // With nothing stored the rectangle is invalid, and the size set in BuildWindow stays.
    if (r.isValid()) setGeometry(r);
    setProperty("HelpContext", kHelpContext);
    FNewRecord = FCategoryChanged = FNewDocument = false;
    FPages->setCurrentIndex(0);
    ZRFunctionsLib::BuildFileTypeTable(FFileTypes, kPermittedTypes, kExcludedTypes);
    TRegistry reg;
    bool mode = false;
    // A missing key or value leaves the mode off.
    if (reg.OpenKey(kRegistryKey, true) && reg.ValueExists(kWindowsModeValue)) mode = reg.ReadBool(kWindowsModeValue);
    SetWindowsMode(mode);
    ArrangeLayout();
    ShowFileInfo(QString());
    ClearInfo();
    FAccountAction->setVisible(false);
    const QString key = FAccountKey.trimmed();
    // Needs both a known kind and a key. Kind 'D' with key "10001" gives the button "Nur Debitor
    // 10001", shown and pressed from the start.
    if (!KindLabel(FAccountKind).isEmpty() && !key.isEmpty()) {
      const QString label = KindLabel(FAccountKind);
      FAccountButton->setText(QStringLiteral("Nur ") + label + QLatin1Char(' ') + key);
      FAccountButton->setToolTip(QStringLiteral("Schaltet die Filterung nach ") + label + QLatin1Char(' ') + FAccountKey +
                                 QStringLiteral(" ein/aus."));
      // No signal is wanted here: the queued build reads the button's state itself.
      const QSignalBlocker block(FAccountButton);
      FAccountButton->setChecked(true);
      FAccountAction->setVisible(true);
    }
    {
      const QSignalBlocker block(FViewCombo);
      // The kind letters match those the builder compares with the KZ field, so the window opens
      // on the view that holds the account's documents; any other kind opens by category.
      const int view = FAccountKind == QLatin1Char('D')   ? dvKunden
                       : FAccountKind == QLatin1Char('K') ? dvLieferanten
                       : FAccountKind == QLatin1Char('P') ? dvMitarbeiter
                                                          : dvKategorie;
      FViewCombo->setCurrentIndex(key.isEmpty() && view != dvKategorie ? view : view);
    }
    // The combo's signal was blocked above, so the index has to be selected by hand.
    SelectViewIndex();
    SetButtonMode(0);
    // Queued so that the show event is finished before the long walk begins.
    QTimer::singleShot(0, this, [this] {
      // Two show events before the build queue two calls; the later one finds the flag cleared and
      // leaves. A window closed in the meantime does not start reading.
      if (!FFirstActivation || FClosing) return;
      BuildDocumentTree();
      FFirstActivation = false;
    });
  }
  QDialog::showEvent(event);
}

// Asks about and saves changes to the record shown so far. The register must still stand on that
// record, because Edit and Post work on the current one. Returns true only when the tree was
// rebuilt, which makes all earlier indexes useless to the caller.
bool TDokumentenverwaltung::CheckPendingChanges() {
  // A new record is passed over once; the next call checks normally.
  if (FNewRecord) {
    FNewRecord = false;
    return false;
  }
  // Typing marks the combo's line edit as modified. Picking from the list sets the text without
  // that mark, which is why FCategoryChanged exists beside it.
  auto edited = [](const QComboBox* c) { return c->lineEdit() && c->lineEdit()->isModified(); };
  bool changed = FCategoryChanged || edited(FCBKat) || edited(FAnrede);
  for (const QLineEdit* e : FFields) changed = changed || e->isModified();
  if (changed) {
    btrv::TBTRVTable& doc = FDMGlobal->DOC;
    if (Messages::MessageDlg(QStringLiteral("\u00c4nderungen speichern?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) ==
        mrYes) {
      try {
        doc.Edit();
        // Only fields the user typed in are written; the others were trimmed for display and would
        // otherwise replace the stored text.
        for (auto it = FFields.begin(); it != FFields.end(); ++it)
          if (it.value()->isModified()) doc.FieldByName(it.key()).SetAsString(it.value()->text());
        // The flag does not tell which of the two lists was used, so a pick in either writes both
        // fields.
        if (edited(FCBKat) || FCategoryChanged) doc.FieldByName(QStringLiteral("Kategorie")).SetAsString(FCBKat->currentText());
        if (edited(FAnrede) || FCategoryChanged) doc.FieldByName(QStringLiteral("anrede")).SetAsString(FAnrede->currentText());
        // A new document starts with status 0, for which ShowDocumentDates shows no note about
        // sending.
        if (FNewDocument) {
          doc.FieldByName(QStringLiteral("SendeDatum")).SetAsFloat(DateTimeUtil::Now());
          doc.FieldByName(QStringLiteral("SendeStatus")).SetAsInteger(0);
        }
        doc.Post();
      } catch (...) {
        // Cancel may fail as well. Its exception is dropped here, so that the message below is
        // about the failed save.
        try {
          doc.Cancel();
        } catch (...) {
        }
        Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
      }
    }
    // "Nein" drops the changes: the fields show the next record's values.
    for (QLineEdit* e : FFields) e->setModified(false);
    for (QComboBox* c : {FCBKat, FAnrede})
      if (c->lineEdit()) c->lineEdit()->setModified(false);
  }
  // A picked category or salutation can change groups and lists, so the tree is built anew, also
  // after "Nein". The flag is cleared first, as the build processes events.
  if (FCategoryChanged) {
    FCategoryChanged = false;
    BuildDocumentTree();
    return true;
  }
  return false;
}

void TDokumentenverwaltung::ChooseProject() {
  // Filled by the picker; an empty key after it means nothing was chosen, and the field is left
  // alone.
  QString key;
  {
    TFKTSearch_Form picker(*FDMGlobal, this);
    picker.exec();
    picker.GetSelectedKey(key);
  }  // the picker closes the project file
  if (key.isEmpty()) return;
  try {
    FDMGlobal->OpenTableByNumber(17, FDMGlobal->FKT);
  } catch (...) {
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
  }
  QLineEdit* project = FFields.value(QStringLiteral("Kommnr"));
  project->setText(key);
  // setText clears the modified mark, so it is set by hand; without it CheckPendingChanges would
  // not write the chosen project.
  project->setModified(true);
  emit ProjectChosen(key);
}

// Adds the pickers to two fields: a double click on the file name, for a new document only, and a
// double click or F2 on the project. Both need the field to be writable. Returning true uses the
// event up, so the line edit does not select a word as well.
bool TDokumentenverwaltung::eventFilter(QObject* watched, QEvent* event) {
  auto* name = FFields.value(QStringLiteral("Textname"));
  if (watched == name && event->type() == QEvent::MouseButtonDblClick && FNewDocument && !name->isReadOnly()) {
    ChooseNewFile();
    return true;
  }
  auto* project = FFields.value(QStringLiteral("Kommnr"));
  if (watched == project && !project->isReadOnly()) {
    // The type is tested before the cast, as only a key press is a QKeyEvent.
    const bool f2 = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2;
    if (f2 || event->type() == QEvent::MouseButtonDblClick) {
      ChooseProject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDokumentenverwaltung::keyPressEvent(QKeyEvent* event) {
  // The help program takes the window's context; without one the key does nothing more.
  if (event->key() == Qt::Key_F1) {
    HelpHook::Request(kHelpContext);
    event->accept();
    return;
  }
  // The window closes through "Beenden" or its close box only, never by a stray Escape.
  if (event->key() == Qt::Key_Escape) {
    // QDialog would answer Escape with reject() and close the window.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The counterpart of the reading in showEvent: the geometry goes to the ini file and the Windows
// mode to the registry. Key names must agree in both places.
void TDokumentenverwaltung::StoreSettings() {
  QSettings ini(OrvilanSettingsFile(), QSettings::IniFormat);
  ini.setValue(QStringLiteral("Dokumentenverwaltung/Geometry"), geometry());
  TRegistry reg;
  if (reg.OpenKey(kRegistryKey, true)) reg.WriteBool(kWindowsModeValue, FWindowsMode);
}

// During an edit the user has to confirm. Without a yes the event is ignored and the window stays
// open; with it the edit is discarded before anything is closed.
void TDokumentenverwaltung::closeEvent(QCloseEvent* event) {
  if (FEditing) {
    if (Messages::MessageDlg(QStringLiteral("Dokumentenbearbeitung aktiv. Trotzdem beenden?\r\nAchtung: \u00c4nderungen "
                                            "gehen verloren!"),
                             TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
      event->ignore();
      return;
    }
    DiscardDocument();
  }
  // Set before the base call: QDialog::closeEvent rejects the dialog and so reaches done(), which
  // then does not store the settings again. The flag also ends a running build.
  FClosing = true;
  StoreSettings();
  QDialog::closeEvent(event);
}

// Only notes the values; showEvent evaluates them on the first show, so a later call changes
// neither the button nor the view. The key is cut to 255 characters.
bool TDokumentenverwaltung::SetAccountFilter(QChar kind, const QString& key) {
  FAccountKind = kind;
  FAccountKey = key.left(255);
  return true;
}

// A closed table gives an empty entry, so the list has five places in the order DOC, FKT, DEB,
// KRE, PER, and a caller can go by position.
QStringList TDokumentenverwaltung::OpenFiles() const {
  QStringList names;
  for (const btrv::TBTRVTable* t : {&FDMGlobal->DOC, &FDMGlobal->FKT, &FDMGlobal->DEB, &FDMGlobal->KRE, &FDMGlobal->PER})
    names << (t->Active() ? t->TableName() : QString());
  return names;
}

void TDokumentenverwaltung::CloseSessionFiles() {
  for (btrv::TBTRVTable* t : {&FDMGlobal->DOC, &FDMGlobal->FKT, &FDMGlobal->DEB, &FDMGlobal->KRE, &FDMGlobal->PER}) {
    // The try stands inside the loop, so a table that fails to close does not keep the others
    // open.
    try {
      if (t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// Also reached without closeEvent, when the dialog is accepted or rejected directly; FClosing
// makes sure the settings are stored once either way.
void TDokumentenverwaltung::done(int result) {
  if (!FClosing) {
    FClosing = true;
    StoreSettings();
  }
  // For a modal call the session's files are closed before QDialog::done ends the dialog, so the
  // caller gets control back with them closed.
  if (FModalCall) CloseSessionFiles();
  QDialog::done(result);
}

}  // namespace archivon
