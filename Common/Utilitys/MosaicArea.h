// Mosaic regions of pictures: places to be covered when a small copy of the screen is made.
// CMosaicArea parses one "MOZ0" block of a picture; CEsMosaicArea holds the ellipse regions of a
// scene picture or of the whole screen and copies, moves, rotates, scales and clips them.
#pragma once

#include <windows.h>

#include <vector>

// Result codes of both classes.
enum EMosaicResult : DWORD {
    MOSAIC_OK = 0,
    MOSAIC_OUT_OF_MEMORY = 2,
    MOSAIC_BAD_ARGUMENT = 3,
    MOSAIC_BAD_TAG = 5,        // bad tag, or a shape type other than 0 and 1
    MOSAIC_BAD_DATA = 6,       // bad count, CRC mismatch or bad shape
    MOSAIC_SHORT_READ = 7,
    MOSAIC_NOT_CREATED = 11,
    MOSAIC_BAD_SEEK = 12,
    MOSAIC_TOO_MANY = 15,
};

enum : BYTE {
    MOSAIC_ELLIPSE = 0,    // centre x, centre y, radius x, radius y
    MOSAIC_RECTANGLE = 1,  // left, top, width, height
};

inline constexpr DWORD kMosaicMaxShapes = 1024;

struct SMosaicShape {
    BYTE type;
    LONG data[4];
};

// The stream form of a "MOZ0" block: read returns 7 when fewer bytes remain, seek 12 for a position
// at or beyond the end; tell is required and not used.
using MosaicReadCallback = DWORD (*)(void* buffer, DWORD length, void* source);
using MosaicSeekCallback = DWORD (*)(DWORD position, void* source);
using MosaicTellCallback = DWORD (*)(DWORD* position, void* source);

class CMosaicArea {
public:
    virtual ~CMosaicArea() = default;

    DWORD ParseFromMemory(const void* data, DWORD size);
    // The block starts at `base` of the file; data offsets count from there.
    DWORD ParseFromFile(HANDLE file, ULONGLONG base);
    DWORD Parse(MosaicReadCallback read, MosaicSeekCallback seek, MosaicTellCallback tell, void* source);
    // data: the shape's four values; width and height must be above 0.
    DWORD AddShape(BYTE type, const LONG (&data)[4]);
    void Clear() { m_shapes.clear(); }
    const std::vector<SMosaicShape>& Shapes() const { return m_shapes; }

private:
    std::vector<SMosaicShape> m_shapes;
};

struct SMosaicRegion {
    BYTE type;
    LONG x;
    LONG y;
    LONG radiusX;
    LONG radiusY;
    float angle;  // radians
};

class CEsMosaicArea {
public:
    virtual ~CEsMosaicArea() { Free(); }

    DWORD Create(LONG capacity, LONG width, LONG height);
    DWORD SetSize(LONG width, LONG height);
    // Appends a copy unless the region lies completely outside the area (then dropped, 0).
    DWORD Add(const SMosaicRegion* region);
    bool IsEmpty() const { return !m_created || m_regions.empty(); }
    void Clear();
    void Free();
    // Clears, then adds the other area's regions that are not outside the clip (null: no clip).
    DWORD CopyFrom(const CEsMosaicArea* other, const RECT* clip);
    // Add the other area's ellipse regions moved by (dx, dy), or scaled, rotated about the pivot and moved.
    bool AddOffset(const CEsMosaicArea* other, const RECT* clip, LONG dx, LONG dy);
    bool AddTransformed(const CEsMosaicArea* other, const RECT* clip, LONG dx, LONG dy, float pivotX, float pivotY,
                        float scaleX, float scaleY, float angle);
    // Clears, then adds every shape of a parsed block as a region with angle 0.
    DWORD SetFromMosaicArea(const CMosaicArea& area, const RECT* clip);
    DWORD AddFromMosaicArea(const CMosaicArea& area, const RECT* clip);

    const std::vector<SMosaicRegion>& Regions() const { return m_regions; }
    LONG GetWidth() const { return m_width; }
    LONG GetHeight() const { return m_height; }

private:
    // Regions in insertion order; the reserved room stands for the free nodes, so that rebuilding
    // the regions every frame does not allocate once it has grown to the area's use.
    std::vector<SMosaicRegion> m_regions;
    std::size_t m_capacity = 0;
    bool m_created = false;
    LONG m_width = 0;
    LONG m_height = 0;
};

// Bounds of a shape moved by (ox, oy): ellipse (ox+a-c, oy+b-d, ox+a+c, oy+b+d), rectangle
// (ox+a, oy+b, ox+a+c, oy+b+d), any other type (0, 0, 0, 0).
RECT GetMosaicShapeBounds(BYTE type, const LONG (&data)[4], LONG ox = 0, LONG oy = 0);
