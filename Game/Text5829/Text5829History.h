// The text task's pages in the program's text history: each commit of a shown page hands the
// history the newest block with the page's voice, faces, name flag and ruby; the lines the task
// passes without a character go to the history as empty lines.
#pragma once

#include <windows.h>

#include "Game/Text5829/Text5829Task.h"

class CTextRecord;
class CTextRubyInfoBuffer;

// What the text command knows of a page when it hands it over.
struct S5829PageCommit {
    LONG voiceId = 0;
    LONG character = -1;
    LONG messageFace = -1, nameFace = -1;  // -1: face 2
    WORD nameFlag = 0;
    // The page's ruby at its positions in the window's text (null: none).
    const CTextRubyInfoBuffer* ruby = nullptr;
    LONG baseLine = 0, baseColumn = 0;
};

// The history as the text task sees it between commits (empty lines only).
IText5829History& Text5829TextHistory();

// Appends the task's newest block to the history as one page commit: a separator line first when
// the task asks for one, then the page up to its next stop; a page committed again in a further
// portion replaces its own lines. S_FALSE when the task holds no block.
HRESULT CommitText5829Page(CTaskInfo* task, const S5829PageCommit& commit);
// The same into another history (tests).
HRESULT CommitText5829Page(CTaskInfo* task, const S5829PageCommit& commit, CTextRecord& record);
