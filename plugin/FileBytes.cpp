// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velk {

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer forever; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::vector<uint8_t>> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.emplace(maxBytes);
    size_t size = 0;
    while (size < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + size, bytes->size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        bytes.reset();
        break;
      }
      if (n == 0) break;
      size += static_cast<size_t>(n);
    }
    if (bytes) bytes->resize(size);
  }
  ::close(fd);
  return bytes;
}

}  // namespace velk
