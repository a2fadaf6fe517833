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

// The decoder lives in a module of its own (libtqmovie.so beside the program), loaded with the
// first movie: FFmpeg's libraries are most of the program's libraries, and a run that shows no movie
// should not load them.
class CMovieSource {
public:
    // S_OK; 0x80070002 for a missing file; VFW_E_UNSUPPORTED_STREAM when FFmpeg cannot read it,
    // it holds no stream we can decode, or the decoding module cannot be loaded.
    static HRESULT Open(const std::string& hostPath, std::unique_ptr<CMovieSource>* out);
    virtual ~CMovieSource() = default;
    CMovieSource(const CMovieSource&) = delete;
    CMovieSource& operator=(const CMovieSource&) = delete;

    virtual bool HasVideo() const = 0;
    virtual bool HasAudio() const = 0;
    virtual LONGLONG Duration() const = 0;  // 100 ns, 0 when unknown
    virtual int NativeWidth() const = 0;
    virtual int NativeHeight() const = 0;

    // Size of the converted frames from the next one on (the native size when not set).
    virtual void SetOutputSize(int width, int height) = 0;

    enum class EOut { Video, Audio, End };
    // Decodes until a video frame or an audio chunk comes out, or the file has ended (a damaged
    // packet is skipped; a read error ends the file).
    virtual EOut Next(SVideoFrame* video, SAudioChunk* audio) = 0;
    // Continues from the key frame at or before `time`; output before `time` is dropped.
    virtual void Seek(LONGLONG time) = 0;

protected:
    CMovieSource() = default;
};

// The module's one entry: opens the file as CMovieSource::Open describes.
using PFN_OpenMovieSource = HRESULT (*)(const char* hostPath, CMovieSource** out);
inline constexpr char kMovieModuleFile[] = "libtqmovie.so";
inline constexpr char kMovieModuleEntry[] = "tqdshow_OpenMovieSource";

}  // namespace tqdshow
