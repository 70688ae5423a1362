// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/PerformanceRecording.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <limits>

#include "files/MidiFile.h"
#include "files/MidiFileSpool.h"
#include "files/OutputFile.h"
#include "midi/MidiBytes.h"

namespace velk {
namespace {

// How far behind the latest time the recording was told of a message can no longer change, and
// no message can come before it: a message is handed to the device at most the look-ahead before
// it is due (under two seconds even at the longest audio period), one sent at once is due then, a
// speed change takes effect from what the device was given, and a cancel withdraws only what is
// still ahead.
constexpr double kSettledMs = 10000;
// The held messages are placed a second at a time, not at every call.
constexpr double kPlaceStepMs = 1000;

// Where a Standard MIDI File's header keeps its number of tracks, and where its first track
// begins.
constexpr off_t kTrackCountAt = 10;
constexpr off_t kHeaderBytes = 14;

// Appends the one track of spool to the file fd holds (just written, fd at its end) and counts
// it in the file's header. The spool is written whole into a file of its own first, then its
// track chunk copied over: it may be as long as the play.
int AppendTrack(MidiFileSpool& spool, int fd) {
  FILE* scratch = std::tmpfile();
  if (!scratch) return errno;
  const int from = fileno(scratch);
  int error = spool.WriteTo(from);
  if (!error && ::lseek(from, kHeaderBytes, SEEK_SET) < 0) error = errno;
  char buffer[65536];
  while (!error) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    for (ssize_t done = 0; done < got && !error;) {
      const ssize_t put = ::write(fd, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) error = errno;
      if (put > 0) done += put;
    }
  }
  std::fclose(scratch);
  if (error) return error;
  uint8_t count[2];
  if (::pread(fd, count, 2, kTrackCountAt) != 2) return errno ? errno : EIO;
  const int tracks = (count[0] << 8 | count[1]) + 1;
  count[0] = static_cast<uint8_t>(tracks >> 8);
  count[1] = static_cast<uint8_t>(tracks & 0xFF);
  if (::pwrite(fd, count, 2, kTrackCountAt) != 2) return errno ? errno : EIO;
  return 0;
}

}  // namespace

// Milliseconds to ticks through the tempo map the file will hold: each change of speed stands at
// a whole tick, and the milliseconds of that tick are those the file's own map gives it, so that
// rounding never adds up from one change to the next.
class PerformanceRecording::TempoMap {
 public:
  struct Segment {
    double ms;
    uint64_t tick;
    int speed;
  };

  TempoMap(double startMs, int speed) : segments_{{startMs, 0, speed}} {}

  // A new speed from ms on; false when it is the speed there already is.
  bool Change(double ms, int speed) {
    const Segment last = segments_.back();
    if (speed == last.speed) return false;
    const uint64_t tick = std::max(TickAt(ms), last.tick);
    segments_.push_back({MsAt(last, tick), tick, speed});
    return true;
  }

  uint64_t TickAt(double ms) const {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), ms,
                                  [](double t, const Segment& s) { return t < s.ms; });
    if (after == segments_.begin()) return 0;
    const Segment& s = *std::prev(after);
    return s.tick + static_cast<uint64_t>(std::llround((ms - s.ms) * kMidiTicksPerVelkTick / s.speed));
  }

  const std::vector<Segment>& segments() const { return segments_; }

 private:
  static double MsAt(const Segment& s, uint64_t tick) {
    return s.ms + static_cast<double>(tick - s.tick) * s.speed / kMidiTicksPerVelkTick;
  }

  std::vector<Segment> segments_;
};

PerformanceRecording::PerformanceRecording(std::vector<int> trackChannels, std::string spoolFolder)
    : spool_(std::make_unique<MidiFileSpool>(trackChannels.size() + 1, spoolFolder)),
      spoolFolder_(std::move(spoolFolder)) {
  for (size_t i = trackChannels.size(); i-- > 0;)
    trackOfChannel_[trackChannels[i] & kChannelMask] = i + 1;
  std::fill(std::begin(program_), std::end(program_), -1);
  for (size_t i = 0; i < trackChannels.size(); ++i) {
    const std::vector<uint8_t> name =
        MetaEvent(kMetaTrackName, "Track " + std::to_string(trackChannels[i] & kChannelMask));
    spool_->Add(i + 1, 0, name.data(), name.size());
  }
}

PerformanceRecording::~PerformanceRecording() = default;

void PerformanceRecording::Started(double ms, int speed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || state_ != State::kWaiting) return;
  state_ = State::kRecording;
  startMs_ = ms;
  notes_.push_back({Note::kStarted, 0, 0, 0, false, speed, ms});
}

void PerformanceRecording::Message(double dueMs, uint8_t status, uint8_t data1, uint8_t data2) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || state_ == State::kStopped) return;
  notes_.push_back({Note::kMessage, status, data1, data2, state_ == State::kWaiting, 0, dueMs});
}

void PerformanceRecording::Cancelled(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || state_ == State::kStopped) return;
  notes_.push_back({Note::kCancelled, 0, 0, 0, false, 0, ms});
}

void PerformanceRecording::SpeedChanged(double ms, int speed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!closed_ && state_ == State::kRecording) notes_.push_back({Note::kSpeed, 0, 0, 0, false, speed, ms});
}

void PerformanceRecording::Stopped(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || state_ != State::kRecording) return;
  state_ = State::kStopped;
  notes_.push_back({Note::kStopped, 0, 0, 0, false, 0, ms});
}

void PerformanceRecording::Played(double msFromStart, uint8_t status, uint8_t data1, uint8_t data2) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || state_ != State::kRecording) return;
  notes_.push_back({Note::kMessage, status, data1, data2, false, 0, startMs_ + std::max(msFromStart, 0.0), true});
}

bool PerformanceRecording::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kStopped;
}

double PerformanceRecording::startMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return startMs_;
}

void PerformanceRecording::Take(const Note& note) {
  latestMs_ = std::max(latestMs_, note.ms);
  switch (note.kind) {
    case Note::kStarted: map_ = std::make_unique<TempoMap>(note.ms, note.speed); break;
    case Note::kMessage:
      added_.push_back({note.ms, note.status, note.data1, note.data2, note.beforeStart, note.played});
      break;
    case Note::kCancelled: {
      // What was played has sounded: only VELK's own messages are withdrawn.
      const auto withdrawn = [&](const Timed& m) { return !m.played && m.dueMs > note.ms; };
      std::erase_if(held_, withdrawn);
      std::erase_if(added_, withdrawn);
      break;
    }
    case Note::kSpeed: map_->Change(note.ms, note.speed); break;
    case Note::kStopped: stopMs_ = note.ms; break;
  }
}

void PerformanceRecording::WriteTempoUpTo(uint64_t tick) {
  const auto& segments = map_->segments();
  for (; tempoWritten_ < segments.size() && segments[tempoWritten_].tick <= tick; ++tempoWritten_) {
    const auto tempo = TempoEvent(segments[tempoWritten_].speed);
    spool_->Add(0, segments[tempoWritten_].tick, tempo.data(), tempo.size());
  }
}

void PerformanceRecording::Place(double horizon) {
  // In the order they sound: a message sent at once can reach the device after one handed ahead
  // of its time that is due later.
  const auto soundsBefore = [](const Timed& a, const Timed& b) {
    return (a.beforeStart && !b.beforeStart) || (a.beforeStart == b.beforeStart && a.dueMs < b.dueMs);
  };
  // held_ is in order already and came first: merged, it keeps its place among equals.
  std::stable_sort(added_.begin(), added_.end(), soundsBefore);
  const auto middle = static_cast<ptrdiff_t>(held_.size());
  held_.insert(held_.end(), added_.begin(), added_.end());
  added_.clear();
  if (middle > 0 && middle < static_cast<ptrdiff_t>(held_.size()) &&
      soundsBefore(held_[static_cast<size_t>(middle)], held_[static_cast<size_t>(middle) - 1]))
    std::inplace_merge(held_.begin(), held_.begin() + middle, held_.end(), soundsBefore);
  size_t placed = 0;
  for (; placed < held_.size() && held_[placed].dueMs <= horizon; ++placed) {
    const Timed& m = held_[placed];
    if (m.played) {
      PlaceInput(m);
      continue;
    }
    if (!Heard(m)) continue;
    const uint64_t tick = m.beforeStart ? 0 : map_->TickAt(m.dueMs);
    const size_t track = trackOfChannel_[ChannelOf(m.status)];
    // Tempo changes and messages on unused channels meet in the tempo track, a change first.
    if (track == 0) WriteTempoUpTo(tick);
    const uint8_t bytes[3] = {m.status, m.data1, m.data2};
    spool_->Add(track, tick, bytes, ChannelMessageSize(m.status));
    endTick_ = std::max(endTick_, tick);
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(placed));
  placedUpTo_ = horizon;
}

void PerformanceRecording::PlaceInput(const Timed& m) {
  if (KindOf(m.status) == kNoteOn || KindOf(m.status) == kNoteOff) {
    // A note-off for a key never seen pressed changes nothing.
    uint16_t& count = inputSounding_[ChannelOf(m.status)][m.data1 & kMaxDataByte];
    if (StartsNote(m.status, m.data2)) {
      ++count;
    } else if (count == 0) {
      return;
    } else {
      --count;
    }
  }
  if (!input_) {
    input_ = std::make_unique<MidiFileSpool>(1, spoolFolder_);
    const std::vector<uint8_t> name = MetaEvent(kMetaTrackName, "Input");
    input_->Add(0, 0, name.data(), name.size());
  }
  const uint64_t tick = map_->TickAt(m.dueMs);
  const uint8_t bytes[3] = {m.status, m.data1, m.data2};
  input_->Add(0, tick, bytes, ChannelMessageSize(m.status));
  endTick_ = std::max(endTick_, tick);
}

bool PerformanceRecording::Heard(const Timed& m) {
  const uint8_t channel = ChannelOf(m.status);
  switch (KindOf(m.status)) {
    case kProgramChange:
      if (program_[channel] == m.data1) return false;
      program_[channel] = m.data1;
      return true;
    case kNoteOn:
    case kNoteOff: {
      uint16_t& count = sounding_[channel][m.data1];
      if (StartsNote(m.status, m.data2)) {
        ++count;
        return true;
      }
      if (count == 0) return false;  // ends a note that never sounded
      --count;
      return true;
    }
    case kControlChange:
      if (m.data1 != kAllNotesOff) return true;
      std::fill(std::begin(sounding_[channel]), std::end(sounding_[channel]), uint16_t{0});
      return trackOfChannel_[channel] != 0;
    default: return true;
  }
}

void PerformanceRecording::Spool() {
  std::lock_guard<std::mutex> lock(writer_);
  if (finished_) return;
  {
    std::lock_guard<std::mutex> tap(mutex_);
    notes_.swap(taken_);
  }
  for (const Note& note : taken_) Take(note);
  taken_.clear();
  const double horizon = latestMs_ - kSettledMs;
  if (map_ && horizon >= placedUpTo_ + kPlaceStepMs) Place(horizon);
  spool_->Flush();
  if (input_) input_->Flush();
}

void PerformanceRecording::Finish() {
  if (finished_) return;
  {
    std::lock_guard<std::mutex> tap(mutex_);
    closed_ = true;
    notes_.swap(taken_);
  }
  for (const Note& note : taken_) Take(note);
  taken_.clear();
  if (!map_) map_ = std::make_unique<TempoMap>(0, 60);  // never started: all is at time 0
  Place(std::numeric_limits<double>::infinity());
  WriteTempoUpTo(std::numeric_limits<uint64_t>::max());
  if (stopMs_) endTick_ = std::max(endTick_, map_->TickAt(*stopMs_));
  spool_->End(endTick_);
  if (input_) input_->End(endTick_);
  finished_ = true;
}

std::string PerformanceRecording::Save(const std::string& path) {
  std::lock_guard<std::mutex> lock(writer_);
  Finish();
  OutputFile out;
  std::string problem;
  if (!out.Create(path, &problem)) return problem;
  if (const int error = spool_->WriteTo(out.fd())) return CantWrite(out.target(), error);
  if (input_)
    if (const int error = AppendTrack(*input_, out.fd())) return CantWrite(out.target(), error);
  out.Commit(&problem);
  return problem;
}

bool PerformanceRecording::lost() const {
  std::lock_guard<std::mutex> lock(writer_);
  return spool_->lost();
}

}  // namespace velk
