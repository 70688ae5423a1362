// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The undo history of a composition: snapshots before and after each edit. Successive edits of
// the same control (a slider dragged, a text typed) make one step; a check box, a track's setup
// or tracks coming, going or moving are steps of their own. The step where the composition was
// last saved is "clean": back there, nothing is unsaved.
//
// Thread: the composition model's owner thread.

#include <optional>
#include <string>
#include <vector>

#include "files/Composition.h"

namespace velk {

// What an edit changed, as a key: "t2 slider 5", "t0 seed", "tempo"... Empty when tracks came or
// went or moved, which never merges.
std::string ChangeKey(const Composition& before, const Composition& after);

class CompositionHistory {
 public:
  // Starts over from c: nothing to undo or redo, clean.
  void Reset(const Composition& c);
  // Records an edit that led from the last snapshot to now; false when nothing changed.
  bool Record(const Composition& now);
  // The next edit is a step of its own, even one of the same control as the last (a text
  // written whole from what was played, not typed).
  void Seal() { sealed_ = true; }
  // The composition to show for an undo or a redo, or nothing when there is none.
  std::optional<Composition> Undo();
  std::optional<Composition> Redo();
  // After an undo or a redo has been shown: what is shown now, as the next edit starts from it.
  void Resync(const Composition& now) { snapshot_ = now; }
  bool canUndo() const { return index_ > 0; }
  bool canRedo() const { return index_ < steps_.size(); }
  // The edit an undo or a redo would take back or make again, named for the user; "" when none.
  std::string undoName() const;
  std::string redoName() const;

  // What is shown now is what the file holds.
  void SetClean();
  bool clean() const { return clean_ && *clean_ == index_; }

 private:
  struct Step {
    Composition before, after;
    std::string key;
  };
  std::vector<Step> steps_;
  size_t index_ = 0;              // steps done
  std::optional<size_t> clean_ = 0;  // steps done when saved; none once that step is gone
  Composition snapshot_;          // what the last step left
  bool sealed_ = false;
};

}  // namespace velk
