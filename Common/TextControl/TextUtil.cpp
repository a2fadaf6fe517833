/*
 * Measures Shift-JIS text and fills in name marks. SubstituteNameMarks makes a bounded copy of the
 * text, fetches both names and hands them to ReplaceMarks, which alternates between FindMark and a
 * copy limited to the room left. Nothing is kept between calls; names and waits are fetched each
 * time.
 */
#include "Common/TextControl/TextUtil.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cstring>

namespace {

// The first mark at a character boundary from `p` on; null when none.
const char* FindMark(const char* p, const SMarkPair marks[], std::uint32_t count, std::uint32_t* which) {
    // A lead byte is stepped over together with its trail byte, since a trail byte can equal the
    // start of a mark.
    for (; *p; p = IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] ? p + 2 : p + 1)
        for (std::uint32_t i = 0; i < count; ++i) {
            const char* m = marks[i].mark;
            // An empty mark would match at every position and ReplaceMarks would never move on, so
            // it is skipped.
            if (m && *m && std::strncmp(p, m, std::strlen(m)) == 0) {
                *which = i;
                return p;
            }
        }
    return nullptr;
}

}  // namespace

std::int32_t CountDbcsChars(const char* text, std::int32_t byteLength) {
    if (!text || byteLength < 0) return 0;
    std::int32_t n = 0;
    for (const char* p = text; p < text + byteLength; ++n) {
        // CharNextA stays on a terminator, so a zero byte is stepped over by hand and counts as
        // one character.
        const char* next = *p ? CharNextA(p) : p + 1;
        p = next > p ? next : p + 1;
    }
    return n;
}

std::int32_t GetAutoModeWait(std::int32_t charCount) {
    return static_cast<std::int32_t>(g_GameSystemInf.GetPageWaitBase() +
                                     static_cast<DWORD>(charCount) * g_GameSystemInf.GetPageWaitPerChar());
}

void ReplaceMarks(char* buffer, std::int32_t bufferSize, const char* text, const SMarkPair marks[], std::uint32_t markCount) {
    if (!buffer || !text) return;
    std::int32_t room = bufferSize - 1;
    if (room < 1) return;
    char* out = buffer;
    auto put = [&](const char* from, std::size_t n) {
        const std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(room));
        std::memcpy(out, from, take);
        out += take;
        room -= static_cast<std::int32_t>(take);
        return take == n;
    };
    for (const char* p = text;;) {
        std::uint32_t which = 0;
        const char* at = marks ? FindMark(p, marks, markCount, &which) : nullptr;
        if (!at) {
            put(p, std::strlen(p));
            break;
        }
        put(p, static_cast<std::size_t>(at - p));
        const char* with = marks[which].replacement ? marks[which].replacement : "";
        // A cut replacement ends the copy: with a buffer of 3, "xay" and "12" for the mark "a"
        // give "x1".
        if (!put(with, std::strlen(with))) break;
        // The search resumes behind the mark in the source, so marks inside a replacement are not
        // replaced again.
        p = at + std::strlen(marks[which].mark);
    }
    *out = '\0';
}

void SubstituteNameMarks(char* out, const char* text, std::int32_t byteLength) {
    if (!out || !text || byteLength < 0) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    // One byte more than is ever read, and zeroed, so the copy is terminated; `out` may therefore
    // be the same memory as `text`.
    char source[kNameMarkBufferSize] = {};
    const std::size_t n = strnlen(text, static_cast<std::size_t>(std::min(byteLength, kNameMarkBufferSize - 1)));
    std::memcpy(source, text, n);
    char nameA[8] = {}, nameB[8] = {};
    GlobalSave_GetNameA(nameA, sizeof nameA, false);
    GlobalSave_GetNameB(nameB, sizeof nameB, false);
    const SMarkPair marks[] = {{"●●●", nameA}, {"■■■", nameB}};
    out[0] = '\0';
    ReplaceMarks(out, kNameMarkBufferSize, source, marks, 2);
}
