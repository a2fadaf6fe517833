// What the shutdown stores: the boot block with the window position or full-screen format, the
// settings file and the global save, each write retried while it fails and the player agrees.
#pragma once

#include <windows.h>

// Runs save until it succeeds or the player answers No to the retry question; the last result.
HRESULT SaveWithRetry(HRESULT (*save)(), const char* question);

// Unless an exit error is recorded: the boot block's screen format (0 and the window's normal
// position in window mode, the back-buffer format in full screen), then both files with retries.
// False when nothing was stored because of an exit error.
bool StoreSettingsAtShutdown(bool windowed, POINT normalPosition, DWORD backBufferFormat);
