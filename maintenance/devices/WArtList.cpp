/*
 * Shows the article lines of one device in an editable grid and passes each change on to the
 * article list logic. The device numbers must be set before the dialog is shown, since showEvent
 * loads the lines with them. FLines mirrors the stored lines, and grid rows are matched to it by
 * their Position key, not by row number. A line being inserted exists only as the grid row "neu",
 * described by FInserting, FNext and FFollowing, until AddArticle writes it or a delete drops it.
 * Adding and deleting reload everything; a cell edit replaces just its own line.
 */
#include "WArtList.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "ZRGrid.h"

namespace {

// The row of a line waiting for its article.
const QString kNewRow = QStringLiteral("neu");

// Makes the display function of a number column. It reads the text in C notation, as ArtC writes
// it, and formats it the German way. Blank text stays blank, which keeps the cells of the "neu"
// row empty; other unreadable text shows "?" if asked for, else nothing.
std::function<QString(const QString&)> ArtFixed(int decimals, bool questionMark = false) {
  return [decimals, questionMark](const QString& v) {
    bool ok = false;
    const double d = v.trimmed().toDouble(&ok);
    if (!ok) return v.trimmed().isEmpty() || !questionMark ? QString() : QStringLiteral("?");
    return GermanFormat::FormatFixed(d, decimals, true);
  };
}

// Cell texts use a decimal point whatever the locale, so 2.5 is held as "2.500000" and ArtFixed
// can read it back.
QString ArtC(double v) { return QString::number(v, 'f', 6); }

}  // namespace

TWArtList::TWArtList(QWidget* owner, btrv::TDM_Btrieve* module) : QDialog(owner) {
  setObjectName(QStringLiteral("WArtList"));
  setWindowTitle(QStringLiteral("Anlagenartikel"));
  setMinimumSize(700, 400);
  resize(820, 460);
  btrv::TDM_Btrieve* m = module ? module : btrv::DM_Btrieve;
  // With neither a module passed in nor the global one there is no logic object: the list then
  // stays empty and AddArticle returns at once.
  if (m) FLogic = std::make_unique<TArticleListLogic>(*m);
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WArtliste");

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(2, 2, 2, 2);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("Steuerung"));
  auto button = [this](const QString& text, const QString& hint) {
    auto* b = new QToolButton(ToolBar);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->addWidget(b);
    return b;
  };
  T_Button_Beenden = button(QStringLiteral("Be&enden"), QStringLiteral("Anlagenartikel schließen"));
  // Takes up the free width between the close button and the rest; SizeSpacer sets how much.
  Spacer = new QWidget(ToolBar);
  ToolBar->addWidget(Spacer);
  T_Button_Material = button(QStringLiteral("Material hinzufügen (F2)"), QStringLiteral("Materialien durchsuchen"));
  T_Button_Leistung = button(QStringLiteral("Leistung hinzufügen (F3)"), QStringLiteral("Leistungen durchsuchen"));
  Navigator = new QWidget(ToolBar);
  Navigator->setObjectName(QStringLiteral("DBNavigator1"));
  auto* nav = new QHBoxLayout(Navigator);
  nav->setContentsMargins(0, 0, 0, 0);
  nav->setSpacing(0);
  // The order is tied to the case numbers in the click handler below.
  const std::pair<QStyle::StandardPixmap, QString> navButtons[] = {
      {QStyle::SP_MediaSkipBackward, QStringLiteral("Erster Datensatz")},
      {QStyle::SP_MediaSeekBackward, QStringLiteral("Vorheriger Datensatz")},
      {QStyle::SP_MediaSeekForward, QStringLiteral("Nächster Datensatz")},
      {QStyle::SP_MediaSkipForward, QStringLiteral("Letzter Datensatz")},
      {QStyle::SP_FileDialogNewFolder, QStringLiteral("Datensatz einfügen")},
      {QStyle::SP_TrashIcon, QStringLiteral("Datensatz löschen")},
      {QStyle::SP_FileDialogDetailedView, QStringLiteral("Datensatz bearbeiten")}};
  for (int i = 0; i < 7; ++i) {
    auto* b = new QToolButton(Navigator);
    b->setIcon(style()->standardIcon(navButtons[i].first));
    b->setToolTip(navButtons[i].second);
    nav->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, i] {
      const int n = int(FLines.size());
      const int row = FocusedRow();
      switch (i) {
        case 0: Focus(0, -2); break;
        // With no stored line focused, row is -1, so both this and the next case go to the first
        // line. In an empty list the target of the next case is -1, which Focus ignores.
        case 1: Focus(std::max(0, row - 1), -2); break;
        case 2: Focus(std::min(n - 1, row + 1), -2); break;
        case 3: Focus(n - 1, -2); break;
        case 4: InsertLine(); break;
        case 5: DeleteSelectedLines(); break;
        default: {
          const QModelIndex at = dxDBGrid1->View()->currentIndex();
          if (at.isValid()) dxDBGrid1->View()->edit(at.siblingAtColumn(dxDBGrid1->ColumnOf(QStringLiteral("Menge"))));
        }
      }
    });
  }
  ToolBar->addWidget(Navigator);
  top->addWidget(ToolBar);

  dxDBGrid1 = new TZRGrid(this);
  dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
  dxDBGrid1->GroupPanel()->hide();
  auto column = [](const char* field, const QString& caption, TZRGridColumn::TEditor editor,
                   std::function<QString(const QString&)> display = {}) {
    TZRGridColumn c = TZRGridColumn::Of(QString::fromLatin1(field), caption);
    c.Editor = editor;
    c.Display = std::move(display);
    return c;
  };
  // The order must match the texts FillGrid puts into each row. The last column is hidden and
  // holds the key by which rows are found again.
  QVector<TZRGridColumn> columns = {
      column("idx", QStringLiteral("Pos."), TZRGridColumn::None, ArtFixed(2)),
      column("Konto", QStringLiteral("Artikelnr."), TZRGridColumn::Text),
      column("Menge", QStringLiteral("Menge"), TZRGridColumn::Text, ArtFixed(3)),
      column("Einheit", QStringLiteral("Einheit"), TZRGridColumn::DropDown),
      column("Bez1", QStringLiteral("Bezeichnung"), TZRGridColumn::Text),
      column("Bez2", QStringLiteral("Bezeichnung 2"), TZRGridColumn::Text),
      column("EK", QStringLiteral("EK"), TZRGridColumn::Text, ArtFixed(2)),
      column("Faktor", QStringLiteral("Faktor"), TZRGridColumn::Text, ArtFixed(3)),
      column("EP", QStringLiteral("EP"), TZRGridColumn::Text, ArtFixed(2, true)),
      column("GES", QStringLiteral("Gesamt"), TZRGridColumn::None, ArtFixed(2)),
      TZRGridColumn::Of(QStringLiteral("Position"), QStringLiteral("Position"), false)};
  // Index 9 is "GES", the line total; inserting a column before it shifts this index and the
  // widths below.
  columns[9].FooterSum = true;
  dxDBGrid1->SetColumns(columns, QStringLiteral("Position"));
  const int widths[] = {50, 90, 70, 60, 180, 140, 70, 60, 70, 80};
  for (int c = 0; c < 10; ++c) dxDBGrid1->View()->setColumnWidth(c, widths[c]);
  dxDBGrid1->setToolTip(QStringLiteral("Position einfügen = Einfg | Position löschen = Entf | Materialien durchsuchen = F2 | "
                                       "Leistungen durchsuchen = F3"));
  dxDBGrid1->OnCellEdited = [this](const QString& key, const QString& field, const QString& value) {
    return CellEdited(key, field, value);
  };
  // True tells the grid that the key has been dealt with; the other keys are left to it.
  dxDBGrid1->OnKey = [this](QKeyEvent* e) {
    switch (e->key()) {
      case Qt::Key_F2: AddMaterial(); return true;
      case Qt::Key_F3: AddService(); return true;
      case Qt::Key_Delete: DeleteSelectedLines(); return true;
      case Qt::Key_Insert: InsertLine(); return true;
      default: return false;
    }
  };
  top->addWidget(dxDBGrid1, 1);

  connect(T_Button_Beenden, &QToolButton::clicked, this, &QDialog::close);
  connect(T_Button_Material, &QToolButton::clicked, this, &TWArtList::AddMaterial);
  connect(T_Button_Leistung, &QToolButton::clicked, this, &TWArtList::AddService);
}

// The working directory belongs to the whole process, so it is set back to the root path when the
// dialog goes.
TWArtList::~TWArtList() { QDir::setCurrent(BTRVI::RootPath); }

void TWArtList::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for instance after minimizing. Loading
  // again then would throw the focus back to the first line.
  if (e->spontaneous()) return;
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
  FPosition->RestorePosition();
  QStringList units;
  for (int i = 1; i <= 10; ++i) units << BTRVI::Mengeneinheiten[size_t(i)].trimmed();
  dxDBGrid1->SetColumnItems(dxDBGrid1->ColumnOf(QStringLiteral("Einheit")), units);
  // Must come before Reload, which asks the logic for the lines of the device set here.
  if (FLogic) FLogic->SetDevice(ProjectNumber, SiteNumber, DeviceNumber);
  Reload();
  if (!FLines.isEmpty()) Focus(0, -2);
  SizeSpacer();
  dxDBGrid1->View()->setFocus();
}

void TWArtList::closeEvent(QCloseEvent* e) {
  FPosition->SavePosition();
  QDialog::closeEvent(e);
}

void TWArtList::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  SizeSpacer();
}

void TWArtList::SizeSpacer() {
  const int used = T_Button_Beenden->sizeHint().width() + T_Button_Leistung->sizeHint().width() +
                   T_Button_Material->sizeHint().width() + Navigator->sizeHint().width();
  // At a width of 820 with 520 used, the spacer gets 270; the 30 is kept free for margins and
  // gaps. In a narrow window it shrinks to 0 instead of going negative.
  Spacer->setFixedWidth(std::max(0, width() - used - 30));
}

void TWArtList::Reload() {
  FLines = FLogic ? FLogic->Lines() : QVector<TArticleLine>();
  FillGrid();
}

void TWArtList::FillGrid() {
  QVector<QStringList> rows;
  for (const TArticleLine& l : FLines)
    rows << QStringList{ArtC(l.idx), l.Konto, ArtC(l.Menge), l.Einheit, l.Bez1, l.Bez2, ArtC(l.EK), ArtC(l.Faktor), ArtC(l.EP), ArtC(l.GES),
                        QString::number(l.Position)};
  if (FInserting) {
    // The new line shows where it goes until its article is picked.
    int at = 0;
    while (at < FLines.size() && FLines[at].idx < FNext) ++at;
    rows.insert(at, QStringList{ArtC(FNext), {}, {}, {}, {}, {}, {}, {}, {}, {}, kNewRow});
  }
  dxDBGrid1->SetRows(rows);
}

// Translates the grid's current key into an index of FLines. The "neu" row gives -1 just as no
// focus does, so callers that must tell them apart check FInserting first.
int TWArtList::FocusedRow() const {
  const QString key = dxDBGrid1->CurrentKey();
  if (key.isEmpty() || key == kNewRow) return -1;
  for (int i = 0; i < FLines.size(); ++i)
    if (QString::number(FLines[i].Position) == key) return i;
  return -1;
}

// Finds the line by its index or, when idx is above -2, by its position number, which then wins
// over the index. Passing -2 switches the second search off. If neither finds a line, the focus
// stays where it is.
void TWArtList::Focus(int row, double idx) {
  QString key;
  if (row >= 0 && row < FLines.size()) key = QString::number(FLines[row].Position);
  for (const TArticleLine& l : FLines)
    if (idx > -2 && l.idx == idx) key = QString::number(l.Position);
  if (!key.isEmpty()) dxDBGrid1->SetCurrentKey(key, true);
}

void TWArtList::InsertLine() {
  if (FInserting) return;
  const int row = FocusedRow();
  if (row < 0 && !FLines.isEmpty()) return;
  // Yields the position number for the new line and sets FFollowing, which later decides whether
  // AddArticle renumbers the lines behind it. Nothing is stored yet.
  FNext = TArticleListLogic::InsertPosition(FLines, row, FNext, &FFollowing);
  if (FLines.isEmpty()) FFollowing = false;
  // Must be set before FillGrid, which adds the "neu" row only while it is true; the row must
  // exist before it can be made current.
  FInserting = true;
  FillGrid();
  dxDBGrid1->SetCurrentKey(kNewRow, true);
}

void TWArtList::AddArticle(QChar area) {
  if (!FLogic || !FLogic->IsOpen()) return;
  int focused = FInserting ? -1 : FocusedRow();
  // Lines shown but none focused: there is no line to take the article.
  if (!FInserting && focused < 0 && !FLines.isEmpty()) return;
  // Replacing the article of a line numbered 3 sets FNext to 3, so the line is written back under
  // the same number. A line numbered 0 takes over the FNext already there.
  if (focused >= 0 && FLines[focused].idx != 0) FNext = FLines[focused].idx;
  TPageSearcherCall call;
  call.AreaKZ = area;
  call.PickedKZ = area;
  call.HideDirect = true;
  call.PickMode = true;
  ShowPageSearcher(this, call);
  QApplication::processEvents();
  const QString number = call.PickedNumber.trimmed();
  // Closing the search without a choice ends here with FInserting untouched, so the "neu" row goes
  // on waiting for another try.
  if (number.isEmpty()) return;
  TCatalogArticle article;
  if (!FLogic->FindArticle(area, number, article)) {
    if (!FLogic->Error().isEmpty()) Messages::ShowError(FLogic->Error());
    return;
  }
  // A line being inserted stays the new line; in an empty list a new line is started; else
  // the focused line takes the article and keeps its position.
  const uint32_t position = FInserting || focused < 0 ? 0 : FLines[focused].Position;
  const double idx = FNext;
  if (!FLogic->WriteArticle(position, idx, area, article)) {
    Messages::ShowError(FLogic->Error());
    return;
  }
  // Remembered before the flags are cleared, because the search for the new line below needs it
  // too.
  const bool renumber = FInserting && FFollowing;
  FInserting = false;
  FFollowing = false;
  if (renumber && !FLogic->RenumberFrom(idx)) Messages::ShowError(FLogic->Error());
  Reload();
  // The new line is the one now numbered where it was put.
  int row = -1;
  // Renumbering moves a fractional number up to the next whole one: a line inserted at 2.5 is
  // looked for as 3. Without renumbering it is looked for under idx itself. If none matches, row
  // stays -1 and Focus does nothing.
  for (int i = 0; i < FLines.size(); ++i)
    if (FLines[i].idx == (renumber ? std::ceil(idx) : idx)) row = i;
  Focus(row, -2);
}

void TWArtList::DeleteSelectedLines() {
  // While a line is being inserted, deleting only takes back the "neu" row; stored lines are not
  // touched and no question is asked.
  if (FInserting) {
    FInserting = false;
    FillGrid();
    return;
  }
  QStringList keys = dxDBGrid1->SelectedKeys();
  keys.removeAll(kNewRow);
  if (keys.isEmpty() && FocusedRow() >= 0) keys << dxDBGrid1->CurrentKey();
  if (keys.isEmpty()) return;
  const QString q = keys.size() < 2 ? QStringLiteral("ACHTUNG!\rselektierten Datensatz löschen?")
                                    : QStringLiteral("ACHTUNG!\r%1 selektierte Datensätze löschen?").arg(keys.size());
  if (Messages::MessageDlg(q, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;
  // Taken before Reload, since afterwards the key of a deleted line finds nothing. With five lines
  // and the last one (index 4) deleted, min(4, 3) puts the focus on index 3.
  const int focused = FocusedRow();
  QVector<uint32_t> positions;
  for (const QString& k : keys) positions << k.toUInt();
  if (!FLogic->DeleteLines(positions)) Messages::ShowError(FLogic->Error());
  Reload();
  // The row after the deleted one, at the end the one before.
  Focus(std::min(std::max(0, focused), int(FLines.size()) - 1), -2);
}

// Takes one edited cell over into its line. False means that the edit was refused: for the "neu"
// row, a line no longer in FLines, an unreadable number or a failed write.
bool TWArtList::CellEdited(const QString& key, const QString& field, const QString& value) {
  if (key == kNewRow || !FLogic) return false;
  int row = -1;
  for (int i = 0; i < FLines.size(); ++i)
    if (QString::number(FLines[i].Position) == key) row = i;
  if (row < 0) return false;
  // Works on a copy, so that a bad number or a failed write leaves FLines as it was.
  TArticleLine line = FLines[row];
  const auto number = [&](double& target) {
    double v = 0;
    if (!GermanFormat::TryStrToFloat(value, v)) return false;
    target = v;
    return true;
  };
  bool ok = true;
  if (field == QLatin1String("Menge")) ok = number(line.Menge);
  else if (field == QLatin1String("EK")) ok = number(line.EK);
  else if (field == QLatin1String("Faktor")) ok = number(line.Faktor);
  else if (field == QLatin1String("EP")) ok = number(line.EP);
  else if (field == QLatin1String("Einheit")) line.Einheit = value.trimmed();
  else if (field == QLatin1String("Konto")) line.Konto = value.trimmed();
  else if (field == QLatin1String("Bez1")) line.Bez1 = value.trimmed();
  else if (field == QLatin1String("Bez2")) line.Bez2 = value.trimmed();
  if (!ok) {
    Messages::ShowError(QStringLiteral("\"%1\" ist keine gültige Zahl.").arg(value.trimmed()));
    return false;
  }
  if (!FLogic->WriteLine(line)) {
    Messages::ShowError(FLogic->Error());
    return false;
  }
  FLines[row] = line;
  // The grid shows the recalculated line once the editor has closed.
  QTimer::singleShot(0, this, [this, key] {
    FillGrid();
    dxDBGrid1->SetCurrentKey(key, true);
  });
  return true;
}
