/*
 * Implements the Win32 clock, sleep and date calls on POSIX clocks. Tick counts, the performance
 * counter and sleeps use the monotonic clock, so setting the wall clock does not disturb them; the
 * current date and time come from the real-time clock. Dates and file times are converted through
 * a count of 100 ns units, shifted between the 1601 and 1970 epochs. A deadline stored per thread
 * links OweWaitUntil to Sleep and PayOwedWait: whichever of the two runs next takes the deadline
 * and clears it, so it is waited for once.
 */
#include "Platform/win32/WinTime.h"

#include "Platform/win32/WinError.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace {

constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns units since 1601
constexpr ULONGLONG kTicksPerSecond = 10000000ull;

timespec Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts;
}

ULONGLONG MonotonicMilliseconds() {
    timespec ts = Now(CLOCK_MONOTONIC);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000ull + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ull;
}

// Being thread-local, it needs no lock, and a thread can defer just its own wait.
thread_local long long t_owedUntil = 0;  // monotonic nanoseconds; 0: nothing owed

long long MonotonicNanos() {
    const timespec ts = Now(CLOCK_MONOTONIC);
    return static_cast<long long>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
}

// The deadline is absolute, so a retry after a signal (EINTR) waits for the same moment and does
// not lengthen the sleep. A deadline already past returns at once.
void SleepUntil(long long nanos) {
    const timespec at{static_cast<time_t>(nanos / 1000000000ll), static_cast<long>(nanos % 1000000000ll)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
// from 1. Nanoseconds are cut, not rounded: 1999999 gives 1 ms.
void FillSystemTime(const tm& parts, long nanoseconds, LPSYSTEMTIME out) {
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec);
    out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

}  // namespace

// The cast keeps the low 32 bits, so unsigned subtraction of two readings stays right across a
// wrap: 5 - 0xFFFFFFFB is 10.
DWORD timeGetTime() { return static_cast<DWORD>(MonotonicMilliseconds()); }

DWORD GetTickCount() { return static_cast<DWORD>(MonotonicMilliseconds()); }

ULONGLONG GetTickCount64() { return MonotonicMilliseconds(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    timespec ts = Now(CLOCK_MONOTONIC);
    // Whole seconds and the 100 ns part are added: 2 s and 350 ns give 20000003.
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * static_cast<LONGLONG>(kTicksPerSecond) + ts.tv_nsec / 100;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = static_cast<LONGLONG>(kTicksPerSecond);
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    // INFINITE is tested before the owed wait is taken, and this branch does not return.
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    // Reading and clearing in one step keeps a later call from waiting for the same deadline
    // again.
    const long long owed = std::exchange(t_owedUntil, 0);
    if (milliseconds == 0) {
        if (owed != 0) SleepUntil(owed);
        sched_yield();
        return;
    }
    // Counts from the later of the owed time and now. With a wait owed until 4 ms from now,
    // Sleep(10) ends 14 ms from now; an owed time already past adds nothing.
    SleepUntil(std::max(owed, MonotonicNanos()) + static_cast<long long>(milliseconds) * 1000000ll);
}

void tqwin::OweWaitUntil(long long monotonicNanos) { t_owedUntil = monotonicNanos; }

void tqwin::PayOwedWait() {
    if (const long long owed = std::exchange(t_owedUntil, 0); owed != 0 && owed > MonotonicNanos()) SleepUntil(owed);
}

// Just the range is checked. No timer setting changes, so no state depends on pairing this with
// timeEndPeriod.
MMRESULT timeBeginPeriod(UINT period) { return period >= 1 && period <= 1000000 ? TIMERR_NOERROR : TIMERR_NOCANDO; }

MMRESULT timeEndPeriod(UINT period) { return period >= 1 && period <= 1000000 ? TIMERR_NOERROR : TIMERR_NOCANDO; }

void GetLocalTime(LPSYSTEMTIME time) {
    timespec ts = Now(CLOCK_REALTIME);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    FillSystemTime(parts, ts.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
    timespec ts = Now(CLOCK_REALTIME);
    tm parts{};
    gmtime_r(&ts.tv_sec, &parts);
    FillSystemTime(parts, ts.tv_nsec, time);
}

FILETIME tqwin::FileTimeFromUnix(long long seconds, long nanoseconds) {
    long long ticks = seconds * static_cast<long long>(kTicksPerSecond) + nanoseconds / 100 +
                      static_cast<long long>(kFileTimeUnixEpoch);
    // Without the clamp a negative count would turn into a huge unsigned value, a date far in the
    // future.
    if (ticks < 0) ticks = 0;
    const auto value = static_cast<ULONGLONG>(ticks);
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
    const timespec ts = Now(CLOCK_REALTIME);
    *time = tqwin::FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONGLONG value = (static_cast<ULONGLONG>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    // A value with the top bit set does not fit the signed arithmetic below.
    if (value >= 0x8000000000000000ull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Seconds relative to 1970 (may be negative for dates before it).
    long long ticks = static_cast<long long>(value) - static_cast<long long>(kFileTimeUnixEpoch);
    long long seconds = ticks / static_cast<long long>(kTicksPerSecond);
    long long rest = ticks % static_cast<long long>(kTicksPerSecond);
    // Division truncates toward zero, so dates before 1970 need a correction. For ticks = -1,
    // seconds 0 and rest -1 become -1 and 9999999: the last 100 ns of 1969.
    if (rest < 0) {
        rest += static_cast<long long>(kTicksPerSecond);
        --seconds;
    }
    time_t t = static_cast<time_t>(seconds);
    tm parts{};
    if (!gmtime_r(&t, &parts)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FillSystemTime(parts, static_cast<long>(rest * 100), systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    if (!systemTime || !fileTime || systemTime->wYear < 1601 || systemTime->wMonth < 1 || systemTime->wMonth > 12 ||
        systemTime->wDay < 1 || systemTime->wDay > 31 || systemTime->wHour > 23 || systemTime->wMinute > 59 ||
        systemTime->wSecond > 59 || systemTime->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tm parts{};
    parts.tm_year = systemTime->wYear - 1900;
    parts.tm_mon = systemTime->wMonth - 1;
    parts.tm_mday = systemTime->wDay;
    parts.tm_hour = systemTime->wHour;
    parts.tm_min = systemTime->wMinute;
    parts.tm_sec = systemTime->wSecond;
    // timegm reads the fields as UTC and normalises them in place. 31 April becomes 1 May, so
    // tm_mday changes from 31 to 1 and the next test rejects the date.
    time_t seconds = timegm(&parts);
    if (parts.tm_mday != systemTime->wDay) {  // a day the month does not have
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long long ticks = static_cast<long long>(seconds) * static_cast<long long>(kTicksPerSecond) +
                      static_cast<long long>(kFileTimeUnixEpoch) + systemTime->wMilliseconds * 10000ll;
    ULONGLONG value = static_cast<ULONGLONG>(ticks);
    fileTime->dwLowDateTime = static_cast<DWORD>(value);
    fileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
    return TRUE;
}
