// The message window: the skinned box behind the scenario text and the small name window beside
// it, one task whose work owns both texts, both window renders, the glyph cache the texts share,
// the skin textures and the open/close motion. Callers go through AdvWindowApi.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/AdvText.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/WindowControl/AdvWindow/AdvWindowMotion.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"

class CAdvTextInfoPack;
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

enum AdvWindowFlags : DWORD {
    kAdvWindowMessageShown = 0x0001,
    kAdvWindowNameShown = 0x0002,
    kAdvWindowOpen = 0x0010,
    kAdvWindowNewPage = 0x0100,
};

enum AdvWindowState : int {
    kAdvWindowInitial = 0,
    kAdvWindowIdle = 1,
    kAdvWindowUnused = 2,
    kAdvWindowMotionRequested = 3,
    kAdvWindowUnsupportedMotion = 4,
    kAdvWindowMotionRunning = 5,
};

struct AdvWindowCreateParams {
    DWORD movePriority = 0, drawPriority = 0;
    DWORD textureCount = 0;
    const DWORD* textureSizes = nullptr;
    GsUIF::CControl* control = nullptr;
    WORD itemId = 0;
    bool vertical = false;
    DWORD lineCapacity = 0;
    CAdvTextInfoPack* infoPack = nullptr;
};

struct AdvWindowSkinParams {
    const AdvWindow::CWindowSkinInfo* messageWindow = nullptr;
    const AdvWindow::CWindowSkinInfo* nameWindow = nullptr;
    SkinAnchor nameX, nameY;  // anchor below 3
    std::int32_t nameSize[5] = {};  // LeftMargin, RightMargin, WidthMin, WidthMax, Height
    const SkinWaitIcon* openIcons = nullptr;
    const SkinWaitIcon* closedIcons = nullptr;
    AdvWindow::CSkinImageList* images = nullptr;
};

// The five range tables of a text record, in the order the message text takes them.
struct AdvWindowRanges {
    const CTextFontInfoBuffer* font = nullptr;
    const CTextRubyInfoBuffer* ruby = nullptr;
    const CTextHyperlinkInfoBuffer* link = nullptr;
    const CTextIndentInfoBuffer* indent = nullptr;
    const CTextCharDefColorInfoBuffer* colour = nullptr;
};

class CTWork_AdvWindow : public ITaskWork {
public:
    // One of the two texts as the motion and the texts' callbacks see it.
    class CTextSide final : public IAdvWindowText {
    public:
        CTextSide(CTWork_AdvWindow* w, CAdvText* t, bool n) : work(w), text(t), name(n) {}
        void SetAlpha(UINT alpha) override { text->SetAlpha(alpha); }
        void EnableItem(bool on) override { text->EnableItem(on); }
        CTWork_AdvWindow* work;
        CAdvText* text;
        bool name;
    };

    CTWork_AdvWindow() = default;
    ~CTWork_AdvWindow() override { Release(); }
    CTWork_AdvWindow(const CTWork_AdvWindow&) = delete;
    CTWork_AdvWindow& operator=(const CTWork_AdvWindow&) = delete;
    const char* GetClassName() const override { return "CTWork_AdvWindow"; }

    HRESULT Setup(CTaskInfo* task, const AdvWindowCreateParams* params);
    HRESULT ApplySkin(int skinIndex, const AdvWindowSkinParams* params);
    HRESULT SetMessagePosition(const POINT* point);
    // Null or a negative width or height: the skin's DefaultSize.
    HRESULT SetMessageSize(const SIZE* size);
    HRESULT Relayout();
    HRESULT OpenNow();
    HRESULT CloseNow();
    // 0 open fade, 1 unsupported open, 2 close fade, 3 unsupported close; the argument is the duration.
    HRESULT RequestMotion(UINT request, const DWORD* argument);
    // S_FALSE when there was no motion or it had already finished.
    HRESULT FinishMotionNow();
    HRESULT StepMotion(DWORD elapsedMs);
    HRESULT PutText(DWORD recordTag, DWORD lineOffset, DWORD charOffset, bool hasName, DWORD lineCount,
                    std::span<const BYTE> firstLine, const AdvWindowRanges& ranges, BYTE revealMode);
    HRESULT ClearTexts();
    HRESULT DrawWindows();
    void Release();

    void RequestNewPage() { flags_ |= kAdvWindowNewPage; }
    bool IsOpen() const { return (flags_ & kAdvWindowOpen) != 0; }
    bool IsMoving() const { return motion_ && !motion_->IsFinished(); }
    bool HasSkin() const { return skinIndex_ >= 0 && messageInfo_ && nameInfo_; }
    DWORD Flags() const { return flags_; }
    AdvWindowState State() const { return state_; }
    void SetState(AdvWindowState s) { state_ = s; }
    int SkinIndex() const { return skinIndex_; }
    CAdvTextInfoPack* InfoPack() const { return pack_; }
    POINT MessagePosition() const { return position_; }
    SIZE MessageSize() const { return size_; }
    const AdvWindow::CWindowSkinInfo* MessageInfo() const { return messageInfo_; }
    const AdvWindow::CWindowSkinInfo* NameInfo() const { return nameInfo_; }
    const SkinWaitIcon* WaitIcons(bool openSet) const { return openSet ? openIcons_ : closedIcons_; }
    const AdvWindow::CSkinVTextureList& SkinTextures() const { return textures_; }
    AdvWindow::CSkinVTextureList& SkinTextures() { return textures_; }
    CTextFieldCharTextureBuffer& GlyphCache() { return glyphs_; }
    CAdvText& MessageText() { return message_; }
    CAdvText& NameText() { return name_; }
    AdvWindow::CWindowRender& MessageRender() { return messageRender_; }
    AdvWindow::CWindowRender& NameRender() { return nameRender_; }
    const IAdvWindowMotionBase* Motion() const { return motion_.get(); }
    GsUIF::CItem* Item() const { return item_; }
    CTaskInfo* Task() const { return task_; }

private:
    HRESULT StartFade(bool open, const DWORD* duration);
    void SetOpacity(UINT opacity);

    DWORD flags_ = 0;
    CTaskInfo* task_ = nullptr;
    CAdvText name_;
    CAdvText message_;
    CTextSide nameSide_{this, &name_, true};
    CTextSide messageSide_{this, &message_, false};
    CTextFieldCharTextureBuffer glyphs_;
    CAdvTextInfoPack* pack_ = nullptr;
    AdvWindow::CSkinVTextureList textures_;
    int skinIndex_ = -1;
    const AdvWindow::CWindowSkinInfo* messageInfo_ = nullptr;
    const AdvWindow::CWindowSkinInfo* nameInfo_ = nullptr;
    const SkinWaitIcon* openIcons_ = nullptr;
    const SkinWaitIcon* closedIcons_ = nullptr;
    AdvWindow::CWindowRender messageRender_;
    AdvWindow::CWindowRender nameRender_;
    SkinAnchor nameX_, nameY_;
    std::int32_t nameSize_[5] = {};
    POINT position_{0, 0};
    SIZE size_{0, 0};
    AdvWindowState state_ = kAdvWindowInitial;
    std::unique_ptr<IAdvWindowMotionBase> motion_;
    GsUIF::CControl* control_ = nullptr;
    GsUIF::CItem* item_ = nullptr;
};

// Task procedures of the window.
StepResult AdvWindow_MoveStep(CTaskInfo* task);
StepResult AdvWindow_DrawStep(CTaskInfo* task);

// The texts' callbacks; their user value is the text's CTextSide.
HRESULT AdvWindow_MessageStyle(void* user, SAdvTextLayout* layout, SAdvTextStyle* style);
HRESULT AdvWindow_NameStyle(void* user, SAdvTextLayout* layout, SAdvTextStyle* style);
HRESULT AdvWindow_GlyphDecoration(void* user, SGlyphStyle* style);
std::int32_t AdvWindow_CharacterColor(std::int32_t character, void* user);
