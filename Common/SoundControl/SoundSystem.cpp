/*
 * Starts sound output in steps that depend on each other: a wave device, a codec, DirectSound, the
 * primary buffer and its format, then a looping silent file. SoundReady is the state shared with
 * the other sound code, which tests it before playing. Shutdown undoes the steps in the opposite
 * order, players before buffers and the DirectSound object last.
 */
#include "Common/SoundControl/SoundSystem.h"

#include <mmsystem.h>

#include <atomic>
#include <cstdio>

#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/MixerHandy.h"

COV g_SilentPlayer;

namespace {
const char* FrameworkName() { return g_AppStrings[0] ? g_AppStrings[0] : ""; }
std::atomic<bool> g_SoundReady{false};
}

bool IsSoundReady() { return g_SoundReady.load(); }
void SetSoundReady(bool ready) { g_SoundReady.store(ready); }

DWORD CountAcmCodecs() {
    DWORD codecs = 0;
    // A failed query counts as no codec, which InitSoundSystem treats as a reason to stay silent.
    if (acmMetrics(nullptr, ACM_METRIC_COUNT_CODECS, &codecs) != 0) return 0;
    if (codecs > 0) {
        DWORD largest = 0;
        acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest);
    }
    return codecs;
}

bool InitSoundSystem(HWND mainWindow) {
    const char* reason = nullptr;
    const UINT devices = waveOutGetNumDevs();
    Trace(TQ_HERE, kLogInfo, "Wave out devices : num=%u", devices);
    // The first failure sets reason, and each later check is skipped once it is set, so the
    // message names the earliest cause.
    if (devices == 0) reason = "ウェーブオーディオデバイスが見つかりませんでした。";
    if (!reason) {
        const DWORD codecs = CountAcmCodecs();
        Trace(TQ_HERE, kLogInfo, "ACM driver : num=%u", static_cast<unsigned>(codecs));
        if (codecs == 0) reason = "オーディオ圧縮コーデックがインストールされていません。";
    }
    if (!reason && !CreateDirectSound(mainWindow)) reason = "DirectSound の初期化に失敗しました。";
    if (!reason && !CreatePrimaryBuffer()) reason = "プライマリバッファの作成に失敗しました。";
    if (reason) {
        SetSoundReady(false);
        Trace(TQ_HERE, kLogError, "次の理由により、サウンドは再生されません。\n%s", reason);
        MsgBox(mainWindow, MB_OK | MB_ICONINFORMATION, FrameworkName(), "次の理由により、サウンドは再生されません。\n%s",
               reason);
        return true;
    }
    SetPrimaryBufferFormat(g_PrimaryBuffer);
    // Set before the silent loop is opened, because a failure of that loop is only logged and does
    // not turn sound off.
    SetSoundReady(true);
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%ssilent.bin", g_DataFolder);
    g_SilentPlayer.SetLoop(true);
    if (g_SilentPlayer.OpenFile(path, 0) != 0)
        Trace(TQ_HERE, kLogInfo, "警告: 無音を開くことが出来ません。\n");
    else if (g_SilentPlayer.Play() != 0)
        Trace(TQ_HERE, kLogInfo, "警告: 無音を再生できません。\n");
    Trace(TQ_HERE, kLogInfo, "サウンドは正常に再生できます。");
    return true;
}

void ShutdownSoundSystem() {
    if (g_SilentPlayer.IsActive()) {
        g_SilentPlayer.Stop();
        // Stop is followed by a wait for the player to end, so that Release does not run while it
        // is still playing.
        g_SilentPlayer.Wait(INFINITE);
    }
    g_SilentPlayer.Release();
    ReleasePrimaryBuffer();
    ReleaseDirectSound();
    SetSoundReady(false);
}
