// What the input object needs of a game pad: one poll per frame into 64 button bytes (bit 7
// down) and 64 analogue bytes. The DirectInput joystick (Lib/dx) implements it.
#pragma once

#include <windows.h>

inline constexpr int kPadButtonCount = 64;

class IJoyStick {
public:
    virtual ~IJoyStick() = default;
    virtual bool Poll(BYTE* buttons, BYTE* analogue) = 0;
};
