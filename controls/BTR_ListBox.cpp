/*
 * Shows one page of a file's records as text lines and moves through the file with a record-access
 * control. FPositions holds the position of the record behind each line, so it and the model's
 * lines must change together; ScrollUp and ScrollDown start from its first or last entry. Keys,
 * scroll bar and mouse lead to these two or to FillPage, and then to SyncMarks for the
 * multi-selection. Key number 99 switches to word mode, where a timer starts a reader thread with
 * access objects of its own, whose queued signals append lines.
 */
#include "BTR_ListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include "BTRVIParams.h"
#include "Messages.h"
#include "TabDelegate.h"
#include "btrapi.h"

// One value for all lists of the class: LineClicked emits OnClick only when the current position
// differs from it.
int32_t TBTR_ListBox::LastAnnouncedPosition = -1;

namespace {

// For these kinds a backward search key is filled up with high characters (Search), and KennZ is
// set on key 5 (WriteSearchKey).
bool IsDocument(QChar k) { return k == QLatin1Char('A') || k == QLatin1Char('w'); }

// Removes blanks at the end only; leading blanks and other white space stay, unlike with
// trimmed().
QString TrimRight(QString t) {
  qsizetype n = t.size();
  while (n > 0 && t.at(n - 1) == QLatin1Char(' ')) --n;
  t.truncate(n);
  return t;
}

// Finds each field once per page: the lines of a page ask for the same few fields record after
// record, so the names need not be looked up again for every line. Line building and the
// filter read every field without its trailing blanks, so the values come without them.
class TPageFields {
 public:
  explicit TPageFields(const TVAccess* a) : FAccess(a) {}
  QString operator()(const QString& name) {
    // Every line asks for its fields in the same order, so the search starts after the field
    // found last.
    const size_t n = FSeen.size();
    // With three fields seen and the second just found, FNext is 2 and the third is hit at the
    // first try; after the third it wraps to 0 for the next line. While nothing has been seen the
    // loop does not run, so there is no division by zero.
    for (size_t i = 0; i < n; ++i) {
      const size_t at = (FNext + i) % n;
      const auto& [seen, index] = FSeen[at];
      // Names that share their string data are recognised by the pointer, without comparing
      // characters.
      if (seen.constData() == name.constData() || seen == name) {
        FNext = (at + 1) % n;
        return FAccess->FieldText(index);
      }
    }
    // The number is kept whatever FieldNumber returns, so an unknown name is not looked up again
    // on each line either.
    const int index = FAccess->FieldNumber(name);
    FSeen.emplace_back(name, index);
    // The new entry is the last one, so the search goes on at the first, where the next line
    // begins.
    FNext = 0;
    return FAccess->FieldText(index);
  }

 private:
  const TVAccess* FAccess;
  std::vector<std::pair<QString, int>> FSeen;
  size_t FNext = 0;
};

}  // namespace

// The inner list: hands its mouse events to the browse list after its own handling.
class TBTRInnerList : public QListView {
 public:
  explicit TBTRInnerList(TBTR_ListBox* owner) : QListView(owner), FOwner(owner) {}

  // How high a line of plain text is in this list, whether or not it shows lines yet.
  int PlainLineHeight() const {
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    // The cast relies on the delegate that the constructor of TBTR_ListBox installs; a delegate of
    // another class must not be set on this list.
    return static_cast<const TTabDelegate*>(itemDelegate())->PlainLineHeight(opt);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // The base class comes first because it changes the selection, which ListMousePress then reads
    // through CollectMarks.
    QListView::mousePressEvent(e);
    FOwner->ListMousePress(e, false);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QListView::mouseDoubleClickEvent(e);
    FOwner->ListMousePress(e, true);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    QListView::mouseMoveEvent(e);
    FOwner->ListMouseMove(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QListView::mouseReleaseEvent(e);
    FOwner->ListMouseRelease(e);
  }
  // A press on the first or last line scrolls the page while the button is held, so no drag
  // starts from there. The drag object is a plain one: it carries no data, a drop target sees
  // only where it comes from.
  void startDrag(Qt::DropActions) override {
    if (FOwner->FDrag.Active()) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, which stays empty.
    drag->setMimeData(new QMimeData);
    drag->exec(Qt::MoveAction);
  }
  void dragEnterEvent(QDragEnterEvent* e) override { AcceptFromListBox(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { AcceptFromListBox(e); }
  // An accepted drop changes nothing in the list; the lines stay those of the file.
  void dropEvent(QDropEvent* e) override { AcceptFromListBox(e); }

 private:
  static void AcceptFromListBox(QDropEvent* e) {
    if (BTRList::AcceptsDropFrom(e->source())) e->acceptProposedAction();
    else e->ignore();
  }
  TBTR_ListBox* FOwner;
};

// ---- line model ------------------------------------------------------------------------------

Qt::ItemFlags TBTRLineModel::flags(const QModelIndex& index) const {
  // The base class gives its lines no drag flag, and without one the view would not call
  // startDrag.
  return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QVariant TBTRLineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FLines.size()) return {};
  if (role == Qt::DisplayRole) return FLines[index.row()];
  return {};
}

void TBTRLineModel::Clear() {
  // An empty model is not reset, which spares the view a needless new layout.
  if (FLines.isEmpty()) return;
  beginResetModel();
  FLines.clear();
  endResetModel();
}

void TBTRLineModel::Append(const QStringList& lines) {
  // Without new lines the range would end before it starts (5 lines and none added: 5 to 4), which
  // beginInsertRows does not allow.
  if (lines.isEmpty()) return;
  beginInsertRows({}, int(FLines.size()), int(FLines.size() + lines.size() - 1));
  FLines.append(lines);
  endInsertRows();
}

// The reset takes the current index and the selection from the view, so callers set the cursor
// again and call RemarkPage where marks have to show.
void TBTRLineModel::SetLines(const QStringList& lines) {
  beginResetModel();
  FLines = lines;
  endResetModel();
}

void TBTRLineModel::SetLine(int row, const QString& text) {
  if (row < 0 || row >= FLines.size()) return;
  FLines[row] = text;
  emit dataChanged(index(row), index(row));
}

// The row must lie between 0 and the number of lines; the number itself appends.
void TBTRLineModel::Insert(int row, const QString& text) {
  beginInsertRows({}, row, row);
  FLines.insert(row, text);
  endInsertRows();
}

// Removes at the front before it appends, as two announced changes, so the view carries cursor and
// selection along with the lines that stay.
void TBTRLineModel::Scroll(int dropFront, const QStringList& appendBack) {
  dropFront = std::clamp(dropFront, 0, int(FLines.size()));
  if (dropFront > 0) {
    beginRemoveRows({}, 0, dropFront - 1);
    FLines.remove(0, dropFront);
    endRemoveRows();
  }
  Append(appendBack);
}

void TBTRLineModel::ScrollBack(const QStringList& prependFront, int dropBack) {
  if (!prependFront.isEmpty()) {
    beginInsertRows({}, 0, int(prependFront.size()) - 1);
    FLines = prependFront + FLines;
    endInsertRows();
  }
  // Clamped after the new lines are in, since they count as well.
  dropBack = std::clamp(dropBack, 0, int(FLines.size()));
  if (dropBack > 0) {
    // With 20 lines and 3 put in front there are 23; dropBack 3 gives first = 20, and rows 20 to
    // 22 go.
    const int first = int(FLines.size()) - dropBack;
    beginRemoveRows({}, first, int(FLines.size()) - 1);
    FLines.remove(first, dropBack);
    endRemoveRows();
  }
}

void TBTRLineModel::Remove(int row) {
  if (row < 0 || row >= FLines.size()) return;
  beginRemoveRows({}, row, row);
  FLines.removeAt(row);
  endRemoveRows();
}

// ---- reader ----------------------------------------------------------------------------------

TBTRAccessConfig TBTRAccessConfig::Of(const TVAccess* a) {
  TBTRAccessConfig c;
  if (!a) return c;
  c.Valid = true;
  c.TableName = a->TableName();
  c.DdfPath = a->DdfPath();
  c.Location = a->Location();
  c.OwnerName = a->OwnerName();
  c.RefreshLocations = a->RefreshLocations();
  c.CodePage = a->DataCodePage();
  return c;
}

bool TBTRAccessConfig::OpenInto(TVAccess& a) const {
  if (!Valid) return false;
  a.SetTableName(TableName);
  a.SetDdfPath(DdfPath);
  a.SetLocation(Location);
  a.SetOwnerName(OwnerName);
  a.SetRefreshLocations(RefreshLocations);
  a.SetDataCodePage(CodePage);
  a.SetRequireOpen(true);
  a.SetOpenMode(omNormal);
  // Only status 0 counts as open; FillTree gives up when one of its three required files fails
  // here.
  return a.Open() == 0;
}

TBTR_Thread::TBTR_Thread(QChar kind, const BTRList::TWordSearch& search, const TBTRAccessConfig& main,
                         const TBTRAccessConfig& longText, const TBTRAccessConfig& subKey,
                         const TBTRAccessConfig& subNr, bool withLongText, QObject* parent)
    : QThread(parent), FKind(kind), FSearch(search), FMain(main), FLongText(longText),
      FSubKey(subKey), FSubNr(subNr), FWithLongText(withLongText) {}

void TBTR_Thread::run() {
  // Runs in the new thread. The access objects are locals of FillTree, so they are created, used
  // and destroyed in this thread.
  FillTree();
  ReturnValue = 0;
}

// Follows two links to the records. A word record in subKey (Status 1) is known by its position;
// subNr (Status 2) lists under that number, in K_Satz_Nr, the positions of the main records in
// H_Satz_Nr. Each main record is read directly, compared with the words and turned into a line.
// Cleared goes out before anything else, so the old lines disappear even when the search finds
// nothing.
void TBTR_Thread::FillTree() {
  emit Cleared();
  if (FSearch.TreeKey.isEmpty()) {
    emit ProgressStep(0);
    return;
  }
  TVAccess main, longText, subKey, subNr;
  if (!FMain.OpenInto(main) || !FSubKey.OpenInto(subKey) || !FSubNr.OpenInto(subNr)) {
    emit ProgressStep(0);
    return;
  }
  // The long texts are optional: if their file does not open, the search goes on with the two
  // description fields alone.
  const bool withLongText =
      FWithLongText && (FKind == QLatin1Char('M') || FKind == QLatin1Char('S')) && FLongText.OpenInto(longText);
  const QString kind(FKind);
  const char* konto = FKind == QLatin1Char('M') ? "M_Konto" : "L_Konto";

  QStringList lines, idents;
  QVector<int32_t> positions;
  QElapsedTimer sinceFlush;
  sinceFlush.start();
  int progress = 0;
  bool firstBatch = true;
  // The queued signals carry their own copies of the lists, so clearing them here does not touch
  // what the list has yet to receive. The progress is sent even when there are no lines.
  auto flush = [&] {
    if (!lines.isEmpty()) emit LinesRead(lines, positions, idents);
    emit ProgressStep(progress);
    lines.clear();
    idents.clear();
    positions.clear();
    sinceFlush.restart();
  };

  subKey.SetIndexNumber(0);
  subKey.ClearBuffer();
  subKey.SetFieldValue(QStringLiteral("S_M"), kind);
  subKey.SetFieldValue(QStringLiteral("Status"), QStringLiteral("1"));
  subKey.SetFieldValue(QStringLiteral("SuchBaumKey"), FSearch.TreeKey);
  // The first record at or after the key may already belong to another kind; then this kind has no
  // such word.
  if (subKey.GetGreaterOrEqual() != 0 || subKey.FieldValue(QStringLiteral("S_M")).trimmed() != kind) {
    emit ProgressStep(0);
    return;
  }
  // Reads whatever record main is on at the moment of the call, so BuildLine must run before main
  // is moved again.
  TFieldGetter field = [&main](const QString& name) { return main.FieldValue(name); };
  while (!FStop) {
    // The word record's own position is the number by which subNr refers to it, so it is taken
    // before subKey moves on.
    const int32_t k = subKey.Position();
    const QString treeKey = TrimRight(subKey.FieldValue(QStringLiteral("SuchBaumKey")));
    // The key file is ordered by letter, status and word: past the last word that begins with
    // the tree key no later key record can hold one.
    if (subKey.FieldValue(QStringLiteral("S_M")).trimmed() != kind || !treeKey.startsWith(FSearch.TreeKey))
      break;
    subNr.SetIndexNumber(0);
    subNr.ClearBuffer();
    subNr.SetFieldValue(QStringLiteral("S_M"), kind);
    subNr.SetFieldValue(QStringLiteral("Status"), QStringLiteral("2"));
    subNr.SetFieldValue(QStringLiteral("K_Satz_Nr"), QString::number(k));
    // The smallest 32-bit number, so that the search lands on the first entry stored under k
    // whatever position it holds.
    subNr.SetFieldValue(QStringLiteral("H_Satz_Nr"), QStringLiteral("-2147483648"));
    int status = subNr.GetGreaterOrEqual();
    // The entries of one word lie together; the first with another K_Satz_Nr ends them. The
    // comparison is made on numbers because the field arrives as text. FStop is tested for each
    // entry, so a stop does not have to wait for the end of a word.
    while (status == 0 && !FStop && subNr.FieldValue(QStringLiteral("K_Satz_Nr")).trimmed().toLongLong() == k &&
           subNr.FieldValue(QStringLiteral("S_M")).trimmed() == kind) {
      main.SetPosition(int32_t(subNr.FieldValue(QStringLiteral("H_Satz_Nr")).trimmed().toLongLong()));
      // A main record that cannot be read is passed over and the walk goes on with the next entry.
      if (main.GetDirect() == 0) {
        // The number of hits is not known beforehand, so the bar runs from 0 to 100 and begins
        // again: it shows activity, not a share of the work.
        progress = progress >= 100 ? 0 : progress + 1;
        // The blank between the parts keeps a word from matching across the border: ROHR and BOGEN
        // do not make ROHRBOGEN.
        QString match = TrimRight(main.FieldValue(QStringLiteral("BEZEICHN"))) + QLatin1Char(' ') +
                        TrimRight(main.FieldValue(QStringLiteral("BEZ2")));
        if (withLongText) {
          const QString account = main.FieldValue(QString::fromLatin1(konto));
          longText.ClearBuffer();
          longText.SetIndexNumber(0);
          longText.SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
          longText.SetFieldValue(QStringLiteral("Kennung"), FKind == QLatin1Char('M') ? QStringLiteral("M") : QStringLiteral("S"));
          longText.SetFieldValue(QStringLiteral("Pos_Konto"), account);
          int lt = longText.GetEqual();
          // An account may have several long text records. They are read on until another account
          // or a failing read, and their eleven lines join the match text.
          while (lt == 0 && longText.FieldValue(QStringLiteral("Pos_Konto")) == account) {
            for (int i = 1; i <= 11; ++i)
              match += QLatin1Char(' ') + TrimRight(longText.FieldValue(QStringLiteral("Line%1").arg(i)));
            lt = longText.GetNext();
          }
        }
        // The words of the search are upper-cased, so the text has to be as well.
        if (BTRList::Matches(match.toUpper(), FSearch.Words)) {
          const TBTRLine line = BTRList::BuildLine(FKind, BTRList::WordSearchKey, field);
          lines.append(line.Text);
          idents.append(line.Ident);
          positions.append(main.Position());
          // The first page goes out as soon as 40 lines are there, so the list fills at once.
          // After that batches go out at 2000 lines or after 40 ms, which keeps the number of
          // signals low. The time is looked at only when a line has been added.
          if ((firstBatch && lines.size() >= BTRList::MaxPageSize) || lines.size() >= 2000 ||
              sinceFlush.elapsed() > 40) {
            firstBatch = false;
            flush();
          }
        }
      }
      status = subNr.GetNext();
    }
    if (FStop || subKey.GetNext() != 0) break;
  }
  // Sends the lines still waiting and sets the bar back to 0; a loop that was stopped ends here
  // too.
  progress = 0;
  flush();
}

// ---- the list --------------------------------------------------------------------------------

TBTR_ListBox::TBTR_ListBox(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  FList = new TBTRInnerList(this);
  // A window disables the list while the user may not pick from it (typing a search term): it
  // then takes no input, but its lines stay as readable as those of an enabled list.
  QPalette colours = FList->palette();
  // The disabled colours are taken from the active ones.
  for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText})
    colours.setBrush(QPalette::Disabled, role, colours.brush(QPalette::Active, role));
  FList->setPalette(colours);
  FModel = new TBTRLineModel(this);
  FList->setModel(FModel);
  // The view then measures only one line, so the lines must be equally high; RowHeight relies on
  // this when it takes row 0 for all.
  FList->setUniformItemSizes(true);
  auto* delegate = new TTabDelegate(FList);
  delegate->LinesCutAtEdge = true;
  FList->setItemDelegate(delegate);
  // The view holds just the lines that fit. FScroll stands for the place in the whole file, which
  // a bar of the view could not show.
  FList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setDragEnabled(true);
  FList->setAcceptDrops(true);
  FList->setDragDropMode(QAbstractItemView::DragDrop);
  FList->setDropIndicatorShown(false);
  // Lets eventFilter see the keys before the list acts on them.
  FList->installEventFilter(this);
  FList->viewport()->installEventFilter(this);
  setFocusProxy(FList);
  connect(FList, &QListView::clicked, this, [this] { LineClicked(); });
  connect(FList, &QListView::doubleClicked, this, [this] { LineChosen(); });
  FScroll = new QScrollBar(Qt::Vertical, this);
  FScroll->setFocusPolicy(Qt::NoFocus);
  connect(FScroll, &QScrollBar::actionTriggered, this, &TBTR_ListBox::ScrollAction);
  // The release has no slider action of its own, so it is passed on as SliderNoAction, which makes
  // ScrollAction read the final slider position.
  connect(FScroll, &QScrollBar::sliderReleased, this, [this] { ScrollAction(QAbstractSlider::SliderNoAction); });
  LastAnnouncedPosition = 0;
  resize(205, 310);
}

// The thread must have ended before its object goes: destroying a running QThread aborts the
// program.
TBTR_ListBox::~TBTR_ListBox() { StopReader(); }

// In these four setters null is ignored, so a control once set can be exchanged but not taken
// away.
void TBTR_ListBox::SetBTR_Access(TVAccess* a) { if (a && a != FAccess) FAccess = a; }
void TBTR_ListBox::SetBTR_LTAccess(TVAccess* a) { if (a && a != FLTAccess) FLTAccess = a; }
void TBTR_ListBox::SetBTR_SUB_Key(TVAccess* a) { if (a && a != FSubKey) FSubKey = a; }
void TBTR_ListBox::SetBTR_SUB_Nr(TVAccess* a) { if (a && a != FSubNr) FSubNr = a; }

int TBTR_ListBox::CursorLine() const { return FList->currentIndex().isValid() ? FList->currentIndex().row() : -1; }
bool TBTR_ListBox::HasFocus() const { return FList->hasFocus(); }
void TBTR_ListBox::SetFocus() { FList->setFocus(); }

// At least 1, because RecomputePageSize divides by it.
int TBTR_ListBox::RowHeight() {
  // An empty list is filled with lines as high as plain ones, so that its first page is as
  // long as the pages after it.
  if (FModel->rowCount() == 0) return std::max(1, static_cast<TBTRInnerList*>(FList)->PlainLineHeight());
  return std::max(1, FList->sizeHintForRow(0));
}

void TBTR_ListBox::RecomputePageSize() {
  // A viewport of 310 pixels with lines of 15 gives 20 lines; one of 700 would give 46 and is held
  // at 40. Without height the page size is 0 and FillPage reads no lines.
  FPageSize = std::min(BTRList::MaxPageSize, std::max(0, FList->viewport()->height() / RowHeight()));
}

void TBTR_ListBox::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  const int h = height() - (FProgress ? 7 : 0);
  if (FWordMode) {
    FList->setGeometry(0, 0, width(), h);
  } else {
    // At a width of 205 the list gets 188 pixels and the scroll bar starts at 189, which leaves a
    // gap of one pixel. In word mode there is no scroll bar and the list takes the full width.
    FList->setGeometry(0, 0, std::max(0, width() - 17), h);
    if (FScroll) FScroll->setGeometry(width() - 16, 0, 16, h);
  }
  if (FProgress) FProgress->setGeometry(0, height() - 7, width(), 7);
  const int before = FPageSize;
  RecomputePageSize();
  // The file is read again only when the number of lines changes, so a mere change of width costs
  // no file access.
  if (!FWordMode && FPageSize > 0 && FAccess && FAccess->IsOpen() && KeyNumber >= 0 && before != FPageSize) {
    if (FPositions.isEmpty() && before == 0 && FStatus == 0) {
      // The last page was read while the list had no height (a window shows its search panel
      // and gives the list its room only afterwards) and found records it had no line for: the
      // page is read now.
      Search();
      if (!FPositions.isEmpty()) {
        FAccess->SetPosition(FPositions.first());
        FAccess->GetDirect();
        FList->setCurrentIndex(FModel->index(0));
      }
      RemarkPage();
    } else if (!FPositions.isEmpty()) {
      // The page is read again from its first record, so the cursor stays on its line.
      const int cursor = CursorLine();
      FAccess->SetPosition(FPositions.first());
      FAccess->GetDirect();
      FillPage();
      RemarkPage();
      // A cursor on row 15 moves to row 9 when the page shrinks to 10 lines.
      if (cursor >= 0 && FModel->rowCount() > 0)
        FList->setCurrentIndex(FModel->index(std::min(cursor, int(FModel->rowCount()) - 1)));
    }
  }
}

void TBTR_ListBox::EnterWordMode(bool on) {
  // Tests the widgets too, since they show whether the mode has been set up. The constructor
  // already makes the scroll bar, so a first call with false returns here.
  if (on == FWordMode && (on ? FTimer != nullptr : FScroll != nullptr)) return;
  FWordMode = on;
  if (on) {
    delete FScroll;
    // Code that uses FScroll, FTimer or FProgress has to allow for null, because each of them
    // exists in one mode only.
    FScroll = nullptr;
    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TBTR_ListBox::Timer1Timer);
    FTimer->start();
    FProgress = new QProgressBar(this);
    FProgress->setRange(0, 100);
    FProgress->setTextVisible(false);
    FProgress->show();
    FModel->Clear();
    FPositions.clear();
  } else {
    // Stopped before the progress bar is deleted; the progress signals of that search then find no
    // reader and are dropped.
    StopReader();
    if (!FScroll) {
      FScroll = new QScrollBar(Qt::Vertical, this);
      FScroll->setFocusPolicy(Qt::NoFocus);
      connect(FScroll, &QScrollBar::actionTriggered, this, &TBTR_ListBox::ScrollAction);
      connect(FScroll, &QScrollBar::sliderReleased, this, [this] { ScrollAction(QAbstractSlider::SliderNoAction); });
      // A child made after its parent was shown stays hidden until it is shown itself.
      FScroll->show();
    }
    delete FTimer;
    FTimer = nullptr;
    delete FProgress;
    FProgress = nullptr;
  }
  // The size of the frame has not changed, so Qt sends no event; the call by hand lays out the
  // list and the bars for the new mode.
  QResizeEvent re(size(), size());
  resizeEvent(&re);
}

void TBTR_ListBox::SetSearch(QChar kindFilter, const QString& searchKey, int keyNumber) {
  // The mode is changed first, so the widgets are right by the time Refresh fills the list.
  EnterWordMode(keyNumber == BTRList::WordSearchKey);
  KindFilter = kindFilter;
  KeyNumber = keyNumber;
  const QString key = searchKey.left(BTRList::MaxSearchKey);
  if (key != SearchKey) {
    SearchKey = key;
    // The search is not started here but at the next tick of the timer, so quick typing does not
    // start a thread for each letter. Setting the same key again starts nothing.
    if (keyNumber == BTRList::WordSearchKey) FPending = true;
  }
  // A list that runs backwards begins at the high end; an empty key would put it before the first
  // record.
  if (SearchKey.isEmpty() && Direction == QLatin1Char('-')) SearchKey = BTRList::HighKey();
  Refresh();
}

void TBTR_ListBox::ResetSearch() {
  // The empty search in the list's own direction: the lowest key forwards, the highest backwards.
  SearchKey = Direction == QLatin1Char('-') ? BTRList::HighKey() : QString();
  Refresh();
}

void TBTR_ListBox::SetTabStops() {
  const QVector<int> stops = BTRList::TabStops(ListKind, KeyNumber, BTRVI::FenuroMode);
  // Refused stops leave the former ones in force.
  if (!BTRList::TabStopsValid(stops)) {
    Messages::MessageDlg(QStringLiteral("Listbox-Tabs nicht gesetzt"), TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // Every search sets them; the lines need painting again only when they move.
  auto* delegate = static_cast<TTabDelegate*>(FList->itemDelegate());
  if (stops == FTabStops && delegate->Stops == stops) return;
  FTabStops = stops;
  delegate->Stops = FTabStops;
  FList->viewport()->update();
}

void TBTR_ListBox::Refresh() {
  SetTabStops();
  LastAnnouncedPosition = 0;
  if (!FAccess) return;
  if (KeyNumber == BTRList::WordSearchKey) {
    FAccess->SetIndexNumber(0);
    // In word mode the lines come from the reader. While there is one, the list keeps its lines
    // until the next search sends Cleared.
    if (!FReader) {
      FModel->Clear();
      FPositions.clear();
    }
    return;
  }
  Search();
  if (!FPositions.isEmpty()) {
    // Search leaves the file on the record where the walk ended. It goes back to the first line,
    // so that the current record and the cursor agree.
    FAccess->SetPosition(FPositions.first());
    FAccess->GetDirect();
    FList->setCurrentIndex(FModel->index(0));
  }
  RemarkPage();
}

// Builds the key in the record buffer, which PositionOnKey and EndPage then search with. The
// buffer is cleared first, so nothing of the record read last gets into the key.
void TBTR_ListBox::WriteSearchKey(const QString& key) {
  FAccess->ClearBuffer();
  for (const auto& [field, value] : BTRList::KeyPrefix(ListKind, KeyNumber, KindFilter))
    FAccess->SetFieldValue(field, value);
  const QString field = BTRList::KeyField(ListKind, KeyNumber);
  if (!field.isEmpty()) {
    const TVAField* f = FAccess->FindField(field);
    // The key is cut to the width of the field: 40 high characters become 30 in a field of 30.
    // Without a field or a width it is passed whole.
    const int width = f ? TVAFieldCodec::TextWidth(*f) : 0;
    FAccess->SetFieldValue(field, width > 0 ? key.left(width) : key);
  }
  // A null or '-' filter stands for no particular kind, and KennZ is not written here.
  if (IsDocument(ListKind) && KeyNumber == 5 && !KindFilter.isNull() && KindFilter != QLatin1Char('-'))
    FAccess->SetFieldValue(QStringLiteral("KennZ"), QString(KindFilter));
}

// Searches with what the record buffer holds. That is the key after WriteSearchKey, or the record
// itself after GetDirect, which is how a page is made to begin at a known record.
int TBTR_ListBox::PositionOnKey() {
  FAccess->SetIndexNumber(std::max(0, KeyNumber));
  return Direction == QLatin1Char('-') ? FAccess->GetLessOrEqual() : FAccess->GetGreaterOrEqual();
}

// On and back follow the lines of the list, not the index: with Direction '-' the line below
// belongs to the previous record in index order.
int TBTR_ListBox::ReadOn() { return Direction == QLatin1Char('-') ? FAccess->GetPrevious() : FAccess->GetNext(); }
int TBTR_ListBox::ReadBack() { return Direction == QLatin1Char('-') ? FAccess->GetNext() : FAccess->GetPrevious(); }

TBTRLine TBTR_ListBox::BuildCurrent() {
  TVAccess* a = FAccess;
  return BuildCurrent([a](const QString& n) { return a->FieldValue(n); });
}

TBTRLine TBTR_ListBox::BuildCurrent(const TFieldGetter& field) {
  return BTRList::BuildLine(ListKind, KeyNumber, field, BTRVI::Anschrift12);
}

// The handler may change the text in place; without one the line stays as built.
QString TBTR_ListBox::PassText(const TBTRLine& line) {
  QString text = line.Text;
  if (OnGetText) OnGetText(text, line.Ident);
  return text;
}

// Moves to the next record the list takes, passing over skipped ones. Gives 0 when there is one,
// the status of the read when that fails, and -1 when the filter says that the list ends here. In
// the last case the read itself succeeded, and EndPage tells the two apart by that.
int TBTR_ListBox::Accept(bool forward) {
  TVAccess* a = FAccess;
  const TFieldGetter field = [a](const QString& n) { return a->FieldValue(n); };
  bool skipped = false;
  for (;;) {
    const int status = forward ? ReadOn() : ReadBack();
    if (status != 0) return status;
    const auto r = BTRList::Filter(ListKind, KeyNumber, field, KindFilter, SearchKey, TechniciansOnly);
    if (r == BTRList::frAccept) {
      // Passing over many records can take long, so waiting events are handled. User input is left
      // out, or a key could start another scroll in the middle of this one.
      if (skipped) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      return 0;
    }
    if (r == BTRList::frStop) return -1;
    skipped = true;
  }
}

void TBTR_ListBox::Search() {
  if (!FAccess) return;
  FAccess->SetIndexNumber(KeyNumber);
  QString key = SearchKey;
  // Read backwards, the list has to begin at the last document that starts with the key. With 4711
  // the search uses 4711 followed by 30 high characters and takes the greatest key not above it.
  if (IsDocument(ListKind) && Direction == QLatin1Char('-'))
    key = key.isEmpty() ? BTRList::HighKey(30) : key + BTRList::HighKey(30);
  WriteSearchKey(key);
  FillPage();
}

// Reads a page from the key in the record buffer, so the caller must have written a key or read
// the record to begin with. The current index is lost with the old lines.
void TBTR_ListBox::FillPage() {
  if (!FAccess) return;
  RecomputePageSize();
  // From here until SetLines the positions belong to the new page and the model still shows the
  // old lines, so an OnGetText handler must not relate the two.
  FPositions.clear();
  QStringList lines;
  lines.reserve(FPageSize);
  TVAccess* a = FAccess;
  TPageFields fields(a);
  const TFieldGetter field = [&fields](const QString& n) { return fields(n); };
  // The records after the first are read a page at a time, as many as the page still lacks
  // plus the one a record-by-record walk reads after the last line; the walk ends on the same
  // record as one read by one would.
  std::vector<TVAccess::TPageRecord> batch;
  size_t next = 0;
  int batchStatus = 0;
  bool paged = true;
  auto readOn = [&]() -> int {
    if (next < batch.size()) {
      a->ShowPageRecord(batch[next++]);
      return 0;
    }
    // The last page read had already reached the end, and its records are used up.
    if (batchStatus == B_END_OF_FILE) return B_END_OF_FILE;
    if (!paged) return ReadOn();
    // With a page size of 20 and one line found this asks for 20 records: 19 lines and the one
    // after them. If the filter skips some, the next batch is smaller: with 15 lines found it asks
    // for 6.
    batchStatus = a->ReadPage(Direction != QLatin1Char('-'), int(FPageSize - lines.size()) + 1, batch);
    next = 0;
    if (batch.empty()) {
      // Any other status with an empty batch ends the walk and becomes FStatus.
      if (batchStatus != B_DATA_BUFFER_TOO_SHORT) return batchStatus;
      paged = false;  // records the engine cannot hand over a page at a time
      return ReadOn();
    }
    a->ShowPageRecord(batch[next++]);
    return 0;
  };
  FStatus = PositionOnKey();
  // At page size 0 the loop does not run and FStatus stays 0 if the key found a record; by this
  // resizeEvent knows that a page is still to be read.
  while (FStatus == 0 && lines.size() < FPageSize) {
    const auto r = BTRList::Filter(ListKind, KeyNumber, field, KindFilter, SearchKey, TechniciansOnly);
    // Leaves FStatus at 0, as the read was good and only the list's range has ended.
    if (r == BTRList::frStop) break;
    if (r == BTRList::frAccept) {
      FPositions.append(FAccess->Position());
      lines.append(PassText(BuildCurrent(field)));
    }
    FStatus = readOn();
  }
  // Read ahead of the record the walk ended on: the file goes back to it.
  if (next < batch.size()) FAccess->GetDirect();
  FModel->SetLines(lines);
}

// Scrolling reads the records first and changes the lines once: a line taken out and one put
// in per record would have the view lay out its rows and repaint for each of them. The page
// ends as a record-by-record scroll leaves it: as many lines as it had, at most a full page.
void TBTR_ListBox::ScrollDown(int n) {
  if (!FAccess || FPositions.isEmpty()) return;
  // The file may stand anywhere by now, so it is first put back on the last line's record.
  FAccess->SetPosition(FPositions.last());
  if (FAccess->GetDirect() != 0) return;
  QStringList lines;
  QVector<int32_t> positions;
  for (int i = 0; i < n; ++i) {
    if (Accept(true) != 0) break;
    positions.append(FAccess->Position());
    lines.append(PassText(BuildCurrent()));
  }
  if (positions.isEmpty()) return;
  const int had = int(FPositions.size());
  // A full page of 20 with 19 new lines keeps 20 and drops 19. A page of 5 with 3 new lines keeps
  // 8 and drops none. A page longer than FPageSize keeps its length.
  const int keep = had > FPageSize ? had : std::min(FPageSize, had + int(positions.size()));
  const int drop = had + int(positions.size()) - keep;
  if (drop > had) {
    // More new lines than the page holds: only the last of them stay.
    const int skip = drop - had;
    lines = lines.mid(skip);
    positions = positions.mid(skip);
  }
  FPositions.remove(0, std::min(drop, had));
  FPositions += positions;
  FModel->Scroll(std::min(drop, had), lines);
}

void TBTR_ListBox::ScrollUp(int n) {
  if (!FAccess || FPositions.isEmpty()) return;
  FAccess->SetPosition(FPositions.first());
  if (FAccess->GetDirect() != 0) return;
  QStringList lines;
  QVector<int32_t> positions;
  for (int i = 0; i < n; ++i) {
    if (Accept(false) != 0) break;
    // The walk runs away from the page, so each record goes to the front.
    positions.prepend(FAccess->Position());
    lines.prepend(PassText(BuildCurrent()));
  }
  if (positions.isEmpty()) return;
  const int had = int(FPositions.size());
  const int keep = had > FPageSize ? had : std::min(FPageSize, had + int(positions.size()));
  const int drop = had + int(positions.size()) - keep;
  if (drop > had) {
    // More new lines than the page holds: only the first of them stay.
    lines = lines.first(keep);
    positions = positions.first(keep);
  }
  FPositions = positions + FPositions;
  // Cuts off at the end as many entries as ScrollBack takes lines from the model.
  FPositions.resize(keep);
  FModel->ScrollBack(lines, std::min(drop, had));
}

// Searches from the far end of the list, steps back so far that the last record falls on the last
// line, and fills the page from there.
void TBTR_ListBox::EndPage() {
  if (!FAccess) return;
  FAccess->SetIndexNumber(std::max(0, KeyNumber));
  int status;
  // A backward list ends at its lowest record, so its end is found with the empty key.
  if (Direction == QLatin1Char('-')) {
    WriteSearchKey(QString());
    status = FAccess->GetGreaterOrEqual();
  } else {
    WriteSearchKey(BTRList::HighKey());
    status = FAccess->GetLessOrEqual();
  }
  if (status != 0) return;
  // For 20 lines the walk goes back 19 records, since the last record takes a line too.
  for (int i = 0; i < FPageSize - 1; ++i)
    if (Accept(false) != 0) {
      // Stepped past the first record that belongs to the list: back onto it.
      if (FAccess->Status() == 0) Accept(true);
      break;
    }
  FillPage();
  if (FModel->rowCount() > 0) FList->setCurrentIndex(FModel->index(FModel->rowCount() - 1));
}

void TBTR_ListBox::HomePage() {
  // The search key is given up for good: a later Refresh starts at the beginning as well, not at
  // the former key.
  SearchKey = Direction == QLatin1Char('-') ? BTRList::HighKey() : QString();
  Search();
  if (FModel->rowCount() > 0) FList->setCurrentIndex(FModel->index(0));
}

void TBTR_ListBox::LineClicked() {
  const int row = CursorLine();
  if (row < 0) return;
  if (FWordMode) {
    TreeChoice();
  } else if (row < FPositions.size()) {
    CurrentPosition = FPositions[row];
    // The record is loaded before OnClick goes out, so a handler finds it in the access control.
    if (AutoRead && FAccess) {
      FAccess->SetPosition(CurrentPosition);
      FAccess->GetDirect();
    }
  }
  if (CurrentPosition != LastAnnouncedPosition) {
    LastAnnouncedPosition = CurrentPosition;
    emit OnClick();
  }
}

void TBTR_ListBox::LineChosen() {
  const int row = CursorLine();
  if (FWordMode) {
    TreeChoice();
  } else if (row >= 0 && row < FPositions.size()) {
    CurrentPosition = FPositions[row];
  }
  emit OnDblClick();
  // The handler may have changed the record, so its line is built again. It may also have refilled
  // the list or moved the file, so the row and position are tested anew.
  if (!FWordMode && OnGetText && FAccess && row >= 0 && row < FPositions.size() &&
      FAccess->Position() == FPositions[row])
    FModel->SetLine(row, PassText(BuildCurrent()));
}

void TBTR_ListBox::TreeChoice() {
  // Choosing a line ends the search. Batches still queued are then ignored, and the lines stay as
  // they are under the cursor.
  StopReader();
  const int row = CursorLine();
  if (!FAccess || row < 0 || row >= FModel->rowCount()) return;
  const QString text = FModel->Lines()[row];
  const int tab = int(text.indexOf(QLatin1Char('\t')));
  // The account is the text before the first tab, 1 to 15 characters long. It is taken from the
  // line as shown, so an OnGetText handler must leave that part alone.
  if (tab < 1 || tab > 15) return;
  const QString field = ListKind == QLatin1Char('M') ? QStringLiteral("M_Konto") : QStringLiteral("L_Konto");
  FAccess->SetFieldValue(field, text.left(tab));
  FAccess->SetIndexNumber(0);
  if (FAccess->GetEqual() == 0) CurrentPosition = FAccess->Position();
}

void TBTR_ListBox::AfterMove() {
  // Makes LineClicked announce the line even if its record was the last one announced.
  LastAnnouncedPosition = 0;
  LineClicked();
}

bool TBTR_ListBox::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FList && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int row = CursorLine();
    const int last = FModel->rowCount() - 1;
    // One line less than the page, so that a line of the old page remains in view: 19 of 20.
    const int page = std::max(1, FPageSize - 1);
    // Marks made since the last action belong to this page: keep them before it moves.
    CollectMarks();
    // Compared with FPositions after the key to see whether the page has moved.
    const QVector<int32_t> pageBefore = FPositions;
    bool moved = true;
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        LineChosen();
        return true;
      case Qt::Key_Escape:
      case Qt::Key_F4:
        emit OnKeyDown(k->key(), k->modifiers());
        return true;
      case Qt::Key_Left:
      case Qt::Key_Right:
        // Only with Alt are the arrows passed on as a signal; plain ones are left to the list.
        if (k->modifiers() & Qt::AltModifier) {
          emit OnKeyDown(k->key(), k->modifiers());
          return true;
        }
        return false;
      case Qt::Key_PageUp:
        // The file scrolls only when the cursor is already on the first line; otherwise the key
        // first brings it there. PageDown does the same at the last line.
        if (row == 0 && !FWordMode) ScrollUp(page);
        else moved = false;
        break;
      case Qt::Key_PageDown:
        if (row == last && !FWordMode) ScrollDown(page);
        else moved = false;
        break;
      case Qt::Key_End:
        if (FWordMode) return false;
        EndPage();
        break;
      case Qt::Key_Home:
        if (FWordMode) return false;
        HomePage();
        break;
      case Qt::Key_Up:
        if (row == 0 && !FWordMode) {
          ScrollUp(1);
          FList->setCurrentIndex(FModel->index(0));
        } else {
          moved = false;
        }
        break;
      case Qt::Key_Down:
        if (row == last && !FWordMode) {
          ScrollDown(1);
          FList->setCurrentIndex(FModel->index(FModel->rowCount() - 1));
        } else {
          moved = false;
        }
        break;
      // Moves nothing, but still goes through AfterMove, so the current line is announced again
      // before OnKeyDown.
      case Qt::Key_F2:
        break;
      default:
        return false;
    }
    if (!moved) {
      // Inside the page the cursor moves as in any list box.
      int to = row;
      if (k->key() == Qt::Key_Up) to = row - 1;
      else if (k->key() == Qt::Key_Down) to = row + 1;
      else if (k->key() == Qt::Key_PageUp) to = 0;
      else if (k->key() == Qt::Key_PageDown) to = last;
      // The clamp holds the cursor at the edge of the page, as in word mode, where nothing is
      // scrolled in.
      if (last >= 0) FList->setCurrentIndex(FModel->index(std::clamp(to, 0, last)));
    } else if (k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown) {
      FList->setCurrentIndex(FModel->index(k->key() == Qt::Key_PageUp ? 0 : FModel->rowCount() - 1));
    }
    SyncMarks(pageBefore);
    AfterMove();
    emit OnKeyDown(k->key(), k->modifiers());
    return true;
  }
  return QFrame::eventFilter(watched, e);
}

void TBTR_ListBox::ScrollAction(int action) {
  if (!FScroll || FWordMode) return;
  const int row = CursorLine();
  const int last = FModel->rowCount() - 1;
  const int page = std::max(1, FPageSize - 1);
  CollectMarks();
  const QVector<int32_t> pageBefore = FPositions;
  auto setRow = [this](int r) {
    if (FModel->rowCount() > 0) FList->setCurrentIndex(FModel->index(std::clamp(r, 0, FModel->rowCount() - 1)));
  };
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      // Also true when there is no current line (-1).
      if (row <= 0) ScrollUp(1);
      else setRow(row - 1);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      if (row >= last) ScrollDown(1);
      else setRow(row + 1);
      break;
    case QAbstractSlider::SliderPageStepSub:
      if (row <= 0) ScrollUp(page);
      else setRow(0);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      if (row >= last) ScrollDown(page);
      else setRow(last);
      break;
    case QAbstractSlider::SliderToMinimum:
      HomePage();
      break;
    case QAbstractSlider::SliderToMaximum:
      EndPage();
      break;
    case QAbstractSlider::SliderMove:
      if (FScroll->isSliderDown()) return;  // tracking: the release decides
      [[fallthrough]];
    case QAbstractSlider::SliderNoAction: {
      const int p = FScroll->sliderPosition();
      if (p != 0 && FAccess && FScroll->maximum() > 0) {
        FAccess->SetIndexNumber(std::max(0, KeyNumber));
        // The share is given in ten-thousandths: slider position 250 of 1000 gives 2500. Position
        // 0 never gets here and leaves the page as it is.
        FAccess->SetPercentPosition(int(double(p) / FScroll->maximum() * 10000));
        FillPage();
      }
      break;
    }
    default:
      return;
  }
  // FillPage resets the model and takes the cursor with it; AfterMove needs a current line.
  if (CursorLine() < 0) setRow(0);
  SyncMarks(pageBefore);
  AfterMove();
}

void TBTR_ListBox::focusInEvent(QFocusEvent* e) {
  QFrame::focusInEvent(e);
  if (FScroll && FAccess) {
    const int32_t count = FAccess->RecordCount();
    // The range is the number of records, against which ScrollAction measures the slider. A
    // negative count gives the range 0, for which ScrollAction does not position.
    FScroll->setRange(0, count >= 0 ? count : 0);
    FScroll->setSingleStep(1);
    FScroll->setPageStep(std::max(1, FPageSize - 1));
    FScroll->setValue(0);
  }
}

// ---- multi-select and mouse ---------------------------------------------------------------

void TBTR_ListBox::SetMultiSelect(bool on) {
  FMultiSelect = on;
  FMarks.Clear();
  FList->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TBTR_ListBox::SyncMarks(const QVector<int32_t>& pageBefore) {
  if (!FMultiSelect) return;
  // On an unchanged page the selection in the view is the newer state and goes into the marks.
  // After a move it belongs to lines that are gone, and collecting it would take the marks from
  // the records now shown; so the marks set the selection instead.
  if (pageBefore == FPositions) CollectMarks();
  else RemarkPage();
}

void TBTR_ListBox::CollectMarks() {
  if (!FMultiSelect) return;
  QVector<bool> selected(FPositions.size(), false);
  const QItemSelectionModel* sel = FList->selectionModel();
  for (int i = 0; i < FPositions.size(); ++i) selected[i] = sel->isRowSelected(i, {});
  if (FMarks.Collect(FPositions, selected))
    Messages::MessageDlg(QStringLiteral("Maximale Anzahl der gekennzeichneten Einträge = %1")
                             .arg(BTRList::TMarks::MaxMarks),
                         TMsgDlgType::mtInformation, mbOK);
  // Brings the view in line with what was kept: with 199 marks and 3 newly selected lines one is
  // taken, and the other two lose their highlight.
  RemarkPage();
}

void TBTR_ListBox::RemarkPage() {
  if (!FMultiSelect) return;
  QItemSelection marked;
  for (int i = 0; i < FPositions.size() && i < FModel->rowCount(); ++i)
    if (FMarks.Contains(FPositions[i])) marked.select(FModel->index(i), FModel->index(i));
  // Replaces the whole selection, so lines without a mark are deselected.
  FList->selectionModel()->select(marked, QItemSelectionModel::ClearAndSelect);
}

void TBTR_ListBox::ListMousePress(QMouseEvent* e, bool doubleClick) {
  const bool left = e->button() == Qt::LeftButton;
  const bool modifiers = e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  const QModelIndex at = FList->indexAt(e->position().toPoint());
  // A press below the last line has no row and is passed to PressAction as -1.
  const int row = at.isValid() ? at.row() : -1;
  const BTRList::TPressAction act =
      BTRList::PressAction(left, modifiers, FMultiSelect, doubleClick, row, FModel->rowCount() - 1);
  // Must come before CollectMarks: the base class has already selected the pressed line, which
  // then becomes the new mark.
  if (act.ForgetMarks) FMarks.Clear();
  if (act.StartDrag && !FWordMode) {
    // Global coordinates, since ListMouseMove compares with them and puts the pointer back to this
    // point.
    FDragPoint = e->globalPosition().toPoint();
    FDrag.Start(row, FModel->rowCount() - 1, FDragPoint.y());
  }
  CollectMarks();
  if (act.FireMouseDown) emit OnMouseDown(e->button(), e->modifiers(), e->position().toPoint());
}

void TBTR_ListBox::ListMouseMove(QMouseEvent* e) {
  if (!FDrag.Active()) return;
  const BTRList::TDragScroll::TStep step = FDrag.Move(int(e->globalPosition().y()));
  if (step == BTRList::TDragScroll::dsNone) return;
  const QVector<int32_t> pageBefore = FPositions;
  const int page = std::max(1, FPageSize - 1);
  if (step == BTRList::TDragScroll::dsUp) {
    ScrollUp(page);
    if (FModel->rowCount() > 0) FList->setCurrentIndex(FModel->index(0));
  } else {
    ScrollDown(page);
    if (FModel->rowCount() > 0) FList->setCurrentIndex(FModel->index(FModel->rowCount() - 1));
  }
  SyncMarks(pageBefore);
  // With the pointer back at the starting point each pull scrolls one page; left where it was, the
  // next small movement would scroll again.
  QCursor::setPos(FDragPoint);
}

void TBTR_ListBox::ListMouseRelease(QMouseEvent* e) {
  // Ended before the signal, so a handler that opens a window does not leave the drag scrolling
  // on.
  FDrag.Stop();
  emit OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
}

// ---- word search -----------------------------------------------------------------------------

void TBTR_ListBox::StopReader() {
  if (!FReader) return;
  FReader->RequestStop();
  // Waits in the calling thread until the reader has seen the request, which it tests between
  // records.
  FReader->wait();
  delete FReader;
  // The queued signals compare their reader with this pointer, so those still under way are
  // dropped.
  FReader = nullptr;
  FBusy = false;
}

void TBTR_ListBox::Timer1Timer() {
  if (KeyNumber != BTRList::WordSearchKey || !FPending) return;
  if (FReader) {
    if (FReader->isRunning()) {
      // Not waited for here, so that the window stays responsive; FPending remains true.
      FReader->RequestStop();  // the next tick starts the new search
      return;
    }
    StopReader();
  }
  const BTRList::TWordSearch search = BTRList::ParseSearch(SearchKey);
  // FPending stays true here too, so an unfinished key such as ROHR| is looked at again at each
  // tick until it can run.
  if (!search.Run) return;
  FPending = false;
  if (!FAccess || !FSubKey || !FSubNr) return;
  FTreeDone = false;
  auto* reader = new TBTR_Thread(ListKind, search, TBTRAccessConfig::Of(FAccess), TBTRAccessConfig::Of(FLTAccess),
                                 TBTRAccessConfig::Of(FSubKey), TBTRAccessConfig::Of(FSubNr),
                                 FLTAccess && BTRVI::SuchLtx);
  // Set before the thread starts, because the handlers below accept signals only from the reader
  // stored here.
  FReader = reader;
  connect(reader, &TBTR_Thread::Cleared, this, [this, reader] {
    if (reader != FReader) return;
    FModel->Clear();
    FPositions.clear();
  }, Qt::QueuedConnection);
  connect(reader, &TBTR_Thread::LinesRead, this,
          [this, reader](const QStringList& l, const QVector<int32_t>& p, const QStringList& i) {
            if (reader == FReader) ReaderLines(l, p, i);
          }, Qt::QueuedConnection);
  connect(reader, &TBTR_Thread::ProgressStep, this, [this, reader](int v) {
    if (reader == FReader && FProgress) FProgress->setValue(v);
  }, Qt::QueuedConnection);
  connect(reader, &QThread::finished, this, [this, reader] {
    if (reader != FReader) return;
    FBusy = false;
    // A search counts as done only if it ran to its own end and was not stopped.
    FTreeDone = !reader->StopRequested();
    if (FProgress) FProgress->setValue(0);
  }, Qt::QueuedConnection);
  FBusy = true;
  reader->start();
}

void TBTR_ListBox::ReaderLines(const QStringList& lines, const QVector<int32_t>& positions,
                               const QStringList& idents) {
  QStringList shown;
  shown.reserve(lines.size());
  for (int i = 0; i < lines.size(); ++i) {
    QString text = lines[i];
    // OnGetText is called here and not in the reader, so the handler runs in the thread of the
    // list and may use widgets.
    if (OnGetText) OnGetText(text, idents.value(i));
    shown.append(text);
  }
  // The reader fills lines and positions in step, so both grow by the same number and a row keeps
  // its record.
  FPositions += positions;
  FModel->Append(shown);
}
