#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/window/run.sh [SECONDS [BUILD_DIR [ROUNDS]]]: what the window costs to watch (see
# bench/README.md). On an X server and a JACK dummy server of its own, the window plays sixteen
# busy tracks at tempo 400 through the built-in synthesizer for SECONDS (30), then the fluidsynth
# program plays the .mid velk-render writes for the same file, with the same soundfont, into the
# same server; ROUNDS (3) times, alternating. Then the window stays open, stopped, for SECONDS.
# Each figure is the process's CPU time (utime + stime from /proc) over the play but its first
# and last seconds, as a percentage of one core. Prints every round, the medians and the ratio.
# VELK_WINDOW_DISPLAY: the X display number to use (93). VELK_WINDOW_HEADLESS=1 also measures
# velk_rt_play (the same playing without a window) each round, to show the window's own share.
set -euo pipefail
seconds=${1:-30}
build=${2:-build-rel}
rounds=${3:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
velk=$root/$build/app/velk
render=$root/$build/tools/velk-render/velk-render
song_maker=$root/$build/bench/make_bench_song
headless=$root/$build/bench/realtime/velk_rt_play
for tool in "$velk" "$render" "$song_maker"; do
  [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 2; }
done
for program in jackd fluidsynth Xvfb openbox xdotool; do
  command -v $program >/dev/null || { echo "$program is not installed" >&2; exit 2; }
done
source "$root/bench/realtime/jack_server.sh"
soundfont=${VELK_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
display=:${VELK_WINDOW_DISPLAY:-93}

work=$(mktemp -d /tmp/velk-window.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  stop_jack_server
}
trap cleanup EXIT
echo "work folder: $work"

"$song_maker" "$work/song.vel"
"$render" "$work/song.vel" -o "$work/song.mid" --seed 7 --seconds $((seconds + 30)) 2>/dev/null

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
start_jack_server "velk-window-$$" 256 "$work/jackd.log"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# cpu PID LENGTH: CPU % of one core over LENGTH seconds but the first and last.
cpu() {
  local pid=$1 length=$2 t0 t1 c0 c1
  sleep 1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
  sleep "$((length - 2))"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
  echo "scale=2; 100 * ($c1 - $c0) / $ticks / ($t1 - $t0)" | bc
}
jack_client_up() { jack_lsp 2>/dev/null | grep -q "^$1"; }

# window MODE: opens the song in the window and measures it playing (MODE play) or stopped.
window() {
  local mode=$1 pid wid figure
  "$velk" "$work/song.vel" >>"$work/velk.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  wid=$(xdotool search --sync --onlyvisible --name 'song.vel' | head -1)
  sleep 2  # laid out and idle
  if [[ $mode == play ]]; then
    # The built-in synthesizer opens on the first Play and joins the server.
    # A window that plays sixteen tracks takes far more than 5 % of a core; a port left by the
    # last round's window would not tell.
    local playing=0
    for _ in 1 2 3; do
      xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
      xdotool key space
      for _ in $(seq 30); do jack_client_up 'VELK synthesizer:' && break; sleep 0.1; done
      if (($(echo "$(cpu "$pid" 3) > 5" | bc))); then playing=1; break; fi
    done
    ((playing)) || { echo "the window did not start playing" >&2; exit 1; }
  fi
  figure=$(cpu "$pid" "$seconds")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # The server lets the window's ports go before the next round looks for them.
  for _ in $(seq 50); do jack_client_up 'VELK synthesizer:' || break; sleep 0.1; done
  echo "$figure"
}

peer() {
  local pid figure
  fluidsynth -q -i -n -a jack -j -r 48000 -g 0.4 -o audio.jack.id=velk-peer \
    "$soundfont" "$work/song.mid" >"$work/peer.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  figure=$(cpu "$pid" "$seconds")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$figure"
}

without_window() {
  local pid figure
  "$headless" "$work/song.vel" --seed 7 --seconds $((seconds + 3)) >>"$work/headless.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  sleep 2  # its warm-up play
  figure=$(cpu "$pid" "$seconds")
  wait "$pid" 2>/dev/null || true
  echo "$figure"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "== $rounds rounds of $seconds s: the window playing, then fluidsynth (cpu % of one core)"
velk_figures=() peer_figures=() headless_figures=()
for ((round = 1; round <= rounds; ++round)); do
  v=$(window play)
  p=$(peer)
  line="round $round: window $v  fluidsynth $p"
  velk_figures+=("$v") peer_figures+=("$p")
  if [[ ${VELK_WINDOW_HEADLESS:-0} == 1 && -x $headless ]]; then
    h=$(without_window)
    headless_figures+=("$h")
    line+="  without window $h"
  fi
  echo "$line"
done
idle=$(window stop)
velk_median=$(printf '%s\n' "${velk_figures[@]}" | median)
peer_median=$(printf '%s\n' "${peer_figures[@]}" | median)
echo
echo "window playing:   median $velk_median %"
echo "fluidsynth:       median $peer_median %"
if ((${#headless_figures[@]})); then
  echo "without window:   median $(printf '%s\n' "${headless_figures[@]}" | median) %"
fi
echo "ratio:            $(echo "scale=2; $velk_median / $peer_median" | bc)"
echo "window stopped:   $idle %"
