/*
 * Holds the shared process state with its start values, and recognises the main thread by
 * comparing the caller's id with a recorded one.
 */
#include "Lib/app/AppGlobals.h"

#include <atomic>

HWND g_MainWindow = nullptr;
const char* g_AppStrings[kAppStringCount] = {"tq5830", "tq5830.log"};
char g_DataFolder[MAX_PATH + 1] = {};
CThreadWorker* g_ThreadWorker = nullptr;
bool g_PointerMode = false;
LONG g_RunAnyway = 0;
DWORD g_FramePeriodOverride = 0;

namespace {
// Atomic, so that a check on another thread does not race with the store.
std::atomic<DWORD> g_mainThreadId{0};
}

void SetMainThread() { g_mainThreadId.store(GetCurrentThreadId()); }

bool IsMainThread() { return GetCurrentThreadId() == g_mainThreadId.load(); }

int GetDataSourceMode() { return 2; }
