/*
 * Checks how a nine-part frame becomes textured quads, first through the free geometry functions
 * and then through CPolyWindow, which adds size limits, states and reuse between frames. The
 * geometry tests describe the parts, place them, and compare the resulting vertices and indices
 * with hand-worked numbers. The window tests call Setup before the setters, and Update before
 * reading any buffers. The last one compares a window reused over several frames with a new one.
 */
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/TraceLog.h"

namespace {

// A frame of 24-texel borders and a 16-texel centre, every part as given.
SPolyWindowDesc Frame(std::uint32_t sides = 0, std::uint32_t centre = 0) {
    // The source picture is 24 + 16 + 24 = 64 texels on a side. Parts 0 to 3 are the corners, 4 to
    // 7 the top, bottom, left and right edges, and 8 the centre. Corners keep flags 0, so they are
    // drawn at a fixed size. A limit of -1 leaves the choice to Setup.
    SPolyWindowDesc d;
    const int s[6] = {24, 24, 24, 24, 16, 16};
    std::copy(s, s + 6, d.slices);
    const int sx[9] = {0, 40, 0, 40, 24, 24, 0, 40, 24}, sy[9] = {0, 0, 40, 40, 0, 40, 24, 24, 24};
    for (int i = 0; i < 9; ++i) d.parts[i] = {sx[i], sy[i], i < 4 ? 0u : i < 8 ? sides : centre};
    d.minWidth = d.minHeight = d.maxWidth = d.maxHeight = -1;
    return d;
}

// Keeps the result code beside the buffers, so a test can check a refusal as well as the geometry.
struct Built {
    HRESULT hr;
    std::vector<CTransformVertex> v;
    std::vector<WORD> i;
};
Built Build(const SPolyWindowDesc& d, PolyWindowGeometry g) {
    Built b;
    b.hr = PolyWindow_BuildGeometry(d, g, b.v, b.i);
    return b;
}
// The default edge of 64 matches the picture made by Frame, so an expected u is simply the texel
// position over 64.
PolyWindowGeometry At(int x, int y, int w, int h, UINT edge = 64) {
    PolyWindowGeometry g;
    g.x = x, g.y = y, g.width = w, g.height = h, g.textureEdge = edge;
    return g;
}

TEST(PolyWindowGeometry, SlicesSplitANarrowAreaAndCountCells) {
    // When both borders fit, the centre takes the rest: 100 - 24 - 24 = 52. When they do not, the
    // area is halved and the odd pixel goes right: 31 gives 15 and 16.
    struct Case {
        int area, first, second, left, centre, right;
    } cases[] = {{100, 24, 24, 24, 52, 24}, {48, 24, 24, 24, 0, 24}, {31, 24, 24, 15, 0, 16}, {0, 24, 24, 0, 0, 0}};
    for (const Case& c : cases) {
        const PolyWindowSlices s = PolyWindow_ComputeSlices(c.area, c.first, c.second);
        EXPECT_EQ(s.left, c.left) << c.area;
        EXPECT_EQ(s.centre, c.centre) << c.area;
        EXPECT_EQ(s.right, c.right) << c.area;
    }
    // Wrapped cells round up: 100 / 30 needs four, while 90 / 30 is exact and must not add an
    // empty fourth. A zero length still counts as one cell.
    EXPECT_EQ(PolyWindow_CellCount(kPolyWrap, 100, 30), 4);
    EXPECT_EQ(PolyWindow_CellCount(kPolyWrap, 90, 30), 3);
    EXPECT_EQ(PolyWindow_CellCount(kPolyWrap, 0, 30), 1);
    EXPECT_EQ(PolyWindow_CellCount(kPolyStretch, 100, 30), 1);
    EXPECT_EQ(PolyWindow_CellCount(kPolyNone, 100, 30), 0);
}

TEST(PolyWindowGeometry, CellsRowByRowInIndexOrderWithHalfPixelShift) {
    // 100 x 80 at (10, 20): corners 24, stretched edges and centre = 9 cells.
    const Built b = Build(Frame(kPolyStretch | 0x10, kPolyStretch | 0x10), At(10, 20, 100, 80));
    ASSERT_EQ(b.hr, S_OK);
    ASSERT_EQ(b.v.size(), 36u);
    ASSERT_EQ(b.i.size(), 54u);
    // Four vertices per cell make two triangles that share the diagonal from top right to bottom
    // left. The indices of cell c start at vertex c * 4.
    const WORD order[6] = {0, 1, 2, 1, 3, 2};
    for (std::size_t c = 0; c < 9; ++c)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(b.i[c * 6 + k], c * 4 + order[k]);
    // TopLeft: TL, TR, BL, BR.
    EXPECT_FLOAT_EQ(b.v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(b.v[0].y, 19.5f);
    // The left border ends at 10 + 24 = 34, less the half-pixel shift.
    EXPECT_FLOAT_EQ(b.v[1].x, 33.5f);
    EXPECT_FLOAT_EQ(b.v[2].y, 43.5f);
    EXPECT_FLOAT_EQ(b.v[3].u, 24.f / 64);
    // Top edge (part 4) stretches over the 52-pixel centre column with its 16 texels.
    EXPECT_FLOAT_EQ(b.v[16].x, 33.5f);
    // Each corner made one cell, so part 4 starts at vertex 16. Its right end is 10 + 24 + 52 -
    // 0.5 = 85.5.
    EXPECT_FLOAT_EQ(b.v[17].x, 85.5f);
    EXPECT_FLOAT_EQ(b.v[16].u, 24.f / 64);
    EXPECT_FLOAT_EQ(b.v[17].u, 40.f / 64);
    for (const CTransformVertex& v : b.v) {
        EXPECT_FLOAT_EQ(v.z, 0.5f);
        EXPECT_FLOAT_EQ(v.rhw, 1.0f);
    }
}

TEST(PolyWindowGeometry, NarrowAreaCutsTheCornersFromTheirOuterSide) {
    // 31 wide: left 15, right 16; the fixed 24-texel corners are cut.
    const Built b = Build(Frame(kPolyStretch | 0x10, kPolyStretch | 0x10), At(0, 0, 31, 80));
    ASSERT_EQ(b.hr, S_OK);
    // TopLeft keeps its source start and loses its end.
    EXPECT_FLOAT_EQ(b.v[1].x, 14.5f);
    EXPECT_FLOAT_EQ(b.v[0].u, 0.f);
    EXPECT_FLOAT_EQ(b.v[1].u, 15.f / 64);
    // TopRight (next cell) starts at 15 and loses 8 texels from its source start.
    EXPECT_FLOAT_EQ(b.v[4].x, 14.5f);
    EXPECT_FLOAT_EQ(b.v[5].x, 30.5f);
    // The right corner occupies texels 40 to 64. With 16 pixels left it keeps the outer 16, so u
    // starts at 48 and the picture's outer edge stays intact.
    EXPECT_FLOAT_EQ(b.v[4].u, 48.f / 64);
    EXPECT_FLOAT_EQ(b.v[5].u, 64.f / 64);
}

TEST(PolyWindowGeometry, WrapRepeatsAndCutsTheLastCellAtItsEnd) {
    // Only the centre, 30 texels wide, over a 100-pixel centre column: four cells, the last 10 wide.
    SPolyWindowDesc d;
    // The border slices keep their defaults, and the expected positions show that these take no
    // room: the centre column spans the full 100 pixels.
    d.slices[4] = 30;
    d.slices[5] = 20;
    d.parts[8] = {0, 0, kPolyWrap};
    // An absent part adds no vertices, so the 16 expected below all belong to the four centre
    // cells.
    for (int i = 0; i < 8; ++i) d.parts[i].flags = kPolyPartAbsent;
    const Built b = Build(d, At(0, 0, 100, 20, 128));
    ASSERT_EQ(b.hr, S_OK);
    ASSERT_EQ(b.v.size(), 16u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(b.v[c * 4].x, c * 30 - 0.5f);
        EXPECT_FLOAT_EQ(b.v[c * 4 + 1].u, 30.f / 128);
    }
    // The fourth cell starts at 90 and has 10 pixels left. Its source is cut to 10 texels instead
    // of squeezing all 30 into the gap.
    EXPECT_FLOAT_EQ(b.v[12].x, 89.5f);
    EXPECT_FLOAT_EQ(b.v[13].x, 99.5f);
    EXPECT_FLOAT_EQ(b.v[12].u, 0.f);
    EXPECT_FLOAT_EQ(b.v[13].u, 10.f / 128);
}

TEST(PolyWindowGeometry, StretchOnOneAxisWithSeveralCellsOnTheOtherIsRefused) {
    InitLog();
    SPolyWindowDesc d;
    d.slices[4] = 30;
    d.slices[5] = 20;
    for (int i = 0; i < 8; ++i) d.parts[i].flags = kPolyPartAbsent;
    d.parts[8] = {0, 0, kPolyStretch | 0x20};  // stretch across, wrap down: 3 rows
    EXPECT_EQ(Build(d, At(0, 0, 100, 60)).hr, E_INVALIDARG);
    // The other way round: 100 / 30 gives four columns across while the part stretches down.
    d.parts[8] = {0, 0, kPolyWrap | 0x10};
    EXPECT_EQ(Build(d, At(0, 0, 100, 60)).hr, E_INVALIDARG);
    // One row of wrap under a stretch is fine.
    d.parts[8] = {0, 0, kPolyStretch | 0x20};
    EXPECT_EQ(Build(d, At(0, 0, 100, 20)).hr, S_OK);
}

TEST(PolyWindowGeometry, PivotAndScaleDrawAboutThePosition) {
    // 100 x 80 frame, pivot at its centre, placed at the centre (60, 60), scale 0.5: 50 x 40 around (60, 60).
    PolyWindowGeometry g = At(60, 60, 100, 80);
    // The pivot offset is scaled as well: 60 - 50 * 0.5 = 35 and 60 + 50 * 0.5 = 85 across, 40 and
    // 80 down. The half-pixel shift is applied after scaling, otherwise the edges would move by
    // 0.25.
    g.pivotX = 50, g.pivotY = 40, g.scaleX = 0.5f, g.scaleY = 0.5f;
    const Built b = Build(Frame(kPolyStretch | 0x10, kPolyStretch | 0x10), g);
    ASSERT_EQ(b.hr, S_OK);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const CTransformVertex& v : b.v) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    EXPECT_FLOAT_EQ(minX, 35.f - 0.5f);
    EXPECT_FLOAT_EQ(maxX, 85.f - 0.5f);
    EXPECT_FLOAT_EQ(minY, 40.f - 0.5f);
    EXPECT_FLOAT_EQ(maxY, 80.f - 0.5f);
}

TEST(PolyWindow, SetupLimitsSizeAndStates) {
    InitLog();
    CTexture texture;  // never drawn: only its presence is checked
    SPolyWindowDesc d = Frame();
    d.texture = &texture;
    // The width limits are explicit and the minimum of 60 may lie below the natural 64. The height
    // limits are left to Setup.
    d.minWidth = 60, d.maxWidth = 400, d.minHeight = -1, d.maxHeight = -1;
    const POINT states[8] = {};
    d.stateOffsets = states;
    d.stateCount = 8;
    CPolyWindow w;
    ASSERT_EQ(w.Setup(&d), S_OK);
    EXPECT_EQ(w.GetMinHeight(), 64);  // natural
    EXPECT_EQ(w.GetMaxHeight(), 600);
    // Each axis is clamped on its own: the width is raised to 60 while the height is lowered to
    // 600.
    w.SetSize(10, 1000);
    EXPECT_EQ(w.GetWidth(), 60);
    EXPECT_EQ(w.GetHeight(), 600);
    w.SetSize(500, 10);
    EXPECT_EQ(w.GetWidth(), 400);
    EXPECT_EQ(w.GetHeight(), 64);
    EXPECT_EQ(w.SetState(7), S_OK);
    EXPECT_EQ(w.SetState(8), E_INVALIDARG);
    d.stateCount = 0;
    d.stateOffsets = nullptr;
    ASSERT_EQ(w.Setup(&d), S_OK);
    // Without any states even index 0 is out of range.
    EXPECT_EQ(w.SetState(0), E_INVALIDARG);

    // Every bad descriptor starts again from the one just accepted, so a refusal has a single
    // possible cause.
    SPolyWindowDesc bad = d;
    bad.slices[2] = -1;
    EXPECT_EQ(w.Setup(&bad), E_INVALIDARG);
    bad = d;
    bad.texture = nullptr;
    EXPECT_EQ(w.Setup(&bad), E_INVALIDARG);
    bad = d;
    bad.minWidth = 500, bad.maxWidth = 400;
    EXPECT_EQ(w.Setup(&bad), E_INVALIDARG);
    EXPECT_EQ(w.SetPivot(nullptr), E_INVALIDARG);
}

// A frame kept from frame to frame, whose setters run every frame (often with the values it
// already has), builds the vertices and indices of a frame set up afresh with its last values.
TEST(PolyWindow, AKeptFrameBuildsWhatAFreshOneBuilds) {
    InitLog();
    CTexture texture;
    const POINT states[8] = {{0, 0}, {64, 0}, {0, 64}};
    struct Values {
        int x = 10, y = 20, width = 120, height = 90;
        BYTE alpha = 255;
        float scaleX = 1, scaleY = 1, pivotX = 0, pivotY = 0;
        UINT state = 0;
        // This is not a setter value. Changing it requires another Setup on the kept window.
        bool wrap = false;  // the descriptor: wrapped edges and centre instead of stretched
    };
    auto describe = [&](bool wrap) {
        SPolyWindowDesc d = wrap ? Frame(kPolyWrap | 0x20, kPolyWrap | 0x20) : Frame(kPolyStretch | 0x10, kPolyStretch | 0x10);
        d.texture = &texture;
        d.stateOffsets = states;
        d.stateCount = 8;
        return d;
    };
    // Runs all setters, changed or not, and then Update. The ASSERT macros need a function
    // returning void, and a failure leaves just this lambda, not the test.
    auto apply = [](CPolyWindow& w, const Values& v) {
        w.SetPosition(v.x, v.y);
        w.SetSize(v.width, v.height);
        w.SetAlpha(v.alpha);
        w.SetScale(v.scaleX, v.scaleY);
        w.SetPivot(v.pivotX, v.pivotY);
        ASSERT_EQ(w.SetState(v.state), S_OK);
        ASSERT_EQ(w.Update(), S_OK);
    };
    struct Case {
        const char* name;
        std::vector<Values> frames;  // after the first, each frame's values as its setters give them
    };
    Values moved, sized, faded, scaled, pivoted, switched, wrapped;
    moved.x = 11, sized.height = 140, faded.alpha = 128, scaled.scaleY = 0.5f, pivoted.pivotX = 60.7f;
    switched.state = 2;
    wrapped.wrap = true;
    const Case cases[] = {
        {"the same values", {Values{}, Values{}, Values{}}},
        {"moved", {Values{}, moved}},
        {"moved and back", {Values{}, moved, Values{}}},
        {"sized", {Values{}, Values{}, sized}},
        {"faded", {Values{}, faded}},
        {"scaled", {Values{}, scaled, scaled}},
        {"about a pivot", {Values{}, pivoted}},
        {"another state", {Values{}, switched}},
        {"another descriptor, the same values", {Values{}, wrapped}},
        {"and back", {Values{}, wrapped, Values{}}},
    };
    for (const Case& c : cases) {
        CPolyWindow kept;
        bool wrap = c.frames.front().wrap;
        SPolyWindowDesc d = describe(wrap);
        ASSERT_EQ(kept.Setup(&d), S_OK);
        for (const Values& v : c.frames) {
            // Setup runs again when the descriptor changes and not otherwise, so that geometry can
            // carry over between frames. After such a change the setters repeat values the window
            // may already hold, so Setup itself must cause the rebuild.
            if (v.wrap != wrap) {
                wrap = v.wrap;
                d = describe(wrap);
                ASSERT_EQ(kept.Setup(&d), S_OK);
            }
            apply(kept, v);
        }
        CPolyWindow fresh;
        SPolyWindowDesc last = describe(c.frames.back().wrap);
        ASSERT_EQ(fresh.Setup(&last), S_OK);
        apply(fresh, c.frames.back());
        // Two empty buffers would compare equal, so the case must really draw something. The equal
        // counts below also keep memcmp within both buffers.
        ASSERT_GT(fresh.GetVertexCount(), 0u) << c.name;
        ASSERT_EQ(kept.GetVertexCount(), fresh.GetVertexCount()) << c.name;
        ASSERT_EQ(kept.GetTriangleCount(), fresh.GetTriangleCount()) << c.name;
        // Compares bytes, not approximate floats: a kept window has to give exactly the numbers of
        // a new one.
        EXPECT_EQ(std::memcmp(kept.GetVertices(), fresh.GetVertices(), fresh.GetVertexCount() * sizeof(CTransformVertex)), 0)
            << c.name;
        EXPECT_EQ(std::memcmp(kept.GetIndices(), fresh.GetIndices(), fresh.GetTriangleCount() * 3 * sizeof(WORD)), 0)
            << c.name;
        // Update must also leave no pending change behind, or the next frame would rebuild for
        // nothing.
        EXPECT_EQ(kept.GetDirty(), 0u) << c.name;
    }
}

}  // namespace
