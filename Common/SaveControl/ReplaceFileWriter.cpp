/*
 * Builds a file under a temporary name and moves it over the target in Commit. An open file_ means
 * that an unfinished temporary file exists; Discard, run by the destructor and by each Open,
 * closes and deletes it.
 */
#include "Common/SaveControl/ReplaceFileWriter.h"

#include "Common/SaveControl/SaveIo.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

CReplaceFileWriter::~CReplaceFileWriter() { Discard(); }

void CReplaceFileWriter::Discard() {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        DeleteFileA(temp_.c_str());
    }
}

HRESULT CReplaceFileWriter::Open(const char* path, bool readBack) {
    Discard();
    if (!path || !*path) return E_INVALIDARG;
    path_ = path;
    temp_ = TempPathOf(path);
    file_ = CreateFileA(temp_.c_str(), readBack ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return TraceHr(FailureFromLastError(), TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CReplaceFileWriter::Commit() {
    if (file_ == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (!FlushFileBuffers(file_)) hr = FailureFromLastError();
    // The file was opened without sharing, so it must be closed before it can be moved.
    if (!CloseHandle(file_) && SUCCEEDED(hr)) hr = FailureFromLastError();
    // Cleared even after a failure, so Discard will not close the handle twice; the failure branch
    // below deletes the file itself.
    file_ = INVALID_HANDLE_VALUE;
    if (SUCCEEDED(hr) &&
        !MoveFileExA(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = FailureFromLastError();
    if (FAILED(hr)) {
        DeleteFileA(temp_.c_str());
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}
