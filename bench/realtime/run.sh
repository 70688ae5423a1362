#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/realtime/run.sh [SECONDS [BUILD_DIR]]: the real-time bench (see bench/README.md).
# On a JACK dummy server of its own (48 kHz, period 256) VELK plays a composition of sharp
# strokes through the built-in synthesizer for SECONDS (300), then the fluidsynth program plays
# the .mid velk-render writes for the same file and seed, with the same soundfont, into the same
# server, then VELK through "JACK: VELK out"; a capture client records each. All again with both
# cores kept busy. Then the time from a tempo change and from a volume slider change to their
# first audible effect (tempo 140 and 90), and VELK once more at periods 1024 and 2048 (the
# built-in synthesizer is handed notes 150 ms ahead, or the period plus 40 ms if that is more). Prints a table; the raw captures stay in the work folder it names.
# VELK_RT_BUSY=N: N busy loops for the loaded runs (2, one a core here; 4 loads the machine more).
# VELK_RT_ONLY=loaded: only the loaded runs (VELK, the peer, VELK through "JACK: VELK out");
# VELK_RT_ONLY=changes: only the changes to their first audible effect.
# bench/realtime/run.sh --report WORK_FOLDER [BUILD_DIR]: analyzes a run's captures again and
# prints its table.
set -euo pipefail
report=""
if [[ ${1:-} == --report ]]; then
  report=$2
  shift 2
  set -- 0 "$@"
fi
seconds=${1:-300}
build=${2:-build-rel}
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/$build/bench/realtime
render=$root/$build/tools/velk-render/velk-render
for tool in "$bin/velk_rt_capture" "$bin/velk_rt_play" "$bin/velk_rt_analyze" "$render" ; do
  [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 2; }
done
command -v jackd >/dev/null || { echo "jackd is not installed (scripts/setup.sh)" >&2; exit 2; }
command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed (scripts/setup.sh)" >&2; exit 2; }
source "$root/bench/realtime/jack_server.sh"
soundfont=${VELK_SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}

if [[ -z $report ]]; then
  work=$(mktemp -d /tmp/velk-realtime.XXXXXX)
  server=velk-rt-$$
  pids=()
  cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    stop_jack_server
  }
  trap cleanup EXIT
  seed=7
  plays=${VELK_RT_CHANGE_PLAYS:-8}  # plays per change measurement
  echo "work folder: $work"
  "$bin/velk_rt_song" "$work/song.vel" 140 4
  "$bin/velk_rt_song" "$work/song90.vel" 90 4
  "$render" "$work/song.vel" -o "$work/song.mid" --seed $seed --seconds $((seconds + 30)) 2>/dev/null
  "$render" "$work/song90.vel" -o "$work/song90.mid" --seed $seed --seconds 60 2>/dev/null
  
  ticks=$(getconf CLK_TCK)
  cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
  peak_rss_mb() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
  
  # measure PID SECONDS OUT: CPU % of one core over the middle of the play, and the peak RSS.
  measure() {
    local pid=$1 length=$2 out=$3 t0 t1 c0 c1
    sleep 4
    t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
    sleep "$(echo "$length - 6" | bc)"
    t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
    echo "cpu=$(echo "scale=1; 100 * ($c1 - $c0) / $ticks / ($t1 - $t0)" | bc) rss=$(peak_rss_mb "$pid")" >"$out"
  }
  
  start_capture() {  # NAME AUDIO MIDI
    "$bin/velk_rt_capture" --name velk-rt-capture --out "$work/$1" --audio "$2" --midi "$3" >/dev/null &
    capture_pid=$!
    pids+=("$capture_pid")
  }
  stop_capture() {
    sleep 2  # the silence after Stop
    kill "$capture_pid"
    wait "$capture_pid" || true
  }
  
  # play_velk NAME SONG MID LENGTH AUDIO_PORTS MIDI_PORTS ANALYZE_OPTION [play options]
  play_velk() {
    local name=$1 song=$2 mid=$3 length=$4 audio=$5 midi=$6 analyze=$7
    shift 7
    start_capture "$name" "$audio" "$midi"
    "$bin/velk_rt_play" "$song" --seed $seed --seconds "$length" --log "$work/$name.log" "$@" &
    local play=$!
    measure "$play" "$length" "$work/$name.proc" &
    local measuring=$!
    wait "$play" || echo "$name: velk_rt_play reported a device problem" >&2
    wait "$measuring" 2>/dev/null || true
    stop_capture
    "$bin/velk_rt_analyze" --mid "$mid" --capture "$work/$name" --log "$work/$name.log" \
      --label "$name" ${analyze:+"$analyze"} >"$work/$name.figures" 2>>"$work/analyze.txt"
  }

  # velk NAME SONG MID LENGTH [play options]: through the built-in synthesizer.
  velk() {
    local name=$1 song=$2 mid=$3 length=$4
    shift 4
    play_velk "$name" "$song" "$mid" "$length" '^VELK synthesizer:' '$^' "" "$@"
  }

  # velk_midi NAME LENGTH: through "JACK: VELK out" into the capture client's MIDI input, when
  # this build offers it.
  velk_midi() {
    local name=$1 length=$2
    "$bin/velk_rt_play" --list 2>/dev/null | grep -qx 'JACK: VELK out' || return 0
    play_velk "$name" "$work/song.vel" "$work/song.mid" "$length" '$^' '^VELK:out$' \
      --midi-events --device "JACK: VELK out"
  }

  # peer NAME LENGTH: the fluidsynth program plays the .mid with its own file player.
  peer() {
    local name=$1 length=$2
    start_capture "$name" '^velk-peer:' '$^'
    sleep 0.5
    fluidsynth -q -i -n -a jack -j -r 48000 -g 0.4 -o audio.jack.id=velk-peer \
      "$soundfont" "$work/song.mid" >"$work/$name.out" 2>&1 &
    local synth=$!
    pids+=("$synth")
    measure "$synth" "$length" "$work/$name.proc" &
    local measuring=$!
    sleep "$length"
    wait "$measuring" 2>/dev/null || true
    kill "$synth" 2>/dev/null || true
    wait "$synth" 2>/dev/null || true
    stop_capture
    "$bin/velk_rt_analyze" --mid "$work/song.mid" --capture "$work/$name" --label "$name" \
      >"$work/$name.figures" 2>>"$work/analyze.txt"
  }
  
  busy=()
  load_on() {
    for ((k = 0; k < ${VELK_RT_BUSY:-2}; ++k)); do
      bash -c 'while :; do :; done' &
      busy+=($!)
      pids+=($!)
    done
  }
  load_off() {
    for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
    busy=()
  }
  
  
  only=${VELK_RT_ONLY:-}
  start_jack_server "$server" 256 "$work/jackd-256.log"
  if [[ -z $only ]]; then
    echo "== idle, $seconds s each"
    velk velk-idle "$work/song.vel" "$work/song.mid" "$seconds"
    peer peer-idle "$seconds"
    velk_midi velk-midi-idle "$seconds"
  fi
  if [[ -z $only || $only == loaded ]]; then
    echo "== ${VELK_RT_BUSY:-2} busy loops, $seconds s each"
    load_on
    velk velk-loaded "$work/song.vel" "$work/song.mid" "$seconds"
    peer peer-loaded "$seconds"
    velk_midi velk-midi-loaded "$seconds"
    load_off
  fi
  if [[ -z $only || $only == changes ]]; then
    echo "== changes to their first audible effect"
    velk tempo-140-to-120 "$work/song.vel" "$work/song.mid" 7 --plays "$plays" --change tempo:120@4
    velk volume-at-140 "$work/song.vel" "$work/song.mid" 7 --plays "$plays" --change volume@4
    velk volume-at-90 "$work/song90.vel" "$work/song90.mid" 7 --plays "$plays" --change volume@4
  fi
  stop_jack_server
  if [[ -z $only ]]; then
    for period in 1024 2048; do
      echo "== period $period"
      start_jack_server "$server" "$period" "$work/jackd-$period.log"
      velk "velk-period-$period" "$work/song.vel" "$work/song.mid" "$((seconds < 60 ? seconds : 60))"
      stop_jack_server
    done
  fi
else
  work=$report
  for f in "$work"/*.figures; do
    name=$(basename "$f" .figures)
    mid=$work/song.mid
    [[ $name == volume-at-90 ]] && mid=$work/song90.mid
    options=(--log "$work/$name.log")
    [[ $name == peer-* ]] && options=()
    [[ $name == velk-midi-* ]] && options+=(--midi-events)
    "$bin/velk_rt_analyze" --mid "$mid" --capture "$work/$name" --label "$name" "${options[@]}" >"$f" 2>>"$work/analyze.txt"
  done
fi

field() { grep -o " $2=[^ ]*" "$work/$1.figures" | head -1 | cut -d= -f2; }
proc() { grep -o "$2=[^ ]*" "$work/$1.proc" 2>/dev/null | cut -d= -f2; }
# Notes the player handed to the device after their time (from velk_rt_play's log; - for the peer).
late() { grep -o "late_handovers=[^ ]*" "$work/$1.log" 2>/dev/null | cut -d= -f2 || true; }
echo
echo "jackd reported $(grep -ci xrun "$work/jackd-256.log" || true) xrun lines at period 256; skipped = server cycles that began a period or more late"
printf '%-18s %6s %5s %5s %5s %16s %16s %16s %9s %16s %7s %5s %6s %7s\n' run notes miss extra late \
  "p50 ms (fr)" "p99 ms (fr)" "max ms (fr)" "drift" "kept p99/max fr" skipped xruns "cpu%" "rss MB"
for run in velk-idle peer-idle velk-midi-idle velk-loaded peer-loaded velk-midi-loaded velk-period-1024 velk-period-2048; do
  [[ -f $work/$run.figures ]] || continue
  handed_late=$(late $run)
  printf '%-18s %6s %5s %5s %5s %16s %16s %16s %9s %16s %7s %5s %6s %7s\n' "$run" \
    "$(field $run notes)" "$(field $run missing)" "$(field $run extra)" "${handed_late:--}" \
    "$(field $run all_p50_ms) ($(field $run all_p50_frames))" \
    "$(field $run all_p99_ms) ($(field $run all_p99_frames))" \
    "$(field $run all_max_ms) ($(field $run all_max_frames))" \
    "$(field $run all_drift_ms_per_min)" \
    "$(field $run kept_p99_frames)/$(field $run kept_max_frames)" \
    "$(field $run skipped_cycles)" "$(field $run xruns)" "$(proc $run cpu)" "$(proc $run rss)"
done
echo "drift: ms per minute (least squares of the error over time)"
echo
printf '%-18s %6s %9s %10s %10s %10s %10s\n' change plays "left out" "min ms" "median ms" "mean ms" "max ms"
for run in tempo-140-to-120 volume-at-140 volume-at-90; do
  [[ -f $work/$run.figures ]] || continue
  printf '%-18s %6s %9s %10s %10s %10s %10s\n' "$run" "$(field $run change_n)" "$(field $run change_left_out)" \
    "$(field $run change_min_ms)" \
    "$(field $run change_median_ms)" \
    "$(field $run change_mean_ms)" "$(field $run change_max_ms)"
done
