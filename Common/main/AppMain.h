// The program's life: entry, pre-initialisation, the message loop with its frame, shutdown and
// terminate.
#pragma once

#include <windows.h>

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
bool PreInitialize(HINSTANCE instance, const char* commandLine, int show);
bool AppFrame(DWORD mode);
void RequestQuit();
void Shutdown(HWND window);
bool Terminate();
