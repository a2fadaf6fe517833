/*
 * Answers two questions about a borrowed surface: its size as bounded text, and a fixed code given
 * only after the surface has managed to fill in its Direct3D description.
 */
#include "Common/DataContanier/DataSSurface.h"

#include <cstdio>

#include "Common/DirectGraphics/Surface.h"
#include "Lib/app/TraceLog.h"

bool CDataSSurface::Describe(char* text, std::size_t size) const {
    if (!text) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    std::snprintf(text, size, "w=%u, h=%u, mozaic=?", surface_->GetWidth(), surface_->GetHeight());
    return true;
}

int CDataSSurface::GetCode() const {
    if (!surface_) return 0;
    D3DSURFACE_DESC desc{};
    if (FAILED(surface_->GetDesc(&desc))) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    return 68;
}
