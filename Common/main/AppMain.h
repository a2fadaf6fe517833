// The program's life: entry, pre-initialisation, the message loop with its frame, shutdown and
// terminate.
#pragma once

#include <windows.h>

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
bool PreInitialize(HINSTANCE instance, const char* commandLine, int show);
// Gives the root its first step and runs the message loop until WM_QUIT; its exit code.
int RunMessageLoop();
// Frames run so far.
DWORD GetFrameCount();
// Puts another loader into a slot of the boot loader table (0-7), for runs whose data folder
// holds only part of the boot data.
void ReplaceBootLoader(int slot, HRESULT (*loader)());
bool AppFrame(DWORD mode);
void RequestQuit();
void Shutdown(HWND window);
bool Terminate();
