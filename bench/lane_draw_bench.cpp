// SPDX-License-Identifier: GPL-3.0-or-later
// lane_draw_bench [seconds [low high]]: what the lanes cost while the music plays. Sixteen busy
// tracks (sixteenth notes at tempo 400, fed as the transport feeds them, a little ahead of time)
// are snapshotted and painted 30 times a second with the harmony view, each lane 360 x 200 pixels,
// into an image as a window's backing store would be, on the offscreen platform. Reports the
// process's CPU time over the wall time (percent of one core) and the time of one frame. The
// default pitch range, 48..72, gives rows tall enough for every chord tone to be outlined, the
// dearer case; 36..84 gives thinner bars.
#include <time.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "composition/HarmonyTimeline.h"
#include "composition/NoteLaneSet.h"
#include "draw/HarmonyPainter.h"
#include "draw/LanePainter.h"
#include "engine/Note.h"
#include "harmony/HarmonyTable.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 16;
constexpr int kLaneWidth = 360;
constexpr int kLaneHeight = 200;
constexpr int kHarmonyHeight = 60;
constexpr int kSpeed = 15000 / 400;  // milliseconds a tick at tempo 400
constexpr int kFramesPerSecond = 30;
constexpr int kFetchAhead = 4;  // ticks the transport takes notes ahead of their sounding

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  velk::HarmonyTable harmony;
  harmony.Parse("&C C*16 Am F G7 C Em F G");
  const velk::HarmonyTimeline timeline(harmony);
  velk::NoteLaneSet lanes(harmony);
  const int low = argc > 3 ? std::atoi(argv[2]) : 48;
  const int high = argc > 3 ? std::atoi(argv[3]) : 72;
  const velk::LaneInfo info{16, low, high, false};
  for (int t = 0; t < kTracks; ++t) lanes.TrackRestarted(t, info);

  QImage image(kLaneWidth, kHarmonyHeight + kTracks * kLaneHeight,
               QImage::Format_ARGB32_Premultiplied);
  std::vector<velk::LaneSnapshot> snapshots(kTracks);
  std::vector<int> pitch(kTracks, 60);
  int64_t fed = 0;  // notes are fed up to this tick
  unsigned random = 1;
  auto next = [&random] { return (random = random * 1103515245u + 12345u) >> 16; };

  std::vector<double> frameMs;
  const Clock::time_point start = Clock::now();
  const double cpuStart = CpuSeconds();
  for (int frame = 0; frame < seconds * kFramesPerSecond; ++frame) {
    const Clock::time_point due =
        start + std::chrono::microseconds(frame * 1000000 / kFramesPerSecond);
    std::this_thread::sleep_until(due);
    const Clock::time_point begin = Clock::now();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(begin - start).count() / kSpeed;

    // The transport's side: every track takes a sixteenth note per tick, a little ahead.
    for (; fed <= now + kFetchAhead; ++fed)
      for (int t = 0; t < kTracks; ++t) {
        pitch[t] =
            std::clamp(pitch[t] + static_cast<int>(next() % 7) - 3, info.lowPitch, info.highPitch);
        const velk::CNote note{pitch[t], 1, 40 + static_cast<int>(next() % 88), 0,
                               static_cast<int32_t>(fed)};
        lanes.NoteFetched(t, note, fed < 16, info);
      }

    // The window's side: snapshot and paint every lane and the harmony view.
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, kLaneWidth, kHarmonyHeight / 2),
                     Qt::white);  // the view's background
    velk::PaintHarmonyNow(painter, QRectF(0, 0, kLaneWidth, kHarmonyHeight / 2), timeline, now);
    velk::PaintHarmonyStrip(painter, QRectF(0, kHarmonyHeight / 2, kLaneWidth, kHarmonyHeight / 2),
                            timeline, now - 32, now + 96, now);
    for (int t = 0; t < kTracks; ++t) {
      lanes.Snapshot(t, now, 0, snapshots[static_cast<size_t>(t)]);
      velk::PaintLane(painter, QRectF(0, kHarmonyHeight + t * kLaneHeight, kLaneWidth, kLaneHeight),
                      snapshots[static_cast<size_t>(t)]);
    }
    painter.end();
    frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;

  std::sort(frameMs.begin(), frameMs.end());
  double sum = 0;
  for (double ms : frameMs) sum += ms;
  size_t notes = 0;
  for (const velk::LaneSnapshot& s : snapshots) notes += s.notes.size();
  std::printf(
      "lane_draw: %d lanes of %dx%d px, pitches %d..%d, %zu notes shown, %d frames a second "
      "for %.1f s\n",
      kTracks, kLaneWidth, kLaneHeight, low, high, notes, kFramesPerSecond, wall);
  std::printf(
      "lane_draw: cpu=%.2f%% of one core, frame mean=%.3f ms p50=%.3f ms p99=%.3f ms max=%.3f ms\n",
      100 * cpu / wall, sum / frameMs.size(), frameMs[frameMs.size() / 2],
      frameMs[frameMs.size() * 99 / 100], frameMs.back());
  return 0;
}
