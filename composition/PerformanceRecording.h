// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of a performance: every message the output device was given from Play to Stop, at
// the time it was due, made into a Standard MIDI File of format 1. The first track holds the
// tempo map; then one track for each VELK track, in list order, named "Track N" for its channel
// as the window names it, with the program change it started with at time 0. Live changes need
// nothing of their own: a slider is heard in the velocities, an instrument chosen while playing is
// a program change the device got.
//
// The file holds the music, not the device's housekeeping: a program change that repeats the
// channel's program, a note that a muted track never sounded (a note-on of velocity 0, and the
// note-off that follows it) and All Notes Off on a channel no track uses are left out.
//
// Times are converted through the tempo map the file itself holds, so that a reader converting
// the file's ticks back to milliseconds lands within half a tick of when each message was due. A
// rest (the device's timeline pausing while the tick stands still) becomes silence in the file.
//
// Messages carry only a channel: a message belongs to the first track (in list order) on its
// channel. Tracks sharing a channel therefore share a file track, the first one's; the others
// hold just their names. Any other message on a channel no track uses goes to the tempo track.
//
// It is handed to CPlayer::Play, which sets it once any play in progress has ended, so that it
// sees only the recorded play: the program changes it begins with (time 0), then the play from
// its start to its stop. Only the first play it is given is recorded.
//
// A play may last hours, so the recording is not held in memory: Spool, called now and then while
// it plays, encodes the messages that can no longer change into the file's tracks and moves them
// to a spool file (MidiFileSpool). Only the look-ahead stays in memory: the last seconds, where a
// message may still be withdrawn (Cancelled) or another arrive before it. Save then copies the
// tracks into the file.
//
// Thread: the tap's calls come from the output library's player thread and its caller, under the
// library's lock; they only note what they are told, under a mutex of their own that Spool holds
// just long enough to take the notes over, never while it encodes or writes. Spool and Save: one
// thread at a time (the window's).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "midi/MidiTap.h"

namespace velk {

class MidiFileSpool;

class PerformanceRecording : public MidiTap {
 public:
  // The channel of each VELK track, in list order, as the play starts. The spool is made in
  // spoolFolder (best: the recording's own), else in the system's temporary folder.
  explicit PerformanceRecording(std::vector<int> trackChannels, std::string spoolFolder = "");
  ~PerformanceRecording() override;

  void Started(double ms, int speed) override;
  void Message(double dueMs, uint8_t status, uint8_t data1, uint8_t data2) override;
  void Cancelled(double ms) override;
  void SpeedChanged(double ms, int speed) override;
  void Stopped(double ms) override;

  // A note (or any channel message) played into VELK's input msFromStart milliseconds after the
  // play's first tick: it goes on a track of its own, named "Input", after VELK's tracks; the
  // file has that track only when something was played. Taken while the play is recorded, from
  // any thread, as the tap's calls are.
  void Played(double msFromStart, uint8_t status, uint8_t data1, uint8_t data2);

  // Whether the recorded play has stopped: nothing more is taken after that.
  bool stopped() const;
  // The device time of the file's first tick: the play's first tick.
  double startMs() const;

  // Moves what can no longer change to the spool file.
  void Spool();
  // Ends the recording (nothing more is taken) and writes its file at path through an
  // OutputFile. "" when written, else "Can't write PATH: reason"; it may then be saved under
  // another name, unless lost().
  std::string Save(const std::string& path);
  // Whether the spool could not be read back, so that the recording cannot be saved any more.
  bool lost() const;

 private:
  enum class State { kWaiting, kRecording, kStopped };
  // What the tap was told, in order, to be replayed by the writer.
  struct Note {
    enum Kind : uint8_t { kStarted, kMessage, kCancelled, kSpeed, kStopped } kind;
    uint8_t status, data1, data2;
    bool beforeStart;  // a message sent as the play began: at time 0
    int speed;
    double ms;
    bool played = false;  // came in on VELK's input
  };
  struct Timed {
    double dueMs;
    uint8_t status, data1, data2;
    bool beforeStart;
    bool played = false;
  };
  class TempoMap;

  void Take(const Note& note);
  // Encodes the held messages due at horizon or before, in the order they sound.
  void Place(double horizon);
  void WriteTempoUpTo(uint64_t tick);
  // A message played in, on the Input track.
  void PlaceInput(const Timed& m);
  // Whether a message, in the order it sounds, changes what the file plays.
  bool Heard(const Timed& m);
  void Finish();

  // The tap's side, under mutex_.
  mutable std::mutex mutex_;
  State state_ = State::kWaiting;
  bool closed_ = false;  // saved: nothing more is taken
  double startMs_ = 0;
  std::vector<Note> notes_;

  // The writer's side, under writer_.
  mutable std::mutex writer_;
  std::vector<Note> taken_;   // notes_ taken over; its capacity goes back to the tap
  std::vector<Timed> held_;   // not placed yet, in the order they sound
  std::vector<Timed> added_;  // come since the last placing, in the order they came
  std::unique_ptr<TempoMap> map_;
  size_t tempoWritten_ = 0;
  std::optional<double> stopMs_;
  double latestMs_ = 0;
  double placedUpTo_ = 0;
  uint64_t endTick_ = 0;
  bool finished_ = false;
  size_t trackOfChannel_[16] = {};  // 0: the tempo track
  // What the file holds so far, to leave out what changes nothing (see above).
  int program_[16];
  uint16_t sounding_[16][128] = {};
  std::unique_ptr<MidiFileSpool> spool_;
  // The notes played in, made when the first comes: a file of one track, whose chunk Save
  // appends to the file.
  std::unique_ptr<MidiFileSpool> input_;
  uint16_t inputSounding_[16][128] = {};
  std::string spoolFolder_;
};

}  // namespace velk
