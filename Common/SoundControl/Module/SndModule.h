// Modules of sound objects: the base with its slots, the null module and the volume fade, and
// their "Modl" record. A module acts on its owner only through ISndModuleOwner.
#pragma once

#include <windows.h>

namespace AdvSound {

class CSndModule;

// Called with null: a new module of the factory's type (or null); with a module: deletes it.
using SndModuleFactory = CSndModule* (*)(CSndModule* module);

class ISndModuleOwner {
public:
    virtual LONG GetVolume() const = 0;
    virtual bool SetVolume(LONG volume) = 0;
    virtual HRESULT Stop(bool wait) = 0;

protected:
    ~ISndModuleOwner() = default;
};

inline constexpr DWORD kModuleRemove = 0x10;
inline constexpr BYTE kModuleTypeNull = 0;
inline constexpr BYTE kModuleTypeFade = 100;
inline constexpr BYTE kModuleTypeLimit = 101;  // type bytes below this only

class CSndModule {
public:
    virtual ~CSndModule() = default;
    virtual DWORD GetParamSize() const = 0;
    // Parameter blocks on a moving cursor; crc (when given) runs over the bytes.
    virtual HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) = 0;
    virtual HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) const = 0;
    virtual HRESULT Start() = 0;
    virtual bool Describe(char* text, DWORD size) const = 0;
    virtual BYTE GetTypeId() const = 0;
    virtual const char* GetTypeName() const = 0;
    virtual bool StopsOwner() const = 0;
    virtual bool IsActive() const = 0;
    virtual bool Update(DWORD elapsedMs) { (void)elapsedMs; return true; }

    // The "Modl" record: tag, key, update order, parameters, CRC over all of it.
    HRESULT Save(BYTE** cursor, DWORD* remaining) const;
    HRESULT Load(const BYTE** cursor, DWORD* remaining);
    // Clears the creator and hands the module to it, which deletes it.
    static void DestroyThroughCreator(CSndModule* module);
    void MarkForRemoval() { m_flags |= kModuleRemove; }
    bool IsMarkedForRemoval() const { return (m_flags & kModuleRemove) != 0; }

    DWORD m_flags = 0;
    DWORD m_key = 0;
    DWORD m_updateOrder = 0;
    SndModuleFactory m_creator = nullptr;
    ISndModuleOwner* m_owner = nullptr;
};

class CSndModule_Null final : public CSndModule {
public:
    DWORD GetParamSize() const override { return 0; }
    HRESULT LoadParams(const BYTE**, DWORD*, WORD*) override { return S_OK; }
    HRESULT SaveParams(BYTE**, DWORD*, WORD*) const override { return S_OK; }
    HRESULT Start() override { return S_OK; }
    bool Describe(char*, DWORD) const override { return true; }
    BYTE GetTypeId() const override { return kModuleTypeNull; }
    const char* GetTypeName() const override { return "null"; }
    bool StopsOwner() const override { return false; }
    bool IsActive() const override { return false; }
    bool Update(DWORD) override { return true; }
};

class CSndModule_FX_Fade final : public CSndModule {
public:
    // The size estimate's figure; the block itself is 16 bytes.
    DWORD GetParamSize() const override { return 12; }
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) const override;
    HRESULT Start() override;
    bool Describe(char* text, DWORD size) const override;
    BYTE GetTypeId() const override { return kModuleTypeFade; }
    const char* GetTypeName() const override { return "FX_Fade"; }
    bool StopsOwner() const override { return (Flags & 1) != 0; }
    bool IsActive() const override { return Progress < Time; }
    bool Update(DWORD elapsedMs) override;

    LONG Begin = 0;
    LONG End = 0;
    DWORD Time = 0;
    DWORD Flags = 0;
    DWORD Progress = 0;
};

inline constexpr DWORD kFadeParamBytes = 16;

CSndModule* NullModuleFactory(CSndModule* module);
CSndModule* FadeModuleFactory(CSndModule* module);

}  // namespace AdvSound
