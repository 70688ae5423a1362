// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "files/OutputFile.h"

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
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // A write in progress holds the lock on its temporary until it ends: its file stays. The
    // file removed is the one locked here, not another that took its name meanwhile.
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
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
  OutputFile file;
  if (const int error = file.Open(path)) return error;
  if (!WriteAllBytes(file.fd(), bytes.data(), bytes.size())) {
    const int error = errno;
    file.Discard();
    return error;
  }
  return file.Finish();
}

}  // namespace velk
