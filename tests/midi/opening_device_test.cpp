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

// While the device opens, time stands still and what is scheduled is kept; once it is ready the
// kept notes reach it, due as far ahead of its own time as they were of the standing time, and
// time runs on from there. Opened later than the bound, time has run on and the kept notes are
// past: they are dropped, as everything scheduled meanwhile, and the programs still go.
TEST(OpeningDevice, TimeStandsStillUntilTheDeviceIsReadyWithinTheBound) {
  for (const double openAfter : {300.0, Opening::kWaitMs + 500}) {
    SCOPED_TRACE(openAfter);
    SlowOpener slow;
    ManualClock clock(1000);
    OpeningDevice device(Opening::Start(slow.Opener(), clock));
    EXPECT_FALSE(device.ready());  // the caller never waited
    EXPECT_EQ(device.NowMs(), 1000);
    device.SendNow(StatusOf(kProgramChange, 3), 41, 0);  // kept for the device
    device.Schedule(1010, StatusOf(kNoteOn, 3), 60, 100);
    device.Schedule(1050, StatusOf(kNoteOff, 3), 60, 0);
    clock.Advance(openAfter);
    const double standing = device.NowMs();
    EXPECT_EQ(standing, openAfter < Opening::kWaitMs ? 1000 : 1500);
    slow.go.set_value();
    ASSERT_TRUE(Eventually([&] { return device.ready(); }));
    EXPECT_EQ(device.NowMs(), standing);  // no jump
    const auto sent = slow.log->Messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].status, StatusOf(kProgramChange, 3));
    EXPECT_EQ(sent[0].data1, 41);
    if (openAfter < Opening::kWaitMs) {
      ASSERT_EQ(sent.size(), 3u);
      EXPECT_EQ(sent[1].dueMs - slow.clock.NowMs(), 10);
      EXPECT_EQ(sent[2].dueMs - slow.clock.NowMs(), 50);
    } else {
      EXPECT_EQ(sent.size(), 1u);
    }
    // From now on scheduled times reach the device on its own clock.
    device.Schedule(standing + 20, StatusOf(kNoteOn, 3), 62, 90);
    EXPECT_EQ(slow.log->Messages().back().dueMs - slow.clock.NowMs(), 20);
    int error = 0;
    std::string message;
    EXPECT_FALSE(device.TakeProblem(&error, &message));
  }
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
