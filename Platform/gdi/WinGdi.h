// The GDI subset the program uses: fonts, text metrics and device contexts. Faces are found
// through fontconfig and measured with FreeType; the Japanese system faces are served by the
// IPA fonts.
#pragma once

#include "Platform/win32/WinTypes.h"

#define LF_FACESIZE 32

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTA = LOGFONTA*;

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICA = TEXTMETRICA*;

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8

#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2

#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable-pitch font, as documented).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

#define OBJ_BRUSH 2
#define OBJ_BITMAP 7
#define OBJ_FONT 6
#define OBJ_DC 3
#define OBJ_MEMDC 10
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1)))

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
int GetTextFaceA(HDC dc, int count, LPSTR faceName);

// ---- brushes ----
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

// The stock brushes (never deleted); other indexes give null.
HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// Hatch lines in the brush colour on the DC's background colour (white), in 8 x 8 cells from the
// DC's origin. A DC over surface memory is painted (clipped to it); any other DC keeps the fill.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// ---- glyphs ----
// A character code of the A functions is CP932 (a double-byte character as lead << 8 | trail).
struct FIXED {
    WORD fract;
    short value;
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
// Origin: the black box's top-left from the pen position, y counting upwards; cell increments
// in device space (y downwards).
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    short gmCellIncX;
    short gmCellIncY;
};
using LPGLYPHMETRICS = GLYPHMETRICS*;
struct ABC {
    int abcA;
    UINT abcB;
    int abcC;
};
using LPABC = ABC*;

#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
#define GGO_GLYPH_INDEX 0x0080
#define GDI_ERROR 0xFFFFFFFFu

// GGO_BITMAP rows are 1 bit per pixel (most significant first) padded to 32 bits; grey rows one
// byte per pixel (0..4, 0..16, 0..64) padded to 4 bytes. A null buffer asks for the size.
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix);
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix);
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, LPABC widths);

// ---- private fonts ----
// The font file joins the faces the process can select; the result is the number of faces it
// added (0 on failure). Registrations are counted per file, as removals are.
#define FR_PRIVATE 0x10
#define FR_NOT_ENUM 0x20
int AddFontResourceExA(LPCSTR fileName, DWORD flags, PVOID reserved);
int AddFontResourceA(LPCSTR fileName);
BOOL RemoveFontResourceExA(LPCSTR fileName, DWORD flags, PVOID reserved);
BOOL RemoveFontResourceA(LPCSTR fileName);

// ---- bitmaps and icons from a module's resources ----
// A module supplies its resources as PNG files through one exported function:
//   extern "C" int tq_resource(unsigned type, unsigned id, const unsigned char** png, unsigned* size);
// (type RT_BITMAP 2 or RT_ICON 3; non-zero when it has the resource; the bytes live as long as the module).
// Cursors (type RT_CURSOR 1) come the same way in their own layout (Platform/win32/CursorResource.h).
using TqResourceProc = int (*)(unsigned type, unsigned id, const unsigned char** png, unsigned* size);
#define TQ_RESOURCE_EXPORT "tq_resource"
#define RT_BITMAP_ID 2
#define RT_ICON_ID 3

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000u
#define LR_MONOCHROME 0x0001u
#define LR_DEFAULTSIZE 0x0040u
#define LR_SHARED 0x8000u

// Bitmaps are 32 bits per pixel; GetObjectA fills a BITMAP. Icons keep their picture's size.
// Cursors are the module's RT_CURSOR resources (Platform/win32/CursorResource.h), monochrome
// whatever LR_MONOCHROME says, sized as that header says; LR_SHARED loads one once.
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags);
BOOL DestroyIcon(HICON icon);

// Lines with the DC's pen (the end point left out); a DC without pixels keeps them (GdiObjects.h).
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);

// ---- pens, text and drawing ----
// A DC over pixels (a surface DC, or a memory DC with a bitmap selected) paints into them; a DC
// without pixels keeps what was drawn (GdiObjects.h).
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
#define OBJ_PEN 1
#define TRANSPARENT 1
#define OPAQUE 2
#define CLR_INVALID 0xFFFFFFFFu

HPEN CreatePen(int style, int width, COLORREF color);
// Pixels 0x000000, 32 bits each; a memory DC paints into it while it is selected.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF GetPixel(HDC dc, int x, int y);

// CP932 text with the selected font: (x, y) is the top-left of the text's cell; the glyphs are
// FreeType's grey levels blended in the text colour, the cell filled with the background colour
// first in OPAQUE mode. A length of -1 counts to the terminator.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);

#define DT_TOP 0x0000u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_EXPANDTABS 0x0040u
#define DT_NOCLIP 0x0100u
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u
#define DT_END_ELLIPSIS 0x8000u
// Lines broken at "\n" (and, with DT_WORDBREAK, where the next character would pass the right
// edge), "&x" shown as "x" unless DT_NOPREFIX; clipped to the rectangle unless DT_NOCLIP.
// DT_CALCRECT only measures (the rectangle's right and bottom). Returns the height drawn.
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format);

// A dotted outline that a second call removes (every other pixel inverted).
BOOL DrawFocusRect(HDC dc, const RECT* rect);

#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_BUTTONCHECK 0x0000u
#define DFCS_BUTTONRADIO 0x0004u
#define DFCS_BUTTONPUSH 0x0010u
#define DFCS_INACTIVE 0x0100u
#define DFCS_PUSHED 0x0200u
#define DFCS_CHECKED 0x0400u
#define DFCS_FLAT 0x4000u
#define DFCS_MONO 0x8000u
// Buttons only: a check square (ticked with DFCS_CHECKED), a radio circle or a push button face.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);
// An icon or bitmap blended by its alpha at (x, y); the system arrow cursor in its own shape.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// Colours of the system scheme (a fixed light scheme).
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
