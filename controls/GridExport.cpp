/*
 * Turns the same captions and row texts into four export forms. HTML, tab-separated text and XML
 * come back as strings for the caller to store, while the XLSX workbook is written straight to the
 * given path. The functions share no state, and each makes the texts fit its own format. Rows may
 * be shorter or longer than the captions.
 */
#include "GridExport.h"

#include <QFile>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

namespace GridExport {

// Captions, cells and title are escaped, so markup in the data shows as text. The page declares
// utf-8, so the caller has to store the string in that encoding.
QString HtmlTable(const QString& title, const QStringList& captions, const QVector<QStringList>& rows) {
  QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped() +
                 QStringLiteral("</title></head><body>\n<table border=\"1\">\n<tr>");
  for (const QString& c : captions) html += QStringLiteral("<th>") + c.toHtmlEscaped() + QStringLiteral("</th>");
  html += QStringLiteral("</tr>\n");
  for (const QStringList& row : rows) {
    html += QStringLiteral("<tr>");
    for (const QString& v : row) html += QStringLiteral("<td>") + v.toHtmlEscaped() + QStringLiteral("</td>");
    html += QStringLiteral("</tr>\n");
  }
  return html + QStringLiteral("</table>\n</body></html>\n");
}

QString TextTable(const QStringList& captions, const QVector<QStringList>& rows) {
  // Each character is replaced singly, so a CR LF inside a cell becomes two blanks. This keeps one
  // row on one line and the columns aligned.
  auto clean = [](QString v) {
    return v.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  };
  QStringList lines;
  QStringList head;
  for (const QString& c : captions) head << clean(c);
  lines << head.join(QLatin1Char('\t'));
  for (const QStringList& row : rows) {
    QStringList cells;
    for (const QString& v : row) cells << clean(v);
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

namespace {
// The caption "2. Name" first becomes "2._Name" and then, because of the leading digit,
// "_2._Name". An empty caption gives "_". Different captions can end up with the same name.
QString ElementName(const QString& caption) {
  QString name;
  for (const QChar c : caption)
    name += c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') ? c
                                                                                                           : QLatin1Char('_');
  if (name.isEmpty() || name.at(0).isDigit() || name.at(0) == QLatin1Char('-') || name.at(0) == QLatin1Char('.'))
    name.prepend(QLatin1Char('_'));
  return name;
}
}  // namespace

QString XmlTable(const QStringList& captions, const QVector<QStringList>& rows) {
  QStringList names;
  for (const QString& c : captions) names << ElementName(c);
  QString out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("Tabelle"));
  for (const QStringList& row : rows) {
    xml.writeStartElement(QStringLiteral("Zeile"));
    // A cell beyond the last caption has no element name and is left out; a short row simply gets
    // fewer elements.
    for (int c = 0; c < row.size() && c < names.size(); ++c) xml.writeTextElement(names[c], row[c]);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return out;
}

bool WriteXlsx(const QString& path, const QStringList& captions, const QVector<QStringList>& rows) {
  const QByteArray file = QFile::encodeName(path);
  lxw_workbook* book = workbook_new(file.constData());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  bool ok = sheet != nullptr;
  for (int c = 0; ok && c < captions.size(); ++c)
    ok = worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c].toUtf8().constData(), nullptr) == LXW_NO_ERROR;
  // Row 0 holds the captions, so data row r goes to sheet row r + 1. The first refused cell clears
  // ok and ends both loops.
  for (int r = 0; ok && r < rows.size(); ++r)
    for (int c = 0; ok && c < rows[r].size(); ++c)
      ok = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr) ==
           LXW_NO_ERROR;
  // Called even after a failed cell, because closing is what writes the file and frees the
  // workbook.
  const bool closed = workbook_close(book) == LXW_NO_ERROR;
  return ok && closed;
}

}  // namespace GridExport
