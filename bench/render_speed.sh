#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# velk-render's speed: one hour of sixteen tracks at tempo 400 to .mid, and a WAV rendered by
# velk-render against `fluidsynth -F` on the same .mid with the same soundfont, in one run.
# Usage: bench/render_speed.sh [BUILD_DIR]   (a Release build; needs the fluidsynth program)
set -euo pipefail
build=${1:-build-rel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render=$build/tools/velk-render/velk-render
soundfont=${VELK_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
"$build/bench/make_bench_song" "$work/busy.vel"

# Median wall time of five runs of a command, in seconds.
median() {
  local times=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}

mid=$(median "$render" "$work/busy.vel" -o "$work/hour.mid" --seed 1 --seconds 3600)
echo "one hour, 16 tracks, tempo 400 to .mid: $(printf %.3f "$mid") s ($(stat -c %s "$work/hour.mid") bytes)"

"$render" "$work/busy.vel" -o "$work/minute.mid" --seed 1 --seconds 60
ours=$(median "$render" "$work/busy.vel" -o "$work/ours.wav" --seed 1 --seconds 60)
theirs=$(median fluidsynth -ni -q -g 0.4 -r 44100 -F "$work/theirs.wav" "$soundfont" "$work/minute.mid")
echo "one minute to .wav: velk-render $(printf %.3f "$ours") s, fluidsynth -F $(printf %.3f "$theirs") s," \
     "ratio $(echo "$ours / $theirs" | bc -l | xargs printf %.2f)"
