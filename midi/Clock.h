// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time the output library's player thread reads and waits on. The library is handed a clock,
// so that tests can give it one they advance by hand (ManualClock): playback then runs without
// sleeping and takes the same course every time.
//
// Threads: any thread may read a clock or wake its waiters. A waiter calls WaitUntil holding the
// lock that guards what it waits for; whoever changes that changes it under the same lock and then
// calls Wake, as with a condition variable.

#include <condition_variable>
#include <mutex>

namespace velk {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on this clock.
  virtual double NowMs() = 0;
  // Releases lock and blocks until the clock reads untilMs or Wake(wake) is called, then takes
  // lock again. It may also return earlier: the caller looks at its state and the time again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         double untilMs) = 0;
  // Wakes every thread waiting with wake.
  virtual void Wake(std::condition_variable& wake) = 0;
  // Blocks the calling thread for ms on this clock, with nothing that wakes it sooner.
  void SleepFor(double ms);
};

// The process's steady clock (SteadyNowMs), waiting in real time.
Clock& SteadyClock();

}  // namespace velk
