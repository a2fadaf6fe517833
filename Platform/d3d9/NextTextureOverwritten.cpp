/*
 * Keeps one promise per thread: the constructor opens it, Take uses it up, and the destructor puts
 * back whatever the constructor found, so nested scopes restore the outer promise.
 */
#include "Platform/d3d9/NextTextureOverwritten.h"

namespace tqd3d {

namespace {

struct Promise {
    bool open = false;
    UINT width = 0, height = 0;
};
thread_local Promise t_promise;

bool EveryBitAChannel(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4;
}

}  // namespace

NextTextureOverwritten::NextTextureOverwritten(UINT width, UINT height)
    : hadPrevious_(t_promise.open), previousWidth_(t_promise.width), previousHeight_(t_promise.height) {
    t_promise = {true, width, height};
}

NextTextureOverwritten::~NextTextureOverwritten() { t_promise = {hadPrevious_, previousWidth_, previousHeight_}; }

bool NextTextureOverwritten::Take(D3DFORMAT format, UINT* width, UINT* height) {
    if (!t_promise.open) return false;
    // Closed before the format is checked: a texture that cannot use the promise still consumes
    // it, and the outputs stay unwritten.
    t_promise.open = false;
    if (!EveryBitAChannel(format) || t_promise.width == 0 || t_promise.height == 0) return false;
    *width = t_promise.width;
    *height = t_promise.height;
    return true;
}

}  // namespace tqd3d
