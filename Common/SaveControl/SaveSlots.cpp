/*
 * Turns slot numbers into file paths and copies saved files between the running game's live slots
 * (54, 200, 201) and the companion numbers derived from a save's slot. The patterns and the mode
 * callback sit in one shared record that SaveSlot_FormatPath reads afresh on each call, so the
 * same number names another file once the mode changes. The patterns must be set first: until then
 * no path can be formed and copies return E_INVALIDARG. Storing and restoring both end in
 * SaveSlot_CopyFile, which makes the target mirror the source, absence included.
 */
#include "Common/SaveControl/SaveSlots.h"

#include <cstdio>
#include <string>

#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveIo.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

struct SSlotNames {
    std::string adventure;
    std::string quiz;
    // While this is null, names take the adventure pattern.
    DWORD (*mode)() = nullptr;
};

SSlotNames& Names() {
    static SSlotNames names;
    return names;
}

constexpr HRESULT kHrSharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
constexpr int kCopyTries = 3;
constexpr DWORD kCopyRetryMs = 100;

bool IsFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Runs the step until it succeeds, fails otherwise than by a sharing violation, or has failed
// three times.
template <class Step>
HRESULT WithSharingRetries(Step step) {
    HRESULT hr = S_OK;
    for (int attempt = 1;; ++attempt) {
        hr = step();
        // Three attempts have two sleeps between them, so a file held open by another process
        // delays the caller by about 200 ms before the failure is returned.
        if (SUCCEEDED(hr) || hr != kHrSharingViolation || attempt == kCopyTries) break;
        Sleep(kCopyRetryMs);
    }
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error : hr=0x%08x [%s]", static_cast<unsigned>(hr),
                                GetHResultName(hr))
                      : S_OK;
}

// The temporary lies in the target's own folder, so the last step is a rename and the target is
// not left half written by a failed copy.
HRESULT CopyThroughTemporary(const char* from, const char* to) {
    const std::string temp = std::string(to) + ".new";
    if (!CopyFileA(from, temp.c_str(), FALSE)) {
        // Taken before DeleteFileA, which can overwrite the thread's last error.
        const HRESULT hr = FailureFromLastError();
        DeleteFileA(temp.c_str());
        return hr;
    }
    if (!MoveFileExA(temp.c_str(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const HRESULT hr = FailureFromLastError();
        DeleteFileA(temp.c_str());
        return hr;
    }
    return S_OK;
}

// Without this refusal kNoCompanion would be formatted as slot 4294967295 and name a real file.
HRESULT Store(DWORD from, DWORD to) {
    if (to == kNoCompanion) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return SaveSlot_CopyFile(from, to);
}

HRESULT Restore(DWORD from, DWORD to) {
    if (from == kNoCompanion) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SaveSlot_CopyFile(from, to);
    return S_OK;
}

}  // namespace

void SaveSlot_SetNamePatterns(const char* adventure, const char* quiz) {
    Names().adventure = adventure ? adventure : "";
    Names().quiz = quiz ? quiz : "";
}

void SaveSlot_SetModeSource(DWORD (*applicationMode)()) { Names().mode = applicationMode; }

bool SaveSlot_FormatPath(char* buffer, std::size_t size, DWORD n) {
    if (!buffer || size < MAX_PATH) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const bool quiz = Names().mode && Names().mode() == 2;
    const std::string& pattern = quiz ? Names().quiz : Names().adventure;
    if (pattern.empty()) return false;
    // The pattern's only conversion is the slot number: the base name's '%' came doubled.
    char name[MAX_PATH];
    const int length = std::snprintf(name, sizeof name, pattern.c_str(), static_cast<unsigned>(n));
    const std::string path = SaveFilePath(name);
    // snprintf returns the length it needed, so MAX_PATH or more means the name was cut. The path
    // must also leave one byte for its terminator.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof name || path.size() >= size) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    std::snprintf(buffer, size, "%s", path.c_str());
    return true;
}

DWORD SaveSlot_Exists(DWORD n) {
    char path[MAX_PATH];
    return SaveSlot_FormatPath(path, sizeof path, n) ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
}

void SaveSlot_DeleteSlot54() {
    char path[MAX_PATH];
    if (SaveSlot_FormatPath(path, sizeof path, kSlotExtra)) DeleteFileA(path);
}

// The results do not overlap: 300-349, 400-402, 500-549 and 600-602. Slot 5 has companion A 304;
// its companion B is 69, whose own companion A is 504.
DWORD CompanionA(DWORD n) {
    if (n >= 1 && n <= 50) return n + 299;
    if (n >= 51 && n <= 53) return n + 349;
    if (n >= 65 && n <= 114) return n + 435;
    if (n >= 115 && n <= 117) return n + 485;
    if (n == kSlotExtra) return kSlotExtraRepair;
    Trace(TQ_HERE, kLogError, "error");
    return kNoCompanion;
}

DWORD CompanionB(DWORD n) {
    if (n >= 1 && n <= 53) return n + 64;
    Trace(TQ_HERE, kLogError, "error");
    return kNoCompanion;
}

HRESULT SaveSlot_CopyFile(DWORD from, DWORD to) {
    char source[MAX_PATH], target[MAX_PATH];
    if (!SaveSlot_FormatPath(source, sizeof source, from) || !SaveSlot_FormatPath(target, sizeof target, to))
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (IsFile(source)) return WithSharingRetries([&] { return CopyThroughTemporary(source, target); });
    // With no source file the target has to go too, or a companion of an earlier save would be
    // restored with this one. A target already absent counts as success.
    return WithSharingRetries([&] {
        if (GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES || DeleteFileA(target)) return S_OK;
        return FailureFromLastError();
    });
}

HRESULT SaveSlot_StoreCompanion200(DWORD n) { return Store(kSlotRepair, CompanionA(n)); }
HRESULT SaveSlot_StoreCompanion54(DWORD n) { return Store(kSlotExtra, CompanionB(n)); }
HRESULT SaveSlot_StoreCompanion201(DWORD m) { return Store(kSlotExtraRepair, CompanionA(m)); }

void SaveSlot_StoreCompanions(DWORD n) {
    SaveSlot_StoreCompanion200(n);
    SaveSlot_StoreCompanion54(n);
    SaveSlot_StoreCompanion201(CompanionB(n));
}

HRESULT SaveSlot_RestoreCompanion200(DWORD n) { return Restore(CompanionA(n), kSlotRepair); }
HRESULT SaveSlot_RestoreCompanion54(DWORD n) { return Restore(CompanionB(n), kSlotExtra); }
// Takes the number of companion B, not the save's slot: for slot 5 pass 69, which copies 504 to
// 201.
HRESULT SaveSlot_RestoreCompanion201(DWORD m) { return Restore(CompanionA(m), kSlotExtraRepair); }
