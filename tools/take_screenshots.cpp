// take_screenshots DIR [SONG.vel]: pictures of the real widgets for the user guide and README:
// the window with a composition, the console, one track panel, the window while playing, the
// device dialog and the about box. Run offscreen or under Xvfb.
#include <QApplication>
#include <QDir>
#include <QTimer>

#include "playback/MidiOutput.h"
#include "playback/Player.h"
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
  velk::NullMidiOutput silent;
  velk::CMainFrame frame(silent, argc > 2 ? argv[2] : QString());
  frame.resize(1280, 760);
  frame.show();
  QApplication::processEvents();
  bool ok = frame.grab().save(dir.filePath("window.png"));
  ok &= frame.console()->grab().save(dir.filePath("console.png"));
  ok &= frame.trackList()->panel(0)->grab(QRect(0, 0, 1175, frame.trackList()->panel(0)->height()))
            .save(dir.filePath("track-panel.png"));
  frame.console()->player().Play(0, 0);
  QApplication::processEvents();
  ok &= frame.grab().save(dir.filePath("playing.png"));
  frame.console()->player().Stop();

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
