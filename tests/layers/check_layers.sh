#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file includes from a folder above its own layer, or when anything below the
# window program includes Qt. Dependencies point downwards only:
#   app -> ui -> draw -> composition -> files, transport -> midi, engine -> harmony -> common
# velk-render (tools/) stands beside ui on draw and composition; bench and fuzz use composition and
# below, and the lane drawing benchmark draw. draw/ paints with Qt Gui, never Qt Widgets, so that
# velk-render draws its pictures with it; its headers for tools are Qt-free.
set -euo pipefail
cd "$(dirname "$0")/../.."

declare -A allowed=(
  [common]="common"
  [harmony]="harmony common"
  [engine]="engine harmony common"
  [files]="files common"
  [midi]="midi common"
  [transport]="transport midi engine harmony common"
  [composition]="composition transport midi files engine harmony common"
  [draw]="draw composition transport midi files engine harmony common"
  [tools]="tools draw composition transport midi files engine harmony common"
  [ui]="ui draw composition transport midi files engine harmony common"
  [app]="app ui draw composition transport midi files engine harmony common"
  [bench]="bench draw composition transport midi files engine harmony common"
  [fuzz]="fuzz composition transport midi files engine harmony common"
)
# Folders that may use Qt: the window program, the drawing it shares with velk-render, the tools
# that draw its pictures, velk-render's picture (which keeps Qt's start-up chatter off its
# terminal), the tests that read velk-render's picture back and the lane drawing benchmark.
qt_allowed='^(ui|app|draw|tests/ui|tests/draw)/|^tools/(draw_art|take_screenshots)\.cpp$'
qt_allowed+='|^tools/velk-render/RenderPicture\.cpp$'
qt_allowed+='|^tests/render/(render_picture|command_line)_test\.cpp$|^bench/lane_draw_bench\.cpp$'
# Qt Widgets stays in the window: draw/ links Qt Gui alone, and this catches the spelling that
# would still compile there.
widgets_allowed='^(ui|app|tests/ui)/|^tools/take_screenshots\.cpp$'

# Inside ui/ the panes sit side by side under the frame and above the track panel; a pane never
# includes another, nor the frame. Unlisted files rank 0 (dialog units, brushes, pictures).
declare -A ui_rank=(
  [MainFrame]=3
  [Console]=2 [TrackListView]=2 [MIDIDevDlg]=2 [AboutDlg]=2
  [TrackDlg]=1
)
rank_of() {
  local name=${1##*/}
  name=${name%.*}
  echo "${ui_rank[$name]:-0}"
}

layer_of() {  # the layer a file's includes are judged by; tests judge by what they test
  local path=$1 top=${1%%/*}
  if [[ $path == tools/draw_art.cpp || $path == tools/take_screenshots.cpp ]]; then
    echo app  # the window's pictures and screenshots
  elif [[ $top == tests ]]; then
    local sub=${path#tests/}
    sub=${sub%%/*}
    case $sub in
      render) echo tools ;;
      support) echo transport ;;
      midi) echo transport ;;  # devices played through the transport, as the programs do
      *) echo "$sub" ;;
    esac
  else
    echo "$top"
  fi
}

failures=0
while IFS= read -r file; do
  layer=$(layer_of "$file")
  permitted=${allowed[$layer]:-}
  [[ -n $permitted ]] || continue
  [[ $file == tests/* ]] && permitted+=" tests"
  while IFS= read -r included; do
    folder=${included%%/*}
    [[ $included == */* ]] || continue
    [[ -n ${allowed[$folder]:-} || $folder == tests ]] || continue  # not one of ours
    # The test stand-ins serve the benchmarks and the screenshots too.
    [[ $included == tests/support/* && ($file == bench/* || $file == tools/take_screenshots.cpp) ]] && continue
    if [[ " $permitted " != *" $folder "* ]]; then
      echo "layers: $file includes $included, above its layer ($layer)"
      failures=$((failures + 1))
    fi
    if [[ $file == ui/* && $folder == ui ]]; then
      own=${file%.*}
      if [[ ${included%.*} != "$own" ]] && (($(rank_of "$included") >= $(rank_of "$file"))) &&
        (($(rank_of "$included") > 0)); then
        echo "layers: $file includes $included, beside or above it in the window"
        failures=$((failures + 1))
      fi
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  if [[ ! $file =~ $qt_allowed ]] && grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
    echo "layers: $file includes Qt, below the window program"
    failures=$((failures + 1))
  fi
  if [[ ! $file =~ $widgets_allowed ]] &&
    grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWidgets/|QWidget>|QApplication>)' "$file"; then
    echo "layers: $file includes Qt Widgets, outside the window program"
    failures=$((failures + 1))
  fi
done < <(find app bench common composition draw engine files fuzz harmony midi transport tests tools ui \
           -name '*.h' -o -name '*.cpp' | sort)

if ((failures)); then
  echo "layers: $failures include(s) out of place"
  exit 1
fi
echo "layers: every include points downwards"
