// The quiz window's open and close motion: one frame and one text faded together by the elapsed
// share of its duration.
#pragma once

#include <windows.h>

#include "Common/WindowControl/AdvWindow/AdvWindowMotion.h"

class CAdvText;
namespace AdvWindow {
class CWindowRender;
}

class CQuizWindowMotion_Scroll : public IAdvWindowMotionBase {
public:
    // direction 1 opening, 0 closing; E_INVALIDARG without a frame or text.
    HRESULT Start(BYTE direction, DWORD durationMs, AdvWindow::CWindowRender* frame, CAdvText* text);
    HRESULT Finish() override;
    bool IsFinished() const override { return running_ == 0; }
    HRESULT Update(DWORD elapsedMs) override;
    UINT GetValue() const { return value_; }

private:
    void Apply(UINT value);

    BYTE direction_ = 1;
    DWORD duration_ = 0;
    AdvWindow::CWindowRender* frame_ = nullptr;
    CAdvText* text_ = nullptr;
    DWORD elapsed_ = 0;
    DWORD running_ = 0;
    UINT value_ = 0;
};
