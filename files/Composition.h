// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A composition as a .vel file holds it: what the console and the track panels show (positions,
// check boxes, channel, program, texts), never generator state. The window fills its panels from
// these records and the headless renderer builds its tracks from them.
//
// Thread: plain values, no sharing rules of their own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/CompositionLimits.h"
#include "common/SliderIndex.h"

namespace velk {

// What a track's file record and its panel hold alike, as the same values: channel, program,
// the check boxes and the range bars.
struct TrackSetup {
  int32_t channel = 0;  // MIDI channel 0..15
  int32_t program = 0;  // MIDI program 0..127; the program box shows program + 1
  bool mute = false;
  bool autoNormalize = false;
  bool barBound = false;
  bool seedLoop = false;
  bool rawFeedback = true;
  // Range bar positions, even outside 0..127 when a damaged file holds them: the panel shows those
  // as an error and the generator clamps the pitch range itself. They are never swapped: the
  // lower of the two is the low pitch whichever bar holds it.
  int32_t firstRange = 84;
  int32_t secondRange = 24;

  bool operator==(const TrackSetup&) const = default;
};

// A track as the file stores it. The defaults are a new track panel's, so a field that an older
// file version lacks, or that lies beyond the end of a short file, keeps the panel's default.
struct TrackRecord : TrackSetup {
  int32_t volumeCopy = 100;  // as read; the panel's volume comes from sliders[kSliderVol]
  // Positions 0..100 of the first kParameterSliderCount sliders, indexed by SliderIndex.
  std::array<int32_t, kParameterSliderCount> sliders = {0, 50, 60, 50, 87, 50, 87, 50, 87};
  std::string seedText;  // at most kMaxSeedTextLength bytes
  // Weight slider values (100 minus the position), 0..100.
  std::array<int32_t, kWeightSliderCount> weights = {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  bool operator==(const TrackRecord&) const = default;
};

struct Composition {
  int32_t speed = kDefaultSpeed;  // the transport's speed, always positive
  // False when the file (versions 100 and 101) carries no scales and chords text: the console
  // then keeps the text it has.
  bool hasScalesText = true;
  std::string scalesText;           // at most kMaxScalesTextLength bytes
  std::vector<TrackRecord> tracks;  // track list order, at most kMaxTracks

  bool operator==(const Composition&) const = default;
};

}  // namespace velk
