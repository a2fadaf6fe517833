/*
 * Writes a choice list to a save file and reads it back as small groups, each closed by its own
 * CRC. Save and Load must walk the same fields in the same order. A list with the single choice
 * "Yes" takes 31 bytes: 18 for the head and 4 + 3 + 4 + 2 for the choice.
 */
#include "Game/AdvPart/VeskDestValues.h"

#include <cstring>

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

// Stores the low byte first, so 0x12345678 becomes 78 56 34 12; Get32 reverses it.
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
DWORD Get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

HRESULT Written(bool ok) { return ok ? S_OK : TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error"); }

// The high byte goes first, unlike Put32, because Load runs these two bytes through the same CRC
// and judges the result with Crc16Damaged.
bool WriteCrc(HANDLE file, WORD crc) {
    const BYTE b[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return WriteFileCrc(file, b, 2, nullptr);
}

HRESULT EntryFailure(const CSrcPos* where, DWORD index) {
    return TraceHr(E_FAIL, where, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(index),
                   static_cast<int>(index));
}

}  // namespace

HRESULT CVeskDest_Values::Save(HANDLE file) const {
    if (choiceCount > kMaxChoices) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    BYTE head[16];
    Put32(head, argumentCount);
    Put32(head + 4, textLineCount);
    Put32(head + 8, choiceCount);
    Put32(head + 12, static_cast<DWORD>(chosen));
    WORD crc = 0;
    if (!WriteFileCrc(file, head, sizeof head, &crc) || !WriteCrc(file, crc)) return Written(false);
    for (DWORD i = 0; i < choiceCount; ++i) {
        const SVeskDestChoice& c = choices[i];
        const DWORD length = static_cast<DWORD>(strnlen(c.text, kChoiceTextBytes));
        BYTE word[4];
        crc = 0;
        Put32(word, length);
        bool ok = WriteFileCrc(file, word, 4, &crc) && WriteFileCrc(file, c.text, length, &crc);
        Put32(word, c.condition);
        ok = ok && WriteFileCrc(file, word, 4, &crc) && WriteCrc(file, crc);
        if (!ok) return Written(false);
    }
    return S_OK;
}

HRESULT CVeskDest_Values::Load(HANDLE file) {
    BYTE head[18];
    WORD crc = 0;
    if (!ReadFileCrc(file, head, sizeof head, &crc)) return Written(false);
    if (Crc16Damaged(crc)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const DWORD count = Get32(head + 8);
    if (count > kMaxChoices)
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(count),
                       static_cast<int>(count));
    // Choices are gathered in a local array, so a load that fails halfway leaves the object's old
    // values untouched.
    SVeskDestChoice read[kMaxChoices];
    for (DWORD i = 0; i < count; ++i) {
        BYTE word[4];
        crc = 0;
        if (!ReadFileCrc(file, word, 4, &crc)) return Written(false);
        const DWORD length = Get32(word);
        // The length is checked before the group's CRC can be, since it sizes the next read; 224
        // bytes still leave room for the NUL.
        if (length > kChoiceTextBytes) return EntryFailure(TQ_HERE, i);
        if (!ReadFileCrc(file, read[i].text, length, &crc) || !ReadFileCrc(file, word, 4, &crc)) return Written(false);
        read[i].text[length] = 0;
        read[i].condition = Get32(word);
        BYTE stored[2];
        if (!ReadFileCrc(file, stored, 2, &crc)) return Written(false);
        if (Crc16Damaged(crc)) return EntryFailure(TQ_HERE, i);
    }
    argumentCount = Get32(head);
    textLineCount = Get32(head + 4);
    choiceCount = count;
    chosen = static_cast<LONG>(Get32(head + 12));
    // Slots past the count are blanked: with two choices, slots 2 to 5 lose their old text.
    for (DWORD i = 0; i < kMaxChoices; ++i) choices[i] = i < count ? read[i] : SVeskDestChoice{};
    return S_OK;
}
