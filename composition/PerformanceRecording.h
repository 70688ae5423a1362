// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of a performance: every message the output device was given from Play to Stop, at
// the time it was due, made into a Standard MIDI File of format 1. The first track holds the
// tempo map; then one track for each VELK track, named "Track N" in list order, with the program
// change it started with at time 0. Live changes need nothing of their own: a slider is heard
// in the velocities, an instrument chosen while playing is a program change the device got.
//
// Times are converted through the tempo map the file itself holds, so that a reader converting
// the file's ticks back to milliseconds lands within half a tick of when each message was due. A
// rest (the device's timeline pausing while the tick stands still) becomes silence in the file.
//
// Messages carry only a channel: a message belongs to the first track (in list order) on its
// channel. Tracks sharing a channel therefore share a file track, the first one's; the others
// hold just their names. A message on a channel no track uses (the All Notes Off that a stop
// sends on every channel) goes to the tempo track, so that the file still holds all the device
// was given.
//
// It is handed to CPlayer::Play, which sets it once any play in progress has ended, so that it
// sees only the recorded play: the program changes it begins with (time 0), then the play from
// its start to its stop. Only the first play it is given is recorded.
//
// Thread: the tap's calls come from the output library's player thread and its caller, under the
// library's lock; the others from any thread. A mutex of its own keeps them apart.

#include <cstdint>
#include <mutex>
#include <vector>

#include "files/MidiFile.h"
#include "playback/MidiTap.h"

namespace velk {

class PerformanceRecording : public MidiTap {
 public:
  // The channel of each VELK track, in list order, as the play starts.
  explicit PerformanceRecording(std::vector<int> trackChannels);

  void Started(double ms, int speed) override;
  void Message(double dueMs, uint8_t status, uint8_t data1, uint8_t data2) override;
  void Cancelled(double ms) override;
  void SpeedChanged(double ms, int speed) override;
  void Stopped(double ms) override;

  // Whether the recorded play has stopped: nothing more is taken after that.
  bool stopped() const;
  // The device time of the file's first tick: the play's first tick.
  double startMs() const;
  MidiFile ToMidiFile() const;

 private:
  enum class State { kWaiting, kRecording, kStopped };
  struct Timed {
    double dueMs;
    uint8_t status, data1, data2;
    bool beforeStart;  // sent as the play began: at time 0
  };
  struct Speed {
    double ms;
    int speed;
  };

  mutable std::mutex mutex_;
  std::vector<int> channels_;
  State state_ = State::kWaiting;
  double stopMs_ = 0;
  std::vector<Speed> speeds_;  // the first is the start
  std::vector<Timed> messages_;
};

}  // namespace velk
