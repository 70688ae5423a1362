// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/ApplySettings.h"

#include <algorithm>

#include "engine/NoteList.h"
#include "engine/TrackGenerator.h"

namespace velk {

// An empty seed only switches the generator off and returns before Prepare, so its range, options
// and earlier slider values stay as they were. Otherwise Prepare runs first, because it clears the
// seed's weights and would undo any slider value written before it.
bool ApplySettings(const TrackSettings& settings, const CNoteList& seed,
                   CTrackGenerator& generator) {
  if (seed.count() == 0) {
    generator.active = false;
    return false;
  }
  generator.Prepare(seed);
  // Prepare clears only the weights the seed uses; all 16 are written whatever the weights in use.
  for (int k = kSliderH; k < kSliderCount; ++k)
    WriteSliderValue(k, settings.sliders[static_cast<size_t>(k)], generator);
  return true;
}

// Orders the two bar positions, for example (90, 40) gives {40, 90}; equal positions give the same
// pitch for both.
PitchBounds PitchRange(int32_t first, int32_t second) {
  return {std::min(first, second), std::max(first, second)};
}

// Ordering comes before clamping, and clamping keeps that order: bars at 200 and -5 give {-5,
// 200}, written as 0 and 127.
void WritePitchRange(const TrackSettings& settings, CTrackGenerator& generator) {
  const PitchBounds range = PitchRange(settings.firstRange, settings.secondRange);
  generator.lowPitch = std::clamp(range.lowPitch, 0, 127);
  generator.highPitch = std::clamp(range.highPitch, 0, 127);
}

void WriteOptions(const TrackSettings& settings, CTrackGenerator& generator) {
  generator.barBound = settings.barBound;
  generator.seedLoop = settings.seedLoop;
  generator.rawFeedback = settings.rawFeedback;
  WritePitchRange(settings, generator);
}

}  // namespace velk
