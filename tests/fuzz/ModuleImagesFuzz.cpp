// A module's bitmap and icon resources (PNG files, as the data-path library supplies the boot
// dialog's picture and the window icon): the first byte chooses LoadBitmapA or LoadImageA(IMAGE_ICON),
// the rest is the resource this program's own `tq_resource` hands out.
#include <windows.h>

#include "datapath/ResourcePng.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

FuzzInput g_resource;

FuzzBytes Picture(int width, int height, bool alpha) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * (alpha ? 4 : 3)));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
    const std::vector<unsigned char> png = tqdatapath::EncodePng(width, height, alpha, pixels);
    return FuzzBytes(png.begin(), png.end());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tq_resource(unsigned type, unsigned id, const unsigned char** data,
                                                                  unsigned* size) {
    if (!data || !size || (type != RT_BITMAP_ID && type != RT_ICON_ID) || id != 1) return 0;
    *data = g_resource.data();
    *size = static_cast<unsigned>(g_resource.size());
    return 1;
}

void FuzzOne(FuzzInput input) {
    const auto [which, data] = FuzzChoose(input, 2);
    g_resource = data;
    HINSTANCE self = GetModuleHandleA(nullptr);
    HANDLE image = which == 0 ? LoadBitmapA(self, MAKEINTRESOURCEA(1))
                              : LoadImageA(self, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR);
    g_resource = {};
    if (!image) return;
    BITMAP bitmap{};
    GetObjectA(image, sizeof bitmap, &bitmap);
    if (which == 0) DeleteObject(image);
    else DestroyIcon(static_cast<HICON>(image));
}

std::vector<FuzzSeed> FuzzSeeds() {
    return {{"bitmap-boot", FuzzPrefixed(0, FuzzBytes(tqdatapath::BootPicturePng().begin(), tqdatapath::BootPicturePng().end()))},
            {"bitmap-rgb-7x3", FuzzPrefixed(0, Picture(7, 3, false))},
            {"icon", FuzzPrefixed(1, FuzzBytes(tqdatapath::IconPng().begin(), tqdatapath::IconPng().end()))},
            {"icon-rgba-5x9", FuzzPrefixed(1, Picture(5, 9, true))}};
}
