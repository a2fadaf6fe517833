/*
 * Draws text, frames, lines, bitmaps and cursors with GDI calls and checks the pixels they leave.
 * Most tests paint through a Canvas, whose DC writes straight into an array that the test then
 * reads, either one pixel at a time or as the box around everything that changed. Pixels read back
 * have red in the high byte, while COLORREF values made with RGB have it in the low byte. The DC
 * points into the canvas memory and must be gone before that memory is.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "Platform/gdi/GdiObjects.h"

namespace {

// A white 32-bit canvas with a DC over it and a 16-pixel gothic font selected.
struct Canvas {
    int width, height;
    std::vector<DWORD> pixels;
    HDC dc;
    HFONT font;
    // The array gets its full size here and is not resized later, since the DC keeps its address.
    // Filling it in place, as the cursor test does, is fine.
    Canvas(int w = 96, int h = 40) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0xFFFFFFFFu) {
        dc = tqgdi::CreateSurfaceDC(pixels.data(), w * 4, w, h, tqgdi::PixelLayout::Argb32);
        font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ ゴシック");
        SelectObject(dc, font);
    }
    ~Canvas() {
        // The DC goes first: the font is still selected in it, and it still points at the pixels,
        // which are freed after this body.
        tqgdi::DeleteSurfaceDC(dc);
        DeleteObject(font);
    }
    // The top byte is masked off, so checks compare colour alone. Coordinates are not checked
    // against the canvas.
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF; }
    // The box of every pixel that is not `background`; empty (right <= left) when there is none.
    RECT Ink(DWORD background = 0xFFFFFF) const {
        // Starts inside out, so the first pixel found sets all four edges. Right and bottom are
        // exclusive: one pixel at (3, 4) gives {3, 4, 4, 5}. A blank canvas keeps right and bottom
        // at 0.
        RECT r{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

TEST(GdiText, TextOutInksInsideItsCellInTheTextColour) {
    Canvas c;
    SIZE extent{};
    // The length is in bytes: two for the full-width character and one for the letter. TextOutA
    // below gets -1 and finds the end itself.
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "あA", 3, &extent));
    EXPECT_EQ(extent.cy, 16);
    EXPECT_GT(extent.cx, 16);  // a full-width and a half-width character
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(255, 0, 0));
    ASSERT_TRUE(TextOutA(c.dc, 10, 5, "あA", -1));
    const RECT ink = c.Ink();
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + extent.cx);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, 5 + extent.cy);
    // Grey levels blend red into white: green and blue fall together, red stays full.
    bool solid = false;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x) {
            const DWORD p = c.At(x, y);
            EXPECT_EQ(p >> 16 & 0xFF, 0xFFu);
            EXPECT_EQ(p >> 8 & 0xFF, p & 0xFF);
            // At least one pixel must be fully covered, so that text drawn too faintly throughout
            // does not pass.
            solid |= p == 0xFF0000;
        }
    EXPECT_TRUE(solid);
}

TEST(GdiText, OpaqueModeFillsTheCellWithTheBackgroundColour) {
    Canvas c;
    SetBkColor(c.dc, RGB(0, 0, 255));
    // Spaces have no ink of their own, so all that shows is the filled cell. The background mode
    // is left at its default, which is opaque.
    TextOutA(c.dc, 0, 0, "  ", 2);
    SIZE extent{};
    GetTextExtentPoint32A(c.dc, "  ", 2, &extent);
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.right, extent.cx);
    EXPECT_EQ(ink.bottom, 16);
    // RGB(0, 0, 255) is 0xFF0000 as a COLORREF but 0x0000FF as a pixel.
    EXPECT_EQ(c.At(0, 0), 0x0000FFu);
}

TEST(GdiText, DrawTextPlacesMeasuresAndClips) {
    {
        Canvas c;
        SetBkMode(c.dc, TRANSPARENT);
        RECT r{0, 0, 96, 40};
        // Two characters of 16 pixels in a 96-pixel rectangle run from x 32 to 64, so the middle
        // is 48. The slack of 3 allows for uneven space around the glyphs.
        DrawTextA(c.dc, "ＡＢ", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        const RECT ink = c.Ink();
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 48, 3);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 20, 3);
    }
    {
        Canvas c;
        SetBkMode(c.dc, TRANSPARENT);
        RECT r{0, 0, 96, 40};
        DrawTextA(c.dc, "W", -1, &r, DT_RIGHT | DT_SINGLELINE | DT_BOTTOM);
        const RECT ink = c.Ink();
        // The letter is 8 wide and 16 high, so its cell runs from x 88 to 96 and y 24 to 40.
        EXPECT_GE(ink.right, 88);
        EXPECT_GE(ink.bottom, 30);
    }
    {
        Canvas c;
        SIZE save{}, two{};
        GetTextExtentPoint32A(c.dc, "Save", 4, &save);
        // An empty rectangle away from the origin: measuring has to enlarge it from its own
        // corner, so the width is taken as a difference.
        RECT r{5, 5, 5, 5};
        EXPECT_EQ(DrawTextA(c.dc, "&Save", -1, &r, DT_CALCRECT | DT_SINGLELINE), 16);
        EXPECT_EQ(r.right - r.left, save.cx);  // the prefix mark takes no room
        r = {0, 0, 0, 0};
        GetTextExtentPoint32A(c.dc, "ab", 2, &two);
        // Two lines of 16. The width is that of the longer line, "ab".
        EXPECT_EQ(DrawTextA(c.dc, "ab\r\nc", -1, &r, DT_CALCRECT), 32);
        EXPECT_EQ(r.right, two.cx);
        // Broken where the next character passes the right edge.
        r = {0, 0, 40, 0};
        // Two characters take 32 of the 40 pixels and a third would reach 48, so five characters
        // need three lines: 3 x 16 = 48.
        EXPECT_EQ(DrawTextA(c.dc, "あいうえお", -1, &r, DT_CALCRECT | DT_WORDBREAK), 48);
        EXPECT_EQ(c.Ink().right, 0);  // measuring draws nothing
    }
    {
        Canvas c;
        SetBkMode(c.dc, TRANSPARENT);
        RECT r{10, 10, 20, 20};
        // The text would take 64 x 16 pixels in a 10 x 10 rectangle. Without DT_NOCLIP the excess
        // on the right and at the bottom is cut off.
        DrawTextA(c.dc, "ＷＷＷＷ", -1, &r, DT_LEFT | DT_SINGLELINE);
        const RECT ink = c.Ink();
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 20);
        EXPECT_LE(ink.bottom, 20);
    }
}

TEST(GdiText, ADcWithoutPixelsKeepsWhatWasWritten) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    TextOutA(dc, 4, 5, "テキスト", -1);
    // With no surface to paint on, the DC records the string, its position and its colour.
    auto d = tqgdi::LookupDc(dc);
    ASSERT_EQ(d->texts.size(), 1u);
    EXPECT_EQ(d->texts[0].text, "テキスト");
    EXPECT_EQ(d->texts[0].at.x, 4);
    EXPECT_EQ(d->texts[0].color, RGB(1, 2, 3));
    DeleteDC(dc);
}

TEST(GdiDraw, FocusRectangleInvertsEveryOtherPixelAndASecondOneRemovesIt) {
    Canvas c(20, 10);
    const std::vector<DWORD> before = c.pixels;
    const RECT r{2, 2, 12, 8};
    ASSERT_TRUE(DrawFocusRect(c.dc, &r));
    // The pattern is made by inverting, so white turns black at (2, 2) and stays as it was at (3,
    // 2). Drawing it again inverts the same pixels back.
    EXPECT_EQ(c.At(2, 2), 0x000000u);
    EXPECT_EQ(c.At(3, 2), 0xFFFFFFu);
    EXPECT_EQ(c.At(5, 5), 0xFFFFFFu);  // inside stays
    DrawFocusRect(c.dc, &r);
    // Compares the raw values, so the top byte that At() hides has to be restored too.
    EXPECT_EQ(c.pixels, before);
}

TEST(GdiDraw, CheckSquaresShowTheirStates) {
    struct Case {
        UINT state;
        bool marked;
        DWORD face;
    };
    const Case cases[] = {{DFCS_BUTTONCHECK, false, 0xFFFFFF},
                          {DFCS_BUTTONCHECK | DFCS_CHECKED, true, 0xFFFFFF},
                          {DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE, true, GetSysColor(COLOR_BTNFACE)}};
    for (const Case& k : cases) {
        Canvas c(20, 20);
        RECT r{2, 2, 16, 16};
        ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_BUTTON, k.state));
        // Pixels and system colours differ in the order of red and blue, so comparing them
        // directly works for colours in which the two are equal, such as greys.
        EXPECT_EQ(c.At(2, 2), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(c.At(1, 1), 0xFFFFFFu);  // nothing outside
        const DWORD mark = GetSysColor((k.state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        int markPixels = 0, facePixels = 0;
        // The scan leaves out the one-pixel border: the square covers 2 to 15, its inside 3 to 14,
        // which is 144 pixels. More than 10 in the mark colour counts as a mark, and over 60 must
        // still show the face.
        for (int y = 3; y < 15; ++y)
            for (int x = 3; x < 15; ++x) {
                markPixels += c.At(x, y) == mark;
                facePixels += c.At(x, y) == k.face;
            }
        EXPECT_EQ(markPixels > 10, k.marked) << k.state;
        EXPECT_GT(facePixels, 60) << k.state;
    }
}

TEST(GdiDraw, TheArrowCursorAndPensAndBitmapsPaint) {
    Canvas c(30, 30);
    ASSERT_TRUE(DrawIcon(c.dc, 3, 4, LoadCursorA(nullptr, IDC_ARROW)));
    // The image's top left corner lands at (3, 4), so the probes below are at (0, 0), (1, 2), (11,
    // 0) and (0, 10) within it.
    EXPECT_EQ(c.At(3, 4), 0x000000u);   // the tip
    EXPECT_EQ(c.At(4, 6), 0xFFFFFFu);   // the face
    EXPECT_EQ(c.At(14, 4), 0xFFFFFFu);  // beside it nothing
    EXPECT_EQ(c.At(3, 14), 0x000000u);  // the left edge
    // A pen line leaves its end point out.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    MoveToEx(c.dc, 20, 25, nullptr);
    // Covers x 20 to 24, five pixels.
    LineTo(c.dc, 25, 25);
    EXPECT_EQ(c.At(20, 25), 0x00FF00u);
    EXPECT_EQ(c.At(24, 25), 0x00FF00u);
    EXPECT_EQ(c.At(25, 25), 0xFFFFFFu);
    EXPECT_EQ(SelectObject(c.dc, old), pen);
    DeleteObject(pen);
    // A memory DC paints into the bitmap selected into it.
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, 8, 8);
    SelectObject(memory, bitmap);
    const RECT all{0, 0, 8, 8};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetPixel(memory, 7, 7), RGB(255, 255, 255));
    auto image = tqgdi::LookupImage(bitmap);
    EXPECT_EQ(image->pixels[0], 0xFF);
    // The DC goes before the bitmap, which is still selected in it.
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// A module's cursor (the win32 tests' fixture: 8 x 8, its art in AccelFixture.c) drawn on a grey
// canvas: black and white painted, clear pixels left, the inverting one inverted.
TEST(GdiDraw, AModulesCursorPaintsItsMasks) {
    HMODULE module = LoadLibraryA("accel_fixture.dll");
    ASSERT_NE(module, nullptr);
    // Sizes of 0 without LR_DEFAULTSIZE take the resource's own size. A shared cursor is kept by
    // the system, so a second load gives the same handle and the test does not destroy it.
    HCURSOR cursor = static_cast<HCURSOR>(LoadImageA(module, MAKEINTRESOURCEA(5), IMAGE_CURSOR, 0, 0, LR_SHARED));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(LoadImageA(module, MAKEINTRESOURCEA(5), IMAGE_CURSOR, 0, 0, LR_SHARED), cursor);
    Canvas c(12, 12);
    for (DWORD& p : c.pixels) p = 0xFF406080u;
    // Drawn at (2, 3), so art pixel (x, y) lands at (x + 2, y + 3): (1, 2) appears at (3, 5).
    ASSERT_TRUE(DrawIcon(c.dc, 2, 3, cursor));
    EXPECT_EQ(c.At(2, 3), 0x000000u);     // the tip (art 0,0)
    EXPECT_EQ(c.At(3, 5), 0xFFFFFFu);     // white (art 1,2)
    EXPECT_EQ(c.At(5, 3), 0x406080u);     // clear (art 3,0)
    // Each channel is subtracted from 0xFF: 0x40 gives 0xBF, 0x60 gives 0x9F and 0x80 gives 0x7F.
    // The grey is uneven, so a swap of channels would show here.
    EXPECT_EQ(c.At(8, 9), 0xBF9F7Fu);     // inverted (art 6,6)
    EXPECT_EQ(c.At(1, 3), 0x406080u);     // outside
    FreeLibrary(module);
}

}  // namespace
