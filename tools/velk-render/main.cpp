// velk-render SONG.vel -o OUT.mid|OUT.wav [--seed N] [--ticks T | --seconds S]
// Keeps what VELK composes: the same file, seed and length always give the same .mid.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tools/velk-render/HeadlessComposition.h"
#include "tools/velk-render/MidiFileWriter.h"
#include "tools/velk-render/WavRenderer.h"

namespace {

constexpr double kDefaultSeconds = 60;

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "velk-render: %s\n", problem);
  std::fprintf(stderr,
               "usage: velk-render SONG.vel -o OUT.mid|OUT.wav [--seed N] "
               "[--ticks T | --seconds S]\n"
               "  Plays SONG.vel as VELK's Play button does and keeps the music as a MIDI file\n"
               "  or renders it through the built-in synthesizer to a WAV file.\n"
               "  --seed N     the random seed (default: the clock, different every time)\n"
               "  --ticks T    stop before tick T (4 ticks a quarter note)\n"
               "  --seconds S  stop after about S seconds at the song's tempo (default %g)\n",
               kDefaultSeconds);
  return 2;
}

bool EndsWith(std::string s, const char* suffix) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string x = suffix;
  return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

template <typename T>
bool ParseNumber(const char* text, T* out) {
  char* end = nullptr;
  errno = 0;
  const long double v = std::strtold(text, &end);
  if (errno || end == text || *end || v < 0 || v > 1e15L) return false;
  *out = static_cast<T>(v);
  return true;
}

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
  std::string input, output;
  std::optional<uint32_t> seed;
  std::optional<int64_t> ticks;
  std::optional<double> seconds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "-h" || arg == "--help") {
      Usage(nullptr);
      return 0;
    } else if (arg == "-o") {
      const char* v = value();
      if (!v) return Usage("-o needs a file name");
      output = v;
    } else if (arg == "--seed") {
      const char* v = value();
      uint32_t n;
      if (!v || !ParseNumber(v, &n)) return Usage("--seed needs a whole number");
      seed = n;
    } else if (arg == "--ticks") {
      const char* v = value();
      int64_t n;
      if (!v || !ParseNumber(v, &n)) return Usage("--ticks needs a whole number");
      ticks = n;
    } else if (arg == "--seconds") {
      const char* v = value();
      double s;
      if (!v || !ParseNumber(v, &s)) return Usage("--seconds needs a number");
      seconds = s;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage("only one song can be rendered at a time");
    }
  }
  if (input.empty()) return Usage("no song given");
  if (output.empty()) return Usage("no output file given (-o OUT.mid or -o OUT.wav)");
  if (ticks && seconds) return Usage("give --ticks or --seconds, not both");
  const bool wav = EndsWith(output, ".wav");
  if (!wav && !EndsWith(output, ".mid") && !EndsWith(output, ".midi"))
    return Usage("the output must end in .mid or .wav");

  velk::HeadlessComposition song;
  if (!song.Load(input)) return 1;
  const int64_t limit =
      ticks ? *ticks
            : static_cast<int64_t>(seconds.value_or(kDefaultSeconds) * 1000 / song.speed());
  const velk::RenderedSong rendered = song.Render(seed, limit);

  if (wav) {
    std::string problem;
    const bool terminal = isatty(STDERR_FILENO);
    if (!velk::RenderWav(rendered, output, terminal ? ShowProgressOnTerminal : nullptr, &problem)) {
      std::fprintf(stderr, "VELK: %s\n", problem.c_str());
      return 1;
    }
    return 0;
  }
  const std::vector<uint8_t> bytes = velk::MidiFileBytes(rendered);
  std::FILE* f = std::fopen(output.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "VELK: Can't write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
