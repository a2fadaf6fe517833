/*
 * Keeps a stack of copies of the live sound manager, so that a scenario can set the playing sounds
 * aside and return to them later. Init must come first, since Push and Pop refuse to work without
 * the live manager. Push copies the live state into the slot at m_count, Pop copies the top slot
 * back through SoundPopFilter and reopens the sounds, and Save and Load write and read the used
 * slots behind a checked header.
 */
#include "Common/SoundControl/SoundStack.h"

#include <cstring>

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvSound {

CSoundStack g_SoundStack;

CSoundStack::~CSoundStack() {
    for (CSndManager& m : m_snapshots) m.Clear();
    m_live = nullptr;
}

HRESULT CSoundStack::Init(CSndManager* live) {
    if (!live) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (CSndManager& m : m_snapshots) {
        const HRESULT hr = m.Init(nullptr, false);
        if (FAILED(hr)) return hr;
    }
    m_count = 0;
    m_live = live;
    return S_OK;
}

HRESULT CSoundStack::Push() {
    if (!m_live) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    if (IsFull()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const HRESULT hr = m_snapshots[m_count].CopyFrom(m_live, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // Counted only after the copy succeeded, so a failed push leaves the depth as it was.
    ++m_count;
    return S_OK;
}

HRESULT CSoundStack::Pop(DWORD flags, DWORD fadeMs) {
    if (!m_live) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    if (IsEmpty()) return TraceHr(HRESULT_FROM_WIN32(0x103), TQ_HERE, kLogError, "error");
    SPopParams params{flags, fadeMs};
    HRESULT hr = m_live->CopyFrom(&m_snapshots[m_count - 1], &SoundPopFilter, &params);
    if (FAILED(hr)) return hr;
    // The snapshot is used up once it is copied back, even if ReopenAll then fails.
    --m_count;
    return m_live->ReopenAll();
}

void CSoundStack::Clear() {
    m_count = 0;
    for (CSndManager& m : m_snapshots) m.Reset();
}

HRESULT CSoundStack::Save(HANDLE file) {
    BYTE header[10];
    std::memcpy(header, "ASSk", 4);
    std::memcpy(header + 4, &m_count, 4);
    const WORD crc = Crc16Update(header, 8, nullptr);
    // The CRC goes high byte first; Load runs it over all ten bytes, the stored CRC included.
    header[8] = static_cast<BYTE>(crc >> 8);
    header[9] = static_cast<BYTE>(crc);
    if (!WriteFileCrc(file, header, sizeof header, nullptr)) return ReportHResult(TQ_HERE, HResultFromLastError());
    for (DWORD i = 0; i < m_count; ++i) {
        const HRESULT hr = m_snapshots[i].SaveChunk(file);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CSoundStack::Load(HANDLE file) {
    BYTE header[10];
    if (!ReadFileCrc(file, header, sizeof header, nullptr)) return ReportHResult(TQ_HERE, HResultFromLastError());
    DWORD count = 0;
    std::memcpy(&count, header + 4, 4);
    // The count is checked against the depth before it is used to index the slots.
    if (std::memcmp(header, "ASSk", 4) != 0 || count > kSoundStackDepth || Crc16Damaged(Crc16Update(header, 10, nullptr)))
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    for (DWORD i = 0; i < count; ++i) {
        const HRESULT hr = m_snapshots[i].LoadChunk(file, nullptr, nullptr);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    // Set last, so a load that fails midway keeps the previous count.
    m_count = count;
    return S_OK;
}

}  // namespace AdvSound
