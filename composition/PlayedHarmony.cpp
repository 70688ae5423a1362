// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/PlayedHarmony.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velk {

void PlayedHarmony::Played(const PlayedChord& chord, int32_t key, const std::string& scaleName,
                           double ms, int32_t speed) {
  // endMs of -1 marks the chord as in force, and a speed of at least 1 keeps ScalesText from
  // dividing by zero.
  Chord next{ChordSymbol(chord, key), key, scaleName, ms, -1, std::max(speed, 1)};
  if (!chords_.empty()) {
    Chord& last = chords_.back();
    const bool open = last.endMs < 0;
    // The same chord arriving again while it is still in force is no new chord.
    if (open && last.symbol == next.symbol && last.key == next.key) return;
    // For example, if the last chord started at 1000 ms and this one comes at 1040 ms, this one
    // takes the 1000 ms start and replaces it; if that uncovers the same chord, the older one is
    // reopened instead.
    if (open && ms - last.startMs < kSettleMs) {
      next.startMs = last.startMs;
      chords_.pop_back();
      if (!chords_.empty() && chords_.back().symbol == next.symbol && chords_.back().key == key) {
        chords_.back().endMs = -1;  // back to the chord before: it goes on
        return;
      }
    }
  }
  chords_.push_back(std::move(next));
  // Past kMaxChords the oldest entry is dropped from the front.
  if (chords_.size() > kMaxChords) chords_.pop_front();
}

void PlayedHarmony::Released(double ms) {
  if (!chords_.empty() && chords_.back().endMs < 0) chords_.back().endMs = ms;
}

std::string PlayedHarmony::ScalesText(double nowMs, size_t maxLength) const {
  // Each chord's token, its scale name before it where the key changes from the one before.
  std::vector<std::string> tokens(chords_.size());
  for (size_t i = 0; i < chords_.size(); ++i) {
    const Chord& c = chords_[i];
    // A chord ends where the next one starts, so any pause between its release and the next chord
    // counts towards it.
    const double endMs = i + 1 < chords_.size() ? chords_[i + 1].startMs
                         : c.endMs >= 0         ? c.endMs
                                                : nowMs;
    // For example, 1600 ms at speed 100 gives 16 ticks, and anything under half a tick still gives
    // 1.
    const auto ticks = std::max<long long>(1, std::llround((endMs - c.startMs) / c.speed));
    tokens[i] = c.symbol + "*" + std::to_string(ticks);
  }
  auto text = [&](size_t from) {
    std::string out;
    for (size_t i = from; i < chords_.size(); ++i) {
      if (i == from || chords_[i].key != chords_[i - 1].key) out += chords_[i].scaleName + " ";
      out += tokens[i] + " ";
    }
    if (!out.empty()) out.pop_back();
    return out;
  };
  // The oldest chords are dropped one at a time until the text fits; if even the last chord alone
  // is too long, the result is "".
  for (size_t from = 0; from < chords_.size(); ++from)
    if (std::string out = text(from); out.size() <= maxLength) return out;
  return {};
}

}  // namespace velk
