#pragma once
// Rounds of a benchmark's two sides: each side's best time of the rounds, the sides taking
// turns so that both meet the same load of a shared machine.

#include <algorithm>
#include <chrono>

namespace bench {

// RunA and RunB take the round's index and give its time in seconds.
template <typename A, typename B>
void Alternate(int rounds, double& a, double& b, A&& runA, B&& runB) {
  a = b = 1e30;
  for (int r = 0; r < rounds; ++r) {
    a = std::min(a, runA(r));
    b = std::min(b, runB(r));
  }
}

// A round of a piece that needs no preparation: the time its work takes.
template <typename W>
auto Timed(W work) {
  return [work](int) {
    const auto t = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
}

}  // namespace bench
