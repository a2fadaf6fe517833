/*
 * Moves one cursor through a memory block, either to read packed strings or to fill a buffer with
 * text. InitBuffer or InitField sets the block, and reads and writes then test the room left
 * before they advance. A failed read sets failed_, which stays set until the next Init call; a
 * failed write reports only through its HRESULT.
 */
#include "Game/QuizCore/QuizDataCursor.h"

#include "Game/QuizCore/QuizDataFormat.h"

#include <cstring>

void CQuizDataCursor::InitBuffer(DWORD size, void* buffer) {
    size_ = size;
    start_ = current_ = static_cast<BYTE*>(buffer);
    failed_ = false;
}

void CQuizDataCursor::InitField(const void* field, const void* blockEnd) {
    start_ = current_ = static_cast<BYTE*>(const_cast<void*>(field));
    failed_ = false;
    if (!field) {
        size_ = 0;
        failed_ = true;
        return;
    }
    const auto* end = static_cast<const BYTE*>(blockEnd);
    // Fewer than 4 bytes cannot hold the length; an end before the start gives size 0.
    if (end && end - start_ < 4) {
        size_ = end > start_ ? static_cast<DWORD>(end - start_) : 0;
        failed_ = true;
        return;
    }
    DWORD n = 0;
    std::memcpy(&n, start_, 4);
    size_ = n + 5;  // length, text and terminator
    // A huge length is refused by itself because n + 5 can wrap to a small number that would seem
    // to fit.
    if (end && (n > 0xFFFFFFF0u || static_cast<std::size_t>(end - start_) < size_)) {
        size_ = static_cast<DWORD>(end - start_);
        failed_ = true;
    }
}

DWORD CQuizDataCursor::ReadInt() {
    if (!Fits(4)) {
        failed_ = true;
        return 0;
    }
    DWORD v = 0;
    std::memcpy(&v, current_, 4);
    current_ += 4;
    return v;
}

const char* CQuizDataCursor::TakeString(DWORD n) {
    // For 0xFFFFFFFF, n + 1 would wrap to 0 and pass the test.
    if (n == 0xFFFFFFFFu || !Fits(n + 1)) {
        failed_ = true;
        return nullptr;
    }
    const char* s = reinterpret_cast<const char*>(current_);
    current_ += n + 1;
    return s;
}

const char* CQuizDataCursor::Skip(DWORD n) {
    if (!Fits(n)) {
        failed_ = true;
        return nullptr;
    }
    const char* s = reinterpret_cast<const char*>(current_);
    current_ += n;
    return s;
}

const char* CQuizDataCursor::TakeCounted() {
    const DWORD n = ReadInt();
    // An earlier failure also gives null here, even if this length was read.
    return failed_ ? nullptr : Skip(n);
}

DWORD CQuizDataCursor::IndexStrings(const char** out, DWORD count) {
    current_ = start_;
    DWORD i = 0;
    for (; i < count; ++i) {
        BYTE* at = current_;
        const DWORD n = ReadInt();
        if (failed_ || !TakeString(n)) break;
        // The pointer is to the length prefix, not the text, which is the form InitField takes.
        // Entries from the first string that does not fit onward stay untouched.
        out[i] = reinterpret_cast<const char*>(at);
    }
    return i;
}

HRESULT CQuizDataCursor::WriteByte(BYTE b) { return WriteBytes(1, &b); }

HRESULT CQuizDataCursor::WriteInt(DWORD v) { return WriteBytes(4, &v); }

HRESULT CQuizDataCursor::WriteBytes(DWORD n, const void* bytes) {
    if (!Fits(n) || (n && !bytes)) return kHrQuizOverflow;
    if (n) std::memcpy(current_, bytes, n);
    current_ += n;
    return S_OK;
}

HRESULT CQuizDataCursor::WriteUnscrambled(DWORD n, const void* bytes) {
    if (!Fits(n) || (n && !bytes)) return kHrQuizOverflow;
    const auto* in = static_cast<const BYTE*>(bytes);
    for (DWORD i = 0; i < n; ++i) current_[i] = static_cast<BYTE>(in[i] ^ kQuizTextKey);
    current_ += n;
    return S_OK;
}

HRESULT CQuizDataCursor::WriteUnscrambledString(DWORD n, const void* bytes) {
    // Room for the terminator is tested before the text is written, so a string that does not fit
    // leaves the buffer as it was.
    if (n == 0xFFFFFFFFu || !Fits(n + 1)) return kHrQuizOverflow;
    WriteUnscrambled(n, bytes);
    *current_++ = 0;
    return S_OK;
}
