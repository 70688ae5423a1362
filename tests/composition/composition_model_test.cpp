// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>

#include "common/MessageService.h"
#include "common/Random.h"
#include "composition/CompositionModel.h"
#include "composition/TrackRecordMapping.h"
#include "files/CompositionFile.h"
#include "midi/MidiBytes.h"
#include "tests/files/CompositionSamples.h"
#include "transport/Player.h"

namespace velk {
namespace {

using testing_files::SampleComposition;
using testing_files::SampleTrack;

// Every field of a record survives the way through a track's settings and back.
TEST(TrackRecordMapping, RecordsSurviveTheRoundTrip) {
  for (int i = 0; i < kMaxTracks; ++i) {
    const TrackRecord r = SampleTrack(i);
    EXPECT_EQ(RecordOf(SettingsOf(r), r.seedText), r) << i;
  }
  EXPECT_EQ(RecordOf(SettingsOf(TrackRecord{}), ""), TrackRecord{});
  EXPECT_EQ(SettingsOf(TrackRecord{}).sliders, TrackSettings{}.sliders);
}

TEST(TrackRecordMapping, SettingsStayWithinWhatTheControlsHold) {
  TrackRecord r;
  r.channel = 40;
  r.program = -3;
  r.sliders[kSliderH] = 250;
  r.weights[3] = 180;
  r.firstRange = -7;  // the label shows "ERR"; the generator clamps the range itself
  const TrackSettings s = SettingsOf(r);
  EXPECT_EQ(s.channel, 15);
  EXPECT_EQ(s.program, 0);
  EXPECT_EQ(s.sliders[kSliderH], 100);
  EXPECT_EQ(s.sliders[WeightSlider(3)], 0);
  EXPECT_EQ(s.firstRange, -7);
}

class CompositionModelTest : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/velk-model-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const char* name) const { return folder_ + "/" + name; }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Two tracks whose texts all parse, saved.
  std::string SavedSample() {
    Composition c = SampleComposition(2);
    c.scalesText = "&C C*16 F G7";
    c.tracks[0].seedText = "4C2 E G";
    c.tracks[1].seedText = "5C1 D E F G";
    const std::string path = Path("sample.vel");
    EXPECT_TRUE(SaveCompositionFile(path, c).ok);
    return path;
  }

  MessageRecorder recorder_;  // installed while it lives
  std::string folder_;
};

using ModelEdit = std::function<void(CompositionModel&)>;

// Edits of every kind the model knows, as a panel, the console, a controller would make them.
const std::pair<const char*, ModelEdit> kEdits[] = {
    {"slider", [](CompositionModel& m) { m.SetSlider(1, kSliderH, 77); }},
    {"scrolled slider", [](CompositionModel& m) { m.ScrollSlider(0, kSliderVol, ScrollCommand::PageDown, 0); }},
    {"option", [](CompositionModel& m) { m.SetOption(0, TrackOption::Mute, false); }},
    {"program", [](CompositionModel& m) { m.SetProgram(1, 99); }},
    {"range", [](CompositionModel& m) { m.SetRange(0, 40, 80); }},
    {"seed", [](CompositionModel& m) { m.SetSeedText(1, "5C2 D E"); }},
    {"seed that does not parse", [](CompositionModel& m) { m.SetSeedText(0, "4C2 4H"); }},
    {"scales", [](CompositionModel& m) { m.SetScalesText("&D D*8 A7"); }},
    {"tempo", [](CompositionModel& m) { m.SetTempo(120); }},
    {"add track", [](CompositionModel& m) { m.AddTrack(); }},
    {"delete track", [](CompositionModel& m) { m.DeleteTrack(0); }},
    {"move track", [](CompositionModel& m) { m.MoveTrackUp(1); }},
};

// Each edit, and all of them in a row: undone, the file saves as it was loaded, byte for byte;
// redone, the composition is the edited one again.
TEST_F(CompositionModelTest, EditsUndoneSaveTheLoadedFileAndRedoneTheEditedOne) {
  const std::string loaded = SavedSample();
  std::vector<std::pair<std::string, std::vector<ModelEdit>>> sessions;
  std::vector<ModelEdit> all;
  for (const auto& [name, edit] : kEdits) {
    sessions.push_back({name, {edit}});
    all.push_back(edit);
  }
  sessions.push_back({"all", all});
  for (const auto& [name, edits] : sessions) {
    SCOPED_TRACE(name);
    CompositionModel model;
    const CompositionModel::LoadResult load = model.Load(loaded);
    ASSERT_TRUE(load.read);
    ASSERT_EQ(load.messages, Messages{});
    const Composition before = model.ToComposition();
    for (const ModelEdit& edit : edits) edit(model);
    const Composition edited = model.ToComposition();
    EXPECT_FALSE(edited == before);
    EXPECT_TRUE(model.modified());
    while (model.canUndo()) model.Undo();
    EXPECT_FALSE(model.modified());
    EXPECT_EQ(model.ToComposition(), before);
    ASSERT_EQ(model.Save(Path("back.vel")), "");
    EXPECT_EQ(Bytes(Path("back.vel")), Bytes(loaded));
    while (model.canRedo()) model.Redo();
    EXPECT_EQ(model.ToComposition(), edited);
    EXPECT_TRUE(model.modified());
  }
  EXPECT_TRUE(recorder_.messages().empty());  // returned, never shown
}

TEST_F(CompositionModelTest, LoadingNamesTheTrackOfEachSeedThatDoesNotParse) {
  Composition c = SampleComposition(3);
  c.scalesText = "&C C*16";
  c.tracks[0].seedText = "4C4";
  c.tracks[1].seedText = "4H";
  c.tracks[2].seedText = "5C 5Q";
  const std::string path = Path("bad seeds.vel");
  ASSERT_TRUE(SaveCompositionFile(path, c).ok);
  CompositionModel model;
  const CompositionModel::LoadResult load = model.Load(path);
  ASSERT_TRUE(load.read);
  ASSERT_EQ(load.messages.size(), 2u);
  EXPECT_EQ(load.messages[0].rfind("Track 4: ", 0), 0u) << load.messages[0];
  EXPECT_EQ(load.messages[1].rfind("Track 5: ", 0), 0u) << load.messages[1];
  EXPECT_EQ(model.ToComposition(), c);  // the texts are kept as they were written

  // A file that cannot be read changes nothing and says so once, naming no track.
  const CompositionModel::LoadResult missing = model.Load(Path("missing.vel"));
  EXPECT_FALSE(missing.read);
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_EQ(missing.messages[0].rfind(kCantOpenFileMessage, 0), 0u) << missing.messages[0];
  EXPECT_EQ(model.ToComposition(), c);
  EXPECT_TRUE(recorder_.messages().empty());
}

// Whatever an observer does when told (a message box, a slow redraw) the player, which takes the
// tracks' lock on its own thread, can have it: every observer is told after the lock is let go.
TEST_F(CompositionModelTest, ObserversAreToldWithTheTracksFree) {
  class LockProbe : public CompositionObserver {
   public:
    explicit LockProbe(CompositionModel& model) : model_(model) {}
    void TracksWillChange() override { Probe("tracks will change"); }
    void TracksChanged() override { Probe("tracks changed"); }
    void TrackChanged(int) override { Probe("track changed"); }
    void HarmonyChanged() override { Probe("harmony changed"); }
    void TempoChanged() override { Probe("tempo changed"); }
    void HistoryChanged() override { Probe("history changed"); }
    std::vector<std::string> heldWhen;
    int told = 0;

   private:
    void Probe(const char* what) {
      ++told;
      // From another thread, as the player would: the lock is recursive on this one.
      const bool free = std::async(std::launch::async, [this] { return model_.TryLock().owns_lock(); }).get();
      if (!free) heldWhen.push_back(what);
    }
    CompositionModel& model_;
  };
  CompositionModel model;
  LockProbe probe(model);
  model.AddObserver(&probe);
  ASSERT_TRUE(model.Load(SavedSample()).read);
  for (const auto& [name, edit] : kEdits) edit(model);
  while (model.canUndo()) model.Undo();
  model.Redo();
  model.New();
  model.RemoveObserver(&probe);
  EXPECT_GT(probe.told, 30);
  EXPECT_EQ(probe.heldWhen, std::vector<std::string>{});
}

// The player draws from the shared random source while it plays: a track made anew seeds it
// only once the player has been told to stop.
TEST_F(CompositionModelTest, NewTracksSeedTheRandomSourceOnlyOnceThePlayerIsToldToStop) {
  struct Draw : CompositionObserver {
    void TracksWillChange() override {
      if (drawn < 0) drawn = Random();
    }
    int drawn = -1;
  };
  const std::pair<const char*, ModelEdit> made[] = {
      {"add track", [](CompositionModel& m) { m.AddTrack(); }},
      {"new", [](CompositionModel& m) { m.New(); }},
      {"load", [this](CompositionModel& m) { m.Load(SavedSample()); }},
  };
  for (const auto& [name, edit] : made) {
    SCOPED_TRACE(name);
    CompositionModel model;
    model.New();
    Draw draw;
    model.AddObserver(&draw);
    SeedRandom(7);
    const int expected = Random();
    SeedRandom(7);
    edit(model);
    EXPECT_EQ(draw.drawn, expected);
  }
}

// A composition changed with no window at all (a controller, a plugin host) plays as changed:
// the refill after an edit of the model hears it.
TEST_F(CompositionModelTest, AnEditOfTheModelAloneReachesTheNextBlock) {
  CompositionModel model;
  model.New();
  ASSERT_EQ(model.SetSeedText(0, "5C1 D E F G A B 6C"), "");
  NullMidiOutput output;
  CPlayer player(output);
  player.Attach(&model);
  player.Play(0, 0);
  auto noteOnOfBlock1 = [&] {
    for (const MidiEvent* e = player.buffer1(); e->data1 != MIDI_END_OF_BLOCK; ++e)
      if (KindOf(e->status) == kNoteOn) return *e;
    ADD_FAILURE() << "no note-on";
    return MidiEvent{};
  };
  EXPECT_GT(noteOnOfBlock1().data2, 0);
  EXPECT_EQ(ChannelOf(noteOnOfBlock1().status), 0);
  model.SetOption(0, TrackOption::Mute, true);
  model.SetChannel(0, 9);
  player.OnBufferDone(MidiBuffer::kFirst);  // buffer 1 played: refilled as the player thread would
  EXPECT_EQ(noteOnOfBlock1().data2, 0);
  EXPECT_EQ(ChannelOf(noteOnOfBlock1().status), 9);
  player.Stop();
}

TEST_F(CompositionModelTest, TakesAndGivesBackAComposition) {
  Composition c = SampleComposition(3);
  c.scalesText = "&C C*16 F G7";
  const char* seeds[] = {"4C2 E G", "5C1 D E F G", "3A4"};
  for (int i = 0; i < 3; ++i) c.tracks[static_cast<size_t>(i)].seedText = seeds[i];
  CompositionModel model;
  EXPECT_EQ(model.Take(c), Messages{});
  ASSERT_EQ(model.TrackCount(), 3);
  EXPECT_EQ(model.speed(), c.speed);
  EXPECT_EQ(model.ToComposition(), c);
  for (int i = 0; i < 3; ++i) {
    const TrackState& t = model.State(i);
    EXPECT_EQ(model.TrackChannel(i), c.tracks[static_cast<size_t>(i)].channel);
    EXPECT_EQ(t.generator.harmony, &model.harmony());
    EXPECT_EQ(t.settings.weightsInUse, t.seed.count());
    EXPECT_EQ(t.generator.seedLoop, c.tracks[static_cast<size_t>(i)].seedLoop);
  }
  EXPECT_TRUE(model.ApplySettings(0));
}

TEST_F(CompositionModelTest, TextsThatDoNotParseAreReportedAndKept) {
  Composition c = SampleComposition(1);
  c.scalesText = std::string("H");  // not = "H": GCC 12 -O3 warns falsely (-Wrestrict)
  c.tracks[0].seedText = std::string("4Q");
  CompositionModel model;
  const Messages told = model.Take(c);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].rfind(TrackMessage(c.tracks[0].channel, "Invalid note letter"), 0), 0u) << told[1];
  EXPECT_TRUE(recorder_.messages().empty());  // returned, not shown
  EXPECT_EQ(model.State(0).seed.count(), 0);
  EXPECT_FALSE(model.ApplySettings(0));  // an empty seed keeps the track silent
  EXPECT_EQ(model.ToComposition(), c);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// Undo and Redo name the edit they would take back or make again, as the user made it.
TEST(CompositionModelNames, UndoAndRedoNameTheEdit) {
  CompositionModel model;
  model.New();
  EXPECT_EQ(model.undoName(), "");
  const int second = model.AddTrack();  // on channel 1
  const struct {
    std::function<void()> edit;
    const char* name;
  } edits[] = {
      {[&] { model.SetSlider(second, kSliderVol, 30); }, "Track 1 Volume"},
      {[&] { model.SetSlider(second, kSliderVol, 40); }, "Track 1 Volume"},  // one step with the last
      {[&] { model.SetSlider(0, WeightSlider(2), 20); }, "Track 0 Weight 2"},
      {[&] { model.SetSeedText(0, "5C4 D E"); }, "Track 0 Seed"},
      {[&] { model.SetProgram(second, 12); }, "Track 1 Instrument"},
      {[&] { model.SetOption(second, TrackOption::BarBound, true); }, "Track 1 Options"},
      {[&] { model.SetTempo(150); }, "Tempo"},
      {[&] { model.SetScalesText("&C C*8 F"); }, "Scales"},
      {[&] { model.MoveTrackUp(second); }, "Move Track"},
      {[&] { model.DeleteTrack(0); }, "Delete Track"},
      {[&] { model.AddTrack(); }, "Add Track"},
  };
  for (const auto& e : edits) {
    e.edit();
    EXPECT_EQ(model.undoName(), e.name);
  }
  model.Undo();
  EXPECT_EQ(model.redoName(), "Add Track");
  EXPECT_EQ(model.undoName(), "Delete Track");
}

// Solo: only soloed tracks are heard while any is; the composition, its history and its saved
// state stay as they were, and every track's level is told.
TEST(CompositionModelSolo, OnlySoloedTracksAreHeard) {
  struct Levels : CompositionObserver {
    std::vector<int> told;
    void TrackChanged(int i) override { told.push_back(i); }
  } levels;
  CompositionModel model;
  model.New();
  model.AddTrack();
  model.AddTrack();
  model.SetOption(2, TrackOption::Mute, true);
  model.SetModified(false);
  const bool couldUndo = model.canUndo();
  model.AddObserver(&levels);
  model.SetSolo(1, true);
  EXPECT_EQ(levels.told, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(model.TrackMuted(0));
  EXPECT_FALSE(model.TrackMuted(1));
  model.SetSolo(2, true);
  EXPECT_TRUE(model.TrackMuted(2)) << "a muted track stays muted when soloed";
  EXPECT_FALSE(model.modified());
  EXPECT_EQ(model.canUndo(), couldUndo);
  EXPECT_FALSE(model.ToComposition().tracks[0].mute);
  model.SetSolo(1, false);
  model.SetSolo(2, false);
  EXPECT_FALSE(model.TrackMuted(0));
  model.RemoveObserver(&levels);
}

// A track's audition plays it as it is set: another track's Solo silences it only when the
// whole composition plays.
TEST(CompositionModelSolo, AnAuditionIsHeardWhateverAnotherTracksSolo) {
  struct Levels : NullMidiOutput {
    std::map<int, bool> muted;
    void SetTrackLevel(int track, int, bool m) override { muted[track] = m; }
  } output;
  CompositionModel model;
  model.New();
  model.AddTrack();
  model.SetSeedText(0, "5C4 D E");
  model.SetSeedText(1, "3C8 G");
  model.SetSolo(1, true);
  CPlayer player(output);
  player.Attach(&model);
  player.Play(CPlayer::PLAY_SOLO | CPlayer::PLAY_SEED_ONLY, 0);
  EXPECT_FALSE(output.muted.at(0));
  player.Stop();
  player.Play(0, 0);
  EXPECT_TRUE(output.muted.at(0));
  EXPECT_FALSE(output.muted.at(1));
  player.Stop();
}

}  // namespace
}  // namespace velk
