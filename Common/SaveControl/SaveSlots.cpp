#include "Common/SaveControl/SaveSlots.h"

#include <cstdio>
#include <string>

#include "Common/SaveControl/SaveFolder.h"
#include "Lib/app/TraceLog.h"

namespace {

struct SSlotNames {
    std::string adventure;
    std::string quiz;
    DWORD (*mode)() = nullptr;
};

SSlotNames& Names() {
    static SSlotNames names;
    return names;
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
