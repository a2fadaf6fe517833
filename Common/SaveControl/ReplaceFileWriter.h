// Writes a file whole through a temporary file next to it and then replaces the old file in one
// step, so that a failed or interrupted write leaves the old file as it was.
#pragma once

#include <string>

#include <windows.h>

class CReplaceFileWriter {
public:
    CReplaceFileWriter() = default;
    // Discards the temporary file unless Commit succeeded.
    ~CReplaceFileWriter();
    CReplaceFileWriter(const CReplaceFileWriter&) = delete;
    CReplaceFileWriter& operator=(const CReplaceFileWriter&) = delete;

    // Creates the temporary file for writing, with readBack also for reading (no sharing).
    HRESULT Open(const char* path, bool readBack = false);
    HANDLE Handle() const { return file_; }
    // Flushes, closes and moves the temporary file over the target.
    HRESULT Commit();

    static std::string TempPathOf(const char* path) { return std::string(path) + ".new"; }

private:
    void Discard();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::string path_;
    std::string temp_;
};
