// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a raw pitch to the track's range and to the harmony in force: the nearest chord tone or
// the nearest scale tone, the chord tone the likelier the closer, longer and stronger the note.
#include <algorithm>
#include <cmath>

#include "common/Random.h"
#include "engine/MetricGrid.h"
#include "engine/TrackGenerator.h"
#include "engine/Whole.h"
#include "harmony/HarmonyTable.h"
#include "harmony/LiveChord.h"

namespace velk {
namespace {

constexpr int32_t kNotFound = 255;  // no candidate offset (they lie in -11..23) can take it

const HarmonyTable& DefaultHarmony() {
  static const HarmonyTable table;
  return table;
}

}  // namespace

HarmonyTones FindHarmonyTones(const HarmonyEntry& entry, float x, int32_t lowPitch,
                              int32_t highPitch) {
  HarmonyTones out;
  const int32_t d = FoldIntoRange(ToWhole(x), lowPitch, highPitch);
  const int32_t q = d / 12;
  const int32_t e = d - 12 * q;
  const int32_t base = 12 * q;
  const int32_t pitchClass = static_cast<int32_t>(Modulo(d, 12));

  int32_t chordDown = kNotFound, scaleDown = kNotFound;
  for (int32_t j = 0; j <= 11 && (chordDown == kNotFound || scaleDown == kNotFound); ++j) {
    ++out.work;
    const int64_t pitch = static_cast<int64_t>(d) - j;
    const PitchClassCell& c = entry.cells[static_cast<size_t>((pitchClass + 12 - j) % 12)];
    if (pitch < lowPitch || !c.inScale) continue;
    int32_t& slot = c.chordTone ? chordDown : scaleDown;
    if (slot == kNotFound) slot = e - j;
  }
  int32_t chordUp = kNotFound, scaleUp = kNotFound;
  for (int32_t j = 1; j <= 12 && (chordUp == kNotFound || scaleUp == kNotFound); ++j) {
    ++out.work;
    const int64_t pitch = static_cast<int64_t>(d) + j;
    const PitchClassCell& c = entry.cells[static_cast<size_t>((pitchClass + j) % 12)];
    if (pitch > highPitch || !c.inScale) continue;
    int32_t& slot = c.chordTone ? chordUp : scaleUp;
    if (slot == kNotFound) slot = e + j;
  }

  auto dist = [](int32_t a, int32_t b) { return std::fabs(static_cast<float>(a - b)); };
  const float chordBelow = dist(e, chordDown), chordAbove = dist(chordUp, e);
  const float scaleBelow = dist(e, scaleDown), scaleAbove = dist(scaleUp, e);
  int32_t chord = chordBelow < chordAbove ? chordDown : chordUp;  // ties go up
  const float dc = std::min(chordBelow, chordAbove);
  int32_t scale = scaleBelow < scaleAbove ? scaleDown : scaleUp;
  const float ds = std::min(scaleBelow, scaleAbove);

  if (chord == kNotFound && scale == kNotFound) {
    out.chordPitch = out.scalePitch = d;  // nothing in reach: the folded pitch plays as it is
  } else {
    if (chord == kNotFound) chord = scale;
    if (scale == kNotFound) scale = chord;
    out.chordPitch = base + chord;
    out.scalePitch = base + scale;
  }
  out.frac = ds / (ds + dc);
  return out;
}

int32_t CTrackGenerator::ChoosePitch(float x, int32_t duration) {
  const int32_t B = grid_.bar;
  const int32_t rem = PlaceInBar(time, B);
  // Metric weight of the start: the lowest set bit of its place in the bar, the whole bar on a
  // bar line.
  const int32_t s = rem == 0 ? B : (rem & -rem);
  const float posW = static_cast<float>(s) / static_cast<float>(B);
  const float durW = std::min(static_cast<float>(duration) / static_cast<float>(B), 1.0f);

  const HarmonyTable& table = harmony ? *harmony : DefaultHarmony();
  HarmonyEntry played;
  uint32_t generation = 0;
  const bool live = liveChord && liveChord->Snapshot(&played, &generation);
  const HarmonyTones tones =
      FindHarmonyTones(live ? played : table.EntryAt(time), x, lowPitch, highPitch);
  lastStepWork_ += tones.work;

  const float p = (4.0f * tones.frac + durW + 4.0f * posW) / 9.0f;
  int32_t roll = Random() * 100 / kRandomMax;
  if (roll >= 100) roll = 99;
  const int32_t h = TruncateToInt(chordBias * 60.0f + p * 100.0f);
  const bool chordTone = h > roll;
  lastPitchFit_ = PitchFit{live, generation, chordTone};
  return chordTone ? tones.chordPitch : tones.scalePitch;
}

}  // namespace velk
