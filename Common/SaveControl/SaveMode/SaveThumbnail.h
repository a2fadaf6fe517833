// The two pictures of a manual save: the 800 x 600 capture of the screen as the save screen found
// it, shrunk by an integer box average to 400 x 300 and from that to 100 x 75, with the frame's
// mosaic ellipses pixelated again at thumbnail scale so that what the game hides stays hidden.
#pragma once

#include <windows.h>

class CAlphaSurface;
class CEsMosaicArea;
class CSSurface;
class CSurface;

inline constexpr UINT kThumbLargeWidth = 400, kThumbLargeHeight = 300;
inline constexpr UINT kThumbSmallWidth = 100, kThumbSmallHeight = 75;
inline constexpr UINT kThumbLargeBlock = 10, kThumbSmallBlock = 6;

// (Re)creates the capture surface and its mosaic list (20 areas over 800 x 600) and asks the task
// controller to fill both from the next frame. E_FAIL when the list cannot be made.
HRESULT PrepareSaveCapture();
// Drops the capture (the save screen's end).
void ReleaseSaveCapture();
CSSurface* GetSaveCapture();
CEsMosaicArea* GetSaveCaptureMosaic();

// Both thumbnails from the capture; their own failures are ignored (a save goes on with what
// was drawn). 0x80040203 when there is no capture.
HRESULT SaveMode_MakeThumbnails();
// The thumbnail surfaces the last call made (400 x 300 when large, else 100 x 75).
CSSurface* GetSaveThumbnail(bool large);
void ReleaseSaveThumbnails();

// Makes target (width x height, screen format, cleared), shrinks source into it by the larger of
// the two integer factors and pixelates the ellipses of areas (scaled from their list's size) in
// square blocks of `block`.
HRESULT CreateThumbnail(CSSurface* target, UINT width, UINT height, CSurface* source, const CEsMosaicArea* areas,
                        UINT block);
// target(x, y) = the mean of source's factor x factor pixels at (x factor, y factor); alpha 0.
HRESULT ShrinkSurface(CSurface* target, CSurface* source, UINT factor);
// Blocks from the top-left of rect (null: the whole surface), each the mean of its pixels inside
// the surface, alpha full. Block sides 1-255.
HRESULT PixelateSurface(CSurface* surface, const RECT* rect, UINT blockWidth, UINT blockHeight);
// target = source x a + target x (255 - a), a = mask x source alpha / 255; target alpha 0.
HRESULT BlendThroughMask(CSurface* target, CSurface* source, const CAlphaSurface& mask);
// Fills the ellipses of kind 0 of areas, scaled down by the integer factor between the list's
// size and the mask's, with 255.
void DrawMosaicMask(CAlphaSurface& mask, const CEsMosaicArea& areas);
