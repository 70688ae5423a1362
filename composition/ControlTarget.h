// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a MIDI controller can be learned to move: a control of the composition by what it is, not
// by the widget that shows it, so that the window, its tooltips and the user's settings name it
// the same way.

#include <optional>
#include <string>

namespace velk {

struct ControlTarget {
  enum class Kind {
    kTempo,           // the tempo bar
    kPlayStop,        // the console's Play/Stop
    kPrepareHarmony,  // the console's Prepare
    kSlider,          // track's slider (SliderIndex.h: kSliderVol is its volume)
    kMute,            // track's Mute
    kPrepareTrack,    // track's Prepare
  };
  Kind kind = Kind::kTempo;
  int track = -1;   // position in the list, for the track's controls
  int slider = -1;  // for kSlider

  // The name it is stored under: "tempo", "play", "prepare", "track 3 slider 0", "track 3 mute",
  // "track 3 prepare" (tracks and sliders counted from 0).
  std::string Key() const;
  static std::optional<ControlTarget> FromKey(const std::string& key);
  // A button-like control: a key, a pad or a controller going past its middle presses it.
  bool IsButton() const {
    return kind == Kind::kPlayStop || kind == Kind::kPrepareHarmony || kind == Kind::kMute ||
           kind == Kind::kPrepareTrack;
  }
  bool operator==(const ControlTarget& o) const {
    return kind == o.kind && track == o.track && slider == o.slider;
  }
};

}  // namespace velk
