// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the window can be opened, told in VELK's words. Qt aborts inside QApplication's
// constructor when it has no display ("Reinstalling the application may fix this problem",
// exit 134): a user without one is told so and the program exits 1 instead.

#include <string>

namespace velk {

// What velk says when it has no display to open its window on.
inline constexpr const char* kNoDisplayMessage =
    "velk: no display to open the window on (set DISPLAY or WAYLAND_DISPLAY, or use velk-render "
    "to render without a window)\n";
// And when a display is named but the window cannot be opened on it.
inline constexpr const char* kDisplayFailedMessage =
    "velk: the window could not be opened on the display (is DISPLAY or WAYLAND_DISPLAY the "
    "right one, and its server running?); velk-render renders without a window\n";

// Whether Qt would find no display to open on, judged from the environment before Qt is started:
// the platforms asked for (QT_QPA_PLATFORM, or -platform among the arguments; Qt's default xcb
// or wayland when none is) and DISPLAY and WAYLAND_DISPLAY. Platforms without a desktop display
// (offscreen, minimal, vnc, linuxfb, eglfs...) always have one.
bool NoDisplay(int argc, const char* const* argv);

// While one exists, a platform that fails to start anyway (a DISPLAY that names no running
// server, a plugin that does not load) ends the program with VELK's message and exit status 1
// instead of Qt's abort. Made just before QApplication and dropped once it is made.
class PlatformStartGuard {
 public:
  PlatformStartGuard();
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace velk
