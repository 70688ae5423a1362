// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/SeedCapture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "common/CompositionLimits.h"

namespace velk {
namespace {

constexpr std::array<std::string_view, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};

// Picks the nearest of 64, 100 and 127, with ties going to the softer letter: 82 gives P, 113
// gives M and 114 gives F.
char VelocityLetter(int velocity) {
  const int toPiano = std::abs(velocity - kSeedVelocityPiano);
  const int toMezzo = std::abs(velocity - kSeedVelocityMezzo);
  const int toForte = std::abs(velocity - kSeedVelocityForte);
  if (toPiano <= toMezzo && toPiano <= toForte) return 'P';
  return toMezzo <= toForte ? 'M' : 'F';
}

}  // namespace

// Notes past kMaxNotes are not kept, but they still count as activity for EndedBy.
void SeedCapture::NoteOn(int pitch, int velocity, double ms) {
  lastActivityMs_ = ms;
  lastOnsetMs_ = ms;
  if (notes_.size() < kMaxNotes) notes_.push_back({pitch, velocity, ms, -1});
}

void SeedCapture::NoteOff(int pitch, double ms) {
  // Searches from the newest note, so a repeated pitch releases its latest held instance; if none
  // is held, the call does nothing.
  for (auto it = notes_.rbegin(); it != notes_.rend(); ++it) {
    if (it->pitch != pitch || it->offMs >= 0) continue;
    it->offMs = ms;
    const bool anyHeld =
        std::any_of(notes_.begin(), notes_.end(), [](const PlayedNote& n) { return n.offMs < 0; });
    // Silence is timed from a release only once no key is held, and max keeps a later onset time.
    if (!anyHeld) lastActivityMs_ = std::max(lastActivityMs_, ms);
    return;
  }
}

bool SeedCapture::EndedBy(double nowMs, double barMs) const {
  if (notes_.empty()) return false;
  const bool held =
      std::any_of(notes_.begin(), notes_.end(), [](const PlayedNote& n) { return n.offMs < 0; });
  // With barMs 2000, a key held 8000 ms past the last onset ends the phrase.
  if (held) return nowMs - lastOnsetMs_ >= kHeldBars * barMs;
  return nowMs - lastActivityMs_ >= barMs;
}

void SeedCapture::Clear() {
  notes_.clear();
  lastActivityMs_ = 0;
  lastOnsetMs_ = 0;
}

std::string SeedTextOf(const std::vector<PlayedNote>& notes, int32_t speed, double endMs) {
  if (notes.empty()) return {};
  const double tickMs = std::max(speed, 1);
  const double firstMs = notes.front().onMs;
  struct Placed {
    int64_t tick;
    const PlayedNote* note;
  };
  std::vector<Placed> placed;
  for (const PlayedNote& n : notes) {
    // Onsets are quantized relative to the first note, so at speed 100 a note 149 ms later lands
    // on tick 1.
    const int64_t tick = std::llround((n.onMs - firstMs) / tickMs);
    // Notes arrive in order of onset, so a note rounding onto a tick already taken is skipped.
    if (!placed.empty() && placed.back().tick >= tick) continue;  // the first played is kept
    placed.push_back({tick, &n});
  }
  std::string text;
  // The -1 and 0 starting values match no real note, so the first token always writes its octave,
  // duration and velocity.
  int octave = -1;
  int64_t duration = -1;
  char velocity = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const PlayedNote& n = *placed[i].note;
    int64_t length;
    if (i + 1 < placed.size()) {
      length = placed[i + 1].tick - placed[i].tick;
    } else {
      const double offMs = n.offMs >= 0 ? n.offMs : endMs;
      // Only the last note uses its own hold time, or endMs if it is still held.
      length = std::llround((offMs - n.onMs) / tickMs);
    }
    length = std::clamp<int64_t>(length, 1, kMaxDurationTicks);
    int pitch = std::clamp(n.pitch, 0, 127);
    while (pitch >= 120) pitch -= 12;
    std::string token;
    if (pitch / 12 != octave) token += static_cast<char>('0' + pitch / 12);
    token += kNoteNames[static_cast<size_t>(pitch % 12)];
    if (length != duration) token += std::to_string(length);
    const char v = VelocityLetter(n.velocity);
    if (v != velocity) token += v;
    // The seed box holds no more: the phrase ends with the last whole note that fits.
    if (text.size() + 1 + token.size() > kMaxSeedTextLength) break;
    if (!text.empty()) text += ' ';
    text += token;
    // The state is updated only after the token is accepted, so the next token is compared with
    // what was actually written.
    octave = pitch / 12;
    duration = length;
    velocity = v;
  }
  return text;
}

}  // namespace velk
