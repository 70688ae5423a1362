// SPDX-License-Identifier: GPL-3.0-or-later
// record_memory [minutes] [folder]: File > Record's cost for a long performance, fed straight
// into the recording as the output library would: sixteen tracks of sixteenth notes at tempo 400
// (a note every 37 ms on each, handed 100 ms ahead), a speed change every ten minutes, the
// window's view timer every 33 ms. Prints the peak resident memory while recording and after
// the Stop step, and how long the Stop step (writing the file) took.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "composition/PerformanceRecording.h"
#include "midi/MidiBytes.h"

namespace {

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velk;
  const double minutes = argc > 1 ? std::atof(argv[1]) : 60;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  constexpr int kTracks = 16;
  std::vector<int> channels;
  for (int t = 0; t < kTracks; ++t) channels.push_back(t);
  PerformanceRecording recording(channels, folder);
  for (int c : channels) recording.Message(0, StatusOf(kProgramChange, c), uint8_t(c), 0);
  double anchorMs = 50, anchorTick = 0;
  int speed = 37;
  recording.Started(anchorMs, speed);
  double tick = 0;
  const double endMs = minutes * 60000;
  long messages = 0;
  for (double now = 0, nextSpeed = 600000; now < endMs; now += 33) {
    for (double due; (due = anchorMs + (tick - anchorTick) * speed) <= now + 100; ++tick) {
      for (int c = 0; c < kTracks; ++c) {
        const auto pitch = static_cast<uint8_t>(48 + (static_cast<int>(tick) * 7 + c * 5) % 24);
        recording.Message(due, StatusOf(kNoteOn, c), pitch, 90);
        recording.Message(due + speed * 0.8, StatusOf(kNoteOff, c), pitch, 0);
        messages += 2;
      }
    }
    if (now >= nextSpeed) {
      anchorMs += (tick - anchorTick) * speed;
      anchorTick = tick;
      speed = speed == 37 ? 41 : 37;
      recording.SpeedChanged(anchorMs, speed);
      nextSpeed += 600000;
    }
    recording.Spool();
  }
  recording.Cancelled(endMs);
  for (int c = 0; c < kTracks; ++c) recording.Message(endMs, StatusOf(kControlChange, c), kAllNotesOff, 0);
  recording.Stopped(endMs);
  const long recordingKb = PeakKb();
  const auto start = std::chrono::steady_clock::now();
  const std::string path = folder + "/record_memory.mid";
  const std::string problem = recording.Save(path);
  const double stopMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  std::printf("record_memory: %.0f min, %ld messages: peak while recording %ld KB, after Stop %ld KB, Stop step %.0f ms\n",
              minutes, messages, recordingKb, PeakKb(), stopMs);
  std::remove(path.c_str());
  return problem.empty() ? 0 : 1;
}
