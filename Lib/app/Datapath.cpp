/*
 * Loads one library from the program's folder, binds its ordinals and takes a bitmap and an icon
 * from it; beside that it builds save-name patterns and tests file attributes. Load has to succeed
 * before the bound entries can be relied on, since they are null until then. TestSaveFolderFile
 * depends on that shared binding: it gets its sub-path from the library through g_Datapath.
 */
#include "Lib/app/Datapath.h"

#include "Lib/app/PathUtil.h"
#include "Lib/app/TraceLog.h"

#include <cstring>
#include <string>

CDatapath g_Datapath;

namespace {

// The program's folder in the program's path form, with its trailing '\'.
std::string ProgramFolder() {
    char exe[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // A result of MAX_PATH means the name was cut, so it is treated like a failure.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(exe, static_cast<size_t>(FindFileNamePart(exe) - exe));
}

}  // namespace

CDatapath::CDatapath() = default;

CDatapath::~CDatapath() {
    if (module_) FreeLibrary(module_);
}

bool CDatapath::Load(int* errorIndex, DWORD* errorCode, const char* fileName) {
    if (module_) FreeLibrary(module_);  // a second load replaces the first binding
    module_ = nullptr;
    // The old addresses pointed into the module just freed and must not outlive it.
    for (FARPROC& e : entries_) e = nullptr;
    // Only the copy next to the program is ever loaded: a full path, no search order.
    std::string path = ProgramFolder() + (fileName ? fileName : "");
    module_ = path.size() < MAX_PATH && fileName ? LoadLibraryA(path.c_str()) : nullptr;
    if (!module_) {
        if (errorCode) *errorCode = GetLastError();
        if (errorIndex) *errorIndex = 1;
        return false;
    }
    for (int n = 1; n <= kDatapathEntryCount; ++n) {
        // MAKEINTRESOURCEA passes the ordinal in place of a name. Ordinal n goes to slot n - 1,
        // and if one is missing, the ordinals before it stay bound.
        entries_[n - 1] = GetProcAddress(module_, MAKEINTRESOURCEA(n));
        if (!entries_[n - 1]) {
            if (errorIndex) *errorIndex = 2;
            return false;
        }
    }
    return true;
}

FARPROC CDatapath::Entry(int ordinal) const {
    return ordinal >= 1 && ordinal <= kDatapathEntryCount ? entries_[ordinal - 1] : nullptr;
}

// The caller owns the bitmap and releases it with DeleteObject.
HBITMAP CDatapath::LoadBootBitmap() const {
    return module_ ? LoadBitmapA(module_, MAKEINTRESOURCEA(101)) : nullptr;
}

HICON CDatapath::LoadAppIcon() const {
    if (!module_) return nullptr;
    // Loaded without LR_SHARED, so the caller has to release the icon with DestroyIcon.
    return static_cast<HICON>(LoadImageA(module_, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
}

void BuildSaveSlotPatterns(const char* baseName, char (&patternA)[MAX_PATH], char (&patternQ)[MAX_PATH]) {
    // Double every '%' of the name (walking it as double-byte text), then add the slot field.
    std::string escaped;
    for (const char* p = baseName ? baseName : ""; *p; ++p) {
        // A double-byte character is copied whole, so its second byte is not examined as a '%'.
        // The test of p[1] keeps a lone lead byte at the end from carrying the loop past the
        // terminator.
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            escaped.append(p, 2);
            ++p;
            continue;
        }
        escaped += *p;
        if (*p == '%') escaped += '%';
    }
    auto build = [&](char (&out)[MAX_PATH], const char* tail) {
        std::string s = escaped + tail;
        // At most 259 characters are copied, which leaves the last byte for the terminator.
        size_t n = s.size() < MAX_PATH - 1 ? s.size() : MAX_PATH - 1;
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
    };
    // The name "a%b" becomes "a%%b-a-%04u.bin", which formats with slot 3 as "a%b-a-0003.bin".
    build(patternA, "-a-%04u.bin");
    build(patternQ, "-q-%04u.bin");
}

int TestFileAttributes(const char* path, DWORD mask, DWORD value) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    return (attributes & mask) == value ? 1 : 0;
}

bool TestSaveFolderFile(int /*ignored*/, const char* fileName) {
    const char* subPath = nullptr;
    if (auto get = g_Datapath.DatapathGetSaveSubPath()) get(&subPath, 0);
    char documents[MAX_PATH + 1] = {};
    // Whatever prevents the test, from an unbound entry to a path that is too long, gives true,
    // the same answer as a missing file.
    if (!subPath || !fileName || !SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE)) return true;
    std::string folder = std::string(documents) + subPath;
    // The test creates the save folder as a side effect; a folder that already exists is no
    // failure.
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return true;
    std::string path = folder + fileName;
    if (path.size() >= MAX_PATH) return true;
    // Directory, device, temporary or offline: not the marker.
    return TestFileAttributes(path.c_str(), 0x1150, 0) != 1;
}

void DatapathUnitInit() {}
