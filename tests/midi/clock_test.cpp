// SPDX-License-Identifier: GPL-3.0-or-later
// The manual clock the transport tests step playback with.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/ManualClock.h"

namespace velk {
namespace {

TEST(ManualClock, WaitersWakeWhenTheirTimeComesOrWhenWoken) {
  ManualClock clock(100);
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<double> wokeAt;  // guarded by mutex, as is stop
  bool stop = false;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    clock.WaitUntil(lock, wake, 130);
    wokeAt.push_back(clock.NowMs());
    while (!stop) clock.WaitUntil(lock, wake, 1000);
  });

  EXPECT_EQ(clock.AwaitBlocked(), 130);
  clock.Advance(20);
  EXPECT_EQ(clock.AwaitBlocked(), 130);  // still the first wait: 120 ms is not its time
  clock.AdvanceTo(130);
  EXPECT_EQ(clock.AwaitBlocked(), 1000);  // the first wait is over, the second has begun
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(wokeAt, std::vector<double>{130});
    stop = true;
  }
  clock.Wake(wake);  // long before 1000 ms
  waiter.join();
  EXPECT_EQ(clock.NowMs(), 130);

  // A time already reached is no wait at all, and the caller keeps its lock.
  std::unique_lock<std::mutex> lock(mutex);
  clock.WaitUntil(lock, wake, 130);
  EXPECT_TRUE(lock.owns_lock());
  clock.AdvanceTo(50);
  EXPECT_EQ(clock.NowMs(), 130);  // never back
}

}  // namespace
}  // namespace velk
