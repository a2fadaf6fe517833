/*
 * Answers Win32 calls about modules, special folders and version records with Linux calls.
 * LoadLibraryA resolves and checks a file before dlopen, then records the handle in one
 * mutex-guarded table, which the name, handle, symbol and release calls consult. The executable
 * stands outside that table under a handle of its own. Version queries go in order: get the size,
 * fill a block, then look values up inside that block. Failures mostly go through SetLastError,
 * while SHGetFolderPathA returns an HRESULT.
 */
#include "Platform/win32/WinModule.h"

#include "Platform/win32/PathMap.h"
#include "Platform/win32/VersionRecord.h"
#include "Platform/win32/WinError.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- the executable and its folder ----

const std::string& ExecutablePath() {
    static const std::string path = [] {
        std::vector<char> buffer(PATH_MAX + 1);
        // readlink adds no terminating NUL, so the string is built from the returned length. A
        // failure gives an empty path, which GetModuleFileNameA reports as ERROR_GEN_FAILURE.
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
    }();
    return path;
}

const std::string& ProgramFolder() {
    static const std::string folder = [] {
        const std::string& exe = ExecutablePath();
        std::size_t slash = exe.rfind('/');
        return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
    }();
    return folder;
}

// Resolves links and dot parts; gives an empty string when the path does not exist or cannot be
// resolved. IsOwnModuleFile reads errno right after such a failure, so nothing that changes errno
// may be added on that way out.
std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    // The root already ends in a slash, so the general test below would look for a second one and
    // fail.
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    // The slash after the prefix must be there: with folder /opt/app, the path /opt/app2/x shares
    // the first 8 characters but has '2' at index 8 and is refused. The folder itself does not
    // count as inside.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Copies a path into a caller's buffer with the truncation rules of GetModuleFileNameA.
DWORD CopyOut(const std::string& text, LPSTR out, DWORD size) {
    if (!out || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The size must leave room for the NUL. A text of 10 characters fits a size of 11 and returns
    // 10; with a size of 10, 9 characters and a NUL are written and 10 is returned. Success clears
    // the last error, so a caller can tell the two results of 10 apart.
    if (text.size() < size) {
        std::memcpy(out, text.c_str(), text.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(text.size());
    }
    std::memcpy(out, text.data(), size - 1);
    out[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// ---- loaded libraries ----

struct Module {
    std::string hostPath;
    // Successful LoadLibraryA calls not yet matched by FreeLibrary. It runs in step with the count
    // dlopen keeps for the same handle.
    unsigned references = 0;
};

struct Modules {
    std::mutex lock;
    std::map<void*, Module> loaded;  // key: the dlopen handle, which is also the HMODULE
};

Modules& TheModules() {
    // Allocated once and not destroyed, so code that runs during process exit can still use the
    // lock and the map.
    static auto& modules = *new Modules;
    return modules;
}

// Only the address matters, the content is not read. Being an object of this program, it cannot
// coincide with a handle from dlopen.
char g_executableModule;  // its address is the executable's HMODULE

HMODULE ExecutableModule() { return reinterpret_cast<HMODULE>(&g_executableModule); }

// Drops everything up to the last slash and folds ASCII letters, so /opt/app/Foo.DLL becomes
// foo.dll. Expects a host path, since backslashes are not treated as separators.
std::string FoldedBaseName(std::string path) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(0, slash + 1);
    for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return path;
}

// A shared object whose header, program headers, loaded segments and section headers all lie
// inside the file: dlopen maps a truncated one and the process dies of SIGBUS on first touch.
bool IsWholeSharedObject(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short read counts as a failure, so a structure cut off by the end of the file is not
    // accepted.
    const auto readAt = [fd](void* out, std::size_t n, std::uint64_t at) {
        return ::pread(fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    };
    const std::uint64_t end = static_cast<std::uint64_t>(size);
    // Compares by subtraction because at + n could wrap around with offsets taken from the file.
    // With end 1000, at 900 and n 200, only 100 bytes remain and the range is refused.
    const auto inside = [end](std::uint64_t at, std::uint64_t n) { return at <= end && n <= end - at; };
    Elf64_Ehdr header{};
    // The order matters: the header fields are looked at only after the header was read in full.
    // The entry size must equal Elf64_Phdr because the loop below steps by that size. A file
    // without section headers passes, as offset 0 and count 0 describe an empty range.
    bool whole = readAt(&header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                 header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_type == ET_DYN &&
                 header.e_phentsize == sizeof(Elf64_Phdr) &&
                 inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)) &&
                 inside(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize);
    for (unsigned i = 0; whole && i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        // Only PT_LOAD segments are measured, by their size in the file; p_memsz may be larger,
        // since the rest is zero-filled memory.
        whole = readAt(&segment, sizeof segment, header.e_phoff + std::uint64_t{i} * sizeof segment) &&
                (segment.p_type != PT_LOAD || inside(segment.p_offset, segment.p_filesz));
    }
    ::close(fd);
    return whole;
}

// ---- special folders ----

std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated as unset, and so is a relative HOME below.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string base;
    if (home && home[0] == '/') {
        base = home;
    } else {
        // getpwuid_r puts the strings of the entry into this buffer, so pw_dir has to be copied
        // into base before the buffer goes out of scope.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            base = found->pw_dir;
    }
    if (base.empty()) return {};
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" is replaced by nothing, giving /.local/share and not a path with two leading
    // slashes.
    return (base == "/" ? "" : base) + "/.local/share";
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
    // Makes each prefix that ends before a slash, then the whole path: /a/b gives /a at index 2
    // and /a/b at index 4. Starting at 1 skips the root.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string prefix = path.substr(0, at);
        // EEXIST is accepted for a plain file too, so the IsFolder call at the end decides whether
        // the path is usable. New folders are open to their owner only.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return IsFolder(path);
}

// The documents folder in the program's form, made when missing: the folder always exists on
// the systems the program was written for, and its callers create their sub-folders inside it.
// Empty when it is unknown or cannot be made.
std::string DocumentsFolder() {
    std::string folder = DataHome();
    if (folder.empty() || !MakeFolders(folder)) return {};
    return tqwin::ToWindowsPath(folder);
}

bool IsDocumentsCsidl(int csidl) {
    // The low byte holds the folder number; flags such as CSIDL_FLAG_CREATE lie above it and are
    // ignored. The three accepted numbers all lead to the same folder.
    switch (csidl & 0xFF) {
    case CSIDL_PERSONAL:
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: return true;
    default: return false;
    }
}

// ---- version record ----
//
// Layout of the block GetFileVersionInfoA fills (little-endian, our own):
//   DWORD total size, DWORD magic "TQVR", VS_FIXEDFILEINFO, DWORD translation (language in the low
//   word, code page in the high word), then name/value pairs of NUL-terminated CP932 strings, ended
//   by an empty name.

constexpr DWORD kRecordMagic = 0x52565154;  // "TQVR"
constexpr DWORD kLanguage = 0x0411;
constexpr DWORD kCodePage = 932;
// Skips the size and magic DWORDs. VS_FIXEDFILEINFO has 13 DWORDs, 52 bytes, so the translation is
// at 60 and the strings start at 64.
constexpr std::size_t kFixedOffset = 8;
constexpr std::size_t kTranslationOffset = kFixedOffset + sizeof(VS_FIXEDFILEINFO);
constexpr std::size_t kStringsOffset = kTranslationOffset + 4;

std::vector<BYTE> BuildVersionRecord() {
    // Two 16-bit numbers share a DWORD, the first in the high half: version 1.2 gives 0x00010002.
    const DWORD ms = (static_cast<DWORD>(TQ_VERSION_MAJOR) << 16) | static_cast<DWORD>(TQ_VERSION_MINOR);
    const DWORD ls = (static_cast<DWORD>(TQ_VERSION_PATCH) << 16) | static_cast<DWORD>(TQ_VERSION_BUILD);
    VS_FIXEDFILEINFO fixed{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ms, ls, ms, ls, 0x3F, 0, VOS__WINDOWS32, VFT_APP,
                           0, 0, 0};
    const std::string version = std::to_string(TQ_VERSION_MAJOR) + ", " + std::to_string(TQ_VERSION_MINOR) + ", " +
                                std::to_string(TQ_VERSION_PATCH) + ", " + std::to_string(TQ_VERSION_BUILD);
    const std::pair<const char*, std::string> strings[] = {{"FileVersion", version}, {"ProductVersion", version}};

    // The fixed part is sized first and filled by offset, while the strings are appended. putDword
    // therefore may only write to offsets that already exist.
    std::vector<BYTE> block(kStringsOffset);
    auto putDword = [&](std::size_t at, DWORD value) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<BYTE>(value >> (8 * i));
    };
    putDword(4, kRecordMagic);
    // Reads the structure as a run of DWORDs from its first member. This holds as long as
    // VS_FIXEDFILEINFO consists of DWORDs alone, and its member order is the order in the block.
    const DWORD* fields = &fixed.dwSignature;
    for (std::size_t i = 0; i < sizeof(VS_FIXEDFILEINFO) / 4; ++i) putDword(kFixedOffset + 4 * i, fields[i]);
    // Gives 0x03A40411, since 932 is 0x3A4. VerQueryValueA builds the string table name from this
    // value.
    putDword(kTranslationOffset, kLanguage | (kCodePage << 16));
    for (const auto& [name, value] : strings) {
        block.insert(block.end(), name, name + std::strlen(name) + 1);
        block.insert(block.end(), value.c_str(), value.c_str() + value.size() + 1);
    }
    // This NUL is the empty name that ends the pairs. The size can be written only now: for
    // version "1, 2, 3, 4" the pairs take 12 + 11 + 15 + 11 bytes, which with the 64 before them
    // and this one makes 114.
    block.push_back(0);
    putDword(0, static_cast<DWORD>(block.size()));
    return block;
}

const std::vector<BYTE>& VersionRecord() {
    static const std::vector<BYTE> record = BuildVersionRecord();
    return record;
}

// Whether the file is the program's own module; sets the last error when it is not.
bool IsOwnModuleFile(LPCSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string host = tqwin::ToHostPath(fileName);
    std::string real = RealPath(host);
    if (real.empty()) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : tqwin::Win32ErrorFromErrno(errno));
        return false;
    }
    // Both sides are resolved, so a link to the executable matches as well. Another existing file
    // is reported as having no version resource.
    if (real != RealPath(ExecutablePath())) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    return true;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Assembles the value byte by byte, so the address needs no alignment and the byte order of the
// host does not matter.
DWORD ReadDword(const BYTE* at) {
    return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
           (static_cast<DWORD>(at[3]) << 24);
}

}  // namespace

// ---- modules ----------------------------------------------------------------------------------------

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::string host;
    if (!module || module == ExecutableModule()) {
        host = ExecutablePath();
    } else {
        Modules& modules = TheModules();
        std::lock_guard guard(modules.lock);
        auto it = modules.loaded.find(module);
        if (it == modules.loaded.end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // Copied while the lock is held, because a FreeLibrary on another thread may erase the
        // entry afterwards.
        host = it->second.hostPath;
    }
    if (host.empty()) {
        SetLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    return CopyOut(tqwin::ToWindowsPath(host), fileName, size);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName) return ExecutableModule();
    // Only base names are compared, so a folder in the request has no effect. The handle returned
    // adds no reference and must not be paid back with FreeLibrary.
    const std::string wanted = FoldedBaseName(tqwin::ToHostPath(moduleName));
    if (wanted == FoldedBaseName(ExecutablePath())) return ExecutableModule();
    Modules& modules = TheModules();
    std::lock_guard guard(modules.lock);
    for (auto& [handle, module] : modules.loaded)
        if (FoldedBaseName(module.hostPath) == wanted) return static_cast<HMODULE>(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A name that is not rooted is taken from the program folder, never from a search path.
    const std::string& folder = ProgramFolder();
    // Rooted means a leading slash of either kind or a drive letter. Names such as foo.dll or
    // sub\foo.dll are joined to the program folder.
    const bool rooted = fileName[0] == '\\' || fileName[0] == '/' || (fileName[0] != '\0' && fileName[1] == ':');
    const std::string candidate =
        tqwin::ToHostPath(rooted ? std::string(fileName) : tqwin::ToWindowsPath(folder) + "\\" + fileName);
    const std::string real = RealPath(candidate);
    struct stat st;
    // The folder test runs on the resolved path, so a link or a ".." that leads out of the program
    // folder is refused. stat comes before S_ISREG because it fills st, whose size the next check
    // uses.
    if (real.empty() || !IsInsideFolder(real, RealPath(folder)) || ::stat(real.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!IsWholeSharedObject(real, st.st_size)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // RTLD_NOW makes a library with unresolved functions fail here and not at a later call.
    // RTLD_LOCAL keeps its symbols from resolving references of libraries loaded afterwards.
    void* handle = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    Modules& modules = TheModules();
    std::lock_guard guard(modules.lock);
    // dlopen returns the same handle for a library that is already loaded. The first load creates
    // the entry with 0 references and raises it to 1, a second load makes it 2, and two
    // FreeLibrary calls are then needed.
    Module& module = modules.loaded[handle];
    module.hostPath = real;
    ++module.references;
    return static_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) {
    // The executable is not in the table and cannot be unloaded, so releasing it succeeds without
    // doing anything.
    if (module == ExecutableModule()) return TRUE;
    Modules& modules = TheModules();
    std::lock_guard guard(modules.lock);
    auto it = modules.loaded.find(module);
    if (it == modules.loaded.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The entry goes with the last reference, after which the handle is refused. dlclose still
    // runs on every release, matching one dlopen each time.
    if (--it->second.references == 0) modules.loaded.erase(it);
    ::dlclose(module);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    void* handle = nullptr;
    if (module == ExecutableModule()) {
        // The executable's HMODULE means nothing to dlsym, so a real handle for the main program
        // is opened and closed again after the lookup. Its functions are found only when exported
        // in the dynamic symbol table.
        handle = ::dlopen(nullptr, RTLD_NOW);
    } else {
        Modules& modules = TheModules();
        std::lock_guard guard(modules.lock);
        // dlsym gets only handles that are in the table; null or a released handle ends in
        // ERROR_INVALID_HANDLE.
        if (modules.loaded.count(module)) handle = module;
    }
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::string symbol;
    if (!procName) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // A value that fits in 16 bits is an ordinal and not a pointer, so it must not be read as
    // text. Ordinal 5 looks up tq_ordinal_5.
    if (IS_INTRESOURCE(procName))
        symbol = "tq_ordinal_" + std::to_string(reinterpret_cast<ULONG_PTR>(procName));
    else
        symbol = procName;
    void* address = ::dlsym(handle, symbol.c_str());
    if (module == ExecutableModule()) ::dlclose(handle);
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

// ---- special folders ------------------------------------------------------------------------------

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
    if (!path) return E_INVALIDARG;
    // Emptied before the other checks, so each later failure leaves an empty string. The buffer
    // must hold MAX_PATH characters, as no size is passed.
    path[0] = '\0';
    if (!IsDocumentsCsidl(folder)) return E_INVALIDARG;
    std::string documents = DocumentsFolder();
    if (documents.empty()) return E_FAIL;
    if (documents.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(path, documents.c_str(), documents.size() + 1);
    return S_OK;
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create) {
    // The create flag does not change the result, since the folder is made in either case.
    return SHGetFolderPathA(owner, folder | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path) ==
                   S_OK
               ? TRUE
               : FALSE;
}

// ---- version records --------------------------------------------------------------------------------

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle) *handle = 0;
    if (!IsOwnModuleFile(fileName)) return 0;
    return static_cast<DWORD>(VersionRecord().size());
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsOwnModuleFile(fileName)) return FALSE;
    const std::vector<BYTE>& record = VersionRecord();
    // The record is copied whole or not at all; GetFileVersionInfoSizeA gives the length needed.
    if (length < record.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, record.data(), record.size());
    return TRUE;
}

// Hands out pointers into the caller's block without copying, so results last only as long as the
// block. It must be a block filled by GetFileVersionInfoA, because its size is taken from its own
// first DWORD.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    if (!block || !subBlock || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const BYTE* bytes = static_cast<const BYTE*>(block);
    const DWORD total = ReadDword(bytes);
    // The smallest valid block is the fixed part plus the one NUL that ends an empty list of
    // pairs.
    if (ReadDword(bytes + 4) != kRecordMagic || total < kStringsOffset + 1) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    auto answer = [&](const BYTE* at, UINT size) {
        *buffer = const_cast<BYTE*>(at);
        if (length) *length = size;
        return TRUE;
    };
    std::string_view query(subBlock);
    if (query == "\\" || query.empty()) return answer(bytes + kFixedOffset, sizeof(VS_FIXEDFILEINFO));
    if (EqualsFolded(query, "\\VarFileInfo\\Translation")) return answer(bytes + kTranslationOffset, 4);

    constexpr std::string_view kStrings = "\\StringFileInfo\\";
    if (query.size() > kStrings.size() && EqualsFolded(query.substr(0, kStrings.size()), kStrings)) {
        std::string_view rest = query.substr(kStrings.size());
        std::size_t slash = rest.find('\\');
        if (slash != std::string_view::npos) {
            const DWORD translation = ReadDword(bytes + kTranslationOffset);
            char table[9];
            // Language first, then code page, four hex digits each: the record built here gives
            // 041103a4. The 9 characters are these 8 and the NUL.
            std::snprintf(table, sizeof table, "%04x%04x", static_cast<unsigned>(translation & 0xFFFF),
                          static_cast<unsigned>(translation >> 16));
            if (EqualsFolded(rest.substr(0, slash), table)) {
                std::string_view key = rest.substr(slash + 1);
                // Walk the name/value pairs, never past the block's recorded size.
                std::size_t at = kStringsOffset;
                auto readString = [&](std::string_view& out) {
                    // The search stops at the recorded end, and a string without a NUL before it
                    // ends the walk. On success the position moves past the NUL to the next
                    // string.
                    const void* end = std::memchr(bytes + at, 0, total - at);
                    if (!end) return false;
                    std::size_t n = static_cast<std::size_t>(static_cast<const BYTE*>(end) - (bytes + at));
                    out = std::string_view(reinterpret_cast<const char*>(bytes + at), n);
                    at += n + 1;
                    return true;
                };
                while (at < total) {
                    std::string_view name, value;
                    if (!readString(name) || name.empty()) break;
                    // Remembered before readString moves the position past the value.
                    std::size_t valueAt = at;
                    if (at >= total || !readString(value)) break;
                    // The length includes the NUL, so "1, 2, 3, 4" is reported as 11.
                    if (EqualsFolded(name, key)) return answer(bytes + valueAt, static_cast<UINT>(value.size() + 1));
                }
            }
        }
    }
    // Reached for an unknown path, table or name. The length becomes 0, but the caller's buffer
    // pointer is left as it was.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    if (length) *length = 0;
    return FALSE;
}

// Asks the module's own tq_resource export for the bytes; a zero result or a null pointer means
// there is no such resource. The span refers to memory the module supplied, so it should not
// outlive the module. A null module does not stand for the executable here, as GetProcAddress
// refuses it.
std::optional<std::span<const BYTE>> tqwin::FindModuleResource(HMODULE module, unsigned type, unsigned id) {
    using ResourceProc = int (*)(unsigned, unsigned, const unsigned char**, unsigned*);
    auto proc = reinterpret_cast<ResourceProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "tq_resource")));
    const unsigned char* bytes = nullptr;
    unsigned size = 0;
    if (!proc || !proc(type, id, &bytes, &size) || !bytes) return std::nullopt;
    return std::span<const BYTE>(bytes, size);
}
