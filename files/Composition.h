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

// A track as the file stores it. The defaults are a new track panel's, so a field that an older
// file version lacks, or that lies beyond the end of a short file, keeps the panel's default.
struct TrackRecord {
  int32_t channel = 0;      // 0..15
  int32_t program = 0;      // 0..127
  int32_t volumeCopy = 100; // as read; the panel's volume comes from sliders[kSliderVol]
  bool mute = false;
  bool autoNormalize = false;
  bool barBound = false;
  bool seedLoop = false;
  bool rawFeedback = true;
  // Range bar positions as stored, even outside 0..127: the panel shows those as an error and the
  // generator clamps the pitch range itself.
  int32_t firstRange = 84;
  int32_t secondRange = 24;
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
