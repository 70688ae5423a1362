// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UserSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace velk {
namespace {

// Load and save share these keys, all under "input/", so the two sides always agree on where each
// value is kept.
constexpr const char* kHarmonyInputKey = "input/harmony";
constexpr const char* kHarmonyChannelKey = "input/harmonyChannel";
constexpr const char* kSplitKeyKey = "input/splitKey";
constexpr const char* kLatchKey = "input/latch";
constexpr const char* kChordKeyKey = "input/chordKey";
constexpr const char* kCaptureAnyChannelKey = "input/captureAnyChannel";
constexpr const char* kSyncKey = "input/sync";
constexpr const char* kSourceKey = "input/source";
constexpr const char* kMappingsKey = "input/controllers";

// Enums are kept by word, so that a reordered enum never reads an old file wrongly.
template <typename Enum, size_t N>
Enum ReadWord(const QSettings& settings, const char* key, const std::pair<Enum, const char*> (&words)[N],
              Enum fallback) {
  // A missing key, or a stored word that no entry matches, leaves fallback in place. Words are
  // compared exactly, so a change of case also falls back.
  const QString word = settings.value(key).toString();
  for (const auto& [value, name] : words)
    if (word == QLatin1String(name)) return value;
  return fallback;
}

// A value with no entry gives an empty QString. That string is saved, and reading it back yields
// the fallback.
template <typename Enum, size_t N>
QString WordOf(Enum value, const std::pair<Enum, const char*> (&words)[N]) {
  for (const auto& [v, name] : words)
    if (v == value) return QString::fromLatin1(name);
  return QString();
}

// The second element of each pair is the form kept on disk. Renaming one makes existing settings
// read as the fallback, while reordering the pairs or the enum does no harm.
constexpr std::pair<HarmonyInput, const char*> kHarmonyWords[] = {
    {HarmonyInput::kOff, "off"}, {HarmonyInput::kChannel, "channel"}, {HarmonyInput::kSplit, "split"}};
constexpr std::pair<ChordKey, const char*> kChordKeyWords[] = {
    {ChordKey::kChord, "chord"}, {ChordKey::kComposition, "composition"}};
constexpr std::pair<SyncSource, const char*> kSyncWords[] = {{SyncSource::kInternal, "internal"},
                                                              {SyncSource::kMidiClock, "midi clock"},
                                                              {SyncSource::kJackTransport, "jack"}};

// A value that does not read as a number gives fallback, and a number is clamped into [low, high].
// For example, harmonyChannel 20 reads as 15 and -3 reads as 0.
int ReadInt(const QSettings& settings, const char* key, int fallback, int low, int high) {
  bool ok = false;
  const int value = settings.value(key).toInt(&ok);
  return ok ? std::clamp(value, low, high) : fallback;
}

}  // namespace

// Copies only when the current store has no keys at all, so the copy happens once, and later
// settings are never overwritten. The old store under that organisation name keeps its keys.
void MoveOldSettings() {
  QSettings settings;
  if (!settings.allKeys().isEmpty()) return;
  const QSettings old(QStringLiteral("Unknown Organization"), QCoreApplication::applicationName());
  for (const QString& key : old.allKeys()) settings.setValue(key, old.value(key));
}

PlayAlongSettings LoadPlayAlongSettings() {
  const QSettings settings;
  // The defaults of a fresh PlayAlongSettings are the fallback for every field that is missing or
  // unreadable.
  PlayAlongSettings s;
  s.harmonyInput = ReadWord(settings, kHarmonyInputKey, kHarmonyWords, s.harmonyInput);
  s.harmonyChannel = ReadInt(settings, kHarmonyChannelKey, s.harmonyChannel, 0, 15);
  s.splitKey = ReadInt(settings, kSplitKeyKey, s.splitKey, 0, 127);
  // A missing key gives the default as it stands. QVariant::toBool turns a stored string into a
  // bool.
  s.latch = settings.value(kLatchKey, s.latch).toBool();
  s.chordKey = ReadWord(settings, kChordKeyKey, kChordKeyWords, s.chordKey);
  s.captureAnyChannel = settings.value(kCaptureAnyChannelKey, s.captureAnyChannel).toBool();
  s.sync = ReadWord(settings, kSyncKey, kSyncWords, s.sync);
  return s;
}

void SavePlayAlongSettings(const PlayAlongSettings& s) {
  QSettings settings;
  // Enums are written as their words, not their numbers, matching how ReadWord reads them.
  settings.setValue(kHarmonyInputKey, WordOf(s.harmonyInput, kHarmonyWords));
  settings.setValue(kHarmonyChannelKey, s.harmonyChannel);
  settings.setValue(kSplitKeyKey, s.splitKey);
  settings.setValue(kLatchKey, s.latch);
  settings.setValue(kChordKeyKey, WordOf(s.chordKey, kChordKeyWords));
  settings.setValue(kCaptureAnyChannelKey, s.captureAnyChannel);
  settings.setValue(kSyncKey, WordOf(s.sync, kSyncWords));
}

std::string LoadInputSource() { return QSettings().value(kSourceKey).toString().toStdString(); }

// An empty source removes the key, so LoadInputSource then returns an empty string instead of a
// stored empty value.
void SaveInputSource(const std::string& source) {
  QSettings settings;
  if (source.empty())
    settings.remove(kSourceKey);
  else
    settings.setValue(kSourceKey, QString::fromStdString(source));
}

std::vector<std::string> LoadControllerMappings() {
  std::vector<std::string> lines;
  // One string for each stored line, in stored order; a missing key gives an empty vector.
  for (const QString& line : QSettings().value(kMappingsKey).toStringList()) lines.push_back(line.toStdString());
  return lines;
}

void SaveControllerMappings(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  QSettings settings;
  // An empty list removes the key instead of storing an empty list, and loading then gives an
  // empty vector all the same.
  if (list.isEmpty())
    settings.remove(kMappingsKey);
  else
    settings.setValue(kMappingsKey, list);
}

}  // namespace velk
