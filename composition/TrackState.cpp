// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/TrackState.h"

#include <algorithm>

#include "composition/ApplySettings.h"

namespace velk {

bool TrackState::ParseSeed(std::string_view text, std::string* message) {
  // A failed parse returns before weightsInUse is touched, so it keeps its old value.
  if (!seed.ParseSeed(text, message)) return false;
  // A seed longer than kWeightSliderCount notes uses every weight, no more.
  settings.weightsInUse = std::min(seed.count(), kWeightSliderCount);
  return true;
}

bool TrackState::Apply() { return ApplySettings(settings, seed, generator); }

}  // namespace velk
