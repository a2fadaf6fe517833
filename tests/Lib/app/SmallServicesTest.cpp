/*
 * Tests several small independent parts: a frame timer, Hermite interpolation, a GDI font holder,
 * processor feature bits and a loader of fixed-size records. The timer runs on a clock that the
 * test sets by hand, so its results are exact. The loader is tried through a small derived class
 * on files written to a temporary folder, covering good indices, indices past the end and wrong
 * headers.
 */
#include "Lib/app/CpuFeatures.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/GdiFont.h"
#include "Lib/app/HermiteSpline.h"
#include "Lib/app/HResult.h"
#include "Lib/app/LsBinaryLoader.h"
#include "tests/Lib/app/TestFolder.h"

#include <gtest/gtest.h>

namespace {

// The time that the timer under test sees; it moves only when a test changes it.
DWORD g_clock = 0;
DWORD Clock() { return g_clock; }

TEST(FrameTimerTest, StepsCountFromStepToFrameEnd) {
    g_clock = 0xFFFFFF00u;  // near the wrap of the millisecond clock
    CFrameTimer t(Clock);
    t.Step();
    EXPECT_EQ(t.GetRawDelta(), 0u);  // the first frame measures nothing
    EXPECT_EQ(t.GetClampedDelta(), 0u);

    // Work is the time from a step to the end mark, idle the time from the end mark to the next
    // step. The second frame runs from 0xFFFFFF10 to 0x0000000A, so its 250 also shows that the
    // difference survives the wrap of the clock.
    struct Frame { DWORD work; DWORD idle; bool skip; DWORD raw; DWORD clamped; } frames[] = {
        {16, 0, false, 16, 16},
        {250, 0, false, 250, 100},
        {40, 5000, false, 40, 40},  // time spent waiting after the end mark is not counted
        {30, 0, true, 30, 0},       // after a skip request the step reports 0
        {20, 0, false, 20, 20},
    };
    DWORD totalRaw = 0, totalClamped = 0;
    for (const Frame& f : frames) {
        g_clock += f.work;
        t.MarkFrameEnd();
        g_clock += f.idle;
        if (f.skip) t.SkipNextElapsed();
        EXPECT_EQ(t.IsSkipPending(), f.skip);
        t.Step();
        EXPECT_EQ(t.GetRawDelta(), f.raw);
        EXPECT_EQ(t.GetClampedDelta(), f.clamped);
        // The totals end at 356 raw and 176 clamped: the long frame adds only 100 to the clamped
        // sum and the skipped one nothing.
        totalRaw += f.raw;
        totalClamped += f.clamped;
        EXPECT_EQ(t.GetTotalRaw(), totalRaw);
        EXPECT_EQ(t.GetTotalClamped(), totalClamped);
    }
    g_clock += 7;
    // Reads the time since the last step without ending the frame.
    EXPECT_EQ(t.GetElapsedNow(), 7u);
}

TEST(HermiteTest, BasisAndMidpoint) {
    float h[4];
    // At 0 only the first weight counts and at 1 only the second, so the curve meets its two end
    // values exactly.
    HermiteBasis(0.0f, &h[0], &h[1], &h[2], &h[3]);
    EXPECT_FLOAT_EQ(h[0], 1.0f);
    EXPECT_FLOAT_EQ(h[1], 0.0f);
    EXPECT_FLOAT_EQ(h[2], 0.0f);
    EXPECT_FLOAT_EQ(h[3], 0.0f);
    HermiteBasis(1.0f, &h[0], &h[1], &h[2], &h[3]);
    EXPECT_FLOAT_EQ(h[0], 0.0f);
    EXPECT_FLOAT_EQ(h[1], 1.0f);
    EXPECT_FLOAT_EQ(h[2], 0.0f);
    EXPECT_FLOAT_EQ(h[3], 0.0f);
    float v = 0;
    // The curve runs between the middle two of 0, 1, 2, 3. They are evenly spaced, so halfway
    // gives 1.5.
    HermiteInterpolate(&v, 1, 1, 1, 0, 1, 2, 3, 0.5f);
    EXPECT_FLOAT_EQ(v, 1.5f);
    HermiteInterpolate(&v, 1, 1, 1, 0, 1, 2, 3, 0.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    HermiteInterpolate(&v, 1, 1, 1, 0, 1, 2, 3, 1.0f);
    EXPECT_FLOAT_EQ(v, 2.0f);
}

TEST(GdiFontTest, CreateReplaceRelease) {
    CGdiFont font;
    EXPECT_EQ(font.GetFont(), nullptr);
    ASSERT_TRUE(font.Create(24, "ＭＳ 明朝", FW_NORMAL));
    HFONT first = font.GetFont();
    // The pitch is one more than the height: 25 for 24, and 9 for 8 below.
    EXPECT_EQ(font.GetPitch(), 25);
    EXPECT_EQ(font.GetHeight(), 24);
    LOGFONTA lf{};
    GetObjectA(first, sizeof(lf), &lf);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(lf.lfPitchAndFamily, FF_MODERN | FIXED_PITCH);
    ASSERT_TRUE(font.Create(8, "ＭＳ 明朝", FW_BOLD));
    EXPECT_EQ(GetObjectType(first), 0u);  // the previous font is gone
    EXPECT_EQ(font.GetPitch(), 9);
    font.Release();
    EXPECT_EQ(font.GetFont(), nullptr);
    EXPECT_EQ(font.GetPitch(), 0);
}

TEST(CpuFeaturesTest, ClearsTheUnusedBits) {
#if defined(__x86_64__)
    ASSERT_TRUE(GetCpuFeatures());
    EXPECT_EQ(g_CpuFeatures & ((1u << 25) | (1u << 26) | (1u << 30) | (1u << 31)), 0u);
    EXPECT_NE(g_CpuFeatures & (1u << 23), 0u);  // every 64-bit processor has MMX
#endif
}

// A loader of 4-byte records after the 16-byte header, with tag "LSBN" and version 2.
class CWordLoader : public ILsBinaryLoader {
public:
    // Read as a little-endian number, the bytes 4C 53 42 4E give this value.
    bool CheckTag(DWORD tag) override { return tag == 0x4E42534C; }
    bool CheckVersion(DWORD version) override { return version == 2; }
    DWORD GetRecordSize() const override { return 4; }
    void SetDataSize(DWORD bytes) override { dataSize = bytes; }
    HRESULT ReadRecord(HANDLE file) override {
        DWORD read = 0;
        // A read that succeeds but delivers fewer than four bytes also counts as failure.
        return ReadFile(file, &record, 4, &read, nullptr) && read == 4 ? S_OK : E_FAIL;
    }
    DWORD dataSize = 0;
    DWORD record = 0;
};

TEST(LsBinaryLoaderTest, ReadsTheRecordOfAnIndexAndRefusesBadHeadersAndIndices) {
    CTestFolder folder;
    // Four header values and three records of 4 bytes, 28 bytes in all, each value stored low byte
    // first.
    const auto image = [](DWORD tag, DWORD version) {
        std::vector<unsigned char> b;
        for (DWORD v : {tag, version, 0u, 0u, 0x11111111u, 0x22222222u, 0x33333333u})
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return b;
    };
    struct Case {
        DWORD tag, version, index;
        HRESULT hr;
        DWORD record;
    };
    // A record starts at 16 + 4 x index: index 2 gives 24, the last one, and index 3 gives 28, the
    // file's length. 0x40000000 x 4 is 2^32, which in 32 bits would become 0 and pass for the
    // first record.
    const Case cases[] = {
        {0x4E42534C, 2, 0, S_OK, 0x11111111},  {0x4E42534C, 2, 2, S_OK, 0x33333333},
        {0x4E42534C, 2, 3, E_INVALIDARG, 0},    // the record would start at the end
        {0x4E42534C, 2, 0x40000000, E_INVALIDARG, 0},  // index x size past 32 bits
        {0x58585858, 2, 0, kHrBadData, 0},      {0x4E42534C, 3, 0, kHrBadData, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        folder.WriteFile("records.bin", image(c.tag, c.version));
        HANDLE file = CreateFileA(folder.Win("records.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CWordLoader loader;
        EXPECT_EQ(loader.Load(file, c.index), c.hr);
        EXPECT_EQ(loader.record, c.record);
        if (c.hr != kHrBadData) {
            // The size of the data, 28 - 16 = 12, is passed on even when the index is then
            // refused.
            EXPECT_EQ(loader.dataSize, 12u);
        }
        // Load closes the file on failure too, so closing it again must fail in each case.
        EXPECT_FALSE(CloseHandle(file)) << "Load closes the file";
    }
    CWordLoader defaults;
    EXPECT_EQ(defaults.GetExtra(), 0u);
}

}  // namespace
