/*
 * Fades a frame and a text with one value from 0 to 256. Start only stores the parameters, so the
 * first opacity is set by the first Update; the frame and text are not owned and must outlive the
 * motion.
 */
#include "Common/WindowControl/QuizWindowMotion/QuizWindowMotion.h"

#include "Common/TextControl/AdvText.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Lib/app/TraceLog.h"

HRESULT CQuizWindowMotion_Scroll::Start(BYTE direction, DWORD durationMs, AdvWindow::CWindowRender* frame,
                                        CAdvText* text) {
    if (!frame || !text) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    direction_ = direction;
    duration_ = durationMs;
    frame_ = frame;
    text_ = text;
    elapsed_ = 0;
    running_ = 1;
    return S_OK;
}

HRESULT CQuizWindowMotion_Scroll::Update(DWORD elapsedMs) {
    if (!running_) return S_OK;
    elapsed_ += elapsedMs;
    // Clamping the time to the duration keeps a late frame from pushing the value past 256.
    if (elapsed_ >= duration_) {
        elapsed_ = duration_;
        running_ = 0;
        text_->EnableItem(direction_ != 0);
    }
    // A zero duration ends at once instead of dividing by it.
    const UINT v = duration_ ? static_cast<UINT>(static_cast<unsigned long long>(elapsed_) * 256 / duration_) : 256;
    // At 500 of 2000 ms the share is 64, so an opening window gets 64 and a closing one 192. The
    // product is formed in 64 bits because long times would overflow 32.
    Apply(direction_ ? v : 256 - v);
    return S_OK;
}

HRESULT CQuizWindowMotion_Scroll::Finish() {
    if (direction_) {
        Apply(256);
        text_->EnableItem(false);
    } else {
        Apply(0);
    }
    return S_OK;
}

void CQuizWindowMotion_Scroll::Apply(UINT value) {
    value_ = value;
    if (frame_) frame_->SetOpacity(value);
    if (text_) text_->SetAlpha(value);
}
