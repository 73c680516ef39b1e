/*
 * Evaluates the formula lines of a position's measurement and keeps them as numbered records. A
 * line exists in a typed or displayed form, a shorter stored form with one-character codes, and a
 * bare expression for the parser; Forms and Outcome cache the conversions and parse results.
 * PreparePosition sets the unit, the decimals and the displayed partial quantity, so it has to
 * precede Calculate. Calculate fills the results, the total, Quantities and FLines; Store then
 * writes FLines, so it saves the text of the last calculation. Load reads the records back as
 * display lines and leaves the calculation state alone.
 */
#include "MasLines.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "FormControll.h"
#include "GermanFormat.h"
#include "LongTextStore.h"
#include "MathParser.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TVAccess.h"

namespace {

// The visible form of a stored "!". It is 12 characters long, and both ToStored and Calculate
// search for exactly this text, so a change here must still match lines already on screen.
const QString kMarker = QStringLiteral("Teilaufmaß: ");
const QString kWrap = QStringLiteral("___");

QString Text(const TVAccess& a, const char* name) { return a.FieldValue(QString::fromLatin1(name)).trimmed(); }

// The character a byte of the data code page reads as (the byte itself where the page has
// no table, as for unconverted files).
QChar StoredChar(int code, int codePage) {
  // A negative code point means the page has no entry for the byte; the byte value then serves as
  // the character itself.
  const int cp = TCodePages::CodePointOf(static_cast<unsigned char>(code), codePage);
  return QChar(char16_t(cp < 0 ? code : cp));
}

// Whether the "!" at Index stands between a pair of double quotes.
bool InsideComment(const QString& line, int index) {
  // An odd number of quotes before the mark means a comment is open there, and a later quote must
  // close it. In 2*3 "a!b" one quote stands before the mark and one after, so the answer is true.
  int before = 0;
  for (int i = 0; i < index; ++i)
    if (line[i] == QLatin1Char('"')) ++before;
  return before % 2 == 1 && line.indexOf(QLatin1Char('"'), index + 1) >= 0;
}

// Tells a line still in stored form, such as "!3", from one where the first "!" is ordinary text.
// PrepareLine expands the former so that Calculate finds the marker text in it.
bool FirstMarkHasDigit(const QString& line) {
  const int p = line.indexOf(QLatin1Char('!'));
  return p >= 0 && p + 1 < line.size() && line[p + 1].isDigit();
}

}  // namespace

// ---- position key ----

TMasPositionKey TMasPositionKey::FromPosition(const TVAccess& position) {
  // The parts are padded to the widths used in the record key, so that a seek with them lands on
  // the position's records. Kennung is carried along but is neither set by SetInto nor compared by
  // Matches.
  TMasPositionKey k;
  k.KommNr = TForm_Controll::LeftJustify(Text(position, "KOMMNR"), 10);
  k.LosNr = TForm_Controll::LeftJustify(Text(position, "LOSNR"), 2);
  k.TitelNr = TForm_Controll::JustifyKey(Text(position, "TITELNR"), 10);
  k.PosNr = TForm_Controll::JustifyKey(Text(position, "POSNR"), 10);
  k.Kennung = position.FieldValue(QStringLiteral("KENNUNG")).left(1);
  return k;
}

// Leaves the running number and K_KENNUNG untouched; the callers set the running number themselves
// before they seek or write.
void TMasPositionKey::SetInto(TVAccess& mas) const {
  mas.SetFieldValue(QStringLiteral("KOMMNR"), KommNr);
  mas.SetFieldValue(QStringLiteral("LOSNR"), LosNr);
  mas.SetFieldValue(QStringLiteral("TITELNR"), TitelNr);
  mas.SetFieldValue(QStringLiteral("POSNR"), PosNr);
}

// Both sides are compared trimmed, so a record whose key was padded differently still belongs to
// the position.
bool TMasPositionKey::Matches(const TVAccess& mas) const {
  return Text(mas, "KOMMNR") == KommNr.trimmed() && Text(mas, "LOSNR") == LosNr.trimmed() &&
         Text(mas, "TITELNR") == TitelNr.trimmed() && Text(mas, "POSNR") == PosNr.trimmed();
}

// ---- forms of a line ----

TMasLines::TMasLines() : FParser(std::make_unique<TMathParser>()) {
  // PI is the one name resolved here, in any mix of upper and lower case. For other names found
  // stays as the parser passed it.
  FParser->OnGetVar = [](TMathParser*, const QString& name, long double& value, bool& found) {
    if (name.toUpper() == QLatin1String("PI")) {
      value = std::numbers::pi_v<long double>;
      found = true;
    }
  };
}

TMasLines::~TMasLines() = default;

// The marker goes first, and underscores are removed only in lines that have one: "___Teilaufmaß:
// 3___" becomes "!3". D and W are replaced throughout the line, in quoted comments too, and
// ToDisplay turns them back. The length limit applies to this form, where SQRT counts as one
// character.
QString TMasLines::ToStored(const QString& display, int codePage) {
  QString s = display;
  if (s.contains(kMarker)) {
    s.replace(kMarker, QStringLiteral("!"));
    s.remove(QLatin1Char('_'));
  }
  s.replace(QStringLiteral("SQRT"), QString(StoredChar(kCodeSqrt, codePage)));
  s.replace(QStringLiteral("Pi"), QString(StoredChar(kCodePi, codePage)));
  s.replace(QLatin1Char('D'), StoredChar(kCodeD, codePage));
  s.replace(QLatin1Char('W'), StoredChar(kCodeW, codePage));
  return s;
}

// Reverses ToStored. The wrap is added once per expanded marker on both sides, so "!3" becomes
// "___Teilaufmaß: 3___" and a line with two markers gets six underscores at either end.
QString TMasLines::ToDisplay(const QString& stored) {
  QString s;
  s.reserve(stored.size() + 16);
  int markers = 0;
  bool markersDone = false;
  for (int i = 0; i < stored.size(); ++i) {
    const QChar c = stored[i];
    switch (c.unicode()) {
      case '!':
        // The first "!" inside a quoted comment ends the expansion for the rest of the line, so
        // later marks stay plain characters even outside quotes.
        if (!markersDone && InsideComment(stored, i)) markersDone = true;
        if (markersDone) {
          s += c;
        } else {
          s += kMarker;
          ++markers;
        }
        break;
      // The codes as single bytes and as the code-page 437 characters they read as.
      case kCodeSqrt: case 0x2563: s += QStringLiteral("SQRT"); break;
      case kCodePi: case 0x2565: s += QStringLiteral("Pi"); break;
      case kCodeD: case 0x2559: s += QLatin1Char('D'); break;
      case kCodeW: case 0x2552: s += QLatin1Char('W'); break;
      default: s += c;
    }
  }
  if (markers == 0) return s;
  const QString wrap = kWrap.repeated(markers);
  return wrap + s + wrap;
}

QString TMasLines::PrepareLine(const QString& line) {
  QString s = FirstMarkHasDigit(line) ? ToDisplay(line) : line;
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  if (!s.contains(QLatin1Char('"'))) return s;
  QString out;
  out.reserve(s.size());
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] != QLatin1Char('"')) {
      out += s[i];
      continue;
    }
    const int close = s.indexOf(QLatin1Char('"'), i + 1);
    if (close < 0) continue;  // a quote without partner goes alone
    // Jumps to the closing quote; the loop's own increment then steps past it.
    i = close;
  }
  return out;
}

// Reduces doubled signs before parsing: "+3++4" becomes "3+4" and "5-+2" becomes "5-2". For "-+"
// the first occurrence is handled.
QString TMasLines::CleanSigns(const QString& expression) {
  QString s = expression.trimmed();
  s.replace(QStringLiteral("++"), QStringLiteral("+"));
  if (s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
  const int p = s.indexOf(QStringLiteral("-+"));
  if (p >= 0) s.remove(p + 1, 1);
  return s;
}

// Limits the number to precision significant digits but still shows the requested decimals,
// padding with zeros. With precision 10 and 3 decimals, 123456789.5 has 9 integer digits, so one
// real decimal remains and two zeros follow. From 11 integer digits on the text switches to
// exponent form. A non-finite value is shown as 0.
QString TMasLines::FixedText(double value, int precision, int decimals) {
  if (!std::isfinite(value)) value = 0;
  const double magnitude = std::fabs(value);
  int intDigits = 0;
  // Counts integer digits by repeated division; a magnitude below 1 counts none. The bound on
  // intDigits stops the loop as soon as the number is known not to fit.
  for (double m = magnitude; m >= 1 && intDigits <= precision; m /= 10) ++intDigits;
  if (intDigits > precision) {
    QString e = QString::number(value, 'E', precision - 1);
    return e.replace(QLatin1Char('.'), QLatin1Char(','));
  }
  const int places = std::max(0, std::min(decimals, precision - intDigits));
  QString t = GermanFormat::FormatFixed(value, places);
  if (places < decimals) {
    if (places == 0) t += QLatin1Char(',');
    t += QString(decimals - places, QLatin1Char('0'));
  }
  return t;
}

// The first letter of the unit decides, regardless of case: "kg" or an empty unit gives 3
// decimals, "m2" gives 2.
int TMasLines::DecimalsOf(const QString& unit) {
  const QChar c = unit.isEmpty() ? QLatin1Char(' ') : unit[0].toUpper();
  return (c == QLatin1Char(' ') || c == QLatin1Char('C') || c == QLatin1Char('K') || c == QLatin1Char('T')) ? 3 : 2;
}

double TMasLines::ResultValue(const QString& text) {
  double v = 0;
  if (GermanFormat::TryStrToFloat(text, v) && std::isfinite(v)) return v;
  return 0;
}

// ---- evaluation ----

void TMasLines::PreparePosition(const QString& unit, int partIndex) {
  // The caches must be emptied here because cached outcomes hold values rounded for the old unit
  // and texts with its decimals. Clearing FWarned lets a marker warning appear again for the next
  // position. A part index of 0 or less selects quantity 1, and one past the end the last.
  ClearErrorState();
  FLastError = 0;
  FDisplayIndex = partIndex <= 0 ? 1 : std::min(partIndex, kQuantityCount);
  FUnit = unit.isEmpty() ? QStringLiteral(" ") : unit;
  FDecimals = DecimalsOf(FUnit);
  Quantities.fill(0);
  FWarned.clear();
  FForms.clear();
  FOutcomes.clear();
}

// Resets the flag and the first faulty line but not FFaultyLines, which Calculate relies on when
// it rebuilds the state after a successful join.
void TMasLines::ClearErrorState() {
  FFaulty = false;
  FFirstFaulty = 0;
}

QString TMasLines::ArithmeticFailureText(int kind) {
  switch (kind) {
    case TMathParser::aeDivisionByZero: return QStringLiteral("Division durch 0");
    case TMathParser::aeArgument: return QStringLiteral("Funktion für diesen Wert nicht definiert");
    case TMathParser::aePowerBase: return QStringLiteral("Potenz einer Zahl nicht größer als 0");
    case TMathParser::aeRange: return QStringLiteral("Zahlenbereich überschritten");
    case TMathParser::aeErrorMark: return QStringLiteral("Fehlerzeichen statt einer Zahl");
    default: return QStringLiteral("Rechenfehler");
  }
}

// Sets the message and remembers the number before calling the handler, so a handler can already
// read both.
void TMasLines::ReportError(int number) {
  FMessage = QStringLiteral("Ihre Eingabe bitte....");
  switch (number) {
    case 1: case 2: FMessage = QStringLiteral("Eingabe noch nicht vollständig."); break;
    case 3: FMessage = QStringLiteral("Nicht abgeschlossener Therm."); break;
    case 4: FMessage = QStringLiteral("Falscher Rechenbefehl."); break;
    case 5: case 6: FMessage = QStringLiteral("Offene Klammer."); break;
    case 7: FMessage = QStringLiteral("Kein Zahlenwert."); break;
    default: break;
  }
  FLastError = number;
  if (OnCalcError) OnCalcError(number);
}

void TMasLines::Warn(const QString& text, const QString& line) {
  // Every keystroke evaluates again: a marker line warns once, not once per key.
  const QString seen = text + QLatin1Char('\n') + line;
  if (FWarned.contains(seen)) return;
  FWarned.insert(seen);
  if (OnWarning) OnWarning(text);
  else Messages::ShowWarning(text);
}

// The reference points into the cache. Calculate copies the expression and the stored text out of
// it before it asks for another line, since a further insertion may move the entries.
const TMasLines::TLineForms& TMasLines::Forms(const QString& line) {
  auto it = FForms.constFind(line);
  if (it != FForms.constEnd()) return *it;
  return *FForms.insert(line, TLineForms{PrepareLine(line), ToStored(line)});
}

const TMasLines::TOutcome& TMasLines::Outcome(const QString& expression) {
  auto it = FOutcomes.constFind(expression);
  if (it != FOutcomes.constEnd()) return *it;
  // The result is built in a member because an expression too long for the cache is returned by
  // reference to it; the next uncached call overwrites it. Failed parses are cached as well.
  FParsed = TOutcome{};
  FParser->ParseString = expression;
  FParser->Parse();
  FParsed.Ok = !FParser->ParseFailed;
  FParsed.Error = FParser->ParseError;
  FParsed.Arithmetic = FParser->ArithmeticError;
  if (FParsed.Ok) {
    FParsed.Value = TForm_Controll::RoundQuantity(FUnit, double(FParser->ParseValue));
    FParsed.ResultText = FixedText(FParsed.Value, 10, FDecimals);
  }
  // Lines joined on and on make ever longer texts that no later pass meets again.
  if (expression.size() > kLongestKeptExpression) return FParsed;
  return *FOutcomes.insert(expression, FParsed);
}

// Leaves value unchanged on failure. A syntax error has a nonzero Error and is reported even when
// it comes from the cache; an arithmetic failure with Error 0 is not reported here but left in
// FLastArithmeticOfParse for Calculate.
bool TMasLines::Evaluate(const QString& expression, double& value) {
  const TOutcome& o = Outcome(expression);
  FLastErrorOfParse = o.Error;
  FLastArithmeticOfParse = o.Arithmetic;
  if (o.Error != 0) ReportError(o.Error);
  if (!o.Ok) return false;
  value = o.Value;
  return true;
}

void TMasLines::Calculate(const QStringList& lines) {
  FResults.clear();
  FTotal.clear();
  FFaultyLines.clear();
  ClearErrorState();
  // One entry per line, which Store later writes. With an empty text this leaves no entries, and a
  // following Store deletes the position's records.
  FLines.assign(size_t(lines.size()), TLine{});
  // Indexed by part number from 1, so slot 0 stays unused. partIndex keeps its value from line to
  // line until a marker changes it.
  std::array<double, kQuantityCount + 1> sums{};
  int partIndex = 1;
  if (lines.isEmpty()) {
    Quantities.fill(0);
    FMessage.clear();
    return;
  }
  FMessage = QStringLiteral("Berechnung OK.");
  QStringList arithmetic;  // "Zeile n: kind" of every line whose arithmetic failed
  // Lines are visited in ascending order, so comparing with the last entry is enough to avoid
  // duplicates, and the first call fixes FFirstFaulty.
  auto faulty = [&](int i) {
    if (FFaultyLines.empty() || FFaultyLines.back() != i) FFaultyLines.push_back(i);
    if (FFaulty) return;
    FFaulty = true;
    FFirstFaulty = i;
  };
  auto tooLong = [&](int i) { return FLines[size_t(i)].Stored.size() > kMaxStoredLength; };
  // A text typed on and on keeps few of its old lines' forms.
  if (FForms.size() > 4 * lines.size() + 1000) FForms.clear();
  // A text of 100 lines may keep 1400 entries. The clearing happens before the loop, while no
  // reference into the caches is held.
  if (FOutcomes.size() > 4 * lines.size() + 1000) FOutcomes.clear();
  auto take = [&](int i, double value, const QString& expression) {
    TLine& l = FLines[size_t(i)];
    l.HasResult = true;
    l.Value = value;
    FResults << Outcome(expression).ResultText;
    sums[size_t(partIndex)] += value;
  };
  const int n = int(lines.size());
  for (int i = 0; i < n; ++i) {
    const TLineForms& forms = Forms(lines[i]);
    QString expr = forms.Expression;
    FLines[size_t(i)].Stored = forms.Stored;
    // An over-long line is neither parsed nor summed, yet gets its "0.00" so that FResults stays
    // in step with the lines. Store refuses the text while such a line exists.
    if (tooLong(i)) {
      faulty(i);
      FMessage = QStringLiteral("Zeile zu lang (max. 60 Zeichen).");
      FResults << QStringLiteral("0.00");
      continue;
    }
    const int m = expr.indexOf(kMarker);
    // A marker line switches the quantity that the following lines add to. "___Teilaufmaß: 3___"
    // has 19 characters and gives digits "3", so partIndex becomes 4; lines before the first
    // marker go to 1. The whole expression is then cleared, so nothing else on that line is
    // calculated.
    if (m >= 0 && expr.size() > 13) {
      QString digits;
      for (int p = m + kMarker.size(); p < expr.size() && digits.size() < kMaxMarkerDigits && expr[p].isDigit(); ++p)
        digits += expr[p];
      expr.clear();
      if (digits.isEmpty()) {
        Warn(QStringLiteral("Korrekte Teilaufmaßnummer eingeben!!!"), lines[i]);
      } else {
        partIndex = digits.toInt() + 1;
        if (partIndex > kQuantityCount) {
          Warn(QStringLiteral("Max. 40 Teilrechnungen sind möglich!!!"), lines[i]);
          partIndex = kQuantityCount;
        }
      }
    }
    expr = CleanSigns(expr);
    if (expr.isEmpty()) {
      FResults << QStringLiteral("0.00");
      continue;
    }
    double value = 0;
    if (Evaluate(expr, value)) {
      take(i, value, expr);
      continue;
    }
    // The line is marked faulty before joining is tried; a join that succeeds takes the mark back.
    faulty(i);
    const int error = FLastErrorOfParse;
    if (error == 0 && FLastArithmeticOfParse != 0)
      arithmetic << QStringLiteral("Zeile %1: %2").arg(i + 1).arg(ArithmeticFailureText(FLastArithmeticOfParse));
    const int joinStart = i;
    bool joined = false;
    // These errors, an unfinished term or an open bracket, are the ones further text can cure.
    // "(2+3" followed by ")*4" becomes "(2+3)*4" and gives 20, shown on the last joined line,
    // while the line before it shows "0.00".
    if ((error == 3 || error == 5 || error == 6) && i + 1 < n) {
      while (i + 1 < n) {
        if (Forms(lines[i + 1]).Stored.size() > kMaxStoredLength) break;  // that line fails on its own
        // Gives the line being left its zero before moving on, so there is still one result per
        // line. If no join succeeds, the lines passed over stay at "0.00" and the outer loop
        // continues behind them.
        FResults << QStringLiteral("0.00");
        ++i;
        const TLineForms& next = Forms(lines[i]);
        expr += next.Expression;
        FLines[size_t(i)].Stored = next.Stored;
        if (Evaluate(expr, value)) {
          // The failed attempts before this one have reported their errors through Evaluate, so
          // the remembered error number has to be cleared again.
          FLastError = 0;
          take(i, value, expr);
          ClearErrorState();
          // The joined lines are one sound formula; a faulty line before them stays faulty.
          while (!FFaultyLines.empty() && FFaultyLines.back() >= joinStart) FFaultyLines.pop_back();
          if (!FFaultyLines.empty()) {
            FFaulty = true;
            FFirstFaulty = FFaultyLines.front();
          }
          if (OnStatusChanged) OnStatusChanged();
          FMessage = QStringLiteral("Ihre Eingabe bitte....");
          joined = true;
          break;
        }
      }
    }
    if (!joined) FResults << QStringLiteral("0.00");
  }
  // A line that failed in its arithmetic adds 0: the label says so for every such line, where
  // no syntax error or over-long line holds it.
  if (!arithmetic.isEmpty() && FMessage == QLatin1String("Berechnung OK."))
    FMessage = QStringLiteral("Rechenfehler in ") + arithmetic.join(QStringLiteral("; ")) + QLatin1Char('.');
  // The total shown belongs to the quantity chosen in PreparePosition. When it exceeds the limit,
  // FTotal stays empty and the message says why.
  if (std::fabs(sums[size_t(FDisplayIndex)]) <= kLargestTotal)
    FTotal = QStringLiteral("Gesamt: ") + FixedText(sums[size_t(FDisplayIndex)], 16, FDecimals);
  else
    FMessage = QStringLiteral("Ergebnis zu groß.");
  // A quantity past what the position's field holds is not kept: it would be stored wrong.
  for (int q = 1; q <= kQuantityCount; ++q)
    Quantities[size_t(q)] = std::fabs(sums[size_t(q)]) <= kLargestTotal ? sums[size_t(q)] : 0.0;
}

// The bounds are zero-based, inclusive and clamped to the text; an empty range gives 0. Lines are
// evaluated singly without joining, and those that fail add nothing, though a syntax error still
// changes the message.
double TMasLines::SumRange(const QStringList& lines, int from, int to) {
  double sum = 0;
  from = std::max(from, 0);
  to = std::min(to, int(lines.size()) - 1);
  for (int i = from; i <= to; ++i) {
    const QString expr = CleanSigns(Forms(lines[i]).Expression);
    double value = 0;
    if (!expr.isEmpty() && Evaluate(expr, value)) sum += value;
  }
  return sum;
}

// The whole line is enclosed in quotes, so PrepareLine drops it and the subtotal is not added a
// second time. Padding to 58 characters plus the opening quote gives 59, within the 60 allowed, as
// long as label and number fit.
QString TMasLines::SubtotalLine(const QString& label, double sum) const {
  const QString body = label + FixedText(sum, 10, FDecimals).rightJustified(13, QLatin1Char(' ')) + QLatin1Char('"');
  return QLatin1Char('"') + body.rightJustified(58, QLatin1Char(' '));
}

QString TMasLines::FromToLabel(int from, int to) {
  return QStringLiteral("Zwischensumme ") +
         TForm_Controll::LeftJustify(QStringLiteral("von Zeile: %1 bis: %2").arg(from).arg(to), 26);
}

// ---- records ----

int TMasLines::Load(TVAccess& mas, const TMasPositionKey& key, QStringList& lines, QStringList& results,
                    const std::function<void()>& progress) {
  // Appends to lines and results without clearing them. The search starts at running number 0,
  // below the 1 that Store gives the first record. Each record adds kLinesPerRecord lines, so
  // unused fields come back as empty lines at the end.
  mas.SetIndexNumber(0);
  mas.ClearBuffer();
  key.SetInto(mas);
  mas.SetFieldValue(kLfdNrField, QStringLiteral("0"));
  // The key bytes as this program writes them; a record written otherwise is compared trimmed.
  const QByteArray keyBytes(reinterpret_cast<const char*>(mas.Buffer()), kKeyBytes);
  auto mine = [&](const uint8_t* record) {
    return std::memcmp(record, keyBytes.constData(), size_t(kKeyBytes)) == 0 || key.Matches(mas);
  };
  auto take = [&] {
    if (progress) progress();
    for (int n = 1; n <= kLinesPerRecord; ++n) {
      results << mas.FieldText(ResultField(n)).trimmed();
      lines << ToDisplay(mas.FieldText(TextField(n)));
    }
  };
  // Greater-or-equal and on by key: a record missing in the middle does not hide the rest.
  int status = mas.GetGreaterOrEqual();
  if (status == 0 && mine(mas.Buffer())) {
    take();
    // The following records come a page at a time.
    std::vector<TVAccess::TPageRecord> page;
    for (bool more = true; more;) {
      status = mas.ReadPage(true, 64, page);
      // Status 9 still lets the records of its page be taken and then ends the loop; 22 goes on as
      // long as pages bring records.
      if (status != 0 && status != 9 && status != 22) break;
      more = status != 9;
      for (const TVAccess::TPageRecord& r : page) {
        // Must come before the test: when the key bytes differ, mine falls back to Matches, which
        // reads the fields from the control's buffer and not from r.
        mas.ShowPageRecord(r);
        if (r.Length < kKeyBytes || !mine(r.Data)) {
          more = false;
          break;
        }
        take();
      }
      if (page.empty()) more = false;
    }
  }
  mas.ClearBuffer();
  // Finding no records counts as success with nothing appended; other statuses go to the caller,
  // who may already hold part of the lines.
  return (status == 0 || status == 4 || status == 9 || status == 22) ? 0 : status;
}

int TMasLines::Delete(TVAccess& mas, const TMasPositionKey& key, int* deleted) {
  if (deleted) *deleted = 0;
  mas.SetIndexNumber(0);
  auto seek = [&] {
    mas.ClearBuffer();
    key.SetInto(mas);
    mas.SetFieldValue(kLfdNrField, QStringLiteral("0"));
    return mas.GetGreaterOrEqual();
  };
  // Each round seeks again from running number 0, so the loop does not depend on where a deletion
  // leaves the file's current record. It ends at the first record of another position. The counter
  // also holds what was deleted before a failure.
  int status = seek();
  while (status == 0 && key.Matches(mas)) {
    const int d = mas.Delete();
    if (d != 0) {
      mas.ClearBuffer();
      return d;
    }
    if (deleted) ++*deleted;
    status = seek();
  }
  mas.ClearBuffer();
  return (status == 0 || status == 4 || status == 9) ? 0 : status;
}

bool TMasLines::Store(TVAccess& mas, const TMasPositionKey& key, QString* error,
                      const std::function<void()>& progress) const {
  // Checked before the transaction begins, so a text that is too long leaves the records
  // untouched.
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].Stored.size() > kMaxStoredLength) {
      if (error)
        *error = QStringLiteral("Die Zeile %1 ist länger als 60 Zeichen und kann nicht gespeichert werden.").arg(i + 1);
      return false;
    }
  auto fail = [&](int status) {
    if (error) *error = QStringLiteral("Die Massenberechnung konnte nicht gespeichert werden.\r\nStatus: %1").arg(status);
    return false;
  };
  int status = TLongTextStore::BeginTransaction();
  if (status != 0) return fail(status);
  // The position's records are rewritten in place: a record whose bytes stay the same is not
  // written, one that changes is updated (taking its new number where a gap closes), new ones
  // are inserted and the surplus deleted. A text saved unchanged writes nothing.
  auto write = [&]() -> int {
    std::vector<int32_t> existing;
    mas.SetIndexNumber(0);
    mas.ClearBuffer();
    key.SetInto(mas);
    mas.SetFieldValue(kLfdNrField, QStringLiteral("0"));
    int s = mas.GetGreaterOrEqual();
    // The record positions are collected first, because later updates and inserts change the key
    // order this walk follows.
    for (; s == 0 && key.Matches(mas); s = mas.GetNext()) existing.push_back(mas.Position());
    if (s != 0 && s != 4 && s != 9) return s;
    // Rounds up, so a partly filled last record counts; no lines give 0 records and the existing
    // ones are then deleted as surplus.
    const int records = int((FLines.size() + kLinesPerRecord - 1) / kLinesPerRecord);
    std::vector<uint8_t> old;
    for (int r = 0; r < records; ++r) {
      const bool rewrite = size_t(r) < existing.size();
      if (rewrite) {
        mas.SetPosition(existing[size_t(r)]);
        if (const int g = mas.GetDirect()) return g;
        // A copy is needed because the new contents are built in the same buffer. GetDirect also
        // makes this record the current one for the Update below.
        old.assign(mas.Buffer(), mas.Buffer() + mas.RecordLength());
      }
      // Emptying the buffer keeps lines of the old record from surviving in fields that the
      // shorter text no longer fills.
      mas.ClearBuffer();
      key.SetInto(mas);
      mas.SetFieldValue(QStringLiteral("K_KENNUNG"), key.Kennung);
      // Numbers run from 1 without gaps: existing records 1, 2 and 4 become 1, 2 and 3 when the
      // text still needs three.
      mas.SetFieldValue(kLfdNrField, QString::number(r + 1));
      for (int n = 1; n <= kLinesPerRecord; ++n) {
        const size_t i = size_t(r * kLinesPerRecord + n - 1);
        if (i >= FLines.size()) break;
        const TLine& l = FLines[i];
        if (!mas.SetFieldValue(TextField(n), l.Stored)) return 22;  // cannot happen after the check
        // A line without a value of its own, such as a marker or a failed line, leaves its result
        // field empty in the record, although FResults shows "0.00" for it.
        if (l.HasResult && !mas.SetFieldValue(ResultField(n), GermanFormat::FormatFixed(l.Value, FDecimals)))
          return 22;
      }
      if (rewrite) {
        if (std::memcmp(old.data(), mas.Buffer(), old.size()) != 0)
          if (const int u = mas.Update()) return u;
      } else if (const int i = mas.Insert()) {
        return i;
      }
      if (progress) progress();
    }
    for (size_t r = size_t(records); r < existing.size(); ++r) {
      mas.SetPosition(existing[r]);
      if (const int g = mas.GetDirect()) return g;
      if (const int d = mas.Delete()) return d;
    }
    mas.ClearBuffer();
    return 0;
  };
  status = write();
  if (status != 0) {
    mas.ClearBuffer();
    // Undoes the updates, inserts and deletions made so far, so the old text remains complete. The
    // failing status was saved beforehand and is what the message shows.
    TLongTextStore::AbortTransaction();
    return fail(status);
  }
  status = TLongTextStore::EndTransaction();
  if (status != 0) return fail(status);
  if (error) error->clear();
  return true;
}
