// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tick sounding now, from a steady clock: anchored where the play started and anchored again
// at every speed change, as the output library times its events, so that a lane's right edge
// follows what is heard. Device latency is not included.
//
// Thread: the user-interface thread, which starts the play and changes the tempo.

#include <chrono>
#include <cstdint>

namespace velk {

class PlayClock {
 public:
  using Clock = std::chrono::steady_clock;

  // speed: milliseconds a tick, as the transport's m_nSpeed.
  void Start(Clock::time_point at, int32_t speed);
  void ChangeSpeed(Clock::time_point at, int32_t speed);
  // The clock stands still at the tick it had reached.
  void Stop(Clock::time_point at);

  int64_t TickAt(Clock::time_point at) const;
  bool running() const { return running_; }

 private:
  bool running_ = false;
  double anchorTick_ = 0;
  Clock::time_point anchorTime_{};
  int32_t speed_ = 1;
};

}  // namespace velk
