#include "Common/ScenarioControl/LocalSceneParam.h"

#include <cstring>
#include <new>
#include <vector>

#include "Common/ScenarioControl/SaveStream.h"
#include "Common/ScenarioControl/ScenarioDiag.h"

using namespace tq;

namespace {
struct SSceneParam {
    char name[129] = {};
    BYTE digest[16] = {};
    DWORD commandOffset = 0;
    DWORD line = 0;
    DWORD textWindow = 0;
    std::vector<ScenarioReturnPoint> calls;
};
SSceneParam& Scene() {
    static SSceneParam scene;
    return scene;
}
}  // namespace

HRESULT CopyNameField(char* field, std::size_t size, const char* text) {
    const std::size_t n = std::strlen(text);
    if (n >= size) {
        field[0] = '\0';
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(field, text, n + 1);
    return S_OK;
}

HRESULT LocalSceneParam_SetName(const char* name) {
    if (!name) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    return CopyNameField(Scene().name, sizeof Scene().name, name);
}

const char* LocalSceneParam_GetName() { return Scene().name; }

void LocalSceneParam_SetDigest(const BYTE* digest) {
    if (digest)
        std::memcpy(Scene().digest, digest, 16);
    else
        std::memset(Scene().digest, 0, 16);
}

const BYTE* LocalSceneParam_GetDigest() { return Scene().digest; }
void LocalSceneParam_SetCommandOffset(DWORD offset) { Scene().commandOffset = offset; }
DWORD LocalSceneParam_GetCommandOffset() { return Scene().commandOffset; }
void LocalSceneParam_SetLine(DWORD line) { Scene().line = line; }
DWORD LocalSceneParam_GetLine() { return Scene().line; }
DWORD LocalSceneParam_GetTextWindow() { return Scene().textWindow; }
DWORD LocalSceneParam_HasCalls() { return static_cast<DWORD>(Scene().calls.size()); }

HRESULT LocalSceneParam_PushCall(const ScenarioReturnPoint* entry) {
    if (!entry) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    try {
        Scene().calls.push_back(*entry);
    } catch (const std::bad_alloc& e) {
        scn::Log(TQ_HERE, 0, "%s", e.what());
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT LocalSceneParam_PopCall(ScenarioReturnPoint* out) {
    if (Scene().calls.empty()) return scn::LogHr(scn::kHrNoMoreItems, TQ_HERE, 0, "error");
    if (out) *out = Scene().calls.back();
    Scene().calls.pop_back();
    return S_OK;
}

void LocalSceneParam_Reset() { Scene() = SSceneParam{}; }
