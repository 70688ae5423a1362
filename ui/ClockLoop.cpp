// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ClockLoop.h"

#include <string_view>

#include "midi/JackMidiOutput.h"

namespace velk {
namespace {

struct Client {
  bool jack = false;
  std::string_view name;  // "" when the name names no client
};

Client ClientOf(std::string_view device) {
  Client client;
  const std::string_view prefix = kJackDevicePrefix;
  if (device.substr(0, prefix.size()) == prefix) {
    client.jack = true;
    device.remove_prefix(prefix.size());
  }
  // JACK forbids ':' in a client's name; ALSA names carry one between client and port.
  const size_t colon = device.find(':');
  if (colon != std::string_view::npos && colon > 0) client.name = device.substr(0, colon);
  return client;
}

}  // namespace

bool SameMidiClient(const std::string& output, const std::string& input) {
  const Client out = ClientOf(output);
  const Client in = ClientOf(input);
  return !out.name.empty() && out.jack == in.jack && out.name == in.name;
}

}  // namespace velk
