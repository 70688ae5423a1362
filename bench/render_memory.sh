#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# velk-render's peak memory against the length of the song: sixteen busy tracks at tempo 400 to
# .mid for one minute and for ten hours, then to .wav for one minute and for ten minutes. Streaming
# keeps the peak flat; a figure that grows with the length means something is held back.
# Usage: bench/render_memory.sh [BUILD_DIR]   (needs GNU time, /usr/bin/time)
set -euo pipefail
build=${1:-build-rel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render=$build/tools/velk-render/velk-render
"$build/bench/make_bench_song" "$work/busy.vel"

# Peak resident memory (KiB), wall time and output size of one render.
measure() {
  local what=$1 out=$2 seconds=$3
  /usr/bin/time -f '%M %e' -o "$work/time" "$render" "$work/busy.vel" -o "$work/$out" --seed 1 \
    --seconds "$seconds" 2>/dev/null
  read -r kib wall <"$work/time"
  printf '%-20s peak RSS %7d KiB  %8.2f s  %12d bytes\n' "$what" "$kib" "$wall" \
    "$(stat -c %s "$work/$out")"
  rm -f "$work/$out"
}

measure "1 minute to .mid" minute.mid 60
measure "10 hours to .mid" hours.mid 36000
measure "1 minute to .wav" minute.wav 60
measure "10 minutes to .wav" ten.wav 600
