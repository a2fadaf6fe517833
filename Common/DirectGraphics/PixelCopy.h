// CPU pixel work on Direct3D surfaces: conversion between the packed formats of the channel-mask
// table, colour packing, rectangle fills and copies, and copies of the finished screen.
#pragma once

#include <d3d9.h>

class CTexture;
class CGraphics;

// Converts width x height pixels; rows follow at each side's pitch. False (with "error") for a
// format the channel-mask table does not know.
bool GsConvertPixels(void* dst, INT dstPitch, D3DFORMAT dstFormat, const void* src, INT srcPitch, D3DFORMAT srcFormat,
                     UINT width, UINT height);

// ARGB colour as a pixel of the format; 0 (with "error") for an unknown format.
DWORD PackColorForFormat(D3DFORMAT format, D3DCOLOR argb);
// The same from a COLORREF (0x00BBGGRR) and an alpha (its low byte).
DWORD PackColorForFormatAlpha(D3DFORMAT format, COLORREF color, DWORD alpha);

// Each writes value into width pixels of height rows, the row start moving on by pitch bytes.
int FillRows8(void* first, INT pitch, DWORD value, int width, int height);
int FillRows16(void* first, INT pitch, DWORD value, int width, int height);
int FillRows32(void* first, INT pitch, DWORD value, int width, int height);

// Fills the rectangle (null: the whole surface) clipped to the surface.
HRESULT GsFillSurfaceRect(IDirect3DSurface9* surface, COLORREF color, DWORD alpha, const RECT* rect);
// Copies the source rectangle (null: the whole source) to (x, y); not clipped to the destination.
HRESULT GsCopySurfaceRect(IDirect3DSurface9* dst, LONG x, LONG y, IDirect3DSurface9* src, const RECT* srcRect);
HRESULT GsFillTextureRect(CTexture* texture, COLORREF color, DWORD alpha, const RECT* rect);
HRESULT GsCopySurfaceToTexture(IDirect3DTexture9* dst, LONG x, LONG y, IDirect3DSurface9* src, const RECT* srcRect);
HRESULT GsCopyTextureToTexture(IDirect3DTexture9* dst, LONG x, LONG y, IDirect3DTexture9* src, const RECT* srcRect);
// The screen is the presenter's 800 x 600 target when the presenter is on, else the back buffer.
HRESULT GsCopyScreenToSurface(IDirect3DSurface9* dst, LONG x, LONG y, IDirect3DDevice9* device, const RECT* srcRect);
HRESULT GsCopyScreenToTexture(CTexture* texture, LONG x, LONG y, CGraphics* graphics, const RECT* srcRect);
