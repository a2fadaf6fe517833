/*
 * Holds the array of interface sounds and plays them on demand. LoadStaticSe fills it from one
 * archive, content i for sound i, and has to run after InitSoundSystem, because without SoundReady
 * it succeeds and loads nothing. RequestSystemSe puts a sound in a single pending slot that
 * PlayPendingSystemSe plays and empties, while PlayStaticSe plays at once. The remaining functions
 * do not use the array: they preview a sound on the caller's player, report a failure and set up a
 * volume slider.
 */
#include "Common/SoundControl/StaticSe.h"

#include <cstdio>
#include <memory>
#include <new>

#include "Common/Initial/AppIdentity.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/WavelistOV.h"

#ifndef TBM_SETRANGEMIN
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETPAGESIZE (WM_USER + 21)
#endif

namespace {
std::unique_ptr<CWavelistOV[]> g_sounds;
int g_pending = -1;
}  // namespace

bool LoadStaticSe() {
    if (!IsSoundReady()) return true;
    ReleaseStaticSe();
    g_sounds.reset(new (std::nothrow) CWavelistOV[kStaticSeCount]);
    if (!g_sounds) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%sk0000.bin", g_DataFolder);
    for (int i = 0; i < kStaticSeCount; ++i) {
        // Running out of duplicates gives up the whole array, whereas a sound that fails to load
        // below is only emptied and the others stay usable.
        if (!g_sounds[i].AllocDuplicates(3)) {
            g_sounds.reset();
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        if (!g_sounds[i].Load(path, static_cast<DWORD>(i))) {
            Trace(TQ_HERE, kLogError, "load failed : static se %u", static_cast<unsigned>(i));
            g_sounds[i].ReleaseAll();
        }
    }
    return true;
}

void ReleaseStaticSe() {
    if (!g_sounds) return;
    // Playing sounds are stopped before their buffers go; the stop does nothing when sound is not
    // ready, but the buffers are still released.
    StopStaticSe(-1);
    for (int i = 0; i < kStaticSeCount; ++i) g_sounds[i].ReleaseAll();
    g_sounds.reset();
}

// An index of -1 stops all the sounds; any other index outside 0 to 11 is logged and ignored.
void StopStaticSe(int index) {
    if (!IsSoundReady() || !g_sounds) return;
    if (index == -1) {
        for (int i = 0; i < kStaticSeCount; ++i)
            if (g_sounds[i].IsPlaying()) g_sounds[i].StopAll();
        return;
    }
    if (index < 0 || index >= kStaticSeCount) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (g_sounds[index].IsPlaying()) g_sounds[index].StopAll();
}

bool PlayStaticSe(int index, DWORD flags) {
    if (index < 0 || index >= kStaticSeCount) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Silence by setting or by missing output is not an error, so the caller gets true.
    if (!IsSoundReady() || !g_GameSystemInf.IsSystemSeOn() || !g_sounds) return true;
    // Bit 0 of flags cuts off the other sounds; the sound at index itself is not stopped first.
    if (flags & 1)
        for (int i = 0; i < kStaticSeCount; ++i)
            if (i != index && g_sounds[i].IsPlaying()) g_sounds[i].StopAll();
    g_sounds[index].Play(VolumeToAttenuation(g_GameSystemInf.GetVolume(3)));
    return true;
}

bool RequestSystemSe(int index) {
    if (index < 0 || index >= kStaticSeCount) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The first request wins: with 1 pending, a later request for 0 is dropped but still returns
    // true.
    if (g_pending == -1) g_pending = index;
    return true;
}

bool PlayPendingSystemSe() {
    if (g_pending != -1) {
        if (!PlayStaticSe(g_pending, 0)) Trace(TQ_HERE, kLogError, "error");
        // Emptied even when playing failed, so a bad request is not repeated at the next call.
        g_pending = -1;
    }
    return true;
}

int PendingSystemSe() { return g_pending; }
bool IsStaticSeLoaded(int index) { return g_sounds && index >= 0 && index < kStaticSeCount && g_sounds[index].IsLoaded(); }

int PlayPreviewSound(COV* player, const char* archive, DWORD index, LONG volume, bool loop) {
    if (!IsSoundReady() || !player) return 0;
    if (player->IsActive()) {
        player->Stop();
        // The player is reused, so its previous sound must have ended before a new file is opened.
        player->Wait(INFINITE);
    }
    player->SetLoop(loop);
    if (player->OpenFile(archive, index) != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return 1;
    }
    SetWaveVolume255(player, volume);
    if (player->Play() != 0) {
        player->Release();
        Trace(TQ_HERE, kLogError, "error");
        return 2;
    }
    return 0;
}

void ShowSoundErrorBox(int code, const char* archive, DWORD index, const char* kind, DWORD) {
    char text[MAX_PATH * 2 + 128];
    std::snprintf(text, sizeof text, "%sを再生できませんでした。(%d)\n%s : %u", kind ? kind : "サウンド", code,
                  archive ? archive : "", static_cast<unsigned>(index));
    MessageBoxA(g_MainWindow, text, kFrameworkName, MB_ICONINFORMATION | MB_OK);
}

void InitVolumeSlider(HWND trackbar) {
    SendMessageA(trackbar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageA(trackbar, TBM_SETRANGEMAX, FALSE, 255);
    // A page step of 51 is a fifth of 255, so five steps cross the whole slider.
    SendMessageA(trackbar, TBM_SETPAGESIZE, 0, 51);
    SendMessageA(trackbar, TBM_SETTICFREQ, 43, 0);
}
