// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/AlsaInput.h"

#include <alsa/asoundlib.h>

#include <cerrno>

#include "midi/MidiInput.h"

namespace velk {
namespace {

// Events read in one go, so that the sequencer's lock is never held for long.
constexpr int kBatch = 256;

}  // namespace

// ListAlsaPorts keeps a port only when it has both capabilities, readable and open to
// subscription.
std::vector<AlsaPort> ListAlsaInputSources() {
  return ListAlsaPorts(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
}

std::unique_ptr<AlsaInput> AlsaInput::Open() {
  // The constructor is private, hence new rather than make_unique.
  std::unique_ptr<AlsaInput> input(new AlsaInput);
  if (!VelkAlsaClient(&input->client_)) return nullptr;
  std::lock_guard<std::mutex> lock(*input->client_.mutex);
  const int port = snd_seq_create_simple_port(
      input->client_.seq, kOwnInputPortName, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  // port_ stays -1 here, so the destructor returns before touching the client's lock.
  if (port < 0) return nullptr;
  input->port_ = port;
  // Ports that go away are announced: the source VELK connected is among them.
  snd_seq_connect_from(input->client_.seq, input->port_, SND_SEQ_CLIENT_SYSTEM,
                       SND_SEQ_PORT_SYSTEM_ANNOUNCE);
  return input;
}

AlsaInput::~AlsaInput() {
  if (port_ < 0) return;
  std::lock_guard<std::mutex> lock(*client_.mutex);
  Disconnect();
  snd_seq_delete_simple_port(client_.seq, port_);
}

std::vector<pollfd> AlsaInput::PollDescriptors() {
  std::lock_guard<std::mutex> lock(*client_.mutex);
  // The count comes first so the vector fits; an error from the fill leaves it empty.
  std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(client_.seq, POLLIN)));
  const int n = snd_seq_poll_descriptors(client_.seq, fds.data(),
                                         static_cast<unsigned>(fds.size()), POLLIN);
  fds.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return fds;
}

void AlsaInput::Disconnect() {
  // The stored addresses and name are reset even when nothing was subscribed.
  if (sourceClient_ >= 0) snd_seq_disconnect_from(client_.seq, port_, sourceClient_, sourcePort_);
  sourceClient_ = sourcePort_ = -1;
  source_.clear();
}

std::string AlsaInput::Connect(const std::string& source) {
  AlsaPort found;
  // The lookup comes before the lock: ListAlsaInputSources takes the same non-recursive mutex
  // through ListAlsaPorts. On duplicate names the last match wins.
  if (!source.empty()) {
    for (const AlsaPort& p : ListAlsaInputSources())
      if (p.name == source) found = p;
    if (found.client < 0) return "The MIDI source " + source + " is not there any more.";
  }
  std::lock_guard<std::mutex> lock(*client_.mutex);
  // The old subscription is undone before connecting, so a failed connect leaves no source at all.
  Disconnect();
  if (source.empty()) return {};
  if (snd_seq_connect_from(client_.seq, port_, found.client, found.port) < 0)
    return "VELK could not connect " + source + " to \"" + kOwnInputPortName + "\".";
  sourceClient_ = found.client;
  sourcePort_ = found.port;
  source_ = source;
  return {};
}

AlsaInput::ReadResult AlsaInput::Read(const std::function<void(std::span<const uint8_t>)>& bytes) {
  ReadResult result;
  // The lock is held for the whole batch, including each call to bytes.
  std::lock_guard<std::mutex> lock(*client_.mutex);
  // A fetch only when the poll found something waiting (the client blocks on reads): after the
  // first event, only what alsa-lib has already taken in is read.
  for (int i = 0; i < kBatch; ++i) {
    // The first fetch may block, so the caller polls first. Later fetches happen only while
    // alsa-lib already holds input.
    if (i > 0 && snd_seq_event_input_pending(client_.seq, 0) <= 0) return result;
    snd_seq_event_t* ev = nullptr;
    const int got = snd_seq_event_input(client_.seq, &ev);
    // -ENOSPC marks lost input. It is flagged, the slot still counts toward the batch, and reading
    // goes on.
    if (got == -ENOSPC) {
      result.overrun = true;
      continue;
    }
    if (got < 0 || !ev) return result;
    switch (ev->type) {
      case SND_SEQ_EVENT_PORT_EXIT:
      case SND_SEQ_EVENT_CLIENT_EXIT: {
        const snd_seq_addr_t& gone = ev->data.addr;
        // A client exit matches any port of the source's client; a port exit only the source's own
        // port.
        if (gone.client == sourceClient_ &&
            (ev->type == SND_SEQ_EVENT_CLIENT_EXIT || gone.port == sourcePort_)) {
          result.sourceGone = source_;
          result.connectionGone = true;
          sourceClient_ = sourcePort_ = -1;
          source_.clear();
        }
        break;
      }
      case SND_SEQ_EVENT_PORT_UNSUBSCRIBED: {
        const snd_seq_connect_t& c = ev->data.connect;
        // Only unsubscriptions from "VELK input" count. Any sender sets connectionGone; sourceGone
        // is set only for VELK's own source, which is then forgotten.
        if (c.dest.client != client_.id || c.dest.port != port_) break;
        result.connectionGone = true;
        if (c.sender.client == sourceClient_ && c.sender.port == sourcePort_) {
          result.sourceGone = source_;
          sourceClient_ = sourcePort_ = -1;
          source_.clear();
        }
        break;
      }
      // Every other event goes to bytes, even when Of gives an empty span for it.
      default: bytes(eventBytes_.Of(*ev));
    }
  }
  // Reached only after a full batch; more tells the caller to read again without polling.
  result.more = snd_seq_event_input_pending(client_.seq, 0) > 0;
  return result;
}

}  // namespace velk
