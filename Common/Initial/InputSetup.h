// The input set-up of the device start: game pads bound once (when the game-pad option was on at
// start), the key repeat and the key assignment; and their release at shutdown.
#pragma once

#include <windows.h>

class CInputPlus;
class CKeyAssignInfo;

// Clears the input's bindings, closes the 16 joystick slots (a closed pad reads nothing) and
// releases DirectInput.
void ReleaseInputDevices(CInputPlus& input);
// With gamePad: DirectInput for the instance and every enumerated controller as pad n of the
// input object. Then repeat 400 / 33 ms and the key assignment (false: "error", E_FAIL).
HRESULT SetupInput(HINSTANCE instance, HWND window, bool gamePad, CInputPlus& input, const CKeyAssignInfo& keys);
