// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How one scroll command moves a bar: the same rule for the 25 sliders, the program bar and the
// two range bars, which differ only in their range and page size.

#include <cstdint>

namespace velk {

enum class ScrollCommand {
  LineUp,
  LineDown,
  PageUp,
  PageDown,
  ThumbPosition,
  ThumbTrack,
  Top,
  Bottom,
  EndScroll,
  // Horizontal bars name the same commands by their direction.
  LineLeft = LineUp,
  LineRight = LineDown,
  PageLeft = PageUp,
  PageRight = PageDown,
  LeftEnd = Top,
  RightEnd = Bottom,
};

struct ScrollBarScale {
  int32_t minimum;
  int32_t maximum;
  int32_t line;
  int32_t page;
};

inline constexpr ScrollBarScale kSliderBar{0, 100, 1, 10};
inline constexpr ScrollBarScale kProgramBar{0, 127, 1, 10};
// A page of a range bar is an octave.
inline constexpr ScrollBarScale kRangeBar{0, 127, 1, 12};

struct ScrollStepResult {
  int32_t position;
  // A counted command marks the composition modified, also when the bar was already at its end;
  // an uncounted one (end of scroll) leaves the position as it was.
  bool counted;
};

// thumb is the thumb position that comes with ThumbPosition and ThumbTrack.
ScrollStepResult ScrollStep(const ScrollBarScale& bar, int32_t current, ScrollCommand command,
                            int32_t thumb);

}  // namespace velk
