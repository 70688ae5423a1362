#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine, builds VELK and runs every test: the regular build, the Qt-free
# libraries again under AddressSanitizer and UndefinedBehaviorSanitizer, the playback and
# composition tests under ThreadSanitizer, and a short run of each fuzz target, then the Debian
# package, installed and purged again (scripts/test_package.sh).
# Benchmarks are built but not run (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test
jobs=$(nproc)

echo "== build and test"
# Tests and benchmarks on: the README's run command turns them off in the same folder.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_WERROR=ON -DVELK_TESTS=ON \
  -DVELK_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizers"
# The Qt-free libraries; the window's tests run in the regular build.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_UI=OFF \
  -DVELK_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== ThreadSanitizer"
# The playback and composition tests, where the player thread, the audio callbacks and the
# lock-free ring meet. The libraries VELK uses are not built with TSan: the suppressions name
# only theirs. Three JACK tests are left to the regular build: they hold notes to their frames,
# note-offs to a close and a burst of 12288 messages to a few cycles, bounds that a process thread
# many times slower than its period (as instrumented here, on a shared machine) cannot keep.
start=$SECONDS
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TSAN=ON -DVELK_UI=OFF \
  -DVELK_BENCH=OFF -DVELK_WERROR=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target midi_tests transport_tests composition_tests
TSAN_OPTIONS="suppressions=$PWD/tests/tsan_suppressions.txt" \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" -L '^(midi|transport|composition)_tests$' \
  -E '^(JackMidi\.(EveryMessageAtItsFrameWithTheClockInStep|FullPortBufferCarriesToTheNextCycleAndTellsOnce)|JackServerLoss\.StopsNoteOffsLeaveBeforeTheDeviceCloses)$'
echo "ThreadSanitizer step: $((SECONDS - start)) s"

echo "== fuzzing"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_FUZZ=ON -DVELK_TESTS=OFF -DVELK_UI=OFF \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j"$jobs"
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  # A composition of sixteen tracks is 7376 bytes; without -len_control=0 libFuzzer grows its
  # inputs so slowly that files of more than a few tracks are barely tried.
  options=(-max_len=4096)
  [[ $name == composition_fuzz ]] && options=(-max_len=8192 -len_control=0)
  echo "-- $name"
  "$fuzzer" -max_total_time="${VELK_FUZZ_SECONDS:-30}" "${options[@]}" -print_final_stats=1 \
    "$corpus" "fuzz/seeds/$name" 2>&1 | tail -n 12
done
bash scripts/test_package.sh
echo "== all tests passed"
