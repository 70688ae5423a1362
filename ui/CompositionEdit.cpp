// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CompositionEdit.h"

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

CompositionEdit::CompositionEdit(Restore restore, Composition before, Composition after)
    : restore_(std::move(restore)), before_(std::move(before)), after_(std::move(after)),
      key_(ChangeKey(before_, after_)) {
  setText(QStringLiteral("Edit"));
}

void CompositionEdit::undo() { restore_(before_); }

void CompositionEdit::redo() {
  // QUndoStack::push calls redo at once; the edit itself has already been made on screen.
  if (done_) {
    done_ = false;
    return;
  }
  restore_(after_);
}

bool CompositionEdit::mergeWith(const QUndoCommand* other) {
  const auto* next = static_cast<const CompositionEdit*>(other);
  // Checkbox or setup changes are steps of their own; a drag or typing is one step.
  if (key_.empty() || key_ != next->key_ || key_.find("setup") != std::string::npos) return false;
  after_ = next->after_;
  return true;
}

}  // namespace velk
