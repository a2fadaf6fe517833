// Keyboard accelerators: tables from entries or from a module's resources, and their translation
// into WM_COMMAND.
//
// A module's accelerator table is resource type RT_ACCELERATOR (9), asked of the module's exported
// `tq_resource(type, id, &bytes, &size)` (the function the GDI layer takes pictures from), in the
// original's binary layout: 8-byte entries {WORD flags, WORD key, WORD command, WORD padding}, the
// last with flag 0x80. The executable itself is the null module.
#pragma once

#include "Platform/win32/WinMessage.h"

#define FVIRTKEY 0x01u
#define FNOINVERT 0x02u
#define FSHIFT 0x04u
#define FCONTROL 0x08u
#define FALT 0x10u
#define RT_ACCELERATOR_ID 9

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Tables loaded from one module and name are shared and live as long as the process.
HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name);
int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
// WM_KEYDOWN / WM_SYSKEYDOWN (virtual-key entries) and WM_CHAR / WM_SYSCHAR (character entries)
// matching an entry with exactly its Shift, Ctrl and Alt state send WM_COMMAND (high word 1, the
// command in the low word) to the window and answer TRUE.
int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);
