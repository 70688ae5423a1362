// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A phrase played on the keys, collected note by note, and written as seed text in the seed
// notation ("4C4F E D8M"): what an armed track carries on from.
//
// Thread: the composition model's owner thread (PlayAlong::Apply).

#include <cstdint>
#include <string>
#include <vector>

namespace velk {

// The seed notation's velocities, the nearest of which a played velocity is written as.
inline constexpr int kSeedVelocityPiano = 64;
inline constexpr int kSeedVelocityMezzo = 100;
inline constexpr int kSeedVelocityForte = 127;

struct PlayedNote {
  int pitch = 0;
  int velocity = 0;
  double onMs = 0;
  double offMs = -1;  // < 0 while held
};

class SeedCapture {
 public:
  // The longest phrase: a seed holds no more notes.
  static constexpr size_t kMaxNotes = 256;

  void NoteOn(int pitch, int velocity, double ms);
  // A note-off for a key not held is ignored.
  void NoteOff(int pitch, double ms);
  // Whether the phrase has ended in a bar of silence by nowMs: no key held, and barMs since the
  // last onset or release. A key held is no silence, but one held kHeldBars bars after the last
  // onset is taken as a note-off that never came, and the phrase ends all the same.
  bool EndedBy(double nowMs, double barMs) const;
  static constexpr int kHeldBars = 4;
  bool empty() const { return notes_.empty(); }
  const std::vector<PlayedNote>& notes() const { return notes_; }
  void Clear();

 private:
  std::vector<PlayedNote> notes_;
  double lastActivityMs_ = 0;
  double lastOnsetMs_ = 0;
};

// The phrase as seed text, each tick lasting speed milliseconds, ended at endMs (a key still held
// ends there). Onsets are quantized to ticks from the first; of notes starting on the same tick
// the first played is kept. The notation has no rests, so a note lasts until the next onset (a
// rest lengthens the note before it); the last lasts as long as it was held, at least a tick.
// Pitches are folded into the notation's octaves 0..9; velocities become P, M or F. Octave,
// duration and velocity are written on the first note and then only where they change. "" when
// the phrase is empty.
std::string SeedTextOf(const std::vector<PlayedNote>& notes, int32_t speed, double endMs);

}  // namespace velk
