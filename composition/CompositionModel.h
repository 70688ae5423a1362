// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A composition as it plays and as it is edited: the tracks (each a track state and its seed
// text as typed), the harmony (table and scales text), the tempo, the undo history and whether
// anything is unsaved. The window shows one and sends it every edit; velk-render plays one; a
// MIDI controller, a chord played or a plugin host would change a composition through it too.
//
// Nothing here shows a message: loading, a seed or a scales text that does not parse return what
// went wrong, track messages already beginning with "Track N: ", and the caller tells the user.
//
// Threads: every edit and every read of the settings runs on one owner thread (the window's, or
// velk-render's); a change that comes from elsewhere (a controller's thread) is handed to the
// owner thread first. The player reads the tracks and the harmony on its own thread, holding
// Lock(); an edit holds it only while it copies already-parsed results and settings into the
// track states, never while parsing, calling an observer or telling anything.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "composition/CompositionHistory.h"
#include "composition/PanelScroll.h"
#include "composition/TrackStateTracks.h"
#include "files/Composition.h"
#include "harmony/HarmonyTable.h"
#include "harmony/LiveChord.h"

namespace velk {

// What went wrong, in the order it happened; empty when all went well.
using Messages = std::vector<std::string>;

// The one place a track's message says which track it is about, as its panel is labelled.
std::string TrackMessage(int channel, const std::string& message);

// Told of every change, after it has been made and the tracks' lock let go, on the owner thread.
class CompositionObserver {
 public:
  virtual ~CompositionObserver() = default;
  // Tracks are about to come, go or move: whatever reads them by position must stop (the player).
  virtual void TracksWillChange() {}
  // Tracks came, went or moved: every position may hold another track now.
  virtual void TracksChanged() {}
  // Track i's settings or seed text changed.
  virtual void TrackChanged(int) {}
  virtual void HarmonyChanged() {}
  virtual void TempoChanged() {}
  // Undo, redo or the unsaved state may have changed.
  virtual void HistoryChanged() {}
  // The player started or stopped: tracks may come, go and move only while it is stopped.
  virtual void TrackEditingEnabled(bool) {}
};

class CompositionModel : public TrackStateTracks {
 public:
  CompositionModel();
  ~CompositionModel() override;
  CompositionModel(const CompositionModel&) = delete;
  CompositionModel& operator=(const CompositionModel&) = delete;

  void AddObserver(CompositionObserver* observer);
  void RemoveObserver(CompositionObserver* observer);

  // --- Whole compositions -----------------------------------------------------------------
  // Takes a composition as a file gives it: the scales text and each seed are parsed, options
  // reach the generators at once. The history starts over, nothing unsaved. Without a scales
  // text (older files) the harmony stays as it is.
  Messages Take(const Composition& composition);
  // The composition as a file would store it now.
  Composition ToComposition() const;
  struct LoadResult {
    bool read = false;     // false: the file could not be read and nothing changed
    Messages messages;     // when not read, the reader's one message
  };
  LoadResult Load(const std::string& path);
  // Writes the file; "" when done (nothing unsaved then), else why not.
  std::string Save(const std::string& path);
  // A new composition: one track, the harmony and tempo kept, the history started over.
  void New();

  // --- History ---------------------------------------------------------------------------
  Messages Undo();
  Messages Redo();
  bool canUndo() const { return history_.canUndo(); }
  bool canRedo() const { return history_.canRedo(); }
  // "Track 2 Volume", "Tempo"...: what Undo and Redo would do; "" when nothing.
  std::string undoName() const { return history_.undoName(); }
  std::string redoName() const { return history_.redoName(); }
  bool modified() const { return marked_ || !history_.clean(); }
  // Marks unsaved changes that no step holds (true), or what is shown as saved (false).
  void SetModified(bool modified);

  // --- Tempo and harmony -----------------------------------------------------------------
  int32_t speed() const { return speed_; }
  // A stored speed; 0 or less (a damaged file) is the default.
  void SetSpeed(int32_t speed);
  // Tempo 20..400 (limited): the speed whose tempo is nearest (see TempoSpeed.h).
  void SetTempo(int tempo);
  const HarmonyTable& harmony() const { return harmony_; }
  const std::string& scalesText() const { return scalesText_; }
  // The scales text as typed: kept, not parsed (what Prepare parses).
  void EditScalesText(std::string text);
  // Parses the scales text into the harmony; "" when it parsed, else why not (the table then
  // holds what the parser left).
  std::string PrepareScales();
  // Both at once, as loading does.
  std::string SetScalesText(std::string text);
  // A chord played live: while it is set, every track's generator fits its notes to it instead
  // of the harmony. Set and cleared from any thread (it never waits).
  LiveChord& liveChord() { return liveChord_; }

  // --- Tracks ----------------------------------------------------------------------------
  // A new track at the end on the lowest free channel; its position, or -1 when full.
  int AddTrack();
  void DeleteTrack(int i);
  void MoveTrackUp(int i);
  void MoveTrackDown(int i);
  // The position of the first track on channel, or -1.
  int IndexOfChannel(int channel) const;
  // The position of the track whose state this is, or -1.
  int IndexOf(const TrackState* state) const;

  const TrackSettings& settings(int i) const { return State(i).settings; }
  const std::string& seedText(int i) const { return tracks_[static_cast<size_t>(i)].seedText; }

  void SetChannel(int i, int channel);
  void SetProgram(int i, int program);
  void SetRange(int i, int first, int second);
  void SetSlider(int i, int k, int position);
  // The option as given (loading, a controller).
  void SetOption(int i, TrackOption option, bool on);
  // Solo: while any track is soloed only soloed tracks are heard. Not an edit: the composition
  // and its history stay as they are. Every track's level changes, so every track is told.
  void SetSolo(int i, bool on);
  bool soloed(int i) const { return State(i).solo; }
  // The Auto box clicked: checking it normalises the weights first.
  void SetAutoNormalize(int i, bool on);
  // The seed text as typed: kept, not parsed (Prepare parses it).
  void EditSeedText(int i, std::string text);
  // Parses the seed text; "" when it parsed, else the message (the track's Prepare button asked,
  // so it names no track). A text that does not parse leaves the seed holding the notes before
  // the faulty token.
  std::string PrepareSeed(int i);
  // The same; false also for a text without notes, which leaves the seed as it was.
  bool PrepareSeed(int i, std::string* message);
  std::string SetSeedText(int i, std::string text);
  // Everything a file's record holds, as loading a track does.
  std::string SetTrack(int i, const TrackRecord& record);
  // The panel's bars, buttons and Auto box, by the panel's rules (composition/PanelScroll.h,
  // composition/Weights.h).
  ScrollStepResult ScrollSlider(int i, int k, ScrollCommand command, int32_t thumb);
  ScrollStepResult ScrollProgram(int i, ScrollCommand command, int32_t thumb);
  ScrollStepResult ScrollRange(int i, RangeBar bar, ScrollCommand command, int32_t thumb);
  void NormalizeWeights(int i, std::optional<int> held);
  // While playing: track i goes on from its seed as last parsed, as if it had just played it,
  // without starting over (a phrase captured from the keys); its sliders reach the generator as
  // Play would bring them.
  void ContinueFromSeed(int i);
  void ClearWeights(int i);

  // --- What the player reads -------------------------------------------------------------
  int TrackCount() const override { return static_cast<int>(tracks_.size()); }
  TrackState& State(int i) override { return *tracks_[static_cast<size_t>(i)].state; }
  const TrackState& State(int i) const override { return *tracks_[static_cast<size_t>(i)].state; }
  // Called by the player as it starts and stops (on the owner thread).
  void EnableTrackEditing(bool enable) override;

 private:
  struct Track {
    std::unique_ptr<TrackState> state;
    std::string seedText;
  };
  template <typename Change>
  void ChangeTrack(int i, Change change);
  std::string TakeTrack(Track& track, const TrackRecord& record);
  Messages Restore(const Composition& c);
  // Shows a step that Undo or Redo took from the history (none: nothing to do).
  Messages GoTo(const std::optional<Composition>& step);
  Messages ReplaceTracks(const std::vector<TrackRecord>& records);
  void Edited();
  void Counted(const ScrollStepResult& r);
  template <typename Call>
  void Tell(Call call);
  bool Valid(int i) const { return i >= 0 && i < TrackCount(); }

  HarmonyTable harmony_;
  LiveChord liveChord_;  // before the tracks, whose generators point at it
  std::string scalesText_;
  std::vector<Track> tracks_;
  int32_t speed_ = kDefaultSpeed;
  CompositionHistory history_;
  bool marked_ = false;
  bool quiet_ = false;  // loading, undoing or redoing: no step of history
  std::vector<CompositionObserver*> observers_;
};

}  // namespace velk
