// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velk {

std::string ResolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string TemporaryPrefix(const std::string& target) {
  const size_t slash = target.rfind('/');
  // Cut so that the suffix still fits the longest file name. Appended piece by piece: GCC 12 at
  // -O3 warns falsely (-Wrestrict) on "." + std::string.
  std::string prefix(1, '.');
  prefix.append(target, slash == std::string::npos ? 0 : slash + 1, 230);
  prefix.append(kTemporaryMark);
  return prefix;
}

std::string TemporaryTemplate(const std::string& target) {
  return FolderOf(target) + "/" + TemporaryPrefix(target) + "XXXXXX";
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

mode_t NewFileMode() {
  // umask() can only be read by setting it, which races with other threads creating files; the
  // kernel reports it in /proc. Without /proc the file stays private.
  mode_t mask = 077;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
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
  return 0666 & ~mask;
}

bool FolderSyncSucceeded(int error) {
  return error == 0 || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

bool SyncFolder(const std::string& target) {
  const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  errno = error;  // for the caller's message
  return FolderSyncSucceeded(error);
}

bool WriteAllBytes(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string target = ResolveLink(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // access() lets root through where the mode says nobody may write.
  if (exists && ((existing.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    return EACCES;
  const mode_t mode = exists ? (existing.st_mode & 0777) : NewFileMode();

  RemoveStaleTemporaries(target);
  std::string temporary = TemporaryTemplate(target);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // Permission bits are a courtesy: some file systems (FAT) refuse fchmod but store the file fine.
  (void)::fchmod(fd, mode);
  int error = WriteAllBytes(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0 ? 0 : errno;
  // close() reports the write-back errors of some file systems, so its result counts too.
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  return SyncFolder(target) ? 0 : errno;
}

}  // namespace velk
