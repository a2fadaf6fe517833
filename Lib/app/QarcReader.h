// Reader of QARC archives (QarcFormat.h): finds a content by name (binary search over the name
// index, letter case ignored) or by number and hands back a handle standing at its first data
// byte. Results are the reader's own codes (0 success, 1-23 failures, see QarcErrorToHResult).
#pragma once

#include <windows.h>

#include <memory>

struct SQarcArchiveInfo {
    DWORD flags = 0;
    DWORD count = 0;
    LONGLONG cadrOffset = 0;       // layout 0
    char volumeBase[MAX_PATH + 1] = {};  // layout 1
    char volumeExt[MAX_PATH + 1] = {};
    WORD digits = 0;
    ULONGLONG dataOffset = 0;      // layout 2: always 22
};

struct SQarcContentInfo {
    char path[MAX_PATH + 1] = {};  // the archive, or the volume that holds the data
    DWORD index = 0;               // 0xFFFFFFFF when found by name
    char name[MAX_PATH + 1] = {};  // stored spelling
    ULONGLONG dataOffset = 0;
    DWORD size = 0;
    DWORD value = 0;
    WORD words[8] = {};
};

// A whole archive's description for archive tools; nothing in the program makes one.
class CQarxContentInfo {
public:
    virtual ~CQarxContentInfo() = default;
    char name[MAX_PATH + 1] = {};
    SQarcArchiveInfo archive;
    std::unique_ptr<SQarcContentInfo[]> contents;
    std::unique_ptr<DWORD[]> byName;
    std::unique_ptr<DWORD[]> byNumber;
};
// Orders two descriptions by their names, byte by byte.
bool QarxContentNameLess(const CQarxContentInfo& a, const CQarxContentInfo& b);

enum : UINT {
    kQarcOk = 0,
    kQarcCompareFailed = 1,
    kQarcReadFailed = 4,
    kQarcOpenFailed = 6,
    kQarcNoArgument = 8,
    kQarcBadNumber = 9,
    kQarcNotArchive = 10,
    kQarcCrcError = 11,
    kQarcNoSuchName = 12,
    kQarcSeekFailed = 16,
    kQarcBadFormat = 18,
    kQarcBadField = 19,
    kQarcAccessDenied = 20,
    kQarcSharingViolation = 21,
    kQarcFileNotFound = 22,
    kQarcPathNotFound = 23,
};

// The caller owns the handle returned in *file on success.
UINT QarcOpenContentByName(HANDLE* file, const char* archive, const char* name, DWORD* count,
                           SQarcContentInfo* info);
UINT QarcOpenContentByIndex(HANDLE* file, const char* archive, DWORD index, DWORD* count, SQarcContentInfo* info);
// 0 when the archive holds the name, 12 when it does not, another code when it cannot be read.
UINT QarcFindContent(const char* archive, const char* name);
UINT QarcReadArchiveInfo(const char* archive, DWORD* format, SQarcArchiveInfo* info);
HRESULT QarcErrorToHResult(UINT code);
