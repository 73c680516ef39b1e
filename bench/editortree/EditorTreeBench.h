#pragma once
// The parts of bench_editortree: each builds its own files in dir, times the editor's work and
// the same work on plain SQLite, prints both times and the ratio and answers whether the run
// did all it should.
#include <QString>

// (a) The price alignment of a document's positions with the master data.
bool RunAlignmentBench(const QString& dir, int positions);
