// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours of the lanes and the harmony strip, shared by the window and velk-render's
// picture. The three tone classes differ in lightness as well as in hue (dark blue, light sky
// blue, vermillion, from a palette made to stay apart for the common colour-vision
// deficiencies), and chord tones are outlined where bars are tall enough, so that no reader
// depends on hue alone.
//
// Plain 0xRRGGBB values, Qt-free, so that tests and tools can name them.

#include <cstdint>

namespace velk::lane_colours {

inline constexpr uint32_t kBackground = 0xFBFAF6;
inline constexpr uint32_t kOctaveLine = 0xE6E3DA;  // each C
inline constexpr uint32_t kBarLine = 0xB9B4A6;
inline constexpr uint32_t kSeedBand = 0xEFEBDD;  // under the time the seed was replayed
inline constexpr uint32_t kChordTone = 0x0072B2;
inline constexpr uint32_t kChordOutline = 0x06283F;
inline constexpr uint32_t kScaleTone = 0x56B4E9;
inline constexpr uint32_t kOther = 0xD55E00;
inline constexpr uint32_t kSeedHatch = 0x1A1A1A;
inline constexpr uint32_t kText = 0x202020;
inline constexpr uint32_t kNow = 0xC0392B;
inline constexpr uint32_t kSegmentA = 0xF3EEDD;  // harmony segments alternate these two
inline constexpr uint32_t kSegmentB = 0xE4EDF3;
inline constexpr uint32_t kSegmentLine = 0x9A9483;

// How strongly a note of velocity 0..127 is drawn over the background: the quietest stay visible.
inline constexpr double kQuietestShade = 0.45;
// A muted track's notes show this share of what they would show otherwise.
inline constexpr double kMutedShare = 0.35;

}  // namespace velk::lane_colours

namespace velk {

// The colours one lane or harmony view paints with: the fixed light set above, or one derived
// from a dark desktop's palette (draw/PaletteLaneColours.h).
struct LaneColourSet {
  uint32_t background = lane_colours::kBackground;
  uint32_t octaveLine = lane_colours::kOctaveLine;
  uint32_t barLine = lane_colours::kBarLine;
  uint32_t seedBand = lane_colours::kSeedBand;
  uint32_t chordTone = lane_colours::kChordTone;
  uint32_t chordOutline = lane_colours::kChordOutline;
  uint32_t scaleTone = lane_colours::kScaleTone;
  uint32_t other = lane_colours::kOther;
  uint32_t seedHatch = lane_colours::kSeedHatch;
  uint32_t text = lane_colours::kText;     // the chord names on the segments
  uint32_t nowText = lane_colours::kText;  // the chord, key and next, on the view's own colour
  uint32_t now = lane_colours::kNow;
  uint32_t segmentA = lane_colours::kSegmentA;
  uint32_t segmentB = lane_colours::kSegmentB;
  uint32_t segmentLine = lane_colours::kSegmentLine;

  friend bool operator==(const LaneColourSet&, const LaneColourSet&) = default;
};

// What velk-render's picture and a light desktop show.
inline constexpr LaneColourSet kLightLaneColours{};

}  // namespace velk
