// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/support/ManualClock.h"
#include "midi/MidiBytes.h"
#include "midi/OpeningDevice.h"
#include "tests/support/RecordingDevice.h"

namespace velk {
namespace {

// An opener that waits for the test's word, as a slow audio driver would keep Play waiting.
struct SlowOpener {
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  ManualClock clock{500};  // the device's own clock, far from the steady one
  bool fail = false;

  Opening::Opener Opener() {
    return [this](int* error, std::string* message) -> std::shared_ptr<MidiDevice> {
      started.wait();
      if (fail) {
        *error = 1;
        *message = "No audio output could be opened.";
        return nullptr;
      }
      return std::make_shared<RecordingDevice>(log, clock);
    };
  }
};

template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

TEST(OpeningDevice, PlaysOnWhileOpeningThenHandsOverWithoutAJump) {
  SlowOpener slow;
  OpeningDevice device(Opening::Start(slow.Opener()));
  EXPECT_FALSE(device.ready());  // the caller never waited
  const double before = device.NowMs();
  EXPECT_NEAR(before, SteadyNowMs(), 50);
  device.SendNow(StatusOf(kProgramChange, 3), 41, 0);  // kept for the device
  device.Schedule(before + 10, StatusOf(kNoteOn, 3), 60, 100);  // unheard: nothing to play it
  slow.go.set_value();
  ASSERT_TRUE(Eventually([&] { return device.ready(); }));

  const auto sent = slow.log->Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, StatusOf(kProgramChange, 3));
  EXPECT_EQ(sent[0].data1, 41);
  // Time runs on from where it was, and scheduled times reach the device on its own clock.
  const double now = device.NowMs();
  EXPECT_GE(now, before);
  EXPECT_NEAR(now, SteadyNowMs(), 50);
  device.Schedule(now + 20, StatusOf(kNoteOn, 3), 62, 90);
  const RecordedMessage note = slow.log->Messages().back();
  EXPECT_NEAR(note.dueMs - slow.clock.NowMs(), 20, 1e-6);
  int error = 0;
  std::string message;
  EXPECT_FALSE(device.TakeProblem(&error, &message));
}

TEST(OpeningDevice, AFailedOpeningIsToldOnceAndStaysSilent) {
  SlowOpener slow;
  slow.fail = true;
  auto opening = Opening::Start(slow.Opener());
  OpeningDevice device(opening);
  slow.go.set_value();
  ASSERT_TRUE(Eventually([&] { return opening->failed(); }));
  int error = 0;
  std::string message;
  EXPECT_TRUE(device.TakeProblem(&error, &message));
  EXPECT_EQ(error, 1);
  EXPECT_EQ(message, "No audio output could be opened.");
  EXPECT_FALSE(device.TakeProblem(&error, &message));
  device.SendNow(StatusOf(kNoteOn, 0), 60, 100);  // nowhere to go, and no harm
  EXPECT_NEAR(device.NowMs(), SteadyNowMs(), 50);
}

// The device a later Play opens is the one already open: no second opening, no wait.
TEST(OpeningDevice, AnOpeningIsShared) {
  SlowOpener slow;
  auto opening = Opening::Start(slow.Opener());
  OpeningDevice first(opening), second(opening);
  slow.go.set_value();
  ASSERT_TRUE(Eventually([&] { return first.ready(); }));
  EXPECT_TRUE(second.ready());
  second.SendNow(StatusOf(kControlChange, 0), kAllNotesOff, 0);
  EXPECT_EQ(slow.log->Messages().size(), 1u);
}

}  // namespace
}  // namespace velk
