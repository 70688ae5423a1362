// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/Player.h"

#include "common/Random.h"

#include <algorithm>

namespace velk {

CPlayer::CPlayer(MidiOutput& output, Clock& clock)
    : output_(output),
      clock_(clock),
      buffer1_(std::make_unique<std::array<MidiEvent, kBufferEvents>>()),
      buffer2_(std::make_unique<std::array<MidiEvent, kBufferEvents>>()) {
  m_pMIDIBuf1 = buffer1_->data();
  m_pMIDIBuf2 = buffer2_->data();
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
  std::weak_ptr<int> token = generation_;
  const int generation = *generation_;
  return [this, token, generation](MidiBuffer done) {
    std::shared_ptr<int> alive = token.lock();
    if (alive && *alive == generation) OnBufferDone(done);
  };
}

void CPlayer::Play(int mode, int track, std::shared_ptr<MidiTap> tap) {
  m_nMode = mode;
  m_nSoloTrack = track;
  if (m_bPlaying) {
    output_.Stop();
    if (int e = output_.Close()) output_.ErrorBox(e, "Close");
    clock_.SleepFor(static_cast<double>(m_restartPause.count()));
  }
  if (tap) output_.SetTap(std::move(tap));
  ++*generation_;
  if (int e = output_.OpenDevice(m_nDevice, MakeNotify())) output_.ErrorBox(e, "Open");
  output_.SetHandOver(
      [this](int buffer, int index, MidiEvent& event) { return HandOver(buffer, index, event); },
      [this] { RefreshLevels(); });
  output_.AttachBuffers(m_pMIDIBuf1, m_pMIDIBuf2);
  std::fill(std::begin(m_nTrackState), std::end(m_nTrackState), NOTE_ON_SENT | NOTE_OFF_SENT);
  lastBlockEnd_ = 0;

  TracksLock hold = tracks_ ? tracks_->Lock() : TracksLock();
  const int count = tracks_ ? std::min(tracks_->TrackCount(), kMaxTracks) : 0;
  auto prepare = [this](int i) {
    output_.SendEvent(StatusOf(kProgramChange, std::clamp(tracks_->TrackChannel(i), 0, 15)),
                      std::clamp(tracks_->TrackProgram(i), 0, 127), 0);
    tracks_->ApplySettings(i);
  };
  if (mode & PLAY_SOLO) {
    if (track >= 0 && track < count) prepare(track);
    FillSoloBlock(m_pMIDIBuf1, track);
    FillSoloBlock(m_pMIDIBuf2, track);
  } else {
    for (int i = 0; i < count; ++i) prepare(i);
    if (takeSeeds_) takeSeed_ = SeedRandomFromClock();
    FillBlock(m_pMIDIBuf1);
    FillBlock(m_pMIDIBuf2);
  }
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

void CPlayer::Stop() {
  output_.Stop();
  if (int e = output_.Close()) output_.ErrorBox(e, "Close");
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
  m_nSpeed = 15000 / tempo;
  output_.ChangeSpeed(m_nSpeed);
}

int CPlayer::SetTempoFromSpeed(int speed) {
  if (speed <= 0) speed = kDefaultSpeed;
  m_nSpeed = speed;
  output_.ChangeSpeed(speed);
  return 15000 / speed;
}

void CPlayer::NoteOrigin(const MidiEvent* buffer, int k, int track) {
  if (k < 0 || k >= kMaxBlockEvents) return;
  const size_t b = buffer == m_pMIDIBuf1 ? 0 : 1;
  origin_[b][static_cast<size_t>(k)] = static_cast<int8_t>(track);
  if (track >= 0)
    rawVelocity_[b][static_cast<size_t>(k)] =
        static_cast<uint8_t>(std::clamp(fetchedVelocity_[static_cast<size_t>(track)], 0, 127));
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
  if (!hold.mutex() || hold.owns_lock()) RememberLevels();
}

int CPlayer::HandOver(int buffer, int index, MidiEvent& event) {
  if (buffer < 0 || buffer > 1 || index < 0 || index >= kMaxBlockEvents || !tracks_) return -1;
  const int track = origin_[static_cast<size_t>(buffer)][static_cast<size_t>(index)];
  if (track < 0 || track >= kMaxTracks || KindOf(event.status) != kNoteOn) return -1;
  RefreshLevels();
  event.data2 = rawVelocity_[static_cast<size_t>(buffer)][static_cast<size_t>(index)];
  return track;
}

int CPlayer::TrackVelocity(int track, int raw) const {
  return Muted(track) ? 0 : std::clamp(tracks_->TrackVolume(track), 0, 100) * raw / 100;
}

}  // namespace velk
