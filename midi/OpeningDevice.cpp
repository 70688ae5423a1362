// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/OpeningDevice.h"

#include <algorithm>
#include <thread>

#include "midi/MidiBytes.h"

namespace velk {

// Until standUntilMs_ the clock this device shows stands still at startMs_, so that messages
// scheduled meanwhile can be kept and played once the real device is there.
Opening::Opening(Clock& clock)
    : clock_(clock), startMs_(clock.NowMs()), standUntilMs_(startMs_ + kWaitMs) {
  // -1 marks a channel with no program change heard yet; ReadyLocked sends only the channels at 0
  // or more.
  programs_.fill(-1);
  // With this capacity, the push_back in ScheduleNote (capped at kMaxKept) never reallocates while
  // the lock is held.
  kept_.reserve(kMaxKept);
}

bool Opening::StandingLocked() { return clock_.NowMs() < standUntilMs_; }

// Returns startMs_ while standing, then startMs_ plus the time since the stand ended, so time
// resumes without a jump: with standUntilMs_ at 3000 and now at 3500, it returns startMs_ + 500.
double Opening::WaitingNowLocked() {
  const double now = clock_.NowMs();
  if (now < standUntilMs_) return startMs_;
  // Waited long enough, or the opening failed: the music goes on unheard, and what was kept is
  // past.
  kept_.clear();
  return startMs_ + now - standUntilMs_;
}

void Opening::ReadyLocked(std::shared_ptr<MidiDevice> device) {
  // Time runs on from where it stood (or ran) while the device was being opened.
  offsetMs_ = WaitingNowLocked() - device->NowMs();
  // Levels and programs go first, so the kept notes replayed below already play with them.
  for (int track = 0; track < kMaxTracks; ++track) device->SetLevel(track, levels_.Get(track));
  for (size_t channel = 0; channel < programs_.size(); ++channel)
    if (programs_[channel] >= 0)
      device->SendNow(StatusOf(kProgramChange, static_cast<int>(channel)),
                      static_cast<uint8_t>(programs_[channel]), 0);
  for (const Kept& k : kept_) {
    if (k.track >= 0)
      device->ScheduleNote(k.atMs - offsetMs_, k.status, k.data1, k.data2, k.track);
    else
      device->Schedule(k.atMs - offsetMs_, k.status, k.data1, k.data2);
  }
  kept_.clear();
  device_ = std::move(device);
}

std::shared_ptr<Opening> Opening::Start(Opener open, Clock& clock) {
  std::shared_ptr<Opening> opening(new Opening(clock));
  // The lambda owns a shared_ptr, so the Opening outlives this detached thread even after every
  // caller has let go of it.
  std::thread([opening, open = std::move(open)] {
    int error = 0;
    std::string message;
    std::shared_ptr<MidiDevice> device = open(&error, &message);
    std::lock_guard<std::mutex> lock(opening->mutex_);
    if (!device) {
      // Nothing is coming: time runs on at once.
      opening->standUntilMs_ = std::min(opening->standUntilMs_, opening->clock_.NowMs());
      opening->failed_ = true;
      opening->error_ = error;
      opening->message_ = message;
      return;
    }
    opening->ReadyLocked(std::move(device));
  }).detach();
  return opening;
}

std::shared_ptr<Opening> Opening::Done(std::shared_ptr<MidiDevice> device, Clock& clock) {
  std::shared_ptr<Opening> opening(new Opening(clock));
  // The device is already open, so its time continues the caller's clock from this moment.
  opening->offsetMs_ = clock.NowMs() - device->NowMs();
  opening->device_ = std::move(device);
  return opening;
}

bool Opening::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

bool Opening::ServerLost() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ && device_->ServerLost();
}

bool OpeningDevice::ready() {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  return opening_->device_ != nullptr;
}

double OpeningDevice::NowMs() {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  return opening_->device_ ? opening_->device_->NowMs() + opening_->offsetMs_
                           : opening_->WaitingNowLocked();
}

void OpeningDevice::Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) {
  ScheduleNote(atMs, status, data1, data2, -1);
}

void OpeningDevice::ScheduleNote(double atMs, uint8_t status, uint8_t data1, uint8_t velocity,
                                 int track) {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  Opening& o = *opening_;
  // A message with a track goes through ScheduleNote, so the device can apply that track's level
  // itself.
  if (o.device_ && track >= 0)
    o.device_->ScheduleNote(atMs - o.offsetMs_, status, data1, velocity, track);
  else if (o.device_)
    o.device_->Schedule(atMs - o.offsetMs_, status, data1, velocity);
  else if (KindOf(status) == kProgramChange)
    o.programs_[static_cast<size_t>(ChannelOf(status))] = data1;
  else if (o.StandingLocked() && o.kept_.size() < Opening::kMaxKept)
    o.kept_.push_back({atMs, status, data1, velocity, track});  // while time stands still
}

void OpeningDevice::SetLevel(int track, int level) {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  opening_->levels_.Set(track, level);
  if (opening_->device_) opening_->device_->SetLevel(track, level);
}

void OpeningDevice::SendNow(uint8_t status, uint8_t data1, uint8_t data2) {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  if (opening_->device_)
    opening_->device_->SendNow(status, data1, data2);
  else if (KindOf(status) == kProgramChange)
    opening_->programs_[static_cast<size_t>(ChannelOf(status))] = data1;
}

void OpeningDevice::CancelScheduled() {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  if (opening_->device_) opening_->device_->CancelScheduled();
  // Kept messages are dropped too, so none is replayed if the device becomes ready later.
  opening_->kept_.clear();
}

double OpeningDevice::PeriodMs() {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  return opening_->device_ ? opening_->device_->PeriodMs() : 0;
}

bool OpeningDevice::TakesClock() const { return takesClock_; }

bool OpeningDevice::TakeProblem(int* error, std::string* message) {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  if (opening_->device_) return opening_->device_->TakeProblem(error, message);
  // A failed opening is reported only once, through told_; afterwards this returns false.
  if (!opening_->failed_ || told_) return false;
  told_ = true;
  *error = opening_->error_;
  *message = opening_->message_;
  return true;
}

std::string OpeningDevice::PlaysOn() {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  return opening_->device_ ? opening_->device_->PlaysOn() : std::string();
}

}  // namespace velk
