#pragma once
// A composition as a .vel file holds it: what the console and the track panels show (positions,
// check boxes, channel, program, texts), never generator state. The window fills its panels from
// these records and the headless renderer builds its tracks from them.
//
// Thread: plain values, no sharing rules of their own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velk {

inline constexpr int32_t kMaxTracks = 16;
inline constexpr int32_t kDefaultSpeed = 166;  // 15000 / 166: tempo 90
// The speeds the tempo range 20..400 gives (milliseconds a tick = 15000 / tempo).
inline constexpr int32_t kFastestSpeed = 15000 / 400;
inline constexpr int32_t kSlowestSpeed = 15000 / 20;
inline constexpr size_t kMaxScalesTextLength = 1023;
inline constexpr size_t kMaxSeedTextLength = 255;

// Indices of TrackRecord::sliders: the track panel's slider order, which is not the file's.
enum RecordSlider : int {
  kRecordVol = 0,
  kRecordH = 1,
  kRecordR = 2,
  kRecordPC = 3,
  kRecordPR = 4,
  kRecordDC = 5,
  kRecordDR = 6,
  kRecordVC = 7,
  kRecordVR = 8,
};

// A track as the file stores it. The defaults are a new track panel's, so a field that an older
// file version lacks, or that lies beyond the end of a short file, keeps the panel's default.
struct TrackRecord {
  int32_t channel = 0;      // 0..15
  int32_t program = 0;      // 0..127
  int32_t volumeCopy = 100; // as read; the panel's volume comes from sliders[kRecordVol]
  bool mute = false;
  bool autoNormalize = false;
  bool barBound = false;
  bool seedLoop = false;
  bool rawFeedback = true;
  // Range bar positions as stored, even outside 0..127: the panel shows those as an error and the
  // generator clamps the pitch range itself.
  int32_t firstRange = 84;
  int32_t secondRange = 24;
  std::array<int32_t, 9> sliders = {0, 50, 60, 50, 87, 50, 87, 50, 87};  // positions 0..100
  std::string seedText;  // at most kMaxSeedTextLength bytes
  // Weight slider values (100 minus the position), 0..100.
  std::array<int32_t, 16> weights = {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  bool operator==(const TrackRecord&) const = default;
};

struct Composition {
  int32_t speed = kDefaultSpeed;  // the transport's speed, always positive
  // False when the file (versions 100 and 101) carries no scales and chords text: the console
  // then keeps the text it has.
  bool hasScalesText = true;
  std::string scalesText;           // at most kMaxScalesTextLength bytes
  std::vector<TrackRecord> tracks;  // track list order, at most kMaxTracks

  bool operator==(const Composition&) const = default;
};

}  // namespace velk
