// A cursor over length-prefixed strings ({u32 n, n bytes, 0}) of the quiz table data, and the
// writer that fills a text buffer with them. Every read and write stays inside the block the
// cursor was given: a read past it yields 0 or null and marks the cursor failed, a write past it
// writes nothing and answers the overflow failure.
#pragma once

#include <windows.h>

inline constexpr HRESULT kHrQuizOverflow = static_cast<HRESULT>(0x8007006Fu);  // buffer overflow

class CQuizDataCursor {
public:
    void InitBuffer(DWORD size, void* buffer);
    // A cursor over one packed string; blockEnd bounds it (null: the string's own length is trusted).
    void InitField(const void* field, const void* blockEnd = nullptr);

    DWORD ReadInt();
    const char* TakeString(DWORD n);
    const char* Skip(DWORD n);
    const char* TakeCounted();
    // Pointers to count consecutive packed strings from the start; the number found.
    DWORD IndexStrings(const char** out, DWORD count);

    HRESULT WriteByte(BYTE b);
    HRESULT WriteInt(DWORD v);
    HRESULT WriteBytes(DWORD n, const void* bytes);
    HRESULT WriteUnscrambled(DWORD n, const void* bytes);
    HRESULT WriteUnscrambledString(DWORD n, const void* bytes);

    bool Failed() const { return failed_; }
    DWORD Left() const { return static_cast<DWORD>(start_ + size_ - current_); }
    BYTE* Current() const { return current_; }

private:
    bool Fits(DWORD n) const { return current_ >= start_ && n <= Left(); }

    DWORD size_ = 0;
    BYTE* start_ = nullptr;
    BYTE* current_ = nullptr;
    bool failed_ = false;
};
