// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiDevice.h"

#include <chrono>

namespace velk {

double SteadyNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double ClockAfterLoss::NowMs(double stoppedMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first reading after the loss sets the anchor, and later stoppedMs values are ignored.
  // E.g. stoppedMs 5000 with the steady clock at 200, then a reading at 450, gives 5000 + 450 -
  // 200 = 5250.
  if (!started_) {
    started_ = true;
    stoppedMs_ = stoppedMs;
    steadyMs_ = clock_.NowMs();
  }
  return stoppedMs_ + clock_.NowMs() - steadyMs_;
}

}  // namespace velk
