#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# jalv_test.sh CAPTURE_CLIENT [COMPOSITION [SEED]]: the LV2 plugin as lilv finds it (the installed
# one, unless LV2_PATH says otherwise) in Debian's jalv, on a JACK dummy server of this test's own.
# jalv restores a session's state holding the composition's bytes and the seed, as a host reopening
# a session does; a JACK timebase master at the song's tempo rolls the transport for a few seconds,
# then stops it; the capture client (bench/realtime's velk_rt_capture) records the plugin's MIDI
# output. The recording must be what velk-render writes for the same file and seed, event for
# event, each within a period of its tick's time, and the stop must end every note.
set -euo pipefail
capture_client=$1
composition=${2:-/usr/share/velk/examples/e-flat-groove.vel}
seed=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
seconds=4 period=1024 rate=48000  # jack_server.sh runs the server at 48 kHz
for tool in jalv jackd jack_transport velk-render; do
  command -v "$tool" >/dev/null || { echo "jalv test: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
source "$here/../../bench/realtime/jack_server.sh"

work=$(mktemp -d)
pids=()
# Ends a process: asked first, forced after two seconds.
end_process() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 20); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  for p in "${pids[@]}"; do end_process "$p"; done
  stop_jack_server
  if [[ -n ${VELK_KEEP_JALV:-} ]]; then echo "jalv test: files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT
fail() {
  echo "jalv test: $*" >&2
  for log in jackd.log capture.log jalv.log transport.log; do
    [[ -s $work/$log ]] && { echo "--- $log" >&2; tail -n 20 "$work/$log" >&2; }
  done
  exit 1
}
# wait_for FILE REGEX SECONDS
wait_for() {
  for _ in $(seq $((10 * $3))); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

velk-render "$composition" -o "$work/song.mid" --seed "$seed" --seconds $((seconds + 10)) 2>/dev/null \
  || fail "velk-render cannot render $composition"
od -An -v -tu1 "$work/song.mid" >"$work/song.bytes"
bpm=$(awk -v want=bpm -f "$here/jalv_check.awk" "$work/song.bytes")

# A session's state as a host saves it: the composition's bytes (an atom:Chunk) and the seed (an
# atom:Int). No port values: the seed port keeps its default, so the state's seed must be the one
# that plays.
mkdir "$work/state"
cat >"$work/state/state.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .

<>
	a pset:Preset ;
	lv2:appliesTo <urn:velk:plugin> ;
	state:state [
		<urn:velk:plugin#compositionBytes> "$(base64 -w0 "$composition")"^^xsd:base64Binary ;
		<urn:velk:plugin#seed> "$seed"^^xsd:int
	] .
EOF

# play ATTEMPT: one run of jalv from the session's state, recorded; 0 when the recording is right.
play() {
  local out=$work/$1 capture_pid p
  mkdir "$out"
  "$capture_client" --name velk-jalv-capture --out "$out/capture" --midi '^velk-jalv:' \
    >"$out/capture.out" 2>"$work/capture.log" &
  capture_pid=$!
  pids+=("$capture_pid")
  wait_for "$out/capture.out" "capture: ready" 10 || fail "the capture client did not start"

  # jalv's console reads commands until its input ends, and jack_transport too: each reads a pipe
  # this script keeps open.
  mkfifo "$out/jalv.in" "$out/transport.in"
  exec 3<>"$out/jalv.in" 4<>"$out/transport.in"
  jalv -n velk-jalv -x -l "$work/state" <"$out/jalv.in" >"$work/jalv.log" 2>&1 &
  pids+=("$!")
  wait_for "$work/capture.log" "connected velk-jalv:midi_out" 20 || fail "jalv's MIDI output did not appear"
  jack_transport <"$out/transport.in" >"$work/transport.log" 2>&1 &
  pids+=("$!")

  # The timebase master gives the host's tempo (time:Position's beats per minute), which the
  # plugin follows by default; the transport rolls from frame 0, then stops, and the stop's
  # note-offs come.
  printf 'master\ntempo %s\nlocate 0\nplay\n' "$bpm" >&4
  sleep "$seconds"
  printf 'stop\n' >&4
  sleep 0.5
  for p in "${pids[@]}"; do end_process "$p"; done
  pids=()
  exec 3>&- 4>&-
  awk -v rate="$rate" -v period="$period" -v min_ms=$(((seconds - 1) * 1000)) \
    -f "$here/jalv_check.awk" "$work/song.bytes" "$out/capture.midi" && return 0
  # A cycle jalv missed (an xrun on a busy machine) is a jump of the host's transport, which
  # restarts the music as a relocation does: that is no fault of the plugin, so it plays again.
  grep -q 'xruns=0 ' "$out/capture.out" && fail "the recording differs"
  echo "jalv test: $(tail -n 1 "$out/capture.out" | sed 's/^capture: //'), played again"
  return 1
}

start_jack_server "velk-jalv-$$" "$period" "$work/jackd.log" || fail "no JACK server"
for attempt in 1 2 3; do
  play "$attempt" && exit 0
done
fail "xruns in every play"
