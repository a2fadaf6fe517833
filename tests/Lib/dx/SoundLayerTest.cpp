/*
 * Tests the sound layer from the volume conversion and the archive reader up to players that run
 * on a virtual-time output. A player test writes an archive or raw PCM file, opens it, starts it
 * and then calls RenderVirtual, which moves time on and appends stereo frames to a vector. Levels
 * are measured on those frames, and a sound's length is counted in them. Short sounds are held
 * whole in one buffer, while longer ones stream through a ring of ten segments of 0.2 s. After a
 * sound ends or is stopped, Wait must be signalled and the buffer gone.
 */
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <fstream>

#include "Lib/dx/OV.h"
#include "Lib/dx/SoundArchiveFormat.h"
#include "Lib/dx/WavelistOV.h"
#include "tests/Lib/dx/SoundFixture.h"

namespace {

using namespace soundtest;

TEST(SoundVolume, TableOfAttenuations) {
    const struct {
        LONG volume, attenuation;
    } table[] = {{254, -6}, {200, -422}, {128, -1197}, {64, -2401}, {1, -9626}, {0, -10000}, {-5, -10000}, {255, 0}, {300, 0}};
    // The numbers fit 4000 * log10(volume / 255), in hundredths of a decibel, cut toward zero: 128
    // gives -1197.3 and so -1197. Volumes of 0 and below take the floor of -10000, and those above
    // 255 count as full.
    for (const auto& row : table) EXPECT_EQ(VolumeToAttenuation(row.volume), row.attenuation) << row.volume;
    const struct {
        LONG attenuation, volume;
    } back[] = {{-1197, 128}, {-2401, 64}, {-1, 254}, {-10000, 0}, {0, 255}, {5, 255}};
    // The way back fits 255 * 10^(attenuation / 4000), cut down: -1 gives 254.85 and so 254, and
    // -10000 gives 0.8 and so 0. Positive attenuations count as full volume.
    for (const auto& row : back) EXPECT_EQ(AttenuationToVolume(row.attenuation), row.volume) << row.attenuation;
}

// The archive read from one hand-written byte image: two entries (the first content at 36).
TEST(SoundArchiveReader, EntriesOfAHandWrittenImage) {
    CTempFolder folder;
    // Each entry is four little-endian 32-bit values: size, offset, loop start and length. The
    // contents begin right after the last entry, at 4 + 2 * 16 = 36, and the whole image is 41
    // bytes long.
    const unsigned char image[] = {
        1, 0, 0, 0,                                                    // version
        3, 0, 0, 0, 36, 0, 0, 0, 0x10, 0, 0, 0, 0x44, 0xAC, 0, 0,      // 3 bytes at 36, loop 16, 44100 frames
        2, 0, 0, 0, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,               // 2 bytes at 39
        'a', 'b', 'c', 'd', 'e'};
    std::ofstream(folder.Host("a.bin"), std::ios::binary).write(reinterpret_cast<const char*>(image), sizeof image);
    const struct {
        DWORD index;
        int result;
        DWORD size, offset, loop, length;
    } cases[] = {{0, 0, 3, 36, 16, 44100}, {1, 0, 2, 39, 0, 0}, {2, -1, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        SoundSource s;
        s.file = std::fopen(folder.Host("a.bin").c_str(), "rb");
        ASSERT_TRUE(s.file);
        // Index 2 would have its entry at 4 + 2 * 16 = 36, where the first content already begins,
        // so it is refused.
        EXPECT_EQ(ReadSoundArchiveEntry(&s, c.index), c.result) << c.index;
        if (c.result == 0) {
            EXPECT_EQ(s.size, c.size);
            EXPECT_EQ(s.offset, c.offset);
            EXPECT_EQ(s.loopStart, c.loop);
            EXPECT_EQ(s.length, c.length);
        }
        std::fclose(s.file);
    }
    // The writer makes the same layout.
    CSoundArchiveWriter w;
    w.Add({'a', 'b', 'c'}, 16, 44100);
    w.Add({'d', 'e'});
    const std::vector<std::uint8_t> built = w.Build();
    EXPECT_EQ(built, std::vector<std::uint8_t>(image, image + sizeof image));
    // A content past the file's end is refused: one byte more, or a size near 4 GiB.
    for (const unsigned char size : {3, 0xFF}) {
        unsigned char past[sizeof image];
        std::memcpy(past, image, sizeof image);
        // Offset 20 is the size field of the second entry. A size of 3 at offset 39 ends at 42,
        // one past the 41 bytes. Four bytes of 0xFF make 0xFFFFFFFF, and 39 plus that wraps to 38
        // in 32 bits, so a bounds check on a 32-bit sum would let it through.
        std::memset(past + 20, size, size == 3 ? 1 : 4);
        std::ofstream(folder.Host("past.bin"), std::ios::binary).write(reinterpret_cast<const char*>(past), sizeof past);
        SoundSource s;
        s.file = std::fopen(folder.Host("past.bin").c_str(), "rb");
        ASSERT_TRUE(s.file);
        EXPECT_EQ(ReadSoundArchiveEntry(&s, 1), -1) << int{size};
        std::fclose(s.file);
    }
    // Version 2 is refused.
    unsigned char v2[sizeof image];
    std::memcpy(v2, image, sizeof image);
    v2[0] = 2;
    std::ofstream(folder.Host("b.bin"), std::ios::binary).write(reinterpret_cast<const char*>(v2), sizeof v2);
    COV player;
    EXPECT_EQ(player.OpenFile(folder.Win("b.bin").c_str(), 0), -1);
    EXPECT_EQ(player.OpenFile(folder.Win("missing.bin").c_str(), 0), -1);
}

// Gives each test its own virtual output and temporary folder. Players declared inside a test are
// destroyed before these members, so none of them outlives the DirectSound device.
class SoundPlayer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sound_.Ok()); }
    CVirtualSound sound_;
    CTempFolder folder_;
};

TEST_F(SoundPlayer, TwoSecondsStreamAndOneFrameLessIsHeldWhole) {
    SContent a = Sine(22050, 2.1);
    // Both contents hold the same 2.1 s of samples. The length in the archive entry decides: 44100
    // frames at 22050 Hz are two seconds and stream, while 44099 are held whole.
    a.length = 2 * 22050;
    SContent b = a;
    b.length = 2 * 22050 - 1;
    WriteArchive(folder_.Host("s.bin"), {a, b});
    COV stream, whole;
    ASSERT_EQ(stream.OpenFile(folder_.Win("s.bin").c_str(), 0), 0);
    ASSERT_EQ(whole.OpenFile(folder_.Win("s.bin").c_str(), 1), 0);
    EXPECT_FALSE(stream.IsWhole());
    EXPECT_EQ(stream.m_dwBufferBytes, 2u * 44100);
    // 0.2 s of 16-bit mono at 22050 Hz is 4410 frames or 8820 bytes, a tenth of the 88200-byte
    // ring.
    EXPECT_EQ(stream.SegmentBytes(), 8820u);
    EXPECT_TRUE(whole.IsWhole());
    EXPECT_EQ(whole.m_dwBufferBytes, 2u * (2 * 22050 - 1));
    stream.Release();
    whole.Release();
}

TEST_F(SoundPlayer, WholeSoundAtAVolumeHasTheExpectedRmsAndReleasesItselfAtTheEnd) {
    WriteArchive(folder_.Host("w.bin"), {Sine(44100, 0.5, 441, 12000)});
    COV p;
    ASSERT_EQ(p.OpenFile(folder_.Win("w.bin").c_str(), 0), 0);
    ASSERT_TRUE(SetWaveVolume255(&p, 128));
    ASSERT_TRUE(p.SetPan(-2000));
    ASSERT_EQ(p.Play(), 0);
    EXPECT_TRUE(p.IsActive());
    std::vector<short> out;
    // The extra 441 frames carry the output 10 ms past the end of the sound, so that the player
    // can notice it.
    tqds::RenderVirtual(22050 + 441, &out);
    // Volume 128 means -1197 hundredths of a decibel, a factor of about 0.252. A sine of amplitude
    // 12000 has an RMS of about 8485, so the left channel should show about 2139. The pan of -2000
    // takes another 20 dB off the right channel, a factor of 0.1.
    const double gain = std::pow(10.0, -1197 / 2000.0);
    EXPECT_NEAR(Rms(out, 0, 441, 22050 - 441), 12000 / std::sqrt(2.0) * gain, 12000 * gain * 0.03);
    EXPECT_NEAR(Rms(out, 1, 441, 22050 - 441), 12000 / std::sqrt(2.0) * gain * 0.1, 12000 * gain * 0.01);
    EXPECT_EQ(p.Wait(2000), WAIT_OBJECT_0);
    // Nobody called Stop or Release, so the player itself dropped the buffer at the end. PollState
    // must still succeed without one.
    EXPECT_FALSE(p.HasBuffer());
    DWORD state = 0;
    EXPECT_EQ(p.PollState(&state), S_OK);
    EXPECT_EQ(state, 2u);
}

TEST_F(SoundPlayer, OneShotStreamStopsWithinASegmentOfItsEndAndReleases) {
    WriteArchive(folder_.Host("o.bin"), {Sine(44100, 3.0)});
    COV p;
    ASSERT_EQ(p.OpenFile(folder_.Win("o.bin").c_str(), 0), 0);
    ASSERT_FALSE(p.IsWhole());
    ASSERT_EQ(p.Play(), 0);
    DWORD frames = 0;
    // The limit of five seconds keeps a stream that fails to end from hanging the test.
    while (p.IsPlaying() && frames < 5 * 44100) {
        tqds::RenderVirtual(441);
        frames += 441;
    }
    EXPECT_GE(frames, 3u * 44100);
    // The end may be noticed up to one segment late, 0.2 s or 8820 output frames, plus one render
    // step of 441.
    EXPECT_LE(frames, 3u * 44100 + 8820 + 441);
    EXPECT_EQ(p.Wait(2000), WAIT_OBJECT_0);
    EXPECT_FALSE(p.HasBuffer());
}

TEST_F(SoundPlayer, LoopingStreamReplaysFromItsLoopStart) {
    // One second of silence, then two seconds of tone: a loop from the tone never falls silent again.
    SContent c = Sine(22050, 3.0);
    std::fill(c.samples.begin(), c.samples.begin() + 22050, 0);
    for (std::uint32_t loop : {0u, 22050u}) {
        c.loopStart = loop;
        WriteArchive(folder_.Host("l.bin"), {c});
        COV p;
        p.SetLoop(true);
        ASSERT_EQ(p.OpenFile(folder_.Win("l.bin").c_str(), 0), 0);
        ASSERT_EQ(p.Play(), 0);
        std::vector<short> out;
        tqds::RenderVirtual(44100 * 5, &out);
        // The first pass takes three seconds, so the fourth second of output shows where the
        // replay began: near silence for a loop from 0, about 12000 / sqrt(2) = 8485 for a loop
        // from the tone. A tenth of a second is left out at both ends to stay clear of the
        // transitions.
        const double second = Rms(out, 0, 44100 * 3 + 4410, 44100 * 4 - 4410);  // just after the first pass
        if (loop == 0)
            EXPECT_LT(second, 200) << "the intro plays again";
        else
            EXPECT_GT(second, 7000) << "the intro is skipped";
        EXPECT_TRUE(p.IsActive());  // a loop never ends by itself
        p.Stop();
        EXPECT_EQ(p.Wait(2000), WAIT_OBJECT_0);
        EXPECT_FALSE(p.HasBuffer());
    }
}

// A looping stream replays its loop from the samples its first pass kept: segment by segment the
// same bytes as decoding on with a seek back to the loop start at each end.
TEST_F(SoundPlayer, AKeptLoopGivesTheBytesOfASeekAndANewDecode) {
    const struct {
        long rate;
        int channels;
        double seconds;
        std::uint32_t loopStart;
    } table[] = {{22050, 1, 2.5, 0}, {44100, 2, 2.3, 30011}, {44100, 2, 2.05, 1}, {22050, 2, 3.1, 22050 * 3 - 7}};
    // The rows put the loop start at odd places against the segment size. In the last one the loop
    // is 68355 - 66143 = 2212 frames, about half a segment of 4410, so one segment has to wrap
    // round the loop more than once.
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, " << row.channels << " channels, loop " << row.loopStart);
        SContent c = Sine(row.rate, row.seconds, 523.0, 9000, row.channels);
        // Changing every third sample breaks the regular sine, so a replay that is off by whole
        // waves cannot match by chance.
        for (std::size_t i = 0; i < c.samples.size(); i += 3) c.samples[i] = static_cast<std::int16_t>(c.samples[i] / 2 + (i % 977));
        c.loopStart = row.loopStart;
        WriteArchive(folder_.Host("k.bin"), {c});
        // The content on its own, decoded the plain way.
        SoundSource source;
        source.file = std::fopen(folder_.Host("k.bin").c_str(), "rb");
        ASSERT_TRUE(source.file);
        ASSERT_EQ(ReadSoundArchiveEntry(&source, 0), 0);
        std::vector<char> ogg(source.size);
        ASSERT_EQ(std::fseek(source.file, static_cast<long>(source.offset), SEEK_SET), 0);
        ASSERT_EQ(std::fread(ogg.data(), 1, ogg.size(), source.file), ogg.size());
        std::fclose(source.file);
        std::ofstream(folder_.Host("k.ogg"), std::ios::binary).write(ogg.data(), static_cast<std::streamsize>(ogg.size()));
        OggVorbis_File plain;
        ASSERT_EQ(ov_fopen(folder_.Host("k.ogg").c_str(), &plain), 0);

        COV p;
        p.SetLoop(true);
        ASSERT_EQ(p.OpenFile(folder_.Win("k.bin").c_str(), 0), 0);
        ASSERT_FALSE(p.IsWhole());
        const DWORD segment = p.SegmentBytes();
        std::vector<char> expected(segment);
        // Fills one segment as the reference. ov_read may return less than asked and gives 0 at
        // the end of the stream, and then the decoder seeks to the loop start and the same segment
        // is filled further. A failed ASSERT in here leaves the lambda, not the test.
        const auto plainSegment = [&] {
            for (DWORD filled = 0; filled < segment;) {
                int section = 0;
                const long got = ov_read(&plain, expected.data() + filled, static_cast<int>(std::min<DWORD>(segment - filled, 4096)), 0, 2, 1, &section);
                ASSERT_GE(got, 0);
                if (got == 0) {
                    ASSERT_EQ(ov_pcm_seek(&plain, row.loopStart), 0);
                }
                filled += static_cast<DWORD>(got);
            }
        };
        // The reference has to skip these ten segments to stand at the same place as the player.
        for (int i = 0; i < 10; ++i) plainSegment();  // what the opening decoded into the ring
        bool replayed = false;
        for (int i = 0; i < 60; ++i) {
            plainSegment();
            // The player is not started. Decode is called by hand, so each call yields exactly one
            // segment to compare.
            ASSERT_EQ(p.Decode(), 0);
            ASSERT_EQ(p.DecodedSegment().size(), segment);
            ASSERT_EQ(std::memcmp(p.DecodedSegment().data(), expected.data(), segment), 0) << "segment " << 10 + i;
            // Equal bytes alone would also come from decoding the loop again. This flag shows that
            // the kept samples were really used at some point.
            replayed = replayed || p.ReplaysLoop();
        }
        EXPECT_TRUE(replayed);
        // Also closes the file that ov_fopen opened, before the next row writes k.ogg again.
        ov_clear(&plain);
        p.Release();
    }
}

TEST_F(SoundPlayer, AWholeSoundLoopsFromItsStartWhateverItsLoopStart) {
    SContent c = Sine(44100, 0.5, 441, 12000);
    c.loopStart = 20000;
    WriteArchive(folder_.Host("wl.bin"), {c});
    COV p;
    p.SetLoop(true);
    ASSERT_EQ(p.OpenFile(folder_.Win("wl.bin").c_str(), 0), 0);
    ASSERT_TRUE(p.IsWhole());
    ASSERT_EQ(p.Play(), 0);
    // Output and content both run at 44100 Hz, so a pass is 22050 frames. A loop from frame 20000
    // would make the later passes 2050 frames long and shift the starts compared below. The step
    // of 97 differs from the 100-frame period of the tone, so the checks fall on different parts
    // of the wave.
    std::vector<short> out;
    tqds::RenderVirtual(44100 * 2, &out);
    // Every pass is the whole half second: the start of each repeats the first one.
    for (size_t pass = 1; pass < 4; ++pass)
        for (size_t f = 0; f < 2000; f += 97) ASSERT_EQ(out[2 * (pass * 22050 + f)], out[2 * f]) << pass << " " << f;
    EXPECT_TRUE(p.IsActive());
    p.Stop();
    EXPECT_EQ(p.Wait(2000), WAIT_OBJECT_0);
}

TEST_F(SoundPlayer, FourStartsOnThreeDuplicatesCutTheFirst) {
    WriteArchive(folder_.Host("k.bin"), {Sine(22050, 0.5)});
    CWavelistOV list;
    ASSERT_TRUE(list.AllocDuplicates(3));
    ASSERT_TRUE(list.Load(folder_.Win("k.bin").c_str(), 0));
    for (int i = 0; i < 4; ++i) {
        list.Play(0);
        tqds::RenderVirtual(441 * 2);
    }
    // At 80 ms the first duplicate, restarted at 60 ms, has played for 20 ms, the second for 60
    // and the third for 40. Hence the order first, third, second. The sound lasts 500 ms, so none
    // has ended yet.
    DWORD pos[3] = {};
    for (int i = 0; i < 3; ++i) list.At(i)->m_lpdsb->GetCurrentPosition(&pos[i], nullptr);
    // Starts at 0, 20, 40 and 60 ms of output: the fourth took the first duplicate again.
    EXPECT_LT(pos[0], pos[2]);
    EXPECT_LT(pos[2], pos[1]);
    EXPECT_TRUE(list.At(0)->IsPlaying() && list.At(1)->IsPlaying() && list.At(2)->IsPlaying());
    list.ReleaseAll();
    EXPECT_EQ(list.Count(), 0);
}

// A refill that cannot go on (here: a loop start beyond the stream) ends the stream at once
// instead of replaying what the ring still holds.
TEST_F(SoundPlayer, ARefillThatFailsEndsTheStream) {
    SContent c = Sine(22050, 2.5);
    // Frame 220500 lies far behind the 55125 frames of the content. Opening still succeeds,
    // because the bad loop start matters only when a refill reaches the end of the content.
    c.loopStart = 22050 * 10;
    WriteArchive(folder_.Host("bad.bin"), {c});
    COV p;
    p.SetLoop(true);
    ASSERT_EQ(p.OpenFile(folder_.Win("bad.bin").c_str(), 0), 0);
    ASSERT_EQ(p.Play(), 0);
    DWORD frames = 0;
    while (p.IsPlaying() && frames < 10 * 44100) {
        tqds::RenderVirtual(441);
        frames += 441;
    }
    // The loop is met by the refill 1.8 s before the ring plays it: the stream stops there.
    EXPECT_LT(frames, 2u * 44100);
    EXPECT_EQ(p.Wait(2000), WAIT_OBJECT_0);
    EXPECT_FALSE(p.HasBuffer());
}

// The file path: 8-bit PCM converted to 16-bit through the compression manager, streamed.
TEST_F(SoundPlayer, FileDataConvertedThroughTheCompressionManagerStreamsAndEnds) {
    const DWORD bytes = 22050 * 3;  // 3 s of 8-bit mono
    {
        // The inner block closes the stream, so the data is in the file before CreateFileA opens
        // it.
        std::ofstream f(folder_.Host("raw.pcm"), std::ios::binary);
        f << "HEAD";
        for (DWORD i = 0; i < bytes; ++i) f.put(static_cast<char>(192));
    }
    CWave2 w;
    w.m_hFile = CreateFileA(folder_.Win("raw.pcm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    ASSERT_NE(w.m_hFile, INVALID_HANDLE_VALUE);
    // Skips the four bytes of HEAD. Played as samples, they would disturb the level measured
    // below.
    w.m_dwDataOffset = 4;
    w.m_dwDataLength = bytes;
    WAVEFORMATEX source{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    ASSERT_TRUE(w.PrepareAdpcm(nullptr, &source));
    ASSERT_TRUE(w.PlayPrepared());
    std::vector<short> out;
    // The rendered frames pile up in the vector, so its size shows how long the sound ran. 400
    // steps of 10 ms are the limit if it does not end.
    for (int i = 0; i < 400 && w.IsPlaying(); ++i) tqds::RenderVirtual(441, &out);
    EXPECT_EQ(w.Wait(2000), WAIT_OBJECT_0);
    EXPECT_FALSE(w.HasBuffer());
    // 8-bit PCM is unsigned with its middle at 128, so 192 becomes (192 - 128) * 256 = 16384.
    EXPECT_NEAR(Rms(out, 0, 441, 44100 * 3 - 441), 64 * 256, 2);
    EXPECT_GE(out.size() / 2, 44100u * 3);
    EXPECT_LE(out.size() / 2, 44100u * 3 + 8820 + 882);
}

TEST_F(SoundPlayer, FileDataHeldWholeLoopsUntilStopped) {
    const DWORD bytes = 4410 * 2;  // 0.1 s of 16-bit mono
    {
        std::ofstream f(folder_.Host("w.pcm"), std::ios::binary);
        for (DWORD i = 0; i < bytes / 2; ++i) {
            const short v = 10000;
            f.write(reinterpret_cast<const char*>(&v), 2);
        }
    }
    CWave2 w;
    w.m_hFile = CreateFileA(folder_.Win("w.pcm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    w.m_dwDataLength = bytes;
    w.SetLoop(true);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    ASSERT_TRUE(w.PrepareWave(&f));
    ASSERT_TRUE(w.PlayPrepared());
    std::vector<short> out;
    tqds::RenderVirtual(44100, &out);
    // One second holds ten passes of 0.1 s. A gap of only ten silent frames would lower the RMS by
    // more than 1, so the passes must join without a break.
    EXPECT_NEAR(Rms(out, 1), 10000, 1);
    EXPECT_TRUE(w.IsActive());
    w.Stop();
    EXPECT_EQ(w.Wait(2000), WAIT_OBJECT_0);
    EXPECT_FALSE(w.HasBuffer());
}

// PCM files: streamed as they are (ending by themselves), or converted whole.
TEST_F(SoundPlayer, FileDataStreamsAsItIsOrConvertsWhole) {
    const DWORD frames = 44100 * 3;
    {
        std::ofstream f(folder_.Host("s.pcm"), std::ios::binary);
        for (DWORD i = 0; i < frames; ++i) {
            const short v = 8000;
            f.write(reinterpret_cast<const char*>(&v), 2);
        }
        std::ofstream g(folder_.Host("w8.pcm"), std::ios::binary);
        for (DWORD i = 0; i < 11025; ++i) g.put(static_cast<char>(64));  // -64 * 256
    }
    auto open = [&](const char* name) {
        return CreateFileA(folder_.Win(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    CWave2 stream;
    stream.m_hFile = open("s.pcm");
    stream.m_dwDataLength = frames * 2;
    WAVEFORMATEX mono16{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    ASSERT_TRUE(stream.PrepareWave(&mono16));
    EXPECT_EQ(stream.m_nSegments, 10);
    EXPECT_EQ(stream.m_nQueued, 15);  // 3 s in 0.2 s segments
    ASSERT_TRUE(stream.PlayPrepared());
    std::vector<short> out;
    for (int i = 0; i < 500 && stream.IsPlaying(); ++i) tqds::RenderVirtual(441, &out);
    EXPECT_GE(out.size() / 2, frames);
    EXPECT_LE(out.size() / 2, frames + 8820 + 441);
    EXPECT_NEAR(Rms(out, 0, 441, frames - 441), 8000, 1);
    EXPECT_EQ(stream.Wait(2000), WAIT_OBJECT_0);
    EXPECT_FALSE(stream.HasBuffer());

    CWave2 whole;
    whole.m_hFile = open("w8.pcm");
    whole.m_dwDataLength = 11025;
    WAVEFORMATEX mono8{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    ASSERT_TRUE(whole.PrepareAdpcmWhole(nullptr, &mono8));
    EXPECT_EQ(whole.m_hFile, INVALID_HANDLE_VALUE);  // read whole: the file is closed
    // 11025 samples of one byte become 16-bit samples, which doubles the size.
    EXPECT_EQ(whole.m_dwBufferBytes, 22050u);
    ASSERT_TRUE(whole.PlayPrepared());
    // The vector still holds the first sound, and rendering adds to its end, so the measurement
    // would otherwise read the wrong samples.
    out.clear();
    tqds::RenderVirtual(22050 + 441, &out);
    // A byte of 64 becomes -16384, and squaring drops the sign, so the RMS is 64 * 256.
    EXPECT_NEAR(Rms(out, 1, 441, 22050 - 441), 64 * 256, 2);
    EXPECT_EQ(whole.Wait(2000), WAIT_OBJECT_0);
    EXPECT_FALSE(whole.HasBuffer());
}

}  // namespace
