#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/playalong/run.sh [MINUTES_FOR_CLOCK [BUILD_DIR]]: the play-along bench (see
# bench/README.md). On a JACK dummy server of its own (48 kHz, period 256) velk_playalong_bench
# runs VELK headless and a test client that plays into VELK:in and records VELK:out: chords to the
# first fitting note at tempo 90 and 400, a learned knob to its effect, MIDI clock followed for
# MINUTES (5) minutes, and seed capture of a table of phrases. Prints the table of figures.
# VELK_PLAYALONG_ARGS: more options for the program (--chord-seconds S, --turns N, --only NAME).
set -euo pipefail
minutes=${1:-5}
build=${2:-build-rel}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/$build/bench/playalong/velk_playalong_bench
[[ -x $bench ]] || { echo "missing $bench: build $build first" >&2; exit 2; }
command -v jackd >/dev/null || { echo "jackd is not installed (scripts/setup.sh)" >&2; exit 2; }
source "$root/bench/realtime/jack_server.sh"

work=$(mktemp -d /tmp/velk-playalong.XXXXXX)
trap stop_jack_server EXIT
echo "work folder: $work"
# JACK keeps a few servers at a time; on a machine whose tests start servers of their own, wait.
for attempt in $(seq 30); do
  start_jack_server "velk-playalong-$$" 256 "$work/jackd.log" 2>/dev/null && break
  [[ $attempt == 30 ]] && { cat "$work/jackd.log" >&2; exit 1; }
  sleep 2
done
# shellcheck disable=SC2086
"$bench" --minutes "$minutes" ${VELK_PLAYALONG_ARGS:-} 2> >(tee "$work/stderr.txt" >&2) | tee "$work/table.md"
stop_jack_server
echo "jackd reported $(grep -ci xrun "$work/jackd.log" || true) xrun lines"
