// SPDX-License-Identifier: GPL-3.0-or-later
// The queue between the threads that schedule messages for the built-in synthesizer and its
// audio thread: order, cancellation, and what happens when it is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "midi/MidiBytes.h"
#include "midi/SynthMessageQueue.h"

namespace velk {
namespace {

constexpr int64_t kAtOnce = SynthMessageQueue::kAtOnce;

SynthMessage NoteOn(int pitch) { return {kNoteOn, static_cast<uint8_t>(pitch), 100}; }
SynthMessage NoteOff(int pitch) { return {kNoteOff, static_cast<uint8_t>(pitch), 0}; }
SynthMessage Program(int program) { return {kProgramChange, static_cast<uint8_t>(program), 0}; }

std::string Item(const SynthMessage& m) {
  return std::to_string(m.status) + ":" + std::to_string(m.data1);
}
// What the audio thread applied, in order.
struct Applied {
  std::vector<std::string> items;
  void operator()(const SynthMessage& m) { items.push_back(Item(m)); }
};

TEST(SynthQueue, AppliesByFrameKeepingTheOrderOfEqualFrames) {
  SynthMessageQueue queue(/*ownerRenders=*/false);
  queue.Push(100, NoteOn(1));
  queue.Push(50, NoteOn(2));
  queue.Push(100, NoteOff(1));  // a 0-tick note: its note-off stays after its note-on
  queue.Push(kAtOnce, Program(7));
  queue.Push(50, NoteOff(2));
  queue.Push(100, NoteOn(3));
  queue.Push(kAtOnce, Program(8));
  Applied applied;
  queue.ApplyDue(50, std::ref(applied));  // only what is due before frame 50
  EXPECT_EQ(applied.items, (std::vector<std::string>{Item(Program(7)), Item(Program(8))}));
  queue.ApplyDue(101, std::ref(applied));
  EXPECT_EQ(applied.items,
            (std::vector<std::string>{Item(Program(7)), Item(Program(8)), Item(NoteOn(2)),
                                      Item(NoteOff(2)), Item(NoteOn(1)), Item(NoteOff(1)),
                                      Item(NoteOn(3))}));
}

TEST(SynthQueue, CancelDropsWhatWasScheduledBeforeItAndKeepsWhatWasSentAtOnce) {
  SynthMessageQueue queue(/*ownerRenders=*/false, /*capacity=*/10, /*reserve=*/2);
  Applied applied;
  queue.Push(10, NoteOn(1));
  queue.ApplyDue(20, std::ref(applied));  // played before the cancellation: stays played
  queue.Push(30, NoteOn(2));
  queue.Push(kAtOnce, Program(5));
  queue.Push(40, NoteOff(2));
  queue.Push(40, NoteOn(3));
  queue.Push(40, NoteOn(4));
  queue.Cancel();
  queue.Push(kAtOnce, NoteOff(1));
  queue.Push(50, NoteOn(6));
  queue.ApplyDue(1000, std::ref(applied));
  EXPECT_EQ(applied.items, (std::vector<std::string>{Item(NoteOn(1)), Item(Program(5)),
                                                     Item(NoteOff(1)), Item(NoteOn(6))}));
  // The cancelled messages no longer take room: ordinary messages fit up to the reserve again.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(queue.Push(2000, NoteOn(i))) << i;
  EXPECT_FALSE(queue.Push(2000, NoteOn(8)));
}

// Capacity 8 with 3 places kept for ending notes: ordinary messages fill 5, then are dropped and
// counted; note-offs, note-ons of velocity 0 and All Notes Off still go in, up to 8; beyond that
// they go to the note-off map, without waiting for an audio thread (none runs here), and are
// applied after the queue's messages of their block.
TEST(SynthQueue, FullQueueDropsOrdinaryMessagesButNeverANoteOff) {
  SynthMessageQueue queue(/*ownerRenders=*/false, /*capacity=*/8, /*reserve=*/3);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(queue.Push(1000, NoteOn(i))) << i;
  EXPECT_FALSE(queue.Push(1000, NoteOn(5)));
  EXPECT_FALSE(queue.Push(kAtOnce, Program(1)));
  EXPECT_FALSE(queue.Push(1000, SynthMessage{kControlChange, 7, 100}));
  EXPECT_EQ(queue.stats().dropped, 3u);
  EXPECT_TRUE(queue.Push(1000, NoteOff(0)));
  EXPECT_TRUE(queue.Push(1000, SynthMessage{kNoteOn, 1, 0}));
  EXPECT_TRUE(queue.Push(1000, SynthMessage{kControlChange, kAllNotesOff, 0}));
  EXPECT_EQ(queue.stats().peakHeld, 8u);
  EXPECT_EQ(queue.stats().mapped, 0u);
  // Full: these go to the map. Two note-offs of one key end it once, at the later frame.
  EXPECT_TRUE(queue.Push(1000, NoteOff(4)));
  EXPECT_TRUE(queue.Push(990, NoteOff(3)));
  EXPECT_TRUE(queue.Push(1005, NoteOff(3)));
  EXPECT_TRUE(queue.Push(1000, SynthMessage{kControlChange, kAllNotesOff, 0}));
  EXPECT_EQ(queue.stats().mapped, 4u);

  std::vector<std::pair<std::string, int64_t>> applied;
  auto record = [&](const SynthMessage& m, int64_t frame) { applied.emplace_back(Item(m), frame); };
  queue.ApplyDue(1001, record);
  ASSERT_EQ(applied.size(), 10u);
  // The queue's own first (it started the notes the map ends), then the map's.
  EXPECT_EQ(applied[7].first, Item(SynthMessage{kControlChange, kAllNotesOff, 0}));
  EXPECT_EQ(applied[8].first, Item(NoteOff(4)));
  EXPECT_EQ(applied[9].first, Item(SynthMessage{kControlChange, kAllNotesOff, 0}));
  queue.ApplyDue(1005, record);
  EXPECT_EQ(applied.size(), 10u);  // key 3's note-off is due at 1005
  queue.ApplyDue(1006, record);
  ASSERT_EQ(applied.size(), 11u);
  EXPECT_EQ(applied[10], std::make_pair(Item(NoteOff(3)), int64_t{1005}));
  EXPECT_EQ(queue.stats().peakHeld, 8u);
}

// A flood of note-ons, then the note-offs of every one that got in and Stop's cancellation and
// silencing, with no audio thread to make room meanwhile: nothing waits, and every note started
// is ended; what was cancelled never sounds, and the map's note-offs go at once.
TEST(SynthQueue, FloodOfNoteOnsThenNoteOffsNeverWaitsAndEndsEveryNote) {
  SynthMessageQueue queue(/*ownerRenders=*/false, /*capacity=*/16, /*reserve=*/4);
  int accepted = 0;
  for (int i = 0; i < 40; ++i) accepted += queue.Push(i < 8 ? kAtOnce : 500 + i, NoteOn(i));
  EXPECT_EQ(accepted, 12);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(queue.Push(2000 + i, NoteOff(i))) << i;
  queue.Cancel();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(queue.Push(kAtOnce, NoteOff(i))) << i;
  EXPECT_GT(queue.stats().mapped, 0u);
  std::vector<std::string> applied;
  queue.ApplyDue(0, [&](const SynthMessage& m) { applied.push_back(Item(m)); });
  std::map<int, bool> sounding;  // by pitch: whether its last message started it
  for (const std::string& item : applied) {
    const int pitch = std::stoi(item.substr(item.find(':') + 1));
    const bool on = item.rfind(std::to_string(kNoteOn) + ":", 0) == 0;
    if (on) {
      EXPECT_LT(pitch, 8) << "a cancelled note sounded";
    }
    if (on || sounding.count(pitch)) sounding[pitch] = on;
  }
  EXPECT_EQ(sounding.size(), 8u);  // the notes sent at once
  for (const auto& [pitch, on] : sounding) EXPECT_FALSE(on) << "note " << pitch << " left sounding";
}

TEST(SynthQueue, OwnerRenderingNothingIsDroppedOrWaitedFor) {
  SynthMessageQueue queue(/*ownerRenders=*/true, /*capacity=*/4, /*reserve=*/2);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(queue.Push(100 - i, NoteOn(i))) << i;
  Applied applied;
  queue.ApplyDue(1000, std::ref(applied));
  ASSERT_EQ(applied.items.size(), 20u);
  EXPECT_EQ(applied.items.front(), Item(NoteOn(19)));
  EXPECT_EQ(applied.items.back(), Item(NoteOn(0)));
  EXPECT_EQ(queue.stats().dropped, 0u);
  EXPECT_EQ(queue.stats().mapped, 0u);
}

// A producer and an audio thread at full speed on a small queue: every key the producer ended is
// ended at the last frame it asked for (or later), however full the queue was.
TEST(SynthQueue, ProducerAndAudioThreadTogether) {
  constexpr int kMessages = 20000;
  SynthMessageQueue queue(/*ownerRenders=*/false, /*capacity=*/16, /*reserve=*/4);
  std::atomic<bool> done{false};
  std::map<int, int64_t> lastEnded;
  std::thread audio([&] {
    auto record = [&](const SynthMessage& m, int64_t frame) {
      // The map's note-offs follow the queue's of the same pass, whatever their frames.
      auto [it, added] = lastEnded.emplace(m.data1, frame);
      if (!added) it->second = std::max(it->second, frame);
    };
    int64_t frame = 0;  // may run ahead of the producer's frames or fall behind them
    while (!done.load(std::memory_order_acquire)) queue.ApplyDue(++frame, record);
    queue.ApplyDue(INT64_MAX, record);
  });
  std::map<int, int64_t> lastAsked;
  for (int i = 0; i < kMessages; ++i) {
    const int key = i % 128;
    queue.Push(i / 3, NoteOff(key));
    lastAsked[key] = i / 3;
  }
  done.store(true, std::memory_order_release);
  audio.join();
  ASSERT_EQ(lastEnded.size(), lastAsked.size());
  for (const auto& [key, frame] : lastAsked) EXPECT_GE(lastEnded[key], frame) << key;
  EXPECT_EQ(queue.stats().dropped, 0u);
}

}  // namespace
}  // namespace velk
