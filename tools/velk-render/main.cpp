// velk-render SONG.vel -o OUT [--seed N] [--ticks T | --seconds S]
// Keeps what VELK composes: the same file, seed and length always give the same .mid.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "common/MessageService.h"
#include "tools/velk-render/CommandLine.h"
#include "tools/velk-render/OutputFile.h"
#include "tools/velk-render/RenderToFile.h"

namespace {

// A bar on the terminal; nothing when standard error is a file or a pipe.
void ShowProgressOnTerminal(double fraction) {
  static int shown = -1;
  const int percent = static_cast<int>(fraction * 100);
  if (percent == shown) return;
  shown = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, "########################################",
               kWidth - filled, "                                        ", percent);
  if (percent >= 100) std::fputc('\n', stderr);
  std::fflush(stderr);
}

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
    // The clock, as Play seeds it; told so that the same music can be made again with --seed.
    request.seed = static_cast<uint32_t>(std::time(nullptr));
    velk::ShowMessage("seed " + std::to_string(request.seed));
  }
  if (isatty(STDERR_FILENO)) request.progress = ShowProgressOnTerminal;

  velk::RemoveUnfinishedOutputOnSignals();
  return velk::RenderToFile(request) ? 0 : 1;
}
