// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/TrackRecordMapping.h"

#include <algorithm>

namespace velk {

// The fields shared with the record (the TrackSetup base) are copied whole first; channel and
// program are then limited to what their controls can hold.
TrackSettings SettingsOf(const TrackRecord& r) {
  TrackSettings s;
  static_cast<TrackSetup&>(s) = r;
  s.channel = std::clamp(r.channel, 0, kMidiChannels - 1);
  s.program = std::clamp(r.program, 0, 127);
  // Parameter sliders are limited to the bar's range, and each weight slider at WeightSlider(j)
  // takes the position for the record's percent j.
  for (int k = 0; k < kParameterSliderCount; ++k)
    s.sliders[static_cast<size_t>(k)] = ClampSliderPosition(r.sliders[static_cast<size_t>(k)]);
  for (int j = 0; j < kWeightSliderCount; ++j)
    s.sliders[static_cast<size_t>(WeightSlider(j))] = WeightPosition(r.weights[static_cast<size_t>(j)]);
  return s;
}

TrackRecord RecordOf(const TrackSettings& s, const std::string& seedText) {
  TrackRecord r;
  static_cast<TrackSetup&>(r) = s;
  // The volume is derived from the slider (100 less its limited position), so slider 30 stores 70.
  r.volumeCopy = s.volume();
  for (int k = 0; k < kParameterSliderCount; ++k)
    r.sliders[static_cast<size_t>(k)] = s.sliders[static_cast<size_t>(k)];
  r.seedText = seedText;
  // This is the inverse of SettingsOf's weight mapping: percents from the weight sliders'
  // positions.
  for (int j = 0; j < kWeightSliderCount; ++j)
    r.weights[static_cast<size_t>(j)] = WeightValue(s.sliders[static_cast<size_t>(WeightSlider(j))]);
  return r;
}

}  // namespace velk
