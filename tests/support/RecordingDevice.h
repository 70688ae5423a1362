// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device that records, on a clock (the steady one unless a test gives its own), every message
// it is given: when it arrived, when it was due, and whether it was cancelled before its time.
// Tests and the timing benchmark play through it. The log outlives the device, which the library
// destroys at Close.

#include <memory>
#include <mutex>
#include <vector>

#include "midi/MidiDevice.h"

namespace velk {

struct RecordedMessage {
  double arrivalMs;  // when the device was handed the message
  double dueMs;      // when it was to sound (equal to arrivalMs for SendNow)
  uint8_t status, data1, data2;
  bool scheduled;    // false: sent at once
  bool cancelled;    // dropped before it was due
  int track = -1;    // a note-on given with its track (ScheduleNote), its velocity raw
};

struct RecordedLevel {
  double atMs;  // when the device was given it
  int track, level;
};

class RecordingLog {
 public:
  void Add(const RecordedMessage& m);
  void CancelAfter(double ms);
  void AddLevel(const RecordedLevel& l);
  // A copy: the player thread may still be adding to the log.
  std::vector<RecordedMessage> Messages() const;
  std::vector<RecordedLevel> Levels() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedMessage> messages_;
  std::vector<RecordedLevel> levels_;
};

class RecordingDevice : public MidiDevice {
 public:
  explicit RecordingDevice(std::shared_ptr<RecordingLog> log, Clock& clock = SteadyClock())
      : log_(std::move(log)), clock_(clock) {}
  double NowMs() override { return clock_.NowMs(); }
  void Schedule(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override {
    log_->Add({clock_.NowMs(), atMs, status, data1, data2, true, false});
  }
  void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override {
    const double now = clock_.NowMs();
    log_->Add({now, now, status, data1, data2, false, false});
  }
  void CancelScheduled() override { log_->CancelAfter(clock_.NowMs()); }
  double PeriodMs() override { return periodMs; }
  bool TakesClock() const override { return takesClock; }
  double QueueAheadMs() override { return queueAheadMs; }
  bool PlaysLevels() const override { return playsLevels; }
  void ScheduleNote(double atMs, uint8_t status, uint8_t data1, uint8_t velocity,
                    int track) override {
    log_->Add({clock_.NowMs(), atMs, status, data1, velocity, true, false, track});
  }
  void SetLevel(int track, int level) override {
    if (playsLevels) log_->AddLevel({clock_.NowMs(), track, level});
  }

  // As a device whose clock moves by periods, an external output, or a device that queues
  // messages ahead and plays the track levels itself would say.
  double periodMs = 0;
  bool takesClock = false;
  double queueAheadMs = 0;
  bool playsLevels = false;

 private:
  std::shared_ptr<RecordingLog> log_;
  Clock& clock_;
};

}  // namespace velk
