// The quiz's skinned text window: one frame drawn from a window skin, one revealed text with a
// glyph cache of its own, and the open and close motion; its states, requests and the text
// callbacks. Its creator sets the skin, the text and the flags 0x1 (text) and 0x4 (frame).
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TextControl/AdvText.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Lib/user/VbtsStream.h"

#include <memory>

class CAdvTextInfoPack;
class IAdvWindowMotionBase;
namespace AdvWindow {
class CWindowSkinInfo;
}
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

inline constexpr DWORD kQuizWindowText = 0x1, kQuizWindowFrame = 0x4, kQuizWindowOpen = 0x10;

class CQuizWindowWork : public ITaskWork {
public:
    CQuizWindowWork();
    ~CQuizWindowWork() override;
    const char* GetClassName() const override { return "CQuizWindowWork"; }

    HRESULT SetState(DWORD state);
    DWORD GetState() const { return state_; }
    // Request 0 open with motion, 1 open at once, 2 close with motion, 3 close at once; the
    // motion time in ms.
    HRESULT Request(DWORD request, const DWORD* timeMs);
    // 1 without a motion; else finishes it when running, deletes it and answers the result.
    HRESULT ReleaseMotion();
    HRESULT MoveStep(DWORD elapsedMs);
    void DrawStep();
    void Release();

    static HRESULT GetTextDefaults(void* user, SAdvTextLayout* layout, SAdvTextStyle* style);
    static HRESULT BuildTextDesc(void* user, SGlyphStyle* style);
    static std::int32_t GetCharColor(std::int32_t character, void* user);

    DWORD params[24] = {};
    CVbtsStream lines;
    CAdvText text;
    CTextFieldCharTextureBuffer glyphs;
    CAdvTextInfoPack* pack = nullptr;
    DWORD flags = 0;
    GsUIF::CControl* control = nullptr;
    GsUIF::CItem* item = nullptr;
    AdvWindow::CSkinVTextureList skinTextures;
    const AdvWindow::CWindowSkinInfo* skin = nullptr;
    AdvWindow::CWindowRender frame;
    IAdvWindowMotionBase* Motion() const { return motion_.get(); }

private:
    HRESULT OpenOrClose(bool open, const DWORD* timeMs);

    DWORD state_ = 0;
    std::unique_ptr<IAdvWindowMotionBase> motion_;
};

StepResult QuizWindowMoveStep(CTaskInfo* task);
StepResult QuizWindowDrawStep(CTaskInfo* task);
