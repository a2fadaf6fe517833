// Sound fixtures made in process: tiny Ogg Vorbis contents packed into sound archives in a
// temporary folder, and the virtual-time output with the DirectSound layer over it.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Lib/dx/Wave2.h"
#include "Platform/dsound/AudioOutput.h"
#include "Platform/win32/PathMap.h"
#include "tools/snd/SoundArchiveWriter.h"

namespace soundtest {

struct SContent {
    std::vector<std::int16_t> samples;
    int channels = 1;
    long rate = 22050;
    std::uint32_t loopStart = 0, length = 0;
};

inline SContent Sine(long rate, double seconds, double hz = 441.0, double amplitude = 12000, int channels = 1) {
    SContent c;
    c.rate = rate;
    c.channels = channels;
    c.samples = MakeSine(rate, channels, static_cast<std::uint32_t>(std::lround(seconds * rate)), hz, amplitude);
    return c;
}

// A folder of its own below the temp folder, removed with the object.
class CTempFolder {
public:
    CTempFolder() {
        host_ = std::filesystem::temp_directory_path() / ("tqsnd-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host_);
    }
    ~CTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
    }
    std::string Host(const std::string& name) const { return (host_ / name).string(); }
    // The program's form of the folder, ending in '\'.
    std::string Win() const { return tqwin::ToWindowsPath(host_.string()) + "\\"; }
    std::string Win(const std::string& name) const { return Win() + name; }

private:
    std::filesystem::path host_;
};

inline void WriteArchive(const std::string& hostPath, const std::vector<SContent>& contents) {
    CSoundArchiveWriter writer;
    for (const SContent& c : contents) writer.Add(EncodeOggVorbis(c.samples, c.channels, c.rate), c.loopStart, c.length);
    std::string error;
    writer.Write(hostPath, &error);
}

// Virtual-time output with settling refills, and the layer's device on it.
class CVirtualSound {
public:
    CVirtualSound() {
        tqds::SetVirtualOutput(true, true);
        ok_ = CreateDirectSound(nullptr);
    }
    ~CVirtualSound() { ReleaseDirectSound(); }
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

inline double Rms(const std::vector<short>& out, int channel, size_t fromFrame = 0, size_t toFrame = ~size_t(0)) {
    double sum = 0;
    size_t n = 0;
    for (size_t f = fromFrame; f < toFrame && 2 * f + 1 < out.size(); ++f, ++n) {
        const double v = out[2 * f + static_cast<size_t>(channel)];
        sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

}  // namespace soundtest
