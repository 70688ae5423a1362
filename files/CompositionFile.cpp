// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/CompositionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "files/OutputFile.h"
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

 private:
  int fd_;
};

// The reason follows the message a user knows, so that a full disk or a read-only file is told
// as such.
SaveResult CantWriteBecause(const std::string& path, int error) {
  return SaveResult{false, std::string(kCantWriteFileMessage) + "\n\n" + path + ": " +
                               WriteErrorText(error)};
}

}  // namespace

std::string ReadCompositionFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer forever; only regular files are read.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kCantOpenFileMessage;
  // The reader ignores everything after the last possible record, so a huge or endless file
  // costs no more than a full one.
  bytes->assign(kMaxCompositionBytes, 0);
  size_t size = 0;
  while (size < bytes->size()) {
    const ssize_t n = ::read(fd.get(), bytes->data() + size, bytes->size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes->clear();
      return kCantReadFileMessage;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  bytes->resize(size);
  return {};
}

ReadResult LoadCompositionFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::string why = ReadCompositionFileBytes(path, &bytes); !why.empty()) {
    ReadResult result;
    result.message = std::move(why);
    return result;
  }
  return ReadComposition(bytes);
}

SaveResult SaveCompositionFile(const std::string& path, const Composition& composition) {
  if (const int error = ReplaceFileWith(path, WriteComposition(composition)))
    return CantWriteBecause(path, error);
  return SaveResult{true, ""};
}

}  // namespace velk
