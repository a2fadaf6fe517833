// GetGlyphOutlineA at 26 pixels GGO_GRAY8 beside FreeType alone, and one page through the glyph cache.
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextCharaImage.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/gdi/GdiObjects.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A page of the message window: kana, kanji and punctuation.
const char kPage[] =
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    "漢字仮名交じり文章表示速度確認用試験東京大阪名古屋福岡札幌仙台広島京都神戸横浜"
    "アイウエオカキクケコサシスセソタチツテト、。「」！？…";

std::vector<UINT> Codes() {
    std::vector<UINT> codes;
    for (const char* p = kPage; *p;) {
        const BYTE lead = static_cast<BYTE>(*p);
        if (IsDBCSLeadByte(lead)) {
            codes.push_back(lead << 8 | static_cast<BYTE>(p[1]));
            p += 2;
        } else {
            codes.push_back(lead);
            ++p;
        }
    }
    return codes;
}

HFONT Font26() {
    return CreateFontA(26, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "ＭＳ ゴシック");
}

constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

void BM_GetGlyphOutlineGray8(benchmark::State& state) {
    const auto codes = Codes();
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = Font26();
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<BYTE> buffer(64 * 64);
    GLYPHMETRICS gm{};
    for (auto _ : state) {
        for (UINT code : codes) {
            DWORD n = GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, static_cast<DWORD>(buffer.size()), buffer.data(),
                                       &kIdentity);
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * codes.size()));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}
BENCHMARK(BM_GetGlyphOutlineGray8);

// The same glyphs of the same file at the same em size, loaded and rendered by FreeType alone; with
// `scale` 2 hinted at that size and rendered twice as large, as the page's quality 6 renders them,
// and with `average` also averaged 2 x 2 down to the em size. That last case (Quality6) renders what
// the page renders, at its size and with its down-sampling: the honest bare figure for the page's
// set-up. The first (26 pixels straight) is what the same characters cost at a lower quality.
void FreeTypeGray8(benchmark::State& state, long scale, bool average) {
    const auto codes = Codes();
    HFONT font = Font26();
    auto object = tqgdi::LookupFont(font);
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    FT_Face face = nullptr;
    FT_New_Face(lib, object->file.c_str(), object->faceIndex, &face);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(object->pixelsPerEm));
    FT_Matrix matrix{scale * 0x10000, 0, 0, scale * 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    std::vector<FT_ULong> unicode;
    for (UINT code : codes) {
        std::string bytes = code > 0xFF ? std::string{static_cast<char>(code >> 8), static_cast<char>(code)}
                                        : std::string(1, static_cast<char>(code));
        unicode.push_back(tqwin::Cp932ToUtf16(bytes)[0]);
    }
    std::vector<unsigned char> half(64 * 64);
    for (auto _ : state) {
        for (FT_ULong c : unicode) {
            FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT);
            const FT_Bitmap& bm = face->glyph->bitmap;
            if (average) {
                const unsigned w = bm.width / 2, h = bm.rows / 2;
                half.resize(std::max<std::size_t>(half.size(), std::size_t{w} * h));
                for (unsigned y = 0; y < h; ++y) {
                    const unsigned char* a = bm.buffer + static_cast<std::ptrdiff_t>(2 * y) * bm.pitch;
                    const unsigned char* b = a + bm.pitch;
                    for (unsigned x = 0; x < w; ++x)
                        half[y * w + x] = static_cast<unsigned char>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
                }
                benchmark::DoNotOptimize(half.data());
            }
            benchmark::DoNotOptimize(bm.buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * codes.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    DeleteObject(font);
}
void BM_FreeTypeGray8(benchmark::State& state) { FreeTypeGray8(state, 1, false); }
BENCHMARK(BM_FreeTypeGray8);
void BM_FreeTypeGray8Doubled(benchmark::State& state) { FreeTypeGray8(state, 2, false); }
BENCHMARK(BM_FreeTypeGray8Doubled);
void BM_FreeTypeGray8Quality6(benchmark::State& state) { FreeTypeGray8(state, 2, true); }
BENCHMARK(BM_FreeTypeGray8Quality6);

struct Device {
    IDirect3D9* d3d = nullptr;
    Device() {
        tqd3d::ResetConfiguration();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.hDeviceWindow = w;
        g_Graphics.Create(d3d, 0, D3DDEVTYPE_HAL, w, D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, &pp,
                          D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 800, 600, 800, 600, false);
    }
    ~Device() {
        g_Graphics.Destroy();
        d3d->Release();
    }
};

// The sample's message window: a 512 glyph cache and a field of edged text at 26 pixels.
struct Page {
    Device device;
    CTextFieldCharTextureBuffer cache;
    CTextField field;
    STextParam text;
    Page() {
        SFontFace face;
        face.faceId = 0;
        std::strcpy(face.faceName, "ＭＳ ゴシック");
        face.charSet = SHIFTJIS_CHARSET;
        face.pitchAndFamily = FIXED_PITCH;
        g_FontTable.Faces()[0] = face;
        const std::int32_t sizes[] = {512};
        cache.Create(&g_Graphics, 1, sizes);
        field.Create(&g_Graphics, nullptr, nullptr, 1, 0);
        field.SetSize(760, 400);
        cache.AttachField(&field);
        text.text = kPage;
        text.fontHeight = 26;
        text.style.color = 0xFFFFFF;
        text.style.quality = 6;
        text.style.flags = kGlyphEdge;
        text.style.edgeX = text.style.edgeY = 1;
    }
    ~Page() {
        cache.Release();
        field.Release();
        g_FontTable.Faces().clear();
    }
};

// A dirty cache rebuilt: a field holding a page of edged glyphs (their images already rendered)
// places all of them again into a 512 cache and the texture goes to video memory.
void BM_UploadPage(benchmark::State& state) {
    Page page;
    page.field.SetText(&page.text);
    page.field.UpdateGlyphs(false);
    for (auto _ : state) {
        page.cache.MarkDirty();
        benchmark::DoNotOptimize(page.cache.RebuildGlyphs());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * page.field.Cells().size()));
}
BENCHMARK(BM_UploadPage);

// A new page set up: the field takes the text (each character's image), lays it out, places it in
// the cache and uploads it, as a message window does for every page. Items are characters, to set
// beside the rasterisation of the same characters above.
// With `cold` every character is met for the first time (no glyph kept from an earlier page).
void BM_TextPageSetUp(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    Page page;
    for (auto _ : state) {
        if (cold) ForgetCachedGlyphs();
        page.field.SetText(&page.text);
        benchmark::DoNotOptimize(page.field.UpdateGlyphs(false));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * page.field.Cells().size()));
}
BENCHMARK(BM_TextPageSetUp)->ArgName("cold")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
