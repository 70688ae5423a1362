// SPDX-License-Identifier: GPL-3.0-or-later
// A JACK server that goes away while VELK plays on it, and comes back: for "JACK: VELK out" and
// for the built-in synthesizer on JACK, the loss is told once, the music goes on silently with its
// time running, and after the server is back the next Play sounds again. Also: Stop's note-offs
// leave before the device closes, however long the server's period. A chosen client that goes
// away is told once, by name, and VELK plays on its own port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "JackCapture.h"
#include "tests/support/TransportTestSupport.h"
#include "TestJackServer.h"
#include "common/MessageService.h"
#include "midi/MidiBytes.h"
#include "midi/MidiOutput.h"

namespace velk {
namespace {

using testing_support::AudioCapture;
using testing_support::FakeTracks;
using testing_support::MidiCapture;
using testing_support::TestJackServer;

constexpr int kSpeedMs = 25;  // milliseconds a tick

// Polls until done() or a generous time has passed (the machine may be loaded); done()'s answer.
bool Eventually(const std::function<bool()>& done, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

size_t NoteOns(const MidiCapture& capture) {
  const std::vector<testing_support::Captured> events = capture.Events();
  return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const auto& c) {
    return KindOf(c.bytes[0]) == kNoteOn && c.bytes[2] > 0;
  }));
}

// Where the music is moves on at the tempo: at least half as many ticks as the time waited
// allows (a frozen clock moves none), whatever the machine's load.
void ExpectTimeRunsOn(const MidiOutputLibrary& library, const char* when) {
  const SoundingPosition before = library.Sounding();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const SoundingPosition after = library.Sounding();
  EXPECT_TRUE(after.playing) << when;
  EXPECT_GT(after.tick - before.tick, 400.0 / kSpeedMs / 2) << when << ": tick " << after.tick;
}

// The loss is told through the library's error path, once.
void ExpectLossToldOnce(MidiOutputLibrary& library, MessageRecorder& messages) {
  int problem = kMidiOk;
  EXPECT_TRUE(Eventually([&] { return (problem = library.TakeDeviceProblem()) != kMidiOk; }))
      << "the loss was not told";
  library.ErrorBox(problem, "Open");
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_NE(messages.texts()[0].find("JACK server has stopped"), std::string::npos)
      << messages.texts()[0];
  EXPECT_EQ(library.TakeDeviceProblem(), kMidiOk) << "told twice";
}

struct Transport {
  MidiOutputLibrary library{OpenSystemMidiDevice};
  FakeTracks tracks;
  CPlayer player{library};
  Transport() {
    tracks.Add("5C1 D1 E1 F1", 0);
    player.Attach(&tracks);
    player.SetTempoFromSpeed(kSpeedMs);
  }
};

int DeviceNamed(const std::string& name) {
  const std::vector<std::string> names = MidiOutputDeviceNames();
  const auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? -2 : static_cast<int>(at - names.begin()) - 1;
}

// Twice over: after the first restart Play alone reconnects, after the second the device is
// chosen again from a fresh list first (the window's MIDI > Select Device).
TEST(JackServerLoss, JackMidiOutputPlaysOnSilentlyAndReconnects) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "libjack keeps memory past a client's close, which the leak checker reports";
#endif
  TestJackServer server(48000, 256);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  ASSERT_EQ(server.rate(), 48000) << "the test's JACK server did not start";
  auto capture = std::make_unique<MidiCapture>();
  ASSERT_TRUE(capture->ok());
  MessageRecorder messages;
  Transport t;
  const int device = DeviceNamed("JACK: velk-capture:in");
  ASSERT_GE(device, 0);
  t.player.SetDevice(device);
  t.player.Play(0, 0);
  ASSERT_TRUE(Eventually([&] { return NoteOns(*capture) >= 3; })) << "no notes before the loss";

  for (const bool chooseAgain : {false, true}) {
    SCOPED_TRACE(chooseAgain ? "device chosen again" : "Play again");
    server.Kill();
    ExpectLossToldOnce(t.library, messages);
    ExpectTimeRunsOn(t.library, "while the server is gone");
    messages.Clear();

    capture.reset();  // the test's own client of the gone server, closed as VELK closes its own
    ASSERT_TRUE(server.Restart());
    capture = std::make_unique<MidiCapture>();
    ASSERT_TRUE(capture->ok());
    t.player.Stop();
    if (chooseAgain) {
      t.player.SetDevice(DeviceNamed("JACK: velk-capture:in"));
      ASSERT_EQ(t.player.device(), device);
    }
    t.player.Play(0, 0);
    EXPECT_TRUE(Eventually([&] { return NoteOns(*capture) >= 3; })) << "no notes after the return";
    ExpectTimeRunsOn(t.library, "after the return");
    EXPECT_EQ(t.library.TakeDeviceProblem(), kMidiOk);
  }
  t.player.Stop();
  EXPECT_TRUE(messages.texts().empty());
}

// At a long period Stop's note-offs wait a while for the next cycle: closing the device (as a
// program does right before it ends) must not lose them. The server is killed the moment the
// device is closed, so that no later cycle can deliver them.
TEST(JackServerLoss, StopsNoteOffsLeaveBeforeTheDeviceCloses) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "libjack keeps memory past a client's close, which the leak checker reports";
#endif
  TestJackServer server(48000, 8192);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  ASSERT_EQ(server.rate(), 48000) << "the test's JACK server did not start";
  MidiCapture capture;
  ASSERT_TRUE(capture.ok());
  {
    Transport t;
    t.tracks.Add("3G4 A4", 1);  // long notes: some sound at any moment
    t.player.SetDevice(DeviceNamed("JACK: velk-capture:in"));
    t.player.Play(0, 0);
    ASSERT_TRUE(Eventually([&] { return NoteOns(capture) >= 4; }));
    t.player.Stop();  // closes the device
    server.Kill();
  }
  std::map<int, int> sounding;
  for (const testing_support::Captured& c : capture.Events())
    if (KindOf(c.bytes[0]) == kNoteOn || KindOf(c.bytes[0]) == kNoteOff)
      sounding[c.bytes[0] % 16 * 128 + c.bytes[1]] += StartsNote(c.bytes[0], c.bytes[2]) ? 1 : -1;
  for (const auto& [key, count] : sounding)
    EXPECT_LE(count, 0) << "channel " << key / 128 << " key " << key % 128 << " left sounding";
}

// The chosen client closes while VELK plays, and again while it is stopped: told once each time,
// by name, and the status bar's name for the device no longer names it; once it is back the next
// Play reaches it again.
TEST(JackServerLoss, ChosenClientThatGoesAwayIsToldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "libjack keeps memory past a client's close, which the leak checker reports";
#endif
  TestJackServer server(48000, 256);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  ASSERT_EQ(server.rate(), 48000) << "the test's JACK server did not start";
  auto capture = std::make_unique<MidiCapture>();
  ASSERT_TRUE(capture->ok());
  MessageRecorder messages;
  Transport t;
  t.player.SetDevice(DeviceNamed("JACK: velk-capture:in"));
  const auto expectGoneToldOnce = [&](const char* when) {
    SCOPED_TRACE(when);
    int problem = kMidiOk;
    EXPECT_TRUE(Eventually([&] { return (problem = t.library.TakeDeviceProblem()) != kMidiOk; }))
        << "not told";
    EXPECT_EQ(problem, kMidiDeviceGone);
    t.library.ErrorBox(problem, "Open");
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_NE(messages.texts()[0].find("JACK: velk-capture:in went away"), std::string::npos)
        << messages.texts()[0];
    EXPECT_EQ(t.library.DeviceName(), "JACK: VELK out (velk-capture:in gone)");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(t.library.TakeDeviceProblem(), kMidiOk) << "told twice";
    EXPECT_TRUE(t.library.playing()) << "the music stopped";
    messages.Clear();
  };

  t.player.Play(0, 0);
  ASSERT_TRUE(Eventually([&] { return NoteOns(*capture) >= 3; }));
  EXPECT_EQ(t.library.DeviceName(), "");
  capture.reset();
  expectGoneToldOnce("gone while playing");
  t.player.Stop();
  t.player.Play(0, 0);  // still gone: already told
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(t.library.TakeDeviceProblem(), kMidiOk) << "told again at the next Play";
  EXPECT_EQ(t.library.DeviceName(), "JACK: VELK out (velk-capture:in gone)");

  // Back under the same name: the next Play connects to it again.
  capture = std::make_unique<MidiCapture>();
  ASSERT_TRUE(capture->ok());
  t.player.Stop();
  t.player.Play(0, 0);
  EXPECT_TRUE(Eventually([&] { return NoteOns(*capture) >= 3; })) << "not connected again";
  EXPECT_EQ(t.library.DeviceName(), "");
  t.player.Stop();

  // Gone while stopped, with VELK's connection left as it was: told at the next Play.
  capture.reset();
  t.player.Play(0, 0);
  expectGoneToldOnce("gone while stopped");
  t.player.Stop();
  EXPECT_TRUE(messages.texts().empty());
}

TEST(JackServerLoss, BuiltInSynthesizerPlaysOnSilentlyAndReconnects) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "libjack keeps memory past a client's close, which the leak checker reports";
#endif
  if (::access("/dev/snd", F_OK) == 0 || std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "needs no other audio output that would be chosen first";
  TestJackServer server(48000, 256);
  if (!server.skip().empty()) GTEST_SKIP() << server.skip();
  ASSERT_EQ(server.rate(), 48000) << "the test's JACK server did not start";
  auto listen = std::make_unique<AudioCapture>();
  ASSERT_TRUE(listen->ok());
  MessageRecorder messages;
  Transport t;
  t.player.SetDevice(kMidiMapper);
  // The synthesizer opens in the background; then its notes are heard.
  const auto sounds = [&] {
    return Eventually([&] {
      listen->ConnectFrom("VELK synthesizer");
      return listen->TakePeak() > 0.01f;
    });
  };
  t.player.Play(0, 0);
  ASSERT_TRUE(sounds()) << "no sound before the loss";

  server.Kill();
  ExpectLossToldOnce(t.library, messages);
  ExpectTimeRunsOn(t.library, "while the server is gone");
  messages.Clear();

  listen.reset();
  ASSERT_TRUE(server.Restart());
  listen = std::make_unique<AudioCapture>();
  ASSERT_TRUE(listen->ok());
  t.player.Stop();
  t.player.Play(0, 0);
  EXPECT_TRUE(sounds()) << "no sound after the return";
  ExpectTimeRunsOn(t.library, "after the return");
  EXPECT_EQ(t.library.TakeDeviceProblem(), kMidiOk);
  t.player.Stop();
  EXPECT_TRUE(messages.texts().empty());
}

}  // namespace
}  // namespace velk
