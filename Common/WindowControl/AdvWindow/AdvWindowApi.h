// The message window as the rest of the game sees it: free functions on the window's task that
// locate its work and run the operation. A null task, a task without a work or with another work
// is logged and refused (E_INVALIDARG, 0x80040203, 0x80040204).
#pragma once

#include <windows.h>

#include <span>

#include "Common/WindowControl/AdvWindow/AdvWindowTask.h"

// Creation and skin. The window starts closed.
HRESULT AdvWindow_Create(CTaskInfo** slot, CTaskInfo* parent, const AdvWindowCreateParams* params);
HRESULT AdvWindow_SetSkin(CTaskInfo* task, int skinIndex, const AdvWindowSkinParams* params);
// The block a skin gives: its two window descriptions, name anchors and sizes, both wait-icon sets
// and the image list of its image set (none loaded: "error", E_FAIL).
HRESULT AdvWindow_GetSkinParams(const AdvWindow::CSkinInfo* skin, AdvWindowSkinParams* out);

// Placement: either argument may be null; a negative width or height selects the skin's DefaultSize.
// Before a skin is applied a position is refused (E_FAIL), as a default size is.
HRESULT AdvWindow_SetPlacement(CTaskInfo* task, const POINT* position, const SIZE* size);
// As above, but both arguments absent is E_INVALIDARG.
HRESULT AdvWindow_SetPlacementStrict(CTaskInfo* task, const POINT* position, const SIZE* size);
HRESULT AdvWindow_GetPlacement(CTaskInfo* task, POINT* position, SIZE* size);

// Open and close: nothing when already so; with UI animation on and fade set a 400 ms fade in or a
// 200 ms fade out, else at once.
HRESULT AdvWindow_Open(CTaskInfo* task, bool fade);
HRESULT AdvWindow_Close(CTaskInfo* task, bool fade);
bool AdvWindow_IsOpen(CTaskInfo* task);
bool AdvWindow_IsMoving(CTaskInfo* task);
void AdvWindow_FinishMotion(CTaskInfo* task);
bool AdvWindow_IsShown(CTaskInfo* task);

// Text. With a name the first line goes to the name window, the rest to the message text at the
// player's text speed; a requested new page clears both texts first.
HRESULT AdvWindow_SetText(CTaskInfo* task, DWORD recordTag, DWORD lineOffset, DWORD charOffset, bool hasName,
                          DWORD lineCount, std::span<const BYTE> firstLine, const CTextFontInfoBuffer* font,
                          const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* link,
                          const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colour,
                          BYTE revealMode);
// The window's info pack from its end position on; a task no longer alive: S_OK, nothing.
HRESULT AdvWindow_PushCurrentText(CTaskInfo* task);
HRESULT AdvWindow_ClearText(CTaskInfo* task);
HRESULT AdvWindow_RequestNewPage(CTaskInfo* task);
HRESULT AdvWindow_RevealAll(CTaskInfo* task);
HRESULT AdvWindow_RelayoutText(CTaskInfo* task);
// Plain glyphs (no shadow or edge) on both texts; a text whose applied state differs is laid out again.
HRESULT AdvWindow_SetTextMode(CTaskInfo* task, bool plain, int unused);
CAdvTextInfoPack* AdvWindow_GetTextRecord(CTaskInfo* task);
HRESULT AdvWindow_GetCharCount(CTaskInfo* task, DWORD* count);
// The box of the message text's last character on screen.
HRESULT AdvWindow_GetTextBounds(CTaskInfo* task, RECT* rect);
HRESULT AdvWindow_GetMessageFontFace(CTaskInfo* task, int* face);
HRESULT AdvWindow_GetNameFontFace(CTaskInfo* task, int* face);

// The wait icon of kind 0..6 (Push, Break, PageEnd, Auto, Skip, Fast, Voice) from the open or the
// closed set, and the textures it is drawn from; before a skin: 0x80040203.
HRESULT AdvWindow_GetWaitIconParts(CTaskInfo* task, SkinWaitIcon* icon, const AdvWindow::CSkinVTextureList** textures,
                                   bool openSet, UINT kind);
// Video memory of the skin textures and the glyph cache given up and taken back.
HRESULT AdvWindow_BeginUpdate(CTaskInfo* task);
HRESULT AdvWindow_EndUpdate(CTaskInfo* task);
// Changes nothing: E_NOTIMPL once the work was found.
HRESULT AdvWindow_Reserved(CTaskInfo* task, int value);

// The names the adventure's screens use for the same entries.
// The pack keeps the message window's size as its second position (negative: the DefaultSize).
inline HRESULT AdvWindow_SetPositions(CTaskInfo* task, const POINT* position, const POINT* size) {
    const SIZE s = size ? SIZE{size->x, size->y} : SIZE{};
    return AdvWindow_SetPlacement(task, position, size ? &s : nullptr);
}
inline HRESULT AdvWindow_SetDefaultPositions(CTaskInfo* task, const POINT* position, const POINT* size) {
    const SIZE s = size ? SIZE{size->x, size->y} : SIZE{};
    return AdvWindow_SetPlacementStrict(task, position, size ? &s : nullptr);
}
inline HRESULT AdvWindow_GetPositions(CTaskInfo* task, POINT* position, SIZE* size) {
    return AdvWindow_GetPlacement(task, position, size);
}
inline HRESULT AdvWindow_GetTextEnd(CTaskInfo* task, RECT* rect) { return AdvWindow_GetTextBounds(task, rect); }
inline HRESULT AdvWindow_GetCount(CTaskInfo* task, DWORD* count) { return AdvWindow_GetCharCount(task, count); }
inline HRESULT AdvWindow_GetTextHandleA(CTaskInfo* task, int* face) { return AdvWindow_GetNameFontFace(task, face); }
inline HRESULT AdvWindow_GetTextHandleB(CTaskInfo* task, int* face) { return AdvWindow_GetMessageFontFace(task, face); }
inline HRESULT AdvWindow_BeginImageRelease(CTaskInfo* task) { return AdvWindow_BeginUpdate(task); }
inline HRESULT AdvWindow_EndImageRelease(CTaskInfo* task) { return AdvWindow_EndUpdate(task); }
// The window-mode command's change of the text mode: not supported.
inline HRESULT AdvWindow_SetTextModeByScript(CTaskInfo* task, int value) { return AdvWindow_Reserved(task, value); }
