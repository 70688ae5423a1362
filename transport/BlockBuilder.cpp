// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks of timed note events from the tracks' notes: merged for normal play, one note at a
// time for a track's audition.
#include <algorithm>
#include <climits>

#include "engine/TrackGenerator.h"
#include "midi/MidiBytes.h"
#include "transport/Player.h"

namespace velk {
namespace {

void WriteNothingToPlay(MidiEvent* buffer) {
  buffer[0].time = kNothingToPlayTime;
  buffer[0].data1 = MIDI_NOTHING_TO_PLAY;
}

MidiEvent Event(int32_t time, int status, const CNote& n) {
  return MidiEvent{time, static_cast<uint8_t>(status), static_cast<uint8_t>(n.pitch),
                   static_cast<uint8_t>(n.velocity)};
}

}  // namespace

bool CPlayer::FetchNote(int i) {
  if (!tracks_ || i < 0 || i >= std::min(tracks_->TrackCount(), kMaxTracks)) return false;
  const size_t t = static_cast<size_t>(i);
  const uint32_t sequence = nextNote_[t];
  TakenNote& taken = taken_[t][sequence % kTakenKept];
  if (sequence >= takenCount_[t]) {
    // A note not taken before (else one that Resume hands over again, as it was taken).
    CTrackGenerator& generator = tracks_->TrackGenerator(i);
    const bool seed = generator.noteIndex < generator.order;
    if (!generator.NextNote(&taken.note, (m_nMode & PLAY_SEED_ONLY) != 0)) return false;
    const CTrackGenerator::PitchFit& fit = generator.lastPitchFit();
    taken.tick = INT64_MAX;
    taken.fit = NoteFit{seed,
                        fit.live,
                        fit.chordTone,
                        static_cast<uint8_t>(std::clamp(generator.lowPitch, 0, 127)),
                        static_cast<uint8_t>(std::clamp(generator.highPitch, 0, 127)),
                        fit.generation};
    takenCount_[t] = sequence + 1;
  }
  nextNote_[t] = sequence + 1;
  CNote& n = m_Note[i];
  n = taken.note;
  n.channel = std::clamp(tracks_->TrackChannel(i), 0, 15);
  fetched_[t] = EventOrigin{static_cast<int8_t>(i),
                            static_cast<uint8_t>(std::clamp(n.velocity, 0, 127)), sequence,
                            taken.fit};
  n.velocity = TrackVelocity(i, n.velocity);
  // A seed can name a pitch below MIDI's range ("0Cb" is -1); it plays as the nearest note, so
  // that no data byte can be mistaken for a block marker.
  n.pitch = std::clamp(n.pitch, 0, 127);
  return true;
}

void CPlayer::FillBlock(MidiEvent* buffer) {
  const int count = tracks_ ? std::min(tracks_->TrackCount(), kMaxTracks) : 0;
  int64_t blockStart = INT64_MAX, blockEnd = INT64_MAX;
  for (int i = 0; i < count; ++i) {
    int32_t& state = m_nTrackState[i];
    if ((state & NOTE_ON_SENT) && (state & NOTE_OFF_SENT)) {
      if (FetchNote(i))
        state = 0;
      else
        state |= TRACK_EXHAUSTED;
    }
    if (state & TRACK_EXHAUSTED) continue;
    const CNote& n = m_Note[i];
    if (!(state & NOTE_ON_SENT)) blockStart = std::min<int64_t>(blockStart, n.start);
    if (!(state & NOTE_OFF_SENT))
      blockEnd = std::min<int64_t>(blockEnd, static_cast<int64_t>(n.start) + n.duration);
  }
  if (blockStart == INT64_MAX && blockEnd == INT64_MAX) {
    WriteNothingToPlay(buffer);
    output_.MarkFilled(buffer);
    return;
  }
  if (blockStart == INT64_MAX) blockStart = lastBlockEnd_;

  int written = 0;
  int8_t origin[kMaxBlockEvents];  // the track of each event
  for (int i = 0; i < count; ++i) {
    int32_t& state = m_nTrackState[i];
    if (state & TRACK_EXHAUSTED) continue;
    const CNote& n = m_Note[i];
    const int64_t end = static_cast<int64_t>(n.start) + n.duration;
    if (!(state & NOTE_ON_SENT) && blockStart <= n.start && n.start <= blockEnd) {
      origin[written] = static_cast<int8_t>(i);
      buffer[written++] =
          Event(static_cast<int32_t>(n.start - blockStart), StatusOf(kNoteOn, n.channel), n);
      state |= NOTE_ON_SENT;
      const uint32_t sequence = fetched_[static_cast<size_t>(i)].sequence;
      taken_[static_cast<size_t>(i)][sequence % kTakenKept].tick =
          filledTicks_ + (n.start - blockStart);
    }
    if (!(state & NOTE_OFF_SENT) && blockStart <= end && end <= blockEnd) {
      origin[written] = static_cast<int8_t>(i);
      buffer[written++] =
          Event(static_cast<int32_t>(end - blockStart), StatusOf(kNoteOff, n.channel), n);
      state |= NOTE_OFF_SENT;
    }
  }
  // By time, keeping the order of equal times (a 0-tick note's note-on stays before its
  // note-off); an insertion sort, as a fill must not allocate and holds at most 32 records.
  for (int i = 1; i < written; ++i) {
    const MidiEvent e = buffer[i];
    const int8_t from = origin[i];
    const int32_t t = e.time;
    int j = i;
    for (; j > 0 && buffer[j - 1].time > t; --j) {
      buffer[j] = buffer[j - 1];
      origin[j] = origin[j - 1];
    }
    buffer[j] = e;
    origin[j] = from;
  }
  for (int k = 0; k < written; ++k) NoteOrigin(buffer, k, origin[k]);
  buffer[written].time = written > 0 ? buffer[written - 1].time : 0;
  buffer[written].data1 = MIDI_END_OF_BLOCK;
  if (written > 0) lastBlockEnd_ = static_cast<int32_t>(blockStart + buffer[written - 1].time);
  filledTicks_ += std::max<int32_t>(buffer[written].time, 0);  // the library's block length
  output_.MarkFilled(buffer);
}

void CPlayer::FillSoloBlock(MidiEvent* buffer, int track) {
  if (!FetchNote(track)) {
    WriteNothingToPlay(buffer);
  } else {
    const CNote& n = m_Note[track];
    buffer[0] = Event(0, StatusOf(kNoteOn, n.channel), n);
    buffer[1] = Event(n.duration, StatusOf(kNoteOff, n.channel), n);
    NoteOrigin(buffer, 0, track);
    NoteOrigin(buffer, 1, track);
    buffer[2].time = n.duration;
    buffer[2].data1 = MIDI_END_OF_BLOCK;
  }
  output_.MarkFilled(buffer);
}

}  // namespace velk
