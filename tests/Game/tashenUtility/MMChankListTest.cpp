/*
 * Checks how a chunk list walks records of tag, size and data, once through a file handle and once
 * over a block in memory, and holds both to the same expectations. The byte images are built in
 * memory and either written to a temporary file or passed straight to the block list. Find and
 * FindNext share a cursor kept in the list, so the order of the lookups is part of what is tested.
 */
#include "Game/tashenUtility/MMChankList.h"

#include <gtest/gtest.h>

#include "Game/tashenUtility/SceneFileFormat.h"
#include "tests/Game/tashenUtility/SceneTestFiles.h"

namespace {

using scenetest::Bytes;
using scenetest::CTempSceneFile;
using scenetest::Join;
using scenetest::Le32;
using scenetest::Text;
using tq::wed::ChunkBytes;

constexpr DWORD kA = wed::Tag("AAAA");
constexpr DWORD kB = wed::Tag("BBBB");
constexpr DWORD kC = wed::Tag("CCCC");

// Three chunks, the first with odd data and its pad byte: headers at 0, 12 and 22.
Bytes ThreeChunks() { return Join({ChunkBytes(kA, Text("abc")), ChunkBytes(kB, Text("de")), ChunkBytes(kA, {})}); }

// The offsets follow from the layout: 8 header bytes, 3 of data and 1 pad put the second chunk at
// 12, and 12 + 8 + 2 puts the third at 22.
void ExpectThreeChunks(CMMChankList& list) {
    ASSERT_EQ(list.Count(), 3u);
    const SChankEntry* a = list.Find(kA);
    ASSERT_NE(a, nullptr);
    // A listed size includes the 8-byte header, hence 8 + 3; the empty last chunk has size 8.
    EXPECT_EQ(a->size, 11u);  // without the pad
    EXPECT_EQ(a->offset, 0u);
    // Tag 0 matches any chunk, and the search goes on behind the entry that Find returned.
    const SChankEntry* b = list.FindNext(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->tag, kB);
    EXPECT_EQ(b->offset, 12u);
    const SChankEntry* last = list.FindNext(0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->offset, 22u);
    EXPECT_EQ(last->size, 8u);
    // At the end the cursor stays put: asking again gives null and does not start over.
    EXPECT_EQ(list.FindNext(0), nullptr);
    EXPECT_EQ(list.FindNext(0), nullptr);
    EXPECT_EQ(list.Find(kA), a);
    EXPECT_EQ(list.FindNext(kA), last);
    EXPECT_EQ(list.Find(kC), nullptr);
}

TEST(MMChankList, AnOddDataSizeIsFollowedByItsPadInAFileAndInABlock) {
    const Bytes bytes = ThreeChunks();
    CTempSceneFile file(bytes);
    CMMChankList list;
    ASSERT_EQ(list.Build(file.Handle(), file.Size()), 0);
    ExpectThreeChunks(list);
    // The second argument counts from the chunk's header, so 8 leaves the file pointer on the
    // data, at byte 20.
    const HANDLE h = list.Seek(list.Find(kB), 8);
    ASSERT_EQ(h, file.Handle());
    char data[2] = {};
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(h, data, 2, &done, nullptr));
    EXPECT_EQ(std::string(data, 2), "de");
    EXPECT_EQ(list.Seek(nullptr, 0), INVALID_HANDLE_VALUE);

    CMMChankCheck check;
    ASSERT_EQ(check.Build(bytes.data(), static_cast<long long>(bytes.size())), 0);
    ExpectThreeChunks(check);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(check.GetData(check.Find(kA))), 3), "abc");
    EXPECT_EQ(check.Seek(check.Find(kA), 0), INVALID_HANDLE_VALUE);  // a block has no file
    EXPECT_EQ(check.GetData(nullptr), nullptr);
}

TEST(MMChankList, AFileRegionStartsAtTheCurrentPositionAndEndsWithItsSize) {
    // A region inside a larger file: 5 bytes before it, one chunk after it that it does not hold.
    const Bytes bytes = Join({Text("12345"), ChunkBytes(kA, Text("xy")), ChunkBytes(kB, Text("zz"))});
    CTempSceneFile file(bytes);
    // Build takes the region's start from the file pointer, so this must come first. The region is
    // bytes 5 to 14.
    SetFilePointer(file.Handle(), 5, nullptr, FILE_BEGIN);
    CMMChankList list;
    ASSERT_EQ(list.Build(file.Handle(), 10), 0);
    ASSERT_EQ(list.Count(), 1u);
    char data[2] = {};
    DWORD done = 0;
    ReadFile(list.Seek(list.Find(kA), 8), data, 2, &done, nullptr);
    EXPECT_EQ(std::string(data, 2), "xy");
}

// A chunk whose end passes its region is not listed, and the walk ends there; sizes near 4 GiB do
// not wrap around.
TEST(MMChankList, AChunkThatPassesItsRegionIsNotListed) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t listed;
    } cases[] = {
        {"claims one byte more", Join({ChunkBytes(kA, {}), Le32(kB), Le32(3), Text("ab")}), 1},
        {"claims 4 GiB", Join({ChunkBytes(kA, {}), Le32(kB), Le32(0xFFFFFFFF), Text("abcdefgh")}), 1},
        {"claims 4 GiB - 8", Join({Le32(kB), Le32(0xFFFFFFF8), ChunkBytes(kA, {})}), 0},
        {"half a header", Join({ChunkBytes(kA, {}), Text("BBB")}), 1},
        {"odd data at the end without its pad", Join({ChunkBytes(kA, {}), Le32(kB), Le32(1), Text("x")}), 2},
    };
    // With 0xFFFFFFF8, adding the header in 32 bits would give 0 and the chunk would seem to fit.
    for (const Case& c : cases) {
        CTempSceneFile file(c.bytes);
        CMMChankList list;
        ASSERT_EQ(list.Build(file.Handle(), file.Size()), 0) << c.what;
        EXPECT_EQ(list.Count(), c.listed) << c.what;
        CMMChankCheck check;
        ASSERT_EQ(check.Build(c.bytes.data(), static_cast<long long>(c.bytes.size())), 0) << c.what;
        EXPECT_EQ(check.Count(), c.listed) << c.what;
    }
}

TEST(MMChankList, ABlockListRefusesNoBlockAndClearsWhatItOwns) {
    CMMChankCheck check;
    const Bytes bytes = ThreeChunks();
    EXPECT_EQ(check.Build(nullptr, 10), -1);
    EXPECT_EQ(check.Build(bytes.data(), 0), -1);
    EXPECT_EQ(check.Build(bytes.data(), -5), -1);
    ASSERT_EQ(check.BuildOwned(bytes), 0);
    EXPECT_EQ(check.Count(), 3u);
    // The data of kB lies at 12 + 8 = 20 in the caller's bytes.
    EXPECT_NE(check.GetData(check.Find(kB)), bytes.data() + 20);  // its own copy
    check.Clear();
    EXPECT_EQ(check.Count(), 0u);
    EXPECT_EQ(check.Block(), nullptr);
    EXPECT_EQ(check.Find(kA), nullptr);
}

}  // namespace
