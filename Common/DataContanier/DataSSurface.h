// A data container over a surface that describes itself as text.
#pragma once

#include <cstddef>

class CSurface;

class CDataSSurface {
public:
    explicit CDataSSurface(CSurface* surface = nullptr) : surface_(surface) {}
    virtual ~CDataSSurface() = default;

    // "w=%u, h=%u, mozaic=?" of the surface, bounded by size; false and "error" without a buffer.
    bool Describe(char* text, std::size_t size) const;
    // 68 for a surface that can describe itself; 0 without one or when its description fails.
    int GetCode() const;

    CSurface* GetSurface() const { return surface_; }

private:
    CSurface* surface_;  // not owned
};
