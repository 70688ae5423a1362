/*
 * Renders a finished song to a 16-bit stereo PCM WAV through an offline FluidSynth device. The
 * header is written first with sizes fixed up front from the song's end tick plus the release
 * time. Audio then follows in fixed chunks, each message being scheduled on the synthesizer before
 * the chunk that reaches its time is rendered. A failed write removes the partial file and reports
 * "Can't write PATH".
 */
#include "tools/velk-render/WavRenderer.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "playback/FluidSynthDevice.h"

namespace velk {
namespace {

// Little-endian, as WAV requires: low byte first.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the four bytes come out least significant first.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 44-byte header whose sizes come from frames. At 4 bytes a frame, 44100 frames give a data size
// of 176400 and a RIFF size of 176436, which counts everything after the RIFF size field.
std::vector<uint8_t> WavHeader(uint32_t frames) {
  const uint32_t rate = FluidSynthDevice::kSampleRate, channels = 2, bytesPerFrame = 4;
  const uint32_t dataBytes = frames * bytesPerFrame;
  std::vector<uint8_t> h = {'R', 'I', 'F', 'F'};
  Put32(h, 36 + dataBytes);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, channels);
  Put32(h, rate);
  Put32(h, rate * bytesPerFrame);
  Put16(h, bytesPerFrame);
  Put16(h, 16);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  Put32(h, dataBytes);
  return h;
}

}  // namespace

bool RenderWav(const RenderedSong& song, const std::string& path,
               const std::function<void(double)>& progress, std::string* problem) {
  std::unique_ptr<FluidSynthDevice> synth = FluidSynthDevice::OpenOffline(problem);
  if (!synth) return false;

  const double msPerTick = song.speed;
  const double totalMs = static_cast<double>(song.endTick) * msPerTick + kReleaseSeconds * 1000;
  // Keeps frames * 4 and 36 + dataBytes within 32 bits.
  const double maxFrames = 0xFFFFFFFFu / 4.0 - 64;  // what a WAV's 32-bit sizes can describe
  double wantFrames = totalMs * FluidSynthDevice::kSampleRate / 1000.0;
  if (wantFrames > maxFrames) {
    *problem = "The song is too long for a WAV file (more than 6 hours).";
    return false;
  }
  const uint32_t frames = static_cast<uint32_t>(wantFrames);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *problem = "Can't write " + path;
    return false;
  }
  const std::vector<uint8_t> header = WavHeader(frames);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();

  for (const TimedMessage& m : song.programs) synth->SendNow(m.status, m.data1, m.data2);
  // Messages are handed over a second ahead of their time, as the player would.
  size_t next = 0;
  // Closing note-offs come at endTick, after every note, so appending them keeps the list in time
  // order. The scheduling loop depends on that order.
  std::vector<TimedMessage> messages = song.notes;
  messages.insert(messages.end(), song.closing.begin(), song.closing.end());
  constexpr int kChunkFrames = 4410;  // 100 ms
  std::vector<int16_t> audio(2 * kChunkFrames);
  for (uint32_t done = 0; ok && done < frames;) {
    // Schedules every message due before one second past the end of this chunk.
    const double horizonMs = (done + kChunkFrames) * 1000.0 / FluidSynthDevice::kSampleRate + 1000;
    while (next < messages.size() && messages[next].tick * msPerTick < horizonMs) {
      const TimedMessage& m = messages[next++];
      synth->Schedule(static_cast<double>(m.tick) * msPerTick, m.status, m.data1, m.data2);
    }
    const int n = static_cast<int>(std::min<uint32_t>(kChunkFrames, frames - done));
    synth->RenderS16(audio.data(), n);
    // Each frame is two int16 samples, so 4 bytes. A short write clears ok and ends the loop.
    ok = std::fwrite(audio.data(), 4, static_cast<size_t>(n), f) == static_cast<size_t>(n);
    done += static_cast<uint32_t>(n);
    if (progress) progress(static_cast<double>(done) / frames);
  }
  // fclose flushes buffered data, so its failure is a write failure too.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    *problem = "Can't write " + path;
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace velk
