// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "midi/MidiBytes.h"

namespace velk_bench {
namespace {

constexpr double kRoundMs = 10;
// Messages are queued this far ahead of the frame the server is at: several periods.
constexpr double kQueueAheadMs = 60;

}  // namespace

void Bench::RunUntil(uint32_t frame, const std::function<void(const velk::PlayAlong::Applied&)>& applied) {
  int round = 0;
  while (static_cast<int32_t>(frame - client.Now()) > 0) {
    const velk::PlayAlong::Applied a = velk.Apply();
    if (applied) applied(a);
    // `VELK:out` appears when a play opens the device: connect it as soon as it is there.
    if (++round % 10 == 1) client.ConnectToVelk();
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kRoundMs));
  }
}

bool Bench::RunUntilDone(double ms, const std::function<bool(const velk::PlayAlong::Applied&)>& done) {
  const uint32_t end = client.Now() + client.FramesOf(ms);
  while (static_cast<int32_t>(end - client.Now()) > 0) {
    if (done(velk.Apply())) return true;
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kRoundMs));
  }
  return false;
}

uint32_t Bench::Soon() const {
  const uint32_t soon = client.Now() + client.FramesOf(kQueueAheadMs);
  return static_cast<int32_t>(soon - client.lastQueued()) > 0 ? soon : client.lastQueued();
}

void Bench::Play() {
  velk.player().Play(0, 0);
  // The device opens in the background; give it the time to register its port and connect.
  for (int k = 0; k < 100 && !client.ConnectToVelk(); ++k) RunFor(20);
}

void Bench::Stop() { velk.player().Stop(); }

std::vector<NoteOn> Bench::NoteOns(size_t from) const {
  std::vector<NoteOn> notes;
  const size_t n = client.received();
  for (size_t i = from; i < n; ++i) {
    const FramedMessage& m = client.In(i);
    if (m.size == 3 && velk::StartsNote(m.bytes[0], m.bytes[2]))
      notes.push_back({m.frame, velk::ChannelOf(m.bytes[0]), m.bytes[1], m.bytes[2]});
  }
  return notes;
}

Summary Summarize(std::vector<double> values) {
  Summary s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
  s.worst = values.back();
  return s;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string MedianWorst(const Summary& s) {
  if (s.count == 0) return "-";
  return Fixed(s.median) + " / " + Fixed(s.worst) + " (n=" + std::to_string(s.count) + ")";
}

}  // namespace velk_bench
