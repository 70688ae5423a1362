// SPDX-License-Identifier: GPL-3.0-or-later
// velk-render's progress: the line's words, the line on a terminal (shown only after the quiet
// time, written over, ended once), and how far a render says it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/MessageService.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/velk-render/RenderProgress.h"
#include "tools/velk-render/RenderToFile.h"

namespace velk {
namespace {

TEST(RenderProgress, TextSaysThePartDoneAndTheTimesInTheSong) {
  const std::vector<std::pair<std::pair<double, double>, std::string>> cases = {
      {{70, 168}, "velk-render: 41% (1:10 of 2:48)"},
      {{0, 59.6}, "velk-render: 0% (0:00 of 1:00)"},
      {{3723, 86400}, "velk-render: 4% (1:02:03 of 24:00:00)"},
      {{900000, 1e6}, "velk-render: 90% (250:00:00 of 277:46:40)"},
      // Kept within the song.
      {{200, 168}, "velk-render: 100% (2:48 of 2:48)"},
      {{-1, 168}, "velk-render: 0% (0:00 of 2:48)"},
      {{0, 0}, "velk-render: 100% (0:00 of 0:00)"},
  };
  for (const auto& [times, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ProgressText(times.first, times.second), text);
  }
}

// What a TerminalProgress wrote to its file.
std::string Written(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(RenderProgress, TerminalLineIsWrittenOverAndEndedOnce) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    TerminalProgress progress(file, /*quietSeconds=*/0);
    progress.Show(10, 100);
    progress.Show(100, 100);
    progress.Show(100, 100);  // an audio file tells its end twice
  }
  EXPECT_EQ(Written(file),
            "\rvelk-render: 10% (0:10 of 1:40)\rvelk-render: 100% (1:40 of 1:40)\n");
  std::fclose(file);
}

TEST(RenderProgress, ShortRenderLeavesTheTerminalAlone) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    TerminalProgress progress(file, /*quietSeconds=*/1e6);
    progress.Show(10, 100);
    progress.Show(100, 100);
  }
  EXPECT_EQ(Written(file), "");
  std::fclose(file);
}

// A message in the middle of the line starts on a line of its own and goes where it would
// have gone; a line left open by a render given up is ended.
TEST(RenderProgress, MessageStartsOnALineOfItsOwn) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  MessageRecorder messages;
  {
    TerminalProgress progress(file, /*quietSeconds=*/0);
    progress.Show(10, 100);
    ShowMessage("Can't write x.mid: No space left on device");
  }
  EXPECT_EQ(Written(file), "\rvelk-render: 10% (0:10 of 1:40)\n");
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Can't write x.mid: No space left on device"});
  std::fclose(file);
}

class RenderProgressOfFiles : public render_testing::RenderFolder {};

// Each kind of file tells how far it is, in the song's seconds, onwards to the whole length.
TEST_F(RenderProgressOfFiles, RendersTellHowFarTheyAre) {
  // 100 ms a tick, looping: 600 ticks are a minute of music.
  const std::string song = Save("loop.vel", render_testing::Song(100, {{0, "C D E F G"}, {1, "c e g"}}));
  for (const char* name : {"out.mid", "out.wav"}) {
    SCOPED_TRACE(name);
    std::vector<std::pair<double, double>> told;
    RenderRequest request;
    request.input = song;
    request.output = Path(name);
    request.seed = 1;
    request.ticks = 600;
    request.progress = [&told](double done, double total) { told.emplace_back(done, total); };
    ASSERT_TRUE(RenderToFile(request));
    ASSERT_GE(told.size(), 3u);
    for (size_t i = 0; i < told.size(); ++i) {
      EXPECT_DOUBLE_EQ(told[i].second, 60);
      if (i > 0) {
        EXPECT_GE(told[i].first, told[i - 1].first);
      }
    }
    EXPECT_LT(told.front().first, 30);
    EXPECT_DOUBLE_EQ(told.back().first, 60);
  }
}

}  // namespace
}  // namespace velk
