// A handle on one line of the multimedia mixer (of the program's own output stage): the lines of
// a requested component type are shared out one per handle; the mixer is open while any handle
// is. Also the primary buffer's format set at sound start-up.
#pragma once

#include <dsound.h>
#include <mmsystem.h>

#include "Lib/app/Chain.h"

class CMixerControl : public CChain {
public:
    CMixerControl() { name[0] = '\0'; }
    DWORD id = 0;
    DWORD type = 0;
    DWORD items = 0;
    char name[64];
};

class CMixerControl2 : public CMixerControl {
public:
    DWORD channels = 0;
    DWORD minimum = 0;
    DWORD maximum = 0;
};

class CMixerLine : public CMixerControl {
public:
    ~CMixerLine() override;
    CMixerControl2* controls = nullptr;  // the most recently added; a ring of them
    CMixerControl2* FindControl(DWORD controlType);
};

class CMixerHandy {
public:
    ~CMixerHandy() { Close(); }
    bool Init(DWORD componentType, UINT mixerId);
    void Close();
    bool HasVolume() const { return volume != nullptr; }
    bool GetVolume(DWORD* value);
    bool SetVolume(DWORD value);

    DWORD initialised = 0;
    CMixerLine* line = nullptr;
    CMixerControl2* mute = nullptr;
    CMixerControl2* volume = nullptr;
    DWORD* values = nullptr;
    DWORD reserved = 0;

private:
    bool Details(bool set);
};

int CountMixerLines(DWORD componentType);
MMRESULT ReportMmResult(MMRESULT code, const char* label);
bool SetPrimaryBufferFormat(IDirectSoundBuffer* primary);
