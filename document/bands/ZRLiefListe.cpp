/*
 * Shows a modal window with the assigned suppliers on the left and a searchable supplier list on
 * the right, and writes changes straight to the assignment file. The first show opens both tables,
 * hands the position's numbers to the logic object and fills the grid. A double click reads the
 * chosen supplier from one table and inserts an assignment into the other; deleting goes by the
 * record position kept with the grid row. Both paths end in a full reload, so the grid's rows come
 * from the file and not from local edits. The logic reports failures as a text, and the window
 * shows it.
 */
#include "ZRLiefListe.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "Messages.h"
#include "TVAccess.h"
#include "btrapi.h"

// ---- the file work ----

void TLiefListLogic::SetPosition(const QString& projektNr, const QString& losNr, const QString& titelNr,
                                 const QString& positionsNr) {
  // The numbers are trimmed because Assignments compares them with trimmed field texts: a "12 "
  // kept here would not equal the "12" read from the file, and the list would stay empty.
  FProjektNr = projektNr.trimmed();
  FLosNr = losNr.trimmed();
  FTitelNr = titelNr.trimmed();
  FPositionsNr = positionsNr.trimmed();
}

// Returns false so that a caller can store the message and leave in one statement.
bool TLiefListLogic::Fail(const QString& what, int status) {
  FError = what + QStringLiteral("\r\nStatus: ") + QString::number(status);
  return false;
}

bool TLiefListLogic::Assignments(QVector<TSupplierAssignment>& out) {
  out.clear();
  FError.clear();
  // Key 0 sorts by project and position number, so the wanted records lie together. Lot and title
  // are not set here, which is why records of other lots and titles turn up in the walk too.
  FPaf.SetIndexNumber(0);
  FPaf.ClearBuffer();
  FPaf.SetFieldValue(QStringLiteral("ProjektNr"), FProjektNr);
  FPaf.SetFieldValue(QStringLiteral("PositionsNr"), FPositionsNr);
  FPaf.SetFieldValue(QStringLiteral("LieferantNr"), QString());
  // the fields by their numbers, looked up once for the whole walk
  enum { kProjekt, kLos, kTitel, kPosition, kLieferant, kName };
  // The order must match the enum above, whose values index the looked-up field numbers. A name
  // inserted in only one of the two would put texts into the wrong members.
  const char* const names[] = {"ProjektNr", "LosNr", "TitelNr", "PositionsNr", "LieferantNr", "LiefName"};
  int fields[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) fields[i] = FPaf.FieldNumber(QLatin1String(names[i]));
  auto text = [&](int field) { return FPaf.FieldText(fields[field]).trimmed(); };
  int status = FPaf.GetGreaterOrEqual();
  for (; status == 0; status = FPaf.GetNext()) {
    TSupplierAssignment a;
    a.ProjektNr = text(kProjekt);
    a.PositionsNr = text(kPosition);
    // The first record of another project or position ends the range. The status is still 0 then,
    // so leaving the loop here counts as a complete reading.
    if (a.ProjektNr != FProjektNr || a.PositionsNr != FPositionsNr) break;
    a.LosNr = text(kLos);
    a.TitelNr = text(kTitel);
    a.LieferantNr = text(kLieferant);
    a.LiefName = text(kName);
    // Taken while the file still stands on this record; Remove later finds the record by this
    // position alone.
    a.Position = FPaf.Position();
    out << a;
  }
  // Running off the end of the file, or finding no key at or above the start, is a normal end: the
  // result is then what was gathered so far, possibly nothing. On any other status the rows read
  // before the failure stay in out.
  if (status != 0 && status != B_END_OF_FILE && status != B_KEY_VALUE_NOT_FOUND)
    return Fail(QStringLiteral("Die Lieferantenzuordnungen konnten nicht gelesen werden."), status);
  return true;
}

bool TLiefListLogic::Add(const QString& lieferantNr, const QString& liefName) {
  FError.clear();
  const QString konto = lieferantNr.trimmed();
  // The length is checked after trimming, so eight characters with blanks around them pass and
  // nine without are refused before the buffer is touched.
  if (konto.size() > kLieferantNrLength) {
    FError = QStringLiteral("Die Lieferantennummer ist länger als 8 Stellen und kann nicht zugeordnet werden.");
    return false;
  }
  // The buffer may still hold the record read last; without clearing it, fields not set below
  // would be stored with the old record's values.
  FPaf.ClearBuffer();
  FPaf.SetFieldValue(QStringLiteral("ProjektNr"), FProjektNr);
  FPaf.SetFieldValue(QStringLiteral("LosNr"), FLosNr);
  FPaf.SetFieldValue(QStringLiteral("TitelNr"), FTitelNr);
  FPaf.SetFieldValue(QStringLiteral("PositionsNr"), FPositionsNr);
  FPaf.SetFieldValue(QStringLiteral("LieferantNr"), konto);
  FPaf.SetFieldValue(QStringLiteral("LiefName"), liefName.trimmed());
  if (const int status = FPaf.Insert())
    return Fail(QStringLiteral("Die Lieferantenzuordnung konnte nicht gespeichert werden."), status);
  return true;
}

// Delete acts on the record the file stands on, so the record is fetched by its position first,
// and a failed fetch skips the deletion. Either failure gives the same message with its own
// status.
bool TLiefListLogic::Remove(int32_t position) {
  FError.clear();
  FPaf.SetPosition(position);
  int status = FPaf.GetDirect();
  if (status == 0) status = FPaf.Delete();
  if (status != 0) return Fail(QStringLiteral("Die Lieferantenzuordnung konnte nicht gelöscht werden."), status);
  return true;
}

// ---- the grid's rows ----

class TSupplierGridModel : public QAbstractTableModel {
 public:
  explicit TSupplierGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  const QVector<TSupplierAssignment>& Rows() const { return FRows; }
  // The rows replaced at once: the grid sees one reset, not a change per row.
  void SetRows(QVector<TSupplierAssignment>&& rows) {
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
  }

  // A table has no child rows, so a valid parent must give 0, as Qt's model rules ask.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(FRows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    // Display and edit role give the same text; for other roles the empty variant leaves the view
    // its defaults.
    if (!index.isValid() || index.row() >= FRows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
      return QVariant();
    const TSupplierAssignment& a = FRows[index.row()];
    return index.column() == 0 ? a.LieferantNr : a.LiefName;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
      return section == 0 ? QStringLiteral("LieferantNr") : QStringLiteral("LiefName");
    return QAbstractTableModel::headerData(section, orientation, role);
  }

 private:
  QVector<TSupplierAssignment> FRows;
};

// ---- the window ----

TZRLiefListe::TZRLiefListe(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ZRLiefListe"));
  setWindowTitle(QStringLiteral("Lieferantenzuordnung"));
  setModal(true);
  FPlacement = new TFormPosition(this);
  FPlacement->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPlacement->Bereich = QStringLiteral("ZRLiefListe");

  // The command row is laid out as a tool bar lays it out outside a main window (no handle, no
  // panel), without being one: a tool bar makes the style's extension-button icon anew for
  // every window, which costs more than the rest of the row.
  auto* tools = new QWidget(this);
  auto* toolsLayout = new QHBoxLayout(tools);
  const QStyle* look = tools->style();
  const int toolMargin = look->pixelMetric(QStyle::PM_ToolBarFrameWidth) + look->pixelMetric(QStyle::PM_ToolBarItemMargin);
  toolsLayout->setContentsMargins(toolMargin, toolMargin, toolMargin, toolMargin);
  toolsLayout->setSpacing(look->pixelMetric(QStyle::PM_ToolBarItemSpacing));
  DeleteButton = new QToolButton(tools);
  DeleteButton->setObjectName(QStringLiteral("DBNavigator1"));
  // Loaded from its file once: every window of the program's style shows the same icon.
  static const QIcon trash = QApplication::style()->standardIcon(QStyle::SP_TrashIcon);
  DeleteButton->setIcon(trash);
  DeleteButton->setText(QStringLiteral("Löschen"));
  DeleteButton->setToolTip(QStringLiteral("Löschen"));
  DeleteButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  DeleteButton->setAutoRaise(true);
  const int toolIcon = look->pixelMetric(QStyle::PM_ToolBarIconSize);
  DeleteButton->setIconSize(QSize(toolIcon, toolIcon));
  toolsLayout->addWidget(DeleteButton);
  toolsLayout->addStretch(1);
  TButtonWeiter = new QPushButton(QStringLiteral("&Übernehmen"), tools);
  TButtonWeiter->setObjectName(QStringLiteral("TButtonWeiter"));
  // Push buttons in a dialog are auto-default and would answer Enter; here the event filter
  // decides what Enter does in the searches and the list.
  TButtonWeiter->setAutoDefault(false);
  toolsLayout->addWidget(TButtonWeiter);

  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  // The same model is kept twice: FGrid with its own type for SetRows and Rows, GridModel as the
  // abstract type for users of the window.
  FGrid = new TSupplierGridModel(this);
  GridModel = FGrid;
  DBGrid1->setModel(GridModel);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setWordWrap(false);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(new QLabel(QStringLiteral("Konto-Nr.        Name"), right));
  auto* searches = new QHBoxLayout;
  SAdrKonto = new QLineEdit(right);
  SAdrKonto->setObjectName(QStringLiteral("SAdrKonto"));
  SAdrKonto->setToolTip(QStringLiteral("Suchen nach Kundennummer   RETURN = Auswahlliste  "));
  SAdrKonto->setFixedWidth(80);
  SAdrName = new QLineEdit(right);
  SAdrName->setObjectName(QStringLiteral("SAdrName"));
  SAdrName->setToolTip(QStringLiteral("Suchen nach Kundenname   RETURN = Auswahlliste"));
  searches->addWidget(SAdrKonto);
  searches->addWidget(SAdrName, 1);
  rightLayout->addLayout(searches);
  AdrListe = new TBTR_ListBox(right);
  AdrListe->setObjectName(QStringLiteral("AdrListe"));
  rightLayout->addWidget(AdrListe, 1);

  auto* body = new QHBoxLayout;
  body->addWidget(DBGrid1, 2);
  body->addWidget(right, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tools);
  layout->addLayout(body, 1);
  resize(640, 360);

  connect(TButtonWeiter, &QPushButton::clicked, this, &QDialog::accept);
  connect(DeleteButton, &QToolButton::clicked, this, &TZRLiefListe::DeleteCurrent);
  connect(AdrListe, &TBTR_ListBox::OnDblClick, this, &TZRLiefListe::AdrListe_OnDblClick);
  // textEdited comes only from typing, not from clear() or setText(), so code that empties a
  // search field has to call SearchList itself. The number is the key searched: 0 for the account,
  // 1 for the name.
  connect(SAdrKonto, &QLineEdit::textEdited, this, [this] { SearchList(SAdrKonto, 0); });
  connect(SAdrName, &QLineEdit::textEdited, this, [this] { SearchList(SAdrName, 1); });
  SAdrKonto->installEventFilter(this);
  SAdrName->installEventFilter(this);
  // The filter sits on the inner list because that widget, not the box around it, receives the key
  // presses.
  AdrListe->InnerList()->installEventFilter(this);
}

// Defined here and not in the header, where TVAccess is only declared: the unique pointers need
// the complete type to delete it.
TZRLiefListe::~TZRLiefListe() = default;

const QVector<TSupplierAssignment>& TZRLiefListe::Shown() const { return FGrid->Rows(); }

// Runs its work once; later calls return true at once. Without a global TForm_Controll a local one
// serves for the length of this call.
bool TZRLiefListe::OpenTables() {
  if (FOpen) return true;
  std::unique_ptr<TForm_Controll> local;
  TForm_Controll* fc = FormControll;
  if (!fc) {
    local = std::make_unique<TForm_Controll>();
    fc = local.get();
  }
  FKre = std::make_unique<TVAccess>();
  FKre->setObjectName(QStringLiteral("LLKRE"));
  FPaf = std::make_unique<TVAccess>();
  FPaf->setObjectName(QStringLiteral("LLPAF"));
  if (!fc->OpenTable(4, FKre.get()) || !FKre->IsOpen() || !fc->OpenTable(57, FPaf.get()) || !FPaf->IsOpen()) {
    Messages::ShowError(QStringLiteral("Die Lieferantenzuordnung kann nicht geöffnet werden.\r\nStatus: ") +
                        QString::number(FPaf->IsOpen() ? FKre->Status() : FPaf->Status()));
    // Both accesses are dropped together even if only one failed. FOpen stays false, so the next
    // call starts anew.
    FKre.reset();
    FPaf.reset();
    return false;
  }
  FLogic = std::make_unique<TLiefListLogic>(*FPaf);
  // The numbers are copied into the logic here, so a change to ProjectKey or its neighbours after
  // this point no longer reaches the file work.
  FLogic->SetPosition(ProjectKey, LosNr, TitelNr, PositionsNr);
  AdrListe->SetBTR_Access(FKre.get());
  AdrListe->ListKind = QLatin1Char('K');
  AdrListe->SetSearch(QChar(0), QString(), 0);
  // Must be set before Reload, which returns without reading while the window is not open.
  FOpen = true;
  Reload();
  return true;
}

void TZRLiefListe::Reload() {
  if (!FOpen) return;
  // Read before the rows are replaced, because a model reset drops the current index.
  const int row = DBGrid1->currentIndex().row();
  QVector<TSupplierAssignment> rows;
  const bool read = FLogic->Assignments(rows);
  FGrid->SetRows(std::move(rows));
  const int count = FGrid->rowCount();
  // Keeps the selection near its old place: with the last of three rows deleted, row 2 is clamped
  // to 1; with no current row, -1 becomes 0. An empty list is left out because clamp needs an
  // upper bound not below the lower one.
  if (count > 0) DBGrid1->setCurrentIndex(GridModel->index(std::clamp(row, 0, count - 1), 0));
  if (!read) Messages::ShowError(FLogic->Error());
}

void TZRLiefListe::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The window can be shown more than once; only a show that finds the tables unopened restores
  // the placement and opens them.
  if (FOpen) return;
  FPlacement->RestorePosition();
  if (OpenTables()) SAdrKonto->setFocus();
}

// Accept, reject and closing the visible window all end here, so the placement is saved on each
// way out, before the base class hides the window.
void TZRLiefListe::done(int result) {
  FPlacement->SavePosition();
  QDialog::done(result);
}

void TZRLiefListe::SearchList(QLineEdit* edit, int key) {
  if (!FOpen) return;
  AdrListe->SetSearch(QChar(0), edit->text().trimmed(), key);
}

void TZRLiefListe::AdrListe_OnDblClick() {
  if (!FOpen || AdrListe->CurrentPosition <= 0) return;
  FKre->SetPosition(AdrListe->CurrentPosition);
  // Fetches the full supplier record into the buffer, from which the account and name are taken
  // for the new assignment. On a failure nothing is added.
  if (const int status = FKre->GetDirect()) {
    Messages::ShowError(QStringLiteral("Der Lieferant kann nicht gelesen werden.\r\nStatus: ") + QString::number(status));
    return;
  }
  if (!FLogic->Add(FKre->FieldValue(QStringLiteral("Konto")), FKre->FieldValue(QStringLiteral("Bezeichn"))))
    Messages::ShowError(FLogic->Error());
  Reload();
}

void TZRLiefListe::DeleteCurrent() {
  const int row = DBGrid1->currentIndex().row();
  const QVector<TSupplierAssignment>& shown = Shown();
  if (!FOpen || row < 0 || row >= shown.size()) return;
  // The position is passed by value before Reload replaces the rows that shown refers to; the
  // reference must not be used after that.
  if (!FLogic->Remove(shown[row].Position)) Messages::ShowError(FLogic->Error());
  Reload();
}

bool TZRLiefListe::eventFilter(QObject* watched, QEvent* e) {
  const bool search = watched == SAdrKonto || watched == SAdrName;
  // Entering a search field starts a new search: the field is emptied and the list reset by hand,
  // since clear() does not emit textEdited. The event then goes on to the edit, which needs it for
  // its cursor.
  if (search && e->type() == QEvent::FocusIn && FOpen) {
    auto* edit = static_cast<QLineEdit*>(watched);
    edit->clear();
    SearchList(edit, edit == SAdrKonto ? 0 : 1);
  }
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Returning true keeps Enter from the dialog and moves on to the list instead.
    if (search && enter) {
      AdrListe->SetFocus();
      return true;
    }
    // Escape is swallowed in the name search, so it does not close the window there; in the
    // account search it passes on to the dialog, which rejects.
    if (watched == SAdrName && key == Qt::Key_Escape) return true;
    if (watched == AdrListe->InnerList()) {
      // Enter in the list closes the window without adding the current supplier; adding takes a
      // double click.
      if (enter) {
        accept();
        return true;
      }
      if (key == Qt::Key_Escape) {
        // The focus change empties the account search and resets the list through the FocusIn
        // branch above. A second Escape then closes the window.
        SAdrKonto->setFocus();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, e);
}

void ShowSupplierAssignment(QWidget* editor, const QString& projectKey, const QString& losNr, const QString& titelNr,
                            const QString& positionsNr) {
  TZRLiefListe window(editor);
  // The four numbers must be set before exec, because the first show copies them into the logic.
  // The result of exec is not needed: changes were written as they were made.
  window.ProjectKey = projectKey;
  window.LosNr = losNr;
  window.TitelNr = titelNr;
  window.PositionsNr = positionsNr;
  window.exec();
}
