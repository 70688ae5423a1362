// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velk-render's command line: SONG.vel -o OUT [--png OUT.png] [--seed N] [--ticks T |
// --seconds S] [--long], -h/--help, --version. Numbers are taken only when they are exactly what
// the option asks for; no option may be given twice. --png is refused where velk-render is built without pictures (VELK_UI off).

#include <cstdint>
#include <optional>
#include <string>

namespace velk {

struct CommandLine {
  enum class Action { Render, Help, Version, Usage };
  Action action = Action::Render;
  std::string problem;  // Usage: what is wrong, naming the option
  std::string input, output;
  std::string png;  // empty: no picture
  std::optional<uint32_t> seed;
  std::optional<int64_t> ticks;
  std::optional<double> seconds;
  bool anyLength = false;  // --long
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The whole text, for --help; the line for a mistake.
std::string UsageText();
std::string UsageLine();

// Carries the command line out as velk-render does: help and version on standard output, a
// mistake, the seed chosen and whatever went wrong on standard error, the progress there when
// it is a terminal. Returns the exit status: 0 done, 1 the render failed, 2 the command line is
// wrong. Signal handlers are the caller's (main installs RemoveUnfinishedOutputOnSignals).
int RunCommandLine(int argc, const char* const* argv);

}  // namespace velk
