// One reference to a Direct3D object held for a scope: filled through Out() by a Get* call,
// released when the holder goes, on every return path.
#pragma once

template <class T>
class TScopedRef {
public:
    TScopedRef() = default;
    ~TScopedRef() {
        if (object_) object_->Release();
    }
    TScopedRef(const TScopedRef&) = delete;
    TScopedRef& operator=(const TScopedRef&) = delete;

    // Only for a holder that is still empty.
    T** Out() { return &object_; }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }

private:
    T* object_ = nullptr;
};
