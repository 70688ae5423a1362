// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bringing a track panel's settings into its generator: all at once before playing, or the
// options and pitch range as soon as they change.

#include <cstdint>

#include "composition/TrackSettings.h"

namespace velk {

class CNoteList;
class CTrackGenerator;

// Before the first block of a play: a track with an empty seed is made silent (false); otherwise
// the generator starts over from the seed and takes the 16 weights and the eight parameters from
// the sliders (true). The seed is the one last parsed, not the seed box's current text. Options
// and pitch range are left alone: they are written whenever they change.
bool ApplySettings(const TrackSettings& settings, const CNoteList& seed,
                   CTrackGenerator& generator);

struct PitchBounds {
  int32_t lowPitch;
  int32_t highPitch;
};

// The range bars may cross: the lower position is the low pitch whichever bar holds it.
PitchBounds PitchRange(int32_t first, int32_t second);

// Writes the range bars' pitch range into the generator, limited to playable pitches (a damaged
// file can hold any positions; its labels then read "ERR").
void WritePitchRange(const TrackSettings& settings, CTrackGenerator& generator);

// Bar Bound, Seed Loop, Raw Feedback and the pitch range: what the panel writes into the
// generator as soon as it changes, for instance once a composition has been loaded.
void WriteOptions(const TrackSettings& settings, CTrackGenerator& generator);

}  // namespace velk
