// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user guide, opened with the desktop's viewer. An installed VELK finds it relative to its own
// program file, so any install prefix works: <prefix>/share/velk/zuzivuz/index.html (kept on
// systems that leave out share/doc), then <prefix>/share/doc/velk/zuzivuz/index.html. Last comes
// zuzivuz/index.html in the current folder, which is where a VELK run from a source checkout finds
// it; tried last, so that an installed VELK started inside a checkout opens its own guide.

#include <QUrl>

#include <functional>
#include <string>
#include <vector>

namespace velk {

inline constexpr const char* kUserGuidePath = "zuzivuz/index.html";
inline constexpr const char* kUserGuideCaption = "VELK doc";

// Where the guide is looked for, in that order, by a program in the folder programDir; absolute
// and without "..", so that a message can name them.
std::vector<std::string> UserGuideCandidates(const std::string& programDir);

// Opens the first candidate that can be read with open (the desktop's default viewer unless
// given). When none can, shows why: the trouble with the first one that exists but cannot be read,
// or else that there is none, naming every path tried.
void OpenUserGuide(const std::vector<std::string>& candidates,
                   const std::function<bool(const QUrl&)>& open = nullptr);

// The same for the running program, found from QCoreApplication::applicationDirPath().
void OpenUserGuide();

// The first sentence of the message for the error (errno) of the guide's access check.
const char* UserGuideMessage(int error);

// The whole message: that sentence, then the paths it is about, one per line.
std::string UserGuideProblem(int error, const std::vector<std::string>& paths);

}  // namespace velk
