/*
 * Pairs module type ids with their create functions, and holds the working code of the preset
 * module and the filters. Parameter values travel by two routes: a packed stream in LoadParams and
 * SaveParams, with the checksum passed along, and a raw memory block in SetParams and GetParams,
 * where the filters carry an extra padding byte. The preset module stores only a number and
 * resolves it again through its owner's manager whenever it is started, updated, drawn or asked
 * for attributes or a dirty area. Its Start, Render and Update therefore fail without an owner,
 * while a number with no matching set is tolerated.
 */
#include "Common/AdvObject/Module/ModuleTypes.h"

#include <cstdio>
#include <cstring>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/SaveFormat.h"
#include "Common/AdvObject/Module/MotionModules.h"
#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/TraceLog.h"

namespace AdvObject {

// The last row ends the table. Its id 0 equals kModuleNull, so only the null create pointer tells
// the end from the first row; a search must not stop on the id.
const SModuleFactoryRow* GetModuleFactoryTable() {
    static const SModuleFactoryRow kRows[] = {
        {kModuleNull, CModule_Null::Create},
        {kModulePreset, CModule_Preset::Create},
        {kModuleFilterNegative, CModule_Filter_Negative::Create},
        {kModuleFilterColor, CModule_Filter_Color::Create},
        {kModuleKeyFrameMotion, CModule_Animation_KeyFrameMotion::Create},
        {kModuleVibrate, CModule_TempMotion_Vibrate::Create},
        {kModuleShake, CModule_TempMotion_Shake::Create},
        {0, nullptr},
    };
    return kRows;
}

namespace {
// The blend byte is loaded and set without a range check, so values above 20 are caught here
// before the name lookup.
const char* BlendName(BYTE blend) { return blend <= 20 ? GetBlendModeName(blend) : "unknown"; }

HRESULT Failed() {
    Trace(TQ_HERE, kLogError, "error");
    return E_FAIL;
}
}  // namespace

// ---- preset ----

CPresetModuleSet* CModule_Preset::Lookup() {
    // Runs on every call instead of trusting set_, so a set that was added or removed since the
    // last call is noticed. set_ keeps the result for Describe and for the comparison in Update.
    CObject* owner = GetOwner();
    set_ = owner && owner->GetManager() ? owner->GetManager()->FindPresetSet(number_) : nullptr;
    looked_ = true;
    return set_;
}

HRESULT CModule_Preset::LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    return ReadU32(cursor, remaining, &number_, crc) ? S_OK : Failed();
}
HRESULT CModule_Preset::SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) {
    return WriteU32(cursor, remaining, number_, crc) ? S_OK : Failed();
}

// A missing manager is an error, but a number that matches no set still returns S_OK; the module
// then draws nothing until a later Lookup finds the set.
HRESULT CModule_Preset::Start() {
    CObject* owner = GetOwner();
    if (!owner || !owner->GetManager()) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    Lookup();
    owner->MarkDirty(nullptr);
    return S_OK;
}

bool CModule_Preset::Describe(char* buffer, std::size_t size) {
    if (!buffer) return false;
    // Reports the outcome of the last Lookup and makes none itself, so before the first one the
    // text is "not found" whatever the number.
    std::snprintf(buffer, size, "Preset=%u(%s)", static_cast<unsigned>(number_),
                  looked_ && set_ ? "exist" : "not found");
    return true;
}

DWORD CModule_Preset::GetAttributes() {
    CPresetModuleSet* set = Lookup();
    // Starts as a filter and loses that bit at the first contained module that is not one, while a
    // single animation is enough to set the animation bit. Modules with filter, then animation
    // only, give animation only; an empty or missing set stays a plain filter.
    DWORD bits = kModuleFilter;
    if (!set) return bits;
    for (CModule* m : set->ModulesByKey()) {
        const DWORD a = m->GetAttributes();
        if (!(a & kModuleFilter)) bits &= ~kModuleFilter;
        if (a & kModuleAnimation) bits |= kModuleAnimation;
    }
    return bits;
}

int CModule_Preset::GetDirtyRect(RECT*) { return Lookup() ? kDirtyWhole : kDirtyNothing; }

// Replaces the number only. set_ still belongs to the old number until the next Lookup.
bool CModule_Preset::SetParams(const void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 4)) return false;
    std::memcpy(&number_, block, 4);
    return true;
}
bool CModule_Preset::GetParams(void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 4)) return false;
    std::memcpy(block, &number_, 4);
    return true;
}

bool CModule_Preset::Render(CTexture* target, void* context, const RECT* rect, const SDirtyInfo* dirty) {
    if (!GetOwner()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    CPresetModuleSet* set = Lookup();
    // A set that cannot be found counts as success with nothing drawn; only a missing owner is a
    // failure.
    return set ? set->RenderModules(target, context, rect, dirty) : true;
}

bool CModule_Preset::Update(DWORD) {
    CObject* owner = GetOwner();
    if (!owner) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Must be read before Lookup overwrites set_. It is what reveals that a set present last time
    // is now gone, in which case the owner has to be redrawn without it.
    const bool known = set_ != nullptr;
    CPresetModuleSet* set = Lookup();
    if ((set && (set->GetState() & kStateDirty)) || (!set && known)) owner->MarkDirty(nullptr);
    return true;
}

// ---- filters ----

namespace {
// The stream form shared by the filters is two bytes of opacity, then one of blend. The values go
// straight into the caller's variables, so a failure at the blend byte leaves the new opacity in
// place.
bool ReadBase(const BYTE** cursor, DWORD* remaining, WORD* crc, WORD* opacity, BYTE* blend) {
    return ReadU16(cursor, remaining, opacity, crc) && ReadU8(cursor, remaining, blend, crc);
}
bool WriteBase(BYTE** cursor, DWORD* remaining, WORD* crc, WORD opacity, BYTE blend) {
    return WriteU16(cursor, remaining, opacity, crc) && WriteU8(cursor, remaining, blend, crc);
}
}  // namespace

HRESULT CModule_Filter_Negative::LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    return ReadBase(cursor, remaining, crc, &opacity_, &blend_) ? S_OK : Failed();
}
HRESULT CModule_Filter_Negative::SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) {
    return WriteBase(cursor, remaining, crc, opacity_, blend_) ? S_OK : Failed();
}
bool CModule_Filter_Negative::Describe(char* buffer, std::size_t size) {
    if (!buffer) return false;
    std::snprintf(buffer, size, "Opacity=%u, Blend=%s", static_cast<unsigned>(opacity_), BlendName(blend_));
    return true;
}
bool CModule_Filter_Negative::SetParams(const void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 4)) return false;
    const BYTE* b = static_cast<const BYTE*>(block);
    // Opacity is assembled low byte first: bytes 0x2C, 0x01 give 300. Byte 3 of the block is
    // padding and is ignored, which is why the block takes 4 bytes and the stream 3.
    opacity_ = static_cast<WORD>(b[0] | b[1] << 8);
    blend_ = b[2];
    return true;
}
bool CModule_Filter_Negative::GetParams(void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 4)) return false;
    BYTE* b = static_cast<BYTE*>(block);
    // The padding byte is written as 0 so that the caller's block holds no leftover value.
    b[0] = static_cast<BYTE>(opacity_), b[1] = static_cast<BYTE>(opacity_ >> 8), b[2] = blend_, b[3] = 0;
    return true;
}

HRESULT CModule_Filter_Color::LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    // The colour follows the blend byte directly, 7 bytes in all, unlike the 8-byte block of
    // SetParams, where it starts at offset 4.
    return ReadBase(cursor, remaining, crc, &opacity_, &blend_) && ReadU32(cursor, remaining, &color_, crc) ? S_OK
                                                                                                           : Failed();
}
HRESULT CModule_Filter_Color::SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) {
    return WriteBase(cursor, remaining, crc, opacity_, blend_) && WriteU32(cursor, remaining, color_, crc) ? S_OK
                                                                                                          : Failed();
}
bool CModule_Filter_Color::Describe(char* buffer, std::size_t size) {
    if (!buffer) return false;
    // The colour is split from the low byte upwards: 0x00FF8040 prints as R=64, G=128, B=255. The
    // top byte is not shown.
    std::snprintf(buffer, size, "Opacity=%u, Blend=%s, R=%u, G=%u, B=%u", static_cast<unsigned>(opacity_),
                  BlendName(blend_), static_cast<unsigned>(color_ & 0xFF), static_cast<unsigned>(color_ >> 8 & 0xFF),
                  static_cast<unsigned>(color_ >> 16 & 0xFF));
    return true;
}
bool CModule_Filter_Color::SetParams(const void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 8)) return false;
    const BYTE* b = static_cast<const BYTE*>(block);
    opacity_ = static_cast<WORD>(b[0] | b[1] << 8);
    blend_ = b[2];
    std::memcpy(&color_, b + 4, 4);
    return true;
}
bool CModule_Filter_Color::GetParams(void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 8)) return false;
    BYTE* b = static_cast<BYTE*>(block);
    b[0] = static_cast<BYTE>(opacity_), b[1] = static_cast<BYTE>(opacity_ >> 8), b[2] = blend_, b[3] = 0;
    std::memcpy(b + 4, &color_, 4);
    return true;
}
// Only the colour reaches the fill, together with a constant 255; opacity_ and blend_ are not
// consulted here.
bool CModule_Filter_Color::Render(CTexture* target, void*, const RECT* rect, const SDirtyInfo*) {
    if (!target || !target->GetD3DObject()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return SUCCEEDED(GsFillTextureRect(target, color_, 255, rect));
}

HRESULT CModule_Filter_Brightness::LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    WORD v = 0;
    if (!ReadBase(cursor, remaining, crc, &opacity_, &blend_) || !ReadU16(cursor, remaining, &v, crc)) return Failed();
    // The stream holds an unsigned word, and the cast brings the sign back: 0xFFF6 becomes -10.
    // Going through v also leaves brightness_ unchanged when the read fails.
    brightness_ = static_cast<SHORT>(v);
    return S_OK;
}
HRESULT CModule_Filter_Brightness::SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) {
    return WriteBase(cursor, remaining, crc, opacity_, blend_) &&
                   WriteU16(cursor, remaining, static_cast<WORD>(brightness_), crc)
               ? S_OK
               : Failed();
}
bool CModule_Filter_Brightness::Describe(char* buffer, std::size_t size) {
    if (!buffer) return false;
    std::snprintf(buffer, size, "Opacity=%u, Blend=%s, Brightness=%d", static_cast<unsigned>(opacity_),
                  BlendName(blend_), static_cast<int>(brightness_));
    return true;
}
bool CModule_Filter_Brightness::SetParams(const void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 6)) return false;
    const BYTE* b = static_cast<const BYTE*>(block);
    opacity_ = static_cast<WORD>(b[0] | b[1] << 8);
    blend_ = b[2];
    // Brightness sits after the padding byte, low byte first, so 0xF6, 0xFF gives -10.
    brightness_ = static_cast<SHORT>(b[4] | b[5] << 8);
    return true;
}
bool CModule_Filter_Brightness::GetParams(void* block, DWORD size) {
    if (!CheckParamBlock(block, size, 6)) return false;
    BYTE* b = static_cast<BYTE*>(block);
    b[0] = static_cast<BYTE>(opacity_), b[1] = static_cast<BYTE>(opacity_ >> 8), b[2] = blend_, b[3] = 0;
    // The cast to WORD makes the shift work on the plain bit pattern, so -10 is written as 0xF6,
    // 0xFF and SetParams reads the same value back.
    b[4] = static_cast<BYTE>(brightness_), b[5] = static_cast<BYTE>(static_cast<WORD>(brightness_) >> 8);
    return true;
}

}  // namespace AdvObject
