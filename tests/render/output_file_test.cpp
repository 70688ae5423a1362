// SPDX-License-Identifier: GPL-3.0-or-later
// The file velk-render writes: never over its own input, put in place only when complete, and
// nothing left behind by a render that fails, is refused or is interrupted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/MessageService.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/velk-render/RenderToFile.h"

namespace velk {
namespace {

using render_testing::Example;
using render_testing::ReadBytes;
using render_testing::ReadText;
using render_testing::RunRender;

// Each test gets its own folder from RenderFolder, so Names() sees only what the test and the
// render made.
class Output : public render_testing::RenderFolder {
 protected:
  // The temporary stream closes at the end of the statement, so the file is whole before any
  // render reads it.
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
};

TEST_F(Output, RefusesToWriteOverItsInputByAnyPath) {
  // A composition under a name velk-render could write to: the reader goes by content.
  ReadResult example = LoadCompositionFile(Example("c-major-song.vel"));
  ASSERT_TRUE(example.ok);
  const std::string song = Save("song.mid", example.composition);
  // The symlink's target is relative, so it resolves inside the test folder.
  ASSERT_EQ(::symlink("song.mid", Path("link.mid").c_str()), 0);
  // A hard link shares the file's inode under another name, so no comparison of path strings can
  // catch it.
  ASSERT_EQ(::link(song.c_str(), Path("hard.mid").c_str()), 0);
  const std::vector<uint8_t> before = ReadBytes(song);

  // Every pair names one file twice: the same string, a path through "./", a symlink, a hard link,
  // and the input reached through the symlink.
  const std::pair<std::string, std::string> cases[] = {
      {song, song}, {song, dir + "/./song.mid"}, {song, Path("link.mid")},
      {song, Path("hard.mid")}, {Path("link.mid"), song}};
  for (const auto& [input, output] : cases) {
    SCOPED_TRACE(input + " -o " + output);
    const render_testing::Run run = RunRender({input, "-o", output, "--seed", "1", "--ticks", "50"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "VELK: Can't write " + output + ": it is the composition being rendered.\n");
  }
  // The input's bytes are unchanged, and no temporary file is left beside it.
  EXPECT_EQ(ReadBytes(song), before);
  EXPECT_EQ(Names(), (std::set<std::string>{"song.mid", "link.mid", "hard.mid"}));
}

TEST_F(Output, ReplacesTheTargetWhenCompleteKeepingItsPermissionsAndLinks) {
  WriteText("old.mid", "an earlier file");
  ASSERT_EQ(::chmod(Path("old.mid").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("old.mid", Path("link.mid").c_str()), 0);
  // The first render names the target itself and the second reaches it through the symlink; both
  // must rewrite old.mid's contents and leave link.mid a link.
  for (const char* name : {"old.mid", "link.mid"}) {
    SCOPED_TRACE(name);
    const render_testing::Run run = RunRender(
        {Example("c-major-song.vel"), "-o", Path(name), "--seed", "1", "--ticks", "50"});
    ASSERT_EQ(run.status, 0) << run.err;
    // "MThd" opens every Standard MIDI File, so the earlier text was replaced by a complete
    // render.
    EXPECT_EQ(ReadText(Path("old.mid")).substr(0, 4), "MThd");
    struct stat st {};
    ASSERT_EQ(::lstat(Path("old.mid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::lstat(Path("link.mid").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"old.mid", "link.mid"}));
}

TEST_F(Output, FailureLeavesTheTargetAsItWasAndNothingElse) {
  WriteText("keep.mid", "an earlier file");
  ASSERT_EQ(::mkdir(Path("folder.mid").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string output;
    // Lowering the track bound to 2000 bytes makes 120 seconds of this song overflow it, a failure
    // found only while rendering.
    uint64_t maxMidiTrackBytes;
    std::string message;
  } cases[] = {
      {"a song too long for a MIDI track", Path("keep.mid"), 2000,
       "The song is too long for a MIDI file, whose track can hold 2000 bytes; choose a shorter "
       "length."},
      {"a folder in the way", Path("folder.mid"), kMaxMidiTrackBytes,
       "Can't write " + Path("folder.mid") + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder collects the messages RenderToFile reports in this process, which are compared
    // without the program's prefix.
    MessageRecorder messages;
    RenderRequest request;
    request.input = Example("e-flat-groove.vel");
    request.output = c.output;
    request.seed = 1;
    request.seconds = 120;
    request.maxMidiTrackBytes = c.maxMidiTrackBytes;
    EXPECT_FALSE(RenderToFile(request));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
  }
  // Neither failure may touch keep.mid, and no temporary file may remain in the folder.
  EXPECT_EQ(ReadText(Path("keep.mid")), "an earlier file");
  EXPECT_EQ(Names(), (std::set<std::string>{"keep.mid", "folder.mid"}));
}

TEST_F(Output, InterruptedRenderLeavesNothingBehind) {
  // Far longer than the test lasts.
  const pid_t pid = render_testing::StartRender(
      {Example("e-flat-groove.vel"), "-o", Path("song.mid"), "--seed", "1", "--ticks", "1000000000000",
       "--long"});
  ASSERT_GT(pid, 0);
  // Interrupted once it is writing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool writing = false;
  // The hidden temporary file beside the target shows that writing has begun; the loop polls every
  // 5 ms and gives up after 30 seconds.
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : Names())
      writing = writing || name.rfind(".song.mid.velk-tmp-", 0) == 0;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGTERM);
  EXPECT_EQ(render_testing::WaitForExit(pid), 128 + SIGTERM);
  EXPECT_TRUE(writing) << "the render never started writing";
  // After the signal, neither the temporary file nor song.mid may exist.
  EXPECT_EQ(Names(), std::set<std::string>{});
}

}  // namespace
}  // namespace velk
