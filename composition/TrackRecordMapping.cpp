#include "composition/TrackRecordMapping.h"

#include <algorithm>

namespace velk {

TrackSettings SettingsOf(const TrackRecord& r) {
  TrackSettings s;
  s.channel = std::clamp(r.channel, 0, kMidiChannels - 1);
  s.program = std::clamp(r.program, 0, 127);
  s.mute = r.mute;
  s.autoNormalize = r.autoNormalize;
  s.barBound = r.barBound;
  s.seedLoop = r.seedLoop;
  s.rawFeedback = r.rawFeedback;
  s.firstRange = r.firstRange;
  s.secondRange = r.secondRange;
  for (int k = 0; k < kParameterSliderCount; ++k)
    s.sliders[static_cast<size_t>(k)] = ClampSliderPosition(r.sliders[static_cast<size_t>(k)]);
  for (int j = 0; j < kWeightSliderCount; ++j)
    s.sliders[static_cast<size_t>(WeightSlider(j))] = WeightPosition(r.weights[static_cast<size_t>(j)]);
  return s;
}

TrackRecord RecordOf(const TrackSettings& s, const std::string& seedText) {
  TrackRecord r;
  r.channel = s.channel;
  r.program = s.program;
  r.volumeCopy = s.volume();
  r.mute = s.mute;
  r.autoNormalize = s.autoNormalize;
  r.barBound = s.barBound;
  r.seedLoop = s.seedLoop;
  r.rawFeedback = s.rawFeedback;
  r.firstRange = s.firstRange;
  r.secondRange = s.secondRange;
  for (int k = 0; k < kParameterSliderCount; ++k)
    r.sliders[static_cast<size_t>(k)] = s.sliders[static_cast<size_t>(k)];
  r.seedText = seedText;
  for (int j = 0; j < kWeightSliderCount; ++j)
    r.weights[static_cast<size_t>(j)] = WeightValue(s.sliders[static_cast<size_t>(WeightSlider(j))]);
  return r;
}

}  // namespace velk
