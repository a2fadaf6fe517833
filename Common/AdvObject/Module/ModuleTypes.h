// The simple module types: null, preset (renders a preset module set into the owner's block) and
// the filters (colour fill; negative and brightness keep parameters only).
#pragma once

#include "Common/AdvObject/Module.h"

namespace AdvObject {

class CPresetModuleSet;

// The factory table and the GetTypeId methods below use these same constants, so a module's id and
// its create function stay in step.
inline constexpr BYTE kModuleNull = 0;
inline constexpr BYTE kModulePreset = 1;
inline constexpr BYTE kModuleFilterNegative = 100;
inline constexpr BYTE kModuleFilterBrightness = 101;
inline constexpr BYTE kModuleFilterColor = 102;
inline constexpr BYTE kModuleKeyFrameMotion = 103;
inline constexpr BYTE kModuleVibrate = 104;
inline constexpr BYTE kModuleShake = 105;

// Stands in where a module must exist but do nothing: it takes no bytes from the stream, has no
// attributes and never asks for a redraw.
class CModule_Null : public CModule {
public:
    static CModule* Create(CModule* module) { return CreateModuleOf<CModule_Null>(module); }
    DWORD GetParamSize() override { return 0; }
    HRESULT LoadParams(const BYTE**, DWORD*, WORD*) override { return S_OK; }
    HRESULT SaveParams(BYTE**, DWORD*, WORD*) override { return S_OK; }
    HRESULT Start() override { return S_OK; }
    // Returns true without touching the buffer, so the caller's text stays as it was.
    bool Describe(char*, std::size_t) override { return true; }
    BYTE GetTypeId() override { return kModuleNull; }
    const char* GetTypeName() override { return "null"; }
    DWORD GetAttributes() override { return 0; }
    int GetDirtyRect(RECT*) override { return kDirtyNothing; }
    // Accepts any block, even a null one or one of the wrong size, since nothing is read from it.
    bool SetParams(const void*, DWORD) override { return true; }
    bool GetParams(void*, DWORD) override { return true; }
};

// Refers to a preset set by number and acts through it. Only the number is saved; the pointer is
// found again at run time.
class CModule_Preset : public CModule {
public:
    static CModule* Create(CModule* module) { return CreateModuleOf<CModule_Preset>(module); }
    DWORD GetParamSize() override { return 4; }
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT Start() override;
    bool Describe(char* buffer, std::size_t size) override;
    BYTE GetTypeId() override { return kModulePreset; }
    const char* GetTypeName() override { return "PresetModule"; }
    DWORD GetAttributes() override;
    int GetDirtyRect(RECT* out) override;
    bool SetParams(const void* block, DWORD size) override;
    bool GetParams(void* block, DWORD size) override;
    bool Render(CTexture* target, void* context, const RECT* rect, const SDirtyInfo* dirty) override;
    bool Update(DWORD elapsed) override;

private:
    // Refreshes set_ and looked_, and returns null when there is no owner, manager or matching
    // set.
    CPresetModuleSet* Lookup();
    DWORD number_ = 0;
    // Borrowed from the manager and not freed here. The methods that use the set's contents call
    // Lookup first rather than rely on this value.
    CPresetModuleSet* set_ = nullptr;
    // Set by the first Lookup and not cleared again, even when number_ changes.
    bool looked_ = false;
};

// The filters share opacity and blend; Color adds a colour (red in bits 0-7), Brightness a value.
class CModule_Filter : public CModule {
public:
    // A filter has no running time, so there is nothing to bring to an end.
    bool Finish() override { return true; }
    HRESULT Start() override { return S_OK; }
    DWORD GetAttributes() override { return kModuleFilter; }
    // Reports the whole area and leaves the rectangle unwritten, so callers must go by the return
    // value.
    int GetDirtyRect(RECT*) override { return kDirtyWhole; }

protected:
    // Two bytes wide in the stream and in the block, although the default fits in one.
    WORD opacity_ = 255;
    BYTE blend_ = 0;
};

class CModule_Filter_Negative : public CModule_Filter {
public:
    static CModule* Create(CModule* module) { return CreateModuleOf<CModule_Filter_Negative>(module); }
    // Two bytes of opacity and one of blend. This is the stream size; SetParams and GetParams work
    // with a 4-byte block.
    DWORD GetParamSize() override { return 3; }
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) override;
    bool Describe(char* buffer, std::size_t size) override;
    BYTE GetTypeId() override { return kModuleFilterNegative; }
    const char* GetTypeName() override { return "Filter-Negative"; }
    bool SetParams(const void* block, DWORD size) override;
    bool GetParams(void* block, DWORD size) override;
};

class CModule_Filter_Color : public CModule_Filter {
public:
    static CModule* Create(CModule* module) { return CreateModuleOf<CModule_Filter_Color>(module); }
    // 2 + 1 + 4 bytes in the stream, against 8 in the parameter block. It must change together
    // with SaveParams.
    DWORD GetParamSize() override { return 7; }
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) override;
    bool Describe(char* buffer, std::size_t size) override;
    BYTE GetTypeId() override { return kModuleFilterColor; }
    const char* GetTypeName() override { return "Filter-Color"; }
    bool SetParams(const void* block, DWORD size) override;
    bool GetParams(void* block, DWORD size) override;
    bool Render(CTexture* target, void* context, const RECT* rect, const SDirtyInfo* dirty) override;
    DWORD GetColor() const { return color_; }

private:
    // Green is in bits 8-15 and blue in bits 16-23, as Describe splits them.
    DWORD color_ = 0;
};

// Declared, never registered: nothing creates it.
class CModule_Filter_Brightness : public CModule_Filter {
public:
    // 2 + 1 + 2 bytes in the stream; the parameter block has one padding byte more.
    DWORD GetParamSize() override { return 5; }
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) override;
    bool Describe(char* buffer, std::size_t size) override;
    BYTE GetTypeId() override { return kModuleFilterBrightness; }
    const char* GetTypeName() override { return "Filter-Brightness"; }
    bool SetParams(const void* block, DWORD size) override;
    bool GetParams(void* block, DWORD size) override;

private:
    // Signed, but stored as the same 16 bits in an unsigned word.
    SHORT brightness_ = 0;
};

}  // namespace AdvObject
