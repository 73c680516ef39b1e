/*
 * Keeps the selectable discount texts of an invoice and a project's table of discount terms, and
 * offers both for editing in one panel. The texts go from Load into a list widget, which holds the
 * current state from then on: FromList copies it back before the texts are read or changed, and
 * ToList shows the result. The terms live in a record file. Open reads the project's rows into
 * memory, and each insert, update or delete ends in Reload, so the rows are replaced as a whole.
 * The grid reads them through a model and a sorting proxy, so the model must be refreshed after
 * such a call.
 */
#include "PaymentTermTexts.h"

#include <QAction>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "FormControll.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRFunctions.h"
#include "btrapi.h"

namespace docprint {

namespace {

constexpr int kTermsFile = 59;
// The selection is kept as a 16-bit mask, so lines after the sixteenth stay in the list but their
// selection is not stored.
constexpr int kMaskLines = 16;

// A field name the table doesn't know reads as 0 instead of failing.
double TermNumber(const TVAccess& a, const char* name) {
  const TVAField* f = a.FindField(QLatin1String(name));
  return f ? TVAFieldCodec::ToDouble(*f, a.Buffer(), a.DataLength()) : 0;
}

// A duplicate key and a record or file held elsewhere are conflicts the user can understand, so
// they get their own texts; other failures show the bare status number.
void ShowTermsStatus(int status) {
  if (status == B_DUPLICATE_KEY_VALUE)
    Messages::ShowError(QStringLiteral("Diese Teilrechnung hat bereits Skontowerte."));
  else if (status == B_RECORD_IN_USE || status == B_FILE_IN_USE)
    Messages::ShowError(QStringLiteral("Die Skontowerte werden an einem anderen Arbeitsplatz bearbeitet."));
  else
    Messages::ShowError(QStringLiteral("Die Skontowerte konnten nicht gespeichert werden (Status %1).").arg(status));
}

}  // namespace

int32_t SkontoSelectionBits(const std::vector<bool>& selected) {
  QString text;
  for (size_t i = 0; i < selected.size() && i < size_t(kMaskLines); ++i)
    text += selected[i] ? QLatin1Char('1') : QLatin1Char('0');
  text = text.leftJustified(kMaskLines, QLatin1Char('0'));
  return ZRFunctions::BinStrToInt(text);
}

std::vector<bool> SkontoSelectionOf(int32_t bits, int lines) {
  std::vector<bool> selected(size_t(std::max(lines, 0)), false);
  for (int i = 0; i < lines && i < kMaskLines; ++i) selected[size_t(i)] = (uint32_t(bits) >> (15 - i)) & 1u;
  return selected;
}

// The invoice's own lines win over the company texts as a whole; the two are never mixed. The mask
// is positional, so it applies to whichever list was taken.
void TPaymentTermTexts::Load(const QStringList& editorLines, const QStringList& companyTexts, int32_t selection) {
  Lines = editorLines.isEmpty() ? companyTexts : editorLines;
  Selected = SkontoSelectionOf(selection, int(Lines.size()));
}

// Checks both sizes because Lines and Selected are separate containers; an index it returns is
// valid in both. -1 means that nothing is selected.
int TPaymentTermTexts::FirstSelected() const {
  for (size_t i = 0; i < Selected.size() && i < size_t(Lines.size()); ++i)
    if (Selected[i]) return int(i);
  return -1;
}

// Uses the same FirstSelected as SaveText, so with an unchanged selection the text offered here is
// the line that gets overwritten.
QString TPaymentTermTexts::EditText() const {
  const int first = FirstSelected();
  return first < 0 ? QString() : Lines[first];
}

QString TPaymentTermTexts::LastSelectedText() const {
  for (int i = int(Selected.size()) - 1; i >= 0; --i)
    if (Selected[size_t(i)] && i < Lines.size()) return Lines[i];
  return QString();
}

// Without a selected line there is no target: Lines stays as it is and the caller gets false.
bool TPaymentTermTexts::SaveText(const QString& text) {
  const int first = FirstSelected();
  if (first < 0) return false;
  Lines[first] = text;
  return true;
}

// Puts the minus sign in front itself, so that it is a plain hyphen whatever sign the locale data
// holds: -2.5 gives "-2,50".
QString ProjectTermPercentText(double value) {
  const QLocale german(QLocale::German, QLocale::Germany);
  if (value < 0) return QLatin1Char('-') + german.toString(-value, 'f', 2);
  return german.toString(value, 'f', 2);
}

TProjectTerms::TProjectTerms() : FTable(std::make_unique<TVAccess>()) {}
TProjectTerms::~TProjectTerms() { Close(); }

bool TProjectTerms::IsOpen() const { return FTable->IsOpen(); }

// The key is kept trimmed because Reload compares it with the trimmed field. A table that is
// already open is used again, so a call with another project only reads other rows.
bool TProjectTerms::Open(const QString& projectKey, const QString& konto) {
  FKey = projectKey.trimmed();
  FKonto = konto.trimmed();
  if (!FTable->IsOpen() && !(FormControll && FormControll->OpenTable(kTermsFile, FTable.get()) && FTable->IsOpen())) {
    FLastPartNo = -1;
    return false;
  }
  Reload();
  return true;
}

// May be called repeatedly, and the destructor relies on it. Rows and last number go as well, so a
// model refreshed afterwards shows an empty grid.
void TProjectTerms::Close() {
  FLastPartNo = -1;
  FRows.clear();
  if (FTable && FTable->IsOpen()) FTable->Close();
}

// Starts at the project's part number 0 on index 0 and reads on until another project's record or
// an error status, which includes the end of the file. Leaving early and taking the last row's
// number as the highest both need the index to deliver ascending part numbers. Without rows
// FLastPartNo stays -1.
void TProjectTerms::Reload() {
  FRows.clear();
  FLastPartNo = -1;
  if (!FTable->IsOpen()) return;
  TVAccess& t = *FTable;
  t.ClearBuffer();
  t.SetIndexNumber(0);
  t.SetFieldValue(QStringLiteral("KommNr"), FKey);
  t.SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("0"));
  for (int status = t.GetGreaterOrEqual(); status == B_NO_ERROR; status = t.GetNext()) {
    if (t.FieldValue(QStringLiteral("KommNr")).trimmed() != FKey) break;
    TProjectTermRow r;
    // The record's position is kept so that ReadRow can fetch exactly this record later, without
    // its key.
    r.Position = t.Position();
    r.PartNo = int(TermNumber(t, "TRNummer"));
    if (r.PartNo > MaxParts) break;
    r.Percent = TermNumber(t, "SkontoProz");
    r.DiscountDays = int(TermNumber(t, "SkontoTage"));
    r.DueDays = int(TermNumber(t, "FaelligTage"));
    FRows.push_back(r);
    FLastPartNo = r.PartNo;
  }
}

// Appends after the highest part number: an empty project starts at -1 + 1 = 0, and after 0, 1 and
// 5 comes 6, so gaps are not filled.
bool TProjectTerms::NewRow() {
  if (!FTable->IsOpen()) return false;
  if (FLastPartNo + 1 > MaxParts) {
    Messages::ShowError(QStringLiteral("Maximal 40 Teilrechnungen möglich!"));
    return false;
  }
  TVAccess& t = *FTable;
  t.ClearBuffer();
  t.SetFieldValue(QStringLiteral("KommNr"), FKey);
  t.SetFieldValue(QStringLiteral("Konto"), FKonto);
  t.SetFieldValue(QStringLiteral("TRNummer"), QString::number(FLastPartNo + 1));
  const int status = t.Insert();
  if (status != B_NO_ERROR) {
    ShowTermsStatus(status);
    // Reads again after a failure too: if another workstation has taken the number, its row now
    // appears and the next attempt counts on from there.
    Reload();
    return false;
  }
  Reload();
  return true;
}

// Fetches the row's record again and locks it without waiting. After true the record is current
// and locked, so the caller must go on to write or delete it, and unlock it if that fails. After
// false the rows have been reloaded if the read itself failed, so old row numbers may no longer
// fit.
bool TProjectTerms::ReadRow(int row) {
  if (row < 0 || row >= int(FRows.size()) || !FTable->IsOpen()) return false;
  FTable->SetPosition(FRows[size_t(row)].Position);
  const int status = FTable->GetDirect(B_SINGLE_NOWAIT_LOCK);
  if (status == B_NO_ERROR) return true;
  ShowTermsStatus(status);
  Reload();
  return false;
}

// Checks the text before touching the file, so a rejected entry takes no lock. The row counts in
// the order of Rows(), not in the grid's sorted order.
bool TProjectTerms::SetValue(int row, TColumn column, const QString& text) {
  const QString value = text.trimmed();
  bool ok = false;
  double number = QLocale(QLocale::German, QLocale::Germany).toDouble(value, &ok);
  // The German reading takes "2,5"; this second try takes "2.5" with a decimal point.
  if (!ok) number = value.toDouble(&ok);
  // Clearing a cell is a valid entry and means 0.
  if (value.isEmpty()) {
    number = 0;
    ok = true;
  }
  // Days and part numbers must be whole and from 0 to 99, so "14,5" is refused there but accepted
  // as a percentage. The part number is further limited to MaxParts.
  const bool whole = column != colPercent;
  if (!ok || (whole && (number != int(number) || number < 0 || number > 99)) ||
      (column == colPart && (number < 0 || number > MaxParts))) {
    Messages::ShowError(QStringLiteral("\"%1\" ist kein gültiger Wert.").arg(text));
    return false;
  }
  if (!ReadRow(row)) return false;
  // Indexed by TColumn, so the order must match that enumeration.
  static const char* const kFields[] = {"TRNummer", "SkontoProz", "SkontoTage", "FaelligTage"};
  // A fraction is handed over with a decimal comma: 2.5 becomes "2,5".
  const QString stored = whole ? QString::number(int(number)) : QString::number(number, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
  FTable->SetFieldValue(QLatin1String(kFields[column]), stored);
  const int status = FTable->Update();
  if (status != B_NO_ERROR) {
    // The failed update leaves the lock from ReadRow in place; without this the record would stay
    // blocked for other workstations.
    FTable->Unlock();
    ShowTermsStatus(status);
  }
  // A changed part number can move the row within the index, so the order and FLastPartNo are read
  // anew.
  Reload();
  return status == B_NO_ERROR;
}

// Locks the record first, so one being edited elsewhere is not deleted. Rows behind the deleted
// one move up in the reload.
bool TProjectTerms::DeleteRow(int row) {
  if (!ReadRow(row)) return false;
  const int status = FTable->Delete();
  if (status != B_NO_ERROR) {
    FTable->Unlock();
    ShowTermsStatus(status);
  }
  Reload();
  return status == B_NO_ERROR;
}

}  // namespace docprint

// ---- the widgets ----

using docprint::TProjectTerms;

// Holds only a reference to the terms and no copy of the rows; whoever changes the terms has to
// call Refresh.
TProjectTermsModel::TProjectTermsModel(TProjectTerms& terms, QObject* parent) : QAbstractTableModel(parent), FTerms(terms) {}

int TProjectTermsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(FTerms.Rows().size());
}
int TProjectTermsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TProjectTermsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(FTerms.Rows().size())) return {};
  const docprint::TProjectTermRow& r = FTerms.Rows()[size_t(index.row())];
  // The edit role returns plain numbers, which the proxy also sorts by. As display texts "10,00"
  // would come before "2,00".
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    switch (index.column()) {
      case 0: return r.PartNo;
      case 1: return role == Qt::DisplayRole ? QVariant(docprint::ProjectTermPercentText(r.Percent)) : QVariant(r.Percent);
      case 2: return r.DiscountDays;
      default: return r.DueDays;
    }
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
  // A selected row is painted in the selection colour by the view.
  if (role == Qt::BackgroundRole && r.PartNo == PartNumber)
    return QColor(kPartColour & 0xFF, (kPartColour >> 8) & 0xFF, (kPartColour >> 16) & 0xFF);
  return {};
}

QVariant TProjectTermsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  static const char* const kCaptions[] = {"Teilrechnung", "Skonto %", "Skonto Tage", "Fällig Tage"};
  return section >= 0 && section < 4 ? QString::fromUtf8(kCaptions[section]) : QVariant();
}

Qt::ItemFlags TProjectTermsModel::flags(const QModelIndex& index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool TProjectTermsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  QString text = value.toString();
  if (value.typeId() == QMetaType::Double) text = QString::number(value.toDouble(), 'g', 15);
  // The column number is cast straight to TColumn, so the model's columns must keep the order of
  // that enumeration.
  const bool ok = FTerms.SetValue(index.row(), TProjectTerms::TColumn(index.column()), text);
  // Needed after a failure too, since SetValue may have reloaded the rows by then.
  Refresh();
  return ok;
}

// A full reset, because a reload replaces all rows. Views lose their current cell by it, which is
// why ZBDNewRecord sets it again.
void TProjectTermsModel::Refresh() {
  beginResetModel();
  endResetModel();
}

TSkontoPanel::TSkontoPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("SkontoBox"));
  FList->setSelectionMode(QAbstractItemView::MultiSelection);
  FList->setToolTip(QStringLiteral("rechte Maustaste = Skontotexte oder Skontowerte ändern"));
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  FList->installEventFilter(this);
  FList->setMinimumHeight(60);
  layout->addWidget(FList);
  FMenu = new QMenu(this);
  FMenu->setToolTipsVisible(true);
  QAction* texts = FMenu->addAction(QStringLiteral("Skontotexte ändern"));
  texts->setToolTip(QStringLiteral("Individuelle Skontotexte pro Rechnung!"));
  texts->setStatusTip(texts->toolTip());
  QAction* terms = FMenu->addAction(QStringLiteral("Projektbezogene Skontowerte"));
  terms->setToolTip(QStringLiteral("Individuelle Skontowerte pro Rechnung!"));
  terms->setStatusTip(terms->toolTip());
  connect(texts, &QAction::triggered, this, &TSkontoPanel::SkontotexteaendernClick);
  connect(terms, &QAction::triggered, this, &TSkontoPanel::ProjektbezogeneSkontotexteClick);
  connect(FList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FMenu->popup(FList->viewport()->mapToGlobal(at)); });

  FEditPanel = new QWidget(this);
  auto* el = new QVBoxLayout(FEditPanel);
  el->setContentsMargins(0, 0, 0, 0);
  FMemo = new QPlainTextEdit(FEditPanel);
  FMemo->setMaximumHeight(70);
  // Lets eventFilter see Return in the memo before a line break is inserted.
  FMemo->installEventFilter(this);
  auto* save = new QPushButton(QStringLiteral("Skontotext speichern"), FEditPanel);
  // In a dialog an auto-default button could be triggered by Return pressed in another field.
  save->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, &TSkontoPanel::TButtonSkontoClick);
  el->addWidget(FMemo);
  el->addWidget(save);
  FEditPanel->setVisible(false);
  layout->addWidget(FEditPanel);

  FTermsPanel = new QWidget(this);
  auto* tl = new QVBoxLayout(FTermsPanel);
  tl->setContentsMargins(0, 0, 0, 0);
  auto* nav = new QHBoxLayout;
  struct TNav {
    const char* Text;
    const char* Hint;
  };
  static const TNav kNav[] = {{"|<", "Erster Datensatz"}, {"<", "Vorheriger Datensatz"}, {">", "Nächster Datensatz"},
                              {">|", "Letzter Datensatz"}, {"+", "Datensatz einfügen"},   {"-", "Datensatz löschen"},
                              {"^", "Datensatz bearbeiten"}, {"\u2713", "Datensatz speichern"}};
  // The order of this table matters: the connections below address the buttons by index 0 to 7.
  // The hints matter too, as NavigatorButton finds a button by its exact hint.
  for (const TNav& n : kNav) {
    auto* b = new QToolButton(FTermsPanel);
    b->setText(QString::fromUtf8(n.Text));
    b->setToolTip(QString::fromUtf8(n.Hint));
    nav->addWidget(b);
    FNavigator.push_back(b);
  }
  nav->addStretch(1);
  tl->addLayout(nav);
  FModel = new TProjectTermsModel(FTerms, this);
  FSorted = new QSortFilterProxyModel(this);
  FSorted->setSourceModel(FModel);
  FSorted->setSortRole(Qt::EditRole);
  FGrid = new QTableView(FTermsPanel);
  FGrid->setModel(FSorted);
  FGrid->setSortingEnabled(true);
  FGrid->sortByColumn(0, Qt::AscendingOrder);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->verticalHeader()->setVisible(false);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FGrid->setMinimumHeight(120);
  tl->addWidget(FGrid);
  FEndTerms = new QPushButton(QStringLiteral("Projektbezogene Skontowerte beenden"), FTermsPanel);
  FEndTerms->setAutoDefault(false);
  connect(FEndTerms, &QPushButton::clicked, this, &TSkontoPanel::SBZBDbeendenClick);
  tl->addWidget(FEndTerms);
  FTermsPanel->setVisible(false);
  layout->addWidget(FTermsPanel);

  // Gives the row in sorted order, or -1 without a current cell. "Next" then goes to row 0, and
  // "previous" is held at 0.
  auto current = [this] { return FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : -1; };
  connect(FNavigator[0], &QToolButton::clicked, this, [this] { MoveGrid(0); });
  connect(FNavigator[1], &QToolButton::clicked, this, [this, current] { MoveGrid(std::max(current() - 1, 0)); });
  connect(FNavigator[2], &QToolButton::clicked, this, [this, current] { MoveGrid(current() + 1); });
  // In an empty grid this asks for row -1, which MoveGrid ignores.
  connect(FNavigator[3], &QToolButton::clicked, this, [this] { MoveGrid(FSorted->rowCount() - 1); });
  connect(FNavigator[4], &QToolButton::clicked, this, [this] { ZBDNewRecord(); });
  connect(FNavigator[5], &QToolButton::clicked, this, [this] { ZBDDeleteRecord(); });
  connect(FNavigator[6], &QToolButton::clicked, this, [this] {
    if (FGrid->currentIndex().isValid()) FGrid->edit(FGrid->currentIndex());
  });
  connect(FNavigator[7], &QToolButton::clicked, this, [this] {
    // A cell being edited is committed by moving the focus off it.
    FGrid->setFocus();
    FGrid->clearFocus();
  });
}

TSkontoPanel::~TSkontoPanel() = default;

QToolButton* TSkontoPanel::NavigatorButton(const QString& hint) const {
  for (QToolButton* b : FNavigator)
    if (b->toolTip() == hint) return b;
  return nullptr;
}

// Takes a row of the sorted view. A row outside it is ignored, so "next" on the last row stays
// there; the column is kept, or 0 if there was none.
void TSkontoPanel::MoveGrid(int row) {
  if (row < 0 || row >= FSorted->rowCount()) return;
  FGrid->setCurrentIndex(FSorted->index(row, std::max(FGrid->currentIndex().column(), 0)));
}

void TSkontoPanel::Load(const QStringList& editorLines, const QStringList& companyTexts, int32_t selection) {
  FTexts.Load(editorLines, companyTexts, selection);
  ToList();
}

void TSkontoPanel::ToList() {
  // Keeps listeners of the list from reacting to a selection that is only half restored.
  const QSignalBlocker block(FList);
  FList->clear();
  FList->addItems(FTexts.Lines);
  for (int i = 0; i < FList->count(); ++i)
    FList->item(i)->setSelected(size_t(i) < FTexts.Selected.size() && FTexts.Selected[size_t(i)]);
}

// The user selects directly in the widget, so FTexts is out of date until this has run.
void TSkontoPanel::FromList() {
  FTexts.Lines.clear();
  FTexts.Selected.clear();
  for (int i = 0; i < FList->count(); ++i) {
    FTexts.Lines << FList->item(i)->text();
    FTexts.Selected.push_back(FList->item(i)->isSelected());
  }
}

QStringList TSkontoPanel::Lines() {
  FromList();
  return FTexts.Lines;
}

int32_t TSkontoPanel::Selection() {
  FromList();
  return FTexts.Selection();
}

void TSkontoPanel::SetPartNumber(int part) {
  FModel->PartNumber = part;
  // The highlight depends on PartNumber, so the grid has to ask for its colours again.
  FModel->Refresh();
}

void TSkontoPanel::SkontoBoxKeyDown() {
  FromList();
  FEditPanel->setVisible(true);
  FMemo->setPlainText(FTexts.LastSelectedText());
  FMemo->setFocus();
}

void TSkontoPanel::SkontotexteaendernClick() {
  FromList();
  FEditPanel->setVisible(true);
  FMemo->setPlainText(FTexts.EditText());
  FMemo->setFocus();
}

void TSkontoPanel::TButtonSkontoClick() {
  FromList();
  FEditPanel->setVisible(false);
  // The memo is one text line of the list: a line break typed into it ends nowhere else.
  if (FTexts.SaveText(FMemo->toPlainText().replace(QLatin1Char('\n'), QLatin1Char(' ')))) ToList();
  FList->setFocus();
}

// ProjectKey and Konto must be set before this. If the file cannot be opened, the panel's
// visibility is unchanged and TermsShown is not sent.
void TSkontoPanel::ProjektbezogeneSkontotexteClick() {
  if (!FTerms.Open(ProjectKey, Konto)) {
    Messages::ShowError(QStringLiteral("Die projektbezogenen Skontowerte können nicht geöffnet werden."));
    return;
  }
  FModel->Refresh();
  FTermsPanel->setVisible(true);
  emit TermsShown(true);
}

// Closing comes before the refresh, so that the model finds no rows and the grid empties.
void TSkontoPanel::SBZBDbeendenClick() {
  FTerms.Close();
  FModel->Refresh();
  FTermsPanel->setVisible(false);
  emit TermsShown(false);
}

// Finds the new row by its number in the sorted view, because the grid may be sorted by another
// column and the row need not be last.
bool TSkontoPanel::ZBDNewRecord() {
  const bool ok = FTerms.NewRow();
  FModel->Refresh();
  if (ok) {
    // The new row is the one with the highest part number.
    for (int row = 0; row < FSorted->rowCount(); ++row)
      if (FSorted->index(row, 0).data(Qt::EditRole).toInt() == FTerms.LastPartNo()) {
        // Column 1 puts the user on the percentage, as the part number is already filled in.
        FGrid->setCurrentIndex(FSorted->index(row, 1));
        break;
      }
  }
  return ok;
}

bool TSkontoPanel::ZBDDeleteRecord() {
  const QModelIndex current = FGrid->currentIndex();
  if (!current.isValid()) return false;
  if (!Messages::AskYesNo(QStringLiteral("Datensatz löschen?"))) return false;
  // The grid's row is a sorted one; it must be mapped back, or another record would be deleted.
  const bool ok = FTerms.DeleteRow(FSorted->mapToSource(current).row());
  FModel->Refresh();
  return ok;
}

// F2 in the list opens the text editor, and Return or keypad Enter in the memo saves. Returning
// true swallows the key, so the memo gets no line break from it.
bool TSkontoPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == FList && key->key() == Qt::Key_F2) {
      SkontoBoxKeyDown();
      return true;
    }
    if (watched == FMemo && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      TButtonSkontoClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
