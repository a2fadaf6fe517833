// Scripted input for the runner: lines "FRAME click X Y", "FRAME move X Y", "FRAME key NAME",
// "FRAME hold NAME FRAMES", "FRAME wheel N" ('#' starts a comment). Each frame's events go through
// the input object the program reads its frame words from, as the window procedure's would, and
// into the keyboard table and the pointer that screens reading the devices themselves see (the
// battle). Two lines act on the
// game instead: "FRAME choose N" decides on the N-th shown choice (from 1) once the choice window
// takes input, "FRAME save SLOT" saves the game into a slot. A line "label NAME [in FILE]" waits for
// the scenario to reach that label: the frames of the lines after it count from the frame it was
// reached in, and the lines before it that have not come by then are dropped (so clicks written up
// to a late frame walk the game only as far as the label, however long the way takes).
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
    // The label the script waits for next, and its file ("" any file); null when none is awaited.
    const std::string* AwaitedLabel() const;
    const std::string& AwaitedFile() const;
    // The awaited label was reached in `frame`: the lines after it count from there.
    void LabelReached(int frame);

private:
    struct SEvent {
        int frame = 0;    // from the start, or from the frame its section's label was reached in
        int section = 0;  // 0 the lines before any label, n those after the n-th label
        int frames = 1;  // frames a key is held
        enum Kind { kClick, kMove, kKey, kWheel, kChoose, kSave } kind = kKey;
        UINT key = 0;    // virtual key (a mouse button's own code for buttons)
        LONG x = 0, y = 0, notches = 0;
        int value = 0;  // the choice or the slot
        bool done = false;
    };
    // Whether `e` belongs to the section running now; its frame counted from the run's start.
    bool Current(const SEvent& e) const { return e.section == static_cast<int>(m_reachedAt.size()); }
    int FrameOf(const SEvent& e) const { return e.section == 0 ? e.frame : m_reachedAt.back() + e.frame; }

    std::vector<SEvent> m_events;
    struct SLabel {
        std::string name, file;
    };
    std::vector<SLabel> m_labels;
    std::vector<int> m_reachedAt;  // the frame each label was reached in, in order
    // The program's own input object: the screens that read it (the quiz's) see the events too.
    CInputPlus& m_input;
};
