/*
 * Keeps an array of sound buffers that share one loaded source and hands them out in turn.
 * AllocDuplicates has to come before Load, which refuses an empty array, makes entry 0 from the
 * source and the other entries from entry 0. Play then walks m_nNext round the array.
 */
#include "Lib/dx/WavelistOV.h"

#include <new>

bool CWavelist::AllocDuplicates(int n) {
    if (n <= 0) return false;
    ReleaseDuplicates();
    m_pWaves.reset(new (std::nothrow) CWave2[n]);
    if (!m_pWaves) return false;
    m_nCount = n;
    m_nNext = 0;
    return true;
}

bool CWavelist::DuplicateRest(int made) {
    for (int i = 1; i < m_nCount; ++i) {
        if (!m_pWaves[i].Duplicate(&m_pWaves[0])) {
            // Undoes the entries from made upward, newest first; Load passes 0, so entry 0 is
            // released too.
            for (int j = i - 1; j >= made; --j) m_pWaves[j].Release();
            return false;
        }
    }
    return true;
}

void CWavelist::StopAll() {
    for (int i = 0; i < m_nCount; ++i) m_pWaves[i].StopAndRewind();
}

bool CWavelist::IsPlaying() { return m_nCount > 0 && m_pWaves[0].IsPlaying(); }

void CWavelist::ReleaseDuplicates() {
    if (!m_pWaves) return;
    StopAll();
    for (int i = m_nCount - 1; i >= 0; --i) m_pWaves[i].Release();
    m_nNext = 0;
    m_pWaves.reset();
    m_nCount = 0;
}

bool CWavelistOV::Load(const char* path, DWORD index) {
    if (m_nCount <= 0) return false;
    if (m_bLoaded) {
        for (int i = m_nCount - 1; i >= 0; --i) m_pWaves[i].Release();
        m_source.Release();
        m_bLoaded = false;
    }
    m_source.SetLoop(false);
    if (m_source.OpenFile(path, index) != 0) return false;
    m_bLoaded = true;
    if (!m_pWaves[0].Duplicate(&m_source)) return false;
    return DuplicateRest(0);
}

bool CWavelistOV::Play(LONG attenuation) {
    if (m_nCount <= 0) return true;
    // With a single duplicate a playing sound is left to finish; with several, the next one in
    // turn is cut and restarted.
    if (m_nCount == 1 && m_pWaves[0].IsPlaying()) return true;
    if (m_nNext >= m_nCount) m_nNext = 0;
    CWave2& wave = m_pWaves[m_nNext++];
    if (wave.IsPlaying()) wave.StopAndRewind();
    wave.SetVolume(attenuation);
    wave.PlayOnce();
    return true;
}

void CWavelistOV::ReleaseAll() {
    ReleaseDuplicates();
    if (m_bLoaded) m_source.Release();
    m_bLoaded = false;
}
