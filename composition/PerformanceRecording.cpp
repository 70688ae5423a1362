// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/PerformanceRecording.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "playback/MidiBytes.h"

namespace velk {
namespace {

// Milliseconds to ticks through the tempo map the file will hold: each change of speed stands at
// a whole tick, and the milliseconds of that tick are those the file's own map gives it, so that
// rounding never adds up from one change to the next.
class TempoMap {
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

void Add(MidiFileTrack& track, uint64_t tick, std::vector<uint8_t> bytes) {
  track.events.push_back({tick, std::move(bytes)});
}

}  // namespace

PerformanceRecording::PerformanceRecording(std::vector<int> trackChannels)
    : channels_(std::move(trackChannels)) {}

void PerformanceRecording::Started(double ms, int speed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::kWaiting) return;
  state_ = State::kRecording;
  speeds_ = {{ms, speed}};
}

void PerformanceRecording::Message(double dueMs, uint8_t status, uint8_t data1, uint8_t data2) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kStopped) return;
  messages_.push_back({dueMs, status, data1, data2, state_ == State::kWaiting});
}

void PerformanceRecording::Cancelled(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kStopped) return;
  std::erase_if(messages_, [ms](const Timed& m) { return m.dueMs > ms; });
}

void PerformanceRecording::SpeedChanged(double ms, int speed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kRecording) speeds_.push_back({ms, speed});
}

void PerformanceRecording::Stopped(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kRecording) {
    state_ = State::kStopped;
    stopMs_ = ms;
  }
}

bool PerformanceRecording::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kStopped;
}

double PerformanceRecording::startMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return speeds_.empty() ? 0 : speeds_.front().ms;
}

MidiFile PerformanceRecording::ToMidiFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  MidiFile file;
  file.tracks.resize(channels_.size() + 1);
  MidiFileTrack& tempoTrack = file.tracks[0];

  const Speed start = speeds_.empty() ? Speed{0, 60} : speeds_.front();
  TempoMap map(start.ms, start.speed);
  for (size_t i = 1; i < speeds_.size(); ++i) map.Change(speeds_[i].ms, speeds_[i].speed);
  for (const TempoMap::Segment& s : map.segments()) {
    const auto tempo = TempoEvent(s.speed);
    Add(tempoTrack, s.tick, {tempo.begin(), tempo.end()});
  }

  size_t trackOfChannel[16] = {};  // 0: the tempo track
  for (size_t i = channels_.size(); i-- > 0;)
    trackOfChannel[channels_[i] & kChannelMask] = i + 1;
  for (size_t i = 0; i < channels_.size(); ++i)
    Add(file.tracks[i + 1], 0, MetaEvent(kMetaTrackName, "Track " + std::to_string(i + 1)));

  // In the order they sound: a message sent at once can reach the device after one handed
  // ahead of its time that is due later.
  std::vector<Timed> sounding = messages_;
  std::stable_sort(sounding.begin(), sounding.end(), [](const Timed& a, const Timed& b) {
    return (a.beforeStart && !b.beforeStart) || (a.beforeStart == b.beforeStart && a.dueMs < b.dueMs);
  });
  uint64_t end = state_ == State::kStopped ? map.TickAt(stopMs_) : 0;
  for (const Timed& m : sounding) {
    const uint64_t tick = m.beforeStart ? 0 : map.TickAt(m.dueMs);
    const uint8_t bytes[3] = {m.status, m.data1, m.data2};
    Add(file.tracks[trackOfChannel[ChannelOf(m.status)]], tick,
        {bytes, bytes + ChannelMessageSize(m.status)});
    end = std::max(end, tick);
  }
  // Tempo changes and messages on unused channels meet in the tempo track.
  std::stable_sort(tempoTrack.events.begin(), tempoTrack.events.end(),
                   [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
  for (MidiFileTrack& track : file.tracks) track.endTick = end;
  return file;
}

}  // namespace velk
