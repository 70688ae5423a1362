// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file being replaced, the one way VELK writes what it keeps: velk-render's outputs and picture,
// a composition's save, a performance recording. It is made under a temporary name beside its
// target (".OUT.mid.velk-tmp-XXXXXX") and renamed over the target only once complete, so that a
// write that fails, is refused or is interrupted leaves an earlier file as it was and nothing of
// its own behind.
//
// One rule for every writer: a symbolic link at the target is followed and the file it points to
// is replaced; only a regular file or a missing one is replaced (never a device, a pipe or a
// folder, which renaming over would destroy); a file nobody may write (0444) was made read-only
// on purpose and is not replaced, not even by root.
//
// The writer holds a lock on its temporary file while it lives, so that a second write to the
// same target removes only temporaries nobody holds any more (left by a crash or a power cut).
//
// Thread: one thread an OutputFile; the signal handlers installed by
// RemoveUnfinishedOutputOnSignals read what the last one opened publishes for them.

#include <string>

namespace velk {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless it was committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file beside target; false with "Can't write TARGET: reason".
  bool Create(const std::string& target, std::string* problem);
  // As Create: 0, or the error of what failed (an errno value or kNotARegularFile).
  int Open(const std::string& target);
  // The temporary file, open for writing and reading.
  int fd() const { return fd_; }
  // The file replaced at the end: the target, its links followed.
  const std::string& target() const { return target_; }
  // Flushes the file to disk and renames it over the target; false with the reason.
  bool Commit(std::string* problem);
  // As Commit: 0, or the errno of what failed. A failed folder sync leaves the new file in place
  // but is still reported: it may not survive a power cut.
  int Finish();
  // Removes the temporary file.
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

// An error beside errno's: the target exists and is not a regular file.
inline constexpr int kNotARegularFile = -1;
// Why a write failed, in words: strerror's text, or ours for kNotARegularFile.
std::string WriteErrorText(int error);
// "Can't write PATH: reason".
std::string CantWrite(const std::string& path, int error);

// True when both paths name one existing file, through links of either kind.
bool IsSameFile(const std::string& a, const std::string& b);

// On SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGABRT (a failed allocation ends there), removes the
// temporary file of the OutputFile being written, then dies of the signal as it would have.
void RemoveUnfinishedOutputOnSignals();

}  // namespace velk
