// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI menu's play-along settings: Harmony from Input (off, a chord channel or the keys below
// a split key; Latch; the key a played chord's scale comes from; Write Played Harmony), Sync, and
// the channel seed capture takes. Each change is handed on whole.
//
// Thread: the user-interface thread.

#include <QObject>
#include <QSpinBox>

#include <functional>

#include "composition/PlayAlong.h"

class QAction;
class QActionGroup;
class QMenu;

namespace velk {

// A key chooser: MIDI notes 0..127 by the names the range labels use ("C 5" is 60).
class NoteSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit NoteSpinBox(QWidget* parent = nullptr);

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
};

struct PlayAlongMenuLinks {
  std::function<void(const PlayAlongSettings&)> changed;
  std::function<void()> writeHarmony;        // Write Played Harmony
  std::function<bool()> hasPlayedHarmony;    // whether it has anything to write
};

class PlayAlongMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the submenus and the seed capture choice to midi, showing settings.
  PlayAlongMenu(QMenu* midi, const PlayAlongSettings& settings, PlayAlongMenuLinks links);

  // Shows settings without handing them on.
  void Show(const PlayAlongSettings& settings);
  const PlayAlongSettings& settings() const { return settings_; }

  QMenu* harmonyMenu() const { return harmony_; }
  QMenu* syncMenu() const { return sync_; }
  QAction* writeHarmony() const { return write_; }
  QSpinBox* channelBox() const { return channel_; }
  NoteSpinBox* splitKeyBox() const { return splitKey_; }

 private:
  void Changed();

  PlayAlongSettings settings_;
  PlayAlongMenuLinks links_;
  QMenu* harmony_;
  QMenu* sync_;
  QAction* off_;
  QAction* chordChannel_;
  QAction* split_;
  QSpinBox* channel_;
  NoteSpinBox* splitKey_;
  QAction* latch_;
  QAction* keyOfChord_;
  QAction* keyOfComposition_;
  QAction* write_;
  QAction* internal_;
  QAction* midiClock_;
  QAction* jack_;
  QAction* anyChannel_;
};

}  // namespace velk
