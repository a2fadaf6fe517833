// The real program under a virtual X display on a copy of itself and the sample data, played with
// real input events (xdotool): on the first page a right click opens the system menu's popup and
// Escape closes it; the tray's auto button turns the pages without input up to the first choice;
// the popup's save item opens the save screen, where the empty slot 2 chosen twice takes the game;
// the popup's last item goes back to the title, whose load item and slot 2 bring the saved page
// back; Ctrl held skips the pages read since into the evening; there the wheel turned up opens the
// back log with the pages read, the right button closes it and the next right click opens the popup.
// A second walk plays the game to its end: the staff roll, then the title. Screenshots of each stage
// stay beside the work folder for a person to look at; a check that waits in vain leaves a
// "miss-TIME.png" of what the window showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "Lib/app/TraceLog.h"
#include "tests/Common/main/LogTexts.h"
#include "tests/Common/main/ProgramDisplay.h"
#include "tests/Common/main/ProgramSettings.h"

namespace fs = std::filesystem;

namespace {

// Shell functions of both walks, and their start: the logo, the title, new game, the room.
constexpr char kHelpers[] = R"SH(
shot() { import -window "$w" shot.png 2>/dev/null; }
px() { convert "${3:-shot.png}" -format "%[hex:p{$1,$2}]" info: 2>/dev/null; }
keep() { cp shot.png "$1.png"; echo "$1" >> stages.txt; echo "$(date +%s) $1" >> times.txt; }
# The share of the message window's text area that is ink.
ink() { convert "${1:-shot.png}" -crop 600x130+130+380 +repage -colorspace Gray -threshold 92% -format "%[fx:mean]" info: 2>/dev/null; }
# Pixels of the text area that differ (by more than 8 %) between the pictures $1 and $2.
text_differs() {
  convert "$1" -crop 600x130+130+380 +repage a.png && convert "$2" -crop 600x130+130+380 +repage b.png &&
    compare -metric AE -fuzz 8% a.png b.png null: 2>&1 | cut -d' ' -f1
}
whole_differs() { compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Screenshots every quarter second for up to $1 s until the test $2... holds for shot.png.
until_shot() {
  local n=$(( $1 * 4 )); shift
  for i in $(seq 1 $n); do
    sleep 0.25; shot || continue
    "$@" && return 0
  done
  cp shot.png "miss-$(date +%s).png"
  return 1
}
# The page shown whole: the text area's ink has not grown by more than a blinking cursor's for
# four screenshots in a row (the last kept as page.png).
page_end() {
  top=0; still=0
  for i in $(seq 1 $(( $1 * 4 ))); do
    sleep 0.25; shot || continue
    now=$(ink)
    if awk "BEGIN { exit !(${now:-0} > 0.002 && ${now:-0} <= $top + 0.002) }"; then
      still=$((still + 1)); [ $still -ge 4 ] && { cp shot.png page.png; return 0; }
    else still=0; fi
    awk "BEGIN { exit !(${now:-0} > $top) }" && top=${now:-0}
  done
  cp shot.png "miss-$(date +%s).png"
  return 1
}
new_page() { n=$(text_differs "$ref" shot.png); [ "${n:-0}" -gt 400 ]; }
# The popup's first item: a dark blue over the room and over the evening sky alike.
popup_shown() {
  set -- $(convert shot.png -format "%[fx:int(255*p{645,160}.r)] %[fx:int(255*p{645,160}.b)]" info: 2>/dev/null)
  [ -n "$2" ] && [ "$1" -lt 80 ] && [ "$2" -ge $(( $1 + 16 )) ]
}
popup_gone() { ! popup_shown; }
# White ink of the choice items over the room.
choice_shown() {
  m=$(convert shot.png -crop 150x60+145+90 +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-0} > 0.99) }"
}
pixel_is() { [ "$(px $1 $2)" = "$3" ]; }
# On the save screen slot 2's small thumbnail: the saved screen's light sky, not the dark "no data" box.
saved_slot() {
  pixel_is 32 91 FFF0A0 || return 1
  m=$(convert shot.png -crop 90x70+25+195 +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-0} > 0.7) }"
}
# A click at ($1, $2) (button $3, default the left), after a move onto the place (the widgets take
# the pointer's arrival first, and the release while the pointer is still there).
press() {
  xdotool mousemove --window "$w" $(( $1 - 6 )) $(( $2 - 4 )) sleep 0.3 mousemove --window "$w" $1 $2 sleep 0.8 click ${3:-1} sleep 0.5
}
# Until two screenshots in a row show the same picture (up to $1 s): the screen has finished opening.
settle() {
  shot && cp shot.png prev.png
  for i in $(seq 1 $(( $1 * 2 ))); do
    sleep 0.5; shot || continue
    n=$(whole_differs prev.png shot.png); [ "${n:-9999}" -lt 400 ] && return 0
    cp shot.png prev.png
  done
  return 1
}
# Runs the action $1 and, while the test $3... fails for shot.png, again every $2 s (at most 4 times);
# not while the test already holds (a late answer to the one before).
again_until() {
  a=$1; t=$2; shift 2
  for k in 1 2 3 4; do
    shot && "$@" && return 0
    $a
    until_shot $t "$@" && return 0
  done
  return 1
}
changed_from() { n=$(whole_differs "$ref" shot.png); [ "${n:-0}" -gt 3000 ]; }
# The back log's dark panel, above the text and right of it.
backlog_shown() {
  for p in 400,60 600,300; do
    set -- $(convert shot.png -format "%[fx:int(255*p{$p}.r)] %[fx:int(255*p{$p}.g)] %[fx:int(255*p{$p}.b)]" info: 2>/dev/null)
    [ -n "$3" ] && [ "$1" -lt 48 ] && [ "$2" -lt 48 ] && [ "$3" -lt 64 ] && [ "$3" -gt "$1" ] || return 1
  done
}
backlog_gone() { ! backlog_shown; }
popup_or_backlog() { popup_shown || backlog_shown; }
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 390
stage selected 332 372 5080E0 30 && xdotool click 1 sleep 0.3 mousemove --window "$w" 300 200
stage room 20 560 806048 90
)SH";

constexpr char kScript[] = R"SH(
page_end 30 && echo page >> stages.txt
# A right click opens the popup over the page; Escape closes it.
# (A right click in the frames the adventure takes to come back from a screen is not seen: it is
# given again until the popup shows.)
right_click() { xdotool click 3; }
settle 10; again_until right_click 6 popup_shown && settle 5 && keep popup
xdotool key Escape
until_shot 20 popup_gone && keep closed
# The tray's auto button: the pages go on without input up to the choice.
ref=page.png
auto_button() { press 554 22; xdotool mousemove --window "$w" 300 200; }
settle 10; again_until auto_button 10 new_page && keep auto
until_shot 90 choice_shown && keep choice
press 300 112; xdotool mousemove --window "$w" 300 200
page_end 30 && press 300 200 && page_end 30 && cp page.png read.png
# The popup's save item: the save screen; the empty slot 2 chosen twice takes the game.
settle 5; cp page.png atsave.png
again_until right_click 6 popup_shown && settle 5 && press 720 165
until_shot 30 pixel_is 32 91 FFF0A0 && keep save
press 300 235; press 300 235
until_shot 30 saved_slot && keep saved
# Its close button: the page again.
press 731 437
until_shot 30 pixel_is 20 560 806048 && page_end 20 && echo "played" >> stages.txt
# Two pages more read, into the evening; then the popup's last item, back to the title.
press 300 200; page_end 30; press 300 200
until_shot 30 pixel_is 20 560 201828 && page_end 30 && keep evening
again_until right_click 6 popup_shown && settle 5 && press 720 565
stage title2 332 413 304070 60
# The title's load item, slot 2: the game goes on at the page where it was saved.
press 400 413
until_shot 30 pixel_is 32 91 FFF0A0 && keep load
press 300 235; sleep 0.5; press 300 235; xdotool mousemove --window "$w" 300 200
until_shot 60 pixel_is 20 560 806048 && page_end 30 && { n=$(text_differs atsave.png page.png); [ "${n:-9999}" -lt 300 ]; } && keep resumed
# Ctrl held: the pages read since fly past without a click, into the evening.
xdotool keydown ctrl
until_shot 20 pixel_is 20 560 201828 && keep skipped
xdotool keyup ctrl
# The wheel turned up at the evening page's end: the back log with the pages read, the skipped ones too.
page_end 30 && cp page.png read.png
ref=read.png
xdotool click 4
# (It takes no input until it has faded in, which on a busy machine lasts seconds: the walk waits
# until its picture has stood still twice.)
until_shot 20 changed_from && settle 10 && sleep 1 && settle 10 && keep backlog
# The right button closes it; the page waits (a while: clicks while a screen fades out are not
# seen), and the next right click opens the popup, not the back log again.
xdotool click 3
until_shot 20 backlog_gone && settle 10 && sleep 2 && shot && ! backlog_shown && echo "logclosed" >> stages.txt
right_click
until_shot 10 popup_or_backlog && settle 5 && ! backlog_shown && popup_shown && keep popup2
xdotool key Escape
until_shot 20 popup_gone && settle 5 && ! backlog_shown && echo "closed2" >> stages.txt
kill $pid 2>/dev/null; finish $pid "$1/exit.txt"
)SH";

// No questions before a load or the title, no memo box when saving (a window of its own).
void WithoutQuestions(CGameSystemInf& s) {
    s.SetConfirm(2, false);
    s.SetConfirm(7, false);
    s.SetSaveMemoOn(false);
}

TEST(ProgramSystemMenuWindow, PopupAutoSaveLoadSkipAndBackLogInPlay) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = TQ_WORK_DIR;
    InstallProgramCopy(bin, install);
    fs::copy(bin / "CD", install / "CD", fs::copy_options::recursive);  // the voices
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    // A short auto wait so that the walk keeps to its time.
    WriteSampleSettings(install, save, [](CGameSystemInf& s) {
        WithoutQuestions(s);
        s.SetPageWaitBase(600);
        s.SetPageWaitPerChar(20);
    });
    RunInDisplay(install, std::string(kHelpers) + kScript);
    EXPECT_EQ(ReadText(install / "stages.txt"),
              "logo\ntitle\nselected\nroom\npage\npopup\nclosed\nauto\nchoice\nsave\nsaved\nplayed\n"
              "evening\ntitle2\nload\nresumed\nskipped\nbacklog\nlogclosed\npopup2\nclosed2\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    EXPECT_FALSE(LogHas(LogTexts(save / "tq5830.log"), "ExitErrorReprot entry"));
    KeepStagePictures(install, "sample-system-menu-", {"popup", "auto", "saved", "resumed", "skipped", "backlog", "popup2"});
}

// The game played to its end: Ctrl held (the setting lets it pass unread text too) through the
// pages, the storm, the battle (lost by time without input), the 3D room's walks and the way home;
// the choice and the two questions clicked, the dark after the movie ended with a left click. After
// the clear-save question's "no" nothing more is pressed: the staff roll runs its whole time (a
// click or a new Ctrl press would end it) and the title comes back.
constexpr char kEndScript[] = R"SH(
# The choices' "no": the blue of the button, the same on both questions.
question_shown() { pixel_is 420 335 284594 && pixel_is 560 335 284594; }
dark() {
  m=$(convert shot.png -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-1} < 0.03) }"
}
# The roll over the night sky its camera fades to (the sky's top is never the dusk's own colour
# after the first frame: the two cross-fade), credit lines in the middle.
roll_shown() {
  pixel_is 2 2 182850 || return 1
  m=$(convert shot.png -crop 400x560+200+20 +repage -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  awk "BEGIN { exit !(${m:-0} > 0.9) }"
}
away() { xdotool mousemove --window "$w" 300 200; }
xdotool keydown ctrl
until_shot 60 choice_shown && keep choice
press 300 112; away
until_shot 180 question_shown && keep diary
press 500 322; away
# The movie, then the dark that waits for a left click or Enter, then the clear-save question.
for i in $(seq 1 360); do
  sleep 0.25; shot || continue
  question_shown && break
  dark && { xdotool click 1; sleep 1; }
done
question_shown && keep clearsave
xdotool keyup ctrl
press 500 322; away
echo "$(date +%s) no" >> times.txt
until_shot 30 roll_shown && keep staffroll
stage title2 332 413 304070 40 && echo "$(date +%s) title2" >> times.txt
# The title's quit item ends the program.
xdotool mousemove --window "$w" 400 520 sleep 0.5 click 1
finish $pid "$1/exit.txt"
)SH";

// The seconds from the first line of times.txt marked `from` to the one marked `to` (-1 without both).
long SecondsBetween(const std::string& times, const std::string& from, const std::string& to) {
    std::istringstream in(times);
    long at = 0, start = -1, end = -1;
    std::string what;
    while (in >> at >> what) {
        if (what == from && start < 0) start = at;
        if (what == to && end < 0) end = at;
    }
    return start < 0 || end < 0 ? -1 : end - start;
}

TEST(ProgramSystemMenuWindow, TheGameEndsWithTheStaffRollAndTheTitleComesBack) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = fs::path(TQ_WORK_DIR).parent_path() / "sample-system-menu-end";
    InstallProgramCopy(bin, install);
    fs::copy(bin / "CD", install / "CD", fs::copy_options::recursive);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save, [](CGameSystemInf& s) {
        WithoutQuestions(s);
        s.SetSkipUnreadAllowed(true);
    });
    RunInDisplay(install, std::string(kHelpers) + kEndScript);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\nselected\nroom\nchoice\ndiary\nclearsave\nstaffroll\ntitle2\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    // The roll (19 s and its fade) was not cut short.
    EXPECT_GE(SecondsBetween(ReadText(install / "times.txt"), "no", "title2"), 19) << ReadText(install / "times.txt");
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    EXPECT_FALSE(LogHas(LogTexts(save / "tq5830.log"), "ExitErrorReprot entry"));
    KeepStagePictures(install, "sample-system-menu-", {"staffroll"});
}

}  // namespace
