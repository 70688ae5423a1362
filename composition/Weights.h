// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Normalize, Clear and Auto for the 16 autoregressive weights. They change the panel's weight
// sliders only: the generator takes the new weights at the next apply, or when a weight's own
// slider moves.

#include <array>
#include <cstdint>
#include <optional>

#include "composition/TrackSettings.h"

namespace velk {

// The weights as the panel shows them: integer percents, w = 100 - slider position.
using WeightValues = std::array<int32_t, kWeightSliderCount>;

// Makes the weights in use (the first weightsInUse, limited to 0..16) add up to 100 while keeping
// the held one, if it is in use; the others share the rest in proportion to their values. The
// result can leave 0..100 where rounding pushes the remainder past a share; writing it back into
// a slider limits it as the bar does.
void Normalize(WeightValues& weights, int weightsInUse, std::optional<int> held);

WeightValues WeightValuesOf(const TrackSettings& settings);
// Moves the weight sliders to the given values, each limited to the bar's range.
void SetWeightValues(TrackSettings& settings, const WeightValues& weights);

// Normalize on the panel's own weights and weights in use.
void NormalizeWeights(TrackSettings& settings, std::optional<int> held);

// All of the weight on the note one cycle back: weight 0 at 100, the others at 0.
void ClearWeights(TrackSettings& settings);

// The Auto box changed: checking it normalises first (nothing held), then the state is kept.
void SetAutoNormalize(TrackSettings& settings, bool checked);

}  // namespace velk
