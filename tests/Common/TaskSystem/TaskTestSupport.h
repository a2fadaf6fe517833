// Recording fakes for the task system: a frame host that counts what the controller asks of the
// device and the widget toolkit, a log hook that keeps the lines, and a journal of step calls.
#pragma once

#include <string>
#include <vector>

#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"

class CFakeFrameHost : public ITaskFrameHost {
public:
    void UpdateUi() override { ++uiUpdates; }
    void PushUiLayer() override { ++pushLayers; }
    void PopUiLayer() override { ++popLayers; }
    void SkipNextElapsed() override { ++skips; }
    bool HasDevice() override { return device; }
    void BeginDrawRing() override { ++drawRings; }
    HRESULT TestCooperativeLevel() override {
        if (lostAfterDraws > 0 && --lostAfterDraws == 0) return static_cast<HRESULT>(0x88760868u);
        return S_OK;
    }
    bool IsDeviceLost() override { return lostTries > 0 && lostTries-- > 0; }
    HRESULT CheckAndRestoreDevice(bool) override {
        ++restores;
        return restoreResult;
    }
    void ClearResetFlag() override { ++resetFlagClears; }
    void WaitBeforeRestoreTry() override { ++waits; }
    bool HasPendingRelease() override { return false; }
    HRESULT ReleasePendingResources() override { return S_OK; }
    HRESULT CopyScreenToTexture(CTexture* t) override {
        textureCopies.push_back(t);
        return S_OK;
    }
    HRESULT CopyScreenToSurface(CSSurface* s) override {
        surfaceCopies.push_back(s);
        return S_OK;
    }
    bool CreateFrameMosaicArea() override { return true; }
    void FreeFrameMosaicArea() override {}
    void ClearFrameMosaicArea() override {}
    void CopyFrameMosaicAreaTo(CEsMosaicArea*) override { ++mosaicCopies; }
    CEsMosaicArea* GetFrameMosaicArea() override { return nullptr; }

    bool device = true;
    int lostAfterDraws = 0;  // the n-th cooperative-level test reports a lost device
    int lostTries = 0;       // how many IsDeviceLost calls still answer true
    HRESULT restoreResult = S_OK;
    int uiUpdates = 0, pushLayers = 0, popLayers = 0, skips = 0, drawRings = 0, restores = 0, waits = 0,
        resetFlagClears = 0, mosaicCopies = 0;
    std::vector<CTexture*> textureCopies;
    std::vector<CSSurface*> surfaceCopies;
};

// Starts the log once, records this thread as the main thread and keeps every trace line from
// now until EndLogCapture; clears the journal.
void BeginLogCapture();
void EndLogCapture();
// Lines of the trace hook since BeginLogCapture.
std::vector<std::string>& LoggedLines();
bool LogContains(const std::string& text);

// Journal of events written by the test procedures: "m:name" moved, "d:name" drawn,
// "msg:name:code:param" a message, "rel:name" released.
std::vector<std::string>& Journal();
std::string JournalText();  // joined by spaces

StepResult JournalMove(CTaskInfo* task);
StepResult JournalDraw(CTaskInfo* task);
StepResult JournalRelease(CTaskInfo* task);
HRESULT JournalMessages(CTaskInfo* task, DWORD code, LPARAM parameter);
