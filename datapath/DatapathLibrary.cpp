// The outside data-path library: tells the program where it is installed, that it is a
// multi-user installation (saves and logs under the documents folder), how its saves are named
// and which content holds the scenario variables. Ordinal n is the exported symbol
// tq_ordinal_<n>; the entry types are those the program binds (Lib/app/Datapath.h).
#include <windows.h>

#include "Lib/app/Datapath.h"
#include "datapath/ResourcePng.h"

#include <cstring>
#include <initializer_list>

#define TQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char kBaseName[] = "tq5830";
constexpr char kSaveSubPath[] = "\\Qomb\\tq5830\\Savedata\\";
constexpr char kVariableContent[] = "tq5830var.bin";

// Copies a folder into a caller's MAX_PATH slot; false when it does not fit.
bool CopyFolder(char* slot, const char* folder, const char* sub) {
    if (!slot) return false;
    size_t a = std::strlen(folder), b = std::strlen(sub);
    if (a + b + 1 > MAX_PATH) return false;
    std::memcpy(slot, folder, a);
    std::memcpy(slot + a, sub, b + 1);
    return true;
}

}  // namespace

TQ_EXPORT int tq_ordinal_1() { return 0; }

TQ_EXPORT int tq_ordinal_2(const char** /*frameworkTitle*/, const char** /*productId*/, const char** /*saveSubPath*/,
                           const char** /*saveFolder*/, const char** /*settingsFile*/, const char** /*globalFile*/,
                           DWORD* out) {
    if (out) *out = 0;
    return 1;
}

TQ_EXPORT int tq_ordinal_3() { return 0; }

TQ_EXPORT int tq_ordinal_4(int, DWORD* a, DWORD* b, DWORD* c, int /*width*/, int /*height*/) {
    for (DWORD* p : {a, b, c})
        if (p) *p = 0;
    return 1;
}

TQ_EXPORT int tq_ordinal_5(char* installFolder, char* dataFolder, BYTE* multiUser, char* cdFolder) {
    char exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    // The folder keeps its trailing '\'. The path is CP932: step over double-byte characters.
    size_t cut = 0;
    for (size_t i = 0; i < n; ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(exe[i])) && i + 1 < n) {
            ++i;
            continue;
        }
        if (exe[i] == '\\') cut = i + 1;
    }
    exe[cut] = '\0';
    if (!CopyFolder(installFolder, exe, "") || !CopyFolder(dataFolder, exe, "HD\\") || !CopyFolder(cdFolder, exe, "CD\\"))
        return 0;
    if (multiUser) *multiUser = 1;
    return 1;
}

TQ_EXPORT int tq_ordinal_6() { return 0; }

TQ_EXPORT int tq_ordinal_7(const char** baseName) {
    if (baseName) *baseName = kBaseName;
    return 1;
}

TQ_EXPORT int tq_ordinal_8(const char** subPath, int) {
    if (subPath) *subPath = kSaveSubPath;
    return 1;
}

TQ_EXPORT const char* tq_ordinal_9(int, int) { return kVariableContent; }

// Resources of the module: bitmap 101 (the boot dialog's picture) and icon 1 (the window icon),
// as PNG bytes that stay valid for the life of the module.
TQ_EXPORT int tq_resource(unsigned type, unsigned id, const unsigned char** data, unsigned* size) {
    if (!data || !size) return 0;
    const std::vector<unsigned char>* png = nullptr;
    if (type == tqdatapath::kResourceBitmap && id == 101) png = &tqdatapath::BootPicturePng();
    else if (type == tqdatapath::kResourceIcon && id == 1) png = &tqdatapath::IconPng();
    if (!png) return 0;
    *data = png->data();
    *size = static_cast<unsigned>(png->size());
    return 1;
}
