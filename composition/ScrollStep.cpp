// SPDX-License-Identifier: GPL-3.0-or-later
#include "composition/ScrollStep.h"

#include <algorithm>

namespace velk {

ScrollStepResult ScrollStep(const ScrollBarScale& bar, int32_t current, ScrollCommand command,
                            int32_t thumb) {
  // Wide enough that a position read from a damaged file cannot overflow before it is limited.
  int64_t next = current;
  switch (command) {
    case ScrollCommand::LineUp: next -= bar.line; break;
    case ScrollCommand::LineDown: next += bar.line; break;
    case ScrollCommand::PageUp: next -= bar.page; break;
    case ScrollCommand::PageDown: next += bar.page; break;
    case ScrollCommand::ThumbPosition:
    case ScrollCommand::ThumbTrack: next = thumb; break;
    case ScrollCommand::Top: next = bar.minimum; break;
    case ScrollCommand::Bottom: next = bar.maximum; break;
    case ScrollCommand::EndScroll: return {current, false};
  }
  return {static_cast<int32_t>(std::clamp<int64_t>(next, bar.minimum, bar.maximum)), true};
}

}  // namespace velk
