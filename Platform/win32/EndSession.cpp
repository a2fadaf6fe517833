// Termination signals as the end of the session: the handler only writes to a pipe (what a signal
// handler may do); a watcher thread posts the message to the windows, retrying until one exists.
// Other ends of the session (the display's server gone) go the same way.
#include <windows.h>

#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WinWindow.h"
#include "Platform/win32/Window.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace tqwin {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_sessionEnded{false};
// The windows are told for as long as this copy of the layer hears the signals: for the whole
// process, or while a scope lives (a copy inside a library).
std::atomic<bool> g_processWide{false};
std::atomic<int> g_scopes{0};
// The actions a scope replaced, by signal number; they still run after this copy's.
struct sigaction g_chained[NSIG];

void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void OnChainedTerminationSignal(int signal, siginfo_t* info, void* context) {
    OnTerminationSignal(signal);
    const struct sigaction& next = g_chained[signal];
    if (next.sa_flags & SA_SIGINFO) {
        if (next.sa_sigaction) next.sa_sigaction(signal, info, context);
    } else if (next.sa_handler != SIG_DFL && next.sa_handler != SIG_IGN && next.sa_handler) {
        next.sa_handler(signal);
    }
}

// A forked child (the toolkit's message-box process) is no part of the session: a signal sent to
// it must not end ours through the shared pipe.
void InForkedChild() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
}

// Posts WM_ENDSESSION to every top-level window; false when there is none yet.
bool PostEndSession() {
    std::vector<HWND> windows;
    {
        std::lock_guard guard(KernelLock());
        for (const auto& w : AllWindowsLocked())
            if (!(w->style & WS_CHILD) && !w->destroying) windows.push_back(w->handle);
    }
    for (HWND window : windows) PostMessageA(window, WM_ENDSESSION, TRUE, 0);
    return !windows.empty();
}

std::string ExecutableOf(const std::string& process) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/" + process + "/exe").c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The display backend shows its message boxes in a forked child while the window's thread waits
// for it, and would wait through the end of the session: such children (copies of this program)
// are ended, the box answers as closed, and the windows hear of the end.
void EndForkedChildren() {
    const std::string self = ExecutableOf("self");
    DIR* proc = ::opendir("/proc");
    if (!proc || self.empty()) {
        if (proc) ::closedir(proc);
        return;
    }
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        char stat[512] = {};
        if (FILE* f = std::fopen((std::string("/proc/") + e->d_name + "/stat").c_str(), "r")) {
            const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
            std::fclose(f);
            stat[n] = 0;
        }
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const char* close = std::strrchr(stat, ')');
        char state = 0;
        long parent = 0;
        if (!close || std::sscanf(close + 1, " %c %ld", &state, &parent) != 2 || parent != ::getpid()) continue;
        if (ExecutableOf(e->d_name) == self) ::kill(static_cast<pid_t>(std::atol(e->d_name)), SIGKILL);
    }
    ::closedir(proc);
}

void WatchSignals() {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        g_sessionEnded.store(true);
        EndForkedChildren();
        while (!PostEndSession() && (g_processWide.load() || g_scopes.load() > 0)) Sleep(100);
        // A box that was being opened when the end came is forked a little later.
        std::thread([] {
            for (int i = 0; i < 30; ++i) {
                Sleep(100);
                EndForkedChildren();
            }
        }).detach();
    }
}

// The pipe and its watcher, once.
bool StartWatcher() {
    static const bool started = [] {
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) return false;
        std::thread(WatchSignals).detach();
        ::pthread_atfork(nullptr, nullptr, InForkedChild);
        return true;
    }();
    return started;
}

}  // namespace

void EndSessionOnTerminationSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        if (!StartWatcher()) return;
        g_processWide.store(true);
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : kTerminationSignals) ::sigaction(signal, &action, nullptr);
    });
}

CSessionSignalScope::CSessionSignalScope() {
    if (g_scopes.fetch_add(1) != 0 || !StartWatcher()) return;
    struct sigaction action {};
    action.sa_sigaction = OnChainedTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (int signal : kTerminationSignals) ::sigaction(signal, &action, &g_chained[signal]);
    installed_ = true;
}

CSessionSignalScope::~CSessionSignalScope() {
    if (installed_)
        for (int signal : kTerminationSignals) ::sigaction(signal, &g_chained[signal], nullptr);
    g_scopes.fetch_sub(1);
}

bool SessionEnded() { return g_sessionEnded.load(); }

void EndSession() {
    EndSessionOnTerminationSignals();
    OnTerminationSignal(0);
}

}  // namespace tqwin
