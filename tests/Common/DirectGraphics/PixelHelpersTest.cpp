// Channel masks, rectangle helpers, blend-mode and device names.
#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/DeviceNames.h"
#include "Lib/app/TraceLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

// The trace hook is a plain function without a context argument, so its count has to live at
// namespace scope.
std::atomic<int> g_errorLines{0};
// Counts a line once however often it contains "error". The match is case-sensitive and ignores
// the first argument.
int CountErrors(DWORD, const char* line) {
    if (std::strstr(line, "error")) ++g_errorLines;
    return 0;
}

// Counts error lines for as long as the object lives. Count and hook are global, and the
// destructor sets the hook to null instead of restoring an earlier one, so two of these must not
// overlap.
class LogCounter {
public:
    LogCounter() {
        // Cleared before the hook goes in, so a line traced right after installation is not lost.
        g_errorLines = 0;
        SetTraceOutputHook(CountErrors);
    }
    ~LogCounter() { SetTraceOutputHook(nullptr); }
    int Errors() const { return g_errorLines.load(); }
};

// The loss is 8 minus the width for fields of 1 to 8 bits: 0x07E0 has 6 bits from bit 5, hence
// loss 2 and position 5. Wider masks report their bit count with loss and position 0, as 0x0F0F
// does with 12. A mask lying outside the given pixel bytes counts as empty.
TEST(ChannelMaskTest, ShiftsAndWidthsOfMasks) {
    struct Case {
        DWORD mask, bytes;
        BYTE loss, position, width;
    } cases[] = {
        {0xF800, 2, 3, 11, 5},     {0x07E0, 2, 2, 5, 6},   {0x001F, 2, 3, 0, 5},      {0x7C00, 2, 3, 10, 5},
        {0x8000, 2, 7, 15, 1},     {0xFF0000, 4, 0, 16, 8}, {0xFF000000, 4, 0, 24, 8}, {0xFF, 1, 0, 0, 8},
        {0x3FF00000, 4, 0, 0, 10}, {0x0F0F, 2, 0, 0, 12},  {0, 4, 0, 0, 0},           {0xFF0000, 2, 0, 0, 0},
        {0xF000, 2, 4, 12, 4},     {0x0F00, 3, 4, 8, 4},
    };
    for (const Case& c : cases) {
        // 99 is not a valid answer, so an output left unwritten for an empty mask shows up.
        BYTE loss = 99, position = 99, width = 99;
        GetChannelShiftAndBits(c.mask, c.bytes, &loss, &position, &width);
        EXPECT_EQ(loss, c.loss) << std::hex << c.mask;
        EXPECT_EQ(position, c.position) << std::hex << c.mask;
        EXPECT_EQ(width, c.width) << std::hex << c.mask;
    }
    GetChannelShiftAndBits(0xF800, 2, nullptr, nullptr, nullptr);  // stores nothing, does not crash
    BYTE width = 0;
    // Each output pointer is optional by itself, so the width can be asked for alone.
    GetChannelShiftAndBits(0x07E0, 2, nullptr, nullptr, &width);
    EXPECT_EQ(width, 6);
}

// The masks are listed as bytes per pixel, red, green, blue, alpha. D3DFMT_UNKNOWN succeeds with
// zeros, unlike the unsupported formats further down, which fail and log.
TEST(ChannelMaskTest, FormatMasksOfTheSoftwarePixelCode) {
    struct Case {
        D3DFORMAT format;
        SFormatMasks masks;
    } cases[] = {
        {D3DFMT_UNKNOWN, {0, 0, 0, 0, 0}},
        {D3DFMT_A8R8G8B8, {4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {D3DFMT_X8R8G8B8, {4, 0xFF0000, 0xFF00, 0xFF, 0}},
        {D3DFMT_R5G6B5, {2, 0xF800, 0x07E0, 0x001F, 0}},
        {D3DFMT_X1R5G5B5, {2, 0x7C00, 0x03E0, 0x001F, 0}},
        {D3DFMT_A4R4G4B4, {2, 0x0F00, 0x00F0, 0x000F, 0xF000}},
        {D3DFMT_X4R4G4B4, {2, 0x0F00, 0x00F0, 0x000F, 0}},
    };
    for (const Case& c : cases) {
        // Prefilled with 9 so that memcmp also notices a field the function did not set, such as
        // the alpha mask of an X format.
        SFormatMasks m{9, 9, 9, 9, 9};
        ASSERT_TRUE(GetFormatChannelMasks(c.format, &m)) << c.format;
        EXPECT_EQ(std::memcmp(&m, &c.masks, sizeof m), 0) << c.format;
    }
    for (D3DFORMAT f : {D3DFMT_A1R5G5B5, D3DFMT_R8G8B8, D3DFMT_D16}) {
        // A fresh counter per format restarts the count, so each failure has to log exactly one
        // line.
        LogCounter log;
        SFormatMasks m{9, 9, 9, 9, 9};
        EXPECT_FALSE(GetFormatChannelMasks(f, &m)) << f;
        // A failed lookup still clears the pixel size rather than leaving the 9.
        EXPECT_EQ(m.bytesPerPixel, 0u);
        EXPECT_EQ(log.Errors(), 1);
    }
    LogCounter log;
    EXPECT_FALSE(GetFormatChannelMasks(D3DFMT_A8R8G8B8, nullptr));
    EXPECT_EQ(log.Errors(), 1);
}

// An offset is the new edge minus the old one: a left edge moved from -10 to 0 gives 10, a bottom
// edge moved from 700 to 600 gives -100. The result is false when no area remains, yet the
// rectangle and the offsets are still updated, which can leave left greater than right.
TEST(RectHelperTest, ClipRectMovesEdgesAndReportsOffsets) {
    struct Case {
        const char* name;
        RECT clip, rect, expectedOffsets, expectedRect;
        bool result;
    } cases[] = {
        {"left and bottom out", {0, 0, 800, 600}, {-10, 5, 50, 700}, {10, 0, 0, -100}, {0, 5, 50, 600}, true},
        {"wholly right", {0, 0, 800, 600}, {900, 0, 950, 10}, {0, 0, -150, 0}, {900, 0, 800, 10}, false},
        {"left edge on clip right", {0, 0, 800, 600}, {800, 0, 810, 10}, {0, 0, -10, 0}, {800, 0, 800, 10}, false},
        {"equal", {10, 20, 30, 40}, {10, 20, 30, 40}, {0, 0, 0, 0}, {10, 20, 30, 40}, true},
        {"empty clip", {5, 5, 5, 50}, {0, 0, 10, 10}, {5, 5, -5, 0}, {5, 5, 5, 10}, false},
        {"inverted clip", {50, 0, 40, 100}, {0, 0, 100, 10}, {50, 0, -60, 0}, {50, 0, 40, 10}, false},
        {"top out", {0, 0, 100, 100}, {10, -5, 20, 5}, {0, 5, 0, 0}, {10, 0, 20, 5}, true},
    };
    for (const Case& c : cases) {
        RECT offsets{7, 7, 7, 7}, rect = c.rect;
        EXPECT_EQ(ClipRect(&offsets, &c.clip, &rect), c.result) << c.name;
        EXPECT_EQ(std::memcmp(&offsets, &c.expectedOffsets, sizeof(RECT)), 0) << c.name;
        EXPECT_EQ(std::memcmp(&rect, &c.expectedRect, sizeof(RECT)), 0) << c.name;
        // The first call has already clipped its copy, so the run without offsets needs the
        // original rectangle again.
        RECT again = c.rect;
        EXPECT_EQ(ClipRect(nullptr, &c.clip, &again), c.result) << c.name;
    }
}

bool Same(const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof(RECT)) == 0; }

// The union is a plain minimum and maximum of the edges. An empty rectangle at the origin
// therefore pulls the result to 0,0, where the Win32 rule would skip it.
TEST(RectHelperTest, UnionTakesEveryRectangleAsItIs) {
    const RECT a{0, 0, 10, 10}, b{5, -5, 20, 8}, empty{0, 0, 0, 0}, c{5, 5, 10, 10};
    RECT r;
    UnionRect(&r, &a, &b);
    EXPECT_TRUE(Same(r, RECT{0, -5, 20, 10}));
    UnionRect(&r, &empty, &c);
    EXPECT_TRUE(Same(r, RECT{0, 0, 10, 10}));
    RECT inPlace = b;
    // The output is also the second input, so both inputs must be read before an edge they supply
    // is overwritten.
    UnionRect(&inPlace, &a, &inPlace);
    EXPECT_TRUE(Same(inPlace, RECT{0, -5, 20, 10}));
}

TEST(NameTableTest, BlendModeAndDeviceNames) {
    EXPECT_STREQ(GetBlendModeName(0), "Normal");
    EXPECT_STREQ(GetBlendModeName(6), "dissolve");
    EXPECT_STREQ(GetBlendModeName(19), "Exclusion");
    // Names end at mode 19, although the blend tables have a row for mode 20. 0xFFFFFFFF covers a
    // -1 passed as a DWORD.
    for (DWORD m : {20u, 21u, 0xFFFFFFFFu}) EXPECT_STREQ(GetBlendModeName(m), "unknown");

    EXPECT_STREQ(GetFilterName(0), "Point");
    EXPECT_STREQ(GetFilterName(6), "Anisotropic x32");
    EXPECT_STREQ(GetFilterName(7), "unknown");
    EXPECT_STREQ(GetFilterName(-1), "unknown");
    EXPECT_STREQ(GetFilterNameJ(1), "バイリニア");
    EXPECT_STREQ(GetFilterNameJ(7), "unknown");
    EXPECT_STREQ(GetPoolName(D3DPOOL_SYSTEMMEM), "SystemMem");
    EXPECT_STREQ(GetPoolName(4), "unknown");
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_X8R8G8B8), "32 bit (X8R8G8B8)");
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_R8G8B8), "24 bit (R8G8B8)");
    // Having a name is separate from having masks: R8G8B8 is named here but has no channel masks,
    // while value 30, X4R4G4B4 in Direct3D, has masks but no name.
    EXPECT_STREQ(GetD3DFormatName(30), "unknown");
    EXPECT_STREQ(GetD3DFormatName(25), "unknown");
    EXPECT_STREQ(GetDeviceTypeName(D3DDEVTYPE_REF), "REF");
    EXPECT_STREQ(GetDeviceTypeName(4), "unknown");
    EXPECT_STREQ(GetDeviceTypeName(0), "unknown");
}

// Point and linear need both their minify and magnify caps. From index 2 on, the filter needs
// anisotropic minify, linear magnify and a maximum anisotropy of at least 2 to the power index -
// 1: index 4 needs 8, so 4 is refused. An index out of range is refused whatever the caps.
TEST(NameTableTest, FilterSupportByCaps) {
    const DWORD aniso = D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFLINEAR;
    struct Case {
        int index;
        DWORD caps, maxAnisotropy;
        bool supported;
    } cases[] = {
        {4, aniso, 8, true},
        {4, aniso, 4, false},
        {6, aniso, 32, true},
        {2, aniso, 2, true},
        {2, D3DPTFILTERCAPS_MINFANISOTROPIC, 16, false},
        {0, D3DPTFILTERCAPS_MINFPOINT, 1, false},
        {0, D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT, 0, true},
        {1, D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR, 0, true},
        {1, D3DPTFILTERCAPS_MINFLINEAR, 0, false},
        {7, 0xFFFFFFFF, 64, false},
        {-1, 0xFFFFFFFF, 64, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFilterSupportedByCaps(c.index, c.caps, c.maxAnisotropy), c.supported) << c.index << " " << c.maxAnisotropy;
}

}  // namespace
