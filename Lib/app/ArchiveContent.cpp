/*
 * Turns an archive path plus a content name or number into an open reader. OpenContent builds the
 * loose path first, uses the loose file if GetDataSourceMode lets it, and otherwise goes through
 * OpenFromArchive, which locates the content with the Qarc calls and passes file and size to the
 * reader. The by-name and by-index entry points check their pointers and then share this route
 * through SContentRef. The source flag is written on success only, except in ContentExists, which
 * sets it to 1 before it asks the archive.
 */
#include "Lib/app/ArchiveContent.h"

#include <cstdio>
#include <cstring>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/PathUtil.h"
#include "Lib/app/QarcReader.h"
#include "Lib/app/TraceLog.h"

namespace {

// 520 bytes, because folder, archive path and content name are joined in one buffer and may
// together pass MAX_PATH.
constexpr std::size_t kPathBuffer = 2 * MAX_PATH;
constexpr ULONGLONG kMaxLooseFile = 0x0FFFFFFF;

// Traces at the caller's position, since TQ_HERE is evaluated at the call, and hands hr back
// unchanged so that a failure can be logged and returned in one statement.
HRESULT Logged(const CSrcPos* pos, HRESULT hr) {
    Trace(pos, kLogError, "error");
    return hr;
}

// folder joined with the archive path; a result above 260 bytes fails.
HRESULT ArchivePath(char* out, const char* folder, const char* archive) {
    if (!folder || !archive) return Logged(TQ_HERE, E_INVALIDARG);
    if (JoinPath(out, MAX_PATH + 1, folder, archive) != kJoinOk) return Logged(TQ_HERE, E_FAIL);
    return S_OK;
}

// Closes the handle before looking at the result, so neither outcome leaks it; the caller must not
// use the handle again.
HRESULT AttachContent(CArchiveReader* reader, HANDLE file, const SQarcContentInfo& info) {
    HRESULT hr = reader->Open(file, info.size);
    CloseHandle(file);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT LoosePath(char* out, std::size_t size, const char* folder, const char* archive, const char* content) {
    // Checked here and not in the callers because the index route passes a name read from the
    // archive, which has to obey the same rule as a name given by the caller.
    if (!IsContainedRelativePath(content)) {
        Trace(TQ_HERE, kLogError, "error : content=\"%s\"", content);
        return E_INVALIDARG;
    }
    char work[kPathBuffer];
    int n = std::snprintf(work, sizeof work, "%s%s", folder, archive);
    // snprintf returns the length it wanted to write, so a value of 520 or more means the path was
    // cut and must not be used.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof work) return Logged(TQ_HERE, E_FAIL);
    char* ext = const_cast<char*>(FindExtension(work));
    // The backslash and the terminator take two bytes from ext on: offset 518 still fits the 520
    // bytes, offset 519 is refused.
    if (static_cast<std::size_t>(ext - work) + 2 > sizeof work) return Logged(TQ_HERE, E_FAIL);
    ext[0] = '\\';
    ext[1] = '\0';
    if (JoinPath(out, size, work, content) != kJoinOk) return Logged(TQ_HERE, E_FAIL);
    return S_OK;
}

}  // namespace

HRESULT MakeLooseContentPath(char* out, std::size_t size, const char* folder, const char* archive,
                             const char* content) {
    if (!out || !folder || !archive || !content) return Logged(TQ_HERE, E_INVALIDARG);
    return LoosePath(out, size, folder, archive, content);
}

// Opens the content in the archive only to learn its name, closes the handle at once and builds
// the loose path from that name. The archive must therefore be present and hold the index even if
// a loose file is used afterwards.
HRESULT MakeLooseContentPathByIndex(char* out, std::size_t size, const char* folder, const char* archive,
                                    DWORD index) {
    if (!out || !folder || !archive) return Logged(TQ_HERE, E_INVALIDARG);
    char path[MAX_PATH + 1];
    HRESULT hr = ArchivePath(path, folder, archive);
    if (FAILED(hr)) return hr;
    HANDLE file = INVALID_HANDLE_VALUE;
    SQarcContentInfo info;
    UINT r = QarcOpenContentByIndex(&file, path, index, nullptr, &info);
    if (r) return Logged(TQ_HERE, QarcErrorToHResult(r));
    CloseHandle(file);
    return LoosePath(out, size, folder, archive, info.name);
}

HRESULT LoadFileToReader(CArchiveReader* reader, const char* path) {
    if (!reader || !path) return Logged(TQ_HERE, E_INVALIDARG);
    CScopedHandle file;
    HRESULT hr = OpenFileHandle(file.Out(), path, true, false, false);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    ULONGLONG size = 0;
    hr = GetFileSize64(file.Get(), &size);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Tested before the cast below, so the 64-bit size fits a DWORD: 268435455 bytes are accepted,
    // one more gives kHrBadData.
    if (size > kMaxLooseFile) return Logged(TQ_HERE, kHrBadData);
    hr = reader->Open(file.Get(), static_cast<DWORD>(size));
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

namespace {

// A content chosen by name, or by number when the name is null.
struct SContentRef {
    // Decides the lookup: when it is not null the index is ignored, so the by-name callers simply
    // pass 0 there.
    const char* name;
    DWORD index;
};

// Opens from the archive without looking for a loose file. It does not close the reader first;
// OpenContent does that for its own callers.
HRESULT OpenFromArchive(CArchiveReader* reader, const char* folder, const char* archive, SContentRef ref) {
    char path[MAX_PATH + 1];
    HRESULT hr = ArchivePath(path, folder, archive);
    if (FAILED(hr)) return hr;
    HANDLE file = INVALID_HANDLE_VALUE;
    SQarcContentInfo info;
    UINT r = ref.name ? QarcOpenContentByName(&file, path, ref.name, nullptr, &info)
                      : QarcOpenContentByIndex(&file, path, ref.index, nullptr, &info);
    // A nonzero Qarc code is a failure and is converted here, so callers deal with HRESULTs alone.
    if (r) return Logged(TQ_HERE, QarcErrorToHResult(r));
    return AttachContent(reader, file, info);
}

HRESULT OpenContent(CArchiveReader* reader, const char* archive, SContentRef ref, int* flag) {
    // Closed before any lookup, so a failed call does not leave the previous content open in the
    // reader.
    reader->Close();
    char loose[kPathBuffer];
    // The loose path is built whatever the mode, so a content name that LoosePath refuses fails
    // here even if the archive would have been the source.
    HRESULT hr = ref.name ? MakeLooseContentPath(loose, sizeof loose, g_DataFolder, archive, ref.name)
                          : MakeLooseContentPathByIndex(loose, sizeof loose, g_DataFolder, archive, ref.index);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    const int mode = GetDataSourceMode();
    // Mode 1 takes the loose file without testing for it, so a missing one is an error. Mode 2
    // falls through to the archive only when the loose file is absent; one that exists but cannot
    // be loaded is reported, not replaced by the archive's content.
    if (mode == 1 || (mode == 2 && IsExistingFile(loose))) {
        hr = LoadFileToReader(reader, loose);
        if (FAILED(hr)) {
            if (ref.name) return TraceHr(hr, TQ_HERE, kLogError, "file=\"%s\". content=\"%s\"", loose, ref.name);
            return TraceHr(hr, TQ_HERE, kLogError, "file=\"%s\"", loose);
        }
        if (flag) *flag = 0;
        return S_OK;
    }
    hr = OpenFromArchive(reader, g_DataFolder, archive, ref);
    if (FAILED(hr)) {
        if (ref.name) return TraceHr(hr, TQ_HERE, kLogError, "file=\"%s\", content=\"%s\"", archive, ref.name);
        return TraceHr(hr, TQ_HERE, kLogError, "file=\"%s\", content=%u", archive, ref.index);
    }
    if (flag) *flag = 1;
    return S_OK;
}

}  // namespace

HRESULT OpenArchiveFileContentByName(CArchiveReader* reader, const char* folder, const char* archive,
                                     const char* content) {
    // folder and archive are not tested here because ArchivePath refuses null ones.
    if (!reader || !content) return Logged(TQ_HERE, E_INVALIDARG);
    return OpenFromArchive(reader, folder, archive, {content, 0});
}

HRESULT OpenArchiveFileContentByIndex(CArchiveReader* reader, const char* folder, const char* archive, DWORD index) {
    if (!reader) return Logged(TQ_HERE, E_INVALIDARG);
    return OpenFromArchive(reader, folder, archive, {nullptr, index});
}

HRESULT ArchiveContentExists(const char* folder, const char* archive, const char* content) {
    char path[MAX_PATH + 1];
    HRESULT hr = ArchivePath(path, folder, archive);
    if (FAILED(hr)) return hr;
    // A missing archive counts as content not found and is not logged, so a caller can ask about
    // optional data without filling the log.
    if (!IsExistingFile(path)) return kHrNotFound;
    UINT r = QarcFindContent(path, content);
    if (r == kQarcOk) return S_OK;
    if (r == kQarcNoSuchName) return kHrNotFound;
    return Logged(TQ_HERE, QarcErrorToHResult(r));
}

HRESULT OpenArchiveContent(CArchiveReader* reader, const char* archive, const char* content, int* flag) {
    if (!reader || !archive || !content) return Logged(TQ_HERE, E_INVALIDARG);
    return OpenContent(reader, archive, {content, 0}, flag);
}

HRESULT OpenArchiveContentByIndex(CArchiveReader* reader, const char* archive, DWORD index, int* flag) {
    if (!reader || !archive) return Logged(TQ_HERE, E_INVALIDARG);
    return OpenContent(reader, archive, {nullptr, index}, flag);
}

HRESULT ContentExists(const char* archive, const char* content, int* flag) {
    if (!archive || !content) return Logged(TQ_HERE, E_INVALIDARG);
    char loose[kPathBuffer];
    HRESULT hr = MakeLooseContentPath(loose, sizeof loose, g_DataFolder, archive, content);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (GetDataSourceMode() != 0 && IsExistingFile(loose)) {
        if (flag) *flag = 0;
        return S_OK;
    }
    // Set before the lookup, so the flag is also 1 when the content turns out to be in neither
    // place or the lookup fails.
    if (flag) *flag = 1;
    hr = ArchiveContentExists(g_DataFolder, archive, content);
    // Not found is an ordinary answer and passes untraced; other failures are logged with both
    // names.
    if (FAILED(hr) && hr != kHrNotFound)
        return TraceHr(hr, TQ_HERE, kLogError, "file=\"%s\", content=\"%s\"", archive, content);
    return hr;
}
