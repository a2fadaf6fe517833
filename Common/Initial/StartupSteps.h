// Start-up steps that decide without a window: the command-line word, the boot loaders, the
// folder chain, the settings files and the window position.
#pragma once

#include <span>

#include <windows.h>

enum class CommandLineWord { None, Setting, Boot, Cheat };
// Only the first argument counts, compared byte-exact and case-sensitive; the word is logged.
CommandLineWord ReadCommandLineWord(const char* commandLine);

using BootLoader = HRESULT (*)();
// Runs the loaders in slot order; the first negative result is logged with its slot and stops.
bool RunBootLoaders(std::span<const BootLoader> loaders);

// Creates every missing folder along a path ('\' or '/'; a Shift-JIS trail byte is no separator).
bool CreateFolderChain(const char* path);

// Loads the settings file and the global save, or creates them with defaults. A broken file is
// offered for re-creation (Yes/No); refusing gives 0x800704C7. newSettings tells whether the
// settings were created.
HRESULT LoadOrCreateSaveFiles(bool* newSettings);

// Window position: centred in the work area for new settings, else clamped into it.
POINT MainWindowPosition(const RECT& workArea, bool newSettings, LONG storedX, LONG storedY, int dlgFrameX,
                         int dlgFrameY, int caption);
