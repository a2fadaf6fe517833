/*
 * Opens a gaf004 container far enough to lift one picture's mosaic block into a caller's area, and
 * turns loader codes into HRESULTs. Loading runs in a fixed order: open with the file key, read
 * the container's identity, set the content key derived from that identity, then ask for the
 * picture and its block. Loader codes from these steps go through Mapped, which logs them, and on
 * to a table lookup. The parsed shapes stay in a local object until they have passed the check, so
 * the caller's area changes late.
 */
#include "Common/Utilitys/Gaf004Helpers.h"

#include "Common/Utilitys/MosaicArea.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/Gaf004Loader.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr HRESULT kBad = static_cast<HRESULT>(0x8007049Cu);

// Indexed directly by the loader code, so the position of an entry is its meaning. Only entry 0 is
// a success value: a nonzero code can't come out as S_OK. The entry count and the upper limit
// tested in Gaf004ErrorToHResult must change together.
constexpr HRESULT kCodeTable[43] = {
    S_OK,                                // 0
    E_FAIL,                              // 1
    E_OUTOFMEMORY,                       // 2
    E_FAIL,                              // 3
    E_INVALIDARG,                        // 4
    static_cast<HRESULT>(0x8007000Du),   // 5
    static_cast<HRESULT>(0x8007006Eu),   // 6
    kBad,                                // 7
    kBad,                                // 8
    kBad,                                // 9
    static_cast<HRESULT>(0x8007001Eu),   // 10
    static_cast<HRESULT>(0x8007001Du),   // 11
    E_FAIL,                              // 12
    E_FAIL,                              // 13
    E_FAIL,                              // 14
    E_FAIL,                              // 15
    static_cast<HRESULT>(0x80040203u),   // 16
    kBad,                                // 17
    E_FAIL,                              // 18
    kBad,                                // 19
    static_cast<HRESULT>(0x800704C7u),   // 20 cancelled
    static_cast<HRESULT>(0x80070019u),   // 21
    E_FAIL,                              // 22
    E_FAIL,                              // 23
    kBad,                                // 24
    E_FAIL,                              // 25
    kBad,                                // 26
    E_FAIL,                              // 27
    E_FAIL,                              // 28
    E_FAIL,                              // 29
    kBad,                                // 30
    kBad,                                // 31
    kBad,                                // 32
    E_FAIL,                              // 33
    kBad,                                // 34
    kBad,                                // 35
    kBad,                                // 36
    E_FAIL,                              // 37
    E_NOTIMPL,                           // 38
    static_cast<HRESULT>(0x80070005u),   // 39
    static_cast<HRESULT>(0x80070020u),   // 40
    static_cast<HRESULT>(0x80070002u),   // 41
    static_cast<HRESULT>(0x80070003u),   // 42
};

// A loader code as an HRESULT, logged with the code.
HRESULT Mapped(DWORD code) {
    const HRESULT hr = Gaf004ErrorToHResult(static_cast<LONG>(code));
    if (FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "gr=%u", code);
    return hr;
}

}  // namespace

HRESULT Gaf004ErrorToHResult(LONG code) {
    // Loader codes are DWORDs cast to LONG, so a code from 0x80000000 up arrives here negative;
    // the first test keeps it from becoming an index.
    if (code < 0 || code > 42) return E_FAIL;
    return kCodeTable[code];
}

bool IsSupportedImageFormatId(const char* text) {
    if (!text || !IsGaf004FormatId(text)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

HRESULT LoadMosaicInfo(const char* path, DWORD index, const BYTE* key, DWORD keyLength, CEsMosaicArea* area) {
    if (!area || !path) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CRWFile file;
    if (HRESULT hr = file.Open(path, true, false, false); FAILED(hr)) return hr;
    BYTE derived[kGaf004MaxKeyLength];
    if (!key || keyLength == 0) {
        // derived is declared outside this block because key points into it until the container is
        // open. A length of 0 counts as no key, even with a pointer given.
        keyLength = DeriveArchiveFileKey(path, derived);
        key = derived;
    }
    CGaf004Loader loader;
    if (DWORD r = loader.OpenHandle(file.Handle(), key, keyLength)) return Mapped(r);
    SGaf004Info info{};
    info.size = GAF004_INFO_SIZE;
    if (DWORD r = loader.GetInfo(&info)) return Mapped(r);
    // The identity may fill its array without a terminator; strnlen stops at the array's end and
    // the string adds the terminator that the check below relies on.
    const std::string id(info.identity, strnlen(info.identity, sizeof info.identity));
    if (!IsSupportedImageFormatId(id.c_str())) return E_FAIL;
    BYTE contentKey[kGaf004MaxKeyLength];
    // DeriveKeyBytes fills contentKey and returns its length while the arguments are being
    // evaluated, so the bytes are there when SetKey starts.
    if (DWORD r = loader.SetKey(contentKey, DeriveKeyBytes(id.c_str(), contentKey))) return Mapped(r);
    SGaf004PictureInfo picture{};
    picture.size = GAF004_PICTURE_INFO_SIZE;
    if (DWORD r = loader.GetImageInfo(index, &picture)) return Mapped(r);
    const DWORD size = picture.record.mosaic.size;
    // S_FALSE passes a FAILED test, so LoadPackedImage goes on to load a picture without a mosaic.
    if (size == 0) {
        area->Clear();
        return S_FALSE;
    }
    std::vector<BYTE> block;
    // The size comes from the file and can be larger than memory allows; the exception is turned
    // into an HRESULT here so that it doesn't leave the function.
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    if (DWORD r = loader.ReadMosaic(index, block.data(), size)) return Mapped(r);
    CMosaicArea parsed;
    if (DWORD r = parsed.ParseFromMemory(block.data(), size)) return Mapped(r);
    // One shape of another type refuses the whole block, before the caller's area has been
    // touched.
    for (const SMosaicShape& shape : parsed.Shapes()) {
        if (shape.type != MOSAIC_ELLIPSE) {
            ReportError(TQ_HERE, nullptr, MB_ICONERROR, nullptr,
                        "モザイク情報にサポートしない形状が含まれています。: index=%u  size=%u\n", index, size);
            return TraceHr(kBad, TQ_HERE, kLogError, "error");
        }
    }
    if (area->SetFromMosaicArea(parsed, nullptr) != MOSAIC_OK) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // The loader works on the file's handle, so it is closed first. On the early returns the order
    // is the same: loader is declared after file and therefore destroyed before it.
    loader.Close();
    return S_OK;
}

// Start-up acquires nothing, which is why the shutdown below has nothing to give back.
bool ImageLayerStartup() { return true; }
void ImageLayerShutdown() {}
int ImageTraceOutputHook(DWORD, const char*) { return 0; }
int ImageDebugOutputHook(DWORD, const char*) { return 0; }
