// SPDX-License-Identifier: GPL-3.0-or-later
// velk-render SONG.vel -o OUT [--png OUT.png] [--seed N] [--ticks T | --seconds S]
// Keeps what VELK composes: the same file, seed and length always give the same .mid, and the
// picture drawn beside it shows that music.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "common/MessageService.h"
#include "common/Random.h"
#include "tools/velk-render/CommandLine.h"
#include "files/OutputFile.h"
#include "tools/velk-render/RenderToFile.h"
#ifdef VELK_HAVE_PICTURE
#include <filesystem>

#include "tools/velk-render/RenderPicture.h"
#endif

namespace {

// A bar on the terminal; nothing when standard error is a file or a pipe. A message in the
// middle of it (a write that failed) starts on a line of its own.
class ProgressBar : public velk::MessageHandler {
 public:
  ProgressBar() { velk::SetMessageHandler(this); }
  ~ProgressBar() override { velk::SetMessageHandler(nullptr); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Show(double fraction) {
    const int percent = static_cast<int>(fraction * 100);
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, "########################################",
                 kWidth - filled, "                                        ", percent);
    open_ = percent < 100;
    if (!open_) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  velk::MessageAnswer Show(const velk::Message& message) override {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
    // The standard error output, as without a handler.
    velk::SetMessageHandler(nullptr);
    const velk::MessageAnswer answer = velk::ShowMessage(message);
    velk::SetMessageHandler(this);
    return answer;
  }

 private:
  int shown_ = -1;
  bool open_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const velk::CommandLine line = velk::ParseCommandLine(argc, argv);
  switch (line.action) {
    case velk::CommandLine::Action::Help:
      std::fputs(velk::UsageText().c_str(), stdout);
      return 0;
    case velk::CommandLine::Action::Version:
      std::printf("velk-render %s\n", VELK_VERSION);
      return 0;
    case velk::CommandLine::Action::Usage:
      std::fprintf(stderr, "velk-render: %s\n%s", line.problem.c_str(), velk::UsageLine().c_str());
      return 2;
    case velk::CommandLine::Action::Render: break;
  }

  velk::RenderRequest request;
  request.input = line.input;
  request.output = line.output;
  request.ticks = line.ticks;
  if (line.seconds) request.seconds = *line.seconds;
  if (line.seed) {
    request.seed = *line.seed;
  } else {
    // Fresh each run, even within a second; told so that the same music can be made again.
    request.seed = velk::FreshSeed();
    velk::ShowMessage("seed " + std::to_string(request.seed));
  }
  std::optional<ProgressBar> bar;
#ifdef VELK_HAVE_PICTURE
  if (!line.png.empty()) {
    request.picture = line.png;
    // Titled with the song's file name; the seed and length are added by RenderPicture.
    const std::string title = std::filesystem::path(line.input).filename().string();
    request.drawPicture = [&line, title](velk::CompositionModel& song, uint32_t seed,
                                         int64_t ticks, std::string* problem) {
      return velk::RenderPicture(song, seed, ticks, title, line.png, problem);
    };
  }
#endif
  if (isatty(STDERR_FILENO)) {
    bar.emplace();
    request.progress = [&bar](double fraction) { bar->Show(fraction); };
  }

  velk::RemoveUnfinishedOutputOnSignals();
  return velk::RenderToFile(request) ? 0 : 1;
}
