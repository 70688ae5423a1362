// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlayAlongMenu.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QWidgetAction>

#include "composition/Names.h"

namespace velk {
namespace {

// Drops every space and upper-cases what is left. Both the typed text and each note label pass
// through it, so spacing and case never decide a match.
QString Squeezed(QString text) { return text.remove(QLatin1Char(' ')).toUpper(); }

// A labelled chooser inside a menu, as a menu has no other way to hold a number.
QSpinBox* AddChooser(QMenu* menu, const QString& label, QSpinBox* box) {
  // The holder is parented to the menu and the box is moved into the holder, so the menu owns the
  // label row and the box. The box may arrive with no parent.
  auto* holder = new QWidget(menu);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(24, 2, 8, 2);
  auto* text = new QLabel(label, holder);
  // Lets the mnemonic letter in the label move the keyboard focus to the box.
  text->setBuddy(box);
  box->setParent(holder);
  // Drops the mnemonic marker and the colon from the accessible name, e.g. "C&hannel:" becomes
  // "Channel".
  box->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
  layout->addWidget(text);
  layout->addWidget(box, 1);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(holder);
  menu->addAction(action);
  return box;
}

// Actions in a QActionGroup are exclusive by default, so checking one unchecks the others in its
// group.
QAction* AddRadio(QMenu* menu, QActionGroup* group, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setCheckable(true);
  group->addAction(action);
  return action;
}

}  // namespace

// 0 to 127 is the range of MIDI note numbers.
NoteSpinBox::NoteSpinBox(QWidget* parent) : QSpinBox(parent) { setRange(0, 127); }

QString NoteSpinBox::textFromValue(int value) const { return QString::fromStdString(NoteLabel(value)); }

// A note's name in any spacing or case ("c5", "C# 4"), or its MIDI number.
int NoteSpinBox::valueFromText(const QString& text) const {
  bool number = false;
  const int value = text.trimmed().toInt(&number);
  if (number) return value;
  const QString wanted = Squeezed(text);
  for (int pitch = minimum(); pitch <= maximum(); ++pitch)
    if (Squeezed(textFromValue(pitch)) == wanted) return pitch;
  // Text that names no note leaves the box's value unchanged.
  return this->value();
}

QValidator::State NoteSpinBox::validate(QString& text, int&) const {
  bool number = false;
  const int value = text.trimmed().toInt(&number);
  // Numbers are Acceptable only within the box's range; anything else is Invalid at once.
  if (number) return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
  const QString typed = Squeezed(text);
  bool partial = typed.isEmpty();
  for (int pitch = minimum(); pitch <= maximum(); ++pitch) {
    const QString name = Squeezed(textFromValue(pitch));
    if (name == typed) return QValidator::Acceptable;
    partial = partial || name.startsWith(typed);
  }
  // Returning Intermediate for a prefix of some name, such as "C" on the way to "C#4", lets typing
  // go on. An empty field is Intermediate too.
  return partial ? QValidator::Intermediate : QValidator::Invalid;
}

// Adds the Harmony from Input and Sync submenus and the Any Channel action to midi. Three
// exclusive groups hold the choices: where harmony comes from, which key a chord is read in, and
// which clock drives the time.
PlayAlongMenu::PlayAlongMenu(QMenu* midi, const PlayAlongSettings& settings, PlayAlongMenuLinks links)
    : QObject(midi), settings_(settings), links_(std::move(links)) {
  harmony_ = midi->addMenu(QStringLiteral("&Harmony from Input"));
  auto* source = new QActionGroup(this);
  off_ = AddRadio(harmony_, source, QStringLiteral("&Off"));
  off_->setToolTip(QStringLiteral("The composition's own harmony: nothing played changes it."));
  chordChannel_ = AddRadio(harmony_, source, QStringLiteral("&Chord Channel"));
  chordChannel_->setToolTip(QStringLiteral("The notes held on the chord channel make the chord in force."));
  // The box shows channels 1 to 16, while the settings hold 0 to 15. Show adds one and Changed
  // takes one away.
  channel_ = AddChooser(harmony_, QStringLiteral("C&hannel:"), new QSpinBox);
  channel_->setRange(1, 16);
  split_ = AddRadio(harmony_, source, QStringLiteral("&Split Key"));
  split_->setToolTip(QStringLiteral("The notes held below the split key make the chord in force."));
  // AddChooser returns the box it was given, so the cast gets back the NoteSpinBox made on this
  // line.
  splitKey_ = static_cast<NoteSpinBox*>(AddChooser(harmony_, QStringLiteral("Split &key:"), new NoteSpinBox));
  harmony_->addSeparator();
  latch_ = harmony_->addAction(QStringLiteral("&Latch"));
  latch_->setCheckable(true);
  latch_->setToolTip(QStringLiteral("The chord played stays after the keys are released."));
  harmony_->addSeparator();
  auto* key = new QActionGroup(this);
  keyOfChord_ = AddRadio(harmony_, key, QStringLiteral("Key of the Chor&d"));
  keyOfComposition_ = AddRadio(harmony_, key, QStringLiteral("Key of the Com&position"));
  harmony_->addSeparator();
  write_ = harmony_->addAction(QStringLiteral("&Write Played Harmony"));
  write_->setToolTip(QStringLiteral("The chords played, with their durations, become the scales and chords text."));
  // Enabled while there is something to write; looked at as the menu opens.
  connect(harmony_, &QMenu::aboutToShow, this, [this] {
    // With no hasPlayedHarmony link, Write stays disabled.
    write_->setEnabled(links_.hasPlayedHarmony && links_.hasPlayedHarmony());
  });
  // Write starts disabled until the menu first opens and the lambda above can check again.
  write_->setEnabled(false);
  connect(write_, &QAction::triggered, this, [this] {
    if (links_.writeHarmony) links_.writeHarmony();
  });

  sync_ = midi->addMenu(QStringLiteral("S&ync"));
  auto* clock = new QActionGroup(this);
  internal_ = AddRadio(sync_, clock, QStringLiteral("&Internal"));
  midiClock_ = AddRadio(sync_, clock, QStringLiteral("&MIDI Clock In"));
  jack_ = AddRadio(sync_, clock, QStringLiteral("&JACK Transport"));
  internal_->setToolTip(QStringLiteral("VELK keeps its own time."));
  midiClock_->setToolTip(QStringLiteral("The MIDI clock coming in sets the tempo, starts and stops."));
  jack_->setToolTip(QStringLiteral("JACK's transport starts and stops VELK and sets its tempo."));

  anyChannel_ = midi->addAction(QStringLiteral("Seed Capture: Any Cha&nnel"));
  anyChannel_->setCheckable(true);
  anyChannel_->setToolTip(
      QStringLiteral("An armed track takes a phrase played on any channel; off, only on its own channel."));

  // Show runs before any connection is made, so filling in the first settings never reaches
  // Changed or links_.changed.
  Show(settings_);
  // QAction::triggered fires on user action, not on setChecked, so Show can check these actions
  // without calling Changed.
  for (QAction* action : {off_, chordChannel_, split_, latch_, keyOfChord_, keyOfComposition_, internal_,
                          midiClock_, jack_, anyChannel_})
    connect(action, &QAction::triggered, this, &PlayAlongMenu::Changed);
  // QSpinBox emits valueChanged on setValue as well. That is why Show blocks the two boxes'
  // signals.
  connect(channel_, &QSpinBox::valueChanged, this, &PlayAlongMenu::Changed);
  connect(splitKey_, &QSpinBox::valueChanged, this, &PlayAlongMenu::Changed);
}

void PlayAlongMenu::Show(const PlayAlongSettings& s) {
  settings_ = s;
  const QSignalBlocker quietChannel(channel_), quietKey(splitKey_);
  off_->setChecked(s.harmonyInput == HarmonyInput::kOff);
  chordChannel_->setChecked(s.harmonyInput == HarmonyInput::kChannel);
  split_->setChecked(s.harmonyInput == HarmonyInput::kSplit);
  channel_->setValue(s.harmonyChannel + 1);
  splitKey_->setValue(s.splitKey);
  latch_->setChecked(s.latch);
  keyOfChord_->setChecked(s.chordKey == ChordKey::kChord);
  keyOfComposition_->setChecked(s.chordKey == ChordKey::kComposition);
  internal_->setChecked(s.sync == SyncSource::kInternal);
  midiClock_->setChecked(s.sync == SyncSource::kMidiClock);
  jack_->setChecked(s.sync == SyncSource::kJackTransport);
  anyChannel_->setChecked(s.captureAnyChannel);
}

void PlayAlongMenu::Changed() {
  PlayAlongSettings s;
  // The settings are rebuilt whole from the widgets rather than from the one that changed. When
  // neither Chord Channel nor Split Key is checked, the source counts as Off.
  s.harmonyInput = chordChannel_->isChecked() ? HarmonyInput::kChannel
                   : split_->isChecked()      ? HarmonyInput::kSplit
                                              : HarmonyInput::kOff;
  s.harmonyChannel = channel_->value() - 1;
  s.splitKey = splitKey_->value();
  s.latch = latch_->isChecked();
  s.chordKey = keyOfChord_->isChecked() ? ChordKey::kChord : ChordKey::kComposition;
  // Likewise, the clock counts as Internal unless MIDI Clock In or JACK Transport is checked.
  s.sync = midiClock_->isChecked() ? SyncSource::kMidiClock
           : jack_->isChecked()    ? SyncSource::kJackTransport
                                   : SyncSource::kInternal;
  s.captureAnyChannel = anyChannel_->isChecked();
  settings_ = s;
  // The changed link is optional. Without it, the new settings are only kept in settings_.
  if (links_.changed) links_.changed(s);
}

}  // namespace velk
