/*
 * Gives access to the message window through its task: an operation typically finds the
 * CTWork_AdvWindow attached to the task and lets that work do the job. Locate does the lookup and
 * logs its own failure, Refuse logs a call turned down here, and Pass reports an error that came
 * back from the work. Functions that return no HRESULT can use Find, which turns a failed lookup
 * into null. AdvWindow_Create has to succeed first, and the getters that depend on a skin refuse
 * until one is applied.
 */
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kOpenFadeMs = 400;
constexpr DWORD kCloseFadeMs = 200;

// The caller passes its own TQ_HERE, so the log names the place that refused and not this helper.
HRESULT Refuse(const CSrcPos* pos, HRESULT hr) { return TraceHr(hr, pos, kLogError, "error"); }
HRESULT Pass(const CSrcPos* pos, HRESULT hr) {
    if (FAILED(hr)) ReportHResult(pos, hr);
    return hr;
}

// Callers return the code without logging it again. *work may be used only on success.
HRESULT Locate(CTaskInfo* task, CTWork_AdvWindow** work) {
    const HRESULT hr = GetTaskWork<CTWork_AdvWindow>(task, work);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

// The work of a task, or null (logged) for the queries that answer false or null.
CTWork_AdvWindow* Find(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    return task && SUCCEEDED(Locate(task, &work)) ? work : nullptr;
}

// Position is applied before size, and a failing size does not take the position back. A null
// argument leaves that part as it is.
HRESULT Placement(CTaskInfo* task, const POINT* position, const SIZE* size) {
    CTWork_AdvWindow* work = nullptr;
    HRESULT hr = Locate(task, &work);
    if (FAILED(hr)) return hr;
    if (position && FAILED(hr = work->SetMessagePosition(position))) return Pass(TQ_HERE, hr);
    if (size && FAILED(hr = work->SetMessageSize(size))) return Pass(TQ_HERE, hr);
    return S_OK;
}

HRESULT FontFace(CTaskInfo* task, int* face, bool name) {
    if (!face) return Refuse(TQ_HERE, E_INVALIDARG);
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    if (!work->HasSkin()) return Refuse(TQ_HERE, E_FAIL);
    *face = (name ? work->NameInfo() : work->MessageInfo())->TextSettings().face;
    return S_OK;
}

}  // namespace

HRESULT AdvWindow_Create(CTaskInfo** slot, CTaskInfo* parent, const AdvWindowCreateParams* p) {
    if (!p || p->textureCount == 0 || !p->textureSizes || !p->infoPack) return Refuse(TQ_HERE, E_INVALIDARG);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    if (!task) return Refuse(TQ_HERE, E_FAIL);
    auto* work = dynamic_cast<CTWork_AdvWindow*>(
        AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_AdvWindow>()));
    // One null test covers both a failed attach and a work of another type.
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        // The task is not yet registered under the parent here, so it is deleted directly. After
        // RegisterTask a failure only deactivates it and leaves the release to the controller.
        DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    SetTaskProc(task, AdvWindow_MoveStep, nullptr);
    SetTaskDrawProc(task, AdvWindow_DrawStep, nullptr);
    SetTaskMovePriority(task, p->movePriority);
    SetTaskDrawPriority(task, p->drawPriority);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    if (HRESULT hr = work->Setup(task, p); FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        // The controller releases the task and its work.
        DeactivateTask(task);
        return hr;
    }
    return S_OK;
}

HRESULT AdvWindow_SetSkin(CTaskInfo* task, int skinIndex, const AdvWindowSkinParams* params) {
    if (!task || !params) return Refuse(TQ_HERE, E_INVALIDARG);
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    return Pass(TQ_HERE, work->ApplySkin(skinIndex, params));
}

HRESULT AdvWindow_GetSkinParams(const AdvWindow::CSkinInfo* skin, AdvWindowSkinParams* out) {
    if (!skin || !out) return Refuse(TQ_HERE, E_INVALIDARG);
    AdvWindow::CSkinImageList* images = AdvWindow_FindSkinImages(skin->GetImageSetName());
    if (!images) return Refuse(TQ_HERE, E_FAIL);
    // Filled locally and copied to *out at the end, so a failure on the way leaves the caller's
    // block untouched.
    AdvWindowSkinParams p;
    p.messageWindow = skin->GetMessageWindow();
    p.nameWindow = skin->GetNameWindow();
    if (HRESULT hr = skin->GetNamePosition(&p.nameX, &p.nameY); FAILED(hr)) return Pass(TQ_HERE, hr);
    for (int i = 0; i < 5; ++i) p.nameSize[i] = skin->GetNameSize(i);
    p.openIcons = skin->GetOpenWaitIcons();
    p.closedIcons = skin->GetClosedWaitIcons();
    p.images = images;
    *out = p;
    return S_OK;
}

HRESULT AdvWindow_SetPlacement(CTaskInfo* task, const POINT* position, const SIZE* size) {
    // Answered before the task is looked at, so an empty request succeeds even with a null task.
    if (!position && !size) return S_OK;
    return Placement(task, position, size);
}

HRESULT AdvWindow_SetPlacementStrict(CTaskInfo* task, const POINT* position, const SIZE* size) {
    if (!task || (!position && !size)) return Refuse(TQ_HERE, E_INVALIDARG);
    return Placement(task, position, size);
}

HRESULT AdvWindow_GetPlacement(CTaskInfo* task, POINT* position, SIZE* size) {
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    // Both outputs are required. The position is stored before size is tested, so a null size
    // returns E_INVALIDARG with *position already filled.
    if (!position) return Refuse(TQ_HERE, E_INVALIDARG);
    *position = work->MessagePosition();
    if (!size) return Refuse(TQ_HERE, E_INVALIDARG);
    *size = work->MessageSize();
    return S_OK;
}

HRESULT AdvWindow_Open(CTaskInfo* task, bool fade) {
    if (!task) return Refuse(TQ_HERE, E_INVALIDARG);
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    if (work->IsOpen()) return S_OK;
    const DWORD duration = kOpenFadeMs;
    // The fade needs both the UI animation setting and the caller's flag; with either off, OpenNow
    // is used. duration is a local, so the pointer is good only until this function returns.
    return Pass(TQ_HERE, g_GameSystemInf.IsUiAnimationOn() && fade ? work->RequestMotion(0, &duration)
                                                                   : work->OpenNow());
}

HRESULT AdvWindow_Close(CTaskInfo* task, bool fade) {
    if (!task) return Refuse(TQ_HERE, E_INVALIDARG);
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    if (!work->IsOpen()) return S_OK;
    const DWORD duration = kCloseFadeMs;
    // Motion 2 is the closing counterpart of motion 0 in AdvWindow_Open, with the shorter time.
    return Pass(TQ_HERE, g_GameSystemInf.IsUiAnimationOn() && fade ? work->RequestMotion(2, &duration)
                                                                   : work->CloseNow());
}

// False means closed or no usable work; a caller that must tell these apart needs one of the
// HRESULT functions.
bool AdvWindow_IsOpen(CTaskInfo* task) {
    const CTWork_AdvWindow* work = Find(task);
    return work && work->IsOpen();
}

bool AdvWindow_IsMoving(CTaskInfo* task) {
    const CTWork_AdvWindow* work = Find(task);
    return work && work->IsMoving();
}

void AdvWindow_FinishMotion(CTaskInfo* task) {
    if (CTWork_AdvWindow* work = Find(task)) work->FinishMotionNow();
}

bool AdvWindow_IsShown(CTaskInfo* task) {
    if (!task) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Asks about the task's state alone; whether the window is open is a question for
    // AdvWindow_IsOpen.
    return IsTaskActive(task) && IsTaskVisible(task);
}

HRESULT AdvWindow_SetText(CTaskInfo* task, DWORD recordTag, DWORD lineOffset, DWORD charOffset, bool hasName,
                          DWORD lineCount, std::span<const BYTE> firstLine, const CTextFontInfoBuffer* font,
                          const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* link,
                          const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colour,
                          BYTE revealMode) {
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    const AdvWindowRanges ranges{font, ruby, link, indent, colour};
    return Pass(TQ_HERE,
                work->PutText(recordTag, lineOffset, charOffset, hasName, lineCount, firstLine, ranges, revealMode));
}

HRESULT AdvWindow_PushCurrentText(CTaskInfo* task) {
    // Tested before any lookup, so a task that has ended is a quiet success and not a refusal.
    if (!IsTaskAlive(task)) return S_OK;
    CAdvTextInfoPack* pack = AdvWindow_GetTextRecord(task);
    if (!pack) return Refuse(TQ_HERE, E_FAIL);
    CVbtsStream& stream = pack->Stream();
    // The offsets come from the pack's recorded end, the line count and first record from its
    // stream. Addresses of the pack's own lists are passed, so the pack must stay alive through
    // the call.
    return Pass(TQ_HERE, AdvWindow_SetText(task, pack->TextId(), pack->EndLine(), pack->EndLength(),
                                           pack->HasNameLine(), stream.LineCount(), stream.FirstRecord(),
                                           &pack->Fonts(), &pack->CommandRuby(), &pack->Links(), &pack->Indents(),
                                           &pack->Colors(), pack->GetMode()));
}

HRESULT AdvWindow_ClearText(CTaskInfo* task) {
    if (!IsTaskAlive(task)) return S_OK;
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    return work->ClearTexts();
}

HRESULT AdvWindow_RequestNewPage(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    work->RequestNewPage();
    return S_OK;
}

HRESULT AdvWindow_RevealAll(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    work->MessageText().RevealAll();
    return S_OK;
}

HRESULT AdvWindow_RelayoutText(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    HRESULT hr = Locate(task, &work);
    if (FAILED(hr)) return hr;
    // Only texts now shown are laid out, message first. If that fails, the name text is not
    // touched and the error is returned.
    if ((work->Flags() & kAdvWindowMessageShown) && FAILED(hr = work->MessageText().Layout(true)))
        return Pass(TQ_HERE, hr);
    if ((work->Flags() & kAdvWindowNameShown) && FAILED(hr = work->NameText().Layout(true))) return Pass(TQ_HERE, hr);
    return S_OK;
}

HRESULT AdvWindow_SetTextMode(CTaskInfo* task, bool plain, int) {
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    for (CAdvText* text : {&work->MessageText(), &work->NameText()}) {
        // Stored before the comparison, so that a Layout run below finds the new setting in place.
        // A text whose applied state already matches is spared the work.
        text->SetPlainGlyphs(plain);
        if (text->ArePlainGlyphsApplied() != plain) text->Layout(false);
    }
    return S_OK;
}

CAdvTextInfoPack* AdvWindow_GetTextRecord(CTaskInfo* task) {
    const CTWork_AdvWindow* work = Find(task);
    return work ? work->InfoPack() : nullptr;
}

HRESULT AdvWindow_GetCharCount(CTaskInfo* task, DWORD* count) {
    // Tested before the task, so a null count gives E_INVALIDARG whatever state the task is in.
    if (!count) return Refuse(TQ_HERE, E_INVALIDARG);
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    *count = work->MessageText().TotalChars();
    return S_OK;
}

HRESULT AdvWindow_GetTextBounds(CTaskInfo* task, RECT* rect) {
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    if (HRESULT hr = work->MessageText().GetLastCharRect(rect); FAILED(hr)) return Refuse(TQ_HERE, hr);
    return S_OK;
}

HRESULT AdvWindow_GetMessageFontFace(CTaskInfo* task, int* face) { return FontFace(task, face, false); }
HRESULT AdvWindow_GetNameFontFace(CTaskInfo* task, int* face) { return FontFace(task, face, true); }

HRESULT AdvWindow_GetWaitIconParts(CTaskInfo* task, SkinWaitIcon* icon, const AdvWindow::CSkinVTextureList** textures,
                                   bool openSet, UINT kind) {
    // kind is unsigned and indexes the set below, so the test allows 0 to 6 and also stops a
    // negative argument: -1 arrives as 4294967295.
    if (kind >= 7 || !icon || !textures) return Refuse(TQ_HERE, E_INVALIDARG);
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    const SkinWaitIcon* set = work->WaitIcons(openSet);
    if (!work->HasSkin() || !set) return Refuse(TQ_HERE, kHrNoWorkOrBusy);
    *icon = set[kind];
    *textures = &work->SkinTextures();
    // The icon is a copy, but *textures points at the list the work hands out, so it must not be
    // used after the window is gone.
    return S_OK;
}

HRESULT AdvWindow_BeginUpdate(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    HRESULT hr = Locate(task, &work);
    if (FAILED(hr)) return hr;
    // The || stops at the first failure: when the textures refuse, the glyph cache is not asked.
    // If only the cache fails, the textures have already begun their update.
    if (FAILED(hr = work->SkinTextures().BeginUpdate()) || FAILED(hr = work->GlyphCache().BeginUpdate()))
        return Pass(TQ_HERE, hr);
    return S_OK;
}

HRESULT AdvWindow_EndUpdate(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    HRESULT hr = Locate(task, &work);
    if (FAILED(hr)) return hr;
    // Same order as in AdvWindow_BeginUpdate, whose calls this one pairs with.
    if (FAILED(hr = work->SkinTextures().EndUpdate()) || FAILED(hr = work->GlyphCache().EndUpdate()))
        return Pass(TQ_HERE, hr);
    return S_OK;
}

HRESULT AdvWindow_Reserved(CTaskInfo* task, int) {
    CTWork_AdvWindow* work = nullptr;
    // The lookup still runs, so a bad task gives its own error and E_NOTIMPL means that the work
    // was there. AdvWindow_SetTextModeByScript ends here.
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    return E_NOTIMPL;
}
