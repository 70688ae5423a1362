#include "files/CompositionFile.h"

#include <dirent.h>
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

std::string FolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
}

// Temporary files left by a save that never finished (a crash, a power cut) are recognised by
// this prefix and removed by the next save of the same file.
std::string TemporaryPrefix(const std::string& target) {
  const size_t slash = target.rfind('/');
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
  std::string prefix(1, '.');
  prefix.append(target, slash == std::string::npos ? 0 : slash + 1, 230);
  prefix.append(kTemporaryMark);
  return prefix;
}

void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target), prefix = TemporaryPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st {};
    const std::string path = folder + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// The new name is on disk only once the folder is. Some file systems cannot sync a folder; they
// say so, and the save stands.
bool SyncFolder(const std::string& target) {
  FileDescriptor fd(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return true;
  return FolderSyncSucceeded(::fsync(fd.get()) == 0 ? 0 : errno);
}

// A file nobody may write (0444) was made read-only on purpose: a save must not replace it, not
// even for root, whom access() would let through.
bool MayReplace(const std::string& target, const struct stat& existing) {
  return (existing.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
}

SaveResult CantWrite() { return SaveResult{false, kCantWriteFileMessage}; }

}  // namespace

bool FolderSyncSucceeded(int error) {
  return error == 0 || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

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
  const std::string target = ResolveTarget(path);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !MayReplace(target, existing)) return CantWrite();
  const mode_t mode = exists ? (existing.st_mode & 0777) : (0666 & ~CurrentUmask());

  RemoveStaleTemporaries(target);
  std::string temporary = FolderOf(target) + "/" + TemporaryPrefix(target) + "XXXXXX";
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
