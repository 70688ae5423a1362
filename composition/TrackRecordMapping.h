// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one mapping between a track as the file stores it and a track's settings, both ways. The
// window's loader and saver and velk-render all go through it.

#include <string>

#include "composition/TrackSettings.h"
#include "files/Composition.h"

namespace velk {

// The settings a record asks for, each limited to what its control can hold (the range bars
// excepted: their labels show "ERR" for positions a damaged file holds). The weights in use
// are left at 0: they follow the seed once it is parsed.
TrackSettings SettingsOf(const TrackRecord& record);

// The record that stores settings and a seed melody text.
TrackRecord RecordOf(const TrackSettings& settings, const std::string& seedText);

}  // namespace velk
