// SPDX-License-Identifier: GPL-3.0-or-later
// take_screenshots DIR [SONG.vel]: pictures of the real widgets for the user guide and README:
// the window with a composition, the console, one track panel, the window while playing, the
// device dialog and the about box. Run offscreen or under Xvfb. It plays through a recording
// device on a real clock for eight seconds before the picture of the window playing, so that the
// note lanes (eight bars wide, about 20 seconds here), the harmony view and the status bar show
// music.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "midi/MidiOutput.h"
#include "transport/Player.h"
#include "tests/support/RecordingDevice.h"
#include "ui/AboutDlg.h"
#include "ui/Art.h"
#include "ui/Console.h"
#include "ui/MIDIDevDlg.h"
#include "ui/MainFrame.h"
#include "ui/QtMessageBox.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const QDir dir(argv[1]);
  velk::LoadArt();
  auto log = std::make_shared<velk::RecordingLog>();
  velk::MidiOutputLibrary output(
      [&log](int, int*, std::string*) { return std::make_unique<velk::RecordingDevice>(log); });
  velk::CMainFrame frame(output, argc > 2 ? argv[2] : QString());
  // Wide enough for a track panel's controls and its note lane.
  frame.resize(1660, 820);
  frame.show();
  QApplication::processEvents();
  bool ok = frame.grab().save(dir.filePath("window.png"));
  ok &= frame.console()->grab().save(dir.filePath("console.png"));
  ok &= frame.trackList()->panel(0)->grab().save(dir.filePath("track-panel.png"));
  // The note lanes are at the panels' right: the window as wide as the screen allows, scrolled
  // to the right end, shows them beside the track's controls.
  const int shownWidth = frame.screen()->availableGeometry().width();
  frame.resize(std::max(shownWidth, frame.width()), frame.height());
  QApplication::processEvents();
  frame.trackList()->horizontalScrollBar()->setValue(frame.trackList()->horizontalScrollBar()->maximum());
  frame.console()->player().Play(0, 0);
  QElapsedTimer playing;
  playing.start();
  while (playing.elapsed() < 8000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ok &= frame.grab().save(dir.filePath("playing.png"));
  frame.console()->player().Stop();
  frame.trackList()->horizontalScrollBar()->setValue(0);
  frame.resize(1660, 820);

  velk::CMIDIDevDlg devices(frame.console()->player(),
                            {"Built-in synthesizer (FluidSynth)", "Midi Through:Midi Through Port-0",
                             "USB MIDI Interface:USB MIDI Interface MIDI 1", "VELK output"},
                            &frame);
  devices.show();
  QApplication::processEvents();
  ok &= devices.grab().save(dir.filePath("device-dialog.png"));
  velk::CAboutDlg about(&frame);
  about.show();
  QApplication::processEvents();
  ok &= about.grab().save(dir.filePath("about.png"));
  return ok ? 0 : 1;
}
