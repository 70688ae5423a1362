// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/ControllerMap.h"

#include <algorithm>
#include <sstream>

#include "composition/Names.h"
#include "midi/MidiBytes.h"

namespace velk {
namespace {

// A button's controller presses it when its value rises from below this to this or above.
constexpr int kButtonMiddle = 64;

// Inclusive, whichever of a and b is larger.
bool Between(int x, int a, int b) { return std::min(a, b) <= x && x <= std::max(a, b); }

}  // namespace

std::optional<ControlSource> SourceOf(const MidiInputMessage& m) {
  if (m.status < kNoteOff || m.status > kLastChannelStatus) return std::nullopt;
  if (KindOf(m.status) == kControlChange) return ControlSource{false, ChannelOf(m.status), m.data1};
  if (StartsNote(m.status, m.data2)) return ControlSource{true, ChannelOf(m.status), m.data1};
  return std::nullopt;
}

std::string SourceName(const ControlSource& s) {
  // Channels are shown counted from 1; for a key, number % 12 names the note and number / 12 gives
  // its octave, so 60 reads as octave 5.
  const std::string channel = ", channel " + std::to_string(s.channel + 1);
  if (!s.note) return "Controller " + std::to_string(s.number) + channel;
  return "Key " + std::string(NoteName(s.number % 12)) + std::to_string(s.number / 12) + channel;
}

bool ControllerMap::TakeLearn(const MidiInputMessage& message) {
  if (!learning_) return false;
  const std::optional<ControlSource> source = SourceOf(message);
  if (!source) return false;
  Map(*learning_, *source);
  // Map has just appended the new mapping at the back; storing the controller's present value
  // keeps a button whose controller already sits above 64 from being pressed at once.
  if (!source->note) mappings_.back().lastValue = message.data2;
  learning_.reset();
  return true;
}

void ControllerMap::Map(const ControlTarget& target, const ControlSource& source) {
  // Dropping any mapping of either the target or the source keeps one source per control; the new
  // mapping starts with no pick-up state.
  std::erase_if(mappings_, [&](const Mapping& m) { return m.target == target || m.source == source; });
  Mapping m;
  m.target = target;
  m.source = source;
  mappings_.push_back(m);
}

ControllerMap::Mapping* ControllerMap::Find(const ControlTarget& target) {
  for (Mapping& m : mappings_)
    if (m.target == target) return &m;
  return nullptr;
}

std::optional<ControllerMap::Action> ControllerMap::Route(const MidiInputMessage& message) {
  const std::optional<ControlSource> source = SourceOf(message);
  if (!source) return std::nullopt;
  for (Mapping& m : mappings_) {
    if (!(m.source == *source)) continue;
    const int value = message.data2;
    // A knob gets the raw value; a key presses its button on each note start; a controller presses
    // only on crossing, e.g. last 30 then 70 presses, then 100 does not.
    if (!m.target.IsButton()) return Action{m.target, false, value};
    if (source->note) return Action{m.target, true, 0};
    const bool pressed = m.lastValue < kButtonMiddle && value >= kButtonMiddle;
    m.lastValue = value;
    if (pressed) return Action{m.target, true, 0};
    return std::nullopt;
  }
  return std::nullopt;
}

bool ControllerMap::PickUp(const ControlTarget& target, int wanted, int current) {
  Mapping* m = Find(target);
  if (!m) return false;
  // The control is no longer where the knob left it, so it was moved by other means and must be
  // picked up again.
  if (m->engaged && m->setTo && current != *m->setTo) m->engaged = false;
  if (!m->engaged)
    m->engaged = current == wanted || (m->lastWanted && Between(current, *m->lastWanted, wanted));
  m->lastWanted = wanted;
  return m->engaged;
}

void ControllerMap::Moved(const ControlTarget& target, int now) {
  if (Mapping* m = Find(target)) m->setTo = now;
}

void ControllerMap::Forget(const ControlTarget& target) {
  std::erase_if(mappings_, [&](const Mapping& m) { return m.target == target; });
  // Also stops learning for the target being forgotten.
  if (learning_ && *learning_ == target) learning_.reset();
}

std::string ControllerMap::Name(const ControlTarget& target) const {
  for (const Mapping& m : mappings_)
    if (m.target == target) return SourceName(m.source);
  return {};
}

std::vector<std::string> ControllerMap::Lines() const {
  std::vector<std::string> lines;
  for (const Mapping& m : mappings_)
    lines.push_back(m.target.Key() + " = " + (m.source.note ? "note " : "cc ") +
                    std::to_string(m.source.channel + 1) + " " + std::to_string(m.source.number));
  return lines;
}

void ControllerMap::SetLines(const std::vector<std::string>& lines) {
  // Every line goes through Map, so when two lines name the same target or source the later one
  // wins.
  mappings_.clear();
  for (const std::string& line : lines) {
    const size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    const std::optional<ControlTarget> target = ControlTarget::FromKey(line.substr(0, equals));
    std::istringstream in(line.substr(equals + 3));
    std::string kind, rest;
    int channel = 0, number = 0;
    // Extra words after the number skip the line; the channel is stored counted from 0.
    if (!target || !(in >> kind >> channel >> number) || (in >> rest)) continue;
    if ((kind != "cc" && kind != "note") || channel < 1 || channel > 16 || number < 0 ||
        number > kMaxDataByte)
      continue;
    Map(*target, ControlSource{kind == "note", channel - 1, number});
  }
}

std::vector<std::pair<ControlTarget, std::string>> ControllerMap::Mappings() const {
  std::vector<std::pair<ControlTarget, std::string>> out;
  for (const Mapping& m : mappings_) out.emplace_back(m.target, SourceName(m.source));
  return out;
}

}  // namespace velk
