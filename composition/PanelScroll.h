// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a scroll command on one of the panel's bars does to the settings and the generator. The
// window then marks the composition modified when the command counted and refreshes what it
// shows (value boxes, program box and instrument name, note labels).

#include <cstdint>

#include "composition/ScrollStep.h"
#include "composition/TrackSettings.h"

namespace velk {

class CTrackGenerator;

// Slider k moves and its value goes straight to where it belongs (Vol stays in the settings as
// the volume). With Auto on, moving weight j ends by normalising the weights around j, after j
// itself has reached the generator; the other weights reach it at the next apply.
ScrollStepResult ScrollSlider(TrackSettings& settings, int k, ScrollCommand command,
                              int32_t thumb, CTrackGenerator& generator);

// The program bar: a counted command sets the program; the window sends the program change.
ScrollStepResult ScrollProgramBar(TrackSettings& settings, ScrollCommand command, int32_t thumb);

enum class RangeBar { First, Second };

// A range bar moves and the pitch range reaches the generator at once.
ScrollStepResult ScrollRangeBar(TrackSettings& settings, RangeBar bar, ScrollCommand command,
                                int32_t thumb, CTrackGenerator& generator);

}  // namespace velk
