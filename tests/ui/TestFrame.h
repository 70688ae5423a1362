// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window as the widget tests drive it: no pause between a Play and the next, Open and Save As
// answered by the test (cancelled unless it says otherwise), and, when shown, active on screen.
#include <QtTest>

#include <chrono>
#include <memory>

#include "transport/Player.h"
#include "ui/Console.h"
#include "ui/MainFrame.h"

namespace velk {

inline std::unique_ptr<CMainFrame> TestFrame(MidiOutput& output, const QString& commandLine = QString(),
                                             bool shown = true) {
  auto frame = std::make_unique<CMainFrame>(output, commandLine);
  frame->console()->player().SetRestartPause(std::chrono::milliseconds(0));
  frame->SetFileChoosers([] { return QString(); }, [] { return QString(); });
  frame->SetRecordingChooser([] { return QString(); });
  if (shown) {
    frame->resize(1200, 700);
    frame->show();
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
  }
  return frame;
}

}  // namespace velk
