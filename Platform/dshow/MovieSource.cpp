/*
 * Demuxes and decodes a movie file with FFmpeg and hands it out piece by piece as BGRA pictures
 * and 16-bit stereo sound, timed in 100 ns units. tqdshow_OpenMovieSource calls Open, which fills
 * an SImpl with the container and its decoders and wraps it in a CFfmpegMovieSource. Next then
 * alternates between draining the decoders and reading packets, while SImpl converts each frame.
 * Seek resets this machinery and leaves a mark that the converters use to trim what comes before
 * the target. There is no locking, so calls on one source must not overlap.
 */
#include "Platform/dshow/MovieSource.h"

#include <dshow.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>

namespace tqdshow {

namespace {

// FFmpeg's closing functions take the address of a pointer in order to null it. The parameter is a
// copy, so each deleter here can pass its address.
struct SFormatClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct SCodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SSwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SSwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Used as a time base for av_rescale_q: 3000 ticks of 1/90000 s become 333333.
constexpr AVRational kUnit100ns{1, 10000000};

// Returns null on every failure. Open then treats the stream as absent, so a movie whose sound
// cannot be decoded still shows its pictures.
std::unique_ptr<AVCodecContext, SCodecFree> OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, SCodecFree> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0) return nullptr;
    ctx->pkt_timebase = stream->time_base;
    ctx->thread_count = 2;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
}

struct SImpl {
    std::unique_ptr<AVFormatContext, SFormatClose> format;
    int videoIndex = -1;
    int audioIndex = -1;
    std::unique_ptr<AVCodecContext, SCodecFree> video;
    std::unique_ptr<AVCodecContext, SCodecFree> audio;
    // One frame serves both decoders, so it must be converted before the next Receive overwrites
    // it.
    std::unique_ptr<AVFrame, SFrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, SPacketFree> packet{av_packet_alloc()};
    std::unique_ptr<SwrContext, SSwrFree> swr;
    AVChannelLayout swrLayout{};  // the input swr was made for
    int swrFormat = -1;
    int swrRate = 0;

    SImpl() = default;
    // swrLayout may own memory that the destructor frees; a copy would free it twice.
    SImpl(const SImpl&) = delete;
    SImpl& operator=(const SImpl&) = delete;
    ~SImpl() { av_channel_layout_uninit(&swrLayout); }
    std::unique_ptr<SwsContext, SSwsFree> sws;
    // 0 in either size means the frame's own size.
    int outWidth = 0;
    int outHeight = 0;
    // The file has no more packets, yet the decoders may still hold frames; each is finished only
    // when its drained flag is set.
    bool demuxEnded = false;
    bool videoDrained = false;
    bool audioDrained = false;
    LONGLONG dropBefore = -1;     // after a seek
    LONGLONG nextAudioTime = 0;  // for frames without a time stamp

    // Gives the time since the start of the stream, or -1 when it is unknown. For pts 93000, start
    // 90000 and a time base of 1/90000, the result is 333333. A stamp before the start also comes
    // out negative, and callers treat it as unknown.
    LONGLONG TimeOf(const AVFrame* f, const AVStream* s) const {
        const int64_t pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return -1;
        const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        // Time stamps are any 64-bit values of the file.
        int64_t since = 0;
        if (__builtin_sub_overflow(pts, start, &since)) return -1;
        return av_rescale_q(since, s->time_base, kUnit100ns);
    }

    bool ConvertVideo(SVideoFrame* out) {
        const AVStream* s = format->streams[videoIndex];
        const LONGLONG t = TimeOf(frame.get(), s);
        LONGLONG end = 0;
        // After a seek, frames that end at or before the target are dropped, and the one that
        // spans it is kept. With the target at 1000000, a frame at 600000 lasting 400000 goes and
        // the next one stays.
        if (dropBefore >= 0 && t >= 0 && !__builtin_add_overflow(t, FrameDuration(s), &end) && end <= dropBefore)
            return false;
        const int w = outWidth > 0 ? outWidth : frame->width;
        const int h = outHeight > 0 ? outHeight : frame->height;
        // sws_getCachedContext either reuses the context it is given or frees it and makes
        // another. release() hands ownership over first, so the old one is not freed a second
        // time.
        sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws) return false;
        out->width = w;
        out->height = h;
        out->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
        // Rows are packed without padding, four bytes to a pixel.
        int pitches[4] = {w * 4, 0, 0, 0};
        sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, pitches);
        out->time = std::max<LONGLONG>(t, 0);
        out->duration = FrameDuration(s);
        return true;
    }

    // Takes the frame's own duration first, then the stream's frame rate, then 40 ms. A rate of
    // 30000/1001 gives 333667.
    LONGLONG FrameDuration(const AVStream* s) const {
        if (frame->pkt_duration > 0) return av_rescale_q(frame->pkt_duration, s->time_base, kUnit100ns);
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) return av_rescale(10000000, rate.den, rate.num);
        return 400000;
    }

    // The resampler is made for one input layout, format and rate; a chained Ogg or joined clips
    // change them mid-stream, and a kept resampler would read planes the new frames lack.
    bool AudioInputChanged() const {
        return av_channel_layout_compare(&swrLayout, &frame->ch_layout) != 0 || swrFormat != frame->format ||
               swrRate != frame->sample_rate;
    }

    bool ConvertAudio(SAudioChunk* out) {
        const AVStream* s = format->streams[audioIndex];
        // Dropping the resampler here makes the block below build one for the new input and record
        // what it was built for.
        if (swr && AudioInputChanged()) swr.reset();
        if (!swr) {
            if (av_channel_layout_copy(&swrLayout, &frame->ch_layout) < 0) return false;
            swrFormat = frame->format;
            swrRate = frame->sample_rate;
            SwrContext* raw = nullptr;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                    nullptr) < 0)
                return false;
            swr.reset(raw);
            if (swr_init(swr.get()) < 0) {
                // A resampler that failed to start must not be kept, or the next frame would find
                // it non-null and use it.
                swr.reset();
                return false;
            }
        }
        LONGLONG t = TimeOf(frame.get(), s);
        // Without a time stamp the chunk follows directly on the one before.
        if (t < 0) t = nextAudioTime;
        // An upper bound that includes samples the resampler still holds from earlier frames; the
        // vector is cut to the real count after conversion.
        const int capacity = swr_get_out_samples(swr.get(), frame->nb_samples);
        if (capacity <= 0) return false;
        out->samples.resize(static_cast<size_t>(capacity) * 2);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out->samples.data());
        const int got = swr_convert(swr.get(), &dst, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got <= 0) return false;
        out->samples.resize(static_cast<size_t>(got) * 2);
        out->time = t;
        if (__builtin_add_overflow(t, static_cast<LONGLONG>(got) * 10000000 / kAudioRate, &nextAudioTime))
            nextAudioTime = INT64_MAX;
        if (dropBefore >= 0 && t < dropBefore) {
            // A chunk that straddles the seek target loses its front. At a rate of 48000, a chunk
            // at 900000 with the target at 1000000 loses 480 stereo samples, which is 960 values,
            // and then starts exactly at the target.
            const LONGLONG cut = av_rescale(dropBefore - t, kAudioRate, 10000000);
            if (cut >= got) return false;
            out->samples.erase(out->samples.begin(), out->samples.begin() + cut * 2);
            out->time = dropBefore;
        }
        return true;
    }

    // A frame of the decoder when one is ready.
    bool Receive(AVCodecContext* ctx, bool* drained) {
        if (!ctx || *drained) return false;
        // A decoder that merely needs more packets also returns false here, but without setting
        // drained, so Next goes on to read.
        const int r = avcodec_receive_frame(ctx, frame.get());
        if (r == AVERROR_EOF) *drained = true;
        return r == 0;
    }
};

class CFfmpegMovieSource final : public CMovieSource {
public:
    explicit CFfmpegMovieSource(std::unique_ptr<SImpl> impl) : impl_(std::move(impl)) {}
    bool HasVideo() const override;
    bool HasAudio() const override;
    LONGLONG Duration() const override;
    int NativeWidth() const override;
    int NativeHeight() const override;
    void SetOutputSize(int width, int height) override;
    EOut Next(SVideoFrame* video, SAudioChunk* audio) override;
    void Seek(LONGLONG time) override;

private:
    std::unique_ptr<SImpl> impl_;
};

HRESULT Open(const std::string& hostPath, CMovieSource** out) {
    struct stat st{};
    if (stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // FFmpeg's warnings (damaged packets, time stamps it mends) are no concern of the player's user.
    av_log_set_level(AV_LOG_ERROR);
    // Owns all that is opened from here on, so every early return below frees it.
    auto impl = std::make_unique<SImpl>();
    if (!impl->frame || !impl->packet) return E_OUTOFMEMORY;
    AVFormatContext* raw = nullptr;
    // No format given: the container is probed from the contents.
    if (avformat_open_input(&raw, hostPath.c_str(), nullptr, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
    impl->format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
    const int v = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The index is stored only when the decoder opened, so HasVideo and HasAudio mean that the
    // stream can really be decoded.
    if (v >= 0 && (impl->video = OpenDecoder(raw->streams[v]))) impl->videoIndex = v;
    const int a = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a >= 0 && (impl->audio = OpenDecoder(raw->streams[a]))) impl->audioIndex = a;
    if (impl->videoIndex < 0 && impl->audioIndex < 0) return VFW_E_UNSUPPORTED_STREAM;
    *out = new CFfmpegMovieSource(std::move(impl));
    return S_OK;
}

bool CFfmpegMovieSource::HasVideo() const { return impl_->videoIndex >= 0; }
bool CFfmpegMovieSource::HasAudio() const { return impl_->audioIndex >= 0; }
int CFfmpegMovieSource::NativeWidth() const { return impl_->video ? impl_->video->width : 0; }
int CFfmpegMovieSource::NativeHeight() const { return impl_->video ? impl_->video->height : 0; }

LONGLONG CFfmpegMovieSource::Duration() const {
    const AVFormatContext* f = impl_->format.get();
    // 0 stands for an unknown length.
    if (f->duration == AV_NOPTS_VALUE || f->duration <= 0) return 0;
    // FFmpeg counts this in microseconds: 2500000 becomes 25000000.
    return av_rescale_q(f->duration, AV_TIME_BASE_Q, kUnit100ns);
}

void CFfmpegMovieSource::SetOutputSize(int width, int height) {
    // Used from the next converted frame on. The upper limit keeps one picture within 8192 x 8192
    // x 4 bytes, which is 256 MiB.
    impl_->outWidth = std::clamp(width, 0, 8192);
    impl_->outHeight = std::clamp(height, 0, 8192);
}

CMovieSource::EOut CFfmpegMovieSource::Next(SVideoFrame* video, SAudioChunk* audio) {
    SImpl& m = *impl_;
    // Both decoders are emptied before another packet is read, because a decoder with frames
    // waiting may refuse new input. A frame that yields nothing, such as one before a seek target,
    // just sends the loop round again.
    for (;;) {
        if (m.Receive(m.video.get(), &m.videoDrained)) {
            const bool ok = m.ConvertVideo(video);
            av_frame_unref(m.frame.get());
            if (ok) return EOut::Video;
            continue;
        }
        if (m.Receive(m.audio.get(), &m.audioDrained)) {
            const bool ok = m.ConvertAudio(audio);
            av_frame_unref(m.frame.get());
            if (ok) return EOut::Audio;
            continue;
        }
        const bool videoDone = !m.video || m.videoDrained;
        const bool audioDone = !m.audio || m.audioDrained;
        if (videoDone && audioDone) return EOut::End;
        // The decoders were flushed at the end of the file: nothing more comes out of them.
        if (m.demuxEnded) {
            // Forcing the flags ends the loop even when a decoder answered with an error instead
            // of reporting its end.
            m.videoDrained = m.audioDrained = true;
            continue;
        }
        // A read error is handled like the end of the file: what was decoded so far still comes
        // out.
        if (av_read_frame(m.format.get(), m.packet.get()) < 0) {
            m.demuxEnded = true;
            // A null packet tells the decoder to give up the frames it still holds back, for
            // example for reordering.
            if (m.video) avcodec_send_packet(m.video.get(), nullptr);
            if (m.audio) avcodec_send_packet(m.audio.get(), nullptr);
            continue;
        }
        AVCodecContext* target = m.packet->stream_index == m.videoIndex   ? m.video.get()
                                 : m.packet->stream_index == m.audioIndex ? m.audio.get()
                                                                          : nullptr;
        if (target) avcodec_send_packet(target, m.packet.get());  // a damaged packet is dropped
        // Needed for packets of other streams as well, since the one packet is reused for each
        // read.
        av_packet_unref(m.packet.get());
    }
}

void CFfmpegMovieSource::Seek(LONGLONG time) {
    SImpl& m = *impl_;
    time = std::max<LONGLONG>(time, 0);
    const int64_t us = time / 10;
    // With stream -1 the time is in microseconds, hence the division by 10. The backward flag
    // lands at or before the target, so decoding can start from a key frame, and dropBefore
    // removes the surplus.
    av_seek_frame(m.format.get(), -1, us, AVSEEK_FLAG_BACKWARD);
    // Flushing discards frames from the old position and also ends the draining state, so that a
    // source that had reached its end accepts packets again.
    if (m.video) avcodec_flush_buffers(m.video.get());
    if (m.audio) avcodec_flush_buffers(m.audio.get());
    // The resampler may hold samples from before the seek, which would be mixed into the first new
    // chunk.
    if (m.swr) m.swr.reset();
    m.demuxEnded = m.videoDrained = m.audioDrained = false;
    // Seeking to the start needs no trimming, so the mark is switched off.
    m.dropBefore = time > 0 ? time : -1;
    m.nextAudioTime = time;
}

}  // namespace

}  // namespace tqdshow

// C linkage keeps the symbol name plain, so the loader can find it with dlsym. On success the
// caller owns the source; on failure *out stays null.
extern "C" __attribute__((visibility("default"))) HRESULT tqdshow_OpenMovieSource(const char* hostPath,
                                                                                   tqdshow::CMovieSource** out) {
    *out = nullptr;
    return tqdshow::Open(hostPath ? hostPath : "", out);
}
