// SPDX-License-Identifier: GPL-3.0-or-later
// velk_rt_play SONG.vel --seed N --seconds S [--device NAME] [--log FILE] [--plays K]
//              [--change tempo:T@SEC | --change volume@SEC]
// Plays a composition headless on this machine's real devices, as the window would: the
// transport's calls come from the main thread, its refills run on the output library's player
// thread, and a change while playing holds the tracks' lock. The random source is seeded exactly where velk-render seeds it
// (after every track's settings are applied, before the first block), so each play composes the
// notes `velk-render SONG.vel --seed N` writes.
//
// First a short warm-up play opens the built-in synthesizer (it opens in the background on the
// first Play and stays open), so that a recording client can connect to it before the measured
// plays. Each measured play lasts S seconds; --change makes, SEC seconds into each play, the tempo
// T or sets every track's volume slider to silence, the way the window's controls do.
// The log has one line an action: "warmup|play|change|stop MONOTONIC_US [detail]".

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "common/MessageService.h"
#include "common/Random.h"
#include "composition/CompositionModel.h"
#include "files/CompositionFile.h"
#include "midi/MidiOutput.h"
#include "transport/Player.h"

namespace {

// CLOCK_MONOTONIC, which the other programs of the bench read too.
int64_t MonotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepUntil(int64_t us) {
  const int64_t left = us - MonotonicUs();
  if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
}

// The composition's tracks, with the random source seeded as velk-render seeds it: Play applies
// every track's settings (which may draw a fresh seed) and then fills its first blocks.
class SeededTracks : public velk::PlayerTracks {
 public:
  SeededTracks(velk::CompositionModel& song, uint32_t seed) : song_(song), seed_(seed) {}
  int TrackCount() const override { return song_.TrackCount(); }
  int TrackChannel(int i) const override { return song_.TrackChannel(i); }
  int TrackProgram(int i) const override { return song_.TrackProgram(i); }
  int TrackVolume(int i) const override { return song_.TrackVolume(i); }
  bool TrackMuted(int i) const override { return song_.TrackMuted(i); }
  velk::CTrackGenerator& TrackGenerator(int i) override { return song_.TrackGenerator(i); }
  bool ApplySettings(int i) override {
    const bool ok = song_.ApplySettings(i);
    if (i == std::min(song_.TrackCount(), velk::kMaxTracks) - 1) velk::SeedRandom(seed_);
    return ok;
  }
  void EnableTrackEditing(bool enable) override { song_.EnableTrackEditing(enable); }
  // The transport refills on the player thread: a change while playing holds this, as the
  // window's controls do.
  velk::TracksLock Lock() override { return velk::TracksLock(mutex_); }
  velk::TracksLock TryLock() override { return velk::TracksLock(mutex_, std::try_to_lock); }

 private:
  std::recursive_mutex mutex_;
  velk::CompositionModel& song_;
  uint32_t seed_;
};

int DeviceByName(const std::string& name) {
  const std::vector<std::string> names = velk::MidiOutputDeviceNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i) - 1;  // entry 0 is device -1
  std::fprintf(stderr, "play: no device named \"%s\"; there are:\n", name.c_str());
  for (const std::string& n : names) std::fprintf(stderr, "  %s\n", n.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("JACK_NO_START_SERVER", "1", 1);
  if (argc < 2) {
    std::fprintf(stderr, "usage: velk_rt_play SONG.vel --seed N --seconds S [--device NAME] "
                         "[--log FILE] [--plays K] [--change tempo:T@SEC|volume@SEC]\n");
    return 2;
  }
  const std::string path = argv[1];
  uint32_t seed = 1;
  double seconds = 30, changeAt = -1;
  int plays = 1, newTempo = 0;
  std::string deviceName, logPath, change;
  if (std::string(argv[1]) == "--list") {
    for (const std::string& n : velk::MidiOutputDeviceNames()) std::printf("%s\n", n.c_str());
    return 0;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seed") seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (a == "--device") deviceName = argv[i + 1];
    else if (a == "--log") logPath = argv[i + 1];
    else if (a == "--plays") plays = std::atoi(argv[i + 1]);
    else if (a == "--change") change = argv[i + 1];
  }
  if (!change.empty()) {
    const size_t at = change.find('@');
    if (at == std::string::npos) return 2;
    changeAt = std::atof(change.c_str() + at + 1);
    if (change.rfind("tempo:", 0) == 0) newTempo = std::atoi(change.c_str() + 6);
    change = change.substr(0, change.find_first_of(":@"));
  }

  velk::ReadResult read = velk::LoadCompositionFile(path);
  if (!read.ok) {
    std::fprintf(stderr, "play: cannot read %s: %s\n", path.c_str(), read.message.c_str());
    return 1;
  }
  velk::CompositionModel song;
  song.Take(read.composition);
  SeededTracks tracks(song, seed);
  FILE* log = logPath.empty() ? stdout : std::fopen(logPath.c_str(), "w");
  if (!log) return 1;
  auto note = [log](const char* what, const std::string& detail = {}) {
    std::fprintf(log, "%s %lld%s%s\n", what, static_cast<long long>(MonotonicUs()),
                 detail.empty() ? "" : " ", detail.c_str());
    std::fflush(log);
  };

  velk::MidiOutputLibrary& library = velk::SystemMidiOutput();
  int problems = 0, underruns = 0, late = 0;
  {
    velk::CPlayer player(library);
    player.Attach(&tracks);
    if (!deviceName.empty()) player.SetDevice(DeviceByName(deviceName));
    const int speed = song.speed();
    const int tempo = player.SetTempoFromSpeed(speed);

    // Until the synthesizer is open its clock is the steady clock and nothing sounds.
    note("warmup");
    player.Play(0, 0);
    const int64_t give = MonotonicUs() + 10'000'000;
    while (MonotonicUs() < give && !(library.Sounding().playing && library.Sounding().tick > 2))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    player.Stop();
    if (library.TakeDeviceProblem() != velk::kMidiOk) ++problems;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a recording client connects to the new ports meanwhile

    for (int k = 0; k < plays; ++k) {
      note("play", std::to_string(tempo));
      const int64_t start = MonotonicUs();
      player.Play(0, 0);
      if (changeAt >= 0) {
        // A little later each play, so that the changes fall at different points of a tick.
        SleepUntil(start + static_cast<int64_t>((changeAt + 0.0173 * k) * 1e6));
        if (change == "tempo") {
          player.ChangeTempo(newTempo);
          note("change", "tempo " + std::to_string(newTempo));
        } else {
          velk::TracksLock hold = tracks.Lock();
          for (int i = 0; i < song.TrackCount(); ++i)
            song.State(i).settings.sliders[velk::kSliderVol] = velk::kSliderBottom;
          note("change", "volume 0");
        }
      }
      SleepUntil(start + static_cast<int64_t>(seconds * 1e6));
      underruns += library.stats().underruns;
      late += library.stats().lateHandOvers;
      player.Stop();
      note("stop");
      if (library.TakeDeviceProblem() != velk::kMidiOk) ++problems;
      // The next play starts as the file has it.
      player.SetTempoFromSpeed(speed);
      for (int i = 0; i < song.TrackCount(); ++i)
        song.State(i).settings.sliders[velk::kSliderVol] = read.composition.tracks[static_cast<size_t>(i)].sliders[velk::kSliderVol];
      std::this_thread::sleep_for(std::chrono::milliseconds(plays > 1 ? 2000 : 100));
    }
  }
  note("end", "underruns=" + std::to_string(underruns) + " late_handovers=" +
                      std::to_string(late) + " problems=" + std::to_string(problems));
  if (log != stdout) std::fclose(log);
  return problems ? 1 : 0;
}
