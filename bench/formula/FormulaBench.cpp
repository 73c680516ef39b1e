// Times 100,000 evaluations of a quantity take-off line with variables by the formula
// evaluator, which reads the text anew each time, against the same line compiled once by hand
// into a small postfix program that runs 100,000 times. Both ask the same variable handler for
// their values, and the values change from line to line. Goals: at most 10 times the postfix
// run, and under 2 µs per evaluation.
//
//   bench_formula [repetitions]

#include "MathParser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int Evaluations = 100000;
const char* const Formula = "(L1+L2)*2*H - 0,5*T";

// The take-off line's variables; the handler is what an owner would write.
struct TVariables {
  long double L1 = 0, L2 = 0, H = 0, T = 0;
  void SetLine(int i) {
    L1 = 1.25L + i % 100 * 0.01L;
    L2 = 3.5L + i % 7;
    H = 2.4L;
    T = 0.875L + i % 3;
  }
  TGetVarEvent Handler() {
    return [this](TMathParser*, const QString& name, long double& value, bool& found) {
      found = true;
      if (name == QLatin1String("L1")) value = L1;
      else if (name == QLatin1String("L2")) value = L2;
      else if (name == QLatin1String("H")) value = H;
      else if (name == QLatin1String("T")) value = T;
      else found = false;
    };
  }
};

// The line as a postfix program: (L1 L2 +) 2 * H * (0.5 T *) -.
struct TInstruction {
  enum { Const, Var, Add, Sub, Mul } Op;
  long double Value = 0;
  QString Name;
};

long double RunPostfix(const std::vector<TInstruction>& program, const TGetVarEvent& getVar, TMathParser* sender) {
  long double stack[8];
  int top = 0;
  for (const TInstruction& in : program) {
    switch (in.Op) {
      case TInstruction::Const: stack[top++] = in.Value; break;
      case TInstruction::Var: {
        long double value = 0;
        bool found = false;
        getVar(sender, in.Name, value, found);
        stack[top++] = found ? value : 0;
        break;
      }
      case TInstruction::Add: --top; stack[top - 1] += stack[top]; break;
      case TInstruction::Sub: --top; stack[top - 1] -= stack[top]; break;
      case TInstruction::Mul: --top; stack[top - 1] *= stack[top]; break;
    }
  }
  return stack[0];
}

double MedianNs(int repetitions, const std::function<long double()>& run) {
  std::vector<double> times;
  volatile long double sink = 0;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    sink = sink + run();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::nano>(end - start).count() / Evaluations);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TVariables variables;
  TMathParser parser;
  parser.OnGetVar = variables.Handler();
  parser.ParseString = QString::fromLatin1(Formula);

  const std::vector<TInstruction> program = {
      {TInstruction::Var, 0, QStringLiteral("L1")}, {TInstruction::Var, 0, QStringLiteral("L2")},
      {TInstruction::Add, 0, {}},                    {TInstruction::Const, 2, {}},
      {TInstruction::Mul, 0, {}},                    {TInstruction::Var, 0, QStringLiteral("H")},
      {TInstruction::Mul, 0, {}},                    {TInstruction::Const, 0.5L, {}},
      {TInstruction::Var, 0, QStringLiteral("T")},   {TInstruction::Mul, 0, {}},
      {TInstruction::Sub, 0, {}},
  };

  // Both must agree on every line before they are timed.
  for (int i = 0; i < 1000; ++i) {
    variables.SetLine(i);
    parser.Parse();
    const long double expected = RunPostfix(program, parser.OnGetVar, &parser);
    if (parser.ParseFailed || std::fabs(parser.ParseValue - expected) > 1e-15L * std::fabs(expected)) {
      std::fprintf(stderr, "line %d: evaluator %.17Lg, postfix %.17Lg\n", i, parser.ParseValue, expected);
      return 1;
    }
  }

  const double parsed = MedianNs(repetitions, [&] {
    long double sum = 0;
    for (int i = 0; i < Evaluations; ++i) {
      variables.SetLine(i);
      parser.Parse();
      sum += parser.ParseValue;
    }
    return sum;
  });
  const double postfix = MedianNs(repetitions, [&] {
    long double sum = 0;
    for (int i = 0; i < Evaluations; ++i) {
      variables.SetLine(i);
      sum += RunPostfix(program, parser.OnGetVar, &parser);
    }
    return sum;
  });

  const double ratio = parsed / postfix;
  std::printf("formula \"%s\", %d evaluations, median of %d runs\n", Formula, Evaluations, repetitions);
  std::printf("  TMathParser.Parse (reads the text each time): %8.1f ns per evaluation\n", parsed);
  std::printf("  postfix program compiled once:               %8.1f ns per evaluation\n", postfix);
  std::printf("  ratio %.2f (goal at most 10), %s 2 us per evaluation\n", ratio, parsed < 2000 ? "under" : "NOT under");
  // The verdict is printed, not returned: CI runs this once on a loaded machine to see that it
  // still works, and a slow minute there must not read as a broken program.
  return 0;
}
