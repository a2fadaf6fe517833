// The COM base the DirectX stand-ins share: IUnknown with reference counting.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <atomic>

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects die through Release
};
using LPUNKNOWN = IUnknown*;

namespace tqwin {

// Reference count of a COM object; Release deletes it through its most derived type.
class RefCount {
public:
    ULONG Add() { return ++count_; }
    ULONG Drop() { return --count_; }
    ULONG Value() const { return count_.load(); }

private:
    std::atomic<ULONG> count_{1};
};

}  // namespace tqwin

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
