// A holder of one GDI font (Shift-JIS, fixed pitch) with its line pitch.
#pragma once

#include <windows.h>

class CGdiFont {
public:
    CGdiFont() = default;
    ~CGdiFont() { Release(); }
    CGdiFont(const CGdiFont&) = delete;
    CGdiFont& operator=(const CGdiFont&) = delete;

    // Replaces any previous font; false (and empty) when the font cannot be made.
    bool Create(int height, const char* faceName, int weight);
    void Release();

    HFONT GetFont() const { return font_; }
    int GetPitch() const { return pitch_; }
    int GetHeight() const { return height_; }

private:
    HFONT font_ = nullptr;
    int pitch_ = 0;  // height + 1
    int height_ = 0;
};
