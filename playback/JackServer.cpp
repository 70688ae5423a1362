// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/JackServer.h"

#include <jack/jack.h>

namespace velk {

int JackServerSampleRate() {
  jack_status_t status{};
  // Opens a short-lived probe client with JackNoStartServer, so no server is ever launched; a
  // failed open means none runs and gives 0.
  jack_client_t* client = jack_client_open("velk-probe", JackNoStartServer, &status);
  if (client == nullptr) return 0;
  const int rate = static_cast<int>(jack_get_sample_rate(client));
  // The probe closes once the rate is read.
  jack_client_close(client);
  return rate;
}

}  // namespace velk
