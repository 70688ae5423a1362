// SPDX-License-Identifier: GPL-3.0-or-later
// Seed melody text from anywhere: the parser must never overrun, and whatever it accepts must
// play under any settings without undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/MessageService.h"
#include "engine/NoteList.h"
#include "engine/TrackGenerator.h"

using namespace velk;

namespace {
class Silent : public MessageHandler {
 public:
  MessageAnswer Show(const Message&) override { return MessageAnswer::Ok; }
};

void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Silent silent;
  SetMessageHandler(&silent);
  // The first bytes choose the live settings, the rest is the text.
  uint8_t knobs[8] = {};
  size_t k = size < sizeof knobs ? size : sizeof knobs;
  std::memcpy(knobs, data, k);
  std::string_view text(reinterpret_cast<const char*>(data + k), size - k);

  CNoteList seed;
  seed.ParseSeed(text);
  Check(seed.count() >= 0 && seed.count() <= CNoteList::kCapacity);
  if (seed.count() == 0) return 0;

  CTrackGenerator g;
  g.Prepare(seed);
  for (int i = 0; i < 16; ++i) g.weights[i] = (knobs[0] >> (i % 8) & 1) ? 1.0f : 0.25f;
  g.pitchOffset = knobs[1] - 128.0f;
  g.durationOffset = (knobs[2] - 128.0f) / 2;
  g.velocityOffset = (knobs[3] - 128.0f) / 2;
  g.pitchNoise = g.durationNoise = g.velocityNoise = knobs[4] / 2.55f;
  g.meterBias = knobs[5] / 255.0f;
  g.chordBias = knobs[6] / 255.0f;
  g.barBound = knobs[7] & 1;
  g.seedLoop = knobs[7] & 2;
  g.rawFeedback = knobs[7] & 4;
  g.lowPitch = knobs[7] >> 3;
  g.highPitch = 127 - (knobs[6] >> 2);

  CNote n;
  for (int i = 0; i < seed.count(); ++i) Check(g.NextNote(&n, false));
  for (int i = 0; i < 64; ++i) {
    Check(g.NextNote(&n, false));
    Check(n.velocity >= 64 && n.velocity <= 127);
    Check(n.duration >= g.grid().unit && n.duration <= kMaxDurationTicks + g.grid().bar);
    Check(n.pitch >= g.lowPitch && n.pitch <= g.highPitch);
  }
  return 0;
}
