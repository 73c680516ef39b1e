#pragma once
// The grids' exports of rows: the captions of the visible columns and the rows' texts, written
// as HTML, tab-separated text, XML or an XLSX workbook. Every grid of the program (the document
// links, the maintenance grids) writes through these, so that one export looks the same
// wherever it is made.

#include <QString>
#include <QStringList>
#include <QVector>

namespace GridExport {

// A HTML page with one table; title is the page's title.
QString HtmlTable(const QString& title, const QStringList& captions, const QVector<QStringList>& rows);
// One line per row, the cells separated by tabs, lines ended by CR LF; tabs and line breaks in
// a cell become blanks.
QString TextTable(const QStringList& captions, const QVector<QStringList>& rows);
// <Tabelle><Zeile><Caption>text</Caption>…</Zeile>…</Tabelle>; the captions are made element
// names (letters, digits, '_', '-', '.'; anything else becomes '_', a leading digit gets '_').
QString XmlTable(const QStringList& captions, const QVector<QStringList>& rows);
// An XLSX workbook with one sheet, the captions in the first row; false when it could not be
// written.
bool WriteXlsx(const QString& path, const QStringList& captions, const QVector<QStringList>& rows);

}  // namespace GridExport
