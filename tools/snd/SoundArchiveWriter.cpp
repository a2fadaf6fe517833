/*
 * Packs encoded sounds into one archive and makes sounds from raw samples. Add collects entries in
 * memory, Build lays them out as a version word, a table of fixed-size entries and then the data,
 * and Write stores that image on disk. EncodeOggVorbis and MakeSine stand apart from the class: a
 * sine can go through the encoder and the result into Add.
 */
#include "tools/snd/SoundArchiveWriter.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "Lib/dx/SoundArchiveFormat.h"

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Append(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

void CSoundArchiveWriter::Add(std::vector<std::uint8_t> ogg, std::uint32_t loopStart, std::uint32_t length) {
    entries_.push_back({std::move(ogg), loopStart, length});
}

std::vector<std::uint8_t> CSoundArchiveWriter::Build() const {
    std::vector<std::uint8_t> out;
    Put32(out, SoundArchive::kVersion);
    // Data begins after the whole table, so the first offset needs the final entry count.
    // kHeaderBytes and kEntryBytes must match what is written here, 4 and 16 bytes. With two
    // sounds of 100 and 50 bytes, the second offset is the first plus 100.
    std::uint32_t offset = SoundArchive::kHeaderBytes + SoundArchive::kEntryBytes * static_cast<std::uint32_t>(entries_.size());
    for (const SEntry& e : entries_) {
        Put32(out, static_cast<std::uint32_t>(e.data.size()));
        Put32(out, offset);
        Put32(out, e.loopStart);
        Put32(out, e.length);
        offset += static_cast<std::uint32_t>(e.data.size());
    }
    // Same order as the table and no padding, or the offsets would point at the wrong bytes.
    for (const SEntry& e : entries_) out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

bool CSoundArchiveWriter::Write(const std::string& hostPath, std::string* error) const {
    const std::vector<std::uint8_t> bytes = Build();
    std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        if (error) *error = "cannot write " + hostPath;
        return false;
    }
    return true;
}

std::vector<std::uint8_t> EncodeOggVorbis(const std::vector<std::int16_t>& samples, int channels, long rate,
                                          float quality) {
    std::vector<std::uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x74713538);  // a fixed serial: the same samples give the same bytes
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing puts the headers on pages of their own; Vorbis in Ogg requires audio to begin on a
    // fresh page.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) Append(out, page);

    // A trailing incomplete frame is dropped: 5 stereo samples give 2 frames.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        const size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            // Zero samples tells libvorbis that the input has ended, so it can release the last
            // blocks and mark the final packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            // Turns interleaved samples into one array per channel. Dividing by 32768 maps -32768
            // to -1.0 and keeps 32767 just below 1.
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    Append(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // Covers a stream whose pages carried no end mark: what is left is flushed and the loop is
        // made to end.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page) != 0) Append(out, page);
            eos = true;
        }
    }
    // Cleared in reverse order of setup; the analysis state refers to vi, so vi goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<std::int16_t> MakeSine(long rate, int channels, std::uint32_t frames, double hz, double amplitude) {
    std::vector<std::int16_t> s(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    const double pi = std::acos(-1.0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // At rate 44100 and hz 441 one period is 100 frames, so frame 25 holds the full amplitude.
        // An amplitude above 32767 would not fit the 16-bit sample.
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * pi * hz * i / rate)));
        for (int c = 0; c < channels; ++c) s[static_cast<size_t>(i) * channels + c] = v;
    }
    return s;
}
