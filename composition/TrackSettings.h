// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything one track panel lets the user set, as plain data: the window mirrors it into its
// controls, the composition file reads and writes it, and velk-render applies it without a window.

#include <array>
#include <cstdint>

#include "composition/SliderScales.h"
#include "files/Composition.h"

namespace velk {

struct TrackSettings : TrackSetup {
  std::array<int32_t, kSliderCount> sliders = DefaultSliderPositions();
  // The seed's note count limited to 0..16 after its last successful parse: the weights that
  // take part in normalisation and are drawn as in use.
  int32_t weightsInUse = 0;

  int32_t volume() const { return 100 - ClampSliderPosition(sliders[kSliderVol]); }
};

// The panel's check boxes.
enum class TrackOption { Mute, AutoNormalize, BarBound, SeedLoop, RawFeedback };
inline constexpr TrackOption kTrackOptions[] = {TrackOption::Mute, TrackOption::AutoNormalize,
                                                TrackOption::BarBound, TrackOption::SeedLoop,
                                                TrackOption::RawFeedback};

// Where settings keep an option.
constexpr bool TrackSettings::*OptionFlag(TrackOption option) {
  switch (option) {
    case TrackOption::Mute: return &TrackSettings::mute;
    case TrackOption::AutoNormalize: return &TrackSettings::autoNormalize;
    case TrackOption::BarBound: return &TrackSettings::barBound;
    case TrackOption::SeedLoop: return &TrackSettings::seedLoop;
    case TrackOption::RawFeedback: break;
  }
  return &TrackSettings::rawFeedback;
}

}  // namespace velk
