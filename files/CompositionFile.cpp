// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/CompositionFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/ReplaceFile.h"

namespace velk {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // close() reports write-back errors of some file systems, so a save has to see its result.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A file nobody may write (0444) was made read-only on purpose: a save must not replace it, not
// even for root, whom access() would let through.
bool MayReplace(const std::string& target, const struct stat& existing) {
  return (existing.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
}

SaveResult CantWrite() { return SaveResult{false, kCantWriteFileMessage}; }

}  // namespace

ReadResult LoadCompositionFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer forever; only regular files are read.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ReadResult result;
    result.message = kCantOpenFileMessage;
    return result;
  }
  // The reader ignores everything after the last possible record, so a huge or endless file
  // costs no more than a full one.
  std::vector<uint8_t> bytes(kMaxCompositionBytes);
  size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReadResult result;
      result.message = kCantReadFileMessage;
      return result;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  bytes.resize(size);
  return ReadComposition(bytes);
}

SaveResult SaveCompositionFile(const std::string& path, const Composition& composition) {
  const std::vector<uint8_t> bytes = WriteComposition(composition);
  const std::string target = ResolveLink(path);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !MayReplace(target, existing)) return CantWrite();
  const mode_t mode = exists ? (existing.st_mode & 0777) : NewFileMode();

  RemoveStaleTemporaries(target);
  std::string temporary = TemporaryTemplate(target);
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return CantWrite();

  // Permission bits are a courtesy: some file systems (FAT) refuse fchmod but store the file fine.
  (void)::fchmod(fd.get(), mode);
  const bool written = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  if (!fd.Close() || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return CantWrite();
  }
  if (!SyncFolder(target)) return CantWrite();
  return SaveResult{true, ""};
}

}  // namespace velk
