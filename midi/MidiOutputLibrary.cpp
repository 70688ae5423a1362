// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "common/MessageService.h"
#include "midi/MidiOutput.h"
#include "midi/RealtimePriority.h"

namespace velk {
namespace {

// The first block starts this long after Play (and a device's period more), so that its first
// events are handed over ahead of their time like all the others, before the device's clock can
// pass them.
constexpr double kStartDelayMs = 20;
// The longest the player waits without reading the device's clock again: that clock (a sample
// clock, a sequencer queue) need not run exactly in step with the one the player waits on.
constexpr double kMaxSleepMs = MidiOutputLibrary::kMaxSleepMs;
// How long after its time a message may still be on its way to the sound (a synthesizer block,
// a queue timer's tick).
constexpr double kUncertainMs = 10;

bool IsNoteMessage(const MidiEvent& e) {
  const int kind = KindOf(e.status);
  return (kind == kNoteOff || kind == kNoteOn) && e.data1 <= kMaxDataByte &&
         e.data2 <= kMaxDataByte;
}

}  // namespace

MidiOutputLibrary::MidiOutputLibrary(MidiDeviceFactory factory, Clock& clock)
    : factory_(std::move(factory)), clock_(clock) {}

MidiOutputLibrary::~MidiOutputLibrary() { Close(); }

int MidiOutputLibrary::OpenDevice(int device, MidiNotify notify) {
  Close();
  int error = kMidiOk;
  std::string message;
  std::unique_ptr<MidiDevice> opened = factory_(device, &error, &message);
  std::lock_guard<std::mutex> lock(mutex_);
  notify_ = std::move(notify);
  lastMessage_ = message;
  if (opened) {
    device_ = std::move(opened);
    return kMidiOk;
  }
  // Whatever failed, playback goes on silently with the right timing and done messages.
  device_ = std::make_unique<SilentDevice>(clock_);
  return error == kMidiOk ? kMidiDeviceProblem : error;
}

int MidiOutputLibrary::AttachBuffers(MidiEvent* buffer1, MidiEvent* buffer2) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (playing_) return kMidiOk;  // the playing pair stays until Stop
  buffers_[0] = buffer1;
  buffers_[1] = buffer2;
  filled_[0] = filled_[1] = false;
  return kMidiOk;
}

int MidiOutputLibrary::SetSpeed(int speed) { return ChangeSpeed(speed); }

int MidiOutputLibrary::ChangeSpeed(int speed) {
  if (speed <= 0) return kMidiOk;  // a tick must last some time; keep the speed there is
  std::lock_guard<std::mutex> lock(mutex_);
  if (playing_ && device_) {
    // Re-anchor at the current position, never before what the device has already been given,
    // so that the timeline stays continuous and nothing is played out of order.
    const double position = anchorTick_ + (device_->NowMs() - anchorMs_) / speed_;
    const double tick = std::max(position, lastScheduledTick_);
    anchorMs_ = Deadline(tick);
    anchorTick_ = tick;
    if (tap_) tap_->SpeedChanged(anchorMs_, speed);
  }
  speed_ = speed;
  clock_.Wake(wake_);
  return kMidiOk;
}

int MidiOutputLibrary::TakeDeviceProblem() {
  std::lock_guard<std::mutex> lock(mutex_);
  int error = kMidiOk;
  std::string message;
  if (!device_ || !device_->TakeProblem(&error, &message)) return kMidiOk;
  lastMessage_ = message;
  return error == kMidiOk ? kMidiDeviceProblem : error;
}

std::string MidiOutputLibrary::DeviceName() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ ? device_->PlaysOn() : std::string();
}

SoundingPosition MidiOutputLibrary::Sounding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!playing_ || !device_) return {};
  const double now = device_->NowMs();
  // Before the first tick (the start delay) and during a rest nothing moves on.
  const double tick = anchorTick_ + std::max(0.0, now - anchorMs_) / speed_;
  return {true, std::max(0.0, tick), std::max(0.0, now - startMs_)};
}

int MidiOutputLibrary::Play() {
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!device_) return kMidiNotOpen;
  if (!buffers_[0] || !buffers_[1]) return kMidiNotOpen;
  playing_ = true;
  stopping_ = false;
  stats_ = {};
  levelsChanged_.store(true, std::memory_order_relaxed);  // the device may be new
  ForwardLevelsLocked();
  anchorTick_ = 0;
  anchorMs_ = device_->NowMs() + device_->PeriodMs() + kStartDelayMs;
  startMs_ = anchorMs_;
  lastScheduledTick_ = 0;
  if (tap_) tap_->Started(anchorMs_, speed_);
  // The other device starts with the first tick; the pulses follow from the same anchor.
  clockStarted_ = sendClock_ && device_->TakesClock();
  clockPulses_ = 0;
  if (clockStarted_) device_->Schedule(anchorMs_, kClockStart, 0, 0);
  player_ = std::thread(&MidiOutputLibrary::PlayerLoop, this);
  return kMidiOk;
}

int MidiOutputLibrary::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  clock_.Wake(wake_);
  if (player_.joinable()) player_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
  const bool wasPlaying = playing_;
  playing_ = false;
  if (device_) SilenceLocked();
  clockStarted_ = false;
  if (wasPlaying && tap_) tap_->Stopped(device_ ? device_->NowMs() : 0);
  return kMidiOk;
}

int MidiOutputLibrary::Close() {
  Stop();
  std::unique_ptr<MidiDevice> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing = std::move(device_);
  }
  // A device may wait a moment as it closes, for what it was sent last to go out: the window
  // asking where the music is must not wait with it.
  closing.reset();
  return kMidiOk;
}

int MidiOutputLibrary::SendEvent(int status, int data1, int data2) {
  if (status < kNoteOff || status > kLastChannelStatus || data1 < 0 || data1 > kMaxDataByte ||
      data2 < 0 || data2 > kMaxDataByte)
    return kMidiOk;  // not a message a MIDI device can take
  std::lock_guard<std::mutex> lock(mutex_);
  if (!device_) return kMidiNotOpen;
  SendNowLocked(static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                static_cast<uint8_t>(data2));
  return kMidiOk;
}

void MidiOutputLibrary::SendNowLocked(uint8_t status, uint8_t data1, uint8_t data2) {
  device_->SendNow(status, data1, data2);
  if (tap_) tap_->Message(device_->NowMs(), status, data1, data2);
}

void MidiOutputLibrary::SetHandOver(MidiHandOver handOver, MidiRefresh refresh) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (playing_) return;
  handOver_ = std::move(handOver);
  refresh_ = std::move(refresh);
}

void MidiOutputLibrary::SetTrackLevel(int track, int volume, bool muted) {
  const int level = muted ? TrackLevels::kMuted : std::clamp(volume, 0, 100);
  if (levels_.Get(track) == level) return;
  levels_.Set(track, level);
  levelsChanged_.store(true, std::memory_order_release);
  // At once when the lock is free; else the player thread passes it on as it next wakes.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) ForwardLevelsLocked();
}

void MidiOutputLibrary::ForwardLevelsLocked() {
  if (!device_ || !levelsChanged_.exchange(false, std::memory_order_acq_rel)) return;
  for (int track = 0; track < kMaxTracks; ++track) device_->SetLevel(track, levels_.Get(track));
}

void MidiOutputLibrary::SetSendClock(bool send) {
  std::lock_guard<std::mutex> lock(mutex_);
  sendClock_ = send;
}

double MidiOutputLibrary::LookaheadMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return LookaheadLocked();
}

double MidiOutputLibrary::LookaheadLocked() const {
  // The period is read afresh: an audio server can change it while VELK plays.
  if (!device_) return kLookaheadMs;
  return std::max({kLookaheadMs, device_->QueueAheadMs(), device_->PeriodMs() + kPeriodMarginMs});
}

double MidiOutputLibrary::ScheduleClockLocked(double aheadMs) {
  if (!clockStarted_) return kMaxSleepMs;
  constexpr double kPulse = 1.0 / kClockPulsesPerTick;
  for (;;) {
    const double tick = static_cast<double>(clockPulses_) * kPulse;
    const double wait = Deadline(tick) - aheadMs - device_->NowMs();
    if (wait > 0) return wait;
    device_->Schedule(Deadline(tick), kClockTick, 0, 0);
    lastScheduledTick_ = std::max(lastScheduledTick_, tick);
    ++clockPulses_;
  }
}

void MidiOutputLibrary::SetTap(std::shared_ptr<MidiTap> tap) {
  std::lock_guard<std::mutex> lock(mutex_);
  tap_ = std::move(tap);
}

void MidiOutputLibrary::ErrorBox(int error, const char* context) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    text = lastMessage_;
  }
  if (error == kMidiNotOpen) text = "No MIDI output device is open.";
  if (text.empty()) text = "MIDI output error " + std::to_string(error) + ".";
  ShowMessage(std::string("MIDI output (") + (context ? context : "") + "): " + text);
}

void MidiOutputLibrary::MarkFilled(const MidiEvent* buffer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < 2; ++i)
      if (buffers_[i] == buffer) filled_[i].store(true, std::memory_order_release);
  }
  clock_.Wake(wake_);
}

PlaybackStats MidiOutputLibrary::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

bool MidiOutputLibrary::playing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_;
}

bool MidiOutputLibrary::WaitUntilDue(double tick, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (stopping_) return false;
    // The deadline and the look-ahead are read afresh each time: a speed change moves the one, a
    // change of the audio period the other.
    const double aheadMs = LookaheadLocked();
    // Clock pulses go out in step with the notes, up to the note waited for.
    const double untilPulse = ScheduleClockLocked(aheadMs);
    const double wait = Deadline(tick) - aheadMs - device_->NowMs();
    if (wait <= 0) return true;
    if (refresh_) {
      // The caller's levels may have changed: a device playing notes handed over long ago hears
      // it within this wait.
      lock.unlock();
      refresh_();
      lock.lock();
      if (stopping_) return false;
    }
    ForwardLevelsLocked();
    clock_.WaitUntil(lock, wake_, clock_.NowMs() + std::min({wait, untilPulse, kMaxSleepMs}));
  }
}

void MidiOutputLibrary::ScheduleLocked(double dueMs, MidiEvent e, int track) {
  if (!IsNoteMessage(e)) return;
  const double now = device_->NowMs();
  if (dueMs < now) ++stats_.lateHandOvers;
  const bool levelled = track >= 0 && KindOf(e.status) == kNoteOn && e.data2 > 0;
  if (levelled && device_->PlaysLevels()) {
    ForwardLevelsLocked();
    device_->ScheduleNote(dueMs, e.status, e.data1, e.data2, track);
    e.data2 = TrackLevels::Velocity(levels_.Get(track), e.data2);  // as the tap sees it
  } else {
    if (levelled) e.data2 = TrackLevels::Velocity(levels_.Get(track), e.data2);
    device_->Schedule(dueMs, e.status, e.data1, e.data2);
  }
  if (tap_) tap_->Message(dueMs, e.status, e.data1, e.data2);
  uint16_t& count = sounding_[ChannelOf(e.status)][e.data1];
  if (StartsNote(e.status, e.data2))
    ++count;
  else if (count > 0)
    --count;
  while (!pending_.empty() && pending_.front().dueMs <= now - kUncertainMs) pending_.pop_front();
  pending_.push_back({dueMs, e.status, e.data1, e.data2});
}

void MidiOutputLibrary::SilenceLocked() {
  device_->CancelScheduled();
  // The other device stops before the notes are ended, and no pulse follows the Stop.
  if (clockStarted_) device_->SendNow(kClockStop, 0, 0);
  if (tap_) tap_->Cancelled(device_->NowMs());
  // What was cancelled never sounded: its note-ons start nothing, its note-offs end nothing.
  // A message due a moment ago may not have reached the sound yet either: its note-off is sent
  // again to be sure (a second note-off is harmless), its note-on is taken as sounding.
  const double now = device_->NowMs();
  for (const Sent& s : pending_) {
    uint16_t& count = sounding_[ChannelOf(s.status)][s.data1];
    if (StartsNote(s.status, s.data2)) {
      if (s.dueMs > now && count > 0) --count;
    } else if (s.dueMs > now - kUncertainMs) {
      ++count;
    }
  }
  pending_.clear();
  for (int channel = 0; channel < 16; ++channel)
    for (int pitch = 0; pitch < 128; ++pitch)
      if (sounding_[channel][pitch] > 0)
        SendNowLocked(StatusOf(kNoteOff, channel), static_cast<uint8_t>(pitch), 0);
  for (int channel = 0; channel < 16; ++channel)
    SendNowLocked(StatusOf(kControlChange, channel), kAllNotesOff, 0);
  std::fill(&sounding_[0][0], &sounding_[0][0] + 16 * 128, uint16_t{0});
}

void MidiOutputLibrary::PlayerLoop() {
  // Where the system grants it, so that other busy programs do not make messages late.
  RequestRealtimePriority();
  std::unique_lock<std::mutex> lock(mutex_);
  int current = 0;
  int64_t blockStart = 0;
  while (!stopping_) {
    // The buffer must have been refilled since its last done message; a block that is not there
    // when it is due is an underrun: counted, and played late without moving the timeline.
    bool late = false;
    while (!filled_[current].load(std::memory_order_acquire) && !stopping_) {
      // A refill or Stop wakes the wait; the deadline only tells when the block becomes late.
      const double untilDue = Deadline(static_cast<double>(blockStart)) - device_->NowMs();
      if (untilDue <= 0) late = true;
      // The clock goes on while the block is awaited: the other device keeps its tempo.
      const double untilPulse = ScheduleClockLocked(LookaheadLocked());
      const double sleep = std::min({late ? kMaxSleepMs : untilDue, untilPulse, kMaxSleepMs});
      clock_.WaitUntil(lock, wake_, clock_.NowMs() + sleep);
    }
    if (stopping_) break;
    if (late) ++stats_.underruns;
    ++stats_.blocks;

    const MidiEvent* block = buffers_[current];
    if (block[0].data1 == MIDI_NOTHING_TO_PLAY) {
      // A rest: the timeline pauses, then goes on where it stopped.
      anchorMs_ = Deadline(static_cast<double>(blockStart)) + restMs_;
      anchorTick_ = static_cast<double>(blockStart);
      lastScheduledTick_ = anchorTick_;
      if (!WaitUntilDue(anchorTick_, lock)) break;
    } else {
      int count = 0;
      while (count < kBufferEvents - 1 && block[count].data1 != MIDI_END_OF_BLOCK) ++count;
      // The fields of the packed records are read by value: they are not aligned.
      const int32_t endTime = block[count].time;
      const int32_t length = std::max(endTime, 0);
      bool stopped = false;
      for (int i = 0; i < count && !stopped; ++i) {
        const int32_t time = block[i].time;
        const double tick = static_cast<double>(blockStart + std::clamp(time, 0, length));
        if (!WaitUntilDue(tick, lock)) {
          stopped = true;
          break;
        }
        MidiEvent event = block[i];
        int track = -1;
        if (handOver_) {
          // The caller may take its own locks here: never under the library's.
          lock.unlock();
          track = handOver_(current, i, event);
          lock.lock();
          if (stopping_) {
            stopped = true;
            break;
          }
        }
        ScheduleLocked(Deadline(tick), event, track);
        lastScheduledTick_ = std::max(lastScheduledTick_, tick);
      }
      if (stopped) break;
      blockStart += length;
      if (!WaitUntilDue(static_cast<double>(blockStart), lock)) break;
    }

    // Done with this buffer: it goes back to the caller, who refills it while the other plays.
    filled_[current].store(false, std::memory_order_relaxed);
    const auto done = static_cast<MidiBuffer>(current);
    current ^= 1;
    if (notify_) {
      MidiNotify notify = notify_;
      lock.unlock();
      notify(done);
      lock.lock();
    }
  }
}

}  // namespace velk
