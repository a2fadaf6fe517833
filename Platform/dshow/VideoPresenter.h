// Shows a movie frame in a rectangle of its owner window's client area, the rest black, through
// the window backend's present sink (what the device's Present feeds).
#pragma once

#include <windows.h>

#include "Platform/dshow/MovieSource.h"

#include <cstdint>
#include <vector>

namespace tqdshow {

class CVideoPresenter {
public:
    // rect: left, top, width, height in client coordinates.
    void Present(HWND owner, const RECT& rect, const SVideoFrame& frame);

private:
    std::vector<std::uint32_t> canvas_;
};

}  // namespace tqdshow
