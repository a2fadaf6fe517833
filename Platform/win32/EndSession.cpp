// Termination signals as the end of the session: the handler only writes to a pipe (what a signal
// handler may do); a watcher thread posts the message to the windows, retrying until one exists.
// Other ends of the session (the display's server gone) go the same way.
#include <windows.h>

#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WinWindow.h"
#include "Platform/win32/Window.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace tqwin {
namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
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

void WatchSignals() {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        while (!PostEndSession()) Sleep(100);
    }
}

}  // namespace

void EndSessionOnTerminationSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
        std::thread(WatchSignals).detach();
        ::pthread_atfork(nullptr, nullptr, InForkedChild);
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    });
}

void EndSession() {
    EndSessionOnTerminationSignals();
    OnTerminationSignal(0);
}

}  // namespace tqwin
