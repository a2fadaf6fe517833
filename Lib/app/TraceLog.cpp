/*
 * Formats diagnostic messages with their call site and thread and passes them to a hook, a log
 * file and a list of recent errors. TraceV is the common path under Trace, TraceHr, TraceRet and
 * the error reports, and AppendRecord does the file writing. TraceDebugOut and WriteLogRecord go
 * to AppendRecord without TraceV, while DebugTrace and TraceSystemError reach only the debugger.
 * One SLogState holds the shared state, with a critical section around the path, the record buffer
 * and the error list. InitLog must come before SetLogFile, and until both have run, lines still
 * reach the hook but no record is written.
 */
#include "Lib/app/TraceLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/LogFormat.h"

namespace {

constexpr size_t kLineSize = 2048;
constexpr size_t kMessageSize = 1025;  // messages hold at most 1024 characters

int NoHook(DWORD, const char*) { return 0; }

struct SLogState {
    // Zeroed here and not usable until InitLog initialises it, so CLogLock looks at ready before
    // entering.
    CRITICAL_SECTION lock{};
    std::atomic<bool> ready{false};
    std::string path;
    // Records are written one at a time; a failure logged while one is open is dropped.
    int writing = 0;
    char recordText[kLineSize] = {};
    // The hooks are never null: NoHook stands in for an unset one, so callers invoke the loaded
    // pointer without a check.
    std::atomic<LogHook> traceHook{&NoHook};
    std::atomic<LogHook> debugHook{&NoHook};
    std::deque<std::string> recentErrors;
};

constexpr std::size_t kRecentErrors = 40;

// The state is built on the first call, so code running during static initialisation can already
// log.
SLogState& Log() {
    static SLogState state;
    return state;
}

// Scoped hold on the log's critical section. Before InitLog and after ShutdownLog it enters
// nothing and Held() is false, so users must test Held() before touching guarded state. held_
// remembers the choice made at construction, so the destructor leaves the section only if this
// object entered it.
class CLogLock {
public:
    CLogLock() : held_(Log().ready.load()) {
        if (held_) EnterCriticalSection(&Log().lock);
    }
    ~CLogLock() {
        if (held_) LeaveCriticalSection(&Log().lock);
    }
    CLogLock(const CLogLock&) = delete;
    CLogLock& operator=(const CLogLock&) = delete;
    bool Held() const { return held_; }

private:
    bool held_;
};

// Low byte first: 0x1234 is stored as 34 12. PutU32 keeps the same order.
void PutU16(std::vector<BYTE>& out, WORD v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void PutU32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutTime(std::vector<BYTE>& out) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    for (WORD w : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
        PutU16(out, w);
}

// Writes a four-byte length and then the bytes, each XORed with kLogScramble; the length itself
// stays plain. A null text becomes length 0, and a longer one is cut at kLogMaxString bytes, with
// no terminator stored.
void PutString(std::vector<BYTE>& out, const char* text) {
    DWORD n = static_cast<DWORD>(text ? std::strlen(text) : 0);
    if (n > kLogMaxString) n = kLogMaxString;
    PutU32(out, n);
    for (DWORD i = 0; i < n; ++i) out.push_back(static_cast<BYTE>(text[i]) ^ kLogScramble);
}

// Covers everything already in the buffer, so it must be the last field added. Unlike the other
// numbers, the checksum is stored high byte first.
void PutCrc(std::vector<BYTE>& out) {
    WORD crc = Crc16Update(out.data(), static_cast<DWORD>(out.size()), nullptr);
    out.push_back(static_cast<BYTE>(crc >> 8));
    out.push_back(static_cast<BYTE>(crc));
}

bool WriteAll(HANDLE file, const std::vector<BYTE>& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Appends one DATA record with the text as it stands (the caller holds no format).
void AppendRecord(const char* file, DWORD line, DWORD level, const char* text) {
    CLogLock lock;
    SLogState& log = Log();
    // The critical section lets its own thread in again, so the writing count, not the lock, is
    // what stops a nested record. The count must drop again on every way out below.
    if (!lock.Held() || log.path.empty() || log.writing > 0) return;
    ++log.writing;
    // The file is opened and closed for each record with no sharing, and created if it has gone.
    HANDLE h = CreateFileA(log.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD high = 0;
        DWORD size = GetFileSize(h, &high);
        // The limit is tested before the write, so the last accepted record may carry the file
        // past kLogMaxFileSize. After that, records are dropped without notice.
        if (high == 0 && size < kLogMaxFileSize && SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER) {
            std::vector<BYTE> rec;
            // Enough for a whole record without growing: the fixed fields take 42 bytes and the
            // two strings at most kLogMaxString each.
            rec.reserve(64 + 2 * kLogMaxString);
            rec.insert(rec.end(), kLogDataMagic, kLogDataMagic + 4);
            // Only the low 16 bits of the level are kept, in the upper half of the field: level 2
            // becomes 0x00020000, stored as 00 00 02 00.
            PutU32(rec, (level & 0xFFFF) << 16);
            PutTime(rec);
            PutString(rec, file);
            PutU32(rec, line);
            PutU32(rec, GetCurrentThreadId());
            PutString(rec, text);
            PutCrc(rec);
            WriteAll(h, rec);
        }
        CloseHandle(h);
    }
    --log.writing;
}

// Appends text to a line buffer, cutting what does not fit.
void AppendText(char* line, size_t size, const char* text) {
    size_t used = std::strlen(line);
    // One byte is kept for the terminator. With size 2048 and 2040 characters used, at most 7 more
    // are copied.
    if (used + 1 >= size) return;
    std::strncat(line, text, size - used - 1);
}

// Messages are cut at 1024 characters. The C run-time formatter reads them, so that the
// compiler's format checks hold for every conversion on this 64-bit platform.
void FormatMessageText(char* out, size_t size, const char* format, va_list args) {
    // A null format therefore gives an empty message instead of an unset buffer.
    out[0] = '\0';
    if (format) std::vsnprintf(out, size, format, args);
}

}  // namespace

HRESULT TraceV(HRESULT hr, const CSrcPos* pos, DWORD level, const char* format, va_list args) {
    // Callers turn the last error into their result after logging; the log keeps it.
    const DWORD lastError = GetLastError();
    const char* file = pos && pos->file ? pos->file : "";
    DWORD lineNo = pos ? pos->line : 0;
    char line[kLineSize];
    // -1 marks a plain message without a result code, which is why Trace and TraceRet pass it.
    if (hr == static_cast<HRESULT>(-1))
        std::snprintf(line, sizeof line, "%s(%u) : [0x%x] : ", file, lineNo, GetCurrentThreadId());
    else
        std::snprintf(line, sizeof line, "%s(%u) : [0x%x] : hr=0x%08X : ", file, lineNo, GetCurrentThreadId(),
                      static_cast<DWORD>(hr));
    char message[kMessageSize] = {};
    FormatMessageText(message, sizeof message, format, args);
    AppendText(line, sizeof line, message);
    // The record gets the bare message, since file, line and thread are fields of their own. The
    // hr prefix appears only in the screen line, so a result needed in the file has to be part of
    // the message, as ReportHResult makes it.
    if (level != kLogDisplayOnly) AppendRecord(file, lineNo, level, message);
    AppendText(line, sizeof line, "\n");
    if (level == kLogError) {
        // Keeps the newest kRecentErrors lines for WriteRecentLogErrors; the 41st pushes out the
        // first. The inner scope releases the lock before the hook runs, so this function does not
        // hold it during a slow hook.
        CLogLock lock;
        std::deque<std::string>& recent = Log().recentErrors;
        if (lock.Held()) {
            if (recent.size() == kRecentErrors) recent.pop_front();
            recent.emplace_back(line);
        }
    }
    Log().traceHook.load()(level, line);
    SetLastError(lastError);
    return hr;
}

HRESULT Trace(const CSrcPos* pos, DWORD level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(-1, pos, level, format, args);
    va_end(args);
    return -1;
}

HRESULT TraceHr(HRESULT hr, const CSrcPos* pos, DWORD level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(hr, pos, level, format, args);
    va_end(args);
    return hr;
}

HRESULT TraceFileFailure(HRESULT hr, const CSrcPos* pos, const char* name) {
    return TraceHr(hr, pos, kLogError, "error : file=\"%s\"", name ? name : "");
}

HRESULT TraceFileFailure(HRESULT hr, const CSrcPos* pos, HANDLE file) {
    char path[MAX_PATH + 1];
    const DWORD n = GetFinalPathNameByHandleA(file, path, sizeof path, 0);
    // The call returns 0 on failure, or the size it needs when the buffer is too small. In both
    // cases the handle value stands in for the path.
    if (n == 0 || n >= sizeof path) std::snprintf(path, sizeof path, "(handle 0x%p)", file);
    return TraceFileFailure(hr, pos, path);
}

DWORD TraceRet(DWORD value, const CSrcPos* pos, DWORD level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(-1, pos, level, format, args);
    va_end(args);
    return value;
}

HRESULT ReportHResult(const CSrcPos* pos, HRESULT hr) {
    return TraceHr(hr, pos, kLogError, "error : hr=0x%08x [%s]", static_cast<DWORD>(hr), GetHResultName(hr));
}

// Formats into the shared recordText, so the lock has to be held from the formatting until
// AppendRecord has copied the text. AppendRecord enters the same critical section again, which is
// allowed for the owning thread.
void WriteLogRecord(const char* file, DWORD line, DWORD level, const char* format, ...) {
    CLogLock lock;
    SLogState& log = Log();
    if (!lock.Held() || log.path.empty() || log.writing > 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(log.recordText, sizeof log.recordText, format ? format : "", args);
    va_end(args);
    AppendRecord(file, line, level, log.recordText);
}

// The three outputs differ: the record and the debug hook get the bare message, while the debugger
// gets it with the call site and a newline. The lines count as errors in the file but do not enter
// the recent-error list.
int TraceDebugOut(const CSrcPos* pos, const char* format, ...) {
    const char* file = pos && pos->file ? pos->file : "";
    DWORD lineNo = pos ? pos->line : 0;
    char message[kLineSize] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    char line[kLineSize];
    std::snprintf(line, sizeof line, "%s(%u) : ", file, lineNo);
    AppendText(line, sizeof line, message);
    AppendRecord(file, lineNo, kLogError, message);
    AppendText(line, sizeof line, "\n");
    OutputDebugStringA(line);
    return Log().debugHook.load()(kLogError, message);
}

void DebugTrace(const CSrcPos* pos, const char* format, ...) {
    const char* file = pos && pos->file ? pos->file : "";
    char line[kLineSize];
    int n = std::snprintf(line, sizeof line, "%s(%u) : [0x%x] : ", file, pos ? pos->line : 0, GetCurrentThreadId());
    // snprintf returns the length it wanted, which can exceed the buffer. Without this test,
    // sizeof line - n would wrap to a huge size; a prefix that fills the line goes out alone.
    if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(line + n, sizeof line - n, format ? format : "", args);
        va_end(args);
    }
    OutputDebugStringA(line);
}

void TraceSystemError(DWORD code) {
    char text[1024 + 2] = {};
#ifdef FORMAT_MESSAGE_FROM_SYSTEM
    // Inserts are ignored because no arguments are passed for them. The limit of 1024 leaves room
    // in text for the newline and terminator added below.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 1024,
                   nullptr);
#else
    // The platform has no message table: the code stands for its text.
    wsprintfA(text, "system error %u", code);
#endif
    AppendText(text, sizeof text, "\n");
    OutputDebugStringA(text);
}

void InitLog() {
    SLogState& log = Log();
    if (log.ready.load()) return;
    InitializeCriticalSection(&log.lock);
    // Set only after the section is initialised, because CLogLock enters it as soon as ready is
    // true. A repeated InitLog returns early and does not initialise a live section again.
    log.ready.store(true);
}

// Starts a new log: an existing file at path is deleted and replaced by one holding just the
// header. Returns false before InitLog, for a null path, or when the file cannot be created or
// fully written.
bool SetLogFile(const char* path) {
    CLogLock lock;
    SLogState& log = Log();
    if (!lock.Held() || !path) return false;
    log.path = path;
    DeleteFileA(path);
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The header is 26 bytes: magic, a zero double word, sixteen bytes of time and the checksum.
    std::vector<BYTE> header(kLogHeaderMagic, kLogHeaderMagic + 4);
    PutU32(header, 0);
    PutTime(header);
    PutCrc(header);
    bool ok = WriteAll(h, header);
    CloseHandle(h);
    return ok;
}

void WriteRecentLogErrors() {
    std::deque<std::string> lines;
    {
        // The list is copied under the lock and printed after its release, so other threads can
        // log during the conversion and output. The list is not cleared, so a second call prints
        // it again.
        CLogLock lock;
        if (lock.Held()) lines = Log().recentErrors;
    }
    if (lines.empty()) return;
    std::fprintf(stderr, "%s: the log's last error lines:\n", g_AppStrings[0] ? g_AppStrings[0] : "");
    for (const std::string& line : lines) {
        // The text is CP932; the terminal reads UTF-8.
        const int wide = MultiByteToWideChar(932, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0);
        std::vector<WCHAR> u16(wide > 0 ? wide : 0);
        std::string out;
        if (wide > 0 && MultiByteToWideChar(932, 0, line.c_str(), static_cast<int>(line.size()), u16.data(), wide)) {
            const int n = WideCharToMultiByte(CP_UTF8, 0, u16.data(), wide, nullptr, 0, nullptr, nullptr);
            out.resize(n > 0 ? n : 0);
            if (n > 0) WideCharToMultiByte(CP_UTF8, 0, u16.data(), wide, out.data(), n, nullptr, nullptr);
        }
        // If the conversion fails, the raw bytes are written so that the line is not lost.
        std::fputs(out.empty() ? line.c_str() : out.c_str(), stderr);
    }
    std::fflush(stderr);
}

void ShutdownLog() {
    SLogState& log = Log();
    if (!log.ready.load()) return;
    {
        // Waits for a record being written by another thread; the empty path then turns later ones
        // away.
        CLogLock lock;
        log.path.clear();
        log.path.shrink_to_fit();
    }
    // Cleared before the section is deleted, so that a CLogLock made afterwards does not enter a
    // deleted one.
    log.ready.store(false);
    DeleteCriticalSection(&log.lock);
}

void SetTraceOutputHook(LogHook hook) { Log().traceHook.store(hook ? hook : &NoHook); }

void SetDebugOutputHook(LogHook hook) { Log().debugHook.store(hook ? hook : &NoHook); }

int ReportErrorV(const CSrcPos* pos, HWND, UINT, const char*, const char* format, va_list args) {
    char text[kMessageSize] = {};
    FormatMessageText(text, sizeof text, format, args);
    // The finished text goes through "%s" because a percent sign in it would otherwise be read as
    // a conversion. ReportErrorBox does the same.
    Trace(pos, kLogError, "%s", text);
    return 1;
}

int ReportError(const CSrcPos* pos, HWND owner, UINT style, const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = ReportErrorV(pos, owner, style, caption, format, args);
    va_end(args);
    return r;
}

int ReportErrorSimple(const CSrcPos* pos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = ReportErrorV(pos, g_MainWindow, MB_ICONERROR, g_AppStrings[0], format, args);
    va_end(args);
    return r;
}

void ReportErrorBox(const CSrcPos* pos, HWND owner, UINT style, const char* caption, const char* format, ...) {
    char text[kMessageSize] = {};
    va_list args;
    va_start(args, format);
    FormatMessageText(text, sizeof text, format, args);
    va_end(args);
    Trace(pos, kLogError, "%s", text);
    HWND target = owner ? owner : g_MainWindow;
    if (!target) return;
    SMsgBoxRequest request{};
    if (pos)
        request.pos = *pos;
    else
        request.pos.Clear();
    request.style = style;
    request.caption = caption ? caption : g_AppStrings[0];
    request.text = text;
    // SendMessageA returns only once the window has handled the message, so request and text can
    // live on this stack. A posted message would leave the receiver with dangling pointers.
    SendMessageA(target, kMsgShowMessageBox, 0, reinterpret_cast<LPARAM>(&request));
}
