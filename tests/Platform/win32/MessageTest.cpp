/*
 * Exercises window classes, window words, posted and sent messages, timers, message boxes and the
 * backend hook, checking results and last-error codes. A window made through the fixture carries a
 * pointer to a Seen record: it travels as the creation parameter, is stored in the window at
 * WM_NCCREATE, and from then on the window procedure logs into it. The record must therefore
 * outlive its window. The queue and the message-box script live longer than a single test, so the
 * fixture empties both afterwards. Cross-thread cases use events to fix which side acts first, and
 * read the helper's results once it has finished.
 */
#include "SyncTestSupport.h"

#include "Platform/win32/Window.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

using tqtest::ScopedHandle;
using tqtest::TestThread;

namespace {

// What a test window saw; one per window, reached through GWLP_USERDATA.
struct Seen {
    // The three lists grow together: entry i of each one describes the same message.
    std::vector<UINT> messages;
    std::vector<DWORD> threads;
    std::vector<BOOL> inSend;
    LPVOID createParam = nullptr;
    // The defaults let creation succeed. FALSE here, or -1 in createAnswer, makes the window
    // refuse its own creation.
    LRESULT ncCreateAnswer = TRUE;
    LRESULT createAnswer = 0;
};

// Logs the message if a record is attached, then answers it. With a record, the creation messages
// return what the record dictates; other messages fall through to the switch, and those without a
// case of their own reach the default procedure.
LRESULT TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Seen* seen = reinterpret_cast<Seen*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // The pointer is attached before the logging below, so WM_NCCREATE itself is the first entry
    // in the record.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        seen = static_cast<Seen*>(create->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(seen));
    }
    // A window created with a null parameter has no record; its messages go unlogged and creation
    // is left to the default procedure.
    if (seen) {
        seen->messages.push_back(message);
        seen->threads.push_back(GetCurrentThreadId());
        seen->inSend.push_back(InSendMessage());
        if (message == WM_NCCREATE) {
            seen->createParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
            return seen->ncCreateAnswer;
        }
        if (message == WM_CREATE) return seen->createAnswer;
    }
    switch (message) {
    // Doubling wParam gives senders an answer that shows the procedure really ran, such as 42 for
    // 21.
    case WM_USER + 1: return static_cast<LRESULT>(wParam * 2);
    case WM_APP + 3: {  // a message-box request, as the main window answers it
        auto* text = reinterpret_cast<const char*>(lParam);
        // The box opens on the thread that runs this procedure, not on the sender's. The text
        // pointer stays good because the sender is blocked until the answer comes back.
        return MessageBoxA(hwnd, text, "request", MB_ICONERROR | MB_OK);
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

const char* const kClass = "TqTestWindow";

class MessageTest : public testing::Test {
protected:
    // The class is registered once for the suite and left registered, which is why a repeated run
    // in the same process may find it already there.
    static void SetUpTestSuite() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TestProc;
        // Sixteen bytes hold two pointer-sized words, at offsets 0 and 8; WindowWords depends on
        // this size for its valid and invalid indexes.
        wc.cbWndExtra = 16;
        wc.lpszClassName = kClass;
        if (!RegisterClassExA(&wc)) {
            ASSERT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);  // repeated runs
        }
    }
    // Drops unused scripted answers, recorded boxes and whatever is still queued, including a
    // pending quit, so that the next test starts with nothing left over.
    void TearDown() override {
        tqwin::ClearMessageBoxAnswers();
        tqwin::TakeShownMessageBoxes();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // A parent turns the window into a child. The creation messages have been logged by the time
    // this returns, and a refused creation returns null.
    static HWND Create(Seen* seen, HWND parent = nullptr) {
        return CreateWindowExA(0, kClass, "test", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, parent,
                               nullptr, nullptr, seen);
    }
};

}  // namespace

// ---- windows ------------------------------------------------------------------------------------

TEST_F(MessageTest, ClassesAreUniqueByFoldedName) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // This differs from kClass in case alone, so the registration must collide with the suite's
    // class.
    wc.lpszClassName = "tqtestwindow";
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(MessageTest, CreationAndDestructionSendTheirMessages) {
    Seen parentSeen, childSeen;
    HWND parent = Create(&parentSeen);
    ASSERT_NE(parent, nullptr);
    HWND child = Create(&childSeen, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parentSeen.createParam, &parentSeen);
    EXPECT_EQ(parentSeen.messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetWindowThreadProcessId(parent, nullptr), GetCurrentThreadId());
    // The class cannot go while its windows live; the failed call leaves it registered for the
    // later tests.
    EXPECT_FALSE(UnregisterClassA(kClass, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);

    // Left in the queue on purpose: destroying the parent also destroys the child, and this
    // message must disappear with it.
    EXPECT_TRUE(PostMessageA(child, WM_USER + 9, 0, 0));
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(parentSeen.messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(childSeen.messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "messages for a destroyed window are dropped";
    // The handle is stale by now, so a second destruction reports an invalid window instead of
    // sending the messages again.
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MessageTest, RefusedCreationLeavesNoWindow) {
    struct Case {
        LRESULT ncCreate;
        LRESULT create;
        std::vector<UINT> expect;
    };
    // A refusal at WM_NCCREATE goes straight to WM_NCDESTROY. A refusal at WM_CREATE comes one
    // stage later, so WM_DESTROY is sent as well.
    const Case cases[] = {
        {FALSE, 0, {WM_NCCREATE, WM_NCDESTROY}},
        {TRUE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        Seen seen;
        seen.ncCreateAnswer = c.ncCreate;
        seen.createAnswer = c.create;
        EXPECT_EQ(Create(&seen), nullptr);
        EXPECT_EQ(seen.messages, c.expect);
    }
}

TEST_F(MessageTest, DefaultProcedureClosesAndOnlyTheOwnerDestroys) {
    Seen seen;
    HWND hwnd = Create(&seen);
    // Starts as TRUE so that the FALSE checked below can only come from the call on the other
    // thread.
    BOOL otherDestroyed = TRUE;
    DWORD otherError = 0;
    {
        TestThread other([&] {
            otherDestroyed = DestroyWindow(hwnd);
            // The last error belongs to the calling thread, so it has to be fetched here and not
            // after the helper has ended.
            otherError = GetLastError();
            return 0u;
        });
    }
    EXPECT_FALSE(otherDestroyed);
    EXPECT_EQ(otherError, ERROR_ACCESS_DENIED);
    // TestProc has no case for WM_CLOSE; the default procedure receives it and destroys the window
    // before the send returns.
    EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(MessageTest, WindowWords) {
    Seen seen;
    HWND hwnd = Create(&seen);
    ASSERT_NE(hwnd, nullptr);
    struct Case {
        int index;
        LONG_PTR value;
    };
    // The rows cover the style words, the id and both words of the extra bytes. The 64-bit value
    // at offset 0 would show any cut to 32 bits.
    const Case cases[] = {{GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE)},
                          {GWL_EXSTYLE, WS_EX_TOPMOST},
                          {GWLP_ID, 77},
                          {0, 0x1122334455667788},
                          {8, -5}};
    for (const Case& c : cases) {
        SetWindowLongPtrA(hwnd, c.index, c.value);
        EXPECT_EQ(GetWindowLongPtrA(hwnd, c.index), c.value) << c.index;
    }
    // A 32-bit read at 8 takes the low half of the stored -5, which is again -5.
    EXPECT_EQ(GetWindowLongA(hwnd, 8), -5);
    // A pointer-sized word at 9 would end at byte 17 of 16, one at 16 starts past the end, and
    // -100 names no word. Zero is also a legal value, so the last error is cleared first and tells
    // the two apart.
    for (int bad : {9, 16, -100}) {
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrA(hwnd, bad), 0) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << bad;
    }
    EXPECT_EQ(GetWindowLongA(hwnd, 12), -1) << "a 32-bit word fits at 12: the high half of -5";
    EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << "a procedure does not fit in 32 bits";

    // Subclassing: the new procedure hands on to the old one.
    static WNDPROC previous = nullptr;
    // The variable is static because a lambda converts to a plain procedure pointer only if it
    // captures nothing, and the new procedure still has to reach the old one.
    previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    EXPECT_EQ(previous, &TestProc);
    WNDPROC sub = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_USER + 1 ? CallWindowProcA(previous, h, m, w, l) + 1 : CallWindowProcA(previous, h, m, w, l);
    };
    // The setter returns the value it replaced, here the original procedure.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)),
              reinterpret_cast<LONG_PTR>(&TestProc));
    // The old procedure doubles 10 to 20 and the new one adds 1.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 10, 0), 21);
    DestroyWindow(hwnd);
}

// ---- posted messages ------------------------------------------------------------------------------

// Each termination signal ends the session: every top-level window is posted WM_ENDSESSION(TRUE).
TEST_F(MessageTest, TerminationSignalsPostTheEndOfTheSession) {
    // This has to come before the first raise: by default each of these signals would end the test
    // process.
    tqwin::EndSessionOnTerminationSignals();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Seen seenTop, seenChild;
        HWND top = Create(&seenTop);
        HWND child = Create(&seenChild, top);
        ASSERT_EQ(::raise(signal), 0);
        MSG msg{};
        bool ended = false;
        // The message need not be queued by the time raise returns, so the queue is polled. 300
        // tries with 10 ms sleeps bound the wait to about three seconds.
        for (int i = 0; i < 300 && !ended; ++i) {
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                Sleep(10);
                continue;
            }
            ended = msg.message == WM_ENDSESSION && msg.hwnd == top && msg.wParam == TRUE;
            // Child windows are not top-level, so none of the messages taken here may be addressed
            // to the child.
            EXPECT_NE(msg.hwnd, child);
        }
        EXPECT_TRUE(ended);
        DestroyWindow(top);
    }
    // A forked child (a message-box process) ends on the signal itself; ours goes on.
    Seen seen;
    HWND top = Create(&seen);
    // If the child swallowed the signal, raise would return and the child would leave through
    // _exit(0); the status would then show a normal exit and fail the check below.
    const pid_t child = ::fork();
    if (child == 0) {
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Gives a signal wrongly passed on to this process time to turn into a message before the
    // queue is checked for its absence.
    Sleep(300);
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) EXPECT_NE(msg.message, WM_ENDSESSION);
    DestroyWindow(top);
}

// A copy of the layer in a library (the boot dialog's) hears the signals while its scope lives:
// its windows are told, the action that was there runs after it, and is put back at the end.
std::atomic<int> g_handedOn{0};
TEST_F(MessageTest, ASignalScopeEndsTheSessionAndHandsTheSignalOn) {
    struct sigaction before {}, counting {};
    counting.sa_handler = [](int) { g_handedOn.fetch_add(1); };
    sigemptyset(&counting.sa_mask);
    // The counting action goes in before the scope begins, so it is the one the scope finds, calls
    // and later puts back.
    ASSERT_EQ(::sigaction(SIGHUP, &counting, &before), 0);
    {
        const tqwin::CSessionSignalScope scope;
        Seen seen;
        HWND top = Create(&seen);
        ASSERT_EQ(::raise(SIGHUP), 0);
        // A raised signal's handler runs before raise returns, so the count can be checked at
        // once, while the posted message below has to be polled for.
        EXPECT_EQ(g_handedOn.load(), 1);
        MSG msg{};
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i) {
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                Sleep(10);
                continue;
            }
            ended = msg.message == WM_ENDSESSION && msg.hwnd == top && msg.wParam == TRUE;
        }
        EXPECT_TRUE(ended);
        DestroyWindow(top);
    }
    struct sigaction after {};
    // One call does both jobs: it reinstates the action from before the test and reports the one
    // the scope left behind.
    ASSERT_EQ(::sigaction(SIGHUP, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, counting.sa_handler) << "the action that was there is back";
}

TEST_F(MessageTest, PostedMessagesComeInOrderThroughTheFilters) {
    Seen seenA, seenB;
    HWND a = Create(&seenA);
    HWND b = Create(&seenB);
    // wParam serves as a serial number from 1 to 4, by which the table below names the message it
    // expects.
    PostMessageA(a, WM_USER + 1, 1, 0);
    PostMessageA(b, WM_USER + 2, 2, 0);
    PostMessageA(nullptr, WM_APP + 1, 3, 0);
    PostMessageA(a, WM_USER + 2, 4, 0);
    struct Case {
        HWND filter;
        UINT min, max;
        UINT flags;
        bool found;
        WPARAM expect;
    };
    // A window filter of -1 selects messages that were posted to the thread with no window.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    // The rows run in order on one queue. Starting from 1, 2, 3, 4, the removing rows take 2, then
    // 4, then 3 and finally 1; the rows with PM_NOREMOVE leave the queue as it was.
    const Case cases[] = {
        {b, 0, 0, PM_NOREMOVE, true, 2},                 // the window filter skips a's message
        {nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE, true, 2},  // range: the first of the kind
        {nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE, true, 4},
        {nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE, false, 0},
        {threadOnly, 0, 0, PM_REMOVE, true, 3},          // thread messages only
        {nullptr, 0, 0, PM_NOREMOVE, true, 1},
        {nullptr, 0, 0, PM_REMOVE, true, 1},
        {nullptr, 0, 0, PM_REMOVE, false, 0},
    };
    for (const Case& c : cases) {
        MSG msg{};
        EXPECT_EQ(PeekMessageA(&msg, c.filter, c.min, c.max, c.flags) != FALSE, c.found) << c.expect;
        if (c.found) {
            EXPECT_EQ(msg.wParam, c.expect);
        }
    }
    DestroyWindow(a);
    DestroyWindow(b);
}

// Quit is a state of the thread rather than an entry in line: it shows up once no posted message
// matches the filter.
TEST_F(MessageTest, QuitComesAfterPostedMessagesWhateverTheFilter) {
    PostQuitMessage(3);
    PostMessageA(nullptr, WM_USER, 1, 0);
    MSG msg{};
    // The filter excludes the waiting WM_USER, so nothing posted matches and quit is delivered
    // ahead of it.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE)) << "quit passes any filter";
    EXPECT_EQ(msg.message, WM_QUIT);
    // WM_USER is still queued, so it comes first although this quit was requested earlier in the
    // test's order of reading. GetMessageA then returns 0 for the quit, with the exit code 4 in
    // wParam.
    PostQuitMessage(4);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "quit is taken once";
}

TEST_F(MessageTest, PostedMessagesAreBoundedPerQueue) {
    // Counts successful posts and numbers them from 0. The bound of 20000 ends the loop even if
    // the queue had no limit.
    int posted = 0;
    while (posted < 20000 && PostMessageA(nullptr, WM_USER, static_cast<WPARAM>(posted), 0)) ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The oldest message, number 0, comes out first: the refused post pushed nothing out.
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(PostMessageA(nullptr, WM_USER, 1, 0)) << "room again once one is taken";
}

TEST_F(MessageTest, ThreadMessagesNeedTheThreadsQueue) {
    ScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::vector<UINT> got;
    TestThread worker([&]() -> DWORD {
        // Until this wait ends the worker has called no message function, so the first posts from
        // the main thread find no queue.
        WaitForSingleObject(go, INFINITE);
        MSG msg;
        PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
        // Signalled after the peek, so the main thread cannot post before the queue exists.
        SetEvent(ready);
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) got.push_back(msg.message);
        // The loop ends when GetMessageA returns 0 for WM_QUIT; its wParam, 9 here, becomes the
        // thread's exit code.
        return static_cast<DWORD>(msg.wParam);
    });
    EXPECT_FALSE(PostThreadMessageA(worker.Id(), WM_APP + 1, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF, WM_APP + 1, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessageA(worker.Id(), WM_APP + 1, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(worker.Id(), WM_APP + 2, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(worker.Id(), WM_QUIT, 9, 0));
    ASSERT_TRUE(worker.Join());
    // The list is read after the join, when the worker can no longer append to it. WM_QUIT is
    // absent because it ended the loop.
    EXPECT_EQ(got, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
    DWORD code = 0;
    GetExitCodeThread(worker.Handle(), &code);
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(PostThreadMessageA(worker.Id(), WM_APP + 1, 0, 0)) << "an ended thread has no queue";
}

// ---- sent messages across threads ---------------------------------------------------------------------

TEST_F(MessageTest, CrossThreadSendBlocksUntilHandledAndReturnsTheResult) {
    Seen seen;
    HWND hwnd = Create(&seen);
    std::atomic<bool> returned{false};
    LRESULT result = 0;
    TestThread sender([&] {
        result = SendMessageA(hwnd, WM_USER + 1, 21, 0);
        returned = true;
        return 0u;
    });
    // Long enough for the sender to reach its send; this thread serves no messages while it
    // sleeps.
    Sleep(80);
    EXPECT_FALSE(returned.load()) << "the sender waits while the owner does not look at its queue";
    // Peeking runs sends that wait for this thread, even with no posted message and PM_NOREMOVE,
    // so the loop lets the sender get its answer.
    MSG msg;
    while (!returned.load()) PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(sender.Join());
    EXPECT_EQ(result, 42);
    ASSERT_FALSE(seen.messages.empty());
    EXPECT_EQ(seen.messages.back(), WM_USER + 1);
    EXPECT_EQ(seen.threads.back(), GetCurrentThreadId()) << "the owner thread ran the procedure";
    EXPECT_TRUE(seen.inSend.back());
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 5, 0), 10);
    // InSendMessage tells the two cases apart: true while a send from another thread is handled,
    // false for this direct call.
    EXPECT_FALSE(seen.inSend.back()) << "a same-thread send is a direct call";
    DestroyWindow(hwnd);
}

TEST_F(MessageTest, WaitingOwnerHandlesAWorkersMessageBoxRequest) {
    // The worker reports through a blocking send to the main window, then finishes; the main
    // thread only waits for the finish. The wait must deliver the send.
    Seen seen;
    HWND hwnd = Create(&seen);
    // The answer is scripted before the worker starts, so the box is answered with Retry instead
    // of its default button.
    tqwin::PushMessageBoxAnswer(IDRETRY);
    ScopedHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    LRESULT answer = 0;
    TestThread worker([&] {
        answer = SendMessageA(hwnd, WM_APP + 3, 0, reinterpret_cast<LPARAM>("job failed"));
        SetEvent(done);
        return 0u;
    });
    // If the wait did not run the window procedure, the worker would stay in its send, never set
    // the event, and this would time out.
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(answer, IDRETRY);
    auto shown = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "job failed");
    EXPECT_EQ(shown[0].caption, "request");
    EXPECT_EQ(shown[0].owner, hwnd);
    // The box was shown by the owner of the window, not by the worker that asked for it.
    EXPECT_EQ(shown[0].threadId, GetCurrentThreadId());

    // The same through waiting on the worker thread itself and through a multiple wait.
    for (int form = 0; form < 2; ++form) {
        TestThread again([&] { return static_cast<DWORD>(SendMessageA(hwnd, WM_USER + 1, 8, 0)); });
        // The multiple wait gets a count of 1, so it watches the thread handle alone; the event,
        // already set, cannot satisfy it.
        HANDLE handles[] = {again.Handle(), done};
        EXPECT_EQ(form == 0 ? WaitForSingleObject(again.Handle(), 5000)
                            : WaitForMultipleObjects(1, handles, TRUE, 5000),
                  WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeThread(again.Handle(), &code);
        // The procedure doubled 8 to 16, which the worker handed on as its exit code.
        EXPECT_EQ(code, 16u);
    }
    DestroyWindow(hwnd);
}

TEST_F(MessageTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    Seen mineSeen, theirsSeen;
    HWND mine = Create(&mineSeen);
    ScopedHandle created(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle finish(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HWND theirs = nullptr;
    // Zero stands for "not answered yet"; the real answer is 6, so the polling loop below can tell
    // when it has arrived.
    std::atomic<LRESULT> theirResult{0};
    TestThread other([&] {
        theirs = Create(&theirsSeen);
        SetEvent(created);
        // The other thread may be blocked in this send when the main thread's send arrives, and it
        // must still serve its own window.
        theirResult = SendMessageA(mine, WM_USER + 1, 3, 0);  // while mine sends to theirs
        WaitForSingleObject(finish, INFINITE);
        DestroyWindow(theirs);
        return 0u;
    });
    // The handle is written before the event is set, so it may be read once this wait succeeds.
    ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 1, 4, 0), 8);
    // Their send reaches this thread at the latest in the next wait.
    while (theirResult == 0) WaitForSingleObject(finish, 10);
    EXPECT_EQ(theirResult, 6);
    // Until now the event kept the other thread and its window alive for both sends. The window is
    // then destroyed on the thread that owns it.
    SetEvent(finish);
    ASSERT_TRUE(other.Join());
    DestroyWindow(mine);
}

TEST_F(MessageTest, SenderIsReleasedWhenTheOwnerEnds) {
    Seen seen;
    ScopedHandle created(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HWND theirs = nullptr;
    TestThread owner([&] {
        theirs = Create(&seen);
        SetEvent(created);
        // Sleep does not deliver sent messages, so the send can end only with the thread.
        Sleep(100);  // never looks at its queue
        return 0u;
    });
    ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);
    // Zero and not 8: the procedure never ran, and the sender is released without an answer.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 1, 4, 0), 0);
    ASSERT_TRUE(owner.Join());
    EXPECT_FALSE(IsWindow(theirs)) << "a thread's windows end with it";
}

TEST_F(MessageTest, SendTimeoutGivesUp) {
    Seen seen;
    HWND hwnd = Create(&seen);
    // The starting values differ from the expected ones, so the checks prove that a timeout clears
    // both the return value and the 123 in result.
    BOOL ok = TRUE;
    DWORD error = 0;
    DWORD_PTR result = 123;
    ULONGLONG elapsed = 0;
    std::atomic<bool> finished{false};
    TestThread sender([&] {
        ULONGLONG start = GetTickCount64();
        ok = static_cast<BOOL>(SendMessageTimeoutA(hwnd, WM_USER + 1, 1, 0, SMTO_NORMAL, 50, &result));
        error = GetLastError();
        elapsed = GetTickCount64() - start;
        finished = true;
        return 0u;
    });
    while (!finished.load()) Sleep(5);  // not looking at the queue meanwhile
    ASSERT_TRUE(sender.Join());
    // One millisecond below the timeout of 50 leaves room for the rounding of the tick count.
    EXPECT_GE(elapsed, 49u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the late message is still handled
    EXPECT_EQ(seen.messages.back(), WM_USER + 1);
    DestroyWindow(hwnd);
}

// ---- waiting for messages -------------------------------------------------------------------------------

TEST_F(MessageTest, MessageWaitsWakeForNewMessagesOfTheirMask) {
    MSG msg;
    // Makes sure this thread has a queue; without one the posts from the helper threads would be
    // refused.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE handles[] = {event};
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);

    const DWORD self = GetCurrentThreadId();
    {
        TestThread poster([&] {
            Sleep(30);
            PostThreadMessageA(self, WM_USER, 0, 0);
            return 0u;
        });
        // With one handle, index 1 means that a message ended the wait and not the event.
        EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    }
    // The message is still queued and new, but it is outside the key mask and so does not end the
    // wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_KEY), WAIT_TIMEOUT) << "not a key";
    // Once the queue was looked at, the waiting message is no longer new.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    // With this flag input already seen also counts, so the same message that was ignored a line
    // earlier now ends the wait.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    SetEvent(event);
    // The event is set and the old message is no longer new, so the result is index 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);

    {
        TestThread poster([&] {
            Sleep(30);
            PostThreadMessageA(self, WM_USER + 5, 0, 0);
            return 0u;
        });
        // The first WM_USER is still queued but was already looked at; the wait has to last until
        // the helper posts the second message.
        EXPECT_TRUE(WaitMessage());
    }
    // The range picks the new message; the older one stays behind for TearDown to remove.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
}

// ---- timers -----------------------------------------------------------------------------------------

namespace {
std::atomic<int> g_timerCalls{0};
void CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD) {
    if (message == WM_TIMER) ++g_timerCalls;
}
}  // namespace

TEST_F(MessageTest, WindowTimersArriveWhenDueAndStopWhenKilled) {
    Seen seen;
    HWND hwnd = Create(&seen);
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(SetTimer(hwnd, 5, 200, nullptr), 5u);
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 5u);
    // 199 rather than 200 allows for the rounding of the tick count.
    EXPECT_GE(GetTickCount64() - start, 199u);
    // A timer that fell due several times while nobody looked gives one message.
    Sleep(450);
    // The first message came at about 200 ms, so the sleep passes the due times near 400 and 600.
    // One message stands for both, and the next is not due until about 800.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_TRUE(KillTimer(hwnd, 5));
    Sleep(50);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The second kill fails because the first one already removed the timer.
    EXPECT_FALSE(KillTimer(hwnd, 5));
    DestroyWindow(hwnd);
}

TEST_F(MessageTest, TimerProceduresRunThroughDispatchOnly) {
    g_timerCalls = 0;
    // Without a window the caller's id is not used; the returned one identifies the timer in
    // wParam and in KillTimer.
    UINT_PTR id = SetTimer(nullptr, 0, 10, CountingTimerProc);
    ASSERT_NE(id, 0u);
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
    // Taking the message from the queue does not run the procedure; the dispatch below does,
    // exactly once.
    EXPECT_EQ(g_timerCalls.load(), 0);
    DispatchMessageA(&msg);
    EXPECT_EQ(g_timerCalls.load(), 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    // A posted WM_TIMER naming a procedure no live timer has is not called.
    PostMessageA(nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(&CountingTimerProc));
    // The message itself is delivered, but its timer was killed, so the dispatch leaves the count
    // at 1.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_EQ(g_timerCalls.load(), 1);
}

// ---- message boxes ------------------------------------------------------------------------------------

TEST_F(MessageTest, MessageBoxAnswersScriptedThenDefaultButton) {
    struct Case {
        UINT type;
        int expect;
    };
    // No answers are scripted yet, so each box returns its default button.
    const Case defaults[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDTRYAGAIN},
    };
    for (const Case& c : defaults) EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.expect) << c.type;
    // Discards the records of the table above, so that indexes 0 to 2 below refer to the three
    // boxes that follow.
    tqwin::TakeShownMessageBoxes();

    // Answers are used up in the order they were pushed. The third box finds none left and returns
    // its default, IDOK.
    tqwin::PushMessageBoxAnswer(IDNO);
    tqwin::PushMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "first", "セーブ", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "second", nullptr, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "third", "c", MB_OKCANCEL), IDOK);
    auto shown = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "セーブ");
    EXPECT_EQ(shown[0].answer, IDNO);
    // A null caption is recorded as an empty string.
    EXPECT_EQ(shown[1].caption, "");
    EXPECT_EQ(shown[2].type, MB_OKCANCEL);
    EXPECT_EQ(shown[2].answer, IDOK);
}

// ---- the backend hook ---------------------------------------------------------------------------------

TEST_F(MessageTest, BackendSeesWindowsAndItsPumpFeedsTheQueue) {
    // Writes through a pointer to the test's log, since the backend itself is handed over to the
    // layer and the log must still be readable after the window is gone.
    struct Recorder : tqwin::WindowBackend {
        std::vector<std::string>* log;
        explicit Recorder(std::vector<std::string>* l) : log(l) {}
        void Created(tqwin::Window& w) override { log->push_back("created " + w.text); }
        void Destroying(tqwin::Window& w) override { log->push_back("destroying " + w.text); }
        void StyleChanged(tqwin::Window& w) override { log->push_back("style " + std::to_string(w.style)); }
    };
    std::vector<std::string> log;
    tqwin::SetWindowBackendFactory([&](tqwin::Window&) { return std::make_unique<Recorder>(&log); });
    Seen seen;
    HWND hwnd = Create(&seen);
    ASSERT_NE(hwnd, nullptr);
    SetWindowLongPtrA(hwnd, GWL_STYLE, 5);

    // The pump stands for host input: it posts a key to the window the first time it runs.
    std::atomic<int> pumped{0};
    // The pump refers to locals of this test, so it has to be removed before they go out of scope.
    // The counter lets it post a single key, however often it runs.
    tqwin::SetInputPump([&] { if (pumped++ == 0) PostMessageA(hwnd, WM_KEYDOWN, 0x41, 0); }, 10);
    MSG msg{};
    // The queue is empty at first, so this returns only because the blocked call runs the pump.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.hwnd, hwnd);
    // A wait on a thread with windows keeps running the pump.
    const int before = pumped.load();
    ScopedHandle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Nothing sets the event, so the wait lasts its full 60 ms. With an interval of 10 that leaves
    // ample room for the two pump runs required.
    EXPECT_EQ(WaitForSingleObject(never, 60), WAIT_TIMEOUT);
    EXPECT_GE(pumped.load() - before, 2);
    tqwin::SetInputPump(nullptr, 0);

    DestroyWindow(hwnd);
    // The factory captures the log by reference and must not stay installed for windows of later
    // tests.
    tqwin::SetWindowBackendFactory(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"created test", "style 5", "destroying test"}));
}
