// SPDX-License-Identifier: GPL-3.0-or-later
// velk_rt_analyze --mid SONG.mid --capture PREFIX [--log PLAY.log] [--label NAME] [--check]
//                 [--midi-events]
// Compares what a capture client heard (velk_rt_capture) with the notes velk-render wrote for
// the same file and seed. Audio: finds the onsets of the strokes, matches them in order with the
// note-ons' due times (strokes on the same tick are one onset), removes the constant latency (the
// median offset) and reports the errors. --midi-events compares the captured MIDI events instead,
// note by note. With a log of velk_rt_play, each play is measured from its Play to its Stop, and
// a change made during a play is measured to its first audible effect.
//
// Cycles the server skipped (the dummy driver falling behind the wall clock on a busy machine, or
// the capture client missing cycles) are found in the capture's cycle log, and xruns in its xrun
// log; the notes within kAroundSkipS of one are reported apart.
//
// Prints "figures: key=value ..." for the bench's table. --check: exits 1 on a missing, extra,
// reordered or late note (beyond one synthesizer block after the constant latency), or a note
// still sounding after Stop, among the notes away from skipped cycles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kAroundSkipS = 0.5;
constexpr double kMatchToleranceMs = 12;  // less than half the shortest tick (tempo 400: 37 ms)
constexpr int kBlockFrames = 64;          // the synthesizer's block
constexpr double kChangeToleranceMs = 3;

struct MidiNote {
  double ms;
  uint8_t status, data1, data2;
};

uint32_t ReadVlq(const std::vector<uint8_t>& d, size_t& p) {
  uint32_t v = 0;
  while (p < d.size()) {
    const uint8_t b = d[p++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return v;
}

// Every channel message of a standard MIDI file, at its time in milliseconds (tempo map
// applied), in time order.
std::vector<MidiNote> ReadMidiFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 14 || std::string(d.begin(), d.begin() + 4) != "MThd") {
    std::fprintf(stderr, "analyze: %s is not a MIDI file\n", path.c_str());
    std::exit(2);
  }
  const int division = d[12] << 8 | d[13];
  struct Raw {
    uint64_t tick;
    int order;
    bool tempo;
    uint32_t usPerQuarter;
    MidiNote note;
  };
  std::vector<Raw> raw;
  size_t p = 14;
  int order = 0;
  while (p + 8 <= d.size()) {
    const std::string id(d.begin() + static_cast<long>(p), d.begin() + static_cast<long>(p) + 4);
    const size_t len = static_cast<size_t>(d[p + 4]) << 24 | d[p + 5] << 16 | d[p + 6] << 8 | d[p + 7];
    p += 8;
    const size_t end = std::min(d.size(), p + len);
    if (id == "MTrk") {
      uint64_t tick = 0;
      uint8_t running = 0;
      size_t q = p;
      while (q < end) {
        tick += ReadVlq(d, q);
        uint8_t status = d[q];
        if (status & 0x80) ++q; else status = running;
        if (status == 0xFF) {
          const uint8_t type = d[q++];
          const uint32_t n = ReadVlq(d, q);
          if (type == 0x51 && n == 3)
            raw.push_back({tick, order++, true, static_cast<uint32_t>(d[q] << 16 | d[q + 1] << 8 | d[q + 2]), {}});
          q += n;
        } else if (status == 0xF0 || status == 0xF7) {
          q += ReadVlq(d, q);
        } else {
          running = status;
          const int kind = status & 0xF0;
          const uint8_t a = d[q++];
          const uint8_t b = (kind == 0xC0 || kind == 0xD0) ? 0 : d[q++];
          raw.push_back({tick, order++, false, 0, {0, status, a, b}});
        }
      }
    }
    p = end;
  }
  std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.tick < b.tick; });
  std::vector<MidiNote> notes;
  double ms = 0, msPerTick = 500.0 / division;
  uint64_t last = 0;
  for (const Raw& r : raw) {
    ms += static_cast<double>(r.tick - last) * msPerTick;
    last = r.tick;
    if (r.tempo) {
      msPerTick = r.usPerQuarter / 1000.0 / division;
    } else {
      MidiNote n = r.note;
      n.ms = ms;
      notes.push_back(n);
    }
  }
  return notes;
}

bool IsNoteOn(uint8_t status, uint8_t velocity) { return (status & 0xF0) == 0x90 && velocity > 0; }

struct Cycle {
  int64_t frame, frames, us;
};

struct Capture {
  int rate = 48000, period = 256;
  std::vector<Cycle> cycles;
  std::vector<float> audio;
  std::vector<int64_t> sampleFrame;  // absolute frame of every audio sample
  struct Event { int64_t frame; std::vector<int> bytes; };
  std::vector<Event> midi;
  int xruns = 0;
  std::vector<int64_t> xrunUs;  // when the server told of an xrun

  // The frame the server was processing at a monotonic time.
  int64_t FrameAt(int64_t us) const {
    auto it = std::upper_bound(cycles.begin(), cycles.end(), us,
                               [](int64_t t, const Cycle& c) { return t < c.us; });
    if (it == cycles.begin()) return cycles.empty() ? 0 : cycles.front().frame;
    --it;
    const int64_t into = (us - it->us) * rate / 1000000;
    return it->frame + std::min(into, it->frames);
  }
};

Capture ReadCapture(const std::string& prefix) {
  Capture c;
  std::ifstream cycles(prefix + ".cycles");
  std::string line;
  int64_t previous = -1, base = 0;
  while (std::getline(cycles, line)) {
    if (line.rfind("# rate", 0) == 0) {
      std::sscanf(line.c_str(), "# rate %d period %d", &c.rate, &c.period);
      continue;
    }
    long long frame, frames, us;
    if (std::sscanf(line.c_str(), "%lld %lld %lld", &frame, &frames, &us) != 3) continue;
    if (previous >= 0 && frame + base < previous - (1LL << 31)) base += 1LL << 32;  // wrapped
    previous = frame + base;
    c.cycles.push_back({frame + base, frames, us});
  }
  std::ifstream audio(prefix + ".f32", std::ios::binary);
  audio.seekg(0, std::ios::end);
  const auto bytes = static_cast<size_t>(audio.tellg());
  audio.seekg(0);
  c.audio.resize(bytes / sizeof(float));
  audio.read(reinterpret_cast<char*>(c.audio.data()), static_cast<std::streamsize>(c.audio.size() * sizeof(float)));
  c.sampleFrame.reserve(c.audio.size());
  for (const Cycle& cy : c.cycles)
    for (int64_t i = 0; i < cy.frames && c.sampleFrame.size() < c.audio.size(); ++i)
      c.sampleFrame.push_back(cy.frame + i);
  c.audio.resize(c.sampleFrame.size());
  std::ifstream midi(prefix + ".midi");
  while (std::getline(midi, line)) {
    std::istringstream s(line);
    Capture::Event e;
    s >> e.frame;
    for (int b; s >> b;) e.bytes.push_back(b);
    if (!e.bytes.empty()) c.midi.push_back(e);
  }
  std::ifstream xruns(prefix + ".xruns");
  while (std::getline(xruns, line)) {
    ++c.xruns;
    c.xrunUs.push_back(std::atoll(line.c_str()));
  }
  return c;
}

// Frames around which the server skipped: a cycle that began more than a period later than
// the frames counted since the previous one allow, or frames missing between two cycles.
std::vector<int64_t> SkippedCycles(const Capture& c) {
  std::vector<int64_t> skipped;
  const double periodUs = 1e6 * c.period / c.rate;
  for (size_t i = 1; i < c.cycles.size(); ++i) {
    const Cycle& a = c.cycles[i - 1];
    const Cycle& b = c.cycles[i];
    const double expectedUs = 1e6 * static_cast<double>(b.frame - a.frame) / c.rate;
    if (b.frame - a.frame != a.frames || static_cast<double>(b.us - a.us) - expectedUs > periodUs)
      skipped.push_back(b.frame);
  }
  return skipped;
}

// Stroke onsets in the audio between two frames: the energy of the first difference (which the
// strokes' attacks are full of and their decays are not) in hops of 16 frames jumps well above
// the most of the previous 256 frames; the onset is the first sample of that jump that stands
// out of what rang before.
std::vector<int64_t> Onsets(const Capture& c, int64_t fromFrame, int64_t toFrame) {
  constexpr int kHop = 16, kBack = 16, kRefractory = 960;  // 20 ms at 48 kHz
  const size_t n = c.audio.size();
  std::vector<float> hp(n, 0.0f);
  for (size_t i = 1; i < n; ++i) hp[i] = c.audio[i] - c.audio[i - 1];
  const size_t hops = n / kHop;
  std::vector<double> energy(hops, 0.0);
  for (size_t k = 0; k < hops; ++k)
    for (int i = 0; i < kHop; ++i) energy[k] += static_cast<double>(hp[k * kHop + i]) * hp[k * kHop + i];
  // What rings on softly between strokes wavers: a stroke is a tenth of the loudest at least.
  float loudest = 0;
  for (size_t i = 0; i < n; ++i)
    if (c.sampleFrame[i] >= fromFrame && c.sampleFrame[i] < toFrame) loudest = std::max(loudest, std::fabs(c.audio[i]));
  const float floor = std::max(1e-3f, 0.1f * loudest);
  std::vector<int64_t> onsets;
  int64_t lastSample = -kRefractory;
  for (size_t k = kBack; k < hops; ++k) {
    const int64_t frame = c.sampleFrame[k * kHop];
    if (frame < fromFrame || frame >= toFrame) continue;
    double before = 0;
    for (size_t j = k - kBack; j < k; ++j) before = std::max(before, energy[j]);
    // A stroke under the ringing of a higher one may add little to the difference's energy but
    // still jumps out of the level: the peak of the hop against the previous 512 frames.
    float level = 0, levelBefore = 0;
    for (size_t i = k * kHop; i < std::min(n, (k + 4) * kHop); ++i) level = std::max(level, std::fabs(c.audio[i]));
    for (size_t i = k >= 2 * kBack ? (k - 2 * kBack) * kHop : 0; i < k * kHop; ++i)
      levelBefore = std::max(levelBefore, std::fabs(c.audio[i]));
    const bool sharper = level >= floor && energy[k] >= 8 * before;
    const bool louder = level >= floor && level >= 3.0f * levelBefore;
    if (!sharper && !louder) continue;
    if (static_cast<int64_t>(k * kHop) - lastSample < kRefractory) continue;
    float tail = 0, peak = 0;
    for (size_t i = (k - kBack) * kHop; i < (k - 1) * kHop; ++i) tail = std::max(tail, std::fabs(hp[i]));
    // A rise in level is seen up to four hops ahead of the attack.
    for (size_t i = k * kHop; i < std::min(n, (k + 8) * kHop); ++i) peak = std::max(peak, std::fabs(hp[i]));
    const float threshold = std::max(0.1f * peak, 2.0f * tail);
    size_t at = k * kHop;
    for (size_t i = (k - 1) * kHop; i < std::min(n, (k + 8) * kHop); ++i)
      if (std::fabs(hp[i]) > threshold) { at = i; break; }
    onsets.push_back(c.sampleFrame[at]);
    lastSample = static_cast<int64_t>(at);
  }
  return onsets;
}

struct Match {
  double offset = 0;             // frames: heard minus due, the median
  std::vector<double> due;       // frames (due, in the .mid's time) of the matched onsets
  std::vector<double> error;     // frames, offset removed
  std::vector<int> expectedOf;   // matched: index into the expected onsets
  std::vector<size_t> heardOf;   // matched: index into the heard onsets
  std::vector<size_t> missing;   // expected onsets heard nowhere
  std::vector<int64_t> extra;    // heard with nothing due
  int reordered = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Matches in order: each due onset takes the next heard onset within the tolerance of where the
// offset puts it.
Match MatchInOrder(const std::vector<double>& expected, const std::vector<int64_t>& heard, double offset, double tolerance) {
  Match m;
  m.offset = offset;
  size_t j = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const double at = expected[i] + offset;
    while (j < heard.size() && static_cast<double>(heard[j]) < at - tolerance) m.extra.push_back(heard[j++]);
    if (j < heard.size() && std::fabs(static_cast<double>(heard[j]) - at) <= tolerance) {
      m.due.push_back(expected[i]);
      m.error.push_back(static_cast<double>(heard[j]) - at);
      m.expectedOf.push_back(static_cast<int>(i));
      m.heardOf.push_back(j);
      ++j;
    } else {
      m.missing.push_back(i);
    }
  }
  // Strokes after the last one due are another matter: the song was cut there (what sounds
  // after Stop is checked apart).
  while (j < heard.size() && !expected.empty() &&
         static_cast<double>(heard[j]) <= expected.back() + offset + tolerance)
    m.extra.push_back(heard[j++]);
  return m;
}

// The constant latency is not known beforehand: the offset that matches most onsets wins, then
// the median of its matches fixes it.
// Near is a window around a known offset (a stretch after a skipped cycle starts where the one
// before ended, give or take what the server skipped); 0: anywhere.
Match MatchOnsets(const std::vector<double>& expected, const std::vector<int64_t>& heard, double tolerance,
                  double known = 0, double near = 0) {
  Match best;
  size_t bestCount = 0;
  bool any = false;
  for (size_t j = 0; j < std::min<size_t>(heard.size(), 12); ++j)
    for (size_t i = 0; i < std::min<size_t>(expected.size(), 12); ++i) {
      const double candidate = static_cast<double>(heard[j]) - expected[i];
      if (near > 0 && std::fabs(candidate - known) > near) continue;
      const Match m = MatchInOrder(expected, heard, candidate, tolerance);
      if (!any || m.error.size() > bestCount) {
        best = m;
        bestCount = m.error.size();
        any = true;
      }
    }
  if (!any) return MatchInOrder(expected, heard, known, tolerance);
  std::vector<double> raw;
  for (size_t k = 0; k < best.error.size(); ++k) raw.push_back(best.error[k] + best.offset);
  return MatchInOrder(expected, heard, Median(raw), tolerance);
}

struct Stats {
  size_t count = 0;
  double p50 = 0, p99 = 0, max = 0, driftMsPerMin = 0;
};

Stats Summarize(const std::vector<double>& due, const std::vector<double>& error, int rate) {
  Stats s;
  s.count = error.size();
  if (error.empty()) return s;
  std::vector<double> a;
  for (double e : error) a.push_back(std::fabs(e));
  std::sort(a.begin(), a.end());
  s.p50 = a[a.size() / 2];
  s.p99 = a[std::min(a.size() - 1, static_cast<size_t>(std::ceil(0.99 * static_cast<double>(a.size()))) - 1)];
  s.max = a.back();
  // Least squares of error (ms) over time (minutes).
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(error.size());
  for (size_t i = 0; i < error.size(); ++i) {
    const double x = due[i] / rate / 60.0, y = error[i] * 1000.0 / rate;
    sx += x; sy += y; sxx += x * x; sxy += x * y;
  }
  const double den = n * sxx - sx * sx;
  s.driftMsPerMin = den > 0 ? (n * sxy - sx * sy) / den : 0;
  return s;
}

std::string Describe(const char* name, const Stats& s, int rate) {
  char line[256];
  const double f = 1000.0 / rate;
  std::snprintf(line, sizeof line,
                "%s_n=%zu %s_p50_ms=%.3f %s_p99_ms=%.3f %s_max_ms=%.3f %s_p50_frames=%.0f "
                "%s_p99_frames=%.0f %s_max_frames=%.0f %s_drift_ms_per_min=%.4f",
                name, s.count, name, s.p50 * f, name, s.p99 * f, name, s.max * f, name, s.p50, name,
                s.p99, name, s.max, name, s.driftMsPerMin);
  return line;
}

bool NearAny(double frame, const std::vector<int64_t>& marks, double window) {
  auto it = std::lower_bound(marks.begin(), marks.end(), static_cast<int64_t>(frame - window));
  return it != marks.end() && static_cast<double>(*it) <= frame + window;
}

struct Segment {
  int64_t playUs = 0, stopUs = 0, changeUs = 0;
  bool peer = false;  // a program that plays its file as soon as it starts, until killed
};

}  // namespace

int main(int argc, char** argv) {
  std::string midPath, prefix, logPath, label = "run";
  bool check = false, midiEvents = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--mid") midPath = v, ++i;
    else if (a == "--capture") prefix = v, ++i;
    else if (a == "--log") logPath = v, ++i;
    else if (a == "--label") label = v, ++i;
    else if (a == "--check") check = true;
    else if (a == "--midi-events") midiEvents = true;
  }
  if (midPath.empty() || prefix.empty()) {
    std::fprintf(stderr, "usage: velk_rt_analyze --mid SONG.mid --capture PREFIX [--log PLAY.log] "
                         "[--label NAME] [--check] [--midi-events]\n");
    return 2;
  }
  const std::vector<MidiNote> song = ReadMidiFile(midPath);
  const Capture cap = ReadCapture(prefix);
  if (cap.cycles.empty()) {
    std::fprintf(stderr, "analyze: %s: nothing captured\n", prefix.c_str());
    return 1;
  }
  const int rate = cap.rate;
  const double framesPerMs = rate / 1000.0;
  // An xrun may have made another client (the player) miss its cycle while the capture kept
  // its own: the frames it was told at count as skipped too.
  std::vector<int64_t> skipped = SkippedCycles(cap);
  for (int64_t us : cap.xrunUs) skipped.push_back(cap.FrameAt(us));
  std::sort(skipped.begin(), skipped.end());

  // The plays: from the log, or the whole capture (a peer that plays its file once).
  std::vector<Segment> segments;
  if (!logPath.empty()) {
    std::ifstream log(logPath);
    std::string word;
    long long us;
    std::string line;
    while (std::getline(log, line)) {
      std::istringstream s(line);
      if (!(s >> word >> us)) continue;
      if (word == "play") segments.push_back({us, 0, 0, false});
      else if (word == "stop" && !segments.empty()) segments.back().stopUs = us;
      else if (word == "change" && !segments.empty()) segments.back().changeUs = us;
    }
  } else {
    segments.push_back({cap.cycles.front().us, 0, 0, true});
  }

  std::vector<double> allDue, allError, keptDue, keptError;
  int slips = 0;
  double slipFrames = 0;
  size_t missing = 0, extra = 0, late = 0, excluded = 0, reordered = 0, sounding = 0;
  std::vector<double> changeLatencies;
  int changesLeftOut = 0;
  double offsetMs = 0;
  for (const Segment& seg : segments) {
    const int64_t playFrame = cap.FrameAt(seg.playUs);
    const int64_t stopFrame = seg.stopUs ? cap.FrameAt(seg.stopUs) : cap.cycles.back().frame;
    const int64_t changeFrame = seg.changeUs ? cap.FrameAt(seg.changeUs) : INT64_MAX;
    // Notes due before Stop, less what Stop may cut: the look-ahead and a margin.
    const double lengthMs = static_cast<double>(stopFrame - playFrame) / framesPerMs - 200;
    std::vector<double> expected;  // frames, in the .mid's time
    std::vector<MidiNote> expectedNotes;
    for (const MidiNote& n : song) {
      if (n.ms > lengthMs) break;
      if (!IsNoteOn(n.status, n.data2)) continue;
      // A peer starts playing as its ports appear, a moment before the capture connects them.
      if (seg.peer && n.ms < 1000) continue;
      if (midiEvents) {
        expectedNotes.push_back(n);
        expected.push_back(n.ms * framesPerMs);
      } else if (expected.empty() || n.ms * framesPerMs - expected.back() > 0.5 * framesPerMs) {
        expected.push_back(n.ms * framesPerMs);
      }
    }
    std::vector<int64_t> heard;
    std::vector<Capture::Event> heardEvents;
    if (midiEvents) {
      for (const Capture::Event& e : cap.midi)
        if (e.frame >= playFrame && e.frame < stopFrame && e.bytes.size() == 3 && IsNoteOn(static_cast<uint8_t>(e.bytes[0]), static_cast<uint8_t>(e.bytes[2]))) {
          heard.push_back(e.frame);
          heardEvents.push_back(e);
        }
    } else {
      heard = Onsets(cap, playFrame, std::min(stopFrame, changeFrame));
    }
    if (seg.changeUs) {
      // Only what was due before the change is the .mid's; the rest is looked at below.
      std::vector<double> before;
      for (double e : expected)
        if (e < static_cast<double>(changeFrame - playFrame)) before.push_back(e);
      expected.swap(before);
    }
    // Simultaneous MIDI events may come in any order; a tolerance of half a tick keeps them apart
    // from the next tick's, and their pitches are compared as a set per tick.
    const double tolerance = kMatchToleranceMs * framesPerMs;
    Match m = MatchOnsets(expected, heard, tolerance);
    // A skipped cycle may move the player's sound against the server's frames for good (the
    // synthesizer's clock counts the frames it rendered): each stretch between skipped cycles is
    // matched with its own offset, and the steps between them are reported as slips.
    std::vector<int64_t> cuts;
    for (int64_t f : skipped)
      if (f > playFrame && f < stopFrame && (cuts.empty() || f - cuts.back() > rate)) cuts.push_back(f);
    if (!cuts.empty()) {
      cuts.insert(cuts.begin(), playFrame);
      cuts.push_back(stopFrame);
      Match joined;
      joined.offset = m.offset;
      double previousOffset = m.offset;
      bool first = true;
      for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const double from = static_cast<double>(cuts[c]), to = static_cast<double>(cuts[c + 1]);
        std::vector<double> inStretch;
        std::vector<size_t> index;
        for (size_t i = 0; i < expected.size(); ++i)
          if (expected[i] + m.offset >= from && expected[i] + m.offset < to) {
            inStretch.push_back(expected[i]);
            index.push_back(i);
          }
        std::vector<int64_t> heardInStretch;
        std::vector<size_t> heardIndex;
        for (size_t h = 0; h < heard.size(); ++h)
          if (static_cast<double>(heard[h]) >= from - tolerance && static_cast<double>(heard[h]) < to - tolerance) {
            heardInStretch.push_back(heard[h]);
            heardIndex.push_back(h);
          }
        if (inStretch.empty()) {
          joined.extra.insert(joined.extra.end(), heardInStretch.begin(), heardInStretch.end());
          continue;
        }
        Match p = MatchOnsets(inStretch, heardInStretch, tolerance, previousOffset, 0.5 * rate);
        if (!first && std::fabs(p.offset - previousOffset) > kBlockFrames / 2) {
          ++slips;
          slipFrames += p.offset - previousOffset;
        }
        first = false;
        previousOffset = p.offset;
        for (size_t k = 0; k < p.error.size(); ++k) {
          joined.due.push_back(p.due[k]);
          joined.error.push_back(p.error[k]);  // against its stretch's offset
          joined.expectedOf.push_back(static_cast<int>(index[static_cast<size_t>(p.expectedOf[k])]));
          joined.heardOf.push_back(heardIndex[p.heardOf[k]]);
        }
        for (size_t i : p.missing) joined.missing.push_back(index[i]);
        joined.extra.insert(joined.extra.end(), p.extra.begin(), p.extra.end());
      }
      m = joined;
    }
    offsetMs = (m.offset - static_cast<double>(playFrame)) / framesPerMs;
    if (seg.peer) {
      // A peer is stopped by killing it: what it had not played yet is not missing.
      const int lastMatched = m.expectedOf.empty() ? -1 : m.expectedOf.back();
      while (!m.missing.empty() && static_cast<int>(m.missing.back()) > lastMatched) m.missing.pop_back();
      // Nor is what it played in the first second, which is left out.
      if (!expected.empty())
        m.extra.erase(std::remove_if(m.extra.begin(), m.extra.end(), [&](int64_t e) {
                        return static_cast<double>(e) < expected.front() + m.offset - tolerance;
                      }), m.extra.end());
    }
    if (midiEvents) {
      std::map<int64_t, std::multiset<int>> dueByTick, heardByTick;
      for (size_t k = 0; k < m.expectedOf.size(); ++k) {
        const MidiNote& n = expectedNotes[static_cast<size_t>(m.expectedOf[k])];
        const Capture::Event& e = heardEvents[m.heardOf[k]];
        dueByTick[std::llround(n.ms)].insert(n.status << 8 | n.data1);
        heardByTick[std::llround(n.ms)].insert(e.bytes[0] << 8 | e.bytes[1]);
      }
      for (const auto& [tick, due] : dueByTick)
        if (heardByTick[tick] != due) ++m.reordered;
      // Until Stop silences everything, a note sounds exactly as long as the song has it: the
      // notes held when Stop's first all-notes-off arrives are those the song holds then.
      // (Play silences everything too, before its first note: Stop's are the last ones.)
      std::vector<int64_t> silencing;
      for (const Capture::Event& e : cap.midi)
        if (e.frame >= playFrame && e.frame < stopFrame + rate / 2 && e.bytes.size() == 3 &&
            (e.bytes[0] & 0xF0) == 0xB0 && (e.bytes[1] == 123 || e.bytes[1] == 120))
          silencing.push_back(e.frame);
      int64_t silenced = stopFrame;
      for (auto it = silencing.rbegin(); it != silencing.rend() && *it >= silencing.back() - rate / 100; ++it)
        silenced = *it;
      std::map<int, int> heldHeard, heldDue;
      for (const Capture::Event& e : cap.midi) {
        if (e.frame < playFrame || e.frame >= silenced || e.bytes.size() != 3) continue;
        const int key = (e.bytes[0] & 0x0F) << 8 | e.bytes[1];
        if (IsNoteOn(static_cast<uint8_t>(e.bytes[0]), static_cast<uint8_t>(e.bytes[2]))) ++heldHeard[key];
        else if ((e.bytes[0] & 0xE0) == 0x80) heldHeard[key] = std::max(0, heldHeard[key] - 1);
      }
      for (const MidiNote& n : song) {
        if (n.ms * framesPerMs + m.offset >= static_cast<double>(silenced)) break;
        const int key = (n.status & 0x0F) << 8 | n.data1;
        if (IsNoteOn(n.status, n.data2)) ++heldDue[key];
        else if ((n.status & 0xE0) == 0x80) heldDue[key] = std::max(0, heldDue[key] - 1);
      }
      for (const auto& [key, count] : heldHeard)
        if (count > heldDue[key]) {
          std::fprintf(stderr, "%s: channel %d note %d held when the song has it ended\n", label.c_str(), key >> 8 & 15, key & 127);
          sounding += static_cast<size_t>(count - heldDue[key]);
        }
      // Each note-on has its note-off before Stop is over.
      std::map<int, int> open;
      for (const Capture::Event& e : cap.midi) {
        if (e.frame < playFrame || e.bytes.size() != 3) continue;
        const int key = (e.bytes[0] & 0x0F) << 8 | e.bytes[1];
        if (IsNoteOn(static_cast<uint8_t>(e.bytes[0]), static_cast<uint8_t>(e.bytes[2]))) ++open[key];
        else if ((e.bytes[0] & 0xE0) == 0x80 && open[key] > 0) --open[key];
        else if ((e.bytes[0] & 0xF0) == 0xB0 && (e.bytes[1] == 123 || e.bytes[1] == 120))
          for (auto& [k, v] : open) if ((k >> 8) == (e.bytes[0] & 0x0F)) v = 0;
      }
      for (const auto& [k, v] : open) sounding += static_cast<size_t>(v);
    }
    const bool verbose = std::getenv("VELK_RT_VERBOSE") != nullptr;
    for (size_t k = 0; k < m.error.size(); ++k) {
      const double heardAt = m.due[k] + m.offset + m.error[k];
      if (verbose)
        std::fprintf(stderr, "%s: due %.1f ms heard %+.0f frames%s\n", label.c_str(), m.due[k] / framesPerMs, m.error[k],
                     NearAny(heardAt, skipped, kAroundSkipS * rate) ? " (near a skipped cycle)" : "");
      allDue.push_back(m.due[k]);
      allError.push_back(m.error[k]);
      if (NearAny(heardAt, skipped, kAroundSkipS * rate)) {
        ++excluded;
        continue;
      }
      keptDue.push_back(m.due[k]);
      keptError.push_back(m.error[k]);
      if (std::fabs(m.error[k]) > kBlockFrames) ++late;
    }
    for (size_t i : m.missing) {
      if (NearAny(expected[i] + m.offset, skipped, kAroundSkipS * rate)) {
        ++excluded;
        continue;
      }
      ++missing;
      std::fprintf(stderr, "%s: not heard: the stroke due %.1f ms into the song\n", label.c_str(), expected[i] / framesPerMs);
    }
    for (int64_t e : m.extra) {
      if (NearAny(static_cast<double>(e), skipped, kAroundSkipS * rate)) {
        ++excluded;
        continue;
      }
      ++extra;
      std::fprintf(stderr, "%s: heard with nothing due: a stroke %.1f ms into the song\n", label.c_str(),
                   (static_cast<double>(e) - m.offset) / framesPerMs);
    }
    reordered += static_cast<size_t>(m.reordered);

    if (seg.changeUs) {
      // The first audible effect: the first stroke after the change that is not where the
      // unchanged song has it, or the first that the unchanged song has and is not heard.
      const std::vector<int64_t> after = Onsets(cap, changeFrame, stopFrame);
      std::vector<double> dueAfter;
      for (const MidiNote& n : song)
        if (IsNoteOn(n.status, n.data2) && n.ms * framesPerMs + m.offset >= static_cast<double>(changeFrame) - tolerance &&
            (dueAfter.empty() || n.ms * framesPerMs - dueAfter.back() > 0.5 * framesPerMs))
          dueAfter.push_back(n.ms * framesPerMs);
      double effect = -1;
      bool movedStroke = false;
      size_t j = 0;
      for (double due : dueAfter) {
        const double at = due + m.offset;  // the offset counts from the server's frame 0
        if (at < static_cast<double>(changeFrame)) {
          while (j < after.size() && static_cast<double>(after[j]) < at + kChangeToleranceMs * framesPerMs) ++j;
          continue;
        }
        if (j < after.size() && static_cast<double>(after[j]) < at - kChangeToleranceMs * framesPerMs) {
          effect = static_cast<double>(after[j]);
          movedStroke = true;
          break;
        }
        if (j < after.size() && std::fabs(static_cast<double>(after[j]) - at) <= kChangeToleranceMs * framesPerMs) {
          ++j;
          continue;
        }
        effect = at;
        break;
      }
      // A skipped cycle between the change and its effect would be measured with it.
      const bool disturbed = NearAny(static_cast<double>(changeFrame), skipped, kAroundSkipS * rate);
      if (disturbed) ++changesLeftOut;
      else if (effect >= 0) changeLatencies.push_back((effect - static_cast<double>(changeFrame)) / framesPerMs);
      if (verbose)
        std::fprintf(stderr, "%s: change %.1f ms into the song, first effect %.1f ms after it (%s%s)\n", label.c_str(),
                     (static_cast<double>(changeFrame) - m.offset) / framesPerMs,
                     (effect - static_cast<double>(changeFrame)) / framesPerMs, movedStroke ? "a stroke moved" : "a stroke missing", disturbed ? ", near a skipped cycle: left out" : "");
    }

    // Nothing sounds on after Stop: from half a second after it on, the audio has died away to 60 dB
    // below the loudest stroke, and no stroke starts after the last note handed over.
    if (seg.stopUs && !midiEvents) {
      float loudest = 0, after = 0;
      size_t counted = 0;
      for (size_t i = 0; i < cap.audio.size(); ++i) {
        const int64_t f = cap.sampleFrame[i];
        if (f >= playFrame && f < stopFrame) loudest = std::max(loudest, std::fabs(cap.audio[i]));
        if (f >= stopFrame + rate / 2 && f < stopFrame + rate * 3 / 2) {
          after = std::max(after, std::fabs(cap.audio[i]));
          ++counted;
        }
      }
      if (counted == 0) {
        std::fprintf(stderr, "%s: the capture ends too soon after Stop to hear the silence\n", label.c_str());
        ++sounding;
      } else if (after > loudest * 1e-3f) {
        std::fprintf(stderr, "%s: still sounding half a second after Stop: %.1f dB below the loudest\n",
                     label.c_str(), 20 * std::log10(after / loudest));
        ++sounding;
      }
      const std::vector<int64_t> late = Onsets(cap, stopFrame + rate / 10, stopFrame + rate * 3 / 2);
      if (!late.empty()) {
        std::fprintf(stderr, "%s: %zu strokes start after Stop\n", label.c_str(), late.size());
        sounding += late.size();
      }
    }
  }

  const Stats all = Summarize(allDue, allError, rate);
  const Stats kept = Summarize(keptDue, keptError, rate);
  std::printf("figures: label=%s rate=%d period=%d notes=%zu missing=%zu extra=%zu late=%zu "
              "reordered=%zu sounding_after_stop=%zu slips=%d slip_frames=%.0f skipped_cycles=%zu excluded=%zu xruns=%d "
              "play_to_sound_ms=%.2f %s %s",
              label.c_str(), rate, cap.period, allError.size() + missing, missing, extra, late,
              reordered, sounding, slips, slipFrames, skipped.size(), excluded, cap.xruns, offsetMs,
              Describe("all", all, rate).c_str(), Describe("kept", kept, rate).c_str());
  if (!changeLatencies.empty()) {
    std::sort(changeLatencies.begin(), changeLatencies.end());
    double sum = 0;
    for (double l : changeLatencies) sum += l;
    std::printf(" change_left_out=%d", changesLeftOut);
    std::printf(" change_n=%zu change_min_ms=%.1f change_median_ms=%.1f change_mean_ms=%.1f change_max_ms=%.1f",
                changeLatencies.size(), changeLatencies.front(), changeLatencies[changeLatencies.size() / 2],
                sum / static_cast<double>(changeLatencies.size()), changeLatencies.back());
  }
  std::printf("\n");
  if (!skipped.empty())
    std::fprintf(stderr, "%s: the server skipped %zu cycles; %zu notes within %.1f s of one are "
                         "left out of the check (kept_* figures)\n",
                 label.c_str(), skipped.size(), excluded, kAroundSkipS);
  if (!check) return 0;
  const bool ok = missing == 0 && extra == 0 && late == 0 && reordered == 0 && sounding == 0 && kept.count > 0;
  if (!ok)
    std::fprintf(stderr, "%s: FAILED: %zu missing, %zu extra, %zu late beyond %d frames, %zu reordered, "
                         "%zu held too long or sounding after Stop, %zu checked\n",
                 label.c_str(), missing, extra, late, kBlockFrames, reordered, sounding, kept.count);
  return ok ? 0 : 1;
}
