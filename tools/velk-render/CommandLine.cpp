// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

#include "common/MessageService.h"
#include "common/Random.h"
#include "tools/velk-render/OutputFormats.h"
#include "tools/velk-render/RenderProgress.h"
#include "tools/velk-render/RenderToFile.h"
#ifdef VELK_HAVE_PICTURE
#include <filesystem>

#include "tools/velk-render/RenderPicture.h"
#endif

namespace velk {
namespace {

// Accepts ASCII digits only, so locale-dependent digit tests and signs never get in.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only: no sign, no spaces, no fraction or exponent.
std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t max) {
  // An empty value is refused, so `--seed ""` is a usage error rather than 0.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying: value * 10 + digit passes max exactly when value >
    // (max - digit) / 10. With max 4294967295 and value 429496729, digit 5 gives (4294967290) / 10
    // = 429496729, which is accepted, while digit 6 gives 428496728.9 → 429496728, which is
    // refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A plain decimal such as 90, 1.5, .5 or 2e3: strtod alone would also take spaces, signs, hex,
// "inf" and "nan".
std::optional<double> PositiveDecimal(std::string_view text) {
  // digits counts figures on both sides of the point, so ".5" and "5." pass while "." or "e3"
  // alone fail.
  size_t i = 0, digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (digits == 0) return std::nullopt;
  // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" are refused.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponentStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == exponentStart) return std::nullopt;
  }
  // Any leftover character, such as a trailing space or letter, refuses the whole text.
  if (i != text.size()) return std::nullopt;
  // strtod needs a NUL-terminated string, which a string_view does not promise.
  const std::string copy(text);
  errno = 0;
  const double value = std::strtod(copy.c_str(), nullptr);
  // ERANGE catches values too large or too small for a double, such as 1e999. value <= 0 refuses
  // "0" and "0.0".
  if (errno == ERANGE || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// Only action and problem matter in the result; RunCommandLine prints the problem with UsageLine
// and exits 2.
CommandLine Usage(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::Usage;
  line.problem = std::move(problem);
  return line;
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

#ifdef VELK_HAVE_PICTURE
constexpr const char* kPngOption = " [--png OUT.png]";
#else
constexpr const char* kPngOption = "";
#endif

}  // namespace

// The parser walks the arguments once and returns at the first error, help or version. Checks that
// involve several options run only after the loop, so option order does not matter.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::set<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = nullptr;
    // A taking option consumes the next argument whatever it looks like, so "-o -x" writes to a
    // file named "-x". That value never enters the duplicate check.
    const bool takesValue = arg == "-o" || arg == "--png" || arg == "--seed" || arg == "--ticks" || arg == "--seconds";
    // The second of two would silently win over the first, which may be the one meant.
    if (arg.size() > 1 && arg[0] == '-' && !given.insert(arg).second)
      return Usage(arg + " is given twice");
    if (takesValue) {
      // A taking option given last, such as a trailing "--seed", has nothing to take.
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      value = argv[++i];
    }
    // The duplicate check runs first, so "-h -h" is a usage error. "-h --help" counts as two
    // different options and returns Help.
    if (arg == "-h" || arg == "--help") {
      line.action = CommandLine::Action::Help;
      return line;
    } else if (arg == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    } else if (arg == "-o") {
      if (!*value) return Usage("-o needs a file name");
      line.output = value;
    } else if (arg == "--png") {
#ifdef VELK_HAVE_PICTURE
      if (!*value) return Usage("--png needs a file name");
      line.png = value;
#else
      return Usage("--png: this velk-render was built without pictures (without the window "
                   "program's libraries)");
#endif
    } else if (arg == "--seed") {
      // The bound is uint32_t's maximum, so the cast below loses nothing.
      const auto n = WholeNumber(value, std::numeric_limits<uint32_t>::max());
      if (!n) return Usage("--seed takes a whole number from 0 to 4294967295, not " + Quoted(value));
      line.seed = static_cast<uint32_t>(*n);
    } else if (arg == "--ticks") {
      const auto n = WholeNumber(value, std::numeric_limits<int64_t>::max());
      // WholeNumber accepts 0, so zero ticks is refused here.
      if (!n || *n == 0)
        return Usage("--ticks takes a positive whole number of ticks, not " + Quoted(value));
      line.ticks = static_cast<int64_t>(*n);
    } else if (arg == "--seconds") {
      const auto s = PositiveDecimal(value);
      if (!s) return Usage("--seconds takes a positive number of seconds, not " + Quoted(value));
      line.seconds = *s;
    } else if (arg == "--long") {
      line.anyLength = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (line.input.empty()) {
      // An empty argument also reaches here, because its size is not above 1.
      if (arg.empty()) return Usage("the song's file name is empty");
      line.input = arg;
    } else {
      return Usage("only one song can be rendered at a time");
    }
  }
  if (line.input.empty()) return Usage("no song given");
  if (line.output.empty()) return Usage("no output file given (-o OUT.mid, -o OUT.wav, ...)");
  if (line.ticks && line.seconds) return Usage("give --ticks or --seconds, not both");
  // Both names are compared as text, and png is empty when no picture is asked for. The names can
  // therefore match only when both were given as the same string.
  if (line.png == line.output) return Usage("--png and -o name the same file");
  // The output type comes only from the extension: MIDI, or one of the audio formats.
  if (!IsMidiPath(line.output) && !AudioFormatFor(line.output))
    return Usage("-o: the output's extension chooses its type; " + line.output +
                 " has none of those --help lists");
  return line;
}

std::string UsageLine() {
  return std::string("usage: velk-render SONG.vel -o OUT") + kPngOption +
         " [--seed N] [--ticks T | --seconds S] [--long]\n"
         "       velk-render --help   tells more\n";
}

std::string UsageText() {
  std::string text =
      std::string("usage: velk-render SONG.vel -o OUT") + kPngOption +
      " [--seed N] [--ticks T | --seconds S] [--long]\n"
      "  Plays SONG.vel as VELK's Play button does and keeps the music as a MIDI file, or\n"
      "  renders it through the built-in synthesizer to an audio file.\n"
      "  -o OUT       the file to write; its extension chooses the type:\n"
      "                 .mid, .midi  Standard MIDI File\n";
  for (const AudioFormat& format : AudioFormats()) {
    std::string extension = format.extension;
    // resize pads each extension to 13 characters, so the format names line up in one column.
    extension.resize(13, ' ');
    text += "                 " + extension + format.name + "\n";
  }
#ifdef VELK_HAVE_PICTURE
  text +=
      "  --png OUT.png\n"
      "               also draw the same music as a picture: a lane of notes per track\n"
      "               under the harmony, over the whole length (not the same file as -o)\n";
#endif
  text +=
      "  --seed N     the random seed, 0 to 4294967295 (default: the clock, printed)\n"
      "  --ticks T    end at tick T (4 ticks a quarter note)\n"
      "  --seconds S  end after S seconds at the song's tempo (default 60)\n"
      "  --long       render a length of more than 24 hours of music (86400 seconds),\n"
      "               which is refused without it\n"
      "  -h, --help   show this text\n"
      "  --version    show the version\n"
      "  On a terminal, a render that takes more than a few seconds shows its progress.\n"
      "  VELK_SOUNDFONT names the soundfont for audio files (default\n"
      "  /usr/share/sounds/sf2/default-GM.sf2).\n";
  return text;
}

int RunCommandLine(int argc, const char* const* argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("velk-render %s\n", VELK_VERSION);
      return 0;
    case CommandLine::Action::Usage:
      std::fprintf(stderr, "velk-render: %s\n%s", line.problem.c_str(), UsageLine().c_str());
      // Exit status 2 marks a bad command line, as the header documents.
      return 2;
    case CommandLine::Action::Render: break;
  }

  RenderRequest request;
  request.input = line.input;
  request.output = line.output;
  request.ticks = line.ticks;
  if (line.seconds) request.seconds = *line.seconds;
  request.anyLength = line.anyLength;
  // Fresh each run, even within a second; told once the song has loaded, so that the same
  // music can be made again.
  request.seed = line.seed ? *line.seed : FreshSeed();
  // The seed is printed only when it was chosen here, not when the user gave it.
  request.tellSeed = !line.seed;
  std::optional<TerminalProgress> progress;
#ifdef VELK_HAVE_PICTURE
  if (!line.png.empty()) {
    request.picture = line.png;
    // Titled with the song's file name; the seed and length are added by RenderPicture.
    const std::string title = std::filesystem::path(line.input).filename().string();
    // line is captured by reference. It lives until RunCommandLine returns, which is after
    // RenderToFile has finished with the callback.
    request.drawPicture = [&line, title](CompositionModel& song, uint32_t seed, int64_t ticks,
                                         std::string* problem) {
      return RenderPicture(song, seed, ticks, title, line.png, problem);
    };
  }
#endif
  // Progress is shown only when standard error is a terminal. The lambda refers to the optional,
  // which holds a value from here on.
  if (isatty(STDERR_FILENO)) {
    progress.emplace(stderr);
    request.progress = [&progress](double done, double total) { progress->Show(done, total); };
  }
  return RenderToFile(request) ? 0 : 1;
}

}  // namespace velk
