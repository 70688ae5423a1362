// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What velk-render's tests share: compositions made on the spot, a fresh folder per test, and
// the program run as a person runs it, with its exit status and both output streams.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/CompositionFile.h"

extern char** environ;

namespace velk::render_testing {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string Example(const char* name) {
  return std::string(VELK_EXAMPLES_DIR) + "/" + name;
}

// Tracks of one seed each on the given channels, every one looping its seed.
inline Composition Song(int32_t speed, std::initializer_list<std::pair<int, const char*>> tracks) {
  Composition c;
  c.speed = speed;
  for (const auto& [channel, seed] : tracks) {
    TrackRecord t;
    t.channel = channel;
    t.seedText = seed;
    t.seedLoop = true;
    c.tracks.push_back(t);
  }
  return c;
}

// A folder of its own for each test, removed afterwards.
class RenderFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::TempDir() + "/velk-render-XXXXXX";
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string Save(const std::string& name, const Composition& c) const {
    EXPECT_TRUE(SaveCompositionFile(Path(name), c).ok);
    return Path(name);
  }
  // The names in the folder, hidden ones included.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string dir;
};

// Starts velk-render with args (no shell: any bytes go through) and extra environment entries,
// its standard output and error going to the files named; -1 when it cannot start.
inline pid_t StartRender(const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment = {},
                         const std::string& out = "/dev/null", const std::string& err = "/dev/null") {
  std::vector<std::string> argStrings = {VELK_RENDER_PROGRAM};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = extraEnvironment;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << argv[0];
  return spawned == 0 ? pid : -1;
}

// The exit status, or 128 + the signal that ended it.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit status, as WaitForExit gives it; a program still running after a minute waits for
// something that will not come: it is killed, and the test fails rather than hangs.
inline int WaitForExitOrKill(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "velk-render hangs; killed";
      ::kill(pid, SIGKILL);
      return WaitForExit(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Run {
  int status = -1;
  std::string out, err;
};

// Runs velk-render to its end, as StartRender starts it.
inline Run RunRender(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnvironment = {}) {
  const std::string base = ::testing::TempDir() + "/velk-render-" + std::to_string(::getpid());
  const std::string out = base + "-stdout", err = base + "-stderr";
  Run run;
  const pid_t pid = StartRender(args, extraEnvironment, out, err);
  if (pid < 0) return run;
  run.status = WaitForExitOrKill(pid);
  run.out = ReadText(out);
  run.err = ReadText(err);
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return run;
}

}  // namespace velk::render_testing
