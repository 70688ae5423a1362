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
  int HandOver(int buffer, int index, MidiEvent& event);
  // Where buffer's event k came from, for the note-ons: written as the block is built.
  void NoteOrigin(const MidiEvent* buffer, int k, int track);
  MidiNotify MakeNotify();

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
  // Per buffer and event: the track of a note-on (-1 for other events) and its velocity before
  // the track's volume, so that volume and mute apply when the note is handed over, not when it
  // was taken from its track a block or two earlier.
  static constexpr int kMaxBlockEvents = 2 * kMaxTracks + 1;
  std::array<std::array<int8_t, kMaxBlockEvents>, 2> origin_{};
  std::array<std::array<uint8_t, kMaxBlockEvents>, 2> rawVelocity_{};
  std::array<int, kMaxTracks> fetchedVelocity_{};  // each track's last note, before its volume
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
