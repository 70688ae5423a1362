// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/OpeningDevice.h"

#include <thread>

#include "midi/MidiBytes.h"

namespace velk {

Opening::Opening() { programs_.fill(-1); }

std::shared_ptr<Opening> Opening::Start(Opener open) {
  std::shared_ptr<Opening> opening(new Opening);
  std::thread([opening, open = std::move(open)] {
    int error = 0;
    std::string message;
    std::shared_ptr<MidiDevice> device = open(&error, &message);
    std::lock_guard<std::mutex> lock(opening->mutex_);
    if (!device) {
      opening->failed_ = true;
      opening->error_ = error;
      opening->message_ = message;
      return;
    }
    opening->offsetMs_ = SteadyNowMs() - device->NowMs();
    for (size_t channel = 0; channel < opening->programs_.size(); ++channel)
      if (opening->programs_[channel] >= 0)
        device->SendNow(StatusOf(kProgramChange, static_cast<int>(channel)),
                        static_cast<uint8_t>(opening->programs_[channel]), 0);
    opening->device_ = std::move(device);
  }).detach();
  return opening;
}

std::shared_ptr<Opening> Opening::Done(std::shared_ptr<MidiDevice> device) {
  std::shared_ptr<Opening> opening(new Opening);
  opening->offsetMs_ = SteadyNowMs() - device->NowMs();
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
  return opening_->device_ ? opening_->device_->NowMs() + opening_->offsetMs_ : SteadyNowMs();
}

void OpeningDevice::Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  if (opening_->device_)
    opening_->device_->Schedule(atMs - opening_->offsetMs_, status, data1, data2);
  else if (KindOf(status) == kProgramChange)
    opening_->programs_[static_cast<size_t>(ChannelOf(status))] = data1;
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
}

double OpeningDevice::PeriodMs() {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  return opening_->device_ ? opening_->device_->PeriodMs() : 0;
}

bool OpeningDevice::TakesClock() const { return takesClock_; }

bool OpeningDevice::TakeProblem(int* error, std::string* message) {
  std::lock_guard<std::mutex> lock(opening_->mutex_);
  if (opening_->device_) return opening_->device_->TakeProblem(error, message);
  if (!opening_->failed_ || told_) return false;
  told_ = true;
  *error = opening_->error_;
  *message = opening_->message_;
  return true;
}

}  // namespace velk
