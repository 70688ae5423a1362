#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix with a space in its name, checks that a desktop and
# a user find everything there and that the programs run from it, then uninstalls and checks
# that nothing is left but what was there before.
set -euo pipefail
build=$(cd "$1" && pwd)
id=io.github.velk.Velk

fail() { echo "install: $*" >&2; exit 1; }

top=$(mktemp -d)
prefix="$top/odd prefix"
# A developer's own install from this build folder stays uninstallable after this test.
saved=("$build/install_manifest.txt" "$build/install_existing_dirs.txt")
for f in "${saved[@]}"; do
  if [[ -e $f ]]; then cp "$f" "$top/$(basename "$f").saved"; fi
done
restore() {
  for f in "${saved[@]}"; do
    rm -f "$f"
    if [[ -e $top/$(basename "$f").saved ]]; then cp "$top/$(basename "$f").saved" "$f"; fi
  done
  rm -rf "$top"
}
trap restore EXIT

# A shared folder that exists before the install must still be there after the uninstall.
mkdir -p "$prefix/share/man/man1"
cmake --install "$build" --prefix "$prefix" >/dev/null
# Installing again over the first install changes nothing for the uninstall.
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/velk bin/velk-render; do
  [[ -x $prefix/$f ]] || fail "$f missing or not executable"
done
# The plugin's bundle, where the build has one.
if [[ -f $build/lv2/velk.lv2/velk.so ]]; then
  for f in velk.so manifest.ttl velk.ttl; do
    [[ -s $prefix/lib/lv2/velk.lv2/$f ]] || fail "lib/lv2/velk.lv2/$f missing or empty"
  done
fi
share=$prefix/share
expected=(
  "applications/$id.desktop"
  "metainfo/$id.metainfo.xml"
  "mime/packages/$id.xml"
  "icons/hicolor/scalable/apps/$id.svg"
  man/man1/velk.1.gz man/man1/velk-render.1.gz
  doc/velk/LICENSE doc/velk/copyright doc/velk/changelog.gz
  velk/zuzivuz/index.html velk/zuzivuz/style.css velk/zuzivuz/images/window.png
  doc/velk/zuzivuz/index.html doc/velk/zuzivuz/style.css doc/velk/zuzivuz/images/window.png
  velk/examples/c-major-song.vel velk/examples/a-minor-nocturne.vel velk/examples/e-flat-groove.vel
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("icons/hicolor/${size}x${size}/apps/$id.png")
  file "$share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size" \
    || fail "the $size px icon is not a $size x $size PNG"
done
for f in "${expected[@]}"; do
  [[ -s $share/$f ]] || fail "share/$f missing or empty"
done
cmp -s "$(dirname "$0")/../../LICENSE" "$share/doc/velk/LICENSE" || fail "LICENSE differs"
# The guide is installed once: the documentation folder links to the copy the program opens, by a
# relative link, so that the prefix can move.
[[ -L $share/doc/velk/zuzivuz ]] || fail "share/doc/velk/zuzivuz is a second copy of the guide, not a link"
[[ $(readlink "$share/doc/velk/zuzivuz") == ../../velk/zuzivuz ]] \
  || fail "share/doc/velk/zuzivuz links to $(readlink "$share/doc/velk/zuzivuz")"

desktop=$share/applications/$id.desktop
grep -q '^Exec=velk %f$' "$desktop" || fail ".desktop does not open files with velk"
grep -q "^Icon=$id\$" "$desktop" || fail ".desktop does not name the icon $id"
grep -q '^MimeType=application/x-velk-composition;$' "$desktop" || fail ".desktop lacks the MIME type"
grep -q 'pattern="\*.vel"' "$share/mime/packages/$id.xml" || fail "MIME type does not claim *.vel"
# The caches were refreshed after the install.
grep -q "application/x-velk-composition=$id.desktop" "$share/applications/mimeinfo.cache" \
  || fail "the menu's MIME index does not list VELK"
grep -q 'application/x-velk-composition' "$share/mime/globs2" || fail "MIME database not refreshed"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --no-color "$share/metainfo/$id.metainfo.xml" >"$top/as.log" \
    || { cat "$top/as.log" >&2; fail "appstreamcli validate"; }
fi
# The manual pages as lintian checks them: no warning from man or groff.
for page in velk velk-render; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man1/$page.1.gz" \
    >/dev/null 2>"$top/man.err" || fail "man $page"
  [[ ! -s $top/man.err ]] || { cat "$top/man.err" >&2; fail "man $page warns"; }
  LC_ALL=C.UTF-8 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | sed 's/.\x08//g' \
    | grep "^SYNOPSIS" >/dev/null || fail "man $page shows no synopsis"
done

# The installed programs run from there.
"$prefix/bin/velk" --version | grep -qx "velk [0-9.]*" || fail "velk --version"
"$prefix/bin/velk-render" "$share/velk/examples/c-major-song.vel" -o "$top/x.mid" \
  --seed 1 --seconds 5 2>/dev/null || fail "installed velk-render cannot render an installed example"
[[ -s $top/x.mid ]] || fail "velk-render wrote nothing"

cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $left == "./share ./share/man ./share/man/man1 " ]] || fail "left after uninstall: $left"
[[ ! -e $build/install_manifest.txt ]] || fail "the manifest outlived the uninstall"
echo "install: ok"
