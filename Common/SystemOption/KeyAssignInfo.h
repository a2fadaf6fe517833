// The player's key assignment: which keyboard keys and pad controls drive which input command bits.
#pragma once

#include <vector>

#include <windows.h>

// Key code: low byte the code, next byte the device (0 keyboard, 1-32 game pad n).
inline constexpr DWORD kNoKey = 0xFFFFFFFFu;

struct SKeyRecord {
    DWORD code = kNoKey;
    BYTE shift = 0;
    BYTE ctrl = 0;
    BYTE alt = 0;
};

struct SKeyAssignEntry {
    DWORD command;
    SKeyRecord key;
};

class CKeyAssignInfo {
public:
    CKeyAssignInfo() = default;
    virtual ~CKeyAssignInfo() = default;

    // Null when refused (command -1, a no-key entry for a command with entries, a key already
    // assigned, an equal entry).
    const SKeyAssignEntry* Add(DWORD command, const SKeyRecord* key);
    const SKeyAssignEntry* FindFirst(DWORD command);
    const SKeyAssignEntry* FindNext();
    LONG IndexOf(const SKeyAssignEntry* entry) const;
    DWORD CommandOfKey(const SKeyRecord* key) const;
    bool RemoveKey(const SKeyRecord* key);
    bool RemoveCommand(DWORD command);
    void Clear();
    bool CopyFrom(const CKeyAssignInfo* other);
    size_t Count() const { return entries_.size(); }
    const std::vector<SKeyAssignEntry>& Entries() const { return entries_; }

    // The block "KyAI" at the file's position.
    HRESULT WriteBlock(HANDLE file) const;
    HRESULT ReadBlock(HANDLE file);

private:
    std::vector<SKeyAssignEntry> entries_;  // in set order
    size_t cursor_ = 0;
    DWORD filter_ = kNoKey;
};

// The live key assignment, saved with the settings file.
extern CKeyAssignInfo g_KeyAssignInfo;

// Clears the assignment and binds the default 35 pairs.
bool ResetKeyAssignment(CKeyAssignInfo* keys);

class CInputPlus;
// Empties the input's bindings, binds the three mouse buttons to bits 1, 2 and 4, then every
// entry that has a key (the modifier flags are not passed on). False for a null argument.
bool ApplyKeyAssignment(CInputPlus* input, const CKeyAssignInfo* keys);
