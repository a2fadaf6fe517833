#!/usr/bin/env bash
# The headless walk of scripts/run through the sample game, with real input events (xdotool) on
# the virtual display xvfb-run gives it: walk.sh PROGRAM OUT. The game starts as on a first start
# (XDG_DATA_HOME is a folder of the run's own): its questions are answered and its memo box
# confirmed as a player would. Each step prints "NAME: OUT/NAME.png" once its screen has come; a
# step whose screen does not come within its time says so, leaves OUT/missed-NAME.png, and the walk
# ends there (exit 1). Every wait is bounded, and input is only given once the screen for it shows.
prog=$1
out=$2
cd "$out" || exit 1

# Screenshots of the game window; shot.png is the last one.
grab() { import -window "$win" shot.png 2>/dev/null; }
px() { convert "${3:-shot.png}" -format "%[hex:p{$1,$2}]" info: 2>/dev/null; }
pixel_is() { [ "$(px "$1" "$2")" = "$3" ]; }
# until_shot SECONDS TEST...: a screenshot four times a second until TEST holds for it (not once
# the program has ended).
until_shot() {
  local n=$(( $1 * 4 )) i
  shift
  for i in $(seq "$n"); do
    kill -0 "$pid" 2>/dev/null || return 1
    grab && "$@" && return 0
    sleep 0.25
  done
  return 1
}
# until_pixel X Y COLOUR SECONDS: until the pixel has the colour.
until_pixel() { until_shot "$4" pixel_is "$1" "$2" "$3"; }
# shot NAME: the last screenshot kept as NAME.png, and its line.
shot() { cp shot.png "$1.png"; echo "$1: $out/$1.png"; }
# missed NAME SECONDS: the line of a step that did not come (always false).
missed() {
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$1: tq5830 ended before it (its log says why)"
  else
    cp shot.png "missed-$1.png" 2>/dev/null
    echo "$1: did not come within $2 s (the screen then: $out/missed-$1.png)"
  fi
  return 1
}
# wait_for NAME SECONDS TEST...: until TEST holds; if it does not, the step's line.
wait_for() {
  local name=$1 seconds=$2
  shift 2
  until_shot "$seconds" "$@" || missed "$name" "$seconds"
}
# step NAME SECONDS TEST...: as wait_for, and the screen kept as NAME.png.
step() { wait_for "$@" && shot "$1"; }
# click_at X Y: the widgets take a click only after the pointer has arrived over them and with
# the release while the pointer is still there, so the pointer comes first and stays.
click_at() {
  xdotool mousemove --window "$win" $(( $1 - 6 )) $(( $2 - 4 )) sleep 0.3 \
    mousemove --window "$win" "$1" "$2" sleep 0.8 click 1 sleep 0.5
}
# The pointer off the widgets, over the picture.
park() { xdotool mousemove --window "$win" 300 200; }

# What the screens show, tested on shot.png.
# The share of the message window's text area that is ink.
ink() { convert "${1:-shot.png}" -crop 600x130+130+380 +repage -colorspace Gray -threshold 92% -format "%[fx:mean]" info: 2>/dev/null; }
# Pixels of the text area that differ (by more than 8 %) between two pictures.
text_differs() {
  convert "$1" -crop 600x130+130+380 +repage a.png && convert "$2" -crop 600x130+130+380 +repage b.png &&
    compare -metric AE -fuzz 8% a.png b.png null: 2>&1 | cut -d' ' -f1
}
same_text() { local n; n=$(text_differs "$1" "$2"); [ "${n:-9999}" -lt 300 ]; }
same_page() { local n; n=$(whole_differs "$1" shot.png); [ "${n:-9999}" -lt 1000 ]; }
changed_from() { local n; n=$(whole_differs "$1" shot.png); [ "${n:-0}" -gt 3000 ]; }
whole_differs() { compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Another page than whole.png (the last page shown whole) in the text area.
new_page() { local n; n=$(text_differs whole.png shot.png); [ "${n:-0}" -gt 400 ]; }
# page_end SECONDS: the page shown whole: the text area's ink has not grown by more than a blinking
# cursor's for four screenshots in a row (kept as whole.png).
page_end() {
  local top=0 still=0 now i
  for i in $(seq $(( $1 * 4 ))); do
    sleep 0.25
    grab || continue
    now=$(ink)
    if awk "BEGIN { exit !(${now:-0} > 0.002 && ${now:-0} <= $top + 0.002) }"; then
      still=$((still + 1))
      [ $still -ge 4 ] && { cp shot.png whole.png; return 0; }
    else
      still=0
    fi
    awk "BEGIN { exit !(${now:-0} > $top) }" && top=${now:-0}
  done
  return 1
}
# Until two screenshots half a second apart are alike (up to $1 s): a screen has finished opening.
settle() {
  local i n
  grab && cp shot.png prev.png
  for i in $(seq $(( $1 * 2 ))); do
    sleep 0.5
    grab || continue
    n=$(whole_differs prev.png shot.png)
    [ "${n:-9999}" -lt 400 ] && return 0
    cp shot.png prev.png
  done
  return 1
}
# again_until ACTION SECONDS TEST...: the action, and again (up to four times) while the test does
# not hold within SECONDS: input in the frames right after a screen closes is not seen.
again_until() {
  local action=$1 seconds=$2 k
  shift 2
  for k in 1 2 3 4; do
    grab && "$@" && return 0
    $action
    until_shot "$seconds" "$@" && return 0
  done
  return 1
}
# The popup's first item: a dark blue, over the room and the evening sky alike.
popup_shown() {
  set -- $(convert shot.png -format "%[fx:int(255*p{645,160}.r)] %[fx:int(255*p{645,160}.b)]" info: 2>/dev/null)
  [ -n "${2:-}" ] && [ "$1" -lt 80 ] && [ "$2" -ge $(( $1 + 16 )) ]
}
popup_gone() { ! popup_shown; }
right_click() { xdotool click 3; }
# near X Y RRGGBB TOLERANCE: the pixel's colour within the tolerance in each channel.
near() {
  local c r g b
  c=$(px "$1" "$2") || return 1
  [ ${#c} -eq 6 ] || return 1
  r=$(( 16#${c:0:2} - 16#${3:0:2} )) g=$(( 16#${c:2:2} - 16#${3:2:2} )) b=$(( 16#${c:4:2} - 16#${3:4:2} ))
  [ ${r#-} -le $4 ] && [ ${g#-} -le $4 ] && [ ${b#-} -le $4 ]
}
# A question box: its two buttons' blue. (Those of the title and the load screen stand a little
# lower than those of play; these two points lie in both.)
query_shown() { near 240 330 274392 12 && near 420 335 274392 12; }
# The back log's frame: its light inner border beside its dark body.
backlog_shown() { near 41 300 80A0E0 16 && near 45 300 151A2A 12; }
# White ink of the choice items over the room.
choice_shown() {
  local m
  m=$(convert shot.png -crop 150x60+145+90 +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-0} > 0.99) }"
}
# On the save screen slot 2's small thumbnail: the saved screen's light sky, not the dark "no data" box.
saved_slot() {
  local m
  pixel_is 32 91 FFF0A0 || return 1
  m=$(convert shot.png -crop 90x70+25+195 +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-0} > 0.7) }"
}
# The room's floor along the bottom edge, below the message window (a wipe takes it away).
room_floor() {
  local m
  m=$(convert shot.png -crop 800x1+0+590 +repage -fuzz 4% -fill black -opaque "#806048" -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-1} == 0) }"
}
# The staff roll: the night sky behind the credits, and their ink in the middle.
staff_roll() {
  local m
  pixel_is 2 2 182850 || return 1
  m=$(convert shot.png -crop 400x560+200+20 +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-0} > 0.9) }"
}
# wait_box TENTHS: a window of the program other than the game window (a box or dialog).
wait_box() {
  local i b
  for i in $(seq "$1"); do
    for b in $(wmctrl -lp 2>/dev/null | awk -v p=$pid '$3 == p { print $1 }'); do
      [ "$(xdotool getwindowgeometry "$b" 2>/dev/null | awk '/Geometry/ { print $2 }')" != 800x600 ] && { echo "$b"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

walk() {
  # The logo is clicked away once it shows; then "new game" on the title menu.
  wait_for logo 60 pixel_is 400 300 E0E8F0 || return 1
  xdotool mousemove --window "$win" 400 300 click 1
  step title 60 pixel_is 332 413 304070 || return 1
  xdotool mousemove --window "$win" 400 300 mousemove --window "$win" 400 390 sleep 0.5 click 1
  sleep "${TQ_PAGE_SECONDS:-8}"
  import -window "$win" page.png && echo "text page: $out/page.png"
  park
  page_end 30 || { missed first-page 30; return 1; }

  # A right click on the page opens the system menu's popup; Escape closes it.
  settle 10
  again_until right_click 6 popup_shown || { missed popup 30; return 1; }
  settle 5
  shot popup
  xdotool key Escape
  wait_for popup-closed 20 popup_gone || return 1

  # The tray's auto button: the pages turn by themselves (the next one kept when it is whole).
  settle 10
  auto_button() { click_at 554 22; park; }
  again_until auto_button 15 new_page || { missed auto 60; return 1; }
  page_end 20
  shot auto
  # Auto mode ends at the choice; its first answer, then the page after it, where the game is saved.
  wait_for choice 90 choice_shown || return 1
  click_at 300 112
  park
  page_end 30 && click_at 300 200 && page_end 30 || { missed after-choice 60; return 1; }
  cp whole.png atsave.png

  # The popup's save item: the save screen, where the empty slot 2 chosen twice takes the game,
  # after the memo box (a window of its own) is confirmed with Return.
  settle 5
  again_until right_click 6 popup_shown || { missed popup-save 30; return 1; }
  settle 5
  click_at 720 165
  wait_for save-screen 30 pixel_is 32 91 FFF0A0 || return 1
  click_at 300 235
  click_at 300 235
  if memo=$(wait_box 100); then
    xdotool windowactivate --sync "$memo" >/dev/null 2>&1
    sleep 0.5
    xdotool key Return
  fi
  step save 30 saved_slot || return 1
  # Its close button: play goes on; two pages later the evening, whose first page is read too.
  click_at 731 437
  until_pixel 20 560 806048 30 && page_end 20 || { missed saved-page 50; return 1; }
  click_at 300 200
  page_end 30
  click_at 300 200
  until_pixel 20 560 201828 30 && page_end 30 || { missed evening 60; return 1; }

  # The popup's last item, its question's yes: the title. Its load item, slot 2 chosen twice, the
  # question's yes: the page where the game was saved.
  again_until right_click 6 popup_shown || { missed popup-title 30; return 1; }
  settle 5
  click_at 720 565
  wait_for title-question 20 query_shown || return 1
  click_at 285 331
  wait_for title-before-load 60 pixel_is 332 413 304070 || return 1
  click_at 400 413
  wait_for load-screen 30 pixel_is 32 91 FFF0A0 || return 1
  click_at 300 235
  sleep 0.5
  click_at 300 235
  wait_for load-question 20 query_shown || return 1
  click_at 285 331
  park
  until_pixel 20 560 806048 60 && page_end 30 && same_text atsave.png whole.png || { missed loaded 90; return 1; }
  shot loaded

  # Ctrl held: the pages read before the title fly past without a click. Ctrl fast-forwards unread
  # text too, so it is held in short strokes and let go once the wipe into the evening has begun
  # (the room's floor going): the evening's first page, the last one read, then stays.
  for _ in $(seq 100); do
    grab && ! room_floor && break
    xdotool keydown ctrl sleep 0.02 keyup ctrl
  done
  until_pixel 20 560 201828 20 && page_end 20 || { missed skip 30; return 1; }
  shot skip

  # The wheel turned up: the back log with the pages read. A right click closes it. (It is opened
  # last before the end: after a right-click close it may open again at the next input.)
  cp whole.png read.png
  xdotool click 4
  until_shot 20 changed_from read.png && settle 10 || { missed backlog 30; return 1; }
  shot backlog
  xdotool click 3
  wait_for backlog-closed 20 same_page read.png || return 1

  # On to the end with clicks: the storm, the battle (lost by time), the 3D room and the way home
  # with its two questions, each answered "no". The second, whether to save the cleared game, comes
  # last before the staff roll, which any input would cut short: no input after it.
  local asked=0 until=$((SECONDS + 180))
  while [ $asked -lt 2 ] && [ $SECONDS -lt $until ] && kill -0 "$pid" 2>/dev/null; do
    grab || continue
    if query_shown; then
      asked=$((asked + 1))
      click_at 500 322
      park
      settle 5
    elif backlog_shown; then
      xdotool click 3 sleep 0.5
    else
      xdotool click 1 sleep 0.5
    fi
  done
  [ $asked -ge 2 ] || { missed the-last-question 180; return 1; }
  step staff-roll 30 staff_roll || return 1
  step title-again 60 pixel_is 332 413 304070 || return 1
}

# A window manager: the program's boxes and dialogs are windows of their own.
XDG_CONFIG_HOME="$out/wm" XDG_CACHE_HOME="$out/wm" openbox --sm-disable >"$out/openbox.txt" 2>&1 &
wm=$!
for _ in $(seq 150); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.2; done
"$prog" & pid=$!
win=""
for _ in $(seq 300); do
  win=$(wmctrl -lp 2>/dev/null | awk -v p=$pid '$3 == p { print $1; exit }')
  [ -n "$win" ] && xdotool getwindowgeometry "$win" 2>/dev/null | grep -q "Geometry: 800x600" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
played=0
if [ -z "$win" ]; then
  # Without its window (another instance holds the single-instance lock, or the start failed)
  # there is nothing to play: import would wait for a window to be clicked.
  echo "tq5830 showed no window; its log says why."
  played=1
else
  # Frames run only while the window is active.
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  walk || played=1
  rm -f shot.png prev.png a.png b.png whole.png atsave.png read.png
fi
# The program is stopped, not closed: a close would wait in the "quit?" box for a player who is
# not there.
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null
kill $wm 2>/dev/null
wait $wm 2>/dev/null
exit $played
