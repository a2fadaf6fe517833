/*
 * Turns the bytes of a module's cursor resource into a picture and gives out a handle for it.
 * LoadModuleCursor drives the path: it finds the bytes, parses them, settles the size, scales, and
 * enters the result in a process-wide registry, where CursorPictureOf and DestroyCursor find it by
 * handle. One mutex guards both maps of that registry. The writer lays a picture out in the form
 * the reader takes.
 */
#include "Platform/win32/CursorResource.h"

#include "Platform/win32/WinError.h"
#include "Platform/win32/WinInput.h"
#include "Platform/win32/WinModule.h"
#include "Platform/win32/WinSystem.h"

#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace tqwin {
namespace {

constexpr size_t kRgbQuadSize = 4;

// Does no bounds check: the caller has already made sure that at + n lies inside the span. n is at
// most 4, the width of the result. The bytes 20 01 (hex) read as 0x0120, 288.
DWORD ReadLe(std::span<const BYTE> bytes, size_t at, size_t n) {
    DWORD v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<DWORD>(bytes[at + i]) << (8 * i);
    return v;
}

void PutLe(std::vector<BYTE>& out, DWORD value, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Rounds a row up to whole 32-bit words: width 32 takes 4 bytes, width 33 takes 8.
size_t MaskRowBytes(LONG width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

// With x = 10 the bit is in byte 1 of the row, shifted down by 5; with height 32, y = 0 is stored
// as row 31.
bool MaskBit(std::span<const BYTE> mask, size_t rowBytes, LONG height, LONG x, LONG y) {
    const size_t row = static_cast<size_t>(height - 1 - y);  // bottom row first
    return (mask[row * rowBytes + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

struct Loaded {
    std::shared_ptr<const CursorPicture> picture;
    bool shared;
};

struct Cursors {
    std::mutex lock;
    std::map<HCURSOR, Loaded> byHandle;
    // Holds handles only; byHandle owns the pictures. An entry never dangles, because
    // DestroyCursor leaves shared cursors in place.
    std::map<std::tuple<HINSTANCE, WORD, LONG, LONG>, HCURSOR> shared;
};

Cursors& Registry() {
    // Never deleted, so code that runs during static destruction can still look cursors up.
    static auto& cursors = *new Cursors;
    return cursors;
}

// The picture's own address is its handle: unique among every other kind of handle.
HCURSOR HandleOf(const std::shared_ptr<const CursorPicture>& picture) {
    return reinterpret_cast<HCURSOR>(const_cast<CursorPicture*>(picture.get()));
}

}  // namespace

std::optional<CursorPicture> ReadCursorResource(std::span<const BYTE> bytes) {
    // Covers every fixed-offset read below, and keeps the subtraction in the header size check
    // from wrapping.
    if (bytes.size() < kCursorHotSpotSize + kCursorInfoHeaderSize) return std::nullopt;
    const size_t header = kCursorHotSpotSize;
    const DWORD headerSize = ReadLe(bytes, header, 4);
    const auto width = static_cast<LONG>(ReadLe(bytes, header + 4, 4));
    const auto doubleHeight = static_cast<LONG>(ReadLe(bytes, header + 8, 4));
    const DWORD planes = ReadLe(bytes, header + 12, 2);
    const DWORD bitCount = ReadLe(bytes, header + 14, 2);
    const DWORD compression = ReadLe(bytes, header + 16, 4);
    const DWORD colours = ReadLe(bytes, header + 32, 4);
    if (headerSize < kCursorInfoHeaderSize || headerSize > bytes.size() - header || planes != 1 || bitCount != 1 ||
        compression != 0 || colours > 2)
        return std::nullopt;
    // The height counts both masks, so an odd one cannot be split. Negative sizes fail here too,
    // and the upper bound keeps the size products below small.
    if (width < 1 || width > kCursorMaxSide || doubleHeight < 2 || doubleHeight % 2 || doubleHeight / 2 > kCursorMaxSide)
        return std::nullopt;
    CursorPicture picture;
    picture.width = width;
    picture.height = doubleHeight / 2;
    picture.hotSpot = POINT{static_cast<LONG>(ReadLe(bytes, 0, 2)), static_cast<LONG>(ReadLe(bytes, 2, 2))};
    // Both coordinates were read as unsigned 16-bit values, so only the upper bound needs a test.
    if (picture.hotSpot.x >= picture.width || picture.hotSpot.y >= picture.height) return std::nullopt;
    // The usual case gives 4 + 40 + 2 * 4 = 52. A 32 x 32 cursor then has two masks of 128 bytes
    // and needs at least 308 bytes in all.
    const size_t masks = header + headerSize + (colours ? colours : 2) * kRgbQuadSize;
    const size_t rowBytes = MaskRowBytes(width);
    const size_t maskBytes = rowBytes * static_cast<size_t>(picture.height);
    // The first test must come first: without it the unsigned subtraction could wrap and let the
    // masks run past the end. Extra bytes after the masks are accepted.
    if (masks > bytes.size() || bytes.size() - masks < 2 * maskBytes) return std::nullopt;
    const auto xorMask = bytes.subspan(masks, maskBytes);
    const auto andMask = bytes.subspan(masks + maskBytes, maskBytes);
    picture.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(picture.height));
    for (LONG y = 0; y < picture.height; ++y)
        for (LONG x = 0; x < width; ++x)
            picture.pixels.push_back(static_cast<CursorPixel>((MaskBit(andMask, rowBytes, picture.height, x, y) << 1) |
                                                              MaskBit(xorMask, rowBytes, picture.height, x, y)));
    return picture;
}

std::vector<BYTE> WriteCursorResource(const CursorPicture& picture) {
    const size_t rowBytes = MaskRowBytes(picture.width);
    const size_t maskBytes = rowBytes * static_cast<size_t>(picture.height);
    std::vector<BYTE> out;
    PutLe(out, static_cast<DWORD>(picture.hotSpot.x), 2);
    PutLe(out, static_cast<DWORD>(picture.hotSpot.y), 2);
    PutLe(out, kCursorInfoHeaderSize, 4);
    PutLe(out, static_cast<DWORD>(picture.width), 4);
    PutLe(out, static_cast<DWORD>(2 * picture.height), 4);
    PutLe(out, 1, 2);  // planes
    PutLe(out, 1, 2);  // bits per pixel
    PutLe(out, 0, 4);  // no compression
    PutLe(out, static_cast<DWORD>(2 * maskBytes), 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);  // colour count 0: two
    PutLe(out, 0, 4);
    PutLe(out, 0x00000000u, 4);  // black
    PutLe(out, 0x00FFFFFFu, 4);  // white
    // Both masks start as zeros, so the loop only sets bits and the row padding stays 0.
    const size_t xorAt = out.size();
    out.resize(xorAt + 2 * maskBytes, 0);
    for (LONG y = 0; y < picture.height; ++y)
        for (LONG x = 0; x < picture.width; ++x) {
            const auto p = static_cast<BYTE>(picture.At(x, y));
            // Same row flip and bit order as MaskBit; the two must change together.
            const size_t at = static_cast<size_t>(picture.height - 1 - y) * rowBytes + static_cast<size_t>(x) / 8;
            const auto bit = static_cast<BYTE>(0x80 >> (x % 8));
            if (p & 1) out[xorAt + at] |= bit;
            if (p & 2) out[xorAt + maskBytes + at] |= bit;
        }
    return out;
}

CursorPicture ScaleCursorPicture(const CursorPicture& picture, LONG width, LONG height) {
    if (width == picture.width && height == picture.height) return picture;
    CursorPicture scaled;
    scaled.width = width;
    scaled.height = height;
    // Division rounds down, so a hot spot inside the old picture stays inside the new one: 31 of
    // 32 becomes 46 of 48.
    scaled.hotSpot = POINT{picture.hotSpot.x * width / picture.width, picture.hotSpot.y * height / picture.height};
    scaled.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) scaled.pixels.push_back(picture.At(x * picture.width / width, y * picture.height / height));
    return scaled;
}

HCURSOR LoadModuleCursor(HINSTANCE module, LPCSTR name, int width, int height, bool defaultSize, bool shared) {
    if (!module) return LoadCursorA(nullptr, name);
    if (!name || !IS_INTRESOURCE(name) || width < 0 || height < 0 || width > kCursorMaxSide || height > kCursorMaxSide) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    const auto bytes = FindModuleResource(module, RT_CURSOR_ID, id);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::optional<CursorPicture> picture = ReadCursorResource(*bytes);
    if (!picture) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // Each side is settled on its own: a 32 x 32 cursor asked for at 48 x 0 without defaultSize
    // becomes 48 x 32.
    const LONG w = width ? width : defaultSize ? GetSystemMetrics(SM_CXCURSOR) : picture->width;
    const LONG h = height ? height : defaultSize ? GetSystemMetrics(SM_CYCURSOR) : picture->height;
    // Built from the settled sizes, so asking for 0 or for the cursor's own size finds the same
    // shared entry.
    const auto key = std::make_tuple(module, id, w, h);
    Cursors& c = Registry();
    // Held from the search to the insertion, so two threads loading the same shared cursor get one
    // handle.
    std::lock_guard guard(c.lock);
    if (shared)
        if (auto it = c.shared.find(key); it != c.shared.end()) return it->second;
    auto loaded = std::make_shared<const CursorPicture>(ScaleCursorPicture(*picture, w, h));
    // Taken before the next line moves `loaded` away.
    const HCURSOR handle = HandleOf(loaded);
    c.byHandle[handle] = Loaded{std::move(loaded), shared};
    if (shared) c.shared[key] = handle;
    return handle;
}

std::shared_ptr<const CursorPicture> CursorPictureOf(HCURSOR cursor) {
    Cursors& c = Registry();
    std::lock_guard guard(c.lock);
    auto it = c.byHandle.find(cursor);
    // The copy keeps the picture alive for the caller even if the cursor is destroyed meanwhile.
    return it == c.byHandle.end() ? nullptr : it->second.picture;
}

}  // namespace tqwin

BOOL DestroyCursor(HCURSOR cursor) {
    if (tqwin::SystemCursorId(cursor)) return TRUE;  // the system's stay
    tqwin::Cursors& c = tqwin::Registry();
    std::lock_guard guard(c.lock);
    auto it = c.byHandle.find(cursor);
    if (it == c.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Destroying a shared cursor reports success but changes nothing; a second destroy of an
    // unshared one fails as an invalid handle.
    if (!it->second.shared) c.byHandle.erase(it);  // shared ones live as long as the process
    return TRUE;
}
