#include "Platform/win32/NamedMutexFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tqwin {
namespace {

constexpr std::size_t kMaxNamePart = 160;

bool IsSafeByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

std::string SafeFileName(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (IsSafeByte(c)) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    if (out.size() > kMaxNamePart) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the original name
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        out.resize(kMaxNamePart);
        out += tail;
    }
    return out;
}

// Opens (creating) a lock file that must be a plain file of ours.
int OpenLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace

std::string NamedMutexFilePath(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(runtime) + "/tq5830-mutex-" + SafeFileName(name);
    return "/tmp/tq5830-mutex-" + std::to_string(::getuid()) + "-" + SafeFileName(name);
}

int OpenNamedMutexFile(std::string_view name, bool& existed) {
    existed = false;
    const std::string path = NamedMutexFilePath(name);
    // The guard makes "test exclusively, then hold shared" one step for every process.
    int guard = OpenLockFile(path + ".guard");
    if (guard < 0) return -1;
    while (::flock(guard, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(guard);
            return -1;
        }
    }
    int fd = OpenLockFile(path);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) existed = true;
        if (::flock(fd, LOCK_SH) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    int saved = errno;
    ::close(guard);
    errno = saved;
    return fd;
}

void CloseNamedMutexFile(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace tqwin
