// For tests that start the real program under an X server and a window manager of their own: the
// run's script with its shell functions, and what stays after a run that passed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "tests/Common/main/ProgramSettings.h"

// Runs `body` (sh, with $1 the install folder) inside an X server and window manager of its own,
// with the shell functions below.
// `seconds` bounds the whole script (the display, the program and the walk).
inline std::string RunInDisplay(const std::filesystem::path& install, const std::string& body, int seconds = 280) {
    const std::string script = R"sh(
export XDG_DATA_HOME="$1/home" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
# The test runs drive SDL headless; this run must use the X server.
unset SDL_VIDEODRIVER
dir="$1"
cd "$dir"
# A bare X server has no close buttons: a window manager gives the windows one.
# Its process id is kept in a file: the functions below also run in subshells.
start_wm() {
  XDG_CONFIG_HOME="$dir/wm" XDG_CACHE_HOME="$dir/wm" openbox --sm-disable >>"$dir/wm.txt" 2>&1 &
  echo $! > "$dir/wm.pid"
  for i in $(seq 1 300); do wmctrl -m >/dev/null 2>&1 && return 0; sleep 0.2; done
  echo "no window manager after 60 s" >> "$dir/wm.txt"
}
# A manager that has ended is started again: it takes over the windows that are there. One that is
# still starting is left to start.
keep_wm() {
  kill -0 "$(cat "$dir/wm.pid")" 2>/dev/null && return 0
  echo "window manager gone, started again" >> "$dir/wm.txt"
  start_wm
}
start_wm
# The program's mapped windows (by process id), one id a line.
windows() { wmctrl -lp 2>/dev/null | awk -v p=$1 '$3 == p { print $1 }'; }
# Waits up to $2 tenths of a second for a window of process $1 whose geometry is (or, with $3 = !, is not) 800x600.
wait_window() {
  for i in $(seq 1 $2); do
    [ $((i % 20)) -eq 0 ] && keep_wm
    for w in $(windows $1); do
      g=$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ { print $2 }')
      if [ "$3" = "!" ]; then [ -n "$g" ] && [ "$g" != "800x600" ] && { echo $w; return 0; }
      else [ "$g" = "800x600" ] && { echo $w; return 0; }; fi
    done
    sleep 0.1
  done
  return 1
}
# Stage $1: screenshots of window $w for up to $5 s until the pixel ($2, $3) has the colour $4; the
# matching one is kept as $1.png and the stage's name goes into stages.txt.
stage() {
  [ -n "$w" ] || return 1
  for i in $(seq 1 $(( $5 * 4 ))); do
    if import -window "$w" shot.png 2>/dev/null &&
       [ "$(convert shot.png -format "%[hex:p{$2,$3}]" info: 2>/dev/null)" = "$4" ]; then
      mv shot.png "$1.png"; echo "$1" >> stages.txt; return 0
    fi
    sleep 0.25
  done
  return 1
}
# Clicks, one a second, up to $5 of them, until the pixel ($2, $3) has the colour $4 (kept as $1.png).
clicks() {
  for i in $(seq 1 $(( $5 ))); do
    xdotool click 1; sleep 0.5
    import -window "$w" shot.png 2>/dev/null &&
      [ "$(convert shot.png -format "%[hex:p{$2,$3}]" info: 2>/dev/null)" = "$4" ] &&
      { mv shot.png "$1.png"; echo "$1" >> stages.txt; return 0; }
    sleep 0.5
  done
  return 1
}
# Waits 30 s for process $1 to end (else ends it), its exit code into $2.
finish() {
  for i in $(seq 1 300); do kill -0 $1 2>/dev/null || break; sleep 0.1; done
  if kill -0 $1 2>/dev/null; then
    # What the display and the program show, for the person who reads the failure.
    echo "still running" >> "$dir/failed.txt"
    { wmctrl -m; wmctrl -lp; xwininfo -root -tree
      for x in $(xdotool search --pid $1); do echo "== $x"; xwininfo -id $x -stats; xprop -id $x; done
    } > "$dir/windows.txt" 2>&1
    import -window root "$dir/screen.png" 2>/dev/null
    command -v gdb >/dev/null && gdb -p $1 -batch -ex "thread apply all bt 30" > "$dir/stacks.txt" 2>&1
    kill -TERM $1
  fi
  wait $1; echo $? > "$2"
}
)sh" + body + R"sh(
wm=$(cat "$dir/wm.pid"); kill $wm 2>/dev/null; wait $wm 2>/dev/null
exit 0
)sh";
    std::ofstream(install / "run.sh") << script;
    const std::string command = "timeout " + std::to_string(seconds) + " '" TQ_WITH_DISPLAY "' sh '" + (install / "run.sh").string() + "' '" + install.string() + "' > '" +
                                (install / "run.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(install / "run.txt");
    return ReadText(install / "run.txt");
}

// After a run that passed only its picture stays, for a person to look at.
inline void KeepOnly(const std::filesystem::path& install, const char* picture) {
    const std::filesystem::path keep = install.parent_path() / picture;
    std::filesystem::remove(keep);
    if (std::filesystem::exists(install / picture)) std::filesystem::rename(install / picture, keep);
    std::filesystem::remove_all(install);
}

// The stage pictures a person checks stay beside the work folder (named PREFIX + stage + ".png");
// the folder goes when the test passed.
inline void KeepStagePictures(const std::filesystem::path& install, const std::string& prefix,
                              std::initializer_list<const char*> stages) {
    for (const char* stage : stages) {
        const std::filesystem::path shot = install / (std::string(stage) + ".png");
        if (std::filesystem::exists(shot))
            std::filesystem::copy_file(shot, install.parent_path() / (prefix + stage + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(install);
}

// The window manager's output and, after a program that did not end, the display's windows and the
// program's stacks: for the person who reads a failure.
inline std::string DisplayReport(const std::filesystem::path& install) {
    std::string report;
    for (const char* f : {"run.txt", "wm.txt", "failed.txt", "windows.txt", "stacks.txt"})
        if (std::filesystem::exists(install / f)) report += std::string("== ") + f + "\n" + ReadText(install / f);
    return report;
}
