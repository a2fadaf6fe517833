// CPU per second of 800 x 600 video: the movie layer's path (decode, convert to X8R8G8B8 at the
// rectangle's size, compose into the window's frame and hand it to a present sink that keeps a
// copy, as the headless presenter does; sound decoded and resampled) beside bare libavcodec
// decoding of both streams of the same file.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/dshow/MovieSource.h"
#include "Platform/dshow/VideoPresenter.h"

namespace {

// The build must define TQ_BENCH_MOVIE as a string. Both benchmarks open this one file, which
// makes their figures comparable.
const std::string kMovie = TQ_BENCH_MOVIE;

// Counts the CPU time of all threads in the process, so work done on decoder threads is included.
// 2 s and 500,000,000 ns give 2500 ms.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Dividing by the length makes movies of different lengths comparable: 300 ms spent on 10 s of
// video gives 30. Callers make sure that videoSeconds is above zero.
void Report(benchmark::State& state, double cpuMs, double videoSeconds) {
    state.counters["cpu_ms_per_video_s"] = cpuMs / videoSeconds;
}

void BM_MovieLayerDecodeAndPresent(benchmark::State& state) {
    std::vector<std::uint8_t> kept;
    // The sink holds a reference to `kept`, so it has to be taken off again before this function
    // returns.
    tqd3d::SetPresentSink([&kept](const tqd3d::PresentFrame& f) {
        kept.resize(static_cast<size_t>(f.pitch) * f.height);
        std::memcpy(kept.data(), f.pixels, kept.size());
    });
    tqdshow::CVideoPresenter presenter;
    double cpu = 0, video = 0;
    for (auto _ : state) {
        std::unique_ptr<tqdshow::CMovieSource> source;
        if (FAILED(tqdshow::CMovieSource::Open(kMovie, &source))) {
            state.SkipWithError("no sample movie");
            break;
        }
        source->SetOutputSize(800, 600);
        // Opening the file lies outside the CPU counter, though the benchmark's own time per
        // iteration includes it.
        const double start = ProcessCpuMs();
        tqdshow::SVideoFrame frame;
        tqdshow::SAudioChunk audio;
        int frames = 0;
        // Next yields one output at a time until End. Sound chunks are decoded and then dropped;
        // only video goes to the presenter.
        for (;;) {
            const auto out = source->Next(&frame, &audio);
            if (out == tqdshow::CMovieSource::EOut::End) break;
            if (out == tqdshow::CMovieSource::EOut::Video) {
                presenter.Present(nullptr, RECT{0, 0, 800, 600}, frame);
                ++frames;
            }
        }
        cpu += ProcessCpuMs() - start;
        // Duration counts in units of 100 ns, so 100,000,000 is 10 s.
        video += source->Duration() / 1e7;
        // Assigned, not added: the counter shows the frames of the last iteration.
        state.counters["frames"] = frames;
    }
    tqd3d::SetPresentSink({});
    if (video > 0) Report(state, cpu, video);
}
BENCHMARK(BM_MovieLayerDecodeAndPresent)->Unit(benchmark::kMillisecond);

void BM_BareLibavcodecDecode(benchmark::State& state) {
    double cpu = 0, video = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, kMovie.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("no sample movie");
            break;
        }
        // One slot for each stream. A stream without a decoder keeps its null entry, and the loops
        // below pass over it.
        std::vector<AVCodecContext*> codecs(format->nb_streams, nullptr);
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
            if (!codec) continue;
            codecs[i] = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(codecs[i], format->streams[i]->codecpar);
            // The thread count takes effect only if it is set before avcodec_open2.
            codecs[i]->thread_count = 2;
            avcodec_open2(codecs[i], codec, nullptr);
        }
        const double start = ProcessCpuMs();
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int frames = 0;
        // Takes frames until the decoder wants more input or has reached its end. Sound frames are
        // received as well, but `isVideo` adds 0 for them.
        auto drain = [&](AVCodecContext* c, bool isVideo) {
            while (avcodec_receive_frame(c, frame) == 0) {
                frames += isVideo;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            AVCodecContext* c = codecs[packet->stream_index];
            // Emptying the decoder after each packet leaves it ready to accept the next one.
            if (c && avcodec_send_packet(c, packet) >= 0) drain(c, c->codec_type == AVMEDIA_TYPE_VIDEO);
            av_packet_unref(packet);
        }
        for (AVCodecContext* c : codecs) {
            if (!c) continue;
            // A null packet tells the decoder that the input has ended, so it gives out the frames
            // it still holds back for reordering or threading.
            avcodec_send_packet(c, nullptr);
            drain(c, c->codec_type == AVMEDIA_TYPE_VIDEO);
        }
        cpu += ProcessCpuMs() - start;
        // The container's duration is in microseconds: 10,000,000 / AV_TIME_BASE is 10 s.
        video += static_cast<double>(format->duration) / AV_TIME_BASE;
        state.counters["frames"] = frames;
        av_frame_free(&frame);
        av_packet_free(&packet);
        for (AVCodecContext* c : codecs) avcodec_free_context(&c);
        avformat_close_input(&format);
    }
    if (video > 0) Report(state, cpu, video);
}
BENCHMARK(BM_BareLibavcodecDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A main of its own, because the log level has to be set before the benchmarks run; libav
    // warnings would otherwise mix with the results.
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
