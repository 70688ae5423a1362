// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/PlayClock.h"

#include <algorithm>
#include <cmath>

namespace velk {
namespace {
// Converts elapsed time into fractional ticks. A time before from counts as no time, and a speed
// below 1 is taken as 1, so 250 ms at speed 10 gives 25.0.
double TicksBetween(PlayClock::Clock::time_point from, PlayClock::Clock::time_point to,
                    int32_t speed) {
  const std::chrono::duration<double, std::milli> elapsed = to - from;
  return std::max(elapsed.count(), 0.0) / std::max(speed, 1);
}
}  // namespace

void PlayClock::Start(Clock::time_point at, int32_t speed) {
  running_ = true;
  anchorTick_ = 0;
  anchorTime_ = at;
  speed_ = std::max(speed, 1);
}

void PlayClock::ChangeSpeed(Clock::time_point at, int32_t speed) {
  if (running_) {
    // The ticks that passed at the old speed are banked into the anchor first, so the new speed
    // counts only from at.
    anchorTick_ += TicksBetween(anchorTime_, at, speed_);
    anchorTime_ = at;
  }
  speed_ = std::max(speed, 1);
}

void PlayClock::Stop(Clock::time_point at) {
  if (!running_) return;
  anchorTick_ += TicksBetween(anchorTime_, at, speed_);
  running_ = false;
}

int64_t PlayClock::TickAt(Clock::time_point at) const {
  const double tick = running_ ? anchorTick_ + TicksBetween(anchorTime_, at, speed_) : anchorTick_;
  // Floored: 24.9 ticks is still tick 24.
  return static_cast<int64_t>(std::floor(tick));
}

}  // namespace velk
