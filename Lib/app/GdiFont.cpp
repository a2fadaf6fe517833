/*
 * Owns one GDI font; Create drops the old one first, so failure leaves the holder empty. The font
 * must not be selected into a device context when released.
 */
#include "Lib/app/GdiFont.h"

bool CGdiFont::Create(int height, const char* faceName, int weight) {
    Release();
    font_ = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN | FIXED_PITCH, faceName);
    if (!font_) return false;
    pitch_ = height + 1;
    height_ = height;
    return true;
}

void CGdiFont::Release() {
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    pitch_ = 0;
    height_ = 0;
}
