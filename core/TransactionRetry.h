#pragma once
// The one rule of every loop that tries a transaction again after another transaction had a
// record (84) or a file (85) it wanted: the transaction is aborted and the next try waits a
// random 10-100 ms. Two workstations whose transactions want each other's files get their 85
// at once; were both to try again at once, they would meet again at once, time after time.
// With the random pause one of them gets ahead and commits while the other waits.

#include <chrono>
#include <functional>

namespace TransactionRetry {

constexpr int kShortestPauseMs = 10;
constexpr int kLongestPauseMs = 100;
// How long a loop keeps trying before the last status stands: longer than any transaction
// of the program keeps its files, short enough for a user waiting for a save.
constexpr int kTryForMs = 5000;

// Whether the status says that another transaction had what the try wanted (84, 85), so that
// a later try may succeed. A lost server connection (95) is not: the engine has already waited
// for the server, and the caller reports it.
bool IsContention(int status);

// A random pause of 10-100 ms.
std::chrono::milliseconds Pause();

// The steps of one retry loop.
class TBackOff {
 public:
  explicit TBackOff(int tryForMs = kTryForMs);
  // After a try that ended with status (not 0): its transaction is aborted through abort;
  // true after the random pause when status is 84 or 85 and the loop's time is not used up,
  // false when the status stands.
  bool Again(int status, const std::function<void()>& abort);
  int Tries() const { return FTries; }

 private:
  std::chrono::steady_clock::time_point FDeadline;
  int FTries = 1;
};

}  // namespace TransactionRetry
