// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transport: owns the two event buffers, builds blocks of events from the tracks' notes,
// starts and stops the MIDI output library and refills a buffer each time it has been played.
//
// Threads: Play, Stop, the tempo and the device are called from one controlling thread (the
// window's, or a headless program's main thread). The refills (OnBufferDone) and the hand-overs
// run on the library's player thread, which holds the tracks' lock for a refill and never waits
// for it at a hand-over (see HandOver); they share the buffers with Play only while the player
// thread is stopped. SetTrackLevel may be called from any thread. Done notifications of an
// earlier Play are dropped.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/CompositionLimits.h"
#include "engine/Note.h"
#include "midi/MidiEvent.h"
#include "midi/MidiOutput.h"
#include "transport/PlayerTracks.h"

namespace velk {

class LiveChord;

class CPlayer {
 public:
  static constexpr int PLAY_SOLO = 1;
  static constexpr int PLAY_SEED_ONLY = 2;
  static constexpr int NOTE_ON_SENT = 1;
  static constexpr int NOTE_OFF_SENT = 2;
  static constexpr int TRACK_EXHAUSTED = 4;
  static constexpr int kStartSpeed = 60;

  // clock: what the pause of a Play while playing waits on (a test's own clock, or real time).
  explicit CPlayer(MidiOutput& output, Clock& clock = SteadyClock());
  ~CPlayer();
  CPlayer(const CPlayer&) = delete;
  CPlayer& operator=(const CPlayer&) = delete;

  // Links the transport to the tracks, which it refills from on the player thread; the speed
  // becomes 166.
  void Attach(PlayerTracks* tracks);
  // Called after each fill (Play's first two and every refill), on the thread that filled and
  // holding the tracks' lock: where the notes just taken can be looked at.
  void SetFilledHook(std::function<void()> filled) { filled_ = std::move(filled); }

  // With a tap, the library shows it this play from its first message on: it is set once a play
  // in progress has been stopped and closed, so that it sees nothing of that play's end. Without
  // one, the library's tap stays as it is.
  void Play(int mode, int track, std::shared_ptr<MidiTap> tap = nullptr);
  void Stop();
  // Plays the whole composition on from where Stop left it: the tracks are neither prepared nor
  // started over, the notes that Stop cut stay ended, and each track goes on from the first note
  // it had not yet handed to the device. Play (mode 0) when there is nothing to go on from: never
  // played, a track's audition last, or the tracks added or deleted since. Nothing while playing.
  void Resume();
  // A chord played live (nullptr: none), which the tracks' generators fit new notes to: a note
  // already taken from its track but fitted to another chord is refitted to it as it is handed
  // over, so that the chord is heard after the look-ahead rather than a block or two later.
  // Only while stopped.
  void SetLiveChord(const LiveChord* chord) { liveChord_ = chord; }
  const LiveChord* liveChord() const { return liveChord_; }

  // How a note's pitch was chosen, so that it can be fitted again to a chord played after it.
  struct NoteFit {
    bool seed = false;       // replayed from the seed as written
    bool live = false;       // fitted to the live chord of generation
    bool chordTone = false;  // fitted to a chord tone (else a scale tone)
    uint8_t lowPitch = 0, highPitch = 127;  // the track's range then
    uint32_t generation = 0;
  };
  // How the note-on at buffer's event k was fitted, as the block was built.
  NoteFit FitOf(const MidiEvent* buffer, int k) const;
  // The pitch a note-on fitted as fit has under chord now (its own pitch when chord is null or
  // unset, or the note was fitted to it). Any thread: reads the chord's one atomic word, never
  // allocates or waits.
  static int Refit(const LiveChord* chord, const NoteFit& fit, int pitch);
  // Panic: every note on every channel ends now (All Sound Off, All Notes Off), playing or not.
  void AllNotesOff();
  // The library is done with buffer: refills it with the next block, holding the tracks' lock.
  void OnBufferDone(MidiBuffer buffer);

  void FillBlock(MidiEvent* buffer);
  void FillSoloBlock(MidiEvent* buffer, int track);

  // The library the transport plays through; the track panels send program changes with it.
  MidiOutput& output() { return output_; }

  // The level track i's note-ons sound at from now on, for a front end that knows the change
  // before the tracks' lock is free: any thread, never waits (see MidiOutput::SetTrackLevel).
  void SetTrackLevel(int track, int volume, bool muted);

  // Tempo 20..400 (clamped); sets m_nSpeed = 15000 / tempo and hands it to the library.
  void ChangeTempo(int tempo);
  // A stored speed value; 0 or less (a damaged file) is replaced by the default, 166. Returns
  // the tempo to show, 15000 / speed.
  int SetTempoFromSpeed(int speed);

  // Milliseconds a tick.
  int speed() const { return m_nSpeed; }
  // The device the next Play opens: kMidiMapper (the built-in synthesizer) or 0..n-1.
  int device() const { return m_nDevice; }
  void SetDevice(int device) { m_nDevice = device; }
  bool playing() const { return m_bPlaying; }
  int mode() const { return m_nMode; }
  // The play mode FillBlock reads, for blocks laid without Play (PLAY_SEED_ONLY).
  void SetMode(int mode) { m_nMode = mode; }
  int soloTrack() const { return m_nSoloTrack; }
  // The event buffers. While playing, a buffer belongs to the library until its done message.
  MidiEvent* buffer1() { return m_pMIDIBuf1; }
  MidiEvent* buffer2() { return m_pMIDIBuf2; }
  const MidiEvent* buffer1() const { return m_pMIDIBuf1; }
  const MidiEvent* buffer2() const { return m_pMIDIBuf2; }
  // Track i's NOTE_ON_SENT, NOTE_OFF_SENT and TRACK_EXHAUSTED flags and its current note.
  int32_t trackState(int i) const { return m_nTrackState[i]; }
  const CNote& note(int i) const { return m_Note[i]; }
  // The pause between closing and reopening the device on Play while playing, on the clock.
  void SetRestartPause(std::chrono::milliseconds pause) { m_restartPause = pause; }
  // With take seeds on, each Play of the whole composition seeds the random source afresh from
  // the clock once the tracks are prepared, as velk-render --seed does: a take played without
  // edits is rendered again by velk-render with takeSeed(). Off (the default), the random
  // source goes on from where it is.
  void SetTakeSeeds(bool on) { takeSeeds_ = on; }
  // The seed of the play in progress or last made; none before the first or with take seeds off.
  std::optional<uint32_t> takeSeed() const { return takeSeed_; }

 private:
  // Asks track i for its next note; false when it has none.
  bool FetchNote(int i);
  // Whether track i is unheard in this play (Solo counts only when the whole composition plays).
  bool Muted(int track) const;
  // The velocity a track's note of raw velocity sounds at under its volume and mute now.
  int TrackVelocity(int track, int raw) const;
  // Gives the library each track's volume and mute as they are now (holding the tracks' lock).
  void RememberLevels();
  // On the player thread: the same, if the tracks' lock is free now (while another thread holds
  // it, the levels last given stay), so that a slider moved in the window is heard within one wake
  // of the player thread, though the notes it applies to were handed over well before.
  void RefreshLevels();
  // On the player thread: a note-on's raw velocity and its track, whose level the library or the
  // device applies (the level as it is when the note is played, where the device can).
  // Also gives a note-on the pitch the live chord asks for (Refit), and its note-off the same.
  int HandOver(int buffer, int index, MidiEvent& event);
  // Where buffer's event k came from (track -1: not a note): written as the block is built.
  void NoteOrigin(const MidiEvent* buffer, int k, int track);
  // Opens the device and fills the first two blocks: from the tracks prepared afresh, or going
  // on from where the last play stopped.
  void Start(int mode, int track, std::shared_ptr<MidiTap> tap, bool goOn);
  MidiNotify MakeNotify();
  // The number of track's first note that had not sounded when the last play stopped.
  uint32_t FirstUnheard(int track) const;

  MidiEvent* m_pMIDIBuf1;
  MidiEvent* m_pMIDIBuf2;
  int32_t m_nTrackState[kMaxTracks];
  CNote m_Note[kMaxTracks];
  int32_t m_nSpeed = kStartSpeed;
  int32_t m_nMode = 0;
  int32_t m_nSoloTrack = 0;
  int32_t m_nDevice = kMidiMapper;
  bool m_bPlaying = false;
  std::chrono::milliseconds m_restartPause{500};
  bool takeSeeds_ = false;
  std::optional<uint32_t> takeSeed_;

  MidiOutput& output_;
  Clock& clock_;
  PlayerTracks* tracks_ = nullptr;
  std::function<void()> filled_;
  // Per buffer and event: the track of a note (-1 for other events), a note-on's velocity
  // before the track's volume and how its pitch was chosen, so that volume, mute and a live
  // chord apply when the note is handed over, not when it was taken from its track a block or
  // two earlier.
  struct EventOrigin {
    int8_t track = -1;
    uint8_t rawVelocity = 0;
    uint32_t sequence = 0;  // the note's place among its track's notes since Play
    NoteFit fit;
  };
  static constexpr int kMaxBlockEvents = 2 * kMaxTracks + 1;
  std::array<std::array<EventOrigin, kMaxBlockEvents>, 2> origin_{};
  std::array<EventOrigin, kMaxTracks> fetched_{};  // each track's current note, as above

  // Each track's notes as its generator gave them, the last few, so that Resume can hand over
  // again those that had not sounded: the ones taken into a block but not yet handed over (one
  // a block, in the two blocks, and the current note), and those handed over within the
  // look-ahead, which Stop withdrew.
  struct TakenNote {
    CNote note;
    NoteFit fit;
    int64_t tick = INT64_MAX;  // its note-on's place on the play's timeline; none yet: MAX
  };
  static constexpr uint32_t kTakenKept = 16;
  std::array<std::array<TakenNote, kTakenKept>, kMaxTracks> taken_{};
  std::array<uint32_t, kMaxTracks> takenCount_{};  // notes asked of the generator
  std::array<uint32_t, kMaxTracks> nextNote_{};    // the number FetchNote gives next
  std::array<uint32_t, kMaxTracks> playFirst_{};   // the first number this play gave
  // Written on the player thread at hand-over; read by Resume after Stop has joined it.
  std::array<uint32_t, kMaxTracks> handedCount_{};  // note-ons handed to the device
  // The timeline tick the next block filled starts at, as the library counts it.
  int64_t filledTicks_ = 0;
  // The tick sounding when the last play stopped; none when the library could not tell.
  std::optional<double> stoppedAt_;
  bool resumable_ = false;  // the last play was of the whole composition
  int resumeCount_ = 0;     // of that many tracks

  // Per track, the pitch its last note-on was written with and the one it was handed over
  // with: its note-off, handed over later, goes out with the same.
  struct Sounding {
    int16_t written = -1, played = -1;
  };
  std::array<Sounding, kMaxTracks> sounding_{};
  const LiveChord* liveChord_ = nullptr;
  std::unique_ptr<std::array<MidiEvent, kBufferEvents>> buffer1_, buffer2_;
  // Where the last merged block ended: the origin of a block that has note-offs left but no
  // note-on, which happens when every other track has run out.
  int32_t lastBlockEnd_ = 0;
  // Done messages carry the Play they belong to; those of an earlier one are dropped.
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

// A library that plays nothing and reports nothing: for building blocks without a device.
class NullMidiOutput : public MidiOutput {
 public:
  int OpenDevice(int, MidiNotify) override { return kMidiOk; }
  int AttachBuffers(MidiEvent*, MidiEvent*) override { return kMidiOk; }
  int SetSpeed(int) override { return kMidiOk; }
  int ChangeSpeed(int) override { return kMidiOk; }
  int Play() override { return kMidiOk; }
  int Stop() override { return kMidiOk; }
  int Close() override { return kMidiOk; }
  int SendEvent(int, int, int) override { return kMidiOk; }
  void ErrorBox(int, const char*) override {}
  void MarkFilled(const MidiEvent*) override {}
};

}  // namespace velk
