#include "tools/velk-render/MidiFileWriter.h"

#include "playback/MidiBytes.h"

namespace velk {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutVarLen(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t bytes[10];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v && n < 10);
  while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out.push_back(bytes[0]);
}

class TrackChunk {
 public:
  void Event(int64_t velkTick, std::initializer_list<uint8_t> bytes) {
    const uint64_t at = static_cast<uint64_t>(velkTick) * kMidiTicksPerVelkTick;
    PutVarLen(data_, at - last_);
    last_ = at;
    data_.insert(data_.end(), bytes);
  }
  void Message(const TimedMessage& m) {
    if (KindOf(m.status) == kProgramChange)
      Event(m.tick, {m.status, m.data1});
    else
      Event(m.tick, {m.status, m.data1, m.data2});
  }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  uint64_t last_ = 0;
};

}  // namespace

std::vector<uint8_t> MidiFileBytes(const RenderedSong& song) {
  TrackChunk track;
  // A quarter note is four VELK ticks of speed milliseconds.
  const uint32_t tempo = static_cast<uint32_t>(song.speed) * 4000u;
  track.Event(0, {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16),
                  static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)});
  for (const TimedMessage& m : song.programs) track.Message(m);
  for (const TimedMessage& m : song.notes) track.Message(m);
  for (const TimedMessage& m : song.closing) track.Message(m);
  track.Event(song.endTick, {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> out;
  out.reserve(22 + track.data().size());
  for (char c : {'M', 'T', 'h', 'd'}) out.push_back(static_cast<uint8_t>(c));
  Put32(out, 6);
  Put32(out, 1);  // format 0, one track
  out.push_back(static_cast<uint8_t>(kMidiFileDivision >> 8));
  out.push_back(static_cast<uint8_t>(kMidiFileDivision & 0xFF));
  for (char c : {'M', 'T', 'r', 'k'}) out.push_back(static_cast<uint8_t>(c));
  Put32(out, static_cast<uint32_t>(track.data().size()));
  out.insert(out.end(), track.data().begin(), track.data().end());
  return out;
}

}  // namespace velk
