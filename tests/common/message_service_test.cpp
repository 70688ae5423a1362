// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/MessageService.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

// The recorder hands out its queued answers in the order they were queued. A prompt with only an
// Ok button still returns Ok after the queue has run dry.
TEST(MessageService, RecorderKeepsMessagesAndAnswersPromptsInOrder) {
  MessageRecorder recorder;
  recorder.QueueAnswer(MessageAnswer::No);
  recorder.QueueAnswer(MessageAnswer::Cancel);
  EXPECT_EQ(ShowMessage("Save?", kCaption, MessageButtons::YesNoCancel), MessageAnswer::No);
  EXPECT_EQ(ShowMessage("Again?", kCaption, MessageButtons::YesNoCancel), MessageAnswer::Cancel);
  // This message passes its own caption and icon, and the recorder keeps both with the message,
  // unlike the first two, which take kCaption.
  EXPECT_EQ(ShowMessage("Done", "VELK doc", MessageButtons::Ok, MessageIcon::Exclamation),
            MessageAnswer::Ok);
  ASSERT_EQ(recorder.messages().size(), 3u);
  EXPECT_EQ(recorder.messages()[0].caption, "VELK");
  EXPECT_EQ(recorder.messages()[2].caption, "VELK doc");
  EXPECT_EQ(recorder.messages()[2].icon, MessageIcon::Exclamation);
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"Save?", "Again?", "Done"}));
}

// When a recorder is destroyed, the one active before it is installed again. So "inner" reaches
// only the inner recorder, and the outer one sees only what follows.
TEST(MessageService, NestedRecordersRestoreTheOuterOne) {
  MessageRecorder outer;
  {
    MessageRecorder inner;
    ShowMessage("inner");
    EXPECT_EQ(inner.texts(), std::vector<std::string>{"inner"});
  }
  ShowMessage("outer");
  EXPECT_EQ(outer.texts(), std::vector<std::string>{"outer"});
}

TEST(MessageService, WithoutHandlerPromptsTakeTheSafeAnswer) {
  // The previous handler is kept so it can be put back. With no handler, a YesNoCancel prompt
  // returns Cancel and writes the caption, a colon and the text to stderr.
  MessageHandler* previous = SetMessageHandler(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessage("Save?", kCaption, MessageButtons::YesNoCancel), MessageAnswer::Cancel);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VELK: Save?\n");
  // Puts back the handler taken at the start, so the tests after this one run with it again.
  SetMessageHandler(previous);
}

TEST(MessageService, PrefixNamesWhatAMessageIsAbout) {
  MessageRecorder recorder;
  {
    // While this prefix lives, its text is put in front of every message shown. After the block
    // closes, messages go out unchanged.
    MessagePrefix track("Track 3: ");
    ShowMessage("Only C, D, E, F, G, A or B allowed: 'H'");
  }
  ShowMessage("Can't open file");
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{
                                  "Track 3: Only C, D, E, F, G, A or B allowed: 'H'",
                                  "Can't open file"}));
}

}  // namespace
}  // namespace velk
