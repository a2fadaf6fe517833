// Result codes of the image library (PNG, JPEG and gaf004 code). 0 is success; the numbers are part
// of the interface (callers turn them into HRESULTs with one table).
#pragma once

#include <windows.h>

enum EGaf004Result : DWORD {
    GR_OK = 0,
    GR_OUT_OF_MEMORY = 2,
    GR_VERSION_FAMILY = 3,       // interface version: high 16 bits are not 0x000B
    GR_NULL_ARGUMENT = 4,
    GR_INVALID = 5,              // invalid handle, target or out pointer
    GR_OPEN_FAILED = 6,
    GR_BAD_HEADER = 7,
    GR_UNSUPPORTED_IMAGE = 8,    // interlaced picture, unsupported colour type
    GR_DAMAGED = 9,
    GR_READ_ERROR = 10,
    GR_WRITE_ERROR = 11,
    GR_BUFFER_TOO_SMALL = 12,
    GR_READ_STRUCT = 13,
    GR_WRITE_STRUCT = 14,
    GR_INFO_STRUCT = 15,
    GR_NO_CALLBACKS = 16,
    GR_EMPTY_RECT = 17,
    GR_LIBRARY_ERROR = 18,
    GR_NO_PICTURE = 19,
    GR_CANCELLED = 20,
    GR_SEEK_FAILED = 21,
    GR_WRONG_SIZE = 22,
    GR_NOT_OPEN = 23,
    GR_OUT_OF_RANGE = 24,
    GR_VERSION_MINOR = 25,       // interface version: bits 8-15 are not 0
    GR_UNSUPPORTED_VERSION = 26,
    GR_NO_KEY = 28,
    GR_UNSUPPORTED_STREAM = 31,  // stream kind, or JPEG output colour space of a row decode
    GR_UNSUPPORTED_TARGET = 32,
    GR_JPEG_FATAL = 33,
    GR_ABSENT = 34,
    GR_JPEG_COLOR_SPACE = 35,
    GR_NOT_IMPLEMENTED = 38,
    GR_ACCESS_DENIED = 39,
    GR_SHARING_VIOLATION = 40,
    GR_FILE_NOT_FOUND = 41,
    GR_PATH_NOT_FOUND = 42,
};

// The version every caller passes to the factories.
inline constexpr DWORD GAF004_INTERFACE_VERSION = 0xb0001;

// 0, or 3 when the high half is not 0x000B, or 25 when bits 8-15 are set; the low byte is free.
DWORD CheckGaf004InterfaceVersion(DWORD version);

// A cancel callback takes the caller's cancel data and returns non-zero to stop.
using Gaf004CancelCallback = int (*)(void* cancelData);
