// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/CompositionBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <utility>

namespace velk {
namespace {

constexpr char kMagic[4] = {'v', 'e', 'l', 'k'};
constexpr size_t kScalesTextFieldBytes = kMaxScalesTextLength + 1;
constexpr size_t kOldScalesTextFieldBytes = 256;  // version 102
constexpr size_t kSeedTextFieldBytes = kMaxSeedTextLength + 1;

// The file stores the six parameter sliders noise first within each pair; the panel has the
// offset slider first.
constexpr SliderIndex kFileParameterOrder[6] = {kSliderPR, kSliderPC, kSliderDR,
                                                kSliderDC, kSliderVR, kSliderVC};

class ByteWriter {
 public:
  explicit ByteWriter(size_t capacity) { bytes_.reserve(capacity); }

  void Int(int32_t value) {
    const auto u = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(u >> shift));
  }
  void Flag(bool value) { Int(value ? 1 : 0); }
  void Raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Text(const std::string& text, size_t fieldBytes) {
    const size_t length = std::min(text.size(), fieldBytes - 1);
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    bytes_.insert(bytes_.end(), fieldBytes - length, uint8_t{0});
  }

  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Each read fills its field only when the whole field lies inside the bytes; otherwise the field
// keeps its default and so does everything after it, because the reader then stands at the end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  void Int(int32_t* field) {
    if (const uint8_t* p = Take(4)) {
      const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                         uint32_t{p[3]} << 24;
      *field = std::bit_cast<int32_t>(u);
    }
  }
  void Flag(bool* field) {
    if (const uint8_t* p = Take(4)) *field = (p[0] | p[1] | p[2] | p[3]) != 0;
  }
  // Up to the first NUL, and never the field's last byte: that one is the terminator.
  void Text(std::string* field, size_t fieldBytes) {
    if (const uint8_t* p = Take(fieldBytes)) {
      const uint8_t* end = std::find(p, p + fieldBytes - 1, uint8_t{0});
      field->assign(p, end);
    }
  }

 private:
  bool Available(size_t n) const { return bytes_.size() - position_ >= n; }
  const uint8_t* Take(size_t n) {  // nullptr when fewer than n bytes are left
    if (!Available(n)) {
      position_ = bytes_.size();
      cutShort_ = true;
      return nullptr;
    }
    const uint8_t* p = bytes_.data() + position_;
    position_ += n;
    return p;
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;

 public:
  // Whether a field has been asked for beyond the end.
  bool cutShort() const { return cutShort_; }

 private:
  bool cutShort_ = false;
};

void WriteTrackRecord(ByteWriter& out, const TrackRecord& track) {
  out.Int(track.channel);
  out.Int(track.program);
  out.Int(100 - track.sliders[kSliderVol]);
  out.Flag(track.mute);
  out.Flag(track.autoNormalize);
  out.Flag(track.barBound);
  out.Flag(track.seedLoop);
  out.Flag(track.rawFeedback);
  out.Int(track.firstRange);
  out.Int(track.secondRange);
  out.Int(track.sliders[kSliderVol]);
  out.Int(track.sliders[kSliderH]);
  out.Int(track.sliders[kSliderR]);
  for (SliderIndex k : kFileParameterOrder) out.Int(track.sliders[k]);
  out.Text(track.seedText, kSeedTextFieldBytes);
  for (int32_t weight : track.weights) out.Int(weight);
}

void ReadTrackRecord(ByteReader& in, int32_t version, TrackRecord* track) {
  in.Int(&track->channel);
  in.Int(&track->program);
  in.Int(&track->volumeCopy);
  in.Flag(&track->mute);
  if (version >= 103) in.Flag(&track->autoNormalize);
  if (version >= 101) {
    in.Flag(&track->barBound);
    in.Flag(&track->seedLoop);
  }
  if (version >= 102) in.Flag(&track->rawFeedback);
  if (version >= 103) {
    in.Int(&track->firstRange);
    in.Int(&track->secondRange);
  }
  in.Int(&track->sliders[kSliderVol]);
  if (version >= 102) {
    in.Int(&track->sliders[kSliderH]);
    in.Int(&track->sliders[kSliderR]);
  }
  for (SliderIndex k : kFileParameterOrder) in.Int(&track->sliders[k]);
  in.Text(&track->seedText, kSeedTextFieldBytes);
  for (int32_t& weight : track->weights) in.Int(&weight);
}

// The panels, the MIDI status byte and the tempo division can only take values in range.
void ClampTrack(TrackRecord* track) {
  track->channel = std::clamp(track->channel, 0, 15);
  track->program = std::clamp(track->program, 0, 127);
  for (int32_t& position : track->sliders) position = std::clamp(position, 0, 100);
  for (int32_t& weight : track->weights) weight = std::clamp(weight, 0, 100);
}

ReadResult Refused(const char* message) {
  ReadResult result;
  result.message = message;
  return result;
}

}  // namespace

std::vector<uint8_t> WriteComposition(const Composition& composition) {
  const size_t trackCount = std::min(composition.tracks.size(), size_t{kMaxTracks});
  ByteWriter out(kCompositionHeaderBytes + trackCount * kTrackRecordBytes);
  out.Raw(kMagic, sizeof kMagic);
  out.Int(kCompositionVersion);
  out.Int(static_cast<int32_t>(trackCount));
  out.Int(composition.speed);
  out.Text(composition.scalesText, kScalesTextFieldBytes);
  for (size_t i = 0; i < trackCount; ++i) WriteTrackRecord(out, composition.tracks[i]);
  return out.Take();
}

ReadResult ReadComposition(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof kMagic) return Refused(kCantReadFileMessage);
  if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
    return Refused(kNotACompositionMessage);
  }
  ByteReader in(bytes.subspan(sizeof kMagic));
  // A file that ends inside the version field reads as the current version, so that, like any
  // other short file, it gives the defaults of every missing field.
  int32_t version = kCompositionVersion;
  in.Int(&version);
  if (version > kCompositionVersion) return Refused(kNewerVersionMessage);
  version = std::max(version, kOldestCompositionVersion);

  ReadResult result;
  result.ok = true;
  result.version = version;
  Composition& composition = result.composition;
  int32_t trackCount = 0;
  in.Int(&trackCount);
  in.Int(&composition.speed);
  // A speed the tempo range cannot give would overflow a MIDI file's 24-bit tempo or show tempo 0.
  if (composition.speed <= 0)
    composition.speed = kDefaultSpeed;
  else
    composition.speed = std::clamp(composition.speed, kFastestSpeed, kSlowestSpeed);
  composition.hasScalesText = version >= 102;
  if (version == 102) in.Text(&composition.scalesText, kOldScalesTextFieldBytes);
  if (version >= 103) in.Text(&composition.scalesText, kScalesTextFieldBytes);

  // Records past kMaxTracks are ignored like any bytes after the last record.
  composition.tracks.resize(static_cast<size_t>(std::clamp(trackCount, 0, kMaxTracks)));
  std::array<bool, kMidiChannels> taken{};
  for (TrackRecord& track : composition.tracks) {
    ReadTrackRecord(in, version, &track);
    ClampTrack(&track);
    // A record the file cuts short would otherwise share channel 0 with the others like it, and
    // the window finds a track by its channel: it takes the lowest channel no track before it has.
    if (in.cutShort() && taken[static_cast<size_t>(track.channel)]) {
      const auto free = std::find(taken.begin(), taken.end(), false);
      if (free != taken.end()) track.channel = static_cast<int32_t>(free - taken.begin());
    }
    taken[static_cast<size_t>(track.channel)] = true;
  }
  return result;
}

}  // namespace velk
