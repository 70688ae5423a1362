#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package in build-deb, installs it with apt as a user would, checks that the
# installed programs run, that LV2 hosts find the plugin and jalv plays it (tests/plugin/
# jalv_test.sh), and that the installed files pass Debian's and the desktop's checks, then purges
# it and checks that nothing of it is left. Installs and removes the package velk, so it asks for
# root or sudo. The jalv test records the plugin with bench/realtime's capture client from the
# regular build in build (built here when it is missing).
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
id=io.github.velk.Velk
version=$(sed -n 's/^project(VELK VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

echo "== package: build"
# Built with all of Debian's hardening flags (without -g: the package's programs are stripped).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_TESTS=OFF -DVELK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-deb -j"$(nproc)"
rm -f build-deb/velk_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
debs=(build-deb/velk_"$version"_*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no velk_${version}_*.deb"
deb=${debs[0]}
echo "package: $deb"

echo "== package: lintian"
# Errors fail; warnings are listed (README says which are left and why).
lintian --fail-on error --display-info "$deb"

echo "== package: install"
if dpkg-query -W -f='${Status}' velk 2>/dev/null | grep -q "ok installed"; then
  "${sudo_cmd[@]}" apt-get purge -y -qq velk >/dev/null
fi
"${sudo_cmd[@]}" apt-get install -y -qq "./$deb" >/dev/null
dpkg-query -L velk >"$tmp/files"

[[ $(command -v velk) == /usr/bin/velk ]] || fail "velk is not /usr/bin/velk"
[[ $(velk --version) == "velk $version" ]] || fail "velk --version: $(velk --version)"
velk-render /usr/share/velk/examples/c-major-song.vel -o "$tmp/x.mid" --seconds 5 --seed 1 2>/dev/null
[[ -s $tmp/x.mid ]] || fail "velk-render wrote no MIDI file"
[[ $(head -c 4 "$tmp/x.mid") == MThd ]] || fail "velk-render's output is no MIDI file"

# The plugin, as LV2 hosts find it: on their default path, not the build tree's.
bundle=/usr/lib/lv2/velk.lv2
for f in velk.so manifest.ttl velk.ttl; do
  [[ -f $bundle/$f ]] || fail "the plugin's bundle lacks $bundle/$f"
done
env -u LV2_PATH lv2ls | grep -qx 'urn:velk:plugin' || fail "lv2ls does not list urn:velk:plugin"
env -u LV2_PATH lv2info urn:velk:plugin >"$tmp/lv2info" || fail "lv2info urn:velk:plugin failed"
grep -q "Bundle: *file://$bundle/" "$tmp/lv2info" || fail "lv2info finds the plugin elsewhere than $bundle"
grep -q "Binary: *file://$bundle/velk.so" "$tmp/lv2info" || fail "lv2info names no velk.so in $bundle"
grep -m4 -E '^\s*(Name|Class|Bundle|Binary):' "$tmp/lv2info" | sed 's/^\s*/lv2info: /'

echo "== package: the plugin in jalv"
capture=build/bench/realtime/velk_rt_capture
if [[ ! -x $capture ]]; then
  [[ -f build/CMakeCache.txt ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target velk_rt_capture >/dev/null
fi
start=$SECONDS
env -u LV2_PATH timeout 120 bash tests/plugin/jalv_test.sh "$capture" || fail "the plugin does not play in jalv"
echo "jalv step: $((SECONDS - start)) s"

appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml"
desktop-file-validate "/usr/share/applications/$id.desktop"
for page in velk velk-render; do
  [[ -n $(man -w "$page") ]] || fail "man $page finds no page"
done
# The package ships no maintainer scripts: the desktop's caches are Debian's triggers' work.
grep -q "application/x-velk-composition=.*$id.desktop" /usr/share/applications/mimeinfo.cache \
  || fail "the menu's MIME index does not list VELK after the install"
grep -q 'application/x-velk-composition' /usr/share/mime/globs2 \
  || fail "the MIME database does not know .vel files after the install"
if [[ -f /usr/share/icons/hicolor/icon-theme.cache ]]; then
  grep -q "$id" /usr/share/icons/hicolor/icon-theme.cache || fail "the icon cache lacks VELK's icon"
fi

echo "== package: purge"
"${sudo_cmd[@]}" apt-get purge -y -qq velk >/dev/null
while IFS= read -r path; do
  if [[ -d $path && ! -L $path ]]; then
    # A folder may stay while another package owns it or it still holds something.
    if [[ -z $(ls -A "$path") ]] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
      fail "empty folder left: $path"
    fi
  elif [[ -e $path || -L $path ]]; then
    fail "left after purge: $path"
  fi
done <"$tmp/files"
[[ ! -e $bundle ]] || fail "the plugin's bundle is left: $bundle"
! env -u LV2_PATH lv2ls | grep -qx 'urn:velk:plugin' || fail "lv2ls still lists urn:velk:plugin"
! grep -q "$id" /usr/share/applications/mimeinfo.cache || fail "stale menu MIME index"
! grep -q 'application/x-velk-composition' /usr/share/mime/globs2 || fail "stale MIME database"
if [[ -f /usr/share/icons/hicolor/icon-theme.cache ]]; then
  ! grep -q "$id" /usr/share/icons/hicolor/icon-theme.cache || fail "stale icon cache"
fi
echo "package: ok"
