/*
 * Writes the settings and the global save at shutdown, asking the player after each failed write
 * whether to try again.
 */
#include "Common/Initial/ShutdownSteps.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SystemOption/SystemFile.h"
#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"

HRESULT SaveWithRetry(HRESULT (*save)(), const char* question) {
    for (;;) {
        const HRESULT hr = save();
        if (SUCCEEDED(hr)) return hr;
        ReportHResult(TQ_HERE, hr);
        if (MsgBox(g_MainWindow, MB_YESNO | MB_ICONQUESTION, nullptr, "%s", question) != IDYES) return hr;
    }
}

bool StoreSettingsAtShutdown(bool windowed, POINT normalPosition, DWORD backBufferFormat) {
    if (HasExitError()) return false;
    // Working on a copy keeps the other boot fields as they are; just the screen format changes.
    SBootConfig block = *g_GameSystemInf.GetBootConfig();
    if (windowed) {
        g_GameSystemInf.SetWindowPos(normalPosition.x, normalPosition.y);
        block.ScreenFormat = 0;
    } else {
        block.ScreenFormat = backBufferFormat;
    }
    g_GameSystemInf.SetBootConfig(&block);
    // The result is dropped on purpose of order: giving up on this file still lets the global save
    // be written.
    SaveWithRetry(&SaveSystemSettings, "システム設定ファイルを書き込めませんでした。\nもう一度書き込みを試みますか？");
    SaveWithRetry(&GlobalSave_Save, "グローバルセーブファイルを書き込めませんでした。\nもう一度書き込みを試みますか？");
    return true;
}
