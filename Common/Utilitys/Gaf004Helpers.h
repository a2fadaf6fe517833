// The thin layer between the gaf004 container and the rest of the system: container codes as
// HRESULTs, the accepted format identifiers, a picture's mosaic block into a mosaic area, and the
// image layer's start-up, shutdown and output hooks.
#pragma once

#include <windows.h>

class CEsMosaicArea;

// The HRESULT of an image-library code; E_FAIL below 0 or above 42.
HRESULT Gaf004ErrorToHResult(LONG code);

// True for one of the three accepted container format identifiers; null or any other text is
// logged and refused.
bool IsSupportedImageFormatId(const char* text);

// Fills the area from the mosaic block of picture `index` of the 4ag file at `path`: S_OK, or 1
// (S_FALSE) when the picture has no mosaic block (the area is then empty). Without key bytes the
// file key comes from the path.
HRESULT LoadMosaicInfo(const char* path, DWORD index, const BYTE* key, DWORD keyLength, CEsMosaicArea* area);

// Start-up hook of the image layer (returns true) and its shutdown hook (does nothing).
bool ImageLayerStartup();
void ImageLayerShutdown();
// The trace log's per-line output hook and debug output hook that start-up installs: they do nothing.
int ImageTraceOutputHook(DWORD level, const char* line);
int ImageDebugOutputHook(DWORD level, const char* line);
