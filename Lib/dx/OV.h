// The Ogg Vorbis player: opens one content of a sound archive, decodes it through callbacks that
// confine the decoder to that content, and plays it on its buffer. Under two seconds a sound is
// held whole; longer ones stream through a two-second ring that the play thread refills in ten
// segments of 0.2 s, looping back to the entry's loop-start frame when asked.
#pragma once

#include <cstdio>
#include <memory>

#include "Lib/dx/Wave2.h"

struct SoundSource {
    std::FILE* file = nullptr;
    DWORD offset = 0;
    DWORD size = 0;
    DWORD loopStart = 0;
    DWORD length = 0;
};

// Reads entry `index` of an archive just opened (position 0): 0, or -1 for a version other
// than 1, an index outside the table, a content past the file's end or a short file.
int ReadSoundArchiveEntry(SoundSource* source, DWORD index);

struct SVorbisState;

class COV : public CWave2 {
public:
    COV();
    ~COV() override;

    int OpenFile(const char* path, DWORD index);
    int Prepare();
    int SetupFormat(WAVEFORMATEX* format, bool loop);
    // 0 segment full, 1 end of the content (the rest is silence), -1 a decoding error.
    int Decode();
    int Write(const void* data, DWORD bytes);
    int Play();
    void Release() override;
    // Decodes content `index` of an archive to its end into a 16-bit PCM RIFF WAVE file: 0, or -1
    // with the file at `destination` as it was before.
    int ExportWave(const char* destination, const char* archive, DWORD index);

    bool IsWhole() const { return m_bWhole; }
    DWORD SegmentBytes() const { return m_dwSegmentBytes; }

    static DWORD ThreadProc(LPVOID object);

private:
    void StreamThread();

    SoundSource m_source;
    std::unique_ptr<SVorbisState> m_vf;
    std::unique_ptr<BYTE[]> m_decode;
    DWORD m_dwDecodeSegment = 0;
    DWORD m_dwCarry = 0;
    DWORD m_dwFilled = 0;
    DWORD m_dwWholeLeft = 0;  // bytes a whole sound still takes
    bool m_bEnd = false;
    bool m_bWhole = false;
};
