// A remembered focus index with a lock, for screens that put the focus back where it was.
#pragma once

#include <windows.h>

namespace GsUIF {

class CItemFocus {
public:
    virtual ~CItemFocus() = default;

    void Lock() { locked_ = true; }
    void Unlock() { locked_ = false; }
    bool IsLocked() const { return locked_; }
    // Both do nothing while locked.
    void Set(LONG index) {
        if (!locked_) index_ = index & 0xFFFF;
    }
    void Reset() {
        if (!locked_) index_ = -1;
    }
    bool IsValid() const { return index_ >= 0 && index_ < 0x10000; }
    LONG GetIndex() const { return index_; }

private:
    LONG index_ = -1;
    bool locked_ = false;
};

}  // namespace GsUIF
