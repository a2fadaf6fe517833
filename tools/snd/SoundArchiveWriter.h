// Writer of sound archives (Lib/dx/SoundArchiveFormat.h) and an Ogg Vorbis encoder for fixtures
// and the sample game's sounds made in process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSoundArchiveWriter {
public:
    // loopStart and length in sample frames of the decoded stream (length 0: the decoder's total).
    void Add(std::vector<std::uint8_t> ogg, std::uint32_t loopStart = 0, std::uint32_t length = 0);
    std::vector<std::uint8_t> Build() const;
    bool Write(const std::string& hostPath, std::string* error) const;

private:
    struct SEntry {
        std::vector<std::uint8_t> data;
        std::uint32_t loopStart, length;
    };
    std::vector<SEntry> entries_;
};

// 16-bit samples (interleaved when stereo) to an Ogg Vorbis stream; empty on failure.
std::vector<std::uint8_t> EncodeOggVorbis(const std::vector<std::int16_t>& samples, int channels, long rate,
                                          float quality = 0.4f);
// A sine of the given frequency and amplitude (0..32767), mono or stereo.
std::vector<std::int16_t> MakeSine(long rate, int channels, std::uint32_t frames, double hz, double amplitude);
