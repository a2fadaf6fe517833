// CMovieSource::Open on this side of the module boundary: finds the decoding module beside the
// program (never on a search path) and loads it once.
#include "Platform/dshow/MovieSource.h"

#include <dshow.h>

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tqdshow {

namespace {

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string s(path, static_cast<size_t>(n));
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

PFN_OpenMovieSource LoadEntry() {
    const std::string file = ProgramFolder() + kMovieModuleFile;
    // Kept loaded for the rest of the run: sources made by it may live until the end.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "movies cannot be decoded: %s\n", dlerror());
        return nullptr;
    }
    return reinterpret_cast<PFN_OpenMovieSource>(dlsym(module, kMovieModuleEntry));
}

}  // namespace

HRESULT CMovieSource::Open(const std::string& hostPath, std::unique_ptr<CMovieSource>* out) {
    out->reset();
    struct stat st{};
    if (stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    static std::once_flag once;
    static PFN_OpenMovieSource entry = nullptr;
    std::call_once(once, [] { entry = LoadEntry(); });
    if (!entry) return VFW_E_UNSUPPORTED_STREAM;
    CMovieSource* source = nullptr;
    const HRESULT hr = entry(hostPath.c_str(), &source);
    out->reset(source);
    return hr;
}

}  // namespace tqdshow
