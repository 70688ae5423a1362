// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ManualClock.h"

#include <algorithm>

namespace velk {

double ManualClock::NowMs() {
  std::lock_guard<std::mutex> own(mutex_);
  return now_;
}

void ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            double untilMs) {
  std::unique_lock<std::mutex> own(mutex_);
  if (now_ >= untilMs) return;
  Waiter waiter{&wake, untilMs, false};
  waiters_.push_back(&waiter);
  // The caller's lock is let go only once the waiter is registered under our own: a change made
  // under it afterwards is followed by a Wake, which needs our lock, so no wake-up is lost.
  lock.unlock();
  changed_.notify_all();
  changed_.wait(own, [&] { return waiter.woken; });
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
  own.unlock();
  lock.lock();
}

void ManualClock::Wake(std::condition_variable& wake) {
  std::lock_guard<std::mutex> own(mutex_);
  for (Waiter* w : waiters_)
    if (w->wake == &wake) w->woken = true;
  changed_.notify_all();
}

void ManualClock::AdvanceTo(double ms) {
  std::lock_guard<std::mutex> own(mutex_);
  now_ = std::max(now_, ms);
  for (Waiter* w : waiters_)
    if (w->untilMs <= now_) w->woken = true;
  changed_.notify_all();
}

bool ManualClock::BlockedLocked(double* untilMs) const {
  bool blocked = false;
  for (const Waiter* w : waiters_) {
    if (w->woken) continue;
    *untilMs = blocked ? std::min(*untilMs, w->untilMs) : w->untilMs;
    blocked = true;
  }
  return blocked;
}

double ManualClock::AwaitBlocked() {
  std::unique_lock<std::mutex> own(mutex_);
  double untilMs = 0;
  changed_.wait(own, [&] { return BlockedLocked(&untilMs); });
  return untilMs;
}

}  // namespace velk
