// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/CompositionModel.h"

#include <algorithm>
#include <utility>

#include "common/CompositionLimits.h"
#include "composition/ApplySettings.h"
#include "composition/TrackRecordMapping.h"
#include "composition/TempoSpeed.h"
#include "composition/Weights.h"
#include "files/CompositionFile.h"

namespace velk {

// The number shown is the channel (0..15), not the track's index.
std::string TrackMessage(int channel, const std::string& message) {
  return "Track " + std::to_string(channel) + ": " + message;
}

namespace {

std::string Limited(std::string text, size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

}  // namespace

// History starts from the new model's own composition, so it begins clean with nothing to undo.
CompositionModel::CompositionModel() { history_.Reset(ToComposition()); }

CompositionModel::~CompositionModel() = default;

void CompositionModel::AddObserver(CompositionObserver* observer) { observers_.push_back(observer); }

// Every entry equal to observer is erased, so one added twice goes at once.
void CompositionModel::RemoveObserver(CompositionObserver* observer) {
  std::erase(observers_, observer);
}

template <typename Call>
void CompositionModel::Tell(Call call) {
  // A copy: an observer may stop observing while it is told.
  const std::vector<CompositionObserver*> observers = observers_;
  for (CompositionObserver* observer : observers) call(*observer);
}

void CompositionModel::Edited() {
  // While quiet_ is set (inside Take and Restore), nothing is recorded; observers hear
  // HistoryChanged only when Record saw a difference.
  if (quiet_) return;
  if (history_.Record(ToComposition())) Tell([](CompositionObserver& o) { o.HistoryChanged(); });
}

template <typename Change>
void CompositionModel::ChangeTrack(int i, Change change) {
  // An invalid index does nothing. The change runs under the tracks lock, and observers are told
  // only after the lock is released, then the edit is recorded.
  if (!Valid(i)) return;
  {
    const TracksLock hold = Lock();
    change(*tracks_[static_cast<size_t>(i)].state);
  }
  Tell([i](CompositionObserver& o) { o.TrackChanged(i); });
  Edited();
}

// --- Whole compositions ----------------------------------------------------------------------

Messages CompositionModel::Take(const Composition& c) {
  // quiet_ keeps each setter from making its own step. The history is then reset, so a loaded
  // composition can't be undone back to the one before it.
  const bool was = std::exchange(quiet_, true);
  Messages messages;
  SetSpeed(c.speed);
  // Without scales text, the current scales text and harmony stay as they were.
  if (c.hasScalesText)
    if (std::string message = SetScalesText(c.scalesText); !message.empty())
      messages.push_back(std::move(message));
  for (std::string& message : ReplaceTracks(c.tracks)) messages.push_back(std::move(message));
  quiet_ = was;
  history_.Reset(ToComposition());
  marked_ = false;
  Tell([](CompositionObserver& o) { o.HistoryChanged(); });
  return messages;
}

Composition CompositionModel::ToComposition() const {
  Composition c;
  c.speed = speed_;
  c.scalesText = scalesText_;
  // Each track's record holds the seed text as typed, not the seed last parsed.
  for (const Track& t : tracks_) c.tracks.push_back(RecordOf(t.state->settings, t.seedText));
  return c;
}

CompositionModel::LoadResult CompositionModel::Load(const std::string& path) {
  ReadResult read = LoadCompositionFile(path);
  // A failed read leaves the model untouched and gives the reader's message alone.
  if (!read.ok) return {false, {read.message}};
  return {true, Take(read.composition)};
}

std::string CompositionModel::Save(const std::string& path) {
  const SaveResult saved = SaveCompositionFile(path, ToComposition());
  if (!saved.ok) return saved.message;
  // Only a successful save marks the shown composition clean.
  SetModified(false);
  return {};
}

void CompositionModel::New() {
  // Keeps the current speed and gives empty scales text, which is parsed (true), and one default
  // track.
  Take(Composition{speed_, true, std::string(), {TrackRecord{}}});
}

// --- History ---------------------------------------------------------------------------------

Messages CompositionModel::Undo() { return GoTo(history_.Undo()); }

Messages CompositionModel::Redo() { return GoTo(history_.Redo()); }

Messages CompositionModel::GoTo(const std::optional<Composition>& step) {
  if (!step) return {};
  Messages messages = Restore(*step);
  // Resynced with what the model now shows rather than the step itself, so the next Record
  // compares against the actual state.
  history_.Resync(ToComposition());
  Tell([](CompositionObserver& o) { o.HistoryChanged(); });
  return messages;
}

void CompositionModel::SetModified(bool modified) {
  // Marking modified only sets marked_; the history is untouched.
  if (!modified) {
    // Saved: what is shown now is what the file holds.
    history_.Resync(ToComposition());
    history_.SetClean();
  }
  marked_ = modified;
  Tell([](CompositionObserver& o) { o.HistoryChanged(); });
}

// Shows c: only what differs is set again, so that an undo while playing changes only the edited
// track; tracks that came, went or moved are all built again (the player stops first).
Messages CompositionModel::Restore(const Composition& c) {
  const bool was = std::exchange(quiet_, true);
  Messages messages;
  // Tracks count as the same only when their number and each channel in order match; swapping
  // tracks on channels 0 and 1 rebuilds them all.
  bool sameTracks = c.tracks.size() == tracks_.size();
  for (size_t i = 0; sameTracks && i < c.tracks.size(); ++i)
    sameTracks = c.tracks[i].channel == tracks_[i].state->settings.channel;
  if (!sameTracks) {
    messages = ReplaceTracks(c.tracks);
  } else {
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      Track& t = tracks_[i];
      // Unchanged tracks are skipped, so their generators go on undisturbed.
      if (RecordOf(t.state->settings, t.seedText) == c.tracks[i]) continue;
      if (std::string message = TakeTrack(t, c.tracks[i]); !message.empty())
        messages.push_back(std::move(message));
      Tell([i](CompositionObserver& o) { o.TrackChanged(static_cast<int>(i)); });
    }
  }
  // The scales are parsed again only when their text differs, and the speed is set only when it
  // differs.
  if (c.scalesText != scalesText_)
    if (std::string message = SetScalesText(c.scalesText); !message.empty())
      messages.push_back(std::move(message));
  if (c.speed != speed_) SetSpeed(c.speed);
  quiet_ = was;
  return messages;
}

// A track as a file's record gives it. The seed is parsed before the lock; under it, only what
// has been made is moved in.
std::string CompositionModel::TakeTrack(Track& t, const TrackRecord& record) {
  TrackState& state = *t.state;
  // A seed of 20 notes uses 16 weights, because weightsInUse is capped at kWeightSliderCount.
  TrackSettings settings = SettingsOf(record);
  // A seed that does not parse leaves the weights in use as they were.
  settings.weightsInUse = state.settings.weightsInUse;
  CNoteList parsed = state.seed;
  std::string message;
  if (parsed.ParseSeed(record.seedText, &message))
    settings.weightsInUse = std::min(parsed.count(), kWeightSliderCount);
  // Limited before the lock, so only swaps and generator writes happen under it.
  std::string seedText = Limited(record.seedText, kMaxSeedTextLength);
  {
    const TracksLock hold = Lock();
    state.settings = settings;
    std::swap(state.seed, parsed);
    std::swap(t.seedText, seedText);
    // Options, pitch range and slider values from H on go to the generator; volume is not written.
    WriteOptions(state.settings, state.generator);
    // While playing (an undo), the generator hears the restored sliders at once, as if moved.
    for (int k = kSliderH; k < kSliderCount; ++k)
      WriteSliderValue(k, state.settings.sliders[static_cast<size_t>(k)], state.generator);
  }
  return message.empty() ? message : TrackMessage(settings.channel, message);
}

Messages CompositionModel::ReplaceTracks(const std::vector<TrackRecord>& records) {
  Tell([](CompositionObserver& o) { o.TracksWillChange(); });
  std::vector<Track> made;
  Messages messages;
  for (const TrackRecord& record : records) {
    // Records beyond kMaxTracks are dropped without a message.
    if (made.size() == static_cast<size_t>(kMaxTracks)) break;
    // Each new track is built outside the lock, sharing the model's harmony and live chord.
    Track t{std::make_unique<TrackState>(&harmony_, &liveChord_), std::string()};
    if (std::string message = TakeTrack(t, record); !message.empty())
      messages.push_back(std::move(message));
    made.push_back(std::move(t));
  }
  {
    const TracksLock hold = Lock();
    // The old tracks end up in made and are destroyed on return, after the lock is released.
    std::swap(tracks_, made);
  }
  Tell([](CompositionObserver& o) { o.TracksChanged(); });
  return messages;
}

// --- Tempo and harmony -----------------------------------------------------------------------

void CompositionModel::SetSpeed(int32_t speed) {
  // A speed of zero or below becomes kDefaultSpeed.
  speed_ = speed > 0 ? speed : kDefaultSpeed;
  Tell([](CompositionObserver& o) { o.TempoChanged(); });
  Edited();
}

void CompositionModel::SetTempo(int tempo) { SetSpeed(SpeedOfTempo(tempo)); }

void CompositionModel::EditScalesText(std::string text) {
  // Only stores the text; the harmony stays as it was until PrepareScales.
  scalesText_ = Limited(std::move(text), kMaxScalesTextLength);
  Edited();
}

std::string CompositionModel::PrepareScales() {
  HarmonyTable parsed;
  std::string message;
  // Parsed outside the lock; the result replaces the harmony even when a message is returned.
  parsed.Parse(scalesText_, &message);
  {
    // The generators read the harmony as the player fills its blocks.
    const TracksLock hold = Lock();
    std::swap(harmony_, parsed);
  }
  Tell([](CompositionObserver& o) { o.HarmonyChanged(); });
  return message;
}

std::string CompositionModel::SetScalesText(std::string text) {
  scalesText_ = Limited(std::move(text), kMaxScalesTextLength);
  std::string message = PrepareScales();
  Edited();
  return message;
}

// --- Tracks ----------------------------------------------------------------------------------

int CompositionModel::AddTrack() {
  if (TrackCount() >= kMaxTracks) return -1;
  int channel = 0;
  while (channel < 15 && IndexOfChannel(channel) >= 0) ++channel;
  if (IndexOfChannel(channel) >= 0) channel = 0;
  // The player stops first: a new generator seeds the random source the player draws from.
  Tell([](CompositionObserver& o) { o.TracksWillChange(); });
  Track t{std::make_unique<TrackState>(&harmony_, &liveChord_), std::string()};
  TrackState& state = *t.state;
  state.settings.channel = channel;
  // A new track gets cleared weights and no seed.
  velk::ClearWeights(state.settings);
  WriteOptions(state.settings, state.generator);
  {
    const TracksLock hold = Lock();
    tracks_.push_back(std::move(t));
  }
  Tell([](CompositionObserver& o) { o.TracksChanged(); });
  Edited();
  return TrackCount() - 1;
}

void CompositionModel::DeleteTrack(int i) {
  if (!Valid(i)) return;
  Tell([](CompositionObserver& o) { o.TracksWillChange(); });
  // The removed track is kept in gone, so it is destroyed only after the lock is released and
  // observers are told.
  Track gone;
  {
    const TracksLock hold = Lock();
    gone = std::move(tracks_[static_cast<size_t>(i)]);
    tracks_.erase(tracks_.begin() + i);
  }
  Tell([](CompositionObserver& o) { o.TracksChanged(); });
  Edited();
}

void CompositionModel::MoveTrackUp(int i) {
  // Track 0 cannot move up, so nothing happens.
  if (i <= 0 || !Valid(i)) return;
  Tell([](CompositionObserver& o) { o.TracksWillChange(); });
  {
    const TracksLock hold = Lock();
    std::swap(tracks_[static_cast<size_t>(i - 1)], tracks_[static_cast<size_t>(i)]);
  }
  Tell([](CompositionObserver& o) { o.TracksChanged(); });
  Edited();
}

void CompositionModel::MoveTrackDown(int i) {
  // Moving i down means moving i + 1 up; for the last track this does nothing.
  if (Valid(i + 1)) MoveTrackUp(i + 1);
}

int CompositionModel::IndexOfChannel(int channel) const {
  // Channels can repeat through SetChannel; the first track on the channel wins.
  for (int i = 0; i < TrackCount(); ++i)
    if (State(i).settings.channel == channel) return i;
  return -1;
}

int CompositionModel::IndexOf(const TrackState* state) const {
  for (int i = 0; i < TrackCount(); ++i)
    if (&State(i) == state) return i;
  return -1;
}

void CompositionModel::SetSolo(int i, bool on) {
  // Solo is not an edit, so nothing goes to the history; an unchanged state tells no one.
  if (!Valid(i) || State(i).solo == on) return;
  {
    const TracksLock hold = Lock();
    State(i).solo = on;
  }
  Tell([this](CompositionObserver& o) {
    // Every track is reported changed, not only i.
    for (int t = 0; t < TrackCount(); ++t) o.TrackChanged(t);
  });
}

void CompositionModel::SetChannel(int i, int channel) {
  // A channel beyond 15 would change the kind of every MIDI message built from it.
  ChangeTrack(i, [&](TrackState& s) { s.settings.channel = std::clamp(channel, 0, 15); });
}

void CompositionModel::SetProgram(int i, int program) {
  ChangeTrack(i, [&](TrackState& s) { s.settings.program = std::clamp(program, 0, 127); });
}

void CompositionModel::SetRange(int i, int first, int second) {
  // The positions are stored as the bars hold them; the generator gets them ordered and clamped.
  ChangeTrack(i, [&](TrackState& s) {
    s.settings.firstRange = first;
    s.settings.secondRange = second;
    WritePitchRange(s.settings, s.generator);
  });
}

void CompositionModel::SetSlider(int i, int k, int position) {
  // An out-of-range slider index is ignored before any lock or notice.
  if (k < 0 || k >= kSliderCount) return;
  ChangeTrack(i, [&](TrackState& s) {
    // The generator takes it at the next Play (or at once, moved by its bar).
    s.settings.sliders[static_cast<size_t>(k)] = ClampSliderPosition(position);
  });
}

void CompositionModel::SetOption(int i, TrackOption option, bool on) {
  ChangeTrack(i, [&](TrackState& s) {
    // OptionFlag gives a pointer to the member; WriteOptions then writes every option and the
    // range.
    s.settings.*OptionFlag(option) = on;
    WriteOptions(s.settings, s.generator);
  });
}

void CompositionModel::SetAutoNormalize(int i, bool on) {
  ChangeTrack(i, [&](TrackState& s) { velk::SetAutoNormalize(s.settings, on); });
}

void CompositionModel::EditSeedText(int i, std::string text) {
  if (!Valid(i)) return;
  // Only the text changes here; the seed is parsed by PrepareSeed.
  tracks_[static_cast<size_t>(i)].seedText = Limited(std::move(text), kMaxSeedTextLength);
  Tell([i](CompositionObserver& o) { o.TrackChanged(i); });
  Edited();
}

std::string CompositionModel::PrepareSeed(int i) {
  std::string message;
  PrepareSeed(i, &message);
  return message;
}

bool CompositionModel::PrepareSeed(int i, std::string* why) {
  if (!Valid(i)) return false;
  Track& t = tracks_[static_cast<size_t>(i)];
  CNoteList parsed = t.state->seed;
  std::string message;
  const bool ok = parsed.ParseSeed(t.seedText, &message);
  // The parsed list replaces the seed whatever the parse gave, but weightsInUse changes only on
  // success.
  ChangeTrack(i, [&](TrackState& s) {
    std::swap(s.seed, parsed);
    if (ok) s.settings.weightsInUse = std::min(s.seed.count(), kWeightSliderCount);
  });
  if (why) *why = message;
  return ok;
}

std::string CompositionModel::SetSeedText(int i, std::string text) {
  EditSeedText(i, std::move(text));
  return PrepareSeed(i);
}

std::string CompositionModel::SetTrack(int i, const TrackRecord& record) {
  if (!Valid(i)) return {};
  // An invalid index returns an empty message and tells no one.
  std::string message = TakeTrack(tracks_[static_cast<size_t>(i)], record);
  Tell([i](CompositionObserver& o) { o.TrackChanged(i); });
  Edited();
  return message;
}

ScrollStepResult CompositionModel::ScrollSlider(int i, int k, ScrollCommand command, int32_t thumb) {
  // r stays {0, false} when i is invalid and the change never runs.
  ScrollStepResult r{0, false};
  ChangeTrack(i, [&](TrackState& s) { r = velk::ScrollSlider(s.settings, k, command, thumb, s.generator); });
  Counted(r);
  return r;
}

ScrollStepResult CompositionModel::ScrollProgram(int i, ScrollCommand command, int32_t thumb) {
  ScrollStepResult r{0, false};
  ChangeTrack(i, [&](TrackState& s) { r = ScrollProgramBar(s.settings, command, thumb); });
  Counted(r);
  return r;
}

ScrollStepResult CompositionModel::ScrollRange(int i, RangeBar bar, ScrollCommand command, int32_t thumb) {
  ScrollStepResult r{0, false};
  ChangeTrack(i, [&](TrackState& s) { r = ScrollRangeBar(s.settings, bar, command, thumb, s.generator); });
  Counted(r);
  return r;
}

// A counted command marks the composition modified, also when the bar was already at its end.
void CompositionModel::Counted(const ScrollStepResult& r) {
  // Marks the composition modified once; the history is not touched.
  if (r.counted && !modified()) SetModified(true);
}

void CompositionModel::NormalizeWeights(int i, std::optional<int> held) {
  ChangeTrack(i, [&](TrackState& s) { velk::NormalizeWeights(s.settings, held); });
}

void CompositionModel::ContinueFromSeed(int i) {
  // An invalid index or an empty seed is ignored; this is not an edit, so no observer hears of it
  // and nothing is recorded.
  if (!Valid(i) || State(i).seed.count() == 0) return;
  const TracksLock hold = Lock();
  TrackState& s = State(i);
  s.generator.ContinueFrom(s.seed);
  // The sliders are written again after ContinueFrom, all under the same lock.
  for (int k = kSliderH; k < kSliderCount; ++k)
    WriteSliderValue(k, s.settings.sliders[static_cast<size_t>(k)], s.generator);
}

void CompositionModel::ClearWeights(int i) {
  ChangeTrack(i, [&](TrackState& s) { velk::ClearWeights(s.settings); });
}

void CompositionModel::EnableTrackEditing(bool enable) {
  Tell([enable](CompositionObserver& o) { o.TrackEditingEnabled(enable); });
}

}  // namespace velk
