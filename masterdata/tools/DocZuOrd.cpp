/*
 * Keeps the links from an owner, such as a customer or a project, to files and folders, and shows
 * them in a dialog. TDocZuOrdLogic reads and changes the link table and leaves its error text in
 * Error(); TDocZuOrd does the asking, the display and the export. The window holds the last read
 * links in FShown, and each link's grid row points back into that list, so a change to the table
 * is followed by Reload, which fills both again. SetOwner comes before OpenTables, because opening
 * already loads the owner's links.
 */
#include "DocZuOrd.h"
#include "SearchWindows.h"

#include "BTRVDatabase.h"
#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DocumentLinkRules.h"
#include "ExplorerDrop.h"
#include "FormPosition.h"
#include "GridExport.h"
#include "IniFile.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TShell.h"
#include "TableDesign.h"
#include "TableText.h"
#include "ZRFunctions.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {


TDocLink ReadLink(btrv::TBTRVTable& t) {
  TDocLink l;
  l.KZ = TrimmedText(t, "KZ");
  l.Konto = TrimmedText(t, "Konto");
  l.KommNr = TrimmedText(t, "KommNr");
  l.Kategorie = TrimmedText(t, "Kategorie");
  l.lfdNr = t.FieldByName(QStringLiteral("lfdNr")).AsInteger();
  l.Anlage = t.FieldByName(QStringLiteral("Anlage")).AsDateTime().date();
  l.letzteAenderung = t.FieldByName(QStringLiteral("letzteAenderung")).AsDateTime().date();
  l.Dokument = TrimmedText(t, "Dokument");
  l.Bemerkung = TrimmedText(t, "Bemerkung");
  l.Dateitype = TrimmedText(t, "Dateitype");
  l.istVerzeichnis = t.FieldByName(QStringLiteral("istVerzeichnis")).AsInteger();
  // The record address outlives the table cursor: later changes find the link by it, even after
  // Links() has moved on.
  l.Position = t.GetPosition();
  return l;
}

QDateTime Today() { return QDateTime(QDate::currentDate(), QTime(0, 0)); }

}  // namespace

// A project owns a link by KommNr alone, whatever customer it is filed under. For the other kinds
// both KZ and Konto have to match. Konto and KommNr are trimmed on both sides, so padding does not
// count.
bool TDocZuOrdLogic::InOwner(btrv::TBTRVTable& t) const {
  if (FOwner.Kind == QLatin1String("F")) return TrimmedText(t, "KommNr") == FOwner.KommNr.trimmed();
  return TrimmedText(t, "KZ") == FOwner.Kind && TrimmedText(t, "Konto") == FOwner.Konto.trimmed();
}

// Moves the cursor of the shared table and switches off its filter; callers therefore go back to a
// link by its saved position.
QVector<TDocLink> TDocZuOrdLogic::Links() {
  QVector<TDocLink> links;
  FLinks.SetFiltered(false);
  FLinks.SetIndexName(FLinks.IndexDefs().IndexNameByNumber(0));
  if (FOwner.Kind == QLatin1String("F")) {
    // Projects are no part of the key: every link is compared by value.
    for (FLinks.First(); !FLinks.Eof(); FLinks.Next())
      if (InOwner(FLinks)) links << ReadLink(FLinks);
    return links;
  }
  // Index 0 sorts by KZ and Konto first, so the owner's links lie together: the search starts at
  // the first one and stops at the first link of another owner. If nothing lies at or behind the
  // key, the list is empty.
  if (!FLinks.GetGreaterOrEqual({FOwner.Kind, FOwner.Konto.trimmed()})) return links;
  for (; !FLinks.Eof() && InOwner(FLinks); FLinks.Next()) links << ReadLink(FLinks);
  return links;
}

// The rules both document windows share.
QString TDocZuOrdLogic::CheckPath(const QString& path) { return DocumentLinkRules::CheckPath(path); }

QString TDocZuOrdLogic::FileType(const QString& path, bool* isFolder) { return DocumentLinkRules::FileType(path, isFolder); }

QColor TDocZuOrdLogic::DocumentColour(const TDocLink& link) {
  return DocumentLinkRules::DocumentColour(link.Dokument, link.istVerzeichnis != 0);
}

QString TDocZuOrdLogic::DeleteFileQuestion(const TDocLink& link) { return DocumentLinkRules::DeleteFileQuestion(link.Dokument); }

// Runs a change and turns an exception into FError and false, so the lambdas can simply throw.
// Aborting a transaction is left to the caller, as only DeleteLink has one open.
bool TDocZuOrdLogic::Write(const std::function<void()>& change) {
  FError.clear();
  try {
    change();
    return true;
  } catch (const std::exception& e) {
    // A failed Post can leave the table in insert or edit state, and it has to return to browse
    // before the next use. Should Cancel throw too, that is swallowed and the first error is the
    // one reported.
    try {
      if (FLinks.State() != btrv::dsBrowse) FLinks.Cancel();
    } catch (const std::exception&) {
    }
    FError = QString::fromUtf8(e.what());
    return false;
  }
}

bool TDocZuOrdLogic::AddLink(const QString& path) {
  // An empty text from CheckPath means the path is accepted; otherwise it is the message for the
  // user.
  FError = CheckPath(path);
  if (!FError.isEmpty()) return false;
  const QVector<TDocLink> links = Links();
  int next = 1;
  // One above the highest number, not the count: 1, 2, 5 gives 6, and an empty list gives 1.
  for (const TDocLink& l : links) next = std::max(next, l.lfdNr + 1);
  bool folder = false;
  const QString type = FileType(path, &folder);
  return Write([&] {
    FLinks.Insert();
    FLinks.FieldByName(QStringLiteral("KZ")).SetAsString(FOwner.Kind);
    FLinks.FieldByName(QStringLiteral("Konto")).SetAsString(FOwner.Konto.trimmed());
    FLinks.FieldByName(QStringLiteral("KommNr")).SetAsString(FOwner.KommNr.trimmed());
    FLinks.FieldByName(QStringLiteral("lfdNr")).SetAsInteger(next);
    FLinks.FieldByName(QStringLiteral("Anlage")).SetAsDateTime(Today());
    FLinks.FieldByName(QStringLiteral("Dokument")).SetAsString(path);
    FLinks.FieldByName(QStringLiteral("Dateitype")).SetAsString(type.left(80));
    FLinks.FieldByName(QStringLiteral("istVerzeichnis")).SetAsInteger(folder ? 1 : 0);
    FLinks.Post();
  });
}

// Keeps number, creation date and remark of the link and swaps only the document with its type and
// folder flag. letzteAenderung is stamped here, while AddLink sets Anlage.
bool TDocZuOrdLogic::ReplaceDocument(uint32_t position, const QString& path) {
  FError = CheckPath(path);
  if (!FError.isEmpty()) return false;
  bool folder = false;
  const QString type = FileType(path, &folder);
  return Write([&] {
    // The link may have been deleted elsewhere since it was shown. The throw ends in Write, which
    // makes it the error text.
    if (!FLinks.GotoPosition(position)) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
    FLinks.Edit();
    FLinks.FieldByName(QStringLiteral("Dokument")).SetAsString(path);
    FLinks.FieldByName(QStringLiteral("letzteAenderung")).SetAsDateTime(Today());
    FLinks.FieldByName(QStringLiteral("Dateitype")).SetAsString(type.left(80));
    FLinks.FieldByName(QStringLiteral("istVerzeichnis")).SetAsInteger(folder ? 1 : 0);
    FLinks.Post();
  });
}

// Deletes one link and closes the gap in the numbers: of 1, 2, 3, 4 without 2, the old 3 becomes 2
// and the old 4 becomes 3. The list is read first, since it supplies both the number of the
// deleted link and the positions of its followers.
bool TDocZuOrdLogic::DeleteLink(uint32_t position) {
  FError.clear();
  QVector<TDocLink> links;
  try {
    links = Links();
  } catch (const std::exception& e) {
    FError = QString::fromUtf8(e.what());
    return false;
  }
  int deleted = -1;
  for (const TDocLink& l : links)
    if (l.Position == position) deleted = l.lfdNr;
  if (deleted < 0) {
    FError = QStringLiteral("Die Zuordnung ist nicht mehr vorhanden.");
    return false;
  }
  btrv::TBTRVDatabase& db = FLinks.Database() ? *FLinks.Database() : btrv::DefaultDatabase();
  // Delete and renumbering belong together; without the transaction a failure halfway would leave
  // a gap or only some of the numbers moved.
  const int16_t begun = db.StartTransaction();
  if (begun != 0) {
    FError = QStringLiteral("Die Transaktion konnte nicht begonnen werden. Status: ") + QString::number(begun);
    return false;
  }
  const bool done = Write([&] {
    if (!FLinks.GotoPosition(position)) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
    FLinks.Delete();
    for (const TDocLink& l : links) {
      if (l.lfdNr <= deleted) continue;
      // Each follower is fetched by its saved position, so the loop does not depend on where
      // Delete or Post leaves the cursor. A follower that is missing throws and so undoes the
      // whole change.
      if (!FLinks.GotoPosition(l.Position)) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
      FLinks.Edit();
      FLinks.FieldByName(QStringLiteral("lfdNr")).SetAsInteger(l.lfdNr - 1);
      FLinks.Post();
    }
  });
  // Write has already set FError, so the text is left as it is.
  if (!done) {
    db.AbortTransaction();
    return false;
  }
  const int16_t ended = db.EndTransaction();
  if (ended != 0) {
    // A failed end may leave the transaction open, so it is aborted before the status is reported.
    db.AbortTransaction();
    FError = QStringLiteral("Die Transaktion konnte nicht abgeschlossen werden. Status: ") + QString::number(ended);
    return false;
  }
  return true;
}

bool TDocZuOrdLogic::AssignProject(uint32_t position, const QString& kommNr, const QString& projectCustomer) {
  FError.clear();
  // Only a customer window can judge whether the project fits; for other kinds the project is
  // assigned unasked.
  if (FOwner.Kind == QLatin1String("D") && projectCustomer.trimmed() != FOwner.Konto.trimmed()) {
    const QString question = QStringLiteral(
        "Das ausgewählte Projekt gehört nicht zum geöffneten Kunden!\rSoll das Projekt trotzdem zugewiesen werden?");
    // A refusal, or a missing Confirm, returns false with FError empty. ChooseProject tells it
    // from a real failure by that and stays silent.
    if (!Confirm || !Confirm(question)) return false;
  }
  return Write([&] {
    if (!FLinks.GotoPosition(position)) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
    FLinks.Edit();
    FLinks.FieldByName(QStringLiteral("KommNr")).SetAsString(kommNr.trimmed());
    FLinks.Post();
  });
}

// The exports are the grids' common ones.
QString TDocZuOrdLogic::HtmlTable(const QStringList& captions, const QVector<QStringList>& rows) {
  return GridExport::HtmlTable(QStringLiteral("Dokumentenzuordnung"), captions, rows);
}

QString TDocZuOrdLogic::TextTable(const QStringList& captions, const QVector<QStringList>& rows) {
  return GridExport::TextTable(captions, rows);
}

bool TDocZuOrdLogic::WriteXlsx(const QString& path, const QStringList& captions, const QVector<QStringList>& rows) {
  return GridExport::WriteXlsx(path, captions, rows);
}

// ---------------------------------------------------------------------------------------------

namespace {
// The order has to match Cells() and ColumnCaptions(), whose lists are indexed by these values.
// The columns from cLfdNr on start hidden; cLfdNr also carries the link's index for the grid, so
// it is needed even when nobody sees it.
enum TColumn { cAnlage, cDokument, cBemerkung, cDateityp, cAenderung, cLfdNr, cKonto, cProjekt, cKategorie, cVerz, cCount };
// Years up to 1900 count as no date: 30.12.1899 gives an empty cell, 01.01.1901 is shown.
QString DateText(const QDate& d) { return d.isValid() && d.year() > 1900 ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }
// Gives only the file name of the document; the full path is in the tooltip, and RowsToExport puts
// it back in.
QStringList Cells(const TDocLink& l) {
  return {DateText(l.Anlage), QFileInfo(l.Dokument).fileName(), l.Bemerkung, l.Dateitype, DateText(l.letzteAenderung),
          QString::number(l.lfdNr), l.Konto, l.KommNr, l.Kategorie, QString::number(l.istVerzeichnis)};
}
QString GridIni() { return BTRVI::UserDataDir + QStringLiteral("KZDoczuordnung.INI"); }
QString PlacementIni() { return BTRVI::UserDataDir + QStringLiteral("_KZGRID.INI"); }
}  // namespace

QStringList TDocZuOrd::ColumnCaptions() {
  return {QStringLiteral("Anlage"), QStringLiteral("Dokument"), QStringLiteral("Bemerkung"), QStringLiteral("Dateityp"),
          QStringLiteral("letzteAenderung"), QStringLiteral("lfdNr"), QStringLiteral("Konto"), QStringLiteral("Projekt"),
          QStringLiteral("Kategorie"), QStringLiteral("istVerzeichnis")};
}

// Builds the widgets and reads the saved layout; no table is touched until OpenTables. Without a
// module the global one is used.
TDocZuOrd::TDocZuOrd(QWidget* parent, btrv::TDM_Btrieve* module)
    : QDialog(parent), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("DocZuOrd"));
  setWindowTitle(QStringLiteral("Dokumentenzuordnung"));
  setMinimumSize(660, 400);
  auto* top = new QVBoxLayout(this);
  L_Owner = new QLabel(this);
  top->addWidget(L_Owner);
  L_Projekt = new QLabel(this);
  top->addWidget(L_Projekt);

  Grid = new QTreeView(this);
  Model = new QStandardItemModel(0, cCount, this);
  Model->setHorizontalHeaderLabels(ColumnCaptions());
  Grid->setModel(Model);
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setRootIsDecorated(true);
  Grid->setToolTip(QStringLiteral(
      "Klick auf Dokument zeigt kompletten Pfad!\rKlick auf Pfad öffnet Dokument!\rRechte Maustaste = weitere Funktionen"));
  for (int c = cLfdNr; c < cCount; ++c) Grid->setColumnHidden(c, true);
  top->addWidget(Grid, 1);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const QString& text, const QString& hint) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    buttons->addWidget(b);
    return b;
  };
  B_Suchen = button(QStringLiteral("&Suchen"), QStringLiteral("Zuordnung einer Datei!"));
  B_Explorer = button(QStringLiteral("E&xplorer"), QStringLiteral("Explorer starten und Datei oder Verzeichnis in die Tabelle ziehen!|Explorer starten und Datei oder Verzeichnis in die Tabelle ziehen!"));
  B_Dateiinfo = button(QStringLiteral("Datei&info"), QStringLiteral("Dateiinformationen anzeigen!|Dateiinformationen anzeigen!"));
  B_Projekt = button(QStringLiteral("Projekt"), QStringLiteral("Projekt zuweisen"));
  B_Zeilenhoehe = button(QStringLiteral("Autom. &Zeilenhöhe"), QStringLiteral("Zeilenhöhe automatisch anpassen!"));
  B_Zeilenhoehe->setCheckable(true);
  buttons->addStretch();
  B_Beenden = button(QStringLiteral("Be&enden"), QStringLiteral("Programm beenden!|Programm beenden!"));
  top->addLayout(buttons);

  connect(B_Beenden, &QPushButton::clicked, this, [this] { close(); });
  connect(B_Suchen, &QPushButton::clicked, this, &TDocZuOrd::FileSearch);
  connect(B_Dateiinfo, &QPushButton::clicked, this, &TDocZuOrd::ShowFileInfo);
  connect(B_Projekt, &QPushButton::clicked, this, &TDocZuOrd::ChooseProject);
  connect(B_Explorer, &QPushButton::clicked, this, [this] { TShell::OpenFolder(FLastExplorerPfad); });
  // Wrapped text needs rows of different height; with uniform heights the tree would give each row
  // the height of the first.
  connect(B_Zeilenhoehe, &QPushButton::toggled, this, [this](bool on) { Grid->setWordWrap(on); Grid->setUniformRowHeights(!on); });
  // The first click on the document cell swaps the file name for the full path, a click on the
  // path opens the document. A group heading has no number stored, so toInt gives 0, the row
  // becomes -1 and the click is ignored.
  connect(Grid, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    const int row = index.sibling(index.row(), cLfdNr).data(Qt::UserRole).toInt() - 1;
    if (row < 0 || row >= FShown.size()) return;
    if (index.column() == cDokument) {
      if (index.data(Qt::DisplayRole).toString() == FShown[row].Dokument)
        TShell::OpenFile(FShown[row].Dokument);
      else
        Model->itemFromIndex(index)->setText(FShown[row].Dokument);
    }
  });
  connect(Grid, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
    const int row = CurrentLinkRow();
    if (row >= 0) TShell::OpenFile(FShown[row].Dokument);
  });

  ContextMenu = new QMenu(this);
  ContextMenu->addAction(QStringLiteral("Datei suchen"), this, &TDocZuOrd::FileSearch);
  ContextMenu->addAction(QStringLiteral("&Datensatz löschen "), this, &TDocZuOrd::DeleteCurrent);
  ContextMenu->addSeparator();
  ContextMenu->addAction(QStringLiteral("Gruppierung &öffnen"), Grid, &QTreeView::expandAll);
  ContextMenu->addAction(QStringLiteral("Gruppierung &schliessen"), Grid, &QTreeView::collapseAll);
  QMenu* columns = ContextMenu->addMenu(QStringLiteral("&Spalteneditor"));
  const QStringList captions = ColumnCaptions();
  for (int c = 0; c < cCount; ++c) {
    QAction* a = columns->addAction(captions[c]);
    a->setCheckable(true);
    // The ticks are set afresh at each opening, since a restored header state can also hide or
    // show columns.
    connect(columns, &QMenu::aboutToShow, a, [this, a, c] { a->setChecked(!Grid->isColumnHidden(c)); });
    connect(a, &QAction::toggled, this, [this, c](bool on) { Grid->setColumnHidden(c, !on); });
  }
  QMenu* group = ContextMenu->addMenu(QStringLiteral("Gruppieren nach"));
  group->addAction(QStringLiteral("(keine Gruppierung)"), this, [this] { SetGroupColumn(-1); });
  for (int c = 0; c < cCount; ++c) group->addAction(captions[c], this, [this, c] { SetGroupColumn(c); });
  ContextMenu->addSeparator();
  QAction* save = ContextMenu->addAction(QStringLiteral("Speichern als"));
  save->setEnabled(false);
  ContextMenu->addAction(QStringLiteral("HTML selektiert"), this, [this] { ExportHtml(false); });
  ContextMenu->addAction(QStringLiteral("HTML alle"), this, [this] { ExportHtml(true); });
  ContextMenu->addAction(QStringLiteral("Excel selektiert"), this, [this] { ExportExcel(false); });
  ContextMenu->addAction(QStringLiteral("Excel alle"), this, [this] { ExportExcel(true); });
  ContextMenu->addAction(QStringLiteral("Text selektiert"), this, [this] { ExportText(false); });
  ContextMenu->addAction(QStringLiteral("Text alle"), this, [this] { ExportText(true); });
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid, &QTreeView::customContextMenuRequested, this,
          [this](const QPoint& at) { ContextMenu->popup(Grid->viewport()->mapToGlobal(at)); });

  Drop = new TExplorerDrop(this);
  Drop->AllowFolders = true;
  Drop->SetDestinationControl(Grid->viewport());
  Drop->OnDropped = [this](QObject*, const QStringList& files, int, int, int) { DroppedFiles(files); };

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = PlacementIni();
  FPosition->Bereich = QStringLiteral("DocZuOrd");
  FLastExplorerPfad = TIniFile(PlacementIni()).ReadString(QStringLiteral("DocZuOrd"), QStringLiteral("lastExplorerPfad"), BTRVI::Pfad[1]);
  const QString state = TIniFile(GridIni()).ReadString(QStringLiteral("DokZuordnungGRID"), QStringLiteral("Header"), QString());
  // Comes after the columns are hidden above, so a saved layout wins over the default.
  if (!state.isEmpty()) Grid->header()->restoreState(QByteArray::fromBase64(state.toLatin1()));
  FGroupColumn = TIniFile(GridIni()).ReadInteger(QStringLiteral("DokZuordnungGRID"), QStringLiteral("Gruppe"), -1);
}

TDocZuOrd::~TDocZuOrd() {
  // An exception leaving a destructor would end the program, so a failed Close is dropped.
  try {
    if (FLinks && FLinks->Active()) FLinks->Close();
  } catch (const std::exception&) {
  }
}

// May come before or after the tables are opened: the owner is kept in FOwner for OpenTables and
// handed on at once if the logic exists. The list itself is not read again here.
void TDocZuOrd::SetOwner(const TDocOwner& owner) {
  FOwner = owner;
  if (FLogic) FLogic->SetOwner(owner);
  QString text = owner.Kind == QLatin1String("F") ? QStringLiteral("Projekt ") + owner.KommNr.trimmed() + QStringLiteral(" ") + owner.Baustelle
                                                 : owner.Konto + QStringLiteral(" ") + owner.Names.join(QLatin1Char(' '));
  L_Owner->setText(text.simplified());
}

void ShowDocZuOrd(QWidget* parent, const TDocOwner& owner) {
  TDocZuOrd links(parent);
  links.SetOwner(owner);
  if (links.OpenTables()) links.exec();
}

// May be called repeatedly; once open it returns at once. FOpen is set as the last step, so after
// a failure the next call tries everything again.
bool TDocZuOrd::OpenTables() {
  if (FOpen) return true;
  try {
    if (!FModule) throw std::runtime_error("Das Datenmodul fehlt.");
    FLinks = std::make_unique<btrv::TBTRVTable>();
    MasterDataTables::DesignFromDefinition(*FLinks, "BAZ_Table");
    FModule->OpenTableByNumber(64, *FLinks);
    // Reading never waits for another workstation's lock; a write on a locked link fails.
    FLinks->SetLockFlags({});
    FLogic = std::make_unique<TDocZuOrdLogic>(*FLinks);
    FLogic->SetOwner(FOwner);
    FLogic->Confirm = [](const QString& q) { return Messages::AskYesNo(q); };
    FOpen = true;
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
    return false;
  }
  Reload();
  Grid->setFocus();
  return true;
}

// After a failed read the list is emptied, so that the grid shows no links whose positions may be
// out of date.
void TDocZuOrd::Reload() {
  if (!FOpen) return;
  try {
    FShown = FLogic->Links();
  } catch (const std::exception& e) {
    FShown.clear();
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  FillModel();
}

void TDocZuOrd::SetGroupColumn(int column) {
  FGroupColumn = column >= 0 && column < cCount ? column : -1;
  FillModel();
}

void TDocZuOrd::FillModel() {
  // Removes the rows but keeps the column headings, which clear() would drop as well.
  Model->removeRows(0, Model->rowCount());
  QMap<QString, QStandardItem*> groups;
  for (int i = 0; i < FShown.size(); ++i) {
    const TDocLink& l = FShown[i];
    QList<QStandardItem*> items;
    for (const QString& v : Cells(l)) items << new QStandardItem(v);
    // Stored from 1, because toInt gives 0 for an item without a number. The link stays findable
    // when the grid is grouped, where the visible row number says nothing about FShown.
    items[cLfdNr]->setData(i + 1, Qt::UserRole);
    items[cDokument]->setToolTip(l.Dokument);
    const QColor colour = TDocZuOrdLogic::DocumentColour(l);
    if (colour.isValid()) items[cDokument]->setBackground(colour);
    if (FGroupColumn < 0) {
      Model->appendRow(items);
      continue;
    }
    const QString key = items[FGroupColumn]->text();
    // A reference into the map: a new key gives a null pointer, and assigning parent below also
    // stores the heading for the next link of that group.
    QStandardItem*& parent = groups[key];
    if (!parent) {
      parent = new QStandardItem(ColumnCaptions()[FGroupColumn] + QStringLiteral(": ") + key);
      QList<QStandardItem*> head{parent};
      for (int c = 1; c < cCount; ++c) head << new QStandardItem;
      Model->appendRow(head);
    }
    parent->appendRow(items);
  }
  Grid->expandAll();
  ShowProject(nullptr);
}

// Gives the index into FShown, not the visible row. -1 stands for no current row and for a group
// heading.
int TDocZuOrd::CurrentLinkRow() const {
  const QModelIndex index = Grid->currentIndex();
  if (!index.isValid()) return -1;
  const int row = index.sibling(index.row(), cLfdNr).data(Qt::UserRole).toInt() - 1;
  return row >= 0 && row < FShown.size() ? row : -1;
}

void TDocZuOrd::ShowProject(const TDocLink*) {
  // The document headers are not readable here yet; the project fields stay empty.
  L_Projekt->clear();
}

// Each path is added on its own, so a refused one is reported and the rest still go in.
void TDocZuOrd::DroppedFiles(const QStringList& files) {
  if (!OpenTables()) return;
  for (const QString& path : files)
    if (!FLogic->AddLink(QDir::toNativeSeparators(path))) Messages::ShowError(FLogic->Error());
  if (!files.isEmpty()) {
    const QString folder = QFileInfo(files.last()).absolutePath();
    if (folder != FLastExplorerPfad) {
      FLastExplorerPfad = folder;
      TIniFile(PlacementIni()).WriteString(QStringLiteral("DocZuOrd"), QStringLiteral("lastExplorerPfad"), folder);
    }
  }
  Reload();
}

void TDocZuOrd::ChooseProject() {
  const int row = CurrentLinkRow();
  if (row < 0 || !OpenTables()) return;
  const uint32_t position = FShown[row].Position;
  TSearchFktCall call;
  if (!ShowSearchFkt(this, call)) return;
  if (!FLogic->AssignProject(position, call.KommNr, call.Konto)) {
    if (!FLogic->Error().isEmpty()) Messages::ShowError(FLogic->Error());
    return;
  }
  Reload();
}

void TDocZuOrd::DeleteCurrent() {
  const int row = CurrentLinkRow();
  if (row < 0) return;
  if (!Messages::AskYesNo(QStringLiteral("Datensatz löschen?"))) return;
  // A copy, because Reload replaces FShown while the path and number are still needed.
  const TDocLink link = FShown[row];
  if (!FLogic->DeleteLink(link.Position)) {
    Messages::ShowError(FLogic->Error());
    Reload();
    return;
  }
  const QString question = TDocZuOrdLogic::DeleteFileQuestion(link);
  // The link is already gone here; the file is touched only after a yes, and a failed move is
  // reported without bringing the link back.
  if (!question.isEmpty() &&
      Messages::MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo, QStringLiteral("Bestätigen")) == mrYes &&
      !ZRFunctions::DeleteToRecycleBin(link.Dokument))
    Messages::ShowError(QStringLiteral("Die Datei konnte nicht in den Papierkorb verschoben werden:\r\r") + link.Dokument);
  Reload();
  // The cursor goes to the link that now has the deleted number, else to the last one.
  int target = -1;
  // Deleting 2 of 4 aims at the former 3, which is now 2. Deleting 4 finds no such number and
  // takes the last link, 3.
  for (int i = 0; i < FShown.size(); ++i)
    if (FShown[i].lfdNr == link.lfdNr) target = i;
  if (target < 0) target = int(FShown.size()) - 1;
  for (int r = 0; target >= 0 && r < Model->rowCount(); ++r)
    if (Model->item(r, cLfdNr) && Model->item(r, cLfdNr)->data(Qt::UserRole).toInt() == target + 1)
      Grid->setCurrentIndex(Model->index(r, 0));
}

void TDocZuOrd::FileSearch() {
  if (!OpenTables()) return;
  // The file dialog can change the working directory of the process, so it is put back.
  const QString saved = QDir::currentPath();
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral(" Datei suchen"), FLastExplorerPfad,
                                                    QStringLiteral("Alle Dateien (*.*)"));
  QDir::setCurrent(saved);
  if (file.isEmpty()) return;
  const int row = CurrentLinkRow();
  // Without a current link there is nothing to replace, so the file is appended unasked. Cancel
  // matches neither branch: ok stays true and nothing is written.
  int answer = mrNo;
  if (row >= 0)
    answer = Messages::MessageDlg(QStringLiteral("Dokumentenzuordnung ersetzen/eintragen? = Ja\rDokumentenzuordnung in "
                                                 "der Tabelle anhängen = Nein!"),
                                  TMsgDlgType::mtConfirmation, mbYesNoCancel);
  bool ok = true;
  if (answer == mrYes)
    ok = FLogic->ReplaceDocument(FShown[row].Position, QDir::toNativeSeparators(file));
  else if (answer == mrNo)
    ok = FLogic->AddLink(QDir::toNativeSeparators(file));
  if (!ok) Messages::ShowError(FLogic->Error());
  Reload();
}

void TDocZuOrd::ShowFileInfo() {
  const int row = CurrentLinkRow();
  if (row < 0) return;
  const QString text = DocumentLinkRules::FileInfoText(FShown[row].Dokument);
  Messages::ShowInformation(text, QStringLiteral("Dateiinfo"));
}

QVector<QStringList> TDocZuOrd::RowsToExport(bool all, QStringList& captions) const {
  QVector<int> columns;
  const QStringList names = ColumnCaptions();
  captions.clear();
  // Walks the columns in TColumn order, so columns the user has dragged elsewhere are still
  // exported in that order.
  for (int c = 0; c < cCount; ++c)
    if (!Grid->isColumnHidden(c)) {
      columns << c;
      captions << names[c];
    }
  QVector<int> rows;
  if (all) {
    for (int i = 0; i < FShown.size(); ++i) rows << i;
  } else {
    // Picks the cell that carries the index; group headings give -1 and drop out. The selection
    // comes in no fixed order, hence the sort back to list order.
    for (const QModelIndex& index : Grid->selectionModel()->selectedRows(cLfdNr)) {
      const int r = index.data(Qt::UserRole).toInt() - 1;
      if (r >= 0 && r < FShown.size()) rows << r;
    }
    std::sort(rows.begin(), rows.end());
  }
  QVector<QStringList> out;
  for (int r : rows) {
    QStringList cells = Cells(FShown[r]);
    cells[cDokument] = FShown[r].Dokument;
    QStringList picked;
    for (int c : columns) picked << cells[c];
    out << picked;
  }
  return out;
}

// ExportTarget, if set, decides alone and no question appears. Otherwise yes takes the desktop, no
// opens a save dialog, and an empty result means cancelled.
QString TDocZuOrd::ChooseExportFile(const QString& defaultName, const QString& filter) {
  if (ExportTarget) return ExportTarget(defaultName, filter);
  if (Messages::AskYesNo(QStringLiteral("Datei: ") + defaultName + QStringLiteral(" auf dem Desktop ablegen?"))) {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop + QLatin1Char('/') + defaultName;
  }
  return QFileDialog::getSaveFileName(this, QString(), BTRVI::RootPath + QStringLiteral("DATA/") + defaultName, filter);
}

// The three exports share this path and differ just in write, which reports failure by returning
// false. The rows are gathered before the target is asked for.
void TDocZuOrd::Export(bool all, const QString& defaultName, const QString& filter,
                       const std::function<bool(const QString& path, const QStringList& captions,
                                                const QVector<QStringList>& rows)>& write) {
  QStringList captions;
  const auto rows = RowsToExport(all, captions);
  const QString path = ChooseExportFile(defaultName, filter);
  if (path.isEmpty()) return;
  if (!write(path, captions, rows))
    Messages::ShowError(QStringLiteral("Die Datei konnte nicht geschrieben werden:\r\r") + path);
}

namespace {
// QSaveFile writes to a temporary file and replaces the target only on commit. A short write skips
// commit, so an existing file stays whole.
bool WriteWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}
}  // namespace

void TDocZuOrd::ExportHtml(bool all) {
  Export(all, QStringLiteral("Dokumentenzuordnung.htm"), QStringLiteral("HTML File (*.htm *.html)"),
         [](const QString& path, const QStringList& captions, const QVector<QStringList>& rows) {
           return WriteWhole(path, TDocZuOrdLogic::HtmlTable(captions, rows).toUtf8());
         });
}

void TDocZuOrd::ExportText(bool all) {
  Export(all, QStringLiteral("Dokumentenzuordnung.txt"), QStringLiteral("Textdatei (*.txt)"),
         [](const QString& path, const QStringList& captions, const QVector<QStringList>& rows) {
           return WriteWhole(path, TDocZuOrdLogic::TextTable(captions, rows).toUtf8());
         });
}

void TDocZuOrd::ExportExcel(bool all) {
  Export(all, QStringLiteral("Dokumentenzuordnung.xlsx"), QStringLiteral("Excel-Arbeitsmappe (*.xlsx)"),
         &TDocZuOrdLogic::WriteXlsx);
}

// The header state is binary, so it goes into the INI as Base64; the constructor decodes it the
// same way. Column widths, hidden columns and grouping thus return at the next opening.
void TDocZuOrd::closeEvent(QCloseEvent* event) {
  TIniFile grid(GridIni());
  grid.WriteString(QStringLiteral("DokZuordnungGRID"), QStringLiteral("Header"),
                   QString::fromLatin1(Grid->header()->saveState().toBase64()));
  grid.WriteInteger(QStringLiteral("DokZuordnungGRID"), QStringLiteral("Gruppe"), FGroupColumn);
  FPosition->SavePosition();
  QDialog::closeEvent(event);
}
