// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI learn: which controller (or key) moves which control, learned from the next one moved,
// and kept as lines of the user's settings ("track 0 slider 3 = cc 1 21"). One source moves one
// control and one control is moved by one source: learning either again moves the mapping.
//
// A knob picks its control up: while its value disagrees with the control's it moves nothing,
// until it reaches or crosses the control's value; a control moved by other means (the mouse)
// is picked up again the same way. A button-like control is pressed by a key, or by a controller
// going from below 64 to 64 or above.
//
// Thread: one at a time (PlayAlong::Apply, on the model's owner thread).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "composition/ControlTarget.h"
#include "midi/MidiInputMessage.h"

namespace velk {

struct ControlSource {
  bool note = false;  // a key (note-on), else a controller
  int channel = 0;    // 0..15
  int number = 0;     // controller or note number

  bool operator==(const ControlSource&) const = default;
};

class ControllerMap {
 public:
  void Learn(const ControlTarget& target) { learning_ = target; }
  void CancelLearn() { learning_.reset(); }
  std::optional<ControlTarget> learning() const { return learning_; }

  // While learning, a controller (any value) or a note-on is learned for the target: true when
  // message was taken that way.
  bool TakeLearn(const MidiInputMessage& message);

  struct Action {
    ControlTarget target;
    bool press = false;  // a button-like control is pressed
    int value = 0;       // else the knob's value, 0..127
  };
  // What a mapped controller or key does; nothing when it moves no control (or a button's
  // controller did not go past its middle).
  std::optional<Action> Route(const MidiInputMessage& message);

  // A knob asks to set target to wanted while it is at current (both on the control's own
  // scale): whether it may, by the pick-up rule. After moving it, say where the control ended
  // (Moved), so that a move by other means is told apart.
  bool PickUp(const ControlTarget& target, int wanted, int current);
  void Moved(const ControlTarget& target, int now);

  void Forget(const ControlTarget& target);
  void ForgetAll() { mappings_.clear(); }
  // "Controller 21, channel 1" or "Key C5, channel 10"; "" when nothing moves target.
  std::string Name(const ControlTarget& target) const;
  std::vector<std::string> Lines() const;
  // Lines that cannot be read are skipped.
  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::pair<ControlTarget, std::string>> Mappings() const;
  size_t size() const { return mappings_.size(); }

 private:
  struct Mapping {
    ControlTarget target;
    ControlSource source;
    int lastValue = 0;                // the controller's last value, for a button's middle
    std::optional<int> lastWanted;    // where the knob last asked the control to be
    std::optional<int> setTo;         // where the knob last left the control
    bool engaged = false;             // picked up
  };
  void Map(const ControlTarget& target, const ControlSource& source);
  Mapping* Find(const ControlTarget& target);

  std::optional<ControlTarget> learning_;
  std::vector<Mapping> mappings_;
};

// The source of a note-on or controller message; nothing for any other message (a note-on of
// velocity 0 ends a note: nothing).
std::optional<ControlSource> SourceOf(const MidiInputMessage& message);
std::string SourceName(const ControlSource& source);

}  // namespace velk
