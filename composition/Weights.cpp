// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/Weights.h"

#include <algorithm>
#include <cmath>

namespace velk {

void Normalize(WeightValues& w, int weightsInUse, std::optional<int> held) {
  const int n = std::clamp(weightsInUse, 0, kWeightSliderCount);
  // A held index outside the weights in use is ignored, and then all of them share 100.
  const bool holds = held.has_value() && *held >= 0 && *held < n;
  const int h = holds ? *held : -1;
  // rest is what the others must add up to: a held 30 leaves 70, and a held value above 100 makes
  // it negative.
  const int32_t rest = 100 - (holds ? w[static_cast<size_t>(h)] : 0);

  // The shares are worked out in single precision, as they always have been, so that a file's
  // weights normalise to the same integers everywhere.
  float sum = 0;
  int others = 0;
  int lastOther = -1;
  for (int i = 0; i < n; ++i) {
    if (i == h) continue;
    sum += static_cast<float>(w[static_cast<size_t>(i)]);
    ++others;
    lastOther = i;
  }

  // With no others, a held weight alone becomes 100; with nothing held and n at 0, nothing
  // changes.
  if (others == 0) {
    if (holds) w[static_cast<size_t>(h)] = 100;
    return;
  }

  // All others at zero share rest equally: 100 over 3 gives 33 each, and the last other takes the
  // 1 left, ending at 34.
  if (sum == 0) {
    const float each = static_cast<float>(rest) / static_cast<float>(others);
    const int32_t share = static_cast<int32_t>(std::floor(each + 0.5f));
    for (int i = 0; i < n; ++i)
      if (i != h) w[static_cast<size_t>(i)] = share;
    w[static_cast<size_t>(lastOther)] += rest - others * share;
    return;
  }

  int32_t total = 0;
  int largest = -1;
  float largestShare = 0;
  for (int i = 0; i < n; ++i) {
    if (i == h) continue;
    int32_t& wi = w[static_cast<size_t>(i)];
    // The product stays an integer; 64 bits keep values from outside the bar from overflowing.
    const float g = static_cast<float>(static_cast<int64_t>(wi) * rest) / sum;
    const int32_t s = static_cast<int32_t>(std::floor(g + 0.5f));
    wi = s;
    total += s;
    // Among equal largest shares the later one takes the remainder.
    if (largest < 0 || g >= largestShare) {
      largest = i;
      largestShare = g;
    }
  }
  w[static_cast<size_t>(largest)] += rest - total;
}

WeightValues WeightValuesOf(const TrackSettings& settings) {
  WeightValues w{};
  for (int j = 0; j < kWeightSliderCount; ++j)
    w[static_cast<size_t>(j)] = WeightValue(settings.sliders[static_cast<size_t>(WeightSlider(j))]);
  return w;
}

void SetWeightValues(TrackSettings& settings, const WeightValues& w) {
  for (int j = 0; j < kWeightSliderCount; ++j) {
    settings.sliders[static_cast<size_t>(WeightSlider(j))] =
        WeightPosition(w[static_cast<size_t>(j)]);
  }
}

// Values are read from the sliders, normalised, and written back, where SetWeightValues limits
// each to the bar's range.
void NormalizeWeights(TrackSettings& settings, std::optional<int> held) {
  WeightValues w = WeightValuesOf(settings);
  Normalize(w, settings.weightsInUse, held);
  SetWeightValues(settings, w);
}

void ClearWeights(TrackSettings& settings) {
  for (int j = 0; j < kWeightSliderCount; ++j)
    settings.sliders[static_cast<size_t>(WeightSlider(j))] = kSliderBottom;
  settings.sliders[kSliderWeight0] = kSliderTop;
}

void SetAutoNormalize(TrackSettings& settings, bool checked) {
  // The weights are normalised before the flag is stored.
  if (checked) NormalizeWeights(settings, std::nullopt);
  settings.autoNormalize = checked;
}

}  // namespace velk
