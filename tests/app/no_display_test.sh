#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# velk where it has no display: its own message and exit status 1, not Qt's abort; --version and
# --help answer all the same, and a platform that needs no display still opens the window. No run
# prints the JACK library's words about a server that does not run.
set -uo pipefail
velk=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failed=0

# expect STATUS TEXT ENV... -- ARGS...: runs velk with only the display variables given.
expect() {
  local status=$1 text=$2
  shift 2
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM JACK_DEFAULT_SERVER="velk-none-$$" \
    JACK_NO_START_SERVER=1 "${env[@]}" timeout 3 "$velk" "$@" \
    >/dev/null 2>"$err" </dev/null
  local got=$?
  if [[ $got != "$status" ]] || { [[ -n $text ]] && ! grep -qF -- "$text" "$err"; }; then
    echo "FAIL: ${env[*]} velk $*: exit $got (expected $status), stderr:" >&2
    cat "$err" >&2
    failed=1
  fi
  if grep -q "Reinstalling" "$err"; then
    echo "FAIL: ${env[*]} velk $*: Qt's abort message" >&2
    failed=1
  fi
  if grep -qiE "cannot connect to server|jack server is not running" "$err"; then
    echo "FAIL: ${env[*]} velk $*: the JACK library's noise" >&2
    failed=1
  fi
}

none="velk: no display to open the window on (set DISPLAY or WAYLAND_DISPLAY"
expect 1 "$none" --
expect 1 "$none" -- song.vel
expect 1 "$none" QT_QPA_PLATFORM=xcb --
expect 1 "$none" QT_QPA_PLATFORM=wayland DISPLAY=:0 --
expect 1 "$none" QT_QPA_PLATFORM="wayland;xcb" --
expect 1 "$none" QT_QPA_PLATFORM=offscreen -- -platform xcb
# A display that is named but has no server: Qt's platform fails while starting.
expect 1 "velk: the window could not be opened on the display" DISPLAY=:97 --
expect 0 "" -- --version
expect 0 "" -- --help
# Platforms without a desktop display open the window, which then runs until timeout ends it.
expect 124 "" QT_QPA_PLATFORM=offscreen --
expect 124 "" QT_QPA_PLATFORM="xcb;offscreen" --
exit $failed
