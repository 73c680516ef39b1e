/*
 * Lists a project's purchase-order positions in a tree grid and shows the order head of the
 * current row beside it. TBesUebLogic does the record access without widgets, and TBesUeb_Form
 * turns its text rows into a model. Each change of scope or grouping runs through Fill, which
 * reads the records again and rebuilds the rows. A model column is the field's index in FFields,
 * so moving or hiding columns touches only the header. The caller sets KommNr, LosNr, TitelNr and
 * PosNr before showing the window, because the first show fills the grid at once.
 */
#include "BestellUebersicht.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "IniFile.h"
#include "TVAccess.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Leading blanks stay, because they are part of a right-justified number: "        10" and "10"
// remain different values.
QString RightTrimmed(const QString& s) {
  int end = s.size();
  while (end > 0 && s[end - 1] == QLatin1Char(' ')) --end;
  return s.left(end);
}

QString Field(const TVAccess& c, const char* name) { return c.FieldValue(QLatin1String(name)); }

// Item data role for the record position of a row. It is set on the item in column 0 only, and
// group rows don't carry it.
constexpr int kRowPositionRole = Qt::UserRole + 1;

}  // namespace

// ---- the logic ----

QString TBesUebLogic::NormaliseNumber(const QString& number) {
  // "1.10" stays as it is, while "10" becomes eight blanks and "10".
  if (number.contains(QLatin1Char('.'))) return number.trimmed();
  return TForm_Controll::RightJustify(number.trimmed(), 10);
}

// Same index order as the Values that ReadRows collects, so a name's index here is also the index
// of its value in a row.
QStringList TBesUebLogic::FieldNames(TVAccess& positions) {
  QStringList names;
  for (int i = 0; i < positions.FieldCount(); ++i) names << positions.FieldAt(i)->Name;
  return names;
}

// Affects only what is displayed; columns are looked up by the field name, never by the caption.
QString TBesUebLogic::Caption(const QString& field) {
  if (field.compare(QLatin1String("BMenge"), Qt::CaseInsensitive) == 0) return QStringLiteral("B-Menge");
  if (field.compare(QLatin1String("LMenge"), Qt::CaseInsensitive) == 0) return QStringLiteral("L-Menge");
  if (field.compare(QLatin1String("RMenge"), Qt::CaseInsensitive) == 0) return QStringLiteral("R-Menge");
  return field;
}

// The order counts: FormShow places the columns from left to right in this sequence.
const QStringList& TBesUebLogic::StartColumns() {
  static const QStringList columns = {QStringLiteral("LosNr"),  QStringLiteral("TitelNr"),     QStringLiteral("PosNr"),
                                      QStringLiteral("BestellNr"), QStringLiteral("LieferantNr"), QStringLiteral("BMenge"),
                                      QStringLiteral("LMenge"), QStringLiteral("RMenge"),      QStringLiteral("Bez"),
                                      QStringLiteral("ArtikelNr")};
  return columns;
}

// Walks the project's records once by key 1, keeps the matching ones as text and sorts them
// afterwards, since the walk doesn't deliver them in the order wanted. An empty result means that
// nothing matched or the first read failed.
QVector<TBesUebLogic::TRow> TBesUebLogic::ReadRows(TVAccess& positions, const QString& kommNr, TScope scope,
                                                   const QString& losNr, const QString& titelNr, const QString& posNr) {
  QVector<TRow> rows;
  // Carries the two sort values next to the row, so that sorting doesn't depend on where these
  // fields stand in the record.
  struct TKeyed {
    QString BestellNr;
    int Counter;
    TRow Row;
  };
  std::vector<TKeyed> found;
  const QString project = kommNr.trimmed();
  const QString lot = losNr.trimmed();
  // Both sides of the comparison lose their trailing blanks. An empty number ends up as an empty
  // text and so matches records whose field is blank.
  const QString title = RightTrimmed(NormaliseNumber(titelNr));
  const QString position = RightTrimmed(NormaliseNumber(posNr));
  // Clearing comes first so that nothing of an earlier record is left in the buffer the key is
  // built from.
  positions.ClearBuffer();
  positions.SetIndexNumber(1);
  positions.SetFieldValue(QStringLiteral("SE"), QStringLiteral("E"));
  positions.SetFieldValue(QStringLiteral("KommNr"), project);
  // The first read lands on the project's first record or, if it has none, on whatever follows;
  // the check at the top of the loop then ends the walk at once.
  for (int status = positions.GetGreaterOrEqual(); status == 0; status = positions.GetNext()) {
    if (Field(positions, "SE") != QLatin1String("E") || Field(positions, "KommNr").trimmed() != project) break;
    // Skips the record instead of ending the loop, because records of another booking kind can
    // stand between those of the project.
    if (Field(positions, "BuchArt").trimmed() != QLatin1String("1")) continue;
    bool match = false;
    switch (scope) {
      case bsLos: match = Field(positions, "LosNr").trimmed() == lot; break;
      case bsTitel: match = RightTrimmed(Field(positions, "TitelNr")) == title; break;
      case bsPosition: match = RightTrimmed(Field(positions, "PosNr")) == position; break;
    }
    if (!match) continue;
    TKeyed k;
    k.BestellNr = Field(positions, "BestellNr");
    // A blank or non-numeric counter counts as 0.
    k.Counter = Field(positions, "Counter").trimmed().toInt();
    k.Row.Position = positions.Position();
    for (int i = 0; i < positions.FieldCount(); ++i) k.Row.Values << positions.FieldText(i);
    found.push_back(std::move(k));
  }
  // Order numbers compare as the stored text, with their blanks, but counters as numbers, so 2
  // comes before 10. Records equal in both keep the order they were read in.
  std::stable_sort(found.begin(), found.end(), [](const TKeyed& a, const TKeyed& b) {
    if (a.BestellNr != b.BestellNr) return a.BestellNr < b.BestellNr;
    return a.Counter < b.Counter;
  });
  for (TKeyed& k : found) rows.push_back(std::move(k.Row));
  return rows;
}

QString TBesUebLogic::HeadText(TVAccess& heads, const QString& bestellNr) {
  const QString number = bestellNr.trimmed();
  const QString none = QStringLiteral("Keine Infos");
  // The colon test catches group rows: Fill puts a text such as "LieferantNr: 70010" into their
  // BestellNr cell, which is no order number to look up.
  if (number.isEmpty() || number.contains(QLatin1Char(':')) || !heads.IsOpen()) return none;
  heads.ClearBuffer();
  heads.SetIndexNumber(0);
  heads.SetFieldValue(QStringLiteral("BestellNr"), number);
  if (heads.GetEqual() != 0) return none;
  const QString crlf = QStringLiteral("\r\n");
  QString text = QStringLiteral("BestellNr : ") + Field(heads, "BestellNr").trimmed() + crlf;
  // A blank status converts to 0 and therefore reads as not ordered.
  text += Field(heads, "BStatus").trimmed().toInt() == 0 ? QStringLiteral("bestellt : NEIN") : QStringLiteral("bestellt : JA");
  text += crlf;
  const QString termin = Field(heads, "Termin").trimmed();
  // Termin works as a switch here: blank or "0" leaves the line out, and the date shown comes from
  // BTermin. A BTermin that is no valid date appears as it is stored.
  if (!termin.isEmpty() && termin != QLatin1String("0")) {
    QString date = Field(heads, "BTermin").trimmed();
    const QDate d = QDate::fromString(date, QStringLiteral("dd.MM.yyyy"));
    if (d.isValid()) date = d.toString(QStringLiteral("dd.MM.yyyy"));
    text += QStringLiteral("Termin : ") + date + crlf;
  }
  const QString zustaendig = Field(heads, "Zustaendig").trimmed();
  if (!zustaendig.isEmpty()) text += QStringLiteral("UZ : ") + zustaendig + crlf;
  text += crlf + QStringLiteral("----------------") + crlf;
  text += QStringLiteral("Lieferant:") + crlf;
  // Blank address parts are skipped, so they leave no empty lines.
  for (const char* f : {"Name1", "Name2", "Strasse", "Ort"}) {
    const QString v = Field(heads, f).trimmed();
    if (!v.isEmpty()) text += v + crlf;
  }
  return text;
}

// ---- the window ----

TBesUeb_Form::TBesUeb_Form(QWidget* owner, TOpenTable open) : QDialog(owner), FOpen(std::move(open)) {
  // Without an opener from the caller the tables go through the global FormControll; if that is
  // null, the opener returns false and opens nothing.
  if (!FOpen)
    FOpen = [](int number, TVAccess* control) { return FormControll && FormControll->OpenTable(number, control); };
  setObjectName(QStringLiteral("BesUeb_Form"));
  setWindowTitle(QStringLiteral("Bestellübersicht"));
  setMinimumSize(600, 400);
  resize(820, 480);
  FFormPosition = new TFormPosition(this);
  FFormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FFormPosition->Bereich = QStringLiteral("BestellUeb");
  FPositions = std::make_unique<TVAccess>();
  FHeads = std::make_unique<TVAccess>();

  auto* main = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  FLos = new QToolButton(this);
  FLos->setText(QStringLiteral("&Los"));
  FTitel = new QToolButton(this);
  FTitel->setText(QStringLiteral("&Titel"));
  FPosition = new QToolButton(this);
  FPosition->setText(QStringLiteral("&Position"));
  for (QToolButton* b : {FLos, FTitel, FPosition}) {
    b->setCheckable(true);
    b->setMinimumWidth(80);
    bar->addWidget(b);
    // Bound to clicked and not to toggled, so the setChecked calls in the code don't start a
    // refill of their own.
    connect(b, &QToolButton::clicked, this, [this, b] { sb_LTPClick(b); });
  }
  FPosition->setChecked(true);
  bar->addStretch(1);
  auto* ende = new QPushButton(QStringLiteral("B&eenden"), this);
  // Otherwise Return in the grid could press this button and close the dialog.
  ende->setAutoDefault(false);
  connect(ende, &QPushButton::clicked, this, &QDialog::accept);
  bar->addWidget(ende);
  main->addLayout(bar);

  auto* split = new QSplitter(this);
  FModel = new QStandardItemModel(this);
  FGrid = new QTreeView(split);
  FGrid->setModel(FModel);
  FGrid->setRootIsDecorated(true);
  FGrid->setUniformRowHeights(true);
  FGrid->setAlternatingRowColors(true);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->header()->setSectionsMovable(true);
  FGrid->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see the Alt shortcuts before the tree handles the key.
  FGrid->installEventFilter(this);
  connect(FGrid->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& p) { ShowHeaderMenu(p); });
  connect(FGrid, &QTreeView::customContextMenuRequested, this, [this](const QPoint& p) { ShowGridMenu(p); });
  connect(FGrid, &QTreeView::clicked, this, [this] { dxDBGrid1ChangeNode(); });
  // Must come after setModel, which gives the view a new selection model. The clicked signal above
  // also covers a click on the row that is already current, where currentChanged isn't sent.
  connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { dxDBGrid1ChangeNode(); });
  FInfo = new QPlainTextEdit(split);
  FInfo->setReadOnly(true);
  FInfo->setPlainText(QStringLiteral("Keine Infos"));
  split->addWidget(FGrid);
  split->addWidget(FInfo);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  main->addWidget(split, 1);
}

TBesUeb_Form::~TBesUeb_Form() {
  // A window that was never shown has no columns yet, and saving it would replace the stored
  // layout with an empty one.
  if (FShown) SaveLayout();
  FFormPosition->SavePosition();
}

QString TBesUeb_Form::LayoutFile() const { return BTRVI::UserDataDir + QStringLiteral("Bestelluebersicht.kbu"); }

// Runs the set-up at the first show only; hiding and showing the window again keeps the rows and
// the layout.
void TBesUeb_Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

// The steps build on each other: the field names give the model its columns, the header can
// arrange only existing columns, and the stored layout has to be in place before Fill reads the
// group column.
void TBesUeb_Form::FormShow() {
  FFormPosition->RestorePosition();
  FOpen(47, FPositions.get());
  FOpen(46, FHeads.get());
  // If the positions can't be opened, FFields stays empty and the window comes up with an empty
  // grid.
  if (FPositions->IsOpen()) FFields = TBesUebLogic::FieldNames(*FPositions);
  // This lookup is case-sensitive, and -1 means there is no such field; dxDBGrid1ChangeNode then
  // looks up no head.
  FBestellNrColumn = FFields.indexOf(QStringLiteral("BestellNr"));
  QStringList captions;
  for (const QString& f : FFields) captions << TBesUebLogic::Caption(f);
  FModel->setHorizontalHeaderLabels(captions);
  // The start columns first, in their order; the rest hidden.
  QHeaderView* header = FGrid->header();
  int visual = 0;
  for (const QString& f : TBesUebLogic::StartColumns()) {
    const int logical = FFields.indexOf(f);
    if (logical < 0) continue;
    // moveSection expects visual places, so the current place of the logical column is looked up
    // each time, as earlier moves have shifted it. A start column missing from the record uses up
    // no place.
    header->moveSection(header->visualIndex(logical), visual++);
  }
  for (int c = 0; c < FFields.size(); ++c) header->setSectionHidden(c, !TBesUebLogic::StartColumns().contains(FFields[c]));
  // Comes after the start arrangement so that a stored layout overrides it and a missing one
  // leaves it alone.
  LoadLayout();
  Fill();
}

void TBesUeb_Form::sb_LTPClick(QToolButton* button) {
  for (QToolButton* b : {FLos, FTitel, FPosition})
    if (b != button) b->setChecked(false);
  // A click that releases the button still filters by it.
  FScope = button == FLos ? TBesUebLogic::bsLos : button == FTitel ? TBesUebLogic::bsTitel : TBesUebLogic::bsPosition;
  Fill();
}

// Rebuilds all rows from the file, so the expansion state and the current row are lost: afterwards
// everything is expanded and the first row is current.
void TBesUeb_Form::Fill() {
  FRows = FPositions->IsOpen() ? TBesUebLogic::ReadRows(*FPositions, KommNr, FScope, LosNr, TitelNr, PosNr)
                               : QVector<TBesUebLogic::TRow>();
  // Only the rows go; clearing the whole model would also drop the columns and with them the
  // header's order and hidden state.
  FModel->removeRows(0, FModel->rowCount());
  auto makeRow = [this](const TBesUebLogic::TRow& r) {
    QList<QStandardItem*> items;
    for (const QString& v : r.Values) items << new QStandardItem(v);
    while (items.size() < FFields.size()) items << new QStandardItem;
    // Stored in column 0 whatever the user sees first, since columns move only in the header.
    if (!items.isEmpty()) items[0]->setData(r.Position, kRowPositionRole);
    return items;
  };
  // The column the user sees first (the tree's column), which carries the group rows' text.
  int first = 0;
  for (int v = 0; v < FGrid->header()->count(); ++v) {
    const int logical = FGrid->header()->logicalIndex(v);
    if (!FGrid->header()->isSectionHidden(logical)) {
      first = logical;
      break;
    }
  }
  // An index from the layout file that doesn't fit the present fields is treated as no grouping.
  if (FGroupColumn < 0 || FGroupColumn >= FFields.size()) {
    for (const auto& r : FRows) FModel->appendRow(makeRow(r));
  } else {
    QMap<QString, QStandardItem*> groups;
    QStringList order;
    // Groups appear in the order of their first row, so they follow the sorting of ReadRows and
    // not the alphabet; the map only finds the group for a value.
    for (const auto& r : FRows) {
      const QString value = FGroupColumn < r.Values.size() ? r.Values[FGroupColumn] : QString();
      QStandardItem* group = groups.value(value);
      if (!group) {
        const QString text = TBesUebLogic::Caption(FFields[FGroupColumn]) + QStringLiteral(": ") + value;
        QList<QStandardItem*> cells;
        // The text stands in up to three cells: column 0, the first visible column so that the
        // user sees it, and the BestellNr column, where its colon tells HeadText that this is no
        // order.
        for (int c = 0; c < FFields.size(); ++c) cells << new QStandardItem(c == 0 || c == first || c == FBestellNrColumn ? text : QString());
        FModel->appendRow(cells);
        group = cells[0];  // a tree row's children hang on its first column
        groups.insert(value, group);
      }
      group->appendRow(makeRow(r));
    }
  }
  FGrid->expandAll();
  if (FModel->rowCount() > 0) FGrid->setCurrentIndex(FModel->index(0, first));
  FGrid->horizontalScrollBar()->setValue(0);
  // Called directly because an empty list may cause no change signal, and the info text would then
  // still show the previous order.
  dxDBGrid1ChangeNode();
}

QString TBesUeb_Form::HeadInfo() const { return FInfo->toPlainText(); }

void TBesUeb_Form::dxDBGrid1ChangeNode() {
  QString bestellNr;
  const QModelIndex current = FGrid->currentIndex();
  // Takes the order number from the row's BestellNr cell whichever cell is current, and this also
  // works while that column is hidden.
  if (current.isValid() && FBestellNrColumn >= 0)
    bestellNr = FModel->data(current.siblingAtColumn(FBestellNrColumn)).toString();
  const QString text = current.isValid() ? TBesUebLogic::HeadText(*FHeads, bestellNr) : QStringLiteral("Keine Infos");
  // HeadText ends its lines with CR LF, whereas the text widget expects a plain line feed.
  FInfo->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TBesUeb_Form::GroupBy(int column) {
  FGroupColumn = column;
  Fill();
}

void TBesUeb_Form::SetExpanded(bool on) {
  if (on) FGrid->expandAll();
  else FGrid->collapseAll();
}

void TBesUeb_Form::ShowGridMenu(const QPoint& at) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("Spalteneditor"), this, [this] { MenuItem1Click(); });
  menu.addAction(QStringLiteral("Gruppierung erweitern"), this, [this] { SetExpanded(true); });
  menu.addAction(QStringLiteral("Gruppierung reduzieren"), this, [this] { SetExpanded(false); });
  menu.exec(FGrid->viewport()->mapToGlobal(at));
}

void TBesUeb_Form::ShowHeaderMenu(const QPoint& at) {
  // The index is -1 to the right of the last column, and the entry for grouping is then left out.
  const int column = FGrid->header()->logicalIndexAt(at);
  QMenu menu(this);
  if (column >= 0) menu.addAction(QStringLiteral("Nach dieser Spalte gruppieren"), this, [this, column] { GroupBy(column); });
  QAction* none = menu.addAction(QStringLiteral("Gruppierung aufheben"), this, [this] { GroupBy(-1); });
  none->setEnabled(FGroupColumn >= 0);
  menu.exec(FGrid->header()->mapToGlobal(at));
}

// Works as a toggle: a second call while the editor is open closes it.
void TBesUeb_Form::MenuItem1Click() {
  if (FColumnEditor) {
    FColumnEditor->close();
    return;
  }
  FColumnEditor = new QDialog(this);
  // The dialog deletes itself on closing; the destroyed handler below then resets FColumnEditor,
  // without which the next call would use a dangling pointer.
  FColumnEditor->setAttribute(Qt::WA_DeleteOnClose);
  FColumnEditor->setWindowTitle(QStringLiteral("Spalteneditor"));
  auto* v = new QVBoxLayout(FColumnEditor);
  auto* list = new QListWidget(FColumnEditor);
  for (int c = 0; c < FFields.size(); ++c) {
    auto* item = new QListWidgetItem(TBesUebLogic::Caption(FFields[c]), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(FGrid->header()->isSectionHidden(c) ? Qt::Unchecked : Qt::Checked);
  }
  // Connected after the list is filled, so setting the initial check marks doesn't reach the
  // header. The list has one row per field in field order, which is why its row number serves as
  // the logical column.
  connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
    FGrid->header()->setSectionHidden(list->row(item), item->checkState() != Qt::Checked);
  });
  v->addWidget(list);
  connect(FColumnEditor, &QObject::destroyed, this, [this] { FColumnEditor = nullptr; });
  FColumnEditor->resize(220, 360);
  FColumnEditor->show();
}

void TBesUeb_Form::LoadLayout() {
  const TIniFile ini(LayoutFile());
  const QString state = ini.ReadString(QStringLiteral("Bestelluebersicht"), QStringLiteral("Header"), QString());
  // restoreState brings back the order, widths and hidden columns in one step; with no stored
  // state the start columns remain.
  if (!state.isEmpty()) FGrid->header()->restoreState(QByteArray::fromBase64(state.toLatin1()));
  FGroupColumn = ini.ReadInteger(QStringLiteral("Bestelluebersicht"), QStringLiteral("Gruppierung"), -1);
}

void TBesUeb_Form::SaveLayout() {
  TIniFile ini(LayoutFile());
  // The header state is binary, so it is stored as Base64 to fit on one line of the ini file.
  ini.WriteString(QStringLiteral("Bestelluebersicht"), QStringLiteral("Header"),
                  QString::fromLatin1(FGrid->header()->saveState().toBase64()));
  ini.WriteInteger(QStringLiteral("Bestelluebersicht"), QStringLiteral("Gruppierung"), FGroupColumn);
}

bool TBesUeb_Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FGrid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Alt has to be the only modifier; Ctrl+Alt+L, for example, goes on to the grid.
    if (key->modifiers() == Qt::AltModifier) {
      QToolButton* b = key->key() == Qt::Key_L ? FLos : key->key() == Qt::Key_T ? FTitel : key->key() == Qt::Key_P ? FPosition : nullptr;
      if (b) {
        // setChecked sends no clicked signal, so the handler is called directly. Pressing the
        // shortcut again leaves the button down, unlike a second click with the mouse.
        b->setChecked(true);
        sb_LTPClick(b);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
