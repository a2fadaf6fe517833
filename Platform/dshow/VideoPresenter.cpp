/*
 * Draws each movie frame into a canvas the size of the window's client area and hands that canvas
 * to the present sink. The canvas starts black, then the frame is copied or scaled into the part
 * of the rectangle that lies inside the client area. The canvas is a member so that its memory can
 * be reused from frame to frame.
 */
#include "Platform/dshow/VideoPresenter.h"

#include "Platform/d3d9/D3D9Debug.h"

#include <algorithm>
#include <cstring>

namespace tqdshow {

void CVideoPresenter::Present(HWND owner, const RECT& rect, const SVideoFrame& frame) {
    const LONG rw = rect.right, rh = rect.bottom;  // width and height
    RECT client{};
    int cw = 0, ch = 0;
    if (owner && GetClientRect(owner, &client)) {
        cw = client.right - client.left;
        ch = client.bottom - client.top;
    }
    // Without a window or a usable client area, the canvas reaches to the rectangle's far edge or
    // the frame's own size, whichever is larger.
    if (cw <= 0 || ch <= 0) {
        cw = std::max<LONG>(rect.left + rw, frame.width);
        ch = std::max<LONG>(rect.top + rh, frame.height);
    }
    if (cw <= 0 || ch <= 0 || frame.width <= 0 || frame.height <= 0) return;
    canvas_.assign(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0xFF000000u);
    // Frames come at the rectangle's size; one made before the rectangle changed is scaled here.
    const int dw = rw > 0 ? rw : frame.width, dh = rh > 0 ? rh : frame.height;
    const int x0 = std::max<int>(0, rect.left), x1 = std::min<int>(cw, rect.left + dw);
    const int y0 = std::max<int>(0, rect.top), y1 = std::min<int>(ch, rect.top + dh);
    const bool same = dw == frame.width && dh == frame.height;
    for (int y = y0; y < y1; ++y) {
        // Nearest-row scaling: a 240-row frame shown 480 high reads row 50 for rectangle rows 100
        // and 101. The product is 64-bit so that it cannot overflow before the division.
        const int sy = same ? y - rect.top : static_cast<int>(static_cast<long long>(y - rect.top) * frame.height / dh);
        const std::uint32_t* src = frame.pixels.data() + static_cast<size_t>(sy) * frame.width;
        std::uint32_t* dst = canvas_.data() + static_cast<size_t>(y) * cw;
        if (same) {
            std::memcpy(dst + x0, src + (x0 - rect.left), static_cast<size_t>(x1 - x0) * 4);
        } else {
            for (int x = x0; x < x1; ++x)
                dst[x] = src[static_cast<long long>(x - rect.left) * frame.width / dw];
        }
    }
    tqd3d::PresentFrame out{canvas_.data(), cw * 4, cw, ch, D3DFMT_X8R8G8B8, owner, nullptr, nullptr};
    tqd3d::DeliverFrame(out);
}

}  // namespace tqdshow
