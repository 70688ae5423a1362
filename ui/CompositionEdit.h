// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One step of the undo history: the composition before and after an edit. Undo and redo show the
// one or the other; successive edits of the same control (a slider dragged, a text typed) make one
// step.
//
// Thread: the user-interface thread.

#include <QUndoCommand>

#include <functional>
#include <string>

#include "files/Composition.h"

namespace velk {

// What an edit changed, as a key: "t2 slider 5", "t0 seed", "tempo"... Empty when tracks came or
// went or moved, which never merges.
std::string ChangeKey(const Composition& before, const Composition& after);

class CompositionEdit : public QUndoCommand {
 public:
  using Restore = std::function<void(const Composition&)>;
  // restore shows a composition, as the frame does for undo and redo.
  CompositionEdit(Restore restore, Composition before, Composition after);

  void undo() override;
  void redo() override;
  int id() const override { return 1; }
  bool mergeWith(const QUndoCommand* other) override;

 private:
  Restore restore_;
  Composition before_, after_;
  std::string key_;
  bool done_ = true;  // the edit is on screen already when the step is pushed
};

}  // namespace velk
