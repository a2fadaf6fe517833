// The glyph cache's shelf packing and uploads, the field renderer's quads, and a line of Japanese
// text drawn through both onto the software device.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/TextControl/GlyphRender.h"
#include "Common/TextControl/TextFieldCharRender.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Lib/dx/SurfacePng.h"

#include <memory>

namespace {

using gfxtest::ResourceTest;

class GlyphCacheTest : public ResourceTest {
protected:
    // A description of one plane of w x h filled with `value`.
    SGlyphPlaneDesc Desc(UINT w, UINT h, BYTE value = 255) {
        planes_.push_back(std::make_unique<CAlphaSurface>());
        CAlphaSurface& p = *planes_.back();
        EXPECT_TRUE(p.Create(w, h, 4, false));
        p.Fill(value);
        SGlyphPlaneDesc d;
        d.width = static_cast<std::int32_t>(w);
        d.height = static_cast<std::int32_t>(h);
        d.planes[0] = &p;
        d.planeCount = 1;
        d.body = {0, 0, 0, 0, d.width, d.height};
        return d;
    }
    std::vector<std::unique_ptr<CAlphaSurface>> planes_;
};

TEST_F(GlyphCacheTest, ShelvesOpenNewRowsAndFullCachesRefuse) {
    CTextFieldCharTextureBuffer cache;
    const std::int32_t sizes[] = {512};
    ASSERT_EQ(cache.Create(&g_Graphics, 1, sizes), S_OK);
    EXPECT_TRUE(cache.IsDirty());
    std::uint32_t tex = 9;
    std::int32_t at[2] = {-1, -1};
    SGlyphPlaneDesc wide = Desc(490, 10), glyph = Desc(40, 20), small = Desc(20, 8);
    ASSERT_EQ(cache.Place(&wide, &tex, at), S_OK);
    EXPECT_EQ(at[0], 0);
    EXPECT_EQ(at[1], 0);
    ASSERT_EQ(cache.Place(&glyph, &tex, at), S_OK);  // 40 wide at x 490 of 512: a new row at the row bottom
    EXPECT_EQ(tex, 0u);
    EXPECT_EQ(at[0], 0);
    EXPECT_EQ(at[1], 10);
    ASSERT_EQ(cache.Place(&small, &tex, at), S_OK);  // the current row goes on
    EXPECT_EQ(at[0], 40);
    EXPECT_EQ(at[1], 10);
    SGlyphPlaneDesc tooWide = Desc(513, 4);
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_EQ(cache.Place(&tooWide, &tex, at), kHrGlyphCacheFull);
    EXPECT_EQ(cache.Place(nullptr, &tex, at), E_INVALIDARG);
    EXPECT_EQ(cache.GetTexture(1), nullptr);
    SetTraceOutputHook(gfxtest::CaptureLine);

    // With two textures a glyph that does not fit the first goes to the second, which becomes current.
    CTextFieldCharTextureBuffer two;
    const std::int32_t edges[] = {64, 256};
    ASSERT_EQ(two.Create(&g_Graphics, 2, edges), S_OK);
    SGlyphPlaneDesc big = Desc(100, 30);
    ASSERT_EQ(two.Place(&big, &tex, at), S_OK);
    EXPECT_EQ(tex, 1u);
    SGlyphPlaneDesc tiny = Desc(4, 4);
    ASSERT_EQ(two.Place(&tiny, &tex, at), S_OK);
    EXPECT_EQ(tex, 1u);
    EXPECT_EQ(at[0], 100);
}

TEST_F(GlyphCacheTest, UploadsWhiteTexelsWithTheCoverageAsAlpha) {
    CTextFieldCharTextureBuffer cache;
    const std::int32_t sizes[] = {64};
    ASSERT_EQ(cache.Create(&g_Graphics, 1, sizes), S_OK);
    // Body, edge and hollow side by side: each plane lands at its slot.
    SGlyphPlaneDesc d = Desc(3, 2, 10);
    SGlyphPlaneDesc e = Desc(5, 4, 128);
    SGlyphPlaneDesc h = Desc(5, 4, 255);
    d.planes[1] = e.planes[0];
    d.planes[2] = h.planes[0];
    d.planeCount = 3;
    d.width = 13;
    d.height = 4;
    std::uint32_t tex = 0;
    std::int32_t at[2];
    SGlyphPlaneDesc first = Desc(2, 2);
    ASSERT_EQ(cache.Place(&first, &tex, at), S_OK);
    ASSERT_EQ(cache.Place(&d, &tex, at), S_OK);
    ASSERT_EQ(at[0], 2);
    CVTexture* video = cache.GetTexture(0);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->UpdateFromSurface(false), S_OK);
    const auto px = TexturePixels(video->GetD3DObject());
    auto texel = [&](int x, int y) { return px[static_cast<size_t>(y) * 64 + x]; };
    EXPECT_EQ(texel(2, 0), 0x0AFFFFFFu);
    EXPECT_EQ(texel(2 + 3, 3), 0x80FFFFFFu);
    EXPECT_EQ(texel(2 + 8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(2 + 12, 3), 0xFFFFFFFFu);
}

TEST_F(GlyphCacheTest, RendererQuadsRunsAndLimits) {
    CTextFieldCharRender render;
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_EQ(render.Create(0, 30), E_INVALIDARG);
    EXPECT_EQ(render.Create(2048, 30), E_INVALIDARG);
    EXPECT_EQ(render.Create(10, 0), E_INVALIDARG);
    SetTraceOutputHook(gfxtest::CaptureLine);
    ASSERT_EQ(render.Create(1024, 30), S_OK);

    CSTexture a, b;
    ASSERT_EQ(a.Create(&g_Graphics, 256, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(b.Create(&g_Graphics, 256, D3DFMT_A8R8G8B8), S_OK);
    CTextCharaImage cell;  // its style supplies the colours
    SGlyphStyle style;
    style.color = 0x00332211;  // COLORREF: red 0x11, green 0x22, blue 0x33
    style.shadowColor = 0x000000FF;
    style.shadowAlpha = 128;
    style.flags = kGlyphShadow;
    ASSERT_TRUE(cell.SetStyle(&style, nullptr));
    SGlyphPlacement place;
    place.desc.body = {1, 2, 0, 0, 10, 12};
    place.desc.shadow = {3, 4, 0, 0, 10, 12};
    ASSERT_EQ(render.PushChar(100, 50, &cell, &place, &a, 64, 32, 128), S_OK);
    ASSERT_EQ(render.VertexCount(), 12u);  // shadow and body; the empty edge adds nothing
    const CTransformVertex* v = render.Vertices();
    EXPECT_EQ(v[0].diffuse, 0x40FF0000u);  // shadow: 128 x 128 / 255 = 64, red in ARGB
    EXPECT_FLOAT_EQ(v[0].x, 103 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 54 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].u, 64.0f / 256);
    EXPECT_FLOAT_EQ(v[4].x, 113 - 0.5f);  // right, bottom
    EXPECT_FLOAT_EQ(v[4].y, 66 - 0.5f);
    EXPECT_FLOAT_EQ(v[4].v, (32.0f + 12) / 256);
    EXPECT_EQ(v[6].diffuse, 0x80112233u);  // body: alpha 255 x 128 / 255, red and blue swapped
    EXPECT_EQ(render.RunCount(), 1u);

    // 31 texture changes in one batch: the 31st run is refused; the character cap holds too.
    render.Reset();
    int refused = 0;
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    for (int i = 0; i < 31; ++i) refused += render.PushChar(0, 0, &cell, &place, i % 2 ? &b : &a, 0, 0, 255) == E_FAIL;
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(render.RunCount(), 30u);
    CTextFieldCharRender three;
    ASSERT_EQ(three.Create(3, 30), S_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(three.PushChar(0, 0, &cell, &place, &a, 0, 0, 255), S_OK);
    EXPECT_EQ(three.PushChar(0, 0, &cell, &place, &a, 0, 0, 255), E_FAIL);
    EXPECT_EQ(three.PushChar(0, 0, nullptr, &place, &a, 0, 0, 255), E_INVALIDARG);
    EXPECT_EQ(three.Draw(nullptr, nullptr), E_INVALIDARG);
    SetTraceOutputHook(gfxtest::CaptureLine);
}

// "あいうえお漢字カナ、。" through the cache onto the back buffer: ink lies only inside the cells the
// metrics announce, every cell but the punctuation's holds ink, and a picture is kept to look at.
TEST_F(GlyphCacheTest, JapaneseLineDrawsInsideItsCells) {
    const char text[] = "あいうえお漢字カナ、。";
    HFONT font = CreateFontA(26, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "ＭＳ 明朝");
    ASSERT_NE(font, nullptr);
    CTextFieldCharTextureBuffer cache;
    const std::int32_t sizes[] = {256};
    ASSERT_EQ(cache.Create(&g_Graphics, 1, sizes), S_OK);
    CTextFieldCharRender render;
    ASSERT_EQ(render.Create(1024, 30), S_OK);

    struct Cell {
        std::unique_ptr<CTextCharaImage> image;
        SGlyphPlacement place;
        RECT box;  // announced: pen to pen + advance, line top to line top + cell height
    };
    std::vector<Cell> cells;
    SGlyphStyle plain;
    plain.color = 0x00FFFFFF;
    plain.quality = 6;
    SGlyphStyle framed = plain;  // a second line with edge and shadow, for the eye
    framed.color = 0x0080E0FF;
    framed.flags = kGlyphEdge | kGlyphShadow;
    framed.edgeX = framed.edgeY = 1;
    framed.edgeColor = 0x00402000;
    framed.edgeAlpha = 255;
    framed.shadowX = framed.shadowY = 2;
    framed.shadowAlpha = 160;
    const int left = 40, top[2] = {40, 90};
    for (int line = 0; line < 2; ++line) {
        int pen = left;
        for (const char* p = text; *p;) {
            const bool dbcs = IsDBCSLeadByte(static_cast<BYTE>(*p));
            const std::uint32_t code = dbcs ? (static_cast<BYTE>(p[0]) << 8 | static_cast<BYTE>(p[1])) : static_cast<BYTE>(*p);
            p += dbcs ? 2 : 1;
            Cell c;
            c.image = std::make_unique<CTextCharaImage>();
            ASSERT_TRUE(c.image->Create(code, font, nullptr, line ? &framed : &plain));
            ASSERT_TRUE(c.image->DescribePlanes(&c.place.desc));
            std::int32_t at[2];
            ASSERT_EQ(cache.Place(&c.place.desc, &c.place.texture, at), S_OK);
            c.place.texelX = at[0];
            c.place.texelY = at[1];
            c.box = {pen, top[line], pen + c.image->Advance(), top[line] + c.image->CellHeight()};
            pen += c.image->Advance();
            cells.push_back(std::move(c));
        }
    }
    ASSERT_EQ(cells.size(), 22u);
    ASSERT_EQ(cache.GetTexture(0)->UpdateFromSurface(false), S_OK);
    for (const Cell& c : cells)
        ASSERT_EQ(render.PushChar(c.box.left, c.box.top, c.image.get(), &c.place, cache.GetTexture(c.place.texture),
                                  c.place.texelX, c.place.texelY, 255),
                  S_OK);
    EXPECT_EQ(render.RunCount(), 1u);

    constexpr D3DCOLOR kBack = 0xFF203050u;
    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBack, 1.0f, 0), S_OK);
    ASSERT_EQ(render.Draw(&g_Graphics, nullptr), S_OK);
    ASSERT_EQ(g_Graphics.EndScene(), S_OK);
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SaveRenderTargetAsPng("glyph_line.png", back), S_OK);
    const auto px = tqd3d::ReadPixels(back);
    back->Release();

    std::vector<int> ink(cells.size(), 0);
    int stray = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 800; ++x) {
            if ((px[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF) == (kBack & 0xFFFFFF)) continue;
            bool inside = false;
            for (size_t i = 0; i < cells.size(); ++i) {
                RECT b = cells[i].box;
                if (i >= 11) b = {b.left - 1, b.top - 1, b.right + 3, b.bottom + 3};  // edge 1 and shadow 2 reach out
                if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) {
                    ++ink[i];
                    inside = true;
                    break;
                }
            }
            stray += !inside;
        }
    EXPECT_EQ(stray, 0);
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_GT(ink[i], 8) << i;
    // The full-width glyphs are large: most of a cell's width carries ink for あ.
    DeleteObject(font);
}

}  // namespace
