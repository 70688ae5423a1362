#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source package (debian/) in build-deb from an orig tarball that git archive
# makes of the checkout, then its binary packages twice, in two folders of different names, and
# checks that both builds made the same .debs byte for byte. Checks the source and binary packages
# with lintian, installs the package with apt as a user would, runs its autopkgtest (debian/tests),
# checks that the installed programs run, that LV2 hosts find the plugin and jalv plays it
# (tests/plugin/jalv_test.sh), and that the installed files pass Debian's and the desktop's checks,
# then purges it and checks that nothing of it is left. Installs and removes the package velk, so
# it asks for root or sudo. The jalv test records the plugin with bench/realtime's capture client
# from the regular build in build (built here when it is missing).
# The orig tarball holds what git tracks, with uncommitted changes to tracked and added files.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
id=io.github.velk.Velk
version=$(sed -n 's/^project(VELK VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -S Version)
[[ ${package_version%-*} == "$version" ]] \
  || { echo "package: debian/changelog's $package_version is not of version $version" >&2; exit 1; }
arch=$(dpkg --print-architecture)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

echo "== package: source"
start=$SECONDS
work=$PWD/build-deb
rm -rf "$work"
mkdir -p "$work"
# The tree as committed, with the changes git knows of (git stash create makes a commit of them
# without touching the checkout or the stash; it prints nothing when there are none).
tree=$(git stash create)
tree=${tree:-HEAD}
orig=$work/velk_$version.orig.tar.xz
git archive --format=tar --prefix="velk-$version/" "$tree" -- . ':(exclude)debian' | xz -T1 >"$orig"
tar -xf "$orig" -C "$work"
git archive --format=tar --prefix="velk-$version/" "$tree" -- debian | tar -xf - -C "$work"
(cd "$work/velk-$version" && dpkg-buildpackage -S -us -uc -d >"$work/source.log" 2>&1) \
  || { tail -n 30 "$work/source.log" >&2; fail "dpkg-buildpackage -S failed"; }
dsc=$work/velk_$package_version.dsc
[[ -f $dsc ]] || fail "no $dsc"
rm -rf "$work/velk-$version"
echo "package: $(basename "$dsc"), $((SECONDS - start)) s"

echo "== package: two builds"
# Each from the source package, in folders of different names and depths: the .debs must not
# depend on where they were built (SOURCE_DATE_EPOCH comes from debian/changelog through dpkg).
export DEB_BUILD_OPTIONS="parallel=$(nproc)"
builds=("$work/one" "$work/two/elsewhere")
for dir in "${builds[@]}"; do
  start=$SECONDS
  mkdir -p "$dir"
  dpkg-source -x "$dsc" "$dir/velk-$version" >/dev/null
  (cd "$dir/velk-$version" && dpkg-buildpackage -b -us -uc >"$dir/build.log" 2>&1) \
    || { tail -n 40 "$dir/build.log" >&2; fail "dpkg-buildpackage -b failed in $dir"; }
  echo "package: built in $dir, $((SECONDS - start)) s"
done
debs=(velk_"${package_version}_$arch".deb velk-dbgsym_"${package_version}_$arch".deb)
for deb in "${debs[@]}"; do
  for dir in "${builds[@]}"; do
    [[ -f $dir/$deb ]] || fail "no $deb in $dir"
  done
  sums=$(cd "${builds[0]}" && sha256sum "$deb")
  echo "package: $sums"
  (cd "${builds[1]}" && sha256sum -c --quiet <<<"$sums") \
    || fail "$deb differs between the two builds: not reproducible"
done
deb=${builds[0]}/${debs[0]}
# grep reads the whole listing (-q would stop early and break dpkg-deb's pipe under pipefail).
dpkg-deb -c "${builds[0]}/${debs[1]}" | grep '/usr/lib/debug/.build-id/.*\.debug$' >/dev/null \
  || fail "velk-dbgsym holds no debug symbols"

echo "== package: lintian"
# Errors and warnings fail; the information tags left are listed in README.
lintian --fail-on error,warning --display-info "$dsc" "${builds[0]}/velk_${package_version}_$arch.changes"

echo "== package: install"
if dpkg-query -W -f='${Status}' velk 2>/dev/null | grep -q "ok installed"; then
  "${sudo_cmd[@]}" apt-get purge -y -qq velk >/dev/null
fi
"${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
dpkg-query -L velk >"$tmp/files"

echo "== package: autopkgtest"
# debian/tests against the installed package, on this machine (the null runner).
start=$SECONDS
"${sudo_cmd[@]}" autopkgtest --no-built-binaries --output-dir "$tmp/autopkgtest" "$dsc" -- null \
  >"$tmp/autopkgtest.log" 2>&1 || { cat "$tmp/autopkgtest.log" >&2; fail "autopkgtest failed"; }
grep -E '^render ' "$tmp/autopkgtest.log" | sed 's/^/autopkgtest: /'
"${sudo_cmd[@]}" rm -rf "$tmp/autopkgtest"
echo "autopkgtest step: $((SECONDS - start)) s"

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
env -u LV2_PATH lv2ls | grep -x 'urn:velk:plugin' >/dev/null || fail "lv2ls does not list urn:velk:plugin"
env -u LV2_PATH lv2info urn:velk:plugin >"$tmp/lv2info" || fail "lv2info urn:velk:plugin failed"
grep -q "Bundle: *file://$bundle/" "$tmp/lv2info" || fail "lv2info finds the plugin elsewhere than $bundle"
grep -q "Binary: *file://$bundle/velk.so" "$tmp/lv2info" || fail "lv2info names no velk.so in $bundle"
grep -m4 -E '^\s*(Name|Class|Bundle|Binary):' "$tmp/lv2info" | sed 's/^\s*/lv2info: /'

echo "== package: the plugin in jalv"
capture=build/bench/realtime/velk_rt_capture
if [[ ! -x $capture ]]; then
  # The benchmarks on, also in a folder that the README's run command configured without them.
  if [[ -f build/CMakeCache.txt ]]; then
    cmake -S . -B build -DVELK_BENCH=ON >/dev/null
  else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_BENCH=ON >/dev/null
  fi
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
! env -u LV2_PATH lv2ls | grep -x 'urn:velk:plugin' >/dev/null || fail "lv2ls still lists urn:velk:plugin"
! grep -q "$id" /usr/share/applications/mimeinfo.cache || fail "stale menu MIME index"
! grep -q 'application/x-velk-composition' /usr/share/mime/globs2 || fail "stale MIME database"
if [[ -f /usr/share/icons/hicolor/icon-theme.cache ]]; then
  ! grep -q "$id" /usr/share/icons/hicolor/icon-theme.cache || fail "stale icon cache"
fi
echo "package: ok"
