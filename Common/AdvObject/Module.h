// The base of the scene objects' behaviour modules: finished bit, key, render and update orders,
// the creator that made a module (and destroys it), the owning object, the sixteen operations with
// their defaults, and the "Modl" record through which a module is saved.
#pragma once

#include <windows.h>

#include <cstddef>
#include <new>

class CTexture;

namespace AdvObject {

class CObject;
class CModule;

// Called with null: a new module of its type (null on failure); with a module: deletes it, null.
using ModuleCreator = CModule* (*)(CModule* module);

// Attribute bits of modules.
inline constexpr DWORD kModuleAnimation = 0x1;
inline constexpr DWORD kModuleNotSaveable = 0x2;
inline constexpr DWORD kModuleFilter = 0x4;
// Answers of GetDirtyRect.
inline constexpr int kDirtyRect = 0;
inline constexpr int kDirtyWhole = 1;
inline constexpr int kDirtyNothing = 2;

// What render modules are told of the changed part of a block (null when the whole block is).
struct SDirtyInfo {
    DWORD count = 0;
    RECT bounds{};
    const RECT* rects = nullptr;
};

class CModule {
public:
    static constexpr DWORD kFinished = 0x2;

    CModule() = default;
    virtual ~CModule() = default;
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    virtual DWORD GetParamSize() = 0;
    virtual HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) = 0;
    virtual HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) = 0;
    virtual HRESULT Start() = 0;
    virtual bool Describe(char* buffer, std::size_t size) = 0;
    virtual BYTE GetTypeId() = 0;
    virtual const char* GetTypeName() = 0;
    virtual DWORD GetAttributes() = 0;
    virtual int GetDirtyRect(RECT* out) = 0;
    virtual bool SetParams(const void* block, DWORD size) = 0;
    virtual bool GetParams(void* block, DWORD size) = 0;
    // target is the atlas page's system copy, rect the block's pixel rectangle on it.
    virtual bool Render(CTexture* target, void* context, const RECT* rect, const SDirtyInfo* dirty);
    virtual bool Update(DWORD elapsed);
    virtual bool IsActive();
    virtual bool Finish();

    HRESULT Save(BYTE** cursor, DWORD* remaining);
    HRESULT SaveBody(BYTE** cursor, DWORD* remaining, WORD* crc);
    HRESULT Load(const BYTE** cursor, DWORD* remaining);
    HRESULT LoadBody(const BYTE** cursor, DWORD* remaining, WORD* crc);
    DWORD GetSavedSize() { return 18 + GetParamSize(); }
    // Destroys the module through the creator that made it; a module without one is left alone.
    void DestroyThroughCreator();
    bool StopOwnerTask();

    bool IsFinished() const { return (state_ & kFinished) != 0; }
    void SetFinished() { state_ |= kFinished; }
    void ClearFinished() { state_ &= ~kFinished; }
    DWORD GetKey() const { return key_; }
    void SetKey(DWORD key) { key_ = key; }
    DWORD GetRenderOrder() const { return renderOrder_; }
    void SetRenderOrder(DWORD order) { renderOrder_ = order; }
    DWORD GetUpdateOrder() const { return updateOrder_; }
    void SetUpdateOrder(DWORD order) { updateOrder_ = order; }
    ModuleCreator GetCreator() const { return creator_; }
    void SetCreator(ModuleCreator creator) { creator_ = creator; }
    CObject* GetOwner() const { return owner_; }
    void SetOwner(CObject* owner) { owner_ = owner; }

protected:
    // The size rule of SetParams / GetParams: logged and false unless size is the expected one
    // and the block is given.
    static bool CheckParamBlock(const void* block, DWORD size, DWORD expected);

private:
    DWORD state_ = 0;
    DWORD key_ = 0;
    DWORD renderOrder_ = 0;
    DWORD updateOrder_ = 0;
    ModuleCreator creator_ = nullptr;
    CObject* owner_ = nullptr;
};

// The creator of module class T.
template <class T>
CModule* CreateModuleOf(CModule* module) {
    if (!module) return new (std::nothrow) T();
    delete module;
    return nullptr;
}

// Little-endian field helpers of the save records (cursor, remaining and running CRC as StreamWrite).
bool WriteU8(BYTE** cursor, DWORD* remaining, BYTE value, WORD* crc);
bool WriteU16(BYTE** cursor, DWORD* remaining, WORD value, WORD* crc);
bool WriteU32(BYTE** cursor, DWORD* remaining, DWORD value, WORD* crc);
bool ReadU8(const BYTE** cursor, DWORD* remaining, BYTE* value, WORD* crc);
bool ReadU16(const BYTE** cursor, DWORD* remaining, WORD* value, WORD* crc);
bool ReadU32(const BYTE** cursor, DWORD* remaining, DWORD* value, WORD* crc);
// Writes the running CRC high byte first (outside the CRC itself).
bool WriteCrc(BYTE** cursor, DWORD* remaining, WORD crc);

}  // namespace AdvObject
