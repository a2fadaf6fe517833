// The text window's state: names and sources with their limits, the mode queries, the end
// position, rewinding and resetting, and the "ATxI" chunk by hand, round-tripped and damaged.
#include "Common/TextControl/AdvTextInfoPack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using Bytes = std::vector<BYTE>;

// Lowest byte first: 0x0102 becomes 02 01 00 00.
void Put32(Bytes* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Writes exactly size bytes, cutting a longer text and filling a shorter one with zeros. A tag of
// four letters therefore gets no terminator.
void PutText(Bytes* b, const char* text, std::size_t size) {
    std::string s(text);
    s.resize(size, '\0');
    b->insert(b->end(), s.begin(), s.end());
}
// Covers everything from the given offset to the current end, so it must follow the last field of
// its chunk. The high byte goes first, unlike in Put32.
void PutCrc(Bytes* b, std::size_t from) {
    const WORD crc = Crc16Update(b->data() + from, static_cast<DWORD>(b->size() - from), nullptr);
    b->push_back(static_cast<BYTE>(crc >> 8));
    b->push_back(static_cast<BYTE>(crc));
}
// An empty "RUBY" chunk.
void PutEmptyRuby(Bytes* b) {
    // The chunk's start is kept so that its CRC leaves out the chunks before it.
    const std::size_t at = b->size();
    PutText(b, "RUBY", 4);
    Put32(b, 0);
    PutCrc(b, at);
}

class InfoPack : public ::testing::Test {
protected:
    // Swallows the trace lines of the failures that the tests provoke on purpose.
    void SetUp() override { SetTraceOutputHook([](DWORD, const char*) { return 0; }); }
    void TearDown() override { SetTraceOutputHook(nullptr); }
    // The share mode is 0, so Saved and Load close the handle before the file is opened again.
    HANDLE Open(const char* name, bool create) {
        const std::string path = (folder_.Path() / name).string();
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    Bytes Read(const char* name) {
        std::ifstream in(folder_.Path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Returns the file's bytes even when saving fails, since EXPECT_EQ only records the failure;
    // the caller's comparison then runs as well.
    Bytes Saved(CAdvTextInfoPack& pack) {
        HANDLE f = Open("out.bin", true);
        EXPECT_EQ(pack.Save(f), S_OK);
        CloseHandle(f);
        return Read("out.bin");
    }
    // The temporary stream is closed at the end of its statement, so all bytes are in the file
    // before it is opened for loading. The result is passed on unchecked, because some tests
    // expect a failure.
    HRESULT Load(const Bytes& bytes, CAdvTextInfoPack* pack) {
        std::ofstream(folder_.Path() / "in.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        HANDLE f = Open("in.bin", false);
        const HRESULT hr = pack->Load(f);
        CloseHandle(f);
        return hr;
    }
    tq::boot::ScopedDataFolder folder_;
};

TEST_F(InfoPack, NamesSourcesAndModes) {
    CAdvTextInfoPack pack;
    EXPECT_EQ(pack.SetSkinName(nullptr), E_INVALIDARG);
    EXPECT_EQ(pack.SetSkinName(std::string(64, 'n').c_str()), S_OK);
    EXPECT_EQ(pack.SetSkinName(std::string(65, 'x').c_str()), E_INVALIDARG);
    // 64 characters are the longest name accepted, and the refused one of 65 leaves it in place.
    EXPECT_EQ(std::string(pack.SkinName()), std::string(64, 'n'));
    EXPECT_EQ(pack.SetSource(3, nullptr), E_INVALIDARG);
    // The code is the Windows error for a buffer that is too small. The call still takes effect:
    // the id is set and the name is cut from 130 to 128 characters.
    EXPECT_EQ(pack.SetSource(7, std::string(130, 's').c_str()), static_cast<HRESULT>(0x8007007Au));
    EXPECT_EQ(pack.TextId(), 7u);
    EXPECT_EQ(std::string(pack.ScenarioName()).size(), 128u);
    EXPECT_EQ(GetAdvTextInfoPack(1), nullptr);
    EXPECT_NE(GetAdvTextInfoPack(0), nullptr);

    // Text mode word: mode 0 names and page waits, mode 2 by bits 6 and 5, others neither.
    struct Case {
        std::uint32_t word;
        bool name, pageWait;
    };
    // 0x22 is mode 2 with bit 5, which allows page waits; 0x42 is mode 2 with bit 6, which allows
    // names. 0x61 has both bits but mode 1, so they count for nothing.
    for (const Case& c : {Case{0, true, true}, Case{0x22, false, true}, Case{0x42, true, false}, Case{0x62, true, true},
                          Case{1, false, false}, Case{0x61, false, false}}) {
        Bytes image;
        PutText(&image, "ATxI", 4);
        Put32(&image, 0);
        Put32(&image, 0);
        Put32(&image, 0);
        PutText(&image, "", kAtxiSourceBytes);
        Put32(&image, c.word);
        image.push_back(0);
        // The speaker, the face and the two window positions, as laid out in the hand-made chunk
        // further down.
        for (int i = 0; i < 6; ++i) Put32(&image, 0);
        PutText(&image, "", kAtxiSkinBytes);
        PutCrc(&image, 0);
        PutEmptyRuby(&image);
        PutEmptyRuby(&image);
        // A new pack for each word, so that no mode is left from the case before.
        CAdvTextInfoPack p;
        ASSERT_EQ(Load(image, &p), S_OK);
        EXPECT_EQ(p.IsNameAllowed(), c.name) << c.word;
        EXPECT_EQ(p.IsPageWaitMode(), c.pageWait) << c.word;
    }
}

TEST_F(InfoPack, EndPositionRewindAndReset) {
    CAdvTextInfoPack pack;
    EXPECT_EQ(pack.ReadPosition(), 0);
    // The values are joined by OR, so the result is 0 only if all three are 0.
    EXPECT_EQ(pack.EndLine() | pack.EndColumns() | pack.EndLength(), 0u);
    EXPECT_FALSE(pack.HasText());
    ASSERT_EQ(pack.Stream().AddText("ab\ncde"), S_OK);
    pack.ReadPosition();
    EXPECT_EQ(pack.EndLine(), 1u);
    EXPECT_EQ(pack.EndColumns(), 3u);
    EXPECT_EQ(pack.EndLength(), 3u);
    const BYTE x[] = {0, 0, 1, 0, 'x'};
    ASSERT_EQ(pack.TextRuby().Add(99, 0, 0, 1, 0, x), S_OK);
    // The entry was added without a Commit, and after the rewind it counts as committed.
    ASSERT_EQ(pack.Rewind(), S_OK);
    EXPECT_EQ(pack.TextRuby().CountCommitted(), 1u);
    pack.SetVoiceId(5);
    pack.SetSpeakerOverride(2);
    ASSERT_EQ(pack.SetSkinName("Normal"), S_OK);
    pack.Reset();
    EXPECT_FALSE(pack.HasText());
    EXPECT_EQ(pack.EndLine(), 0u);
    EXPECT_EQ(pack.VoiceId(), 0u);
    // The override goes back to -1 rather than to 0, unlike the voice id.
    EXPECT_EQ(pack.SpeakerOverride(), -1);
    EXPECT_TRUE(pack.TextRuby().Entries().empty());
    EXPECT_STREQ(pack.SkinName(), "Normal");  // kept
}

TEST_F(InfoPack, ChunkByHandRoundTripAndDamage) {
    // name flags 1, voice 0x0102, text 7, "main", mode 0x22, reveal 2, speaker 3, face -1,
    // message window at (67, 50), name window at (-1, -1), skin "Normal"; then the two ruby tables.
    Bytes image;
    PutText(&image, "ATxI", 4);
    Put32(&image, 1);
    Put32(&image, 0x0102);
    Put32(&image, 7);
    PutText(&image, "main", kAtxiSourceBytes);
    Put32(&image, 0x22);
    image.push_back(2);
    Put32(&image, 3);
    Put32(&image, 0xFFFFFFFFu);
    Put32(&image, 67);
    Put32(&image, 50);
    Put32(&image, 0xFFFFFFFFu);
    Put32(&image, 0xFFFFFFFFu);
    PutText(&image, "Normal", kAtxiSkinBytes);
    // Checks the layout before the CRC is added, so that a wrong field size shows up here and not
    // as a refused chunk.
    ASSERT_EQ(image.size(), kAtxiFieldBytes);
    PutCrc(&image, 0);
    PutEmptyRuby(&image);
    PutEmptyRuby(&image);

    CAdvTextInfoPack pack;
    // Gives the pack text and an end position before loading, to show which of the two the load
    // changes.
    ASSERT_EQ(pack.Stream().AddText("stays"), S_OK);
    pack.ReadPosition();
    ASSERT_EQ(Load(image, &pack), S_OK);
    EXPECT_TRUE(pack.HasNameLine());
    EXPECT_EQ(pack.VoiceId(), 0x0102u);
    EXPECT_EQ(pack.TextId(), 7u);
    EXPECT_STREQ(pack.ScenarioName(), "main");
    EXPECT_EQ(pack.TextMode(), 0x22u);
    EXPECT_EQ(pack.GetMode(), 2);
    EXPECT_EQ(pack.SpeakerOverride(), 3);
    EXPECT_EQ(pack.FaceOverride(), -1);
    EXPECT_EQ(pack.MessagePosition().x, 67);
    EXPECT_EQ(pack.NamePosition().y, -1);
    EXPECT_STREQ(pack.SkinName(), "Normal");
    EXPECT_EQ(pack.EndLength(), 0u);  // the end position restarts
    EXPECT_TRUE(pack.HasText());      // the stream is not part of the chunk
    // Saving must give the same bytes again, including the CRC and both empty ruby tables.
    EXPECT_EQ(Saved(pack), image);

    // One committed and one uncommitted text ruby entry load back as the committed one.
    const BYTE ab[] = {0, 0, 2, 0, 'a', 'b'};
    ASSERT_EQ(pack.TextRuby().Add(99, 0, 1, 2, 0, ab), S_OK);
    pack.TextRuby().Commit();
    // Added after the Commit, so it stays uncommitted and must be missing from the saved bytes.
    ASSERT_EQ(pack.TextRuby().Add(99, 1, 0, 1, 0, ab), S_OK);
    const Bytes withRuby = Saved(pack);
    CAdvTextInfoPack back;
    ASSERT_EQ(Load(withRuby, &back), S_OK);
    ASSERT_EQ(back.TextRuby().Entries().size(), 1u);
    // Column 1 is that of the first entry; the uncommitted one has column 0.
    EXPECT_EQ(back.TextRuby().Entries()[0].column, 1u);
    EXPECT_EQ(Saved(back), withRuby);

    // A wrong tag, any flipped bit of the fields or the CRC, and a short file are refused.
    Bytes tag = image;
    tag[3] = 'i';
    EXPECT_EQ(Load(tag, &back), kHrBadData);
    // Starts behind the tag, which is tested above, and flips one bit in each byte. The stored CRC
    // is not recomputed, and a 16-bit CRC detects every single-bit error.
    for (std::size_t i = 4; i < kAtxiChunkBytes; ++i) {
        Bytes damaged = image;
        damaged[i] ^= 0x10;
        CAdvTextInfoPack p;
        EXPECT_EQ(Load(damaged, &p), kHrBadData) << i;
    }
    CAdvTextInfoPack p;
    // Only a failure is asked for here, not kHrBadData, so a read error passes as well.
    EXPECT_TRUE(FAILED(Load(Bytes(image.begin(), image.begin() + 100), &p)));
}

}  // namespace
