#pragma once
// Everything one track panel lets the user set, as plain data: the window mirrors it into its
// controls, the composition file reads and writes it, and velk-render applies it without a window.

#include <array>
#include <cstdint>

#include "composition/SliderScales.h"

namespace velk {

struct TrackSettings {
  int32_t channel = 0;  // MIDI channel 0..15
  int32_t program = 0;  // MIDI program 0..127; the program box shows program + 1
  bool mute = false;
  bool autoNormalize = false;
  bool barBound = false;
  bool seedLoop = false;
  bool rawFeedback = true;
  // Positions of the two range bars. They are never swapped: the lower of the two is the low
  // pitch whichever bar holds it.
  int32_t firstRange = 84;
  int32_t secondRange = 24;
  std::array<int32_t, kSliderCount> sliders = DefaultSliderPositions();
  // The seed's note count limited to 0..16 after its last successful parse: the weights that
  // take part in normalisation and are drawn as in use.
  int32_t weightsInUse = 0;

  int32_t volume() const { return 100 - ClampSliderPosition(sliders[kSliderVol]); }
};

}  // namespace velk
