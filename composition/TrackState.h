// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One track of a composition as it plays: what the user set, the seed melody as last parsed and
// the generator that continues it. The window's track panel shows and edits one; velk-render
// holds one per track of a loaded file.
//
// Thread: its composition model's owner thread (the window's, velk-render's) edits it, holding the
// tracks' lock for every write; the thread that fills the transport's blocks (the player thread
// while playing) reads the settings and runs the generator under the same lock. The owner thread,
// the only writer, may read without it.

#include <string>
#include <string_view>

#include "composition/TrackSettings.h"
#include "engine/NoteList.h"
#include "engine/TrackGenerator.h"

namespace velk {

class HarmonyTable;
class LiveChord;

struct TrackState {
  // The generator fits its pitches to harmony, or to liveChord while one is played.
  explicit TrackState(const HarmonyTable* harmony = nullptr, const LiveChord* liveChord = nullptr) {
    generator.harmony = harmony;
    generator.liveChord = liveChord;
  }
  TrackState(const TrackState&) = delete;
  TrackState& operator=(const TrackState&) = delete;

  TrackSettings settings;
  CNoteList seed;  // the seed as last parsed successfully
  CTrackGenerator generator;
  // Heard alone with the other soloed tracks while the rest play on unheard: how the user
  // listens to a track, not part of the composition (never saved, never undone).
  bool solo = false;

  // Parses a seed melody text; when it parses, the weights in use follow the seed (a text that
  // does not parse leaves the seed with the notes before the faulty token, the weights in use as
  // they were, and says why in message).
  bool ParseSeed(std::string_view text, std::string* message = nullptr);
  // Before the first block of a play; false: the track stays silent (see ApplySettings).
  bool Apply();
};

}  // namespace velk
