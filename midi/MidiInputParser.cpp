// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/MidiInputParser.h"

#include "midi/MidiBytes.h"

namespace velk {
namespace {

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kFirstRealTime = 0xF8;

int ChannelDataBytes(uint8_t status) {
  const uint8_t kind = KindOf(status);
  return kind == kProgramChange || kind == kChannelPressure ? 1 : 2;
}

// Data bytes of the system common messages F1-F6 (F4 and F5 are undefined and have none).
int CommonDataBytes(uint8_t status) {
  switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
  }
}

}  // namespace

void MidiInputParser::Reset() {
  status_ = 0;
  need_ = have_ = 0;
  fresh_ = common_ = sysex_ = false;
}

void MidiInputParser::CountCutOff() {
  if (status_ != 0 && (have_ > 0 || fresh_)) ++malformed_;
}

void MidiInputParser::Begin(uint8_t status, int need) {
  status_ = status;
  need_ = need;
  have_ = 0;
  fresh_ = true;
}

bool MidiInputParser::Feed(uint8_t byte, MidiInputMessage* out) {
  if (byte >= kFirstRealTime) {
    out->status = byte;
    out->data1 = out->data2 = 0;
    return true;
  }
  if (byte > kMaxDataByte) {
    if (sysex_) {
      // Any status byte ends system exclusive; F7 is only its usual end.
      sysex_ = false;
      ++sysexSkipped_;
      if (byte == kSysexEnd) return false;
    } else {
      CountCutOff();
    }
    common_ = false;
    if (byte == kSysexStart) {
      sysex_ = true;
      status_ = 0;
    } else if (byte == kSysexEnd) {
      ++malformed_;  // an end with no start
      status_ = 0;
    } else if (byte > kLastChannelStatus) {
      // System common: it cancels running status, and its data are consumed with it.
      Begin(byte, CommonDataBytes(byte));
      common_ = true;
      if (need_ == 0) status_ = 0;
    } else {
      Begin(byte, ChannelDataBytes(byte));
    }
    return false;
  }
  if (sysex_) return false;
  if (status_ == 0) {
    ++malformed_;  // a stray data byte
    return false;
  }
  data_[have_++] = byte;
  if (have_ < need_) return false;
  have_ = 0;
  fresh_ = false;
  if (common_) {
    status_ = 0;
    common_ = false;
    return false;
  }
  out->status = status_;
  out->data1 = data_[0];
  out->data2 = need_ > 1 ? data_[1] : 0;
  return true;
}

}  // namespace velk
