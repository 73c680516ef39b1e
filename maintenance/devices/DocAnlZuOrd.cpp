/*
 * Shows the links of one device in a grid and turns keys, menu items, buttons and drops into calls
 * on FLogic, which does the reading and writing. Opening the window hands the header members to
 * the logic and loads FLinks. Commands then find their link through the grid's current key, change
 * it by its Position and read the list again, so FLinks and the grid rows stay in step. FNewLink
 * carries the link made by NewLink over to FileSearch, which fills it without asking. Exports take
 * their rows from the grid, not from FLinks.
 */
#include "DocAnlZuOrd.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "DocumentLinkRules.h"
#include "ExplorerDrop.h"
#include "FormPosition.h"
#include "GridExport.h"
#include "IniFile.h"
#include "Messages.h"
#include "TShell.h"
#include "ZRGrid.h"

namespace {

// Dates up to the end of 1900 count as unset and give an empty cell: 30.12.1899 shows nothing,
// 01.01.1901 shows "01.01.1901". The validity test comes first because an invalid QDate has no
// usable year.
QString LinkDateText(const QDate& d) { return d.isValid() && d.year() > 1900 ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }
// The name is appended without a separator, so UserDataDir has to end with one. Window placement
// and the remembered explorer folder share this file; the grid layout has its own.
QString LinkPlacementIni() { return BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI"); }
QString LinkGridIni() { return BTRVI::UserDataDir + QStringLiteral("KZGRIDSet.INI"); }

// Column indexes of the grid. The order must match both the columns list in the constructor and
// the cells built in FillGrid, since all three are matched by position: cDokument is 5, so the
// sixth cell of a row holds the document. A new column has to be put in at the same place in all
// three.
enum TColumn { cKonto, cStOrtNr, cAnlNr, cNr, cAnlage, cDokument, cBemerkung, cDateityp, cAenderung, cPfad, cVerz, cKey };

}  // namespace

TDocAnlZuOrd::TDocAnlZuOrd(QWidget* owner, btrv::TDM_Btrieve* module) : QDialog(owner) {
  setObjectName(QStringLiteral("DocAnlZuOrd"));
  setWindowTitle(QStringLiteral("Dokumentenzuordnung Anlagen"));
  setMinimumSize(660, 400);
  resize(820, 480);
  // A module given by the caller wins over the global one. With neither, FLogic stays null: the
  // window still opens with an empty list, and the commands that need the logic return at once.
  btrv::TDM_Btrieve* m = module ? module : btrv::DM_Btrieve;
  if (m) FLogic = std::make_unique<TDeviceLinkLogic>(*m);
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = LinkPlacementIni();
  FPosition->Bereich = QStringLiteral("DocZuOrd");

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(3, 3, 3, 3);
  auto* head = new QGridLayout;
  // Places a label at col and its read-only edit at col + 1, so field(0, 2) puts the edit into
  // column 3. An empty label adds no label widget. The limit of 15 characters matches the left(15)
  // cuts in showEvent.
  auto field = [this, head](int row, int col, const QString& label, const char* name) {
    if (!label.isEmpty()) head->addWidget(new QLabel(label), row, col);
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setMaxLength(15);
    e->setFocusPolicy(Qt::NoFocus);
    head->addWidget(e, row, col + 1);
    return e;
  };
  edProjekt = field(0, 0, QStringLiteral("Projekt:"), "edProjekt");
  edSuchbegriff = field(0, 2, QStringLiteral("Suchbegriff:"), "edSuchbegriff");
  edBetreiber = field(1, 0, QStringLiteral("Betreiber:"), "edBetreiber");
  // With col 1 the edit first lands in column 2; it is taken out and added again at column 3,
  // where it lines up with edSuchbegriff and the other key fields.
  edBetreiberKey = field(1, 1, QString(), "edBetreiberKey");
  head->removeWidget(edBetreiberKey);
  head->addWidget(edBetreiberKey, 1, 3);
  edStandort = field(2, 0, QStringLiteral("Standort:"), "edStandort");
  edStandortKey = field(2, 2, QString(), "edStandortKey");
  head->removeWidget(edStandortKey);
  head->addWidget(edStandortKey, 2, 3);
  edAnlage = field(3, 0, QStringLiteral("Anlage:"), "edAnlage");
  edAnlageKey = field(3, 2, QString(), "edAnlageKey");
  head->removeWidget(edAnlageKey);
  head->addWidget(edAnlageKey, 3, 3);
  head->setColumnStretch(3, 1);
  top->addLayout(head);

  dxDBGrid = new TZRGrid(this);
  dxDBGrid->setObjectName(QStringLiteral("dxDBGrid"));
  auto column = [](const char* field, const QString& caption, bool visible, TZRGridColumn::TEditor editor) {
    TZRGridColumn c = TZRGridColumn::Of(QString::fromLatin1(field), caption, visible);
    c.Editor = editor;
    return c;
  };
  // Twelve columns in TColumn order. Hidden ones still carry data: Position is the row key by
  // which FLinks is searched, and Datenpfad holds the full path next to the shortened document
  // cell. Text columns are the two that CellEdited accepts.
  QVector<TZRGridColumn> columns = {
      column("Konto", QStringLiteral("Konto"), false, TZRGridColumn::None),
      column("StOrtNr", QStringLiteral("Standortnr."), false, TZRGridColumn::None),
      column("AnlNr", QStringLiteral("Anlagennr."), false, TZRGridColumn::None),
      column("lfdNr", QStringLiteral("Nr"), true, TZRGridColumn::None),
      column("Anlage", QStringLiteral("Anlagedatum"), true, TZRGridColumn::None),
      column("Dokument", QStringLiteral("Dokument"), true, TZRGridColumn::Text),
      column("Bemerkung", QStringLiteral("Bemerkung"), true, TZRGridColumn::Text),
      column("Dateitype", QStringLiteral("Dateityp"), true, TZRGridColumn::None),
      column("letzteAenderung", QStringLiteral("letzte Aenderung"), true, TZRGridColumn::None),
      column("Datenpfad", QStringLiteral("Datenpfad"), false, TZRGridColumn::None),
      column("istVerzeichnis", QStringLiteral("Verzeichnis_JN"), false, TZRGridColumn::None),
      column("Position", QStringLiteral("Position"), false, TZRGridColumn::None)};
  // The document cell shows the file name; its editor the whole path.
  columns[cDokument].Display = [](const QString& v) { return QFileInfo(QDir::fromNativeSeparators(v)).fileName(); };
  columns[cDokument].EditRaw = true;
  dxDBGrid->SetColumns(columns, QStringLiteral("Position"));
  // Indexed by TColumn. The three leading zeros stand for the hidden columns before cNr and are
  // never applied, because the loop starts at cNr (3) and ends at cAenderung (8), the last of the
  // nine entries.
  const int widths[] = {0, 0, 0, 35, 85, 200, 220, 120, 95};
  for (int c = cNr; c <= cAenderung; ++c) dxDBGrid->View()->setColumnWidth(c, widths[c]);
  // Double click is left out of the edit triggers because it opens the document. A click on an
  // already selected cell starts the editor instead.
  dxDBGrid->View()->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  dxDBGrid->setToolTip(QStringLiteral("Klick auf Dokument zeigt kompletten Pfad!\rKlick auf Pfad öffnet Dokument!\r"
                                      "Rechte Maustaste = weitere Funktionen"));
  // The row is looked up by key and not by its place on screen, so the colour stays with its link
  // when the grid is sorted or grouped. An invalid colour is returned for other columns, for
  // unknown keys and for links that still wait for a document.
  dxDBGrid->CellBackground = [this](const QString& key, int column) -> QColor {
    if (column != cDokument) return {};
    const int row = RowOfKey(key);
    if (row < 0 || FLinks[row].Dokument.isEmpty()) return {};
    return DocumentLinkRules::DocumentColour(FLinks[row].Dokument, FLinks[row].istVerzeichnis != 0);
  };
  dxDBGrid->OnCellEdited = [this](const QString& key, const QString& field, const QString& value) {
    return CellEdited(key, field, value);
  };
  dxDBGrid->OnDoubleClicked = [this] {
    if (dxDBGrid->View()->currentIndex().column() == cDokument) OpenCurrent();
  };
  // Returns true for the keys handled here and false for the rest. Ctrl+Insert is let through,
  // while Insert alone or with Shift makes a new link; Delete acts only together with Ctrl, so a
  // bare Delete removes no record.
  dxDBGrid->OnKey = [this](QKeyEvent* e) {
    const bool ctrlOnly = e->modifiers() == Qt::ControlModifier;
    if ((e->key() == Qt::Key_Insert || e->key() == Qt::Key_F2) && !ctrlOnly) {
      NewLink();
      return true;
    }
    if (e->key() == Qt::Key_Delete && ctrlOnly) {
      DeleteCurrent();
      return true;
    }
    return false;
  };
  // The context menu: own items first, the grid's group and column items renamed, the exports.
  QMenu* menu = dxDBGrid->ContextMenu();
  // Null when the menu is empty, in which case insertAction appends. Both own items are inserted
  // before this same action, so the search ends up above the delete item.
  QAction* first = menu->actions().value(0);
  auto* search = new QAction(QStringLiteral("Datei suchen"), menu);
  connect(search, &QAction::triggered, this, &TDocAnlZuOrd::FileSearch);
  auto* remove = new QAction(QStringLiteral("&Datensatz löschen "), menu);
  connect(remove, &QAction::triggered, this, &TDocAnlZuOrd::DeleteCurrent);
  menu->insertAction(first, search);
  menu->insertAction(first, remove);
  // The grid's items are found by their exact caption, ampersand included. A caption changed in
  // the grid makes the lookup return null, and the item then keeps its text or stays visible.
  if (QAction* a = dxDBGrid->MenuAction(QStringLiteral("Ansicht &öffnen"))) a->setText(QStringLiteral("Gruppierung &öffnen"));
  if (QAction* a = dxDBGrid->MenuAction(QStringLiteral("Ansicht &schliessen")))
    a->setText(QStringLiteral("Gruppierung &schliessen"));
  if (QAction* a = dxDBGrid->MenuAction(QStringLiteral("Automatische Tabellenbreite ein/aus"))) a->setVisible(false);
  // Each entry holds caption, format and whether only selected rows are meant. OnExport turns the
  // last value round, because Export asks for "all".
  dxDBGrid->SetExportItems({{QStringLiteral("HTML selektiert"), QStringLiteral("html"), true},
                            {QStringLiteral("HTML alle"), QStringLiteral("html"), false},
                            {QStringLiteral("Excel selektiert"), QStringLiteral("xlsx"), true},
                            {QStringLiteral("Excel alle"), QStringLiteral("xlsx"), false},
                            {QStringLiteral("Text selektiert"), QStringLiteral("text"), true},
                            {QStringLiteral("Text alle"), QStringLiteral("text"), false}});
  dxDBGrid->OnExport = [this](const TZRGrid::TExportItem& item) { Export(item.Format, !item.SelectedOnly); };
  top->addWidget(dxDBGrid, 1);

  ExplorerDrop1 = new TExplorerDrop(this);
  ExplorerDrop1->AllowFolders = true;
  // The viewport is the target because an item view receives its drag and drop events there, not
  // on the outer frame.
  ExplorerDrop1->SetDestinationControl(dxDBGrid->View()->viewport());
  ExplorerDrop1->OnDropped = [this](QObject*, const QStringList& files, int, int, int) { DroppedFiles(files); };

  auto* bottom = new QHBoxLayout;
  auto button = [this, bottom](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog push buttons are auto-default, so Enter could press one of them. Switching this
    // off keeps Enter for the grid and its cell editors.
    b->setAutoDefault(false);
    bottom->addWidget(b);
    return b;
  };
  TButtonExplorer = button(QStringLiteral("E&xplorer starten"), "TButtonExplorer");
  TButtonInfo = button(QStringLiteral("Datei&info"), "TButtonInfo");
  Suchen = button(QStringLiteral("&Dateien suchen"), "Suchen");
  CBZHoehe = new QCheckBox(QStringLiteral("Autom. &Zeilenhöhe"), this);
  CBZHoehe->setObjectName(QStringLiteral("CBZHoehe"));
  bottom->addWidget(CBZHoehe);
  bottom->addStretch(1);
  TButtonESC = button(QStringLiteral("Be&enden"), "TButtonESC");
  top->addLayout(bottom);
  // Matches the unchecked box: toggled is not emitted for the initial state, so the grid has to be
  // told once here.
  dxDBGrid->SetAutoRowHeight(false);

  connect(TButtonESC, &QPushButton::clicked, this, &QDialog::close);
  connect(TButtonExplorer, &QPushButton::clicked, this, &TDocAnlZuOrd::StartExplorer);
  connect(TButtonInfo, &QPushButton::clicked, this, &TDocAnlZuOrd::ShowFileInfo);
  connect(Suchen, &QPushButton::clicked, this, &TDocAnlZuOrd::FileSearch);
  connect(CBZHoehe, &QCheckBox::toggled, this, [this](bool on) { dxDBGrid->SetAutoRowHeight(on); });
  // Comes after the columns and their default widths are set, so that the stored layout has
  // columns to apply to. closeEvent saves under the same file and section name.
  dxDBGrid->LoadLayout(LinkGridIni(), QStringLiteral("DokZuordnungGRID"));
}

TDocAnlZuOrd::~TDocAnlZuOrd() = default;

void TDocAnlZuOrd::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous event comes from the window system, for example when a minimised window is
  // restored. Skipping it keeps the current row and avoids moving the window and reading the links
  // again.
  if (e->spontaneous()) return;
  FPosition->RestorePosition();
  // The device must be set before Reload, since Links() reads for the device last given. The host
  // therefore has to fill the header members before showing the window; later changes to them are
  // not picked up until it is shown again.
  if (FLogic) FLogic->SetDevice(ProjectNumber, SiteNumber, DeviceNumber);
  edProjekt->setText(QString::number(ProjectNumber));
  edSuchbegriff->setText(ProjectKey.left(15));
  edBetreiber->setText(OperatorAccount.left(15));
  edBetreiberKey->setText(OperatorKey.left(15));
  edStandort->setText(SiteNumber.left(15));
  edStandortKey->setText(SiteKey.left(15));
  edAnlage->setText(DeviceNumber.left(15));
  edAnlageKey->setText(DeviceKey.left(15));
  Reload();
  if (!FLinks.isEmpty()) dxDBGrid->SetCurrentKey(dxDBGrid->KeyAt(0), true);
  dxDBGrid->View()->setFocus();
}

void TDocAnlZuOrd::closeEvent(QCloseEvent* e) {
  dxDBGrid->SaveLayout(LinkGridIni(), QStringLiteral("DokZuordnungGRID"));
  FPosition->SavePosition();
  QDialog::closeEvent(e);
}

// Finds the FLinks index for a grid key, the decimal text of Position. An empty key, as with no
// current row, matches nothing and gives -1, so callers test for a negative row before indexing.
int TDocAnlZuOrd::RowOfKey(const QString& key) const {
  for (int i = 0; i < FLinks.size(); ++i)
    if (QString::number(FLinks[i].Position) == key) return i;
  return -1;
}

int TDocAnlZuOrd::CurrentRow() const { return RowOfKey(dxDBGrid->CurrentKey()); }

// Replaces FLinks as a whole. Row indexes and references into the old list are void afterwards, so
// callers keep a Position, a key or a copy across this call.
void TDocAnlZuOrd::Reload() {
  FLinks = FLogic ? FLogic->Links() : QVector<TDeviceLink>();
  FillGrid();
}

void TDocAnlZuOrd::FillGrid() {
  QVector<QStringList> rows;
  // Cells follow TColumn. Dokument is passed twice: once for the visible cell, which displays just
  // the file name, and once for the hidden path column.
  for (const TDeviceLink& l : FLinks)
    rows << QStringList{QString::number(ProjectNumber), SiteNumber, DeviceNumber, QString::number(l.lfdNr),
                        LinkDateText(l.Anlage), l.Dokument, l.Bemerkung, l.Dateitype, LinkDateText(l.letzteAenderung), l.Dokument,
                        QString::number(l.istVerzeichnis), QString::number(l.Position)};
  dxDBGrid->SetRows(rows);
}

// Puts the focus on the link with this number, or on the last one if the number is gone. After
// deleting link 2 of 4 the former link 3 has number 2 and gets the focus; after deleting link 4 of
// 4 no link has number 4, so the row of link 3 is taken. An empty list leaves the focus alone.
void TDocAnlZuOrd::FocusNumber(int number) {
  int target = -1;
  for (int i = 0; i < FLinks.size(); ++i)
    if (FLinks[i].lfdNr == number) target = i;
  if (target < 0) target = int(FLinks.size()) - 1;
  if (target >= 0) dxDBGrid->SetCurrentKey(QString::number(FLinks[target].Position), true);
}

// Adds a link without a path and remembers its Position in FNewLink. As long as that link is the
// current row, FileSearch writes the chosen file into it without asking whether to replace or
// append.
void TDocAnlZuOrd::NewLink() {
  if (!FLogic) return;
  TDeviceLink added;
  if (!FLogic->AddLink(QString(), &added)) {
    Messages::ShowError(FLogic->Error());
    return;
  }
  // The grid has to hold the new row before IndexOf can find it. Position and not the number
  // identifies it, since numbers change when an earlier link is deleted.
  Reload();
  FNewLink = added.Position;
  // The document cell of the new link takes the focus.
  const QModelIndex at = dxDBGrid->IndexOf(QString::number(added.Position));
  if (at.isValid()) {
    dxDBGrid->SetCurrentKey(QString::number(added.Position), true);
    dxDBGrid->View()->setCurrentIndex(at.siblingAtColumn(cDokument));
  }
}

// Makes one link for each dropped path. A failure is reported and the loop goes on with the next
// path, so part of a drop can succeed. The list is read once at the end, not after each file.
void TDocAnlZuOrd::DroppedFiles(const QStringList& paths) {
  if (!FLogic) return;
  TDeviceLink last;
  for (const QString& p : paths) {
    const QString path = QDir::toNativeSeparators(QFileInfo(p).absoluteFilePath());
    if (!FLogic->AddLink(path, &last)) Messages::ShowError(FLogic->Error());
  }
  // A drop ends the wait of a link made by NewLink: that link stays in the list, but the next
  // FileSearch asks before writing to it.
  FNewLink = 0;
  Reload();
  // Position starts at 0, which means that no link was filled in. Otherwise the last added link
  // gets the focus and its folder is remembered.
  if (last.Position) {
    dxDBGrid->SetCurrentKey(QString::number(last.Position), true);
    RememberExplorerPath(last.Dokument);
  }
}

void TDocAnlZuOrd::RememberExplorerPath(const QString& path) {
  // absolutePath gives the folder that contains the entry, also when the entry is itself a folder:
  // D:/Plans/Pump.pdf and D:/Plans/Pumps both remember D:/Plans.
  const QString folder = QFileInfo(QDir::fromNativeSeparators(path)).absolutePath();
  TIniFile ini(LinkPlacementIni());
  if (folder.trimmed().isEmpty() || folder == ini.ReadString(QStringLiteral("DocZuOrd"), QStringLiteral("lastExplorerPfad"), QString()))
    return;
  ini.WriteString(QStringLiteral("DocZuOrd"), QStringLiteral("lastExplorerPfad"), folder);
}

QString TDocAnlZuOrd::ExplorerPath() const {
  const TIniFile ini(LinkPlacementIni());
  // Tests whether the entry exists, not whether it has text. An existing but empty entry is
  // returned as it is, and StartExplorer then reports the folder as missing.
  if (ini.ValueExists(QStringLiteral("DocZuOrd"), QStringLiteral("lastExplorerPfad")))
    return ini.ReadString(QStringLiteral("DocZuOrd"), QStringLiteral("lastExplorerPfad"), QString());
  return BTRVI::Pfad[5];
}

void TDocAnlZuOrd::StartExplorer() {
  const QString folder = ExplorerPath();
  if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) {
    Messages::ShowError(QStringLiteral("Der Ordner \"%1\" ist nicht vorhanden.").arg(folder));
    return;
  }
  TShell::OpenFolder(folder);
}

void TDocAnlZuOrd::FileSearch() {
  if (!FLogic) return;
  // A file dialog can change the working directory of the process on Windows. It is put back right
  // after the dialog, before the cancel test, so that relative paths elsewhere keep their meaning
  // in both cases.
  const QString saved = QDir::currentPath();
  const QString file = PickFile ? PickFile(ExplorerPath())
                                : QFileDialog::getOpenFileName(this, QStringLiteral(" Datei suchen"), ExplorerPath(),
                                                               QStringLiteral("Alle Dateien (*.*)"));
  QDir::setCurrent(saved);
  // Cancelling leaves FNewLink set, so the search can be started again for the same waiting link.
  if (file.isEmpty()) return;
  const QString path = QDir::toNativeSeparators(file);
  const int row = CurrentRow();
  bool ok = true;
  // Both conditions matter: a link is waiting and it is still the current row. If the user has
  // moved to another row, the question below decides instead. Passing false leaves the change date
  // out, because this is the first document of the link.
  if (FNewLink && row >= 0 && FLinks[row].Position == FNewLink) {
    ok = FLogic->SetDocument(FNewLink, path, false);
  } else {
    const int answer = Messages::MessageDlg(
        QStringLiteral("Dokumentenzuordnung ersetzen/eintragen? = Ja\rDokumentenzuordnung in der Tabelle anhängen = Nein!"),
        TMsgDlgType::mtConfirmation, mbYesNoCancel);
    if (answer == mrCancel) return;
    // Yes replaces the document of the current row and sets its change date. No appends a link,
    // and so does Yes when there is no current row to replace.
    if (answer == mrYes && row >= 0) ok = FLogic->SetDocument(FLinks[row].Position, path, true);
    else ok = FLogic->AddLink(path);
  }
  if (!ok) Messages::ShowError(FLogic->Error());
  FNewLink = 0;
  // Taken before Reload so that the same link is current again afterwards. An appended link
  // therefore does not take the focus.
  const QString key = dxDBGrid->CurrentKey();
  Reload();
  if (!key.isEmpty()) dxDBGrid->SetCurrentKey(key, true);
  RememberExplorerPath(path);
}

void TDocAnlZuOrd::DeleteCurrent() {
  const int row = CurrentRow();
  if (row < 0 || !FLogic) return;
  if (Messages::MessageDlg(QStringLiteral("Datensatz löschen?"), TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;
  // A copy, because Reload replaces FLinks while the number and the path of this link are still
  // needed for the focus and for the question about the file.
  const TDeviceLink link = FLinks[row];
  if (!FLogic->DeleteLink(link.Position)) Messages::ShowError(FLogic->Error());
  FNewLink = 0;
  Reload();
  FocusNumber(link.lfdNr);
  // An empty question means there is nothing to ask about the file itself, and the method ends
  // here. Moving the file to the trash thus needs its own confirmation after the one for the
  // record.
  const QString question = DocumentLinkRules::DeleteFileQuestion(QDir::fromNativeSeparators(link.Dokument));
  if (question.isEmpty()) return;
  if (Messages::MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes &&
      !TShell::MoveToTrash(QDir::fromNativeSeparators(link.Dokument)))
    Messages::ShowError(QStringLiteral("Die Datei konnte nicht in den Papierkorb verschoben werden:\r\r") + link.Dokument);
  // Other links may name the file just moved. Their colour depends on the file system and not on
  // the record, so it is worked out anew without reading the links again.
  dxDBGrid->RefreshBackgrounds();
}

void TDocAnlZuOrd::OpenCurrent() {
  const int row = CurrentRow();
  if (row < 0) return;
  // Qt file functions expect forward slashes, so the converted path is used for them, while the
  // messages show the path as it is stored.
  const QString path = QDir::fromNativeSeparators(FLinks[row].Dokument);
  if (path.isEmpty()) return;
  // A stored path naming a program is never started.
  if (DocumentLinkRules::IsProgram(path)) {
    Messages::ShowError(DocumentLinkRules::ProgramRefusedText(FLinks[row].Dokument));
    return;
  }
  const QFileInfo info(path);
  if (!info.exists()) {
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" ist nicht vorhanden.").arg(FLinks[row].Dokument));
    return;
  }
  // A link can name a folder or a file. The file system decides here, not the stored
  // istVerzeichnis.
  if (info.isDir()) TShell::OpenFolder(path);
  else TShell::OpenFile(path);
}

void TDocAnlZuOrd::ShowFileInfo() {
  const int row = CurrentRow();
  if (row < 0) return;
  Messages::ShowInformation(DocumentLinkRules::FileInfoText(FLinks[row].Dokument), QStringLiteral("Dateiinfo"));
}

// Writes an edited cell through the logic. True means the value was stored; false covers an
// unchanged path, a declined question, a column that cannot be edited and a failed write, which is
// also reported.
bool TDocAnlZuOrd::CellEdited(const QString& key, const QString& field, const QString& value) {
  const int row = RowOfKey(key);
  if (row < 0 || !FLogic) return false;
  bool ok = true;
  if (field == QLatin1String("Dokument")) {
    const QString path = value.trimmed();
    // Compared after trimming, so blanks added around the path are no change and raise no
    // question.
    if (path == FLinks[row].Dokument) return false;
    // The renaming guard goes with the document column wherever the user put it.
    if (!FLinks[row].Dokument.isEmpty() &&
        Messages::MessageDlg(QStringLiteral("Der Dokumentenname wurde geändert!\rDie Zuweisung kann hierdurch verloren "
                                            "gehen!\r\rWollen Sie das zulassen?!"),
                             TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
      return false;
    ok = FLogic->SetDocument(FLinks[row].Position, path, false);
  } else if (field == QLatin1String("Bemerkung")) {
    ok = FLogic->SetRemark(FLinks[row].Position, value);
  } else {
    return false;
  }
  if (!ok) {
    Messages::ShowError(FLogic->Error());
    return false;
  }
  // The grid is still finishing its edit when this handler runs, so its rows are replaced only
  // after control is back in the event loop. The key is captured by value because the reference
  // ends with the call, and passing this as context drops the timer if the window is destroyed
  // first.
  QTimer::singleShot(0, this, [this, key] {
    Reload();
    dxDBGrid->SetCurrentKey(key, true);
  });
  return true;
}

namespace {
// QSaveFile writes to a temporary file and puts it in place on commit. A failed open or a short
// write stops the chain before commit, so an existing file of that name is kept.
bool LinkWriteWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}
}  // namespace

// Any format other than "xlsx" and "text" is written as HTML. The chosen rows and their captions
// come from the grid, so they are fetched before the target is asked for.
void TDocAnlZuOrd::Export(const QString& format, bool all) {
  QString name = QStringLiteral("Dokumentenzuordnung.htm"), filter = QStringLiteral("HTML File (*.htm *.html)");
  if (format == QLatin1String("xlsx")) {
    name = QStringLiteral("Dokumentenzuordnung.xlsx");
    filter = QStringLiteral("Excel-Arbeitsmappe (*.xlsx)");
  } else if (format == QLatin1String("text")) {
    name = QStringLiteral("Dokumentenzuordnung.txt");
    filter = QStringLiteral("Textdatei (*.txt)");
  }
  QStringList captions;
  const QVector<QStringList> rows = dxDBGrid->ExportRows(all, captions);
  QString target;
  // With SaveFile set neither the desktop question nor the dialog appears. An empty target means
  // cancelled on each of these ways, and nothing is written.
  if (SaveFile) {
    target = SaveFile(name, filter);
  } else {
    if (Messages::MessageDlg(DocumentLinkRules::DesktopQuestion(name), TMsgDlgType::mtInformation, mbYesNo) == mrYes)
      target = DocumentLinkRules::DesktopTarget(name);
    // No desktop folder: the save dialog as for No.
    if (target.isEmpty())
      target = QFileDialog::getSaveFileName(this, QString(), BTRVI::RootPath + QStringLiteral("DATA/") + name, filter);
  }
  if (target.isEmpty()) return;
  bool ok = false;
  if (format == QLatin1String("xlsx")) ok = GridExport::WriteXlsx(target, captions, rows);
  else if (format == QLatin1String("text")) ok = LinkWriteWhole(target, GridExport::TextTable(captions, rows).toUtf8());
  else ok = LinkWriteWhole(target, GridExport::HtmlTable(QStringLiteral("Dokumentenzuordnung"), captions, rows).toUtf8());
  if (!ok) Messages::ShowError(QStringLiteral("Die Datei konnte nicht geschrieben werden:\r\r") + target);
}
