// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/velk-render/HeadlessComposition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/MessageService.h"
#include "files/CompositionFile.h"
#include "composition/BlockLayer.h"

namespace velk {
namespace {

// The loader's texts are a dialog box's, shown next to the file's name; on a terminal the
// message has to carry the name and the system's reason. The loader reads regular files only;
// what is not one is not opened again here, which for a FIFO would wait for a writer forever.
std::string WhyNotLoaded(const std::string& path, const std::string& message) {
  if (message != kCantOpenFileMessage && message != kCantReadFileMessage)
    return "Can't read " + path + ": " + message;
  std::string reason = std::strerror(EIO);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    reason = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    reason = "not a regular file";
  else if (const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd < 0)
    reason = std::strerror(errno);
  else
    ::close(fd);
  return (message == kCantOpenFileMessage ? "Can't open " : "Can't read ") + path + ": " + reason;
}

// Keeps the whole song, for Render's in-memory form.
class SongRecorder : public SongSink {
 public:
  explicit SongRecorder(RenderedSong& song) : song_(song) {}
  bool Begin(int32_t speed, int64_t, const std::vector<TimedMessage>& programs) override {
    song_.speed = speed;
    song_.programs = programs;
    return true;
  }
  bool Note(const TimedMessage& message) override {
    song_.notes.push_back(message);
    return true;
  }
  bool End(int64_t endTick, const std::vector<TimedMessage>& closing) override {
    song_.endTick = endTick;
    song_.closing = closing;
    return true;
  }

 private:
  RenderedSong& song_;
};

}  // namespace

bool HeadlessComposition::Load(const std::string& path) {
  // Loaded as the window loads: what went wrong is told here, on standard error.
  const LoadResult loaded = CompositionModel::Load(path);
  if (!loaded.read) {
    ShowMessage(WhyNotLoaded(path, loaded.messages.empty() ? std::string() : loaded.messages[0]));
    return false;
  }
  for (const std::string& message : loaded.messages) ShowMessage(message);
  return true;
}

bool HeadlessComposition::Render(uint32_t seed, int64_t limit, SongSink& sink) {
  BlockLayer layer(*this);
  const std::vector<TimedMessage> programs = layer.Start(seed);
  if (!sink.Begin(speed(), limit, programs)) return false;

  // The note-on each track has sounding, until its note-off is kept.
  std::array<std::optional<TimedMessage>, kMaxTracks> sounding;
  bool ranOut = false;
  while (layer.start() < limit) {
    if (!layer.Next()) {
      ranOut = true;
      break;
    }
    for (int k = 0; k < layer.count(); ++k) {
      const TimedMessage& m = layer.event(k);
      const int track = layer.owner(k);
      std::optional<TimedMessage>* note = track >= 0 ? &sounding[static_cast<size_t>(track)] : nullptr;
      if ((m.status & 0xF0) == 0x90) {
        if (m.tick >= limit) continue;
        if (note) *note = m;
      } else {
        // A note-off past the end, or of a note-on that was dropped, is not kept.
        if (m.tick > limit || (note && !*note)) continue;
        if (note) note->reset();
      }
      if (!sink.Note(m)) return false;
    }
  }
  const int64_t start = layer.start();

  const int64_t end = ranOut ? start : limit;
  std::vector<TimedMessage> closing;
  for (const std::optional<TimedMessage>& note : sounding)
    if (note)
      closing.push_back({end, static_cast<uint8_t>(0x80 | (note->status & 0x0F)), note->data1,
                         note->data2});
  return sink.End(end, closing);
}

RenderedSong HeadlessComposition::Render(uint32_t seed, int64_t limit) {
  RenderedSong song;
  SongRecorder recorder(song);
  Render(seed, limit, recorder);
  return song;
}

}  // namespace velk
