# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the real-time bench and its short form: a JACK server of our own on the dummy
# driver, which every client of this shell finds by name and nobody else's uses. No client may
# start a server by itself.

export JACK_NO_START_SERVER=1
jack_server_pid=""

# start_jack_server NAME PERIOD LOGFILE: starts jackd at 48 kHz and waits until it answers.
start_jack_server() {
  local name=$1 period=$2 log=$3
  export JACK_DEFAULT_SERVER=$name
  jackd -n "$name" -d dummy -r 48000 -p "$period" >"$log" 2>&1 &
  jack_server_pid=$!
  for _ in $(seq 100); do
    if jack_lsp >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$jack_server_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "jackd did not start:" >&2
  cat "$log" >&2
  return 1
}

stop_jack_server() {
  if [[ -n $jack_server_pid ]]; then
    kill "$jack_server_pid" 2>/dev/null || true
    wait "$jack_server_pid" 2>/dev/null || true
    jack_server_pid=""
  fi
}
