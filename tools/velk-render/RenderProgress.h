// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velk-render's progress on a terminal: one line written over as the render goes,
// "velk-render: 42% (1:10 of 2:48)", the times in the song's own time. Only a render that
// lasts longer than a few seconds shows it, so that a short one leaves the terminal as it was.
//
// Thread: the renderer's.

#include <chrono>
#include <cstdio>
#include <string>

#include "common/MessageService.h"

namespace velk {

// How long a render runs before its progress is shown.
inline constexpr double kQuietSeconds = 3;

// 0:07, 2:48, 1:02:03: to the nearest second, hours only when there are some.
std::string MusicTime(double seconds);
// "velk-render: 42% (1:10 of 2:48)"; done is kept within 0..total.
std::string ProgressText(double doneSeconds, double totalSeconds);

// The line on out (standard error when it is a terminal), from quietSeconds after it is made
// on. A message in the middle of it (a write that failed) starts on a line of its own; the line
// is ended when the render is complete or given up.
class TerminalProgress : public MessageHandler {
 public:
  explicit TerminalProgress(std::FILE* out, double quietSeconds = kQuietSeconds);
  ~TerminalProgress() override;
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void Show(double doneSeconds, double totalSeconds);
  MessageAnswer Show(const Message& message) override;

 private:
  void EndLine();

  std::FILE* out_;
  MessageHandler* previous_;
  std::chrono::steady_clock::time_point showFrom_, written_;
  std::string shown_;  // the text on the line now; empty when there is no line
  bool finished_ = false;
};

}  // namespace velk
