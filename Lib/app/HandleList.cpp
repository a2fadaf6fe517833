/*
 * Hands out slots that hold one caller word each, named by handles built from slot index and
 * serial. Alloc raises the slot's serial, so Lookup and Free refuse a handle whose slot has since
 * been reused.
 */
#include "Lib/app/HandleList.h"

#include <new>

#include "Lib/app/TraceLog.h"

namespace {
constexpr DWORD kSerialMask = 0x7FFFFFFFu;
// Stopping at 0xFFFFE keeps the serial within 20 bits and a handle from ever equalling kNone.
constexpr DWORD kSerialLast = 0xFFFFE;
}  // namespace

bool CHandleList::Create(DWORD count) {
    if (count < 1 || count > kMaxSlots) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    slots_.reset();
    count_ = 0;
    slots_.reset(new (std::nothrow) SSlot[count]);
    if (!slots_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    count_ = count;
    return true;
}

DWORD CHandleList::Alloc(ULONG_PTR word) {
    if (count_ == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return kNone;
    }
    for (DWORD i = 0; i < count_; ++i) {
        DWORD index = (start_ + i) % count_;
        SSlot& slot = slots_[index];
        if (slot.serial & kInUse) continue;
        slot.word = word;
        DWORD serial = (slot.serial & kSerialMask) + 1;
        if (serial > kSerialLast) serial = 1;
        slot.serial = serial | kInUse;
        // Moving the start on spreads reuse over the slots.
        start_ = (start_ + 1) % count_;
        // The first handle of a new list, serial 2 in slot 0, is 0x2000.
        return serial << 12 | index;
    }
    Trace(TQ_HERE, kLogError, "error");
    return kNone;
}

CHandleList::SSlot* CHandleList::Lookup(DWORD handle) {
    if (handle == kNone) return nullptr;
    DWORD index = handle & 0xFFF;
    if (index >= count_) return nullptr;
    SSlot& slot = slots_[index];
    if (slot.serial != ((handle >> 12) | kInUse)) return nullptr;
    return &slot;
}

bool CHandleList::Free(DWORD handle) {
    SSlot* slot = Lookup(handle);
    if (!slot) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The serial itself stays, so the next Alloc counts on from it.
    slot->serial &= kSerialMask;
    return true;
}

void CHandleList::FreeAll() {
    for (DWORD i = 0; i < count_; ++i) slots_[i].serial &= kSerialMask;
}

void CHandleList::Destroy() {
    slots_.reset();
    count_ = 0;
}
