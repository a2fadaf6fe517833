// Data-file lookup: a content named by an archive path (relative to the data folder) and a name
// inside it, opened from a loose file in a folder named after the archive when one exists, else
// from the archive. Content names that would leave the data folder are refused.
#pragma once

#include <windows.h>

#include <cstddef>

class CArchiveReader;

// flag (optional): 0 when the loose file was used, 1 when the archive was.
HRESULT OpenArchiveContent(CArchiveReader* reader, const char* archive, const char* content, int* flag = nullptr);
HRESULT OpenArchiveContentByIndex(CArchiveReader* reader, const char* archive, DWORD index, int* flag = nullptr);
// S_OK when the content exists loose (flag 0) or in the archive (flag 1); 0x80070490 when in neither.
HRESULT ContentExists(const char* archive, const char* content, int* flag = nullptr);

HRESULT OpenArchiveFileContentByName(CArchiveReader* reader, const char* folder, const char* archive,
                                     const char* content);
HRESULT OpenArchiveFileContentByIndex(CArchiveReader* reader, const char* folder, const char* archive, DWORD index);
HRESULT ArchiveContentExists(const char* folder, const char* archive, const char* content);

// folder + archive path with its extension replaced by '\' + content name.
HRESULT MakeLooseContentPath(char* out, std::size_t size, const char* folder, const char* archive,
                             const char* content);
HRESULT MakeLooseContentPathByIndex(char* out, std::size_t size, const char* folder, const char* archive,
                                    DWORD index);
// The whole loose file as the reader's window (at most 0x0FFFFFFF bytes).
HRESULT LoadFileToReader(CArchiveReader* reader, const char* path);
