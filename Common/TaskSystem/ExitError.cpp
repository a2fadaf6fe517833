/*
 * Keeps one record of a run's first fatal error and turns it into the closing message box.
 * HRESULTs are first sorted into error classes, and the class picks the sentence shown to the
 * player. Later errors reach the log but do not replace the record until ShowExitErrorReport has
 * shown and cleared it. MsgBox serves both that report and direct callers, and counts every box it
 * opens.
 */
#include "Common/TaskSystem/ExitError.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"

namespace {

ExitErrorRecord g_ExitError;
std::atomic<DWORD> g_ShownBoxes{0};

// Indexed by ExitErrorClass, so the order and the number of entries must follow the enum.
const char* const kClassText[16] = {
    "",
    "予期しないエラーが発生しました。",
    "インストールが完了していない可能性があります。再インストールをしてください。",
    "インストールしたデータが破損している可能性があります。再インストールをしてください。",
    "セーブデータが破損している可能性があります。",
    "ファイルアクセス権がありませんでした。",
    "ファイル読み取り権がありませんでした。",
    "ファイル書き込み権がありませんでした。",
    "ファイルが他のアプリケーションによって使用されていたためアクセスできませんでした。",
    "ファイルが他のアプリケーションによって使用されていたため読み取ることができませんでした。",
    "ファイルが他のアプリケーションによって使用されていたため書き込むことができませんでした。",
    "Direct3D を初期化できませんでした。",
    "Direct3D のデバイスを初期化できませんでした。\n他のモードをお試しください。",
    "3D デバイスは指定されたモードをサポートしていませんでした。\n他のモードをお試しください。",
    "Direct3D が処理を行うために必要なディスプレイメモリがありませんでした。",
    "エラーが発生しました。",
};

// Indexed by the record's type: type 3 with code 0x80070005 is shown as "[ hr80070005 ]".
const char* const kTypePrefix[4] = {"", "gr", "xr", "hr"};

}  // namespace

// Success codes map to kExitNone, and recording that class leaves the record counting as empty.
// Failures without a case of their own fall to kExitGeneric.
DWORD HResultToErrorClass(HRESULT hr) {
    if (SUCCEEDED(hr)) return kExitNone;
    switch (static_cast<DWORD>(hr)) {
    case 0x80040205u: return kExitSaveDataBroken;
    case 0x80040206u: return kExitFileInUseRead;
    case 0x80040207u: return kExitFileInUseWrite;
    case 0x80040208u: return kExitNoReadRight;
    case 0x80040209u: return kExitNoWriteRight;
    case 0x80070002u:
    case 0x80070003u:
    case 0x80070026u:
    case 0x8007049Cu: return kExitInstalledDataBroken;
    case 0x80070005u: return kExitNoReadRight;
    case 0x80070020u: return kExitFileInUseRead;
    case 0x8876017Cu: return kExitDisplayMemoryShort;
    case 0x8876086Au: return kExitModeNotSupported;
    default: return kExitGeneric;
    }
}

bool RecordExitError(const CSrcPos* where, DWORD errorClass, DWORD type, DWORD code) {
    Trace(where, kLogError, "ExitErrorReprot entry : error=%u, type=%u, code=0x%08x", errorClass, type, code);
    // The first error wins, because later ones are often only its consequences; they stay visible
    // in the log line above.
    if (g_ExitError.errorClass != kExitNone) return true;
    g_ExitError = {errorClass, type, code};
    return false;
}

bool HasExitError() { return g_ExitError.errorClass != kExitNone; }

ExitErrorRecord GetExitError() { return g_ExitError; }

void ClearExitError() { g_ExitError = {}; }

HRESULT ReportFatalHResult(const CSrcPos* where, HRESULT hr) {
    ReportHResult(where, hr);
    RecordExitError(where, HResultToErrorClass(hr), kExitTypeHResult, static_cast<DWORD>(hr));
    return hr;
}

HRESULT ReportRestoreError(const CSrcPos* where, HRESULT hr) {
    ReportHResult(where, hr);
    DWORD errorClass = HResultToErrorClass(hr);
    // A missing file, 0x80070002, maps to class 3, whose text asks for a reinstall. During a
    // restore it becomes class 4, which points at the save data instead.
    if (errorClass == kExitInstalledDataBroken) errorClass = kExitSaveDataBroken;
    RecordExitError(where, errorClass, kExitTypeHResult, static_cast<DWORD>(hr));
    return hr;
}

void FormatExitErrorReport(const ExitErrorRecord& record, char* out, size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    if (record.errorClass == kExitNone) return;
    const char* text = "";
    char prefix[16];
    // The check keeps both table lookups in range. Type 7 would take the other branch and give the
    // prefix "7-" with no sentence before the bracket.
    if (record.type < 4) {
        text = record.errorClass < 16 ? kClassText[record.errorClass] : "";
        std::snprintf(prefix, sizeof prefix, "%s", kTypePrefix[record.type]);
    } else {
        std::snprintf(prefix, sizeof prefix, "%u-", record.type);
    }
    std::snprintf(out, size, "%s [ %s%08x ]\n\nアプリケーションを終了します。", text, prefix, record.code);
}

void ShowExitErrorReport(HWND owner) {
    if (!HasExitError()) return;
    char text[2048];
    FormatExitErrorReport(g_ExitError, text, sizeof text);
    WriteRecentLogErrors();
    // The text goes in as an argument, not as the format, so a percent sign in it is not
    // interpreted.
    MsgBox(owner, MB_ICONERROR, g_AppStrings[0], "%s", text);
    ClearExitError();
}

DWORD GetShownBoxCount() { return g_ShownBoxes.load(); }

int MsgBox(HWND owner, UINT type, const char* caption, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length it needed, so 2048 or more means the text was cut to 2047
    // bytes. The box is still shown after the log entry.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        ReportHResult(TQ_HERE, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
        text[sizeof text - 1] = '\0';
    }
    const CSrcPos pos{"MsgBox", 0};
    Trace(&pos, kLogInfo, "%s", text);
    g_ShownBoxes.fetch_add(1);
    return MessageBoxA(owner, text, caption ? caption : g_AppStrings[0], type | MB_SETFOREGROUND);
}
