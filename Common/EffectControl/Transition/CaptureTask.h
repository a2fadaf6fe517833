// A service task that takes a picture of the finished frame for another task: the requester names
// itself and a system texture, the frame is copied at the end of the next draw pass, and the
// requester's release copies it into that texture and into a video texture it draws.
#pragma once

#include "Common/EffectControl/Transition/TransitionBase.h"

class TWork_CCapture : public TWork_ITransition {
public:
    ~TWork_CCapture() override;
    const char* GetClassName() const override { return "TWork_CCapture"; }
    CTexture* GetCaptureTexture() override;

    IDirect3DSurface9* captured = nullptr;  // the latest capture; null until taken and after a copy
    CTaskInfo* requester = nullptr;
    CSTexture* receiving = nullptr;
    CVSurface* claimed = nullptr;  // the manager's capture surface while this work holds it
};

HRESULT CreateCaptureTask(CTaskInfo** slot, CTaskInfo* task);
// 1 when accepted; 0 while another request is pending (nothing changes).
int SetCaptureTarget(CTaskInfo* captureTask, CTaskInfo* requester, CSTexture* receiving);
// 1, doing nothing, when the requester is not the current one; else 0 after the picture went into
// the receiving texture (created when the holder is empty) and into the holder's video texture
// (made, named "UnKnown", when the holder is empty).
int ReleaseCaptureTarget(CTaskInfo* captureTask, CTaskInfo* requester, CVTexture** holder);
HRESULT CopyCaptureToTexture(TWork_CCapture* work, bool create);
