// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/PlayAlong.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/CompositionLimits.h"
#include "composition/ChordNames.h"
#include "composition/ChordOfNotes.h"
#include "composition/ClockFollower.h"
#include "composition/ControllerMap.h"
#include "composition/PerformanceRecording.h"
#include "composition/PlayedHarmony.h"
#include "composition/SeedCapture.h"
#include "composition/TempoSpeed.h"
#include "midi/MidiBytes.h"
#include "midi/MidiDevice.h"

namespace velk {
namespace {

// What waits for Apply: beyond this a flood is dropped, counted, rather than held.
constexpr size_t kMaxQueued = 4096;
// Keys on the chord channel held this long with nothing else played there are taken as stuck (a
// note-off lost): they are let go as if released.
constexpr double kStuckChordMs = 30000;
// A seed with no bar of its own ends after this many ticks of silence.
constexpr int32_t kDefaultBarTicks = 16;
// The tempo range that a controller's 0..127 is spread over and that a transport source's tempo is
// clamped to.
constexpr int kLowestTempo = 20;
constexpr int kHighestTempo = 400;

bool IsNote(uint8_t status) {
  return status <= kLastChannelStatus && (KindOf(status) == kNoteOn || KindOf(status) == kNoteOff);
}

}  // namespace

// Two sides share this state: the input thread, in Take, and the owner thread, in Apply and the
// setters. What both touch is under input; the atomics bring model values to the input thread.
struct PlayAlong::Impl {
  Impl(CompositionModel& m, PlayAlongTransport& t) : model(m), transport(t) {}

  CompositionModel& model;
  PlayAlongTransport& transport;

  // One input message waiting for Apply. The flag records that Take already used it as a chord
  // key, so Apply only records it.
  struct Queued {
    MidiInputMessage message;
    bool harmony;  // a note on the chord keys
  };

  // The input thread's side, under input: Take, and what Apply and the settings share with it.
  mutable std::mutex input;
  PlayAlongSettings settings;
  std::vector<Queued> queue;
  // dropped counts every message refused since construction; toldDropped is how many of those
  // Apply has already reported.
  uint64_t dropped = 0;
  uint64_t toldDropped = 0;
  // Each pitch appears once, so a repeated note-on is not counted twice.
  std::vector<int> held;  // chord keys held
  double lastChordKeyMs = 0;
  std::string chordName;
  PlayedHarmony played;
  // What the input thread may not read from the model itself, brought by Apply.
  std::atomic<int32_t> speed{kDefaultSpeed};
  std::atomic<int32_t> compositionKey{0};

  // The owner thread's side.
  std::vector<Queued> taken;
  ControllerMap controllers;
  ClockFollower clock;
  SeedCapture capture;
  // The track that notes are captured into, or -1 for none.
  int armed = -1;
  TransportSource* source = nullptr;
  // Empty until the first read after a reset, so that read always acts.
  std::optional<bool> sourceRolling;
  // 0 means no tempo has been taken from the source yet.
  int sourceTempo = 0;
  std::shared_ptr<PerformanceRecording> recording;
  std::string toldChord;

  bool ChordKey(const MidiInputMessage& m) const;
  void ChordKeyMoved(const MidiInputMessage& m);
  void LetChordGo(double ms);
  void Act(const ControllerMap::Action& action, Applied& out);
  void Clocked(const MidiInputMessage& m);
  void FollowSource();
  Messages Capture(double endMs);
  double BarMs(int track);
};

// In split mode, any key below splitKey counts, on any channel; in channel mode, any pitch on
// harmonyChannel counts.
bool PlayAlong::Impl::ChordKey(const MidiInputMessage& m) const {
  switch (settings.harmonyInput) {
    case HarmonyInput::kOff: return false;
    case HarmonyInput::kChannel: return ChannelOf(m.status) == settings.harmonyChannel;
    case HarmonyInput::kSplit: return m.data1 < settings.splitKey;
  }
  return false;
}

// Under input. A chord is read again when a key goes down; a key let up keeps it (releasing
// Am7 key by key is not C then Em), until the last is up.
void PlayAlong::Impl::ChordKeyMoved(const MidiInputMessage& m) {
  lastChordKeyMs = m.atMs;
  const int pitch = m.data1;
  if (StartsNote(m.status, m.data2)) {
    // Notes that form no chord leave the chord shown before in place.
    if (std::find(held.begin(), held.end(), pitch) == held.end()) held.push_back(pitch);
    const std::optional<PlayedChord> chord = ChordOfNotes(held);
    if (!chord) return;
    std::string scale;
    int32_t key = compositionKey.load(std::memory_order_relaxed);
    // In chord mode, the key comes from the chord itself. Otherwise it is the composition's key at
    // the sounding tick, which Apply brought.
    if (settings.chordKey == ChordKey::kChord) {
      key = OwnKey(*chord, &scale);
    } else {
      scale.assign(1, '&');  // piece by piece: see OwnKey
      scale.append(KeyName(key));
    }
    const HarmonyEntry entry = ChordEntry(*chord, key);
    model.liveChord().Set(entry);
    chordName = ChordName(entry);
    played.Played(*chord, key, scale, m.atMs, speed.load(std::memory_order_relaxed));
    return;
  }
  const auto it = std::find(held.begin(), held.end(), pitch);
  // Only the last held key going up lets the chord go.
  if (it == held.end()) return;  // a key never seen pressed
  held.erase(it);
  if (held.empty()) LetChordGo(m.atMs);
}

void PlayAlong::Impl::LetChordGo(double ms) {
  held.clear();
  // With latch on, the held keys are forgotten but the chord stays shown and stays in the played
  // harmony.
  if (settings.latch) return;
  model.liveChord().Clear();
  chordName.clear();
  played.Released(ms);
}

PlayAlong::PlayAlong(CompositionModel& model, PlayAlongTransport& transport)
    : impl_(std::make_unique<Impl>(model, transport)) {
  // The speed is seeded here, so that chords played before the first Apply are timed with it.
  impl_->speed = model.speed();
}

PlayAlong::~PlayAlong() = default;

// This is the input thread's entry. The message is sorted and the chord keys are handled under the
// lock, then the message is queued for Apply.
void PlayAlong::Take(const MidiInputMessage& m) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.input);
  bool harmony = false;
  // Real-time statuses are queued only when they are one of the four clock messages and the sync
  // source is MIDI clock.
  if (m.status >= kClockTick) {
    const bool clock = m.status == kClockTick || m.status == kClockStart ||
                       m.status == kClockContinue || m.status == kClockStop;
    if (!clock || d.settings.sync != SyncSource::kMidiClock) return;
  } else if (m.status < kNoteOff || m.status > kLastChannelStatus) {
    return;
  } else if (IsNote(m.status) && d.ChordKey(m)) {
    harmony = true;
    d.ChordKeyMoved(m);
  } else if (KindOf(m.status) == kControlChange && (m.data1 == kAllNotesOff || m.data1 == kAllSoundOff) &&
             d.settings.harmonyInput != HarmonyInput::kOff && !d.held.empty()) {
    d.LetChordGo(m.atMs);
  }
  // The queue holds at most kMaxQueued messages; further ones are only counted until Apply empties
  // it.
  if (d.queue.size() >= kMaxQueued) {
    ++d.dropped;
    return;
  }
  d.queue.push_back({m, harmony});
}

PlayAlong::Applied PlayAlong::Apply(double nowMs) {
  Impl& d = *impl_;
  Applied out;
  const SoundingPosition sounding = d.transport.Sounding();
  // The sounding tick is capped at 2e9 so that it fits an int; it is 0 when stopped.
  const int tick = sounding.playing ? static_cast<int>(std::min(sounding.tick, 2e9)) : 0;
  PlayAlongSettings settings;
  uint64_t lost = 0;
  {
    std::lock_guard<std::mutex> lock(d.input);
    // The queue and taken swap vectors, so the input thread keeps reusing capacity while the lock
    // is held only briefly.
    d.taken.clear();
    d.queue.swap(d.taken);
    settings = d.settings;
    // The dropped counters only grow, so this difference is the count dropped since the last
    // report.
    lost = d.dropped - d.toldDropped;
    d.toldDropped = d.dropped;
    d.speed = d.model.speed();
    d.compositionKey = d.model.harmony().EntryAt(tick).key;
    // A chord whose keys have sat unchanged for kStuckChordMs is let go under the same lock.
    if (!d.held.empty() && nowMs - d.lastChordKeyMs >= kStuckChordMs) d.LetChordGo(nowMs);
  }
  if (lost > 0)
    out.messages.push_back(std::to_string(lost) +
                           " MIDI input messages came faster than VELK could take them and were left out.");

  // Everything from here on runs without the input lock, on the taken copy and the settings
  // snapshot.
  for (const Impl::Queued& q : d.taken) {
    const MidiInputMessage& m = q.message;
    if (m.status >= kClockTick) {
      if (settings.sync == SyncSource::kMidiClock) d.Clocked(m);
      continue;
    }
    const bool note = IsNote(m.status);
    // The message's time in the play is the sounding position minus how long ago it arrived. For
    // example, sounding 5000 ms, now 1200 and arrived at 1150 give 4950.
    if (note && d.recording && sounding.playing)
      d.recording->Played(sounding.ms - (nowMs - m.atMs), m.status, m.data1, m.data2);
    // Chord keys are recorded but never routed to controllers or captured.
    if (q.harmony) continue;
    // Learning takes precedence over a mapping, and a mapping takes precedence over capture.
    if (d.controllers.TakeLearn(m)) {
      out.learned = true;
      continue;
    }
    if (const auto action = d.controllers.Route(m)) {
      d.Act(*action, out);
      continue;
    }
    // Capture needs a note and an armed track still within the track count.
    if (!note || d.armed < 0 || d.armed >= d.model.TrackCount()) continue;
    if (!settings.captureAnyChannel && ChannelOf(m.status) != d.model.settings(d.armed).channel) continue;
    if (StartsNote(m.status, m.data2))
      d.capture.NoteOn(m.data1, m.data2, m.atMs);
    else
      d.capture.NoteOff(m.data1, m.atMs);
  }
  d.taken.clear();

  // The capture ends once EndedBy sees enough silence for one bar of the armed track.
  if (d.armed >= 0 && d.capture.EndedBy(nowMs, d.BarMs(d.armed))) {
    for (std::string& message : d.Capture(nowMs)) out.messages.push_back(std::move(message));
    out.captured = true;
  }
  // Reading the source is a poll, so it happens once for each Apply.
  if (settings.sync == SyncSource::kJackTransport) d.FollowSource();

  // playedChordName takes the input lock itself, so it is called only after the locked block has
  // ended.
  const std::string chord = playedChordName();
  out.chordChanged = chord != d.toldChord;
  d.toldChord = chord;
  return out;
}

void PlayAlong::Impl::Act(const ControllerMap::Action& action, Applied& out) {
  const ControlTarget& t = action.target;
  const bool track = t.track >= 0 && t.track < model.TrackCount();
  switch (t.kind) {
    case ControlTarget::Kind::kTempo: {
      // For example, a value of 64 gives 20 + lround(64 * 380 / 127) = 20 + 191 = 211; 0 gives 20
      // and 127 gives 400.
      const int wanted =
          kLowestTempo + static_cast<int>(std::lround(action.value * (kHighestTempo - kLowestTempo) / 127.0));
      // When PickUp refuses, the tempo stays. Moved is then told the tempo the speed actually
      // gives, which may differ from wanted.
      if (!controllers.PickUp(t, wanted, TempoOfSpeed(model.speed()))) return;
      model.SetTempo(wanted);
      controllers.Moved(t, TempoOfSpeed(model.speed()));
      return;
    }
    case ControlTarget::Kind::kSlider: {
      if (!track || t.slider < 0 || t.slider >= kSliderCount) return;
      // A knob turned up raises the value: the thumb goes up, to smaller positions.
      const int wanted = kSliderBottom - static_cast<int>(std::lround(action.value * kSliderBottom / 127.0));
      const int current = model.settings(t.track).sliders[static_cast<size_t>(t.slider)];
      if (!controllers.PickUp(t, wanted, current)) return;
      model.ScrollSlider(t.track, t.slider, ScrollCommand::ThumbTrack, wanted);
      // The position reported is the one read back after scrolling, not the one asked for.
      controllers.Moved(t, model.settings(t.track).sliders[static_cast<size_t>(t.slider)]);
      return;
    }
    case ControlTarget::Kind::kPlayStop:
      // A single control toggles between play and stop.
      if (transport.Playing())
        transport.Stop();
      else
        transport.Start();
      return;
    case ControlTarget::Kind::kPrepareHarmony:
      if (std::string message = model.PrepareScales(); !message.empty())
        out.messages.push_back(std::move(message));
      return;
    case ControlTarget::Kind::kMute:
      if (track) model.SetOption(t.track, TrackOption::Mute, !model.settings(t.track).mute);
      return;
    case ControlTarget::Kind::kPrepareTrack:
      if (!track) return;
      if (std::string message = model.PrepareSeed(t.track); !message.empty())
        out.messages.push_back(TrackMessage(model.settings(t.track).channel, message));
      return;
  }
}

void PlayAlong::Impl::Clocked(const MidiInputMessage& m) {
  switch (m.status) {
    case kClockTick:
      // Pulse yields a tempo only on some pulses; the others change nothing.
      if (const std::optional<int> tempo = clock.Pulse(m.atMs)) model.SetTempo(*tempo);
      return;
    case kClockStart:
      // From the beginning, also when already playing.
      if (transport.Playing()) transport.Stop();
      transport.Start();
      return;
    case kClockStop:
      if (transport.Playing()) transport.Stop();
      return;
    case kClockContinue:
      // Continue is sent only when stopped, so a repeated Continue is ignored.
      if (!transport.Playing()) transport.Continue();
      return;
    default: return;
  }
}

void PlayAlong::Impl::FollowSource() {
  if (!source) return;
  const std::optional<TransportSourceState> state = source->Read();
  if (!state) return;
  if (sourceRolling != state->rolling) {
    if (state->rolling && !transport.Playing()) transport.Start();
    if (!state->rolling && transport.Playing()) transport.Stop();
    sourceRolling = state->rolling;
  }
  if (state->bpm > 0) {
    // The tempo is rounded and clamped: 12.4 bpm becomes 20 and 450.6 bpm becomes 400.
    const int tempo = std::clamp(static_cast<int>(std::lround(state->bpm)), kLowestTempo, kHighestTempo);
    // Once for each tempo it gives: one the speeds cannot play exactly is not asked again.
    if (tempo != sourceTempo && tempo != TempoOfSpeed(model.speed())) model.SetTempo(tempo);
    sourceTempo = tempo;
  }
}

// A bar of the track's seed grid, in ticks, times model.speed(). For example, 16 ticks at a speed
// of 125 give 2000.
double PlayAlong::Impl::BarMs(int track) {
  int32_t bar = kDefaultBarTicks;
  {
    const TracksLock hold = model.Lock();
    const TrackState& state = model.State(track);
    // The default of kDefaultBarTicks stands when the track has no seed or its grid has no bar.
    if (state.seed.count() > 0 && state.generator.grid().barTicks > 0) bar = state.generator.grid().barTicks;
  }
  return static_cast<double>(bar) * model.speed();
}

Messages PlayAlong::Impl::Capture(double endMs) {
  // The track is disarmed first, so it ends armed at -1 whether or not the capture succeeds.
  const int track = std::exchange(armed, -1);
  const std::string text = SeedTextOf(capture.notes(), model.speed(), endMs);
  capture.Clear();
  if (text.empty() || track < 0 || track >= model.TrackCount()) return {};
  // Sealing on both sides makes the seed edit a history step of its own.
  model.SealHistory();
  model.EditSeedText(track, text);
  model.SealHistory();
  std::string why;
  if (!model.PrepareSeed(track, &why)) return {TrackMessage(model.settings(track).channel, why)};
  // Only a track that is playing switches to the new seed now.
  if (transport.Playing()) model.ContinueFromSeed(track);
  return {};
}

PlayAlongSettings PlayAlong::settings() const {
  std::lock_guard<std::mutex> lock(impl_->input);
  return impl_->settings;
}

void PlayAlong::SetSettings(const PlayAlongSettings& settings) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.input);
  // The old settings are kept so that only switches between values act below.
  const PlayAlongSettings was = std::exchange(d.settings, settings);
  if (settings.harmonyInput == HarmonyInput::kOff && was.harmonyInput != HarmonyInput::kOff) {
    d.held.clear();
    d.model.liveChord().Clear();
    d.chordName.clear();
  }
  // Turning harmony input on starts the played harmony afresh.
  if (settings.harmonyInput != HarmonyInput::kOff && was.harmonyInput == HarmonyInput::kOff) d.played.Clear();
  // With latch just turned off and no keys down, the latched chord is cleared now.
  if (!settings.latch && was.latch && d.held.empty()) d.LetChordGo(SteadyNowMs());
  d.speed = d.model.speed();
  // A change of sync source also forgets the clock's pulses and the source's last state and tempo.
  if (settings.sync != was.sync) {
    // Following a clock changes the tempo often: one step of history for all of it, from here.
    d.model.SealHistory();
    d.clock.Reset();
    d.sourceRolling.reset();
    d.sourceTempo = 0;
  }
}

Messages PlayAlong::Arm(int track) {
  Impl& d = *impl_;
  Messages messages;
  // Re-arming, or disarming with -1, while notes are captured first writes them to the track armed
  // before.
  if (d.armed >= 0 && !d.capture.empty()) messages = d.Capture(SteadyNowMs());
  d.capture.Clear();
  // An index outside the tracks disarms.
  d.armed = track >= 0 && track < d.model.TrackCount() ? track : -1;
  return messages;
}

int PlayAlong::armed() const { return impl_->armed; }

std::string PlayAlong::playedChordName() const {
  std::lock_guard<std::mutex> lock(impl_->input);
  return impl_->chordName;
}

std::string PlayAlong::WritePlayedHarmony() {
  Impl& d = *impl_;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(d.input);
    // The played harmony is cleared under the same lock as the read, so each chord is written
    // once.
    text = d.played.ScalesText(SteadyNowMs(), kMaxScalesTextLength);
    d.played.Clear();
  }
  if (text.empty()) return "No chords have been played.";
  // One step of history of its own: the text is the edit (parsing it changes nothing the history
  // keeps), merged neither with typing before it nor after.
  d.model.SealHistory();
  d.model.EditScalesText(std::move(text));
  d.model.SealHistory();
  return d.model.PrepareScales();
}

bool PlayAlong::hasPlayedHarmony() const {
  std::lock_guard<std::mutex> lock(impl_->input);
  return !impl_->played.empty();
}

void PlayAlong::Learn(const ControlTarget& target) { impl_->controllers.Learn(target); }
void PlayAlong::CancelLearn() { impl_->controllers.CancelLearn(); }
std::optional<ControlTarget> PlayAlong::learning() const { return impl_->controllers.learning(); }
void PlayAlong::Forget(const ControlTarget& target) { impl_->controllers.Forget(target); }
void PlayAlong::ForgetAll() { impl_->controllers.ForgetAll(); }
std::string PlayAlong::MappingName(const ControlTarget& target) const {
  return impl_->controllers.Name(target);
}
std::vector<std::string> PlayAlong::MappingLines() const { return impl_->controllers.Lines(); }
void PlayAlong::SetMappingLines(const std::vector<std::string>& lines) {
  impl_->controllers.SetLines(lines);
}
std::vector<std::pair<ControlTarget, std::string>> PlayAlong::Mappings() const {
  return impl_->controllers.Mappings();
}

void PlayAlong::SetRecording(std::shared_ptr<PerformanceRecording> recording) {
  impl_->recording = std::move(recording);
}

// The reset makes the new source's first read start or stop the play and set the tempo.
void PlayAlong::SetTransportSource(TransportSource* source) {
  impl_->source = source;
  impl_->sourceRolling.reset();
  impl_->sourceTempo = 0;
}

// This is the total since construction, not only the part already reported.
uint64_t PlayAlong::dropped() const {
  std::lock_guard<std::mutex> lock(impl_->input);
  return impl_->dropped;
}

}  // namespace velk
