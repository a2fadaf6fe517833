/*
 * Measures the processor time of mixing and decoding sound, rendering through a virtual output
 * instead of a sound card. Two benchmarks render ten seconds of audio per iteration with sixteen
 * voices, one from looping PCM buffers and one from streaming Ogg players. The other two decode
 * one ten-second stream, through the player and through bare libvorbisfile, so their difference
 * shows what the player adds. That stream is synthesised and encoded once, on first use, and kept
 * both in memory and in a temporary archive file. The virtual output has to be chosen before
 * CreateDirectSound is called.
 */
#include <benchmark/benchmark.h>

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Lib/dx/OV.h"
#include "Platform/dsound/AudioOutput.h"
#include "Platform/win32/PathMap.h"
#include "tools/snd/SoundArchiveWriter.h"

namespace {

constexpr int kVoices = 16;
constexpr DWORD kAudioSeconds = 10;

// Counts the threads of the whole process, so decoding done by the players' refill threads is
// included; the benchmark library's own CPU time covers the calling thread alone.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// A music-like stereo stream: two detuned tones with a slow tremolo.
std::vector<std::int16_t> Music(long rate, double seconds) {
    const auto frames = static_cast<size_t>(rate * seconds);
    std::vector<std::int16_t> s(2 * frames);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The envelope swings between 0.2 and 1.0 once in two seconds, so the peak is 9000, well
        // inside 16 bits. Samples alternate left (220 Hz) and right (331 Hz).
        const double env = 0.6 + 0.4 * std::sin(2 * pi * 0.5 * t);
        s[2 * i] = static_cast<std::int16_t>(9000 * env * std::sin(2 * pi * 220 * t));
        s[2 * i + 1] = static_cast<std::int16_t>(9000 * env * std::sin(2 * pi * 331 * t));
    }
    return s;
}

struct SArchive {
    std::filesystem::path folder;
    std::string winPath;
    std::vector<std::uint8_t> ogg;
    SArchive() {
        // The random suffix keeps two runs at the same time from sharing a folder, which the
        // destructor deletes with its contents.
        folder = std::filesystem::temp_directory_path() / ("tqsndbench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        ogg = EncodeOggVorbis(Music(44100, 10.0), 2, 44100, 0.4f);
        CSoundArchiveWriter w;
        w.Add(ogg);
        std::string error;
        w.Write((folder / "m.bin").string(), &error);
        winPath = tqwin::ToWindowsPath((folder / "m.bin").string());
    }
    ~SArchive() {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

SArchive& Archive() {
    static SArchive archive;
    return archive;
}

// Sixteen looping buffers, half at the output rate in stereo and half at 22050 Hz mono.
void BM_MixSixteenBuffers(benchmark::State& state) {
    tqds::SetVirtualOutput(true, false);
    if (!CreateDirectSound(nullptr)) {
        state.SkipWithError("no output");
        return;
    }
    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < kVoices; ++i) {
        // Odd voices are mono at half rate, so the mixer has to resample and spread them. Block
        // size is channels x 2 bytes, and a buffer holds two seconds: 352,800 bytes in stereo,
        // 88,200 in mono.
        const bool half = i % 2 == 1;
        WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(half ? 1 : 2), half ? 22050u : 44100u, 0,
                       static_cast<WORD>(half ? 2 : 4), 16, 0};
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        IDirectSoundBuffer* b = nullptr;
        CreateSoundBuffer(&b, 2 * f.nAvgBytesPerSec, &f,
                          DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY);
        void *p1, *p2;
        DWORD n1, n2;
        // Locking the whole buffer from offset 0 never wraps, so the first pointer covers it all
        // and the second part has nothing to fill. n1 is in bytes, hence n1 / 2 samples.
        b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        for (DWORD k = 0; k < n1 / 2; ++k) static_cast<short*>(p1)[k] = static_cast<short>((k * 37) % 8000 - 4000);
        b->Unlock(p1, n1, p2, n2);
        b->SetVolume(-600);
        // Pan is in hundredths of a decibel and runs from -4000 for the first voice to 3500 for
        // the last; just voice 8 is centred. Volume uses the same unit, so -600 is 6 dB down.
        b->SetPan((i - 8) * 500);
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuMs();
        tqds::RenderVirtual(kAudioSeconds * tqds::kOutputRate);
        cpu += ProcessCpuMs() - before;
    }
    // Five iterations of ten seconds divide the sum by 50, giving the cost of one second of sound.
    state.counters["cpu_ms_per_audio_s"] = cpu / static_cast<double>(state.iterations() * kAudioSeconds);
    for (IDirectSoundBuffer* b : buffers) b->Release();
    ReleaseDirectSound();
}
BENCHMARK(BM_MixSixteenBuffers)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sixteen streaming Ogg players (their refill threads decode 0.2 s segments as they are heard).
void BM_StreamSixteenOggVoices(benchmark::State& state) {
    tqds::SetVirtualOutput(true, true);
    if (!CreateDirectSound(nullptr)) {
        state.SkipWithError("no output");
        return;
    }
    std::vector<std::unique_ptr<COV>> players;
    for (int i = 0; i < kVoices; ++i) {
        auto p = std::make_unique<COV>();
        // The stream lasts ten seconds but three iterations render thirty, so without looping the
        // voices would fall silent.
        p->SetLoop(true);
        if (p->OpenFile(Archive().winPath.c_str(), 0) != 0 || p->Play() != 0) {
            state.SkipWithError("cannot play");
            return;
        }
        p->SetVolume(-1200);
        players.push_back(std::move(p));
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuMs();
        tqds::RenderVirtual(kAudioSeconds * tqds::kOutputRate);
        cpu += ProcessCpuMs() - before;
    }
    state.counters["cpu_ms_per_audio_s"] = cpu / static_cast<double>(state.iterations() * kAudioSeconds);
    for (auto& p : players) {
        // Stop, then wait without limit, so that playback has ended before the output is released.
        p->Stop();
        p->Wait(INFINITE);
    }
    ReleaseDirectSound();
}
BENCHMARK(BM_StreamSixteenOggVoices)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The player's decoding of a 10 s stream, segment by segment.
void BM_DecodePlayer(benchmark::State& state) {
    tqds::SetVirtualOutput(true, false);
    CreateDirectSound(nullptr);
    size_t bytes = 0;
    for (auto _ : state) {
        COV p;
        if (p.OpenFile(Archive().winPath.c_str(), 0) != 0) {
            state.SkipWithError("cannot open");
            break;
        }
        int r = 0;
        // Zero means that more is to come, a negative value is an error, and a positive one ends
        // the stream; the work is in the condition.
        while ((r = p.Decode()) == 0) {
        }
        if (r < 0) state.SkipWithError("decode error");
        bytes += 10u * 44100 * 4;  // the whole stream, the prefill included
        p.Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    ReleaseDirectSound();
}
BENCHMARK(BM_DecodePlayer)->Unit(benchmark::kMillisecond);

// A read position over bytes owned elsewhere; the callbacks below receive it as their user
// pointer.
struct SMemory {
    const std::vector<std::uint8_t>* data;
    size_t at;
};

// Bare libvorbisfile over the same stream in memory, 4096 bytes per read.
void BM_DecodeBareVorbisfile(benchmark::State& state) {
    const ov_callbacks callbacks = {
        [](void* buf, size_t size, size_t n, void* user) -> size_t {
            auto* m = static_cast<SMemory*>(user);
            // Clamped to what is left, so at the end it returns 0, which vorbisfile takes as end
            // of file.
            const size_t take = std::min(n * size, m->data->size() - m->at);
            std::memcpy(buf, m->data->data() + m->at, take);
            m->at += take;
            return take / size;
        },
        [](void* user, ogg_int64_t offset, int whence) -> int {
            auto* m = static_cast<SMemory*>(user);
            const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(m->at)
                                                                               : static_cast<long long>(m->data->size());
            m->at = static_cast<size_t>(base + offset);
            return 0;
        },
        nullptr, [](void* user) -> long { return static_cast<long>(static_cast<SMemory*>(user)->at); }};
    std::vector<char> buffer(4096);
    size_t bytes = 0;
    for (auto _ : state) {
        SMemory m{&Archive().ogg, 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("cannot open");
            break;
        }
        int section = 0;
        // ov_read may return fewer than 4096 bytes, so the actual counts are summed. Zero (the
        // end) and negative values (errors) both leave the loop.
        long got;
        while ((got = ov_read(&vf, buffer.data(), 4096, 0, 2, 1, &section)) > 0) bytes += static_cast<size_t>(got);
        ov_clear(&vf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DecodeBareVorbisfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
