#pragma once
// Part (a) of bench_editortree, the price alignment: builds its own files in dir (a document of
// the given number of positions, three bill-of-materials lines each, and the same rows in plain
// SQLite), times the editor's alignment and the same work on plain SQLite, prints both times and
// the ratio and answers whether every position was aligned.
#include <QString>

bool RunAlignmentBench(const QString& dir, int positions);
