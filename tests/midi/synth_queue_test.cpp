// SPDX-License-Identifier: GPL-3.0-or-later
// The queue between the threads that schedule messages for the built-in synthesizer and its
// audio thread: order, cancellation, and what happens when it is full.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
// a note-off waits for the audio thread to make room, and is applied after all.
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
  EXPECT_EQ(queue.stats().waitedForRoom, 0u);

  Applied applied;
  std::thread audio([&] {
    while (queue.stats().waitedForRoom == 0) std::this_thread::yield();
    queue.ApplyDue(1001, std::ref(applied));
  });
  EXPECT_TRUE(queue.Push(1000, NoteOff(4)));  // waits until the audio thread has applied some
  audio.join();
  EXPECT_EQ(queue.stats().waitedForRoom, 1u);
  queue.ApplyDue(1001, std::ref(applied));
  ASSERT_EQ(applied.items.size(), 9u);
  EXPECT_EQ(applied.items.back(), Item(NoteOff(4)));
  EXPECT_EQ(queue.stats().dropped, 3u);
  EXPECT_EQ(queue.stats().peakHeld, 8u);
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
  EXPECT_EQ(queue.stats().waitedForRoom, 0u);
}

// A producer and an audio thread at full speed on a small queue: every note-off arrives, once and
// in order, however often the producer has to wait.
TEST(SynthQueue, ProducerAndAudioThreadTogether) {
  constexpr int kMessages = 20000;
  SynthMessageQueue queue(/*ownerRenders=*/false, /*capacity=*/16, /*reserve=*/4);
  std::atomic<bool> done{false};
  std::vector<int> seen;
  std::thread audio([&] {
    auto record = [&](const SynthMessage& m) { seen.push_back(m.data1 << 8 | m.data2); };
    int64_t frame = 0;  // may run ahead of the producer's frames or fall behind them
    while (!done.load(std::memory_order_acquire) || seen.size() < kMessages)
      queue.ApplyDue(++frame, record);
  });
  for (int i = 0; i < kMessages; ++i)
    queue.Push(i / 3, SynthMessage{kNoteOff, static_cast<uint8_t>(i >> 8 & 0x7F),
                                   static_cast<uint8_t>(i & 0xFF)});
  done.store(true, std::memory_order_release);
  audio.join();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i) << i;
  EXPECT_EQ(queue.stats().dropped, 0u);
}

}  // namespace
}  // namespace velk
