// SPDX-License-Identifier: GPL-3.0-or-later
// Editing while the music plays: the player thread never waits for the window. A level set in a
// panel reaches the next note-on even while another thread holds the tracks, and a message the
// window shows (an undo that brings back a seed that does not parse) leaves the music on time.
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

#include "common/MessageService.h"
#include "midi/MidiBytes.h"
#include "midi/MidiOutput.h"
#include "tests/support/RecordingDevice.h"
#include "tests/ui/NamedControls.h"
#include "transport/Player.h"
#include "ui/Console.h"
#include "ui/MainFrame.h"
#include "ui/TrackDlg.h"
#include "ui/TrackListView.h"

using namespace velk;

namespace {

// Plays nothing itself: the test hands the events over as the library's player thread would,
// and sounds each note-on at its track's level as a device would as it plays it.
class HandOverOutput : public NullMidiOutput {
 public:
  void SetHandOver(MidiHandOver handOver, MidiRefresh) override { handOver_ = std::move(handOver); }
  void SetTrackLevel(int track, int volume, bool muted) override {
    levels_.Set(track, muted ? TrackLevels::kMuted : volume);
  }
  // Event k of buffer 1 as it would sound now.
  int VelocityHandedOver(const CPlayer& player, int k) {
    MidiEvent event = player.buffer1()[k];
    const int track = handOver_(0, k, event);
    return track < 0 ? event.data2 : TrackLevels::Velocity(levels_.Get(track), event.data2);
  }

 private:
  MidiHandOver handOver_;
  TrackLevels levels_;
};

// Runs call while another thread holds the tracks' lock.
template <typename Call>
auto WhileHeldElsewhere(PlayerTracks& tracks, Call call) {
  std::promise<void> held, release;
  std::thread holder([&] {
    const TracksLock hold = tracks.Lock();
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  const auto result = call();
  release.set_value();
  holder.join();
  return result;
}

// The window stalled in a message box: nothing on its thread runs until the user closes it.
class StallingHandler : public MessageHandler {
 public:
  explicit StallingHandler(std::chrono::milliseconds stall) : stall_(stall), previous_(SetMessageHandler(this)) {}
  ~StallingHandler() override { SetMessageHandler(previous_); }
  MessageAnswer Show(const Message& message) override {
    shown.push_back(message.text);
    shownAtMs.push_back(SteadyClock().NowMs());
    std::this_thread::sleep_for(stall_);
    return MessageAnswer::Ok;
  }
  std::vector<std::string> shown;
  std::vector<double> shownAtMs;

 private:
  std::chrono::milliseconds stall_;
  MessageHandler* previous_;
};

}  // namespace

class PlayingEditsTest : public QObject {
  Q_OBJECT

 private slots:
  // Volume and mute, set in the panel or brought back by Undo, are what the next note-on sounds
  // at, also while the player cannot have the tracks' lock to read them.
  void levelsReachTheNextHandOverWhileTheTracksAreHeld() {
    MessageRecorder messages;
    HandOverOutput output;
    CMainFrame f(output, QString());
    CTrackDlg* panel = f.trackList()->panel(0);
    panel->SetSeedText("5C1 D E F");
    CPlayer& player = f.console()->player();
    player.Play(0, 0);
    QVERIFY(player.playing());
    int k = 0;
    while (KindOf(player.buffer1()[k].status) != kNoteOn) ++k;
    const int loud = output.VelocityHandedOver(player, k);
    QVERIFY(loud > 0);

    auto heldElsewhere = [&] {
      return WhileHeldElsewhere(f.model(), [&] { return output.VelocityHandedOver(player, k); });
    };
    OnTrack<QScrollBar>(panel, "Volume")->triggerAction(QAbstractSlider::SliderPageStepAdd);  // softer
    const int softer = heldElsewhere();
    QVERIFY2(softer < loud, qPrintable(QString("%1 then %2").arg(loud).arg(softer)));
    QCOMPARE(softer, output.VelocityHandedOver(player, k));

    OnTrack<QAbstractButton>(panel, "Mute")->click();
    QCOMPARE(heldElsewhere(), 0);
    f.OnUndo();  // the mute
    QCOMPARE(heldElsewhere(), softer);
    f.OnUndo();  // the volume
    QCOMPARE(heldElsewhere(), loud);
    player.Stop();
    QVERIFY(messages.messages().empty());
  }

  // Undo and Redo while playing bring back a seed that does not parse; the window shows why and
  // stays in that box for 2 s. The player thread refills meanwhile: no block is late and every
  // note reaches the device before it is due.
  void aMessageShownWhilePlayingDelaysNoNote() {
    auto log = std::make_shared<RecordingLog>();
    MidiOutputLibrary library([&](int, int*, std::string*) { return std::make_unique<RecordingDevice>(log); });
    CMainFrame f(library, QString());
    CTrackDlg* panel = f.trackList()->panel(0);
    panel->SetSeedText("5C1 D E F G A B 6C");
    f.console()->SetTempoFromSpeed(37);  // a note every 37 ms: many hand-overs while stalled
    auto* seed = OnTrack<QPlainTextEdit>(panel, "Seed");
    QVERIFY(seed);
    f.console()->player().Play(0, 0);
    auto noteOns = [&] {
      const std::vector<RecordedMessage> messages = log->Messages();
      return std::count_if(messages.begin(), messages.end(), [](const RecordedMessage& m) {
        return m.scheduled && KindOf(m.status) == kNoteOn;
      });
    };
    QTRY_VERIFY(noteOns() >= 3);  // under way, past the start's shorter lead

    seed->setPlainText("5C1 D E F G A B 6C 4H");  // typed, not prepared: nothing told yet
    f.OnUndo();                                   // the good seed comes back
    const StallingHandler stalled(std::chrono::seconds(2));
    f.OnRedo();                                   // the faulty one: told, and the window stalls
    QCOMPARE(stalled.shown.size(), size_t{1});
    QVERIFY2(stalled.shown[0].rfind("Track 0: ", 0) == 0, stalled.shown[0].c_str());
    const double stallStart = stalled.shownAtMs[0];
    const double stallEnd = SteadyClock().NowMs();
    // A few notes more: a player held up by the window would hand these over late.
    const auto soFar = noteOns();
    QTRY_VERIFY(noteOns() >= soFar + 3);
    f.console()->player().Stop();

    QCOMPARE(library.stats().underruns, 0);
    int handedWhileStalled = 0;
    double worstLateMs = 0;  // how much later than the look-ahead asks a note-on was handed over
    for (const RecordedMessage& m : log->Messages()) {
      if (!m.scheduled || m.cancelled) continue;
      QVERIFY2(m.arrivalMs <= m.dueMs, qPrintable(QString("handed over %1 ms late").arg(m.arrivalMs - m.dueMs)));
      const double handOverMs = m.dueMs - MidiOutputLibrary::kLookaheadMs;
      if (KindOf(m.status) != kNoteOn || handOverMs < stallStart || handOverMs > stallEnd) continue;
      ++handedWhileStalled;
      worstLateMs = std::max(worstLateMs, m.arrivalMs - handOverMs);
    }
    // 2 s at 37 ms a tick, notes of a tick or a few: the music went on while the window could not.
    QVERIFY2(handedWhileStalled >= 20, qPrintable(QString::number(handedWhileStalled)));
    qInfo("while the window stalled 2 s: %d note-ons, worst hand-over %.2f ms after its time",
          handedWhileStalled, worstLateMs);
  }
};

QTEST_MAIN(PlayingEditsTest)
#include "playing_edits_test.moc"
