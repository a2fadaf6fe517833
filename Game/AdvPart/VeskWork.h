// The wait works of the adventure's commands: what a command that cannot finish in one frame
// leaves on the interpreter for its continuation (decoded arguments, a task it started, a result
// a window writes back). The interpreter owns the current one and deletes it when the command
// completes or another replaces it; works that own a task kill it then, so a script that leaves a
// command early never leaves its task running.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TextControl/TextInfoBuffers.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Game/AdvPart/VeskDestValues.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/VbtsStream.h"

class CTaskInfo;

// Text command: the decoded page of opcodes 1 and 60.
class CVeskWork_Text : public IScriptCommandWork {
public:
    static constexpr LONG kFlagNameLine = 0x1;
    static constexpr LONG kFlagRubyVoiceDecoded = 0x20;
    // Ruby texts are copied up to this many bytes each.
    static constexpr DWORD kRubyTextBytes = 123;

    const char* GetClassName() const override { return "CVeskWork_Text"; }
    // Empties every field before a decode.
    void Reset();

    LONG unitCount = 0;
    LONG flags = 0;
    DWORD voiceId = 0;
    DWORD textNumber = 0;
    CVbtsStream lines;
    CTextRubyInfoBuffer ruby;
};

// Page breaks, opcodes 80 to 82.
class CVeskWork_TextBreak : public IScriptCommandWork {
public:
    const char* GetClassName() const override { return "CVeskWork_TextBreak"; }
    LONG window = 0;
    LONG textNumber = 0;
};

// Window animation wait, opcode 64.
class CVeskWork_TextWndAnimWait : public IScriptCommandWork {
public:
    const char* GetClassName() const override { return "CVeskWork_TextWndAnimWait"; }
    LONG window = 0;
    LONG skippable = 0;
};

// Choices, opcodes 100, 101 and 371, with the glyph cache of the choice texts.
class CVeskWork_Dest : public IScriptCommandWork, public CVeskDest_Values {
public:
    const char* GetClassName() const override { return "CVeskWork_Dest"; }
    CTextFieldCharTextureBuffer glyphs;
};

// One picture of the bust-up command.
struct SBustupEntry {
    DWORD flags = 0;  // bit 0 show, bit 2 keep the object's current state
    DWORD buffer = 0;
    DWORD image = 0;
    DWORD drawOrder = 0;
    LONG x = 0, y = 0;
    BYTE created = 0;
    BYTE keepState = 0;
    BYTE deferred = 0;
};

// Bust-ups, opcode 151.
class CVeskWork_Bustup : public IScriptCommandWork {
public:
    static constexpr DWORD kMaxEntries = 10;
    const char* GetClassName() const override { return "CVeskWork_Bustup"; }
    DWORD unitCount = 0;
    SBustupEntry entries[kMaxEntries];
    DWORD entryCount = 0;
    DWORD crossFadeMs = 0;
};

// Click wait, opcode 104.
class CVeskWork_Button : public IScriptCommandWork {
public:
    const char* GetClassName() const override { return ""; }
    BYTE skipAllowed = 0;
};

// Query and message dialogs: the dialog writes its answer and result word here.
class CVeskWork_Dialog : public IScriptCommandWork {
public:
    ~CVeskWork_Dialog() override;
    const char* GetClassName() const override { return "CVeskWork_Dialog"; }
    DWORD answer = 0;
    DWORD result = 0;
    CTaskInfo* dialogTask = nullptr;
};

// Movie, opcode 172.
class CVeskWork_Movie : public IScriptCommandWork {
public:
    ~CVeskWork_Movie() override;
    const char* GetClassName() const override { return "CVeskWork_Movie"; }
    CTaskInfo* movieTask = nullptr;
};

// 3D animation wait, opcode 162.
class CVeskWork_Object3DSubAnimWait : public IScriptCommandWork {
public:
    const char* GetClassName() const override { return "CVeskWork_Object3DSubAnimWait"; }
    BYTE skippable = 0;
};

// Colour fade-outs: the colour the cleared screen keeps after the fade (0xRRGGBB).
class CVeskWork_Fade : public IScriptCommandWork {
public:
    const char* GetClassName() const override { return "CVeskWork_Fade"; }
    DWORD colour = 0;
};

// The background scroll, opcode 370: the picture background object 1 shows once it has ended.
// The class keeps the base's name.
class CVeskFeScrollHandler : public IScriptCommandWork {
public:
    DWORD background = 0;
};

// A full-screen frame animation, opcode 354, which the work owns until the command ends.
class CVeskFeFullAnmHandler : public IScriptCommandWork {
public:
    static constexpr DWORD kKeepBackground = 1;
    static constexpr DWORD kKeepBustups = 2;
    ~CVeskFeFullAnmHandler() override;
    DWORD flags = 0;
    CTaskInfo* animation = nullptr;
};

// Sound instances, opcodes 379-381: a timer over the frame clock's milliseconds.
class CVeskWaitTimer : public IScriptCommandWork {
public:
    CVeskWaitTimer(DWORD startMs, DWORD durationMs) : start(startMs), duration(durationMs) {}
    bool Running(DWORD now) const { return now - start < duration; }
    DWORD start;
    DWORD duration;
};

// The wait for one instance to end, opcode 380; the instance is named by its variable.
class CVeskTSTSEWaitHandler : public CVeskWaitTimer {
public:
    CVeskTSTSEWaitHandler(DWORD variableIndex, LONG token, DWORD skippable, DWORD startMs, DWORD durationMs)
        : CVeskWaitTimer(startMs, durationMs), variableIndex(variableIndex), token(token), skippable(skippable) {}
    DWORD variableIndex;
    LONG token;
    DWORD skippable;
};

// The fade-out of instances before they are stopped, opcodes 379 and 381.
class CVeskTSTSEStopAllHandler : public IScriptCommandWork {
public:
    static constexpr DWORD kFadeMs = 200;
    explicit CVeskTSTSEStopAllHandler(DWORD startMs) : start(startMs) {}
    // False once the fade's time has passed.
    bool Update(DWORD now) {
        elapsed = now - start;
        if (elapsed < duration) return true;
        elapsed = duration;
        return false;
    }
    LONG Scale(LONG volume) const {
        return static_cast<LONG>(static_cast<LONGLONG>(volume) * (duration - elapsed) / duration);
    }
    DWORD start;
    DWORD duration = kFadeMs;
    DWORD elapsed = 0;
};

// The current wait work as a T, or null (with 0x80040204 and "error" in *hr) when another kind is
// current.
template <class T>
T* GetVeskWork(CTWork_Scenario* work, HRESULT* hr) {
    T* typed = work ? dynamic_cast<T*>(work->GetWaitObject()) : nullptr;
    *hr = typed ? S_OK : kHrBadCast;
    if (!typed) Trace(TQ_HERE, kLogError, "error");
    return typed;
}
