// The small program-wide windows and components: the waiting window and its animation control,
// the file drop, the edit field with Return and arrow keys, the picture window, the notes
// window's ruler, edit commands and help, the help program hook and the about box's library.
#include "AppCoreFixture.h"
#include "AniSymbl.h"
#include "BildAnzeige.h"
#include "ExplorerDrop.h"
#include "HelpHook.h"
#include "MainForm.h"
#include "Notiz.h"
#include "Waiting.h"
#include "ZREdit97.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A two-frame animated picture (1 x 1, 20 ms per frame, no loop extension: plays once).
QByteArray TwoFrameGif() {
  // "GIF89a", 1 x 1, a two-colour table (black, white).
  const QByteArray header = QByteArray("GIF89a") + QByteArray::fromHex("0100" "0100" "80" "00" "00" "000000" "ffffff");
  // Graphic control (2/100 s), image descriptor, one pixel of image data.
  const QByteArray frame = QByteArray::fromHex("21f904" "00" "0200" "00" "00") + QByteArray::fromHex("2c" "00000000" "01000100" "00") +
                           QByteArray::fromHex("02" "02" "4401" "00");
  // The same frame is used twice, and the byte 3b is the GIF trailer that ends the file.
  return header + frame + frame + QByteArray::fromHex("3b");
}

// The assertion leaves only this helper when the file cannot be opened; the calling test runs on
// with the failure recorded. The file is closed, and so completely written, when f goes out of
// scope.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

// Runs each test with the fixture's root as the current directory. The current directory belongs
// to the whole process, so it is put back before the base class tears down and later tests do not
// inherit it.
class SmallWindowsTest : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
  }
  void TearDown() override {
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  QString FOldDir;
};

TEST_F(SmallWindowsTest, WaitingWindowTextSizeAndAnimations) {
  QDir().mkpath(FRoot + QStringLiteral("forms"));
  WriteBytes(FRoot + QStringLiteral("forms/kopie.gif"), TwoFrameGif());
  // A valid picture one level above the forms directory. Because it exists and could be played,
  // the refusal of "../geheim.gif" below can only come from its path.
  WriteBytes(FRoot + QStringLiteral("geheim.gif"), TwoFrameGif());
  // ShowAnimation finds plain file names in this directory, so it has to be set before the first
  // call.
  BTRVI::Pfad[9] = FRoot + QStringLiteral("forms/");

  TWaitForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Lose, Titel u. Positionen bearbeiten"));
  EXPECT_EQ(form.getLabelText(), QStringLiteral("Kopiervorgang läuft!  Bitte warten"));
  form.setLabelText(QStringLiteral("Daten werden kopiert"));
  EXPECT_EQ(form.getLabelText(), QStringLiteral("Daten werden kopiert"));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  // A size unlike the expected one, so that the check after show() proves the window sets its own
  // size again.
  form.resize(500, 400);
  form.show();
  EXPECT_EQ(form.size(), QSize(330, 110));  // at every show

  struct TCase {
    const char* Name;
    const char* ExpectError;  // empty: plays in AnimatedSymbol1
  };
  // The order of the rows matters, since they share one form. The first row leaves the animation
  // playing, so the failing rows after it also show that a bad name hides the earlier animation.
  // The lower-case conversion shows twice: KOPIE.GIF finds kopie.gif, and "res:Fehlt" is reported
  // as "res:fehlt".
  const TCase cases[] = {
      {"KOPIE.GIF", ""},  // worked on in lower case
      {"res:Fehlt", "Ressource nicht vorhanden: res:fehlt"},
      {"fehlt.gif", "Ressourcendatei nicht vorhanden: fehlt.gif"},
      {"../geheim.gif", "Ressourcendatei nicht vorhanden: ../geheim.gif"},  // stays in the forms directory
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Emptied for each row, so that the comparison sees only the messages of this call.
    FMessages.clear();
    form.ShowAnimation(QString::fromUtf8(c.Name));
    if (*c.ExpectError) {
      EXPECT_EQ(FMessages, QStringList{QString::fromUtf8(c.ExpectError)});
      EXPECT_FALSE(form.AnimatedSymbol1->isVisible());
      EXPECT_FALSE(form.Animate1->isVisible());
      EXPECT_TRUE(form.isVisible());  // stays open without animation
    } else {
      EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
      EXPECT_TRUE(form.AnimatedSymbol1->isVisible());
      EXPECT_EQ(form.AnimatedSymbol1->State(), TAnimatedSymbol::asPlaying);
      EXPECT_EQ(form.AnimatedSymbol1->PlayFrom, 0);
      // The picture has only two frames, so the end of the range lies beyond its last one; the
      // control must be open and playing all the same.
      EXPECT_EQ(form.AnimatedSymbol1->PlayTo, 10);
      EXPECT_EQ(form.AnimatedSymbol1->Cycles, -1);
      EXPECT_TRUE(form.AnimatedSymbol1->IsOpen());
    }
  }
  // The standard animation hides the animation control.
  form.ShowAnimation(QStringLiteral("kopie.gif"));
  // The last row of the table left the animation control hidden. It is shown again just before
  // this call, or the check that it disappears would prove nothing.
  form.ShowCommonAvi(1);
  EXPECT_FALSE(form.AnimatedSymbol1->isVisible());
  EXPECT_TRUE(form.Animate1->isVisible());
  form.close();
}

TEST_F(SmallWindowsTest, AnimatedSymbolOpensPlaysAndReportsBadFiles) {
  const QString good = FRoot + QStringLiteral("ani.gif");
  WriteBytes(good, TwoFrameGif());
  // The file exists and begins like an AVI, so the error has to come from its content and not from
  // a missing file.
  WriteBytes(FRoot + QStringLiteral("kaputt.avi"), "RIFF kein Film");

  {
    TAnimatedSymbol a;
    EXPECT_EQ(a.size(), QSize(32, 32));
    EXPECT_EQ(a.State(), TAnimatedSymbol::asClosed);
    // The three properties start switched on and add up: Center counts 1, Transparent 2 and
    // AutoPlay 4. Switching them off one after the other gives 7, 6, 4 and 0.
    EXPECT_EQ(a.StyleFlags(), 7);
    a.Center = false;
    EXPECT_EQ(a.StyleFlags(), 6);
    a.Transparent = false;
    EXPECT_EQ(a.StyleFlags(), 4);
    a.AutoPlay = false;
    EXPECT_EQ(a.StyleFlags(), 0);
  }
  struct TCase {
    const char* Name;
    QString File;
    bool AutoPlay;
    TAnimatedSymbol::TState State;
    bool ExpectOpen;
    bool ExpectError;
  };
  // A file is opened when either AutoPlay is on or the state already asks for playing; with
  // neither, the name is only kept and nothing is reported. An empty name opens nothing and is no
  // error, even while the state asks for playing.
  const TCase cases[] = {
      {"no name", QString(), true, TAnimatedSymbol::asPlaying, false, false},
      {"closed without auto-play", good, false, TAnimatedSymbol::asClosed, false, false},
      {"closed with auto-play opens", good, true, TAnimatedSymbol::asClosed, true, false},
      {"playing", good, false, TAnimatedSymbol::asPlaying, true, false},
      {"not an animation", FRoot + QStringLiteral("kaputt.avi"), true, TAnimatedSymbol::asPlaying, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FMessages.clear();
    TAnimatedSymbol a;
    a.AutoPlay = c.AutoPlay;
    // The state is set before the name, so it is SetAVIName that has to open the file according to
    // what was asked for earlier.
    a.SetState(c.State);
    a.SetAVIName(c.File);
    EXPECT_EQ(a.IsOpen(), c.ExpectOpen);
    if (c.ExpectError)
      EXPECT_EQ(FMessages, QStringList{QStringLiteral("Could not open AVI \"%1\"\r\rIt must be a silent AVI file/resource.").arg(c.File)});
    else
      EXPECT_TRUE(FMessages.isEmpty());
  }
  // A counted play ends after its cycles.
  TAnimatedSymbol a;
  // The last argument is the number of cycles. Two frames of 20 ms make a cycle of about 40 ms, so
  // two cycles end long before the limit of 3000 ms.
  a.SetPlayRange(0, -1, 2);
  a.SetAVIName(good);
  a.SetState(TAnimatedSymbol::asPlaying);
  EXPECT_TRUE(a.IsPlaying());
  QTRY_COMPARE_WITH_TIMEOUT(a.CyclesDone(), 2, 3000);
  // Longer than one more cycle of about 40 ms, so a third cycle would show in the count checked
  // next.
  QTest::qWait(100);
  EXPECT_EQ(a.CyclesDone(), 2);
  EXPECT_FALSE(a.IsPlaying());
}

TEST_F(SmallWindowsTest, ExplorerDropListsFilesAndReportsFolders) {
  QDir().mkpath(FRoot + QStringLiteral("Ordner"));
  WriteFile(QStringLiteral("a.txt"), QStringLiteral("a"));
  WriteFile(QStringLiteral("b.txt"), QStringLiteral("b"));
  // The name in gone is never written to disk; it stands for a file that vanished before the drop
  // arrived.
  const QString a = FRoot + QStringLiteral("a.txt"), b = FRoot + QStringLiteral("b.txt"),
                folder = FRoot + QStringLiteral("Ordner"), gone = FRoot + QStringLiteral("weg.txt");

  struct TCase {
    const char* Name;
    QStringList Dropped;
    bool AllowFolders;
    QStringList ExpectFiles;
    QStringList ExpectRefused;
  };
  const TCase cases[] = {
      {"files", {a, b}, false, {a, b}, {}},
      {"folder refused", {a, folder, b}, false, {a, b}, {folder}},
      {"only folders", {folder}, false, {}, {folder}},
      {"vanished name refused", {gone}, false, {}, {gone}},
      {"folders allowed", {a, folder}, true, {a, folder}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QStringList refused;
    // Each row is checked twice with the same expectations: first the plain filter function, then
    // a component that receives the same names through Drop.
    EXPECT_EQ(ExplorerDropLogic::FilterDropped(c.Dropped, c.AllowFolders, &refused), c.ExpectFiles);
    EXPECT_EQ(refused, c.ExpectRefused);

    TExplorerDrop drop;
    drop.AllowFolders = c.AllowFolders;
    // All three handlers write into one list, so the comparison covers their order as well as
    // their arguments.
    QStringList events;
    drop.OnBeginDrop = [&](QObject*) { events << QStringLiteral("begin"); };
    drop.OnFolderNotAllowed = [&](QObject*, const QString& n) { events << QStringLiteral("refused ") + n; };
    drop.OnDropped = [&](QObject*, const QStringList& files, int count, int x, int y) {
      events << QStringLiteral("dropped %1 %2,%3").arg(count).arg(x).arg(y);
      EXPECT_EQ(files, c.ExpectFiles);
    };
    drop.Drop(c.Dropped, QPoint(7, 9));
    QStringList expect{QStringLiteral("begin")};
    for (const QString& n : c.ExpectRefused) expect << QStringLiteral("refused ") + n;
    // The closing event comes even when nothing is left. The row "only folders" expects "begin",
    // the refused folder and then "dropped 0 7,9", so a handler of OnDropped must cope with an
    // empty list.
    expect << QStringLiteral("dropped %1 7,9").arg(c.ExpectFiles.size());
    EXPECT_EQ(events, expect);
    EXPECT_EQ(drop.Files, c.ExpectFiles);
  }
}

TEST_F(SmallWindowsTest, ExplorerDropWatchesItsDestinationControl) {
  WriteFile(QStringLiteral("a.txt"), QStringLiteral("a"));
  QWidget grid;
  grid.show();
  // Held by pointer so that the component can be destroyed at a chosen moment, after its last
  // destination is already gone.
  auto drop = std::make_unique<TExplorerDrop>();
  // -1 means that the handler did not run. 0 would not do, because it is a real count when every
  // name was refused.
  int dropped = -1;
  drop->OnDropped = [&](QObject*, const QStringList&, int count, int, int) { dropped = count; };
  EXPECT_FALSE(grid.acceptDrops());
  // Setting the destination switches on the widget's own acceptDrops, which was off before; taking
  // the destination away or disabling the component must switch it off again.
  drop->SetDestinationControl(&grid);
  EXPECT_TRUE(grid.acceptDrops());

  // Plays a drag from outside by sending the enter and drop events straight to the widget.
  // sendEvent returns only after the event is handled, so the mime data may live on the stack and
  // the count is final when this returns. The drop is sent whether or not the enter event was
  // accepted, so the later checks for -1 test the drop itself.
  auto sendDrop = [&grid] {
    QMimeData mime;
    // The current directory is the fixture's root, where a.txt was written above. The file has to
    // exist, since vanished names are refused.
    mime.setUrls({QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/a.txt"))});
    QDragEnterEvent enter(QPoint(3, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&grid, &enter);
    QDropEvent e(QPointF(3, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&grid, &e);
    return enter.isAccepted();
  };
  EXPECT_TRUE(sendDrop());  // the drag of files is accepted
  EXPECT_EQ(dropped, 1);

  dropped = -1;
  drop->SetEnabled(false);
  EXPECT_FALSE(grid.acceptDrops());
  sendDrop();
  EXPECT_EQ(dropped, -1);
  // Enabled again first, so that the next step shows the removal of the destination alone stopping
  // the drops.
  drop->SetEnabled(true);
  EXPECT_TRUE(grid.acceptDrops());

  drop->SetDestinationControl(nullptr);
  EXPECT_FALSE(grid.acceptDrops());
  sendDrop();
  EXPECT_EQ(dropped, -1);

  // A destination that goes first leaves the component harmless.
  {
    QWidget shortLived;
    drop->SetDestinationControl(&shortLived);
  }
  // The widget was destroyed at the end of the block while it was still the destination. The
  // component must have noticed and dropped its pointer, and the reset below must not reach for
  // the dead widget.
  EXPECT_EQ(drop->DestinationControl(), nullptr);
  drop.reset();
}

TEST_F(SmallWindowsTest, ZREdit97ReturnAndArrowKeys) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QLineEdit(&window);
  auto* edit = new TZREdit97(&window);
  auto* after = new QLineEdit(&window);
  // The edit stands between two other fields, so Up and Down each have a neighbour to move the
  // focus to.
  layout->addWidget(before);
  layout->addWidget(edit);
  layout->addWidget(after);
  window.show();
  QApplication::setActiveWindow(&window);

  int returns = 0, returnSignals = 0;
  // Counts Qt's own signal apart from OnReturn. It must stay at 0 in every row, so code connected
  // to returnPressed hears nothing from this control, with or without a handler.
  QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++returnSignals; });
  struct TCase {
    const char* Name;
    Qt::Key Key;
    bool Handler;
    QWidget* ExpectFocus;
    int ExpectReturns;
  };
  const TCase cases[] = {
      {"return with handler", Qt::Key_Return, true, edit, 1},
      {"enter with handler", Qt::Key_Enter, true, edit, 1},
      {"return without handler", Qt::Key_Return, false, edit, 0},
      {"up", Qt::Key_Up, true, before, 0},
      {"down", Qt::Key_Down, true, after, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    returns = 0;
    returnSignals = 0;
    // An empty function stands for a control without a handler. The handler is given the edit
    // field itself as the sender.
    edit->OnReturn = c.Handler ? std::function<void(QObject*)>([&](QObject* s) {
      EXPECT_EQ(s, edit);
      ++returns;
    })
                               : std::function<void(QObject*)>();
    // The rows for Up and Down move the focus away, so every row starts by bringing it back.
    edit->setFocus();
    edit->setText(QStringLiteral("abc"));
    QKeyEvent press(QEvent::KeyPress, c.Key, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(returns, c.ExpectReturns);
    EXPECT_EQ(returnSignals, 0);  // swallowed or not a Return
    // Whether the arrow keys are accepted is left open; for them only the change of focus counts.
    EXPECT_TRUE(press.isAccepted() || c.Key == Qt::Key_Up || c.Key == Qt::Key_Down);
    // Asks the window for its own focus child, which does not depend on the window really being
    // the active one on the desktop.
    EXPECT_EQ(window.focusWidget(), c.ExpectFocus);
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  }
}

TEST_F(SmallWindowsTest, ViewFormShowsThePictureAtItsSize) {
  TViewForm view;
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Bildanzeige"));
  EXPECT_EQ(view.size(), QSize(455, 327));
  EXPECT_TRUE(view.windowFlags() & Qt::WindowMaximizeButtonHint);
  // Both sides differ from the window's initial 455 x 327, so a window that did not follow the
  // picture would be noticed.
  QPixmap picture(120, 80);
  picture.fill(Qt::red);
  view.ShowPicture(picture, QStringLiteral("Material 4711"));
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Material 4711"));
  EXPECT_EQ(view.Image1->pixmap().size(), QSize(120, 80));
  EXPECT_TRUE(view.Image1->hasScaledContents());
  view.show();
  // Checked only after show(), when the layout has given the label its final size.
  EXPECT_EQ(view.Image1->size(), QSize(120, 80));  // the client area is the picture's size
  // An empty picture keeps the window's size.
  const QSize before = view.size();
  view.ShowPicture(QPixmap(), QStringLiteral("leer"));
  EXPECT_EQ(view.size(), before);
}

TEST_F(SmallWindowsTest, HelpRequestsStartTheHelpProgramWithTheContext) {
  struct TCase {
    const char* Name;
    const char* Program;  // written below system/HELP; empty: none
    bool Executable;
    bool ExpectStarted;
  };
  const TCase cases[] = {
      {"no help program", "", false, false},
      {"not executable", "KZWartung_Help", false, false},
      {"help program", "KZWartung_Help", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes the program and the record of the row before, so that neither can make this row
    // pass.
    QDir(FRoot + QStringLiteral("system")).removeRecursively();
    QFile::remove(FRoot + QStringLiteral("aufruf.txt"));
    if (*c.Program) {
      QDir().mkpath(FRoot + QStringLiteral("system/HELP"));
      const QString program = FRoot + QStringLiteral("system/HELP/") + QString::fromUtf8(c.Program);
      // The stand-in records its arguments.
      WriteFile(QStringLiteral("system/HELP/") + QString::fromUtf8(c.Program),
                QStringLiteral("#!/bin/sh\necho \"$#:$*\" > \"%1aufruf.tmp\" && mv \"%1aufruf.tmp\" \"%1aufruf.txt\"\n").arg(FRoot));
      // The row "not executable" leaves this out: the file is there but cannot be started, and
      // ShowHelp must return false just as it does without a file.
      if (c.Executable) QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Built anew for each row and destroyed at its end; the check after the loop relies on the
    // help handler going with it.
    THauptform hf({});
    EXPECT_EQ(hf.ShowHelp(520), c.ExpectStarted);
    if (c.ExpectStarted) {
      // The help program runs as a separate process, so its record is awaited. The script writes
      // to a .tmp file and renames it, so a half-written record is never read. It holds the
      // argument count and the arguments: "1:520" is one argument, the context 520.
      QTRY_COMPARE_WITH_TIMEOUT(ReadFile(QStringLiteral("aufruf.txt")), QStringLiteral("1:520\n"), 5000);
      // The windows' help requests take the same way: the notes window's help commands.
      for (auto command : {&TNotizForm::HelpContents, &TNotizForm::HelpSearch, &TNotizForm::HelpHowToUse}) {
        // Each command leaves the same record "1:0", so the old one is removed first, or it would
        // pass for the new one.
        QFile::remove(FRoot + QStringLiteral("aufruf.txt"));
        // The notes window is given no link to the main window, yet its commands reach the same
        // help program, with context 0.
        TNotizForm notes;
        (notes.*command)();
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(QStringLiteral("aufruf.txt")), QStringLiteral("1:0\n"), 5000);
      }
    } else {
      // Here the main window does exist; the request is refused because no program can be started.
      EXPECT_FALSE(HelpHook::Request(130));
    }
  }
  // Without a main window no handler is left behind.
  EXPECT_FALSE(HelpHook::Request(130));
}

TEST_F(SmallWindowsTest, AboutBoxNeedsTheLibraryInTheProgramsOwnFolder) {
  // A library of that name in the root folder is not looked at: only the program's own folder.
  WriteFile(QStringLiteral("libQuintavo.so"), QStringLiteral("keine Bibliothek"));
  THauptform hf({});
  // Only messages from the click count, not those that building the main window may have caused.
  FMessages.clear();
  hf.Info2Click();
  EXPECT_FALSE(hf.QuintavoLib.Loaded());
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("libQuintavo.so kann nicht geladen werden!")});
}

// Markers are pixels and indents are points, at 0.75 points a pixel. First counts from pixel 6,
// Left from the first-line marker, and Right backwards from the width less 18. In the second row
// First is (46 - 6) × 0.75 = 30, Left is (86 - 46) × 0.75 = 30 and Right is (382 - 300) × 0.75 =
// 61.5. In the third row Left is (46 - 86) × 0.75 = -30, a hanging first line.
TEST(NotizRulerLogicTest, MarkersAndIndentsConvert) {
  struct TCase {
    NotizLogic::TRulerMarkers Markers;
    int Width;
    NotizLogic::TRulerIndents Expect;
  };
  const TCase cases[] = {
      {{6, 6, 400 - 2 - 16}, 400, {0, 0, 0}},         // at the margins
      {{46, 86, 300}, 400, {30, 30, 61.5}},           // first line in, hanging lines further in
      {{86, 46, 382}, 400, {60, -30, 0}},             // a hanging first line
  };
  for (const TCase& c : cases) {
    const NotizLogic::TRulerIndents r = NotizLogic::IndentsFromMarkers(c.Markers, c.Width);
    EXPECT_DOUBLE_EQ(r.First, c.Expect.First);
    EXPECT_DOUBLE_EQ(r.Left, c.Expect.Left);
    EXPECT_DOUBLE_EQ(r.Right, c.Expect.Right);
    // The way back has to hit the same whole pixels, or the markers would creep each time a
    // paragraph is visited.
    const NotizLogic::TRulerMarkers back = NotizLogic::MarkersFromIndents(r, c.Width);
    EXPECT_EQ(back.First, c.Markers.First);
    EXPECT_EQ(back.Left, c.Markers.Left);
    EXPECT_EQ(back.Right, c.Markers.Right);
  }
}

TEST_F(SmallWindowsTest, NotesRulerSetsTheParagraphAndEditCommandsFollowState) {
  TNotizForm notes;
  notes.show();
  notes.RichEdit1->setPlainText(QStringLiteral("Erste Zeile\nZweite Zeile"));
  QTextCursor c = notes.RichEdit1->textCursor();
  c.setPosition(0);
  notes.RichEdit1->setTextCursor(c);
  TNotizRuler* ruler = notes.Ruler;
  // The drag below needs room for 40 pixels, and the click at half the width has to land clear of
  // the markers.
  ASSERT_GT(ruler->width(), 100);

  // Dragging the first-line marker 40 pixels to the right: 30 points first-line indent.
  const NotizLogic::TRulerMarkers start = ruler->Markers();
  const QPoint from(start.First, 3), to(start.First + 40, 3);
  QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, from);
  // Built by hand so that the event carries the left button as held down, as in a real drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), ruler->mapToGlobal(QPointF(to)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ruler, &move);
  EXPECT_EQ(ruler->Markers().First, start.First + 40);  // follows the mouse
  QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, to);
  NotizLogic::TRulerIndents first = notes.ParagraphIndents();
  EXPECT_DOUBLE_EQ(first.First, 30);
  // Left is relative to the first line: as First rises to 30, Left has to fall to -30 so that
  // their sum, the margin of the other lines, stays 0.
  EXPECT_DOUBLE_EQ(first.Left, -30);  // the other lines stay at the margin
  EXPECT_DOUBLE_EQ(first.Right, 0);
  // Only the caret's paragraph changed; moving there places the markers from its values.
  c.movePosition(QTextCursor::NextBlock);
  // The cursor is a copy. Moving it changes nothing in the editor until it is set back, and only
  // then does the ruler follow.
  notes.RichEdit1->setTextCursor(c);
  EXPECT_DOUBLE_EQ(notes.ParagraphIndents().First, 0);
  EXPECT_EQ(ruler->Markers().First, 6);
  c.setPosition(0);
  notes.RichEdit1->setTextCursor(c);
  EXPECT_EQ(ruler->Markers().First, start.First + 40);
  // A click beside the markers moves nothing.
  QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(ruler->width() / 2, 3));
  EXPECT_DOUBLE_EQ(notes.ParagraphIndents().First, 30);

  // Copy and cut while text is selected; paste while the clipboard holds text.
  EXPECT_FALSE(notes.EditCopyAction->isEnabled());
  c.setPosition(0);
  // Keeps the anchor at 0 and so selects the first five characters, "Erste".
  c.setPosition(5, QTextCursor::KeepAnchor);
  notes.RichEdit1->setTextCursor(c);
  EXPECT_TRUE(notes.EditCopyAction->isEnabled());
  EXPECT_TRUE(notes.EditCutAction->isEnabled());
  // The clipboard is shared and may still hold text from elsewhere, so it is emptied to start from
  // a known state.
  QApplication::clipboard()->clear();
  EXPECT_FALSE(notes.EditPasteAction->isEnabled());
  QApplication::clipboard()->setText(QStringLiteral("Einfügen"));
  EXPECT_TRUE(notes.EditPasteAction->isEnabled());
  QApplication::clipboard()->clear();
  EXPECT_FALSE(notes.EditPasteAction->isEnabled());
  // The drag has changed the document, so it is marked as unmodified before the window is closed.
  notes.RichEdit1->document()->setModified(false);
  notes.close();
}
