// Clocks and sleeping: the millisecond tick counts, the performance counter, wall-clock time.
#pragma once

#include "Platform/win32/WinTypes.h"

// Milliseconds of the host's monotonic clock; the DWORD forms wrap after about 49.7 days.
DWORD timeGetTime();
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The counter runs at 10 MHz (100 ns units) from the monotonic clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Sleep(0) gives up the rest of the time slice. A wait the thread owes (tqwin::OweWaitUntil) comes
// first: the sleep ends that many milliseconds after it, in one wake-up.
void Sleep(DWORD milliseconds);

using MMRESULT = UINT;
#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u
// Accepted periods are 1 to 1000000 ms; the host timer is already fine-grained.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
// 100 ns units since 1601-01-01 UTC.
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);

namespace tqwin {
// A host time (seconds and nanoseconds since 1970) as a FILETIME; times before 1601 give 0.
FILETIME FileTimeFromUnix(long long seconds, long nanoseconds);
// A wait of the calling thread until a time of the monotonic clock (in nanoseconds) that it may take
// later: its next Sleep, or PayOwedWait, waits until then first. A thread that presents and then
// sleeps wakes once per frame instead of twice. A later owed time replaces an earlier one.
void OweWaitUntil(long long monotonicNanos);
// Waits out what the thread owes, if anything.
void PayOwedWait();
}  // namespace tqwin
