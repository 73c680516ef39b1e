// bench_editortree [positions]: the page editor's work over a document of 2,000 positions
// (default), each with 3 bill-of-materials lines, against plain SQLite; each part prints its
// times and ratio (goal: at most 3).
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "AlignmentBench.h"
#include "Messages.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "%s\n", qPrintable(m.Text));
    return int(mrNo);
  });
  bool ok = true;
  {
    QTemporaryDir dir;
    ok = RunAlignmentBench(dir.path() + QLatin1Char('/'), positions) && ok;
  }
  return ok ? 0 : 1;
}
