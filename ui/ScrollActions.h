// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Qt scroll bar's actions as the scroll commands the panel rules take. Vertical bars name them
// by line and page up and down, horizontal ones (the tempo bar) read the same commands as left
// and right.

#include <QAbstractSlider>

#include <optional>

#include "composition/ScrollStep.h"

namespace velk {

inline std::optional<ScrollCommand> CommandOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCommand::LineUp;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCommand::LineDown;
    case QAbstractSlider::SliderPageStepSub: return ScrollCommand::PageUp;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCommand::PageDown;
    case QAbstractSlider::SliderMove: return ScrollCommand::ThumbTrack;
    case QAbstractSlider::SliderToMinimum: return ScrollCommand::Top;
    case QAbstractSlider::SliderToMaximum: return ScrollCommand::Bottom;
    case QAbstractSlider::SliderNoAction: return ScrollCommand::EndScroll;
    default: return std::nullopt;
  }
}

}  // namespace velk
