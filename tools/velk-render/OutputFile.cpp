// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/ReplaceFile.h"

namespace velk {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler may read: the temporary file's name, published before the flag is
// raised and withdrawn only after the flag is lowered.
char g_unfinished[PATH_MAX];
volatile std::sig_atomic_t g_haveUnfinished = 0;

void Publish(const std::string& path) {
  if (path.size() >= sizeof g_unfinished) return;
  std::memcpy(g_unfinished, path.c_str(), path.size() + 1);
  g_haveUnfinished = 1;
}

void Withdraw() { g_haveUnfinished = 0; }

extern "C" void RemoveUnfinishedAndDie(int signal) {
  if (g_haveUnfinished) ::unlink(g_unfinished);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::Cant(int error) const {
  return "Can't write " + target_ + ": " + std::strerror(error);
}

bool OutputFile::Create(const std::string& target, std::string* problem) {
  Discard();
  target_ = ResolveLink(target);
  RemoveStaleTemporaries(target_);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    *problem = Cant(EISDIR);
    return false;
  }
  std::string name = TemporaryTemplate(target_);
  // No signal may come between making the file and publishing its name.
  sigset_t signals, previous;
  sigemptyset(&signals);
  for (int signal : kCleanupSignals) sigaddset(&signals, signal);
  ::sigprocmask(SIG_BLOCK, &signals, &previous);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) {
    fd_ = fd;
    temporary_ = name;
    Publish(temporary_);
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    *problem = Cant(error);
    return false;
  }
  // The new file gets the old one's permission bits, or those of any new file. A courtesy: some
  // file systems (FAT) refuse fchmod but store the file fine.
  const mode_t mode = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 0777)
                                                              : NewFileMode();
  (void)::fchmod(fd_, mode);
  return true;
}

bool OutputFile::Commit(std::string* problem) {
  // close() reports the write-back errors of some file systems, so its result counts too.
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (!error && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error) {
    *problem = Cant(error);
    Discard();
    return false;
  }
  Withdraw();
  temporary_.clear();
  if (!SyncFolder(target_)) {
    *problem = Cant(errno);
    return false;
  }
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  Withdraw();
  temporary_.clear();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void RemoveUnfinishedOutputOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveUnfinishedAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : kCleanupSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace velk
