#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages VELK needs to build, test and run, when they are missing.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang-14 pkg-config
  lv2-dev  # the plugin
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev libfuzzer-14-dev libclang-rt-14-dev
  liblilv-dev lilv-utils sordi  # the plugin's host test and its Turtle check
  jalv  # the installed plugin played in a host (its JACK tools come with jackd2)
  # midi: the built-in synthesizer, its General MIDI soundfont, the ALSA sequencer
  libfluidsynth-dev timgm6mb-soundfont libasound2-dev
  libsndfile1-dev  # velk-render's audio files
  # JACK 2 from the start: libfluidsynth-dev would pull in JACK 1's libjack0, which jackd2 then
  # replaces under a build
  libjack-jackd2-dev jackd2
  # the window
  qt6-base-dev libgl-dev fonts-dejavu-core
  xvfb  # a real window without a display, for screenshots
  # benchmarks compare with these
  fluidsynth bc
  # installing and packaging: icons drawn from SVG, desktop caches, checks of what is installed,
  # the Debian package and its checks
  librsvg2-bin desktop-file-utils shared-mime-info appstream man-db file dpkg-dev lintian
)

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
