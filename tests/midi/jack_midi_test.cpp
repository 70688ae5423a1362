// SPDX-License-Identifier: GPL-3.0-or-later
// VELK's JACK MIDI output on a JACK server of the test's own: listed, connected, every message at
// its frame, MIDI clock in step with the notes, nothing left sounding after Stop.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "tests/support/TransportTestSupport.h"
#include "JackCapture.h"
#include "TestJackServer.h"
#include "midi/JackMidiOutput.h"
#include "midi/MidiBytes.h"
#include "midi/MidiOutput.h"

namespace velk {
namespace {

using testing_support::Captured;
using testing_support::FakeTracks;
using testing_support::MidiCapture;

// What the library handed over, with its due time.
class DueTimes : public MidiTap {
 public:
  struct Due {
    double ms;
    uint8_t status, data1, data2;
  };
  void Started(double, int) override {}
  void Message(double ms, uint8_t s, uint8_t d1, uint8_t d2) override {
    std::lock_guard<std::mutex> lock(mutex);
    due.push_back({ms, s, d1, d2});
  }
  void Cancelled(double ms) override {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(due, [ms](const Due& d) { return d.ms > ms; });
  }
  void SpeedChanged(double, int) override {}
  void Stopped(double) override {}
  std::mutex mutex;
  std::vector<Due> due;
};

bool IsNote(uint8_t status) { return KindOf(status) == kNoteOn || KindOf(status) == kNoteOff; }

TEST(JackMidi, EveryMessageAtItsFrameWithTheClockInStep) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "libjack keeps memory past a client's close, which the leak checker reports";
#endif
  testing_support::TestJackServer server(48000, 256);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  ASSERT_EQ(server.rate(), 48000) << "the test's JACK server did not start";
  MidiCapture capture;
  ASSERT_TRUE(capture.ok());

  const std::vector<std::string> names = MidiOutputDeviceNames();
  const auto own = std::find(names.begin(), names.end(), "JACK: VELK out");
  const auto target = std::find(names.begin(), names.end(), "JACK: velk-capture:in");
  ASSERT_NE(own, names.end());
  ASSERT_EQ(target, own + 1);  // VELK's own port first, then the other clients' inputs

  MidiOutputLibrary library(OpenSystemMidiDevice);
  auto due = std::make_shared<DueTimes>();
  library.SetTap(due);
  library.SetSendClock(true);
  FakeTracks tracks;
  tracks.Add("5C1 D2 E1", 0).program = 5;
  tracks.Add("3G2 A1", 9);
  CPlayer player(library);
  player.Attach(&tracks);
  player.SetDevice(static_cast<int>(target - names.begin()) - 1);
  player.SetTempoFromSpeed(40);
  player.Play(0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  player.SetTempoFromSpeed(25);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  player.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few cycles to deliver
  const std::vector<Captured> got = capture.Events();

  // The channel messages, in the order handed over, arrive in that order, none missing or added.
  std::vector<std::array<uint8_t, 3>> sent, received;
  {
    std::lock_guard<std::mutex> lock(due->mutex);
    for (const auto& d : due->due) sent.push_back({d.status, d.data1, d.data2});
  }
  std::vector<const Captured*> notes;
  std::vector<const Captured*> pulses;
  std::vector<uint8_t> realtime;
  for (const Captured& c : got) {
    if (c.bytes[0] >= kClockTick) {
      realtime.push_back(c.bytes[0]);
      if (c.bytes[0] == kClockTick) pulses.push_back(&c);
      continue;
    }
    received.push_back({c.bytes[0], c.bytes[1], c.size == 3 ? c.bytes[2] : uint8_t{0}});
    if (IsNote(c.bytes[0])) notes.push_back(&c);
  }
  ASSERT_GT(sent.size(), 40u);
  EXPECT_EQ(received, sent);

  // Each scheduled note at its frame: one constant offset from its due time, to the frame.
  std::vector<double> offsets;
  {
    std::lock_guard<std::mutex> lock(due->mutex);
    size_t k = 0;
    for (const auto& d : due->due) {
      if (!IsNote(d.status)) continue;
      while (k < notes.size() && !(notes[k]->bytes[0] == d.status && notes[k]->bytes[1] == d.data1)) ++k;
      if (k == notes.size()) break;
      offsets.push_back(static_cast<double>(notes[k]->frame) - d.ms * 48.0);
      ++k;
    }
  }
  // The last notes are Stop's note-offs, sent at once: leave them out.
  offsets.resize(offsets.size() - std::min<size_t>(offsets.size(), 4));
  ASSERT_GT(offsets.size(), 30u);
  // The constant is the most common offset; a note may come a cycle or two late only where a
  // loaded machine held back the player or the dummy server (the test shares two cores with the
  // others, and the real-time check with a server of its own), and never early. The bench measures
  // how often; here most notes must sit exactly on their frame, which no fault of rate, clock or
  // offset would leave.
  std::map<long, int> histogram;
  for (double o : offsets) ++histogram[std::lround(o)];
  const long constant = std::max_element(histogram.begin(), histogram.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                        })->first;
  int exact = 0;
  for (double o : offsets) {
    const double late = o - static_cast<double>(constant);
    EXPECT_GE(late, -1.0) << "a note before its frame";
    EXPECT_LE(late, 2 * 256 + 1.0) << "a note more than two cycles late";
    if (std::abs(late) <= 1.0) ++exact;
  }
  EXPECT_GE(exact, static_cast<int>(offsets.size() * 2 / 3))
      << exact << " of " << offsets.size() << " notes at their frame";

  // Clock: Start, pulses 24 a quarter note (a sixth of a tick) at both tempos, Stop.
  ASSERT_GE(realtime.size(), 3u);
  EXPECT_EQ(realtime.front(), kClockStart);
  EXPECT_EQ(realtime.back(), kClockStop);
  int at40 = 0, at25 = 0, other = 0;
  for (size_t i = 1; i < pulses.size(); ++i) {
    const int64_t gap = pulses[i]->frame - pulses[i - 1]->frame;
    if (std::abs(gap - 320) <= 1) ++at40;       // 40 ms a tick: 6.67 ms = 320 frames
    else if (std::abs(gap - 200) <= 1) ++at25;  // 25 ms a tick: 200 frames
    else ++other;  // around a pulse a loaded machine made late (see the notes above)
  }
  EXPECT_GT(at40, 50);
  EXPECT_GT(at25, 50);
  EXPECT_LE(other, static_cast<int>(pulses.size() / 4)) << "pulses off their frames";

  // Nothing is left sounding.
  std::map<int, int> sounding;
  for (const Captured* c : notes)
    sounding[c->bytes[0] % 16 * 128 + c->bytes[1]] += StartsNote(c->bytes[0], c->bytes[2]) ? 1 : -1;
  for (const auto& [key, count] : sounding) EXPECT_LE(count, 0) << "channel " << key / 128 << " key " << key % 128;
}

// More messages at once than a period's port buffer takes: what does not fit goes out in the next
// cycles, in order, none lost, and the user is told once.
TEST(JackMidi, FullPortBufferCarriesToTheNextCycleAndTellsOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "libjack keeps memory past a client's close, which the leak checker reports";
#endif
  testing_support::TestJackServer server(48000, 256);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  MidiCapture capture;
  ASSERT_TRUE(capture.ok());
  const std::vector<std::string> names = MidiOutputDeviceNames();
  const auto target = std::find(names.begin(), names.end(), "JACK: velk-capture:in");
  ASSERT_NE(target, names.end());
  MidiOutputLibrary library(OpenSystemMidiDevice);
  ASSERT_EQ(library.OpenDevice(static_cast<int>(target - names.begin()) - 1, nullptr), kMidiOk);
  // Every key of every channel started and ended three times over: 12288 messages in one period.
  std::vector<std::array<uint8_t, 3>> sent;
  for (int round = 0; round < 3; ++round)
    for (int key = 0; key < 16 * 128; ++key) {
      const auto channel = static_cast<uint8_t>(key / 128), pitch = static_cast<uint8_t>(key % 128);
      sent.push_back({StatusOf(kNoteOn, channel), pitch, 100});
      sent.push_back({StatusOf(kNoteOff, channel), pitch, 0});
    }
  for (const auto& m : sent) library.SendEvent(m[0], m[1], m[2]);
  std::vector<std::array<uint8_t, 3>> received;
  for (int wait = 0; wait < 200 && received.size() < sent.size(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    received.clear();
    for (const Captured& c : capture.Events()) received.push_back({c.bytes[0], c.bytes[1], c.bytes[2]});
  }
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "lost or out of order";
  EXPECT_EQ(library.TakeDeviceProblem(), kMidiDeviceProblem);
  EXPECT_EQ(library.TakeDeviceProblem(), kMidiOk) << "told twice";
  library.Close();
}

}  // namespace
}  // namespace velk
