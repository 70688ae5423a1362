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
#include "common/Random.h"
#include "files/CompositionFile.h"
#include "transport/Player.h"
#include "tools/velk-render/BlockTracks.h"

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
  NullMidiOutput output;
  CPlayer player(output);
  player.Attach(this);
  const int count = std::min(TrackCount(), kMaxTracks);
  std::vector<TimedMessage> programs;
  for (int i = 0; i < count; ++i) {
    programs.push_back({0, static_cast<uint8_t>(0xC0 | TrackChannel(i)),
                        static_cast<uint8_t>(TrackProgram(i)), 0});
    ApplySettings(i);
  }
  SeedRandom(seed);
  if (!sink.Begin(speed(), limit, programs)) return false;

  // The note-on each track has sounding, until its note-off is kept.
  std::array<std::optional<TimedMessage>, kMaxTracks> sounding;
  BlockTracks blockTracks;
  std::array<int, kBufferEvents> owner{};
  MidiEvent* block = player.buffer1();
  int64_t start = 0;
  bool ranOut = false;
  while (start < limit) {
    blockTracks.Before(player, count);
    player.FillBlock(block);
    if (block[0].data1 == MIDI_NOTHING_TO_PLAY) {
      ranOut = true;
      break;
    }
    const int events = BlockEventCount(block);
    blockTracks.After(player, block, events, owner.data());
    for (int k = 0; k < events; ++k) {
      const MidiEvent& e = block[k];
      const int32_t time = e.time;  // by value: packed records are not aligned
      const TimedMessage m{start + time, e.status, e.data1, e.data2};
      const int track = owner[static_cast<size_t>(k)];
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
    const int32_t length = block[events].time;
    start += std::max(length, 0);
  }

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
