// The message window's open and close motions: the fade drives one opacity from 0 to 256 (open)
// or from 256 to 0 (close) over its duration and gives it to the window's two renders and texts.
#pragma once

#include <windows.h>

namespace AdvWindow {
class CWindowRender;
}

// What a motion needs of the window's texts (the adventure text the window owns implements it).
class IAdvWindowText {
public:
    virtual ~IAdvWindowText() = default;
    virtual void SetAlpha(UINT alpha) = 0;
    // The text's input item; nothing for a text without one.
    virtual void EnableItem(bool on) = 0;
};

class IAdvWindowMotionBase {
public:
    virtual ~IAdvWindowMotionBase() = default;
    virtual HRESULT Finish() = 0;
    virtual bool IsFinished() const = 0;
    virtual HRESULT Update(DWORD elapsedMs) = 0;
};

struct AdvWindowFadeParams {
    bool open = true;
    DWORD duration = 0;
    AdvWindow::CWindowRender* nameRender = nullptr;
    AdvWindow::CWindowRender* messageRender = nullptr;
    IAdvWindowText* nameText = nullptr;
    IAdvWindowText* messageText = nullptr;
};

class CAdvWindowMotion_Fade final : public IAdvWindowMotionBase {
public:
    HRESULT Start(const AdvWindowFadeParams* params);
    HRESULT Finish() override;
    bool IsFinished() const override { return running_ == 0; }
    HRESULT Update(DWORD elapsedMs) override;
    void Apply(int opacity);
    int GetOpacity() const { return opacity_; }

private:
    void Advance(DWORD elapsedMs);
    void EnableItems(bool on);

    AdvWindowFadeParams p_;
    DWORD elapsed_ = 0;
    int running_ = 0;
    int opacity_ = -1;
};
