// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/EditNames.h"

#include <array>
#include <set>
#include <string_view>

#include "composition/SliderScales.h"

namespace velk {
namespace {

// Indexed by slider number: slider k below kParameterSliderCount takes its name from here, and
// every higher k is a weight slider that SliderName numbers instead.
constexpr std::array<const char*, kParameterSliderCount> kParameterNames = {
    "Volume",          "Chord bias",     "Meter bias",      "Pitch offset",  "Pitch noise",
    "Duration offset", "Duration noise", "Velocity offset", "Velocity noise"};

// A track is named by its stored channel field, not by its place in the list.
std::string TrackName(const TrackRecord& track) { return "Track " + std::to_string(track.channel); }

// What changed in one track that stayed where it was.
std::string TrackEditName(const TrackRecord& a, const TrackRecord& b) {
  // The trailing space lets each branch below simply append the part's name.
  const std::string track = TrackName(b) + " ";
  // The checks run in a fixed order and the first difference found names the whole edit: if the
  // seed and the volume both changed, the edit is "Seed".
  if (a.seedText != b.seedText) return track + "Seed";
  for (size_t k = 0; k < a.sliders.size(); ++k)
    if (a.sliders[k] != b.sliders[k]) return track + SliderName(static_cast<int>(k));
  // This counts the changed weights and remembers the last one, so that one change can be named
  // after its own slider. For example, only weight 3 differs: SliderName(kSliderWeight0 + 3) gives
  // "Weight 3".
  size_t changed = 0, last = 0;
  for (size_t j = 0; j < a.weights.size(); ++j)
    if (a.weights[j] != b.weights[j]) ++changed, last = j;
  // Normalize and Clear move many weights at once.
  if (changed == 1) return track + SliderName(kSliderWeight0 + static_cast<int>(last));
  if (changed > 1) return track + "Weights";
  if (a.program != b.program) return track + "Instrument";
  if (a.mute != b.mute) return track + "Mute";
  if (a.firstRange != b.firstRange || a.secondRange != b.secondRange) return track + "Range";
  // This is reached when the tracks differ only in fields not checked above.
  return track + "Options";
}

// A multiset keeps duplicate channels, so two compositions compare equal only if they hold the
// same channels the same number of times, in any order.
std::multiset<int32_t> Channels(const Composition& c) {
  std::multiset<int32_t> channels;
  for (const TrackRecord& t : c.tracks) channels.insert(t.channel);
  return channels;
}

}  // namespace

std::string SliderName(int k) {
  if (k >= 0 && k < kParameterSliderCount) return kParameterNames[static_cast<size_t>(k)];
  return "Weight " + std::to_string(k - kSliderWeight0);
}

// The track count is compared first, then the tracks pair by pair in list order. The first
// differing pair names the edit, and tempo and scales are looked at only when every track is
// equal.
std::string EditName(const Composition& a, const Composition& b) {
  if (b.tracks.size() > a.tracks.size()) return "Add Track";
  if (b.tracks.size() < a.tracks.size()) return "Delete Track";
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    const TrackRecord& x = a.tracks[i];
    const TrackRecord& y = b.tracks[i];
    if (x == y) continue;
    // Another track in this place: tracks moved, or this one took another channel.
    if (x.channel != y.channel) return Channels(a) == Channels(b) ? "Move Track" : TrackName(y) + " Channel";
    return TrackEditName(x, y);
  }
  if (a.speed != b.speed) return "Tempo";
  if (a.scalesText != b.scalesText) return "Scales";
  // This is the name used when none of the compared fields differ.
  return "Edit";
}

}  // namespace velk
