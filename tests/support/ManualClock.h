// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clock that stands still until it is advanced by hand, for tests: advancing it wakes the
// threads whose time has come, and a test can wait until a thread is blocked on it with nothing
// but the time to wake it, so that it steps playback along without sleeping.
//
// Threads: any. Waiters wait on the clock's own condition variable, never on the one they pass
// in, so that advancing the time needs none of their locks.

#include <vector>

#include "midi/Clock.h"

namespace velk {

class ManualClock : public Clock {
 public:
  explicit ManualClock(double startMs = 0) : now_(startMs) {}

  double NowMs() override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 double untilMs) override;
  void Wake(std::condition_variable& wake) override;

  // Moves the time on to ms (never back) and wakes the waiters whose time has come.
  void AdvanceTo(double ms);
  void Advance(double ms) { AdvanceTo(NowMs() + ms); }
  // Blocks until some thread waits on this clock that only the time can wake (neither woken nor
  // due), and returns the earliest time such a thread waits for.
  double AwaitBlocked();

 private:
  struct Waiter {
    std::condition_variable* wake;
    double untilMs;
    bool woken;
  };
  // Whether a waiter is blocked; the earliest time one waits for in *untilMs.
  bool BlockedLocked(double* untilMs) const;

  std::mutex mutex_;
  std::condition_variable changed_;  // waiters sleep on it; so does AwaitBlocked
  double now_;
  std::vector<Waiter*> waiters_;
};

}  // namespace velk
