// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/Clock.h"

#include <chrono>

#include "midi/MidiDevice.h"

namespace velk {
namespace {

// The clock SteadyClock hands out: it reads SteadyNowMs and waits on the condition variable in
// real time.
class RealClock : public Clock {
 public:
  double NowMs() override { return SteadyNowMs(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 double untilMs) override {
    using namespace std::chrono;
    const auto until = steady_clock::time_point(
        duration_cast<steady_clock::duration>(duration<double, std::milli>(untilMs)));
    // Spurious wakeups may end the wait early; the Clock contract leaves re-checking the time to
    // the caller.
    wake.wait_until(lock, until);
  }
  void Wake(std::condition_variable& wake) override { wake.notify_all(); }
};

}  // namespace

void Clock::SleepFor(double ms) {
  std::mutex mutex;
  // No one else can reach this condition variable, so only the clock reading until ends the loop;
  // with ms 5 at NowMs 100, waits repeat until NowMs reaches 105.
  std::condition_variable wake;
  std::unique_lock<std::mutex> lock(mutex);
  const double until = NowMs() + ms;
  while (NowMs() < until) WaitUntil(lock, wake, until);
}

Clock& SteadyClock() {
  // Built once, on first call; C++ makes that initialization thread-safe.
  static RealClock clock;
  return clock;
}

}  // namespace velk
