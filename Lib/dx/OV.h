// The Ogg Vorbis player: opens one content of a sound archive, decodes it through callbacks that
// confine the decoder to that content, and plays it on its buffer. Under two seconds a sound is
// held whole; longer ones stream through a two-second ring that the play thread refills in ten
// segments of 0.2 s, looping back to the entry's loop-start frame when asked. A looping stream whose
// part from its loop start is short keeps that part as it decodes it the first time and replays it
// from memory after (the same samples a seek and a new decode give, without decoding them again).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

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
    // The segment the last Decode filled.
    std::span<const BYTE> DecodedSegment() const { return {m_decode.get(), m_decode ? m_dwDecodeSegment : 0}; }
    // Whether the loop is played from its kept samples now.
    bool ReplaysLoop() const { return m_bReplay; }
    // The longest loop (bytes from the loop start to the end) kept in memory: 16 MiB, about 95 s at
    // 44.1 kHz in stereo.
    static constexpr std::uint64_t kKeptLoopBytes = 16u << 20;

    static DWORD ThreadProc(LPVOID object);

private:
    void StreamThread();
    // ov_read's next bytes, or the kept loop's while it replays; the first pass keeps what lies
    // past the loop start.
    long ReadDecoded(char* to, long want);

    SoundSource m_source;
    std::unique_ptr<SVorbisState> m_vf;
    std::unique_ptr<BYTE[]> m_decode;
    DWORD m_dwDecodeSegment = 0;
    DWORD m_dwCarry = 0;
    DWORD m_dwFilled = 0;
    DWORD m_dwWholeLeft = 0;  // bytes a whole sound still takes
    bool m_bEnd = false;
    bool m_bWhole = false;
    // The loop's samples, from its start to the stream's end, while the first pass decodes them
    // (m_bKeep) and once complete (m_bReplay: read from here at m_loopAt instead of decoding).
    std::vector<BYTE> m_loop;
    std::uint64_t m_loopFrom = 0;     // bytes of the first pass before the loop start
    std::uint64_t m_loopBytes = 0;    // bytes from the loop start to the end
    std::uint64_t m_passBytes = 0;    // bytes the first pass decoded so far
    std::size_t m_loopAt = 0;
    bool m_bKeep = false;
    bool m_bReplay = false;
};
