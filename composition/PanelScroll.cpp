// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/PanelScroll.h"

#include "engine/TrackGenerator.h"
#include "composition/ApplySettings.h"
#include "composition/Weights.h"

namespace velk {

ScrollStepResult ScrollSlider(TrackSettings& settings, int k, ScrollCommand command,
                              int32_t thumb, CTrackGenerator& generator) {
  // An index outside 0..kSliderCount-1 changes nothing and reports position 0, not counted.
  if (k < 0 || k >= kSliderCount) return {0, false};
  int32_t& position = settings.sliders[static_cast<size_t>(k)];
  const ScrollStepResult r = ScrollStep(kSliderBar, position, command, thumb);
  // A command that did not count leaves both the settings and the generator as they were.
  if (!r.counted) return r;
  position = r.position;
  WriteSliderValue(k, position, generator);
  // Normalising runs after WriteSliderValue, so weight k itself has already reached the generator;
  // k - kSliderWeight0 turns the slider index into the weight's index.
  if (IsWeightSlider(k) && settings.autoNormalize) NormalizeWeights(settings, k - kSliderWeight0);
  return r;
}

ScrollStepResult ScrollProgramBar(TrackSettings& settings, ScrollCommand command, int32_t thumb) {
  const ScrollStepResult r = ScrollStep(kProgramBar, settings.program, command, thumb);
  if (r.counted) settings.program = r.position;
  return r;
}

ScrollStepResult ScrollRangeBar(TrackSettings& settings, RangeBar bar, ScrollCommand command,
                                int32_t thumb, CTrackGenerator& generator) {
  // Only RangeBar::First picks firstRange; any other value moves secondRange.
  int32_t& position = bar == RangeBar::First ? settings.firstRange : settings.secondRange;
  const ScrollStepResult r = ScrollStep(kRangeBar, position, command, thumb);
  if (!r.counted) return r;
  position = r.position;
  WritePitchRange(settings, generator);
  return r;
}

}  // namespace velk
