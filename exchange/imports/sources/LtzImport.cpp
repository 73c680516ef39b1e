/*
 * Cuts each line at ";" into at most four fields, checks the two numeric ones and collects the
 * results as a list of lines. ParseFile calls ParseLine for each line and stops at the first bad
 * number, so a caller gets the whole file or an empty list with a message.
 */
#include "LtzImport.h"

#include "ImportTextFile.h"
#include "WholesalerLines.h"

namespace LtzImport {

namespace {

bool IsBlank(const QString& t) { return t.trimmed().isEmpty(); }

}  // namespace

bool ParseLine(const QString& line, int lineNo, TLtzLine* out, QString* error) {
  TLtzLine l;
  l.LineNo = lineNo;
  QString rest = line;
  // Fields are taken from the front; a line that runs out of ";" early gives its last text
  // to the time field, which takes the whole rest.
  for (int counter = 1; !IsBlank(rest) && counter <= 4; ++counter) {
    QString field;
    if (counter == 4) {
      field = rest.trimmed();
      rest.clear();
    } else {
      const int p = rest.indexOf(u';');
      // The rest stays untouched while the counter moves on, so "M;4711;3" skips the quantity and
      // reads 3 as the time.
      if (p < 0) continue;
      field = rest.left(p).trimmed();
      rest = rest.mid(p + 1);
    }
    // An empty field keeps its default, so "M;4711;;2" has quantity 0 and time 2.
    if (field.isEmpty()) continue;
    switch (counter) {
      case 1:
        l.Kind = field;
        break;
      case 2:
        if (l.Kind == QLatin1String("L") || l.Kind == QLatin1String("T")) {
          l.Text = field;
        } else {
          l.Number = field;
        }
        break;
      default: {
        QString t = field;
        // A decimal point is accepted too: "2.5" is parsed as "2,5", while the message quotes the
        // field as written.
        t.replace(u'.', u',');
        double v = 0;
        if (!WholesalerLines::ParseDecimal(t, &v)) {
          if (error) *error = QStringLiteral("Zeile %1: „%2“ ist keine gültige Zahl.").arg(lineNo).arg(field);
          return false;
        }
        if (!WholesalerLines::AmountFits(v)) {
          if (error)
            *error = WholesalerLines::AmountTooLargeText(lineNo, counter == 3 ? QStringLiteral("Die Menge „%1“").arg(field)
                                                                              : QStringLiteral("Die Zeit „%1“").arg(field));
          return false;
        }
        (counter == 3 ? l.Quantity : l.Time) = v;
        break;
      }
    }
  }
  *out = l;
  return true;
}

bool ParseFile(TImportTextFile& file, std::vector<TLtzLine>* lines, QString* error) {
  lines->clear();
  for (int i = 0; i < file.LineCount(); ++i) {
    TLtzLine l;
    if (!ParseLine(file.Line(i), i + 1, &l, error)) {
      lines->clear();
      return false;
    }
    lines->push_back(l);
  }
  return true;
}

}  // namespace LtzImport
