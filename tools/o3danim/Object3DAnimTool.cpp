/*
 * Loads animation files through the animation class's own reader and checks a compiled file
 * against its source. Compiling loads the text, writes the binary form, loads that through the
 * same function and compares length and keys. The first failing HRESULT ends the work and is
 * returned.
 */
#include "tools/o3danim/Object3DAnimTool.h"

#include <cstring>

#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "tools/dtfa/DtfaWriter.h"

HRESULT LoadObject3DAnimationFile(const char* path, bool compiled, AdvPart::CObject3DSubAnimation* out) {
    if (!path || !out) return E_INVALIDARG;
    CScopedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return HResultFromLastError();
    DWORD high = 0;
    const DWORD size = GetFileSize(file.Get(), &high);
    // A nonzero high part means 4 GB or more, which the DWORD size given to Load cannot hold.
    if (size == INVALID_FILE_SIZE || high != 0) return kHrBadData;
    return out->Load(file.Get(), size, compiled);
}

HRESULT CompileObject3DAnimation(const char* textPath, const char* compiledPath) {
    AdvPart::CObject3DSubAnimation text, compiled;
    // Text that does not load returns here, before the output path is touched.
    HRESULT hr = LoadObject3DAnimationFile(textPath, false, &text);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = CompileDefinitionFile(textPath, compiledPath))) return hr;
    if (FAILED(hr = LoadObject3DAnimationFile(compiledPath, true, &compiled))) return hr;
    if (text.GetLength() != compiled.GetLength()) return kHrBadData;
    for (DWORD i = 0; i < AdvPart::kObject3DParamCount; ++i) {
        const auto& a = text.Keys(i);
        const auto& b = compiled.Keys(i);
        if (a.size() != b.size()) return kHrBadData;
        // Keys must match byte for byte, with no tolerance for rounding.
        for (std::size_t k = 0; k < a.size(); ++k)
            if (std::memcmp(&a[k], &b[k], sizeof a[k]) != 0) return kHrBadData;
    }
    return S_OK;
}
