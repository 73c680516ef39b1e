/*
 * Turns a mapping line and a delimited data line into the text for one target field. ParseMapping
 * splits the mapping once into column, constant and operator pieces; ResolveMapping then walks
 * these for each data line, fetching cells with GetColumn and joining the results with blanks. An
 * operator is held back until a column piece yields a value, which is computed through ParseNumber
 * and written back with FormatGeneral. Both use the decimal comma whatever the machine's locale,
 * so a computed value can be parsed again. The only state kept between calls is the constant
 * German locale.
 */
#include "ImportMapping.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace ImportMapping {

namespace {

// Built once on first use. Without the option 1234.5 would come out as "1.234,5", which
// ParseNumber refuses because of the point.
const QLocale& German() {
  static const QLocale locale = [] {
    QLocale l(QLocale::German, QLocale::Germany);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
  }();
  return locale;
}

// Has to agree with the switch in ResolveMapping: a character added only here would make an
// operator that changes nothing.
bool IsOperatorChar(QChar c) {
  return c == QLatin1Char('%') || c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
         c == QLatin1Char('/');
}

}  // namespace

QChar SeparatorChar(const QString& comboText) {
  if (comboText == QLatin1String("TAB")) return QLatin1Char('\t');
  if (comboText.isEmpty()) return QLatin1Char(';');
  return comboText[0];
}

QString TakeField(QString& line, QChar separator) {
  const qsizetype at = line.indexOf(separator);
  QString field;
  if (at < 0) {
    field = line;
    line.clear();
  } else {
    field = line.left(at);
    line.remove(0, at + 1);
  }
  // Trimming comes before the quotes go, so blanks inside the quotes are kept.
  field = field.trimmed();
  field.remove(QLatin1Char('"'));
  field.remove(QLatin1Char('\r'));
  field.remove(QLatin1Char('\n'));
  return field;
}

// The result is a view into line, not a copy, and holds only as long as the caller's text does.
QStringView GetColumn(QStringView line, int n, QChar separator, bool quotes) {
  if (n < 1) return {};
  qsizetype start = 0;
  for (int field = 1; field < n; ++field) {
    const qsizetype at = line.indexOf(separator, start);
    if (at < 0) return {};
    start = at + 1;
  }
  qsizetype end = line.indexOf(separator, start);
  if (end < 0) end = line.size();
  QStringView text = line.mid(start, end - start);
  if (quotes) {
    if (text.endsWith(QLatin1Char('"'))) text.chop(1);
    if (text.startsWith(QLatin1Char('"'))) text = text.mid(1);
  }
  return text;
}

// Rewrites the text into ASCII with a decimal point for from_chars, which does not depend on the
// locale: "-1,5e3" becomes "-1.5e3" and gives -1500. On failure *value is left untouched.
bool ParseNumber(QStringView text, double* value) {
  text = text.trimmed();
  // The limit of 64 characters keeps the writes within buffer, as each character yields one.
  if (text.isEmpty() || text.size() > 64) return false;
  char buffer[72];
  qsizetype i = 0;
  int digits = 0;
  bool comma = false, exponent = false;
  for (qsizetype k = 0; k < text.size(); ++k) {
    const char16_t c = text[k].unicode();
    char out;
    if (c >= u'0' && c <= u'9') {
      out = char(c);
      if (!exponent) ++digits;
    } else if (c == u',' && !comma && !exponent) {
      comma = true;
      out = '.';
    } else if ((c == u'e' || c == u'E') && !exponent && digits > 0) {
      exponent = true;
      out = 'e';
    } else if ((c == u'+' || c == u'-') && (k == 0 || buffer[i - 1] == 'e')) {
      // A sign may stand only at the start or right after the exponent's "e"; the test for k == 0
      // comes first, as there is no character before it to look at.
      out = char(c);
    } else {
      return false;
    }
    buffer[i++] = out;
  }
  // Refuses texts such as "-" or "," without a digit, and an exponent left open as in "5e" or
  // "5e+".
  if (digits == 0 || buffer[i - 1] == 'e' || buffer[i - 1] == '+' || buffer[i - 1] == '-') return false;
  // from_chars takes a leading minus but no leading plus.
  const char* begin = buffer[0] == '+' ? buffer + 1 : buffer;
  double v = 0;
  const auto [end, ec] = std::from_chars(begin, buffer + i, v);
  if (ec != std::errc() || end != buffer + i || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

QString FormatGeneral(double value) { return German().toString(value, 'g', 15); }

QString FormatFixed2(double value) {
  if (value == 0) value = 0;  // no "-0,00"
  return German().toString(value, 'f', 2);
}

bool IsNumericTarget(const QString& target) {
  return target == QLatin1String("Menge") || target == QLatin1String("EK") || target == QLatin1String("VK");
}

QString ColumnItem(int column, const QString& caption) {
  return QStringLiteral("%1 | %2").arg(column, 2, 10, QLatin1Char('0')).arg(caption);
}

// Cuts the line at each "&" and gives the earlier pieces the shared target. "00 | *1,19 & 06 | EK
// > VK" is read as "00 | *1,19 > VK", the operator "*1,19", and then " 06 | EK > VK", column 6.
TMapping ParseMapping(const QString& line) {
  TMapping m;
  m.Line = line;
  QString rest = line;
  QString target;
  std::vector<bool> appends;
  while (!rest.isEmpty()) {
    QString piece = rest;
    const qsizetype amp = piece.indexOf(QLatin1Char('&'));
    if (amp >= 0) {
      // The joined pieces share the target: the piece keeps the part from the ">".
      const qsizetype gt = piece.indexOf(QLatin1Char('>'));
      if (gt > amp) piece.remove(amp, gt - amp);
      rest = rest.mid(amp + 1);
    } else {
      rest.clear();
    }
    const QString trimmed = piece.trimmed();
    int digits = 0;
    // Takes up to three digits, ASCII ones only, since isDigit() accepts those of other scripts
    // too.
    while (digits < trimmed.size() && digits < 3 && trimmed[digits].isDigit() && trimmed[digits].unicode() < 128)
      ++digits;
    TPiece p;
    if (digits < 2) {
      p.Kind = TPiece::pkBad;
      // Keeps the first bad piece; parsing goes on, but ResolveMapping refuses the whole mapping.
      if (m.BadPiece < 0) m.BadPiece = int(m.Pieces.size());
    } else {
      p.Column = trimmed.left(digits).toInt();
      if (p.Column != 0) {
        p.Kind = TPiece::pkColumn;
      } else {
        // From the fifth character up to the ">": after " & " the piece begins with a blank, and
        // the value keeps the "|".
        const qsizetype gt = piece.indexOf(QLatin1Char('>'));
        const QString value = gt > 4 ? piece.mid(4, gt - 4).trimmed() : QString();
        if (!value.isEmpty() && IsOperatorChar(value[0])) {
          p.Kind = TPiece::pkOperator;
        } else {
          p.Kind = TPiece::pkConstant;
        }
        p.Text = value;
      }
    }
    const qsizetype gt = piece.indexOf(QLatin1Char('>'));
    if (gt >= 0) target = piece.mid(gt + 1).trimmed();
    appends.push_back(!target.isEmpty());
    m.Pieces.push_back(p);
  }
  // A piece before the first one with a target adds nothing; as all pieces carry the line's
  // one target, that is only a line without any.
  for (size_t i = 0; i < m.Pieces.size(); ++i)
    if (!appends[i] && m.Pieces[i].Kind != TPiece::pkOperator && m.Pieces[i].Kind != TPiece::pkBad)
      m.Pieces[i].Kind = TPiece::pkOperator, m.Pieces[i].Text.clear();
  m.Target = target;
  m.Numeric = IsNumericTarget(target);
  return m;
}

// On false *value is not touched, so the caller must check the result before using it.
bool ResolveMapping(const TMapping& mapping, QStringView dataLine, const TResolveOptions& options, QString* value) {
  if (mapping.BadPiece >= 0) return false;
  QString result;
  QString pending;  // the operator expression waiting for a column value
  const bool nummer = mapping.Target == QLatin1String("Nummer");
  for (const TPiece& p : mapping.Pieces) {
    QString v;
    if (p.Kind == TPiece::pkOperator) {
      // An operator without text is a piece that ParseMapping has switched off; it must not wipe
      // one still waiting.
      if (!p.Text.isEmpty()) pending = p.Text;
      continue;
    }
    if (p.Kind == TPiece::pkConstant) {
      v = p.Text;
    } else {
      const QStringView cell = GetColumn(dataLine, p.Column, options.Separator, options.Quotes).trimmed();
      v = cell.toString();
      // Must come before the calculation, as ParseNumber refuses a point: "12.5" becomes "12,5".
      if (mapping.Numeric && options.PointToComma) v.replace(QLatin1Char('.'), QLatin1Char(','));
      // An empty cell leaves the operator waiting for the next column piece.
      if (!pending.isEmpty() && !v.isEmpty()) {
        const QChar op = pending[0];
        const QStringView operand = QStringView(pending).mid(1);
        double a = 0, b = 0;
        // If the cell or the operand is no number, the cell's text is kept as it is, though the
        // operator is still used up.
        if (ParseNumber(v, &a) && ParseNumber(operand, &b)) {
          double r = a;
          bool ok = true;
          switch (op.unicode()) {
            // b percent of a: "%50" on a cell of 10 gives 5.
            case u'%': r = a * b * 0.01; break;
            case u'*': r = a * b; break;
            case u'+': r = a + b; break;
            case u'-': r = a - b; break;
            case u'/': r = a / b; break;
            default: ok = false;
          }
          // Division by zero gives no finite result, so the cell then keeps its original text.
          if (ok && std::isfinite(r)) v = FormatGeneral(r);
        }
        pending.clear();  // it acts once
      }
    }
    // The cut applies to each piece before joining, so the joined text can be longer than
    // NummerWidth.
    if (nummer && v.size() > options.NummerWidth) v.truncate(options.NummerWidth);
    if (!result.isEmpty()) result += QLatin1Char(' ');
    result += v;
  }
  result = result.trimmed();
  if (result.isEmpty() &&
      (mapping.Target == QLatin1String("EK") || mapping.Target == QLatin1String("VK") || mapping.Target.isEmpty()))
    result = QStringLiteral("0");
  *value = result;
  return true;
}

}  // namespace ImportMapping
