#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file includes from above or beside its own layer, or when anything below
# the window program includes Qt. The layers are those of cmake/layers.txt, whose links the
# configuration checks; the compiler refuses most includes that run up (each library sees only
# its own folder and those of what it links), and this catches what it cannot: relative
# includes ("../x/Y.h", "./Y.h"), project headers in angle brackets, a file in a folder the
# table does not know, test folders (which see each other), Qt and the window's panes.
# draw/ paints with Qt Gui, never Qt Widgets, so that velk-render draws its pictures with it; its
# headers for tools are Qt-free.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Folders that may use Qt: the window program, the drawing it shares with velk-render, the tools
# that draw its pictures, velk-render's picture (which keeps Qt's start-up chatter off its
# terminal), the tests that read velk-render's picture back and the lane drawing benchmark.
qt_allowed='^(ui|app|draw|tests/ui|tests/draw)/|^tools/(draw_art|take_screenshots)[.]cpp$'
qt_allowed+='|^tools/velk-render/RenderPicture[.]cpp$'
qt_allowed+='|^tests/render/(render_picture|command_line)_test[.]cpp$|^bench/lane_draw_bench[.]cpp$'
# Qt Widgets stays in the window: draw/ links Qt Gui alone, and this catches the spelling that
# would still compile there.
widgets_allowed='^(ui|app|tests/ui)/|^tools/take_screenshots[.]cpp$'

# Inside ui/ the panes sit side by side under the frame and above the track panel; a pane never
# includes another, nor the frame. Unlisted files rank 0 (dialog units, brushes, pictures).
ui_ranks='MainFrame=3 Console=2 TrackListView=2 MIDIDevDlg=2 AboutDlg=2 TrackDlg=1'

# Every source and header, new ones included; not the build folders.
patterns=('*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx' '*.ipp' '*.inl' '*.tpp')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}"; }
else
  names=()
  for pattern in "${patterns[@]}"; do names+=(-o -name "$pattern"); done
  list() {
    find . -mindepth 1 \( -path './build*' -o -path './obj-*' -o -path './.*' \) -prune -o \
      -type f \( "${names[@]:1}" \) -printf '%P\0'
  }
fi
files=()
while IFS= read -r -d '' file; do
  [[ -f $file ]] && files+=("$file")  # a tracked file deleted but not yet committed is gone
done < <(list)
((${#files[@]})) || { echo "layers: no source files found"; exit 1; }
# The project's top-level folders: an include from one of them is the project's own.
folders=''
for folder in */; do folders+=" ${folder%/}"; done

awk -v table=cmake/layers.txt -v folders="$folders" -v ui_ranks="$ui_ranks" \
    -v qt_allowed="$qt_allowed" -v widgets_allowed="$widgets_allowed" '
# The layer a file is judged by: a "place" line, a test folder by what it tests, else its
# top-level folder.
function layer_of(path,   i, w, parts) {
  for (i = 1; i <= places; i++) {
    w = place_path[i]
    if (path == w || (w ~ /\/$/ && substr(path, 1, length(w)) == w)) return place_layer[i]
  }
  if (path ~ /^tests\/[^\/]+\//) { split(path, parts, "/"); return parts[2] }
  if (index(path, "/")) return substr(path, 1, index(path, "/") - 1)
  return ""
}
# The layer an included file belongs to: the test support, or tests alone for other test folders.
function lives_in(path,   layer) {
  layer = layer_of(path)
  if (path ~ /^tests\// && layer != "support") return "tests"
  return layer
}
function stem(path) { sub(/.*\//, "", path); sub(/\.[^.]*$/, "", path); return path }
function rank_of(path) { path = stem(path); return (path in rank) ? rank[path] : 0 }
function fail(text) { print "layers: " text; failures++ }

BEGIN {
  split(folders, list, " ")
  for (i in list) project[list[i]] = 1
  split(ui_ranks, list, " ")
  for (i in list) { split(list[i], pair, "="); rank[pair[1]] = pair[2] + 0 }
  while ((getline line < table) > 0) {
    n = split(line, word, /[ \t]+/)
    if (word[1] == "layer") {
      known[word[2]] = 1
      for (i = 2; i <= n; i++) allowed[word[2], word[i]] = 1
    } else if (word[1] == "headers") {
      for (i = 3; i <= n; i++) header_allowed[word[2], word[i]] = 1
    } else if (word[1] == "place") {
      places++
      place_path[places] = word[2]
      place_layer[places] = word[3]
    }
  }
  if (!places) { fail("cannot read " table); exit 1 }
  # Every file, empty ones too: awk never starts reading those.
  for (i = 1; i < ARGC; i++)
    if (!(layer_of(ARGV[i]) in known)) fail(ARGV[i] " is in a folder no layer of " table " names")
}
FNR == 1 {
  file = FILENAME
  layer = layer_of(file)
  is_test = file ~ /^tests\//
  is_header = file ~ /\.(h|hh|hpp|hxx|ipp|inl|tpp)$/
  qt_ok = file ~ qt_allowed
  widgets_ok = file ~ widgets_allowed
  placed = layer in known
}
!/^[ \t]*#[ \t]*include[ \t]*["<]/ { next }
{
  text = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*/, "", text)
  angled = text ~ /^</
  name = substr(text, 2)
  if (angled) sub(/>.*/, "", name)
  else sub(/".*/, "", name)
  top = index(name, "/") ? substr(name, 1, index(name, "/") - 1) : ""
  if (angled) {
    if (top in project) fail(file " includes <" name ">: the project\047s headers go in quotes")
    if (name ~ /^Q/ && !qt_ok) fail(file " includes Qt (<" name ">), below the window program")
    if (name ~ /^(QtWidgets\/|QWidget$|QApplication$)/ && !widgets_ok)
      fail(file " includes Qt Widgets (<" name ">), outside the window program")
    next
  }
  if (name ~ /(^|\/)\.\.?\//) { fail(file " includes \"" name "\" by a relative path"); next }
  if (top == "" || !(top in project) || !placed) next  # its own folder; a library of the system
  target = lives_in(name)
  if (!(target in known) && target != "tests") {
    fail(file " includes " name " from a folder no layer of " table " names")
  } else if (!allowed[layer, target] && !(is_header && header_allowed[layer, target]) &&
             !(is_test && (target == "tests" || target == "support"))) {
    fail(file " includes " name ", above or beside its layer (" layer ")")
  }
  if (file ~ /^ui\// && top == "ui" && stem(name) != stem(file) && rank_of(name) > 0 &&
      rank_of(name) >= rank_of(file))
    fail(file " includes " name ", beside or above it in the window")
}
END {
  if (failures) { print "layers: " failures " include(s) or file(s) out of place"; exit 1 }
  print "layers: every include points downwards"
}
' "${files[@]}"
