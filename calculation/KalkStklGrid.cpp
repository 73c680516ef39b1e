/*
 * Shows the lines of a TKalkStueckliste in a Qt table and takes edits back into it. A typed value
 * travels from the delegate's editor through setModelData to setData, which works on a copy of the
 * line and stores that copy between the two runs of OnShare. The grid surrounds this path: edit()
 * decides whether an editor opens, eventFilter catches keys inside the editors, and closeEditor
 * moves the current cell on. Model rows count from 0 but list lines from 1, so a row is converted
 * wherever the two meet. The list is held by plain pointer and not deleted here, so it must
 * outlive its use.
 */
#include "KalkStklGrid.h"

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

namespace {

const QLocale& KalkStklGerman() {
  static const QLocale l(QLocale::German, QLocale::Germany);
  return l;
}

// Maps a number column to its place in the line given, so one switch serves reading in data() and
// writing in setData. E.P. and total price exist once per line, the others once per level, with L
// from 1 to 3. A null result marks a column that holds no number.
double* KalkStklNumber(TStkZeile& z, int column, int L) {
  switch (column) {
    case TKalkStklFill::cMenge: return &z.Menge[L];
    case TKalkStklFill::cEP: return &z.EP;
    case TKalkStklFill::cFaktor: return &z.Fakt[L];
    case TKalkStklFill::cGesPreis: return &z.GesPreis;
    case TKalkStklFill::cLohn: return &z.Preis[1][L];
    case TKalkStklFill::cMaterial: return &z.Preis[2][L];
    case TKalkStklFill::cFremd: return &z.Preis[3][L];
    case TKalkStklFill::cGeraete: return &z.Preis[4][L];
    case TKalkStklFill::cSonstiges: return &z.Preis[5][L];
    default: return nullptr;
  }
}

}  // namespace

TKalkStklModel::TKalkStklModel(TKalkStueckliste* stk, QObject* parent) : QAbstractTableModel(parent), FStk(stk) {}

// A table's cells have no children, so a valid parent gives 0 rows. Without a list the table is
// empty; with one it has the fixed number of lines, used or not.
int TKalkStklModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !FStk ? 0 : TKalkStueckliste::kZeilen;
}

int TKalkStklModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString TKalkStklModel::Heading(int column) {
  static const char* const h[kColumns] = {"KZ", "Menge", "Einh.", "Bezeichnung", "E.P.", "Faktor", "Ges.Preis",
                                          "Nummer", "Lohn", "Material", "Fremdlei.", "Geräte", "Sonstiges", "BestellNr"};
  return column >= 0 && column < kColumns ? QString::fromUtf8(h[column]) : QString();
}

int TKalkStklModel::ColumnWidth(int column) {
  static const int w[kColumns] = {20, 55, 35, 250, 65, 45, 60, 102, 60, 60, 60, 60, 60, 100};
  return column >= 0 && column < kColumns ? w[column] : 0;
}

// The 0 for other columns is also a switch: the delegate takes it to mean a number cell, with
// mask, right alignment and comma.
int TKalkStklModel::MaxLength(int column) {
  switch (column) {
    case TKalkStklFill::cKZ: return 1;
    case TKalkStklFill::cEinheit: return 6;
    // Two stored halves of 40 characters with a carriage return and line feed between them: 40 + 2
    // + 40 = 82.
    case TKalkStklFill::cBezeichnung: return 82;
    case TKalkStklFill::cNummer:
    case TKalkStklFill::cBestellNr: return 15;
    default: return 0;
  }
}

QVariant TKalkStklModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Heading(section);
  return {};
}

Qt::ItemFlags TKalkStklModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || !FStk) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The wage cell of a line without time is offered to the editor, which refuses it with the
  // message (setData), as the user is told why.
  const TStkZeile& z = FStk->Zeile(index.row() + 1);
  const bool wageRefused = index.column() == TKalkStklFill::cLohn &&
                           (z.Art1 == QLatin1String("M") || z.Art1 == QLatin1String("S"));
  if (!FInactive && (TKalkStklFill::CanEdit(z, index.column(), FEbene) || wageRefused)) f |= Qt::ItemIsEditable;
  return f;
}

QVariant TKalkStklModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !FStk || index.row() >= TKalkStueckliste::kZeilen) return {};
  const int row = index.row() + 1, column = index.column();
  const TStkZeile& z = FStk->Zeile(row);
  if (role == Qt::BackgroundRole) {
    if (FStk->ArmedLine() == row) return QBrush(Qt::red);
    return {};
  }
  // The const_cast only satisfies the helper shared with setData; nothing is written through the
  // pointer here.
  if (role == Qt::TextAlignmentRole && KalkStklNumber(const_cast<TStkZeile&>(z), column, FEbene))
    return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (column) {
    case TKalkStklFill::cKZ: return z.Art1;
    case TKalkStklFill::cEinheit: return z.Einheit;
    case TKalkStklFill::cBezeichnung: return z.Text;
    case TKalkStklFill::cNummer: return z.Konto;
    case TKalkStklFill::cBestellNr: return z.Ref_Nr;
    default: break;
  }
  double* v = KalkStklNumber(const_cast<TStkZeile&>(z), column, FEbene);
  if (!v) return {};
  // Editors get the plain double, not the display text, so rounding and group separators of the
  // display never enter an edit.
  if (role == Qt::EditRole) return *v;
  // Zeros of an empty line are left blank, while a used line shows them, for example as 0,00.
  if (z.IsEmpty() && *v == 0) return QString();
  // Quantity and factor have three decimals, prices two: a quantity of 1234.5 reads 1.234,500 and
  // an E.P. of the same value 1.234,50.
  return KalkStklGerman().toString(*v, 'f', column == TKalkStklFill::cMenge || column == TKalkStklFill::cFaktor ? 3 : 2);
}

// Takes a line number counted from 1. The wage is that of the current level and is handed to
// DoneEdit when the edit is stored.
void TKalkStklModel::RememberWage(int row) {
  if (!FStk || row < 1 || row > TKalkStueckliste::kZeilen) return;
  FRememberedRow = row;
  FRememberedWage = FStk->Zeile(row).Preis[1][FEbene];
}

// Checks and converts first, and returns false before anything is changed if the cell refuses the
// edit or the value is not a number. Only then does it run the share hook, store the line and
// report.
bool TKalkStklModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !FStk || FInactive) return false;
  const int row = index.row() + 1, column = index.column();
  if (row > TKalkStueckliste::kZeilen) return false;
  TStkZeile& z = FStk->Zeile(row);
  QString message;
  if (!TKalkStklFill::CanEdit(z, column, FEbene, &message)) {
    if (!message.isEmpty() && OnMessage) OnMessage(message);
    return false;
  }
  // An edit that did not come through the grid's edit() has no remembered wage for this row yet,
  // so it is taken now, while the line still holds the old price.
  if (column == TKalkStklFill::cLohn && FRememberedRow != row) RememberWage(row);
  // The list keeps the old line until the copy is finished. The '-' run of OnShare therefore still
  // finds the old values, and a failed conversion leaves no trace.
  TStkZeile edited = z;
  if (column == TKalkStklFill::cEinheit) {
    edited.Einheit = value.toString().left(6);
  } else if (column == TKalkStklFill::cBezeichnung) {
    QString t = value.toString();
    t.remove(QLatin1Char('\t'));
    edited.Text = t.left(82);
  } else if (column == TKalkStklFill::cBestellNr) {
    edited.Ref_Nr = value.toString().left(15);
  } else {
    double* v = KalkStklNumber(edited, column, FEbene);
    bool ok = false;
    // Strings are read by German rules first, so 1.234,5 gives 1234.5. Only a string those rules
    // refuse is tried with the point as decimal sign.
    double d = value.typeId() == QMetaType::QString ? KalkStklGerman().toDouble(value.toString(), &ok) : value.toDouble(&ok);
    if (!ok && value.typeId() == QMetaType::QString) d = QLocale::c().toDouble(value.toString(), &ok);
    if (!v || !ok) return false;
    *v = d;
  }
  // Fetched once, so the '-' and '+' runs cover the same levels and what is taken out is put back
  // for the same ones.
  const std::vector<int> levels = TKalkStklFill::EditLevels(FSwitches, FEbene);
  if (OnShare)
    for (int l : levels) OnShare(u'-', l);
  // Applies the column's rules to the copy before it is stored. It may leave a message, which is
  // shown only after the line is stored and the share put back.
  TKalkStklFill::DoneEdit(edited, column, FEbene, FSwitches, FRememberedWage, &message);
  z = edited;
  FStk->FStkGeaendert = true;
  // Row 0 matches no line, so the next wage edit remembers its price afresh, even in this same
  // row.
  FRememberedRow = 0;
  if (OnShare)
    for (int l : levels) OnShare(u'+', l);
  if (!message.isEmpty() && OnMessage) OnMessage(message);
  RowChanged(row);
  return true;
}

// Changes only the unit text, which SumCostTypes does not read, so OnShare is not run. An empty
// unit clears the cell.
void TKalkStklModel::SetUnit(int row, const QString& unit) {
  if (!FStk || FInactive || row < 1 || row > TKalkStueckliste::kZeilen) return;
  FStk->Zeile(row).Einheit = unit.left(5);
  FStk->FStkGeaendert = true;
  RowChanged(row);
}

void TKalkStklModel::SetList(TKalkStueckliste* stk) {
  beginResetModel();
  FStk = stk;
  endResetModel();
}

// A level outside 1 to 3 is ignored and the old one stays. The number columns take their values by
// level, so the whole table is reset instead of single cells.
void TKalkStklModel::SetLevel(int level) {
  if (level < 1 || level > 3) return;
  beginResetModel();
  FEbene = level;
  endResetModel();
}

void TKalkStklModel::Reset() {
  beginResetModel();
  endResetModel();
}

void TKalkStklModel::RowChanged(int row) {
  if (row < 1 || row > TKalkStueckliste::kZeilen) return;
  emit dataChanged(index(row - 1, 0), index(row - 1, kColumns - 1));
}

// ---- the grid ----------------------------------------------------------------------------

// The editors of the cells: number cells take only what their mask allows (a wrong character
// beeps), text cells their length, the description two lines without returns and tabs, in a
// framed editor twice the row height.
class TKalkStklDelegate : public QStyledItemDelegate {
 public:
  explicit TKalkStklDelegate(TKalkStklGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  static int Decimals(int column) {
    return column == TKalkStklFill::cMenge || column == TKalkStklFill::cFaktor ? 3 : 2;
  }
  // Digits allowed before the decimal sign; the mask in createEditor combines them with Decimals.
  static int IntegerDigits(int column) { return column == TKalkStklFill::cFaktor ? 2 : 7; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int column = index.column();
    if (column == TKalkStklFill::cBezeichnung) {
      auto* memo = new QPlainTextEdit(parent);
      memo->setObjectName(QStringLiteral("StkBezeichn"));
      memo->setTabChangesFocus(true);
      memo->setFrameShape(QFrame::Box);
      // The grid watches this editor to make Enter end the edit instead of adding a line.
      memo->installEventFilter(FGrid);
      return memo;
    }
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    if (const int n = TKalkStklModel::MaxLength(column); n > 0) {
      e->setMaxLength(n);
    } else {
      // For the factor this gives up to two digits, then a comma or point and up to three more:
      // -12,345 passes, 123 is refused. Empty text and a lone minus pass too, since they occur
      // while typing; setModelData turns them into 0.
      const QString pattern = QStringLiteral("-?\\d{0,%1}([.,]\\d{0,%2})?").arg(IntegerDigits(column)).arg(Decimals(column));
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
      e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      QObject::connect(e, &QLineEdit::inputRejected, e, [] { QApplication::beep(); });
    }
    // Lets the grid see digits typed in the unit editor, where they choose a unit instead of
    // entering text.
    if (column == TKalkStklFill::cEinheit) e->installEventFilter(FGrid);
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QVariant v = index.data(Qt::EditRole);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
      // Line breaks are stored as carriage return and line feed but edited as a single line feed;
      // setModelData converts them back.
      memo->setPlainText(v.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      return;
    }
    auto* e = static_cast<QLineEdit*>(editor);
    // Numbers are written without group separators, which the mask would not accept: a quantity of
    // 1234.5 appears as 1234,500.
    if (TKalkStklModel::MaxLength(index.column()) > 0)
      e->setText(v.toString());
    else
      e->setText(QString::number(v.toDouble(), 'f', Decimals(index.column())).replace(QLatin1Char('.'), QLatin1Char(',')));
    // With everything selected, the first key typed replaces the old value.
    e->selectAll();
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
      QString t = memo->toPlainText();
      t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
      model->setData(index, t.left(82), Qt::EditRole);
      return;
    }
    QString t = static_cast<QLineEdit*>(editor)->text();
    if (TKalkStklModel::MaxLength(index.column()) == 0) {
      if (t.isEmpty() || t == QLatin1String("-")) t = QStringLiteral("0");
      // Must happen before setData reads the text by German rules, where a point separates groups:
      // a typed 1.234 would become 1234 instead of 1,234.
      t.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    model->setData(index, t, Qt::EditRole);
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QRect r = option.rect;
    // With rows 20 pixels high the description editor is 40 high and lies over the row below while
    // open.
    if (index.column() == TKalkStklFill::cBezeichnung) r.setHeight(r.height() * 2);
    editor->setGeometry(r);
  }

 private:
  TKalkStklGrid* FGrid;
};

TKalkStklGrid::TKalkStklGrid(TKalkStueckliste* stk, QWidget* parent)
    : TZRBomGridView(parent), FModel(new TKalkStklModel(stk, this)), FStk(stk) {
  setObjectName(QStringLiteral("OvcTable1"));
  setModel(FModel);
  setItemDelegate(new TKalkStklDelegate(this));
  SetFixedSizes(&TKalkStklModel::ColumnWidth, TKalkStklModel::kColumns, TKalkStklModel::kRowHeight);
  verticalHeader()->setFixedWidth(30);
  // A single click only selects; a double click, the platform's edit key or typing opens the
  // editor.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
}

void TKalkStklGrid::SetActiveRow(int row, int column) {
  if (row < 1 || row > TKalkStueckliste::kZeilen) return;
  setCurrentIndex(FModel->index(row - 1, column));
}

int TKalkStklGrid::ActiveColumn() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.column() : -1;
}

int TKalkStklGrid::ArmedRow() const { return FStk ? FStk->ArmedLine() : 0; }

void TKalkStklGrid::DisarmRow() {
  if (FStk) FStk->Disarm();
}

QString TKalkStklGrid::HintFor(const QModelIndex& current) const {
  if (!FStk || !current.isValid()) return {};
  return TKalkStklFill::Hint(current.column(), FStk->Zeile(current.row() + 1));
}

// Does nothing unless a cell is being edited. The value is committed through the delegate before
// the editor closes, as closing alone would drop it.
void TKalkStklGrid::EndEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  // The focus widget stands in when no editor is found for the current cell; the ancestor test
  // below keeps a widget outside the grid from being committed.
  if (!editor) editor = QApplication::focusWidget();
  if (editor && isAncestorOf(editor)) {
    commitData(editor);
    // NoHint keeps closeEditor from stepping to the next row, which it does only for
    // SubmitModelCache.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TKalkStklGrid::TakeUnitDigit(int row, int digit) {
  const QString unit = TKalkStklFill::UnitForDigit(digit, Units);
  // A digit whose unit is empty is still passed on and clears the cell.
  if (!unit.isEmpty() || digit >= 0) FModel->SetUnit(row, unit);
}

// Gives 0 to 9, or -1 for any other key. Digits with Ctrl or Alt do not count, so such shortcuts
// stay free.
static int KalkStklDigit(const QKeyEvent* e) {
  const int k = e->key();
  if (k >= Qt::Key_0 && k <= Qt::Key_9 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return k - Qt::Key_0;
  return -1;
}

bool TKalkStklGrid::GridKey(QKeyEvent* e) {
  const QModelIndex i = currentIndex();
  if (e->key() == Qt::Key_F5) {
    if (Active() && OnManualLine && i.column() == TKalkStklFill::cKZ) OnManualLine();
    // F5 is consumed in every column and also when the grid is inactive; only the callback depends
    // on those conditions.
    return true;
  }
  if (i.isValid() && i.column() == TKalkStklFill::cEinheit && Active()) {
    if (const int d = KalkStklDigit(e); d >= 0) {
      TakeUnitDigit(i.row() + 1, d);
      return true;
    }
  }
  return false;
}

bool TKalkStklGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (qobject_cast<QPlainTextEdit*>(watched)) {
      // The description takes no returns: Enter ends the edit as in the other cells.
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        EndEdit();
        return true;
      }
    } else if (const int d = KalkStklDigit(k); d >= 0) {
      // A digit in the unit cell chooses the company unit; what was typed is kept first.
      const int row = currentIndex().row() + 1;
      // The editor has to be closed before the unit is set; left open, it would later commit its
      // own text over the chosen unit.
      EndEdit();
      TakeUnitDigit(row, d);
      return true;
    }
  }
  return TZRBomGridView::eventFilter(watched, event);
}

bool TKalkStklGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Qt also calls edit() for events that open nothing, or while an editor is open. Messages, the
  // remembered wage and OnEditing(true) are limited to calls that can really start an edit.
  const bool wouldEdit = index.isValid() && (trigger & editTriggers()) && state() != QAbstractItemView::EditingState;
  if (wouldEdit && FStk && Active()) {
    QString message;
    const TStkZeile& z = FStk->Zeile(index.row() + 1);
    // flags() offers the wage cell even on M and S lines so that the attempt arrives here. The
    // user gets the message at once and no editor opens; setData repeats the check for values that
    // arrive by another way.
    if (index.column() == TKalkStklFill::cLohn && !TKalkStklFill::CanEdit(z, index.column(), FModel->Level(), &message)) {
      if (!message.isEmpty() && FModel->OnMessage) FModel->OnMessage(message);
      return false;
    }
    // Must precede the editor, while the line still holds the price from before the edit.
    if (index.column() == TKalkStklFill::cLohn) FModel->RememberWage(index.row() + 1);
  }
  if (wouldEdit && !Active()) return false;
  const bool started = TZRBomGridView::edit(index, trigger, event);
  if (started && wouldEdit && OnEditing) OnEditing(true);
  return started;
}

void TKalkStklGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  TZRBomGridView::closeEditor(editor, hint);
  if (OnEditing) OnEditing(false);
  // Enter in a cell editor moves on like the arrow key, as it does outside one.
  const QModelIndex i = currentIndex();
  // On the last line there is no row below, so the current cell stays where it is.
  if (hint == QAbstractItemDelegate::SubmitModelCache && i.isValid() && i.row() + 1 < model()->rowCount())
    setCurrentIndex(model()->index(i.row() + 1, i.column()));
}

void TKalkStklGrid::mousePressEvent(QMouseEvent* e) {
  // The base class runs first because it makes the clicked cell the current one, which the code
  // below reads.
  TZRBomGridView::mousePressEvent(e);
  if (!FStk || !Active()) return;
  const QModelIndex i = currentIndex();
  if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier) && i.isValid()) {
    QApplication::clipboard()->setText(FStk->Zeile(i.row() + 1).Konto);
  } else if (e->button() == Qt::RightButton && i.isValid() && i.column() == TKalkStklFill::cEinheit) {
    // popup() returns at once, so the menu has to outlive this call; it is kept in FUnitMenu and
    // deleted at the next right click on a unit cell.
    delete FUnitMenu;
    FUnitMenu = new QMenu(this);
    FUnitMenu->setObjectName(QStringLiteral("EinheitenMenu"));
    const int row = i.row() + 1;
    for (int n = 0; n < 10; ++n) {
      // The menu has ten entries even if fewer units are set; the remaining ones are blank, and
      // choosing one clears the unit.
      const QString unit = n < Units.size() ? Units[n] : QString();
      QAction* a = FUnitMenu->addAction(unit);
      // Row and unit are captured by value, so the choice reaches the clicked line even if the
      // current cell has changed by then.
      connect(a, &QAction::triggered, this, [this, row, unit] { FModel->SetUnit(row, unit); });
    }
    FUnitMenu->popup(e->globalPosition().toPoint() - QPoint(0, 185));
  }
}
