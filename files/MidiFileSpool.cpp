// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/MidiFileSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "files/MidiFileBytes.h"
#include "files/ReplaceFile.h"

namespace velk {
namespace {

// Big enough that the spool is written in few calls and the blocks' list stays short (a few
// thousand for an hour of sixteen busy tracks), small enough to keep sixteen tracks in memory.
constexpr size_t kBlockBytes = 64 * 1024;

// A file with no name in folder: gone when closed, whatever ends the program.
int UnnamedFile(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without O_TMPFILE: a name for a moment.
  std::string name = folder + "/.velk-spool-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool WriteAllAt(int fd, const uint8_t* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    at += written;
  }
  return true;
}

bool ReadAllAt(int fd, uint8_t* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t read = ::pread(fd, data, size, at);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      if (read == 0) errno = EIO;  // the spool is shorter than what was written to it
      return false;
    }
    data += read;
    size -= static_cast<size_t>(read);
    at += read;
  }
  return true;
}

}  // namespace

MidiFileSpool::MidiFileSpool(size_t trackCount, std::string folder)
    : folder_(std::move(folder)), tracks_(trackCount) {
  for (Track& t : tracks_) t.held.reserve(kBlockBytes + kMaxVarLenBytes + 16);
}

MidiFileSpool::~MidiFileSpool() {
  if (fd_ >= 0) ::close(fd_);
}

void MidiFileSpool::Add(size_t track, uint64_t tick, const uint8_t* bytes, size_t size) {
  Track& t = tracks_[track];
  tick = std::max(tick, t.lastTick);
  uint8_t delta[kMaxVarLenBytes];
  t.held.insert(t.held.end(), delta, delta + PutVarLen(tick - t.lastTick, delta));
  t.held.insert(t.held.end(), bytes, bytes + size);
  t.lastTick = tick;
}

bool MidiFileSpool::OpenSpool() {
  if (fd_ >= 0) return true;
  const char* temporary = std::getenv("TMPDIR");
  for (const std::string& folder :
       {folder_, std::string(temporary && *temporary ? temporary : "/tmp")}) {
    if (folder.empty()) continue;
    fd_ = UnnamedFile(folder);
    if (fd_ >= 0) return true;
    spoolError_ = errno;
  }
  return false;
}

void MidiFileSpool::Flush() {
  for (Track& t : tracks_) {
    if (t.held.size() < kBlockBytes) continue;
    if (!OpenSpool()) return;
    if (!WriteAllAt(fd_, t.held.data(), t.held.size(), end_)) {
      spoolError_ = errno;
      return;  // kept in memory; tried again at the next flush
    }
    t.spooled.push_back({end_, t.held.size()});
    t.spooledBytes += t.held.size();
    end_ += static_cast<off_t>(t.held.size());
    t.held.clear();
  }
}

void MidiFileSpool::End(uint64_t endTick) {
  for (size_t i = 0; i < tracks_.size(); ++i)
    Add(i, endTick, kEndOfTrackEvent.data(), kEndOfTrackEvent.size());
}

size_t MidiFileSpool::heldBytes() const {
  size_t bytes = 0;
  for (const Track& t : tracks_) bytes += t.held.size();
  return bytes;
}

int MidiFileSpool::WriteTo(int fd) {
  uint8_t header[kMidiHeaderChunkBytes];
  PutHeaderChunk(header, 1, static_cast<int>(tracks_.size()), kMidiFileDivision);
  if (!WriteAllBytes(fd, header, sizeof header)) return errno;
  std::vector<uint8_t> copy(kBlockBytes);
  for (const Track& t : tracks_) {
    const uint64_t bytes = t.spooledBytes + t.held.size();
    if (bytes > kMaxMidiTrackBytes) return EFBIG;
    uint8_t trackHeader[kMidiTrackHeaderBytes];
    PutTrackHeader(trackHeader, static_cast<uint32_t>(bytes));
    if (!WriteAllBytes(fd, trackHeader, sizeof trackHeader)) return errno;
    for (const Block& b : t.spooled) {
      copy.resize(b.size);
      if (!ReadAllAt(fd_, copy.data(), b.size, b.at)) {
        lost_ = true;
        return errno;
      }
      if (!WriteAllBytes(fd, copy.data(), b.size)) return errno;
    }
    if (!WriteAllBytes(fd, t.held.data(), t.held.size())) return errno;
  }
  return 0;
}

}  // namespace velk
