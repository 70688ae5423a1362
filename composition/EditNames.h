// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an edit is called where the user sees it (Edit > Undo "Track 2 Volume"), and the names of
// a track's sliders, which a screen reader says too.

#include <string>

#include "files/Composition.h"

namespace velk {

// "Volume", "Chord bias", ... "Velocity noise", then "Weight 0".."Weight 15".
std::string SliderName(int k);

// The edit that led from before to after, named for the user: "Tempo", "Scales", "Track 2 Seed",
// "Track 2 Volume", "Track 2 Setup", "Add Track", "Delete Track", "Move Track". Tracks are named
// by their channel, as their panels are.
std::string EditName(const Composition& before, const Composition& after);

}  // namespace velk
