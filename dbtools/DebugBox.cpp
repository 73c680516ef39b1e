/*
 * Lists the position records of one project in a grid and writes single edited cells back to the
 * position file. Two listings fill the same rows: one follows the links from the first position,
 * the other reads the project's records in key order. Both begin with InitGrid, append the current
 * record through AddChainRow and end by clearing FStop, which the stop button or a detected loop
 * can set in between. An edit travels from the grid's delegate through BeginEdit to a deferred
 * EditedText, which reads the record again at its position before changing one field.
 */
#include "DebugBox.h"

#include "DocumentRecords.h"
#include "Messages.h"
#include "TVAccess.h"
#include "ZRInfo.h"
#include "btrapi.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace debugbox {

// ColumnTitles and kColumnFields follow this order and must change with it. Range tests depend on
// it as well: columns up to cArt are read from the record, those up to cPosNr can be saved, and
// from cArt on the cells are locked. cColumns is the count, 10.
enum TColumn { cKZ, cVor, cSelbst, cNaechst, cKommNr, cLosNr, cTitelNr, cPosNr, cArt, cInfo, cColumns };

// The fields of the columns that can be written (ART and INFO are shown only).
const char* const kColumnFields[] = {"KZ", "VOR", "SELBST", "NAECHST", "KOMMNR", "LOSNR", "TITELNR", "POSNR", "ART"};

// Tells the window when a cell's editing begins and which text the editor hands back; the
// question about saving comes after the grid has taken the text, outside its commit.
class TDebugGridDelegate : public QStyledItemDelegate {
 public:
  // The form is also the Qt parent, so the delegate is deleted together with it.
  TDebugGridDelegate(TDebugForm* form) : QStyledItemDelegate(form), FForm(form) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cell still holds its old text before the editor opens, so this is the moment to remember
    // it for a later restore.
    FForm->BeginEdit(index.row(), index.column());
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    QStyledItemDelegate::setModelData(editor, model, index);
    const QString text = model->data(index, Qt::EditRole).toString();
    const int row = index.row(), column = index.column();
    // Row, column and text are captured by value, because the editor and the index may be gone
    // once the event loop runs the call. With FForm as the context object, Qt drops the call if
    // the form is destroyed first.
    QTimer::singleShot(0, FForm, [form = FForm, row, column, text] { form->EditedText(row, column, text); });
  }

 private:
  TDebugForm* FForm;
};

}  // namespace debugbox

using namespace debugbox;

QStringList TDebugForm::ColumnTitles() {
  return {QStringLiteral("KZ"),     QStringLiteral("Vor"),    QStringLiteral("Selbst"),  QStringLiteral("Naechst"),
          QStringLiteral("KommNr"), QStringLiteral("LOSNR"),  QStringLiteral("TITELNR"), QStringLiteral("POSNR"),
          QStringLiteral("ART"),    QStringLiteral("INFO")};
}

// Both files are kept by reference and must stay open and alive as long as the form. Building the
// window reads no record; the head's field is first read when the form is shown.
TDebugForm::TDebugForm(TVAccess& positions, TVAccess& head, const QString& firstPosition, const QString& project,
                       QWidget* parent)
    : QDialog(parent), FPositions(positions), FHead(head), FFirstPosition(firstPosition.trimmed()),
      FProject(project.trimmed()) {
  setObjectName(QStringLiteral("DebugForm"));
  setWindowTitle(QStringLiteral("DebugForm"));
  resize(820, 520);
  auto* root = new QVBoxLayout(this);

  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* entry = new QHBoxLayout(Panel2);
  entry->setContentsMargins(0, 0, 0, 0);
  entry->addWidget(new QLabel(QStringLiteral("Projektnummer eingeben:"), Panel2));
  Edit1 = new QLineEdit(Panel2);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  // Needed for eventFilter to see the focus entering the field and to empty the grid.
  Edit1->installEventFilter(this);
  entry->addWidget(Edit1);
  CBKettung = new QCheckBox(QStringLiteral("mit überprüfung der Kettung?"), Panel2);
  CBKettung->setObjectName(QStringLiteral("CBKettung"));
  entry->addWidget(CBKettung);
  SpeedButton1 = new QPushButton(QStringLiteral("Abbruch"), Panel2);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  entry->addWidget(SpeedButton1);
  entry->addStretch(1);
  root->addWidget(Panel2);

  auto* first = new QHBoxLayout;
  first->addWidget(new QLabel(QStringLiteral("Erste Position im FKT - Satz:"), this));
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  first->addWidget(Edit2);
  BitBtn4 = new QPushButton(QStringLiteral("Erste Position ändern"), this);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  first->addWidget(BitBtn4);
  first->addSpacing(20);
  first->addWidget(new QLabel(QStringLiteral("Erste Position:"), this));
  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setMinimumWidth(80);
  first->addWidget(Label3);
  first->addStretch(1);
  root->addLayout(first);

  StringGrid1 = new QTableWidget(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setColumnCount(cColumns);
  StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
  StringGrid1->setItemDelegate(new TDebugGridDelegate(this));
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  // the ten columns side by side in the window's width
  StringGrid1->horizontalHeader()->setDefaultSectionSize(74);
  root->addWidget(StringGrid1, 1);

  auto* buttons = new QHBoxLayout;
  BitBtn3 = new QPushButton(QStringLiteral("&Kettung"), this);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  BitBtn2 = new QPushButton(QStringLiteral("PosKey"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn1 = new QPushButton(QStringLiteral("&Beenden"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  buttons->addWidget(BitBtn3);
  buttons->addWidget(BitBtn2);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  root->addLayout(buttons);
  // Enter in an entry belongs to the entry, not to a default button
  for (QPushButton* b : {SpeedButton1, BitBtn4, BitBtn3, BitBtn2, BitBtn1}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  connect(Edit1, &QLineEdit::returnPressed, this, [this] { LookupProject(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { FStop = true; });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { ShowChain(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { ShowProjectRecords(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { accept(); });

  // Created without a parent, so Qt does not delete it and the destructor has to.
  Info = new TInfo(nullptr);
  Info->setWindowTitle(QStringLiteral("Überprüfung der Kettung"));
  InitGrid();
}

TDebugForm::~TDebugForm() { delete Info; }

bool TDebugForm::eventFilter(QObject* watched, QEvent* event) {
  // Edit1Enter: a new project entry starts with an empty grid
  // (the focus coming back with the window, after a message or the chain check's lines, is no
  // new entry and keeps the listing)
  if (watched == Edit1 && event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) InitGrid();
  }
  // The event is passed on in every case, so the entry still takes the focus after the grid was
  // emptied.
  return QDialog::eventFilter(watched, event);
}

void TDebugForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets a show event each time it reappears. The guard limits the setup to the first
  // one, so a later show does not wipe a listing or an edit in progress.
  if (FShown) return;
  FShown = true;
  // FormShow
  FStop = false;
  FEditText.clear();
  FEditing = false;
  Edit2->setText(FHead.FieldValue(QStringLiteral("ERSTEPOS")).trimmed());
  InitGrid();
  if (!FProject.isEmpty()) {
    Panel2->hide();
    // Deferred until the show event is finished, because ShowChain can open modal messages and
    // processes events itself.
    QTimer::singleShot(0, this, [this] { ShowChain(); });
  } else {
    Panel2->show();
  }
}

// Empty or non-numeric text converts to 0, which ShowChain takes as a project without positions.
int32_t TDebugForm::FirstPosition() const { return FFirstPosition.toInt(); }

// A project handed to the constructor takes precedence over one looked up by hand. Both are stored
// trimmed, so the result can be compared directly with trimmed field texts.
QString TDebugForm::Project() const { return FProject.isEmpty() ? FLookedUp : FProject; }

// Items are created on first use. InitGrid's clearContents deletes them, so the locking flags have
// to be set again with each new item, which is why cells should be filled through here.
void TDebugForm::SetCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = StringGrid1->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    // ART and INFO are shown only: nothing would be written for them
    if (column >= cArt) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    StringGrid1->setItem(row, column, item);
  }
  item->setText(text);
}

// Leaves one blank row and FRowsUsed at 1. That count includes the title row, so 1 means nothing
// is listed and the next element goes into grid row 0.
void TDebugForm::InitGrid() {
  StringGrid1->clearContents();
  StringGrid1->setRowCount(1);
  StringGrid1->setHorizontalHeaderLabels(ColumnTitles());
  // A QTableWidget cell without an item can be edited, so the blank items also keep ART and INFO
  // locked in the empty row.
  for (int c = 0; c < cColumns; ++c) SetCell(0, c, QString());
  FRowsUsed = 1;
  StringGrid1->viewport()->update();
}

// Appends the record the position file stands on, so the caller must have read it successfully.
// With FRowsUsed at 1 the first element reuses the blank row 0 and the count becomes 2; the second
// finds one grid row, grows the grid to 2 and goes into row 1.
void TDebugForm::AddChainRow() {
  const int row = FRowsUsed - 1;
  if (StringGrid1->rowCount() < FRowsUsed) StringGrid1->setRowCount(FRowsUsed);
  ++FRowsUsed;
  QString values[cColumns];
  for (int c = 0; c <= cArt; ++c) values[c] = FPositions.FieldValue(QString::fromLatin1(kColumnFields[c])).trimmed();
  // Only an ART of exactly "0" together with a filled KZ passes; a blank ART is marked too. INFO
  // is derived here and has no field in the record.
  const bool sound = values[cArt] == QLatin1String("0") && !values[cKZ].isEmpty();
  values[cInfo] = sound ? QString() : QStringLiteral("Problem!");
  for (int c = 0; c < cColumns; ++c) SetCell(row, c, values[c]);

  // Compares the new link with the "Selbst" of every row so far, the new row included, so an
  // element pointing at itself is found. For 10→20, 20→30, 30→20 the third row's link matches the
  // second row, which gets "Kettung!" in place of its earlier INFO text. A link of 0 or blank ends
  // the chain and is not compared.
  if (CBKettung->isChecked() && values[cNaechst] != QLatin1String("0") && !values[cNaechst].isEmpty()) {
    bool loop = false;
    for (int r = 0; r <= row; ++r) {
      const QTableWidgetItem* self = StringGrid1->item(r, cSelbst);
      if (self && self->text() == values[cNaechst]) {
        SetCell(r, cInfo, QStringLiteral("Kettung!"));
        loop = true;
      }
    }
    if (loop) {
      // Ends the calling listing loop, which tests FStop before it goes on to the next record.
      FStop = true;
      Messages::ShowInformation(QStringLiteral("\"Naechst\" zeigt auf bestehende \"Selbst\"!"));
      StringGrid1->setCurrentCell(row, cKZ);
      StringGrid1->scrollToItem(StringGrid1->item(row, cKZ));
    }
  }
  // "Abbruch" can stop a long listing
  QCoreApplication::processEvents();
}

// Lists the chain from FFirstPosition, while Label3 shows the ERSTEPOS now in the head's buffer. A
// start of 0 produces only a message and skips the chain check too.
void TDebugForm::ShowChain() {
  InitGrid();
  Label3->setText(FHead.FieldValue(QStringLiteral("ERSTEPOS")).trimmed());
  FPositions.ClearBuffer();
  const int32_t first = FirstPosition();
  if (first == 0) {
    Messages::ShowInformation(QStringLiteral("Das Projekt enthält keine Positionen."));
  } else {
    const QString project = Project();
    // one walk for the listing: it ends at NAECHST 0, a failed read, an element met before
    TChainWalker walk = project.isEmpty() ? TChainWalker(FPositions, first) : TChainWalker(FPositions, first, project);
    // The first read is tested on its own: if it fails, nothing can be listed and the status is
    // reported. A failure further along just ends the listing and stays in FStatus.
    if (!walk.Next()) {
      FStatus = walk.Status();
      Messages::ShowInformation(QStringLiteral("Es ist ein Fehler aufgetreten!\r\nStatus: ") + QString::number(walk.Status()));
    } else {
      // The first element is already read, so it is listed before the walk moves on. FStop is
      // tested ahead of Next, so a stop reads no further record.
      do AddChainRow();
      while (!FStop && walk.Next());
      FStatus = walk.Status();
    }
    // This check reads the files itself and does not use the grid, so it also runs after a failed
    // first read or a stopped listing. It needs a project number and is left out without one.
    if (CBKettung->isChecked() && !project.isEmpty()) {
      const QStringList lines = CheckChain(FHead, FPositions, project);
      if (!lines.isEmpty()) {
        // The same window serves every listing, so lines from an earlier check have to go first.
        Info->InfoBox->clear();
        for (const QString& line : lines) Info->AddLine(line);
        Info->ShowModal();
      }
    }
  }
  StringGrid1->viewport()->update();
  // Cleared at the end, or the next listing would stop after its first element.
  FStop = false;
}

// Lists by key and not by link, so records that no link reaches show up as well. It relies on
// index 0 grouping records by KOMMNR: the search lands on the first key not below the project's,
// and the first record of another project ends the loop.
void TDebugForm::ShowProjectRecords() {
  InitGrid();
  const QString project = Project();
  FPositions.ClearBuffer();
  FPositions.SetIndexNumber(0);
  FPositions.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(project));
  for (int s = FPositions.GetGreaterOrEqual(); s == 0 && !FStop; s = FPositions.GetNext()) {
    if (FPositions.FieldValue(QStringLiteral("KOMMNR")).trimmed() != project) break;
    AddChainRow();
  }
  FStatus = FPositions.Status();
  StringGrid1->viewport()->update();
  FStop = false;
}

// Finds the head by its key and makes its ERSTEPOS the new start of the chain. The head file then
// stands on that record, which is the one BitBtn4Click changes.
void TDebugForm::LookupProject() {
  const QString typed = Edit1->text().trimmed();
  FHead.SetIndexNumber(6);
  FHead.ClearBuffer();
  FHead.SetFieldValue(QStringLiteral("KEY"), ProjectKey(typed));
  const int status = FHead.GetEqual();
  FStatus = status;
  const QString key = FHead.FieldValue(QStringLiteral("KEY")).trimmed();
  if (status != 0 || key != typed) {
    Messages::ShowInformation(QStringLiteral("Projekt nicht gefunden!\r\n\r\nProjekt: ") + key +
                              QStringLiteral("\r\nStatus: ") + QString::number(status));
    if (status != 0 && key != typed) return;
  }
  // Project() returns this only when the constructor got no project, which is also the only case
  // in which showEvent leaves the entry panel visible.
  FLookedUp = typed;
  FFirstPosition = FHead.FieldValue(QStringLiteral("ERSTEPOS")).trimmed();
  Edit2->setText(FFirstPosition);
  ShowChain();
}

void TDebugForm::BitBtn4Click() {
  const QString text = Edit2->text().trimmed();
  int status = 0;
  // A text the field does not accept ends here, before Update, so the file stays as it was.
  if (!FHead.SetFieldValue(QStringLiteral("ERSTEPOS"), text)) {
    Messages::ShowError(QStringLiteral("Die Änderung konnte nicht gespeichert werden.\r\nUngültiger Wert: ") + text);
    return;
  }
  // without a head read there is no record to change: the engine would take the one it last
  // stood on and write the empty buffer over it
  status = FHead.Position() == 0 ? int(B_INVALID_POSITIONING) : FHead.Update();
  if (status != 0)
    Messages::ShowError(QStringLiteral("Die Änderung konnte nicht gespeichert werden.\r\nStatus: ") + QString::number(status));
}

// Arms EditedText for one report and keeps the text to put back if the change is refused.
void TDebugForm::BeginEdit(int row, int column) {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  FEditText = item ? item->text() : QString();
  FEditing = true;
}

void TDebugForm::EditedText(int row, int column, const QString& text) {
  // A report without a preceding BeginEdit, such as a second commit of the same editor, is
  // ignored.
  if (!FEditing) return;
  // one editing of a cell is offered for saving once
  FEditing = false;
  const QString stored = FEditText;
  FEditText.clear();
  // Clearing a cell counts as a cancelled edit: the old text returns and nothing is written.
  if (text.isEmpty()) {
    SetCell(row, column, stored);
    return;
  }
  if (text == stored || column > cPosNr) return;
  if (Messages::MessageDlg(QStringLiteral("Änderung speichern?!"), TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;
  // the element at the row's own position; an edited "Selbst" names it by the old value
  const QTableWidgetItem* self = StringGrid1->item(row, cSelbst);
  // The grid has already taken the new text. If "Selbst" was changed from 120 to 125, the record
  // still lies at 120, so the remembered text is used and not the cell.
  const QString at = column == cSelbst ? stored : (self ? self->text() : QString());
  FPositions.SetPosition(at.trimmed().toInt());
  // Reads the whole record afresh, so that Update writes back its present content with just the
  // one field changed.
  int status = FPositions.GetDirect();
  if (status == 0) {
    if (!FPositions.SetFieldValue(QString::fromLatin1(kColumnFields[column]), text)) {
      Messages::ShowError(QStringLiteral("Die Änderung konnte nicht gespeichert werden.\r\nUngültiger Wert: ") + text);
      SetCell(row, column, stored);
      return;
    }
    status = FPositions.Update();
  }
  FStatus = status;
  // Covers a failed read as well as a failed write; either way the cell returns to its old text.
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Die Änderung konnte nicht gespeichert werden.\r\nStatus: ") + QString::number(status));
    SetCell(row, column, stored);
  }
  StringGrid1->viewport()->update();
}
