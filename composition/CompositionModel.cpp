// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/CompositionModel.h"

#include "common/MessageService.h"
#include "composition/ApplySettings.h"
#include "composition/TrackRecordMapping.h"

namespace velk {

void CompositionModel::Take(const Composition& c) {
  speed_ = c.speed > 0 ? c.speed : kDefaultSpeed;
  if (c.hasScalesText) {
    scalesText_ = c.scalesText;
    std::string message;
    if (!harmony_.Parse(c.scalesText, &message)) ShowMessage(message);
  }
  tracks_.clear();
  for (const TrackRecord& r : c.tracks) {
    Track t{std::make_unique<TrackState>(&harmony_), r.seedText};
    t.state->settings = SettingsOf(r);
    t.state->ParseSeed(r.seedText);
    WriteOptions(t.state->settings, t.state->generator);
    tracks_.push_back(std::move(t));
  }
}

Composition CompositionModel::ToComposition() const {
  Composition c;
  c.speed = speed_;
  c.scalesText = scalesText_;
  for (const Track& t : tracks_) c.tracks.push_back(RecordOf(t.state->settings, t.seedText));
  return c;
}

}  // namespace velk
