/*
 * Fills a disc in an 8-bit image: FillCircleSpans computes the half-width of each row, and
 * FillDiscInImage mirrors those rows about cy and clips them to the image.
 */
#include "Common/EffectControl/Geometric/DiscFill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Lib/app/TraceLog.h"

// One octant fills both halves of the table; the maximum keeps the widest value when y stays put,
// so r = 3 gives 3, 3, 2, 1.
void FillCircleSpans(LONG r, LONG* h) {
    std::fill(h, h + r + 1, 0);
    LONG d = 3 - 2 * r, x = 0, y = r;
    while (y >= x) {
        h[x] = std::max(h[x], y);
        h[y] = std::max(h[y], x);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
}

bool FillDiscInImage(const SImage8* image, LONG cx, LONG cy, LONG radius, BYTE value, LONG* spanBuffer) {
    if (!image || !image->pixels) return false;
    const LONG r = radius < 0 ? -radius : radius;
    if (r == 0) return true;
    std::vector<LONG> own;
    LONG* h = spanBuffer;
    if (!h) {
        try {
            own.resize(static_cast<std::size_t>(r) + 1);
        } catch (const std::bad_alloc&) {
            Trace(TQ_HERE, kLogError, "error");
            return true;
        }
        h = own.data();
    }
    FillCircleSpans(r, h);
    const auto fill = [&](LONG row, LONG left, LONG right) {
        if (row < 0 || row >= image->height) return;
        std::memset(image->pixels + static_cast<std::ptrdiff_t>(row) * image->pitch + left, value,
                    static_cast<std::size_t>(right - left + 1));
    };
    // Row pairs cy + k - 1 and cy - k give 2r rows, and h[0] is unused. A span clipped to a single
    // column is skipped.
    for (LONG k = 1; k <= r; ++k) {
        const LONG left = std::clamp<LONG>(cx - h[k], 0, image->width - 1);
        const LONG right = std::clamp<LONG>(cx + h[k], 0, image->width - 1);
        if (left >= right) continue;
        fill(cy + k - 1, left, right);
        fill(cy - k, left, right);
    }
    return true;
}
