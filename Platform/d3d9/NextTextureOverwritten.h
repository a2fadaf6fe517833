// A promise of a texture's creator, for the pixel memory behind it: while one lives on a thread, the
// next texture the thread creates has the top-left width x height pixels of its level 0 written whole
// by its creator before anything reads them (or the texture is released unread). A reused pixel block
// then leaves them as it held them instead of zeroing them first. Only formats whose every bit is a
// channel take it: a decoder keeps the unused bits of the others.
#pragma once

#include <d3d9.h>

namespace tqd3d {

class NextTextureOverwritten {
public:
    NextTextureOverwritten(UINT width, UINT height);
    ~NextTextureOverwritten();
    NextTextureOverwritten(const NextTextureOverwritten&) = delete;
    NextTextureOverwritten& operator=(const NextTextureOverwritten&) = delete;

    // For level 0 of a texture being made on this thread: the promised pixels, taken once.
    static bool Take(D3DFORMAT format, UINT* width, UINT* height);

private:
    bool hadPrevious_;
    UINT previousWidth_, previousHeight_;
};

}  // namespace tqd3d
