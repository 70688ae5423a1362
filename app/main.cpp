// SPDX-License-Identifier: GPL-3.0-or-later
// velk: the window program.
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/NoDisplay.h"
#include "common/MessageService.h"
#include "midi/AlsaSequencer.h"
#include "midi/MidiOutput.h"
#include "ui/AboutDlg.h"
#include "ui/Art.h"
#include "ui/BrushTable.h"
#include "ui/MainFrame.h"
#include "ui/QtMessageBox.h"
#include "ui/UserSettings.h"

int main(int argc, char** argv) {
  // Only these exact words are options: anything else names a composition to open.
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("velk %s\n", VELK_VERSION);
    return 0;
  }
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: velk [SONG.vel]\n%s: write a harmony, set up to 16 tracks with seed "
                "melodies, press Play.\nOpens SONG.vel when given (everything after the program's "
                "name is the path);\nvelk --version prints the version. The user guide is in "
                "Help > VELK doc; man velk and man velk-render tell more.\n", velk::kDescription);
    return 0;
  }
  // Trying JACK must never start a sound server on the user's behalf (libjack would, and the
  // window would wait seconds for it): only a server that already runs is used.
  setenv("JACK_NO_START_SERVER", "1", 1);
  if (velk::NoDisplay(argc, argv)) {
    std::fputs(velk::kNoDisplayMessage, stderr);
    return 1;
  }
  std::optional<velk::PlatformStartGuard> guard(std::in_place);
  QApplication app(argc, argv);
  guard.reset();
  QApplication::setApplicationName("VELK");
  // Settings live in ~/.config/velk/VELK.conf; before there was an organization they were in
  // "Unknown Organization", from where they come over once.
  QApplication::setOrganizationName("velk");
  velk::MoveOldSettings();
  // The desktop's colours, with disabled texts (menu items too) that can be read.
  QApplication::setPalette(velk::ReadableDisabledText(QApplication::palette()));
  // Lets the desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName("io.github.velk.Velk");
  velk::LoadArt();
  QApplication::setWindowIcon(QIcon(":/art/velk.png"));
  velk::QtMessageBox boxes;
  velk::SetMessageHandler(&boxes);

  // "VELK output" exists from the start, so other programs can connect to it before Play.
  velk::AlsaSequencerAvailable();

  const QString commandLine = QApplication::arguments().mid(1).join(' ');
  velk::CMainFrame frame(velk::SystemMidiOutput(), commandLine);
  // "VELK input" exists from the start too, and the source chosen last is connected again.
  frame.OpenInput();
  // As large as it was made for, but never larger than the screen it opens on (a laptop's).
  const QRect screen = frame.screen()->availableGeometry();
  frame.resize(std::min(screen.width(), std::max(1280, frame.minimumSizeHint().width())),
               std::min(screen.height(), 800));
  frame.show();
  const int result = QApplication::exec();
  velk::SetMessageHandler(nullptr);
  return result;
}
