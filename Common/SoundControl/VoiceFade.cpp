/*
 * Turns a list of speaking voices into a position between 0 and g_rampMs, from which
 * ApplyBgmLowering works out the music volume. Voices enter by RegisterVoiceForFade and leave by
 * UnregisterVoiceForFade, or when the update finds them finished. UpdateVoicePlaybackFade is to be
 * called with the elapsed time: it moves the position up while the list holds a voice and down
 * when it is empty, and has the sound manager update its volumes when the position changed.
 * InitVoicePlaybackFade must run first to create the node pool.
 */
#include "Common/SoundControl/VoiceFade.h"

#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/LinkList.h"
#include "Lib/app/TraceLog.h"

namespace {

// Voice ids with their stage (1 registered, 2 started); a pool of ten nodes made at set-up.
CLinkList<unsigned long, DWORD> g_voices;
LONG g_rampMs = 0;
LONG g_positionMs = 0;
int g_state = 1;

}  // namespace

HRESULT InitVoicePlaybackFade() {
    g_positionMs = 0;
    g_state = 1;
    if (!g_voices.CreatePool(10)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    UpdateVoiceFadeTime();
    return S_OK;
}

void ReleaseVoicePlaybackFade() {
    g_voices.CreatePool(0);
    g_rampMs = 0;
    g_positionMs = 0;
    g_state = 1;
}

void UpdateVoiceFadeTime() { g_rampMs = static_cast<LONG>(g_GameSystemInf.GetVoiceFadeTime()); }

bool RegisterVoiceForFade(DWORD voiceId) {
    if (!g_GameSystemInf.IsVoiceOn()) return true;
    if (g_voices.FindNode(voiceId)) {
        Trace(TQ_HERE, kLogWarning, "warning");
        return false;
    }
    g_voices.Add(voiceId, 1);
    // Only the state changes here; the position starts to move with the next update.
    if (g_state == 1) g_state = 2;
    return true;
}

bool SetVoiceFadeValue(DWORD voiceId, DWORD stage) {
    auto* n = g_voices.FindNode(voiceId);
    if (!n) return false;
    n->SetValue(stage);
    return true;
}

void UnregisterVoiceForFade(DWORD voiceId) {
    if (auto* n = g_voices.FindNode(voiceId)) g_voices.ReturnNode(n);
    // With the last voice gone the music is no longer held down, so the state turns to moving
    // before the position does.
    if (g_voices.Count() == 0 && g_state == 3) g_state = 2;
}

bool UpdateVoicePlaybackFade(DWORD elapsedMs) {
    // Without sound or a ramp time there is nothing to move, and the list is emptied so that stale
    // voices do not pile up.
    if (!IsSoundReady() || g_rampMs <= 0) {
        g_voices.Clear();
        return true;
    }
    const LONG elapsed = static_cast<LONG>(elapsedMs > 100000 ? 100000 : elapsedMs);
    const LONG before = g_positionMs;
    const auto wanted = static_cast<LONG>(g_GameSystemInf.GetVoiceFadeTime());
    if (wanted != g_rampMs && wanted > 0) {
        // A changed ramp time keeps the degree of lowering: 300 of 600 ms becomes 500 of 1000 ms.
        g_positionMs = static_cast<LONG>(static_cast<double>(g_positionMs) * wanted / g_rampMs);
        g_rampMs = wanted;
    }
    for (auto* n = g_voices.First(); n != g_voices.Head();) {
        // Taken before the node may go back to the pool.
        auto* next = n->Next();
        // Only started voices are dropped when silent, since a registered one may not be playing
        // yet. The remainder by 100000 is the channel, as in SoundIdLow.
        if (n->GetValue() == 2 && !IsVoiceChannelPlaying(static_cast<LONG>(n->GetKey() % 100000))) g_voices.ReturnNode(n);
        n = next;
    }
    if (g_voices.Count() > 0) {
        g_positionMs += elapsed;
        if (g_positionMs < g_rampMs) {
            g_state = 2;
        } else {
            g_positionMs = g_rampMs;
            g_state = 3;
        }
    } else {
        g_positionMs -= elapsed;
        if (g_positionMs > 0) {
            g_state = 2;
        } else {
            g_positionMs = 0;
            g_state = 1;
        }
    }
    if (g_positionMs != before && !AdvSound::g_SoundManager.UpdateVolumes()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

LONG ApplyBgmLowering(LONG v) {
    if (!g_GameSystemInf.IsBgmDuckOn() || g_rampMs <= 0) return v;
    // The fraction is in 1024ths. With v 200, a lowered level setting of 128 and the ramp half
    // done, lowered is 100, f is 512 and the result is 150.
    const long long f = static_cast<long long>(g_positionMs) * 1024 / g_rampMs;
    const long long lowered = static_cast<long long>(v) * g_GameSystemInf.GetVolume(4) / 255;
    return static_cast<LONG>(v + (((lowered - v) * f) >> 10));
}

int GetVoiceFadeState() {
    if (!IsSoundReady() || !g_GameSystemInf.IsBgmDuckOn() || !g_GameSystemInf.IsBgmOn() || !IsBgmPlaying()) return 0;
    return g_state;
}

DWORD VoiceFadeCount() { return static_cast<DWORD>(g_voices.Count()); }
DWORD VoiceFadePosition() { return static_cast<DWORD>(g_positionMs); }
