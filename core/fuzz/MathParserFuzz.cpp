// libFuzzer target over the formula evaluator: every input byte is one character of the
// formula. The evaluator must not crash, hang, throw or trap, and its results must hold
// together: a failure leaves 0, a success a finite value, the error event fires exactly when
// an error number is set, once, with that number, and Position stays inside the text. The
// formula is evaluated twice, with floating-point traps unmasked and with the default
// environment, and both must give the same result.

#include "MathParser.h"

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct TResult {
  long double Value;
  bool Failed;
  int Error;
  int Position;
  int Events;
  int EventNumber;
  int Asked;
};

[[noreturn]] void Fail(const char* what, const QString& formula) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, formula.toLatin1().constData());
  __builtin_trap();
}

TResult Evaluate(TMathParser& parser, const QString& formula, bool traps) {
  TResult result{};
  parser.ParseString = formula;
  // Names the owner knows: those starting with A-M; a "Z" in the name gives a value near the
  // top of the extended range, so that overflow paths are reached.
  parser.OnGetVar = [&result](TMathParser*, const QString& name, long double& value, bool& found) {
    ++result.Asked;
    const char16_t first = name.at(0).toUpper().unicode();
    if (first < u'A' || first > u'M') return;
    found = true;
    value = name.contains(QLatin1Char('Z'), Qt::CaseInsensitive) ? 1e4900L : name.size() * 1.5L - 4;
  };
  parser.OnParseError = [&result](TMathParser*, int number) {
    ++result.Events;
    result.EventNumber = number;
  };
  if (traps) {
    // Flags left by the run before would be raised by the x87 unit as soon as they are unmasked.
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  }
  parser.Parse();
  if (traps) fedisableexcept(FE_ALL_EXCEPT);
  result.Value = parser.ParseValue;
  result.Failed = parser.ParseFailed;
  result.Error = parser.ParseError;
  result.Position = parser.Position;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const QString formula = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TMathParser parser;
  const TResult first = Evaluate(parser, formula, true);
  const TResult second = Evaluate(parser, formula, false);

  if (first.Failed && first.Value != 0) Fail("failed with a value", formula);
  if (!first.Failed && (!std::isfinite(first.Value) || first.Error != 0)) Fail("success without a finite value", formula);
  if (first.Events != (first.Error != 0 ? 1 : 0)) Fail("error event count", formula);
  if (first.Events == 1 && first.EventNumber != first.Error) Fail("error event number", formula);
  if (first.Error != 0 && first.Error != 1 && (first.Error < 3 || first.Error > 7)) Fail("unknown error number", formula);
  if (first.Position < 1 || first.Position > formula.size() + 1) Fail("position outside the text", formula);
  if (first.Asked > formula.size()) Fail("more names asked than the text holds", formula);
  if (first.Failed != second.Failed || first.Error != second.Error || first.Position != second.Position ||
      first.Asked != second.Asked || std::memcmp(&first.Value, &second.Value, 10) != 0)
    Fail("two evaluations differ", formula);
  return 0;
}
