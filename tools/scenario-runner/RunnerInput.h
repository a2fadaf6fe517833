// Scripted input for the runner: lines "FRAME click X Y", "FRAME move X Y", "FRAME key NAME",
// "FRAME hold NAME FRAMES", "FRAME wheel N" ('#' starts a comment). Each frame's events go through
// the input object the program reads its frame words from, as the window procedure's would, and
// into the keyboard table and the pointer that screens reading the devices themselves see (the
// battle). Two lines act on the
// game instead: "FRAME choose N" decides on the N-th shown choice (from 1) once the choice window
// takes input, "FRAME save SLOT" saves the game into a slot.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"

class CRunnerInput {
public:
    // The program's default key assignment and repeat; the scenario layer reads this object.
    CRunnerInput();
    ~CRunnerInput();
    CRunnerInput(const CRunnerInput&) = delete;
    CRunnerInput& operator=(const CRunnerInput&) = delete;

    // False with *error naming the line when a line cannot be read.
    bool Parse(std::string_view script, std::string* error);
    // Before frame `frame` (from 1): latches its keys and buttons, moves the cursor, sets the wheel,
    // then updates the frame words.
    void BeginFrame(int frame, DWORD elapsedMs);
    // Frames after `frame` still have events (a choice not yet taken among them).
    bool HasEventsAfter(int frame) const;
    // The choice due by `frame` and not yet taken (0 none); Taken marks it done.
    int ChoiceDue(int frame) const;
    void ChoiceTaken();
    // The slot to save into before `frame` (0 none).
    int SaveAt(int frame) const;

private:
    struct SEvent {
        int frame = 0;
        int frames = 1;  // frames a key is held
        enum Kind { kClick, kMove, kKey, kWheel, kChoose, kSave } kind = kKey;
        UINT key = 0;    // virtual key (a mouse button's own code for buttons)
        LONG x = 0, y = 0, notches = 0;
        int value = 0;  // the choice or the slot
        bool done = false;
    };
    std::vector<SEvent> m_events;
    // The program's own input object: the screens that read it (the quiz's) see the events too.
    CInputPlus& m_input;
};
