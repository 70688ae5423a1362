// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "files/ReplaceFile.h"

namespace velk {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

// What the signal handler may read: the temporary file's name, published before the flag is
// raised and withdrawn only after the flag is lowered.
char g_unfinished[PATH_MAX];
volatile std::sig_atomic_t g_haveUnfinished = 0;

void Publish(const std::string& path) {
  if (path.size() >= sizeof g_unfinished) return;
  g_haveUnfinished = 0;
  std::memcpy(g_unfinished, path.c_str(), path.size() + 1);
  g_haveUnfinished = 1;
}

// Only the file published last is withdrawn: another OutputFile may have published since.
void Withdraw(const std::string& path) {
  if (g_haveUnfinished && path == g_unfinished) g_haveUnfinished = 0;
}

extern "C" void RemoveUnfinishedAndDie(int signal) {
  if (g_haveUnfinished) ::unlink(g_unfinished);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// What may be replaced: nothing, or a regular file someone may write.
int ReplaceableOrWhyNot(const std::string& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) return 0;
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  if (!S_ISREG(existing.st_mode)) return kNotARegularFile;
  // access() lets root through where the mode says nobody may write.
  if ((existing.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return EACCES;
  return 0;
}

// Makes the temporary file and takes its lock. A stale-temporary sweep of another write may
// remove the file between its making and its locking; then it is made again.
int MakeLockedTemporary(const std::string& target, std::string* name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    *name = TemporaryTemplate(target);
    const int fd = ::mkostemp(name->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
      return fd;
    ::close(fd);
  }
  errno = EBUSY;
  return -1;
}

}  // namespace

std::string WriteErrorText(int error) {
  if (error == kNotARegularFile) return "not a regular file (a device, a pipe or a socket)";
  return std::strerror(error);
}

std::string CantWrite(const std::string& path, int error) {
  return "Can't write " + path + ": " + WriteErrorText(error);
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::string& target, std::string* problem) {
  const int error = Open(target);
  if (error) *problem = CantWrite(target_.empty() ? target : target_, error);
  return error == 0;
}

int OutputFile::Open(const std::string& target) {
  Discard();
  target_ = ResolveLink(target);
  if (const int error = ReplaceableOrWhyNot(target_)) return error;
  RemoveStaleTemporaries(target_);
  std::string name;
  // No signal may come between making the file and publishing its name.
  sigset_t signals, previous;
  sigemptyset(&signals);
  for (int signal : kCleanupSignals) sigaddset(&signals, signal);
  ::pthread_sigmask(SIG_BLOCK, &signals, &previous);
  const int fd = MakeLockedTemporary(target_, &name);
  const int error = errno;
  if (fd >= 0) {
    fd_ = fd;
    temporary_ = name;
    Publish(temporary_);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) return error;
  // The new file gets the old one's permission bits, or those of any new file. A courtesy: some
  // file systems (FAT) refuse fchmod but store the file fine.
  struct stat existing {};
  const mode_t mode =
      ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 0777) : NewFileMode();
  (void)::fchmod(fd_, mode);
  return 0;
}

bool OutputFile::Commit(std::string* problem) {
  const int error = Finish();
  if (error) *problem = CantWrite(target_, error);
  return error == 0;
}

int OutputFile::Finish() {
  // close() reports the write-back errors of some file systems, so its result counts too.
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  // The target may have become something else since it was opened.
  if (!error) error = ReplaceableOrWhyNot(target_);
  if (!error && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error) {
    Discard();
    return error;
  }
  Withdraw(temporary_);
  temporary_.clear();
  return SyncFolder(target_) ? 0 : errno;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    Withdraw(temporary_);
  }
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
