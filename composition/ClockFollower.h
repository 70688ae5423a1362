// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tempo of a MIDI clock (24 pulses a quarter note), read from the times its pulses came:
// the mean interval over the last pulses (at least a quarter note's, at most four), and a tempo
// that moves only when the clock's moves a whole tempo away from it, so that a steady clock
// gives a steady tempo and a pulse a millisecond early or late changes nothing.
//
// Thread: one at a time (PlayAlong::Apply); pure, the times are given.

#include <cstddef>
#include <deque>
#include <optional>

namespace velk {

class ClockFollower {
 public:
  static constexpr int kPulsesPerQuarter = 24;
  // Intervals averaged: at least a quarter note's before any tempo is read, at most four.
  static constexpr size_t kMinIntervals = kPulsesPerQuarter;
  static constexpr size_t kMaxIntervals = 4 * kPulsesPerQuarter;
  // A pause longer than this (the clock stopped, or came back) starts the reading over.
  static constexpr double kGapMs = 1000;
  // The tempo read moves when the clock's is this far from it.
  static constexpr double kHysteresis = 1.0;

  // A pulse at ms. The tempo read, when it changed.
  std::optional<int> Pulse(double ms);
  // Starts the reading over (Start, Stop, another source).
  void Reset();
  // The tempo read so far; nothing before a quarter note's pulses.
  std::optional<int> tempo() const { return tempo_; }
  // The clock's tempo as measured now, unrounded; nothing before a quarter note's pulses.
  std::optional<double> measured() const;

 private:
  std::deque<double> pulses_;
  std::optional<int> tempo_;
};

}  // namespace velk
