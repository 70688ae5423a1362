#include "files/CompositionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// umask() can only be read by setting it, which races with other threads creating files;
// the kernel reports it in /proc. Without /proc the file stays private (mkstemp's 0600).
mode_t CurrentUmask() {
  mode_t mask = 077;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

// Saving through a link replaces the file it points to; renaming over the link itself would turn
// the link into a plain file.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// Hidden and next to the target, so that rename() stays within one file system. The name is cut
// so that the random suffix still fits the longest file name.
std::string TemporaryTemplate(const std::string& target) {
  const size_t slash = target.rfind('/');
  const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string base = target.substr(baseStart, 240);
  return target.substr(0, baseStart) + "." + base + ".XXXXXX";
}

void SyncFolder(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

SaveResult CantWrite() { return SaveResult{false, kCantWriteFileMessage}; }

}  // namespace

ReadResult LoadCompositionFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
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
  const std::string target = ResolveTarget(path);

  struct stat existing {};
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 0777)
                                                             : (0666 & ~CurrentUmask());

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
  // The new name is on disk only once the folder is; the file itself is complete either way.
  SyncFolder(target);
  return SaveResult{true, ""};
}

}  // namespace velk
