// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/CompositionHistory.h"

#include "composition/EditNames.h"

#include <initializer_list>
#include <string_view>

namespace velk {

std::string ChangeKey(const Composition& a, const Composition& b) {
  if (a.tracks.size() != b.tracks.size()) return {};
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string.
  std::string key;
  auto add = [&key](std::initializer_list<std::string_view> parts) {
    if (!key.empty()) key.push_back(' ');
    for (std::string_view part : parts) key.append(part);
  };
  if (a.speed != b.speed) add({"tempo"});
  if (a.scalesText != b.scalesText) add({"scales"});
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    const TrackRecord& x = a.tracks[i];
    const TrackRecord& y = b.tracks[i];
    if (x.channel != y.channel) return {};
    if (x == y) continue;
    const std::string t = std::to_string(i);
    if (x.seedText != y.seedText) add({"t", t, " seed"});
    if (x.weights != y.weights) add({"t", t, " weights"});
    for (size_t k = 0; k < x.sliders.size(); ++k)
      if (x.sliders[k] != y.sliders[k]) add({"t", t, " slider ", std::to_string(k)});
    if (static_cast<const TrackSetup&>(x) != static_cast<const TrackSetup&>(y)) add({"t", t, " setup"});
  }
  return key;
}

void CompositionHistory::Reset(const Composition& c) {
  steps_.clear();
  index_ = 0;
  clean_ = 0;
  snapshot_ = c;
  sealed_ = false;
}

bool CompositionHistory::Record(const Composition& now) {
  if (now == snapshot_) return false;
  std::string key = ChangeKey(snapshot_, now);
  // Steps after the current one are gone; so is the clean state when it was among them.
  steps_.resize(index_);
  if (clean_ && *clean_ > index_) clean_.reset();
  // A drag or typing is one step, but never merged into the step the file holds: undoing back
  // to the saved composition must stay possible.
  const bool merge = !steps_.empty() && !key.empty() && steps_.back().key == key &&
                     key.find("setup") == std::string::npos && clean_ != index_ && !sealed_;
  sealed_ = false;
  if (merge) {
    steps_.back().after = now;
  } else {
    steps_.push_back({snapshot_, now, std::move(key)});
    ++index_;
  }
  snapshot_ = now;
  return true;
}

std::optional<Composition> CompositionHistory::Undo() {
  if (!canUndo()) return std::nullopt;
  snapshot_ = steps_[--index_].before;
  return snapshot_;
}

std::optional<Composition> CompositionHistory::Redo() {
  if (!canRedo()) return std::nullopt;
  snapshot_ = steps_[index_++].after;
  return snapshot_;
}

std::string CompositionHistory::undoName() const {
  return canUndo() ? EditName(steps_[index_ - 1].before, steps_[index_ - 1].after) : std::string();
}

std::string CompositionHistory::redoName() const {
  return canRedo() ? EditName(steps_[index_].before, steps_[index_].after) : std::string();
}

void CompositionHistory::SetClean() { clean_ = index_; }

}  // namespace velk
