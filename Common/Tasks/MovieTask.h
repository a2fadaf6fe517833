// The movie task: plays "mv%04u.bin" of the data folder through the movie player in the main
// window's presentation rectangle, lets the player skip it, and ends when it is over. While a
// movie plays the frame does not present. One movie at a time (the current movie).
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskUtility.h"

class CDShowRender;

class CTWork_Movie : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTWork_Movie"; }
    DWORD number = 0;
    DWORD volume = 0;  // 0..255
    BYTE skippable = 0;
};

HRESULT CreateMovieTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD number, DWORD volume, bool skippable);
bool IsMoviePlaying();
void StopMovie();
// Around losing and regaining the focus.
void PauseMovie();
void ResumeMovie();
// Around the screen-mode switch: rect is the new presentation rectangle (left, top, width, height).
void SuspendMovie();
void ResumeMovieAt(const RECT& rect);
// The player of the movie that plays now, or null.
CDShowRender* CurrentMovie();

StepResult MovieStartStep(CTaskInfo* task);
StepResult MoviePlayStep(CTaskInfo* task);
StepResult MovieStopWaitStep(CTaskInfo* task);
StepResult MovieEndStep(CTaskInfo* task);
StepResult MovieReleaseCallback(CTaskInfo* task);
