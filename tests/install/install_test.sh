#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that a desktop finds everything there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install: $*" >&2; exit 1; }
for f in bin/velk bin/velk-render; do
  [[ -x $prefix/$f ]] || fail "$f missing or not executable"
done
desktop=$prefix/share/applications/velk.desktop
[[ -f $desktop ]] || fail "no .desktop file"
grep -q '^Exec=velk %f$' "$desktop" || fail ".desktop does not open files with velk"
grep -q '^MimeType=application/x-velk-composition;$' "$desktop" || fail ".desktop lacks the MIME type"
mime=$prefix/share/mime/packages/velk.xml
grep -q 'pattern="\*.vel"' "$mime" || fail "MIME type does not claim *.vel"
[[ -f $prefix/share/icons/hicolor/256x256/apps/velk.png ]] || fail "no icon"
[[ -f $prefix/share/doc/velk/zuzivuz/index.html ]] || fail "no user guide"
ls "$prefix"/share/velk/examples/*.vel >/dev/null 2>&1 || fail "no examples"
# The installed programs run from there.
"$prefix/bin/velk" --version | grep -q '^velk ' || fail "velk --version"
"$prefix/bin/velk-render" "$prefix/share/velk/examples/c-major-song.vel" -o "$prefix/x.mid" \
  --seed 1 --seconds 5 || fail "installed velk-render cannot render an installed example"
echo "install: ok"
