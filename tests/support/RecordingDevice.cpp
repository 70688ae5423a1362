// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingDevice.h"

namespace velk {

void RecordingLog::Add(const RecordedMessage& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(m);
}

void RecordingLog::CancelAfter(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (RecordedMessage& m : messages_)
    if (m.scheduled && m.dueMs > ms) m.cancelled = true;
}

std::vector<RecordedMessage> RecordingLog::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

}  // namespace velk
