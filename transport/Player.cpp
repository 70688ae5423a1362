// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/Player.h"

#include "common/Random.h"
#include "engine/TrackGenerator.h"
#include "harmony/LiveChord.h"

#include <algorithm>

namespace velk {

// The two buffers live on the heap and stay at the same addresses for the player's lifetime, so
// the raw pointers handed to the library stay valid.
CPlayer::CPlayer(MidiOutput& output, Clock& clock)
    : output_(output),
      clock_(clock),
      buffer1_(std::make_unique<std::array<MidiEvent, kBufferEvents>>()),
      buffer2_(std::make_unique<std::array<MidiEvent, kBufferEvents>>()) {
  m_pMIDIBuf1 = buffer1_->data();
  m_pMIDIBuf2 = buffer2_->data();
  // With both halves marked sent, the first FillBlock treats every track as having finished a note
  // and fetches its first note before it lays any event.
  std::fill(std::begin(m_nTrackState), std::end(m_nTrackState), NOTE_ON_SENT | NOTE_OFF_SENT);
  output_.AttachBuffers(m_pMIDIBuf1, m_pMIDIBuf2);
  m_nSpeed = kStartSpeed;
  output_.SetSpeed(kStartSpeed);
}

CPlayer::~CPlayer() {
  output_.Stop();
  output_.SetHandOver(nullptr);
  if (int e = output_.Close()) output_.ErrorBox(e, "Close");
}

void CPlayer::Attach(PlayerTracks* tracks) {
  tracks_ = tracks;
  m_nSpeed = kDefaultSpeed;
  output_.ChangeSpeed(kDefaultSpeed);
}

MidiNotify CPlayer::MakeNotify() {
  // The weak token and the generation copied now let a done message be dropped once this player is
  // destroyed or a later Start or Stop has bumped the generation.
  std::weak_ptr<int> token = generation_;
  const int generation = *generation_;
  return [this, token, generation](MidiBuffer done) {
    std::shared_ptr<int> alive = token.lock();
    if (alive && *alive == generation) OnBufferDone(done);
  };
}

void CPlayer::Play(int mode, int track, std::shared_ptr<MidiTap> tap) {
  Start(mode, track, std::move(tap), false);
}

void CPlayer::Resume() {
  if (m_bPlaying) return;
  const int count = tracks_ ? std::min(tracks_->TrackCount(), kMaxTracks) : 0;
  // Tracks added or deleted since the last play change the count, and then the kept notes no
  // longer match their tracks, so a fresh play starts instead.
  if (!resumable_ || count != resumeCount_) {
    Start(0, 0, nullptr, false);
    return;
  }
  Start(m_nMode, m_nSoloTrack, nullptr, true);
}

void CPlayer::Start(int mode, int track, std::shared_ptr<MidiTap> tap, bool goOn) {
  m_nMode = mode;
  m_nSoloTrack = track;
  if (m_bPlaying) {
    output_.Stop();
    if (int e = output_.Close()) output_.ErrorBox(e, "Close");
    clock_.SleepFor(static_cast<double>(m_restartPause.count()));
  }
  if (tap) output_.SetTap(std::move(tap));
  // Bumped before the device opens, so a done message still pending from the play just closed
  // finds an old generation and is ignored.
  ++*generation_;
  if (int e = output_.OpenDevice(m_nDevice, MakeNotify())) output_.ErrorBox(e, "Open");
  output_.SetHandOver(
      [this](int buffer, int index, MidiEvent& event) { return HandOver(buffer, index, event); },
      [this] { RefreshLevels(); });
  output_.AttachBuffers(m_pMIDIBuf1, m_pMIDIBuf2);
  // Going on, each track's current note ends with the play that cut it, and the notes taken
  // after the last one heard are handed over again.
  std::fill(std::begin(m_nTrackState), std::end(m_nTrackState), NOTE_ON_SENT | NOTE_OFF_SENT);
  sounding_.fill(Sounding{});
  if (goOn) {
    // takenCount_ is kept, so FetchNote hands the kept notes from FirstUnheard onward over again
    // before it asks any generator for a new one.
    for (int i = 0; i < kMaxTracks; ++i) nextNote_[static_cast<size_t>(i)] = FirstUnheard(i);
  } else {
    lastBlockEnd_ = 0;
    takenCount_.fill(0);
    nextNote_.fill(0);
  }
  // Starting both at nextNote_ keeps FirstUnheard from going back before this play's first note.
  handedCount_ = nextNote_;
  playFirst_ = nextNote_;
  filledTicks_ = 0;
  stoppedAt_.reset();

  // The lock covers preparing the tracks and the first two fills; it is released before
  // output_.Play so that the player thread's first refill can take it.
  TracksLock hold = tracks_ ? tracks_->Lock() : TracksLock();
  const int count = tracks_ ? std::min(tracks_->TrackCount(), kMaxTracks) : 0;
  auto prepare = [this, goOn](int i) {
    output_.SendEvent(StatusOf(kProgramChange, std::clamp(tracks_->TrackChannel(i), 0, 15)),
                      std::clamp(tracks_->TrackProgram(i), 0, 127), 0);
    if (!goOn) tracks_->ApplySettings(i);
  };
  if (mode & PLAY_SOLO) {
    if (track >= 0 && track < count) prepare(track);
    FillSoloBlock(m_pMIDIBuf1, track);
    FillSoloBlock(m_pMIDIBuf2, track);
  } else {
    for (int i = 0; i < count; ++i) prepare(i);
    // The seed is taken after ApplySettings and only on a fresh play of the whole composition, so
    // a resumed play goes on with the same random source.
    if (takeSeeds_ && !goOn) takeSeed_ = SeedRandomFromClock();
    FillBlock(m_pMIDIBuf1);
    FillBlock(m_pMIDIBuf2);
  }
  resumable_ = !(mode & PLAY_SOLO);
  resumeCount_ = count;
  RememberLevels();
  if (filled_) filled_();
  if (hold.owns_lock()) hold.unlock();
  output_.SetSpeed(m_nSpeed);
  output_.Play();
  m_bPlaying = true;
  if (tracks_) tracks_->EnableTrackEditing(false);
}

void CPlayer::AllNotesOff() {
  for (int channel = 0; channel < 16; ++channel) {
    output_.SendEvent(StatusOf(kControlChange, channel), kAllSoundOff, 0);
    output_.SendEvent(StatusOf(kControlChange, channel), kAllNotesOff, 0);
  }
}

bool CPlayer::Muted(int track) const {
  // An audition plays its one track as it is set, whatever another track's Solo says.
  return (m_nMode & PLAY_SOLO) ? tracks_->TrackMutedAlone(track) : tracks_->TrackMuted(track);
}

uint32_t CPlayer::FirstUnheard(int track) const {
  const size_t t = static_cast<size_t>(track);
  const uint32_t taken = takenCount_[t];
  // Only the last kTakenKept notes are in the ring: with 20 taken and 16 kept, the oldest
  // reachable is note 4, unless this play began later.
  const uint32_t oldest = std::max(playFirst_[t], taken > kTakenKept ? taken - kTakenKept : 0);
  uint32_t next = std::max(handedCount_[t], oldest);
  // Handed over but still ahead of the sound when it stopped: withdrawn, never heard.
  while (stoppedAt_ && next > oldest &&
         static_cast<double>(taken_[t][(next - 1) % kTakenKept].tick) > *stoppedAt_)
    --next;
  return next;
}

void CPlayer::Stop() {
  if (m_bPlaying) {
    const SoundingPosition at = output_.Sounding();
    // Before the first tick nothing has sounded.
    if (at.playing) stoppedAt_ = at.ms > 0 ? at.tick : -1.0;
  }
  output_.Stop();
  if (int e = output_.Close()) output_.ErrorBox(e, "Close");
  // Any done message the library still sends for this play is dropped from here on.
  ++*generation_;
  m_bPlaying = false;
  if (tracks_) tracks_->EnableTrackEditing(true);
}

void CPlayer::OnBufferDone(MidiBuffer done) {
  MidiEvent* buffer = done == MidiBuffer::kFirst ? m_pMIDIBuf1 : m_pMIDIBuf2;
  const TracksLock hold = tracks_ ? tracks_->Lock() : TracksLock();
  if (m_nMode & PLAY_SOLO)
    FillSoloBlock(buffer, m_nSoloTrack);
  else
    FillBlock(buffer);
  RememberLevels();
  if (filled_) filled_();
}

void CPlayer::ChangeTempo(int tempo) {
  tempo = std::clamp(tempo, kMinTempo, kMaxTempo);
  // Integer division: tempo 120 gives 125 ms a tick, tempo 20 gives 750 and tempo 400 gives 37.
  m_nSpeed = 15000 / tempo;
  output_.ChangeSpeed(m_nSpeed);
}

int CPlayer::SetTempoFromSpeed(int speed) {
  if (speed <= 0) speed = kDefaultSpeed;
  m_nSpeed = speed;
  output_.ChangeSpeed(speed);
  // The shown tempo is truncated: speed 166 gives 90.
  return 15000 / speed;
}

void CPlayer::NoteOrigin(const MidiEvent* buffer, int k, int track) {
  if (k < 0 || k >= kMaxBlockEvents) return;
  // Any buffer other than the first is taken to be the second.
  const size_t b = buffer == m_pMIDIBuf1 ? 0 : 1;
  origin_[b][static_cast<size_t>(k)] =
      track >= 0 && track < kMaxTracks ? fetched_[static_cast<size_t>(track)] : EventOrigin{};
}

void CPlayer::SetTrackLevel(int track, int volume, bool muted) {
  output_.SetTrackLevel(track, volume, muted);
}

void CPlayer::RememberLevels() {
  const int count = tracks_ ? std::min(tracks_->TrackCount(), kMaxTracks) : 0;
  for (int i = 0; i < count; ++i) SetTrackLevel(i, tracks_->TrackVolume(i), Muted(i));
}

void CPlayer::RefreshLevels() {
  if (!tracks_) return;
  // The window may hold the tracks for as long as it likes (a message box, a dialog): the player
  // never waits for it, and the levels last given stay.
  const TracksLock hold = tracks_->TryLock();
  // A lock with no mutex means the tracks have none to take, so the levels are given anyway; a
  // held lock leaves them as they were.
  if (!hold.mutex() || hold.owns_lock()) RememberLevels();
}

int CPlayer::HandOver(int buffer, int index, MidiEvent& event) {
  if (buffer < 0 || buffer > 1 || index < 0 || index >= kMaxBlockEvents || !tracks_) return -1;
  const EventOrigin& from = origin_[static_cast<size_t>(buffer)][static_cast<size_t>(index)];
  const int track = from.track;
  if (track < 0 || track >= kMaxTracks) return -1;
  Sounding& sounding = sounding_[static_cast<size_t>(track)];
  const int kind = KindOf(event.status);
  if (kind == kNoteOff) {
    // A track's notes never overlap: this ends the note-on it handed over last.
    if (event.data1 == sounding.written) event.data1 = static_cast<uint8_t>(sounding.played);
    return -1;
  }
  if (kind != kNoteOn) return -1;
  RefreshLevels();
  // The stored velocity is the one before volume and mute; the track returned lets the library
  // apply the level as it is now.
  event.data2 = from.rawVelocity;
  sounding.written = event.data1;
  event.data1 = static_cast<uint8_t>(Refit(liveChord_, from.fit, event.data1));
  sounding.played = event.data1;
  // Resume reads this through FirstUnheard to know which notes reached the device.
  handedCount_[static_cast<size_t>(track)] = from.sequence + 1;
  return track;
}

CPlayer::NoteFit CPlayer::FitOf(const MidiEvent* buffer, int k) const {
  if (k < 0 || k >= kMaxBlockEvents) return {};
  return origin_[buffer == m_pMIDIBuf1 ? 0 : 1][static_cast<size_t>(k)].fit;
}

int CPlayer::Refit(const LiveChord* liveChord, const NoteFit& fit, int pitch) {
  HarmonyEntry chord;
  uint32_t generation = 0;
  if (!liveChord || !liveChord->Snapshot(&chord, &generation)) return pitch;
  // A note fitted to this very generation of the live chord already fits it.
  if (fit.live && fit.generation == generation) return pitch;
  // A seed note was not fitted at all: it keeps its place if it is a tone of the chord.
  const bool chordTone =
      fit.seed ? chord.cells[static_cast<size_t>(pitch % 12)].chordTone : fit.chordTone;
  // A generated note stays within the track's range; a seed note, which may lie outside it,
  // moves to the nearest tone either way.
  const int32_t low = fit.seed ? std::max(pitch - 11, 0) : std::min<int32_t>(fit.lowPitch, pitch);
  const int32_t high =
      fit.seed ? std::min(pitch + 12, 127) : std::max<int32_t>(fit.highPitch, pitch);
  const HarmonyTones tones = FindHarmonyTones(chord, static_cast<float>(pitch), low, high);
  return std::clamp(chordTone ? tones.chordPitch : tones.scalePitch, 0, 127);
}

int CPlayer::TrackVelocity(int track, int raw) const {
  // Volume is clamped to 0..100 and scales the raw velocity: volume 80 and raw 100 give 80, and a
  // muted track gives 0.
  return Muted(track) ? 0 : std::clamp(tracks_->TrackVolume(track), 0, 100) * raw / 100;
}

}  // namespace velk
