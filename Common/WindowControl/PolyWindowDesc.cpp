/*
 * Decodes the frame descriptors and point lists of layout files. Each coordinate passes through
 * the clamp in ReadLayoutValue, so 40000 becomes 32768, while a part's flags word is taken whole
 * because it is a bit field. The readers do not check the remaining length; callers do that first.
 */
#include "Common/WindowControl/PolyWindowDesc.h"

#include <algorithm>

#include "Common/ScenarioControl/CdReader3.h"

std::int32_t ReadLayoutValue(CCdReader31& cursor) {
    return std::clamp(static_cast<std::int32_t>(cursor.ReadNext()), -kLayoutValueLimit, kLayoutValueLimit);
}

namespace {
std::int32_t Next(CCdReader31& c) { return ReadLayoutValue(c); }
}  // namespace

void ReadRcLayout(CCdReader31& cursor, SPolyWindowDesc& desc) {
    for (std::int32_t& v : desc.slices) v = Next(cursor);
    for (SPolyWindowPart& p : desc.parts) {
        p.sourceX = Next(cursor);
        p.sourceY = Next(cursor);
        p.flags = cursor.ReadNext();
    }
    desc.minWidth = Next(cursor);
    desc.minHeight = Next(cursor);
    desc.maxWidth = Next(cursor);
    desc.maxHeight = Next(cursor);
    for (std::int32_t& v : desc.inset) v = Next(cursor);
}

void ReadRcPointList(CCdReader31& cursor, POINT* points, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        points[i].x = Next(cursor);
        points[i].y = Next(cursor);
    }
}
