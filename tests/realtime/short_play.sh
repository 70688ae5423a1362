#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# short_play.sh BENCH_DIR VELK_RENDER [SECONDS]: the real-time bench's short form. VELK plays a
# composition of sharp strokes for SECONDS (30) on a JACK dummy server of this test's own,
# through the built-in synthesizer and through "JACK: VELK out"; a capture client records it. Every note velk-render writes for the same file and seed must be heard, in
# order, within one synthesizer block (64 frames) of its due time once the constant latency is
# removed, and nothing may sound on after Stop. Correctness, not speed: notes near cycles that a
# busy machine made the server skip are left out of the check and counted, and a path that fails
# is played again, up to three times, as a dummy server that skips many cycles can still mislead
# the onset matching now and then; a fault fails every time. Exit 77 (skipped) when jackd is not installed.
set -euo pipefail
bench=$1 render=$2 seconds=${3:-30}
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 77; }
# Leaks in the audio libraries are not what this test is about.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
source "$(dirname "$0")/../../bench/realtime/jack_server.sh"

work=$(mktemp -d)
capture_pid=""
cleanup() {
  [[ -n $capture_pid ]] && kill "$capture_pid" 2>/dev/null || true
  stop_jack_server
  if [[ -n ${VELK_KEEP_CAPTURE:-} ]]; then echo "captures kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

seed=11
"$bench/velk_rt_song" "$work/song.vel" 140 3
"$render" "$work/song.vel" -o "$work/song.mid" --seed "$seed" --seconds $((seconds + 10)) 2>/dev/null
start_jack_server "velk-ci-$$" 256 "$work/jackd.log"

# play_and_check LABEL DEVICE AUDIO_PORTS MIDI_PORTS [ANALYZE OPTIONS]
play_and_check() {
  local label=$1 device=$2 audio=$3 midi=$4
  shift 4
  "$bench/velk_rt_capture" --name "velk-ci-capture" --out "$work/$label" --audio "$audio" \
    --midi "$midi" >/dev/null &
  capture_pid=$!
  "$bench/velk_rt_play" "$work/song.vel" --seed "$seed" --seconds "$seconds" \
    --device "$device" --log "$work/$label.log"
  sleep 2  # the silence after Stop
  kill "$capture_pid"
  wait "$capture_pid"
  capture_pid=""
  "$bench/velk_rt_analyze" --mid "$work/song.mid" --capture "$work/$label" \
    --log "$work/$label.log" --label "$label" --check "$@"
}

# check LABEL ...: play_and_check, up to three times while it fails.
check() {
  local label=$1
  shift
  play_and_check "$label" "$@" && return 0
  echo "$label: failed; playing it again"
  play_and_check "$label-2" "$@" && return 0
  echo "$label: failed again; playing it a last time"
  play_and_check "$label-3" "$@"
}

check synth "" '^VELK synthesizer:' '$^'
"$bench/velk_rt_play" --list | grep -qx 'JACK: VELK out' || {
  echo 'VELK does not offer "JACK: VELK out" while a JACK server runs'
  exit 1
}
check jack-midi "JACK: VELK out" '$^' '^VELK:out$' --midi-events
