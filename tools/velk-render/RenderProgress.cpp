// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/RenderProgress.h"

#include <algorithm>
#include <cmath>

namespace velk {

std::string MusicTime(double seconds) {
  const long long whole = std::llround(std::max(0.0, seconds));
  char text[48];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

std::string ProgressText(double doneSeconds, double totalSeconds) {
  const double done = std::clamp(doneSeconds, 0.0, std::max(0.0, totalSeconds));
  const int percent = totalSeconds > 0 ? static_cast<int>(done / totalSeconds * 100) : 100;
  return "velk-render: " + std::to_string(percent) + "% (" + MusicTime(done) + " of " +
         MusicTime(totalSeconds) + ")";
}

TerminalProgress::TerminalProgress(std::FILE* out, double quietSeconds)
    : out_(out),
      previous_(SetMessageHandler(this)),
      showFrom_(std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(quietSeconds))) {}

TerminalProgress::~TerminalProgress() {
  EndLine();
  SetMessageHandler(previous_);
}

void TerminalProgress::Show(double doneSeconds, double totalSeconds) {
  if (finished_) return;
  // Until then nothing, not even the finished line: a quick render stays silent.
  const auto now = std::chrono::steady_clock::now();
  if (shown_.empty() && now < showFrom_) return;
  // A few times a second is all an eye reads; the last line is always written.
  const bool last = doneSeconds >= totalSeconds;
  if (!shown_.empty() && !last && now - written_ < std::chrono::milliseconds(200)) return;
  const std::string text = ProgressText(doneSeconds, totalSeconds);
  if (text == shown_) return;
  written_ = now;
  // Spaces cover what a longer line before left.
  const size_t cover = shown_.size() > text.size() ? shown_.size() - text.size() : 0;
  std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(cover), "");
  std::fflush(out_);
  shown_ = text;
  if (last) {
    finished_ = true;
    EndLine();
  }
}

MessageAnswer TerminalProgress::Show(const Message& message) {
  EndLine();
  // Shown as it would be without the progress.
  SetMessageHandler(previous_);
  const MessageAnswer answer = ShowMessage(message);
  SetMessageHandler(this);
  return answer;
}

void TerminalProgress::EndLine() {
  if (shown_.empty()) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  shown_.clear();
}

}  // namespace velk
