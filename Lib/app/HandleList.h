// Numbered handles with serials (the worker's job ids): a handle is serial << 12 | slot, so a freed
// handle stays invalid until its slot has been given out again 0xFFFFE times.
#pragma once

#include <windows.h>

#include <memory>

class CHandleList {
public:
    struct SSlot {
        ULONG_PTR word = 0;
        DWORD serial = 1;  // bit 31: in use
    };
    static constexpr DWORD kInUse = 0x80000000u;
    static constexpr DWORD kMaxSlots = 4095;
    static constexpr DWORD kNone = 0xFFFFFFFFu;

    virtual ~CHandleList() = default;

    // 1 to 4095 slots, all free.
    bool Create(DWORD count);
    // A new handle for the word, or kNone when every slot is taken.
    DWORD Alloc(ULONG_PTR word);
    SSlot* Lookup(DWORD handle);
    bool Free(DWORD handle);
    void FreeAll();
    void Destroy();
    DWORD Count() const { return count_; }

private:
    std::unique_ptr<SSlot[]> slots_;
    DWORD count_ = 0;
    DWORD start_ = 0;
};
