// One decoded sound with several duplicates of its buffer, so that a short sound can overlap
// itself: every start takes the next duplicate, cutting the oldest when all of them play.
#pragma once

#include <memory>

#include "Lib/dx/OV.h"

class CWavelist {
public:
    virtual ~CWavelist() { ReleaseDuplicates(); }
    bool AllocDuplicates(int n);
    bool DuplicateRest(int made);
    void StopAll();
    bool IsPlaying();
    void ReleaseDuplicates();
    int Count() const { return m_nCount; }
    CWave2* At(int i) { return i >= 0 && i < m_nCount ? &m_pWaves[i] : nullptr; }

protected:
    std::unique_ptr<CWave2[]> m_pWaves;
    int m_nNext = 0;
    int m_nCount = 0;
};

class CWavelistOV : public CWavelist {
public:
    ~CWavelistOV() override { ReleaseAll(); }
    bool Load(const char* path, DWORD index);
    bool Play(LONG attenuation);
    void ReleaseAll();
    bool IsLoaded() const { return m_bLoaded; }

private:
    COV m_source;
    bool m_bLoaded = false;
};
