/*
 * Turns slot numbers into paths and carries out saving, opening, checking and deleting on them
 * through the LocalSave functions. Saving takes its data from the record behind
 * LocalSaveSummary(), so title and time must be put there before the file is written.
 * SaveSlot_SaveWithRetry wraps SaveSlot_Save, which prepares blank thumbnails and the title and
 * hands over to SaveSlot_Write.
 */
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSave/LocalSave.h"
#include "Common/SaveControl/LocalSave/LocalSaveFormat.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr char kSlotZero[] = "ローカルセーブはインデックスゼロに出力できません。";

bool PathOf(DWORD n, char (&path)[MAX_PATH]) { return SaveSlot_FormatPath(path, sizeof path, n); }

}  // namespace

const char* SaveFailureReason(HRESULT hr) {
    // Converted to DWORD because the codes are written as unsigned constants, while HRESULT is
    // signed.
    switch (static_cast<DWORD>(hr)) {
        case 0x80070070u: return "保存先ディスクの容量が足りません。\n";
        case static_cast<DWORD>(E_ACCESSDENIED): return "保存先ファイルのアクセス権がありません。\n";
        case 0x80070020u: return "ファイルが他のアプリケーションによって使用されている為に書き込めません。\n";
        case 0x80071779u: return "保存先ファイルは読み取り専用です。\n";
        default: return "";
    }
}

HRESULT SaveSlot_Write(DWORD n, CSurface* small, CSurface* large) {
    if (n == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "%s", kSlotZero);
    char path[MAX_PATH];
    if (!PathOf(n, path)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The local time taken as if it were UTC: the record keeps local time.
    SystemTimeToFileTime(&now, &LocalSaveSummary().saveTime);
    // The shared record itself is passed on, so its new time stays even if the save fails.
    return LocalSave_Create(path, &LocalSaveSummary(), small, large);
}

HRESULT SaveSlot_Save(DWORD n) {
    if (n == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "%s", kSlotZero);
    CSSurface small, large;
    HRESULT hr = small.Create(&g_Graphics, localsave::kSmallWidth, localsave::kSmallHeight, kSurfaceFormatBackBuffer);
    if (SUCCEEDED(hr)) hr = large.Create(&g_Graphics, localsave::kLargeWidth, localsave::kLargeHeight, kSurfaceFormatBackBuffer);
    // Filled explicitly, so that the stored pictures have defined contents.
    if (SUCCEEDED(hr)) hr = small.FillColorRef(0, 0);
    if (SUCCEEDED(hr)) hr = large.FillColorRef(0, 0);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // Has to come before the write, which stores the record as it is at that moment.
    LocalSave_RefreshTitle();
    return SaveSlot_Write(n, &small, &large);
}

// Each round is a complete new save with a fresh time. It blocks on the message box for as long as
// the player keeps answering Yes.
HRESULT SaveSlot_SaveWithRetry(DWORD n) {
    for (;;) {
        const HRESULT hr = SaveSlot_Save(n);
        if (SUCCEEDED(hr)) return S_OK;
        TraceHr(hr, TQ_HERE, kLogError, "error : hr=0x%08x [%s]", static_cast<unsigned>(hr), GetHResultName(hr));
        const int answer = MsgBox(g_MainWindow, MB_ICONEXCLAMATION | MB_YESNO, nullptr,
                                  "セーブに失敗しました。\nhr=0x%08x, ix=%u\n%sもう一度セーブしますか？",
                                  static_cast<unsigned>(hr), static_cast<unsigned>(n), SaveFailureReason(hr));
        if (answer != IDYES) return hr;
    }
}

// Slot 0 is not refused here or in SaveSlot_Verify, unlike in the functions that write, delete or
// read a summary.
HRESULT SaveSlot_Read(DWORD n, CRWFile* file) {
    char path[MAX_PATH];
    if (!file || !PathOf(n, path)) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return LocalSave_OpenBody(path, file);
}

HRESULT SaveSlot_Verify(DWORD n) {
    char path[MAX_PATH];
    if (!PathOf(n, path)) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return LocalSave_VerifyDigest(path);
}

HRESULT SaveSlot_ReadSummary(DWORD n) {
    char path[MAX_PATH];
    if (n == 0 || !PathOf(n, path)) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Read into a local record first, so a damaged file cannot leave the running game's record
    // half replaced.
    SLocalSaveHeader read;
    const HRESULT hr = LocalSave_ReadSummaryFile(path, &read, nullptr, nullptr);
    if (SUCCEEDED(hr)) LocalSaveSummary() = read;
    return hr;
}

bool SaveSlot_Delete(DWORD n) {
    char path[MAX_PATH];
    if (n == 0 || !PathOf(n, path)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The setting counts from 0 and slots from 1, so slot 5 is kept as 4 and -1 stands for none.
    // It is cleared even when the deletion then fails.
    if (g_GameSystemInf.GetLastSaveSlot() == static_cast<LONG>(n) - 1) g_GameSystemInf.SetLastSaveSlot(-1);
    return DeleteFileA(path) != FALSE;
}

void LocalSave_RefreshTitle() { LocalSceneParam_CopyTitle(LocalSaveSummary().title); }

HRESULT LocalSave_Startup() { return S_OK; }
