// The browse list over a fixture material file: the paged list follows its key, and the word
// search fills the list from a reader thread while the GUI thread keeps running.
#include <QApplication>
#include <QElapsedTimer>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <vector>

#include "BTR_ListBox.h"
#include "ControlsFixture.h"
#include "Messages.h"
#include "TabDelegate.h"

class BrowseList : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    Mat = Open(QStringLiteral("MAT_Table"), QStringLiteral("MAT.DAT"));
    Sbk = Open(QStringLiteral("SBK_Table"), QStringLiteral("SBK.DAT"));
    Sbn = Open(QStringLiteral("SBN_Table"), QStringLiteral("SBN.DAT"));
  }
  void Bind(TBTR_ListBox& list) {
    list.ListKind = QLatin1Char('M');
    list.SetBTR_Access(Mat.get());
    list.SetBTR_SUB_Key(Sbk.get());
    list.SetBTR_SUB_Nr(Sbn.get());
    list.resize(400, 300);
    list.show();
  }
  // The list over 60 parts "Teil <n>", searched from M00010.
  void ShowParts(TBTR_ListBox& list) {
    FillMaterial(*Mat, *Sbk, *Sbn, 60, [](int i, QString& b, QString& b2) {
      b = QStringLiteral("Teil %1").arg(i);
      b2 = QString();
    });
    Bind(list);
    list.SetSearch(QChar(0), QStringLiteral("M00010"), 0);
  }
  // Runs the word search's timer step until the reader is done.
  static void RunSearch(TBTR_ListBox& list) {
    list.Timer1Timer();
    QElapsedTimer t;
    t.start();
    while ((list.Busy() || !list.TreeDone()) && t.elapsed() < 20000) QTest::qWait(5);
    QCoreApplication::processEvents();
  }
  std::unique_ptr<TVAccess> Mat, Sbk, Sbn;
};

TEST_F(BrowseList, PagedListScrollsRecordByRecord) {
  TBTR_ListBox list;
  ShowParts(list);
  const int page = list.PageSize();
  ASSERT_GT(page, 3);
  ASSERT_EQ(list.LinesShown().size(), page);
  EXPECT_TRUE(list.LinesShown().first().startsWith(QStringLiteral("M00010\t")));
  // The record of the first line is in the buffer, and the file stands on it.
  EXPECT_EQ(Mat->FieldValue(QStringLiteral("M_Konto")).trimmed(), QStringLiteral("M00010"));
  ASSERT_EQ(Mat->GetNext(0), 0);
  EXPECT_EQ(Mat->FieldValue(QStringLiteral("M_Konto")).trimmed(), QStringLiteral("M00011"));

  // Down on the last line drops the first line and appends the next record.
  list.SetFocus();
  list.InnerList()->setCurrentIndex(list.InnerList()->model()->index(page - 1, 0));
  QTest::keyClick(list.InnerList(), Qt::Key_Down);
  EXPECT_TRUE(list.LinesShown().first().startsWith(QStringLiteral("M00011\t")));
  EXPECT_TRUE(list.LinesShown().last().startsWith(QStringLiteral("M%1\t").arg(10 + page, 5, 10, QLatin1Char('0'))));
  EXPECT_EQ(list.LinesShown().size(), page);
  int clicks = 0;
  QObject::connect(&list, &TBTR_ListBox::OnClick, [&] { ++clicks; });
  // End shows the last page; Down there changes nothing.
  QTest::keyClick(list.InnerList(), Qt::Key_End);
  EXPECT_TRUE(list.LinesShown().last().startsWith(QStringLiteral("M00060\t")));
  const QStringList atEnd = list.LinesShown();
  QTest::keyClick(list.InnerList(), Qt::Key_Down);
  EXPECT_EQ(list.LinesShown(), atEnd);
  EXPECT_GE(clicks, 1);
  EXPECT_NE(list.CurrentPosition, 0);
  // Home returns to the first record.
  QTest::keyClick(list.InnerList(), Qt::Key_Home);
  EXPECT_TRUE(list.LinesShown().first().startsWith(QStringLiteral("M00001\t")));
  // Descending with an empty key starts at the last record and runs backwards.
  list.Direction = QLatin1Char('-');
  list.SetSearch(QChar(0), QString(), 0);
  EXPECT_TRUE(list.LinesShown().first().startsWith(QStringLiteral("M00060\t")));
  EXPECT_TRUE(list.LinesShown()[1].startsWith(QStringLiteral("M00059\t")));
  // OnGetText may change each line.
  list.Direction = QLatin1Char('+');
  list.OnGetText = [](QString& text, const QString& ident) { text = QStringLiteral("[") + ident + QStringLiteral("]"); };
  list.SetSearch(QChar(0), QString(), 1);
  EXPECT_EQ(list.LinesShown().first(), QStringLiteral("[M00001]"));
}

// Page Down on the last line and Page Up on the first scroll by a page less one line, as far as
// the file goes, and change the lines as one removal and one insertion: the page ends as a
// record-by-record scroll leaves it, and the cursor stays on the page's edge.
TEST_F(BrowseList, PageKeysScrollAPageInOneChange) {
  TBTR_ListBox list;
  ShowParts(list);
  const int page = list.PageSize();
  ASSERT_GT(page, 3);
  ASSERT_LT(page, 25);
  const int step = page - 1;
  auto account = [](int n) { return QStringLiteral("M%1\t").arg(n, 5, 10, QLatin1Char('0')); };
  QAbstractItemModel* model = list.InnerList()->model();
  int removed = 0, inserted = 0, resets = 0;
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  list.SetFocus();
  struct TStep {
    int Key;
    int First;   // the first line's record after the key
    int Cursor;  // the cursor's line: 0 the first, -1 the last
  };
  // From 10 down to the end (60 is the last record; the last step down finds fewer records
  // than a step), once more there, then back up to the first record and once more there.
  const int atEnd = 60 - page + 1;
  std::vector<TStep> steps;
  for (int first = 10; first < atEnd;) {
    first = std::min(atEnd, first + step);
    steps.push_back({Qt::Key_PageDown, first, -1});
  }
  steps.push_back({Qt::Key_PageDown, atEnd, -1});
  for (int first = atEnd; first > 1;) {
    first = std::max(1, first - step);
    steps.push_back({Qt::Key_PageUp, first, 0});
  }
  steps.push_back({Qt::Key_PageUp, 1, 0});
  ASSERT_GE(steps.size(), 6u);
  for (const TStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.Key << " to " << s.First);
    const int edge = s.Key == Qt::Key_PageDown ? page - 1 : 0;
    list.InnerList()->setCurrentIndex(model->index(edge, 0));
    const QStringList before = list.LinesShown();
    removed = inserted = resets = 0;
    QTest::keyClick(list.InnerList(), Qt::Key(s.Key));
    const QStringList lines = list.LinesShown();
    ASSERT_EQ(lines.size(), page);
    EXPECT_TRUE(lines.first().startsWith(account(s.First))) << lines.first().toStdString();
    for (int i = 1; i < page; ++i) EXPECT_TRUE(lines[i].startsWith(account(s.First + i))) << i;
    EXPECT_EQ(list.Positions().size(), page);
    EXPECT_EQ(list.CursorLine(), s.Cursor < 0 ? page - 1 : s.Cursor);
    EXPECT_EQ(resets, 0);
    EXPECT_LE(removed, 1);
    EXPECT_LE(inserted, 1);
    EXPECT_EQ(removed == 1, lines != before);
  }
}

// The page holds as many lines as fit in the list's line height, in the font the list has now and
// for the text of its lines: a larger font or lines of two rows give a shorter page.
TEST_F(BrowseList, PageFollowsTheLineHeightOfFontAndText) {
  FillMaterial(*Mat, *Sbk, *Sbn, 80, [](int i, QString& b, QString& b2) {
    b = (i <= 40 ? QStringLiteral("Teil %1") : QStringLiteral("Teil\n%1")).arg(i);
    b2 = QString();
  });
  TBTR_ListBox list;
  Bind(list);
  auto fitting = [&] {
    return std::min(BTRList::MaxPageSize,
                    list.InnerList()->viewport()->height() / std::max(1, list.InnerList()->sizeHintForRow(0)));
  };
  // An empty list fills as many plain lines as fit: its first page is as long as the later ones.
  list.SetSearch(QChar(0), QStringLiteral("M00001"), 0);
  EXPECT_EQ(list.PageSize(), fitting());
  EXPECT_EQ(list.LinesShown().size(), list.PageSize());
  struct Step {
    int Record;
    bool LargerFont;
    bool Shorter;  // than the page before
  };
  // The page is measured on the lines shown before the search.
  const Step steps[] = {{2, false, false}, {41, false, false}, {42, false, true}, {3, false, false},
                        {4, false, false}, {5, true, true},   {43, false, false}, {44, false, true}};
  int before = -1;
  for (const Step& s : steps) {
    const QString key = QStringLiteral("M%1").arg(s.Record, 5, 10, QLatin1Char('0'));
    SCOPED_TRACE(key.toStdString());
    if (s.LargerFont) {
      QFont big = list.font();
      big.setPointSizeF(big.pointSizeF() * 2);
      list.setFont(big);
    }
    const int fits = fitting();
    list.SetSearch(QChar(0), key, 0);
    EXPECT_EQ(list.PageSize(), fits);
    if (s.Shorter) { EXPECT_LT(list.PageSize(), before); }
    EXPECT_EQ(list.LinesShown().size(), list.PageSize());
    EXPECT_TRUE(list.LinesShown().first().startsWith(key + QLatin1Char('\t')));
    before = list.PageSize();
  }
}

// A list that cuts its lines at its edge measures a plain line once, on a short text: it must
// come out as high as the line itself measures, and other lines are measured as they are.
// A window disables the list while a search term is typed: the lines it shows meanwhile are
// drawn as dark as an enabled list's and the chosen line keeps its highlight, not greyed out.
TEST_F(BrowseList, DisabledListDrawsItsLinesReadable) {
  FillMaterial(*Mat, *Sbk, *Sbn, 5, [](int i, QString& b, QString& b2) {
    b = QStringLiteral("Teil %1").arg(i);
    b2 = QString();
  });
  TBTR_ListBox list;
  Bind(list);
  list.SetSearch(QChar(0), QString(), 0);
  ASSERT_EQ(list.LinesShown().size(), 5);
  const auto darkest = [&](int line) {
    const QRect r = list.InnerList()->visualRect(list.InnerList()->model()->index(line, 0));
    const QImage image = list.InnerList()->viewport()->grab(r).toImage();
    int dark = 255;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark = std::min(dark, qGray(image.pixel(x, y)));
    return dark;
  };
  const int enabled = darkest(2);
  // A point of the first line, the chosen one.
  const QColor ground = list.InnerList()->viewport()->grab().toImage().pixelColor(list.InnerList()->viewport()->width() - 2, 1);
  list.setEnabled(false);
  QCoreApplication::processEvents();
  EXPECT_LE(darkest(2), enabled + 10) << "enabled " << enabled;
  EXPECT_EQ(list.InnerList()->viewport()->grab().toImage().pixelColor(list.InnerList()->viewport()->width() - 2, 1), ground);
}

// A search that ran while the list had no height shows its records once the list gets room.
TEST_F(BrowseList, SearchWithoutRoomFillsThePageWhenTheListGrows) {
  FillMaterial(*Mat, *Sbk, *Sbn, 8, [](int i, QString& b, QString& b2) {
    b = QStringLiteral("Teil %1").arg(i);
    b2 = QString();
  });
  TBTR_ListBox list;
  Bind(list);
  list.resize(400, 0);
  list.SetSearch(QChar(0), QString(), 0);
  EXPECT_TRUE(list.LinesShown().isEmpty());
  list.resize(400, 300);
  QCoreApplication::processEvents();
  ASSERT_EQ(list.LinesShown().size(), 8);
  EXPECT_TRUE(list.LinesShown().first().startsWith(QStringLiteral("M00001\t"))) << list.LinesShown().first().toStdString();
}

TEST(TabDelegate, LinesCutAtTheEdgeAreAsHighAsTheirText) {
  QStringListModel model({QStringLiteral("MÜLLER5\tMüller & Söhne GmbH\tHauptstraße 1\t70173 Stuttgart"),
                          QStringLiteral("Teil\n2"), QStringLiteral("\u4E2D\u6587\tx")});
  QListView view;
  view.setModel(&model);
  TTabDelegate cut(&view);
  cut.LinesCutAtEdge = true;
  TTabDelegate measured(&view);
  const QStyledItemDelegate plain;
  for (const QFont& font : {view.font(), QFont(view.font().family(), view.font().pointSize() * 2)}) {
    view.setFont(font);
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.font = font;
    opt.widget = &view;
    for (int row = 0; row < model.rowCount(); ++row) {
      SCOPED_TRACE(row);
      const QModelIndex index = model.index(row);
      const QSize base = plain.sizeHint(opt, index);
      EXPECT_EQ(cut.sizeHint(opt, index), QSize(0, base.height()));
      EXPECT_EQ(measured.sizeHint(opt, index), base);
    }
    EXPECT_EQ(cut.PlainLineHeight(opt), plain.sizeHint(opt, model.index(0)).height());
  }
}

TEST_F(BrowseList, WordSearchFindsTheWordsInTheTreeKeysRecords) {
  FillMaterial(*Mat, *Sbk, *Sbn, 6, [](int i, QString& b, QString& b2) {
    static const char* texts[][2] = {{"Kupferrohr", "22 mm"}, {"Kupferrohr", "18 mm"}, {"Stahlrohr", "22 mm"},
                                     {"Rohrschelle Kupfer", "22"}, {"Kupfer 22", ""}, {"Fitting", "kupfer 220"}};
    b = QString::fromLatin1(texts[i - 1][0]);
    b2 = QString::fromLatin1(texts[i - 1][1]);
  });
  // Material 5 is indexed only under another word.
  TBTR_ListBox list;
  Bind(list);
  list.SetSearch(QChar(0), QStringLiteral("ROHR|KUPFER|22"), 99);
  RunSearch(list);
  QStringList accounts;
  for (const QString& l : list.LinesShown()) accounts.append(l.section(QLatin1Char('\t'), 0, 0));
  EXPECT_EQ(accounts, (QStringList{"M00001", "M00004", "M00005", "M00006"}));
  EXPECT_EQ(list.LinesShown().first(), QStringLiteral("M00001\tKupferrohr 22 mm"));
  // A tree key that begins another word: ROHRSCHELLE is not under ROHRX.
  list.SetSearch(QChar(0), QStringLiteral("ROHRX|KUPFER"), 99);
  RunSearch(list);
  EXPECT_TRUE(list.LinesShown().isEmpty());
  // A key ending with a bar starts nothing.
  list.SetSearch(QChar(0), QStringLiteral("ROHR|"), 99);
  list.Timer1Timer();
  EXPECT_FALSE(list.Busy());
  // Choosing a line reads its record.
  list.SetSearch(QChar(0), QStringLiteral("ROHR|STAHL"), 99);
  RunSearch(list);
  ASSERT_EQ(list.LinesShown().size(), 1);
  list.InnerList()->setCurrentIndex(list.InnerList()->model()->index(0, 0));
  list.LineChosen();
  EXPECT_EQ(Mat->FieldValue(QStringLiteral("M_Konto")).trimmed(), QStringLiteral("M00003"));
  EXPECT_EQ(list.CurrentPosition, Mat->Position());
}

TEST_F(BrowseList, BackgroundFillOfTenThousandKeepsTheGuiResponsive) {
  FillMaterial(*Mat, *Sbk, *Sbn, 10000, [](int i, QString& b, QString& b2) {
    b = QStringLiteral("Kupferrohr %1").arg(i);
    b2 = QStringLiteral("Adresse %1").arg(i % 97);
  });
  TBTR_ListBox list;
  Bind(list);
  list.SetSearch(QChar(0), QStringLiteral("ROHR|KUPFER"), 99);
  // A GUI-thread timer keeps ticking while the reader runs.
  int ticks = 0;
  qint64 longestGap = 0;
  QElapsedTimer sinceTick;
  sinceTick.start();
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    ++ticks;
    longestGap = std::max(longestGap, sinceTick.restart());
  });
  beat.start(5);
  list.Timer1Timer();
  EXPECT_TRUE(list.Busy());
  QElapsedTimer t;
  t.start();
  while ((list.Busy() || !list.TreeDone()) && t.elapsed() < 60000) QTest::qWait(5);
  beat.stop();
  EXPECT_EQ(list.LinesShown().size(), 10000);
  EXPECT_GT(ticks, 3);
  EXPECT_LT(longestGap, 500) << "the GUI thread was blocked";
}

TEST_F(BrowseList, ClosingWhileTheReaderRunsIsSafe) {
  FillMaterial(*Mat, *Sbk, *Sbn, 3000, [](int i, QString& b, QString& b2) { b = QStringLiteral("Rohr %1").arg(i); });
  auto list = std::make_unique<TBTR_ListBox>();
  Bind(*list);
  list->SetSearch(QChar(0), QStringLiteral("ROHR"), 99);
  list->Timer1Timer();
  QTest::qWait(2);
  ASSERT_TRUE(list->Busy());  // the reader is still at work when the list goes
  list.reset();  // stops and waits for the reader; its pending lines go nowhere
  QTest::qWait(20);
  // The reader let go of the tables: a new list on them reads every line.
  TBTR_ListBox again;
  Bind(again);
  again.SetSearch(QChar(0), QStringLiteral("ROHR"), 99);
  again.Timer1Timer();
  QElapsedTimer t;
  t.start();
  while ((again.Busy() || !again.TreeDone()) && t.elapsed() < 60000) QTest::qWait(5);
  EXPECT_FALSE(again.Busy());
  EXPECT_EQ(again.LinesShown().size(), 3000);
}

TEST_F(BrowseList, NewKeyWhileReadingStopsAtOneTickAndStartsAtTheNext) {
  FillMaterial(*Mat, *Sbk, *Sbn, 5000, [](int i, QString& b, QString& b2) { b = QStringLiteral("Rohr %1").arg(i); });
  TBTR_ListBox list;
  Bind(list);
  list.SetSearch(QChar(0), QStringLiteral("ROHR"), 99);
  list.Timer1Timer();
  ASSERT_TRUE(list.Busy());
  list.SetSearch(QChar(0), QStringLiteral("ROHR|4999"), 99);
  list.Timer1Timer();  // asks the reader to stop
  QElapsedTimer t;
  t.start();
  while (list.Busy() && t.elapsed() < 20000) QTest::qWait(5);
  RunSearch(list);  // the next tick starts the new search
  EXPECT_EQ(list.LinesShown(), (QStringList{"M04999\tRohr 4999 "}));
}

namespace {

QString Account(const QString& line) { return line.section(QLatin1Char('\t'), 0, 0); }
QString MatNo(int i) { return QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')); }

QPoint RowCenter(TBTR_ListBox& list, int row) {
  return list.InnerList()->visualRect(list.InnerList()->model()->index(row, 0)).center();
}

// A move with the left button held, dy pixels from the row's centre.
void DragMove(TBTR_ListBox& list, int row, int dy) {
  QWidget* vp = list.InnerList()->viewport();
  const QPoint local = RowCenter(list, row) + QPoint(0, dy);
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(vp->mapToGlobal(local)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(vp, &move);
}

}  // namespace

TEST_F(BrowseList, DragScrollingOnTheFirstAndLastLine) {
  FillMaterial(*this->Mat, *Sbk, *Sbn, 80, [](int i, QString& b, QString&) { b = QStringLiteral("Teil %1").arg(i); });
  TBTR_ListBox list;
  Bind(list);
  list.SetSearch(QChar(0), QStringLiteral("M00040"), 0);
  const int page = list.PageSize();
  ASSERT_GT(page, 3);
  QWidget* vp = list.InnerList()->viewport();

  // Held on the first line and moved up: one page less one line back, cursor on line 0.
  QTest::mousePress(vp, Qt::LeftButton, {}, RowCenter(list, 0));
  DragMove(list, 0, -3);
  EXPECT_EQ(Account(list.LinesShown().first()), MatNo(40 - (page - 1)));
  EXPECT_EQ(list.CursorLine(), 0);
  // Moving down from the first line does not scroll the other way.
  const QStringList afterUp = list.LinesShown();
  DragMove(list, 0, 3);
  EXPECT_EQ(list.LinesShown(), afterUp);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, RowCenter(list, 0));
  // Released: moving no longer scrolls.
  DragMove(list, 0, -3);
  EXPECT_EQ(list.LinesShown(), afterUp);

  // Held on the last line and moved down: a page on, cursor on the last line.
  const int last = int(list.LinesShown().size()) - 1;
  const QString lastBefore = Account(list.LinesShown().last());
  QTest::mousePress(vp, Qt::LeftButton, {}, RowCenter(list, last));
  DragMove(list, last, 3);
  EXPECT_EQ(Account(list.LinesShown().first()), lastBefore);
  EXPECT_EQ(list.CursorLine(), int(list.LinesShown().size()) - 1);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, RowCenter(list, last));

  // A press in the middle of the page does not drag.
  const QStringList before = list.LinesShown();
  QTest::mousePress(vp, Qt::LeftButton, {}, RowCenter(list, 2));
  DragMove(list, 2, -5);
  DragMove(list, 2, 5);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, RowCenter(list, 2));
  EXPECT_EQ(list.LinesShown(), before);
}

TEST_F(BrowseList, MultiSelectKeepsMarksAcrossScrollingAndHonoursModifiers) {
  FillMaterial(*this->Mat, *Sbk, *Sbn, 40, [](int i, QString& b, QString&) { b = QStringLiteral("Teil %1").arg(i); });
  TBTR_ListBox list;
  Bind(list);
  list.SetMultiSelect(true);
  list.SetSearch(QChar(0), QString(), 0);
  const int page = list.PageSize();
  ASSERT_GT(page, 3);
  int downs = 0;
  QObject::connect(&list, &TBTR_ListBox::OnMouseDown, [&] { ++downs; });
  QWidget* vp = list.InnerList()->viewport();
  list.SetFocus();

  // Ctrl-clicks mark lines 1 and 2 without firing OnMouseDown.
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, RowCenter(list, 1));
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, RowCenter(list, 2));
  EXPECT_EQ(downs, 0);
  const QVector<int32_t> shown = list.Positions();
  ASSERT_EQ(list.Marks().Positions(), (QVector<int32_t>{shown[1], shown[2]}));

  // Scrolled one down, the marks are still there and re-marked on their new lines.
  list.InnerList()->selectionModel()->setCurrentIndex(list.InnerList()->model()->index(page - 1, 0),
                                                      QItemSelectionModel::NoUpdate);
  QTest::keyClick(list.InnerList(), Qt::Key_Down);
  EXPECT_EQ(Account(list.LinesShown().first()), MatNo(2));
  EXPECT_EQ(list.Marks().Count(), 2);
  const QItemSelectionModel* sel = list.InnerList()->selectionModel();
  EXPECT_TRUE(sel->isRowSelected(0, {}));
  EXPECT_TRUE(sel->isRowSelected(1, {}));
  EXPECT_FALSE(sel->isRowSelected(2, {}));

  // A plain click forgets the marks, keeps only the clicked line and fires OnMouseDown.
  QTest::mouseClick(vp, Qt::LeftButton, {}, RowCenter(list, 3));
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(list.Marks().Positions(), (QVector<int32_t>{list.Positions()[3]}));
}

TEST_F(BrowseList, MoreThanTwoHundredMarksAreCutWithAMessage) {
  FillMaterial(*this->Mat, *Sbk, *Sbn, 260, [](int i, QString& b, QString&) { b = QStringLiteral("Teil %1").arg(i); });
  TBTR_ListBox list;
  Bind(list);
  list.SetMultiSelect(true);
  list.SetSearch(QChar(0), QString(), 0);
  const int page = list.PageSize();
  ASSERT_GT(page, 3);
  const int32_t firstPosition = list.Positions().first();
  QStringList messages;
  Messages::SetHook([&](const TMessageRecord& m) {
    messages.append(m.Text);
    return int(mrOk);
  });
  QListView* inner = list.InnerList();
  // Every page selected in full, then paged on.
  for (int round = 0; round < 100 && Account(list.LinesShown().last()) != MatNo(260); ++round) {
    const int last = int(list.LinesShown().size()) - 1;
    inner->selectionModel()->setCurrentIndex(inner->model()->index(last, 0), QItemSelectionModel::NoUpdate);
    inner->selectionModel()->select(QItemSelection(inner->model()->index(0, 0), inner->model()->index(last, 0)),
                                    QItemSelectionModel::Select);
    QTest::keyClick(inner, Qt::Key_PageDown);
  }
  Messages::SetHook({});
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.first(), QStringLiteral("Maximale Anzahl der gekennzeichneten Einträge = 200"));
  EXPECT_EQ(list.Marks().Count(), 200);
  EXPECT_EQ(list.Marks().Array()[0], firstPosition);  // the first ones are kept
}

TEST(BrowseListDrop, OnlyListBoxesAreAcceptedAsDragSources) {
  QWidget window;
  TBTR_ListBox other(&window);
  QListWidget listBox(&window);
  QTreeView tree(&window);
  QLineEdit edit(&window);
  QObject plain;
  const struct {
    const char* what;
    const QObject* source;
    bool accepted;
  } cases[] = {
      {"another browse list", other.InnerList(), true},
      {"a list widget", &listBox, true},
      {"a tree view", &tree, false},
      {"the browse list's panel", &other, false},
      {"an edit", &edit, false},
      {"a non-widget", &plain, false},
      {"another program (no source)", nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(BTRList::AcceptsDropFrom(c.source), c.accepted) << c.what;
}

TEST_F(BrowseList, InnerListDragsAndRefusesForeignDropsWithoutChangingLines) {
  FillMaterial(*Mat, *Sbk, *Sbn, 20, [](int i, QString& b, QString&) { b = QStringLiteral("Teil %1").arg(i); });
  TBTR_ListBox list;
  Bind(list);
  list.SetSearch(QChar(0), QStringLiteral("M00001"), 0);
  ASSERT_GT(list.LinesShown().size(), 3);
  QListView* inner = list.InnerList();
  EXPECT_TRUE(inner->dragEnabled());
  EXPECT_TRUE(inner->acceptDrops());
  EXPECT_TRUE(inner->model()->flags(inner->model()->index(1, 0)) & Qt::ItemIsDragEnabled);

  // A drag from outside the program carries no source: refused at entry, move and drop, and
  // the page keeps the file's lines even when such data is dropped.
  const QStringList before = list.LinesShown();
  auto* mime = new QMimeData;
  mime->setText(QStringLiteral("M99999\tFremd"));
  QWidget* vp = inner->viewport();
  const QPoint at = RowCenter(list, 1);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(vp, &enter);
  EXPECT_FALSE(enter.isAccepted());
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(vp, &move);
  EXPECT_FALSE(move.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(vp, &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(list.LinesShown(), before);
  delete mime;

  // Pressing a middle line and moving beyond the drag distance starts a drag with a plain
  // drag object: it carries no data. (The platform here ends the drag at once.)
  const auto moveBy = [&](QPoint from, int dy) {
    const QPointF to(from + QPoint(0, dy));
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(vp, &move);
  };
  QTest::mousePress(vp, Qt::LeftButton, {}, at);
  moveBy(at, 2);
  moveBy(at, 4 * QApplication::startDragDistance());
  const auto drags = inner->findChildren<QDrag*>();
  ASSERT_EQ(drags.size(), 1);
  ASSERT_NE(drags.first()->mimeData(), nullptr);
  EXPECT_TRUE(drags.first()->mimeData()->formats().isEmpty());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(list.LinesShown(), before);

  // On the first line the same moves scroll the page instead of dragging.
  const QPoint first = RowCenter(list, 0);
  QTest::mousePress(vp, Qt::LeftButton, {}, first);
  moveBy(first, -2);
  moveBy(first, -4 * QApplication::startDragDistance());
  EXPECT_TRUE(inner->findChildren<QDrag*>().isEmpty());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, first);
  EXPECT_EQ(list.CursorLine(), 0);
}
