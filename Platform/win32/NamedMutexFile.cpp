#include "Platform/win32/NamedMutexFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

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

// Named mutexes belong to this process alone. A forked child (the toolkit shows a message box in
// one) would keep the locks of its copied descriptors after we are gone, so that every later
// start finds the program running: the child closes them and is killed when its parent ends.
constexpr int kMaxHeld = 64;
std::atomic<int> g_held[kMaxHeld];  // descriptor + 1; 0: free
pid_t g_forkingProcess = 0;

void BeforeFork() { g_forkingProcess = ::getpid(); }

void InForkedChild() {
    for (std::atomic<int>& slot : g_held) {
        const int held = slot.exchange(0);
        if (held > 0) ::close(held - 1);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != g_forkingProcess) ::_exit(1);  // the parent ended before the request took
}

void Hold(int fd) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(BeforeFork, nullptr, InForkedChild); });
    for (std::atomic<int>& slot : g_held) {
        int expected = 0;
        if (slot.compare_exchange_strong(expected, fd + 1)) return;
    }
}

void Release(int fd) {
    for (std::atomic<int>& slot : g_held) {
        int expected = fd + 1;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

// The lock file lists the holders' process ids, one a line. A lock that is held although none of
// them lives is held by an orphan that inherited it (a box process of a killed program): it counts
// as free.
std::vector<pid_t> ReadHolders(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    ::lseek(fd, 0, SEEK_SET);
    while (text.size() < 64 * 1024 && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    std::vector<pid_t> pids;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const long pid = std::strtol(text.c_str() + at, nullptr, 10);
        if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return pids;
}

bool AnyAlive(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        if (::kill(pid, 0) == 0 || errno == EPERM) return true;
    return false;
}

void WriteHolder(int fd, bool alone) {
    if (alone && ::ftruncate(fd, 0) != 0) return;
    const std::string line = std::to_string(::getpid()) + "\n";
    ::lseek(fd, 0, SEEK_END);
    if (::write(fd, line.data(), line.size()) < 0) return;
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
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) existed = AnyAlive(ReadHolders(fd));
        WriteHolder(fd, !existed);
        if (::flock(fd, LOCK_SH) != 0) {
            ::close(fd);
            fd = -1;
        } else {
            Hold(fd);
        }
    }
    int saved = errno;
    ::close(guard);
    errno = saved;
    return fd;
}

void CloseNamedMutexFile(int fd) {
    if (fd < 0) return;
    Release(fd);
    ::close(fd);
}

}  // namespace tqwin
