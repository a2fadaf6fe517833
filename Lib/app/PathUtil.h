// Shift-JIS path helpers: joining with "." and ".." resolved, extension and file-name parts,
// existence checks and the choice between a definition file's text and binary form.
// Paths are walked as double-byte text, so a trail byte equal to '\' is no separator.
#pragma once

#include <windows.h>

#include <cstddef>

inline constexpr int kJoinOk = 0;
inline constexpr int kJoinMalformed = 1;
inline constexpr int kJoinTooLong = 2;

// Joins relative onto base; a relative path with a root replaces base. 0, 1 (malformed) or 2
// (does not fit).
int JoinPath(char* out, std::size_t size, const char* base, const char* relative);

// The '.' that begins the last component's extension, or the end of the text.
const char* FindExtension(const char* path);
// The text after the last '\' or '/', or the whole text.
const char* FindFileNamePart(const char* path);
const char* FindExtensionWrapper(const char* path);
const char* FindFileNamePartWrapper(const char* path);

// True when a name taken from data stays below the folder it is joined to: not rooted, no drive,
// no ".." component.
bool IsContainedRelativePath(const char* path);

bool IsExistingFile(const char* path);

// base + ".def" when it exists (binary 0), else base + ".bin" (binary 1), else 0x80070002.
HRESULT ResolveDefOrBinFile(char* out, std::size_t size, const char* base, int* binary);
