// The program's life: entry, pre-initialisation, the message loop with its frame, shutdown and
// terminate, and the main window's procedure.
#pragma once

#include <windows.h>

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
bool PreInitialize(HINSTANCE instance, const char* commandLine, int show);
bool AppFrame(DWORD mode);
void RequestQuit();
void Shutdown(HWND window);
bool Terminate();
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
