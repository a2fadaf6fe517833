/*
 * Binds game pads and key settings to the input object and takes them off again, starting each
 * set-up from a released state.
 */
#include "Common/Initial/InputSetup.h"

#include "Common/SystemOption/KeyAssignInfo.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/Joystick.h"

void ReleaseInputDevices(CInputPlus& input) {
    // Bindings go before the joysticks, because SetPad handed those over by pointer.
    input.ClearAssignments();
    for (CJoyStick& joystick : g_JoySticks) joystick.Close();
    g_DirectInput.Release();
}

HRESULT SetupInput(HINSTANCE instance, HWND window, bool gamePad, CInputPlus& input, const CKeyAssignInfo& keys) {
    ReleaseInputDevices(input);
    if (gamePad) {
        if (const HRESULT hr = g_DirectInput.Create(instance); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        for (int n = 0; n < g_DirectInput.GetDeviceCount(); ++n) {
            // A controller that fails to open leaves its own pad number empty; the others keep
            // theirs.
            if (!g_JoySticks[n].Create(g_DirectInput.GetDevice(n), window, false)) continue;
            input.SetPad(static_cast<DWORD>(n), &g_JoySticks[n]);
        }
    }
    input.SetRepeat(400, 33);
    if (!ApplyKeyAssignment(&input, &keys)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    return S_OK;
}
