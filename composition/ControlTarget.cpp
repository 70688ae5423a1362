// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/ControlTarget.h"

#include <sstream>

namespace velk {

// The track prefix is built for every kind but only the three track kinds use it; tempo, play and
// prepare keys carry no track number.
std::string ControlTarget::Key() const {
  const std::string t = "track " + std::to_string(track);
  switch (kind) {
    case Kind::kTempo: return "tempo";
    case Kind::kPlayStop: return "play";
    case Kind::kPrepareHarmony: return "prepare";
    case Kind::kSlider: return t + " slider " + std::to_string(slider);
    case Kind::kMute: return t + " mute";
    case Kind::kPrepareTrack: return t + " prepare";
  }
  // Reached only for a kind value outside the enum, giving an empty key.
  return {};
}

std::optional<ControlTarget> ControlTarget::FromKey(const std::string& key) {
  if (key == "tempo") return ControlTarget{Kind::kTempo};
  if (key == "play") return ControlTarget{Kind::kPlayStop};
  if (key == "prepare") return ControlTarget{Kind::kPrepareHarmony};
  // Any other key must read "track N what", with N not negative; "track 3 slider 0" gives kSlider,
  // track 3, slider 0.
  std::istringstream in(key);
  std::string word, what, rest;
  int track = -1;
  if (!(in >> word >> track >> what) || word != "track" || track < 0) return std::nullopt;
  // Starts as a mute target; the slider and prepare words overwrite the kind.
  ControlTarget target{Kind::kMute, track};
  if (what == "slider") {
    if (!(in >> target.slider) || target.slider < 0) return std::nullopt;
    target.kind = Kind::kSlider;
  } else if (what == "prepare") {
    target.kind = Kind::kPrepareTrack;
  } else if (what != "mute") {
    return std::nullopt;
  }
  // A trailing word rejects the whole key, so "track 3 mute x" gives nothing.
  if (in >> rest) return std::nullopt;
  return target;
}

}  // namespace velk
