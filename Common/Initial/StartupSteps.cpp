/*
 * Holds the early decisions of the start: which command-line word was given, whether the loaders
 * ran, whether folders and save files exist, and where the window goes. The functions do not call
 * one another, so the caller sets their order. The newSettings result of LoadOrCreateSaveFiles is
 * made to be passed to MainWindowPosition, which then ignores the stored position. Failures are
 * logged here, and those the player must know of or decide on also open a message box.
 */
#include "Common/Initial/StartupSteps.h"

#include <cstring>
#include <string>

#include "Common/Initial/AppIdentity.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SystemOption/SystemFile.h"
#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

SAppState g_App;

namespace {

// The byte after a lead byte can have the value of '\\': 0x83 0x5C is one character, so a path
// scan has to step over both bytes.
bool IsLeadByte(BYTE c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A folder with the file's name counts as no file.
bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Yes re-creates the broken file; anything else cancels the start.
bool AskRecreate(const char* text) {
    return MessageBoxA(nullptr, text, kFrameworkName, MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

}  // namespace

CommandLineWord ReadCommandLineWord(const char* commandLine) {
    if (!commandLine) return CommandLineWord::None;
    const char* p = commandLine;
    while (*p == ' ' || *p == '\t') ++p;
    std::string first;
    // Quotes are dropped, so a quoted word matches like a bare one, and spaces inside quotes
    // belong to the word. A missing end quote takes the rest of the line.
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) first += *p;
    } else {
        for (; *p && *p != ' ' && *p != '\t'; ++p) first += *p;
    }
    const struct {
        const char* word;
        CommandLineWord value;
    } words[] = {{"setting", CommandLineWord::Setting}, {"boot", CommandLineWord::Boot}, {"cheat", CommandLineWord::Cheat}};
    for (const auto& w : words) {
        if (first == w.word) {
            Trace(TQ_HERE, kLogInfo, "command line option : %s", w.word);
            return w.value;
        }
    }
    return CommandLineWord::None;
}

bool RunBootLoaders(std::span<const BootLoader> loaders) {
    for (size_t slot = 0; slot < loaders.size(); ++slot) {
        // S_FALSE and other non-negative results count as success and the next slot runs.
        if (loaders[slot]() < 0) {
            TraceRet(0, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(slot),
                     static_cast<int>(slot));
            return false;
        }
    }
    return true;
}

bool CreateFolderChain(const char* path) {
    if (!path) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const size_t n = std::strlen(path);
    // The loop goes one past the last character, so the last folder is made without a closing
    // separator. For C:\\a\\b it skips i = 2, then handles C:\\a at i = 4 and C:\\a\\b at i = 6.
    // Parents come first because CreateDirectoryA makes one level.
    for (size_t i = 0; i <= n; ++i) {
        const BYTE c = static_cast<BYTE>(path[i]);
        if (i < n && IsLeadByte(c) && i + 1 < n) {
            ++i;  // the trail byte is part of the character
            continue;
        }
        if (i < n && c != '\\' && c != '/') continue;
        if (i == 0 || (i == 2 && path[1] == ':')) continue;  // the root itself
        const std::string prefix(path, i);
        const DWORD attributes = GetFileAttributesA(prefix.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            // The folder may have appeared since the attribute query, so ERROR_ALREADY_EXISTS is
            // no failure.
            if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                const DWORD code = GetLastError();
                Trace(TQ_HERE, kLogInfo, "code=%u path=\"%s\"", code, prefix.c_str());
                char text[600];
                snprintf(text, sizeof text, "フォルダを作成できませんでした。\ncode=%u\npath=\"%s\"", code, prefix.c_str());
                MsgBox(g_MainWindow, MB_OK | MB_ICONERROR, kFrameworkName, "%s", text);
                Trace(TQ_HERE, kLogError, "error");
                return false;
            }
        } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            char text[600];
            snprintf(text, sizeof text, "フォルダと同じ名前のファイルがあります。\npath=\"%s\"", prefix.c_str());
            Trace(TQ_HERE, kLogError, "%s", text);
            MsgBox(g_MainWindow, MB_OK | MB_ICONERROR, kFrameworkName, "%s", text);
            return false;
        }
    }
    return true;
}

HRESULT LoadOrCreateSaveFiles(bool* newSettings) {
    bool created = false;
    // A missing file is created without a question; the player is asked when a file exists but
    // fails to load.
    bool recreate = !FileExists(SaveFilePath(kSystemFileName));
    if (!recreate) {
        const HRESULT hr = LoadSystemSettings();
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            if (!AskRecreate("システム設定ファイルが破損しています。\n新しく作成し直しますか？")) {
                Trace(TQ_HERE, kLogDisplayOnly, "cancel");
                return kHrCancelled;
            }
            recreate = true;
        }
    }
    if (recreate) {
        Trace(TQ_HERE, kLogInfo, "システム設定を新規作成");
        ResetSystemSettings();
        const HRESULT hr = SaveSystemSettings();
        // A failed write is reported and the start goes on with the settings just reset in memory.
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
        created = true;
    }
    // Set before the global save is handled, so the caller has the answer even if the player
    // cancels there.
    if (newSettings) *newSettings = created;

    recreate = !FileExists(SaveFilePath(kGlobalSaveFileName));
    if (!recreate) {
        const HRESULT hr = GlobalSave_Load();
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            if (!AskRecreate("グローバルセーブデータが破損しています。\n新しく作成し直しますか？")) {
                Trace(TQ_HERE, kLogDisplayOnly, "cancel");
                return kHrCancelled;
            }
            ReportHResult(TQ_HERE, hr);
            recreate = true;
        }
    }
    if (recreate) {
        Trace(TQ_HERE, kLogInfo, "グローバルセーブを新規作成");
        GlobalSave_Reset();
        const HRESULT hr = GlobalSave_Save();
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

POINT MainWindowPosition(const RECT& work, bool newSettings, LONG storedX, LONG storedY, int dlgFrameX, int dlgFrameY,
                         int caption) {
    POINT p;
    if (newSettings) {
        // With work.right 1920 and a frame of 3 the outer width is 806, and x becomes (1920 - 806)
        // / 2 = 557.
        p.x = (work.right - (800 + 2 * dlgFrameX)) >> 1;
        p.y = (work.bottom - (600 + 2 * dlgFrameY + caption)) >> 1;
    } else {
        // The right and bottom edges are exclusive: with a work area from 0 to 1920 a stored 2500
        // becomes 1919 and -50 becomes 0. This bounds the top left corner, not the whole window.
        p.x = storedX < work.left ? work.left : storedX > work.right - 1 ? work.right - 1 : storedX;
        p.y = storedY < work.top ? work.top : storedY > work.bottom - 1 ? work.bottom - 1 : storedY;
    }
    return p;
}
