/*
 * Clears the adventure's screen, gives up its images and starts the staff roll, then leaves a
 * callback that takes the images back and completes the command on the next frame.
 */
#include "Game/AdvPart/ScriptHandlers/StaffRollCommand.h"

#include "Common/SoundControl/SoundRequest.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/StaffRole/StaffRole.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

// Runs once the roll's interrupt has ended.
HRESULT StaffRollEnded(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    if (HRESULT hr = adv->RestoreImages(true); FAILED(hr)) return hr;
    return CompleteNextFrame(task);
}

}  // namespace

HRESULT APS_StaffRoll(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    SetSkipLatch(false);
    StopScenarioSounds();
    adv->ResetScreen();
    adv->CloseWindows(false);
    adv->HideTray();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    // The images go only after the argument has been read, so a bad argument list fails with them
    // still held. StaffRollEnded takes them back with the same flag.
    if (HRESULT hr = adv->ReleaseImages(true); FAILED(hr)) return hr;
    if (HRESULT hr = StaffRole_Start(U(a, 0)); FAILED(hr)) return hr;
    work->SetCommandCallback(StaffRollEnded, nullptr);
    return S_OK;
}

}  // namespace AdvPart
