#include "TransactionRetry.h"

#include <random>
#include <thread>

namespace TransactionRetry {

bool IsContention(int status) { return status == 84 || status == 85; }

std::chrono::milliseconds Pause() {
  // Seeded per thread from the device, so that two processes started together do not draw
  // the same pauses.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> ms(kShortestPauseMs, kLongestPauseMs);
  return std::chrono::milliseconds(ms(random));
}

TBackOff::TBackOff(int tryForMs)
    : FDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(tryForMs)) {}

bool TBackOff::Again(int status, const std::function<void()>& abort) {
  if (abort) abort();
  if (!IsContention(status)) return false;
  const std::chrono::milliseconds pause = Pause();
  if (std::chrono::steady_clock::now() + pause > FDeadline) return false;
  std::this_thread::sleep_for(pause);
  ++FTries;
  return true;
}

}  // namespace TransactionRetry
