// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/MidiDevice.h"

#include <chrono>

namespace velk {

// Monotonic milliseconds from an unspecified epoch; only differences between calls are meaningful.
double SteadyNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace velk
