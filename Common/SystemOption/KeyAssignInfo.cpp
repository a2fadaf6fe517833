/*
 * Keeps a sorted list that ties command bits to key codes, and moves it between memory, a file and
 * the input object. Add is the gate: copying, reading and loading the defaults all go through it,
 * so its refusals and its order hold for the whole list. FindFirst and FindNext share one filter
 * and one cursor, so one walk runs at a time, and a successful Add or removal ends it. Returned
 * entry pointers lead into the vector and go stale once the list changes.
 */
#include "Common/SystemOption/KeyAssignInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/SaveControl/SaveIo.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

CKeyAssignInfo g_KeyAssignInfo;

namespace {

bool SameKey(const SKeyRecord& a, const SKeyRecord& b) {
    // Modifiers mean nothing without a key, so two no-key records are equal whatever their flags.
    if (a.code == kNoKey && b.code == kNoKey) return true;
    return a.code == b.code && a.shift == b.shift && a.ctrl == b.ctrl && a.alt == b.alt;
}

// Flags of 0 or 1 give a distinct weight from 0 to 7; Ctrl alone (4) sorts after Shift with Alt
// (3).
int Weight(const SKeyRecord& k) { return k.ctrl * 4 + k.shift * 2 + k.alt; }

// Set order: command, then key code, both as signed 32-bit values (the no-key code, -1, comes
// first); then the modifier weight.
bool Before(const SKeyAssignEntry& a, const SKeyAssignEntry& b) {
    const auto command = [](const SKeyAssignEntry& e) { return static_cast<std::int32_t>(e.command); };
    const auto code = [](const SKeyAssignEntry& e) { return static_cast<std::int32_t>(e.key.code); };
    if (command(a) != command(b)) return command(a) < command(b);
    if (code(a) != code(b)) return code(a) < code(b);
    return Weight(a.key) < Weight(b.key);
}

}  // namespace

const SKeyAssignEntry* CKeyAssignInfo::Add(DWORD command, const SKeyRecord* key) {
    if (command == kNoKey || !key) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    SKeyRecord k = *key;
    // SameKey compares the flag bytes and Weight multiplies them, so they are stored as 0 or 1; a
    // key passed to a lookup needs the same form to match.
    k.shift = k.shift != 0;
    k.ctrl = k.ctrl != 0;
    k.alt = k.alt != 0;
    for (const SKeyAssignEntry& e : entries_) {
        // A no-key entry is accepted only while its command has no entries, though a keyed one may
        // join it later. Ctrl+A and plain A count as different keys and can serve two commands.
        const bool refused = (k.code == kNoKey && e.command == command) ||
                             (k.code != kNoKey && SameKey(e.key, k)) ||
                             (e.command == command && SameKey(e.key, k));
        if (refused) {
            Trace(TQ_HERE, kLogError, "error");
            return nullptr;
        }
    }
    const SKeyAssignEntry entry{command, k};
    auto at = std::upper_bound(entries_.begin(), entries_.end(), entry, Before);
    at = entries_.insert(at, entry);
    // Insertion shifts positions, so the cursor goes to the end and FindNext answers null until
    // the next FindFirst.
    cursor_ = entries_.size();
    return &*at;
}

const SKeyAssignEntry* CKeyAssignInfo::FindFirst(DWORD command) {
    // kNoKey matches every entry; Add refuses it as a command, so it cannot clash with a stored
    // one.
    filter_ = command;
    cursor_ = 0;
    return FindNext();
}

const SKeyAssignEntry* CKeyAssignInfo::FindNext() {
    while (cursor_ < entries_.size()) {
        const SKeyAssignEntry& e = entries_[cursor_++];
        if (filter_ == kNoKey || e.command == filter_) return &e;
    }
    return nullptr;
}

LONG CKeyAssignInfo::IndexOf(const SKeyAssignEntry* entry) const {
    if (!entry) return -1;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].command == entry->command && SameKey(entries_[i].key, entry->key)) return static_cast<LONG>(i);
    return -1;
}

DWORD CKeyAssignInfo::CommandOfKey(const SKeyRecord* key) const {
    if (!key) return kNoKey;
    for (const SKeyAssignEntry& e : entries_)
        if (SameKey(e.key, *key)) return e.command;
    return kNoKey;
}

bool CKeyAssignInfo::RemoveKey(const SKeyRecord* key) {
    // Several commands may each hold a no-key entry, so such a record would not name a single one.
    if (!key || key->code == kNoKey) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (SameKey(it->key, *key)) {
            entries_.erase(it);
            cursor_ = entries_.size();
            return true;
        }
    }
    return false;
}

bool CKeyAssignInfo::RemoveCommand(DWORD command) {
    const size_t before = entries_.size();
    std::erase_if(entries_, [command](const SKeyAssignEntry& e) { return e.command == command; });
    cursor_ = entries_.size();
    return entries_.size() != before;
}

void CKeyAssignInfo::Clear() {
    entries_.clear();
    cursor_ = 0;
}

bool CKeyAssignInfo::CopyFrom(const CKeyAssignInfo* other) {
    if (!other) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (other == this) return true;
    Clear();
    // The replay relies on set order: the no-key code sorts first within its command, so Add meets
    // it before the keyed entries that would make it refuse. A refusal leaves the entries copied
    // so far.
    for (const SKeyAssignEntry& e : other->entries_) {
        if (!Add(e.command, &e.key)) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    return true;
}

HRESULT CKeyAssignInfo::WriteBlock(HANDLE file) const {
    if (!file || file == INVALID_HANDLE_VALUE) return kHrBadData;
    const DWORD count = static_cast<DWORD>(entries_.size());
    BYTE head[8];
    std::memcpy(head, "KyAI", 4);
    std::memcpy(head + 4, &count, 4);
    if (!WriteCrcGroup(file, head, sizeof head)) return FailureFromLastError();
    for (const SKeyAssignEntry& e : entries_) {
        // Packed by hand, so struct padding stays out of the file. ReadBlock takes two CRC bytes
        // more per group, which makes 35 entries 10 + 35 * 17 = 605 bytes.
        BYTE rec[15];
        std::memcpy(rec, "As@:", 4);
        std::memcpy(rec + 4, &e.command, 4);
        std::memcpy(rec + 8, &e.key.code, 4);
        rec[12] = e.key.ctrl != 0;
        rec[13] = e.key.shift != 0;
        rec[14] = e.key.alt != 0;
        if (!WriteCrcGroup(file, rec, sizeof rec)) return FailureFromLastError();
    }
    return S_OK;
}

HRESULT CKeyAssignInfo::ReadBlock(HANDLE file) {
    if (!file || file == INVALID_HANDLE_VALUE) return E_INVALIDARG;
    // The old entries go before the first read, so a failure leaves an empty or partly filled
    // list.
    Clear();
    WORD crc = 0;
    BYTE head[10];
    if (!ReadFileCrc(file, head, sizeof head, &crc)) return FailureFromLastError();
    if (std::memcmp(head, "KyAI", 4) != 0 || Crc16Damaged(crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadData;
    }
    DWORD count;
    std::memcpy(&count, head + 4, 4);
    for (DWORD i = 0; i < count; ++i) {
        BYTE rec[17];
        // Each record carries its own CRC, so the sum restarts here.
        crc = 0;
        if (!ReadFileCrc(file, rec, sizeof rec, &crc)) return FailureFromLastError();
        if (std::memcmp(rec, "As@:", 4) != 0 || rec[12] > 1 || rec[13] > 1 || rec[14] > 1 || Crc16Damaged(crc)) {
            Trace(TQ_HERE, kLogError, "error");
            return kHrBadData;
        }
        SKeyAssignEntry e;
        std::memcpy(&e.command, rec + 4, 4);
        std::memcpy(&e.key.code, rec + 8, 4);
        e.key.ctrl = rec[12];
        e.key.shift = rec[13];
        e.key.alt = rec[14];
        // A record with a good CRC is still refused when, for example, its key repeats an earlier
        // one.
        if (!Add(e.command, &e.key)) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
    }
    return S_OK;
}

bool ResetKeyAssignment(CKeyAssignInfo* keys) {
    if (!keys) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    keys->Clear();
    // The shift binds tighter than the or: pad(3) is 3 | 0x100 = 0x103, control 3 of pad 1.
    auto pad = [](DWORD control) { return control | 1u << 8; };
    const struct {
        DWORD command;
        DWORD code;
    } table[] = {
        {0x8, 0x26},      {0x8, pad(3)},     {0x8, pad(0x10)},  {0x10, 0x28},    {0x10, pad(2)},    {0x10, pad(0x18)},
        {0x20, 0x25},     {0x20, pad(1)},    {0x20, pad(0x1C)}, {0x40, 0x27},    {0x40, pad(0)},    {0x40, pad(0x14)},
        {0x80, 0x0D},     {0x80, pad(0x20)}, {0x100, 0x1B},     {0x100, pad(0x21)}, {0x200, 0x5D},  {0x200, 0x20},
        {0x200, pad(0x23)}, {0x400, 0x21},   {0x400, pad(0x24)}, {0x800, 0x22},   {0x800, pad(0x25)}, {0x10000, 0x10},
        {0x1000, 0x11},   {0x1000, pad(0x22)}, {0x4000, 0x41},  {0x2000, 0x53},  {0x8000, 0x08},    {0x8000, 0x44},
        {0x100000, 0x58}, {0x200000, 0x43},  {0x80000, 0x4F},   {0x20000, 0x09}, {0x40000, 0x31},
    };
    bool ok = true;
    for (const auto& row : table) {
        SKeyRecord key;
        key.code = row.code;
        // Add stands left of && so that a refused row does not keep later rows from being added.
        ok = keys->Add(row.command, &key) != nullptr && ok;
    }
    return ok;
}

bool ApplyKeyAssignment(CInputPlus* input, const CKeyAssignInfo* keys) {
    if (!input || !keys) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    input->ClearAssignments();
    input->Assign(0x1, 0, 1);
    input->Assign(0x2, 0, 2);
    input->Assign(0x4, 0, 4);
    for (const SKeyAssignEntry& e : keys->Entries()) {
        if (e.key.code == kNoKey) continue;
        // 0x103 splits into device 1 and code 3; bits above the low 16 are dropped.
        input->Assign(e.command, static_cast<BYTE>(e.key.code >> 8), static_cast<BYTE>(e.key.code));
    }
    return true;
}
