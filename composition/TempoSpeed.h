// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tempo and the speed the file and the transport keep for it: whole milliseconds a tick,
// 15000 / tempo. Whole milliseconds give every tempo from 20 to 130 a speed of its own; above that
// they are too coarse (tempo 160 would be 93.75 ms a tick), so a tempo becomes the speed whose
// tempo is nearest, and the tempo shown is the one that speed plays. A speed read from a file is
// never changed: only tempos are turned into speeds.

#include <cstdint>

namespace velk {

// The tempo a speed plays, to the nearest whole tempo; 0 or less (a damaged file) is the default.
int TempoOfSpeed(int32_t speed);
// The speed of tempo (limited to 20..400): 15000 / tempo where that plays tempo, as always; else
// the speed whose tempo is nearest, never one faster than 400.
int32_t SpeedOfTempo(int tempo);
// Where a bar or a typed value asking for wanted lands from the tempo in force: the nearest tempo
// a speed plays, and when that is no move the asked way, the next tempo that way within the
// range (else current). So every step of the bar moves, also where tempos are far apart, and
// none moves the other way (an old file's 405 is above the range).
int TempoStep(int current, int wanted);

}  // namespace velk
