#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages VELK needs, when they are missing.
#   bash scripts/setup.sh          what building and running VELK need
#   bash scripts/setup.sh --test   that, and what its tests, benchmarks, fuzzing and the Debian
#                                  package's build and checks add (scripts/test.sh uses this)
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

usage() { echo "usage: bash scripts/setup.sh [--test]" >&2; exit 2; }
test_tools=false
case $# in
  0) ;;
  1) [[ $1 == --test ]] || usage; test_tools=true ;;
  *) usage ;;
esac

# Building and running: the same list as debian/control's Build-Depends, and the compiler and
# the General MIDI soundfont and font that a build run from its folder needs.
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core  # the window
  # midi: the built-in synthesizer, its General MIDI soundfont, the ALSA sequencer
  libfluidsynth-dev timgm6mb-soundfont libasound2-dev
  # JACK 2 from the start: libfluidsynth-dev would pull in JACK 1's libjack0, which jackd2 (for
  # the tests) would then replace under a build
  libjack-jackd2-dev
  libsndfile1-dev  # velk-render's audio files
  lv2-dev  # the plugin
  librsvg2-bin  # the icons, drawn from SVG at build time
)
if $test_tools; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libfuzzer-14-dev libclang-rt-14-dev  # fuzzing
    liblilv-dev lilv-utils sordi  # the plugin's host test and its Turtle check
    jalv  # the installed plugin played in a host
    jackd2  # the JACK tests' server (and jalv's JACK tools)
    xvfb  # a real window without a display, for screenshots
    fluidsynth bc  # benchmarks compare with these
    # installing and packaging: the desktop caches and checks of what is installed, the Debian
    # source and binary packages, their checks and the autopkgtest
    desktop-file-utils shared-mime-info appstream man-db file
    build-essential dpkg-dev debhelper lintian autopkgtest
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
