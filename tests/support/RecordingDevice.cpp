// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingDevice.h"

namespace velk {

// Every access locks mutex_, because the player thread adds entries while a test reads them.
void RecordingLog::Add(const RecordedMessage& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(m);
}

// Only scheduled messages due strictly after ms are marked, so a message due exactly at the stop
// time counts as sounded and one sent at once is never cancelled.
void RecordingLog::CancelAfter(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (RecordedMessage& m : messages_)
    if (m.scheduled && m.dueMs > ms) m.cancelled = true;
}

void RecordingLog::AddLevel(const RecordedLevel& l) {
  std::lock_guard<std::mutex> lock(mutex_);
  levels_.push_back(l);
}

std::vector<RecordedLevel> RecordingLog::Levels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return levels_;
}

std::vector<RecordedMessage> RecordingLog::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

}  // namespace velk
