/*
 * Runs the message window and its name window as one task. Setup builds the textures, the glyph
 * cache and both texts, invisible at first; ApplySkin then lends the skin data that placement and
 * the style callbacks depend on. Opening and closing happen at once or through a fade held in
 * motion_, and a new request first completes the running one. AdvWindow_MoveStep advances the fade
 * and the texts, AdvWindow_DrawStep paints them. The texts call back into the style functions with
 * their CTextSide, which leads to this work.
 */
#include "Common/WindowControl/AdvWindow/AdvWindowTask.h"

#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/VbtsStream.h"

namespace {

HRESULT Refuse(const CSrcPos* pos, HRESULT hr) { return TraceHr(hr, pos, kLogError, "error"); }
HRESULT Pass(const CSrcPos* pos, HRESULT hr) {
    if (FAILED(hr)) ReportHResult(pos, hr);
    return hr;
}

}  // namespace

// Starts by releasing what an earlier call built. A failure in a later step goes through Release
// again, so no half-built window is left behind.
HRESULT CTWork_AdvWindow::Setup(CTaskInfo* task, const AdvWindowCreateParams* p) {
    if (!task || !p || p->textureCount == 0 || !p->textureSizes || p->lineCapacity == 0 || !p->infoPack)
        return Refuse(TQ_HERE, E_INVALIDARG);
    Release();
    HRESULT hr = textures_.Create(&g_Graphics, p->textureCount, p->textureSizes);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        Release();
        return hr;
    }
    if (p->control) {
        control_ = p->control;
        const GsUIF::SItemDesc desc{p->itemId, 0, 0, 0, 800, 600, {0x20001, 0x20000, 0x20001, 0x20000}, this, this};
        item_ = control_->CreateItem(nullptr, "Item", &desc, nullptr);
        if (!item_) {
            Trace(TQ_HERE, kLogError, "error");
            Release();
            return E_FAIL;
        }
        item_->SetLayer(0);
    }
    const std::int32_t cacheSizes[] = {512, 512};
    if (FAILED(hr = glyphs_.Create(&g_Graphics, 2, cacheSizes))) {
        ReportHResult(TQ_HERE, hr);
        Release();
        return hr;
    }
    if (FAILED(hr = message_.Create(p->lineCapacity, p->vertical, control_, item_, 100, &glyphs_,
                                    AdvWindow_MessageStyle, AdvWindow_GlyphDecoration, AdvWindow_CharacterColor,
                                    &messageSide_)) ||
        FAILED(hr = name_.Create(1, p->vertical, control_, item_, 200, &glyphs_, AdvWindow_NameStyle,
                                 AdvWindow_GlyphDecoration, AdvWindow_CharacterColor, &nameSide_))) {
        ReportHResult(TQ_HERE, hr);
        Release();
        return hr;
    }
    if (FAILED(hr = message_.SetSize(800, 600)) || FAILED(hr = name_.SetSize(800, 600))) {
        ReportHResult(TQ_HERE, hr);
        Release();
        return hr;
    }
    // Stored only now, so a Release after a failed step above finds task_ null and does not hide
    // the task.
    task_ = task;
    pack_ = p->infoPack;
    flags_ |= kAdvWindowMessageShown | kAdvWindowNameShown;
    SetOpacity(0);
    message_.EnableItem(false);
    name_.EnableItem(false);
    state_ = kAdvWindowInitial;
    return S_OK;
}

void CTWork_AdvWindow::SetOpacity(UINT opacity) {
    messageRender_.SetOpacity(opacity);
    nameRender_.SetOpacity(opacity);
    message_.SetAlpha(opacity);
    name_.SetAlpha(opacity);
}

// The images are uploaded first because the renders are built on those textures. The infos and
// icon sets are kept as pointers, so the caller must keep them alive while the skin is in use.
// Nothing is placed here; Relayout applies the name anchors and sizes.
HRESULT CTWork_AdvWindow::ApplySkin(int skinIndex, const AdvWindowSkinParams* p) {
    if (!p || !p->messageWindow || !p->nameWindow || !p->openIcons || !p->closedIcons || !p->images ||
        p->nameX.anchor < 0 || p->nameX.anchor >= 3 || p->nameY.anchor < 0 || p->nameY.anchor >= 3)
        return Refuse(TQ_HERE, E_INVALIDARG);
    if (textures_.GetTextureCount() == 0) return Refuse(TQ_HERE, kHrNoWorkOrBusy);
    HRESULT hr = textures_.AttachImages(p->images);
    if (SUCCEEDED(hr)) hr = textures_.Upload(false);
    if (SUCCEEDED(hr)) hr = messageRender_.Build(p->messageWindow, &textures_);
    if (SUCCEEDED(hr)) hr = messageRender_.Layout();
    if (SUCCEEDED(hr)) hr = nameRender_.Build(p->nameWindow, &textures_);
    if (SUCCEEDED(hr)) hr = nameRender_.Layout();
    if (FAILED(hr)) return Pass(TQ_HERE, hr);
    // These members change only after the steps above have succeeded, so Relayout does not meet
    // the infos of a skin that failed to build.
    skinIndex_ = skinIndex;
    messageInfo_ = p->messageWindow;
    nameInfo_ = p->nameWindow;
    openIcons_ = p->openIcons;
    closedIcons_ = p->closedIcons;
    nameX_ = p->nameX;
    nameY_ = p->nameY;
    for (int i = 0; i < 5; ++i) nameSize_[i] = p->nameSize[i];
    return S_OK;
}

HRESULT CTWork_AdvWindow::SetMessagePosition(const POINT* point) {
    if (!point) return Refuse(TQ_HERE, E_INVALIDARG);
    // Placing reads the skin's text margins and name anchors: without a skin there are none.
    if (!HasSkin()) return Refuse(TQ_HERE, E_FAIL);
    position_ = *point;
    return Relayout();
}

HRESULT CTWork_AdvWindow::SetMessageSize(const SIZE* size) {
    if (size && size->cx >= 0 && size->cy >= 0) {
        size_ = *size;
    } else {
        if (!HasSkin()) return Refuse(TQ_HERE, E_FAIL);
        SIZE s{};
        if (HRESULT hr = messageInfo_->GetDefaultSize(&s); FAILED(hr)) return Pass(TQ_HERE, hr);
        size_ = s;
    }
    return Relayout();
}

// Places both windows from the stored position and size. The message text is moved by its left and
// top margins but keeps the size from Setup; the name window hangs on the message window's edges.
HRESULT CTWork_AdvWindow::Relayout() {
    if (!HasSkin()) return Refuse(TQ_HERE, E_FAIL);
    const POINT p = position_;
    const SIZE s = size_;
    HRESULT hr = messageRender_.SetPosition(&p);
    if (SUCCEEDED(hr)) hr = messageRender_.SetSize(&s);
    if (FAILED(hr)) return Pass(TQ_HERE, hr);
    const SkinTextSettings& mt = messageInfo_->TextSettings();
    message_.SetPosition(p.x + mt.margin[0], p.y + mt.margin[1]);
    // Each anchor is resolved against the near and far edge of the message box: at x 40 with width
    // 720 these are 40 and 760.
    const POINT n{AdvWindow_ResolveAnchor(p.x, p.x + s.cx, nameX_), AdvWindow_ResolveAnchor(p.y, p.y + s.cy, nameY_)};
    if (FAILED(hr = nameRender_.SetPosition(&n))) return Pass(TQ_HERE, hr);
    const SkinTextSettings& nt = nameInfo_->TextSettings();
    name_.SetPosition(n.x + nt.margin[0], n.y + nt.margin[1]);
    // The name text gets the largest width and the height, less the margins on both sides: a
    // WidthMax of 300 with margins of 20 leaves 260.
    if (FAILED(hr = name_.SetSize(nameSize_[3] - nt.margin[0] - nt.margin[2], nameSize_[4] - nt.margin[1] - nt.margin[3])))
        return Pass(TQ_HERE, hr);
    // The name window's layers bound the frame by their own MinSize and MaxSize.
    if (FAILED(hr = nameRender_.SetSize(&s))) return Pass(TQ_HERE, hr);
    return S_OK;
}

// A running fade is completed first, or its next step would overwrite the opacity set here.
// Relayout fails without a skin, and the open flag is then not set.
HRESULT CTWork_AdvWindow::OpenNow() {
    HRESULT hr = FinishMotionNow();
    if (FAILED(hr)) return hr;
    // An instant open uses 255, a fade ends at 256.
    SetOpacity(255);
    if (FAILED(hr = Relayout())) return hr;
    message_.EnableItem(true);
    name_.EnableItem(true);
    flags_ |= kAdvWindowOpen;
    return S_OK;
}

HRESULT CTWork_AdvWindow::CloseNow() {
    HRESULT hr = FinishMotionNow();
    if (FAILED(hr)) return hr;
    SetOpacity(0);
    message_.EnableItem(false);
    name_.EnableItem(false);
    flags_ &= ~kAdvWindowOpen;
    return S_OK;
}

// motion_ takes the fade only once Start has succeeded. The pointers handed over are members of
// this work, which also owns the fade, so they stay valid for as long as it runs.
HRESULT CTWork_AdvWindow::StartFade(bool open, const DWORD* duration) {
    if (!duration) return Refuse(TQ_HERE, E_INVALIDARG);
    std::unique_ptr<CAdvWindowMotion_Fade> fade(new (std::nothrow) CAdvWindowMotion_Fade());
    if (!fade) return Refuse(TQ_HERE, E_OUTOFMEMORY);
    AdvWindowFadeParams params;
    params.open = open;
    params.duration = *duration;
    params.nameRender = &nameRender_;
    params.messageRender = &messageRender_;
    params.nameText = &nameSide_;
    params.messageText = &messageSide_;
    if (HRESULT hr = fade->Start(&params); FAILED(hr)) return hr;
    motion_ = std::move(fade);
    // The flag tells the target, not the progress: IsOpen is already true during an opening fade
    // and already false during a closing one.
    flags_ = open ? (flags_ | kAdvWindowOpen) : (flags_ & ~kAdvWindowOpen);
    state_ = kAdvWindowMotionRequested;
    return S_OK;
}

// Completes the current motion before looking at the request, so two never run together. Requests
// 0 and 2 need the duration; 1 and 3 ignore it, change the flag and state, and still return
// E_NOTIMPL.
HRESULT CTWork_AdvWindow::RequestMotion(UINT request, const DWORD* argument) {
    if (request > 3) return Refuse(TQ_HERE, E_INVALIDARG);
    HRESULT hr = FinishMotionNow();
    if (FAILED(hr)) return hr;
    switch (request) {
        case 0:
            hr = StartFade(true, argument);
            break;
        case 1:
            flags_ |= kAdvWindowOpen;
            state_ = kAdvWindowMotionRequested;
            hr = E_NOTIMPL;
            break;
        case 2:
            hr = StartFade(false, argument);
            break;
        default:
            flags_ &= ~kAdvWindowOpen;
            state_ = kAdvWindowUnsupportedMotion;
            hr = E_NOTIMPL;
            break;
    }
    return Pass(TQ_HERE, hr);
}

// Finish is called only on a motion still under way and jumps it to its end opacity. If that fails
// the motion is kept; otherwise it is destroyed.
HRESULT CTWork_AdvWindow::FinishMotionNow() {
    if (!motion_) return S_FALSE;
    HRESULT result = S_FALSE;
    if (!motion_->IsFinished()) {
        if (HRESULT hr = motion_->Finish(); FAILED(hr)) return Pass(TQ_HERE, hr);
        result = S_OK;
    }
    motion_.reset();
    return result;
}

HRESULT CTWork_AdvWindow::StepMotion(DWORD elapsedMs) {
    // The state can say running with no motion left, after OpenNow or CloseNow dropped it or after
    // an unsupported request that made none. It then settles to idle.
    if (!motion_) {
        state_ = kAdvWindowIdle;
        return S_OK;
    }
    if (HRESULT hr = motion_->Update(elapsedMs); FAILED(hr)) return Refuse(TQ_HERE, hr);
    if (motion_->IsFinished()) {
        state_ = kAdvWindowIdle;
        FinishMotionNow();
    }
    return S_OK;
}

// Splits a record over the two texts. With a name, the first line goes to the name text and the
// rest to the message: 4 lines become 1 and 3.
HRESULT CTWork_AdvWindow::PutText(DWORD recordTag, DWORD lineOffset, DWORD charOffset, bool hasName, DWORD lineCount,
                                  std::span<const BYTE> firstLine, const AdvWindowRanges& ranges, BYTE revealMode) {
    HRESULT hr = S_OK;
    // A requested page change waits until here, so the old page stays visible until new text
    // arrives.
    if ((flags_ & kAdvWindowNewPage) && FAILED(hr = ClearTexts())) return hr;
    std::span<const BYTE> lines = firstLine;
    if (hasName) {
        flags_ |= kAdvWindowNameShown;
        name_.Clear();
        if (FAILED(hr = name_.SetAlignmentBits(1))) return Pass(TQ_HERE, hr);
        // The name line shows at once; of the range tables it takes only the default colours.
        if (FAILED(hr = name_.AppendRecord(0xFFFFFFFFu, 1, lines, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                           ranges.colour)))
            return Pass(TQ_HERE, hr);
        lines = VbtsNextLine(lines);
        // The count is unsigned, so zero is kept at zero instead of wrapping round.
        lineCount = lineCount ? lineCount - 1 : 0;
    } else {
        flags_ &= ~kAdvWindowNameShown;
    }
    flags_ |= kAdvWindowMessageShown;
    if (FAILED(hr = message_.SetRevealMode(revealMode))) return Pass(TQ_HERE, hr);
    if (lineCount > 0 && !lines.empty()) {
        if (FAILED(hr = message_.SetAlignmentBits(0))) return Pass(TQ_HERE, hr);
        if (FAILED(hr = message_.AppendRecord(recordTag, lineCount, lines, lineOffset, charOffset,
                                              g_GameSystemInf.GetTextSpeed(), ranges.font, ranges.ruby, ranges.link,
                                              ranges.indent, ranges.colour)))
            return Pass(TQ_HERE, hr);
    }
    return S_OK;
}

HRESULT CTWork_AdvWindow::ClearTexts() {
    message_.Clear();
    name_.Clear();
    flags_ &= ~(kAdvWindowNewPage | kAdvWindowNameShown);
    return S_OK;
}

// Each box is drawn before its text so the text lies on top, and the name window comes last, over
// the message window where they overlap. The open flag plays no part here; closing works through
// the opacity.
HRESULT CTWork_AdvWindow::DrawWindows() {
    HRESULT hr = S_OK;
    if (flags_ & kAdvWindowMessageShown) {
        if (FAILED(hr = messageRender_.Draw(&g_Graphics, nullptr)) || FAILED(hr = message_.DrawRevealed()))
            return Pass(TQ_HERE, hr);
    }
    if (flags_ & kAdvWindowNameShown) {
        if (FAILED(hr = nameRender_.Draw(&g_Graphics, nullptr)) || FAILED(hr = name_.DrawRevealed()))
            return Pass(TQ_HERE, hr);
    }
    return S_OK;
}

// Also has to cope with a partly built work and with repeated calls. The order matters: the motion
// points into the renders and texts, the texts use the glyph cache and the item, and the renders
// use the skin textures, so users go before what they use.
void CTWork_AdvWindow::Release() {
    motion_.reset();
    message_.Release();
    name_.Release();
    glyphs_.Release();
    if (control_ && item_) control_->RemoveItem(item_);
    control_ = nullptr;
    item_ = nullptr;
    messageRender_.Clear();
    nameRender_.Clear();
    textures_.DetachAll();
    skinIndex_ = -1;
    if (task_) HideTaskIfAny(task_);
    textures_.Release();
    messageInfo_ = nullptr;
    nameInfo_ = nullptr;
    openIcons_ = nullptr;
    closedIcons_ = nullptr;
    task_ = nullptr;
}

StepResult AdvWindow_MoveStep(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    HRESULT hr = GetTaskWork<CTWork_AdvWindow>(task, &work);
    if (SUCCEEDED(hr)) {
        const DWORD t = GetScenarioFrameElapsed();
        switch (work->State()) {
            case kAdvWindowMotionRequested:
            case kAdvWindowUnsupportedMotion:
                // The first step after a request only enters the running state.
                work->SetState(kAdvWindowMotionRunning);
                // The elapsed time is not given to the motion in this step, so a fade keeps its
                // starting opacity until the next one.
                break;
            case kAdvWindowMotionRunning:
                hr = work->StepMotion(t);
                break;
            default:
                break;
        }
        // The texts advance in each state, with or without a fade. The first failure skips the
        // rest and ends in kStepError.
        if (SUCCEEDED(hr)) hr = work->MessageText().CallModeHandler(t);
        if (SUCCEEDED(hr)) hr = work->NameText().CallModeHandler(t);
    }
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

StepResult AdvWindow_DrawStep(CTaskInfo* task) {
    CTWork_AdvWindow* work = nullptr;
    if (HRESULT hr = GetTaskWork<CTWork_AdvWindow>(task, &work); FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // If the scene cannot begin, this frame is skipped. DrawWindows reports its own failures, and
    // EndScene has to follow whatever it returns.
    if (SUCCEEDED(g_Graphics.BeginScene())) {
        work->DrawWindows();
        g_Graphics.EndScene();
    }
    return kStepDone;
}

namespace {

CTWork_AdvWindow::CTextSide* Side(void* user) { return static_cast<CTWork_AdvWindow::CTextSide*>(user); }

void FillLayout(const SkinTextSettings& s, SAdvTextLayout* layout) {
    layout->faceId = static_cast<std::uint32_t>(s.face);
    layout->fontHeight = static_cast<std::uint16_t>(s.textSize);
    layout->defaultTextColor = 0xFFFFFF;
    layout->defaultShadowColor = 0;
}

}  // namespace

// Either output may be null and is then skipped; without a skin the call fails. The layout keeps
// the skin's own face and height, while the style adds the face override and the font scale.
HRESULT AdvWindow_MessageStyle(void* user, SAdvTextLayout* layout, SAdvTextStyle* style) {
    CTWork_AdvWindow::CTextSide* side = Side(user);
    if (!side || !side->work->InfoPack() || !side->work->MessageInfo()) return Refuse(TQ_HERE, E_FAIL);
    const SkinTextSettings& s = side->work->MessageInfo()->TextSettings();
    if (layout) FillLayout(s, layout);
    if (style) {
        const std::int32_t face = side->work->InfoPack()->FaceOverride();
        style->faceId = static_cast<std::uint32_t>(face == -1 ? s.face : face);
        // The scale is a percentage and the result is cut to a whole number: 24 at 150 gives 36,
        // 25 at 50 gives 12.
        style->fontHeight = static_cast<std::uint16_t>(s.textSize * static_cast<int>(LocalSceneParam_GetFontScale()) / 100);
        style->rubyFontHeight = static_cast<std::uint16_t>(s.rubySize);
        style->fontWeight = static_cast<std::uint16_t>(s.textWeight);
        style->charSpacing = s.charSpace;
        style->lineSpacing = s.lineSpace;
        style->flags = static_cast<std::uint32_t>(s.charAline);
        style->textColor = LocalSceneParam_GetFontColor();
        style->shadowColor = LocalSceneParam_GetFontSubColor();
        style->glyphQuality = g_GameSystemInf.GetGlyphFormat();
    }
    return S_OK;
}

// The name takes no face override, font scale or scene colours and has no ruby, so a change of
// those settings affects the message text alone.
HRESULT AdvWindow_NameStyle(void* user, SAdvTextLayout* layout, SAdvTextStyle* style) {
    CTWork_AdvWindow::CTextSide* side = Side(user);
    if (!side || !side->work->NameInfo()) return Refuse(TQ_HERE, E_FAIL);
    const SkinTextSettings& s = side->work->NameInfo()->TextSettings();
    if (layout) FillLayout(s, layout);
    if (style) {
        style->faceId = static_cast<std::uint32_t>(s.face);
        style->fontHeight = static_cast<std::uint16_t>(s.textSize);
        style->rubyFontHeight = 0;
        style->fontWeight = static_cast<std::uint16_t>(s.textWeight);
        style->charSpacing = s.charSpace;
        style->lineSpacing = s.lineSpace;
        style->flags = static_cast<std::uint32_t>(s.charAline);
        style->textColor = 0xFFFFFF;
        style->shadowColor = 0;
        style->glyphQuality = g_GameSystemInf.GetGlyphFormat();
    }
    return S_OK;
}

HRESULT AdvWindow_GlyphDecoration(void* user, SGlyphStyle* out) {
    CTWork_AdvWindow::CTextSide* side = Side(user);
    if (!side || !out) return Refuse(TQ_HERE, E_INVALIDARG);
    // The style of the text asking: its colours, quality and height.
    SAdvTextStyle style;
    if (HRESULT hr = (side->name ? AdvWindow_NameStyle : AdvWindow_MessageStyle)(user, nullptr, &style); FAILED(hr))
        return hr;
    *out = AdvTextWindowGlyphStyle(style, g_GameSystemInf.IsTextDecorationOn());
    return S_OK;
}

std::int32_t AdvWindow_CharacterColor(std::int32_t character, void*) {
    // The test for negative values also guards the cast below, which would turn -1 into
    // 0xFFFFFFFF.
    if (!g_GameSystemInf.IsCharacterColorEnabled() || character < 0) return -1;
    return static_cast<std::int32_t>(g_GameSystemInf.GetCharacterColor(static_cast<DWORD>(character), false));
}
