// Up to ten snapshots of the live sound state for the scenario's push and pop, saved as "ASSk".
#pragma once

#include <windows.h>

#include "Common/SoundControl/SndManager.h"

namespace AdvSound {

inline constexpr DWORD kSoundStackDepth = 10;

class CSoundStack {
public:
    CSoundStack() = default;
    virtual ~CSoundStack();
    HRESULT Init(CSndManager* live);
    bool IsFull() const { return m_count >= kSoundStackDepth; }
    bool IsEmpty() const { return m_count == 0; }
    DWORD Count() const { return m_count; }
    HRESULT Push();
    HRESULT Pop(DWORD flags, DWORD fadeMs);
    void Clear();
    void Reset() { Clear(); }
    HRESULT Save(HANDLE file);
    HRESULT Load(HANDLE file);
    CSndManager& Snapshot(DWORD i) { return m_snapshots[i]; }

private:
    CSndManager m_snapshots[kSoundStackDepth];
    DWORD m_count = 0;
    CSndManager* m_live = nullptr;
};

extern CSoundStack g_SoundStack;

}  // namespace AdvSound
