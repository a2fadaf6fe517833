// Boot objects: a running screen asks for a modal screen as a task interrupt. The derived class
// makes the first task of the new screen; Boot hands it to the task controller, which pushes the
// current root and runs the new screen until it ends. Used once: created, booted, deleted.
#pragma once

#include <windows.h>

class CTaskInfo;

class IBootInter {
public:
    IBootInter() = default;
    IBootInter(const IBootInter&) = delete;
    IBootInter& operator=(const IBootInter&) = delete;

    // Creates the first task (unregistered, no owner slot, empty name) into *task, which is null
    // before the call; success without a task is allowed and refused by Boot.
    virtual HRESULT CreateInterruptTask(CTaskInfo** task) = 0;
    virtual ~IBootInter() = default;
    // S_OK once the interrupt is requested; 0x80040200 while another interrupt waits to be taken
    // over; 0x80040201 when no task was made; else the failure of CreateInterruptTask.
    virtual HRESULT Boot();
};
