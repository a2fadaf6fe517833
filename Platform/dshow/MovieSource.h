// One movie file opened with FFmpeg: its streams demuxed and decoded, video converted to 32-bit
// X8R8G8B8 at a chosen size, audio resampled to the output stage's 44100 Hz stereo 16-bit.
// Used by one thread at a time (the graph's decoding thread).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tqdshow {

inline constexpr int kAudioRate = 44100;

struct SVideoFrame {
    LONGLONG time = 0;      // presentation time, 100 ns
    LONGLONG duration = 0;  // 100 ns
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height, rows top down
};

struct SAudioChunk {
    LONGLONG time = 0;           // of the first sample, 100 ns
    std::vector<short> samples;  // L, R interleaved
};

class CMovieSource {
public:
    // S_OK; 0x80070002 for a missing file; VFW_E_UNSUPPORTED_STREAM when FFmpeg cannot read it or
    // it holds no stream we can decode.
    static HRESULT Open(const std::string& hostPath, std::unique_ptr<CMovieSource>* out);
    ~CMovieSource();
    CMovieSource(const CMovieSource&) = delete;
    CMovieSource& operator=(const CMovieSource&) = delete;

    bool HasVideo() const;
    bool HasAudio() const;
    LONGLONG Duration() const;  // 100 ns, 0 when unknown
    int NativeWidth() const;
    int NativeHeight() const;

    // Size of the converted frames from the next one on (the native size when not set).
    void SetOutputSize(int width, int height);

    enum class EOut { Video, Audio, End };
    // Decodes until a video frame or an audio chunk comes out, or the file has ended (a damaged
    // packet is skipped; a read error ends the file).
    EOut Next(SVideoFrame* video, SAudioChunk* audio);
    // Continues from the key frame at or before `time`; output before `time` is dropped.
    void Seek(LONGLONG time);

private:
    struct SImpl;
    explicit CMovieSource(std::unique_ptr<SImpl> impl);
    std::unique_ptr<SImpl> impl_;
};

}  // namespace tqdshow
