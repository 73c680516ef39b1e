#pragma once
// The footer summaries of a TZRGrid (ZRGrid.h): under a column, the sum of its values or the
// number of rows, as the grid shows them under its columns and as its print puts them under
// the last printed row. A value that is no number counts as 0 in a sum; a sum is formatted by
// the column's display function (the German number with two decimals without one).

#include <QString>
#include <QStringList>

#include <functional>

enum class TZRFooterKind { None, Sum, Count };

namespace ZRGridFooter {

// The summary of the values of one column (one per row).
QString Text(TZRFooterKind kind, const QStringList& values, const std::function<QString(const QString&)>& display);
// A stored value as a number (C form "95.5", else German "95,50"); 0 when it is none.
double Number(const QString& value);

}  // namespace ZRGridFooter
