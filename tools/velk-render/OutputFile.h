// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file velk-render writes. It is made under a temporary name beside its target
// (".OUT.mid.velk-tmp-XXXXXX") and renamed over the target only once complete, so that a render
// that fails, is refused or is interrupted leaves an earlier file as it was and nothing of its
// own behind. A symbolic link at the target is followed: the file it points to is replaced.
//
// Thread: one thread; the signal handlers installed by RemoveUnfinishedOutputOnSignals read what
// the open OutputFile publishes for them.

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
  // The temporary file, open for writing and reading.
  int fd() const { return fd_; }
  // Flushes the file to disk and renames it over the target.
  bool Commit(std::string* problem);
  // Removes the temporary file.
  void Discard();

 private:
  std::string Cant(int error) const;

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

// True when both paths name one existing file, through links of either kind.
bool IsSameFile(const std::string& a, const std::string& b);

// On SIGINT, SIGTERM and SIGHUP, removes the temporary file of the OutputFile being written,
// then dies of the signal as it would have.
void RemoveUnfinishedOutputOnSignals();

}  // namespace velk
