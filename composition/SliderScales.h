// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 25 vertical sliders of a track panel: volume, the eight generator parameters and the 16
// autoregressive weights. A slider's position runs from 0 at the top to 100 at the bottom, so
// pulling a thumb up raises its value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/SliderIndex.h"

namespace velk {

class CTrackGenerator;

inline constexpr int32_t kSliderTop = 0;
inline constexpr int32_t kSliderBottom = 100;

// A new panel's positions: full volume, H 50, R 60, offsets centred, noises at 1.69, and all of
// the weight on the note one cycle back (weight 0 at 100, the others at 0).
constexpr std::array<int32_t, kSliderCount> DefaultSliderPositions() {
  std::array<int32_t, kSliderCount> p{};
  p[kSliderVol] = 0;
  p[kSliderH] = 50;
  p[kSliderR] = 60;
  p[kSliderPC] = p[kSliderDC] = p[kSliderVC] = 50;
  p[kSliderPR] = p[kSliderDR] = p[kSliderVR] = 87;
  p[kSliderWeight0] = 0;
  for (int k = kSliderWeight0 + 1; k < kSliderCount; ++k) p[k] = 100;
  return p;
}

// A scroll bar holds no position outside its range; values read from elsewhere (a damaged file)
// are taken as the nearest end, as the bar itself would.
constexpr int32_t ClampSliderPosition(int32_t p) {
  return p < kSliderTop ? kSliderTop : (p > kSliderBottom ? kSliderBottom : p);
}

// Weight sliders show an integer percent w = 100 - position.
constexpr int32_t WeightValue(int32_t position) { return 100 - ClampSliderPosition(position); }
constexpr int32_t WeightPosition(int32_t value) { return ClampSliderPosition(100 - value); }

// "Vol", "H", ..., "VR", "0" ... "15"; empty for an index outside 0..24.
std::string_view SliderLabel(int k);

// What slider k stands for at position p: the volume in percent for Vol, otherwise the value its
// generator field receives (a weight as a fraction 0..1). 0 for an index outside 0..24.
float SliderValue(int k, int32_t p);

// The text of slider k's value box at position p; empty for an index outside 0..24.
std::string SliderText(int k, int32_t p);

// The position whose value is nearest to a value typed into slider k's box ("75", "-12.5",
// "40 %"): a value beyond the scale takes its nearest end, as the bar cannot go further. Empty
// when the text is no number or k is outside 0..24: the box then shows the value in force.
std::optional<int32_t> SliderPositionFromText(int k, std::string_view text);

// What slider k's value counts in, for a screen reader after the value ("%", "semitones"...).
std::string_view SliderUnit(int k);

// The generator field slider k drives, or nullptr for Vol (the panel keeps the volume) and for
// an index outside 0..24.
float* SliderField(int k, CTrackGenerator& generator);

// Writes slider k's value at position p into the field it drives; false when it drives none.
bool WriteSliderValue(int k, int32_t p, CTrackGenerator& generator);

}  // namespace velk
