#!/usr/bin/env bash
# Looks at the window as the X server shows it. Starts lumivane on a copy of MOVIE under
# a virtual X server of its own, walks the main screens with xdotool and saves an X
# screen grab of each into OUTDIR: once at the opening size (1420×880 below the menu
# bar) and once at the minimum size (1120×720). The screenshot tour grabs each widget
# itself, which paints it afresh and so hides whatever shows through from a page behind;
# these grabs do not. A tool for people, not a test: look at every picture.
#
#   scripts/screen-tour.sh MOVIE OUTDIR
#
# Make a movie with `build/lumivane --make-demo demo.mov`. Needs build/lumivane (or
# LUMIVANE=path), Xvfb, xdotool and ImageMagick (scripts/install-deps.sh installs them).
# MOVIE itself is never touched: each run works on a copy, which the gamma fix patches.
# SCAN_WAIT (seconds, 120 by default) bounds the wait for a scan.
#
# The clicks are placed from the window's layout: the mode tabs are found on the grabbed
# tab row, the rest lies at fixed offsets from the tab row, the rail's edge and the
# window's bottom (TABS_Y overrides the tab row's height in the window).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 MOVIE OUTDIR" >&2
  exit 64
fi
movie_source=$(realpath "$1")
cd "$(dirname "$0")/.."
LUMIVANE=$(realpath "${LUMIVANE:-build/lumivane}")
SCAN_WAIT=${SCAN_WAIT:-120}
TABS_Y=${TABS_Y:-130}
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "screen-tour: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$LUMIVANE" ] || { echo "screen-tour: $LUMIVANE is not built" >&2; exit 1; }
[ -f "$movie_source" ] || { echo "screen-tour: no movie at $1" >&2; exit 1; }

mkdir -p "$2"
outdir=$(realpath "$2")
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
stop_app() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  fi
}
cleanup() {
  stop_app
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A server of its own on the first free display; it writes the display number when ready.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screen-tour: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
export QT_QPA_PLATFORM=xcb
# Settings and scratch files stay in the scratch folder, never in the user's home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

win_w=0
win_h=0
pixel() {  # pixel X Y: the colour at a point of the screen, as "r,g,b"
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- | sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

shot() {  # shot NAME: the X screen cut to the window
  sleep "${2:-1}"
  import -window root -crop "${win_w}x${win_h}+0+0" +repage "$outdir/$1.png"
  echo "screen-tour: $outdir/$1.png"
}

click() {  # click X Y, in the window
  xdotool mousemove --sync "$1" "$2" click 1
}

# The tab row as "x r,g,b" lines.
tab_row() {
  import -window root -crop "${win_w}x1+0+${tabs_y}" +repage -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),0: ([ ]*\([0-9]*\),[ ]*\([0-9]*\),[ ]*\([0-9]*\).*/\1 \2,\3,\4/p'
}

# The x centres of the five mode tabs: runs of pixels that differ from the row's own
# background (its colour at x 2) along the tab row. A tab's symbol and title lie closer
# together than two tabs do; the selected tab's fill makes one run of it.
tab_centres() {
  tab_row | awk 'NR == 3 { bg = $2 } NR >= 3 && $2 != bg {
      if (start == "" || $1 - last > 12) { if (start != "") print int((start + last) / 2); start = $1 }
      last = $1 }
    END { if (start != "") print int((start + last) / 2) }' | head -5
}

# The left edge of the findings rail: from the right, the first point of the tab row with
# the row's background again (the padding after the readout) lies just left of it.
rail_left() {
  tab_row | awk -v half=$((win_w / 2)) 'NR == 3 { bg = $2 } NR >= 3 { colour[$1] = $2; if ($1 > width) width = $1 }
    END { for (x = width; x > half; x--) if (colour[x] == bg) { print x + 2; exit } print int(width * 0.7) }'
}

# Waits for the scan of the start-up to end: the header bar shows its own colour again
# once the scanning overlay, which dims it, has gone.
wait_for_scan() {
  local header undimmed=0
  sleep 3
  for _ in $(seq "$SCAN_WAIT"); do
    header=$(pixel $((win_w / 2)) $((menu_h + 12)))
    if [ "$header" = "14,17,24" ]; then
      undimmed=$((undimmed + 1))
      [ $undimmed -ge 2 ] && return 0
    else
      undimmed=0
    fi
    sleep 1
  done
  echo "screen-tour: the scan did not end within ${SCAN_WAIT}s" >&2
  return 1
}

# walk NAME WIDTH HEIGHT: the app on a fresh copy of the movie, its window WIDTH × HEIGHT
# below the menu bar, through the main screens.
walk() {
  local name=$1 window tabs rail
  cp "$movie_source" "$work/movie.mov"
  "$LUMIVANE" "$work/movie.mov" >"$outdir/$name-app.log" 2>&1 &
  app_pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Lumivane — " | head -1)
  xdotool windowmove --sync "$window" 0 0
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  menu_h=$((HEIGHT - 880))
  win_w=$2
  win_h=$(($3 + menu_h))
  if [ "$WIDTH" != "$win_w" ] || [ "$HEIGHT" != "$win_h" ]; then
    xdotool windowsize --sync "$window" "$win_w" "$win_h"
  fi
  wait_for_scan
  tabs_y=$((TABS_Y + menu_h - 21))

  mapfile -t tabs < <(tab_centres)
  if [ ${#tabs[@]} -ne 5 ]; then
    echo "screen-tour: found ${#tabs[@]} mode tabs instead of 5 at y=$tabs_y" >&2
    return 1
  fi
  rail=$(rail_left)
  local picker_x=$((rail - 66)) picker_y=$((win_h - 97))

  click "${tabs[0]}" "$tabs_y"
  shot "$name-01-inspector"
  # The safe zones of a landscape movie, then the broadcast title-safe frame.
  click "$picker_x" "$picker_y"
  sleep 0.5
  xdotool key Home Down Down Down Down Down Return
  shot "$name-02-inspector-youtube-safe-zones"
  click "$picker_x" "$picker_y"
  sleep 0.5
  xdotool key End Return
  shot "$name-03-inspector-broadcast-title-safe"
  # A finding with a box on the picture: the fourth card of the rail (a lower-third typo
  # in the demo master).
  click $((rail + 150)) $((tabs_y + 475))
  shot "$name-04-finding-selected" 2
  click "${tabs[1]}" "$tabs_y"
  shot "$name-05-gamma-simulator" 2
  # The in-place gamma fix of the copy (QC Actions, Ctrl+G): result box and toast.
  xdotool key ctrl+g
  shot "$name-06-gamma-fixed-with-toast" 1.5
  click "${tabs[2]}" "$tabs_y"
  shot "$name-07-audio-scope" 2
  click "${tabs[3]}" "$tabs_y"
  shot "$name-08-revision-diff"
  # The watch page opened straight after the inspector.
  click "${tabs[0]}" "$tabs_y"
  sleep 1.5
  click "${tabs[4]}" "$tabs_y"
  shot "$name-09-watch-after-inspector"
  click 20 $((menu_h / 2))
  shot "$name-10-file-menu"
  xdotool key Escape
  stop_app
}

walk opening 1420 880
walk minimum 1120 720
echo "screen-tour: done; look at every picture in $outdir"
