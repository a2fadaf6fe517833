// Glyph bitmaps and widths of the selected font (GetGlyphOutlineA/W, GetCharABCWidthsA), rendered
// by FreeType. Faces are opened once per font file and pixel size and kept (all over the file's one
// mapping); an "@" face turns its full-width glyphs a quarter to the left (taking the font's
// vertical forms where it has them), so that the 90-degree matrix of vertical text stands them
// upright again.
#include "Platform/gdi/FontFace.h"
#include "Platform/gdi/GdiObjects.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/WinText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace tqgdi {
namespace {

std::mutex g_glyphMutex;  // FreeType faces are not safe across threads

FT_Library GlyphLibrary() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

// Single substitutions of the font's 'vert' feature (glyph index -> vertical form).
using VertMap = std::map<FT_UInt, FT_UInt>;

class TableReader {
public:
    explicit TableReader(const std::vector<FT_Byte>& data) : d_(data) {}
    bool U16(size_t at, unsigned* out) const {
        if (at + 2 > d_.size()) return false;
        *out = static_cast<unsigned>(d_[at] << 8 | d_[at + 1]);
        return true;
    }
    bool U32(size_t at, unsigned long* out) const {
        unsigned hi = 0, lo = 0;
        if (!U16(at, &hi) || !U16(at + 2, &lo)) return false;
        *out = static_cast<unsigned long>(hi) << 16 | lo;
        return true;
    }
    bool Tag(size_t at, const char* tag) const { return at + 4 <= d_.size() && std::memcmp(&d_[at], tag, 4) == 0; }

private:
    const std::vector<FT_Byte>& d_;
};

void ReadCoverage(const TableReader& r, size_t at, std::vector<FT_UInt>* glyphs) {
    unsigned format = 0, count = 0;
    if (!r.U16(at, &format) || !r.U16(at + 2, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        if (format == 1) {
            unsigned g = 0;
            if (!r.U16(at + 4 + 2 * i, &g)) return;
            glyphs->push_back(g);
        } else if (format == 2) {
            unsigned first = 0, last = 0;
            if (!r.U16(at + 4 + 6 * i, &first) || !r.U16(at + 6 + 6 * i, &last) || last < first) return;
            for (unsigned g = first; g <= last; ++g) glyphs->push_back(g);
        }
    }
}

void ReadSingleSubst(const TableReader& r, size_t at, VertMap* map) {
    unsigned format = 0, coverage = 0;
    if (!r.U16(at, &format) || !r.U16(at + 2, &coverage)) return;
    std::vector<FT_UInt> glyphs;
    ReadCoverage(r, at + coverage, &glyphs);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        unsigned to = 0;
        if (format == 1) {
            unsigned delta = 0;
            if (!r.U16(at + 4, &delta)) return;
            to = (glyphs[i] + delta) & 0xFFFF;
        } else if (format != 2 || !r.U16(at + 6 + 2 * i, &to)) {
            return;
        }
        map->emplace(glyphs[i], to);
    }
}

VertMap ReadVertMap(FT_Face face) {
    VertMap map;
    FT_ULong size = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &size) != 0 || size == 0) return map;
    std::vector<FT_Byte> data(size);
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, data.data(), &size) != 0) return map;
    TableReader r(data);
    unsigned featureList = 0, lookupList = 0, features = 0, lookups = 0;
    if (!r.U16(6, &featureList) || !r.U16(8, &lookupList) || !r.U16(featureList, &features) ||
        !r.U16(lookupList, &lookups))
        return map;
    for (const char* tag : {"vert", "vrt2"}) {
        for (unsigned f = 0; f < features; ++f) {
            const size_t record = featureList + 2 + 6 * f;
            unsigned offset = 0, count = 0;
            if (!r.Tag(record, tag) || !r.U16(record + 4, &offset) || !r.U16(featureList + offset + 2, &count)) continue;
            for (unsigned l = 0; l < count; ++l) {
                unsigned index = 0, lookup = 0, type = 0, subtables = 0;
                if (!r.U16(featureList + offset + 4 + 2 * l, &index) || index >= lookups ||
                    !r.U16(lookupList + 2 + 2 * index, &lookup))
                    continue;
                const size_t at = lookupList + lookup;
                if (!r.U16(at, &type) || !r.U16(at + 4, &subtables)) continue;
                for (unsigned s = 0; s < subtables; ++s) {
                    unsigned sub = 0;
                    if (!r.U16(at + 6 + 2 * s, &sub)) break;
                    size_t subAt = at + sub;
                    if (type == 7) {  // extension: the real subtable lies further on
                        unsigned realType = 0;
                        unsigned long ext = 0;
                        if (!r.U16(subAt + 2, &realType) || realType != 1 || !r.U32(subAt + 4, &ext)) continue;
                        subAt += ext;
                    } else if (type != 1) {
                        continue;
                    }
                    ReadSingleSubst(r, subAt, &map);
                }
            }
        }
        if (!map.empty()) break;
    }
    return map;
}

struct FaceEntry {
    FT_Face face = nullptr;
    const VertMap* vert = nullptr;
};

// One FreeType face per (file, index, pixel size); vertical forms per (file, index).
FaceEntry SizedFace(const FontObject& font) {
    static auto& faces = *new std::map<std::tuple<std::string, int, int>, std::unique_ptr<FontFace>>;
    static auto& verts = *new std::map<std::pair<std::string, int>, VertMap>;
    FaceEntry entry;
    auto key = std::make_tuple(font.file, font.faceIndex, font.pixelsPerEm);
    auto it = faces.find(key);
    if (it == faces.end()) {
        std::unique_ptr<FontFace> face = FontFace::Open(GlyphLibrary(), font.file, font.faceIndex);
        if (!face || FT_Set_Pixel_Sizes(face->get(), 0, static_cast<FT_UInt>(std::max(1, font.pixelsPerEm))) != 0)
            return entry;
        it = faces.emplace(key, std::move(face)).first;
    }
    entry.face = it->second->get();
    auto vkey = std::make_pair(font.file, font.faceIndex);
    auto vit = verts.find(vkey);
    if (vit == verts.end()) vit = verts.emplace(vkey, ReadVertMap(entry.face)).first;
    entry.vert = &vit->second;
    return entry;
}

FT_Fixed FromFixed(FIXED f) { return static_cast<FT_Fixed>(static_cast<std::int32_t>(f.value) * 65536 + f.fract); }

struct Code {
    FT_ULong unicode = 0;
    bool fullWidth = false;  // turned by an "@" face
};

Code FromCp932(UINT character) {
    std::string bytes;
    if (character > 0xFF) bytes = {static_cast<char>(character >> 8), static_cast<char>(character & 0xFF)};
    else bytes = std::string(1, static_cast<char>(character));
    std::u16string wide = tqwin::Cp932ToUtf16(bytes);
    Code code;
    code.unicode = wide.size() == 1 ? wide[0] : 0;
    code.fullWidth = character > 0xFF;
    return code;
}

Code FromUtf16(UINT character) {
    Code code;
    code.unicode = character & 0xFFFF;
    std::string narrow = tqwin::Utf16ToCp932(std::u16string(1, static_cast<char16_t>(code.unicode)));
    code.fullWidth = narrow.size() == 2 || (narrow.size() != 1 && code.unicode >= 0x2E80);
    return code;
}

// The glyph of one character in the selected font, transformed and rendered.
struct Rendered {
    bool blank = true;
    int width = 0, rows = 0, left = 0, top = 0;
    std::vector<BYTE> cover;  // grey 0..255 or mono 0/255, width x rows
    short incX = 0, incY = 0;
    // Outline box in the font's own line direction (the "@" turn applied, the matrix not); a render
    // has it only with `hasBox`.
    int boxLeft = 0, boxRight = 0, advance = 0;
    bool hasBox = false;
};

// A matrix of whole numbers transforms an outline exactly, so the outline turned only (whose box gives
// the character's widths) and then multiplied by it is the outline the one combined transform gives.
bool WholeMatrix(const FT_Matrix& m) {
    return (m.xx & 0xFFFF) == 0 && (m.xy & 0xFFFF) == 0 && (m.yx & 0xFFFF) == 0 && (m.yy & 0xFFFF) == 0;
}

bool Emboldened(const FontObject& font, FT_Face face) {
    return font.request.lfWeight >= FW_SEMIBOLD && !(face->style_flags & FT_STYLE_FLAG_BOLD);
}

bool RenderChar(const FontObject& font, const Code& code, bool glyphIndex, UINT rawIndex, const MAT2* mat, bool mono,
                bool renderBits, Rendered* out) {
    FaceEntry entry = SizedFace(font);
    FT_Face face = entry.face;
    if (!face) return false;
    FT_UInt gid = glyphIndex ? rawIndex : FT_Get_Char_Index(face, code.unicode);
    const bool turn = font.vertical && code.fullWidth;
    if (turn && entry.vert) {
        auto v = entry.vert->find(gid);
        if (v != entry.vert->end()) gid = v->second;
    }
    const FT_Int32 load = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT;
    const bool bold = Emboldened(font, face);

    FT_Fixed adv26 = 0;
    if (FT_Get_Advance(face, gid, load, &adv26) != 0) return false;
    int advance = static_cast<int>((adv26 + 0x8000) >> 16) + (bold ? 1 : 0);  // 16.16 pixels

    // The "@" turn: a quarter to the left, the em box moved to the line's start and centred on it.
    FT_Matrix turnM{0x10000, 0, 0, 0x10000};
    FT_Vector turnD{0, 0};
    if (turn) {
        turnM = {0, -0x10000, 0x10000, 0};
        const long asc = font.metrics.tmAscent, desc = font.metrics.tmDescent;
        turnD = {static_cast<FT_Pos>(asc * 64), static_cast<FT_Pos>((asc - desc - advance) * 32)};
    }
    FT_Matrix m{0x10000, 0, 0, 0x10000};
    if (mat) m = {FromFixed(mat->eM11), FromFixed(mat->eM21), FromFixed(mat->eM12), FromFixed(mat->eM22)};

    out->advance = advance;
    // The box along the line, from the untransformed (but turned) outline.
    auto takeBox = [&](FT_GlyphSlot slot) {
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return;
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        out->boxLeft = static_cast<int>(box.xMin >> 6);
        out->boxRight = static_cast<int>((box.xMax + 63) >> 6);
    };
    if (!renderBits) {
        FT_Set_Transform(face, &turnM, &turnD);
        const FT_Error err = FT_Load_Glyph(face, gid, load);
        FT_Set_Transform(face, nullptr, nullptr);
        if (err != 0) return false;
        if (bold && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_EmboldenXY(&face->glyph->outline, 64, 0);
        takeBox(face->glyph);
        return true;
    }

    // One load serves the bitmap and the widths where the matrix allows (the widths are taken from
    // the outline emboldened along the line, which the bitmap's outline is not).
    out->hasBox = !mono && !bold && WholeMatrix(m);
    FT_Matrix full = turnM;
    FT_Matrix_Multiply(&m, &full);  // full = m * turn
    FT_Vector delta = turnD;
    FT_Vector_Transform(&delta, &m);
    if (out->hasBox)
        FT_Set_Transform(face, &turnM, &turnD);
    else
        FT_Set_Transform(face, &full, &delta);
    FT_Error err = FT_Load_Glyph(face, gid, load);
    FT_Set_Transform(face, nullptr, nullptr);
    if (err != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (out->hasBox) {
        takeBox(slot);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Transform(&slot->outline, &m);
    }
    // The pen moves by the matrix applied to the advance; y turns to device space (downwards).
    FT_Vector inc{static_cast<FT_Pos>(advance) * 64, 0};
    FT_Vector_Transform(&inc, &m);
    out->incX = static_cast<short>((inc.x + 32) >> 6);
    out->incY = static_cast<short>(-((inc.y + 32) >> 6));
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return true;
    if (bold) {
        FT_Vector strength{64, 0};
        FT_Vector_Transform(&strength, &m);
        FT_Outline_EmboldenXY(&slot->outline, std::abs(strength.x), std::abs(strength.y));
    }
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_LIGHT) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0) return true;
    out->blank = false;
    out->width = static_cast<int>(bm.width);
    out->rows = static_cast<int>(bm.rows);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->cover.resize(static_cast<size_t>(out->width) * out->rows);  // every byte written below
    for (int y = 0; y < out->rows; ++y) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        BYTE* dst = &out->cover[static_cast<size_t>(y) * out->width];
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < out->width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else {
            std::memcpy(dst, src, static_cast<size_t>(out->width));
        }
    }
    return true;
}

// A render of one font object (whose file, size and metrics never change): the character, the
// target and the matrix.
struct GlyphKey {
    std::weak_ptr<const FontObject> font;
    FT_ULong unicode = 0;
    bool fullWidth = false, glyphIndex = false, mono = false;
    UINT rawIndex = 0;
    FT_Fixed matrix[4] = {};

    GlyphKey(const std::shared_ptr<FontObject>& object, const Code& code, bool index, UINT raw, const MAT2& mat,
             bool monochrome)
        : font(object), unicode(code.unicode), fullWidth(code.fullWidth), glyphIndex(index), mono(monochrome),
          rawIndex(index ? raw : 0),
          matrix{FromFixed(mat.eM11), FromFixed(mat.eM12), FromFixed(mat.eM21), FromFixed(mat.eM22)} {}
    // The same character of the same font object (a weak reference keeps its control block, so no
    // later font takes its place), whatever the matrix and target.
    bool SameCharacter(const GlyphKey& o) const {
        return !font.owner_before(o.font) && !o.font.owner_before(font) && unicode == o.unicode &&
               fullWidth == o.fullWidth && glyphIndex == o.glyphIndex && rawIndex == o.rawIndex;
    }
    bool operator==(const GlyphKey& o) const {
        return SameCharacter(o) && mono == o.mono && std::equal(std::begin(matrix), std::end(matrix), o.matrix);
    }
};

// The character rendered last. Callers ask for a glyph's size, then its bitmap, then its widths:
// the three take one render. Used under g_glyphMutex.
struct LastRender {
    std::optional<GlyphKey> key;
    Rendered rendered;
};
LastRender& Last() {
    static auto& last = *new LastRender;
    return last;
}

// Coverage 0..255 to one of `levels` (at most 64) + 1 grey levels, rounded: (c * levels + 127) / 255,
// the division done as (v + 1 + v / 256) / 256, exact below 65535, so that the row loop vectorises
// (in 16-bit lanes: v stays below 16448).
void ToGreyLevels(const BYTE* cover, BYTE* out, int width, unsigned levels) {
    const auto n = static_cast<std::uint16_t>(levels);
    for (int x = 0; x < width; ++x) {
        const auto v = static_cast<std::uint16_t>(cover[x] * n + 127u);
        out[x] = static_cast<BYTE>(static_cast<std::uint16_t>(v + 1u + (v >> 8)) >> 8);
    }
}

// The font selected into a DC; null (last error set) for a bad DC.
std::shared_ptr<FontObject> SelectedFont(HDC dc) {
    auto d = LookupDc(dc);
    std::shared_ptr<FontObject> font;
    if (d) {
        std::lock_guard lock(d->mutex);
        font = d->font;
    }
    if (!font) SetLastError(ERROR_INVALID_HANDLE);
    return font;
}

DWORD GlyphOutline(HDC dc, const Code& code, bool glyphIndex, UINT rawIndex, UINT format, LPGLYPHMETRICS gm,
                   DWORD bufferSize, LPVOID buffer, const MAT2* mat) {
    if (!gm || !mat) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    int levels = 0;
    switch (format) {
    case GGO_METRICS: case GGO_BITMAP: break;
    case GGO_GRAY2_BITMAP: levels = 4; break;
    case GGO_GRAY4_BITMAP: levels = 16; break;
    case GGO_GRAY8_BITMAP: levels = 64; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return GDI_ERROR;
    }
    std::shared_ptr<FontObject> font = SelectedFont(dc);
    if (!font) return GDI_ERROR;
    std::lock_guard lock(g_glyphMutex);
    const bool mono = format == GGO_BITMAP;
    GlyphKey key(font, code, glyphIndex, rawIndex, *mat, mono);
    LastRender& last = Last();
    if (last.key != key) {
        last.key.reset();
        // The coverage's block serves the next glyph.
        std::vector<BYTE> cover = std::move(last.rendered.cover);
        last.rendered = Rendered{};
        last.rendered.cover = std::move(cover);
        if (!RenderChar(*font, code, glyphIndex, rawIndex, mat, mono, true, &last.rendered)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return GDI_ERROR;
        }
        last.key = std::move(key);
    }
    const Rendered& r = last.rendered;
    // An empty glyph reports a 1 x 1 box at the pen and needs no buffer.
    gm->gmBlackBoxX = r.blank ? 1 : static_cast<UINT>(r.width);
    gm->gmBlackBoxY = r.blank ? 1 : static_cast<UINT>(r.rows);
    gm->gmptGlyphOrigin = {r.blank ? 0 : r.left, r.blank ? 0 : r.top};
    gm->gmCellIncX = r.incX;
    gm->gmCellIncY = r.incY;
    if (format == GGO_METRICS) return 1;
    if (r.blank) return 0;
    const DWORD pitch = format == GGO_BITMAP ? ((static_cast<DWORD>(r.width) + 31) / 32) * 4
                                             : (static_cast<DWORD>(r.width) + 3) & ~3u;
    const DWORD size = pitch * static_cast<DWORD>(r.rows);
    if (!buffer) return size;
    if (bufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return GDI_ERROR;
    }
    auto* out = static_cast<BYTE*>(buffer);
    for (int y = 0; y < r.rows; ++y) {
        const BYTE* src = &r.cover[static_cast<size_t>(y) * r.width];
        BYTE* row = out + static_cast<size_t>(y) * pitch;
        if (format == GGO_BITMAP) {
            std::memset(row, 0, pitch);
            for (int x = 0; x < r.width; ++x)
                if (src[x]) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        } else {
            ToGreyLevels(src, row, r.width, static_cast<unsigned>(levels));
            std::memset(row + r.width, 0, pitch - static_cast<DWORD>(r.width));
        }
    }
    return size;
}

}  // namespace
}  // namespace tqgdi

using namespace tqgdi;

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix) {
    const bool index = (format & GGO_GLYPH_INDEX) != 0;
    return GlyphOutline(dc, index ? Code{} : FromCp932(character & 0xFFFF), index, character,
                        format & ~static_cast<UINT>(GGO_GLYPH_INDEX), metrics, bufferSize, buffer, matrix);
}

DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix) {
    const bool index = (format & GGO_GLYPH_INDEX) != 0;
    return GlyphOutline(dc, index ? Code{} : FromUtf16(character), index, character,
                        format & ~static_cast<UINT>(GGO_GLYPH_INDEX), metrics, bufferSize, buffer, matrix);
}

BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, LPABC widths) {
    if (!widths || last < first) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<FontObject> font = SelectedFont(dc);
    if (!font) return FALSE;
    std::lock_guard lock(g_glyphMutex);
    const LastRender& rendered = Last();
    constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (UINT c = first; c <= last; ++c) {
        const Code code = FromCp932(c & 0xFFFF);
        Rendered own;
        const bool known = rendered.key && rendered.rendered.hasBox &&
                           rendered.key->SameCharacter(GlyphKey(font, code, false, 0, kIdentity, false));
        if (!known && !RenderChar(*font, code, false, 0, nullptr, false, false, &own)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const Rendered& r = known ? rendered.rendered : own;
        ABC& abc = widths[c - first];
        if (r.boxRight <= r.boxLeft) {
            abc = {0, 0, r.advance};
        } else {
            abc.abcA = r.boxLeft;
            abc.abcB = static_cast<UINT>(r.boxRight - r.boxLeft);
            abc.abcC = r.advance - r.boxLeft - static_cast<int>(abc.abcB);
        }
        if (c == 0xFFFFFFFFu) break;
    }
    return TRUE;
}
