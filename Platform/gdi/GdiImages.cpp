// Bitmaps and icons of a module: PNG resources decoded into 32-bit pixels.
#include "Platform/gdi/GdiObjects.h"
#include "Platform/win32/CursorResource.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/WinModule.h"

#include <png.h>

#include <cstring>

namespace tqgdi {
namespace {

constexpr png_uint_32 kMaxEdge = 16384;
constexpr size_t kMaxChunkBytes = 8u << 20;

// libpng's simplified reader takes a chunk past its malloc limit as a warning and allocates it
// anyway (2 GiB for a text chunk of length 2^31 - 1): the chunks before the pixels are looked at first.
bool ChunksBeforePixelsFit(const unsigned char* png, size_t size) {
    for (size_t at = 8; at + 8 <= size;) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(png + at + 4, "IDAT", 4) == 0) return true;
        if (length > kMaxChunkBytes) return false;
        at += length + 12;
    }
    return true;
}

std::shared_ptr<ImageObject> LoadPngResource(HINSTANCE module, LPCSTR name, unsigned type, bool icon) {
    if (!module || !name || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto bytes = tqwin::FindModuleResource(module, type, static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const unsigned char* png = bytes->data();
    const size_t size = bytes->size();
    if (!ChunksBeforePixelsFit(png, size)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png, size)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The header alone sizes the pixel buffer (libpng lets an edge reach a million, and
    // PNG_IMAGE_SIZE wraps in 32 bits): pictures are bounded as the program's other PNGs are.
    if (image.width > kMaxEdge || image.height > kMaxEdge) {
        png_image_free(&image);
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;
    auto object = std::make_shared<ImageObject>(icon);
    object->width = static_cast<LONG>(image.width);
    object->height = static_cast<LONG>(image.height);
    object->pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, object->pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return object;
}

}  // namespace
}  // namespace tqgdi

using namespace tqgdi;

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
    auto image = LoadPngResource(module, name, RT_BITMAP_ID, false);
    return image ? static_cast<HBITMAP>(RegisterObject(std::move(image))) : nullptr;
}

HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags) {
    if (type == IMAGE_CURSOR)
        return tqwin::LoadModuleCursor(module, name, width, height, (flags & LR_DEFAULTSIZE) != 0,
                                       (flags & LR_SHARED) != 0);
    if (type != IMAGE_ICON && type != IMAGE_BITMAP) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    bool icon = type == IMAGE_ICON;
    auto image = LoadPngResource(module, name, icon ? RT_ICON_ID : RT_BITMAP_ID, icon);
    return image ? RegisterObject(std::move(image)) : nullptr;
}

BOOL DestroyIcon(HICON icon) { return UnregisterObject(icon, ImageObject::kIconType) ? TRUE : FALSE; }
