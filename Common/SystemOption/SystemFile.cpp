/*
 * Saves and loads the system settings together with the key assignment as one binary file. The
 * file holds a header and a body, each followed by its own two-byte CRC, and then the block that
 * the key assignment writes itself. Writing and reading walk the same field list, so both
 * directions agree on order and sizes. The path functions open the file around these two, and the
 * last three functions apply them, or a reset, to the global settings.
 */
#include "Common/SystemOption/SystemFile.h"

#include <cstring>
#include <vector>

#include "Common/SaveControl/SaveIo.h"
#include "Common/SaveControl/ReplaceFileWriter.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

// Raise this when a field is added, put the field at the end of the list under a version test, and
// raise the limit in SystemFile_Read as well.
constexpr DWORD kWrittenVersion = 1;
// 4 + 6 + 4 bytes of marks and 4 of version; the CRC isn't counted.
constexpr size_t kHeaderSize = 18;

// Calls f(address, size) for every body field in file order; version 0 ends before the last one.
template <class Rec, class F>
void ForEachBodyField(Rec& record, DWORD version, F&& f) {
    auto& r = record.Record();
    auto& b = r.Boot;
    // The size comes from the member's type, so changing a type in the record changes the file
    // layout.
    auto field = [&](auto& v) { f(&v, static_cast<DWORD>(sizeof v)); };
    field(b.Width), field(b.Height), field(b.RefreshRate);
    f(&b.DeviceIdentifier.Data1, 4), f(&b.DeviceIdentifier.Data2, 2), f(&b.DeviceIdentifier.Data3, 2);
    f(b.DeviceIdentifier.Data4, 8);
    field(b.DeviceType), field(b.ScreenFormat), field(b.TextureFormat), field(b.TextureFilter);
    field(b.HardwareTnL), field(b.VSync), field(b.PixelShader), field(b.VertexShader), field(b.MipMap);
    field(r.WindowX), field(r.WindowY);
    field(r.CursorStyle), field(r.Windowed), field(r.Reserved1);
    field(r.WindowOpacity);
    field(r.EffectsEnabled), field(r.HeavyEffectsEnabled), field(r.UiFlags), field(r.ConfirmFlags);
    field(r.Group12Bits), field(r.Group12Mask);
    field(r.SoundSwitches);
    for (auto& v : r.Volumes) field(v);
    // No element count is stored for the per-character tables. The record must have the same table
    // lengths on reading as on writing, or the body size no longer matches.
    for (auto& w : record.VoiceBits()) field(w);
    for (auto& v : record.VoiceVolumes()) field(v);
    field(r.VoiceFadeTime);
    field(r.WaitFadeBeforeVoice), field(r.VoiceBleep);
    field(r.GlyphFormat), field(r.TextDecoration), field(r.CharacterColorEnabled), field(r.SkipTextSimplified);
    field(r.TextSpeed), field(r.PageWaitBase), field(r.PageWaitPerChar);
    field(r.ChoiceCancelsSkip), field(r.ChoiceCancelsAuto), field(r.ClickCancelsSkip), field(r.ClickCancelsAuto);
    field(r.SkipUnreadAllowed);
    for (auto& c : record.CharacterColors()) field(c);
    field(r.LastSettingsPage), field(r.SavePage), field(r.LastSaveSlot);
    field(r.SaveMemo), field(r.Reserved2), field(r.PopupMenuPos), field(r.Reserved3);
    field(r.Reserved4);
    field(r.WheelSensitivity), field(r.WheelOpensBacklog), field(r.WheelClosesBacklog), field(r.WheelAdvancesText);
    field(r.CursorHide);
    field(r.PauseWhenInactive), field(r.DefaultFocus), field(r.Reserved5), field(r.KeepDisplayOn);
    field(r.DenyStandby), field(r.HiddenOptionA), field(r.GamePad), field(r.BootDialog);
    field(r.CgVoiceAutoPlay), field(r.VoiceExportFolderChoice), field(r.KeepVoiceOnAdvance), field(r.HiddenChoice);
    field(r.SaveThumbnail), field(r.HiddenOptionB), field(r.TrayState), field(r.ChapterOverwriteAuto);
    field(r.OptionalWait);
    for (auto& o : r.Group15Options) field(o);
    for (auto& o : r.Group16Options) field(o);
    // For a version 0 file this keeps the default that SystemFile_Read set beforehand.
    if (version >= 1) field(r.Group16Choice);
}

// The body as bytes (little-endian, as the fields are held).
std::vector<BYTE> BodyBytes(const CGameSystemInf& record) {
    std::vector<BYTE> out;
    // The walk hands out non-const addresses because reading fills them; here the bytes are only
    // copied out, so the cast changes nothing.
    ForEachBodyField(const_cast<CGameSystemInf&>(record), kWrittenVersion, [&](const void* p, DWORD n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        out.insert(out.end(), b, b + n);
    });
    return out;
}

// Adds up the sizes without touching the values, so the reader knows how much to fetch.
DWORD BodySize(CGameSystemInf& record, DWORD version) {
    DWORD n = 0;
    ForEachBodyField(record, version, [&](void*, DWORD size) { n += size; });
    return n;
}

HRESULT FilePosition(HANDLE file, LONGLONG* pos) {
    // Moving by zero from the current position reports it without changing it.
    LARGE_INTEGER zero{}, now{};
    if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT)) return FailureFromLastError();
    *pos = now.QuadPart;
    return S_OK;
}

// The bytes moved since start, when the caller asked for them.
HRESULT StoreSize(HANDLE file, LONGLONG start, DWORD* size) {
    if (!size) return S_OK;
    LONGLONG end = 0;
    const HRESULT hr = FilePosition(file, &end);
    if (FAILED(hr)) return hr;
    *size = static_cast<DWORD>(end - start);
    return S_OK;
}

}  // namespace

// Starts at the file's current position, and size counts from there, CRCs and key block included.
HRESULT SystemFile_Write(HANDLE file, const CGameSystemInf* record, const CKeyAssignInfo* keys, DWORD* size) {
    if (!record || !keys) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    LONGLONG start = 0;
    HRESULT hr = FilePosition(file, &start);
    if (FAILED(hr)) return hr;
    BYTE header[kHeaderSize];
    std::memcpy(header, "QOMB", 4);
    std::memcpy(header + 4, "tq5830", 6);
    std::memcpy(header + 10, "SYSM", 4);
    std::memcpy(header + 14, &kWrittenVersion, 4);
    if (!WriteCrcGroup(file, header, sizeof header)) return FailureFromLastError();
    // Collected in one buffer first so that a single CRC covers the whole body.
    const std::vector<BYTE> body = BodyBytes(*record);
    if (!WriteCrcGroup(file, body.data(), static_cast<DWORD>(body.size()))) return FailureFromLastError();
    hr = keys->WriteBlock(file);
    if (FAILED(hr)) return hr;
    return StoreSize(file, start, size);
}

HRESULT SystemFile_Read(HANDLE file, CGameSystemInf* record, CKeyAssignInfo* keys, DWORD* size) {
    if (!record || !keys) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    LONGLONG start = 0;
    HRESULT hr = FilePosition(file, &start);
    if (FAILED(hr)) return hr;
    WORD crc = 0;
    // Two bytes more for the stored CRC, which is run through the check along with the data.
    BYTE header[kHeaderSize + 2];
    if (!ReadFileCrc(file, header, sizeof header, &crc)) return FailureFromLastError();
    if (std::memcmp(header, "QOMB", 4) != 0 || std::memcmp(header + 4, "tq5830", 6) != 0 ||
        std::memcmp(header + 10, "SYSM", 4) != 0 || Crc16Damaged(crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadData;
    }
    DWORD version;
    std::memcpy(&version, header + 14, 4);
    // Done before the version test, so a file that is too new leaves defaults behind, while a bad
    // header leaves the old values.
    ResetToDefaults(record);
    ResetKeyAssignment(keys);
    if (version > 1) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadData;
    }
    std::vector<BYTE> body(BodySize(*record, version) + 2);
    crc = 0;
    if (!ReadFileCrc(file, body.data(), static_cast<DWORD>(body.size()), &crc)) return FailureFromLastError();
    if (Crc16Damaged(crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadData;
    }
    // Copied only after the CRC check, so a damaged body leaves the defaults in place.
    const BYTE* cursor = body.data();
    ForEachBodyField(*record, version, [&](void* p, DWORD n) {
        std::memcpy(p, cursor, n);
        cursor += n;
    });
    // If this fails, the body values are already in the record.
    hr = keys->ReadBlock(file);
    if (FAILED(hr)) return hr;
    return StoreSize(file, start, size);
}

HRESULT SystemFile_SaveToPath(const char* path, const CGameSystemInf* record, const CKeyAssignInfo* keys,
                              DWORD* size) {
    CReplaceFileWriter writer;
    HRESULT hr = writer.Open(path);
    if (FAILED(hr)) return hr;
    hr = SystemFile_Write(writer.Handle(), record, keys, size);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // Reached only when header, body and keys have all been written; a failure returns before it.
    return writer.Commit();
}

HRESULT SystemFile_LoadFromPath(const char* path, CGameSystemInf* record, CKeyAssignInfo* keys, DWORD* size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return TraceHr(FailureFromLastError(), TQ_HERE, kLogError, "error");
    // The result is kept so that the handle is closed on failure too.
    HRESULT hr = SystemFile_Read(file, record, keys, size);
    CloseHandle(file);
    return hr;
}

HRESULT SaveSystemSettings() {
    // In this mode nothing is written; the user gets a message and the caller a failure code.
    if (ConfigModeFlag_Get()) {
        ReportError(TQ_HERE, nullptr, MB_ICONERROR, nullptr, "%s",
                    "現在、構成モードのためセーブできません。\n正しく構成モードを終了させてからゲームを終了してください。");
        return kHrMissing;
    }
    const std::string path = SaveFilePath(kSystemFileName);
    HRESULT hr = SystemFile_SaveToPath(path.c_str(), &g_GameSystemInf, &g_KeyAssignInfo, nullptr);
    if (FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "error");
    return hr;
}

HRESULT LoadSystemSettings() {
    const std::string path = SaveFilePath(kSystemFileName);
    // A file that can't be opened leaves the globals untouched; a later failure may leave defaults
    // or partly loaded settings.
    HRESULT hr = SystemFile_LoadFromPath(path.c_str(), &g_GameSystemInf, &g_KeyAssignInfo, nullptr);
    if (FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "error");
    return hr;
}

// Changes memory only, not the file. The result tells only about the key assignment.
bool ResetSystemSettings() {
    ResetToDefaults(&g_GameSystemInf);
    return ResetKeyAssignment(&g_KeyAssignInfo);
}
