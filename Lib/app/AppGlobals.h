// Process-wide state that the engine core fills in at start-up and the core services read:
// the main window, the application strings, the data folder, the main thread, step results,
// the message-box request of window message 0x8003 and the worker the helpers poll.
// The storage lives here because the core services sit below the engine core.
#pragma once

#include <windows.h>

#include "Lib/app/SrcPos.h"

class CThreadWorker;

// Handle of the main window: set when it is created, null before and after.
extern HWND g_MainWindow;

// Application string table: entry 0 the framework title, entry 1 the log-file name.
inline constexpr int kAppStringCount = 16;
extern const char* g_AppStrings[kAppStringCount];

// Data folder: the install folder, "HD" and a backslash; the base of every data path.
extern char g_DataFolder[MAX_PATH + 1];

// The application's one worker; non-owning, set by the engine core once the worker exists.
extern CThreadWorker* g_ThreadWorker;

// Pointer mode: set by the frame when the mouse moved or a button was used, cleared when another
// logical key is held or pressed; menus read it to choose between pointer and key movement.
extern bool g_PointerMode;

// The run override of the frame loop's runnable test: above 0 the pause in the background is
// ignored, above 1 the window also counts as active. The quiz sets 2 while a question is open.
extern LONG g_RunAnyway;

// Frame-period override in ms (0 none): the main loop paces frames by it instead of the settings'
// period while a screen that needs a fixed rate runs.
extern DWORD g_FramePeriodOverride;

// Records the calling thread as the main thread (called once at start-up).
void SetMainThread();
// True when the calling thread is the one recorded by SetMainThread.
bool IsMainThread();

// Result of a task step or draw procedure.
using StepResult = LONG;
inline constexpr StepResult kStepError = -1;
inline constexpr StepResult kStepDone = 0;
inline constexpr StepResult kStepQuit = 1;
inline constexpr StepResult kStepAgain = 2;

// Window messages of the main window.
inline constexpr UINT kMsgDestroyRequest = 0x8001;
inline constexpr UINT kMsgJobFinished = 0x8002;
inline constexpr UINT kMsgShowMessageBox = 0x8003;

// lParam of kMsgShowMessageBox: lives on the sender's stack while the message is handled.
struct SMsgBoxRequest {
    CSrcPos pos;
    UINT style;
    const char* caption;
    const char* text;
};

// How archive contents are looked up: 0 archive only, 1 loose files only, 2 loose file first.
int GetDataSourceMode();
