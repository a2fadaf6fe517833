/*
 * Implements window classes, windows, per-thread message queues, timers and message boxes. Posted
 * messages wait in the target thread's queue until GetMessageA or PeekMessageA takes them and
 * DispatchMessageA calls the window procedure. A message sent to another thread's window goes into
 * a separate list, runs when that thread next handles sent messages, and wakes the sender with its
 * result. Windows, classes and queues are guarded by one kernel lock, which is released around
 * window procedures, timer procedures, the input pump and backend calls. Functions ending in
 * Locked expect it to be held.
 */
#include "Platform/win32/WinMessage.h"

#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/WinKeyboard.h"
#include "Platform/win32/WinModule.h"
#include "Platform/win32/WinSync.h"
#include "Platform/win32/WinText.h"
#include "Platform/win32/Window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <utility>

namespace tqwin {

// One send between threads. Sender and receiver share it, so it outlives a sender that timed out;
// done and result are written under the kernel lock.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadState> sender;
};

// A timer of the thread whose queue holds it, identified by hwnd and id together. Once seen, it no
// longer counts as new, until it is retrieved with removal or set again.
struct TimerEntry {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC procedure;
    Clock::time_point due;
    bool seen = false;  // a look at the queue found it due
};

// Quit is a flag instead of a queued message, so it comes out after the posted messages that
// match. The windows field counts the thread's live windows; the input pump runs only while it is
// not 0.
struct MessageQueue {
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quitCode = 0;
    std::vector<TimerEntry> timers;
    DWORD changed = 0;  // kinds of messages that arrived since the last look
    int windows = 0;
    DWORD lastMessageTime = 0;
};

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
// In milliseconds. SetTimer raises shorter periods to it, so an elapse of 0 or 1 becomes 10.
constexpr UINT kMinimumTimerElapse = 10;

// Window handles are counter values, not pointers: the first is 0x10000, the next 0x10004. Looking
// up the handle of a destroyed window finds nothing instead of touching freed memory.
struct Registry {
    std::map<UINT_PTR, std::shared_ptr<Window>> windows;
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // key: name with ASCII folded
    UINT_PTR nextWindow = 0x10000;
    ATOM nextAtom = 0xC000;
    UINT_PTR nextTimer = 1;
    std::function<std::unique_ptr<WindowBackend>(Window&)> backendFactory;
    std::function<void()> inputPump;
    DWORD pumpInterval = 0;
};

// Under KernelLock; never destroyed (threads may end while statics are torn down).
Registry& Reg() {
    static auto& registry = *new Registry;
    return registry;
}

// Queues are made on first need, for example when the thread creates a window, looks for messages
// or sets a timer.
MessageQueue& EnsureQueueLocked(ThreadState& self) {
    if (!self.queue) self.queue = std::make_shared<MessageQueue>();
    return *self.queue;
}

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
    auto it = Reg().windows.find(reinterpret_cast<UINT_PTR>(hwnd));
    return it == Reg().windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name) {
    if (!name) return nullptr;
    // Such a value is an atom, not a string pointer, and must not be read as text. Atoms need a
    // walk over the classes, because the map is keyed by folded name.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [key, cls] : Reg().classes)
            if (cls->atom == atom) return cls;
        return nullptr;
    }
    auto it = Reg().classes.find(FoldAscii(name));
    return it == Reg().classes.end() ? nullptr : it->second;
}

// Walks up the parent links. A parent that is already gone ends the walk with false, and the limit
// of 256 steps ends it even if the links were to form a loop.
bool IsSelfOrDescendantLocked(HWND hwnd, HWND ancestor) {
    for (int depth = 0; hwnd && depth < 256; ++depth) {
        if (hwnd == ancestor) return true;
        auto window = FindWindowLocked(hwnd);
        hwnd = window ? window->parent : nullptr;
    }
    return false;
}

// Maps a message to the QS_ bits that a wait mask tests: WM_KEYDOWN gives QS_KEY, WM_LBUTTONDOWN
// gives QS_MOUSEBUTTON, and WM_USER gives the two posted-message bits.
DWORD KindOfMessage(UINT message) {
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
    if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
    if (message > WM_MOUSEMOVE && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
    return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

// A queue holds at most this many posted messages, as on the original system.
constexpr std::size_t kPostedLimit = 10000;

// A full queue refuses the new message and keeps the old ones: with 10000 waiting, the next post
// fails with ERROR_NOT_ENOUGH_QUOTA.
bool PostLocked(ThreadState& target, const MSG& msg) {
    MessageQueue& queue = EnsureQueueLocked(target);
    if (queue.posted.size() >= kPostedLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    queue.posted.push_back(msg);
    queue.changed |= KindOfMessage(msg.message);
    target.wake.notify_all();
    return true;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool WindowMatches(HWND messageWindow, HWND filter) {
    if (!filter) return true;
    // The value -1 asks for thread messages, those posted without a window. A real window as
    // filter also lets its descendants' messages through.
    if (filter == kThreadMessagesOnly) return messageWindow == nullptr;
    return IsSelfOrDescendantLocked(messageWindow, filter);
}

// Takes (or with remove false, copies) the next message the filter allows, in the order the
// header states. Marks the queue as looked at.
bool RetrieveLocked(ThreadState& self, MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    MessageQueue& queue = *self.queue;
    // Cleared on each look, even one that finds nothing or only copies. A later wait without
    // MWMO_INPUTAVAILABLE then ends for a posted message only if it arrives after this point.
    queue.changed = 0;
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (InRange(it->message, filterMin, filterMax) && WindowMatches(it->hwnd, filter)) {
            *out = *it;
            if (remove) {
                tqwin::UpdateKeyState(out->message, out->wParam, out->lParam);  // key state follows retrieval
                queue.posted.erase(it);
            }
            queue.lastMessageTime = out->time;
            return true;
        }
    }
    // Reached only when no posted message matched. The quit flag ignores the filters, so a loop
    // that asks for one window's messages still ends; a look without removal leaves it set.
    if (queue.quit) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), {}};
        if (remove) queue.quit = false;
        return true;
    }
    const Clock::time_point now = Clock::now();
    // Timers are tried in list order, not by due time. A due one that the filter rejects is marked
    // as seen all the same.
    for (TimerEntry& timer : queue.timers) {
        if (timer.due > now) continue;
        timer.seen = true;
        if (InRange(WM_TIMER, filterMin, filterMax) && WindowMatches(timer.hwnd, filter)) {
            *out = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure), GetTickCount(), {}};
            if (remove) {
                // Counted from now, not from the old due time: a 100 ms timer due at 1000 and
                // taken at 1350 is next due at 1450. The ticks between are dropped, not piled up.
                timer.due = now + std::chrono::milliseconds(timer.elapse);
                timer.seen = false;
            }
            queue.lastMessageTime = out->time;
            return true;
        }
    }
    return false;
}

bool ValidFilterLocked(HWND filter) { return !filter || filter == kThreadMessagesOnly || FindWindowLocked(filter); }

// Callers release the kernel lock first. A null procedure, as for a window destroyed before its
// sent message ran, answers 0.
LRESULT CallProcedure(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(hwnd, message, wParam, lParam) : 0;
}

// Removes a destroyed window's traces from its thread's queue and the tables.
void ForgetWindowLocked(Window& window) {
    // To be called once per window, since it lowers the counts of the class and the queue. If the
    // class count did not drop, UnregisterClassA would keep failing; if the timers stayed,
    // WM_TIMER would be made for a dead handle.
    Reg().windows.erase(reinterpret_cast<UINT_PTR>(window.handle));
    if (window.windowClass) --window.windowClass->windows;
    if (auto owner = FindThreadStateLocked(window.threadId); owner && owner->queue) {
        MessageQueue& queue = *owner->queue;
        --queue.windows;
        std::erase_if(queue.posted, [&](const MSG& m) { return m.hwnd == window.handle; });
        std::erase_if(queue.timers, [&](const TimerEntry& t) { return t.hwnd == window.handle; });
    }
}

}  // namespace

// ---- the wait engine's message side ---------------------------------------------------------------

bool HandleSentMessagesLocked(std::unique_lock<std::mutex>& lock, ThreadState& self) {
    bool handled = false;
    while (self.queue && !self.queue->sent.empty()) {
        std::shared_ptr<SentMessage> message = self.queue->sent.front();
        // Taken off the list before the call, because the procedure may retrieve or send messages
        // and so enter this function again; left in place, the message would run twice.
        self.queue->sent.pop_front();
        auto window = FindWindowLocked(message->hwnd);
        WNDPROC procedure = window ? window->procedure : nullptr;
        lock.unlock();
        // Makes InSendMessage return TRUE while the procedure runs. It is a depth and not a flag
        // because such calls can nest.
        ++self.sendDepth;
        LRESULT result = CallProcedure(procedure, message->hwnd, message->message, message->wParam, message->lParam);
        --self.sendDepth;
        lock.lock();
        // Written under the lock before the wake-up, so the waiting Send sees done and result
        // together.
        message->result = result;
        message->done = true;
        if (message->sender) message->sender->wake.notify_all();
        handled = true;
    }
    if (handled && self.queue) self.queue->changed &= ~QS_SENDMESSAGE;
    return handled;
}

// Without anyAvailable only what came since the last look counts: a message peeked with
// PM_NOREMOVE stays queued but does not end the next wait. With it, everything still in the queue
// counts, and so do timers already seen.
bool QueueHasNewLocked(ThreadState& self, DWORD wakeMask, bool anyAvailable) {
    if (!self.queue) return false;
    MessageQueue& queue = *self.queue;
    DWORD kinds = queue.changed;
    if (anyAvailable) {
        for (const MSG& m : queue.posted) kinds |= KindOfMessage(m.message);
        if (queue.quit) kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        if (!queue.sent.empty()) kinds |= QS_SENDMESSAGE;
    }
    const Clock::time_point now = Clock::now();
    for (const TimerEntry& timer : queue.timers)
        if (timer.due <= now && (anyAvailable || !timer.seen)) kinds |= QS_TIMER;
    return (kinds & wakeMask) != 0;
}

// Leaves out seen timers. Their due time is already past, so waiting for it would end at once,
// again and again, while a filter keeps the timer from being returned. No value means that no
// timer limits the wait.
std::optional<Clock::time_point> NextTimerDueLocked(ThreadState& self) {
    std::optional<Clock::time_point> next;
    if (!self.queue) return next;
    for (const TimerEntry& timer : self.queue->timers)
        if (!timer.seen && (!next || timer.due < *next)) next = timer.due;
    return next;
}

// The lock is released while the pump runs, so messages can arrive and windows can vanish: callers
// must look at the queue afterwards. The returned limit makes a wait end in time to pump again; an
// interval of 0 still gives 1 ms, so that the loop sleeps.
std::optional<Clock::duration> RunInputPump(std::unique_lock<std::mutex>& lock, ThreadState& self) {
    if (!Reg().inputPump || !self.queue || self.queue->windows == 0) return std::nullopt;
    // Copied, because SetInputPump may replace the registered one while it runs unlocked.
    std::function<void()> pump = Reg().inputPump;
    DWORD interval = Reg().pumpInterval;
    lock.unlock();
    pump();
    lock.lock();
    return std::chrono::milliseconds(std::max<DWORD>(interval, 1));
}

void EndThreadMessagesLocked(ThreadState& self, std::vector<std::shared_ptr<void>>& doomed) {
    if (!self.queue) return;
    // Senders waiting on this thread are released with the result still 0; without this a send
    // with no time limit would never return.
    for (auto& message : self.queue->sent) {
        message->done = true;
        if (message->sender) message->sender->wake.notify_all();
    }
    // Collected first, as ForgetWindowLocked erases from the map being walked. The windows go to
    // doomed, so that the last reference need not be dropped here under the lock. They get no
    // WM_DESTROY.
    std::vector<std::shared_ptr<Window>> windows;
    for (auto& [value, window] : Reg().windows)
        if (window->threadId == self.id) windows.push_back(window);
    for (auto& window : windows) {
        ForgetWindowLocked(*window);
        doomed.push_back(window);
    }
    // Moved out last, because ForgetWindowLocked still works on the thread's queue.
    doomed.push_back(std::move(self.queue));
}

// ---- hooks ----------------------------------------------------------------------------------------

std::string FoldAscii(std::string_view text) {
    // Only the bytes A to Z change, whatever the locale, so "MainWnd" and "MAINWND" both give the
    // key "mainwnd".
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Takes the lock itself, and std::mutex is not recursive, so code that already holds it must use
// LookupWindowLocked. The returned pointer keeps the object alive even if the window is destroyed
// meanwhile.
std::shared_ptr<Window> LookupWindow(HWND window) {
    std::lock_guard guard(KernelLock());
    return FindWindowLocked(window);
}

std::shared_ptr<Window> LookupWindowLocked(HWND window) { return FindWindowLocked(window); }

unsigned long NativeWindowId(HWND window) {
    // Outside the kernel lock: the backend takes its own display lock.
    const std::shared_ptr<Window> w = LookupWindow(window);
    return w && w->backend ? w->backend->NativeId() : 0;
}

std::vector<std::shared_ptr<Window>> AllWindowsLocked() {
    std::vector<std::shared_ptr<Window>> all;
    for (auto& [value, window] : Reg().windows) all.push_back(window);
    return all;
}

// Affects windows created afterwards. While no factory is set, new windows have no backend, which
// is why each use of the backend tests for it.
void SetWindowBackendFactory(std::function<std::unique_ptr<WindowBackend>(Window&)> factory) {
    std::lock_guard guard(KernelLock());
    Reg().backendFactory = std::move(factory);
}

void SetInputPump(std::function<void()> pump, DWORD interval) {
    std::lock_guard guard(KernelLock());
    Reg().inputPump = std::move(pump);
    Reg().pumpInterval = interval;
}

}  // namespace tqwin

using namespace tqwin;

// ---- classes ------------------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // The size must match exactly, which catches a caller that left cbSize unset. A class without
    // a procedure is refused here, so each window starts with one.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 ||
        wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = IS_INTRESOURCE(wc->lpszClassName)
                           ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(wc->lpszClassName))
                           : std::string(wc->lpszClassName);
    std::lock_guard guard(KernelLock());
    std::string key = FoldAscii(name);
    // Names clash whatever their ASCII case, and the instance plays no part: "main" is refused
    // after "Main" even when another module registers it.
    if (Reg().classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = name;
    cls->atom = Reg().nextAtom++;
    cls->style = wc->style;
    cls->procedure = wc->lpfnWndProc;
    cls->classExtra = wc->cbClsExtra;
    cls->windowExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->smallIcon = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    Reg().classes[key] = cls;
    return cls->atom;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Goes through the extended form with no small icon, so both calls share one set of checks.
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                   wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    std::lock_guard guard(KernelLock());
    auto cls = FindClassLocked(className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // The count drops only in ForgetWindowLocked, after WM_NCDESTROY has returned, so
    // unregistering the class from within that message still fails.
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    Reg().classes.erase(FoldAscii(cls->name));
    return TRUE;
}

// ---- windows ------------------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The order is fixed: enter the window in the registry, make its backend, send WM_NCCREATE,
    // call the backend's Created, send WM_CREATE. The window must be registered before the first
    // message, as SendMessageA finds the procedure through the handle.
    ThreadState& self = CurrentThreadState();
    auto window = std::make_shared<Window>();
    std::function<std::unique_ptr<WindowBackend>(Window&)> factory;
    {
        std::lock_guard guard(KernelLock());
        MessageQueue& queue = EnsureQueueLocked(self);
        auto cls = FindClassLocked(className);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent && !FindWindowLocked(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Each value is replaced on its own, so a window made with all four at CW_USEDEFAULT
        // starts as an empty rectangle at (0, 0).
        const int left = x == CW_USEDEFAULT ? 0 : x;
        const int top = y == CW_USEDEFAULT ? 0 : y;
        const int cx = width == CW_USEDEFAULT ? 0 : width;
        const int cy = height == CW_USEDEFAULT ? 0 : height;
        window->handle = reinterpret_cast<HWND>(Reg().nextWindow);
        Reg().nextWindow += 4;
        window->threadId = self.id;
        window->windowClass = cls;
        window->procedure = cls->procedure;
        window->style = style;
        window->exStyle = exStyle;
        window->parent = parent;
        window->menu = menu;
        window->instance = instance;
        window->text = windowName ? windowName : "";
        window->rect = RECT{left, top, left + cx, top + cy};
        window->extra.assign(static_cast<std::size_t>(cls->windowExtra), 0);
        Reg().windows[reinterpret_cast<UINT_PTR>(window->handle)] = window;
        ++cls->windows;
        ++queue.windows;
        factory = Reg().backendFactory;
    }
    HWND hwnd = window->handle;
    // Runs after the kernel lock is released, as a backend can take its own lock and call
    // functions that need this one.
    if (factory) window->backend = factory(*window);

    // Height comes before width and y before x, as CREATESTRUCTA orders its fields. Name and class
    // are the caller's own pointers, not copies, so a procedure that wants to keep the text must
    // copy it.
    CREATESTRUCTA create{param,  instance, menu, parent, window->rect.bottom - window->rect.top,
                         window->rect.right - window->rect.left, window->rect.top, window->rect.left,
                         static_cast<LONG>(style), windowName, className, exStyle};
    // A procedure that answers 0 refuses the window. It then gets WM_NCDESTROY but no WM_DESTROY,
    // and the backend's Created and Destroying are not called.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
        std::lock_guard guard(KernelLock());
        ForgetWindowLocked(*window);
        return nullptr;
    }
    if (window->backend) window->backend->Created(*window);
    // Only -1 refuses the window here; 0 accepts it. By now the backend has been told of the
    // window, so the full DestroyWindow path is needed, WM_DESTROY included.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

// Only the creating thread may destroy a window. The window gets WM_DESTROY before its children
// are taken down, and WM_NCDESTROY last, while the handle still resolves, so the procedure can
// free its per-window data there.
BOOL DestroyWindow(HWND hwnd) {
    ThreadState& self = CurrentThreadState();
    std::shared_ptr<Window> window;
    {
        std::lock_guard guard(KernelLock());
        window = FindWindowLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->threadId != self.id) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A second call, such as one from the WM_DESTROY handler, returns TRUE at once instead of
        // sending the messages again.
        if (window->destroying) return TRUE;
        window->destroying = true;
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard guard(KernelLock());
        // Handles are collected first, because each nested DestroyWindow takes the lock itself and
        // changes this map.
        for (auto& [value, other] : Reg().windows)
            if (other->parent == hwnd) children.push_back(other->handle);
    }
    for (HWND child : children) DestroyWindow(child);
    if (window->backend) window->backend->Destroying(*window);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard guard(KernelLock());
        ForgetWindowLocked(*window);
    }
    // Released once the handle is out of the registry, and outside the kernel lock. The local
    // shared pointer has kept the window object alive this far.
    window->backend.reset();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard guard(KernelLock());
    return FindWindowLocked(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    std::lock_guard guard(KernelLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = static_cast<DWORD>(getpid());
    return window->threadId;
}

HWND GetParent(HWND hwnd) {
    std::lock_guard guard(KernelLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window->parent;
}

namespace {

// Reads or writes one window word; `width` is the size the caller's form can carry.
bool AccessWindowWord(HWND hwnd, int index, std::size_t width, const LONG_PTR* newValue, LONG_PTR& oldValue) {
    std::shared_ptr<Window> window;
    bool styleChanged = false;
    {
        std::lock_guard guard(KernelLock());
        window = FindWindowLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // Reports the old value and stores the new one if there is one, so reads and writes share
        // the branches below. The fields are pointers and integers alike, hence the C-style casts.
        auto swap = [&](auto& field) {
            using T = std::remove_reference_t<decltype(field)>;
            oldValue = (LONG_PTR)field;
            if (newValue) field = (T)*newValue;
        };
        const bool pointerFits = width == sizeof(LONG_PTR);
        if (index >= 0) {
            // The whole value must fit: with 12 extra bytes and a width of 8, index 4 is the last
            // one accepted (4 + 8 = 12) and 5 fails. The index need not be aligned, so the bytes
            // are moved with memcpy.
            if (static_cast<std::size_t>(index) + width > window->extra.size()) {
                SetLastError(ERROR_INVALID_INDEX);
                return false;
            }
            BYTE* at = window->extra.data() + index;
            if (width == sizeof(LONG_PTR)) {
                LONG_PTR value;
                std::memcpy(&value, at, sizeof value);
                oldValue = value;
                if (newValue) std::memcpy(at, newValue, sizeof value);
            } else {
                LONG value;
                std::memcpy(&value, at, sizeof value);
                oldValue = value;
                if (newValue) {
                    LONG narrow = static_cast<LONG>(*newValue);
                    std::memcpy(at, &narrow, sizeof narrow);
                }
            }
        } else if (index == GWLP_WNDPROC && pointerFits) {
            // Takes effect for messages looked up from now on; a call already under way goes on in
            // the old procedure. Where LONG is narrower than a pointer, the LONG forms cannot
            // carry the address and fail with ERROR_INVALID_INDEX.
            swap(window->procedure);
        } else if (index == GWLP_HINSTANCE && pointerFits) {
            swap(window->instance);
        } else if (index == GWLP_USERDATA) {
            swap(window->userData);
        } else if (index == GWLP_ID) {
            // The menu field doubles as the child identifier, so this reads back what
            // CreateWindowExA got as its menu argument.
            swap(window->menu);
        } else if (index == GWL_STYLE) {
            swap(window->style);
            styleChanged = newValue != nullptr;
        } else if (index == GWL_EXSTYLE) {
            swap(window->exStyle);
            styleChanged = newValue != nullptr;
        } else if (index == GWLP_HWNDPARENT && !newValue && pointerFits) {
            // The parent can only be read this way; with a new value the index ends in the error
            // branch below.
            oldValue = reinterpret_cast<LONG_PTR>(window->parent);
        } else {
            SetLastError(ERROR_INVALID_INDEX);
            return false;
        }
    }
    // Called once the lock is released. The backend is told of each write, even when the new style
    // equals the old one.
    if (styleChanged && window->backend) window->backend->StyleChanged(*window);
    // 0 is a possible old value, so clearing the last error lets a caller tell it from a failure.
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    LONG_PTR value = 0;
    return AccessWindowWord(hwnd, index, sizeof(LONG_PTR), nullptr, value) ? value : 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR newValue) {
    LONG_PTR value = 0;
    return AccessWindowWord(hwnd, index, sizeof(LONG_PTR), &newValue, value) ? value : 0;
}

// The value is cut to a LONG, so wider user data loses its upper part here; GetWindowLongPtrA
// returns all of it.
LONG GetWindowLongA(HWND hwnd, int index) {
    LONG_PTR value = 0;
    return AccessWindowWord(hwnd, index, sizeof(LONG), nullptr, value) ? static_cast<LONG>(value) : 0;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG newValue) {
    LONG_PTR wide = newValue;
    LONG_PTR value = 0;
    return AccessWindowWord(hwnd, index, sizeof(LONG), &wide, value) ? static_cast<LONG>(value) : 0;
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProcedure(procedure, hwnd, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // TRUE lets CreateWindowExA go on, so a procedure that passes WM_NCCREATE on here accepts the
    // window.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return DefaultWindowHandling(hwnd, message, wParam, lParam);
    }
}

// ---- posting and sending ----------------------------------------------------------------------------

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{hwnd, message, wParam, lParam, GetTickCount(), {}};
    ThreadState& self = CurrentThreadState();
    std::lock_guard guard(KernelLock());
    // A message without a window goes to the calling thread itself. DispatchMessageA has no
    // procedure to give it to, so the message loop must act on it.
    if (!hwnd) return PostLocked(self, msg) ? TRUE : FALSE;
    auto window = FindWindowLocked(hwnd);
    auto owner = window ? FindThreadStateLocked(window->threadId) : nullptr;
    if (!owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostLocked(*owner, msg) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{nullptr, message, wParam, lParam, GetTickCount(), {}};
    std::lock_guard guard(KernelLock());
    auto target = FindThreadStateLocked(threadId);
    // The target must already have a queue. A new thread can call PeekMessageA once to make one
    // before it gives out its id.
    if (!target || !target->queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostLocked(*target, msg) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    ThreadState& self = CurrentThreadState();
    std::lock_guard guard(KernelLock());
    MessageQueue& queue = EnsureQueueLocked(self);
    // Two calls before the flag is taken give one WM_QUIT, with the later exit code.
    queue.quit = true;
    queue.quitCode = exitCode;
    queue.changed |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    self.wake.notify_all();
}

namespace {

// timeout 0: no limit. Returns false when the window is gone or the time ran out.
bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout, LRESULT& result) {
    result = 0;
    ThreadState& self = CurrentThreadState();
    std::unique_lock lock(KernelLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // For the caller's own window this is a plain call, ahead of anything queued and without a
    // time limit. The lock must go first, as the procedure may call functions that take it.
    if (window->threadId == self.id) {
        WNDPROC procedure = window->procedure;
        lock.unlock();
        result = CallProcedure(procedure, hwnd, message, wParam, lParam);
        return true;
    }
    auto owner = FindThreadStateLocked(window->threadId);
    if (!owner || !owner->queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam, 0, false, nullptr});
    // A shared pointer, so the receiver can still wake this thread state after the sender has
    // given up.
    sent->sender = FindThreadStateLocked(self.id);
    owner->queue->sent.push_back(sent);
    owner->queue->changed |= QS_SENDMESSAGE;
    owner->wake.notify_all();

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    while (!sent->done) {
        // Messages sent to this thread meanwhile are handled, so two threads sending to each
        // other do not deadlock.
        if (self.queue && HandleSentMessagesLocked(lock, self)) continue;
        if (timeout == 0) {
            // The same condition variable also signals posts, timers and sent messages, so the
            // loop tests done again after each wake-up.
            self.wake.wait(lock);
        } else if (self.wake.wait_until(lock, deadline) == std::cv_status::timeout && !sent->done) {
            // Only the waiting is given up. The message stays in the other thread's list and may
            // still run later, so data it points to must live on after this call.
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    }
    result = sent->result;
    return true;
}

}  // namespace

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Send(hwnd, message, wParam, lParam, 0, result);
    return result;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            DWORD_PTR* result) {
    LRESULT value = 0;
    // A timeout of 0 is raised to 1 ms, because 0 would make Send wait without limit. The flags
    // argument is ignored, and on failure the result stored is 0.
    bool ok = Send(hwnd, message, wParam, lParam, std::max<UINT>(timeout, 1), value);
    if (result) *result = static_cast<DWORD_PTR>(value);
    return ok ? TRUE : FALSE;
}

BOOL InSendMessage() { return CurrentThreadState().sendDepth > 0 ? TRUE : FALSE; }

// ---- retrieval ---------------------------------------------------------------------------------------

BOOL PeekMessageA(LPMSG msg, HWND filter, UINT filterMin, UINT filterMax, UINT removeFlags) {
    ThreadState& self = CurrentThreadState();
    std::unique_lock lock(KernelLock());
    EnsureQueueLocked(self);
    if (!ValidFilterLocked(filter)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The pump comes first, so input it posts is found by this same call, then the sent messages,
    // whose procedures may post more. Both can release the lock, so the retrieval must follow
    // them.
    RunInputPump(lock, self);
    HandleSentMessagesLocked(lock, self);
    MSG found{};
    // Without PM_REMOVE the message stays queued and the key state does not change.
    if (!RetrieveLocked(self, &found, filter, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) return FALSE;
    if (msg) *msg = found;
    return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND filter, UINT filterMin, UINT filterMax) {
    ThreadState& self = CurrentThreadState();
    std::unique_lock lock(KernelLock());
    EnsureQueueLocked(self);
    for (;;) {
        // Tested on each round, because the filter window can be destroyed while the thread waits
        // or runs procedures.
        if (!ValidFilterLocked(filter)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        std::optional<Clock::duration> pumpLimit = RunInputPump(lock, self);
        HandleSentMessagesLocked(lock, self);
        MSG found{};
        if (RetrieveLocked(self, &found, filter, filterMin, filterMax, true)) {
            if (msg) *msg = found;
            // 0 ends the usual message loop. The invalid filter's -1 also counts as true, so a
            // loop should test for a result greater than 0.
            return found.message == WM_QUIT ? 0 : 1;
        }
        if (!self.queue->sent.empty()) continue;
        std::optional<Clock::time_point> wakeAt = NextTimerDueLocked(self);
        // Sleeps until the sooner of the next timer and the next pump: with a timer due in 50 ms
        // and a pump interval of 8, the wait ends after 8 ms and the loop comes round again.
        if (pumpLimit) {
            Clock::time_point limit = Clock::now() + *pumpLimit;
            if (!wakeAt || limit < *wakeAt) wakeAt = limit;
        }
        // The lock is held from the look at the queue until the wait begins, so a message posted
        // in between cannot be missed.
        if (wakeAt) self.wake.wait_until(lock, *wakeAt);
        else self.wake.wait(lock);
    }
}

BOOL WaitMessage() {
    // Without MWMO_INPUTAVAILABLE, messages that an earlier look left in the queue do not end this
    // wait.
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0);
    return TRUE;
}

// Posts nothing itself; the answer only tells whether this is one of the four key messages.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return TRUE;
    default: return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // For a timer with a procedure, RetrieveLocked puts its address in lParam. With 0 there,
    // WM_TIMER goes on to the window procedure.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a procedure that a live timer of this thread names is called: a posted WM_TIMER
        // cannot make the thread jump to an address of its choosing.
        TIMERPROC procedure = nullptr;
        {
            ThreadState& self = CurrentThreadState();
            std::lock_guard guard(KernelLock());
            if (self.queue)
                for (const TimerEntry& timer : self.queue->timers)
                    if (timer.hwnd == msg->hwnd && timer.id == msg->wParam &&
                        reinterpret_cast<LPARAM>(timer.procedure) == msg->lParam)
                        procedure = timer.procedure;
        }
        // Runs after the lock is released, so the procedure can call SetTimer or KillTimer. If the
        // timer was killed after its message was taken, nothing is called.
        if (procedure) procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    WNDPROC procedure = nullptr;
    {
        std::lock_guard guard(KernelLock());
        auto window = FindWindowLocked(msg->hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Looked up at dispatch and not at posting, so a procedure changed in between gets the
        // message.
        procedure = window->procedure;
    }
    return CallProcedure(procedure, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() {
    ThreadState& self = CurrentThreadState();
    std::lock_guard guard(KernelLock());
    return self.queue ? self.queue->lastMessageTime : 0;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
    if (count > 0 && !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    ThreadState& self = CurrentThreadState();
    {
        std::lock_guard guard(KernelLock());
        // The queue must exist before the wait begins, so that other threads can post to this one
        // meanwhile.
        EnsureQueueLocked(self);
    }
    // A mask of 0 still ends the wait for nothing but the objects; keep the engine's "message
    // wake" path on with a bit no message carries.
    constexpr DWORD kNoMessageKind = 0x80000000u;
    return WaitEngine(std::span<const HANDLE>(handles, count), (flags & MWMO_WAITALL) != 0, milliseconds,
                      wakeMask ? wakeMask : kNoMessageKind, (flags & MWMO_INPUTAVAILABLE) != 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

// ---- timers -------------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
    ThreadState& self = CurrentThreadState();
    std::lock_guard guard(KernelLock());
    if (hwnd) {
        auto window = FindWindowLocked(hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Timers live in the calling thread's queue, so another thread's window cannot be served
        // from here.
        if (window->threadId != self.id) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    MessageQueue& queue = EnsureQueueLocked(self);
    elapse = std::clamp<UINT>(elapse, kMinimumTimerElapse, 0x7FFFFFFFu);
    auto existing = std::find_if(queue.timers.begin(), queue.timers.end(),
                                 [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    // Without a window, an id is kept only if it names a running timer, which is then replaced.
    // Asking for 7 when there is no such timer returns a new id from the counter, and KillTimer
    // needs that one.
    if (!hwnd && (id == 0 || existing == queue.timers.end())) {
        id = Reg().nextTimer++;
        existing = queue.timers.end();
    }
    // A replaced timer starts over, with a full period from now and seen back to false.
    TimerEntry entry{hwnd, id, elapse, timerProc, Clock::now() + std::chrono::milliseconds(elapse)};
    if (existing != queue.timers.end()) *existing = entry;
    else queue.timers.push_back(entry);
    self.wake.notify_all();
    // A window timer may have id 0. The 1 returned for it only signals success; its messages and
    // KillTimer still use 0.
    return hwnd ? (id ? id : 1) : id;
}

// Reaches only the calling thread's timers, and hwnd must match as well as the id. A WM_TIMER
// already taken from the queue is not recalled.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadState& self = CurrentThreadState();
    std::lock_guard guard(KernelLock());
    if (self.queue) {
        auto& timers = self.queue->timers;
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != timers.end()) {
            timers.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// ---- message boxes -------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kShownLimit = 256;  // nobody takes them outside tests

// Has a mutex of its own, so message boxes do not hold up threads that need the kernel lock.
struct MessageBoxScript {
    std::mutex lock;
    std::deque<int> answers;
    std::vector<ShownMessageBox> shown;
    MessageBoxPresenter presenter;  // a display's boxes; scripted answers go first
};

MessageBoxScript& Script() {
    static auto& script = *new MessageBoxScript;
    return script;
}

int DefaultButton(UINT type) { return tqwin::MessageBoxButtons(type)[tqwin::MessageBoxDefaultIndex(type)].answer; }

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string body = text ? text : "";
    const std::string title = caption ? caption : "";
    std::fprintf(stderr, "[message box] %s: %s\n", Cp932ToUtf8(title).c_str(), Cp932ToUtf8(body).c_str());
    MessageBoxScript& script = Script();
    std::unique_lock guard(script.lock);
    // Used when there is neither a scripted answer nor a presenter, so the call returns without
    // waiting for anyone.
    int answer = DefaultButton(type);
    if (!script.answers.empty()) {
        answer = script.answers.front();
        script.answers.pop_front();
    } else if (MessageBoxPresenter presenter = script.presenter) {
        guard.unlock();  // the box is modal and may take long
        answer = presenter(owner, body, title, type);
        guard.lock();
    }
    // Once 256 boxes are recorded, later ones are still answered but not listed, until
    // TakeShownMessageBoxes empties the list.
    if (script.shown.size() < kShownLimit)
        script.shown.push_back(ShownMessageBox{owner, body, title, type, GetCurrentThreadId(), answer});
    return answer;
}

namespace tqwin {

void PushMessageBoxAnswer(int answer) {
    std::lock_guard guard(Script().lock);
    Script().answers.push_back(answer);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard guard(Script().lock);
    Script().presenter = std::move(presenter);
}

MessageBoxPresenter CurrentMessageBoxPresenter() {
    std::lock_guard guard(Script().lock);
    return Script().presenter;
}

// MessageBoxDefaultIndex counts in this order, so changing it changes the default button. An
// unknown type gives a lone OK, so the list is never empty and index 0 is always valid.
std::vector<MessageBoxButton> MessageBoxButtons(UINT type) {
    const MessageBoxButton ok{IDOK, u8"OK"}, cancel{IDCANCEL, u8"キャンセル"}, abort{IDABORT, u8"中止(A)"},
        retry{IDRETRY, u8"再試行(R)"}, ignore{IDIGNORE, u8"無視(I)"}, yes{IDYES, u8"はい(Y)"}, no{IDNO, u8"いいえ(N)"},
        tryAgain{IDTRYAGAIN, u8"再実行(T)"}, next{IDCONTINUE, u8"続行(C)"};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    case MB_CANCELTRYCONTINUE: return {cancel, tryAgain, next};
    default: return {ok};
    }
}

std::size_t MessageBoxDefaultIndex(UINT type) {
    // The default-button bits count in steps of 0x100, so MB_DEFBUTTON2 gives index 1. With
    // MB_YESNO, MB_DEFBUTTON3 gives 2, beyond the two buttons, and falls back to 0.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < MessageBoxButtons(type).size() ? index : 0;
}

// Cancel wins over No whatever their order, and a lone button answers for itself. MB_YESNOCANCEL
// gives IDCANCEL, MB_YESNO gives IDNO, and MB_ABORTRETRYIGNORE gives 0, as it has neither.
int MessageBoxEscapeAnswer(UINT type) {
    const std::vector<MessageBoxButton> buttons = MessageBoxButtons(type);
    int answer = buttons.size() == 1 ? buttons[0].answer : 0;
    for (const MessageBoxButton& b : buttons)
        if (b.answer == IDCANCEL || (b.answer == IDNO && answer != IDCANCEL)) answer = b.answer;
    return answer;
}

void ClearMessageBoxAnswers() {
    std::lock_guard guard(Script().lock);
    Script().answers.clear();
}

std::vector<ShownMessageBox> TakeShownMessageBoxes() {
    std::lock_guard guard(Script().lock);
    // Hands over the list and leaves an empty one in a single step under the lock, so no record is
    // lost or returned twice.
    return std::exchange(Script().shown, {});
}

}  // namespace tqwin
