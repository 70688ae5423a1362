// SPDX-License-Identifier: GPL-3.0-or-later
// The rules every writer shares: what may be replaced, what is left behind, and two writes to one
// target at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "files/CompositionFile.h"
#include "files/MidiFile.h"
#include "files/OutputFile.h"
#include "files/ReplaceFile.h"
#include "tests/files/CompositionSamples.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(testing::TempDir()) / "velk-output-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

// What each writer says when it refuses path: "" when it wrote.
using Writer = std::function<std::string(const fs::path&)>;

std::vector<std::pair<const char*, Writer>> Writers() {
  return {
      {"composition save",
       [](const fs::path& p) { return SaveCompositionFile(p, testing_files::SampleComposition(1)).message; }},
      {"MIDI file", [](const fs::path& p) { return SaveMidiFile(p, MidiFile{}); }},
      {"streamed output",
       [](const fs::path& p) {
         OutputFile file;
         std::string problem;
         if (!file.Create(p, &problem)) return problem;
         const uint8_t bytes[] = {'n', 'e', 'w'};
         if (!WriteAllBytes(file.fd(), bytes, sizeof bytes)) return std::string("write failed");
         return file.Commit(&problem) ? std::string() : problem;
       }},
  };
}

// Renaming over a device, a pipe or a folder would destroy it; a read-only file was made so on
// purpose. Each writer refuses them all with the reason, through a link too, and leaves nothing.
TEST_F(OutputFileTest, EveryWriterRefusesWhatItMustNotReplace) {
  const fs::path fifo = folder_ / "pipe", device = folder_ / "null", folder = folder_ / "dir",
                 locked = folder_ / "kept.mid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A device node of the test's own (the system's null device's numbers) where one can be made.
  const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_directory(folder);
  WriteText(locked, "keep");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  fs::create_symlink(fifo, folder_ / "to-pipe.mid");
  if (haveDevice) fs::create_symlink(device, folder_ / "to-null.mid");

  struct Case {
    fs::path named, real;
    const char* reason;
  };
  std::vector<Case> cases = {
      {fifo, fifo, "not a regular file"},
      {folder_ / "to-pipe.mid", fifo, "not a regular file"},
      {folder, folder, "Is a directory"},
      {locked, locked, "Permission denied"},
  };
  if (haveDevice) {
    cases.push_back({device, device, "not a regular file"});
    cases.push_back({folder_ / "to-null.mid", device, "not a regular file"});
  }
  const std::set<std::string> before = Entries(folder_);
  for (const auto& [writer, write] : Writers()) {
    for (const Case& c : cases) {
      const std::string problem = write(c.named);
      EXPECT_NE(problem.find(c.reason), std::string::npos) << writer << " " << c.named << ": " << problem;
      EXPECT_TRUE(problem.find(c.named.string()) != std::string::npos ||
                  problem.find(c.real.string()) != std::string::npos)
          << problem;
    }
    EXPECT_EQ(Entries(folder_), before) << writer;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (haveDevice) {
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  EXPECT_EQ(ReadText(locked), "keep");
  ASSERT_EQ(::stat(locked.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// Two writes to one target: the second must not take the first's live temporary for what a
// crash left behind. Both finish; the last to finish wins.
TEST_F(OutputFileTest, ASecondWriteLeavesTheFirstsTemporaryAlone) {
  const fs::path target = folder_ / "out.mid";
  const fs::path stale = folder_ / (TemporaryPrefix(target) + "Zz9Zz9");
  WriteText(stale, "left by a crash");
  OutputFile first;
  std::string problem;
  ASSERT_TRUE(first.Create(target, &problem)) << problem;
  EXPECT_FALSE(fs::exists(stale));  // nobody held it
  ASSERT_EQ(SaveMidiFile(target, MidiFile{}), "");
  const uint8_t bytes[] = {'1'};
  ASSERT_TRUE(WriteAllBytes(first.fd(), bytes, 1));
  EXPECT_TRUE(first.Commit(&problem)) << problem;
  EXPECT_EQ(ReadText(target), "1");
  EXPECT_EQ(Entries(folder_), std::set<std::string>{"out.mid"});
}

// A write that ends in an abort (a failed allocation) or a signal leaves nothing behind.
TEST_F(OutputFileTest, AnAbortOrASignalRemovesTheUnfinishedFile) {
  for (int signal : {SIGABRT, SIGTERM}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveUnfinishedOutputOnSignals();
      OutputFile file;
      std::string problem;
      if (!file.Create(folder_ / "out.wav", &problem)) std::_Exit(3);
      std::raise(signal);
      std::_Exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(Entries(folder_).empty()) << signal;
  }
}

}  // namespace
}  // namespace velk
