// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each control does, in a musician's words, with its range: the tooltips of the track
// panel and the console.

namespace velk::tips {

// There are nine slider tips, one per track-panel slider, each with the range its text promises.
// The ranges are written out in the text, so changing a slider's range means changing its text
// here too.
inline constexpr const char* kSliders[] = {
    "Vol: the track's loudness, 0 to 100 %.",
    "H (harmony): how strongly each new note is drawn to a tone of the chord in force rather than "
    "to another tone of the scale, 0 to 100. Long notes and notes on strong beats follow it most.",
    "R (rhythm): how strongly each note's end is drawn to a strong place of the bar (bar line, "
    "half bar, beat), 0 to 100. At 50 or more every note aims for a bar line.",
    "PC (pitch centre): raises or lowers every new note, -50 to +50 semitones.",
    "PR (pitch randomness): how far at random a new note may stray, 0 to 100 semitones.",
    "DC (duration centre): makes every new note longer or shorter, -50 to +50 ticks "
    "(4 ticks are a quarter note).",
    "DR (duration randomness): how much new notes' lengths vary at random, 0 to 100 ticks.",
    "VC (velocity centre): plays every new note louder or softer, -50 to +50.",
    "VR (velocity randomness): how much new notes' loudness varies at random, 0 to 100.",
};

// Weight j's tip is built from these two halves around its number.
inline constexpr const char* kWeightBefore = "Weight ";
// This half follows "Weight " and the number, so weight 2's tip reads "Weight 2: how much…". It
// ties weight 0 to one cycle back and the highest weight to the note just before.
inline constexpr const char* kWeightAfter =
    ": how much of the note that many places back in the melody's cycle goes into each new note "
    "(0 = one cycle back, the highest = the note just before), 0 to 100 %. Only the first as "
    "many weights as the seed has notes are in use (green).";

// Teaches the seed syntax: octave, then note letter, then an optional length in ticks. The
// 255-character limit is stated here in words only.
inline constexpr const char* kSeed =
    "The seed melody, played once and then continued for ever. Octave and note, then an optional "
    "length in ticks (4 ticks = a quarter note), e.g. 4C4 D E 5C8. At most 255 characters.";
// A shorter form of the seed syntax, for the empty seed box.
inline constexpr const char* kSeedPlaceholder = "e.g. 4C4 D E F G8 (octave, note, ticks)";
inline constexpr const char* kPrepare = "Read the seed melody and play it once on its own.";
// Clear moves all weight onto weight 0. Normalize, below, keeps the proportions of the weights in
// use and scales their sum to 100 %.
inline constexpr const char* kClear = "Put all weight on the note one cycle back (weight 0 at 100).";
inline constexpr const char* kNormalize = "Scale the weights in use so that they add up to 100 %.";
inline constexpr const char* kAuto = "Keep the weights in use adding up to 100 % as you move them.";
inline constexpr const char* kMute = "Silence this track; it goes on composing.";
// Names both ways a capture ends: Arm pressed again, or a bar of silence.
inline constexpr const char* kArm =
    "Seed capture: play a phrase on the MIDI input; when you stop (Arm again, or a bar of "
    "silence) it becomes this track's seed and the track carries it on.";
// Tells the user that solo is not saved with the composition.
inline constexpr const char* kSolo =
    "Hear this track alone (with any other soloed track) while the others play on unheard. "
    "Not saved with the composition.";
inline constexpr const char* kBarBound =
    "Start the seed's cycle again on each bar line, so the melody keeps its place in the bar.";
inline constexpr const char* kSeedLoop =
    "Make every round a fresh variation of the seed itself rather than of the round before, so "
    "the music keeps coming back to the seed's shape.";
inline constexpr const char* kRawFeedback =
    "Feed the unrounded values back into the melody: wilder variation. Off: the notes as played.";
// Programs are counted from 1 to 128 here.
inline constexpr const char* kProgram = "The instrument (General MIDI program 1 to 128).";
// Gives the user middle C as C 5, to read the two range bars by.
inline constexpr const char* kRange =
    "The track's pitch range: new notes stay between the two bars' notes (C 5 is middle C).";
inline constexpr const char* kMoveUp = "Move this track up the list (only while stopped).";
inline constexpr const char* kMoveDown = "Move this track down the list (only while stopped).";
inline constexpr const char* kDeleteTrack = "Remove this track (Ctrl+Z brings it back).";

// Explains the lane's looks: dark outlined chord tones, light scale tones, red tones outside the
// scale, hatched seed replay, and a pale muted track.
inline constexpr const char* kLane =
    "What this track has played, the newest notes at the right: pitch upwards, bar lines of the "
    "track's own bar. Dark outlined notes are chord tones of the chord in force, light ones other "
    "tones of the scale, red ones outside it; the seed's replay is hatched, a muted track pale.";
inline constexpr const char* kHarmony =
    "The chord and key sounding now and the chord to come, on the harmony's timeline.";

// The limit of 16 tracks follows the 16 MIDI channels, one track per free channel.
inline constexpr const char* kAddTrack = "Add a track on the lowest free MIDI channel (up to 16).";
// Play and Stop both name Space, the one key that plays and stops.
inline constexpr const char* kPlay = "Play the composition from the start (Space).";
// 24 pulses a quarter note is MIDI clock's standard rate.
inline constexpr const char* kSendClock =
    "Send MIDI clock (24 pulses a quarter note, Start at Play, Stop at Stop) to an external "
    "output: an ALSA port, VELK output or a JACK port. Other devices follow VELK's tempo.";
inline constexpr const char* kStop = "Stop playing; no note is left sounding (Space).";
// The tempo range in words: 20 to 400 quarter notes a minute.
inline constexpr const char* kTempo = "Tempo in quarter notes a minute, 20 to 400.";
// & marks a key and *n a length in ticks. The text takes effect only when Prepare is pressed.
inline constexpr const char* kScales =
    "Scales and chords in force, one after another: &C for the key of C major (&Am for A minor), "
    "then chords with their length in ticks, e.g. C*16 Am F G7. Press Prepare to read it.";
inline constexpr const char* kScalesPlaceholder = "e.g. &C C*16 Am F G7";
// This tip is for the harmony's Prepare; kPrepare above is the seed's.
inline constexpr const char* kScalesPrepare = "Read the scales and chords text now.";

}  // namespace velk::tips
