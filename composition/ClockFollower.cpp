// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/ClockFollower.h"

#include <cmath>

namespace velk {

std::optional<int> ClockFollower::Pulse(double ms) {
  // A pause over kGapMs, or a time not after the last one, clears the window before this pulse is
  // added.
  if (!pulses_.empty() && (ms - pulses_.back() > kGapMs || ms <= pulses_.back())) pulses_.clear();
  pulses_.push_back(ms);
  // At most kMaxIntervals + 1 times are kept, which gives 96 intervals.
  if (pulses_.size() > kMaxIntervals + 1) pulses_.pop_front();
  const std::optional<double> bpm = measured();
  if (!bpm) return std::nullopt;
  // Example: with a tempo of 120, a reading of 120.8 changes nothing, while 121.2 gives 121.
  if (tempo_ && std::abs(*bpm - *tempo_) < kHysteresis) return std::nullopt;
  const int next = static_cast<int>(std::lround(*bpm));
  if (tempo_ == next) return std::nullopt;
  tempo_ = next;
  return tempo_;
}

std::optional<double> ClockFollower::measured() const {
  // 25 times, which give 24 intervals, are needed; at 120 BPM pulses come about 20.83 ms apart,
  // and 60000 / (24 × 20.83) ≈ 120.
  if (pulses_.size() < kMinIntervals + 1) return std::nullopt;
  const double mean = (pulses_.back() - pulses_.front()) / static_cast<double>(pulses_.size() - 1);
  return 60000.0 / (kPulsesPerQuarter * mean);
}

void ClockFollower::Reset() {
  pulses_.clear();
  tempo_.reset();
}

}  // namespace velk
