#!/usr/bin/env bash
# Fails when a source file includes from a folder above its own layer, or when anything below the
# window program includes Qt. Dependencies point downwards only:
#   app -> ui -> composition -> files, playback -> engine -> harmony -> common
# velk-render (tools/) stands beside ui on composition; bench and fuzz use composition and below.
set -euo pipefail
cd "$(dirname "$0")/../.."

declare -A allowed=(
  [common]="common"
  [harmony]="harmony common"
  [engine]="engine harmony common"
  [files]="files common"
  [playback]="playback engine harmony common"
  [composition]="composition playback files engine harmony common"
  [tools]="tools composition playback files engine harmony common"
  [ui]="ui composition playback files engine harmony common"
  [app]="app ui composition playback files engine harmony common"
  [bench]="bench composition playback files engine harmony common"
  [fuzz]="fuzz composition playback files engine harmony common"
)
# Folders that may use Qt: the window program and the tools that draw its pictures.
qt_allowed='^(ui|app|tests/ui)/|^tools/(draw_art|take_screenshots)\.cpp$'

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
done < <(find app bench common composition engine files fuzz harmony playback tests tools ui \
           -name '*.h' -o -name '*.cpp' | sort)

if ((failures)); then
  echo "layers: $failures include(s) out of place"
  exit 1
fi
echo "layers: every include points downwards"
