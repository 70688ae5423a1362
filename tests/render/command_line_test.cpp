// SPDX-License-Identifier: GPL-3.0-or-later
// velk-render's command line as a person meets it: numbers taken only when they are exactly
// what the option asks for, help and version, and messages that say which file and why. The
// command line is carried out in this process, as main carries it out; one test runs the
// program itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#ifdef VELK_HAVE_PICTURE
#include <QImage>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/render/RenderTestSupport.h"
#include "tools/velk-render/CommandLine.h"

namespace velk {
namespace {

using render_testing::Example;
using render_testing::ReadBytes;
using render_testing::ReadText;
using render_testing::RunRender;

// What this process writes to one of its standard streams, kept in a file until Release.
class CapturedStream {
 public:
  CapturedStream(std::FILE* stream, const std::string& path)
      : stream_(stream), fd_(::fileno(stream)), path_(path) {
    std::fflush(stream_);
    saved_ = ::dup(fd_);
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, fd_);
    ::close(file);
  }
  ~CapturedStream() { Release(); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::string Release() {
    if (saved_ < 0) return "";
    std::fflush(stream_);
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    std::string text = ReadText(path_);
    ::unlink(path_.c_str());
    return text;
  }

 private:
  std::FILE* stream_;
  int fd_, saved_ = -1;
  std::string path_;
};

// Opening a fifo to read waits for a writer that never comes. An alarm a minute on interrupts
// that wait (its handler does nothing and restarts no call), so a run fails rather than hangs.
class HangGuard {
 public:
  HangGuard() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &previous_);
    ::alarm(60);
  }
  ~HangGuard() {
    ::alarm(0);
    ::sigaction(SIGALRM, &previous_, nullptr);
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  struct sigaction previous_ {};
};

// The command line carried out here, as velk-render's main carries it out: its exit status and
// what it wrote to standard output and error. Each NAME=value of environment holds for this run.
render_testing::Run RunInProcess(const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment = {}) {
  std::vector<const char*> argv = {"velk-render"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  std::vector<std::pair<std::string, std::optional<std::string>>> before;
  for (const std::string& entry : environment) {
    const std::string name = entry.substr(0, entry.find('='));
    const char* old = std::getenv(name.c_str());
    before.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), 1);
  }
  const std::string base = ::testing::TempDir() + "/velk-render-" + std::to_string(::getpid());
  render_testing::Run run;
  {
    CapturedStream out(stdout, base + "-stdout"), err(stderr, base + "-stderr");
    HangGuard guard;
    run.status = RunCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
    run.out = out.Release();
    run.err = err.Release();
  }
  for (const auto& [name, value] : before) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  return run;
}

// The usage lines that follow a mistake on the command line.
std::string Usage() {
#ifdef VELK_HAVE_PICTURE
  return
      "usage: velk-render SONG.vel -o OUT [--png OUT.png] [--seed N] [--ticks T | --seconds S] "
      "[--long]\n"
      "       velk-render --help   tells more\n";
#else
  return
      "usage: velk-render SONG.vel -o OUT [--seed N] [--ticks T | --seconds S] [--long]\n"
      "       velk-render --help   tells more\n";
#endif
}

class CommandLine : public render_testing::RenderFolder {};

TEST_F(CommandLine, RefusesNumbersThatAreNotExactlyWhatTheOptionTakes) {
  const std::string out = Path("out.mid");
  const std::vector<std::pair<const char*, std::vector<const char*>>> hostile = {
      {"--seed", {"nan", "inf", "1.9", "4294967296", "99999999999999999999", "-1", "", "12abc",
                  " 5", "+5", "0x10", "1e3"}},
      {"--ticks", {"0", "-5", "1.9", "nan", "inf", "", "9223372036854775808", "10x", "1e3", "+4"}},
      {"--seconds", {"nan", "inf", "infinity", "-1", "0", "0.0", "", "1e999", "1e-400", "5s",
                     "0x10", " 2", "e5", "."}},
  };
  for (const auto& [option, values] : hostile) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(option) + " \"" + value + "\"");
      const render_testing::Run run =
          RunInProcess({Example("c-major-song.vel"), "-o", out, option, value});
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(option), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
  // An option at the end with its value missing.
  const render_testing::Run run = RunInProcess({Example("c-major-song.vel"), "-o", out, "--seed"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--seed"), std::string::npos) << run.err;
}

TEST_F(CommandLine, TakesNumbersAtTheEdgesOfTheirRange) {
  const std::vector<std::vector<std::string>> accepted = {
      {"--seed", "0"}, {"--seed", "4294967295"}, {"--seed", "007"}, {"--ticks", "1"},
      {"--seconds", "0.5"}, {"--seconds", ".5"}, {"--seconds", "1e1"}, {"--seconds", "2E-1"}};
  for (std::vector<std::string> args : accepted) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.insert(args.begin(), {Example("c-major-song.vel"), "-o", Path("out.mid")});
    if (args[3] != "--seed") args.insert(args.end(), {"--seed", "1"});
    const render_testing::Run run = RunInProcess(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CommandLine, HelpAndVersion) {
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    const render_testing::Run run = RunInProcess({option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: velk-render SONG.vel -o OUT", 0), 0u) << run.out;
    for (const char* type : {".mid", ".midi", ".wav", ".flac", ".ogg", ".opus", ".mp3"})
      EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string(" \\") + type + "[ ,]"))) << type;
    EXPECT_EQ(run.err, "");
  }
  const render_testing::Run run = RunInProcess({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("velk-render ") + VELK_VERSION + "\n");
}

// The one run of the program itself: main's exit status and the seed on its standard error. The
// command line carried out here with that seed makes the same bytes.
TEST_F(CommandLine, TellsTheSeedItChoseAndThatSeedMakesTheSameMusic) {
  const render_testing::Run chosen =
      RunRender({Example("e-flat-groove.vel"), "-o", Path("chosen.mid"), "--ticks", "300"});
  ASSERT_EQ(chosen.status, 0);
  std::smatch seed;
  ASSERT_TRUE(std::regex_match(chosen.err, seed, std::regex("VELK: seed ([0-9]+)\n"))) << chosen.err;
  const render_testing::Run again = RunInProcess(
      {Example("e-flat-groove.vel"), "-o", Path("again.mid"), "--ticks", "300", "--seed", seed[1]});
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(ReadBytes(Path("again.mid")), ReadBytes(Path("chosen.mid")));
}

TEST_F(CommandLine, MessagesNameTheFileAndTheReason) {
  const std::string missingFont = Path("no-such.sf2");
  std::filesystem::copy_file(Example("c-major-song.vel"), Path("song.vel"));
  // Nothing ever writes into these: a program that opens one to read waits forever.
  ASSERT_EQ(::mkfifo(Path("fifo.vel").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(Path("fifo.sf2").c_str(), 0600), 0);
  const std::string notAFile = " is not a regular file; point VELK_SOUNDFONT at a General MIDI "
                               "soundfont.\n";
  const std::string usage = Usage();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int status;
    std::string err;
  } cases[] = {
      {{Path("none.vel"), "-o", Path("out.mid")}, {}, 1,
       "VELK: Can't open " + Path("none.vel") + ": No such file or directory\n"},
      {{dir, "-o", Path("out.mid")}, {}, 1, "VELK: Can't open " + dir + ": Is a directory\n"},
      {{Path("fifo.vel"), "-o", Path("out.mid")}, {}, 1,
       "VELK: Can't open " + Path("fifo.vel") + ": not a regular file\n"},
      {{"/dev/zero", "-o", Path("out.mid")}, {}, 1,
       "VELK: Can't open /dev/zero: not a regular file\n"},
      {{Example("c-major-song.vel"), "-o", Path("out.wav")}, {"VELK_SOUNDFONT=" + Path("fifo.sf2")},
       1, "VELK: The soundfont " + Path("fifo.sf2") + notAFile},
      {{Example("c-major-song.vel"), "-o", Path("out.wav")}, {"VELK_SOUNDFONT=" + dir}, 1,
       "VELK: The soundfont " + dir + notAFile},
      {{Example("c-major-song.vel"), "-o", Path("none/out.mid")}, {}, 1,
       "VELK: Can't write " + Path("none/out.mid") + ": No such file or directory\n"},
      {{Example("c-major-song.vel"), "-o", Path("out.wav")}, {"VELK_SOUNDFONT=" + missingFont}, 1,
       "VELK: The soundfont " + missingFont + " named by VELK_SOUNDFONT does not exist\n"},
      // A MIDI file needs no soundfont.
      {{Example("c-major-song.vel"), "-o", Path("out.mid")}, {"VELK_SOUNDFONT=" + missingFont}, 0,
       ""},
#ifdef VELK_HAVE_PICTURE
      {{Path("song.vel"), "-o", Path("drawn.mid"), "--png", Path("song.png")}, {}, 0, ""},
      {{Path("song.vel"), "-o", Path("x.mid"), "--png"}, {}, 2,
       "velk-render: --png needs a value\n" + usage},
      {{Path("song.vel"), "-o", Path("x.mid"), "--png", ""}, {}, 2,
       "velk-render: --png needs a file name\n" + usage},
      {{Path("song.vel"), "-o", Path("x.mid"), "--png", Path("x.mid")}, {}, 2,
       "velk-render: --png and -o name the same file\n" + usage},
      // The same files by other names: found before anything is written.
      {{Path("song.vel"), "-o", Path("x.mid"), "--png", dir + "/./song.vel"}, {}, 1,
       "VELK: Can't write " + dir + "/./song.vel: it is the composition being rendered.\n"},
      {{Path("song.vel"), "-o", Path("out.mid"), "--png", dir + "/./out.mid"}, {}, 1,
       "VELK: Can't write " + dir + "/./out.mid: it is also the output, " + Path("out.mid") +
           ".\n"},
      {{Path("song.vel"), "-o", Path("new.mid"), "--png", dir + "/./new.mid"}, {}, 1,
       "VELK: Can't write " + dir + "/./new.mid: it is also the output, " + Path("new.mid") +
           ".\n"},
      // A picture that cannot be written keeps the music from being kept too.
      {{Path("song.vel"), "-o", Path("x.mid"), "--png", Path("none/x.png")}, {}, 1,
       "VELK: Can't write " + Path("none/x.png") + ": No such file or directory\n"},
#else
      {{Path("song.vel"), "-o", Path("x.mid"), "--png", Path("x.png")}, {}, 2,
       "velk-render: --png: this velk-render was built without pictures (without the window "
       "program's libraries)\n" +
           usage},
#endif
  };
  for (Case& c : cases) {
    c.args.insert(c.args.begin() + 1, {"--seed", "1", "--seconds", "2"});
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    SCOPED_TRACE(command);
    const render_testing::Run run = RunInProcess(c.args, c.environment);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
#ifdef VELK_HAVE_PICTURE
  // Only the successful renders left files; the picture is a whole PNG of a lane per track.
  EXPECT_EQ(Names(), (std::set<std::string>{"song.vel", "fifo.vel", "fifo.sf2", "out.mid",
                                            "drawn.mid", "song.png"}));
  const QImage image(QString::fromStdString(Path("song.png")), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 400);
  EXPECT_GT(image.height(), 3 * 40);  // the harmony and three tracks
  // Notes in and out of the chord are drawn in strong blues; the background, the harmony and
  // the legend hardly have any.
  int blue = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) blue += qBlue(image.pixel(x, y)) - qRed(image.pixel(x, y)) > 80;
  EXPECT_GT(blue, 2000);  // the legend alone has a few hundred
#else
  EXPECT_EQ(Names(), (std::set<std::string>{"song.vel", "fifo.vel", "fifo.sf2", "out.mid"}));
#endif
}

// An option given twice is refused whatever its values, as a mistake on the command line; a
// length past a day of music is refused unless --long asks for it; the seed chosen is told only
// once the song has loaded.
TEST_F(CommandLine, RefusesRepeatedOptionsAndLengthsPastADayAndTellsTheSeedOnceLoaded) {
  const std::string song = Example("c-major-song.vel");
  const auto tooLong = [](const std::string& seconds) {
    return "VELK: The length asked for, " + seconds + " seconds of music, is more than the 86400 "
           "(24 hours) velk-render renders unless --long is given.\n";
  };
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error; the usage lines follow a status of 2
  } cases[] = {
      {{song, "-o", Path("a.mid"), "-o", Path("b.mid"), "--seed", "1"}, 2, "velk-render: -o is given twice\n"},
      {{song, "-o", Path("a.mid"), "--seed", "1", "--seed", "1"}, 2, "velk-render: --seed is given twice\n"},
      {{song, "-o", Path("a.mid"), "--seed", "1", "--ticks", "8", "--ticks", "9"}, 2,
       "velk-render: --ticks is given twice\n"},
      {{song, "--seconds", "2", "-o", Path("a.mid"), "--seed", "1", "--seconds", "3"}, 2,
       "velk-render: --seconds is given twice\n"},
      {{song, "-o", Path("a.mid"), "--long", "--seed", "1", "--long"}, 2,
       "velk-render: --long is given twice\n"},
#ifdef VELK_HAVE_PICTURE
      {{song, "-o", Path("a.mid"), "--png", Path("a.png"), "--png", Path("b.png"), "--seed", "1"}, 2,
       "velk-render: --png is given twice\n"},
#endif
      // A day is the most without --long, given in seconds or in ticks at the song's tempo
      // (c-major-song.vel: 156 ms a tick, so 553846 ticks are 86399.976 seconds).
      {{song, "-o", Path("a.mid"), "--seed", "1", "--seconds", "86401"}, 1, tooLong("86401")},
      {{song, "-o", Path("a.mid"), "--seed", "1", "--seconds", "1e9"}, 1, tooLong("1000000000")},
      {{song, "-o", Path("a.wav"), "--seed", "1", "--ticks", "553847"}, 1, tooLong("86401")},
      // A day of this song is a MIDI file of about 2 MB, made in a moment.
      {{song, "-o", Path("day.mid"), "--seed", "1", "--seconds", "86400"}, 0, ""},
      {{song, "-o", Path("ticks.mid"), "--seed", "1", "--ticks", "553846"}, 0, ""},
      {{song, "-o", Path("long.mid"), "--seed", "1", "--seconds", "90000", "--long"}, 0, ""},
      // A seed of the clock's: not told when the song cannot be read or its length is refused.
      {{Path("none.vel"), "-o", Path("a.mid")}, 1,
       "VELK: Can't open " + Path("none.vel") + ": No such file or directory\n"},
      {{song, "-o", Path("a.mid"), "--seconds", "86401"}, 1, tooLong("86401")},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    SCOPED_TRACE(command);
    const render_testing::Run run = RunInProcess(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.status == 2 ? c.err + Usage() : c.err);
  }
  // Told once the song has loaded.
  const render_testing::Run told = RunInProcess({song, "-o", Path("told.mid"), "--seconds", "2"});
  EXPECT_EQ(told.status, 0);
  EXPECT_TRUE(std::regex_match(told.err, std::regex("VELK: seed [0-9]+\n"))) << told.err;
  EXPECT_EQ(Names(), (std::set<std::string>{"day.mid", "ticks.mid", "long.mid", "told.mid"}));
}

}  // namespace
}  // namespace velk
