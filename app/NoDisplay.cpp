// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/NoDisplay.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velk {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Whether one platform (a name such as "xcb", "wayland-egl" or "offscreen:size=800x600") has a
// display here.
bool HasDisplay(std::string_view platform) {
  platform = platform.substr(0, platform.find(':'));
  if (platform == "xcb") return Set("DISPLAY");
  if (platform.substr(0, 7) == "wayland") return Set("WAYLAND_DISPLAY");
  return true;
}

QtMessageHandler previousHandler = nullptr;

void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (previousHandler) previousHandler(type, context, text);
    return;
  }
  std::fputs(kDisplayFailedMessage, stderr);
  std::_Exit(1);
}

}  // namespace

bool NoDisplay(int argc, const char* const* argv) {
  std::string_view platforms;
  if (const char* named = std::getenv("QT_QPA_PLATFORM"); named && *named) platforms = named;
  // Qt takes -platform from the command line over the environment.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-platform") platforms = argv[i + 1];
  // Qt's own choice on Linux is xcb, or wayland on a Wayland session: either display will do.
  if (platforms.empty()) return !Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
  // A list such as "wayland;xcb" is tried in order: one that has its display is enough.
  while (!platforms.empty()) {
    const size_t end = platforms.find(';');
    if (HasDisplay(platforms.substr(0, end))) return false;
    platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
  }
  return true;
}

PlatformStartGuard::PlatformStartGuard() { previousHandler = qInstallMessageHandler(EndOnFatal); }

PlatformStartGuard::~PlatformStartGuard() { qInstallMessageHandler(previousHandler); }

}  // namespace velk
