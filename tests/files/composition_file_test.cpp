// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "files/CompositionFile.h"
#include "files/ReplaceFile.h"
#include "tests/files/CompositionSamples.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using testing_files::SampleComposition;

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lists every name in the folder, dot-files included, so a leftover temporary shows up.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Only the permission bits are kept; a failed stat is reported through the expectation.
mode_t PermissionBits(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

// Exits 0 when the save reports the failure its caller expects.
void SaveWithFileSizeLimitAndExit(const fs::path& path, rlim_t limitBytes) {
  std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing the process
  // Soft and hard limits are both set. EXPECT_EXIT runs this in a child process, so the limit
  // never reaches the test program.
  const rlimit limit{limitBytes, limitBytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // A two-track file is 1436 bytes, more than the 1000-byte limit used below, so the write fails
  // partway.
  const SaveResult saved = SaveCompositionFile(path, SampleComposition(2));
  // The expected message is the path followed by the system's text for EFBIG.
  const std::string told = "Can't write file\n\n" + path.string() + ": File too large";
  // std::_Exit ends the child at once without exit handlers, so only the exit code carries the
  // outcome.
  std::_Exit(!saved.ok && saved.message == told ? 0 : 1);
}

class CompositionFileTest : public testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, hence the writable string, and creates a folder no other
  // test shares.
  void SetUp() override {
    std::string pattern = (fs::path(testing::TempDir()) / "velk-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(CompositionFileTest, LoadsWhatItSaved) {
  const fs::path song = folder_ / "song.vel";
  const Composition c = SampleComposition(3);
  const SaveResult saved = SaveCompositionFile(song, c);
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.message, "");
  // The saved bytes are exactly WriteComposition's, and no temporary is left beside the file.
  EXPECT_EQ(ReadBytes(song), WriteComposition(c));
  EXPECT_EQ(Entries(folder_), std::set<std::string>{"song.vel"});

  const ReadResult loaded = LoadCompositionFile(song);
  ASSERT_TRUE(loaded.ok) << loaded.message;
  EXPECT_EQ(loaded.version, 103);
  EXPECT_EQ(loaded.composition, c);
}

// Paths that are not regular files fail at open. A short file and a wrong magic fail with the
// reader's own messages.
TEST_F(CompositionFileTest, LoadReportsWhatItCannotOpenOrRead) {
  WriteBytes(folder_ / "short.vel", {'v', 'e', 'l'});
  WriteBytes(folder_ / "upper.vel", {'V', 'E', 'L', 'K', 103, 0, 0, 0});
  fs::create_directory(folder_ / "folder.vel");
  ASSERT_EQ(::mkfifo((folder_ / "fifo.vel").c_str(), 0600), 0);  // would wait for a writer forever
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {folder_ / "missing.vel", "Can't open file"},
      {folder_ / "folder.vel", "Can't open file"},
      {folder_ / "fifo.vel", "Can't open file"},
      {"/dev/null", "Can't open file"},
      {folder_ / "short.vel", "Can't read file"},
      {folder_ / "upper.vel", "This ain't no Velk file"},
  };
  for (const auto& k : cases) {
    const ReadResult loaded = LoadCompositionFile(k.path);
    EXPECT_FALSE(loaded.ok) << k.path;
    EXPECT_EQ(loaded.message, k.message) << k.path;
  }
}

// The 100000 trailing bytes lie past the 16th record, the most a file can hold, and must not
// change the result.
TEST_F(CompositionFileTest, LoadReadsNoFurtherThanTheLastPossibleRecord) {
  const fs::path song = folder_ / "long.vel";
  const Composition c = SampleComposition(16);
  std::vector<uint8_t> bytes = WriteComposition(c);
  bytes.resize(bytes.size() + 100000, 0xEE);
  WriteBytes(song, bytes);
  const ReadResult loaded = LoadCompositionFile(song);
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.composition, c);

  // A file that never ends is not a regular file: refused before a byte is read.
  const ReadResult endless = LoadCompositionFile("/dev/zero");
  EXPECT_FALSE(endless.ok);
  EXPECT_EQ(endless.message, "Can't open file");
}

// A file without write permission stays as it was, although the folder would allow a new file to
// take its place, and no temporary is left.
TEST_F(CompositionFileTest, ReadOnlyFileIsNotReplaced) {
  const fs::path song = folder_ / "song.vel";
  WriteBytes(song, {'k', 'e', 'e', 'p'});
  ASSERT_EQ(::chmod(song.c_str(), 0444), 0);
  const SaveResult saved = SaveCompositionFile(song, SampleComposition(1));
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.message, "Can't write file\n\n" + song.string() + ": Permission denied");
  EXPECT_EQ(ReadBytes(song), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Entries(folder_), std::set<std::string>{"song.vel"});
}

// What a save that never finished leaves behind is removed by the next save of the same file;
// the temporaries of other files and look-alikes are not touched.
TEST_F(CompositionFileTest, SaveRemovesStaleTemporariesOfItsTarget) {
  // Names made of a dot, the target's name, .velk-tmp- and six characters are removed. Seven
  // characters, another target, or any other name are left alone.
  for (const char* name : {".song.vel.velk-tmp-Ab12Cd", ".song.vel.velk-tmp-zzzzzz",
                           ".other.vel.velk-tmp-Ab12Cd", ".song.vel.velk-tmp-toolong", "notes.txt"})
    WriteBytes(folder_ / name, {'x'});
  ASSERT_TRUE(SaveCompositionFile(folder_ / "song.vel", SampleComposition(1)).ok);
  EXPECT_EQ(Entries(folder_), (std::set<std::string>{"song.vel", ".other.vel.velk-tmp-Ab12Cd",
                                                      ".song.vel.velk-tmp-toolong", "notes.txt"}));
}

// A result of 0 or a not-supported error lets the save count as done; EIO, ENOSPC and EDQUOT do
// not.
TEST(FolderSync, OnlyNotSupportedLetsASaveStand) {
  const std::pair<int, bool> cases[] = {{0, true},       {EINVAL, true}, {ENOTSUP, true},
                                        {EOPNOTSUPP, true}, {EIO, false},  {ENOSPC, false},
                                        {EDQUOT, false}};
  for (auto [error, stands] : cases) EXPECT_EQ(FolderSyncSucceeded(error), stands) << error;
}

TEST_F(CompositionFileTest, SaveReplacesTheFileAndKeepsItsPermissions) {
  const fs::path song = folder_ / "song.vel";
  // The old file is 20000 bytes; afterwards it holds exactly the new, shorter bytes and still has
  // mode 0640.
  WriteBytes(song, std::vector<uint8_t>(20000, 'o'));
  ASSERT_EQ(::chmod(song.c_str(), 0640), 0);
  const Composition c = SampleComposition(2);
  ASSERT_TRUE(SaveCompositionFile(song, c).ok);
  EXPECT_EQ(ReadBytes(song), WriteComposition(c));
  EXPECT_EQ(PermissionBits(song), 0640u);
  EXPECT_EQ(Entries(folder_), std::set<std::string>{"song.vel"});
}

TEST_F(CompositionFileTest, NewFileGetsTheUmasksPermissions) {
  // A umask of 027 removes group write and every bit for others; 0640 is 0666 without them.
  const mode_t previous = ::umask(027);
  const SaveResult saved = SaveCompositionFile(folder_ / "new.vel", SampleComposition(0));
  ::umask(previous);
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(PermissionBits(folder_ / "new.vel"), 0640u);
}

TEST_F(CompositionFileTest, SaveThroughALinkReplacesTheFileItPointsTo) {
  fs::create_directory(folder_ / "real");
  const fs::path real = folder_ / "real" / "song.vel";
  const fs::path link = folder_ / "link.vel";
  WriteBytes(real, {'o', 'l', 'd'});
  fs::create_symlink(real, link);
  const Composition c = SampleComposition(1);
  // The link stays a link, and the file it points to gets the new bytes, with no temporary left in
  // its folder.
  ASSERT_TRUE(SaveCompositionFile(link, c).ok);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), WriteComposition(c));
  EXPECT_EQ(Entries(folder_ / "real"), std::set<std::string>{"song.vel"});
}

TEST_F(CompositionFileTest, SaveWhereNoFileCanBeCreatedFailsAndCreatesNothing) {
  WriteBytes(folder_ / "plain", {'x'});
  // Both a missing folder and a path through a plain file fail. Only the message prefix is
  // checked, since the error text differs between the two.
  for (const fs::path& path : {folder_ / "missing" / "song.vel", folder_ / "plain" / "song.vel"}) {
    const SaveResult saved = SaveCompositionFile(path, SampleComposition(1));
    EXPECT_FALSE(saved.ok) << path;
    EXPECT_EQ(saved.message.rfind("Can't write file\n\n" + path.string() + ": ", 0), 0u)
        << saved.message;
  }
  EXPECT_EQ(Entries(folder_), std::set<std::string>{"plain"});
  EXPECT_EQ(ReadBytes(folder_ / "plain"), std::vector<uint8_t>{'x'});
}

TEST_F(CompositionFileTest, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
  const fs::path target = folder_ / "song.vel";
  fs::create_directory(target);
  WriteBytes(target / "inside", {'i'});
  // The target is a folder, so replacing it fails with "Is a directory". The folder and its
  // content stay, and the temporary is removed.
  const SaveResult saved = SaveCompositionFile(target, SampleComposition(1));
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.message, "Can't write file\n\n" + target.string() + ": Is a directory");
  EXPECT_EQ(Entries(folder_), std::set<std::string>{"song.vel"});
  EXPECT_EQ(Entries(target), std::set<std::string>{"inside"});
}

// A full disk while writing, made real with a file size limit in a child process (permission bits
// do not stop root, and the limit must not reach the rest of the test program).
TEST_F(CompositionFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const fs::path song = folder_ / "song.vel";
  // The old 7376-byte file is written by this process before any limit exists; only the child has
  // the limit.
  const std::vector<uint8_t> old = WriteComposition(SampleComposition(16));
  WriteBytes(song, old);
  // Exit code 0 means the child saw exactly the expected failure.
  EXPECT_EXIT(SaveWithFileSizeLimitAndExit(song, 1000), testing::ExitedWithCode(0), "");
  // Checked in the parent after the child has ended: the old bytes are intact and nothing else is
  // in the folder.
  EXPECT_EQ(ReadBytes(song), old);
  EXPECT_EQ(Entries(folder_), std::set<std::string>{"song.vel"});
}

}  // namespace
}  // namespace velk
