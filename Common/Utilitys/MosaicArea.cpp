/*
 * Reads blocks of mosaic shapes and keeps lists of regions derived from them. Memory and file
 * sources sit behind the same read, seek and tell callbacks, so a single parser checks and decodes
 * both. The parsed shapes then pass into a region list, where they meet an optional clip rectangle
 * and the bounds of the area before they are stored. Region lists can also be filled from one
 * another, unchanged, shifted, or scaled and rotated. An area takes regions only between Create
 * and Free.
 */
#include "Common/Utilitys/MosaicArea.h"

#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

struct SMemorySource {
    const BYTE* begin;
    DWORD cursor;
    DWORD size;
};

DWORD MemoryRead(void* buffer, DWORD length, void* source) {
    auto* s = static_cast<SMemorySource*>(source);
    // The subtraction cannot wrap, because seeks stop below size and reads advance only by what
    // remains. With size 24 and cursor 20, a 7-byte read is refused and the cursor stays at 20.
    if (s->size - s->cursor < length) return MOSAIC_SHORT_READ;
    std::memcpy(buffer, s->begin + s->cursor, length);
    s->cursor += length;
    return MOSAIC_OK;
}

DWORD MemorySeek(DWORD position, void* source) {
    auto* s = static_cast<SMemorySource*>(source);
    if (position >= s->size) return MOSAIC_BAD_SEEK;
    s->cursor = position;
    return MOSAIC_OK;
}

DWORD MemoryTell(DWORD* position, void* source) {
    *position = static_cast<SMemorySource*>(source)->cursor;
    return MOSAIC_OK;
}

struct SFileSource {
    HANDLE file;
    ULONGLONG base;
};

DWORD FileRead(void* buffer, DWORD length, void* source) {
    DWORD got = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes, so the count has to be
    // compared as well.
    if (!ReadFile(static_cast<SFileSource*>(source)->file, buffer, length, &got, nullptr) || got < length)
        return MOSAIC_SHORT_READ;
    return MOSAIC_OK;
}

// Like the memory source, a position at or beyond the end is refused here rather than by the next read.
DWORD FileSeek(DWORD position, void* source) {
    const auto* s = static_cast<SFileSource*>(source);
    ULONGLONG size = 0;
    // The size is compared with base before the subtraction, which is unsigned and would wrap
    // otherwise. With base 100 and a size of 150, positions 0 to 49 are accepted.
    if (FAILED(GetFileSize64(s->file, &size)) || size <= s->base || position >= size - s->base)
        return MOSAIC_BAD_SEEK;
    const auto at = static_cast<LONGLONG>(s->base + position);
    if (FAILED(SeekFileHandle(s->file, &at, FILE_BEGIN))) return MOSAIC_BAD_SEEK;
    return MOSAIC_OK;
}

DWORD FileTell(DWORD* position, void* source) {
    const auto* s = static_cast<SFileSource*>(source);
    ULONGLONG at = 0;
    // Positions are reported relative to base, so one before base or more than 32 bits past it has
    // no valid value.
    if (FAILED(GetFilePosition64(s->file, &at)) || at < s->base || at - s->base > 0xFFFFFFFFull) return MOSAIC_BAD_SEEK;
    *position = static_cast<DWORD>(at - s->base);
    return MOSAIC_OK;
}

// Each byte is widened to DWORD before its shift, so the top byte never shifts into a sign bit.
// The bytes FE FF FF FF give -2.
LONG Le32(const BYTE* p) { return static_cast<LONG>(DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24); }

// For a rectangle the two radius fields carry width and height, so the four values fit the shape
// layout for either type.
RECT RegionBounds(const SMosaicRegion& r) {
    const LONG data[4] = {r.x, r.y, r.radiusX, r.radiusY};
    return GetMosaicShapeBounds(r.type, data);
}

bool OutsideClip(const SMosaicRegion& r, const RECT* clip) {
    if (!clip) return false;
    const RECT b = RegionBounds(r);
    return b.left >= clip->right || b.right < clip->left || b.top >= clip->bottom || b.bottom < clip->top;
}

}  // namespace

// The values 50, 40, 10, 5 give (40, 35, 60, 45) as an ellipse but (50, 40, 60, 45) as a
// rectangle.
RECT GetMosaicShapeBounds(BYTE type, const LONG (&d)[4], LONG ox, LONG oy) {
    switch (type) {
    case MOSAIC_ELLIPSE: return RECT{ox + d[0] - d[2], oy + d[1] - d[3], ox + d[0] + d[2], oy + d[1] + d[3]};
    case MOSAIC_RECTANGLE: return RECT{ox + d[0], oy + d[1], ox + d[0] + d[2], oy + d[1] + d[3]};
    default: return RECT{0, 0, 0, 0};
    }
}

// --- CMosaicArea ---

DWORD CMosaicArea::ParseFromMemory(const void* data, DWORD size) {
    if (!data) return MOSAIC_BAD_ARGUMENT;
    SMemorySource source{static_cast<const BYTE*>(data), 0, size};
    return Parse(MemoryRead, MemorySeek, MemoryTell, &source);
}

DWORD CMosaicArea::ParseFromFile(HANDLE file, ULONGLONG base) {
    // The seek takes a signed 64-bit offset, so a larger base is refused before the cast. Shapes
    // from an earlier parse survive this return, but not a failed seek, which comes after Clear.
    if (!file || file == INVALID_HANDLE_VALUE || base > static_cast<ULONGLONG>(INT64_MAX)) return MOSAIC_BAD_ARGUMENT;
    Clear();
    const auto at = static_cast<LONGLONG>(base);
    if (FAILED(SeekFileHandle(file, &at, FILE_BEGIN))) return MOSAIC_BAD_SEEK;
    SFileSource source{file, base};
    return Parse(FileRead, FileSeek, FileTell, &source);
}

// Every check runs before the list is touched, so a refused shape leaves the earlier ones as they
// were. The size check covers the radii of ellipses too.
DWORD CMosaicArea::AddShape(BYTE type, const LONG (&data)[4]) {
    if (type > MOSAIC_RECTANGLE) return MOSAIC_BAD_TAG;
    if (data[2] <= 0 || data[3] <= 0) return MOSAIC_BAD_DATA;
    if (m_shapes.size() >= kMosaicMaxShapes) return MOSAIC_TOO_MANY;
    try {
        SMosaicShape s{type, {data[0], data[1], data[2], data[3]}};
        m_shapes.push_back(s);
    } catch (const std::bad_alloc&) {
        return MOSAIC_OUT_OF_MEMORY;
    }
    return MOSAIC_OK;
}

DWORD CMosaicArea::Parse(MosaicReadCallback read, MosaicSeekCallback seek, MosaicTellCallback tell, void* source) {
    if (!read || !seek || !tell) return MOSAIC_BAD_ARGUMENT;
    Clear();
    struct Entry {
        BYTE type;
        DWORD offset;
        WORD crc;
    };
    std::vector<Entry> entries;
    // All the steps run inside this lambda so that every failure leaves through one place, where
    // the shapes added so far are dropped. Callers get the whole block or an empty list.
    auto run = [&]() -> DWORD {
        WORD crc = 0;
        BYTE head[8];
        if (DWORD r = read(head, sizeof head, source)) return r;
        Crc16Update(head, sizeof head, &crc);
        if (std::memcmp(head, "MOZ0", 4) != 0) return MOSAIC_BAD_TAG;
        const DWORD count = static_cast<DWORD>(Le32(head + 4));
        // The count is compared as unsigned, so a negative value in the data becomes huge and
        // fails here, before any memory is reserved for it.
        if (count > kMosaicMaxShapes) return MOSAIC_BAD_DATA;
        try {
            entries.reserve(count);
        } catch (const std::bad_alloc&) {
            return MOSAIC_OUT_OF_MEMORY;
        }
        for (DWORD i = 0; i < count; ++i) {
            BYTE e[7];
            if (DWORD r = read(e, sizeof e, source)) return r;
            Crc16Update(e, sizeof e, &crc);
            if (e[0] > MOSAIC_RECTANGLE) return MOSAIC_BAD_DATA;
            // The room reserved above holds all entries, so this cannot allocate or throw outside
            // the try block.
            entries.push_back(Entry{e[0], static_cast<DWORD>(Le32(e + 1)), ReadBigEndian16(e + 5)});
        }
        BYTE stored[2];
        if (DWORD r = read(stored, sizeof stored, source)) return r;
        // The checksum runs on over its own two stored bytes, and an intact table must end at 0.
        // For two shapes the table takes 8 + 2 * 7 + 2 = 24 bytes.
        if (Crc16Update(stored, sizeof stored, &crc) != 0) return MOSAIC_BAD_DATA;
        // Shape data is fetched only after the whole table has been read and checked, because each
        // seek moves the source away from the table.
        for (const Entry& e : entries) {
            if (DWORD r = seek(e.offset, source)) return r;
            BYTE data[16];
            if (DWORD r = read(data, sizeof data, source)) return r;
            // The xor is 0 when the data's checksum equals the one in its table entry.
            if (Crc16Damaged(Crc16Update(data, sizeof data, nullptr) ^ e.crc)) return MOSAIC_BAD_DATA;
            const LONG values[4] = {Le32(data), Le32(data + 4), Le32(data + 8), Le32(data + 12)};
            if (DWORD r = AddShape(e.type, values)) return r;
        }
        return MOSAIC_OK;
    };
    const DWORD r = run();
    if (r != MOSAIC_OK) Clear();
    return r;
}

// --- CEsMosaicArea ---

DWORD CEsMosaicArea::Create(LONG capacity, LONG width, LONG height) {
    Free();
    if (capacity < 0 || width < 0 || height < 0) return TraceRet(MOSAIC_BAD_ARGUMENT, TQ_HERE, kLogError, "error");
    try {
        m_regions.reserve(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        return TraceRet(MOSAIC_OUT_OF_MEMORY, TQ_HERE, kLogError, "error");
    }
    m_capacity = static_cast<std::size_t>(capacity);
    m_created = true;
    m_width = width;
    m_height = height;
    return MOSAIC_OK;
}

// Regions already stored are not tested again; the new size applies to later calls of Add.
DWORD CEsMosaicArea::SetSize(LONG width, LONG height) {
    if (width < 0 || height < 0) return TraceRet(MOSAIC_BAD_ARGUMENT, TQ_HERE, kLogError, "error");
    m_width = width;
    m_height = height;
    return MOSAIC_OK;
}

DWORD CEsMosaicArea::Add(const SMosaicRegion* region) {
    if (!region) return TraceRet(MOSAIC_BAD_ARGUMENT, TQ_HERE, kLogError, "error");
    if (!m_created) return TraceRet(MOSAIC_NOT_CREATED, TQ_HERE, kLogError, "error");
    const RECT b = RegionBounds(*region);
    // A dropped region still returns MOSAIC_OK, so callers cannot tell it from a stored one. A
    // shape of unknown type has bounds of all zeros and is dropped here too.
    if (b.right <= 0 || b.left > m_width || b.bottom <= 0 || b.top > m_height) return MOSAIC_OK;
    try {
        m_regions.push_back(*region);
    } catch (const std::bad_alloc&) {
        return TraceRet(MOSAIC_OUT_OF_MEMORY, TQ_HERE, kLogError, "error");
    }
    return MOSAIC_OK;
}

void CEsMosaicArea::Clear() {
    m_regions.clear();
    // Nodes beyond the area's capacity are given back, as the free stack would delete them.
    if (m_regions.capacity() > m_capacity) {
        std::vector<SMosaicRegion>().swap(m_regions);
        // Reserving again lets the area take its planned number of regions without another
        // allocation.
        m_regions.reserve(m_capacity);
    }
}

void CEsMosaicArea::Free() {
    // Swapping with an empty vector releases the memory, which clear() alone would keep.
    std::vector<SMosaicRegion>().swap(m_regions);
    m_capacity = 0;
    m_created = false;
}

DWORD CEsMosaicArea::CopyFrom(const CEsMosaicArea* other, const RECT* clip) {
    // Copying from itself is refused because Clear would empty the source before it is read.
    if (!other || other == this) return TraceRet(MOSAIC_BAD_ARGUMENT, TQ_HERE, kLogError, "error");
    Clear();
    for (const SMosaicRegion& r : other->m_regions) {
        if (OutsideClip(r, clip)) continue;
        if (DWORD code = Add(&r)) return code;
    }
    return MOSAIC_OK;
}

bool CEsMosaicArea::AddOffset(const CEsMosaicArea* other, const RECT* clip, LONG dx, LONG dy) {
    if (!other) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    for (const SMosaicRegion& src : other->m_regions) {
        if (src.type != MOSAIC_ELLIPSE) continue;
        SMosaicRegion r = src;
        r.x += dx;
        r.y += dy;
        // The clip is tested against the moved position, so dx and dy must already be applied.
        // Regions already in the area stay.
        if (OutsideClip(r, clip)) continue;
        if (Add(&r) != MOSAIC_OK) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    return true;
}

bool CEsMosaicArea::AddTransformed(const CEsMosaicArea* other, const RECT* clip, LONG dx, LONG dy, float pivotX,
                                   float pivotY, float scaleX, float scaleY, float angle) {
    if (!other) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    // Both radii grow by the larger scale, so uneven scaling keeps the proportions of the ellipse.
    // With scales 2 and 1, radii 5 and 3 become 10 and 6.
    const float radiusScale = std::max(scaleX, scaleY);
    for (const SMosaicRegion& src : other->m_regions) {
        if (src.type != MOSAIC_ELLIPSE) continue;
        // Scaling comes before rotation, both relative to the pivot. With pivot (100, 100), scale
        // 2 and a quarter turn, the centre (110, 100) gives l = 20 and m = 0, turns to (0, 20) and
        // lands at (100, 120) plus dx and dy.
        const float l = (static_cast<float>(src.x) - pivotX) * scaleX;
        const float m = (static_cast<float>(src.y) - pivotY) * scaleY;
        const LONG rx = static_cast<LONG>(l * c - m * s);
        const LONG ry = static_cast<LONG>(l * s + m * c);
        SMosaicRegion r = src;
        r.x = dx + static_cast<LONG>(pivotX) + rx;
        r.y = dy + static_cast<LONG>(pivotY) + ry;
        r.radiusX = static_cast<LONG>(static_cast<float>(src.radiusX) * radiusScale);
        r.radiusY = static_cast<LONG>(static_cast<float>(src.radiusY) * radiusScale);
        r.angle = src.angle + angle;
        if (OutsideClip(r, clip)) continue;
        if (Add(&r) != MOSAIC_OK) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    return true;
}

DWORD CEsMosaicArea::SetFromMosaicArea(const CMosaicArea& area, const RECT* clip) {
    Clear();
    return AddFromMosaicArea(area, clip);
}

DWORD CEsMosaicArea::AddFromMosaicArea(const CMosaicArea& area, const RECT* clip) {
    for (const SMosaicShape& shape : area.Shapes()) {
        const SMosaicRegion r{shape.type, shape.data[0], shape.data[1], shape.data[2], shape.data[3], 0.0f};
        if (OutsideClip(r, clip)) continue;
        // An error stops the loop, and the regions added before it remain in the area.
        if (DWORD code = Add(&r)) return code;
    }
    return MOSAIC_OK;
}
