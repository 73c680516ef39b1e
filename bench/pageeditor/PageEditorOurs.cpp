/*
 * Runs one page editor through a whole round on the calling thread and returns two timings and two
 * widget censuses. It opens the project and paints the first page, pumps the event loop until the
 * layout pass is over, then jumps to the last page and paints that. Grabbing the work page forces
 * the painting to happen inside each timed span. An early return leaves Built false even when the
 * open time and first census are already filled, so callers must check Built first.
 */
#include "PageEditorOurs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "PageEdit.h"
#include "ZRPositionController.h"
#include "ZRStream.h"

namespace bench {

namespace {
double PageEditorSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

TPageEditorRun RunPageEditor(const QString& project) {
  TPageEditorRun run;
  auto editor = std::make_unique<TPageEditor>();
  // Maintenance mode: a head with an invoice number opens the invoice without the choice.
  editor->SetWartungMode(true);
  editor->resize(1000, 900);
  editor->show();
  QCoreApplication::processEvents();
  editor->SelectedKey = project;

  auto start = std::chrono::steady_clock::now();
  editor->OpenProject();
  if (!editor->DocumentOpen() || !editor->WorkPage()) {
    std::fprintf(stderr, "page editor: project %s not opened\n", project.toLocal8Bit().constData());
    return run;
  }
  (void)editor->WorkPage()->grab();
  run.OpenSeconds = PageEditorSecondsSince(start);
  run.FirstPage = CountWidgets(editor->WorkPage());

  QElapsedTimer waited;
  waited.start();
  // Each call handles events for at most 5 ms, so the limit of 300000 ms (five minutes) is checked
  // again soon.
  while (!(editor->LayoutThread() && editor->LayoutThread()->Finished() && editor->TButtonLastPage->isEnabled()) &&
         waited.elapsed() < 300000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!editor->TButtonLastPage->isEnabled()) {
    std::fprintf(stderr, "page editor: the layout pass did not end\n");
    return run;
  }
  if (TZRStreamController* stream = editor->LayoutStream()) {
    // The highest page is known only once every entry has been seen, hence two passes over entries
    // counted from 1. In a one-page document a record lands in both lists, as the two page tests
    // do not exclude each other.
    int lastPage = 0;
    for (int i = 1; i <= stream->Count(); ++i) {
      TLayoutEntry e;
      stream->ReadEntry(i, e);
      lastPage = std::max(lastPage, int(e.Page));
    }
    for (int i = 1; i <= stream->Count(); ++i) {
      TLayoutEntry e;
      stream->ReadEntry(i, e);
      if (e.RecordPos == 0) continue;
      if (e.Page == 1) run.FirstRecords.push_back(e.RecordPos);
      if (e.Page == lastPage) run.LastRecords.push_back(e.RecordPos);
    }
  }
  start = std::chrono::steady_clock::now();
  editor->TButtonLastPageClick();
  (void)editor->WorkPage()->grab();
  run.LastPageSeconds = PageEditorSecondsSince(start);
  run.LastPage = CountWidgets(editor->WorkPage());

  editor->DropDocument();
  editor->close();
  editor.reset();
  QCoreApplication::processEvents();
  run.Built = true;
  return run;
}

}  // namespace bench
